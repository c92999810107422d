#pragma once

// A DesktopServices that records every call instead of showing anything, so
// tests can check messages, status texts and what would have been opened.

#include <string>
#include <vector>

#include "platform/desktop_services.h"

namespace spotwise::testing {

class CapturingServices final : public DesktopServices {
 public:
  void ShowMessage(const std::string& text) override { messages.push_back(text); }
  void SetStatusText(const std::string& text) override { statusTexts.push_back(text); }
  bool OpenWithDefaultProgram(const std::string& path) override {
    opened.push_back(path);
    return openSucceeds;
  }

  void ShowRefusalReason(const std::string& reason, ReadingSwitch readBy) override {
    const char* suffix = readBy == ReadingSwitch::kEveryBmpKind     ? " (every kind reads it)"
                         : readBy == ReadingSwitch::kEveryImageKind ? " (every image kind reads it)"
                                                                    : "";
    refusalReasons.push_back(reason + suffix);
  }

  std::vector<std::string> messages;
  std::vector<std::string> refusalReasons;
  std::vector<std::string> statusTexts;
  std::vector<std::string> opened;
  bool openSucceeds = true;
};

}  // namespace spotwise::testing
