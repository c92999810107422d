#include "ui/background_report.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <new>
#include <system_error>

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QEventLoop>
#include <QFile>
#include <QTimer>
#include <QWidget>

#include "platform/run_cancel.h"
#include "ui/interaction_hooks.h"
#include "ui/report_progress_dialog.h"
#include "platform/file_system.h"
#include "platform/thread_priority.h"
#include "platform/usable_resources.h"
#include "ui/path_text.h"
#include "ui/string_table.h"

namespace spotwise {

namespace {

// A report over a few small images is over before a dialog would be seen;
// the dialog comes up once a run has lasted this long.
constexpr int kDialogDelayMs = 300;

ReportProgressDialog* g_runningDialog = nullptr;

QString Decode(const std::string& bytes) { return QStringFromPath(bytes); }

std::uint64_t FileSize(const std::string& path) {
  const os::FileStatus status = os::StatusOf(path);
  return status.regular ? status.size : 0;
}

// The run's thread waits here until the interface thread has shown a box,
// or until the run is being stopped (then nobody may be left to show it).
class Handshake {
 public:
  void Done() {
    {
      std::lock_guard lock(m_mutex);
      m_done = true;
    }
    m_changed.notify_all();
  }
  void WaitUnlessCancelled() {
    std::unique_lock lock(m_mutex);
    while (!m_changed.wait_for(lock, std::chrono::milliseconds(20), [this] { return m_done; })) {
      if (RunCancelRequested()) return;
    }
  }

 private:
  std::mutex m_mutex;
  std::condition_variable m_changed;
  bool m_done = false;
};

bool IsUserInput(QEvent::Type type) {
  switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::NonClientAreaMouseButtonPress:
    case QEvent::NonClientAreaMouseButtonRelease:
    case QEvent::NonClientAreaMouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::ContextMenu:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TabletPress:
    case QEvent::TabletMove:
    case QEvent::TabletRelease:
    case QEvent::NativeGesture:
    case QEvent::Gesture:
    case QEvent::InputMethod:
    // Hovering shows prompts in the status bar, which during a run would mix
    // with its progress texts.
    case QEvent::Enter:
    case QEvent::Leave:
    case QEvent::HoverEnter:
    case QEvent::HoverLeave:
    case QEvent::HoverMove:
    case QEvent::ToolTip:
    case QEvent::StatusTip:
    case QEvent::WhatsThis:
      return true;
    default:
      return false;
  }
}

}  // namespace

// What the run's document asks of the program, on the run's thread: boxes
// and status texts are handed to the interface thread in the order they
// come, a box holding the run until it is closed; the report to open is
// kept for when the run has ended.
class BackgroundReport::RunServices final : public DesktopServices {
 public:
  explicit RunServices(BackgroundReport& run) : m_run(run) {}

  void ShowMessage(const std::string& text) override {
    if (quiet || RunCancelRequested()) return;
    auto shown = std::make_shared<Handshake>();
    m_run.Post([&run = m_run, text, shown] {
      if (!RunCancelRequested()) run.m_services.ShowMessage(text);
      shown->Done();
    });
    shown->WaitUnlessCancelled();
  }
  void SetStatusText(const std::string& text) override {
    if (quiet || RunCancelRequested()) return;
    m_run.Post([&run = m_run, text] {
      if (!RunCancelRequested()) run.m_services.SetStatusText(text);
    });
  }
  void ShowRefusalReason(const std::string& reason, ReadingSwitch readBy) override {
    if (quiet || RunCancelRequested()) return;
    m_run.Post([&run = m_run, reason, readBy] {
      if (!RunCancelRequested()) run.m_services.ShowRefusalReason(reason, readBy);
    });
  }
  bool OpenWithDefaultProgram(const std::string& path) override {
    toOpen.push_back(path);
    return true;
  }

  bool quiet = false;  // the run's own last selection: told already
  std::vector<std::string> toOpen;

 private:
  BackgroundReport& m_run;
};

// Hands each reported image on to the dialog, with the bytes done so far.
class BackgroundReport::Progress final : public ReportProgress {
 public:
  explicit Progress(BackgroundReport& run) : m_run(run) {}

