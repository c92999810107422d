#pragma once

#include <cstdint>

namespace spotwise {

// One 24-bit colour: red in bits 0-7, green in 8-15, blue in 16-23, 0 above:
// the one packing of a colour, for the images, the devices and the report.
// Two pixels have the same colour exactly when the values are equal; sorted
// as unsigned values, colours run by blue, then green, then red.
using PixelColor = std::uint32_t;

constexpr PixelColor MakePixelColor(std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
  return static_cast<PixelColor>(red) | static_cast<PixelColor>(green) << 8 | static_cast<PixelColor>(blue) << 16;
}
constexpr std::uint8_t RedOf(PixelColor c) { return static_cast<std::uint8_t>(c & 0xff); }
constexpr std::uint8_t GreenOf(PixelColor c) { return static_cast<std::uint8_t>((c >> 8) & 0xff); }
constexpr std::uint8_t BlueOf(PixelColor c) { return static_cast<std::uint8_t>((c >> 16) & 0xff); }

}  // namespace spotwise
