#include "analysis/report/reused_sections.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <system_error>
#include <vector>

#include "analysis/report/report_format.h"
#include "platform/sha256.h"

namespace spotwise {
namespace {

using report_format::kColorLineStart;
using report_format::kLineEnd;

// A section larger than this is read again rather than held twice.
constexpr std::uint64_t kMaxSectionBytes = std::uint64_t{1} << 30;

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

// Finds byte strings in a stream from a place on, reading it a large
// piece at a time.
class StreamSearch {
 public:
  // Every byte a section's colour lines hold ("RGB=r+g+b<tab>count<CR><LF>").
  static constexpr std::string_view kColorLineBytes = "RGB=+0123456789\t\r\n";

  explicit StreamSearch(ByteStream& stream) : stream_(stream) {}
  // Where needle first begins at or after from, or nothing. A needle with
  // a byte no colour line holds is looked for by that byte (memchr), else
  // by Boyer-Moore-Horspool.
  std::optional<std::uint64_t> Find(std::string_view needle, std::uint64_t from) {
    const std::size_t rare = needle.find_first_not_of(kColorLineBytes);
    const std::boyer_moore_horspool_searcher searcher(needle.begin(), needle.end());
    auto searchPiece = [&](std::vector<char>::iterator begin) -> std::vector<char>::iterator {
      if (rare == std::string_view::npos) return std::search(begin, piece_.end(), searcher);
      const char* const end = piece_.data() + piece_.size();
      for (const char* at = &*begin + rare; at < end;) {
        const void* hit = std::memchr(at, needle[rare], static_cast<std::size_t>(end - at));
        if (!hit) break;
        const char* candidate = static_cast<const char*>(hit) - rare;
        if (static_cast<std::size_t>(end - candidate) < needle.size()) break;
        if (std::string_view(candidate, needle.size()) == needle)
          return piece_.begin() + (candidate - piece_.data());
        at = static_cast<const char*>(hit) + 1;
      }
      return piece_.end();
    };
    for (;;) {
      if (from < start_ || from - start_ + needle.size() > piece_.size()) {
        if (ended_ && from >= start_) return std::nullopt;
        Load(from, std::max(kPieceBytes, 2 * needle.size()));
        if (piece_.size() < needle.size()) return std::nullopt;
      }
      const auto begin = piece_.begin() + static_cast<std::ptrdiff_t>(from - start_);
      const auto found = searchPiece(begin);
      if (found != piece_.end()) return start_ + static_cast<std::uint64_t>(found - piece_.begin());
      if (ended_) return std::nullopt;
      from = start_ + piece_.size() - needle.size() + 1;  // a match may straddle the pieces
    }
  }
  // Whether the stream holds bytes at at.
  bool Holds(std::uint64_t at, std::string_view bytes) {
    if (at < start_ || at - start_ + bytes.size() > piece_.size()) Load(at, std::max(kPieceBytes, bytes.size()));
    return at >= start_ && at - start_ + bytes.size() <= piece_.size() &&
           std::string_view(piece_.data() + (at - start_), bytes.size()) == bytes;
  }

 private:
  static constexpr std::size_t kPieceBytes = std::size_t{8} << 20;
  void Load(std::uint64_t from, std::size_t size) {
    piece_.resize(size);
    stream_.Seek(from);
    std::size_t got = 0;
    while (got < size) {
      const std::size_t read = stream_.Read(piece_.data() + got, size - got);
      if (read == 0) break;
      got += read;
    }
    piece_.resize(got);
    start_ = from;
    ended_ = got < size;
  }

  ByteStream& stream_;
  std::vector<char> piece_;
  std::uint64_t start_ = 0;
  bool ended_ = false;
};

}  // namespace

std::optional<std::string> ReusedSections::FindSections(std::vector<ManifestEntry>& entries) {
  // Each section is found by its path line, CR LF, the path, CR LF, in the
  // manifest's order, which is the report's: the search strides over the
  // colour lines instead of reading each (reading each line took longer,
  // on the writing thread before the run began, than the rest of a
  // rerun's work there). A section ends where the next begins, the last at
  // the blank line before the table. Of a manifest whose image is not
  // found, nothing is taken from the image before it on.
  const std::string start = std::string(report_format::kTitle) + std::string(kLineEnd) +
                            std::string(report_format::kPerFile) + std::string(kLineEnd);
  std::string first(start.size(), '\0');
  report_->Seek(0);
  if (report_->Read(first.data(), first.size()) != first.size() || first != start) return "not a Spotwise report";
  StreamSearch search(*report_);
  std::uint64_t at = start.size() - 1;  // the line feed before the first path line
  Earlier* previous = nullptr;
  for (ManifestEntry& entry : entries) {
    // Searched for without the line ends, whose characters are in every
    // colour line: the search then strides the length of the path over
    // text that holds none of its letters.
    const std::string line = "\n" + entry.path;
    std::optional<std::uint64_t> found;
    for (std::uint64_t from = at; (found = search.Find(line, from)); from = *found + 1) {
      if (search.Holds(*found - 1, "\r") && search.Holds(*found + line.size(), kLineEnd)) break;
    }
    if (!found) return std::nullopt;  // the section before it has no known end either
    const std::uint64_t begin = *found + 1;
    if (previous) previous->end = begin;
    previous = nullptr;
    at = begin + entry.path.size();
    if (entry.refused || !entry.looked) continue;
    const std::string path = entry.path;
    Earlier& earlier = images_[path];
    earlier.entry = std::move(entry);
    earlier.begin = begin;
    earlier.end = begin;  // until its end is found
    previous = &earlier;
  }
  if (previous) {
    const std::string blank = std::string(kLineEnd) + std::string(kLineEnd);
    if (const std::optional<std::uint64_t> found = search.Find(blank, at)) previous->end = *found + kLineEnd.size();
  }
  return std::nullopt;
}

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
  try {
    if (const auto fault = reused->FindSections(manifest->entries)) {
      error = "cannot read the report " + reportPath + " of " + manifestPath + ": " + *fault;
      return nullptr;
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
