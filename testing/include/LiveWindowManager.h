// A window manager of a test's own at an X server of the test's own (VirtualDisplay.h), as small
// as one can be and still manage: it puts every window that is mapped (and those on the screen
// when it starts) into a grey frame `border` pixels wide, stacks a window it maps on top and
// gives it the focus (WM_TAKE_FOCUS where the window takes part), carries out what a program asks
// of its window (size; place, which the frame takes; raising), and brings up and focuses a window
// a program asks it to activate (_NET_ACTIVE_WINDOW). Gone, it lets the windows go where they are.
// Tests using it link X11.
#pragma once

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>

#include <atomic>
#include <map>
#include <string>
#include <thread>

namespace kavrin_test {

class WindowManager {
 public:
  WindowManager(const std::string& display, int border) : display_(XOpenDisplay(display.c_str())), border_(border) {
    if (display_ == nullptr) return;
    const ::Window root = DefaultRootWindow(display_);
    protocols_ = XInternAtom(display_, "WM_PROTOCOLS", False);
    takeFocus_ = XInternAtom(display_, "WM_TAKE_FOCUS", False);
    activate_ = XInternAtom(display_, "_NET_ACTIVE_WINDOW", False);
    XSelectInput(display_, root, SubstructureRedirectMask | SubstructureNotifyMask);
    ::Window r = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    if (XQueryTree(display_, root, &r, &parent, &children, &count) != 0) {
      for (unsigned i = 0; i < count; ++i) {
        XWindowAttributes a{};
        if (XGetWindowAttributes(display_, children[i], &a) && !a.override_redirect && a.map_state == IsViewable) {
          frame(children[i], true);
        }
      }
      if (children != nullptr) XFree(children);
    }
    XFlush(display_);
    thread_ = std::thread([this] { serve(); });
  }
  ~WindowManager() {
    if (display_ == nullptr) return;
    stop_ = true;
    thread_.join();
    for (const auto& f : frames_) {
      int x = 0, y = 0;
      ::Window child = 0;
      XTranslateCoordinates(display_, f.first, DefaultRootWindow(display_), 0, 0, &x, &y, &child);
      XReparentWindow(display_, f.first, DefaultRootWindow(display_), x, y);
      XDestroyWindow(display_, f.second);
    }
    XCloseDisplay(display_);
  }
  WindowManager(const WindowManager&) = delete;
  WindowManager& operator=(const WindowManager&) = delete;
  bool ok() const { return display_ != nullptr; }

 private:
  // Frames a window where it lies; one on the screen already stays there without the focus.
  void frame(::Window w, bool shown) {
    XWindowAttributes a{};
    if (!XGetWindowAttributes(display_, w, &a)) return;
    const ::Window f = XCreateSimpleWindow(display_, DefaultRootWindow(display_), a.x - border_, a.y - border_,
                                           static_cast<unsigned>(a.width + 2 * border_),
                                           static_cast<unsigned>(a.height + 2 * border_), 0, 0, 0x808080);
    XSelectInput(display_, f, SubstructureRedirectMask | SubstructureNotifyMask);
    if (shown) ++unmapsOfMine_[w];  // reparenting a mapped window unmaps it
    XReparentWindow(display_, w, f, border_, border_);
    frames_[w] = f;
    XMapWindow(display_, w);
    XMapRaised(display_, f);
  }
  void focus(::Window w) {
    XSetInputFocus(display_, w, RevertToPointerRoot, CurrentTime);
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = w;
    e.xclient.message_type = protocols_;
    e.xclient.format = 32;
    e.xclient.data.l[0] = static_cast<long>(takeFocus_);
    e.xclient.data.l[1] = CurrentTime;
    Atom* list = nullptr;
    int n = 0;
    if (XGetWMProtocols(display_, w, &list, &n) != 0) {
      for (int i = 0; i < n; ++i) {
        if (list[i] == takeFocus_) XSendEvent(display_, w, False, NoEventMask, &e);
      }
      XFree(list);
    }
  }
  void handle(XEvent& e) {
    switch (e.type) {
      case MapRequest: {
        const ::Window w = e.xmaprequest.window;
        auto f = frames_.find(w);
        if (f == frames_.end()) {
          frame(w, false);
        } else {
          XMapWindow(display_, w);
          XMapRaised(display_, f->second);
        }
        focus(w);
        return;
      }
      case ConfigureRequest: {
        const XConfigureRequestEvent& r = e.xconfigurerequest;
        auto f = frames_.find(r.window);
        if (f == frames_.end()) {
          XWindowChanges c{r.x, r.y, r.width, r.height, r.border_width, r.above, r.detail};
          XConfigureWindow(display_, r.window, static_cast<unsigned>(r.value_mask), &c);
          return;
        }
        XWindowAttributes a{};
        XGetWindowAttributes(display_, r.window, &a);
        const int width = (r.value_mask & CWWidth) ? r.width : a.width;
        const int height = (r.value_mask & CWHeight) ? r.height : a.height;
        XResizeWindow(display_, r.window, static_cast<unsigned>(width), static_cast<unsigned>(height));
        XResizeWindow(display_, f->second, static_cast<unsigned>(width + 2 * border_),
                      static_cast<unsigned>(height + 2 * border_));
        if (r.value_mask & (CWX | CWY)) XMoveWindow(display_, f->second, r.x - border_, r.y - border_);
        if ((r.value_mask & CWStackMode) && r.detail == Above) XRaiseWindow(display_, f->second);
        return;
      }
      case ClientMessage: {
        if (e.xclient.message_type != activate_) return;
        auto f = frames_.find(e.xclient.window);
        if (f == frames_.end()) return;
        XRaiseWindow(display_, f->second);
        focus(f->first);
        return;
      }
      case UnmapNotify: {
        auto f = frames_.find(e.xunmap.window);
        if (f == frames_.end() || e.xunmap.event != f->second) return;
        if (unmapsOfMine_[f->first] > 0) {
          --unmapsOfMine_[f->first];
          return;
        }
        XUnmapWindow(display_, f->second);
        return;
      }
      case DestroyNotify: {
        auto f = frames_.find(e.xdestroywindow.window);
        if (f == frames_.end()) return;
        XDestroyWindow(display_, f->second);
        unmapsOfMine_.erase(f->first);
        frames_.erase(f);
        return;
      }
      default:
        return;
    }
  }
  void serve() {
    while (!stop_) {
      while (XPending(display_) > 0) {
        XEvent e;
        XNextEvent(display_, &e);
        handle(e);
      }
      XFlush(display_);
      pollfd wait{ConnectionNumber(display_), POLLIN, 0};
      poll(&wait, 1, 20);
    }
  }

  Display* display_;
  int border_;
  Atom protocols_ = 0, takeFocus_ = 0, activate_ = 0;
  std::map<::Window, ::Window> frames_;  // window: its frame
  std::map<::Window, int> unmapsOfMine_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

}  // namespace kavrin_test
