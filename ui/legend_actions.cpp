/*
 * Loads, remembers and clears a legend file, and exports a table built with it. A choice by the
 * user and the restore at startup both go through LoadLegendFrom, which stores the path only after
 * the file was read. Set is the one place that replaces the legend: it derives the colours from
 * it, then emits legendChanged. The export hands the same shared legend to a background run.
 */
#include "ui/legend_actions.h"

#include <QSettings>
#include <QWidget>

#include "analysis/classes/class_legend.h"
#include "analysis/classes/listed_colors.h"
#include "analysis/document/peltra_doc.h"
#include "platform/desktop_services.h"
#include "ui/background_report.h"
#include "ui/interaction_hooks.h"
#include "ui/path_text.h"
#include "ui/settings_writer.h"
#include "ui/peltra_app.h"
#include "ui/string_table.h"

namespace spotwise {

namespace {

QString SettingName() { return QString::fromUtf8(kLegendSetting); }

}  // namespace

// The window is the QObject parent and deletes this object with itself; the document, services and
// hooks are only referenced, so they must outlive it.
LegendActions::LegendActions(CPeltraDoc& document, DesktopServices& services, InteractionHooks& hooks, QWidget* window)
    : QObject(window), m_document(document), m_services(services), m_hooks(hooks), m_window(window) {}

LegendActions::~LegendActions() = default;

QString LegendActions::PaneText() const {
  return m_legend ? QStringLiteral("Legend: ") + QStringFromPath(m_legend->path) : QString();
}

void LegendActions::LoadLegend() {
  const std::optional<QString> chosen = m_hooks.GetLegendPath(m_window);
  if (chosen) LoadLegendFrom(PathFromQString(*chosen));
}

bool LegendActions::LoadLegendFrom(const std::string& path) {
  LegendReading reading = ReadLegendFile(path);
  if (!reading.legend) {
    m_hooks.ShowMessage(m_window, QStringLiteral("Cannot load the legend %1").arg(QStringFromCoreText(reading.error)));
    return false;
  }
  Set(std::make_shared<const ClassLegend>(std::move(*reading.legend)));
  // As bytes: a path that is no valid text is loaded again as it was.
  SettingsWriter::Instance().SetValue(SettingName(), QByteArray(path.data(), static_cast<qsizetype>(path.size())));
  return true;
}

void LegendActions::ClearLegend() {
  SettingsWriter::Instance().Remove(SettingName());
  Set(nullptr);
}

void LegendActions::RestoreLegend() {
  const QByteArray path = CPeltraApp::OpenSettings()->value(SettingName()).toByteArray();
  if (path.isEmpty()) return;
  if (!LoadLegendFrom(std::string(path.constData(), static_cast<std::size_t>(path.size()))))
    SettingsWriter::Instance().Remove(SettingName());
}

void LegendActions::Set(std::shared_ptr<const ClassLegend> legend) {
  // Built before the move below, which leaves the parameter null.
  m_colors = legend ? std::make_shared<const ListedColors>(*legend) : nullptr;
  m_legend = std::move(legend);
  // Emitted last, because a directly connected slot may read Legend() and Colors() at once and
  // must find the pair matching.
  emit legendChanged();
}

void LegendActions::ExportTable() {
  const std::optional<QString> chosen = m_hooks.GetCsvPath(m_window);
  if (!chosen) return;
  // The legend's classes, or every colour a class; exact colours only: the
  // window has no distance to group near colours by.
  ClassTableSettings settings;
  // Sharing ownership keeps this legend alive for the settings even if Set replaces m_legend
  // during the run.
  settings.legend = m_legend;
  BackgroundReport run(m_document, m_services, m_hooks, m_window);
  const BackgroundReport::Outcome outcome = run.RunTable(PathFromQString(*chosen), settings);
  m_services.SetStatusText(outcome == BackgroundReport::Outcome::kCancelled ? kTableCancelledMessage : kIdleMessage);
  // A close requested during the run is carried out only here, after RunTable has returned and the
  // status text is set.
  if (run.CloseRequested()) m_window->close();
}

}  // namespace spotwise
