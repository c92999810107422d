#include "analysis/report/report_merge.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <limits>
#include <memory>
#include <queue>
#include <random>
#include <utility>

#include "analysis/report/image_file_set.h"
#include "analysis/report/report_format.h"
#include "analysis/report/report_lines.h"
#include "platform/run_in_parallel.h"
#include "platform/sha256.h"
#include "platform/usable_resources.h"

namespace spotwise {
namespace {

using report_format::kColorLineStart;
using report_format::kFieldSeparator;
using report_format::kLineEnd;
using report_format::kPerFile;
using report_format::kTableHeaderStart;
using report_format::kTableTitle;
using report_format::kTitle;
using report_format::ReadChar;
using report_format::ReadColorText;
using report_format::ReadNumber;

constexpr std::uint64_t kWholeStream = std::numeric_limits<std::uint64_t>::max();
constexpr std::size_t kIndexBuffer = std::size_t{1} << 20;
constexpr std::size_t kFlushSize = std::size_t{1} << 20;
// A path line may be long, but not without bound: a file that is no
// report at all must not be read into memory whole as one "line".
constexpr std::size_t kMaxPathLine = std::size_t{1} << 20;
// A count has at most 10 digits ("2147483647"): the longest colour line
// "RGB=255+255+255\t2147483647", and the longest table cell "2147483647\t".
constexpr std::size_t kMaxCountDigits = 10;
constexpr std::size_t kMaxColorLine = kColorLineStart.size() + report_format::kMaxColorText + 1 + kMaxCountDigits;
constexpr std::size_t kMaxCell = kMaxCountDigits + 1;
constexpr std::uint64_t kPastEveryColor = std::uint64_t{1} << 24;

// A section's colour line, "RGB=r+g+b<tab>count", with its parts.
struct ColorLine {
  std::uint32_t color = 0;
  std::uint32_t count = 0;
  std::string_view colorText;  // "r+g+b"
  std::string_view countText;
};

bool ParseColorLine(std::string_view line, ColorLine& parsed) {
  if (!line.starts_with(kColorLineStart)) return false;
  std::size_t at = kColorLineStart.size();
  if (!ReadColorText(line, at, parsed.color)) return false;
  const std::size_t colorEnd = at;
  if (!ReadChar(line, at, kFieldSeparator)) return false;
  const std::size_t countBegin = at;
  if (!ReadNumber(line, at, std::numeric_limits<std::int32_t>::max(), parsed.count) || parsed.count == 0 ||
      at != line.size())
    return false;
  parsed.colorText = line.substr(kColorLineStart.size(), colorEnd - kColorLineStart.size());
  parsed.countText = line.substr(countBegin);
  return true;
}

// SplitMix64's finaliser: a bijection that spreads every bit of its input.
constexpr std::uint64_t Scramble(std::uint64_t x) {
  x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9u;
  x = (x ^ (x >> 27)) * 0x94d049bb133111ebu;
  return x ^ (x >> 31);
}

// A keyed digest of a run of bytes, the same however the run is cut into
// the pieces it is given in: eight bytes at a time.
class BytesDigest {
 public:
  explicit BytesDigest(std::uint64_t key) : state_(key) {}
  void Add(std::string_view bytes) {
    length_ += bytes.size();
    std::size_t at = 0;
    if (pending_ > 0) {
      at = std::min(bytes.size(), sizeof word_ - pending_);
      std::memcpy(word_ + pending_, bytes.data(), at);
      pending_ += at;
      if (pending_ < sizeof word_) return;
      Mix(word_);
      pending_ = 0;
    }
    for (; at + sizeof word_ <= bytes.size(); at += sizeof word_) Mix(bytes.data() + at);
    pending_ = bytes.size() - at;
    std::memcpy(word_, bytes.data() + at, pending_);
  }
  std::uint64_t Value() const {
    char last[sizeof word_] = {};
    std::memcpy(last, word_, pending_);
    std::uint64_t word = 0;
    std::memcpy(&word, last, sizeof word);
    return Scramble(state_ ^ Scramble(word ^ length_));
  }

