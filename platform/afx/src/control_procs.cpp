// The standard control classes: their window procedures over the model, and
// the dialog class. Buttons and statics are painted by the framework; edits,
// drop-down lists, trackbars, progress bars and tab strips are native
// controls of the backend whose state the model keeps.
#include <algorithm>
#include <cstring>
#include <string>

#include "afx/wnd.h"
#include "user_internal.h"

namespace afx::detail {
namespace {

// WM_COMMAND has only 16 bits for the id, so an id of -1 travels as 0xFFFF.
WORD IdOf(HWND hwnd) {
    return static_cast<WORD>(GetDlgCtrlID(hwnd));
}

// The parent's handler runs inside this call and may destroy the control. A caller that goes on
// afterwards must look its UserWindow up again.
void NotifyParent(HWND hwnd, WORD code) {
    HWND parent = GetParent(hwnd);
    if (parent != nullptr) {
        SendMessage(parent, WM_COMMAND, MAKEWPARAM(IdOf(hwnd), code),
                    reinterpret_cast<LPARAM>(hwnd));
    }
}

DWORD ButtonType(HWND hwnd) {
    return StyleOf(hwnd) & BS_TYPEMASK;
}

// Draws the whole client area from the model, as WM_ERASEBKGND erases nothing for this class.
// BeginPaint and EndPaint must stay paired on each way out, including the early one for
// owner-drawn buttons.
void PaintButton(HWND hwnd, UserWindow& w) {
    PAINTSTRUCT ps;
    HDC hdc = BeginPaint(hwnd, &ps);
    RECT client = ClientRectOf(hwnd);
    const DWORD type = ButtonType(hwnd);
    const bool disabled = !IsWindowEnabled(hwnd);
    const bool focused = GetFocus() == hwnd;
    // An owner-drawn button leaves all of its drawing to the parent. The item lives on this stack
    // frame and its device context ends with EndPaint, so the parent may use both only during the
    // message.
    if (type == BS_OWNERDRAW) {
        DRAWITEMSTRUCT item{};
        item.CtlType = ODT_BUTTON;
        item.CtlID = IdOf(hwnd);
        item.itemAction = ODA_DRAWENTIRE;
        item.itemState = (w.pushed ? ODS_SELECTED : 0u) | (focused ? ODS_FOCUS : 0u) |
                         (disabled ? (ODS_DISABLED | ODS_GRAYED) : 0u);
        item.hwndItem = hwnd;
        item.hDC = hdc;
        item.rcItem = client;
        HWND parent = GetParent(hwnd);
        if (parent != nullptr) {
            SendMessage(parent, WM_DRAWITEM, item.CtlID, reinterpret_cast<LPARAM>(&item));
        }
        EndPaint(hwnd, &ps);
        return;
    }
    const std::string text = TextOf(hwnd);
    SetBkMode(hdc, TRANSPARENT);
    SetTextColor(hdc, GetSysColor(disabled ? COLOR_GRAYTEXT : COLOR_BTNTEXT));
    if (type == BS_GROUPBOX) {
        RECT frame = client;
        // The frame starts 6 pixels down, so its top edge runs behind the label, which takes the
        // first 14 rows.
        frame.top += 6;
        DrawEdge(hdc, &frame, EDGE_SUNKEN, BF_RECT);
        // The label interrupts the frame's top edge: the face shows behind it.
        RECT label{8, 0, client.right - 8, 14};
        if (!text.empty()) {
            RECT behind = label;
            // DT_CALCRECT only measures. A text 40 pixels wide gives 8 to 48, widened by 2 on each
            // side to 6 to 50 and cut off at the label's right edge, so that just the part of the
            // frame behind the text is covered.
            DrawText(hdc, text.c_str(), -1, &behind, DT_LEFT | DT_SINGLELINE | DT_CALCRECT);
            behind.left -= 2;
            behind.right = std::min(behind.right + 2, label.right);
            FillRect(hdc, &behind, GetSysColorBrush(COLOR_BTNFACE));
        }
        DrawText(hdc, text.c_str(), -1, &label, DT_LEFT | DT_SINGLELINE);
    } else if (type == BS_CHECKBOX || type == BS_AUTOCHECKBOX || type == BS_RADIOBUTTON ||
               type == BS_AUTORADIOBUTTON) {
        FillRect(hdc, &client, GetSysColorBrush(COLOR_BTNFACE));
        const int box = 13;
        // The mark is centred vertically: in a client area 21 pixels high it reaches from 4 to 17.
        RECT mark{0, (client.bottom - box) / 2, box, (client.bottom - box) / 2 + box};
        DrawFrameControl(hdc, &mark, DFC_BUTTON,
                         (type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON ? DFCS_BUTTONRADIO
                                                                               : DFCS_BUTTONCHECK) |
                             (w.check != 0 ? DFCS_CHECKED : 0u));
        RECT label{box + 4, 0, client.right, client.bottom};
        DrawText(hdc, text.c_str(), -1, &label, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
    } else {
        // A button with a check state looks pressed too, but only a real press moves the label, by
        // one pixel each way.
        DrawFrameControl(hdc, &client, DFC_BUTTON,
                         DFCS_BUTTONPUSH | (w.pushed || w.check != 0 ? DFCS_PUSHED : 0u));
        RECT label = client;
        if (w.pushed) OffsetRect(&label, 1, 1);
        DrawText(hdc, text.c_str(), -1, &label, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
        if (focused) {
            RECT focus{client.left + 3, client.top + 3, client.right - 3, client.bottom - 3};
            DrawFocusRect(hdc, &focus);
        }
    }
    EndPaint(hwnd, &ps);
}

// What mouse, Space and BM_CLICK have in common. The automatic types change their own check before
// the parent is told, so its handler reads the new state; a plain BS_CHECKBOX keeps its check and
// leaves that to the parent.
void Click(HWND hwnd, UserWindow& w) {
    const DWORD type = ButtonType(hwnd);
    if (type == BS_AUTOCHECKBOX) {
        w.check = w.check != 0 ? 0 : 1;
        InvalidateRect(hwnd, nullptr, TRUE);
    } else if (type == BS_AUTORADIOBUTTON) {
        w.check = 1;
        InvalidateRect(hwnd, nullptr, TRUE);
    }
    // Comes last, because the handler may destroy the button and w with it.
    NotifyParent(hwnd, BN_CLICKED);
}

// A press sets pushed and tracking and captures the mouse; the release undoes both and clicks if
// it falls inside the button. Space does the same with pushed alone.
LRESULT ButtonProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    UserWindow* w = Find(hwnd);
    switch (msg) {
        case WM_PAINT:
            if (w != nullptr) PaintButton(hwnd, *w);
            return 0;
        case WM_ERASEBKGND:
            // Claims the background as erased: PaintButton fills what it needs, and erasing first
            // would only flicker.
            return 1;
        case WM_LBUTTONDOWN:
        // The class has CS_DBLCLKS, so the second of two quick presses comes as a double click.
        // Treating it as a press keeps fast clicking from losing every other click.
        case WM_LBUTTONDBLCLK:
            if (w == nullptr) return 0;
            if (ButtonType(hwnd) != BS_GROUPBOX) SetFocus(hwnd);
            // SetFocus sends messages to both windows, and their handlers may destroy this one, so
            // the entry is looked up again.
            if ((w = Find(hwnd)) == nullptr) return 0;
            w->pushed = true;
            w->tracking = true;
            SetCapture(hwnd);
            InvalidateRect(hwnd, nullptr, TRUE);
            return 0;
        case WM_LBUTTONUP: {
            // A release counts only if the press began on this button.
            if (w == nullptr || !w->tracking) return 0;
            w->tracking = false;
            w->pushed = false;
            ReleaseCapture();
            InvalidateRect(hwnd, nullptr, TRUE);
            // With the mouse captured the release may come from outside, left or above included,
            // so the signs matter: 0xFFFB is -5. Such a release cancels the press without a click.
            const POINT pt{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
            const RECT client = ClientRectOf(hwnd);
            if (pt.x >= 0 && pt.y >= 0 && pt.x < client.right && pt.y < client.bottom) {
                Click(hwnd, *w);
            }
            return 0;
        }
        case WM_KEYDOWN:
            if (w != nullptr && wParam == VK_SPACE) {
                w->pushed = true;
                InvalidateRect(hwnd, nullptr, TRUE);
            }
            return 0;
        case WM_KEYUP:
            // A release of Space without a press seen here does nothing, as when the focus arrived
            // while the key was already down.
            if (w != nullptr && wParam == VK_SPACE && w->pushed) {
                w->pushed = false;
                InvalidateRect(hwnd, nullptr, TRUE);
                Click(hwnd, *w);
            }
            return 0;
        case WM_SETFOCUS:
        case WM_KILLFOCUS:
            InvalidateRect(hwnd, nullptr, TRUE);
            return 0;
        case BM_GETCHECK:
            return w != nullptr ? w->check : 0;
        case BM_SETCHECK:
            // Setting the check from the program redraws only on a change and does not notify the
            // parent.
            if (w != nullptr && w->check != static_cast<int>(wParam)) {
                w->check = static_cast<int>(wParam);
                InvalidateRect(hwnd, nullptr, TRUE);
            }
            return 0;
        case BM_GETSTATE:
            if (w == nullptr) return 0;
            // Packs three things into one value. With the Win32 constants, a checked button that
            // has the focus and is not pressed gives 1 | 8 = 9.
            return w->check | (w->pushed ? BST_PUSHED : 0) | (GetFocus() == hwnd ? BST_FOCUS : 0);
        case BM_SETSTATE:
            if (w != nullptr) {
                w->pushed = wParam != 0;
                InvalidateRect(hwnd, nullptr, TRUE);
            }
            return 0;
        case BM_SETSTYLE:
            // Only the type bits are exchanged; the other style bits stay. The low word of lParam
            // says whether to redraw at once.
            SetStyleBits(hwnd, static_cast<DWORD>(wParam) & BS_TYPEMASK, BS_TYPEMASK);
            if (LOWORD(lParam) != 0) InvalidateRect(hwnd, nullptr, TRUE);
            return 0;
        case BM_CLICK:
            // Clicks without showing the button pressed and without moving the focus.
            if (w != nullptr) Click(hwnd, *w);
            return 0;
        case WM_GETDLGCODE:
            return 0x2000;  // DLGC_BUTTON
        default:
            return UserDefWindowProc(hwnd, msg, wParam, lParam);
    }
}

// Paints one of three kinds: drawn by the parent, an icon, or text. The text branch also serves
// the types that are not told apart here.
void PaintStatic(HWND hwnd, UserWindow& w) {
    PAINTSTRUCT ps;
    HDC hdc = BeginPaint(hwnd, &ps);
    const RECT client = ClientRectOf(hwnd);
    const DWORD style = StyleOf(hwnd);
    const DWORD type = style & SS_TYPEMASK;
    HWND parent = GetParent(hwnd);
    // As with buttons, the parent draws during the message, and the item must not be kept
    // afterwards.
    if (type == SS_OWNERDRAW) {
        DRAWITEMSTRUCT item{};
        item.CtlType = ODT_STATIC;
        item.CtlID = IdOf(hwnd);
        item.itemAction = ODA_DRAWENTIRE;
        item.hwndItem = hwnd;
        item.hDC = hdc;
        item.rcItem = client;
        if (parent != nullptr) {
            SendMessage(parent, WM_DRAWITEM, item.CtlID, reinterpret_cast<LPARAM>(&item));
        }
    } else if (type == SS_ICON) {
        // The icon is drawn at the top left corner; a static without one draws nothing.
        if (w.image != nullptr) DrawIcon(hdc, 0, 0, w.image);
    } else {
        HBRUSH brush = nullptr;
        // The default colours go into the device context before the parent is asked, so that its
        // WM_CTLCOLORSTATIC handler can replace them. A null brush from the parent means the face
        // colour.
        SetTextColor(hdc, GetSysColor(COLOR_WINDOWTEXT));
        SetBkColor(hdc, GetSysColor(COLOR_BTNFACE));
        if (parent != nullptr) {
            brush = reinterpret_cast<HBRUSH>(SendMessage(parent, WM_CTLCOLORSTATIC,
                                                         reinterpret_cast<WPARAM>(hdc),
                                                         reinterpret_cast<LPARAM>(hwnd)));
        }
        FillRect(hdc, &client, brush != nullptr ? brush : GetSysColorBrush(COLOR_BTNFACE));
        // Set after the parent's turn, so the text always lets the brush show through. The grey of
        // a disabled static likewise overrides a text colour chosen by the parent.
        SetBkMode(hdc, TRANSPARENT);
        if (!IsWindowEnabled(hwnd)) SetTextColor(hdc, GetSysColor(COLOR_GRAYTEXT));
        UINT format = type == SS_CENTER ? DT_CENTER : type == SS_RIGHT ? DT_RIGHT : DT_LEFT;
        // DT_VCENTER works only together with DT_SINGLELINE, so a vertically centred static never
        // wraps; the others break at words.
        format |= (style & SS_CENTERIMAGE) != 0 ? (DT_SINGLELINE | DT_VCENTER) : DT_WORDBREAK;
        if ((style & SS_NOPREFIX) != 0) format |= DT_NOPREFIX;
        RECT area = client;
        const std::string text = TextOf(hwnd);
        DrawText(hdc, text.c_str(), -1, &area, format);
    }
    EndPaint(hwnd, &ps);
}

LRESULT StaticProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    UserWindow* w = Find(hwnd);
    switch (msg) {
        case WM_PAINT:
            if (w != nullptr) PaintStatic(hwnd, *w);
            return 0;
        case WM_ERASEBKGND:
            return 1;
        case STM_SETICON:
        case STM_SETIMAGE: {
            if (w == nullptr) return 0;
            // The two messages carry the handle in different places: STM_SETICON in wParam,
            // STM_SETIMAGE in lParam with the image type in wParam. Types other than icons are
            // refused with 0.
            HICON icon = reinterpret_cast<HICON>(msg == STM_SETICON ? wParam : lParam);
            if (msg == STM_SETIMAGE && wParam != IMAGE_ICON) return 0;
            // The former icon goes back to the caller and is not destroyed here.
            HICON previous = w->image;
            w->image = icon;
            InvalidateRect(hwnd, nullptr, TRUE);
            return reinterpret_cast<LRESULT>(previous);
        }
        case STM_GETICON:
        case STM_GETIMAGE:
            return w != nullptr ? reinterpret_cast<LRESULT>(w->image) : 0;
        case WM_NCHITTEST:
            // Without SS_NOTIFY the static is transparent to the mouse, and MouseInput passes the
            // press on to the parent.
            return (StyleOf(hwnd) & SS_NOTIFY) != 0 ? HTCLIENT : HTTRANSPARENT;
        case WM_LBUTTONDOWN:
            if ((StyleOf(hwnd) & SS_NOTIFY) != 0) NotifyParent(hwnd, STN_CLICKED);
            return 0;
        default:
            return UserDefWindowProc(hwnd, msg, wParam, lParam);
    }
}

// Replaces the whole text in the model, in the window and in the native widget, with the caret at
// the end. The notification comes last, and after it w may no longer exist.
void SetEditText(HWND hwnd, UserWindow& w, const std::string& text, bool notify) {
    w.control.text = text;
    w.control.selStart = w.control.selEnd = static_cast<int>(text.size());
    // Goes straight to DefWindowProc, because a WM_SETTEXT sent to the window would come back here
    // through EditProc.
    DefWindowProc(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
    PushControlState(hwnd);
    if (notify) NotifyParent(hwnd, EN_CHANGE);
}

// Puts `insert` in place of the selection (within the text limit), notifies
// EN_CHANGE and leaves the caret after the inserted text.
void ReplaceSelection(HWND hwnd, UserWindow& w, std::string insert) {
    std::string text = w.control.text;
    // The stored selection may be out of step with the text, so both ends are cut to its length
    // and the end is kept at or after the start.
    const std::size_t start =
        std::min<std::size_t>(static_cast<std::size_t>(w.control.selStart), text.size());
    const std::size_t end = std::max(
        start, std::min<std::size_t>(static_cast<std::size_t>(w.control.selEnd), text.size()));
    // The selected part makes room, as it is about to go: with a limit of 10, 8 bytes of text and
    // 3 of them selected, 5 are free, and an insertion of 7 is cut to 5. The inner minimum keeps
    // the subtraction from wrapping when the text is already over the limit. A limit of 0 means
    // none.
    if (w.textLimit > 0) {
        const std::size_t room = static_cast<std::size_t>(w.textLimit) -
                                 std::min<std::size_t>(text.size() - (end - start),
                                                       static_cast<std::size_t>(w.textLimit));
        if (insert.size() > room) insert.resize(room);
    }
    text.replace(start, end - start, insert);
    SetEditText(hwnd, w, text, true);
    // EN_CHANGE has been handled by now and the window may be gone, hence the new lookup.
    // SetEditText left the caret at the end of the text, so it is put behind the insertion here.
    if (UserWindow* after = Find(hwnd)) {
        after->control.selStart = after->control.selEnd = static_cast<int>(start + insert.size());
        PushControlState(hwnd);
    }
}

bool IsMultiLine(HWND hwnd) {
    return (StyleOf(hwnd) & ES_MULTILINE) != 0;
}

// The characters an edit types: printable ones and Backspace.
bool IsTypedCharacter(UINT ch) {
    return ch == VK_BACK || (ch >= 0x20 && ch != 0x7F);
}

// Asks the driver which character the key would make, so that EditProc can hold back exactly those
// keys that come again as WM_CHAR.
bool TypesCharacter(WPARAM vk, LPARAM keyData) {
    return IsTypedCharacter(AfxUserDriver().KeyCharacter(vk, keyData));
}

// The UTF-8 form of a character of WM_CHAR (a code point below 0x800).
std::string Utf8Of(UINT ch) {
    std::string text;
    // Values below 0x80 take one byte and the others two: 0xE9 becomes 0xC3 0xA9. From 0x800 on
    // the result is empty, and nothing is typed.
    if (ch < 0x80) {
        text += static_cast<char>(ch);
    } else if (ch < 0x800) {
        text += static_cast<char>(0xC0 | (ch >> 6));
        text += static_cast<char>(0x80 | (ch & 0x3F));
    }
    return text;
}

// A typed character: inserted in place of the selection, or for Backspace the
// selection or the character before the caret removed. Read-only edits keep
// their text.
void TypeCharacter(HWND hwnd, UserWindow& w, WPARAM wParam) {
    const UINT ch = static_cast<UINT>(wParam);
    if (w.control.readOnly || !IsTypedCharacter(ch)) return;
    const std::string& text = w.control.text;
    if (ch != VK_BACK) {
        const std::size_t selected =
            static_cast<std::size_t>(std::max(0, w.control.selEnd - w.control.selStart));
        // A selection leaves room for the new character even at the limit: 5 of 5 bytes with 1
        // selected still accepts one. When the edit is full, ReplaceSelection is not called, as it
        // would notify EN_CHANGE although nothing was typed.
        const bool full = w.textLimit > 0 && text.size() - std::min(selected, text.size()) >=
                                                 static_cast<std::size_t>(w.textLimit);
        if (!full) ReplaceSelection(hwnd, w, Utf8Of(ch));
        return;
    }
    int start = std::clamp(w.control.selStart, 0, static_cast<int>(text.size()));
    const int end = std::clamp(w.control.selEnd, start, static_cast<int>(text.size()));
    // With nothing selected, Backspace extends the range to the left until the byte there is not a
    // continuation byte (binary 10xxxxxx). In "aé", 3 bytes long, the caret moves from 3 over 2 to
    // 1, and both bytes of the é go. At the start of the text there is nothing to remove.
    if (start == end) {
        if (start == 0) return;
        // One whole UTF-8 character back.
        do {
            --start;
        } while (start > 0 && (static_cast<unsigned char>(text[static_cast<std::size_t>(start)]) &
                               0xC0) == 0x80);
    }
    // The range to remove is stored as the selection, and replacing that with an empty string
    // deletes it.
    w.control.selStart = start;
    w.control.selEnd = end;
    ReplaceSelection(hwnd, w, std::string());
}

LRESULT EditProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    UserWindow* w = Find(hwnd);
    switch (msg) {
        case WM_SETTEXT:
            if (w == nullptr) return UserDefWindowProc(hwnd, msg, wParam, lParam);
            // Text set by the program does not raise EN_CHANGE; a null pointer clears the edit.
            SetEditText(hwnd, *w, lParam != 0 ? reinterpret_cast<LPCSTR>(lParam) : "", false);
            return TRUE;
        case EM_GETSEL: {
            if (w == nullptr) return 0;
            if (wParam != 0)
                *reinterpret_cast<DWORD*>(wParam) = static_cast<DWORD>(w->control.selStart);
            if (lParam != 0)
                *reinterpret_cast<DWORD*>(lParam) = static_cast<DWORD>(w->control.selEnd);
            // The packed result has only 16 bits for each end; the pointers, either of which may
            // be null, receive the full values.
            return MAKELONG(w->control.selStart, w->control.selEnd);
        }
        case EM_SETSEL: {
            if (w == nullptr) return 0;
            const int length = static_cast<int>(w->control.text.size());
            // The usual special cases come out as follows: (0, -1) selects everything, a negative
            // start puts the caret at the end without a selection, and a reversed pair such as (4,
            // 2) is stored as 2 to 4.
            int start = static_cast<int>(static_cast<LONG_PTR>(wParam));
            int end = static_cast<int>(lParam);
            if (start < 0) {
                start = end = length;  // -1 removes the selection
            }
            if (end < 0 || end > length) end = length;
            start = std::min(start, length);
            w->control.selStart = std::min(start, end);
            w->control.selEnd = std::max(start, end);
            PushControlState(hwnd);
            return 0;
        }
        case EM_REPLACESEL:
            // Works on read-only edits as well, since only typing checks that flag.
            if (w != nullptr && lParam != 0) {
                ReplaceSelection(hwnd, *w, reinterpret_cast<LPCSTR>(lParam));
            }
            return 0;
        case WM_KEYDOWN:
            // A key that makes a character is typed by the WM_CHAR that
            // TranslateMessage makes of it, so a single-line edit types alike
            // whether its native widget can take keys or not (a hidden one
            // cannot); the other keys (arrows, Home, Delete) go to the widget.
            if (w != nullptr && !IsMultiLine(hwnd) && TypesCharacter(wParam, lParam)) return 0;
            return UserDefWindowProc(hwnd, msg, wParam, lParam);
        case WM_CHAR:
            // A multi-line edit takes no text here, because its WM_KEYDOWN was passed on
            // unfiltered above.
            if (w != nullptr && !IsMultiLine(hwnd)) TypeCharacter(hwnd, *w, wParam);
            return 0;
        case EM_LIMITTEXT:
            // Applies to later insertions; text that is already longer is not cut.
            if (w != nullptr) w->textLimit = static_cast<int>(wParam);
            return 0;
        case EM_SETREADONLY:
            if (w == nullptr) return FALSE;
            // The flag in the model is what TypeCharacter checks, and the style bit is what
            // callers can query, so both change together.
            w->control.readOnly = wParam != 0;
            SetStyleBits(hwnd, wParam != 0 ? ES_READONLY : 0, wParam != 0 ? 0 : ES_READONLY);
            PushControlState(hwnd);
            return TRUE;
        case WM_GETDLGCODE:
            return 0x0081;  // DLGC_WANTARROWS | DLGC_HASSETSEL
        default:
            return UserDefWindowProc(hwnd, msg, wParam, lParam);
    }
}

LRESULT ComboProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    UserWindow* w = Find(hwnd);
    if (w == nullptr) return UserDefWindowProc(hwnd, msg, wParam, lParam);
    auto& items = w->control.items;
    // Taken before any change, so after CB_ADDSTRING it is the index of the new item.
    const int count = static_cast<int>(items.size());
    switch (msg) {
        case CB_ADDSTRING:
            items.push_back(lParam != 0 ? reinterpret_cast<LPCSTR>(lParam) : "");
            PushControlState(hwnd);
            return count;
        case CB_INSERTSTRING: {
            int index = static_cast<int>(static_cast<LONG_PTR>(wParam));
            // A negative index, or one past the end, appends: with 3 items, -1 becomes 3.
            if (index < 0 || index > count) index = count;
            items.insert(items.begin() + index,
                         lParam != 0 ? reinterpret_cast<LPCSTR>(lParam) : "");
            // Keeps the selection on the same item. With item 2 selected, an insertion at 1 moves
            // it to 3; a selection of -1 is below any index and stays.
            if (w->control.selection >= index) ++w->control.selection;
            PushControlState(hwnd);
            return index;
        }
        case CB_DELETESTRING: {
            const int index = static_cast<int>(wParam);
            if (index < 0 || index >= count) return CB_ERR;
            items.erase(items.begin() + index);
            // Deleting the selected item leaves none selected, while deleting one before it moves
            // the selection down by one. The result is the number of items left.
            if (w->control.selection == index) {
                w->control.selection = -1;
            } else if (w->control.selection > index) {
                --w->control.selection;
            }
            PushControlState(hwnd);
            return count - 1;
        }
        case CB_RESETCONTENT:
            items.clear();
            w->control.selection = -1;
            PushControlState(hwnd);
            return 0;
        case CB_GETCOUNT:
            return count;
        case CB_GETCURSEL:
            return w->control.selection;
        case CB_SETCURSEL: {
            const int index = static_cast<int>(static_cast<LONG_PTR>(wParam));
            // An index outside the list clears the selection and returns CB_ERR, also when
            // clearing was the purpose. The parent is not notified.
            w->control.selection = index >= 0 && index < count ? index : -1;
            PushControlState(hwnd);
            return w->control.selection >= 0 ? w->control.selection : CB_ERR;
        }
        case CB_GETLBTEXTLEN: {
            const int index = static_cast<int>(wParam);
            if (index < 0 || index >= count) return CB_ERR;
            return static_cast<LRESULT>(items[static_cast<std::size_t>(index)].size());
        }
        case CB_GETLBTEXT: {
            const int index = static_cast<int>(wParam);
            if (index < 0 || index >= count || lParam == 0) return CB_ERR;
            const std::string& text = items[static_cast<std::size_t>(index)];
            // The message carries no buffer size, so the caller must provide CB_GETLBTEXTLEN plus
            // one bytes for the text and its terminator.
            std::memcpy(reinterpret_cast<char*>(lParam), text.c_str(), text.size() + 1);
            return static_cast<LRESULT>(text.size());
        }
        case WM_GETTEXT:
        case WM_GETTEXTLENGTH:
            // The two low style bits hold the kind of combo box. A drop-down list has no text of
            // its own, so the selected item stands in, or an empty string without a selection.
            if ((StyleOf(hwnd) & 0x3) == CBS_DROPDOWNLIST) {
                const std::string text = w->control.selection >= 0
                                             ? items[static_cast<std::size_t>(w->control.selection)]
                                             : std::string();
                if (msg == WM_GETTEXTLENGTH) return static_cast<LRESULT>(text.size());
                if (lParam == 0 || wParam == 0) return 0;
                // wParam counts the terminator too: a buffer of 5 receives "Mond" from "Monday",
                // and the result is 4.
                const std::size_t n = std::min(text.size(), static_cast<std::size_t>(wParam) - 1);
                std::memcpy(reinterpret_cast<char*>(lParam), text.data(), n);
                reinterpret_cast<char*>(lParam)[n] = '\0';
                return static_cast<LRESULT>(n);
            }
            return UserDefWindowProc(hwnd, msg, wParam, lParam);
        default:
            return UserDefWindowProc(hwnd, msg, wParam, lParam);
    }
}

// Keeps the position of a trackbar or progress bar inside its range, and
// shows the new state.
void ClampAndPush(HWND hwnd, ControlState& c) {
    // The lower limit is applied last and wins if the range is reversed: with 10 to 5, a position
    // of 7 becomes 10. Setting one limit before the other is therefore harmless to the call, but
    // it may move the position.
    c.position = std::max(c.rangeMin, std::min(c.rangeMax, c.position));
    PushControlState(hwnd);
}

LRESULT TrackbarProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    UserWindow* w = Find(hwnd);
    if (w == nullptr) return UserDefWindowProc(hwnd, msg, wParam, lParam);
    ControlState& c = w->control;
    switch (msg) {
        case TBM_GETPOS:
            return c.position;
        case TBM_GETRANGEMIN:
            return c.rangeMin;
        case TBM_GETRANGEMAX:
            return c.rangeMax;
        case TBM_SETPOS:
            // A position set by the program is cut to the range and sends no WM_HSCROLL; that
            // comes only from TrackbarMoved.
            c.position = static_cast<int>(lParam);
            ClampAndPush(hwnd, c);
            return 0;
        case TBM_SETRANGE:
            // Both limits share lParam as signed 16-bit values, which allows a range such as -50
            // to 50. The two messages below take full integers.
            c.rangeMin = static_cast<short>(LOWORD(lParam));
            c.rangeMax = static_cast<short>(HIWORD(lParam));
            ClampAndPush(hwnd, c);
            return 0;
        case TBM_SETRANGEMIN:
            c.rangeMin = static_cast<int>(lParam);
            ClampAndPush(hwnd, c);
            return 0;
        case TBM_SETRANGEMAX:
            c.rangeMax = static_cast<int>(lParam);
            ClampAndPush(hwnd, c);
            return 0;
        default:
            return UserDefWindowProc(hwnd, msg, wParam, lParam);
    }
}

LRESULT ProgressProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    UserWindow* w = Find(hwnd);
    if (w == nullptr) return UserDefWindowProc(hwnd, msg, wParam, lParam);
    ControlState& c = w->control;
    switch (msg) {
        case PBM_SETRANGE: {
            // The old range is returned with its minimum in the low word, so it has to be read
            // before the new one is stored.
            const LRESULT previous = MAKELONG(c.rangeMin, c.rangeMax);
            // The limits are unsigned here, unlike those of a trackbar, and reach up to 65535.
            // PBM_SETRANGE32 takes larger or negative ones.
            c.rangeMin = LOWORD(lParam);
            c.rangeMax = HIWORD(lParam);
            ClampAndPush(hwnd, c);
            return previous;
        }
        case PBM_SETRANGE32: {
            const LRESULT previous = MAKELONG(c.rangeMin, c.rangeMax);
            c.rangeMin = static_cast<int>(wParam);
            c.rangeMax = static_cast<int>(lParam);
            ClampAndPush(hwnd, c);
            return previous;
        }
        case PBM_GETRANGE:
            // A nonzero wParam asks for the lower limit.
            return wParam != 0 ? c.rangeMin : c.rangeMax;
        case PBM_SETPOS: {
            const int previous = c.position;
            c.position = static_cast<int>(wParam);
            ClampAndPush(hwnd, c);
            return previous;
        }
        case PBM_DELTAPOS: {
            const int previous = c.position;
            // The step may leave the range and is cut afterwards: 95 plus 10 in a range up to 100
            // gives 100, and the result is the old 95.
            c.position += static_cast<int>(wParam);
            ClampAndPush(hwnd, c);
            return previous;
        }
        case PBM_GETPOS:
            return c.position;
        default:
            return UserDefWindowProc(hwnd, msg, wParam, lParam);
    }
}

