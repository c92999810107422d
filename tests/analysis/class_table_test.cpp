// The class table's bytes: header, quoting, the rows with and without a
// legend, excluded classes, areas, and a column group appended after them.

#include <gtest/gtest.h>

#include "analysis/report/class_table.h"

namespace spotwise {
namespace {

// Feeds small images to a ClassTable and compares the CSV it writes byte for byte, CR LF included.
// Histogram and Legend build the inputs; Table constructs a ClassTable whose sink appends to
// Written, adds the images in order, calls Finish, and only then hands back the text with the
// unlisted count of each image. Tests that need 16-bit values drive a ClassTable themselves in the
// same order. Refusal, ParseValueName and Field are checked directly, without writing a table.
constexpr PixelColor kBlack = MakePixelColor(0, 0, 0);
constexpr PixelColor kRed = MakePixelColor(255, 0, 0);
// Not equal to red, so it is unlisted under exact matching, yet close enough to join red once a
// distance of 6 is set.
constexpr PixelColor kNearRed = MakePixelColor(250, 3, 0);
constexpr PixelColor kGreen = MakePixelColor(0, 255, 0);

ColorHistogram Histogram(std::initializer_list<ColorHistogram::Entry> entries) {
  ColorHistogram histogram;
  // Entries may be given in any order, since Add sorts them in.
  for (const auto& entry : entries) histogram.Add(entry.color, entry.count);
  return histogram;
}

std::shared_ptr<const ClassLegend> Legend(std::string text) {
  // The optional is dereferenced unchecked, so callers must pass a legend that parses. The label
  // "legend.csv" reappears in the refusal text tested below.
  return std::make_shared<const ClassLegend>(*ParseLegend(text, "legend.csv").legend);
}

struct Written {
  std::string text;
  // What AddImage returned, one number per image in the order they were added.
  std::vector<std::int64_t> unlisted;
};

Written Table(const ClassTableSettings& settings, const std::vector<std::pair<std::string, ColorHistogram>>& images,
              std::vector<std::shared_ptr<const ClassColumnGroup>> groups = {}) {
  Written written;
  // The sink holds a reference to written, which is declared first and so outlives the table. It
  // appends because the text may arrive in several pieces.
  ClassTable table([&written](std::string_view text) { written.text += text; }, settings, std::move(groups));
  for (const auto& [path, histogram] : images) written.unlisted.push_back(table.AddImage(path, histogram));
  // The text is complete only after Finish, so it must come before the return.
  table.Finish();
  return written;
}

TEST(ClassTable, WithoutALegendEachColourIsAClassInTheReportsOrder) {
  // Green is added first but listed last: the rows follow colour order, not the order of adding.
  // Each fraction is of the image's 4 pixels.
  const Written table = Table({}, {{"/m/a.bmp", Histogram({{kGreen, 1}, {kRed, 2}, {kBlack, 1}})}});
  EXPECT_EQ(table.text,
            "image,class,red,green,blue,pixels,fraction\r\n"
            "/m/a.bmp,#000000,0,0,0,1,0.25\r\n"
            "/m/a.bmp,#ff0000,255,0,0,2,0.5\r\n"
            "/m/a.bmp,#00ff00,0,255,0,1,0.25\r\n");
  EXPECT_EQ(table.unlisted, (std::vector<std::int64_t>{0}));
}

TEST(ClassTable, ALegendListsEveryClassForEveryImageAndTheUnlistedWhenThereAreAny) {
  ClassTableSettings settings;
  // The name parses to Bone, "red" and must be quoted again on the way out, with its inner quotes
  // doubled.
  settings.legend = Legend("name,r,g,b\nbackground,0,0,0\n\"Bone, \"\"red\"\"\",255,0,0\ngreen,0,255,0\n");
  // 6 of 8 pixels are exactly red, giving 0.75, and the other 2 make the (unlisted) row. b.bmp has
  // no unlisted pixels and so no such row, but its empty red class keeps one.
  const Written table = Table(settings, {{"a.bmp", Histogram({{kRed, 6}, {kNearRed, 2}})},
                                         {"b.bmp", Histogram({{kBlack, 3}, {kGreen, 1}})}});
  EXPECT_EQ(table.text,
            "image,class,red,green,blue,pixels,fraction\r\n"
            "a.bmp,background,0,0,0,0,0\r\n"
            "a.bmp,\"Bone, \"\"red\"\"\",255,0,0,6,0.75\r\n"
            "a.bmp,green,0,255,0,0,0\r\n"
            "a.bmp,(unlisted),,,,2,0.25\r\n"
            "b.bmp,background,0,0,0,3,0.75\r\n"
            "b.bmp,\"Bone, \"\"red\"\"\",255,0,0,0,0\r\n"
            "b.bmp,green,0,255,0,1,0.25\r\n");
  EXPECT_EQ(table.unlisted, (std::vector<std::int64_t>{2, 0}));

  // All 8 pixels now count as red, so the fraction is 1 and the (unlisted) row disappears.
  settings.nearest = 6;  // 250,3,0 is sqrt(34) from red
  EXPECT_EQ(Table(settings, {{"a.bmp", Histogram({{kRed, 6}, {kNearRed, 2}})}}).text,
            "image,class,red,green,blue,pixels,fraction\r\n"
            "a.bmp,background,0,0,0,0,0\r\n"
            "a.bmp,\"Bone, \"\"red\"\"\",255,0,0,8,1\r\n"
            "a.bmp,green,0,255,0,0,0\r\n");
}

TEST(ClassTable, ExcludedClassesLeaveTheDenominatorAndKeepTheirRows) {
  ClassTableSettings settings;
  settings.legend = Legend("background,0,0,0\nred,255,0,0\n");
  // The name kept for pixels of no class can be excluded like a class of the legend.
  settings.excluded = {"background", "(unlisted)"};
  // Of the 100 pixels in a.bmp only the 3 red ones stay in the denominator, so red is 3/3 = 1.
  // Excluded rows keep their counts and leave the fraction field empty.
  EXPECT_EQ(Table(settings, {{"a.bmp", Histogram({{kBlack, 90}, {kRed, 3}, {kGreen, 7}})},
                             {"empty.bmp", Histogram({{kBlack, 4}})}})
                .text,
            "image,class,red,green,blue,pixels,fraction\r\n"
            "a.bmp,background,0,0,0,90,\r\n"
            "a.bmp,red,255,0,0,3,1\r\n"
            "a.bmp,(unlisted),,,,7,\r\n"
            // Nothing left to count: no fraction at all.
            "empty.bmp,background,0,0,0,4,\r\n"
            "empty.bmp,red,255,0,0,0,\r\n");

  ClassTableSettings byColor;
  // Upper case on purpose: it must match the class written as #ff0000. Without its 5 pixels the
  // denominator is 3, hence 1/3 and 2/3.
  byColor.excluded = {"#FF0000"};
  EXPECT_EQ(Table(byColor, {{"a.bmp", Histogram({{kBlack, 1}, {kRed, 5}, {kGreen, 2}})}}).text,
            "image,class,red,green,blue,pixels,fraction\r\n"
            "a.bmp,#000000,0,0,0,1,0.3333333333333333\r\n"
            "a.bmp,#ff0000,255,0,0,5,\r\n"
            "a.bmp,#00ff00,0,255,0,2,0.6666666666666666\r\n");
}

TEST(ClassTable, SettingsThatMakeNoTableSayWhy) {
  ClassTableSettings settings;
  settings.nearest = 3;
  EXPECT_EQ(settings.Refusal(), "--nearest needs --legend");
  // Clears the distance, which would otherwise still be refused for want of a legend.
  settings = {};
  settings.excluded = {"background"};
  EXPECT_EQ(settings.Refusal(),
            "--exclude background is no colour #RRGGBB nor value (without --legend the classes are colours, and a "
            "16-bit image's values)");
  // A colour and both ends of the 16-bit range are accepted without a legend, even though no image
  // has been seen yet.
  settings.excluded = {"#00ff00", "0", "65535"};
  EXPECT_EQ(settings.Refusal(), std::nullopt);
  settings.excluded = {"background"};
  // The same excluded name is refused again, now for another reason: with a legend, it must be one
  // of the legend's classes.
  settings.legend = Legend("bone,1,2,3\n");
  EXPECT_EQ(settings.Refusal(), "--exclude background names no class of the legend legend.csv");
  settings.excluded = {"bone", "(unlisted)"};
  EXPECT_EQ(settings.Refusal(), std::nullopt);
}

// A 16-bit label image: a class per value, named by it, with no colour.
TEST(ClassTable, ASixteenBitImageHasAClassPerValueWithNoColour) {
  // 12 pixels in all. With value 0 excluded 6 remain, so the fractions are 1/6, 3/6 and 2/6.
  const std::vector<ValueCount> values = {{0, 6}, {7, 1}, {40000, 3}, {65535, 2}};
  ClassTableSettings settings;
  // Each name strikes only its own kind of row: "0" the value in labels.png, "#000000" the colour
  // in rgb.bmp.
  settings.excluded = {"0", "#000000"};  // the colour black is no value 0
  Written written;
  // Built here because the Table helper only calls AddImage, and this test mixes AddValues and
  // AddImage in one table.
  ClassTable table([&written](std::string_view text) { written.text += text; }, settings);
  EXPECT_EQ(table.AddValues("labels.png", values), 0);
  EXPECT_EQ(table.AddImage("rgb.bmp", Histogram({{kBlack, 2}, {kRed, 2}})), 0);
  table.Finish();
  EXPECT_EQ(written.text,
            "image,class,red,green,blue,pixels,fraction\r\n"
            "labels.png,0,,,,6,\r\n"
            "labels.png,7,,,,1,0.16666666666666666\r\n"
            "labels.png,40000,,,,3,0.5\r\n"
            "labels.png,65535,,,,2,0.3333333333333333\r\n"
            "rgb.bmp,#000000,0,0,0,2,\r\n"
            "rgb.bmp,#ff0000,255,0,0,2,1\r\n");

  // A legend's classes are colours: no value is one of them.
  settings = {};
  // Black with the name zero, the likeliest class for value 0 to be confused with; all 12 pixels
  // must still come back as unlisted.
  settings.legend = Legend("zero,0,0,0\n");
  Written legend;
  ClassTable withLegend([&legend](std::string_view text) { legend.text += text; }, settings);
  EXPECT_EQ(withLegend.AddValues("labels.png", values), 12);
  withLegend.Finish();
  EXPECT_EQ(legend.text,
            "image,class,red,green,blue,pixels,fraction\r\n"
            "labels.png,zero,0,0,0,0,0\r\n"
            "labels.png,(unlisted),,,,12,1\r\n");
}

TEST(ClassTable, AValueNameIsTheDecimalTheTableWrites) {
  const struct {
    const char* text;
    // Empty when the text is no value name. "007" is refused because the table would write 7, and
    // 65536 and 99999 because they have five digits but exceed 16 bits.
    std::optional<std::uint16_t> value;
  } cases[] = {
      {"0", 0}, {"7", 7}, {"65535", 65535}, {"65536", std::nullopt}, {"007", std::nullopt},
      {"", std::nullopt}, {"-1", std::nullopt}, {"+1", std::nullopt}, {"1e3", std::nullopt},
      {" 1", std::nullopt}, {"123456", std::nullopt}, {"99999", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseValueName(c.text), c.value) << c.text;
}

// A group of columns after the fixed ones, as the objects' figures come.
class RowNumbers final : public ClassColumnGroup {
 public:
  // The group supplies its own leading comma. AppendCells must add as many fields, in the same
  // order, or the rows no longer line up with the header.
  void AppendNames(std::string& header) const override { header += ",image_number,class_number"; }
  void AppendCells(const ClassRow& row, std::string& text) const override {
    // Image and class numbers count from 0. An unlisted row carries a marker instead of an index,
    // so it is written as u.
    text += "," + std::to_string(row.image) + "," +
            (row.classIndex == ClassAssignment::kUnlisted ? std::string("u") : std::to_string(row.classIndex));
  }
};

TEST(ClassTable, AreasAndAppendedColumnGroupsFollowTheFraction) {
  ClassTableSettings settings;
  settings.legend = Legend("red,255,0,0\n");
  // One pixel covers 0.5 x 0.5 = 0.25 um2, so 3 pixels make 0.75. That happens to equal the
  // fraction in the first row; c.bmp, with fraction 1 and area 0.5, tells the two columns apart.
  settings.pixelSize = PixelSize{0.5, "um"};
  EXPECT_EQ(Table(settings, {{"a,b.bmp", Histogram({{kRed, 3}, {kGreen, 1}})}, {"c.bmp", Histogram({{kRed, 2}})}},
                  {std::make_shared<RowNumbers>()})
                .text,
            "image,class,red,green,blue,pixels,fraction,area_um2,image_number,class_number\r\n"
            "\"a,b.bmp\",red,255,0,0,3,0.75,0.75,0,0\r\n"
            "\"a,b.bmp\",(unlisted),,,,1,0.25,0.25,0,u\r\n"
            "c.bmp,red,255,0,0,2,1,0.5,1,0\r\n");
}

TEST(ClassTable, FieldsAreQuotedOnlyWhenTheyMustBe) {
  const struct Case {
    // A comma, a quote, CR or LF forces quoting, and inner quotes are doubled. Spaces, an empty
    // text and UTF-8 bytes do not.
    std::string text, field;
  } cases[] = {
      {"plain", "plain"},
      {"with space", "with space"},
      {"", ""},
      {"a,b", "\"a,b\""},
      {"say \"hi\"", "\"say \"\"hi\"\"\""},
      {"line\nbreak", "\"line\nbreak\""},
      {"cr\rhere", "\"cr\rhere\""},
      {"\xC3\xA4", "\xC3\xA4"},
  };
  for (const Case& c : cases) EXPECT_EQ(ClassTable::Field(c.text), c.field) << c.text;
}

}  // namespace
}  // namespace spotwise