 private:
  void Mix(const char* bytes) {
    std::uint64_t word = 0;
    std::memcpy(&word, bytes, sizeof word);
    state_ = ((state_ ^ (word * 0x9e3779b97f4a7c15u)) << 31 | (state_ ^ (word * 0x9e3779b97f4a7c15u)) >> 33) *
             0xc2b2ae3d27d4eb4fu;
  }

  std::uint64_t state_;
  std::uint64_t length_ = 0;
  char word_[8] = {};
  std::size_t pending_ = 0;
};

// A new key for every merge: a report cannot be made to collide with a
// digest it cannot know.
std::uint64_t NewKey() {
  std::uint64_t key = static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
  try {
    std::random_device device;
    key ^= std::uint64_t{device()} << 32 | device();
  } catch (...) {
    // No source of randomness: the clock alone.
  }
  return Scramble(key);
}

// A row of the table: "r+g+b<tab>" and columns cells "count<tab>". The
// merge rebuilds the table from the sections, so the cells are only checked
// for their shape: digits, and a tab after each.
bool ParseTableRow(std::string_view line, std::size_t columns, std::uint32_t& color) {
  std::size_t at = 0;
  if (!ReadColorText(line, at, color) || !ReadChar(line, at, kFieldSeparator)) return false;
  const std::string_view cells = line.substr(at);
  if (columns == 0) return cells.empty();
  std::size_t tabs = 0;
  bool digits = true;
  char before = kFieldSeparator;  // no cell is empty: no separator first, none after another
  for (const char c : cells) {
    const bool separator = c == kFieldSeparator;
    tabs += separator;
    digits &= (c >= '0' && c <= '9') || (separator && before != kFieldSeparator);
    before = c;
  }
  return digits && tabs == columns && cells.back() == kFieldSeparator;
}

std::string At(const ByteStream& report, std::uint64_t line, const std::string& reason) {
  return report.Path() + ":" + std::to_string(line) + ": " + reason;
}

// The text waiting for the sink, handed on in large pieces.
class Output {
 public:
  explicit Output(const ReportMerge::Sink& sink) : sink_(sink) { text_.reserve(2 * kFlushSize); }
  void Add(std::string_view piece) {
    text_ += piece;
    if (text_.size() >= kFlushSize) Flush();
  }
  void Line(std::string_view line) {
    text_ += line;
    Add(kLineEnd);
  }
  void Flush() {
    if (!text_.empty()) sink_(text_);
    text_.clear();
  }
  std::string& text() { return text_; }

 private:
  const ReportMerge::Sink& sink_;
  std::string text_;
};

}  // namespace

// The table's rows for the colours in [low, high), made from the sections
// of the columns as the report makes them, one row at a time: one reader
// per column, each walking its image's section from near the first colour,
// and the rows come from merging the columns.
class ReportMerge::TableRows {
 public:
  TableRows(const ReportMerge& merge, const std::vector<const Section*>& sections, std::uint32_t low,
            std::uint64_t high, std::size_t buffer)
      : merge_(merge), high_(high), marks_(sections.size()) {
    for (const Section* section : sections) columns_.push_back({nullptr, section, {}, false, false});
    for (Column& column : columns_) {
      const std::vector<Checkpoint>& checkpoints = column.section->checkpoints;
      const auto after = std::lower_bound(checkpoints.begin(), checkpoints.end(), low,
                                          [](const Checkpoint& c, std::uint32_t color) { return c.color < color; });
      const std::uint64_t start = after == checkpoints.begin() ? column.section->colorsBegin : std::prev(after)->offset;
      const std::size_t report = column.section->report;
      column.lines = std::make_unique<ReportLines>(*merge.reports_[report], start, column.section->colorsEnd, buffer,
                                                   &merge.locks_[report]);
      do {
        Advance(column);
      } while (!column.done && column.now.color < low);
    }
    for (std::size_t i = 0; i < columns_.size(); ++i)
      if (!columns_[i].done) heap_.push({columns_[i].now.color, i});
    for (std::size_t i = 0; i < columns_.size(); ++i) {
      zeros_ += report_format::kNoCount;
      zeros_ += kFieldSeparator;
    }
  }

