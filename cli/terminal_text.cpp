#include "cli/terminal_text.h"

#include <cstddef>
#include <cstdint>

namespace spotwise::cli {
namespace {

// The code point of a well-formed UTF-8 character at text[at] and its
// length; length 0 when the bytes there are no such character.
struct Decoded {
  char32_t point = 0;
  std::size_t length = 0;
};

Decoded DecodeUtf8(const std::string& text, std::size_t at) {
  const auto lead = static_cast<unsigned char>(text[at]);
  std::size_t length = 0;
  char32_t point = 0;
  char32_t least = 0;  // the smallest code point of that length: shorter forms are not UTF-8
  if (lead >= 0xc2 && lead <= 0xdf) {
    length = 2, point = lead & 0x1f, least = 0x80;
  } else if (lead >= 0xe0 && lead <= 0xef) {
    length = 3, point = lead & 0x0f, least = 0x800;
  } else if (lead >= 0xf0 && lead <= 0xf4) {
    length = 4, point = lead & 0x07, least = 0x10000;
  } else {
    return {};
  }
  if (text.size() - at < length) return {};
  for (std::size_t i = 1; i < length; ++i) {
    const auto next = static_cast<unsigned char>(text[at + i]);
    if ((next & 0xc0) != 0x80) return {};
    point = point << 6 | (next & 0x3f);
  }
  if (point < least || point > 0x10ffff || (point >= 0xd800 && point <= 0xdfff)) return {};
  return {point, length};
}

// What must not reach a terminal as it is.
bool IsHazard(char32_t c) {
  return c < 0x20 || (c >= 0x7f && c <= 0x9f) ||      // C0, DEL, C1
         c == 0xad || c == 0x61c || c == 0x180e ||     // soft hyphen, Arabic letter mark, Mongolian separator
         (c >= 0x200b && c <= 0x200f) ||               // zero widths, joiners, left-to-right and right-to-left marks
         (c >= 0x2028 && c <= 0x202e) ||               // line and paragraph separators, embeddings, overrides
         (c >= 0x2060 && c <= 0x206f) ||               // word joiner, invisible operators, isolates, deprecated formats
         c == 0xfeff || (c >= 0xfff9 && c <= 0xfffb) ||  // byte order mark, interlinear annotations
         (c >= 0xe0000 && c <= 0xe007f);                 // tags
}

}  // namespace

std::string ForTerminal(std::string text) {
  std::string shown;
  shown.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    const auto byte = static_cast<unsigned char>(text[at]);
    const Decoded decoded = byte < 0x80 ? Decoded{byte, 1} : DecodeUtf8(text, at);
    if (decoded.length == 0) {
      // A byte of no UTF-8 character: in 8-bit mode 0x80 to 0x9F are the C1
      // controls; the others are text in some other encoding.
      shown += byte <= 0x9f ? '?' : text[at];
      ++at;
    } else {
      if (IsHazard(decoded.point)) {
        shown += '?';
      } else {
        shown.append(text, at, decoded.length);
      }
      at += decoded.length;
    }
  }
  return shown;
}

}  // namespace spotwise::cli
