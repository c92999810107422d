/*
 * Holds distinct, non-empty paths in memory and copies them to and from numbered settings keys.
 * Load replaces the list, Add and Remove change memory alone, and the settings stay as they were
 * until Save is called.
 */
#include "ui/recent_file_list.h"

#include <algorithm>

#include <QByteArray>
#include <QSettings>

namespace spotwise {

namespace {

const char* const kGroup = "Recent File List";

QString KeyFor(std::size_t index) { return QStringLiteral("File%1").arg(index + 1); }

}  // namespace

void RecentFileList::Load(QSettings& settings) {
  m_entries.clear();
  settings.beginGroup(QString::fromUtf8(kGroup));
  for (std::size_t i = 0; i < static_cast<std::size_t>(m_capacity); ++i) {
    const QByteArray path = settings.value(KeyFor(i)).toByteArray();
    // A gap in the numbering closes up: with just File1 and File3 stored, the list gets entries 0
    // and 1, and the next Save writes them as File1 and File2.
    if (path.isEmpty()) continue;
    std::string bytes(path.constData(), static_cast<std::size_t>(path.size()));
    if (std::find(m_entries.begin(), m_entries.end(), bytes) == m_entries.end()) m_entries.push_back(std::move(bytes));
  }
  settings.endGroup();
}

void RecentFileList::Save(QSettings& settings) const {
  settings.beginGroup(QString::fromUtf8(kGroup));
  for (std::size_t i = 0; i < static_cast<std::size_t>(m_capacity); ++i) {
    // Keys past the end of the list are removed; otherwise entries dropped since the last Save
    // would return at the next Load.
    if (i < m_entries.size())
      settings.setValue(KeyFor(i), QByteArray(m_entries[i].data(), static_cast<qsizetype>(m_entries[i].size())));
    else
      settings.remove(KeyFor(i));
  }
  settings.endGroup();
  settings.sync();
}

void RecentFileList::Add(const std::string& path) {
  if (path.empty()) return;
  m_entries.erase(std::remove(m_entries.begin(), m_entries.end(), path), m_entries.end());
  m_entries.insert(m_entries.begin(), path);
  if (m_entries.size() > static_cast<std::size_t>(m_capacity)) m_entries.resize(static_cast<std::size_t>(m_capacity));
}

void RecentFileList::Remove(std::size_t index) {
  if (index < m_entries.size()) m_entries.erase(m_entries.begin() + static_cast<std::ptrdiff_t>(index));
}

}  // namespace spotwise
