// Looking at and closing the client's window on the X server (DISPLAY), as a
// desktop would.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "testing/client_fixture.h"

namespace kuv_test {
namespace {

struct DisplayCloser {
    void operator()(Display* display) const { XCloseDisplay(display); }
};
using DisplayPtr = std::unique_ptr<Display, DisplayCloser>;

// A window listed by XQueryTree may be destroyed before it is looked at; the X server then
// answers BadWindow, for which Xlib's default handler ends the process. While one lookup
// runs such errors are ignored: the calls report failure and the window is skipped.
int IgnoreError(Display*, XErrorEvent*) {
    return 0;
}

class ErrorsIgnored {
public:
    explicit ErrorsIgnored(Display* display)
        : display_(display), previous_(XSetErrorHandler(IgnoreError)) {}
    ~ErrorsIgnored() {
        XSync(display_, False);  // errors of this lookup arrive before the handler goes
        XSetErrorHandler(previous_);
    }
    ErrorsIgnored(const ErrorsIgnored&) = delete;
    ErrorsIgnored& operator=(const ErrorsIgnored&) = delete;

private:
    Display* display_;
    XErrorHandler previous_;
};

std::string Title(Display* display, Window window) {
    std::string title;
    Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    Atom netName = XInternAtom(display, "_NET_WM_NAME", False);
    Atom type = 0;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, window, netName, 0, 1024, False, utf8, &type, &format, &count,
                           &after, &data) == Success &&
        data != nullptr) {
        title.assign(reinterpret_cast<char*>(data), count);
        XFree(data);
    }
    if (title.empty()) {
        char* name = nullptr;
        if (XFetchName(display, window, &name) != 0 && name != nullptr) {
            title = name;
            XFree(name);
        }
    }
    return title;
}

int Pid(Display* display, Window window) {
    Atom pidAtom = XInternAtom(display, "_NET_WM_PID", False);
    Atom type = 0;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    int pid = 0;
    if (XGetWindowProperty(display, window, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format,
                           &count, &after, &data) == Success &&
        data != nullptr) {
        if (count == 1 && format == 32) pid = static_cast<int>(*reinterpret_cast<long*>(data));
        XFree(data);
    }
    return pid;
}

// True while the X server knows a window of that id (0 is none).
bool XWindowExists(unsigned long id) {
    if (id == 0) return false;
    DisplayPtr display(XOpenDisplay(nullptr));
    if (display == nullptr) return false;
    ErrorsIgnored ignored(display.get());
    XWindowAttributes attributes{};
    return XGetWindowAttributes(display.get(), id, &attributes) != 0;
}

}  // namespace

XWindowInfo FindXWindow(const std::string& title) {
    XWindowInfo info;
    DisplayPtr display(XOpenDisplay(nullptr));
    if (display == nullptr) return info;
    ErrorsIgnored ignored(display.get());
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(display.get(), DefaultRootWindow(display.get()), &root, &parent, &children,
                   &count) == 0) {
        return info;
    }
    for (unsigned int i = 0; i < count && info.id == 0; ++i) {
        XWindowAttributes attributes{};
        if (XGetWindowAttributes(display.get(), children[i], &attributes) == 0) continue;
        if (attributes.map_state != IsViewable) continue;
        if (Title(display.get(), children[i]) != title) continue;
        info.id = children[i];
        info.width = attributes.width;
        info.height = attributes.height;
        info.viewable = true;
        info.pid = Pid(display.get(), children[i]);
    }
    if (children != nullptr) XFree(children);
    return info;
}

bool CloseXWindow(unsigned long id) {
    DisplayPtr display(XOpenDisplay(nullptr));
    if (display == nullptr) return false;
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = id;
    event.xclient.message_type = XInternAtom(display.get(), "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] =
        static_cast<long>(XInternAtom(display.get(), "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    const Status sent = XSendEvent(display.get(), id, False, NoEventMask, &event);
    XSync(display.get(), False);
    return sent != 0;
}

bool SnapshotXWindow(unsigned long id, const std::string& pngPath) {
    // import, finding no window of that id, waits for one to be picked with the mouse, without
    // end: a window that is not there is refused, and one that goes while import reads it
    // costs at most the bound.
    if (!XWindowExists(id)) return false;
    char command[1024];
    std::snprintf(command, sizeof command, "timeout -k 2 10 import -window 0x%lx '%s' 2>/dev/null",
                  id, pngPath.c_str());
    return std::system(command) == 0;
}

}  // namespace kuv_test
