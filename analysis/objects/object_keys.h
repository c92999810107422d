#pragma once

#include <cstdint>

#include "image/pixel_color.h"

namespace spotwise {

// Which pixels make objects together. Without keys (a null ObjectKeys*)
// every exact colour is a key of its own, the colour value itself. A class
// mapping (a legend, or each colour's nearest class colour) gives several
// colours one key, so an object is a connected set of pixels of one class,
// whatever their exact colours.
class ObjectKeys {
 public:
  // The key of pixels that belong to no object (a background left out).
  static constexpr std::uint32_t kNone = 0xffffffffu;

  virtual ~ObjectKeys() = default;
  // Asked once per run of equal pixels, so it may take its time; must give
  // the same key for the same colour on any thread.
  virtual std::uint32_t KeyOf(PixelColor color) const = 0;
};

// The objects of one colour only: that colour is its own key, every other
// colour is left out.
class OneColorKeys final : public ObjectKeys {
 public:
  explicit OneColorKeys(PixelColor color) : m_color(color) {}
  std::uint32_t KeyOf(PixelColor color) const override { return color == m_color ? color : kNone; }

 private:
  PixelColor m_color;
};

}  // namespace spotwise
