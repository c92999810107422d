#include "analysis/report/color_report.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <optional>
#include <vector>

#include "analysis/report/report_format.h"
#include "platform/run_in_parallel.h"

namespace spotwise {
namespace {

constexpr std::size_t kFlushSize = std::size_t{1} << 20;
// The text of the parts made or waiting at one time (two per thread): their
// buffers are what a long section or a large table holds, however many
// threads.
constexpr std::size_t kPartsInFlightText = std::size_t{16} << 20;

using report_format::kFieldSeparator;
using report_format::kLineEnd;
using report_format::kMaxColorText;
using report_format::WriteColorText;

// The longest text of a count: "-2147483648".
constexpr std::size_t kMaxCountText = 11;

// Decimal digits as "%d" writes them (to_chars ignores the locale).
char* WriteNumber(char* out, std::int32_t value) { return std::to_chars(out, out + kMaxCountText, value).ptr; }

char* WriteText(char* out, std::string_view text) {
  std::memcpy(out, text.data(), text.size());
  return out + text.size();
}

std::size_t DigitsOf(std::uint32_t value) {
  std::size_t digits = 1;
  for (; value >= 10; value /= 10) ++digits;
  return digits;
}

// "RGB=" colour, tab, count, line end.
constexpr std::size_t kMaxSectionLine =
    report_format::kColorLineStart.size() + kMaxColorText + 1 + kMaxCountText + kLineEnd.size();
char* WriteSectionLine(char* out, const ColorHistogram::Entry& entry) {
  out = WriteColorText(WriteText(out, report_format::kColorLineStart), entry.color);
  *out++ = kFieldSeparator;
  return WriteText(WriteNumber(out, entry.count), kLineEnd);
}
std::size_t SectionLineLength(const ColorHistogram::Entry& entry) {
  return report_format::kColorLineStart.size() + report_format::ColorTextSize(entry.color) + 1 +
         (entry.count < 0 ? kMaxCountText : DigitsOf(static_cast<std::uint32_t>(entry.count))) + kLineEnd.size();
}

using Columns = std::vector<const ColorHistogram*>;

// The table's rows for the colours in [first, last): each column ascends,
// so the rows come from merging the columns: the next row is the smallest
// colour under any column's cursor, and a cell costs no search. Each row is
// written at room(most), which returns where at least most bytes may be
// written, and ended with wrote(end).
template <typename Room, typename Wrote>
void WriteTableRows(const Columns& columns, std::uint64_t first, std::uint64_t last, Room room, Wrote wrote) {
  std::vector<ColorHistogram::const_iterator> cursors, ends;
  for (const ColorHistogram* column : columns) {
    const auto& entries = column->entries();
    auto from = std::lower_bound(entries.begin(), entries.end(), first,
                                 [](const ColorHistogram::Entry& e, std::uint64_t c) { return e.color < c; });
    auto to = std::lower_bound(from, entries.end(), last,
                               [](const ColorHistogram::Entry& e, std::uint64_t c) { return e.color < c; });
    cursors.push_back(from);
    ends.push_back(to);
  }
  const std::size_t maxRow = kMaxColorText + 1 + columns.size() * (kMaxCountText + 1) + kLineEnd.size();
  for (;;) {
    bool more = false;
    PixelColor color = 0;
    for (std::size_t column = 0; column < cursors.size(); ++column) {
      if (cursors[column] != ends[column] && (!more || cursors[column]->color < color)) {
        color = cursors[column]->color;
        more = true;
      }
    }
    if (!more) break;
    char* out = WriteColorText(room(maxRow), color);
    *out++ = kFieldSeparator;
    for (std::size_t column = 0; column < cursors.size(); ++column) {
      auto& at = cursors[column];
      if (at != ends[column] && at->color == color) {
        out = WriteNumber(out, at->count);
        ++at;
      } else {
        *out++ = report_format::kNoCount;
      }
      *out++ = kFieldSeparator;
    }
    wrote(WriteText(out, kLineEnd));
  }
}

// One part of the table made on a helper thread: its text, in a buffer made
// for the expected size, grown by a quarter when needed and used again for
// the next part.
struct TablePart {
  std::string buffer;
  std::size_t used = 0;
  void Make(const Columns& columns, std::uint64_t first, std::uint64_t last, std::size_t expected) {
    used = 0;
    if (buffer.size() < expected) buffer.resize(expected);
    WriteTableRows(
        columns, first, last,
        [this](std::size_t most) {
          if (used + most > buffer.size()) buffer.resize(used + most + used / 4);
          return buffer.data() + used;
        },
        [this](const char* end) { used = static_cast<std::size_t>(end - buffer.data()); });
  }
};

// One line per entry for the entries [first, last), written as writeLine
// writes them (at most most bytes each), into a buffer of its own.
struct EntryPart {
  std::string buffer;
  std::size_t used = 0;
  template <typename WriteLine>
  void Make(const ColorHistogram::Entry* first, const ColorHistogram::Entry* last, std::size_t most,
            WriteLine writeLine) {
    const std::size_t room = static_cast<std::size_t>(last - first) * most;
    if (buffer.size() < room) buffer.resize(room);
    char* out = buffer.data();
    for (; first != last; ++first) out = writeLine(out, *first);
    used = static_cast<std::size_t>(out - buffer.data());
  }
};

// Makes parts 0 to count - 1 of a text on threads threads, each thread
// taking the next part still to be made, and hands them to sink in order:
// whichever thread finds the next part in order made hands it on, with those
// after it that are made, while the others go on making parts. At most two
// parts per thread are made or waiting at any time: their buffers, used
// again part after part, are all the text held. make(k, part) fills part
// with the text of part k; Part has buffer and used.
template <typename Part, typename Make, typename Sink>
void MakePartsInOrder(std::size_t count, std::size_t threads, Make make, Sink& sink) {
  const std::size_t window = 2 * threads;
  struct Slot {
    Part part;
    bool made = false;
  };
  std::vector<Slot> slots(window);  // part k is made in slot k % window
  std::mutex mutex;
  std::condition_variable changed;
  std::size_t next = 0;       // the next part to be made
  std::size_t handedOn = 0;   // parts handed to the sink
  bool handing = false;       // a thread is handing parts on
  bool failed = false;
  auto fail = [&] {
    std::lock_guard lock(mutex);
    failed = true;
    changed.notify_all();
  };
  RunInParallel(threads, [&](std::size_t) {
    for (;;) {
      std::size_t k = 0;
      {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return failed || next >= count || next < handedOn + window; });
        if (failed || next >= count) return;
        k = next++;
      }
      try {
        make(k, slots[k % window].part);
      } catch (...) {
        fail();
        throw;
      }
      std::unique_lock lock(mutex);
      slots[k % window].made = true;
      if (handing || k != handedOn) continue;
      handing = true;
      while (!failed && handedOn < count && slots[handedOn % window].made) {
        Slot& slot = slots[handedOn % window];
        lock.unlock();
        try {
          sink(std::string_view(slot.part.buffer.data(), slot.part.used));
        } catch (...) {
          lock.lock();
          handing = false;
          lock.unlock();
          fail();
          throw;
        }
        lock.lock();
        slot.made = false;
        ++handedOn;
        changed.notify_all();
      }
      handing = false;
    }
  });
}

