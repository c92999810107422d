#pragma once

// What the window's benchmarks share: a clock, and answers in place of the
// window's dialogs.

#include <chrono>
#include <cstdio>
#include <optional>

#include <QString>

#include "ui/interaction_hooks.h"

namespace spotwise::bench {

using Clock = std::chrono::steady_clock;

inline double MillisecondsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Answers the report's and the table's save dialogs; every box is counted
// and printed.
class BenchHooks final : public InteractionHooks {
 public:
  std::optional<QString> reportPath;
  std::optional<QString> csvPath;
  int messages = 0;
  void ShowMessage(QWidget*, const QString& text) override {
    ++messages;
    std::fprintf(stderr, "message: %s\n", qPrintable(text));
  }
  bool AskYesNo(QWidget*, const QString&) override { return false; }
  std::optional<QString> GetReportPath(QWidget*) override { return reportPath; }
  std::optional<QString> GetCsvPath(QWidget*) override { return csvPath; }
  std::optional<QString> GetOpenPath(QWidget*) override { return std::nullopt; }
  bool SetUpPrinter(QPrinter&, QWidget*) override { return false; }
  QAction* TrackPopupMenu(QMenu&, const QPoint&) override { return nullptr; }
  void RunModal(QDialog&) override {}
  bool OpenWithDefaultProgram(const QString&) override { return true; }
};

}  // namespace spotwise::bench
