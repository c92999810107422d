/*
 * Queues settings changes from callers and stores them on one background thread. SetValue and
 * Remove append under m_mutex and wake Run, which takes the whole queue, releases the lock and
 * writes the batch. Flush sleeps until the queue is empty and no batch is being written.
 */
#include "ui/settings_writer.h"

#include <utility>
#include <vector>

#include <QSettings>

#include "ui/peltra_app.h"

namespace spotwise {

SettingsWriter& SettingsWriter::Instance() {
  static SettingsWriter writer;
  return writer;
}

// Run may begin before this constructor returns, so m_thread is declared last in the class: the
// mutex, queue and flags exist by then.
SettingsWriter::SettingsWriter() : m_thread([this] { Run(); }) {}

SettingsWriter::~SettingsWriter() {
  {
    const std::lock_guard<std::mutex> lock(m_mutex);
    m_stopping = true;
  }
  m_changed.notify_one();
  m_thread.join();
}

void SettingsWriter::SetValue(const QString& key, const QVariant& value) { Add({key, value}); }

void SettingsWriter::Remove(const QString& key) { Add({key, std::nullopt}); }

void SettingsWriter::Add(Change change) {
  {
    const std::lock_guard<std::mutex> lock(m_mutex);
    m_pending.push_back(std::move(change));
  }
  m_changed.notify_one();
}

void SettingsWriter::Flush() {
  std::unique_lock<std::mutex> lock(m_mutex);
  m_stored.wait(lock, [this] { return m_pending.empty() && !m_storing; });
}

void SettingsWriter::Run() {
  std::unique_lock<std::mutex> lock(m_mutex);
  for (;;) {
    m_changed.wait(lock, [this] { return m_stopping || !m_pending.empty(); });
    if (m_pending.empty()) return;  // stopping, and everything stored
    // Whatever came meanwhile is stored in one rewrite of the file.
    std::vector<Change> changes(std::make_move_iterator(m_pending.begin()), std::make_move_iterator(m_pending.end()));
    m_pending.clear();
    // While a batch is being written the queue is already empty; without this flag Flush would
    // return too early.
    m_storing = true;
    lock.unlock();
    {
      // QSettings objects of their own may be used on several threads at
      // once, over the same file.
      const std::unique_ptr<QSettings> settings = CPeltraApp::OpenSettings();
      for (const Change& change : changes) {
        if (change.value) settings->setValue(change.key, *change.value);
        else settings->remove(change.key);
      }
    }
    lock.lock();
    m_storing = false;
    m_stored.notify_all();
  }
}

}  // namespace spotwise
