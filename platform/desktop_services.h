#pragma once

#include <string>

#include "platform/reading_switch.h"

namespace spotwise {

// What the document asks of the program around it. The desktop program
// answers with message boxes, its status bar and the desktop's opener; the
// command-line tool with standard error; tests capture the calls.
class DesktopServices {
 public:
  virtual ~DesktopServices() = default;

  // Shows a message and returns once the user has seen it (a modal box with
  // OK). Lines are separated by '\n'.
  virtual void ShowMessage(const std::string& text) = 0;
  // Replaces the text of the main window's status line.
  virtual void SetStatusText(const std::string& text) = 0;
  // Opens a file with the desktop's default program for it. The path is
  // handed over as one argument, never through a shell. Returns false when
  // nothing could be started; callers do not report that.
  virtual bool OpenWithDefaultProgram(const std::string& path) = 0;
  // Says why the image just named in a "Non compatible Bitmap" message was
  // refused, in a few words ("8-bit palette", "cut short"), and the switch
  // that would read it, if one would. Comes right after that message; by
  // default nothing is shown.
  virtual void ShowRefusalReason(const std::string& reason, ReadingSwitch readBy) {
    (void)reason;
    (void)readBy;
  }
};

}  // namespace spotwise
