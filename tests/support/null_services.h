#pragma once

// A DesktopServices that shows nothing and opens nothing, for programs that
// drive a document without a user: the fuzz targets and the benchmarks.

#include <string>

#include "platform/desktop_services.h"

namespace spotwise::testing {

class NullServices final : public DesktopServices {
 public:
  void ShowMessage(const std::string&) override {}
  void SetStatusText(const std::string&) override {}
  bool OpenWithDefaultProgram(const std::string&) override { return false; }
};

}  // namespace spotwise::testing
