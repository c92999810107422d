#pragma once

#include <string>

#include "platform/desktop_services.h"

namespace spotwise {

class CMainFrame;
class InteractionHooks;

// What the document asks of the desktop program: message boxes over the main
// window, the status bar's message pane, and the desktop's opener.
class QtDesktopServices final : public DesktopServices {
 public:
  explicit QtDesktopServices(InteractionHooks& hooks) : m_hooks(hooks) {}

  // The frame whose status bar shows the status text and which owns the
  // boxes; none before it exists and after it is gone.
  void AttachFrame(CMainFrame* frame) { m_frame = frame; }

  void ShowMessage(const std::string& text) override;
  // Shows the text at once, also in the middle of a long computation: the
  // status bar is repainted before this returns.
  void SetStatusText(const std::string& text) override;
  bool OpenWithDefaultProgram(const std::string& path) override;
  // "Not counted: 8-bit palette (Action > Read Every BMP Kind reads it)" in
  // the status bar, after the refusal's message box.
  void ShowRefusalReason(const std::string& reason, ReadingSwitch readBy) override;

 private:
  InteractionHooks& m_hooks;
  CMainFrame* m_frame = nullptr;
};

}  // namespace spotwise
