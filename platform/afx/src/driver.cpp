// The driver table and the headless driver.
#include "afx/driver.h"

#include <algorithm>
#include <mutex>

#include "afx/backend.h"
#include "afx/headless.h"
#include "afx/user.h"
#include "user_internal.h"
#include "win/keyboard.h"

namespace afx {
namespace {

// Held by the recording functions and by ResetHeadlessState while they change the shared desktop
// record.
std::mutex g_headlessLock;

HeadlessDesktop& Desktop() {
    // Allocated once and not deleted, so code that runs late in process exit can still use it.
    static auto* desktop = new HeadlessDesktop;
    return *desktop;
}

void NoCreate(HWND, const NativeWindowInit&) {}
// Fills three slots of the table below, since they share this signature and need no action without
// a native window.
void NoHwnd(HWND) {}
void NoShow(HWND, bool, bool) {}
void NoMove(HWND, const RECT&) {}
void NoRaise(HWND, bool) {}
void NoText(HWND, const char*) {}
void NoEnable(HWND, bool) {}
void NoInvalidate(HWND, const RECT*) {}
void RecordMoveDrag(HWND hwnd, POINT) {
    std::lock_guard lock(g_headlessLock);
    Desktop().moveDrags.push_back(hwnd);
}
void NoFont(HWND, const FontDesc&) {}
void NoControl(HWND, const ControlState&) {}
// A fixed screen size makes layout results the same on every machine.
RECT HeadlessScreen() {
    return RECT{0, 0, 1024, 768};
}
void RecordBeep(UINT type) {
    std::lock_guard lock(g_headlessLock);
    Desktop().beeps.push_back(type);
}
std::unique_ptr<win::MessagePump> HeadlessPump() {
    return nullptr;
}
bool NoBrowser(HWND, BrowserEvents*) {
    return false;
}
bool NoNavigate(HWND, const char*) {
    return false;
}
std::string NoLocation(HWND) {
    return {};
}
bool NoKey(HWND, const MSG&) {
    return false;
}
void NoStyle(HWND, DWORD, DWORD) {}
// Letters (upper case with Shift or Caps Lock), digits, the space and the keys
// that make control characters; nothing while Control or Alt is held.
UINT HeadlessKeyCharacter(WPARAM vk, LPARAM keyData) {
    const backend::KeyStroke stroke = backend::KeyStrokeOf(vk, keyData);
    if (stroke.control || stroke.alt) return 0;
    if (vk >= 'A' && vk <= 'Z') {
        // Shift and Caps Lock cancel each other. For the A key (65), neither gives 65 - 65 + 97 =
        // 97, 'a'; one of them gives 'A'; both give 'a' again.
        return stroke.shift != stroke.capsLock ? static_cast<UINT>(vk)
                                               : static_cast<UINT>(vk - 'A' + 'a');
    }
    // These virtual key codes equal their character codes, so they pass through unchanged. Shift
    // is not looked at here: Shift with 1 still gives '1'.
    if ((vk >= '0' && vk <= '9') || vk == VK_SPACE || vk == VK_RETURN || vk == VK_ESCAPE ||
        vk == VK_BACK || vk == VK_TAB) {
        return static_cast<UINT>(vk);
    }
    return 0;
}
void NoDeliverKey(HWND, UINT, WPARAM, LPARAM) {}
// An icon is identified by its window and id together. Adding one that exists, or changing or
// deleting one that does not, returns false and leaves the list as it was.
bool RecordNotifyIcon(DWORD operation, const NotifyIconRecord& record) {
    std::lock_guard lock(g_headlessLock);
    auto& icons = Desktop().notifyIcons;
    auto it = std::find_if(icons.begin(), icons.end(), [&](const NotifyIconRecord& r) {
        return r.hwnd == record.hwnd && r.id == record.id;
    });
    switch (operation) {
        case NIM_ADD:
            if (it != icons.end()) return false;
            icons.push_back(record);
            return true;
        case NIM_MODIFY:
            if (it == icons.end()) return false;
            *it = record;
            return true;
        case NIM_DELETE:
            if (it == icons.end()) return false;
            icons.erase(it);
            return true;
        default:
            return false;
    }
}

// The entries are matched by position, so their order must follow the members of UserDriver. Two
// neighbours with the same signature could be swapped without a compile error. Every entry must be
// non-null, because AfxSetUserDriver falls back on this table; a new member also needs a Fill line
// there.
const UserDriver kHeadless = {
    NoCreate,
    NoHwnd,
    NoShow,
    NoMove,
    NoRaise,
    NoText,
    NoEnable,
    NoHwnd,
    NoHwnd,
    NoInvalidate,
    detail::HeadlessUpdateNow,
    RecordMoveDrag,
    NoFont,
    NoControl,
    HeadlessFontMetrics,
    HeadlessMeasureText,
    HeadlessScreen,
    RecordBeep,
    HeadlessPump,
    NoBrowser,
    NoNavigate,
    NoLocation,
    NoKey,
    RecordNotifyIcon,
    NoStyle,
    HeadlessKeyCharacter,
    NoDeliverKey,
};

// Starts as a copy of the headless table, so calls work before any backend is installed. No lock
// covers it: install a driver before other threads call through the table.
UserDriver g_driver = kHeadless;

// TranslateMessage asks the installed driver for the characters of keys.
UINT TranslateKey(const MSG& msg) {
    // The table is read on each call, so a driver installed later takes effect without registering
    // the translator again.
    return g_driver.KeyCharacter(msg.wParam, msg.lParam);
}
// The variable exists for its initializer: the comma expression registers the translator during
// static initialization and then yields true.
const bool g_keysTranslated = (win::SetKeyTranslator(&TranslateKey), true);

// Takes each entry of the backend's table, or the headless one where it is null.
template <class T>
void Fill(T& slot, T given, T fallback) {
    // The slot is written in both cases, so nothing of a previously installed driver remains.
    slot = given != nullptr ? given : fallback;
}

}  // namespace

const UserDriver& HeadlessUserDriver() {
    return kHeadless;
}

// Copies the entries one by one, so the caller's table need not outlive the call. Null puts the
// whole headless table back.
void AfxSetUserDriver(const UserDriver* driver) {
    if (driver == nullptr) {
        g_driver = kHeadless;
        return;
    }
    const UserDriver& h = kHeadless;
    UserDriver& d = g_driver;
    Fill(d.CreateWindow, driver->CreateWindow, h.CreateWindow);
    Fill(d.DestroyWindow, driver->DestroyWindow, h.DestroyWindow);
    Fill(d.ShowWindow, driver->ShowWindow, h.ShowWindow);
    Fill(d.MoveWindow, driver->MoveWindow, h.MoveWindow);
    Fill(d.RaiseWindow, driver->RaiseWindow, h.RaiseWindow);
    Fill(d.SetWindowText, driver->SetWindowText, h.SetWindowText);
    Fill(d.EnableWindow, driver->EnableWindow, h.EnableWindow);
    Fill(d.SetFocus, driver->SetFocus, h.SetFocus);
    Fill(d.SetForeground, driver->SetForeground, h.SetForeground);
    Fill(d.Invalidate, driver->Invalidate, h.Invalidate);
    Fill(d.UpdateNow, driver->UpdateNow, h.UpdateNow);
    Fill(d.BeginMoveDrag, driver->BeginMoveDrag, h.BeginMoveDrag);
    Fill(d.SetFont, driver->SetFont, h.SetFont);
    Fill(d.UpdateControl, driver->UpdateControl, h.UpdateControl);
    Fill(d.GetFontMetrics, driver->GetFontMetrics, h.GetFontMetrics);
    Fill(d.MeasureText, driver->MeasureText, h.MeasureText);
    Fill(d.GetScreenRect, driver->GetScreenRect, h.GetScreenRect);
    Fill(d.Beep, driver->Beep, h.Beep);
    Fill(d.CreatePump, driver->CreatePump, h.CreatePump);
    Fill(d.BrowserAttach, driver->BrowserAttach, h.BrowserAttach);
    Fill(d.BrowserNavigate, driver->BrowserNavigate, h.BrowserNavigate);
    Fill(d.BrowserLocation, driver->BrowserLocation, h.BrowserLocation);
    Fill(d.BrowserTranslateKey, driver->BrowserTranslateKey, h.BrowserTranslateKey);
    Fill(d.NotifyIcon, driver->NotifyIcon, h.NotifyIcon);
    Fill(d.SetStyle, driver->SetStyle, h.SetStyle);
    Fill(d.KeyCharacter, driver->KeyCharacter, h.KeyCharacter);
    Fill(d.DeliverKey, driver->DeliverKey, h.DeliverKey);
}

// Refers to the live table, so a reference that a caller keeps also shows drivers installed later.
const UserDriver& AfxUserDriver() {
    return g_driver;
}

// Derives all metrics from the pixel height by integer arithmetic. Height 16 at weight 400 gives
// ascent 64 / 5 = 12, descent 4 and width 8; at weight 600 or more the width is 9. Height 0 or
// below counts as 1, so height and width stay positive.
FontMetrics HeadlessFontMetrics(const FontDesc& font) {
    FontMetrics m;
    const int h = std::max(1, font.pixelHeight);
    m.height = h;
    m.ascent = (h * 4) / 5;
    // Taken as the remainder, so that ascent and descent add up to the height whatever the
    // rounding.
    m.descent = h - m.ascent;
    m.internalLeading = 0;
    m.aveCharWidth = std::max(1, h / 2) + (font.weight >= 600 ? 1 : 0);
    // Equal to the average width, which makes the font fixed-pitch and lets HeadlessMeasureText
    // simply multiply.
    m.maxCharWidth = m.aveCharWidth;
    return m;
}

// Counts bytes, not characters: "OK" at height 16 and normal weight measures 2 * 8 = 16, and a
// character encoded in two bytes counts twice.
int HeadlessMeasureText(const FontDesc& font, std::string_view text) {
    return static_cast<int>(text.size()) * HeadlessFontMetrics(font).aveCharWidth;
}

HeadlessDesktop& HeadlessState() {
    return Desktop();
}

void ResetHeadlessState() {
    std::lock_guard lock(g_headlessLock);
    // Assigns into the same object, so references obtained from HeadlessState stay valid and see
    // the emptied record.
    Desktop() = HeadlessDesktop{};
}

void RecordingSurface::FillRect(const RECT& rect, COLORREF colour) {
    DrawOp op;
    op.kind = DrawOp::Fill;
    op.rect = rect;
    op.colour = colour;
    ops.push_back(std::move(op));
}

// The rectangle holds the two end points as given, not a sorted box: a line from (10, 5) to (2, 5)
// has left 10 and right 2.
void RecordingSurface::Line(POINT from, POINT to, COLORREF colour, bool dotted) {
    DrawOp op;
    op.kind = DrawOp::Line;
    op.rect = RECT{from.x, from.y, to.x, to.y};
    op.colour = colour;
    op.dotted = dotted;
    ops.push_back(std::move(op));
}

void RecordingSurface::Text(int x, int y, std::string_view text, const FontDesc& font,
                            COLORREF colour) {
    DrawOp op;
    op.kind = DrawOp::Text;
    // The box comes from the headless metrics. "OK" at (10, 20) with height 16 and normal weight
    // gives 10, 20, 26, 36.
    op.rect = RECT{x, y, x + HeadlessMeasureText(font, text), y + font.pixelHeight};
    op.colour = colour;
    // The view is copied into a string, because the operation outlives the caller's buffer.
    op.text = std::string(text);
    op.font = font;
    ops.push_back(std::move(op));
}

// Keeps only where and how the image is drawn; its pixels are not recorded.
void RecordingSurface::Image(const IconImage&, const ImageDraw& how) {
    DrawOp op;
    op.kind = DrawOp::Image;
    op.rect = RECT{how.x, how.y, how.x + how.cx, how.y + how.cy};
    op.colour = how.blendColour;
    op.blendPercent = how.blendPercent;
    ops.push_back(std::move(op));
}

void RecordingSurface::Clip(const RECT* rect) {
    DrawOp op;
    op.kind = DrawOp::Clip;
    // With a null rectangle the operation is still recorded, and op.rect keeps its initial value.
    if (rect != nullptr) op.rect = *rect;
    ops.push_back(std::move(op));
}

// Returns copies in drawing order, so the result does not change when more is drawn.
std::vector<DrawOp> RecordingSurface::Texts() const {
    std::vector<DrawOp> texts;
    std::copy_if(ops.begin(), ops.end(), std::back_inserter(texts),
                 [](const DrawOp& op) { return op.kind == DrawOp::Text; });
    return texts;
}

}  // namespace afx
