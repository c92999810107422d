/*
 * Turns a run's manifest into lines of JSON and back. Text writes a first line with the version
 * and the run's options, then one line per image. Parse cuts the text at line feeds, has
 * ParseObject turn each line into a map of named values, and checks the fields it needs, stopping
 * at the first line that fails. The reader takes flat objects only, and fields it does not look up
 * are ignored. A change to a field's form has to be made on both sides.
 */
#include "analysis/report/report_manifest.h"

#include <charconv>
#include <map>

#include "platform/utf8_text.h"

namespace spotwise {
namespace {

constexpr char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Three bytes make a 24-bit group, written as four 6-bit digits; '=' stands for the digits a short
// last group lacks. The single byte "a" (0x61) makes the group 0x610000, whose first digits are 24
// and 16: "YQ==".
std::string Base64(std::string_view bytes) {
  std::string out;
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    std::uint32_t group = static_cast<unsigned char>(bytes[i]) << 16;
    if (i + 1 < bytes.size()) group |= static_cast<unsigned char>(bytes[i + 1]) << 8;
    if (i + 2 < bytes.size()) group |= static_cast<unsigned char>(bytes[i + 2]);
    out += kBase64[group >> 18 & 63];
    out += kBase64[group >> 12 & 63];
    out += i + 1 < bytes.size() ? kBase64[group >> 6 & 63] : '=';
    out += i + 2 < bytes.size() ? kBase64[group & 63] : '=';
  }
  return out;
}

// Strict: the length must be a multiple of 4, and spaces or line breaks are refused. Empty text
// decodes to an empty string, not to a failure.
std::optional<std::string> FromBase64(std::string_view text) {
  if (text.size() % 4 != 0) return std::nullopt;
  std::string out;
  for (std::size_t i = 0; i < text.size(); i += 4) {
    std::uint32_t group = 0;
    int padding = 0;
    for (std::size_t k = 0; k < 4; ++k) {
      const char c = text[i + k];
      std::uint32_t value = 0;
      // Padding counts only in the last two places of the last group; anywhere else '=' is looked
      // up as a digit and fails.
      if (c == '=' && i + 4 == text.size() && k >= 2) {
        ++padding;
      } else {
        // After a '=' no digit may follow, so "YQ=A" fails here. The length of 64 keeps the
        // array's closing zero out of the search, so a zero byte is no digit.
        const char* at = padding == 0 ? std::char_traits<char>::find(kBase64, 64, c) : nullptr;
        if (!at) return std::nullopt;
        value = static_cast<std::uint32_t>(at - kBase64);
      }
      group = group << 6 | value;
    }
    if (padding == 1 && text[i + 3] != '=') return std::nullopt;
    out += static_cast<char>(group >> 16);
    if (padding < 2) out += static_cast<char>(group >> 8 & 255);
    if (padding < 1) out += static_cast<char>(group & 255);
  }
  return out;
}

// A JSON string of valid UTF-8 text.
void AppendString(std::string& out, std::string_view text) {
  out += '"';
  for (const char c : text) {
    // Where char is signed, the bytes of non-ASCII UTF-8 are negative and would pass for control
    // characters below without this cast.
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (byte < 0x20) {
      static constexpr char kHex[] = "0123456789abcdef";
      out += "\\u00";
      out += kHex[byte >> 4];
      out += kHex[byte & 15];
    } else {
      out += c;
    }
  }
  out += '"';
}

// One value of a manifest line: the only kinds it writes.
struct Value {
  enum Kind { kString, kNumber, kTrue, kFalse, kNull, kStrings } kind = kNull;
  std::string text;  // a string's value, a number's text
  std::vector<std::string> strings;  // an array's, all strings
};

// Reads one line's object of plain values; false on anything else.
bool ParseObject(std::string_view line, std::map<std::string, Value, std::less<>>& fields) {
  std::size_t at = 0;
  auto skipSpace = [&] {
    while (at < line.size() && (line[at] == ' ' || line[at] == '\t' || line[at] == '\r')) ++at;
  };
  // Consumes c if it comes next after any spaces. On a mismatch only the spaces are consumed, so
  // the caller can try another character.
  auto take = [&](char c) {
    skipSpace();
    if (at >= line.size() || line[at] != c) return false;
    ++at;
    return true;
  };
  // Appends the decoded string to out, which the callers pass empty. The closing take fails when
  // the line ended before the quote.
  auto readString = [&](std::string& out) {
    if (!take('"')) return false;
    while (at < line.size() && line[at] != '"') {
      const char c = line[at++];
      if (static_cast<unsigned char>(c) < 0x20) return false;
      if (c != '\\') {
        out += c;
        continue;
      }
      if (at >= line.size()) return false;
      const char e = line[at++];
      switch (e) {
        case '"': case '\\': case '/': out += e; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'u': {
          // Only what the writer escapes: the control characters.
          unsigned code = 0;
          // at is at most line.size() here, so the subtraction cannot wrap.
          if (line.size() - at < 4) return false;
          const auto [end, ec] = std::from_chars(line.data() + at, line.data() + at + 4, code, 16);
          if (ec != std::errc{} || end != line.data() + at + 4 || code >= 0x80) return false;
          out += static_cast<char>(code);
          at += 4;
          break;
        }
        default: return false;
      }
    }
    return take('"');
  };
  if (!take('{')) return false;
  skipSpace();
  if (at < line.size() && line[at] == '}') {
    ++at;
  } else {
    for (;;) {
      std::string name;
      Value value;
      if (!readString(name) || !take(':')) return false;
      // at never passes line.size(), so the substr calls below give at worst an empty view and do
      // not throw.
      skipSpace();
      if (at < line.size() && line[at] == '"') {
        value.kind = Value::kString;
        if (!readString(value.text)) return false;
      } else if (line.substr(at, 4) == "true") {
        value.kind = Value::kTrue, at += 4;
      } else if (line.substr(at, 5) == "false") {
        value.kind = Value::kFalse, at += 5;
      } else if (line.substr(at, 4) == "null") {
        value.kind = Value::kNull, at += 4;
      } else if (at < line.size() && line[at] == '[') {
        value.kind = Value::kStrings;
        ++at;
        skipSpace();
        if (at < line.size() && line[at] == ']') {
          ++at;
        } else {
          // Each comma must be followed by another string, so ["a",] is refused.
          do {
            value.strings.emplace_back();
            if (!readString(value.strings.back())) return false;
          } while (take(','));
          if (!take(']')) return false;
        }
      } else {
        // JSON's number: -?digits, then .digits and [eE][+-]digits if any.
        value.kind = Value::kNumber;
        const std::size_t first = at;
        auto digits = [&] {
          const std::size_t from = at;
          while (at < line.size() && line[at] >= '0' && line[at] <= '9') ++at;
          return at > from;
        };
        if (at < line.size() && line[at] == '-') ++at;
        // Whatever matched no other kind ends up here, a nested object or the line's end included,
        // and fails for want of a digit.
        if (!digits()) return false;
        if (at < line.size() && line[at] == '.') {
          ++at;
          if (!digits()) return false;
        }
        if (at < line.size() && (line[at] == 'e' || line[at] == 'E')) {
          ++at;
          if (at < line.size() && (line[at] == '+' || line[at] == '-')) ++at;
          if (!digits()) return false;
        }
        value.text = std::string(line.substr(first, at - first));
      }
      if (!fields.emplace(std::move(name), std::move(value)).second) return false;  // a name twice
      // Only a comma or the closing brace may follow a value, which also refuses a word such as
      // "truex". After a comma readString needs another name, so {"a":1,} fails too.
      if (take(',')) continue;
      if (!take('}')) return false;
      break;
    }
  }
  skipSpace();
  // Nothing but spaces may follow the brace. skipSpace counts a CR as one, so lines ended by CR LF
  // are read as well.
  return at == line.size();
}

template <typename Number>
bool ReadNumber(const Value& value, Number& out) {
  // The number's whole text must fit the type asked for. "12.5" read as a whole number stops at
  // the point and fails, though out may then already hold 12; a value out of range fails through
  // ec.
  if (value.kind != Value::kNumber) return false;
  const auto [end, ec] = std::from_chars(value.text.data(), value.text.data() + value.text.size(), out);
  return ec == std::errc{} && end == value.text.data() + value.text.size();
}

// A double as it reads back exactly; JSON has no + after the e.
std::string JsonReal(double value) {
  char digits[32];
  // The shortest text that reads back as the same double has at most 24 characters, so the array
  // is large enough. 1e20 comes out as "1e+20" and leaves as "1e20".
  std::string text(digits, std::to_chars(digits, digits + sizeof digits, value).ptr);
  if (const std::size_t plus = text.find("e+"); plus != std::string::npos) text.erase(plus + 1, 1);
  return text;
}

// Each field brings its own leading comma, so this must follow at least one field. An option that
// is not set is left out, and ReadTableOptions then keeps its default. A nearest of 0 is still
// written, as the optional tells it from none.
void AppendTableOptions(std::string& out, const TableManifestOptions& table) {
  out += ",\"table\":true";
  if (!table.legendSha256.empty()) out += ",\"legend_sha256\":\"" + table.legendSha256 + "\"";
  if (table.nearest) out += ",\"nearest\":" + JsonReal(*table.nearest);
  if (!table.excluded.empty()) {
    out += ",\"exclude\":[";
    for (std::size_t i = 0; i < table.excluded.size(); ++i) {
      if (i > 0) out += ',';
      AppendString(out, table.excluded[i]);
    }
    out += ']';
  }
  if (!table.pixelSize.empty()) {
    out += ",\"pixel_size\":";
    AppendString(out, table.pixelSize);
  }
  if (table.objects) out += ",\"objects\":true,\"connectivity\":" + std::to_string(table.connectivity);
}

// Lower-case digits only: the same hash in upper case is refused.
bool IsHexDigest(std::string_view text) {
  if (text.size() != 64) return false;
  for (const char c : text)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

// A table manifest's options from its first line; why not, or nothing.
template <typename Find>
std::optional<std::string> ReadTableOptions(const Find& find, TableManifestOptions& table) {
  // find gives null for a field the line lacks. The text returned on failure is what Parse reports
  // after the line's number.
  if (const Value* legend = find("legend_sha256")) {
    if (legend->kind != Value::kString || !IsHexDigest(legend->text)) return "legend_sha256 is no SHA-256";
    table.legendSha256 = legend->text;
  }
  if (const Value* nearest = find("nearest")) {
    double distance = 0;
    // -1 fails the comparison, and 1e999 fails ReadNumber because it is out of a double's range.
    if (!ReadNumber(*nearest, distance) || !(distance >= 0)) return "nearest is no distance";
    table.nearest = distance;
  }
  if (const Value* excluded = find("exclude")) {
    // An empty list is refused, since AppendTableOptions leaves the field out when nothing is
    // excluded.
    if (excluded->kind != Value::kStrings || excluded->strings.empty()) return "exclude is no list of names";
    table.excluded = excluded->strings;
  }
  if (const Value* size = find("pixel_size")) {
    if (size->kind != Value::kString || size->text.empty()) return "pixel_size is no length";
    table.pixelSize = size->text;
  }
  const Value* objects = find("objects");
  const Value* connectivity = find("connectivity");
  // The two fields go together: either one alone is refused, and so is an objects of false, which
  // is never written.
  if (objects || connectivity) {
    if (!objects || objects->kind != Value::kTrue || !connectivity || !ReadNumber(*connectivity, table.connectivity) ||
        (table.connectivity != 4 && table.connectivity != 8))
      return "objects without a connectivity of 4 or 8";
    table.objects = true;
  }
  return std::nullopt;
}

}  // namespace

std::string ReportManifest::Text() const {
  std::string out = "{\"spotwise_manifest\":1,\"version\":";
  AppendString(out, version);
  out += everyBmpKind ? ",\"all_bmp\":true" : ",\"all_bmp\":false";
  // Written only when true, unlike all_bmp: Parse requires all_bmp but reads a missing all_images
  // as false.
  if (everyImageKind) out += ",\"all_images\":true";
  if (table) AppendTableOptions(out, *table);
  out += "}\n";
  for (const ManifestEntry& entry : entries) {
    if (IsUtf8(entry.path)) {
      out += "{\"path\":";
      AppendString(out, entry.path);
    } else {
      // A JSON string cannot hold bytes that are not UTF-8, and AppendString would copy them
      // unchanged. Base64 keeps such a path exact: the bytes 0x61 0xff become "Yf8=".
      out += "{\"path_base64\":\"" + Base64(entry.path) + "\"";
    }
    if (entry.looked) {
      out += ",\"size\":" + std::to_string(entry.size) + ",\"mtime_ns\":" + std::to_string(entry.modifiedNanoseconds);
    } else {
      out += ",\"size\":null,\"mtime_ns\":null";
    }
    if (entry.refused) {
      out += ",\"status\":\"refused\",\"reason\":";
      // A reason that is not UTF-8 is replaced, not encoded, so unlike a path it does not survive
      // the round trip.
      AppendString(out, IsUtf8(entry.reason) ? entry.reason : "unreadable reason");
    } else {
      out += ",\"status\":\"analysed\"";
    }
    // Written for refused images too, and unescaped. Parse demands 64 hex digits, so every entry
    // needs its hash before Text is called if the manifest is to be read back.
    out += ",\"sha256\":\"" + entry.sectionSha256 + "\"}\n";
  }
  return out;
}

std::optional<ReportManifest> ReportManifest::Parse(std::string_view text, std::string& error) {
  ReportManifest manifest;
  std::size_t number = 0;
  bool headerRead = false;
  while (!text.empty()) {
    ++number;
    const std::size_t end = text.find('\n');
    // The last line needs its line feed too, so a manifest cut off inside a line is noticed.
    if (end == std::string_view::npos) {
      error = "line " + std::to_string(number) + ": cut short (no line feed)";
      return std::nullopt;
    }
    const std::string_view line = text.substr(0, end);
    // Only the view moves on; line still points into the caller's text and stays valid.
    text.remove_prefix(end + 1);
    auto fail = [&](const std::string& why) {
      error = "line " + std::to_string(number) + ": " + why;
      return std::nullopt;
    };
    std::map<std::string, Value, std::less<>> fields;
    // An empty line fails here as well, since an object needs its braces.
    if (!ParseObject(line, fields)) return fail("not a JSON object of plain values");
    auto find = [&fields](std::string_view name) -> const Value* {
      const auto it = fields.find(name);
      return it == fields.end() ? nullptr : &it->second;
    };
    if (!headerRead) {
      const Value* format = find("spotwise_manifest");
      const Value* version = find("version");
      const Value* allBmp = find("all_bmp");
      const Value* allImages = find("all_images");
      int formatNumber = 0;
      // The format must be written as a whole number: 1.0 is not taken for 1.
      if (!format || !ReadNumber(*format, formatNumber) || formatNumber != 1)
        return fail("not a Spotwise manifest of format 1");
      if (!version || version->kind != Value::kString) return fail("no version");
      if (!allBmp || (allBmp->kind != Value::kTrue && allBmp->kind != Value::kFalse)) return fail("no all_bmp");
      manifest.version = version->text;
      if (allImages && allImages->kind != Value::kTrue && allImages->kind != Value::kFalse)
        return fail("all_images is not true or false");
      manifest.everyBmpKind = allBmp->kind == Value::kTrue;
      manifest.everyImageKind = allImages && allImages->kind == Value::kTrue;
      if (const Value* table = find("table")) {
        if (table->kind != Value::kTrue) return fail("table is not true");
        // emplace makes the table options present even when the line has no others, so
        // "table":true alone marks a table's manifest, with defaults.
        if (auto why = ReadTableOptions(find, manifest.table.emplace())) return fail(*why);
      }
      headerRead = true;
      continue;
    }
    ManifestEntry entry;
    const Value* path = find("path");
    const Value* pathBytes = find("path_base64");
    // Exactly one of the two forms may be given, so there is never a question of which path
    // counts.
    if (path && !pathBytes && path->kind == Value::kString) {
      entry.path = path->text;
    } else if (pathBytes && !path && pathBytes->kind == Value::kString) {
      const auto bytes = FromBase64(pathBytes->text);
      if (!bytes) return fail("path_base64 is not base64");
      entry.path = *bytes;
    } else {
      return fail("no path (or both path and path_base64)");
    }
    // Catches an empty path_base64 too, which decodes without failing.
    if (entry.path.empty()) return fail("an empty path");
    const Value* size = find("size");
    const Value* time = find("mtime_ns");
    if (!size || !time) return fail("no size or mtime_ns");
    // Both are null or both are numbers. With just one null, ReadNumber fails on it and the line
    // is refused.
    if (size->kind == Value::kNull && time->kind == Value::kNull) {
      entry.looked = false;
    } else if (ReadNumber(*size, entry.size) && ReadNumber(*time, entry.modifiedNanoseconds)) {
      entry.looked = true;
    } else {
      return fail("size and mtime_ns are not whole numbers");
    }
    const Value* status = find("status");
    const Value* reason = find("reason");
    // An analysed image must have no reason, and a refused one must have one.
    if (status && status->kind == Value::kString && status->text == "analysed" && !reason) {
      entry.refused = false;
    } else if (status && status->kind == Value::kString && status->text == "refused" && reason &&
               reason->kind == Value::kString) {
      entry.refused = true;
      entry.reason = reason->text;
    } else {
      return fail("status is neither analysed nor refused with a reason");
    }
    const Value* hash = find("sha256");
    if (!hash || hash->kind != Value::kString || !IsHexDigest(hash->text)) return fail("no sha256 of 64 hex digits");
    entry.sectionSha256 = hash->text;
    manifest.entries.push_back(std::move(entry));
  }
  // Empty text never enters the loop, so the missing first line is reported here, without a line
  // number.
  if (!headerRead) {
    error = "empty";
    return std::nullopt;
  }
  return manifest;
}

}  // namespace spotwise