// The table row of a colour that only one image has: "255+0+0", tab,
// count, tab, line end.
constexpr std::size_t kMaxSingleColumnRow = kMaxColorText + 1 + kMaxCountText + 1 + kLineEnd.size();
char* WriteSingleColumnRow(char* out, const ColorHistogram::Entry& entry) {
  out = WriteColorText(out, entry.color);
  *out++ = kFieldSeparator;
  out = WriteNumber(out, entry.count);
  *out++ = kFieldSeparator;
  return WriteText(out, kLineEnd);
}

// Every colour of any column, one bit per colour value: the table's rows.
// Made on threads threads, each for a range of colours, so no two set bits
// of the same word.
class RowSet {
 public:
  RowSet(const Columns& columns, std::size_t threads) : words_(kWords, 0) {
    RunInParallel(threads, [&](std::size_t t) {
      const std::size_t firstWord = kWords * t / threads, lastWord = kWords * (t + 1) / threads;
      const PixelColor first = static_cast<PixelColor>(firstWord * 64), last = static_cast<PixelColor>(lastWord * 64);
      for (const ColorHistogram* column : columns) {
        const auto& entries = column->entries();
        auto at = std::lower_bound(entries.begin(), entries.end(), first,
                                   [](const ColorHistogram::Entry& e, PixelColor c) { return e.color < c; });
        for (; at != entries.end() && at->color < last; ++at) words_[at->color >> 6] |= std::uint64_t{1} << (at->color & 63);
      }
    });
    for (std::uint64_t word : words_) rows_ += static_cast<std::size_t>(std::popcount(word));
  }
  std::size_t Rows() const { return rows_; }

