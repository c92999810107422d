#pragma once

#include <memory>
#include <string>

#include <QObject>
#include <QString>

class QWidget;

namespace spotwise {

class CPeltraDoc;
class DesktopServices;
class InteractionHooks;
class ListedColors;
struct ClassLegend;

// The window's legend of named classes: Action > Load Legend and Clear
// Legend, the legend remembered from one run to the next, and File >
// Export Table, which writes the class table of the image list with it.
// Reading the legend and the table are the core's; this holds what is
// loaded and tells the panel, the view and the status bar when it changes.
class LegendActions : public QObject {
  Q_OBJECT

 public:
  LegendActions(CPeltraDoc& document, DesktopServices& services, InteractionHooks& hooks, QWidget* window);
  ~LegendActions() override;

  // The loaded legend and its colours; null while none is loaded.
  const std::shared_ptr<const ClassLegend>& Legend() const { return m_legend; }
  const std::shared_ptr<const ListedColors>& Colors() const { return m_colors; }
  // What the status bar shows while a legend is loaded, empty otherwise.
  QString PaneText() const;

  // Asks for a legend and loads it. A legend that cannot be read is named
  // in a box with FILE:LINE and the reason, and the one loaded stays.
  void LoadLegend();
  // Loads the legend at path (bytes); false after the box.
  bool LoadLegendFrom(const std::string& path);
  void ClearLegend();
  // Loads the legend of the last run, if any; one that can no longer be
  // read is told once and forgotten.
  void RestoreLegend();
  // Asks for a file and writes the class table of every listed image there
  // in the background, with the report's progress dialog and Cancel.
  void ExportTable();

 signals:
  void legendChanged();

 private:
  void Set(std::shared_ptr<const ClassLegend> legend);

  CPeltraDoc& m_document;
  DesktopServices& m_services;
  InteractionHooks& m_hooks;
  QWidget* m_window;
  std::shared_ptr<const ClassLegend> m_legend;
  std::shared_ptr<const ListedColors> m_colors;
};

}  // namespace spotwise
