#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <QObject>

#include "analysis/document/peltra_doc.h"
#include "platform/desktop_services.h"

class QEventLoop;
class QWidget;

namespace spotwise {

class InteractionHooks;
class ReportProgressDialog;

// Count All Colors without stopping the window: the report is written on a
// thread of its own, its images analysed on every core (the parallel
// analysis of the command-line report), while the window keeps painting and
// a progress dialog offers Cancel. What the user sees is exactly what a run
// on the interface thread shows: the same message boxes and status texts in
// list order (a box holds the run until it is closed), the same bytes, the
// last listed image current afterwards.
//
// The run works on a document of its own, filled with the listed paths, so
// the window's document is only read and changed on the interface thread:
// once the run has ended, it takes over the run's current image.
//
// While it runs, the window takes no input (clicks, keys, drops, menus,
// hover prompts); only the progress dialog does. Closing the window asks
// first, and then stops the run like Cancel.
//
// The class table of the listed images (File > Export Table) is written
// by the same run, with the same dialog and Cancel.
class BackgroundReport : public QObject {
  Q_OBJECT

 public:
  enum class Outcome {
    kWritten,     // written and opened
    kNotWritten,  // a message said why
    kCancelled,   // stopped: no file replaced, nothing opened
  };

  BackgroundReport(CPeltraDoc& document, DesktopServices& services, InteractionHooks& hooks, QWidget* window);
  ~BackgroundReport() override;
  BackgroundReport(const BackgroundReport&) = delete;
  BackgroundReport& operator=(const BackgroundReport&) = delete;

  // Writes the report of every listed image to outputPath with jobs workers
  // (0: as the command line, IdleUsableProcessors) and returns once the run
  // has ended.
  Outcome Run(const std::string& outputPath, int jobs = 0);
  // Writes the class table of every listed image instead, the bytes of
  // spotwise-cli table with the same settings and reading switches.
  // Nothing is opened afterwards, and the window's image stays current.
  Outcome RunTable(const std::string& outputPath, const ClassTableSettings& settings, int jobs = 0);
  // The user chose to close the window during the run: close it now.
  bool CloseRequested() const { return m_closeRequested; }

  // The running report's dialog, for tests; null outside a run.
  static ReportProgressDialog* RunningDialog();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  class RunServices;
  class Progress;
  struct Result {
    bool written = false;
    bool cancelled = false;
    bool lastImageCurrent = false;  // the run's document holds the last listed image
    std::string failure;            // a failure WriteReport could not tell itself
  };

  // What a run writes, on the run's document; false when not written.
  using Write = std::function<bool(CPeltraDoc& document, const std::string& outputPath, int jobs, ReportProgress* progress)>;
  // "report" or "table", in the messages and questions of the run.
  Outcome RunBatch(const std::string& outputPath, int jobs, const char* what, bool lastImageCurrent, const Write& write);
  void Work(std::string outputPath, int jobs, const char* what, bool lastImageCurrent, const Write& write);
  void Cancel();
  // Runs task on the interface thread, after everything posted before it.
  template <typename Task>
  void Post(Task&& task);
  bool IsInputToWindow(QObject* watched, QEvent* event) const;

  CPeltraDoc& m_document;
  DesktopServices& m_services;
  InteractionHooks& m_hooks;
  QWidget* m_window;
  std::vector<std::string> m_paths;
  std::unique_ptr<RunServices> m_runServices;
  std::unique_ptr<CPeltraDoc> m_runDocument;
  std::unique_ptr<Progress> m_progress;
  ReportProgressDialog* m_dialog = nullptr;
  QEventLoop* m_loop = nullptr;
  std::thread m_thread;
  Result m_result;  // written by the run's thread, read after it has ended
  bool m_cancelled = false;
  bool m_closeRequested = false;
  bool m_asking = false;  // the close question is up
  const char* m_what = "report";
};

}  // namespace spotwise