  // Colour bounds that cut the rows into count parts of about the same
  // number of rows, ascending, from 0 to past the largest colour.
  std::vector<std::uint64_t> Bounds(std::size_t count) const {
    std::vector<std::uint64_t> bounds = {0};
    std::size_t seen = 0, k = 1;
    for (std::size_t w = 0; w < kWords && k < count; ++w) {
      seen += static_cast<std::size_t>(std::popcount(words_[w]));
      if (seen >= rows_ * k / count) {
        const std::uint64_t bound = (w + 1) * 64;
        if (bound > bounds.back()) bounds.push_back(bound);
        while (k < count && seen >= rows_ * k / count) ++k;
      }
    }
    bounds.push_back(std::uint64_t{1} << 32);  // past every colour value
    return bounds;
  }

 private:
  static constexpr std::size_t kWords = (std::size_t{1} << 24) / 64;
  std::vector<std::uint64_t> words_;
  std::size_t rows_ = 0;
};

}  // namespace

ColorReport::ColorReport(Sink sink, int threads, const ReportThresholds& thresholds)
    : sink_(std::move(sink)),
      threads_(std::max(threads, 1)),
      tablePartText_(std::max<std::size_t>(thresholds.tablePartText, 1)),
      linesPerThread_(std::max<std::size_t>(thresholds.linesPerThread, 1)),
      pending_(new char[kFlushSize * 2]),
      capacity_(kFlushSize * 2) {
  Line(report_format::kTitle);
  Line(report_format::kPerFile);
}

char* ColorReport::Room(std::size_t size) {
  if (used_ + size > capacity_) {  // a very long path or row
    std::unique_ptr<char[]> larger(new char[used_ + size]);
    std::memcpy(larger.get(), pending_.get(), used_);
    pending_ = std::move(larger);
    capacity_ = used_ + size;
  }
  return pending_.get() + used_;
}

void ColorReport::Line(std::string_view text) {
  Wrote(WriteText(WriteText(Room(text.size() + kLineEnd.size()), text), kLineEnd));
}

std::size_t ColorReport::PartText(std::size_t threads) const {
  return std::max<std::size_t>(1, std::min(tablePartText_, kPartsInFlightText / (2 * threads)));
}

void ColorReport::FlushIfLarge() {
  if (used_ >= kFlushSize) Flush();
}

void ColorReport::Flush() {
  if (used_ > 0) sink_(std::string_view(pending_.get(), used_));
  used_ = 0;
}

std::string ColorReport::SectionLines(const ColorHistogram& histogram) {
  std::size_t length = 0;
  for (const ColorHistogram::Entry& entry : histogram) length += SectionLineLength(entry);
  // The writers may look up to one line ahead of what they write (a 4-byte
  // copy of a colour component, the bound given to to_chars): room for that
  // beyond the exact length, cut off again at the end.
  std::string text(length + kMaxSectionLine, '\0');
  char* out = text.data();
  for (const ColorHistogram::Entry& entry : histogram) out = WriteSectionLine(out, entry);
  text.resize(length);
  return text;
}

