#include "ui/lock_keys.h"

#include <QGuiApplication>

// The X11 display is the toolkit's: only a build with X11 and Qt's xcb
// platform can ask it.
#if defined(SPOTWISE_HAVE_X11) && QT_CONFIG(xcb)
#include <X11/XKBlib.h>
#define SPOTWISE_LOCK_KEYS_FROM_X11 1
#endif

namespace spotwise {

namespace {

#ifdef SPOTWISE_LOCK_KEYS_FROM_X11
bool IndicatorOn(Display* display, const char* name) {
  // Indicators are looked up by name: their bit positions depend on the
  // server's keyboard description.
  const Atom atom = XInternAtom(display, name, True);
  if (atom == None) return false;
  Bool on = False;
  if (!XkbGetNamedIndicator(display, atom, nullptr, &on, nullptr, nullptr)) return false;
  return on == True;
}
#endif

std::optional<LockKeyState> LockKeysFromDisplay() {
#ifdef SPOTWISE_LOCK_KEYS_FROM_X11
  auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  Display* display = x11 ? x11->display() : nullptr;
  if (!display) return std::nullopt;
  return LockKeyState{IndicatorOn(display, "Caps Lock"), IndicatorOn(display, "Num Lock"),
                      IndicatorOn(display, "Scroll Lock")};
#else
  return std::nullopt;
#endif
}

}  // namespace

std::optional<LockKeyState> QueryLockKeys() {
  if (const std::optional<LockKeyState> state = os::LockKeysFromSystem()) return state;
  return LockKeysFromDisplay();
}

}  // namespace spotwise
