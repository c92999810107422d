#pragma once

// Small images for the object tests, written as grids of characters: a
// digit is the key of the pixel's object, '.' a pixel of no object (drawn
// in a colour that the tests' keys leave out).

#include <cstdint>
#include <random>
#include <utility>
#include <string>
#include <vector>

#include "analysis/counting/pixel_rows.h"
#include "analysis/objects/object_keys.h"

namespace spotwise::testing {

struct KeyGrid {
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::string cells;  // row after row from the top

  char At(std::int32_t x, std::int32_t y) const { return cells[std::size_t(y) * std::size_t(width) + std::size_t(x)]; }
};

inline KeyGrid GridOf(const std::vector<std::string>& rows) {
  KeyGrid grid{static_cast<std::int32_t>(rows.at(0).size()), static_cast<std::int32_t>(rows.size()), {}};
  for (const std::string& row : rows) grid.cells += row;
  return grid;
}

// The colour of a cell: key digit k gets colour (k, 10, 20) in shade 0 and
// (k, 10, 21) in shade 1, '.' gets white.
inline PixelColor CellColor(char cell, int shade) {
  if (cell == '.') return MakePixelColor(255, 255, 255);
  return MakePixelColor(static_cast<std::uint8_t>(cell - '0'), 10, static_cast<std::uint8_t>(20 + shade));
}

// Groups each key's two shades into its digit; white is no object.
class CellKeys final : public ObjectKeys {
 public:
  std::uint32_t KeyOf(PixelColor color) const override {
    if (color == MakePixelColor(255, 255, 255)) return kNone;
    return RedOf(color);
  }
};

// A grid's pixel block, rows padded to 4 bytes as in a BMP. With shades,
// each pixel takes one of its key's two shades at random, so only keys (not
// exact colours) join the pixels of one object.
struct GridImage {
  std::vector<std::uint8_t> block;
  PixelRows24 rows;

  explicit GridImage(const KeyGrid& grid, bool shades = false, std::uint32_t seed = 1) {
    const std::int64_t stride = (std::int64_t{grid.width} * 3 + 3) / 4 * 4;
    block.assign(static_cast<std::size_t>(stride * grid.height), 0xee);
    std::mt19937 random(seed);
    for (std::int32_t y = 0; y < grid.height; ++y) {
      for (std::int32_t x = 0; x < grid.width; ++x) {
        const PixelColor color = CellColor(grid.At(x, y), shades ? static_cast<int>(random() % 2) : 0);
        std::uint8_t* p = block.data() + y * stride + x * 3;
        p[0] = BlueOf(color);
        p[1] = GreenOf(color);
        p[2] = RedOf(color);
      }
    }
    rows = PixelRows24{block.data(), grid.width, grid.height, stride};
  }
};

inline KeyGrid RandomGrid(std::mt19937& random, std::int32_t maxSide, int keys, bool background) {
  KeyGrid grid;
  grid.width = 1 + static_cast<std::int32_t>(random() % static_cast<unsigned>(maxSide));
  grid.height = 1 + static_cast<std::int32_t>(random() % static_cast<unsigned>(maxSide));
  const unsigned symbols = static_cast<unsigned>(keys + (background ? 1 : 0));
  for (std::int32_t i = 0; i < grid.width * grid.height; ++i) {
    const unsigned s = static_cast<unsigned>(random() % symbols);
    grid.cells += s == static_cast<unsigned>(keys) ? '.' : static_cast<char>('0' + s);
  }
  return grid;
}

inline KeyGrid Checkerboard(std::int32_t width, std::int32_t height) {
  KeyGrid grid{width, height, {}};
  for (std::int32_t y = 0; y < height; ++y)
    for (std::int32_t x = 0; x < width; ++x) grid.cells += (x + y) % 2 ? '1' : '0';
  return grid;
}

// A square spiral of key 1 on key 0, walls one pixel apart: one long
// object winding inwards. With diagonal, its corners are left out, so it
// holds together only by corners.
inline KeyGrid Spiral(std::int32_t side, bool diagonal) {
  KeyGrid grid{side, side, std::string(std::size_t(side) * std::size_t(side), '0')};
  auto set = [&grid](std::int32_t x, std::int32_t y, char cell) {
    grid.cells[std::size_t(y) * std::size_t(grid.width) + std::size_t(x)] = cell;
  };
  std::vector<std::pair<std::int32_t, std::int32_t>> corners;
  for (std::int32_t left = 0, top = 0, right = side - 1, bottom = side - 1; left <= right && top <= bottom;
       left += 2, top += 2, right -= 2, bottom -= 2) {
    for (std::int32_t x = left; x <= right; ++x) set(x, top, '1');
    for (std::int32_t y = top; y <= bottom; ++y) set(right, y, '1');
    for (std::int32_t x = right; x >= left; --x) set(x, bottom, '1');
    for (std::int32_t y = bottom; y >= top + 2; --y) set(left, y, '1');
    if (top + 2 <= bottom && left + 1 <= right) set(left + 1, top + 2, '1');
    corners.insert(corners.end(), {{right, top}, {right, bottom}, {left, bottom}});
  }
  if (diagonal)
    for (const auto& [x, y] : corners) set(x, y, '0');
  return grid;
}

}  // namespace spotwise::testing
