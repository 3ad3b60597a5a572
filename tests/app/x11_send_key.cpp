// x11-send-key WINDOW-ID KEYSYM: sends a key press and release of KEYSYM (e.g. Escape) to the
// window, as a window manager-less X server's input would deliver it.
#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: x11-send-key WINDOW-ID KEYSYM\n");
    return 2;
  }
  Display* display = XOpenDisplay(nullptr);
  if (!display) {
    std::fprintf(stderr, "x11-send-key: cannot open the display\n");
    return 1;
  }
  const Window window = std::strtoul(argv[1], nullptr, 0);
  const KeySym sym = XStringToKeysym(argv[2]);
  if (sym == NoSymbol) {
    std::fprintf(stderr, "x11-send-key: unknown key \"%s\"\n", argv[2]);
    return 2;
  }
  XSetInputFocus(display, window, RevertToParent, CurrentTime);
  XKeyEvent key{};
  key.display = display;
  key.window = window;
  key.root = DefaultRootWindow(display);
  key.subwindow = None;
  key.time = CurrentTime;
  key.same_screen = True;
  key.keycode = XKeysymToKeycode(display, sym);
  key.type = KeyPress;
  XSendEvent(display, window, True, KeyPressMask, reinterpret_cast<XEvent*>(&key));
  key.type = KeyRelease;
  XSendEvent(display, window, True, KeyReleaseMask, reinterpret_cast<XEvent*>(&key));
  XFlush(display);
  XCloseDisplay(display);
  return 0;
}
