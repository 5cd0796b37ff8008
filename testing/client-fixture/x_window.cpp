// Looking at and closing the client's window on the X server (DISPLAY), as a
// desktop would.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "testing/client_fixture.h"

namespace kuv_test {
namespace {

// unique_ptr calls this only for a non-null pointer, so a failed XOpenDisplay needs no special
// care.
struct DisplayCloser {
    void operator()(Display* display) const { XCloseDisplay(display); }
};
using DisplayPtr = std::unique_ptr<Display, DisplayCloser>;

// Xlib ignores the value returned; what counts is that returning lets the program go on.
int IgnoreError(Display*, XErrorEvent*) {
    return 0;
}

// Other programs' windows may go at any moment, also between the query of
// the window tree and the reads of a window's attributes. The X error that
// follows a read of a window that has gone is passed over while this lives
// (Xlib's own handler would end the test's process); the read then fails.
class PassOverXErrors {
public:
    // The handler belongs to the whole process, not to one display, so the previous one is kept
    // and put back.
    explicit PassOverXErrors(Display* display)
        : display_(display), previous_(XSetErrorHandler(IgnoreError)) {}
    ~PassOverXErrors() {
        // Errors arrive later than the requests that caused them. The sync collects those still
        // under way while IgnoreError is in place. It needs an open connection, so the object must
        // be declared after the DisplayPtr, to be destroyed before it.
        XSync(display_, False);
        XSetErrorHandler(previous_);
    }
    PassOverXErrors(const PassOverXErrors&) = delete;
    PassOverXErrors& operator=(const PassOverXErrors&) = delete;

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
    // The length counts 32-bit units, so 1024 reads at most 4096 bytes of title. A property of
    // another type yields a count of 0, which leaves the title empty and leads to the older
    // WM_NAME below.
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
        // Xlib delivers format 32 items as an array of long, even where long has 64 bits, so the
        // value is read through long* and then narrowed.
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
    const PassOverXErrors passOver(display.get());
    XWindowAttributes attributes{};
    return XGetWindowAttributes(display.get(), id, &attributes) != 0;
}

}  // namespace

std::vector<XWindowInfo> FindXWindows(const std::string& title) {
    std::vector<XWindowInfo> found;
    DisplayPtr display(XOpenDisplay(nullptr));
    if (display == nullptr) return found;
    const PassOverXErrors passOver(display.get());
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    // Lists only the root's direct children, from the bottom of the stacking order to the top.
    // Callers that take the first match therefore get the lowest window with that title.
    if (XQueryTree(display.get(), DefaultRootWindow(display.get()), &root, &parent, &children,
                   &count) == 0) {
        return found;
    }
    for (unsigned int i = 0; i < count; ++i) {
        XWindowAttributes attributes{};
        // The window may have gone since the tree was read; it is skipped and the search goes on.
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
    // The list belongs to the caller and is null when the root has no children.
    if (children != nullptr) XFree(children);
    return found;
}

XWindowInfo FindXWindow(const std::string& title) {
    const std::vector<XWindowInfo> found = FindXWindows(title);
    return found.empty() ? XWindowInfo{} : found.front();
}

bool CloseXWindow(unsigned long id) {
    DisplayPtr display(XOpenDisplay(nullptr));
    if (display == nullptr) return false;
    const PassOverXErrors passOver(display.get());
    XEvent event{};
    event.xclient.type = ClientMessage;
    // A WM_PROTOCOLS message carries the protocol's atom in the first long and a time in the
    // second. It only asks: the program decides whether to close.
    event.xclient.window = id;
    event.xclient.message_type = XInternAtom(display.get(), "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] =
        static_cast<long>(XInternAtom(display.get(), "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    // With an empty event mask the server sends the event to the client that created the window.
    const Status sent = XSendEvent(display.get(), id, False, NoEventMask, &event);
    // Pushes the event out and waits until the server has handled it, before the connection
    // closes. The status returned tells only that the event could be sent, not that the window
    // closed.
    XSync(display.get(), False);
    return sent != 0;
}

bool SnapshotXWindow(unsigned long id, const std::string& pngPath) {
    // import, finding no window of that id, waits for one to be picked with
    // the mouse, and waits for ever when the window goes while it reads it (a
    // dialog that closes by itself): a window that is not there is refused,
    // one that goes costs at most the bound.
    if (!XWindowExists(id)) return false;
    char window[32];
    // import takes a window id in hexadecimal: 41943043 becomes 0x2800003.
    std::snprintf(window, sizeof window, "0x%lx", id);
    PeerProcess import({"/usr/bin/import", "-window", window, pngPath}, "/dev/null");
    return import.Wait(std::chrono::seconds(15)) == 0;
}

namespace {

struct ImageDeleter {
    void operator()(XImage* image) const { XDestroyImage(image); }
};

// The shift of a channel's mask (its lowest set bit) and its width.
void MaskShape(unsigned long mask, int* shift, int* bits) {
    *shift = 0;
    *bits = 0;
    // Without this return the next loop would never end, as a zero mask has no set bit to stop at.
    if (mask == 0) return;
    while ((mask & 1) == 0) {
        mask >>= 1;
        ++*shift;
    }
    // Counts the run of set bits: 0xF800 has shift 11 and 5 bits, 0xFF00 has shift 8 and 8 bits.
    while ((mask & 1) != 0) {
        mask >>= 1;
        ++*bits;
    }
}

int Channel(unsigned long pixel, unsigned long mask) {
    int shift = 0;
    int bits = 0;
    MaskShape(mask, &shift, &bits);
    if (bits == 0) return 0;
    const unsigned long value = (pixel & mask) >> shift;
    // Stretches the channel to 0..255 whatever its width, so it compares with an 8-bit colour.
    // With mask 0xF800, pixel 0x8000 gives 16, and 16 * 255 / 31 = 131.
    return static_cast<int>(value * 255 / ((1ul << bits) - 1));
}

}  // namespace

// Takes one image of the area cut to the window, then scans it row by row and stops at the first
// match. `at` is written only when the result is true.
bool FindColourInXWindow(unsigned long id, unsigned int rgb, const WindowArea& area,
                         WindowPoint* at, int tolerance) {
    DisplayPtr display(XOpenDisplay(nullptr));
    if (display == nullptr || at == nullptr) return false;
    XWindowAttributes attributes{};
    if (XGetWindowAttributes(display.get(), id, &attributes) == 0 ||
        attributes.map_state != IsViewable || attributes.visual == nullptr) {
        return false;
    }
    // XGetImage fails for a rectangle that reaches outside the window, hence the cut: the default
    // area on a 400 x 300 window becomes 0..400 by 0..300, right and bottom excluded.
    const int left = std::max(area.left, 0);
    const int top = std::max(area.top, 0);
    const int right = std::min(area.right, attributes.width);
    const int bottom = std::min(area.bottom, attributes.height);
    if (left >= right || top >= bottom) return false;
    std::unique_ptr<XImage, ImageDeleter> image(
        XGetImage(display.get(), id, left, top, static_cast<unsigned>(right - left),
                  static_cast<unsigned>(bottom - top), AllPlanes, ZPixmap));
    if (image == nullptr) return false;
    const Visual& visual = *attributes.visual;
    const int red = static_cast<int>((rgb >> 16) & 0xFF);
    const int green = static_cast<int>((rgb >> 8) & 0xFF);
    const int blue = static_cast<int>(rgb & 0xFF);
    const auto matches = [&](int x, int y) {
        // x and y are window coordinates, while the image starts at (left, top).
        const unsigned long pixel = XGetPixel(image.get(), x - left, y - top);
        return std::abs(Channel(pixel, visual.red_mask) - red) <= tolerance &&
               std::abs(Channel(pixel, visual.green_mask) - green) <= tolerance &&
               std::abs(Channel(pixel, visual.blue_mask) - blue) <= tolerance;
    };
    constexpr int kLineRows = 12;
    for (int y = top; y < bottom; ++y) {
        for (int x = left; x < right; ++x) {
            if (!matches(x, y)) continue;
            int first = x;
            // Looks for a pixel further left in this row and the next 11, inside the area. Each
            // find narrows the columns still searched. A match at (40, 10) with another at column
            // 33 of row 14 gives (33, 10): the column may come from a lower row, the row stays
            // that of the first match.
            for (int row = y; row < std::min(bottom, y + kLineRows); ++row) {
                for (int column = left; column < first; ++column) {
                    if (matches(column, row)) {
                        first = column;
                        break;
                    }
                }
            }
            *at = WindowPoint{first, y};
            return true;
        }
    }
    return false;
}

}  // namespace kuv_test
