#pragma once

// Stands in for the user at every dialog, box and menu of the program, and
// records what was asked, so no test waits for a click.

#include <functional>
#include <optional>
#include <vector>

#include <QAction>
#include <QDialog>
#include <QMenu>
#include <QPrinter>
#include <QString>
#include <QStringList>

#include "ui/interaction_hooks.h"

namespace spotwise::testing {

class ScriptedHooks final : public InteractionHooks {
 public:
  // What each box showed.
  QStringList messages;
  std::function<void(const QString&)> onMessage;
  // The questions asked, and the answer to each (by default No).
  QStringList questions;
  std::function<bool(const QString&)> answer = [](const QString&) { return false; };
  // The answer of the report's save dialog (nothing: cancel).
  std::optional<QString> reportPath;
  int reportDialogs = 0;
  // The answer of a CSV table's save dialog.
  std::optional<QString> csvPath;
  int csvDialogs = 0;
  // The answer of the legend's open dialog.
  std::optional<QString> legendPath;
  int legendDialogs = 0;
  // The answer of the open dialog.
  std::optional<QString> openPath;
  int openDialogs = 0;
  // Sets the printer up, or refuses to print.
  std::function<bool(QPrinter&)> printer = [](QPrinter&) { return false; };
  int printDialogs = 0;
  // The right-click menu as last shown, and which item to choose (by
  // position among all items; nothing: the menu is closed unchosen).
  QStringList menuTexts;
  QList<bool> menuEnabled;
  std::optional<int> menuChoice;
  int menus = 0;
  QPoint menuPosition;  // where the last menu was asked to open, on the screen
  // What a modal dialog does while it is "open".
  std::function<void(QDialog&)> modal = [](QDialog&) {};
  QStringList opened;

  void ShowMessage(QWidget*, const QString& text) override {
    messages.append(text);
    if (onMessage) onMessage(text);
  }
  bool AskYesNo(QWidget*, const QString& question) override {
    questions.append(question);
    return answer(question);
  }
  std::optional<QString> GetReportPath(QWidget*) override {
    ++reportDialogs;
    return reportPath;
  }
  std::optional<QString> GetCsvPath(QWidget*) override {
    ++csvDialogs;
    return csvPath;
  }
  std::optional<QString> GetLegendPath(QWidget*) override {
    ++legendDialogs;
    return legendPath;
  }
  std::optional<QString> GetOpenPath(QWidget*) override {
    ++openDialogs;
    return openPath;
  }
  bool SetUpPrinter(QPrinter& target, QWidget*) override {
    ++printDialogs;
    return printer(target);
  }
  QAction* TrackPopupMenu(QMenu& menu, const QPoint& globalPosition) override {
    ++menus;
    menuPosition = globalPosition;
    menuTexts.clear();
    menuEnabled.clear();
    for (QAction* item : menu.actions()) {
      menuTexts.append(item->text());
      menuEnabled.append(item->isEnabled());
    }
    if (!menuChoice || *menuChoice >= menu.actions().size()) return nullptr;
    return menu.actions().at(*menuChoice);
  }
  void RunModal(QDialog& dialog) override { modal(dialog); }
  bool OpenWithDefaultProgram(const QString& path) override {
    opened.append(path);
    return true;
  }
};

}  // namespace spotwise::testing
