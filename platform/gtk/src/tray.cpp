// The notification-area icon: one GtkStatusIcon per (window, id). Presses,
// releases and double clicks on it are posted to the window as its callback
// message, with the id in wParam and the mouse message in lParam.
#include <map>
#include <utility>

#include "afx/user.h"
#include "gtk_internal.h"

// GtkStatusIcon is deprecated on GTK 3, and it is what GTK 3 has.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

namespace kuvgtk::detail {
namespace {

// The entry owns one reference to the icon, given back on NIM_DELETE. The record keeps the values
// last applied, of which Report reads the callback message.
struct TrayIcon {
    GtkStatusIcon* icon = nullptr;
    afx::NotifyIconRecord record;
};

using TrayKey = std::pair<HWND, UINT>;

std::map<TrayKey, TrayIcon>& Icons() {
    static auto* icons = new std::map<TrayKey, TrayIcon>;
    return *icons;
}

// The icons' signal data: a key that stays valid after the icon is gone.
struct TrayHandle {
    HWND hwnd;
    UINT id;
};

// The entry is looked up for each event, so an icon already removed, or one with callback message
// 0, reports nothing. The message is posted, not sent, so the window handles it after the signal
// handler has returned.
void Report(const TrayHandle* handle, LPARAM mouseMessage) {
    auto it = Icons().find({handle->hwnd, handle->id});
    if (it == Icons().end() || it->second.record.callbackMessage == 0) return;
    PostMessage(handle->hwnd, it->second.record.callbackMessage, handle->id, mouseMessage);
}

// GDK sends a double click as press, release, press, double press, release, so the window gets the
// second button-down message as well as the double click. A triple press matches neither branch.
// TRUE ends the handling of the event.
gboolean OnPress(GtkStatusIcon*, GdkEventButton* event, gpointer data) {
    const auto* handle = static_cast<const TrayHandle*>(data);
    const bool left = event->button == 1;
    if (event->type == GDK_2BUTTON_PRESS) {
        Report(handle, left ? WM_LBUTTONDBLCLK : WM_RBUTTONDBLCLK);
    } else if (event->type == GDK_BUTTON_PRESS && (left || event->button == 3)) {
        Report(handle, left ? WM_LBUTTONDOWN : WM_RBUTTONDOWN);
    }
    return TRUE;
}

gboolean OnRelease(GtkStatusIcon*, GdkEventButton* event, gpointer data) {
    const auto* handle = static_cast<const TrayHandle*>(data);
    if (event->button == 1) Report(handle, WM_LBUTTONUP);
    if (event->button == 3) Report(handle, WM_RBUTTONUP);
    return TRUE;
}

// GLib calls this when a signal connection goes away. The press and release connections each have
// their own handle, so each one is deleted once.
void FreeHandle(gpointer data, GClosure*) {
    delete static_cast<TrayHandle*>(data);
}

// An empty or unreadable image falls back to a themed icon, so the tray entry does not stay blank.
void ShowImage(GtkStatusIcon* icon, const afx::IconImage& image) {
    if (image.png.empty()) {
        gtk_status_icon_set_from_icon_name(icon, "dialog-information");
        return;
    }
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("png", nullptr);
    if (loader == nullptr) return;
    const bool written = gdk_pixbuf_loader_write(
        loader, reinterpret_cast<const guchar*>(image.png.data()), image.png.size(), nullptr);
    // The loader must be closed before it is released, so close runs even when the write failed.
    // The pixbuf counts only if both succeeded; a truncated PNG is caught here.
    const bool closed = gdk_pixbuf_loader_close(loader, nullptr);
    GdkPixbuf* pixbuf = written && closed ? gdk_pixbuf_loader_get_pixbuf(loader) : nullptr;
    if (pixbuf != nullptr) {
        gtk_status_icon_set_from_pixbuf(icon, pixbuf);
    } else {
        gtk_status_icon_set_from_icon_name(icon, "dialog-information");
    }
    // The pixbuf belongs to the loader. The status icon has taken its own reference by now, so the
    // loader can go.
    g_object_unref(loader);
}

// When adding, all values are taken as they are. When modifying, a zero callback message or a null
// icon means no change, while the tip is always replaced. A modification with message 0, no icon
// and a new tip therefore changes only the tooltip.
void Apply(TrayIcon& tray, const afx::NotifyIconRecord& record, bool adding) {
    if (adding || record.callbackMessage != 0) tray.record.callbackMessage = record.callbackMessage;
    if (adding || record.icon != nullptr) {
        tray.record.icon = record.icon;
        afx::IconImage image;
        // A failed lookup may leave the image partly filled, so it is reset to empty, which makes
        // ShowImage use the themed icon.
        if (record.icon == nullptr || !afx::IconImageOf(record.icon, &image)) image = {};
        ShowImage(tray.icon, image);
    }
    tray.record.tip = record.tip;
    gtk_status_icon_set_tooltip_text(tray.icon, ToUtf8(record.tip).c_str());
}

}  // namespace

// Adding fails for a key already present or a window that does not exist; modifying and deleting
// fail for an unknown key. Any other operation returns false.
bool NotifyIcon(DWORD operation, const afx::NotifyIconRecord& record) {
    const TrayKey key{record.hwnd, record.id};
    auto it = Icons().find(key);
    switch (operation) {
        case NIM_ADD: {
            if (it != Icons().end() || !IsWindow(record.hwnd)) return false;
            // References into a std::map survive later insertions, so this one stays usable
            // through the calls below.
            TrayIcon& tray = Icons()[key];
            tray.record = record;
            tray.icon = gtk_status_icon_new();
            // The handlers get a copy of the key rather than the address of the entry, so they
            // hold no pointer that erasing the entry would invalidate.
            g_signal_connect_data(tray.icon, "button-press-event", G_CALLBACK(OnPress),
                                  new TrayHandle{record.hwnd, record.id}, FreeHandle,
                                  GConnectFlags{});
            g_signal_connect_data(tray.icon, "button-release-event", G_CALLBACK(OnRelease),
                                  new TrayHandle{record.hwnd, record.id}, FreeHandle,
                                  GConnectFlags{});
            Apply(tray, record, true);
            gtk_status_icon_set_visible(tray.icon, TRUE);
            return true;
        }
        case NIM_MODIFY:
            if (it == Icons().end()) return false;
            Apply(it->second, record, false);
            return true;
        case NIM_DELETE: {
            if (it == Icons().end()) return false;
            GtkStatusIcon* icon = it->second.icon;
            // The icon pointer is copied out first because erasing destroys the entry. The entry
            // goes before the icon is hidden, so an event arriving during removal finds nothing to
            // report.
            Icons().erase(it);
            gtk_status_icon_set_visible(icon, FALSE);
            g_object_unref(icon);
            return true;
        }
        default:
            return false;
    }
}

// The pointer is borrowed: no reference is added, and it is null for an unknown key.
GObject* StatusIconOf(HWND hwnd, UINT id) {
    auto it = Icons().find({hwnd, id});
    return it == Icons().end() ? nullptr : G_OBJECT(it->second.icon);
}

}  // namespace kuvgtk::detail

#pragma GCC diagnostic pop
