// The desktop backend seam: one table of driver functions that a backend fills.
//
// The framework keeps the whole model of every window itself (geometry,
// visibility, enabled state, text, focus, control contents) and tells the
// driver what changed; the driver mirrors it on a real display, or, in the
// headless driver, keeps nothing and measures text with fixed metrics. What the
// user does on the display comes back through afx/backend.h.
//
// A backend installs its table with AfxSetUserDriver before the first window is
// made. Entries it leaves null take the headless driver's, so a backend can be
// built up one area at a time. Every entry is called on the window's thread.
//
// Coordinates: a top-level window's rectangle is in screen coordinates, a
// child's in its parent's client coordinates; windows have no non-client area
// (a desktop's decorations lie outside the rectangle), so window and client
// sizes are equal.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "afx/gdi.h"
#include "win/pump.h"
#include "win/window.h"

namespace afx {

// What kind of native object stands for a window.
enum class NativeKind {
    None,       // no native object (message-only windows, windows before their kind is known)
    TopLevel,   // a top-level window: frame, dialog, message box
    Pane,       // a child that the framework paints and that receives the mouse
    Edit,       // a single- or multi-line text field
    ComboList,  // a drop-down list
    Trackbar,   // a horizontal slider
    Progress,   // a progress bar
    Tab,        // a tab strip; the pages are child windows placed over it
    Browser,    // the web view of a browser control
};

struct NativeWindowInit {
    NativeKind kind = NativeKind::None;
    HWND parent = nullptr;  // the parent of a child; the owner of a top-level window
    DWORD style = 0;
    DWORD exStyle = 0;
    RECT rect{};
    std::string text;
};

// A font as the framework resolves a LOGFONT: face, character height in pixels.
struct FontDesc {
    std::string face;
    int pixelHeight = 12;
    int weight = FW_NORMAL;
    bool italic = false;
    bool underline = false;
};

struct FontMetrics {
    int height = 0;  // line height: ascent + descent
    int ascent = 0;
    int descent = 0;
    int internalLeading = 0;
    int aveCharWidth = 0;
    int maxCharWidth = 0;
};

// What a native control shows; the framework pushes the whole state after each
// change. Fields that a kind does not use stay at their defaults.
struct ControlState {
    std::string text;        // Edit
    bool multiLine = false;  // Edit
    bool readOnly = false;   // Edit
    bool password = false;   // Edit
    int selStart = 0;        // Edit: caret or selection
    int selEnd = 0;
    std::vector<std::string> items;  // ComboList, Tab
    int selection = -1;              // ComboList, Tab
    int rangeMin = 0;                // Trackbar, Progress
    int rangeMax = 100;
    int position = 0;
};

// One icon image: a PNG file's bytes and the size to show it at.
struct IconImage {
    std::string png;
    int width = 0;
    int height = 0;
};

// How an image is put onto a surface.
struct ImageDraw {
    int x = 0;
    int y = 0;
    int cx = 0;  // the size to draw at (the image is scaled to it)
    int cy = 0;
    COLORREF blendColour = CLR_NONE;  // with blendPercent: mixed into the image
    int blendPercent = 0;
};

// Where a painting goes. Coordinates are the window's client coordinates.
class DrawSurface {
public:
    virtual ~DrawSurface() = default;
    virtual void FillRect(const RECT& rect, COLORREF colour) = 0;
    virtual void Line(POINT from, POINT to, COLORREF colour, bool dotted) = 0;
    // One line of text whose line box starts at (x, y) (top left).
    virtual void Text(int x, int y, std::string_view text, const FontDesc& font,
                      COLORREF colour) = 0;
    virtual void Image(const IconImage& image, const ImageDraw& how) = 0;
    // Limits later output to rect (nullptr: no limit beyond the window).
    virtual void Clip(const RECT* rect) = 0;
};

// What a web view reports to its owner, on the window's thread.
class BrowserEvents {
public:
    virtual ~BrowserEvents() = default;
    // Before every navigation of the main frame or a subframe; true cancels it.
    virtual bool BeforeNavigate(const std::string& url, bool mainFrame) = 0;
    // The main frame's document finished loading.
    virtual void DocumentComplete(const std::string& url) = 0;
};

struct NotifyIconRecord {
    HWND hwnd = nullptr;
    UINT id = 0;
    UINT callbackMessage = 0;
    HICON icon = nullptr;
    std::string tip;
};

struct UserDriver {
    // Windows.
    void (*CreateWindow)(HWND hwnd, const NativeWindowInit& init);
    void (*DestroyWindow)(HWND hwnd);
    void (*ShowWindow)(HWND hwnd, bool visible, bool activate);
    void (*MoveWindow)(HWND hwnd, const RECT& rect);
    // Raises the window among its siblings; topmost for top-level windows.
    void (*RaiseWindow)(HWND hwnd, bool topmost);
    void (*SetWindowText)(HWND hwnd, const char* text);
    void (*EnableWindow)(HWND hwnd, bool enabled);
    void (*SetFocus)(HWND hwnd);
    void (*SetForeground)(HWND hwnd);
    // Asks for a repaint of rect (nullptr: all); the driver calls
    // afx::backend::PaintWindow later. The headless driver does nothing: the
    // framework paints pending windows itself on UpdateWindow.
    void (*Invalidate)(HWND hwnd, const RECT* rect);
    // Paints what is invalid in the window now (UpdateWindow), through
    // afx::backend::PaintWindow. The headless driver paints onto no surface.
    void (*UpdateNow)(HWND hwnd);
    // Lets the user move a top-level window by dragging from screen point pt.
    void (*BeginMoveDrag)(HWND hwnd, POINT pt);
    void (*SetFont)(HWND hwnd, const FontDesc& font);
    void (*UpdateControl)(HWND hwnd, const ControlState& state);

