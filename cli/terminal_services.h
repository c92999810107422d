#pragma once

#include <cstddef>
#include <string>

#include "platform/desktop_services.h"

namespace spotwise::cli {

// The document's messages on standard error, one line each (a message's line
// breaks become spaces). On a terminal the status texts become a progress
// line, "(image i of n) ...", rewritten in place and cleared before any
// message and at the end. Reports are opened only when asked for.
class TerminalServices final : public DesktopServices {
 public:
  TerminalServices(bool showProgress, bool openReports);
  ~TerminalServices() override;

  // How many images the coming run analyses (one status text each).
  void ExpectImages(std::size_t count);
  // Removes the progress line, if one is shown.
  void ClearProgress();

  void ShowMessage(const std::string& text) override;
  void SetStatusText(const std::string& text) override;
  bool OpenWithDefaultProgram(const std::string& path) override;

 private:
  bool showProgress_;
  bool openReports_;
  bool progressShown_ = false;
  std::size_t expected_ = 0;
  std::size_t analysed_ = 0;
};

}  // namespace spotwise::cli
