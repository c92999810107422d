#pragma once

// Pieces of the tables' CSV text (the class table, the object table).

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

namespace spotwise {

// Every row ends so, as RFC 4180 has it.
inline constexpr std::string_view kCsvRowEnd = "\r\n";
// Text is handed on in pieces of about this size.
inline constexpr std::size_t kCsvFlushSize = std::size_t{1} << 20;

inline void AppendCsvNumber(std::string& text, std::int64_t value) {
  char digits[24];
  text.append(digits, std::to_chars(digits, digits + sizeof digits, value).ptr);
}

// The shortest decimal text that reads back as exactly this double (a count
// ratio correctly rounded, so far closer than 1e-9 to it); scientific
// notation where that is shorter ("1e-07"), as every CSV reader takes it.
inline void AppendCsvReal(std::string& text, double value) {
  char digits[32];
  text.append(digits, std::to_chars(digits, digits + sizeof digits, value).ptr);
}

// A table's text, gathered row by row and handed to the sink in pieces of
// about kCsvFlushSize.
class CsvOutput {
 public:
  using Sink = std::function<void(std::string_view)>;
  explicit CsvOutput(Sink sink) : sink_(std::move(sink)) {}

  // The text not yet handed on; rows are appended to it.
  std::string& text() { return pending_; }
  // Call after each row.
  void FlushIfLarge() {
    if (pending_.size() < kCsvFlushSize) return;
    sink_(pending_);
    pending_.clear();
  }
  // Hands on what there is now, as between two images.
  void Flush() {
    if (!pending_.empty()) sink_(pending_);
    pending_.clear();
  }
  // Hands on the rest. Call once, after the last row.
  void Finish() {
    if (!pending_.empty()) sink_(pending_);
    pending_.clear();
    pending_.shrink_to_fit();
  }

 private:
  Sink sink_;
  std::string pending_;
};

}  // namespace spotwise
