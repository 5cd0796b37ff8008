// Readable names of messages.
#include "win/message_names.h"

#include <cstdio>

#include "window_internal.h"

namespace win {
namespace {

struct NamedMessage {
    UINT id;
    const char* name;
};

// MessageName scans from the top and takes the first match, so an entry here wins over the
// registered names and the WM_APP and WM_USER ranges.
constexpr NamedMessage kNames[] = {
    {WM_NULL, "WM_NULL"},
    {WM_CREATE, "WM_CREATE"},
    {WM_DESTROY, "WM_DESTROY"},
    {WM_MOVE, "WM_MOVE"},
    {WM_SIZE, "WM_SIZE"},
    {WM_ACTIVATE, "WM_ACTIVATE"},
    {WM_SETFOCUS, "WM_SETFOCUS"},
    {WM_KILLFOCUS, "WM_KILLFOCUS"},
    {WM_ENABLE, "WM_ENABLE"},
    {WM_SETTEXT, "WM_SETTEXT"},
    {WM_GETTEXT, "WM_GETTEXT"},
    {WM_GETTEXTLENGTH, "WM_GETTEXTLENGTH"},
    {WM_PAINT, "WM_PAINT"},
    {WM_CLOSE, "WM_CLOSE"},
    {WM_QUIT, "WM_QUIT"},
    {WM_ERASEBKGND, "WM_ERASEBKGND"},
    {WM_SHOWWINDOW, "WM_SHOWWINDOW"},
    {WM_SETCURSOR, "WM_SETCURSOR"},
    {WM_DRAWITEM, "WM_DRAWITEM"},
    {WM_COPYDATA, "WM_COPYDATA"},
    {WM_NOTIFY, "WM_NOTIFY"},
    {WM_NCCREATE, "WM_NCCREATE"},
    {WM_NCDESTROY, "WM_NCDESTROY"},
    {WM_KEYDOWN, "WM_KEYDOWN"},
    {WM_KEYUP, "WM_KEYUP"},
    {WM_CHAR, "WM_CHAR"},
    {WM_INITDIALOG, "WM_INITDIALOG"},
    {WM_COMMAND, "WM_COMMAND"},
    {WM_SYSCOMMAND, "WM_SYSCOMMAND"},
    {WM_TIMER, "WM_TIMER"},
    {WM_HSCROLL, "WM_HSCROLL"},
    {WM_VSCROLL, "WM_VSCROLL"},
    {WM_CTLCOLORBTN, "WM_CTLCOLORBTN"},
    {WM_CTLCOLORDLG, "WM_CTLCOLORDLG"},
    {WM_CTLCOLORSTATIC, "WM_CTLCOLORSTATIC"},
    {WM_MOUSEMOVE, "WM_MOUSEMOVE"},
    {WM_LBUTTONDOWN, "WM_LBUTTONDOWN"},
    {WM_LBUTTONUP, "WM_LBUTTONUP"},
    {WM_LBUTTONDBLCLK, "WM_LBUTTONDBLCLK"},
    {WM_RBUTTONDOWN, "WM_RBUTTONDOWN"},
    {WM_RBUTTONUP, "WM_RBUTTONUP"},
    {WM_IDLEUPDATECMDUI, "WM_IDLEUPDATECMDUI"},
    {WM_INITIALUPDATE, "WM_INITIALUPDATE"},
    {WM_COMMANDHELP, "WM_COMMANDHELP"},
    {MM_WIM_OPEN, "MM_WIM_OPEN"},
    {MM_WIM_CLOSE, "MM_WIM_CLOSE"},
    {MM_WIM_DATA, "MM_WIM_DATA"},
};

// The format must consume exactly one unsigned int. The longest text, WM_USER+ with ten digits, is
// 18 characters and fits the 32 bytes; snprintf would cut anything longer.
std::string Printf(const char* format, UINT value) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, format, value);
    return buffer;
}

}  // namespace

std::string MessageName(UINT msg) {
    for (const auto& named : kNames) {
        if (named.id == msg) return named.name;
    }
    // A number in this range without a registered name falls through to the hexadecimal form, as
    // both ranges below end before it.
    if (msg >= WM_REGISTERED_FIRST) {
        std::string name = detail::RegisteredMessageName(msg);
        if (!name.empty()) return name;
    }
    // The offset is decimal: WM_APP plus 5 gives WM_APP+5. The checks rely on WM_USER lying below
    // WM_APP, and WM_APP below WM_REGISTERED_FIRST.
    if (msg >= WM_APP && msg < WM_REGISTERED_FIRST) return Printf("WM_APP+%u", msg - WM_APP);
    if (msg >= WM_USER && msg < WM_APP) return Printf("WM_USER+%u", msg - WM_USER);
    // Four digits are the minimum, not a limit: 3 becomes 0x0003, while 0x12345 keeps all five.
    return Printf("0x%04X", msg);
}

}  // namespace win
