/*
 * Turns the text of a legend, a GIMP palette or a CSV, into a ClassLegend, or into one error that
 * names the file and, where there is one, the line. ReadLegendFile loads the bytes and hands them
 * to ParseLegend, which picks the parser by the first line. Both parsers pass each class to a
 * LegendBuilder, which holds the rules the two formats share, and stop at the first refusal. The
 * hash is added last, and only to a legend that was accepted.
 */
#include "analysis/classes/class_legend.h"

#include <cstdint>
#include <memory>
#include <unordered_map>

#include "platform/byte_stream.h"
#include "platform/sha256.h"
#include "platform/utf8_text.h"

namespace spotwise {
namespace {

constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";
constexpr std::string_view kPaletteStart = "GIMP Palette";

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// The result is a view into text and lives no longer than the characters behind it. A CR is
// trimmed here although IsBlank does not count it, so lines of a CR LF file lose their CR.
std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && (IsBlank(text.front()) || text.front() == '\r')) text.remove_prefix(1);
  while (!text.empty() && (IsBlank(text.back()) || text.back() == '\r')) text.remove_suffix(1);
  return text;
}

// A component: one to three decimal digits, 0 to 255, nothing else.
std::optional<std::uint8_t> ComponentOf(std::string_view text) {
  // The length limit keeps value at 999 or less, so it cannot overflow below. Leading zeros pass:
  // "007" is 7.
  if (text.empty() || text.size() > 3) return std::nullopt;
  int value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  if (value > 255) return std::nullopt;
  return static_cast<std::uint8_t>(value);
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::optional<PixelColor> ParseHexColor(std::string_view text) {
  if (text.size() != 7 || text[0] != '#') return std::nullopt;
  int value[3];
  for (int i = 0; i < 3; ++i) {
    // The pairs start at 1, 3 and 5: "#ff8000" gives 255, 128 and 0.
    const int high = HexDigit(text[1 + 2 * i]), low = HexDigit(text[2 + 2 * i]);
    if (high < 0 || low < 0) return std::nullopt;
    value[i] = high * 16 + low;
  }
  return MakePixelColor(static_cast<std::uint8_t>(value[0]), static_cast<std::uint8_t>(value[1]),
                        static_cast<std::uint8_t>(value[2]));
}

std::string HexColorName(PixelColor color) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string name = "#rrggbb";
  const std::uint8_t values[] = {RedOf(color), GreenOf(color), BlueOf(color)};
  for (int i = 0; i < 3; ++i) {
    // High four bits first, then the low four: 200 is 12 and 8, written "c8".
    name[static_cast<std::size_t>(1 + 2 * i)] = kDigits[values[i] >> 4];
    name[static_cast<std::size_t>(2 + 2 * i)] = kDigits[values[i] & 15];
  }
  return name;
}

namespace {

std::string ColorText(PixelColor color) {
  return std::to_string(RedOf(color)) + "," + std::to_string(GreenOf(color)) + "," + std::to_string(BlueOf(color));
}

// Collects the classes and refuses what a legend may not hold.
class LegendBuilder {
 public:
  explicit LegendBuilder(const std::string& fileName) : fileName_(fileName) {}

  std::string Where(std::size_t line) const { return fileName_ + ":" + std::to_string(line) + ": "; }

  // The reason the class cannot join, or nothing once it has.
  std::optional<std::string> Add(std::string name, PixelColor color, std::size_t line) {
    // Every check comes before the first change, so a refused class leaves the builder as it was.
    if (name.empty()) return Where(line) + "a class without a name";
    if (!IsUtf8(name)) return Where(line) + "the name is not UTF-8";
    for (const char c : name) {
      if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
        return Where(line) + "the name holds a control character";
    }
    if (name == kUnlistedClass)
      return Where(line) + "the name " + std::string(kUnlistedClass) + " is kept for the pixels of no class";
    if (const auto it = names_.find(name); it != names_.end())
      return Where(line) + "the name " + name + " is also on line " + std::to_string(it->second);
    if (const auto it = colors_.find(color); it != colors_.end()) {
      return Where(line) + "the colour " + ColorText(color) + " is also on line " + std::to_string(lines_[it->second]) +
             " (" + legend_.classes[it->second].name + ")";
    }
    names_.emplace(name, line);
    // Taken before the push_back below, the size is the index the new class is about to get. The
    // colour's entry thus leads to both its class and its line, as lines_ and classes grow
    // together.
    colors_.emplace(color, legend_.classes.size());
    lines_.push_back(line);
    // The name is moved only here, after names_ has made its own copy.
    legend_.classes.push_back({std::move(name), color});
    return std::nullopt;
  }

