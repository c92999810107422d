#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include <QObject>

namespace spotwise {

// One piece of work at a time on a thread of its own, its result handed
// back on the interface thread. Starting another job, Cancel and the
// destructor ask the running one to stop (it looks at its flag) and make
// sure its result is never delivered; the destructor waits for every
// thread, so no job outlives what it reports to.
class BackgroundJob : public QObject {
  Q_OBJECT

 public:
  // Work runs off the interface thread with its cancel flag and returns
  // what to do on the interface thread when it is done (may be empty).
  using Work = std::function<std::function<void()>(const std::atomic<bool>& cancelled)>;

  explicit BackgroundJob(QObject* parent = nullptr);
  ~BackgroundJob() override;

  void Start(Work work);
  void Cancel();
  // Lets go of something large on a thread of its own: freeing hundreds of
  // megabytes takes the system tens of milliseconds.
  void Dispose(std::shared_ptr<const void> what);
  // True from Start until the result is delivered or the job cancelled.
  bool Running() const { return m_running; }

 private:
  struct Job {
    std::thread thread;
    std::atomic<bool> cancelled{false};
    std::atomic<bool> finished{false};
  };
  void JoinFinished();

  std::vector<std::unique_ptr<Job>> m_jobs;  // the current one last; the others cancelled
  std::uint64_t m_generation = 0;            // the current job's
  bool m_running = false;
};

}  // namespace spotwise