  // Appends the next row, with its line end, to text; false after the last.
  bool Next(std::string& text) {
    // The next row is the lowest colour under any column's cursor: a heap
    // of the cursors finds it, and the columns that hold it, without a look
    // at every column. Most cells of a wide table are 0: those are copied
    // from a row of zeros between the cells that hold a count.
    if (heap_.empty()) return false;
    const std::uint32_t color = heap_.top().first;
    holding_.clear();
    while (!heap_.empty() && heap_.top().first == color) {
      holding_.push_back(heap_.top().second);
      heap_.pop();
    }
    std::sort(holding_.begin(), holding_.end());
    text += columns_[holding_.front()].now.colorText;
    text += kFieldSeparator;
    std::size_t next = 0;  // the first column not written yet
    for (const std::size_t i : holding_) {
      text.append(zeros_, 0, 2 * (i - next));
      text += columns_[i].now.countText;
      text += kFieldSeparator;
      marks_[i] += merge_.ColorMark(columns_[i].now.color, columns_[i].now.count);
      next = i + 1;
    }
    text.append(zeros_, 0, 2 * (columns_.size() - next));
    text += kLineEnd;
    // Only now: moving a cursor on replaces the text its row came from.
    for (const std::size_t i : holding_) {
      Advance(columns_[i]);
      if (!columns_[i].done) heap_.push({columns_[i].now.color, i});
    }
    return true;
  }

  // Each column's marks of the colour lines its rows used, in order.
  const std::vector<std::uint64_t>& Marks() const { return marks_; }
  // The fault when a column read what is no longer a section.
  const std::optional<std::string>& Changed() const { return changed_; }

 private:
  struct Column {
    std::unique_ptr<ReportLines> lines;
    const Section* section;
    ColorLine now;
    bool started = false;
    bool done = false;
  };

  void Advance(Column& column) {
    std::string_view line;
    const ReportLines::Next got = column.lines->Read(line, kMaxColorLine);
    const std::uint32_t before = column.now.color;
    if (got == ReportLines::Next::kEnd) {
      column.done = true;
    } else if (got != ReportLines::Next::kLine || !ParseColorLine(line, column.now) ||
               (column.started && column.now.color <= before)) {
      column.done = true;
      if (!changed_) changed_ = merge_.Changed(column.section->report);
    } else if (column.now.color >= high_) {
      column.done = true;  // the next part's
    }
    column.started = true;
  }

