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

// Windows come and go while a test looks at them: a request about one that has
// just gone fails (its call reports the failure) instead of ending the test
// program, as Xlib's own handler would.
int IgnoreError(Display*, XErrorEvent*) {
    return 0;
}

DisplayPtr OpenDisplay() {
    XSetErrorHandler(&IgnoreError);
    return DisplayPtr(XOpenDisplay(nullptr));
}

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

}  // namespace

std::vector<XWindowInfo> FindXWindows(const std::string& title) {
    std::vector<XWindowInfo> found;
    DisplayPtr display(OpenDisplay());
    if (display == nullptr) return found;
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(display.get(), DefaultRootWindow(display.get()), &root, &parent, &children,
                   &count) == 0) {
        return found;
    }
    for (unsigned int i = 0; i < count; ++i) {
        XWindowAttributes attributes{};
        if (XGetWindowAttributes(display.get(), children[i], &attributes) == 0) continue;
        if (attributes.map_state != IsViewable) continue;
        if (Title(display.get(), children[i]) != title) continue;
        XWindowInfo info;
        info.id = children[i];
        info.width = attributes.width;
        info.height = attributes.height;
        info.viewable = true;
        info.pid = Pid(display.get(), children[i]);
        found.push_back(info);
    }
    if (children != nullptr) XFree(children);
    return found;
}

XWindowInfo FindXWindow(const std::string& title) {
    const std::vector<XWindowInfo> found = FindXWindows(title);
    return found.empty() ? XWindowInfo{} : found.front();
}

bool CloseXWindow(unsigned long id) {
    DisplayPtr display(OpenDisplay());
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
    // import waits for ever when the window goes away while it reads it (a
    // dialog that closes by itself), so it gets a bound.
    char window[32];
    std::snprintf(window, sizeof window, "0x%lx", id);
    PeerProcess import({"/usr/bin/import", "-window", window, pngPath}, "/dev/null");
    return import.Wait(std::chrono::seconds(15)) == 0;
}

}  // namespace kuv_test
