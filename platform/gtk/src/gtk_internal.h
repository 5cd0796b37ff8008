// Private state of the GTK backend: the native objects that stand for each
// window, text handling with pango, and the parts of the driver table that
// live in separate files. Everything here belongs to the UI thread.
#pragma once

#include <gtk/gtk.h>

#include <memory>
#include <string>
#include <string_view>

#include "afx/driver.h"

typedef struct _WebKitWebView WebKitWebView;

namespace kuvgtk::detail {

// The native objects of one window.
//
// Every window has a box: a GtkLayout that holds the window's child windows at
// their places. Top-level windows put their box into a GtkWindow; children put
// it into the parent's box. Framework-painted windows (top-level and panes)
// draw their box from a backing surface that the framework paints through
// afx::backend::PaintWindow; controls and the web view fill their box.
struct NativeWindow {
    HWND hwnd = nullptr;
    afx::NativeKind kind = afx::NativeKind::None;
    HWND parent = nullptr;
    GtkWidget* top = nullptr;       // the GtkWindow of a top-level window
    GtkWidget* box = nullptr;       // the window's area (a reference is held)
    GtkWidget* control = nullptr;   // the native control filling the box
    GtkWidget* textView = nullptr;  // a multi-line edit's text view (control is its scroller)
    RECT rect{};
    bool visible = false;
    bool enabled = true;

    // Painting of framework-painted windows.
    cairo_surface_t* backing = nullptr;
    bool dirty = false;
    RECT dirtyRect{};

    // Controls: what the framework last pushed; updating > 0 while the
    // backend changes the widget itself, so its signals are not reported back.
    afx::ControlState state;
    bool hasState = false;
    int updating = 0;
    GtkCssProvider* fontCss = nullptr;

    // Top-level geometry requested from the desktop and not yet confirmed.
    bool moveRequested = false;
    RECT requestedRect{};
    gint64 requestedAtUs = 0;

    // The web view.
    afx::BrowserEvents* events = nullptr;
    bool loadFailed = false;
};

// The record of a live window, or nullptr.
NativeWindow* Lookup(HWND hwnd);
// The same, kept alive while a caller calls into the framework, which may
// destroy the window meanwhile.
std::shared_ptr<NativeWindow> Hold(HWND hwnd);
// The user data that signal handlers get: the window handle, never a pointer
// into the record, so a handler of a destroyed window finds nothing.
inline gpointer HandleData(HWND hwnd) {
    return static_cast<gpointer>(hwnd);
}
inline HWND HandleOf(gpointer data) {
    return static_cast<HWND>(data);
}

// Text.
std::string ToUtf8(std::string_view text);
PangoLayout* MakeLayout(const afx::FontDesc& font, std::string_view text);
std::string FontCss(const afx::FontDesc& font);
afx::FontMetrics FontMetricsFor(const afx::FontDesc& font);
int MeasureTextWidth(const afx::FontDesc& font, std::string_view text);

// Colours.
inline void SetSource(cairo_t* cr, COLORREF colour, double alpha = 1.0) {
    cairo_set_source_rgba(cr, GetRValue(colour) / 255.0, GetGValue(colour) / 255.0,
                          GetBValue(colour) / 255.0, alpha);
}

// Paints the dirty part of a framework-painted window onto its backing surface.
void PaintPending(NativeWindow& window);

// Controls (controls.cpp).
GtkWidget* CreateControl(NativeWindow& window, const afx::NativeWindowInit& init);
void UpdateControl(NativeWindow& window, const afx::ControlState& state);
void ApplyFont(NativeWindow& window, const afx::FontDesc& font);

// The web view (browser.cpp).
GtkWidget* CreateBrowser(NativeWindow& window);
void DestroyBrowser(NativeWindow& window);
bool BrowserAttach(HWND hwnd, afx::BrowserEvents* events);
bool BrowserNavigate(HWND hwnd, const char* url);
std::string BrowserLocation(HWND hwnd);
bool BrowserTranslateKey(HWND hwnd, const MSG& msg);

// The notification area (tray.cpp).
bool NotifyIcon(DWORD operation, const afx::NotifyIconRecord& record);
// The status icon of (hwnd, id), or nullptr (for tests).
GObject* StatusIconOf(HWND hwnd, UINT id);

// The driver entries of windows.cpp (Native + the entry's name).
void NativeCreateWindow(HWND hwnd, const afx::NativeWindowInit& init);
void NativeDestroyWindow(HWND hwnd);
void NativeShowWindow(HWND hwnd, bool visible, bool activate);
void NativeMoveWindow(HWND hwnd, const RECT& rect);
void NativeRaiseWindow(HWND hwnd, bool topmost);
void NativeSetWindowText(HWND hwnd, const char* text);
void NativeEnableWindow(HWND hwnd, bool enabled);
void NativeSetFocus(HWND hwnd);
void NativeSetForeground(HWND hwnd);
void NativeInvalidate(HWND hwnd, const RECT* rect);
void NativeUpdateNow(HWND hwnd);
void NativeBeginMoveDrag(HWND hwnd, POINT pt);
void NativeSetFont(HWND hwnd, const afx::FontDesc& font);
void NativeSetStyle(HWND hwnd, DWORD style, DWORD exStyle);
void UpdateControlEntry(HWND hwnd, const afx::ControlState& state);

// Keys (keys.cpp): the virtual key of a GDK key value (0: none); the
// toplevel's key handler, which posts every key to the framework's queue; a key
// message given to the native widget of hwnd (true when the widget used it).
UINT VirtualKeyOf(guint keyval);
gboolean OnKey(GtkWidget* widget, GdkEventKey* event, gpointer data);
bool SendKeyToWidget(HWND hwnd, UINT message, LPARAM keyData);
void NativeDeliverKey(HWND hwnd, UINT message, WPARAM vk, LPARAM keyData);
UINT NativeKeyCharacter(WPARAM vk, LPARAM keyData);

}  // namespace kuvgtk::detail
