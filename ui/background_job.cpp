#include "ui/background_job.h"

#include <QMetaObject>

#include "platform/thread_priority.h"

namespace spotwise {

BackgroundJob::BackgroundJob(QObject* parent) : QObject(parent) {}

BackgroundJob::~BackgroundJob() {
  Cancel();
  for (const std::unique_ptr<Job>& job : m_jobs) job->thread.join();
}

void BackgroundJob::Cancel() {
  ++m_generation;
  m_running = false;
  for (const std::unique_ptr<Job>& job : m_jobs) job->cancelled = true;
  JoinFinished();
}

void BackgroundJob::JoinFinished() {
  // Threads that have ended are joined at once; a cancelled one still
  // running is left to notice its flag and joined later.
  for (auto it = m_jobs.begin(); it != m_jobs.end();) {
    if ((*it)->finished) {
      (*it)->thread.join();
      it = m_jobs.erase(it);
    } else {
      ++it;
    }
  }
}

void BackgroundJob::Dispose(std::shared_ptr<const void> what) {
  JoinFinished();
  auto job = std::make_unique<Job>();
  Job* self = job.get();
  job->thread = std::thread([self, what = std::move(what)]() mutable {
    os::LowerThisThreadsPriority();
    what.reset();
    self->finished = true;
  });
  m_jobs.push_back(std::move(job));
}

void BackgroundJob::Start(Work work) {
  Cancel();
  const std::uint64_t generation = m_generation;
  auto job = std::make_unique<Job>();
  Job* self = job.get();
  m_running = true;
  job->thread = std::thread([this, self, generation, work = std::move(work)]() mutable {
    // The job (and the threads it starts) gives way to the interface
    // thread when the cores are busy.
    os::LowerThisThreadsPriority();
    std::function<void()> done;
    {
      // What the work holds (often hundreds of megabytes) is freed here,
      // before the job counts as finished: the interface thread joins
      // finished jobs, and must not wait for the freeing.
      const Work mine = std::move(work);
      done = mine(self->cancelled);
    }
    if (!self->cancelled) {
      // This object outlives the thread (its destructor joins it), so the
      // call can be posted to it; it is dropped if this object goes first.
      QMetaObject::invokeMethod(
          this,
          [this, generation, done = std::move(done)] {
            if (generation != m_generation) return;  // cancelled or replaced meanwhile
            m_running = false;
            JoinFinished();
            if (done) done();
          },
          Qt::QueuedConnection);
    }
    self->finished = true;
  });
  m_jobs.push_back(std::move(job));
}

}  // namespace spotwise
