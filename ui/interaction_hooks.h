#pragma once

#include <memory>
#include <optional>

#include <QPoint>
#include <QString>

class QAction;
class QDialog;
class QMenu;
class QMessageBox;
class QPrinter;
class QWidget;

namespace spotwise {

// Everything the program asks of the user or of the desktop: message boxes,
// the file and print dialogs, the right-click menu, modal dialogs and the
// desktop's opener. The program reaches them only through this interface, so
// tests answer in their place and never wait for a click.
class InteractionHooks {
 public:
  virtual ~InteractionHooks() = default;

  // A modal box with the text and an OK button; returns when it is closed.
  virtual void ShowMessage(QWidget* parent, const QString& text) = 0;
  // A modal question with Yes and No (the default); true for Yes.
  virtual bool AskYesNo(QWidget* parent, const QString& question) = 0;
  // The save dialog of Count All Colors: the full path of the report to
  // write, or nothing when the user cancels.
  virtual std::optional<QString> GetReportPath(QWidget* parent) = 0;
  // The File > Open dialog: the full path of the file to open, or nothing.
  virtual std::optional<QString> GetOpenPath(QWidget* parent) = 0;
  // The save dialog of a CSV table (a name without extension gets .csv):
  // the full path, or nothing when the user cancels. None by default, for
  // stand-ins that never save tables.
  virtual std::optional<QString> GetCsvPath(QWidget* parent) {
    (void)parent;
    return std::nullopt;
  }
  // The open dialog of Action > Load Legend: the full path of the legend
  // (a CSV or a GIMP palette), or nothing. None by default, as above.
  virtual std::optional<QString> GetLegendPath(QWidget* parent) {
    (void)parent;
    return std::nullopt;
  }
  // The print dialog: true when the user confirms printing on the printer
  // as set up.
  virtual bool SetUpPrinter(QPrinter& printer, QWidget* parent) = 0;
  // Shows the menu with its top-left corner at a screen position and returns
  // the chosen item, or null when none was chosen.
  virtual QAction* TrackPopupMenu(QMenu& menu, const QPoint& globalPosition) = 0;
  // Runs a dialog modally until it is closed.
  virtual void RunModal(QDialog& dialog) = 0;
  // Opens a file with the desktop's default program; false when nothing
  // could be started.
  virtual bool OpenWithDefaultProgram(const QString& path) = 0;
};

// The real dialogs, boxes and menus on the screen.
class QtInteractionHooks final : public InteractionHooks {
 public:
  // Room beside the title's text for the title bar's icon and buttons.
  static constexpr int kMessageBoxMinimumTitleRoom = 160;
  // The box ShowMessage runs: plain text, OK, wide enough for its title.
  static std::unique_ptr<QMessageBox> MakeMessageBox(QWidget* parent, const QString& text);

  void ShowMessage(QWidget* parent, const QString& text) override;
  bool AskYesNo(QWidget* parent, const QString& question) override;
  std::optional<QString> GetReportPath(QWidget* parent) override;
  std::optional<QString> GetOpenPath(QWidget* parent) override;
  std::optional<QString> GetCsvPath(QWidget* parent) override;
  std::optional<QString> GetLegendPath(QWidget* parent) override;
  bool SetUpPrinter(QPrinter& printer, QWidget* parent) override;
  QAction* TrackPopupMenu(QMenu& menu, const QPoint& globalPosition) override;
  void RunModal(QDialog& dialog) override;
  bool OpenWithDefaultProgram(const QString& path) override;
};

}  // namespace spotwise
