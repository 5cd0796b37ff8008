/*
 * Creates the windows that tests act on, and reads back what they received and what was drawn. The
 * frame and pane makers share PaintedProc, which appends each message to one Inbox and paints with
 * a colour kept in the window's user data. MakeControl makes a plain window and then calls the GTK
 * driver directly to attach a native control, so DestroyControl has to undo both halves. Pictures
 * are checked through PNG files, which PixelAt and DistinctColours load afresh on each call.
 * Nothing here empties Inbox, so old entries stay until a test clears them.
 */
#include "test_windows.h"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstring>
#include <set>

#include "kuvgtk/gtk_backend.h"

namespace kuvgtk::testing {
namespace {

constexpr char kFrameClass[] = "KuvGtkTestFrame";
constexpr char kPaneClass[] = "KuvGtkTestPane";
constexpr char kPlainClass[] = "KuvGtkTestPlain";

// Made on first use and kept for the rest of the program; callers select it but must not delete
// it.
HFONT TestFont() {
    static HFONT font = [] {
        LOGFONT lf{};
        // A negative height asks for characters 14 pixels high, not a line cell of 14.
        lf.lfHeight = -14;
        lf.lfWeight = FW_BOLD;
        std::strcpy(lf.lfFaceName, "DejaVu Sans");
        return CreateFontIndirect(&lf);
    }();
    return font;
}

LRESULT PaintedProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    MSG record{};
    record.hwnd = hwnd;
    record.message = msg;
    record.wParam = wParam;
    record.lParam = lParam;
    // Recorded before any handling, so messages that fall through to UserDefWindowProc count too.
    // A pointer in lParam is kept only as a number and may be stale when a test reads it.
    Inbox().messages.push_back(record);
    if (msg == WM_COMMAND) Inbox().notifications.push_back(HIWORD(wParam));
    if (msg == WM_NOTIFY && lParam != 0) {
        const auto* header = reinterpret_cast<const NMHDR*>(lParam);
        Inbox().notifications.push_back(header->code);
        if (header->code == TCN_SELCHANGING) return Inbox().refuseTabChange;
        return 0;
    }
    if (msg == WM_PAINT) {
        PAINTSTRUCT ps;
        HDC hdc = BeginPaint(hwnd, &ps);
        RECT client;
        GetClientRect(hwnd, &client);
        // The makers store the colour only after CreateWindowEx returns, so a paint during
        // creation would not see it yet.
        const auto fill = static_cast<COLORREF>(GetWindowLongPtr(hwnd, GWLP_USERDATA));
        HBRUSH brush = CreateSolidBrush(fill);
        FillRect(hdc, &client, brush);
        DeleteObject(brush);
        HGDIOBJ old = SelectObject(hdc, TestFont());
        SetBkMode(hdc, TRANSPARENT);
        SetTextColor(hdc, RGB(0, 0, 0));
        char text[128] = {};
        GetWindowText(hwnd, text, sizeof text);
        RECT line = client;
        line.left += 8;
        line.top += 6;
        DrawText(hdc, text, -1, &line, DT_LEFT | DT_TOP | DT_SINGLELINE);
        // The shared font must not stay selected once the paint ends.
        SelectObject(hdc, old);
        EndPaint(hwnd, &ps);
        return 0;
    }
    return UserDefWindowProc(hwnd, msg, wParam, lParam);
}

void RegisterClasses() {
    // Every maker calls this, and registering a class name a second time would fail.
    static bool done = false;
    if (done) return;
    done = true;
    WNDCLASSEX wc{};
    wc.lpfnWndProc = PaintedProc;
    wc.lpszClassName = kFrameClass;
    RegisterClassEx(&wc);
    wc.lpszClassName = kPaneClass;
    RegisterClassEx(&wc);
    WNDCLASS plain{};
    // Messages to a plain window bypass PaintedProc, so Inbox shows only what its control sends to
    // a recording parent.
    plain.lpfnWndProc = DefWindowProc;
    plain.lpszClassName = kPlainClass;
    RegisterClass(&plain);
}

}  // namespace

int Received::Count(UINT message) const {
    int n = 0;
    for (const MSG& m : messages) n += m.message == message ? 1 : 0;
    return n;
}

Received& Inbox() {
    static Received inbox;
    return inbox;
}

