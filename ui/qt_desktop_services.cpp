/*
 * Passes the document's requests on to the desktop: message boxes and file opening go through the
 * interaction hooks, status text goes to the attached frame, and byte strings become QStrings on
 * the way.
 */
#include "ui/qt_desktop_services.h"

#include <QApplication>
#include <QFile>
#include <QString>

#include "ui/main_frame.h"
#include "ui/interaction_hooks.h"
#include "ui/string_table.h"
#include "ui/path_text.h"

namespace spotwise {

namespace {

QString Decode(const std::string& bytes) { return QStringFromCoreText(bytes); }

}  // namespace

void QtDesktopServices::ShowMessage(const std::string& text) {
  // A box that appears during a long run must not wear the run's busy cursor.
  const bool busy = QApplication::overrideCursor() != nullptr;
  if (busy) QApplication::setOverrideCursor(Qt::ArrowCursor);
  m_hooks.ShowMessage(m_frame, Decode(text));
  // Override cursors form a stack, so this pops only the arrow pushed above and the run's busy
  // cursor shows again; both calls hang on the same flag to stay balanced.
  if (busy) QApplication::restoreOverrideCursor();
}

void QtDesktopServices::SetStatusText(const std::string& text) {
  // With no frame attached the text is dropped, not kept for later; refusal reasons take this path
  // too.
  if (!m_frame) return;
  m_frame->SetMessageText(Decode(text));
  m_frame->RepaintStatusBar();
}

void QtDesktopServices::ShowRefusalReason(const std::string& reason, ReadingSwitch readBy) {
  const char* suffix = readBy == ReadingSwitch::kEveryBmpKind     ? kEveryKindReadsIt
                       : readBy == ReadingSwitch::kEveryImageKind ? kEveryImageKindReadsIt
                                                                  : "";
  SetStatusText(kRefusalReasonPrefix + reason + suffix);
}

bool QtDesktopServices::OpenWithDefaultProgram(const std::string& path) {
  // A path has its own conversion, apart from the one Decode uses for message text.
  return m_hooks.OpenWithDefaultProgram(QStringFromPath(path));
}

}  // namespace spotwise
