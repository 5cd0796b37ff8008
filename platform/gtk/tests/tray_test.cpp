// The notification-area icon: clicks on it are posted to its window as the
// callback message with the icon's id and the mouse message.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cstring>

#include "gtk_internal.h"
#include "kuvgtk/gtk_backend.h"
#include "test_windows.h"
#include "xvfb_session.h"

namespace kuvgtk::testing {
namespace {

constexpr UINT kTrayMessage = WM_APP + 20;

// Each test gets a new frame as the icon's owner. The frame's procedure records the callbacks in
// Inbox, where Callbacks picks them out.
class gtk_tray : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(StartDisplay());
        Inbox() = Received{};
        frame_ = MakeFrame("Tray owner", RECT{10, 10, 110, 60}, RGB(255, 255, 255));
        ASSERT_NE(frame_, nullptr);
    }
    void TearDown() override {
        // Draining afterwards keeps messages left by this frame from reaching the next test.
        DestroyWindow(frame_);
        Drain();
    }
    // Callbacks are posted, not sent, so Inbox shows none of them until this has run.
    static void Drain() {
        MSG msg;
        while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessage(&msg);
    }
    NOTIFYICONDATA Data(UINT flags) const {
        NOTIFYICONDATA data{};
        data.cbSize = sizeof data;
        data.hWnd = frame_;
        // The window and this id together name the icon; StatusIconOf and Callbacks are given the
        // same 3.
        data.uID = 3;
        data.uFlags = flags;
        data.uCallbackMessage = kTrayMessage;
        std::strcpy(data.szTip, "Softphone ready");
        return data;
    }
    // The mouse messages that came as the callback, in order.
    std::vector<LPARAM> Callbacks() const {
        std::vector<LPARAM> seen;
        for (const MSG& m : Inbox().messages) {
            // A left press, for example, arrives as kTrayMessage with wParam 3 and lParam
            // WM_LBUTTONDOWN.
            if (m.message == kTrayMessage && m.hwnd == frame_ && m.wParam == 3) {
                seen.push_back(m.lParam);
            }
        }
        return seen;
    }

    HWND frame_ = nullptr;
};

// Emits the signal straight on the icon object, so no real pointer or tray is needed. Connected
// handlers have run by the time it returns; handled receives the signal's boolean result.
void Emit(GObject* icon, const char* signal, GdkEventType type, guint button) {
    GdkEvent* event = gdk_event_new(type);
    event->button.button = button;
    event->button.time = GDK_CURRENT_TIME;
    gboolean handled = FALSE;
    g_signal_emit_by_name(icon, signal, event, &handled);
    gdk_event_free(event);
}

TEST_F(gtk_tray, ClicksBecomeCallbackMessages) {
    NOTIFYICONDATA data = Data(NIF_MESSAGE | NIF_TIP);
    ASSERT_TRUE(Shell_NotifyIcon(NIM_ADD, &data));
    EXPECT_FALSE(Shell_NotifyIcon(NIM_ADD, &data)) << "the same icon twice";
    GObject* icon = detail::StatusIconOf(frame_, 3);
    ASSERT_NE(icon, nullptr);

    Emit(icon, "button-press-event", GDK_BUTTON_PRESS, 1);
    Emit(icon, "button-release-event", GDK_BUTTON_RELEASE, 1);
    // GDK reports a double click through the same press signal, so only the event type tells it
    // from a plain press.
    Emit(icon, "button-press-event", GDK_2BUTTON_PRESS, 1);
    Emit(icon, "button-press-event", GDK_BUTTON_PRESS, 3);
    Emit(icon, "button-release-event", GDK_BUTTON_RELEASE, 3);
    Drain();
    EXPECT_EQ(Callbacks(), (std::vector<LPARAM>{WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK,
                                                WM_RBUTTONDOWN, WM_RBUTTONUP}));

    // The flags still hold NIF_TIP, so the new text applies. It is read through the icon pointer
    // fetched earlier, which expects the change to be made on the same object.
    std::strcpy(data.szTip, "In a call");
    EXPECT_TRUE(Shell_NotifyIcon(NIM_MODIFY, &data));
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    gchar* tip = gtk_status_icon_get_tooltip_text(GTK_STATUS_ICON(icon));
    G_GNUC_END_IGNORE_DEPRECATIONS
    EXPECT_STREQ(tip, "In a call");
    // The getter returns a new copy that the caller owns.
    g_free(tip);

    EXPECT_TRUE(Shell_NotifyIcon(NIM_DELETE, &data));
    EXPECT_EQ(detail::StatusIconOf(frame_, 3), nullptr);
    EXPECT_FALSE(Shell_NotifyIcon(NIM_DELETE, &data));
}

TEST_F(gtk_tray, ClickAfterDeleteReachesNobody) {
    NOTIFYICONDATA data = Data(NIF_MESSAGE);
    ASSERT_TRUE(Shell_NotifyIcon(NIM_ADD, &data));
    GObject* icon = detail::StatusIconOf(frame_, 3);
    ASSERT_NE(icon, nullptr);
    // Our own reference keeps the object valid after NIM_DELETE, so a late click can still be
    // emitted on it.
    g_object_ref(icon);
    ASSERT_TRUE(Shell_NotifyIcon(NIM_DELETE, &data));
    Emit(icon, "button-press-event", GDK_BUTTON_PRESS, 1);
    g_object_unref(icon);
    Drain();
    // The queue has been drained, so a callback posted by the late click would be in the list by
    // now.
    EXPECT_TRUE(Callbacks().empty());
}

}  // namespace
}  // namespace kuvgtk::testing
