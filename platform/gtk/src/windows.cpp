// Native windows: a GtkWindow for each top-level window, a GtkLayout box for
// every window placed absolutely in its parent's box, painting from a backing
// surface, and the user's input turned into the framework's events.
#include <algorithm>
#include <unordered_map>

#include "afx/backend.h"
#include "afx/user.h"
#include "cairo_surface.h"
#include "gtk_internal.h"

#ifndef MK_SHIFT
#define MK_SHIFT 0x0004
#endif
#ifndef MK_CONTROL
#define MK_CONTROL 0x0008
#endif

namespace kuvgtk::detail {
namespace {

// How long a top-level window's requested geometry may take to come back from
// the desktop before the desktop's own report counts again.
constexpr gint64 kRequestSettleUs = 1'000'000;

// Entries are shared pointers so that Hold can keep a record alive while the framework destroys
// the window. The table itself is not deleted, so handlers can still look into it at exit.
std::unordered_map<HWND, std::shared_ptr<NativeWindow>>& Table() {
    static auto* table = new std::unordered_map<HWND, std::shared_ptr<NativeWindow>>;
    return *table;
}

// An inverted rectangle counts as empty, so callers need not expect negative sizes.
int Width(const RECT& r) {
    return std::max(0, static_cast<int>(r.right - r.left));
}
int Height(const RECT& r) {
    return std::max(0, static_cast<int>(r.bottom - r.top));
}
bool SameRect(const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// These kinds are drawn by the framework through a backing surface. The others contain a GTK
// control that draws itself.
bool IsPainted(const NativeWindow& window) {
    return window.kind == afx::NativeKind::TopLevel || window.kind == afx::NativeKind::Pane;
}

// The innermost widget wins. NativeCreateWindow connects focus-in to this widget and
// NativeSetFocus grabs focus for it, so both must go through here for focus changes to be noticed.
GtkWidget* FocusTarget(const NativeWindow& window) {
    if (window.textView != nullptr) return window.textView;
    if (window.control != nullptr) return window.control;
    return window.box;
}

// Call it after window.rect has its new value, since the dirty area is taken from there. The new
// surface is not made until EnsureBacking needs it.
void DropBacking(NativeWindow& window) {
    if (window.backing != nullptr) cairo_surface_destroy(window.backing);
    window.backing = nullptr;
    window.dirty = true;
    window.dirtyRect = RECT{0, 0, Width(window.rect), Height(window.rect)};
}

// False for an empty window, which has nothing to paint on. An existing surface is returned
// without comparing its size, so every change of size has to go through DropBacking first.
bool EnsureBacking(NativeWindow& window) {
    const int w = Width(window.rect);
    const int h = Height(window.rect);
    if (w <= 0 || h <= 0) return false;
    if (window.backing != nullptr) return true;
    window.backing = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
    cairo_t* cr = cairo_create(window.backing);
    // New image surfaces start out black; filling with the face color gives pixels the framework
    // leaves unpainted a sensible look.
    SetSource(cr, GetSysColor(COLOR_BTNFACE));
    cairo_paint(cr);
    cairo_destroy(cr);
    window.dirty = true;
    window.dirtyRect = RECT{0, 0, w, h};
    return true;
}

// The pointer state and the modifiers share one GDK mask. Button 1 held with Shift gives
// MK_LBUTTON | MK_SHIFT; the middle button is not carried over.
WPARAM KeysOf(guint state) {
    WPARAM keys = 0;
    if ((state & GDK_BUTTON1_MASK) != 0) keys |= MK_LBUTTON;
    if ((state & GDK_BUTTON3_MASK) != 0) keys |= MK_RBUTTON;
    if ((state & GDK_SHIFT_MASK) != 0) keys |= MK_SHIFT;
    if ((state & GDK_CONTROL_MASK) != 0) keys |= MK_CONTROL;
    return keys;
}

// Only events of the box's own window count: events that a child did not take
// come up with the child's coordinates.
bool OwnEvent(const NativeWindow& window, GdkWindow* eventWindow) {
    // A GtkLayout keeps its contents in a separate bin window, whose coordinates are the ones the
    // framework works in.
    return eventWindow == gtk_layout_get_bin_window(GTK_LAYOUT(window.box));
}

// Hold is needed rather than Lookup because painting runs framework code, which may destroy this
// window. The record then survives until the handler returns.
gboolean OnDraw(GtkWidget* widget, cairo_t* cr, gpointer data) {
    std::shared_ptr<NativeWindow> window = Hold(HandleOf(data));
    if (!window ||
        !gtk_cairo_should_draw_window(cr, gtk_layout_get_bin_window(GTK_LAYOUT(widget)))) {
        return FALSE;
    }
    // Pending changes go into the backing surface first, so the copy below shows them. Afterwards
    // the surface may be missing: the window can be empty, or have been destroyed while painting.
    PaintPending(*window);
    if (window->backing != nullptr) {
        cairo_set_source_surface(cr, window->backing, 0, 0);
        cairo_paint(cr);
    }
    return FALSE;  // the layout draws the child windows on top
}

// FALSE lets an event that is not for this box travel on to the parent; TRUE ends it here. Buttons
// other than left and right are taken without a message.
gboolean OnButton(GtkWidget*, GdkEventButton* event, gpointer data) {
    NativeWindow* window = Lookup(HandleOf(data));
    if (window == nullptr || !OwnEvent(*window, event->window)) return FALSE;
    if (event->type != GDK_BUTTON_PRESS && event->type != GDK_BUTTON_RELEASE) {
        return TRUE;  // the framework makes double clicks itself
    }
    const bool press = event->type == GDK_BUTTON_PRESS;
    UINT message = 0;
    if (event->button == 1) message = press ? WM_LBUTTONDOWN : WM_LBUTTONUP;
    if (event->button == 3) message = press ? WM_RBUTTONDOWN : WM_RBUTTONUP;
    if (message == 0) return TRUE;
    WPARAM keys = KeysOf(event->state);
    // The state is the one before the event: the pressed button is down now.
    if (press) keys |= event->button == 1 ? MK_LBUTTON : MK_RBUTTON;
    // The released button is up now, though the state still shows it. A left press with state 0
    // thus reports MK_LBUTTON, and the matching release, with the button 1 bit set, reports 0.
    if (!press) keys &= ~static_cast<WPARAM>(event->button == 1 ? MK_LBUTTON : MK_RBUTTON);
    const POINT pt{static_cast<LONG>(event->x), static_cast<LONG>(event->y)};
    // The last use of the window: the framework may destroy it during this call, and the plain
    // pointer from Lookup would then be stale.
    afx::backend::MouseInput(window->hwnd, message, pt, keys);
    return TRUE;
}

gboolean OnMotion(GtkWidget*, GdkEventMotion* event, gpointer data) {
    NativeWindow* window = Lookup(HandleOf(data));
    if (window == nullptr || !OwnEvent(*window, event->window)) return FALSE;
    const POINT pt{static_cast<LONG>(event->x), static_cast<LONG>(event->y)};
    afx::backend::MouseInput(window->hwnd, WM_MOUSEMOVE, pt, KeysOf(event->state));
    return TRUE;
}

// FALSE lets GTK go on with its own focus handling for the widget.
gboolean OnFocusIn(GtkWidget*, GdkEventFocus*, gpointer data) {
    HWND hwnd = HandleOf(data);
    if (Lookup(hwnd) != nullptr) afx::backend::FocusChanged(hwnd);
    return FALSE;
}

gboolean OnDelete(GtkWidget*, GdkEvent*, gpointer data) {
    HWND hwnd = HandleOf(data);
    if (Lookup(hwnd) != nullptr) afx::backend::SystemCommand(hwnd, SC_CLOSE);
    return TRUE;  // the framework decides whether the window goes
}

// Reports only the step into the minimized state. The IsIconic check drops the echo when the
// framework has minimized the window itself, which would otherwise send the command twice.
gboolean OnWindowState(GtkWidget*, GdkEventWindowState* event, gpointer data) {
    HWND hwnd = HandleOf(data);
    if (Lookup(hwnd) == nullptr) return FALSE;
    if ((event->changed_mask & GDK_WINDOW_STATE_ICONIFIED) != 0 &&
        (event->new_window_state & GDK_WINDOW_STATE_ICONIFIED) != 0 && IsWindowVisible(hwnd) &&
        !IsIconic(hwnd)) {
        afx::backend::SystemCommand(hwnd, SC_MINIMIZE);
    }
    return FALSE;
}

// Brings the desktop's view of the window in line with the stored rectangle. Unlike the
// framework's own moves, a change made by the user is reported through WindowMoved, and only if
// the rectangle really differs.
gboolean OnConfigure(GtkWidget* widget, GdkEventConfigure* event, gpointer data) {
    std::shared_ptr<NativeWindow> window = Hold(HandleOf(data));
    if (!window) return FALSE;
    gint x = 0;
    gint y = 0;
    // This position is in the same terms as gtk_window_move, so it can be compared with a
    // requested one.
    gtk_window_get_position(GTK_WINDOW(widget), &x, &y);
    const RECT rect{x, y, x + event->width, y + event->height};
    // Suppose a width of 300 was requested. A report of 200 after 50 ms is dropped as outdated;
    // the same report after 1.2 s is past the limit of 1,000,000 µs and becomes the window's
    // rectangle. A report that equals the request ends the waiting.
    if (window->moveRequested) {
        const bool settled = SameRect(rect, window->requestedRect) ||
                             g_get_monotonic_time() - window->requestedAtUs > kRequestSettleUs;
        if (!settled) return FALSE;  // an earlier geometry still on its way
        window->moveRequested = false;
        // The framework asked for this geometry, so it needs no report back.
        if (SameRect(rect, window->requestedRect)) return FALSE;
    }
    if (SameRect(rect, window->rect)) return FALSE;
    const bool sized = Width(rect) != Width(window->rect) || Height(rect) != Height(window->rect);
    window->rect = rect;
    // The rectangle is stored first because DropBacking measures from it. A mere move keeps the
    // painted surface.
    if (sized) DropBacking(*window);
    afx::backend::WindowMoved(window->hwnd, rect);
    return FALSE;
}

// NativeDestroyWindow disconnects by this same data value. A handler connected with other data
// would stay attached.
void Connect(gpointer object, const char* signal, GCallback callback, HWND hwnd) {
    g_signal_connect(object, signal, callback, HandleData(hwnd));
}

// Works from window.rect, the control and the top-level's resizable flag, so it has to run again
// after any of them changes.
void SetBoxSize(NativeWindow& window) {
    const int w = Width(window.rect);
    int h = Height(window.rect);
    // A drop-down list's rectangle holds the room of its dropped list as well:
    // the desktop shows only its selection field, at the top, so the controls
    // under that room stay visible and take their clicks.
    if (window.kind == afx::NativeKind::ComboList && window.control != nullptr) {
        int minimum = 0;
        int natural = 0;
        gtk_widget_get_preferred_height(window.control, &minimum, &natural);
        // With a rectangle 200 high and a control asking for at least 30 and naturally 34, the box
        // becomes 34 high. A rectangle only 20 high stays at 20.
        h = std::min(h, std::max(minimum, natural));
    }
    // A child's box, and the box of a top-level window that the user cannot
    // resize, asks for exactly the window's size: GTK sizes such a window by
    // its content's request, shrinking and growing, and ignores resize calls.
    if (window.top == nullptr) {
        gtk_widget_set_size_request(window.box, w, h);
    } else if (!gtk_window_get_resizable(GTK_WINDOW(window.top))) {
        gtk_widget_set_size_request(window.box, std::max(1, w), std::max(1, h));
    } else {
        // -1 withdraws any fixed request; otherwise the user could not make the window smaller
        // than its current size.
        gtk_widget_set_size_request(window.box, -1, -1);
    }
    gtk_layout_set_size(GTK_LAYOUT(window.box), static_cast<guint>(w), static_cast<guint>(h));
    // The control fills the box, using the height as reduced above for drop-down lists.
    if (window.control != nullptr) gtk_widget_set_size_request(window.control, w, h);
}

// What the desktop shows of a top-level window's styles: decorations with a
// caption, a frame the user can resize, a tool window (no task-bar entry), kept
// above others. The kind of window can only change before it is first shown.
void ApplyTopLevelStyle(NativeWindow& window, DWORD style, DWORD exStyle) {
    GtkWindow* gw = GTK_WINDOW(window.top);
    // WS_CAPTION consists of two bits, and one of them alone is just a border, so the whole value
    // is compared.
    gtk_window_set_decorated(gw, (style & WS_CAPTION) == WS_CAPTION);
    const bool resizable = (style & WS_THICKFRAME) != 0;
    // Acts only on a change. MakeTopLevel starts with a fixed window, so the first call gets in
    // here just for windows with a sizing frame.
    if (resizable != (gtk_window_get_resizable(gw) != FALSE)) {
        gtk_window_set_resizable(gw, resizable);
        // A fixed window takes its box's request (SetBoxSize); a default size
        // would keep it from ever becoming smaller than it was made.
        if (resizable) {
            gtk_window_set_default_size(gw, std::max(1, Width(window.rect)),
                                        std::max(1, Height(window.rect)));
        } else {
            gtk_window_set_default_size(gw, -1, -1);
        }
        // Has to follow gtk_window_set_resizable, because SetBoxSize picks the box's request by
        // that flag.
        SetBoxSize(window);
    }
    gtk_window_set_keep_above(gw, (exStyle & WS_EX_TOPMOST) != 0);
    const bool tool = (exStyle & WS_EX_TOOLWINDOW) != 0;
    gtk_window_set_skip_taskbar_hint(gw, tool);
    GdkWindowTypeHint hint = GDK_WINDOW_TYPE_HINT_NORMAL;
    // An owned window is a dialog even if it also has the tool style.
    if (gtk_window_get_transient_for(gw) != nullptr) {
        hint = GDK_WINDOW_TYPE_HINT_DIALOG;
    } else if (tool) {
        hint = GDK_WINDOW_TYPE_HINT_UTILITY;
    }
    if (!gtk_widget_get_mapped(window.top) && gtk_window_get_type_hint(gw) != hint) {
        gtk_window_set_type_hint(gw, hint);
    }
}

// Runs when the box exists but before it has its final size. The size request of a fixed window
// comes from the SetBoxSize call later in NativeCreateWindow.
void MakeTopLevel(NativeWindow& window, const afx::NativeWindowInit& init) {
    GtkWidget* top = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    // GTK holds the first reference to a top-level window and drops it on destruction. This second
    // one keeps window.top valid until NativeDestroyWindow releases it.
    window.top = GTK_WIDGET(g_object_ref(top));
    GtkWindow* gw = GTK_WINDOW(top);
    gtk_window_set_title(gw, ToUtf8(init.text).c_str());
    gtk_window_set_resizable(gw, FALSE);
    gtk_window_move(gw, init.rect.left, init.rect.top);
    // The owner is set before the style is applied, since the type hint depends on it. An owner
    // that is no top-level window is not used.
    if (NativeWindow* owner = Lookup(init.parent); owner != nullptr && owner->top != nullptr) {
        gtk_window_set_transient_for(gw, GTK_WINDOW(owner->top));
    }
    ApplyTopLevelStyle(window, init.style, init.exStyle);
    gtk_container_add(GTK_CONTAINER(top), window.box);
    gtk_widget_show(window.box);
    gtk_widget_add_events(top, GDK_KEY_PRESS_MASK | GDK_KEY_RELEASE_MASK | GDK_STRUCTURE_MASK);
    Connect(top, "delete-event", G_CALLBACK(OnDelete), window.hwnd);
    Connect(top, "configure-event", G_CALLBACK(OnConfigure), window.hwnd);
    Connect(top, "window-state-event", G_CALLBACK(OnWindowState), window.hwnd);
    Connect(top, "key-press-event", G_CALLBACK(OnKey), window.hwnd);
    Connect(top, "key-release-event", G_CALLBACK(OnKey), window.hwnd);
}

}  // namespace

// The plain pointer is good only while the entry exists. Where framework code may run before the
// last use, take Hold instead.
NativeWindow* Lookup(HWND hwnd) {
    auto it = Table().find(hwnd);
    return it == Table().end() ? nullptr : it->second.get();
}

// Keeps the record alive beyond its removal from the table; its widget pointers may still become
// null, so check them again after calling the framework.
std::shared_ptr<NativeWindow> Hold(HWND hwnd) {
    auto it = Table().find(hwnd);
    return it == Table().end() ? nullptr : it->second;
}

// Brings the backing surface up to date, from OnDraw or at once from NativeUpdateNow. It puts
// nothing on the screen itself.
void PaintPending(NativeWindow& window) {
    if (!IsPainted(window) || !window.dirty || !EnsureBacking(window)) return;
    // Cleared before painting, so an invalidation made while the framework paints starts a new
    // dirty area and is not lost.
    window.dirty = false;
    const RECT client{0, 0, Width(window.rect), Height(window.rect)};
    // Invalidated areas may reach beyond the window. On a window of 300 by 200, the area from (-5,
    // 10) to (400, 50) is cut to (0, 10) to (300, 50).
    RECT area{std::max(window.dirtyRect.left, client.left),
              std::max(window.dirtyRect.top, client.top),
              std::min(window.dirtyRect.right, client.right),
              std::min(window.dirtyRect.bottom, client.bottom)};
    if (area.right <= area.left || area.bottom <= area.top) return;
    cairo_t* cr = cairo_create(window.backing);  // holds the surface while the framework paints
    {
        // The inner block ends the surface object's life before the cairo context it draws with is
        // released.
        CairoSurface surface(cr, area);
        afx::backend::PaintWindow(window.hwnd, surface, area);
    }
    cairo_destroy(cr);
}

// A handle already in use loses its old window first. For the kind None nothing is stored, so
// later calls with that handle find no window and do nothing.
void NativeCreateWindow(HWND hwnd, const afx::NativeWindowInit& init) {
    if (Lookup(hwnd) != nullptr) NativeDestroyWindow(hwnd);
    if (init.kind == afx::NativeKind::None) return;
    auto window = std::make_shared<NativeWindow>();
    window->hwnd = hwnd;
    window->kind = init.kind;
    window->parent = init.parent;
    window->rect = init.rect;
    // Entered before the widgets are made, so handlers that fire during the setup below already
    // find the record.
    Table()[hwnd] = window;

    // Sinking the floating reference makes the box ours. If the parent's box is destroyed first,
    // this pointer stays valid until NativeDestroyWindow releases it.
    window->box = GTK_WIDGET(g_object_ref_sink(gtk_layout_new(nullptr, nullptr)));
    if (init.kind == afx::NativeKind::TopLevel) {
        MakeTopLevel(*window, init);
    }
    if (IsPainted(*window)) {
        gtk_widget_add_events(window->box, GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK |
                                               GDK_POINTER_MOTION_MASK | GDK_FOCUS_CHANGE_MASK);
        gtk_widget_set_can_focus(window->box, TRUE);
        Connect(window->box, "draw", G_CALLBACK(OnDraw), hwnd);
        Connect(window->box, "button-press-event", G_CALLBACK(OnButton), hwnd);
        Connect(window->box, "button-release-event", G_CALLBACK(OnButton), hwnd);
        Connect(window->box, "motion-notify-event", G_CALLBACK(OnMotion), hwnd);
        // There is no surface yet; this marks the whole window dirty, so the first draw paints all
        // of it.
        DropBacking(*window);
    } else if (init.kind == afx::NativeKind::Browser) {
        window->control = CreateBrowser(*window);
    } else {
        window->control = CreateControl(*window, init);
    }
    if (window->control != nullptr) {
        gtk_layout_put(GTK_LAYOUT(window->box), window->control, 0, 0);
        gtk_widget_show(window->control);
    }
    // Comes after the control is made, because the widget that takes the focus depends on it.
    Connect(FocusTarget(*window), "focus-in-event", G_CALLBACK(OnFocusIn), hwnd);
    SetBoxSize(*window);
    // Without a known parent the box stays unplaced. A child box is not shown here;
    // NativeShowWindow does that.
    if (window->top == nullptr) {
        NativeWindow* parent = Lookup(init.parent);
        if (parent != nullptr && parent->box != nullptr) {
            gtk_layout_put(GTK_LAYOUT(parent->box), window->box, init.rect.left, init.rect.top);
        }
    }
}

// The order matters: leave the table, silence the signals, destroy the widgets, then drop our
// references. The local shared pointer keeps the record alive throughout.
void NativeDestroyWindow(HWND hwnd) {
    auto it = Table().find(hwnd);
    if (it == Table().end()) return;
    std::shared_ptr<NativeWindow> window = it->second;
    Table().erase(it);
    if (window->kind == afx::NativeKind::Browser) DestroyBrowser(*window);
    for (GtkWidget* widget : {window->top, window->box, window->control, window->textView}) {
        // Done before the widgets are destroyed, so that their destruction, which can move the
        // focus, calls no handler for this window.
        if (widget != nullptr) g_signal_handlers_disconnect_by_data(widget, HandleData(hwnd));
    }
    // Destroying the top-level window takes the box inside it along; a child has only its box.
    gtk_widget_destroy(window->top != nullptr ? window->top : window->box);
    if (window->backing != nullptr) cairo_surface_destroy(window->backing);
    window->backing = nullptr;
    if (window->fontCss != nullptr) g_object_unref(window->fontCss);
    window->fontCss = nullptr;
    g_object_unref(window->box);
    if (window->top != nullptr) g_object_unref(window->top);
    // Callers that still hold the record, such as NativeUpdateNow, see from the null pointers that
    // the widgets are gone.
    window->box = window->top = window->control = window->textView = nullptr;
}

// A child only changes its box's visibility. For a top-level window, activate decides whether it
// should also come to the front with the focus.
void NativeShowWindow(HWND hwnd, bool visible, bool activate) {
    NativeWindow* window = Lookup(hwnd);
    if (window == nullptr) return;
    window->visible = visible;
    if (window->top == nullptr) {
        gtk_widget_set_visible(window->box, visible);
        return;
    }
    GtkWindow* gw = GTK_WINDOW(window->top);
    if (!visible) {
        gtk_widget_hide(window->top);
        return;
    }
    // The position is asked for again right before showing, so that moves made while the window
    // was hidden count.
    gtk_window_move(gw, window->rect.left, window->rect.top);
    gtk_window_set_focus_on_map(gw, activate);
    // Presenting raises the window and asks for focus, so it is left to the case where activation
    // is wanted and the window is not active yet.
    if (gtk_window_is_active(gw) || !activate) {
        gtk_widget_show(window->top);
    } else {
        gtk_window_present(gw);
    }
    // Gives the keyboard a target when no widget in the window has the focus, and leaves an
    // existing choice alone.
    if (gtk_window_get_focus(gw) == nullptr) gtk_widget_grab_focus(window->box);
}

// The new rectangle counts at once, without waiting for the desktop. It is stored before the
// backing is dropped and the box sized, as both read it.
void NativeMoveWindow(HWND hwnd, const RECT& rect) {
    NativeWindow* window = Lookup(hwnd);
    if (window == nullptr) return;
    const bool sized = Width(rect) != Width(window->rect) || Height(rect) != Height(window->rect);
    window->rect = rect;
    if (sized && IsPainted(*window)) DropBacking(*window);
    SetBoxSize(*window);
    if (window->top != nullptr) {
        // Recorded before GTK is asked, so OnConfigure can tell this request's answer from reports
        // of an earlier geometry.
        window->moveRequested = true;
        window->requestedRect = rect;
        window->requestedAtUs = g_get_monotonic_time();
        gtk_window_move(GTK_WINDOW(window->top), rect.left, rect.top);
        // This sizes windows the user can resize; a fixed one follows its box's request from
        // SetBoxSize. GTK does not accept a size of 0, hence at least 1.
        gtk_window_resize(GTK_WINDOW(window->top), std::max(1, Width(rect)),
                          std::max(1, Height(rect)));
        return;
    }
    NativeWindow* parent = Lookup(window->parent);
    // gtk_layout_move is valid only for a widget inside that layout, and the box may never have
    // been placed there.
    if (parent != nullptr && gtk_widget_get_parent(window->box) == parent->box) {
        gtk_layout_move(GTK_LAYOUT(parent->box), window->box, rect.left, rect.top);
    }
}

// For a child, topmost has no effect and only its order among its siblings changes. A window not
// yet realized has no GDK window to raise.
void NativeRaiseWindow(HWND hwnd, bool topmost) {
    NativeWindow* window = Lookup(hwnd);
    if (window == nullptr) return;
    if (window->top != nullptr) {
        gtk_window_set_keep_above(GTK_WINDOW(window->top), topmost);
        if (GdkWindow* gdk = gtk_widget_get_window(window->top)) gdk_window_raise(gdk);
        return;
    }
    if (GdkWindow* gdk = gtk_widget_get_window(window->box)) gdk_window_raise(gdk);
}

// Only top-level windows have a title here; null text sets an empty one.
void NativeSetWindowText(HWND hwnd, const char* text) {
    NativeWindow* window = Lookup(hwnd);
    if (window == nullptr || window->top == nullptr) return;
    gtk_window_set_title(GTK_WINDOW(window->top), ToUtf8(text != nullptr ? text : "").c_str());
}

void NativeEnableWindow(HWND hwnd, bool enabled) {
    NativeWindow* window = Lookup(hwnd);
    if (window == nullptr) return;
    window->enabled = enabled;
    // A disabled top-level window (the owner of a modal dialog): its child
    // windows stop taking input; the window itself can still be moved.
    if (window->top != nullptr) {
        for (auto& [child, record] : Table()) {
            // Combines both flags, so enabling the owner again does not switch on a child that was
            // disabled by itself. Such a child has enabled false and stays insensitive.
            if (record->parent == hwnd && record->top == nullptr) {
                gtk_widget_set_sensitive(record->box, enabled && record->enabled);
            }
        }
        return;
    }
    NativeWindow* parent = Lookup(window->parent);
    // Only a disabled top-level parent has to be considered: its own box is never made
    // insensitive. Under any other parent, GTK passes the insensitive state down to the nested
    // boxes by itself.
    const bool parentEnabled = parent == nullptr || parent->top == nullptr || parent->enabled;
    gtk_widget_set_sensitive(window->box, enabled && parentEnabled);
}

void NativeSetFocus(HWND hwnd) {
    NativeWindow* window = Lookup(hwnd);
    if (window == nullptr) return;
    GtkWidget* target = FocusTarget(*window);
    // Grabbing only when needed avoids another round of focus events.
    if (!gtk_widget_has_focus(target)) gtk_widget_grab_focus(target);
}

void NativeSetForeground(HWND hwnd) {
    NativeWindow* window = Lookup(hwnd);
    if (window == nullptr || window->top == nullptr) return;
    gtk_window_present(GTK_WINDOW(window->top));
}

// Only records the area and asks for a redraw; the painting follows in OnDraw through
// PaintPending. Null means the whole window.
void NativeInvalidate(HWND hwnd, const RECT* rect) {
    NativeWindow* window = Lookup(hwnd);
    if (window == nullptr || !IsPainted(*window)) return;
    const RECT client{0, 0, Width(window->rect), Height(window->rect)};
    const RECT area = rect != nullptr ? *rect : client;
    if (window->dirty) {
        // One bounding rectangle is kept, not a list. A dirty area from (0, 0) to (10, 10) joined
        // with one from (50, 50) to (60, 60) becomes (0, 0) to (60, 60), so the space between is
        // painted too.
        window->dirtyRect = RECT{std::min(window->dirtyRect.left, area.left),
                                 std::min(window->dirtyRect.top, area.top),
                                 std::max(window->dirtyRect.right, area.right),
                                 std::max(window->dirtyRect.bottom, area.bottom)};
    } else {
        window->dirtyRect = area;
        window->dirty = true;
    }
    gtk_widget_queue_draw_area(window->box, area.left, area.top, Width(area), Height(area));
}

// The framework has painted when this returns, but the screen follows with the next GTK draw.
void NativeUpdateNow(HWND hwnd) {
    std::shared_ptr<NativeWindow> window = Hold(hwnd);
    if (!window || !IsPainted(*window)) return;
    PaintPending(*window);
    // The framework may have destroyed the window while painting; the box is then null.
    if (window->box != nullptr) gtk_widget_queue_draw(window->box);
}

// The drag is started for button 1, and GTK takes the point in screen coordinates. From here on
// the desktop moves the window, and OnConfigure picks up the new position.
void NativeBeginMoveDrag(HWND hwnd, POINT pt) {
    NativeWindow* window = Lookup(hwnd);
    if (window == nullptr || window->top == nullptr) return;
    gtk_window_begin_move_drag(GTK_WINDOW(window->top), 1, pt.x, pt.y,
                               gtk_get_current_event_time());
}

void NativeSetStyle(HWND hwnd, DWORD style, DWORD exStyle) {
    NativeWindow* window = Lookup(hwnd);
    if (window == nullptr || window->top == nullptr) return;
    ApplyTopLevelStyle(*window, style, exStyle);
}

void NativeSetFont(HWND hwnd, const afx::FontDesc& font) {
    NativeWindow* window = Lookup(hwnd);
    if (window == nullptr || window->control == nullptr) return;
    ApplyFont(*window, font);
}

// Windows the framework paints itself have no control, so a state sent to them is ignored.
void UpdateControlEntry(HWND hwnd, const afx::ControlState& state) {
    NativeWindow* window = Lookup(hwnd);
    if (window == nullptr || window->control == nullptr) return;
    UpdateControl(*window, state);
}

}  // namespace kuvgtk::detail
