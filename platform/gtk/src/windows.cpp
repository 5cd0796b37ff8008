// Top-level windows, panes and the placement of children in GTK.
#include <algorithm>
#include <memory>
#include <unordered_map>

#include "afx/backend.h"
#include "afx/user.h"
#include "sound/mmsystem.h"
#include "native.h"

namespace gtkdesktop {
namespace {

std::unordered_map<HWND, std::unique_ptr<Native>>& Natives() {
    static auto* natives = new std::unordered_map<HWND, std::unique_ptr<Native>>;
    return *natives;
}

int Width(const RECT& r) {
    return std::max(1, static_cast<int>(r.right - r.left));
}
int Height(const RECT& r) {
    return std::max(1, static_cast<int>(r.bottom - r.top));
}

HWND HwndOf(gpointer data) {
    return static_cast<HWND>(data);
}

gboolean OnDelete(GtkWidget*, GdkEvent*, gpointer data) {
    afx::backend::SystemCommand(HwndOf(data), SC_CLOSE);
    return TRUE;  // the framework decides whether the window goes
}

gboolean OnWindowState(GtkWidget*, GdkEventWindowState* event, gpointer data) {
    if ((event->changed_mask & GDK_WINDOW_STATE_ICONIFIED) != 0 &&
        (event->new_window_state & GDK_WINDOW_STATE_ICONIFIED) != 0) {
        afx::backend::SystemCommand(HwndOf(data), SC_MINIMIZE);
    }
    return FALSE;
}

gboolean OnConfigure(GtkWidget* widget, GdkEventConfigure* event, gpointer data) {
    Native* native = FindNative(HwndOf(data));
    if (native == nullptr) return FALSE;
    int x = 0;
    int y = 0;
    gtk_window_get_position(GTK_WINDOW(widget), &x, &y);
    const RECT& now = native->rect;
    RECT moved{x, y, x + (now.right - now.left), y + (now.bottom - now.top)};
    (void)event;
    if (moved.left != now.left || moved.top != now.top) {
        native->rect = moved;
        afx::backend::WindowMoved(native->hwnd, moved);
    }
    return FALSE;
}

// Keys: native text controls keep their own, except those a dialog acts on;
// everything else goes to the framework's focus window.
UINT VirtualKey(guint keyval) {
    if (keyval >= GDK_KEY_a && keyval <= GDK_KEY_z) return 'A' + (keyval - GDK_KEY_a);
    if (keyval >= GDK_KEY_A && keyval <= GDK_KEY_Z) return 'A' + (keyval - GDK_KEY_A);
    if (keyval >= GDK_KEY_0 && keyval <= GDK_KEY_9) return '0' + (keyval - GDK_KEY_0);
    switch (keyval) {
        case GDK_KEY_Return:
        case GDK_KEY_KP_Enter:
            return VK_RETURN;
        case GDK_KEY_Escape:
            return VK_ESCAPE;
        case GDK_KEY_Tab:
        case GDK_KEY_ISO_Left_Tab:
            return VK_TAB;
        case GDK_KEY_space:
            return VK_SPACE;
        case GDK_KEY_BackSpace:
            return VK_BACK;
        case GDK_KEY_Delete:
            return VK_DELETE;
        case GDK_KEY_Left:
            return VK_LEFT;
        case GDK_KEY_Up:
            return VK_UP;
        case GDK_KEY_Right:
            return VK_RIGHT;
        case GDK_KEY_Down:
            return VK_DOWN;
        case GDK_KEY_Home:
            return VK_HOME;
        case GDK_KEY_End:
            return VK_END;
        default:
            return 0;
    }
}

gboolean OnKey(GtkWidget* widget, GdkEventKey* event, gpointer data) {
    const UINT vk = VirtualKey(event->keyval);
    GtkWidget* focus = gtk_window_get_focus(GTK_WINDOW(widget));
    const bool nativeText = focus != nullptr && (GTK_IS_ENTRY(focus) || GTK_IS_TEXT_VIEW(focus) ||
                                                 GTK_IS_COMBO_BOX(focus) || GTK_IS_RANGE(focus) ||
                                                 !GTK_IS_FIXED(focus));
    if (nativeText && vk != VK_ESCAPE && !(vk == VK_RETURN && GTK_IS_ENTRY(focus)) &&
        vk != VK_TAB) {
        return FALSE;
    }
    if (vk == 0) return FALSE;
    afx::backend::KeyInput(HwndOf(data), event->type == GDK_KEY_PRESS ? WM_KEYDOWN : WM_KEYUP, vk);
    if (event->type == GDK_KEY_PRESS && event->length > 0 && vk != VK_TAB) {
        const gunichar ch = gdk_keyval_to_unicode(event->keyval);
        if (ch >= 0x20 && ch < 0x7F) afx::backend::KeyInput(HwndOf(data), WM_CHAR, ch);
    }
    return TRUE;
}

gboolean OnPaneDraw(GtkWidget* widget, cairo_t* cr, gpointer data) {
    GdkRectangle clip;
    if (!gdk_cairo_get_clip_rectangle(cr, &clip)) {
        clip = GdkRectangle{0, 0, gtk_widget_get_allocated_width(widget),
                            gtk_widget_get_allocated_height(widget)};
    }
    auto surface = MakeCairoSurface(cr);
    afx::backend::PaintWindow(HwndOf(data), *surface,
                              RECT{clip.x, clip.y, clip.x + clip.width, clip.y + clip.height});
    return FALSE;  // the children are drawn over it
}

UINT MouseMessage(const GdkEventButton* event, bool press) {
    if (event->button == 3) return press ? WM_RBUTTONDOWN : WM_RBUTTONUP;
    return press ? WM_LBUTTONDOWN : WM_LBUTTONUP;
}

gboolean OnButtonPress(GtkWidget*, GdkEventButton* event, gpointer data) {
    if (event->type != GDK_BUTTON_PRESS || (event->button != 1 && event->button != 3)) return TRUE;
    afx::backend::MouseInput(HwndOf(data), MouseMessage(event, true),
                             POINT{static_cast<LONG>(event->x), static_cast<LONG>(event->y)},
                             event->button == 1 ? MK_LBUTTON : MK_RBUTTON);
    return TRUE;
}

gboolean OnButtonRelease(GtkWidget*, GdkEventButton* event, gpointer data) {
    if (event->button != 1 && event->button != 3) return TRUE;
    afx::backend::MouseInput(HwndOf(data), MouseMessage(event, false),
                             POINT{static_cast<LONG>(event->x), static_cast<LONG>(event->y)}, 0);
    return TRUE;
}

gboolean OnMotion(GtkWidget*, GdkEventMotion* event, gpointer data) {
    afx::backend::MouseInput(HwndOf(data), WM_MOUSEMOVE,
                             POINT{static_cast<LONG>(event->x), static_cast<LONG>(event->y)},
                             (event->state & GDK_BUTTON1_MASK) != 0 ? MK_LBUTTON : 0);
    return TRUE;
}

GtkWidget* MakePane() {
    GtkWidget* pane = gtk_fixed_new();
    gtk_widget_set_has_window(pane, TRUE);
    gtk_widget_add_events(pane,
                          GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK | GDK_BUTTON_MOTION_MASK);
    return pane;
}

GtkWidget* ContainerOf(HWND parent) {
    Native* native = FindNative(parent);
    return native != nullptr ? native->container : nullptr;
}

GtkWindow* TopWindowOf(HWND hwnd) {
    Native* native = FindNative(hwnd);
    if (native == nullptr) return nullptr;
    GtkWidget* top = gtk_widget_get_toplevel(native->widget);
    return GTK_IS_WINDOW(top) ? GTK_WINDOW(top) : nullptr;
}

}  // namespace

Native* FindNative(HWND hwnd) {
    auto& natives = Natives();
    auto it = natives.find(hwnd);
    return it == natives.end() ? nullptr : it->second.get();
}

Native& AddNative(HWND hwnd) {
    auto& slot = Natives()[hwnd];
    slot = std::make_unique<Native>();
    slot->hwnd = hwnd;
    return *slot;
}

void RemoveNative(HWND hwnd) {
    Natives().erase(hwnd);
}

void ConnectPaneSignals(Native& native) {
    g_signal_connect(native.paint, "draw", G_CALLBACK(OnPaneDraw), native.hwnd);
    g_signal_connect(native.paint, "button-press-event", G_CALLBACK(OnButtonPress), native.hwnd);
    g_signal_connect(native.paint, "button-release-event", G_CALLBACK(OnButtonRelease),
                     native.hwnd);
    g_signal_connect(native.paint, "motion-notify-event", G_CALLBACK(OnMotion), native.hwnd);
}

void CreateWindow(HWND hwnd, const afx::NativeWindowInit& init) {
    if (FindNative(hwnd) != nullptr) return;
    if (init.kind == afx::NativeKind::TopLevel) {
        Native& native = AddNative(hwnd);
        native.kind = init.kind;
        native.rect = init.rect;
        GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        g_object_ref_sink(window);
        native.widget = window;
        gtk_window_set_title(GTK_WINDOW(window), init.text.c_str());
        gtk_window_set_decorated(GTK_WINDOW(window), (init.style & WS_CAPTION) == WS_CAPTION);
        gtk_window_set_resizable(GTK_WINDOW(window), (init.style & WS_THICKFRAME) != 0);
        gtk_window_set_skip_taskbar_hint(GTK_WINDOW(window),
                                         (init.exStyle & WS_EX_TOOLWINDOW) != 0);
        if (init.parent != nullptr) {
            if (GtkWindow* owner = TopWindowOf(init.parent)) {
                gtk_window_set_transient_for(GTK_WINDOW(window), owner);
            }
        }
        native.container = native.paint = MakePane();
        gtk_widget_set_size_request(native.container, Width(init.rect), Height(init.rect));
        gtk_container_add(GTK_CONTAINER(window), native.container);
        gtk_widget_show(native.container);
        gtk_window_move(GTK_WINDOW(window), init.rect.left, init.rect.top);
        gtk_window_resize(GTK_WINDOW(window), Width(init.rect), Height(init.rect));
        ConnectPaneSignals(native);
        g_signal_connect(window, "delete-event", G_CALLBACK(OnDelete), hwnd);
        g_signal_connect(window, "window-state-event", G_CALLBACK(OnWindowState), hwnd);
        g_signal_connect(window, "configure-event", G_CALLBACK(OnConfigure), hwnd);
        g_signal_connect(window, "key-press-event", G_CALLBACK(OnKey), hwnd);
        g_signal_connect(window, "key-release-event", G_CALLBACK(OnKey), hwnd);
        return;
    }
    GtkWidget* parent = ContainerOf(init.parent);
    if (parent == nullptr) return;  // a child of a window the display does not show
    Native& native = AddNative(hwnd);
    native.kind = init.kind;
    native.rect = init.rect;
    if (init.kind == afx::NativeKind::Pane) {
        native.widget = native.container = native.paint = MakePane();
        ConnectPaneSignals(native);
    } else {
        native.widget = MakeControl(native, init);
    }
    g_object_ref_sink(native.widget);
    gtk_widget_set_size_request(native.widget, Width(init.rect), Height(init.rect));
    gtk_fixed_put(GTK_FIXED(parent), native.widget, init.rect.left, init.rect.top);
    gtk_widget_set_no_show_all(native.widget, TRUE);
}

void DestroyWindow(HWND hwnd) {
    Native* native = FindNative(hwnd);
    if (native == nullptr) return;
    DropNotifyIcons(hwnd);
    if (native->kind == afx::NativeKind::Browser) DestroyBrowser(*native);
    GtkWidget* widget = native->widget;
    if (native->css != nullptr) g_object_unref(native->css);
    RemoveNative(hwnd);
    if (widget != nullptr) {
        gtk_widget_destroy(widget);
        g_object_unref(widget);
    }
}

void ShowWindow(HWND hwnd, bool visible, bool activate) {
    Native* native = FindNative(hwnd);
    if (native == nullptr) return;
    if (native->kind == afx::NativeKind::TopLevel) {
        GtkWindow* window = GTK_WINDOW(native->widget);
        if (!visible) {
            gtk_widget_hide(native->widget);
            return;
        }
        gtk_window_set_focus_on_map(window, activate);
        gtk_widget_show(native->widget);
        gtk_window_move(window, native->rect.left, native->rect.top);
        if (activate) gtk_window_present(window);
        return;
    }
    gtk_widget_set_visible(native->widget, visible);
}

void MoveWindow(HWND hwnd, const RECT& rect) {
    Native* native = FindNative(hwnd);
    if (native == nullptr) return;
    native->rect = rect;
    if (native->kind == afx::NativeKind::TopLevel) {
        gtk_widget_set_size_request(native->container, Width(rect), Height(rect));
        gtk_window_move(GTK_WINDOW(native->widget), rect.left, rect.top);
        gtk_window_resize(GTK_WINDOW(native->widget), Width(rect), Height(rect));
        return;
    }
    GtkWidget* parent = gtk_widget_get_parent(native->widget);
    if (parent != nullptr && GTK_IS_FIXED(parent)) {
        gtk_fixed_move(GTK_FIXED(parent), native->widget, rect.left, rect.top);
    }
    gtk_widget_set_size_request(native->widget, Width(rect), Height(rect));
    if (native->kind == afx::NativeKind::Tab && native->control != nullptr) {
        gtk_widget_set_size_request(native->control, Width(rect), Height(rect));
    }
}

void RaiseWindow(HWND hwnd, bool topmost) {
    Native* native = FindNative(hwnd);
    if (native == nullptr) return;
    if (native->kind == afx::NativeKind::TopLevel) {
        gtk_window_set_keep_above(GTK_WINDOW(native->widget), topmost);
        if (GdkWindow* window = gtk_widget_get_window(native->widget)) gdk_window_raise(window);
        return;
    }
    if (GdkWindow* window = gtk_widget_get_window(native->widget);
        window != nullptr && gtk_widget_get_has_window(native->widget)) {
        gdk_window_raise(window);
    }
}

void SetWindowText(HWND hwnd, const char* text) {
    Native* native = FindNative(hwnd);
    if (native == nullptr) return;
    if (native->kind == afx::NativeKind::TopLevel) {
        gtk_window_set_title(GTK_WINDOW(native->widget), text != nullptr ? text : "");
    }
}

void EnableWindow(HWND hwnd, bool enabled) {
    Native* native = FindNative(hwnd);
    if (native == nullptr || native->kind == afx::NativeKind::TopLevel) return;
    if (native->control != nullptr) gtk_widget_set_sensitive(native->control, enabled);
}

void SetFocus(HWND hwnd) {
    Native* native = FindNative(hwnd);
    if (native == nullptr) return;
    GtkWidget* target = native->control != nullptr ? native->control : native->widget;
    if (native->kind == afx::NativeKind::Pane) {
        gtk_widget_set_can_focus(target, TRUE);
    }
    if (gtk_widget_get_can_focus(target)) gtk_widget_grab_focus(target);
}

void SetForeground(HWND hwnd) {
    Native* native = FindNative(hwnd);
    if (native == nullptr || native->kind != afx::NativeKind::TopLevel) return;
    if (gtk_widget_get_visible(native->widget)) gtk_window_present(GTK_WINDOW(native->widget));
}

void Invalidate(HWND hwnd, const RECT* rect) {
    Native* native = FindNative(hwnd);
    if (native == nullptr || native->paint == nullptr) return;
    if (rect == nullptr) {
        gtk_widget_queue_draw(native->paint);
    } else {
        gtk_widget_queue_draw_area(native->paint, rect->left, rect->top, Width(*rect),
                                   Height(*rect));
    }
}

void UpdateNow(HWND hwnd) {
    Native* native = FindNative(hwnd);
    if (native == nullptr || native->paint == nullptr) return;
    GdkWindow* window = gtk_widget_get_window(native->paint);
    if (window != nullptr && gtk_widget_get_mapped(native->paint)) {
        G_GNUC_BEGIN_IGNORE_DEPRECATIONS
        gdk_window_process_updates(window, TRUE);
        G_GNUC_END_IGNORE_DEPRECATIONS
    }
}

void BeginMoveDrag(HWND hwnd, POINT pt) {
    Native* native = FindNative(hwnd);
    if (native == nullptr || native->kind != afx::NativeKind::TopLevel) return;
    gtk_window_begin_move_drag(GTK_WINDOW(native->widget), 1, pt.x, pt.y, GDK_CURRENT_TIME);
}

RECT GetScreenRect() {
    GdkDisplay* display = gdk_display_get_default();
    GdkMonitor* monitor = display != nullptr ? gdk_display_get_primary_monitor(display) : nullptr;
    if (monitor == nullptr && display != nullptr) monitor = gdk_display_get_monitor(display, 0);
    if (monitor == nullptr) return RECT{0, 0, 1024, 768};
    GdkRectangle area;
    gdk_monitor_get_geometry(monitor, &area);
    return RECT{area.x, area.y, area.x + area.width, area.y + area.height};
}

// The system sounds play through the sound layer, so that they reach the
// configured device at the wave-out volume; the display's bell only when that
// cannot play.
void Beep(UINT type) {
    if (kuv::sound::PlayMessageBeep(type)) return;
    if (GdkDisplay* display = gdk_display_get_default()) gdk_display_beep(display);
}

}  // namespace gtkdesktop
