#pragma once

#include <cstdint>
#include <string_view>

#include "platform/bmp_structs.h"
#include "platform/pixel_color.h"

namespace spotwise {

class Palette;

// A colour as the device takes it: packed as a pixel colour (MakePixelColor).
using DeviceColor = PixelColor;

enum class BackgroundMode { kOpaque, kTransparent };

// A surface to draw on: the screen, a printed page, or memory. Coordinates
// are the device's own units with the origin at its top-left corner.
class DeviceContext {
 public:
  virtual ~DeviceContext() = default;

  // True when the device shows colours through a palette.
  virtual bool IsPaletteDevice() const = 0;
  // Selects a palette (null for the default one) and returns the one selected
  // before, so the caller can put it back.
  virtual const Palette* SelectPalette(const Palette* palette, bool forceBackground) = 0;
  // Maps the selected palette's colours onto the device; returns how many
  // entries changed.
  virtual unsigned RealizePalette() = 0;

  // Draws a whole pixel block 1:1 with its top-left pixel at (x, y): bottom-up
  // for a positive biHeight, top-down for a negative one. Returns the number
  // of scan lines drawn, 0 when nothing was.
  virtual int SetDIBitsToDevice(int x, int y, const BitmapInfo& info, const std::uint8_t* bits) = 0;

  // Line drawing with the current pen (black, one pixel): LineTo draws from
  // the current position to (x, y), leaving out the end point, and moves
  // there.
  virtual void MoveTo(int x, int y) = 0;
  virtual void LineTo(int x, int y) = 0;

  virtual void SetBkMode(BackgroundMode mode) = 0;
  virtual void SetTextColor(DeviceColor color) = 0;
  // Draws text with its top-left corner at (x, y). The bytes are the string
  // as stored (paths are never re-encoded); the device decides how to show
  // them.
  virtual void TextOut(int x, int y, std::string_view text) = 0;
};

}  // namespace spotwise
