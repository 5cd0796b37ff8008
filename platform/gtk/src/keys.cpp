// Keys: GDK key events become the framework's key messages, which the message
// loop offers to its pre-translation first; a native widget gets a key only
// when the message reaches its window (DeliverKey), rebuilt from the message's
// key data. TranslateMessage finds a key's character through the keymap.
#include <array>

#include "afx/backend.h"
#include "afx/user.h"
#include "gtk_internal.h"

namespace kuvgtk::detail {
namespace {

constexpr UINT kVkMenu = 0x12;
constexpr UINT kVkCapital = 0x14;
constexpr UINT kVkInsert = 0x2D;
constexpr UINT kVkPacket = 0xE7;  // a key that only types a character
constexpr UINT kVkNone = 0xFF;    // a key without a virtual key
// X key codes are the scan codes shifted by 8.
constexpr guint kKeycodeOffset = 8;

// The keys the framework made itself and gave to a widget, with the widget
// that took each. A widget that does not use such a key may hand it back to
// the main loop: the web view does so once its page has declined the key, and
// it expects the key to come back to it, so that it passes it on to GTK's
// default handling; until then it passes on the next key it is given instead
// of typing it (after Shift, whose press a page never uses, the next
// character would be lost). A handed-back key goes to that widget again and
// never comes in as a new key press.
struct MadeKey {
    guint32 time = 0;
    GWeakRef taker{};  // static storage: a zeroed weak reference needs no init
};
std::array<MadeKey, 16> g_madeKeys{};
std::size_t g_madeNext = 0;
guint32 g_madeCounter = 0;

MadeKey& NextMadeKey() {
    // Far from real server times, which count milliseconds since the server started.
    MadeKey& made = g_madeKeys[g_madeNext];
    made.time = 0xF0000000u | (++g_madeCounter & 0x0FFFFFFFu);
    g_weak_ref_set(&made.taker, nullptr);
    g_madeNext = (g_madeNext + 1) % g_madeKeys.size();
    return made;
}

MadeKey* MadeByUs(guint32 time) {
    for (MadeKey& made : g_madeKeys) {
        if (made.time != 0 && made.time == time) return &made;
    }
    return nullptr;
}

// Gives a handed-back key to the widget that took it, when that widget is
// still in the same toplevel; otherwise the key goes nowhere. A key handed
// back again while it is being returned goes nowhere either.
void ReturnHandedBackKey(GtkWidget* top, MadeKey& made, GdkEventKey* event) {
    static bool returning = false;
    if (returning) return;
    auto* taker = static_cast<GtkWidget*>(g_weak_ref_get(&made.taker));
    if (taker == nullptr) return;
    if (gtk_widget_get_toplevel(taker) == top) {
        returning = true;
        gtk_widget_event(taker, reinterpret_cast<GdkEvent*>(event));
        returning = false;
    }
    g_object_unref(taker);
}

// Punctuation keys by their unshifted character (the usual layout's virtual keys).
UINT PunctuationKey(guint keyval) {
    switch (keyval) {
        case GDK_KEY_semicolon:
            return 0xBA;
        case GDK_KEY_equal:
            return 0xBB;
        case GDK_KEY_comma:
            return 0xBC;
        case GDK_KEY_minus:
            return 0xBD;
        case GDK_KEY_period:
            return 0xBE;
        case GDK_KEY_slash:
            return 0xBF;
        case GDK_KEY_grave:
            return 0xC0;
        case GDK_KEY_bracketleft:
            return 0xDB;
        case GDK_KEY_backslash:
            return 0xDC;
        case GDK_KEY_bracketright:
            return 0xDD;
        case GDK_KEY_apostrophe:
            return 0xDE;
        case GDK_KEY_Alt_L:
        case GDK_KEY_Alt_R:
            return kVkMenu;
        case GDK_KEY_Caps_Lock:
            return kVkCapital;
        case GDK_KEY_Insert:
            return kVkInsert;
        default:
            return 0;
    }
}

GdkKeymap* Keymap() {
    GdkDisplay* display = gdk_display_get_default();
    return display != nullptr ? gdk_keymap_get_for_display(display) : nullptr;
}

// The key value that a key code gives with these modifiers (0: none).
guint KeyvalOf(guint keycode, GdkModifierType state) {
    GdkKeymap* keymap = Keymap();
    guint keyval = 0;
    if (keymap == nullptr || !gdk_keymap_translate_keyboard_state(
                                 keymap, keycode, state, 0, &keyval, nullptr, nullptr, nullptr)) {
        return 0;
    }
    return keyval;
}

GdkModifierType StateOf(const afx::backend::KeyStroke& stroke) {
    guint state = 0;
    if (stroke.shift) state |= GDK_SHIFT_MASK;
    if (stroke.control) state |= GDK_CONTROL_MASK;
    if (stroke.alt) state |= GDK_MOD1_MASK;
    if (stroke.capsLock) state |= GDK_LOCK_MASK;
    if (stroke.altGr) state |= GDK_MOD5_MASK;
    return static_cast<GdkModifierType>(state);
}

UINT VirtualKeyOfEvent(const GdkEventKey& event) {
    if (UINT vk = VirtualKeyOf(event.keyval); vk != 0) return vk;
    const guint base = KeyvalOf(event.hardware_keycode, GdkModifierType(0));
    if (UINT vk = VirtualKeyOf(base); vk != 0) return vk;
    if (UINT vk = PunctuationKey(base != 0 ? base : event.keyval); vk != 0) return vk;
    return gdk_keyval_to_unicode(event.keyval) != 0 ? kVkPacket : kVkNone;
}

// A GDK key event rebuilt from a key message, for the toplevel's window.
GdkEvent* MakeKeyEvent(GdkWindow* window, UINT message, LPARAM keyData, MadeKey** made) {
    const afx::backend::KeyStroke stroke = afx::backend::KeyStrokeOf(0, keyData);
    const bool release = message == WM_KEYUP || message == WM_SYSKEYUP;
    const guint keycode = stroke.scanCode + kKeycodeOffset;
    const GdkModifierType state = StateOf(stroke);
    const guint keyval = KeyvalOf(keycode, state);
    if (keyval == 0) return nullptr;
    GdkEvent* event = gdk_event_new(release ? GDK_KEY_RELEASE : GDK_KEY_PRESS);
    event->key.window = GDK_WINDOW(g_object_ref(window));
    event->key.send_event = TRUE;
    *made = &NextMadeKey();
    event->key.time = (*made)->time;
    event->key.state = state;
    event->key.keyval = keyval;
    event->key.hardware_keycode = static_cast<guint16>(keycode);
    event->key.group = 0;
    event->key.string = g_strdup("");
    event->key.length = 0;
    if (GdkSeat* seat = gdk_display_get_default_seat(gdk_window_get_display(window))) {
        if (GdkDevice* keyboard = gdk_seat_get_keyboard(seat))
            gdk_event_set_device(event, keyboard);
    }
    return event;
}

}  // namespace

gboolean OnKey(GtkWidget* top, GdkEventKey* event, gpointer data) {
    HWND hwnd = HandleOf(data);
    if (Lookup(hwnd) == nullptr) return TRUE;
    if (MadeKey* made = MadeByUs(event->time)) {
        ReturnHandedBackKey(top, *made, event);
        return TRUE;
    }
    afx::backend::KeyStroke stroke;
    stroke.vk = VirtualKeyOfEvent(*event);
    stroke.scanCode = event->hardware_keycode >= kKeycodeOffset
                          ? (event->hardware_keycode - kKeycodeOffset) & 0xFF
                          : 0;
    stroke.up = event->type == GDK_KEY_RELEASE;
    stroke.shift = (event->state & GDK_SHIFT_MASK) != 0;
    stroke.control = (event->state & GDK_CONTROL_MASK) != 0;
    stroke.alt = (event->state & GDK_MOD1_MASK) != 0;
    stroke.capsLock = (event->state & GDK_LOCK_MASK) != 0;
    stroke.altGr = (event->state & GDK_MOD5_MASK) != 0;
    afx::backend::KeyInput(hwnd, stroke);
    return TRUE;  // GTK's own handling (focus moves, the focus widget) waits for the loop
}

bool SendKeyToWidget(HWND hwnd, UINT message, LPARAM keyData) {
    std::shared_ptr<NativeWindow> window = Hold(hwnd);
    if (!window || window->control == nullptr) return false;
    GtkWidget* top = gtk_widget_get_toplevel(window->box);
    GdkWindow* gdk = GTK_IS_WINDOW(top) ? gtk_widget_get_window(top) : nullptr;
    if (gdk == nullptr) return false;
    // The widget of the control that has GTK's focus (an inner part of a
    // combo), else the control itself; the event goes up to the window's box.
    GtkWidget* target = window->textView != nullptr ? window->textView : window->control;
    GtkWidget* focus = gtk_window_get_focus(GTK_WINDOW(top));
    if (focus != nullptr && gtk_widget_is_ancestor(focus, window->box)) target = focus;
    // A widget that is not shown takes no keys (GTK refuses events for it).
    if (!gtk_widget_get_mapped(target)) return false;
    MadeKey* made = nullptr;
    GdkEvent* event = MakeKeyEvent(gdk, message, keyData, &made);
    if (event == nullptr) return false;
    const guint32 time = made->time;
    bool handled = false;
    for (GtkWidget* w = target; w != nullptr && !handled && Lookup(hwnd) != nullptr;
         w = w == window->box ? nullptr : gtk_widget_get_parent(w)) {
        // The record is found again by its time: a key made while this one
        // was handled may have taken its slot.
        if (MadeByUs(time) == made) g_weak_ref_set(&made->taker, w);
        handled = gtk_widget_event(w, event) != FALSE;
    }
    gdk_event_free(event);
    return handled;
}

void NativeDeliverKey(HWND hwnd, UINT message, WPARAM, LPARAM keyData) {
    SendKeyToWidget(hwnd, message, keyData);
}

UINT NativeKeyCharacter(WPARAM vk, LPARAM keyData) {
    const afx::backend::KeyStroke stroke = afx::backend::KeyStrokeOf(vk, keyData);
    if (stroke.control || stroke.alt) return 0;
    if (vk == VK_RETURN || vk == VK_ESCAPE || vk == VK_BACK || vk == VK_TAB) {
        return static_cast<UINT>(vk);
    }
    const guint keyval = KeyvalOf(stroke.scanCode + kKeycodeOffset, StateOf(stroke));
    const gunichar ch = gdk_keyval_to_unicode(keyval);
    return ch >= 0x20 && ch < 0x100 && ch != 0x7F ? static_cast<UINT>(ch) : 0;
}

UINT VirtualKeyOf(guint keyval) {
    if (keyval >= GDK_KEY_a && keyval <= GDK_KEY_z) return 'A' + (keyval - GDK_KEY_a);
    if (keyval >= GDK_KEY_A && keyval <= GDK_KEY_Z) return 'A' + (keyval - GDK_KEY_A);
    if (keyval >= GDK_KEY_0 && keyval <= GDK_KEY_9) return '0' + (keyval - GDK_KEY_0);
    if (keyval >= GDK_KEY_KP_0 && keyval <= GDK_KEY_KP_9) return 0x60 + (keyval - GDK_KEY_KP_0);
    if (keyval >= GDK_KEY_F1 && keyval <= GDK_KEY_F12) return VK_F1 + (keyval - GDK_KEY_F1);
    switch (keyval) {
        case GDK_KEY_BackSpace:
            return VK_BACK;
        case GDK_KEY_Tab:
        case GDK_KEY_ISO_Left_Tab:
            return VK_TAB;
        case GDK_KEY_Return:
        case GDK_KEY_KP_Enter:
            return VK_RETURN;
        case GDK_KEY_Shift_L:
        case GDK_KEY_Shift_R:
            return VK_SHIFT;
        case GDK_KEY_Control_L:
        case GDK_KEY_Control_R:
            return VK_CONTROL;
        case GDK_KEY_Escape:
            return VK_ESCAPE;
        case GDK_KEY_space:
            return VK_SPACE;
        case GDK_KEY_Page_Up:
            return VK_PRIOR;
        case GDK_KEY_Page_Down:
            return VK_NEXT;
        case GDK_KEY_End:
            return VK_END;
        case GDK_KEY_Home:
            return VK_HOME;
        case GDK_KEY_Left:
            return VK_LEFT;
        case GDK_KEY_Up:
            return VK_UP;
        case GDK_KEY_Right:
            return VK_RIGHT;
        case GDK_KEY_Down:
            return VK_DOWN;
        case GDK_KEY_Delete:
            return VK_DELETE;
        default:
            return 0;
    }
}

}  // namespace kuvgtk::detail
