#include "analysis/report/reused_sections.h"

#include <algorithm>
#include <system_error>
#include <vector>

#include "analysis/report/report_format.h"
#include "analysis/report/report_lines.h"
#include "platform/sha256.h"

namespace spotwise {
namespace {

using report_format::kColorLineStart;
using report_format::kLineEnd;

// A section larger than this is read again rather than held twice.
constexpr std::uint64_t kMaxSectionBytes = std::uint64_t{1} << 30;
constexpr std::size_t kMaxLine = std::size_t{1} << 20;

std::optional<std::string> ReadWhole(FileStream& file, std::string& text) {
  const std::uint64_t length = file.Length();
  if (length > (std::uint64_t{1} << 32)) return "too large for a manifest";
  text.resize(static_cast<std::size_t>(length));
  if (file.Read(text.data(), text.size()) != text.size()) return "changed while being read";
  return std::nullopt;
}

// The histogram of a section's colour lines, each "RGB=r+g+b<tab>count" in
// ascending colour order; nothing when they are not such lines.
std::optional<ColorHistogram> ParseColorLines(std::string_view lines) {
  std::vector<ColorHistogram::Entry> entries;
  while (!lines.empty()) {
    const std::size_t end = lines.find(kLineEnd);
    if (end == std::string_view::npos) return std::nullopt;
    const std::string_view line = lines.substr(0, end);
    lines.remove_prefix(end + kLineEnd.size());
    if (!line.starts_with(kColorLineStart)) return std::nullopt;
    std::size_t at = kColorLineStart.size();
    PixelColor color = 0;
    std::uint32_t count = 0;
    if (!report_format::ReadColorText(line, at, color) ||
        !report_format::ReadChar(line, at, report_format::kFieldSeparator) ||
        !report_format::ReadNumber(line, at, 0x7fffffff, count) || count == 0 || at != line.size())
      return std::nullopt;
    if (!entries.empty() && entries.back().color >= color) return std::nullopt;
    entries.push_back({color, static_cast<std::int32_t>(count)});
  }
  ColorHistogram histogram;
  histogram.AssignSorted(std::move(entries));
  return histogram;
}

}  // namespace

std::unique_ptr<ReusedSections> ReusedSections::Open(const std::string& manifestPath, const std::string& reportPath,
                                                     const std::string& version, bool everyBmpKind, bool everyImageKind,
                                                     std::string& error) {
  auto reused = std::unique_ptr<ReusedSections>(new ReusedSections);
  if (!os::StatusOf(manifestPath).exists) return reused;  // a first run: nothing to take
  std::string reason;
  const std::unique_ptr<FileStream> manifestFile = FileStream::Open(manifestPath, &reason);
  if (!manifestFile) {
    error = "cannot read the manifest " + manifestPath + ": " + reason;
    return nullptr;
  }
  std::string text;
  try {
    if (const auto fault = ReadWhole(*manifestFile, text)) reason = *fault;
  } catch (const IoError& e) {
    reason = e.reason();
  }
  std::optional<ReportManifest> manifest;
  if (reason.empty()) manifest = ReportManifest::Parse(text, reason);
  if (!manifest) {
    error = "cannot read the manifest " + manifestPath + ": " + reason;
    return nullptr;
  }
  if (manifest->table) {
    error = manifestPath + " is the manifest of a class table, not of a report";
    return nullptr;
  }
  // Counts made otherwise are no counts of this run.
  if (manifest->version != version || manifest->everyBmpKind != everyBmpKind ||
      manifest->everyImageKind != everyImageKind)
    return reused;

  reused->report_ = FileStream::Open(reportPath, &reason);
  if (!reused->report_) {
    error = "cannot read the report " + reportPath + " of " + manifestPath + ": " + reason;
    return nullptr;
  }
  for (ManifestEntry& entry : manifest->entries) {
    if (entry.refused || !entry.looked) continue;
    const std::string path = entry.path;
    reused->images_[path].entry = std::move(entry);
  }
  // Where each section lies: its path line, then its colour lines, up to
  // the next path or the blank line before the table.
  try {
    ReportLines lines(*reused->report_, 0, reused->report_->Length(), std::size_t{1} << 20);
    std::string_view line;
    if (lines.Read(line, kMaxLine) != ReportLines::Next::kLine || line != report_format::kTitle ||
        lines.Read(line, kMaxLine) != ReportLines::Next::kLine || line != report_format::kPerFile) {
      error = "cannot read the report " + reportPath + " of " + manifestPath + ": not a Spotwise report";
      return nullptr;
    }
    Earlier* current = nullptr;
    while (lines.Read(line, kMaxLine) == ReportLines::Next::kLine && !line.empty()) {
      if (line.starts_with(kColorLineStart)) {
        if (current) current->end = lines.Offset();
        continue;
      }
      const auto found = reused->images_.find(std::string(line));
      current = found == reused->images_.end() ? nullptr : &found->second;
      if (current) {
        current->begin = lines.LineOffset();
        current->end = lines.Offset();
      }
    }
  } catch (const IoError& e) {
    error = "cannot read the report " + reportPath + " of " + manifestPath + ": " + e.reason();
    return nullptr;
  }
  return reused;
}

bool ReusedSections::Unchanged(const std::string& path, const os::FileStatus& now) const {
  const auto found = images_.find(path);
  if (found == images_.end() || found->second.end == found->second.begin) return false;
  const ManifestEntry& entry = found->second.entry;
  return now.exists && now.regular && now.size == entry.size && now.modifiedNanoseconds == entry.modifiedNanoseconds;
}

ReusedSections::~ReusedSections() {
  {
    const std::lock_guard<std::mutex> lock(aheadLock_);
    stopping_ = true;
  }
  aheadChanged_.notify_all();
  for (std::thread& worker : workers_) worker.join();
}

void ReusedSections::TakeAhead(std::vector<std::string> paths, int threads) {
  if (!workers_.empty() || paths.empty()) return;
  aheadPaths_ = std::move(paths);
  ahead_.resize(aheadPaths_.size());
  const std::size_t count = std::min<std::size_t>(static_cast<std::size_t>(std::max(threads, 1)), aheadPaths_.size());
  // So many sections are held taken at most, two a worker: a section may
  // be as large as its image's colours.
  window_ = 2 * count;
  try {
    for (std::size_t i = 0; i < count; ++i) workers_.emplace_back([this] { WorkAhead(); });
  } catch (const std::system_error&) {
    // Fewer threads, or none: Take takes what no worker took.
  }
}

void ReusedSections::WorkAhead() {
  for (;;) {
    std::size_t index = 0;
    {
      std::unique_lock<std::mutex> lock(aheadLock_);
      aheadChanged_.wait(lock, [&] {
        return stopping_ || nextToTake_ >= aheadPaths_.size() || nextToTake_ < turn_ + window_;
      });
      if (stopping_ || nextToTake_ >= aheadPaths_.size()) return;
      index = nextToTake_++;
    }
    Ahead done;
    try {
      done.section = TakeNow(aheadPaths_[index]);
    } catch (...) {
      done.error = std::current_exception();  // memory ran out: Take raises it
    }
    done.ready = true;
    {
      const std::lock_guard<std::mutex> lock(aheadLock_);
      ahead_[index] = std::move(done);
    }
    aheadChanged_.notify_all();
  }
}

std::optional<ReusedSections::Section> ReusedSections::Take(const std::string& path) {
  std::unique_lock<std::mutex> lock(aheadLock_);
  if (workers_.empty() || turn_ >= aheadPaths_.size() || aheadPaths_[turn_] != path) {
    lock.unlock();
    return TakeNow(path);
  }
  const std::size_t index = turn_;
  // A worker has it, or will have it; none left to take it when they all
  // stopped short (no thread could be started after the first).
  aheadChanged_.wait(lock, [&] { return ahead_[index].ready || nextToTake_ <= index; });
  if (!ahead_[index].ready) {
    ++nextToTake_;
    ++turn_;
    lock.unlock();
    aheadChanged_.notify_all();
    return TakeNow(path);
  }
  Ahead done = std::move(ahead_[index]);
  ahead_[index] = Ahead{};
  ++turn_;
  lock.unlock();
  aheadChanged_.notify_all();
  if (done.error) std::rethrow_exception(done.error);
  return std::move(done.section);
}

std::optional<ReusedSections::Section> ReusedSections::TakeNow(const std::string& path) {
  const auto found = images_.find(path);
  if (found == images_.end()) return std::nullopt;
  const Earlier& earlier = found->second;
  if (earlier.end - earlier.begin > kMaxSectionBytes) return std::nullopt;
  std::string section(static_cast<std::size_t>(earlier.end - earlier.begin), '\0');
  try {
    const std::lock_guard<std::mutex> lock(reading_);
    report_->Seek(earlier.begin);
    if (report_->Read(section.data(), section.size()) != section.size()) return std::nullopt;
  } catch (const IoError&) {
    return std::nullopt;  // the image is read again
  }
  if (Sha256::HexOf(section) != earlier.entry.sectionSha256) return std::nullopt;
  // The lines are read as strictly as the report writes them (no sign, no
  // leading zero, colours ascending), so lines that read back are the
  // lines SectionLines makes of what they read as.
  section.erase(0, path.size() + kLineEnd.size());
  std::optional<ColorHistogram> histogram = ParseColorLines(section);
  if (!histogram) return std::nullopt;
  return Section{std::move(*histogram), std::move(section), earlier.entry.sectionSha256};
}

}  // namespace spotwise
