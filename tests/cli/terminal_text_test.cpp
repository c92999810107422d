// What a file name may show on a terminal: every character that could
// retitle it, move its cursor, start an escape sequence, break or hide a
// line or reorder its text becomes '?'; every other character, and bytes
// of other encodings, stay as they are.

#include <gtest/gtest.h>

#include <string>

#include "cli/terminal_text.h"

namespace spotwise::cli {
namespace {

TEST(TerminalTextTest, ControlsSeparatorsAndInvisibleFormatsBecomeQuestionMarks) {
  const struct Case {
    const char* name;
    std::string text;
    std::string shown;
  } cases[] = {
      {"ESC, BEL, CR, LF, TAB, DEL", "a\033]0;x\a\r\n\t\x7f" "b", "a?]0;x?????b"},
      {"NUL", std::string("a\0b", 3), "a?b"},
      {"C1 as UTF-8: CSI, NEL", "a\xc2\x9b" "2J\xc2\x85" "b", "a?2J?b"},
      {"C1 as single bytes: CSI, NEL, first and last", "a\x9b" "2J\x85\x80\x9f" "b", "a?2J???b"},
      {"right-to-left override (U+202E)", "evil\xe2\x80\xaegpj.exe", "evil?gpj.exe"},
      {"embeddings, marks (U+202A..U+202D, U+200E, U+200F)", "\xe2\x80\xaa\xe2\x80\xab\xe2\x80\xac\xe2\x80\xad\xe2\x80\x8e\xe2\x80\x8f", "??????"},
      {"isolates (U+2066..U+2069)", "\xe2\x81\xa6\xe2\x81\xa7\xe2\x81\xa8\xe2\x81\xa9", "????"},
      {"line and paragraph separators (U+2028, U+2029)", "a\xe2\x80\xa8" "b\xe2\x80\xa9", "a?b?"},
      {"zero width space, joiners, word joiner (U+200B..U+200D, U+2060)", "\xe2\x80\x8b\xe2\x80\x8c\xe2\x80\x8d\xe2\x81\xa0", "????"},
      {"byte order mark, soft hyphen, Arabic letter mark", "\xef\xbb\xbf\xc2\xad\xd8\x9c", "???"},
      {"a tag (U+E0041)", "a\xf3\xa0\x81\x81" "b", "a?b"},
      // Kept: letters of every script, symbols, emoji, and what only looks
      // like a control's bytes inside another character.
      {"UTF-8 letters and symbols", "\xc3\xa9t\xc3\xa9 \xce\xa9 \xe2\x82\xac \xf0\x9f\x98\x80 \xc3\x80\xc3\x9f", "\xc3\xa9t\xc3\xa9 \xce\xa9 \xe2\x82\xac \xf0\x9f\x98\x80 \xc3\x80\xc3\x9f"},
      {"no-break space (U+00A0) and right single quote (U+2019)", "a\xc2\xa0\xe2\x80\x99" "b", "a\xc2\xa0\xe2\x80\x99" "b"},
      {"Latin-1 bytes", "caf\xe9 \xa0\xff", "caf\xe9 \xa0\xff"},
      // Malformed UTF-8 never hides a control: an overlong ESC, a cut
      // character before a CSI, an encoded surrogate.
      {"overlong ESC", "a\xc0\x9b" "b", "a\xc0?b"},
      {"cut character, then a C1 byte", "a\xe2\x9b" "b", "a\xe2?b"},
      {"a surrogate", "\xed\xa0\x80", "\xed\xa0?"},
      {"a cut character at the end", "a\xe2\x80", "a\xe2?"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ForTerminal(c.text), c.shown);
  }
}

}  // namespace
}  // namespace spotwise::cli
