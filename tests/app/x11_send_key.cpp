// x11-send-key WINDOW KEY: sends a key press and release to a window, as a window manager-less X
// server's input would deliver it. WINDOW is a window id, which also gets the input focus, or
// "focus" for the window that has the input focus now (left as it is). KEY is a keysym (e.g.
// Escape), optionally after "Alt+" (e.g. Alt+l).
#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: x11-send-key WINDOW-ID|focus [Alt+]KEYSYM\n");
    return 2;
  }
  Display* display = XOpenDisplay(nullptr);
  if (!display) {
    std::fprintf(stderr, "x11-send-key: cannot open the display\n");
    return 1;
  }
  const char* keyName = argv[2];
  unsigned int state = 0;
  if (std::strncmp(keyName, "Alt+", 4) == 0) {
    state = Mod1Mask;
    keyName += 4;
  }
  const KeySym sym = XStringToKeysym(keyName);
  if (sym == NoSymbol) {
    std::fprintf(stderr, "x11-send-key: unknown key \"%s\"\n", keyName);
    return 2;
  }
  Window window = None;
  if (std::strcmp(argv[1], "focus") == 0) {
    int revert = 0;
    XGetInputFocus(display, &window, &revert);
    if (window == None || window == PointerRoot) {
      std::fprintf(stderr, "x11-send-key: no window has the input focus\n");
      return 1;
    }
  } else {
    window = std::strtoul(argv[1], nullptr, 0);
    XSetInputFocus(display, window, RevertToParent, CurrentTime);
  }
  XKeyEvent key{};
  key.display = display;
  key.window = window;
  key.root = DefaultRootWindow(display);
  key.subwindow = None;
  key.time = CurrentTime;
  key.same_screen = True;
  key.state = state;
  key.keycode = XKeysymToKeycode(display, sym);
  key.type = KeyPress;
  XSendEvent(display, window, True, KeyPressMask, reinterpret_cast<XEvent*>(&key));
  key.type = KeyRelease;
  XSendEvent(display, window, True, KeyReleaseMask, reinterpret_cast<XEvent*>(&key));
  XFlush(display);
  XCloseDisplay(display);
  return 0;
}
