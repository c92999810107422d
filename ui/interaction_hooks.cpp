#include "ui/interaction_hooks.h"

#include <QDesktopServices>
#include <QDialog>
#include <QFileDialog>
#include <QMenu>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>
#include <QUrl>

#include "ui/string_table.h"

namespace spotwise {

void QtInteractionHooks::ShowMessage(QWidget* parent, const QString& text) {
  QMessageBox box(QMessageBox::NoIcon, QString::fromUtf8(kAppTitle), text, QMessageBox::Ok, parent);
  box.setTextFormat(Qt::PlainText);  // paths are shown as they are, never as markup
  box.exec();
}

std::optional<QString> QtInteractionHooks::GetReportPath(QWidget* parent) {
  QFileDialog dialog(parent);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setNameFilter(QString::fromUtf8(kReportFilter));
  dialog.setDefaultSuffix(QStringLiteral("txt"));  // a name typed without extension gets .txt
  // Replacing an existing file asks first (QFileDialog's default).
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
  return dialog.selectedFiles().constFirst();
}

std::optional<QString> QtInteractionHooks::GetOpenPath(QWidget* parent) {
  QFileDialog dialog(parent);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setFileMode(QFileDialog::ExistingFile);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
  return dialog.selectedFiles().constFirst();
}

bool QtInteractionHooks::SetUpPrinter(QPrinter& printer, QWidget* parent) {
  QPrintDialog dialog(&printer, parent);
  return dialog.exec() == QDialog::Accepted;
}

QAction* QtInteractionHooks::TrackPopupMenu(QMenu& menu, const QPoint& globalPosition) {
  return menu.exec(globalPosition);
}

void QtInteractionHooks::RunModal(QDialog& dialog) { dialog.exec(); }

bool QtInteractionHooks::OpenWithDefaultProgram(const QString& path) {
  // The path travels as a file URL, one argument, never through a shell.
  return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

}  // namespace spotwise