LRESULT TabProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    UserWindow* w = Find(hwnd);
    if (w == nullptr) return UserDefWindowProc(hwnd, msg, wParam, lParam);
    ControlState& c = w->control;
    const int count = static_cast<int>(c.items.size());
    switch (msg) {
        case TCM_INSERTITEM: {
            const auto* item = reinterpret_cast<const TCITEM*>(lParam);
            if (item == nullptr) return -1;
            int index = static_cast<int>(wParam);
            // An index outside the strip appends the tab.
            if (index < 0 || index > count) index = count;
            c.items.insert(
                c.items.begin() + index,
                (item->mask & TCIF_TEXT) != 0 && item->pszText != nullptr ? item->pszText : "");
            // The first tab of an empty strip becomes the selected one. Later, a tab put at or
            // before the selected one moves the selection up, so that the same tab stays selected.
            if (c.selection < 0) {
                c.selection = 0;
            } else if (c.selection >= index && count > 0) {
                ++c.selection;
            }
            PushControlState(hwnd);
            return index;
        }
        case TCM_DELETEITEM: {
            const int index = static_cast<int>(wParam);
            if (index < 0 || index >= count) return FALSE;
            c.items.erase(c.items.begin() + index);
            if (c.selection >= static_cast<int>(c.items.size()))
                c.selection = static_cast<int>(c.items.size()) - 1;
            PushControlState(hwnd);
            return TRUE;
        }
        case TCM_DELETEALLITEMS:
            c.items.clear();
            c.selection = -1;
            PushControlState(hwnd);
            return TRUE;
        case TCM_GETITEMCOUNT:
            return count;
        case TCM_GETCURSEL:
            return c.selection;
        // Returns the tab selected before and sends neither TCN_SELCHANGING nor TCN_SELCHANGE;
        // only a click in TabClicked does. A program that switches tabs this way must show the
        // matching page itself.
        case TCM_SETCURSEL: {
            const int index = static_cast<int>(wParam);
            if (index < 0 || index >= count) return -1;
            const int previous = c.selection;
            c.selection = index;
            PushControlState(hwnd);
            return previous;
        }
        case TCM_GETITEM: {
            auto* item = reinterpret_cast<TCITEM*>(lParam);
            const int index = static_cast<int>(wParam);
            if (item == nullptr || index < 0 || index >= count) return FALSE;
            // Only the text can be read. cchTextMax counts the terminator, so a longer title is
            // cut to one byte less.
            if ((item->mask & TCIF_TEXT) != 0 && item->pszText != nullptr && item->cchTextMax > 0) {
                const std::string& text = c.items[static_cast<std::size_t>(index)];
                const std::size_t n =
                    std::min(text.size(), static_cast<std::size_t>(item->cchTextMax - 1));
                std::memcpy(item->pszText, text.data(), n);
                item->pszText[n] = '\0';
            }
            return TRUE;
        }
        case TCM_ADJUSTRECT: {
            auto* rect = reinterpret_cast<RECT*>(lParam);
            if (rect == nullptr) return 0;
            // One formula serves both directions. With wParam 0 the outer rectangle shrinks to the
            // page area: 200 by 100 at the origin becomes 2 to 198 across, from the strip height
            // plus 2 down to 98. A nonzero wParam turns the signs round and finds the outer
            // rectangle for a given page.
            const int d = wParam != 0 ? -1 : 1;
            rect->left += d * 2;
            rect->right -= d * 2;
            rect->top += d * (AFX_TAB_STRIP_HEIGHT + 2);
            rect->bottom -= d * 2;
            return 0;
        }
        default:
            return UserDefWindowProc(hwnd, msg, wParam, lParam);
    }
}