  void MeasureFiles(const std::vector<std::string>& paths) {
    m_sizes.clear();
    std::uint64_t total = 0;
    for (const std::string& path : paths) {
      m_sizes.push_back(FileSize(path));
      total += m_sizes.back();
    }
    m_run.Post([&run = m_run, total] {
      if (run.m_dialog) run.m_dialog->SetTotalBytes(total);
    });
  }
  void ImageReported(std::size_t index) override {
    m_reported = index + 1;
    if (index < m_sizes.size()) m_doneBytes += m_sizes[index];
    const QString next = m_reported < m_run.m_paths.size() ? Decode(m_run.m_paths[m_reported]) : QString();
    m_run.Post([&run = m_run, done = m_reported, bytes = m_doneBytes, next] {
      if (run.m_dialog) run.m_dialog->SetProgress(done, bytes, next);
    });
  }
  std::size_t Reported() const { return m_reported; }

 private:
  BackgroundReport& m_run;
  std::vector<std::uint64_t> m_sizes;
  std::size_t m_reported = 0;
  std::uint64_t m_doneBytes = 0;
};

BackgroundReport::BackgroundReport(CPeltraDoc& document, DesktopServices& services, InteractionHooks& hooks,
                                   QWidget* window)
    : m_document(document),
      m_services(services),
      m_hooks(hooks),
      m_window(window),
      m_runServices(std::make_unique<RunServices>(*this)),
      m_runDocument(std::make_unique<CPeltraDoc>(*m_runServices)),
      m_progress(std::make_unique<Progress>(*this)) {}

BackgroundReport::~BackgroundReport() {
  if (m_thread.joinable()) {  // only if Run was left by an exception
    RequestRunCancel();
    m_thread.join();
    ClearRunCancel();
  }
}

ReportProgressDialog* BackgroundReport::RunningDialog() { return g_runningDialog; }

template <typename Task>
void BackgroundReport::Post(Task&& task) {
  // Whatever is still queued once Run has stopped waiting (the program quit
  // under it) is dropped.
  QMetaObject::invokeMethod(
      this,
      [this, task = std::forward<Task>(task)]() mutable {
        if (m_loop) task();
      },
      Qt::QueuedConnection);
}

BackgroundReport::Outcome BackgroundReport::Run(const std::string& outputPath, int jobs) {
  return RunBatch(outputPath, jobs, "report", /*lastImageCurrent=*/true,
                  [](CPeltraDoc& document, const std::string& output, int workers, ReportProgress* progress) {
                    return document.WriteReport(output, workers, {}, progress);
                  });
}

BackgroundReport::Outcome BackgroundReport::RunTable(const std::string& outputPath, const ClassTableSettings& settings,
                                                     int jobs) {
  // The report's run leaves its last image on screen, as Count All Colors
  // always has; a table is written beside what the user is looking at.
  return RunBatch(outputPath, jobs, "table", /*lastImageCurrent=*/false,
                  [settings](CPeltraDoc& document, const std::string& output, int workers, ReportProgress* progress) {
                    return document.WriteTable(output, settings, workers, progress);
                  });
}

BackgroundReport::Outcome BackgroundReport::RunBatch(const std::string& outputPath, int jobs, const char* what,
                                                     bool lastImageCurrent, const Write& write) {
  m_what = what;
  // The command line's default: the processors this process may use that
  // other programs leave idle (a batch job's share, not the whole machine).
  if (jobs <= 0) jobs = IdleUsableProcessors();
  m_paths.assign(m_document.m_imageFiles.begin(), m_document.m_imageFiles.end());
  m_runDocument->m_imageFiles = m_document.m_imageFiles;
  m_runDocument->SetReadImageKinds(m_document.LoadKinds());
  ClearRunCancel();

  ReportProgressDialog dialog(m_paths.size(), m_window);
  if (!lastImageCurrent) dialog.setWindowTitle(QStringLiteral("Export Table - ") + QString::fromUtf8(kAppTitle));
  dialog.SetProgress(0, 0, m_paths.empty() ? QString() : Decode(m_paths.front()));
  connect(&dialog, &ReportProgressDialog::cancelRequested, this, &BackgroundReport::Cancel);
  m_dialog = &dialog;
  g_runningDialog = &dialog;
  // Shown once the run has lasted a moment, and never over a box the run
  // waits for (a file that cannot be written is told at once).
  QTimer showDialog;
  showDialog.setInterval(kDialogDelayMs);
  connect(&showDialog, &QTimer::timeout, &dialog, [&dialog, &showDialog] {
    if (QApplication::activeModalWidget()) return;
    dialog.show();
    showDialog.stop();
  });
  showDialog.start();

  qApp->installEventFilter(this);
  QEventLoop loop;
  m_loop = &loop;
  bool finished = false;
  bool started = true;
  try {
    m_thread = std::thread([this, outputPath, jobs, what, lastImageCurrent, &write, &finished] {
      Work(outputPath, jobs, what, lastImageCurrent, write);
      Post([this, &finished] {
        finished = true;
        if (m_loop) m_loop->quit();
      });
    });
  } catch (const std::system_error&) {
    started = false;
  }
  if (started) loop.exec();
  // The loop also ends when the program quits under it: stop the run then.
  if (!finished) RequestRunCancel();
  if (m_thread.joinable()) m_thread.join();
  m_loop = nullptr;
  qApp->removeEventFilter(this);
  showDialog.stop();
  g_runningDialog = nullptr;
  m_dialog = nullptr;
  dialog.hide();
  ClearRunCancel();
  // Not even one thread to be had: the report runs here, as it did before
  // it had a thread of its own.
  if (!started) return write(m_document, outputPath, 1, nullptr) ? Outcome::kWritten : Outcome::kNotWritten;

  if (m_result.lastImageCurrent) m_document.TakeCurrentImage(*m_runDocument);
  if (!m_result.failure.empty()) m_services.ShowMessage(m_result.failure);
  if (m_result.cancelled) return Outcome::kCancelled;
  if (!m_result.written) return Outcome::kNotWritten;
  for (const std::string& path : m_runServices->toOpen) m_services.OpenWithDefaultProgram(path);
  return Outcome::kWritten;
}

