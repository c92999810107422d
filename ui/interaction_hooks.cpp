#include "ui/interaction_hooks.h"

#include <QDesktopServices>
#include <QDialog>
#include <QFileDialog>
#include <QFontMetrics>
#include <QGridLayout>
#include <QMenu>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>
#include <QUrl>

#include "ui/dialog_folders.h"
#include "ui/string_table.h"

namespace spotwise {

namespace {

// An open dialog starting in the Open dialog's folder: the file chosen, or
// nothing.
std::optional<QString> ChooseExistingFile(QWidget* parent, const char* filters) {
  QFileDialog dialog(parent);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setFileMode(QFileDialog::ExistingFile);
  dialog.setNameFilter(QString::fromUtf8(filters));
  dialog.setDirectory(LastDialogFolder(FileDialogKind::kOpen));
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
  return dialog.selectedFiles().constFirst();
}

}  // namespace

std::unique_ptr<QMessageBox> QtInteractionHooks::MakeMessageBox(QWidget* parent, const QString& text) {
  auto box = std::make_unique<QMessageBox>(QMessageBox::NoIcon, QString::fromUtf8(kAppTitle), text, QMessageBox::Ok, parent);
  box->setTextFormat(Qt::PlainText);  // paths are shown as they are, never as markup
  // A box as narrow as "Count Result:3" would leave the title bar room for
  // "S..." only: keep it wide enough for the title, the window's buttons
  // and its icon.
  if (auto* grid = qobject_cast<QGridLayout*>(box->layout())) {
    const int width = kMessageBoxMinimumTitleRoom + box->fontMetrics().horizontalAdvance(box->windowTitle());
    grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Minimum, QSizePolicy::Expanding), grid->rowCount(), 0, 1,
                  grid->columnCount());
  }
  return box;
}

void QtInteractionHooks::ShowMessage(QWidget* parent, const QString& text) { MakeMessageBox(parent, text)->exec(); }

bool QtInteractionHooks::AskYesNo(QWidget* parent, const QString& question) {
  QMessageBox box(QMessageBox::Question, QString::fromUtf8(kAppTitle), question, QMessageBox::Yes | QMessageBox::No,
                  parent);
  box.setDefaultButton(QMessageBox::No);
  box.setTextFormat(Qt::PlainText);
  return box.exec() == QMessageBox::Yes;
}

std::optional<QString> QtInteractionHooks::GetReportPath(QWidget* parent) {
  QFileDialog dialog(parent);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setNameFilter(QString::fromUtf8(kReportFilter));
  dialog.setDefaultSuffix(QStringLiteral("txt"));  // a name typed without extension gets .txt
  dialog.setDirectory(LastDialogFolder(FileDialogKind::kReport));
  // Replacing an existing file asks first (QFileDialog's default).
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
  RememberDialogFolder(FileDialogKind::kReport, dialog.selectedFiles().constFirst());
  return dialog.selectedFiles().constFirst();
}

std::optional<QString> QtInteractionHooks::GetCsvPath(QWidget* parent) {
  QFileDialog dialog(parent);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setNameFilter(QStringLiteral("CSV table (*.csv)"));
  dialog.setDefaultSuffix(QStringLiteral("csv"));
  // Tables go where reports go.
  dialog.setDirectory(LastDialogFolder(FileDialogKind::kReport));
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
  RememberDialogFolder(FileDialogKind::kReport, dialog.selectedFiles().constFirst());
  return dialog.selectedFiles().constFirst();
}

std::optional<QString> QtInteractionHooks::GetOpenPath(QWidget* parent) {
  const std::optional<QString> chosen = ChooseExistingFile(parent, kOpenFilters);
  if (chosen) RememberDialogFolder(FileDialogKind::kOpen, *chosen);
  return chosen;
}

std::optional<QString> QtInteractionHooks::GetLegendPath(QWidget* parent) {
  // Legends are kept beside the masks they name: the Open dialog's folder,
  // which a legend leaves as it was.
  return ChooseExistingFile(parent, kLegendFilters);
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
