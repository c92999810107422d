#pragma once

#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>

#include <QString>
#include <QVariant>

namespace spotwise {

// Stores settings on a thread of its own, in the order they were given.
// Each store rewrites the settings file and waits for the disk (7 to 71 ms
// measured on a busy one), too long for an action of the interface thread.
// What is read back within the same run is read from the program's own
// state, never from the file; Flush before the settings are read afresh.
class SettingsWriter {
 public:
  // The program's one writer.
  static SettingsWriter& Instance();

  SettingsWriter();
  ~SettingsWriter();  // stores what is left first
  SettingsWriter(const SettingsWriter&) = delete;
  SettingsWriter& operator=(const SettingsWriter&) = delete;

  void SetValue(const QString& key, const QVariant& value);
  void Remove(const QString& key);
  // Returns once everything given so far is stored.
  void Flush();

 private:
  struct Change {
    QString key;
    std::optional<QVariant> value;  // none: removed
  };
  void Add(Change change);
  void Run();

  std::mutex m_mutex;
  std::condition_variable m_changed;
  std::condition_variable m_stored;
  std::deque<Change> m_pending;
  bool m_storing = false;
  bool m_stopping = false;
  std::thread m_thread;
};

}  // namespace spotwise
