#pragma once

// The report's text format, for the writer and for every reader of it (the
// merge, the check of an output file): its fixed lines, its separators and
// the text of a colour. A report reads:
//
//   Spotwise Report
//   Per file:
//   <path>                        one section per image, in path order
//   RGB=<r>+<g>+<b><tab><count>   one line per colour, ascending
//   (empty line)
//   Table All Files:
//   Color/Filename<tab><path><tab>...     the images that have colours
//   <r>+<g>+<b><tab><count or 0><tab>...  one row per colour of any image
//
// every line ended by CR LF.

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "platform/pixel_color.h"

namespace spotwise::report_format {

inline constexpr std::string_view kLineEnd = "\r\n";
inline constexpr std::string_view kTitle = "Spotwise Report";
inline constexpr std::string_view kPerFile = "Per file:";
inline constexpr std::string_view kColorLineStart = "RGB=";
inline constexpr std::string_view kTableTitle = "Table All Files:";
// The table's header begins with this, then each image's path and a tab.
inline constexpr std::string_view kTableHeaderStart = "Color/Filename\t";
// Between a colour and its count, and after every cell of the table.
inline constexpr char kFieldSeparator = '\t';
// The cell of an image that does not have the row's colour.
inline constexpr char kNoCount = '0';

// What every report begins with: its first line and the line's end.
inline constexpr std::size_t kFirstLineSize = kTitle.size() + kLineEnd.size();
constexpr bool IsFirstLine(std::string_view bytes) {
  return bytes.size() == kFirstLineSize && bytes.substr(0, kTitle.size()) == kTitle &&
         bytes.substr(kTitle.size()) == kLineEnd;
}

// A colour's text: red, green and blue in decimal, "255+0+0".
inline constexpr char kComponentSeparator = '+';
inline constexpr std::size_t kMaxColorText = 11;  // "255+255+255"

namespace detail {
// The decimal text of every colour component, 0 to 255: its digits, padded
// to 4 bytes, and its length in the last byte.
inline constexpr std::array<std::array<char, 4>, 256> kComponentTexts = [] {
  std::array<std::array<char, 4>, 256> texts{};
  for (int v = 0; v < 256; ++v) {
    auto& t = texts[static_cast<std::size_t>(v)];
    if (v >= 100) {
      t = {static_cast<char>('0' + v / 100), static_cast<char>('0' + v / 10 % 10), static_cast<char>('0' + v % 10), 3};
    } else if (v >= 10) {
      t = {static_cast<char>('0' + v / 10), static_cast<char>('0' + v % 10), 0, 2};
    } else {
      t = {static_cast<char>('0' + v), 0, 0, 1};
    }
  }
  return texts;
}();

// A colour component from the table: one 4-byte copy, so the byte after
// the digits may be overwritten.
inline char* WriteComponent(char* out, std::uint8_t value) {
  const auto& text = kComponentTexts[value];
  std::memcpy(out, text.data(), 4);
  return out + text[3];
}
}  // namespace detail

// Writes the colour's text at out and returns its end. It may overwrite the
// byte after the text: the caller has room for kMaxColorText + 1 bytes.
inline char* WriteColorText(char* out, PixelColor color) {
  out = detail::WriteComponent(out, RedOf(color));
  *out++ = kComponentSeparator;
  out = detail::WriteComponent(out, GreenOf(color));
  *out++ = kComponentSeparator;
  return detail::WriteComponent(out, BlueOf(color));
}

// How long the colour's text is.
constexpr std::size_t ColorTextSize(PixelColor color) {
  auto digits = [](std::uint8_t value) -> std::size_t { return value >= 100 ? 3 : value >= 10 ? 2 : 1; };
  return digits(RedOf(color)) + 1 + digits(GreenOf(color)) + 1 + digits(BlueOf(color));
}

// A decimal number as the report writes it from text at at: digits without a
// sign or a leading zero, at most max. Moves at past the digits.
constexpr bool ReadNumber(std::string_view text, std::size_t& at, std::uint32_t max, std::uint32_t& value) {
  const std::size_t first = at;
  std::uint64_t number = 0;
  while (at < text.size() && text[at] >= '0' && text[at] <= '9' && at - first < 10) {
    number = number * 10 + static_cast<std::uint32_t>(text[at] - '0');
    ++at;
  }
  if (at == first || (text[first] == '0' && at - first > 1) || number > max) return false;
  value = static_cast<std::uint32_t>(number);
  return true;
}

// The character c at at; moves at past it.
constexpr bool ReadChar(std::string_view text, std::size_t& at, char c) {
  if (at >= text.size() || text[at] != c) return false;
  ++at;
  return true;
}

// A colour's text from at: its value, as the report sorts colours. Moves at
// past the text.
constexpr bool ReadColorText(std::string_view text, std::size_t& at, PixelColor& color) {
  std::uint32_t red = 0, green = 0, blue = 0;
  if (!ReadNumber(text, at, 255, red) || !ReadChar(text, at, kComponentSeparator) ||
      !ReadNumber(text, at, 255, green) || !ReadChar(text, at, kComponentSeparator) ||
      !ReadNumber(text, at, 255, blue))
    return false;
  color = MakePixelColor(static_cast<std::uint8_t>(red), static_cast<std::uint8_t>(green),
                         static_cast<std::uint8_t>(blue));
  return true;
}

}  // namespace spotwise::report_format
