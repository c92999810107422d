// Fuzz target: the legend reader (a CSV of name,red,green,blue or
// name,#RRGGBB, or a GIMP palette) and the classes colours join. Whatever
// the bytes, a legend is read or refused with "FILE:" and a reason; a
// legend read holds what the reader promises (classes, each with a name
// that is UTF-8, free of control characters, not "(unlisted)", and unique,
// and a unique colour), reads back the same when written as a CSV or as a
// palette, and reads the same from a file; and every colour joins its own
// class, the nearest one within the distance, or none.
//
// The bytes: a flags byte (bits 0 and 1: the distance of the nearest class,
// none, 0, 10.5 or 500), then the legend's text.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "analysis/classes/class_assignment.h"
#include "analysis/classes/class_legend.h"
#include "fuzz_checks.h"
#include "fuzz_scratch.h"
#include "platform/utf8_text.h"

namespace {

using spotwise::fuzz::Require;
using namespace spotwise;

bool StartsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

bool SameClasses(const ClassLegend& a, const ClassLegend& b) {
  if (a.classes.size() != b.classes.size()) return false;
  for (std::size_t i = 0; i < a.classes.size(); ++i) {
    if (a.classes[i].name != b.classes[i].name || a.classes[i].color != b.classes[i].color) return false;
  }
  return true;
}

bool SameReading(const LegendReading& a, const LegendReading& b) {
  if (a.legend.has_value() != b.legend.has_value()) return false;
  return a.legend ? SameClasses(*a.legend, *b.legend) : a.error == b.error;
}

void CheckLegend(const ClassLegend& legend, const std::string& fileName) {
  Require(!legend.classes.empty() && legend.path == fileName);
  for (std::size_t i = 0; i < legend.classes.size(); ++i) {
    const LegendClass& c = legend.classes[i];
    Require(!c.name.empty() && IsUtf8(c.name) && c.name != kUnlistedClass);
    for (const char ch : c.name) Require(static_cast<unsigned char>(ch) >= 0x20 && ch != 0x7F);
    // Unique names: the first of that name is this one.
    Require(legend.IndexOf(c.name) == i);
    for (std::size_t j = 0; j < i; ++j) Require(legend.classes[j].color != c.color);
  }
}

// The legend as a CSV of quoted names and decimal components, and as a
// GIMP palette.
std::string AsCsv(const ClassLegend& legend) {
  std::string text;
  for (const LegendClass& c : legend.classes) {
    text += '"';
    for (const char ch : c.name) text += ch == '"' ? std::string("\"\"") : std::string(1, ch);
    text += "\"," + std::to_string(RedOf(c.color)) + "," + std::to_string(GreenOf(c.color)) + "," +
            std::to_string(BlueOf(c.color)) + "\r\n";
  }
  return text;
}

std::string AsPalette(const ClassLegend& legend) {
  std::string text = "GIMP Palette\nName: fuzz\nColumns: 4\n#\n";
  for (const LegendClass& c : legend.classes) {
    text += std::to_string(RedOf(c.color)) + " " + std::to_string(GreenOf(c.color)) + "\t" +
            std::to_string(BlueOf(c.color)) + " " + c.name + "\n";
  }
  return text;
}

int SquaredDistance(PixelColor a, PixelColor b) {
  const int red = RedOf(a) - RedOf(b), green = GreenOf(a) - GreenOf(b), blue = BlueOf(a) - BlueOf(b);
  return red * red + green * green + blue * blue;
}

// The class of a colour, as the rule says it is: its own, or the earliest
// of the nearest within the distance, or none.
std::size_t ExpectedClass(const ClassLegend& legend, PixelColor color, std::optional<double> nearest) {
  std::size_t best = ClassAssignment::kUnlisted;
  int bestDistance = 0;
  for (std::size_t i = 0; i < legend.classes.size(); ++i) {
    const int distance = SquaredDistance(color, legend.classes[i].color);
    if (distance == 0) return i;
    if (nearest && distance <= *nearest * *nearest && (best == ClassAssignment::kUnlisted || distance < bestDistance)) {
      best = i;
      bestDistance = distance;
    }
  }
  return best;
}

void CheckAssignment(const ClassLegend& legend, std::optional<double> nearest, std::string_view text) {
  const ClassAssignment assignment(legend, nearest);
  Require(assignment.size() == legend.classes.size());
  ColorHistogram histogram;
  std::int64_t pixels = 0;
  // Each class's own colour, a neighbour of it, and colours made of the
  // text's bytes.
  auto probe = [&](PixelColor color, std::int32_t count) {
    Require(assignment.ClassOf(color) == ExpectedClass(legend, color, nearest));
    histogram.Add(color, count);
    pixels += count;
  };
  for (std::size_t i = 0; i < legend.classes.size() && i < 64; ++i) {
    const PixelColor color = legend.classes[i].color;
    probe(color, 1 + static_cast<std::int32_t>(i));
    probe(MakePixelColor(static_cast<std::uint8_t>(RedOf(color) + 3), GreenOf(color), BlueOf(color)), 2);
  }
  for (std::size_t at = 0; at + 3 <= text.size() && at < 3 * 64; at += 3) {
    probe(MakePixelColor(static_cast<std::uint8_t>(text[at]), static_cast<std::uint8_t>(text[at + 1]),
                         static_cast<std::uint8_t>(text[at + 2])),
          7);
  }
  const ClassCounts counts = assignment.Count(histogram);
  Require(counts.pixels.size() == legend.classes.size());
  std::int64_t counted = counts.unlisted;
  for (const std::int64_t n : counts.pixels) counted += n;
  Require(counted == pixels);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  static constexpr std::optional<double> kDistances[] = {std::nullopt, 0.0, 10.5, 500.0};
  const std::optional<double> nearest = kDistances[data[0] & 3];
  const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  const std::string fileName = "legend.csv";

  const LegendReading reading = ParseLegend(text, fileName);
  Require(SameReading(reading, ParseLegend(text, fileName)));
  if (!reading.legend) {
    Require(StartsWith(reading.error, fileName + ":") && reading.error.size() > fileName.size() + 2);
  } else {
    Require(reading.error.empty());
    CheckLegend(*reading.legend, fileName);
    const LegendReading csv = ParseLegend(AsCsv(*reading.legend), fileName);
    Require(csv.legend && SameClasses(*csv.legend, *reading.legend));
    const LegendReading palette = ParseLegend(AsPalette(*reading.legend), fileName);
    Require(palette.legend && SameClasses(*palette.legend, *reading.legend));
    CheckAssignment(*reading.legend, nearest, text);
  }

  // From a file, the same legend or the same refusal, named by its path.
  static const spotwise::fuzz::Scratch scratch;
  const std::string path = scratch.Path("legend.csv");
  scratch.Write(path, data + 1, size - 1);
  Require(SameReading(ReadLegendFile(path), ParseLegend(text, path)));
  return 0;
}