HWND MakeFrame(const char* title, const RECT& rect, COLORREF fill) {
    RegisterClasses();
    // The rectangle holds edges, while the call wants a size: RECT{30, 30, 490, 330} gives 460 by
    // 300.
    HWND hwnd = CreateWindowEx(0, kFrameClass, title, WS_OVERLAPPEDWINDOW, rect.left, rect.top,
                               rect.right - rect.left, rect.bottom - rect.top, nullptr, 0, nullptr,
                               nullptr);
    if (hwnd != nullptr) SetWindowLongPtr(hwnd, GWLP_USERDATA, static_cast<LONG_PTR>(fill));
    return hwnd;
}

HWND MakePane(HWND parent, const char* text, const RECT& rect, COLORREF fill) {
    RegisterClasses();
    HWND hwnd =
        CreateWindowEx(0, kPaneClass, text, WS_CHILD, rect.left, rect.top, rect.right - rect.left,
                       rect.bottom - rect.top, parent, 0, nullptr, nullptr);
    if (hwnd != nullptr) SetWindowLongPtr(hwnd, GWLP_USERDATA, static_cast<LONG_PTR>(fill));
    return hwnd;
}

HWND MakeControl(HWND parent, afx::NativeKind kind, const RECT& rect, DWORD style,
                 const afx::ControlState& state) {
    RegisterClasses();
    HWND hwnd =
        CreateWindowEx(0, kPlainClass, "", WS_CHILD | style, rect.left, rect.top,
                       rect.right - rect.left, rect.bottom - rect.top, parent, 0, nullptr, nullptr);
    if (hwnd == nullptr) return nullptr;
    afx::NativeWindowInit init;
    init.kind = kind;
    init.parent = parent;
    init.style = WS_CHILD | style;
    init.rect = rect;
    const afx::UserDriver& driver = GtkUserDriver();
    // The native object must exist before it can take the state, and it is shown last, already
    // filled in.
    driver.CreateWindow(hwnd, init);
    driver.UpdateControl(hwnd, state);
    driver.ShowWindow(hwnd, true, false);
    return hwnd;
}

void DestroyControl(HWND hwnd) {
    // The driver finds its object by the handle, so it goes first, while the window still exists.
    GtkUserDriver().DestroyWindow(hwnd);
    DestroyWindow(hwnd);
}

COLORREF PixelAt(const std::string& png, int x, int y) {
    GdkPixbuf* pixbuf = gdk_pixbuf_new_from_file(png.c_str(), nullptr);
    if (pixbuf == nullptr) return CLR_NONE;
    COLORREF colour = CLR_NONE;
    if (x >= 0 && y >= 0 && x < gdk_pixbuf_get_width(pixbuf) && y < gdk_pixbuf_get_height(pixbuf)) {
        // Rows may be padded, so the offset uses the rowstride: with a rowstride of 32 and 3
        // channels, pixel (4, 2) starts at byte 2 * 32 + 4 * 3 = 76.
        const guchar* p = gdk_pixbuf_get_pixels(pixbuf) + y * gdk_pixbuf_get_rowstride(pixbuf) +
                          x * gdk_pixbuf_get_n_channels(pixbuf);
        colour = RGB(p[0], p[1], p[2]);
    }
    g_object_unref(pixbuf);
    return colour;
}

int DistinctColours(const std::string& png, const RECT& area) {
    GdkPixbuf* pixbuf = gdk_pixbuf_new_from_file(png.c_str(), nullptr);
    if (pixbuf == nullptr) return 0;
    std::set<COLORREF> colours;
    const int w = gdk_pixbuf_get_width(pixbuf);
    const int h = gdk_pixbuf_get_height(pixbuf);
    // The area is cut to the picture, with right and bottom excluded; one that lies wholly outside
    // gives 0, as an unreadable file does.
    for (int y = std::max<int>(0, area.top); y < std::min<int>(h, area.bottom); ++y) {
        for (int x = std::max<int>(0, area.left); x < std::min<int>(w, area.right); ++x) {
            const guchar* p = gdk_pixbuf_get_pixels(pixbuf) + y * gdk_pixbuf_get_rowstride(pixbuf) +
                              x * gdk_pixbuf_get_n_channels(pixbuf);
            colours.insert(RGB(p[0], p[1], p[2]));
        }
    }
    g_object_unref(pixbuf);
    return static_cast<int>(colours.size());
}

}  // namespace kuvgtk::testing
