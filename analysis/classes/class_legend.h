#pragma once

// A legend: the named classes a mask's colours stand for (phase, tissue,
// background), in the order the user listed them. Read from the files users
// keep beside their masks: a CSV of name,red,green,blue (or name,#RRGGBB),
// with or without a header row, or a GIMP palette (.gpl).

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/counting/color_histogram.h"

namespace spotwise {

struct LegendClass {
  std::string name;  // UTF-8, never empty
  PixelColor color;
};

struct ClassLegend {
  // Names and colours are unique; never empty once read.
  std::vector<LegendClass> classes;
  // Where the legend came from, as the user named it.
  std::string path;
  // The SHA-256 of the text it was read from (what sha256sum tells of the
  // file): a table's manifest names its legend by it.
  std::string textSha256;

  // The index of the class named name, or none.
  std::optional<std::size_t> IndexOf(std::string_view name) const;
};

// The name of the row that holds the pixels of no class. No legend class
// may take it.
inline constexpr std::string_view kUnlistedClass = "(unlisted)";

// "#RRGGBB" (either case) as a colour, or none.
std::optional<PixelColor> ParseHexColor(std::string_view text);
// A colour's class name without a legend: "#rrggbb", lower-case.
std::string HexColorName(PixelColor color);

// Beyond this a file is no legend (2^24 colours at about 20 bytes a line).
inline constexpr std::size_t kMaxLegendBytes = std::size_t{512} << 20;

struct LegendReading {
  std::optional<ClassLegend> legend;
  // When there is no legend: "FILE:LINE: reason" (or "FILE: reason" for
  // the file as a whole).
  std::string error;
};

// Reads a legend from its text; fileName names it in errors and becomes
// its path. A text that begins with "GIMP Palette" is a palette; anything
// else a CSV.
LegendReading ParseLegend(std::string_view text, const std::string& fileName);
// Reads the file at path and parses it.
LegendReading ReadLegendFile(const std::string& path);

}  // namespace spotwise