    // Text and screen.
    FontMetrics (*GetFontMetrics)(const FontDesc& font);
    int (*MeasureText)(const FontDesc& font, std::string_view text);  // advance width
    RECT (*GetScreenRect)();
    void (*Beep)(UINT type);

    // The message pump of the UI thread (nullptr: the headless pump).
    std::unique_ptr<win::MessagePump> (*CreatePump)();

    // The web view of a window made with kind Browser.
    bool (*BrowserAttach)(HWND hwnd, BrowserEvents* events);
    bool (*BrowserNavigate)(HWND hwnd, const char* url);
    std::string (*BrowserLocation)(HWND hwnd);
    bool (*BrowserTranslateKey)(HWND hwnd, const MSG& msg);

    // The notification-area icon: add, modify, delete (NIM_*).
    bool (*NotifyIcon)(DWORD operation, const NotifyIconRecord& record);

    // The window's styles changed after it was made (ModifyStyle, ModifyStyleEx).
    void (*SetStyle)(HWND hwnd, DWORD style, DWORD exStyle);

    // Keys as afx::backend::KeyInput posts them. The character a key-down gives
    // (0: none), for TranslateMessage.
    UINT (*KeyCharacter)(WPARAM vk, LPARAM keyData);
    // A key message (WM_KEYDOWN, WM_KEYUP, WM_SYSKEYDOWN, WM_SYSKEYUP) reached
    // the default procedure of a window with a native object: its native
    // control gets the key now.
    void (*DeliverKey)(HWND hwnd, UINT message, WPARAM vk, LPARAM keyData);
};

// The image of an icon (for a backend that shows icons itself, such as the tray).
bool IconImageOf(HICON icon, IconImage* image);

// The headless driver's table: every entry filled.
const UserDriver& HeadlessUserDriver();

// Installs a backend's table; null entries take the headless ones. nullptr
// goes back to the headless driver.
void AfxSetUserDriver(const UserDriver* driver);
const UserDriver& AfxUserDriver();

// The headless driver's metrics: a character is pixelHeight / 2 wide (at least
// 1; bold adds 1), a line is pixelHeight high with ascent 4/5 of it.
FontMetrics HeadlessFontMetrics(const FontDesc& font);
int HeadlessMeasureText(const FontDesc& font, std::string_view text);

}  // namespace afx
