// The native side of each window: its GTK widget, the container its children
// go into and the state that keeps signals from echoing the framework's own
// changes back.
#pragma once

#include <gtk/gtk.h>

#include <string>
#include <vector>

#include "afx/driver.h"

namespace gtkdesktop {

struct Native {
    HWND hwnd = nullptr;
    afx::NativeKind kind = afx::NativeKind::None;
    GtkWidget* widget = nullptr;     // what the parent holds (a GtkWindow for top levels)
    GtkWidget* container = nullptr;  // a GtkFixed the children go into
    GtkWidget* control = nullptr;    // the native control (entry, scale, notebook, web view...)
    GtkWidget* paint = nullptr;      // the widget whose drawing the framework does
    GtkCssProvider* css = nullptr;
    int updating = 0;                // > 0 while the framework changes the control
    std::vector<std::string> items;  // combo and tab items shown now
    afx::BrowserEvents* browser = nullptr;
    RECT rect{};
};

Native* FindNative(HWND hwnd);
Native& AddNative(HWND hwnd);
void RemoveNative(HWND hwnd);

// Driver entries, one area per file.
void CreateWindow(HWND hwnd, const afx::NativeWindowInit& init);
void DestroyWindow(HWND hwnd);
void ShowWindow(HWND hwnd, bool visible, bool activate);
void MoveWindow(HWND hwnd, const RECT& rect);
void RaiseWindow(HWND hwnd, bool topmost);
void SetWindowText(HWND hwnd, const char* text);
void EnableWindow(HWND hwnd, bool enabled);
void SetFocus(HWND hwnd);
void SetForeground(HWND hwnd);
void Invalidate(HWND hwnd, const RECT* rect);
void UpdateNow(HWND hwnd);
void BeginMoveDrag(HWND hwnd, POINT pt);
void SetFont(HWND hwnd, const afx::FontDesc& font);
void UpdateControl(HWND hwnd, const afx::ControlState& state);
afx::FontMetrics GetFontMetrics(const afx::FontDesc& font);
int MeasureText(const afx::FontDesc& font, std::string_view text);
RECT GetScreenRect();
void Beep(UINT type);
std::unique_ptr<win::MessagePump> CreatePump();
bool BrowserAttach(HWND hwnd, afx::BrowserEvents* events);
bool BrowserNavigate(HWND hwnd, const char* url);
std::string BrowserLocation(HWND hwnd);
bool BrowserTranslateKey(HWND hwnd, const MSG& msg);
bool NotifyIcon(DWORD operation, const afx::NotifyIconRecord& record);

// Helpers shared by the files.
GtkWidget* MakeControl(Native& native, const afx::NativeWindowInit& init);
void ConnectPaneSignals(Native& native);
PangoFontDescription* FontDescription(const afx::FontDesc& font);
GdkPixbuf* PixbufFor(const afx::IconImage& image, int width, int height);
std::unique_ptr<afx::DrawSurface> MakeCairoSurface(cairo_t* cr);
void ApplyCssFont(Native& native, const afx::FontDesc& font);
void DestroyBrowser(Native& native);
void DropNotifyIcons(HWND hwnd);

}  // namespace gtkdesktop
