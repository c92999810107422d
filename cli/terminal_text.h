#pragma once

#include <string>

namespace spotwise::cli {

// A text as it may reach a terminal: what a file name may hold to retitle
// the terminal, move its cursor, hide or reorder a line becomes '?'. That
// is every control character (C0, DEL, and C1 whether as UTF-8 or as the
// single bytes 0x80 to 0x9F that a terminal in 8-bit mode takes for them,
// 0x9B starting an escape sequence as ESC [ does), the line and paragraph
// separators, and the invisible format characters: bidirectional marks,
// embeddings, overrides and isolates (U+202E shows a name backwards), zero
// widths, joiners, the byte order mark, tags. Other bytes, UTF-8 or not,
// stay as they are. Elsewhere, in a log file, nothing is changed.
std::string ForTerminal(std::string text);

}  // namespace spotwise::cli
