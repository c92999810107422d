#pragma once

// Pieces of the tables' CSV text (the class table, the object table).

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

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

}  // namespace spotwise
