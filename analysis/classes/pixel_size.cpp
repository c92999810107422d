/*
 * Splits a text such as "0.65um" into a number and one of five unit names, or sets an error that
 * quotes the input. The number is read first, the rest must match a unit exactly, and only then is
 * the size checked for its range.
 */
#include "analysis/classes/pixel_size.h"

#include <charconv>
#include <cmath>

namespace spotwise {

std::optional<PixelSize> ParsePixelSize(std::string_view text, std::string& error) {
  static constexpr struct {
    std::string_view written;
    std::string_view unit;
  } kUnits[] = {
      {"nm", "nm"}, {"um", "um"}, {"\xC2\xB5m", "um"}, {"\xCE\xBCm", "um"}, {"mm", "mm"}, {"cm", "cm"}, {"m", "m"},
  };
  const std::string quoted = "'" + std::string(text) + "'";
  std::size_t digits = 0;
  while (digits < text.size() && (std::string_view("0123456789.eE+-").find(text[digits]) != std::string_view::npos))
    ++digits;
  // "1e-3m": the exponent's e is the number's; "2.5mm" ends at the first m.
  double length = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + digits, length);
  // An empty text fails the first test, so text[0] is read only when there is a character.
  if (ec != std::errc{} || end == text.data() || text[0] == '+') {
    error = "--pixel-size needs a number and a unit such as 0.65um, not " + quoted;
    return std::nullopt;
  }
  // Begins where from_chars stopped, which may be before digits: "5-um" leaves "-um", and no unit
  // matches.
  const std::string_view written = text.substr(static_cast<std::size_t>(end - text.data()));
  for (const auto& unit : kUnits) {
    if (written != unit.written) continue;
    // The area of as many pixels as a count can exactly hold must be finite.
    if (!(length > 0)) {
      error = "--pixel-size needs a positive size, not " + quoted;
      return std::nullopt;
    }
    // The square can fail where the length does not: 1e-200 squared is 0, and 1e200 squared is
    // infinite.
    if (!std::isfinite(length) || !(length * length > 0) || !std::isfinite(length * length * 0x1p53)) {
      error = "--pixel-size is out of range: " + quoted;
      return std::nullopt;
    }
    return PixelSize{length, std::string(unit.unit)};
  }
  error = "--pixel-size needs a unit of nm, um, mm, cm or m after the number, not " + quoted;
  return std::nullopt;
}

}  // namespace spotwise
