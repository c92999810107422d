#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace spotwise {

struct PaletteEntry {
  std::uint8_t peRed = 0;
  std::uint8_t peGreen = 0;
  std::uint8_t peBlue = 0;
  std::uint8_t peFlags = 0;
  friend bool operator==(const PaletteEntry&, const PaletteEntry&) = default;
};

// The description a palette is made from: a version (always 0x300) and 1 to
// 256 entries.
struct LogicalPalette {
  static constexpr std::uint16_t kVersion = 0x300;
  static constexpr std::size_t kMaxEntries = 256;
  std::uint16_t palVersion = kVersion;
  std::vector<PaletteEntry> entries;
};

// A display palette object: holds one palette made from a LogicalPalette, or
// none. Device contexts refer to it while it is selected into them.
class Palette {
 public:
  // Replaces nothing: call DeleteObject first. Returns false (and holds no
  // palette) when the description is not a valid palette.
  bool Create(const LogicalPalette& description);
  void DeleteObject() { palette_.reset(); }
  bool HasPalette() const { return palette_.has_value(); }
  // The held palette's entries; empty when there is none.
  const std::vector<PaletteEntry>& Entries() const;

 private:
  std::optional<LogicalPalette> palette_;
};

}  // namespace spotwise
