// Reading a legend: the files users keep beside their masks, and a refusal
// with FILE:LINE and the reason for everything a legend may not hold.

#include <gtest/gtest.h>

#include <algorithm>

#include "analysis/classes/class_assignment.h"
#include "analysis/classes/class_legend.h"
#include "analysis/classes/listed_colors.h"
#include "analysis/classes/pixel_size.h"
#include "temp_dir.h"

namespace spotwise {
namespace {

// Checks how legend text becomes classes and how those classes are then given to pixel colours.
// Texts go through ParseLegend or ReadLegendFile, which yield either a legend or an error text;
// good legends then feed ClassAssignment and ListedColors, whose answers are compared with figures
// worked out by hand or by a slower route. ParsePixelSize is tested apart from legends. The
// parsing tests are tables of cases run by one loop, and Describe flattens a legend to
// "name=#rrggbb;" pieces, so a single string comparison covers names, colours and their order.
std::string Describe(const ClassLegend& legend) {
  std::string text;
  for (const LegendClass& c : legend.classes) text += c.name + "=" + HexColorName(c.color) + ";";
  return text;
}

TEST(ClassLegend, ReadsTheKindsOfFileUsersKeep) {
  const struct Case {
    // Printed when the case fails, since the text itself may hold line ends and bytes that read
    // badly in a log.
    const char* what;
    std::string text;
    // The expected legend in the form Describe gives, so hex digits are in lower case whatever
    // case the file used.
    std::string classes;
  } cases[] = {
      {"class_dict.csv with a header", "name,r,g,b\nsky,128,128,128\nroad,128,64,128\n",
       "sky=#808080;road=#804080;"},
      {"no header, CR LF, no line end at the end", "sky,128,128,128\r\nroad,128,64,128",
       "sky=#808080;road=#804080;"},
      {"hex colours, either case", "class,colour\nbone,#FFEEDD\nfat,#0a0b0c\n", "bone=#ffeedd;fat=#0a0b0c;"},
      {"quoted names with commas and quotes", "\"Bone, cortical\",1,2,3\n\"a \"\"b\"\"\",4,5,6\n",
       "Bone, cortical=#010203;a \"b\"=#040506;"},
      {"spaces around fields, blank lines", "  bone , 1 , 2 , 3 \n\n\nfat,4,5,6\n\n", "bone=#010203;fat=#040506;"},
      {"a UTF-8 mark and names", "\xEF\xBB\xBFname,r,g,b\nb\xC3\xA4r,0,0,0\n", "b\xC3\xA4r=#000000;"},
      {"a GIMP palette", "GIMP Palette\nName: Tissue\nColumns: 4\n#\n255   0   0\tTumour cells\n  0 0 255 Stroma\n",
       "Tumour cells=#ff0000;Stroma=#0000ff;"},
      {"a GIMP palette with CR LF", "GIMP Palette\r\n# comment\r\n1 2 3 one\r\n", "one=#010203;"},
  };
  for (const Case& c : cases) {
    const LegendReading reading = ParseLegend(c.text, "legend.csv");
    // ASSERT, not EXPECT: the next lines dereference the optional, so a refused text must end the
    // test here.
    ASSERT_TRUE(reading.legend) << c.what << ": " << reading.error;
    EXPECT_EQ(Describe(*reading.legend), c.classes) << c.what;
    // The second argument of ParseLegend is only a label for the text; no such file exists in this
    // test, and the label must come back as the legend's path.
    EXPECT_EQ(reading.legend->path, "legend.csv");
  }
}

TEST(ClassLegend, RefusesWithTheFileTheLineAndTheReason) {
  const struct Case {
    std::string text;
    std::string error;
  } cases[] = {
      {"", "L: no classes"},
      {"name,r,g,b\n", "L: no classes"},
      {"a,1,2,3\na,4,5,6\n", "L:2: the name a is also on line 1"},
      {"a,1,2,3\nb,4,5,6\nc,1,2,3\n", "L:3: the colour 1,2,3 is also on line 1 (a)"},
      {"a,1,2,3\nb,#010203\n", "L:2: the colour 1,2,3 is also on line 1 (a)"},
      {"a,256,0,0\n", "L:1: red is not a whole number from 0 to 255: 256"},
      {"name,r,g,b\na,0,-1,0\n", "L:2: green is not a whole number from 0 to 255: -1"},
      {"a,0,0,1.5\n", "L:1: blue is not a whole number from 0 to 255: 1.5"},
      {"a,0,0,\n", "L:1: blue is not a whole number from 0 to 255: "},
      {"a,0,0,0x1\n", "L:1: blue is not a whole number from 0 to 255: 0x1"},
      {"a,1,2\n", "L:1: expected name,red,green,blue or name,#RRGGBB, not 3 fields"},
      {"a,1,2,3,4\n", "L:1: expected name,red,green,blue or name,#RRGGBB, not 5 fields"},
      {"ok,1,2,3\nalone\n", "L:2: expected name,red,green,blue or name,#RRGGBB, not 1 field"},
      {"a,#12345\n", "L:1: the colour is not #RRGGBB: #12345"},
      {"a,#12345g\n", "L:1: the colour is not #RRGGBB: #12345g"},
      {",1,2,3\n", "L:1: a class without a name"},
      {"(unlisted),1,2,3\n", "L:1: the name (unlisted) is kept for the pixels of no class"},
      {"\"a\nb\",1,2,3\n", "L:1: the name holds a control character"},
      {"b\xE4r,1,2,3\n", "L:1: the name is not UTF-8"},
      {"ok,1,2,3\n\"open,1,2,3\n", "L:2: a quoted field is not closed"},
      {"\"a\"b,1,2,3\n", "L:1: text after a field's closing quote"},
      {"GIMP Palette\n1 2 3 a\n4 5 a\n", "L:3: expected red green blue name, and blue is not a whole number from 0 to "
                                         "255: a"},
      {"GIMP Palette\n1 2 300 a\n", "L:2: expected red green blue name, and blue is not a whole number from 0 to 255: "
                                    "300"},
      {"GIMP Palette\n1 2 3\n", "L:2: a class without a name"},
      {"GIMP Palette\n1 2 3 Untitled\n4 5 6 Untitled\n", "L:3: the name Untitled is also on line 2"},
      {"GIMP Palette\nName: empty\n", "L: no classes"},
  };
  for (const Case& c : cases) {
    const LegendReading reading = ParseLegend(c.text, "L");
    // A refusal leaves the optional empty, even when earlier lines held good classes.
    EXPECT_FALSE(reading.legend) << c.text;
    EXPECT_EQ(reading.error, c.error) << c.text;
  }
}

TEST(ClassLegend, AFileThatCannotBeReadIsNamed) {
  testing::TempDir dir;
  // Nothing has been written to the directory yet, so this path cannot be opened.
  const LegendReading missing = ReadLegendFile(dir / "missing.csv");
  EXPECT_FALSE(missing.legend);
  // rfind with position 0 can match only at the very start, which makes this a prefix test. What
  // follows the path and colon is left open.
  EXPECT_EQ(missing.error.rfind(std::string(dir / "missing.csv") + ": ", 0), 0u) << missing.error;
  testing::WriteFile(dir / "legend.csv", std::string("a,1,2,3\n"));
  const LegendReading read = ReadLegendFile(dir / "legend.csv");
  ASSERT_TRUE(read.legend) << read.error;
  EXPECT_EQ(read.legend->path, dir / "legend.csv");
}

TEST(ClassAssignment, ExactColoursAndTheNearestClassWithinTheDistance) {
  // The classes are deliberately not in colour order: a is index 0 although b, index 1, is darker.
  // The ties below can therefore tell "earlier in the legend" from "smaller colour".
  const ClassLegend legend = *ParseLegend("a,10,0,0\nb,0,0,0\nc,20,0,0\n", "L").legend;
  // Without a distance only an identical colour matches, so 11,0,0 is unlisted although it is one
  // step from a.
  const ClassAssignment exact(legend);
  EXPECT_EQ(exact.ClassOf(MakePixelColor(10, 0, 0)), 0u);
  EXPECT_EQ(exact.ClassOf(MakePixelColor(20, 0, 0)), 2u);
  EXPECT_EQ(exact.ClassOf(MakePixelColor(11, 0, 0)), ClassAssignment::kUnlisted);

  // The distance is Euclidean over the three channels and its limit is inclusive: 10,3,4 is sqrt(9
  // + 16) = 5 from a and still belongs to it.
  const ClassAssignment withinFive(legend, 5.0);
  EXPECT_EQ(withinFive.ClassOf(MakePixelColor(0, 0, 0)), 1u);    // its own colour
  EXPECT_EQ(withinFive.ClassOf(MakePixelColor(5, 0, 0)), 0u);    // a tie of a and b: the earlier
  EXPECT_EQ(withinFive.ClassOf(MakePixelColor(15, 0, 0)), 0u);   // a tie of a and c
  // 4 away from c and 6 from a, so c wins, just past the tie at 15.
  EXPECT_EQ(withinFive.ClassOf(MakePixelColor(16, 0, 0)), 2u);
  EXPECT_EQ(withinFive.ClassOf(MakePixelColor(10, 3, 4)), 0u);   // exactly 5 away
  EXPECT_EQ(withinFive.ClassOf(MakePixelColor(10, 4, 4)), ClassAssignment::kUnlisted);  // sqrt(32) > 5
  EXPECT_EQ(withinFive.ClassOf(MakePixelColor(30, 0, 0)), ClassAssignment::kUnlisted);

  ColorHistogram histogram;
  histogram.Add(MakePixelColor(10, 0, 0), 7);
  // sqrt(4 + 1), about 2.2, from a and about 8.1 from c, so its 2 pixels join the 7 of a to make
  // 9.
  histogram.Add(MakePixelColor(12, 1, 0), 2);
  // 70 away from c, the nearest class, so its 3 pixels are counted as unlisted and not in the
  // classes' vector.
  histogram.Add(MakePixelColor(90, 0, 0), 3);
  const ClassCounts counts = withinFive.Count(histogram);
  EXPECT_EQ(counts.pixels, (std::vector<std::int64_t>{9, 0, 0}));
  EXPECT_EQ(counts.unlisted, 3);
}

// Count walks the histogram and the classes together, both in colour
// order: it must give every colour the class ClassOf gives it.
TEST(ClassAssignment, CountGivesEachColourTheClassOfClassOf) {
  // In colour order these classes are b, a, c, x, d, that is legend indices 2, 1, 3, 0, 4. A walk
  // that reported positions in colour order instead of legend indices would fill the wrong
  // counters.
  const ClassLegend legend = *ParseLegend("x,200,0,9\na,10,0,0\nb,0,0,0\nc,0,0,1\nd,255,255,255\n", "L").legend;
  // A fixed seed makes the same histogram on every run, so a failure can be repeated.
  std::uint32_t seed = 3;
  ColorHistogram histogram;
  for (int i = 0; i < 3000; ++i) {
    // Unsigned arithmetic wraps, which this generator relies on; with a signed type the overflow
    // would be undefined.
    seed = seed * 1103515245u + 12345u;
    // Near and on the classes' colours, and far from all.
    const int pick = static_cast<int>(seed >> 16) % 8;
    // From 0 to 3, so with the distance of 2.0 below, colours fall both inside and outside the
    // limit: 10,2,0 belongs to a, while 10,3,0 is unlisted.
    const std::uint8_t jitter = static_cast<std::uint8_t>((seed >> 8) % 4);
    // One candidate is picked per round. The one with green 77 is at least 77 from every class, so
    // only the distance of 90 can give it one; the one starting 128,128 is farther than 90 from
    // all of them.
    const PixelColor colors[] = {MakePixelColor(200, 0, 9), MakePixelColor(10, jitter, 0), MakePixelColor(0, 0, jitter),
                                 MakePixelColor(0, 0, 1), MakePixelColor(255, 255, static_cast<std::uint8_t>(255 - jitter)),
                                 MakePixelColor(static_cast<std::uint8_t>(seed >> 24), 77, 3),
                                 MakePixelColor(0, 0, 0), MakePixelColor(128, 128, static_cast<std::uint8_t>(seed))};
    histogram.Add(colors[pick], 1 + static_cast<int>(seed % 5));
  }
  // No distance, a narrow one and one wide enough that the reaches of several classes overlap. A
  // failure prints -1 for the run without a distance.
  for (const std::optional<double> nearest : {std::optional<double>{}, std::optional<double>{2.0}, std::optional<double>{90.0}}) {
    const ClassAssignment assignment(legend, nearest);
    ClassCounts expected;
    // One zero per class is needed before the loop indexes the vector by class.
    expected.pixels.assign(legend.classes.size(), 0);
    for (const ColorHistogram::Entry& entry : histogram) {
      // The slow route, one lookup per colour, serves as the reference. kUnlisted is a marker and
      // no index, so it must be tested before the vector is touched.
      const std::size_t index = assignment.ClassOf(entry.color);
      (index == ClassAssignment::kUnlisted ? expected.unlisted : expected.pixels[index]) += entry.count;
    }
    const ClassCounts counts = assignment.Count(histogram);
    EXPECT_EQ(counts.pixels, expected.pixels) << nearest.value_or(-1);
    EXPECT_EQ(counts.unlisted, expected.unlisted) << nearest.value_or(-1);
    // The same entries in another order.
    std::vector<ColorHistogram::Entry> shuffled(histogram.begin(), histogram.end());
    // The first third stays ascending and the rest runs backwards, so a walk that only ever moves
    // forward through the classes would miss some here.
    std::reverse(shuffled.begin() + static_cast<std::ptrdiff_t>(shuffled.size() / 3), shuffled.end());
    const ClassCounts again = assignment.Count(shuffled);
    EXPECT_EQ(again.pixels, expected.pixels) << nearest.value_or(-1);
    EXPECT_EQ(again.unlisted, expected.unlisted) << nearest.value_or(-1);
  }
}

TEST(PixelSize, OneNumberAndAUnit) {
  const struct Case {
    std::string text;
    // Zero can mark a refusal because "0um" is itself refused, so no accepted case needs it.
    double length;  // 0: refused
    // Holds the unit when the length is not zero, otherwise the full error. The micro sign is
    // expected back as plain "um". 1e300 and 1e-300 fit a double and are refused for range, while
    // 1e999 does not fit one and is refused as no number.
    std::string unitOrError;
  } cases[] = {
      {"0.65um", 0.65, "um"},
      {"2.5mm", 2.5, "mm"},
      {"1e-3m", 1e-3, "m"},
      {"12nm", 12, "nm"},
      {"3cm", 3, "cm"},
      {"0.5\xC2\xB5m", 0.5, "um"},
      {"1E2um", 100, "um"},
      {"", 0, "--pixel-size needs a number and a unit such as 0.65um, not ''"},
      {"um", 0, "--pixel-size needs a number and a unit such as 0.65um, not 'um'"},
      {"+1um", 0, "--pixel-size needs a number and a unit such as 0.65um, not '+1um'"},
      {"0.65", 0, "--pixel-size needs a unit of nm, um, mm, cm or m after the number, not '0.65'"},
      {"0.65 um", 0, "--pixel-size needs a unit of nm, um, mm, cm or m after the number, not '0.65 um'"},
      {"1km", 0, "--pixel-size needs a unit of nm, um, mm, cm or m after the number, not '1km'"},
      {"0um", 0, "--pixel-size needs a positive size, not '0um'"},
      {"-1um", 0, "--pixel-size needs a positive size, not '-1um'"},
      {"1e300m", 0, "--pixel-size is out of range: '1e300m'"},
      {"1e-300m", 0, "--pixel-size is out of range: '1e-300m'"},
      {"1e999m", 0, "--pixel-size needs a number and a unit such as 0.65um, not '1e999m'"},
  };
  for (const Case& c : cases) {
    std::string error;
    const auto size = ParsePixelSize(c.text, error);
    // An exact comparison is fine here, as the field holds the literal from the table and not a
    // computed value.
    if (c.length == 0) {
      EXPECT_FALSE(size) << c.text;
      EXPECT_EQ(error, c.unitOrError) << c.text;
    } else {
      ASSERT_TRUE(size) << c.text << ": " << error;
      EXPECT_DOUBLE_EQ(size->length, c.length) << c.text;
      EXPECT_EQ(size->unit, c.unitOrError) << c.text;
    }
  }
}

TEST(ListedColors, ExactlyTheLegendsColours) {
  // Black and white sit at the two ends of the colour range, where an index that is off by one
  // would show first.
  const LegendReading reading = ParseLegend("black,0,0,0\nwhite,255,255,255\nred,255,0,0\nodd,1,2,3\n", "l.csv");
  ASSERT_TRUE(reading.legend) << reading.error;
  const ListedColors listed(*reading.legend);
  for (const LegendClass& c : reading.legend->classes) EXPECT_TRUE(listed.Contains(c.color)) << c.name;
  // Neighbours in the packing (the word's bit before and after) are not listed.
  for (const PixelColor other : {MakePixelColor(1, 0, 0), MakePixelColor(254, 255, 255), MakePixelColor(0, 0, 1),
                                 MakePixelColor(1, 2, 2), MakePixelColor(1, 2, 4), MakePixelColor(0, 2, 3)})
    EXPECT_FALSE(listed.Contains(other)) << HexColorName(other);
}

}  // namespace
}  // namespace spotwise
