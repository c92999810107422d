#pragma once

#include <cstddef>
#include <string>

#include "cli/terminal_text.h"
#include "platform/desktop_services.h"

namespace spotwise::cli {

// Whether standard error is a terminal.
bool StandardErrorIsTerminal();


// The document's messages on standard error, one line each (a message's line
// breaks become spaces), made safe for a terminal when standard error is
// one. On a terminal the status texts become a progress line, "(image i of
// n) ...", rewritten in place and cleared before any message and at the end.
// Reports are opened only when asked for.
class TerminalServices final : public DesktopServices {
 public:
  TerminalServices(bool showProgress, bool openReports);
  ~TerminalServices() override;

  // How many images the coming run analyses (one status text each).
  void ExpectImages(std::size_t count);
  // Removes the progress line, if one is shown.
  void ClearProgress();
  // How many images the document refused ("Non compatible Bitmap") so far.
  std::size_t RefusedImages() const { return refused_; }
  // Messages name the report written to path as shown instead ("-" for
  // the standard output the document writes as /dev/stdout), the name the
  // user gave.
  void ShowOutputAs(std::string path, std::string shown);

  void ShowMessage(const std::string& text) override;
  void SetStatusText(const std::string& text) override;
  bool OpenWithDefaultProgram(const std::string& path) override;
  // "  why: 8-bit palette (--all-bmp reads it)" below the refusal's message.
  void ShowRefusalReason(const std::string& reason, ReadingSwitch readBy) override;

 private:
  bool showProgress_;
  bool openReports_;
  bool terminal_;
  bool progressShown_ = false;
  std::size_t refused_ = 0;
  std::size_t expected_ = 0;
  std::size_t analysed_ = 0;
  std::string outputPath_;
  std::string outputShown_;
};

}  // namespace spotwise::cli