  // Moves the legend out, so the builder is not to be used again afterwards.
  LegendReading Finish() {
    if (legend_.classes.empty()) return {std::nullopt, fileName_ + ": no classes"};
    legend_.path = fileName_;
    return {std::move(legend_), {}};
  }

 private:
  // A reference, not a copy: the string given to the constructor must outlive the builder.
  const std::string& fileName_;
  ClassLegend legend_;
  std::unordered_map<std::string, std::size_t> names_;  // name -> line
  std::unordered_map<PixelColor, std::size_t> colors_;  // colour -> class
  std::vector<std::size_t> lines_;                      // class -> line
};

// A GIMP palette: "GIMP Palette", then "Name:" and "Columns:" lines,
// comments (#) and blank lines, and one "R G B name" line per colour.
LegendReading ParsePalette(std::string_view text, const std::string& fileName) {
  LegendBuilder builder(fileName);
  std::size_t lineNumber = 0;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    // On a last line without a line end, end is npos: substr takes all that is left, and the next
    // statement empties text, which ends the loop.
    const std::string_view line = Trimmed(text.substr(0, end));
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (++lineNumber == 1 || line.empty() || line.front() == '#') continue;
    if (line.rfind("Name:", 0) == 0 || line.rfind("Columns:", 0) == 0) continue;
    std::string_view rest = line;
    std::uint8_t value[3];
    for (int i = 0; i < 3; ++i) {
      while (!rest.empty() && IsBlank(rest.front())) rest.remove_prefix(1);
      std::size_t digits = 0;
      while (digits < rest.size() && !IsBlank(rest[digits])) ++digits;
      // A line with too few numbers ends up here as well: nothing is left, digits is 0, and
      // ComponentOf refuses the empty text.
      const auto component = ComponentOf(rest.substr(0, digits));
      if (!component) {
        static constexpr const char* kNames[] = {"red", "green", "blue"};
        return {std::nullopt, builder.Where(lineNumber) + "expected red green blue name, and " + kNames[i] +
                                  " is not a whole number from 0 to 255: " + std::string(rest.substr(0, digits))};
      }
      value[i] = *component;
      rest.remove_prefix(digits);
    }
    // What follows the blue value is the name, its inner blanks kept: "255 0 0 Cell wall" gives
    // "Cell wall". A bare "255 0 0" leaves an empty name, which Add refuses.
    if (const auto error = builder.Add(std::string(Trimmed(rest)), MakePixelColor(value[0], value[1], value[2]),
                                       lineNumber))
      return {std::nullopt, *error};
  }
  return builder.Finish();
}

// One record of a CSV (RFC 4180: commas, fields in double quotes where they
// hold commas, quotes or line ends, "" for a quote inside them).
struct Record {
  std::vector<std::string> fields;
  std::size_t line = 0;  // where it begins
};

// Walks the text one character at a time; at_ and line_ carry the position from one call of Next
// to the following one.
class CsvReader {
 public:
  explicit CsvReader(std::string_view text) : text_(text) {}

  // The next record; false at the end, or with error set.
  bool Next(Record& record, std::string& error) {
    if (at_ >= text_.size()) return false;
    // A record starts with one empty field, so a blank line comes out as a single empty field,
    // which ParseCsv skips.
    record.fields.assign(1, std::string());
    record.line = line_;
    bool quoted = false;  // inside quotes
    bool closed = false;  // the field's quotes have been closed
    for (;;) {
      if (at_ >= text_.size()) {
        // The last record may lack its line end, but not a closing quote. The result rests on
        // error, so the caller must pass it in empty.
        if (quoted) error = "a quoted field is not closed";
        return error.empty();
      }
      const char c = text_[at_++];
      std::string& field = record.fields.back();
      if (quoted) {
        if (c == '"') {
          // Two quotes in a row stand for one and keep the field open; a single one closes it.
          // Thus "a ""b""" in quotes reads as a "b".
          if (at_ < text_.size() && text_[at_] == '"') {
            field += '"';
            ++at_;
          } else {
            quoted = false;
            closed = true;
          }
        } else {
          // A line end inside quotes belongs to the field but still counts, so later records keep
          // their true line numbers.
          if (c == '\n') ++line_;
          field += c;
        }
        continue;
      }
      if (c == ',') {
        record.fields.emplace_back();
        closed = false;
      } else if (c == '\n') {
        ++line_;
        return true;
      } else if (c == '\r' && (at_ >= text_.size() || text_[at_] == '\n')) {
        // the CR of a CR LF
      } else if (closed) {
        // Blanks between a closing quote and the next comma are dropped; they are not part of the
        // field.
        if (!IsBlank(c)) {
          error = "text after a field's closing quote";
          return false;
        }
      } else if (c == '"' && Trimmed(field).empty()) {
        // Blanks before an opening quote are dropped. A quote after other text does not open
        // anything and is kept as a plain character.
        field.clear();
        quoted = true;
      } else {
        field += c;
      }
    }
  }

