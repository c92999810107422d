/*
 * Keeps one folder for each kind of file dialog in the application's settings, stored after a
 * choice and checked when read back for the next dialog.
 */
#include "ui/dialog_folders.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>

#include "ui/peltra_app.h"

namespace spotwise {

namespace {

QString SettingFor(FileDialogKind kind) {
  return kind == FileDialogKind::kOpen ? QStringLiteral("Dialogs/OpenFolder") : QStringLiteral("Dialogs/ReportFolder");
}

}  // namespace

QString LastDialogFolder(FileDialogKind kind) {
  const QString folder = CPeltraApp::OpenSettings()->value(SettingFor(kind)).toString();
  return !folder.isEmpty() && QFileInfo(folder).isDir() ? folder : QDir::currentPath();
}

void RememberDialogFolder(FileDialogKind kind, const QString& chosenFile) {
  if (chosenFile.isEmpty()) return;
  // Only the folder is kept: choosing /a/b/c.png stores /a/b.
  CPeltraApp::OpenSettings()->setValue(SettingFor(kind), QFileInfo(chosenFile).absolutePath());
}

}  // namespace spotwise
