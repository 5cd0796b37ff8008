// The message queue of the UI thread on the GLib main context: loops that wait
// for messages run main-context iterations, so GTK and WebKit events are
// handled meanwhile; the queue's descriptor and next timer wake them.
#include <glib-unix.h>

#include "native.h"
#include "win/clock.h"

namespace gtkdesktop {
namespace {

struct WakeSource {
    GSource source;
    gpointer tag;
    std::optional<ULONGLONG> deadline;
    bool active;  // false while PeekMessage lets the toolkit catch up
};

gboolean Prepare(GSource* source, gint* timeout) {
    auto* wake = reinterpret_cast<WakeSource*>(source);
    if (!wake->active) {
        *timeout = -1;
        return FALSE;
    }
    if (win::ThreadQueueHasWork()) {
        *timeout = 0;
        return TRUE;
    }
    *timeout = win::PollTimeoutFor(wake->deadline);
    return FALSE;
}

gboolean Check(GSource* source) {
    auto* wake = reinterpret_cast<WakeSource*>(source);
    if (!wake->active) return FALSE;
    if ((g_source_query_unix_fd(source, wake->tag) & G_IO_IN) != 0) return TRUE;
    if (wake->deadline && *wake->deadline <= GetTickCount64()) return TRUE;
    return win::ThreadQueueHasWork() ? TRUE : FALSE;
}

// Dispatching only ends the iteration: the loop that waits takes the messages.
gboolean Dispatch(GSource*, GSourceFunc, gpointer) {
    return G_SOURCE_CONTINUE;
}

GSourceFuncs kWakeFuncs = {Prepare, Check, Dispatch, nullptr, nullptr, nullptr};

class GtkPump final : public win::MessagePump {
public:
    GtkPump() {
        source_ = reinterpret_cast<WakeSource*>(g_source_new(&kWakeFuncs, sizeof(WakeSource)));
        source_->active = true;
        source_->tag = g_source_add_unix_fd(&source_->source, win::ThreadQueueWakeFd(), G_IO_IN);
        g_source_set_priority(&source_->source, G_PRIORITY_DEFAULT);
        g_source_set_can_recurse(&source_->source, TRUE);
        g_source_attach(&source_->source, g_main_context_default());
    }
    ~GtkPump() override {
        g_source_destroy(&source_->source);
        g_source_unref(&source_->source);
    }

    void WaitForWork(int, std::optional<ULONGLONG> deadlineMs) override {
        source_->deadline = deadlineMs;
        g_main_context_iteration(g_main_context_default(), TRUE);
    }

    void DispatchReadyEvents() override {
        source_->deadline.reset();
        source_->active = false;
        for (int i = 0; i < 100 && g_main_context_pending(g_main_context_default()); ++i) {
            g_main_context_iteration(g_main_context_default(), FALSE);
        }
        source_->active = true;
    }

private:
    WakeSource* source_;
};

}  // namespace

std::unique_ptr<win::MessagePump> CreatePump() {
    return std::make_unique<GtkPump>();
}

}  // namespace gtkdesktop
