#pragma once

#include <cstdint>
#include <optional>
#include <span>

namespace spotwise {

// The program's built-in pictures, compiled in from res/ and found by their
// numeric id. Each is the complete bytes of a BMP file.
std::optional<std::span<const std::uint8_t>> FindBuiltinBitmap(int id);

}  // namespace spotwise
