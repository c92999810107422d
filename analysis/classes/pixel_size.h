#pragma once

// The side of one pixel in a unit of length ("0.65um"), for areas in that
// unit squared.

#include <optional>
#include <string>
#include <string_view>

namespace spotwise {

struct PixelSize {
  double length = 1;  // positive and finite, and so is the area of 2^53 pixels
  std::string unit;   // "nm", "um", "mm", "cm" or "m"
};

// One number and a unit, nothing between or around them: "0.65um",
// "2.5mm", "1e-3m", "12nm" (µm for um too). None, with the reason, for
// anything else.
std::optional<PixelSize> ParsePixelSize(std::string_view text, std::string& error);

}  // namespace spotwise