LRESULT DialogDefProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
        case WM_CLOSE: {
            // Closing a dialog means pressing Cancel. The command goes out even if there is no
            // such button, with a null handle, and the dialog is not destroyed here: that is up to
            // whoever handles IDCANCEL.
            HWND cancel = GetDlgItem(hwnd, IDCANCEL);
            SendMessage(hwnd, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
                        reinterpret_cast<LPARAM>(cancel));
            return 0;
        }
        case WM_ERASEBKGND: {
            RECT client = ClientRectOf(hwnd);
            FillRect(reinterpret_cast<HDC>(wParam), &client, GetSysColorBrush(COLOR_BTNFACE));
            return 1;
        }
        case WM_INITDIALOG:
            return TRUE;
        case WM_NCDESTROY:
            // The dialog owns this font, and WM_NCDESTROY is the last message it gets, after its
            // controls are gone. Clearing the pointer keeps the font from being deleted twice.
            if (UserWindow* w = Find(hwnd)) {
                if (w->ownedFont != nullptr) DeleteObject(w->ownedFont);
                w->ownedFont = nullptr;
            }
            return UserDefWindowProc(hwnd, msg, wParam, lParam);
        default:
            return UserDefWindowProc(hwnd, msg, wParam, lParam);
    }
}

// The procedure a built-in class is registered with: a window that the
// framework is creating is bound to its CWnd first, which then calls this
// procedure as the one it subclasses; every other message goes to `Proc`.
template <WNDPROC Proc>
LRESULT HookedProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    // WM_NCCREATE comes before the other creation messages, so the CWnd is bound in time to see
    // them. Windows created without a CWnd fail the second test and go straight to the plain
    // procedure.
    if (msg == WM_NCCREATE && AfxHookCreation(hwnd, &HookedProc<Proc>)) {
        return CWnd::AfxWndProc(hwnd, msg, wParam, lParam);
    }
    return Proc(hwnd, msg, wParam, lParam);
}

