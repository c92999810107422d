#pragma once

#include <string>
#include <vector>

class QSettings;

namespace spotwise {

// The files opened last, most recent first, at most a fixed number. Paths are
// kept as bytes, in the settings too, so a name that is not valid text in the
// locale survives a restart unchanged.
class RecentFileList {
 public:
  explicit RecentFileList(int capacity) : m_capacity(capacity) {}

  // Reads and writes the group "Recent File List" with the keys File1,
  // File2, ... of the program's settings.
  void Load(QSettings& settings);
  void Save(QSettings& settings) const;

  // Puts a path first; an entry already listed moves up instead of appearing
  // twice, and the oldest drops out when the list is full.
  void Add(const std::string& path);
  void Remove(std::size_t index);

  const std::vector<std::string>& Entries() const { return m_entries; }

 private:
  int m_capacity;
  std::vector<std::string> m_entries;
};

}  // namespace spotwise