  const ReportMerge& merge_;
  std::uint64_t high_;
  std::vector<Column> columns_;
  using Cursor = std::pair<std::uint32_t, std::size_t>;  // colour, column
  std::priority_queue<Cursor, std::vector<Cursor>, std::greater<>> heap_;
  std::string zeros_;
  std::vector<std::size_t> holding_;
  std::vector<std::uint64_t> marks_;
  std::optional<std::string> changed_;
};

ReportMerge::ReportMerge(std::vector<ByteStream*> reports, ReportMergeTuning tuning)
    : reports_(std::move(reports)), tuning_(tuning), locks_(new std::mutex[reports_.size()]), markKey_(NewKey()) {}

std::uint64_t ReportMerge::ColorMark(std::uint32_t color, std::uint32_t count) const {
  return Scramble(markKey_ ^ (std::uint64_t{color} << 32 | count));
}

std::string ReportMerge::Changed(std::size_t report) const {
  return reports_[report]->Path() + ": changed while being merged";
}

std::optional<std::string> ReportMerge::ChangedReport() const {
  for (std::size_t report = 0; report < versions_.size(); ++report)
    if (!(reports_[report]->Version() == versions_[report])) return Changed(report);
  return std::nullopt;
}

std::optional<std::string> ReportMerge::Index(std::size_t report, std::vector<Section>& sections,
                                              std::size_t tableBuffers) const {
  ByteStream& stream = *reports_[report];
  const auto indexBuffer = static_cast<std::size_t>(std::min<std::uint64_t>(kIndexBuffer, stream.Length() + 2));
  ReportLines lines(stream, 0, kWholeStream, indexBuffer);
  std::string_view line;
  ReportLines::Next got = ReportLines::Next::kEnd;
  auto next = [&](std::size_t maxLength) { return got = lines.Read(line, maxLength); };
  // The line just read, or the one that could not be read.
  auto fault = [&](const std::string& reason) {
    return At(stream, lines.LineNumber() + (got == ReportLines::Next::kLine ? 0 : 1), reason);
  };

  if (next(kTitle.size()) != ReportLines::Next::kLine || line != kTitle) return fault("not a Spotwise report");
  if (next(kPerFile.size()) != ReportLines::Next::kLine || line != kPerFile) return fault("not a Spotwise report");

  const std::size_t first = sections.size();
  bool inSection = false;
  std::uint32_t lastColor = 0;
  bool anyColor = false;
  BytesDigest digest(markKey_);  // of the current section's colour lines
  Sha256 sha256;                 // of the current section, when hashing
  auto finishHash = [&] {
    if (hashSections_ && inSection) sections.back().sha256 = sha256.FinishHex();
  };
  for (;;) {
    next(kMaxPathLine);
    if (got == ReportLines::Next::kTooLong) return fault("a line too long for a report");
    if (got != ReportLines::Next::kLine) return fault("the report ends before its table: cut short?");
    if (line.empty()) {
      finishHash();
      break;
    }
    ColorLine color;
    if (ParseColorLine(line, color)) {
      if (!inSection) return fault("a colour line before the first path");
      if (anyColor && color.color <= lastColor) return fault("colours out of order");
      lastColor = color.color;
      anyColor = true;
      Section& current = sections.back();
      const std::uint64_t noted = current.checkpoints.empty() ? current.colorsBegin : current.checkpoints.back().offset;
      if (lines.LineOffset() - noted >= tuning_.checkpointBytes)
        current.checkpoints.push_back({color.color, lines.LineOffset()});
      current.colorsEnd = lines.Offset();
      current.colorMarks += ColorMark(color.color, color.count);
      digest.Add(line);
      digest.Add(kLineEnd);
      current.bytesDigest = digest.Value();
      if (hashSections_) {
        sha256.Update(line);
        sha256.Update(kLineEnd);
      }
      continue;
    }
    // A path with a tab could pass for a colour line, and the table's header
    // could not be split into its paths.
    if (line.find(kFieldSeparator) != std::string_view::npos)
      return fault("a path holding a tab, or a damaged colour line: cannot be read back unambiguously");
    // No file name holds one: the list the report was made from was read
    // with the wrong separator.
    if (line.find('\0') != std::string_view::npos) return fault("a path holding a NUL byte, which no file name can");
    if (inSection && !PathBytesLess()(sections.back().path, line))
      return fault("paths out of order, or listed twice");
    finishHash();
    sections.push_back({report, std::string(line), lines.LineNumber(), lines.Offset(), lines.Offset(), {}, 0, 0, {}});
    if (hashSections_) {
      sha256.Update(line);
      sha256.Update(kLineEnd);
    }
    digest = BytesDigest(markKey_);
    sections.back().bytesDigest = digest.Value();
    inSection = true;
    anyColor = false;
  }
  if (next(kTableTitle.size()) != ReportLines::Next::kLine || line != kTableTitle)
    return fault("no \"" + std::string(kTableTitle) + "\" after the sections");

  // The header names the images that have colours: a path that held a line
  // break would have been read as two sections, and shows here.
  std::string header(kTableHeaderStart);
  std::size_t columns = 0;
  for (std::size_t i = first; i < sections.size(); ++i) {
    if (sections[i].colorsBegin == sections[i].colorsEnd) continue;
    header += sections[i].path;
    header += kFieldSeparator;
    ++columns;
  }
  if (next(header.size()) != ReportLines::Next::kLine || line != header)
    return fault("the table's header does not name the images of the sections (a path holding CR LF?)");

  // Each row must be the one the sections make: the same colours, the same
  // counts. A table cut at a line end, or edited, is found here; the merge
  // writes the table anew from the sections.
  std::vector<const Section*> withColors;
  for (std::size_t i = first; i < sections.size(); ++i)
    if (sections[i].colorsBegin != sections[i].colorsEnd) withColors.push_back(&sections[i]);
  const std::size_t buffer =
      std::clamp<std::size_t>(tableBuffers / std::max<std::size_t>(withColors.size(), 1), 1024, std::size_t{1} << 20);
  TableRows expected(*this, withColors, 0, kPastEveryColor, buffer);
  std::string row;
  const std::size_t maxRow = kMaxColorLine + columns * kMaxCell;
  anyColor = false;
  for (;;) {
    next(maxRow);
    if (got == ReportLines::Next::kEnd) break;
    if (got == ReportLines::Next::kCutShort) return fault("cut short inside the table");
    std::uint32_t color = 0;
    if (got == ReportLines::Next::kTooLong || !ParseTableRow(line, columns, color))
      return fault("not a row of the table");
    if (anyColor && color <= lastColor) return fault("table rows out of order");
    lastColor = color;
    anyColor = true;
    row.clear();
    const bool more = expected.Next(row);
    if (expected.Changed()) return expected.Changed();
    if (!more) return fault("a row of the table for a colour that no section holds");
    if (std::string_view(row).substr(0, row.size() - kLineEnd.size()) == line) continue;
    std::size_t at = 0;
    std::uint32_t sectionsColor = 0;
    ReadColorText(row, at, sectionsColor);
    if (color < sectionsColor) return fault("a row of the table for a colour that no section holds");
    if (color > sectionsColor)
      return fault("no row of the table before this one for the colour " + row.substr(0, at) + " of the sections");
    return fault("a row of the table whose counts differ from the sections'");
  }
  row.clear();
  const bool more = expected.Next(row);
  if (expected.Changed()) return expected.Changed();
  if (more) return fault("the table ends before its last colour: cut short?");
  for (std::size_t i = 0; i < withColors.size(); ++i)
    if (expected.Marks()[i] != withColors[i]->colorMarks) return Changed(report);
  return std::nullopt;
}

bool ReportMerge::SameAsIndexed(const std::vector<Section>& sections) {
  std::vector<char> bytes(1 << 16);
  for (const Section& section : sections) {
    ByteStream& stream = *reports_[section.report];
    BytesDigest digest(markKey_);
    for (std::uint64_t at = section.colorsBegin; at < section.colorsEnd;) {
      const std::size_t part = static_cast<std::size_t>(std::min<std::uint64_t>(bytes.size(), section.colorsEnd - at));
      stream.Seek(at);
      if (stream.Read(bytes.data(), part) != part) return false;
      digest.Add(std::string_view(bytes.data(), part));
      at += part;
    }
    if (digest.Value() != section.bytesDigest) return false;
  }
  return true;
}

std::string ReportMerge::Named(const Section& section) const {
  if (section.report < origins_.size() && origins_[section.report]) {
    const auto found = origins_[section.report]->find(section.path);
    if (found != origins_[section.report]->end())
      return found->second.shard + " (line " + std::to_string(found->second.line) + ")";
  }
  return reports_[section.report]->Path() + " (line " + std::to_string(section.line) + ")";
}

std::optional<std::string> ReportMerge::SameBytes(const Section& a, const Section& b) {
  const std::string differ = a.path + ": its section in " + Named(a) + " differs from the one in " + Named(b);
  if (a.colorsEnd - a.colorsBegin != b.colorsEnd - b.colorsBegin) return differ;
  std::vector<char> left(1 << 16), right(1 << 16);
  for (std::uint64_t done = 0; done < a.colorsEnd - a.colorsBegin;) {
    const std::size_t part = static_cast<std::size_t>(std::min<std::uint64_t>(left.size(), a.colorsEnd - a.colorsBegin - done));
    reports_[a.report]->Seek(a.colorsBegin + done);
    reports_[b.report]->Seek(b.colorsBegin + done);
    if (reports_[a.report]->Read(left.data(), part) != part || reports_[b.report]->Read(right.data(), part) != part)
      return reports_[a.report]->Path() + ": changed while being merged";
    if (!std::equal(left.begin(), left.begin() + static_cast<std::ptrdiff_t>(part), right.begin())) return differ;
    done += part;
  }
  return std::nullopt;
}

std::optional<std::string> ReportMerge::Check() {
  sections_.clear();
  versions_.clear();
  indexed_.clear();
  try {
    for (const ByteStream* report : reports_) versions_.push_back(report->Version());
    // The reports are read side by side, a few threads each taking the next
    // one; the first fault in the reports' order is the one told. A report
    // that changed meanwhile may have any fault: that it changed is told.
    std::vector<std::vector<Section>> found(reports_.size());
    std::vector<std::optional<std::string>> faults(reports_.size());
    std::atomic<std::size_t> next{0};
    const std::size_t threads =
        std::min<std::size_t>({reports_.size(), static_cast<std::size_t>(UsableProcessors()), 8});
    const std::size_t tableBuffers = kTableBufferBytes / std::max<std::size_t>(threads, 1);
    RunInParallel(threads, [&](std::size_t) {
      for (std::size_t report = next++; report < reports_.size(); report = next++)
        faults[report] = Index(report, found[report], tableBuffers);
    });
    for (std::size_t report = 0; report < reports_.size(); ++report) {
      if (faults[report]) {
        if (auto changed = ChangedReport()) return changed;
        // A table that disagrees with sections read anew may be sound: the
        // sections may be what changed, too quickly for the file's times.
        if (!SameAsIndexed(found[report])) return Changed(report);
        return faults[report];
      }
      if (hashSections_) {
        indexed_.emplace_back();
        for (const Section& section : found[report])
          indexed_.back().push_back({section.path, section.line, section.sha256});
      }
      for (Section& section : found[report]) sections_.push_back(std::move(section));
      found[report] = {};
    }
    // Each report lists its images in path order; stable, so that of an
    // image listed twice the first report's section is kept.
    std::stable_sort(sections_.begin(), sections_.end(),
                     [](const Section& a, const Section& b) { return PathBytesLess()(a.path, b.path); });
    std::vector<Section> unique;
    for (Section& section : sections_) {
      if (!unique.empty() && unique.back().path == section.path) {
        if (auto fault = SameBytes(unique.back(), section)) return fault;
        continue;
      }
      unique.push_back(std::move(section));
    }
    sections_ = std::move(unique);
  } catch (const IoError& error) {
    return error.path() + ": cannot read: " + error.reason();
  }
  return std::nullopt;
}

std::optional<std::string> ReportMerge::Write(const Sink& sink) {
  try {
    Output out(sink);
    out.Line(kTitle);
    out.Line(kPerFile);
    std::uint64_t largest = 0;
    for (const Section& section : sections_) largest = std::max(largest, section.colorsEnd - section.colorsBegin);
    std::vector<char> copy(static_cast<std::size_t>(std::min<std::uint64_t>(kFlushSize, largest)));
    for (const Section& section : sections_) {
      out.Line(section.path);
      ByteStream& stream = *reports_[section.report];
      BytesDigest digest(markKey_);
      for (std::uint64_t at = section.colorsBegin; at < section.colorsEnd;) {
        const std::size_t part = static_cast<std::size_t>(std::min<std::uint64_t>(copy.size(), section.colorsEnd - at));
        stream.Seek(at);
        if (stream.Read(copy.data(), part) != part) return Changed(section.report);
        out.Add(std::string_view(copy.data(), part));
        digest.Add(std::string_view(copy.data(), part));
        at += part;
      }
      if (digest.Value() != section.bytesDigest) return Changed(section.report);
    }
    out.Line("");
    out.Line(kTableTitle);
    out.Add(kTableHeaderStart);
    for (const Section& section : sections_) {
      if (section.colorsBegin == section.colorsEnd) continue;
      out.Add(section.path);
      out.Add(std::string_view(&kFieldSeparator, 1));
    }
    out.Add(kLineEnd);
    if (auto fault = WriteTable(sink, out.text())) return fault;
    out.Flush();
    // Bytes that were read as they were, of a file that changed all the
    // same: the change may lie where they were read before.
    if (auto changed = ChangedReport()) return changed;
  } catch (const IoError& error) {
    return error.path() + ": cannot read: " + error.reason();
  }
  return std::nullopt;
}

std::optional<std::string> ReportMerge::WriteTable(const Sink& sink, std::string& out) {
  std::size_t columns = 0;
  std::uint64_t bytes = 0;
  std::vector<std::uint32_t> noted;  // every checkpoint's colour: where the work lies
  for (const Section& section : sections_) {
    if (section.colorsBegin == section.colorsEnd) continue;
    ++columns;
    bytes += section.colorsEnd - section.colorsBegin;
    for (const Checkpoint& checkpoint : section.checkpoints) noted.push_back(checkpoint.color);
  }
  const std::size_t threads =
      std::min<std::size_t>(tuning_.threads, static_cast<std::size_t>(UsableProcessors()));
  // The rows must have used every colour line that the first reading saw,
  // as it saw it.
  std::vector<std::uint64_t> marks(columns);
  auto sameColors = [&]() -> std::optional<std::string> {
    std::size_t column = 0;
    for (const Section& section : sections_) {
      if (section.colorsBegin == section.colorsEnd) continue;
      if (marks[column++] != section.colorMarks) return Changed(section.report);
    }
    return std::nullopt;
  };
  if (threads < 2 || columns < 2 || columns > tuning_.maxThreadedColumns || bytes < tuning_.threadedFromBytes) {
    const std::size_t buffer =
        std::clamp<std::size_t>(kTableBufferBytes / std::max<std::size_t>(columns, 1), 4096, std::size_t{1} << 20);
    if (auto fault = WriteRows(0, kPastEveryColor, buffer, out, &sink, marks)) return fault;
    return sameColors();
  }

  // Parts of the table, cut at colours so that each covers about the same
  // bytes of the sections, made a batch at a time on several threads and
  // handed on in order. A part's text is held whole until its turn: a row
  // costs about two bytes per column, so wider tables get smaller parts.
  const std::uint64_t partBytes =
      tuning_.partBytes ? tuning_.partBytes
                        : std::clamp<std::uint64_t>((std::uint64_t{16} << 20) * 20 / (2 * columns + 24),
                                                    std::uint64_t{256} << 10, std::uint64_t{4} << 20);
  std::sort(noted.begin(), noted.end());
  const std::size_t parts = static_cast<std::size_t>(std::max<std::uint64_t>(bytes / partBytes, threads));
  std::vector<std::uint64_t> bounds = {0};
  for (std::size_t k = 1; k < parts && !noted.empty(); ++k) {
    const std::uint64_t bound = noted[noted.size() * k / parts];
    if (bound > bounds.back()) bounds.push_back(bound);
  }
  bounds.push_back(kPastEveryColor);
  sink(out);
  out.clear();
  // A column's share of a part, and some: a larger buffer would only read
  // ahead into the next part.
  const std::size_t buffer = std::clamp<std::size_t>(
      std::min<std::uint64_t>(kTableBufferBytes / (columns * threads), 2 * partBytes / columns), 4096,
      std::size_t{1} << 20);
  std::vector<std::string> texts(threads);
  std::vector<std::optional<std::string>> faults(threads);
  std::vector<std::vector<std::uint64_t>> partMarks(threads, std::vector<std::uint64_t>(columns));
  for (std::size_t first = 0; first + 1 < bounds.size(); first += threads) {
    const std::size_t count = std::min(threads, bounds.size() - 1 - first);
    RunInParallel(count, [&](std::size_t k) {
      texts[k].clear();
      faults[k] = WriteRows(static_cast<std::uint32_t>(bounds[first + k]), bounds[first + k + 1], buffer, texts[k],
                            nullptr, partMarks[k]);
    });
    for (std::size_t k = 0; k < count; ++k) {
      if (faults[k]) return faults[k];
      sink(texts[k]);
    }
  }
  for (const std::vector<std::uint64_t>& part : partMarks)
    for (std::size_t i = 0; i < columns; ++i) marks[i] += part[i];
  return sameColors();
}

std::optional<std::string> ReportMerge::WriteRows(std::uint32_t low, std::uint64_t high, std::size_t buffer,
                                                  std::string& text, const Sink* sink,
                                                  std::vector<std::uint64_t>& marks) const {
  std::vector<const Section*> columns;
  for (const Section& section : sections_)
    if (section.colorsBegin != section.colorsEnd) columns.push_back(&section);
  TableRows rows(*this, columns, low, high, buffer);
  while (rows.Next(text)) {
    if (sink && text.size() >= kFlushSize) {
      (*sink)(text);
      text.clear();
    }
  }
  for (std::size_t i = 0; i < columns.size(); ++i) marks[i] += rows.Marks()[i];
  return rows.Changed();
}

}  // namespace spotwise