void AddBuiltin(const char* name, WNDPROC proc, NativeKind kind, UINT style) {
    WNDCLASSEX wc{};
    wc.style = style;
    wc.lpfnWndProc = proc;
    wc.lpszClassName = name;
    RegisterClassEx(&wc);
    // WNDCLASSEX has no field for the native kind, so it is written into the record after
    // registration. It must be in place before the first window of the class is created.
    if (ClassRecord* record = FindClass(name)) record->kind = kind;
}

}  // namespace

void RegisterBuiltinClasses() {
    static std::once_flag once;
    // Runs the registration a single time however often it is called, and a second thread waits
    // until it is complete. Classes of kind Pane are painted by the procedures above; the other
    // controls name the native widget that shows their state.
    std::call_once(once, [] {
        AddBuiltin(WC_BUTTON, &HookedProc<&ButtonProc>, NativeKind::Pane, CS_DBLCLKS);
        AddBuiltin(WC_STATIC, &HookedProc<&StaticProc>, NativeKind::Pane, 0);
        AddBuiltin(WC_EDIT, &HookedProc<&EditProc>, NativeKind::Edit, CS_DBLCLKS);
        AddBuiltin(WC_COMBOBOX, &HookedProc<&ComboProc>, NativeKind::ComboList, CS_DBLCLKS);
        AddBuiltin(TRACKBAR_CLASS, &HookedProc<&TrackbarProc>, NativeKind::Trackbar, 0);
        AddBuiltin(PROGRESS_CLASS, &HookedProc<&ProgressProc>, NativeKind::Progress, 0);
        AddBuiltin(WC_TABCONTROL, &HookedProc<&TabProc>, NativeKind::Tab, 0);
        // "#32770" is the class name that Win32 itself uses for dialogs, so code that looks for
        // dialogs by class name finds these too.
        AddBuiltin("#32770", &HookedProc<&DialogDefProc>, NativeKind::None, CS_DBLCLKS);
    });
}

namespace {
// The standard classes exist from the moment the framework is loaded.
const bool g_registered = (RegisterBuiltinClasses(), true);
}  // namespace

}  // namespace afx::detail
