// The notification-area icon with GtkStatusIcon.
#include <map>
#include <utility>

#include "afx/user.h"
#include "native.h"

namespace gtkdesktop {
namespace {

struct Icon {
    GtkStatusIcon* status = nullptr;
    afx::NotifyIconRecord record;
};

std::map<std::pair<HWND, UINT>, Icon>& Icons() {
    static auto* icons = new std::map<std::pair<HWND, UINT>, Icon>;
    return *icons;
}

gboolean OnPress(GtkStatusIcon*, GdkEventButton* event, gpointer data) {
    auto* key = static_cast<std::pair<HWND, UINT>*>(data);
    auto it = Icons().find(*key);
    if (it == Icons().end() || it->second.record.callbackMessage == 0) return FALSE;
    const UINT mouse = event->button == 3 ? WM_RBUTTONDOWN : WM_LBUTTONDOWN;
    PostMessage(key->first, it->second.record.callbackMessage, key->second, mouse);
    return TRUE;
}

void Apply(Icon& icon) {
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    afx::IconImage image;
    GdkPixbuf* pixbuf = afx::IconImageOf(icon.record.icon, &image)
                            ? PixbufFor(image, image.width, image.height)
                            : nullptr;
    if (pixbuf != nullptr) {
        gtk_status_icon_set_from_pixbuf(icon.status, pixbuf);
    } else {
        gtk_status_icon_set_from_icon_name(icon.status, "phone");
    }
    gtk_status_icon_set_tooltip_text(icon.status, icon.record.tip.c_str());
    G_GNUC_END_IGNORE_DEPRECATIONS
}

}  // namespace

bool NotifyIcon(DWORD operation, const afx::NotifyIconRecord& record) {
    const auto key = std::make_pair(record.hwnd, record.id);
    auto& icons = Icons();
    auto it = icons.find(key);
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    switch (operation) {
        case NIM_ADD: {
            if (it != icons.end()) return false;
            Icon& icon = icons[key];
            icon.record = record;
            icon.status = gtk_status_icon_new();
            auto* stored = new std::pair<HWND, UINT>(key);
            g_signal_connect_data(
                icon.status, "button-press-event", G_CALLBACK(OnPress), stored,
                [](gpointer data, GClosure*) { delete static_cast<std::pair<HWND, UINT>*>(data); },
                GConnectFlags(0));
            Apply(icon);
            return true;
        }
        case NIM_MODIFY:
            if (it == icons.end()) return false;
            it->second.record = record;
            Apply(it->second);
            return true;
        case NIM_DELETE:
            if (it == icons.end()) return false;
            g_object_unref(it->second.status);
            icons.erase(it);
            return true;
        default:
            return false;
    }
    G_GNUC_END_IGNORE_DEPRECATIONS
}

void DropNotifyIcons(HWND hwnd) {
    auto& icons = Icons();
    for (auto it = icons.begin(); it != icons.end();) {
        if (it->first.first == hwnd) {
            G_GNUC_BEGIN_IGNORE_DEPRECATIONS
            g_object_unref(it->second.status);
            G_GNUC_END_IGNORE_DEPRECATIONS
            it = icons.erase(it);
        } else {
            ++it;
        }
    }
}

}  // namespace gtkdesktop
