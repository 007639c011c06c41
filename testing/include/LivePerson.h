// A person at an X server of a test's own (VirtualDisplay.h): finds windows by title, looks at
// them, and clicks, drags and types through XTest. Tests using it link X11 and Xtst.
#pragma once

#include "TestSupport.h"  // eventually

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace kavrin_test {

// A rectangle of the screen, in pixels: left, top, right and bottom.
struct ScreenRect {
  int left, top, right, bottom;
};

class Person {
 public:
  explicit Person(const std::string& display) : display_(XOpenDisplay(display.c_str())) {}
  ~Person() {
    if (display_ != nullptr) XCloseDisplay(display_);
  }
  Person(const Person&) = delete;
  Person& operator=(const Person&) = delete;
  bool ok() const { return display_ != nullptr; }

  // The top-level window with this title, waiting until it is mapped; 0 when none came.
  ::Window find(const std::string& title) {
    ::Window found = 0;
    eventually([&] { return (found = mapped(title)) != 0; });
    return found;
  }
  // The window with this title mapped now, 0 when none is.
  ::Window showing(const std::string& title) { return mapped(title); }
  // Whether the window is mapped now (false once it is destroyed).
  bool shown(::Window w) {
    return search(0, 0, [&](::Window c, const char*, const XWindowAttributes& a) {
             return c == w && a.map_state == IsViewable;
           }) != 0;
  }
  // Waits until no window with this title is mapped.
  bool gone(const std::string& title) {
    return eventually([&] { return mapped(title) == 0; });
  }
  // Waits until the window has the keyboard focus, as a person looks before typing.
  bool focused(::Window w) {
    return eventually([&] {
      ::Window focus = 0;
      int revert = 0;
      XGetInputFocus(display_, &focus, &revert);
      return focus == w;
    });
  }
  unsigned long pixel(::Window w, int x, int y) {
    XImage* image = XGetImage(display_, w, x, y, 1, 1, AllPlanes, ZPixmap);
    if (image == nullptr) return ~0ul;
    unsigned long p = XGetPixel(image, 0, 0) & 0xFFFFFF;
    XDestroyImage(image);
    return p;
  }
  void size(::Window w, int& width, int& height) {
    XWindowAttributes a{};
    XGetWindowAttributes(display_, w, &a);
    width = a.width;
    height = a.height;
  }

  // A window's place and size on the screen.
  ScreenRect geometry(::Window w) {
    XWindowAttributes a{};
    XGetWindowAttributes(display_, w, &a);
    int x = 0, y = 0;
    ::Window child = 0;
    XTranslateCoordinates(display_, w, DefaultRootWindow(display_), 0, 0, &x, &y, &child);
    return ScreenRect{x, y, x + a.width, y + a.height};
  }
  // True when `upper` lies above `lower` on the screen (or above the frames a window manager put
  // them in).
  bool above(::Window upper, ::Window lower) {
    const ::Window root = DefaultRootWindow(display_);
    const ::Window a = topmostAncestor(upper), b = topmostAncestor(lower);
    ::Window parent = 0, *children = nullptr, r = 0;
    unsigned count = 0;
    int ia = -1, ib = -1;
    if (XQueryTree(display_, root, &r, &parent, &children, &count) != 0) {
      for (unsigned i = 0; i < count; ++i) {  // bottom first
        if (children[i] == a) ia = static_cast<int>(i);
        if (children[i] == b) ib = static_cast<int>(i);
      }
      if (children != nullptr) XFree(children);
    }
    return ia >= 0 && ib >= 0 && ia > ib;
  }
  // The 32-bit values of a window's property (atoms, numbers, windows); empty when it has none.
  std::vector<unsigned long> property(::Window w, const char* name) {
    std::vector<unsigned long> values;
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display_, w, XInternAtom(display_, name, False), 0, 64, False, AnyPropertyType, &type,
                           &format, &count, &after, &data) == Success &&
        data != nullptr) {
      if (format == 32) {
        const unsigned long* longs = reinterpret_cast<const unsigned long*>(data);
        values.assign(longs, longs + count);
      }
      XFree(data);
    }
    return values;
  }
  unsigned long atom(const char* name) { return XInternAtom(display_, name, False); }

  // The mapped window that no window manager would manage (a popup), 0 when none came.
  ::Window popup() {
    ::Window found = 0;
    eventually([&] { return (found = mappedPopup()) != 0; });
    return found;
  }
  bool popupGone() {
    return eventually([&] { return mappedPopup() == 0; });
  }

  // Moves a top-level window from outside the program, as a window manager does.
  void moveWindow(::Window w, int x, int y) {
    XMoveWindow(display_, w, x, y);
    XFlush(display_);
  }
  // One step of the mouse wheel where the pointer is: away from the person or towards them.
  void wheel(bool towards) {
    const unsigned button = towards ? 5 : 4;
    XTestFakeButtonEvent(display_, button, True, CurrentTime);
    XTestFakeButtonEvent(display_, button, False, CurrentTime);
    XFlush(display_);
  }

  // The pointer to a point of the window; a button goes down or up there.
  void moveTo(::Window w, int x, int y) {
    int sx = 0, sy = 0;
    ::Window child = 0;
    XTranslateCoordinates(display_, w, DefaultRootWindow(display_), x, y, &sx, &sy, &child);
    XTestFakeMotionEvent(display_, -1, sx, sy, CurrentTime);
    XFlush(display_);
  }
  void button(bool down) {
    XTestFakeButtonEvent(display_, 1, down ? True : False, CurrentTime);
    XFlush(display_);
  }
  // A click, with a modifier key (XK_Control_L, XK_Shift_L) held when one is given.
  void click(::Window w, int x, int y, KeySym modifier = 0) {
    moveTo(w, x, y);
    hold(modifier, true);
    button(true);
    button(false);
    hold(modifier, false);
    XFlush(display_);
  }
  // A click at a point of the screen (anything with an x and a y).
  void clickAt(int x, int y) { click(DefaultRootWindow(display_), x, y); }
  template <typename Point>
  void click(const Point& screen) {
    clickAt(screen.x, screen.y);
  }
  // Presses at one point of the screen, moves in steps to another, releases there.
  template <typename Point>
  void drag(const Point& from, const Point& to) {
    const ::Window root = DefaultRootWindow(display_);
    moveTo(root, from.x, from.y);
    button(true);
    for (int i = 1; i <= 4; ++i) moveTo(root, from.x + (to.x - from.x) * i / 4, from.y + (to.y - from.y) * i / 4);
    button(false);
  }
  void key(KeySym keysym, bool shift = false) { keyWith(shift ? XK_Shift_L : 0, keysym); }
  // A key pressed while a modifier key (XK_Shift_L, XK_Control_L, XK_Alt_L) is held.
  void keyWith(KeySym modifier, KeySym keysym) {
    hold(modifier, true);
    KeyCode code = XKeysymToKeycode(display_, keysym);
    XTestFakeKeyEvent(display_, code, True, CurrentTime);
    XTestFakeKeyEvent(display_, code, False, CurrentTime);
    hold(modifier, false);
    XFlush(display_);
  }
  // Printable ASCII, with Shift where the keyboard needs it.
  void type(const std::string& text) {
    for (char c : text) {
      KeySym keysym = static_cast<KeySym>(static_cast<unsigned char>(c));  // Latin-1 keysyms are the codes
      KeyCode code = XKeysymToKeycode(display_, keysym);
      key(keysym, XkbKeycodeToKeysym(display_, code, 0, 0) != keysym);
    }
  }

 private:
  ::Window mappedPopup() {
    return search(0, 0, [](::Window, const char*, const XWindowAttributes& a) {
      return a.override_redirect && a.map_state == IsViewable;
    });
  }
  // The child of the root that holds `w`: `w` itself, or the frame a window manager put it in.
  ::Window topmostAncestor(::Window w) {
    const ::Window root = DefaultRootWindow(display_);
    for (int depth = 0; depth < 16; ++depth) {
      ::Window r = 0, parent = 0, *children = nullptr;
      unsigned count = 0;
      if (XQueryTree(display_, w, &r, &parent, &children, &count) == 0) return w;
      if (children != nullptr) XFree(children);
      if (parent == root || parent == 0) return w;
      w = parent;
    }
    return w;
  }
  // The first window among the children of `parent` (the root) and, where a window manager
  // framed them, of their frames that `match` takes, given its name and attributes.
  ::Window search(::Window parent, int depth,
                  const std::function<bool(::Window, const char*, const XWindowAttributes&)>& match) {
    ::Window root = 0, up = 0, *children = nullptr;
    unsigned count = 0;
    ::Window found = 0;
    if (parent == 0) parent = DefaultRootWindow(display_);
    if (XQueryTree(display_, parent, &root, &up, &children, &count) != 0) {
      for (unsigned i = 0; i < count && found == 0; ++i) {
        char* name = nullptr;
        XWindowAttributes a{};
        if (!XGetWindowAttributes(display_, children[i], &a)) continue;
        const bool named = XFetchName(display_, children[i], &name) != 0 && name != nullptr;
        if (match(children[i], named ? name : nullptr, a)) found = children[i];
        if (named) XFree(name);
        if (found == 0 && !named && depth < 2) found = search(children[i], depth + 1, match);
      }
      if (children != nullptr) XFree(children);
    }
    return found;
  }
  ::Window mapped(const std::string& title) {
    return search(0, 0, [&](::Window, const char* name, const XWindowAttributes& a) {
      return name != nullptr && title == name && a.map_state == IsViewable;
    });
  }
  void hold(KeySym modifier, bool down) {
    if (modifier == 0) return;
    XTestFakeKeyEvent(display_, XKeysymToKeycode(display_, modifier), down ? True : False, CurrentTime);
    XFlush(display_);
  }

  Display* display_;
};

// After the person's part: a person who gave up, whose keys went astray, or who stopped looking
// before a dialog came up leaves no dialog waiting. A person who finished (`done`) gets ten seconds
// for the dialogs to end by their own doing; then `closeAll` closes every window, again and again,
// until the test's thread says the dialogs are over (`finished`).
inline void leaveNoDialog(const std::atomic<bool>& done, const std::atomic<bool>& finished,
                          const std::function<void()>& closeAll) {
  for (int i = 0; i < 500 && done && !finished; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  while (!finished) {
    closeAll();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

}  // namespace kavrin_test
