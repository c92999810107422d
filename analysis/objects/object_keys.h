#pragma once

#include <cstdint>

#include "platform/pixel_color.h"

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

// The key of each colour, keys asked only when the colour changes from the
// last one asked about (neighbouring runs mostly repeat a few colours).
// Without keys, the colour itself.
class KeyCache {
 public:
  explicit KeyCache(const ObjectKeys* keys) : m_keys(keys) {}
  std::uint32_t KeyOf(PixelColor color) {
    if (!m_keys) return color;
    if (!m_haveLast || color != m_lastColor) {
      m_lastColor = color;
      m_lastKey = m_keys->KeyOf(color);
      m_haveLast = true;
    }
    return m_lastKey;
  }

 private:
  const ObjectKeys* m_keys;
  PixelColor m_lastColor = 0;
  std::uint32_t m_lastKey = 0;
  bool m_haveLast = false;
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