template <typename WriteLine>
void ColorReport::WriteLines(const std::vector<ColorHistogram::Entry>& entries, std::size_t most, WriteLine writeLine) {
  const std::size_t threads = std::min(static_cast<std::size_t>(threads_), entries.size() / linesPerThread_ + 1);
  if (threads == 1) {
    for (const ColorHistogram::Entry& entry : entries) {
      Wrote(writeLine(Room(most), entry));
      FlushIfLarge();
    }
    return;
  }
  // A long list is cut into parts, made on several threads and handed on
  // in order, so it is never held whole.
  Flush();
  const std::size_t text = entries.size() * 20;  // about 20 bytes a line
  const std::size_t parts = std::min(entries.size(), std::max(threads, text / PartText(threads) + 1));
  auto bound = [&entries, parts](std::size_t k) { return entries.data() + entries.size() * k / parts; };
  MakePartsInOrder<EntryPart>(
      parts, threads, [&](std::size_t k, EntryPart& part) { part.Make(bound(k), bound(k + 1), most, writeLine); },
      sink_);
}

void ColorReport::AddImage(const std::string& path, ColorHistogram histogram) {
  Line(path);
  WriteLines(histogram.entries(), kMaxSectionLine, WriteSectionLine);
  if (!histogram.empty()) columns_[path] = std::move(histogram);
}

void ColorReport::AddImage(const std::string& path, ColorHistogram histogram, std::string_view sectionLines) {
  Line(path);
  Flush();
  sink_(sectionLines);
  if (!histogram.empty()) columns_[path] = std::move(histogram);
}

void ColorReport::Finish() {
  Line("");
  Line(report_format::kTableTitle);
  std::size_t header = report_format::kTableHeaderStart.size() + kLineEnd.size();
  for (const auto& [path, histogram] : columns_) header += path.size() + 1;
  char* out = WriteText(Room(header), report_format::kTableHeaderStart);
  for (const auto& [path, histogram] : columns_) {
    out = WriteText(out, path);
    *out++ = kFieldSeparator;
  }
  Wrote(WriteText(out, kLineEnd));
  Flush();

  // The rows: every colour of any image, ascending, streamed like the
  // sections. A large table is made by several threads instead, in ranges
  // of colours of about tablePartText_ bytes of text, a few ranges per thread
  // at a time, so it is never held whole either.
  Columns columns;
  std::size_t cells = 0;
  for (const auto& [path, histogram] : columns_) {
    columns.push_back(&histogram);
    cells += histogram.size();
  }
  // A row is a colour, then a count or "0" per column, each with a tab; a
  // cell with a count adds about three digits. How many rows there are
  // depends on how many colours the images share: from every colour in
  // common to none, so the rows are counted when the table may be large.
  auto tableText = [&columns, cells](std::size_t rows) { return rows * (12 + 2 * columns.size()) + cells * 3; };
  std::optional<RowSet> rows;
  std::size_t threads = 1;
  if (threads_ > 1 && columns.size() > 1 && tableText(cells) >= 4 * tablePartText_) {
    rows.emplace(columns, std::min(static_cast<std::size_t>(threads_), cells / (std::size_t{1} << 16) + 1));
    threads = std::min(static_cast<std::size_t>(threads_), tableText(rows->Rows()) / (4 * tablePartText_) + 1);
  }
  if (columns.size() == 1) {
    // One column: its rows are its own entries.
    WriteLines(columns.front()->entries(), kMaxSingleColumnRow, WriteSingleColumnRow);
    Flush();
    return;
  }
  if (threads == 1) {
    // Straight into the pending text, flushed as it fills.
    WriteTableRows(
        columns, 0, std::uint64_t{1} << 32,
        [this](std::size_t most) {
          FlushIfLarge();
          return Room(most);
        },
        [this](const char* end) { Wrote(end); });
    Flush();
    return;
  }
  // Parts of about the same number of rows, so of about the same text.
  const std::vector<std::uint64_t> bounds =
      rows->Bounds(std::max(threads, tableText(rows->Rows()) / PartText(threads) + 1));
  const std::size_t parts = bounds.size() - 1;
  const std::size_t expected = tableText(rows->Rows()) / parts + tableText(rows->Rows()) / parts / 8;
  MakePartsInOrder<TablePart>(
      parts, threads,
      [&](std::size_t k, TablePart& part) { part.Make(columns, bounds[k], bounds[k + 1], expected); }, sink_);
}

}  // namespace spotwise
