/*
 * Writes messages and a progress line to standard error. SetStatusText leaves its line without a
 * line break and sets progressShown_; the other writers call ClearProgress first, so their text
 * starts on an empty line. ExpectImages restarts the image count for a run, while the count of
 * refused images keeps growing across runs.
 */
#include "cli/terminal_services.h"

#include <algorithm>
#include <cstdio>

#include "platform/console.h"
#include "platform/default_program.h"

namespace spotwise::cli {
namespace {

bool IsContinuationByte(char c) { return (static_cast<unsigned char>(c) & 0xc0) == 0x80; }

// Characters (UTF-8 code points) in a text; other bytes count one each.
std::size_t CharacterCount(const std::string& text) {
  return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) { return !IsContinuationByte(c); }));
}

// The last `keep` characters of a text, never starting inside a character.
std::string LastCharacters(const std::string& text, std::size_t keep) {
  // Walks back from the end and counts a character at its lead byte, so the cut falls there. For
  // "aéb" and keep 2 it passes "b", then both bytes of "é", and returns "éb".
  std::size_t start = text.size();
  for (std::size_t seen = 0; start > 0 && seen < keep;) {
    --start;
    if (!IsContinuationByte(text[start])) ++seen;
  }
  return text.substr(start);
}

}  // namespace

bool StandardErrorIsTerminal() { return os::StandardErrorIsTerminal(); }

TerminalServices::TerminalServices(bool showProgress, bool openReports)
    : showProgress_(showProgress), openReports_(openReports), terminal_(StandardErrorIsTerminal()) {}

TerminalServices::~TerminalServices() { ClearProgress(); }

void TerminalServices::ExpectImages(std::size_t count) {
  expected_ = count;
  analysed_ = 0;
}

void TerminalServices::ClearProgress() {
  if (!progressShown_) return;
  // Back to the first column, then erase to the end of the line.
  std::fputs("\r\033[K", stderr);
  std::fflush(stderr);
  progressShown_ = false;
}

void TerminalServices::ShowOutputAs(std::string path, std::string shown) {
  outputPath_ = std::move(path);
  outputShown_ = std::move(shown);
}

void TerminalServices::ShowMessage(const std::string& text) {
  ClearProgress();
  // The marker contains a line break, so this test and the path replacement below must run before
  // line breaks become spaces.
  if (text.rfind("Non compatible Bitmap\n", 0) == 0) ++refused_;
  std::string line = text;
  const std::string cannotWrite = "Cannot write the report " + outputPath_ + ":\n";
  if (!outputPath_.empty() && line.rfind(cannotWrite, 0) == 0)
    line = "Cannot write the report " + outputShown_ + ":\n" + line.substr(cannotWrite.size());
  std::replace(line.begin(), line.end(), '\n', ' ');
  // Comes after the replacement, since ForTerminal would turn each line break into '?'; the final
  // one is added afterwards for the same reason.
  if (terminal_) line = ForTerminal(std::move(line));
  line += '\n';
  std::fputs(line.c_str(), stderr);
  std::fflush(stderr);
}

void TerminalServices::ShowRefusalReason(const std::string& reason, ReadingSwitch readBy) {
  ClearProgress();
  const char* suffix = readBy == ReadingSwitch::kEveryBmpKind     ? " (--all-bmp reads it)"
                       : readBy == ReadingSwitch::kEveryImageKind ? " (--all-images reads it)"
                                                                  : "";
  const std::string line = "  why: " + reason + suffix + "\n";
  std::fputs(line.c_str(), stderr);
  std::fflush(stderr);
}

void TerminalServices::SetStatusText(const std::string& text) {
  if (!showProgress_) return;
  ++analysed_;
  // The larger number is used so that a fourth text when three were expected reads "4 of 4", not
  // "4 of 3".
  const std::string prefix =
      "(image " + std::to_string(analysed_) + " of " + std::to_string(std::max(expected_, analysed_)) + ") ";
  // One terminal line, or rewriting it in place would fail: a long path
  // loses its beginning.
  const std::size_t room = static_cast<std::size_t>(std::max(os::StandardErrorColumns() - 1, 20));
  // A line break or other control byte in a path would break the line.
  std::string shown = ForTerminal(text);
  if (CharacterCount(prefix) + CharacterCount(shown) > room) {
    // Three characters go to the dots. With 80 columns room is 79, the prefix "(image 3 of 12) "
    // takes 16, and 60 remain for the path's end. The comparison keeps the unsigned subtraction
    // from wrapping when the prefix nearly fills the room.
    const std::size_t keep = room > CharacterCount(prefix) + 3 ? room - CharacterCount(prefix) - 3 : 0;
    shown = "..." + LastCharacters(shown, keep);
  }
  // The closing erase removes what a longer previous text left behind.
  std::fputs(("\r" + prefix + shown + "\033[K").c_str(), stderr);
  std::fflush(stderr);
  progressShown_ = true;
}

bool TerminalServices::OpenWithDefaultProgram(const std::string& path) {
  // False here means opening was not asked for, and no message is shown; a failed attempt returns
  // false with one.
  if (!openReports_) return false;
  ClearProgress();
  const bool opened = os::OpenWithDefaultProgram(path);
  if (!opened) ShowMessage("Cannot open " + path + " with the default program");
  return opened;
}

}  // namespace spotwise::cli