 private:
  std::string_view text_;
  std::size_t at_ = 0;
  std::size_t line_ = 1;
};

bool HoldsDigit(std::string_view text) { return text.find_first_of("0123456789") != std::string_view::npos; }

LegendReading ParseCsv(std::string_view text, const std::string& fileName) {
  LegendBuilder builder(fileName);
  CsvReader reader(text);
  Record record;
  std::string error;
  bool first = true;
  while (reader.Next(record, error)) {
    std::vector<std::string>& fields = record.fields;
    if (fields.size() == 1 && Trimmed(fields[0]).empty()) continue;  // a blank line
    // A header names the columns: nothing after its first field holds a
    // digit, where every row of colours does.
    if (first) {
      // Cleared before the test, so only the first record that is not blank can be a header.
      first = false;
      bool header = fields.size() > 1;
      for (std::size_t i = 1; i < fields.size(); ++i) header = header && !HoldsDigit(fields[i]);
      if (header) continue;
    }
    std::optional<PixelColor> color;
    if (fields.size() == 2) {
      color = ParseHexColor(Trimmed(fields[1]));
      if (!color)
        return {std::nullopt,
                builder.Where(record.line) + "the colour is not #RRGGBB: " + std::string(Trimmed(fields[1]))};
    } else if (fields.size() == 4) {
      std::uint8_t value[3];
      static constexpr const char* kNames[] = {"red", "green", "blue"};
      for (int i = 0; i < 3; ++i) {
        const std::string_view field = Trimmed(fields[static_cast<std::size_t>(i) + 1]);
        const auto component = ComponentOf(field);
        if (!component)
          return {std::nullopt, builder.Where(record.line) + kNames[i] +
                                    " is not a whole number from 0 to 255: " + std::string(field)};
        value[i] = *component;
      }
      color = MakePixelColor(value[0], value[1], value[2]);
    } else {
      return {std::nullopt, builder.Where(record.line) + "expected name,red,green,blue or name,#RRGGBB, not " +
                                std::to_string(fields.size()) + (fields.size() == 1 ? " field" : " fields")};
    }
    if (const auto refusal = builder.Add(std::string(Trimmed(fields[0])), *color, record.line))
      return {std::nullopt, *refusal};
  }
  // Next returns false both at the end and on an error; only the text of error tells them apart.
  // The line is the one where the record begins, even if its quotes run on over later lines.
  if (!error.empty()) return {std::nullopt, builder.Where(record.line) + error};
  return builder.Finish();
}

}  // namespace

// Compares byte for byte, so case matters, and walks the classes in order.
std::optional<std::size_t> ClassLegend::IndexOf(std::string_view name) const {
  for (std::size_t i = 0; i < classes.size(); ++i)
    if (classes[i].name == name) return i;
  return std::nullopt;
}

LegendReading ParseLegend(std::string_view text, const std::string& fileName) {
  // Kept with its mark, since the hash must be that of the whole text as given.
  const std::string_view whole = text;
  // Left in place, the mark would keep a palette's first line from matching, or become part of the
  // first CSV field.
  if (text.substr(0, kUtf8Mark.size()) == kUtf8Mark) text.remove_prefix(kUtf8Mark.size());
  // The trimmed first line must equal the palette's opening in full; with anything after it, the
  // text goes to the CSV parser.
  LegendReading reading =
      Trimmed(text.substr(0, text.find('\n'))) == kPaletteStart ? ParsePalette(text, fileName) : ParseCsv(text, fileName);
  if (reading.legend) reading.legend->textSha256 = Sha256::HexOf(whole);
  return reading;
}

LegendReading ReadLegendFile(const std::string& path) {
  std::string reason;
  const std::unique_ptr<FileStream> file = FileStream::Open(path, &reason);
  if (!file) return {std::nullopt, path + ": " + reason};
  std::string text;
  try {
    const std::uint64_t length = file->Length();
    // Checked before the resize, so an oversized file costs no memory.
    if (length > kMaxLegendBytes) return {std::nullopt, path + ": too large for a legend"};
    text.resize(static_cast<std::size_t>(length));
    std::size_t got = 0;
    // A read may bring fewer bytes than asked for, so it is repeated until the text is full or
    // nothing more comes.
    while (got < text.size()) {
      const std::size_t read = file->Read(text.data() + got, text.size() - got);
      if (read == 0) break;
      got += read;
    }
    // If the file ended early, this cuts off the null characters that resize had put in the unread
    // part.
    text.resize(got);
  } catch (const IoError& error) {
    return {std::nullopt, path + ": " + error.reason()};
  }
  return ParseLegend(text, path);
}

}  // namespace spotwise