void BackgroundReport::Work(std::string outputPath, int jobs, const char* what, bool lastImageCurrent,
                            const Write& write) {
  // The run yields to the interface thread (and to the threads Qt paints
  // with) when the cores are busy.
  os::LowerThisThreadsPriority();
  Result result;
  try {
    m_progress->MeasureFiles(m_paths);
    result.written = write(*m_runDocument, outputPath, jobs, m_progress.get());
    // A stopped run says nothing and writes nothing.
    result.cancelled = !result.written && RunCancelRequested();
    if (lastImageCurrent && !result.cancelled && !m_paths.empty() && m_progress->Reported() == m_paths.size()) {
      // Every image was analysed: as after a run on the interface thread,
      // the last listed one becomes current (the parallel analysis leaves
      // the run's document as it was).
      if (m_runDocument->m_currentPath != m_paths.back()) {
        m_runServices->quiet = true;
        m_runDocument->SelectImage(m_paths.back());
      }
      result.lastImageCurrent = true;
    }
  } catch (const RunCancelled&) {
    // Stopped in the last selection (WriteReport ends a stopped run
    // itself): the report written stands, the current image stays.
    result.cancelled = !result.written;
  } catch (const std::bad_alloc&) {
    result.failure = std::string("Cannot write the ") + what + " " + outputPath + ":\nnot enough memory";
  } catch (const std::exception& error) {
    result.failure = std::string("Cannot write the ") + what + " " + outputPath + ":\n" + error.what();
  }
  m_result = std::move(result);
}

void BackgroundReport::Cancel() {
  if (m_cancelled) return;
  m_cancelled = true;
  RequestRunCancel();
  if (m_dialog) m_dialog->ShowStopping();
}

bool BackgroundReport::IsInputToWindow(QObject* watched, QEvent* event) const {
  if (!IsUserInput(event->type())) return false;
  // Actions (menu items, accelerators) hear of their shortcuts directly.
  if (!watched->isWidgetType()) {
    for (QObject* owner = watched; owner; owner = owner->parent()) {
      if (owner == m_dialog) return false;
      if (owner == m_window) return true;
    }
    return false;
  }
  // The window and what lives in it, also a toolbar floated off it; not
  // the dialogs over it (the progress dialog, the boxes of the run).
  const QWidget* top = static_cast<QWidget*>(watched)->window();
  if (top == m_window) return true;
  if (qobject_cast<const QDialog*>(top)) return false;
  for (const QWidget* owner = top->parentWidget(); owner; owner = owner->parentWidget())
    if (owner == m_window) return true;
  return false;
}

bool BackgroundReport::eventFilter(QObject* watched, QEvent* event) {
  if (watched == m_window && event->type() == QEvent::Close) {
    // Closing the window stops the run first, if the user agrees.
    event->ignore();
    if (m_cancelled) {
      m_closeRequested = true;  // stopping already: close once stopped
    } else if (!m_asking) {
      m_asking = true;
      const bool stop = m_hooks.AskYesNo(
          m_window, QStringLiteral("A %1 is being written. Stop it and close Spotwise?").arg(QString::fromUtf8(m_what)));
      m_asking = false;
      if (stop) {
        m_closeRequested = true;
        Cancel();
      }
    }
    return true;
  }
  if (IsInputToWindow(watched, event)) {
    event->ignore();  // a drop refused, a key not taken
    return true;
  }
  return QObject::eventFilter(watched, event);
}

}  // namespace spotwise
