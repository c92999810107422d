#include "ui/lock_keys.h"

#include <QGuiApplication>

#if defined(_WIN32)
#include <windows.h>
#elif defined(SPOTWISE_HAVE_X11) && QT_CONFIG(xcb)
#include <X11/XKBlib.h>
#define SPOTWISE_LOCK_KEYS_FROM_X11 1
#endif

namespace spotwise {

#ifdef SPOTWISE_LOCK_KEYS_FROM_X11
namespace {

bool IndicatorOn(Display* display, const char* name) {
  // Indicators are looked up by name: their bit positions depend on the
  // server's keyboard description.
  const Atom atom = XInternAtom(display, name, True);
  if (atom == None) return false;
  Bool on = False;
  if (!XkbGetNamedIndicator(display, atom, nullptr, &on, nullptr, nullptr)) return false;
  return on == True;
}

}  // namespace
#endif

std::optional<LockKeyState> QueryLockKeys() {
#if defined(_WIN32)
  // The low bit of a key's state is its toggle, the lock's light.
  const auto on = [](int key) { return (::GetKeyState(key) & 1) != 0; };
  return LockKeyState{on(VK_CAPITAL), on(VK_NUMLOCK), on(VK_SCROLL)};
#elif defined(SPOTWISE_LOCK_KEYS_FROM_X11)
  auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  Display* display = x11 ? x11->display() : nullptr;
  if (!display) return std::nullopt;
  return LockKeyState{IndicatorOn(display, "Caps Lock"), IndicatorOn(display, "Num Lock"),
                      IndicatorOn(display, "Scroll Lock")};
#else
  return std::nullopt;
#endif
}

}  // namespace spotwise
