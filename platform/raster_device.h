#pragma once

#include <string>
#include <vector>

#include "platform/device_context.h"

namespace spotwise {

// A device context over a plain pixel canvas in memory. It draws pixel
// blocks and lines exactly and records text calls instead of rendering
// glyphs, so drawing code can be checked pixel by pixel.
class RasterDevice final : public DeviceContext {
 public:
  struct TextCall {
    int x;
    int y;
    DeviceColor color;
    BackgroundMode mode;
    std::string text;
  };

  RasterDevice(int width, int height, DeviceColor background = MakePixelColor(255, 255, 255),
               bool paletteDevice = false);

  int width() const { return width_; }
  int height() const { return height_; }
  // The colour at (x, y); outside the canvas, the background colour.
  DeviceColor PixelAt(int x, int y) const;
  const std::vector<TextCall>& TextCalls() const { return textCalls_; }
  const Palette* SelectedPalette() const { return selected_; }
  int PaletteSelections() const { return selections_; }
  int Realizations() const { return realizations_; }

  bool IsPaletteDevice() const override { return paletteDevice_; }
  const Palette* SelectPalette(const Palette* palette, bool forceBackground) override;
  unsigned RealizePalette() override;
  int SetDIBitsToDevice(int x, int y, const BitmapInfo& info, const std::uint8_t* bits) override;
  void MoveTo(int x, int y) override;
  void LineTo(int x, int y) override;
  void SetBkMode(BackgroundMode mode) override { mode_ = mode; }
  void SetTextColor(DeviceColor color) override { textColor_ = color; }
  void TextOut(int x, int y, std::string_view text) override;

 private:
  void Plot(int x, int y, DeviceColor color);

  int width_;
  int height_;
  DeviceColor background_;
  bool paletteDevice_;
  std::vector<DeviceColor> pixels_;
  std::vector<TextCall> textCalls_;
  const Palette* selected_ = nullptr;
  int selections_ = 0;
  int realizations_ = 0;
  int penX_ = 0;
  int penY_ = 0;
  BackgroundMode mode_ = BackgroundMode::kOpaque;
  DeviceColor textColor_ = 0;
};

}  // namespace spotwise
