// The UI thread's message queue on the GLib main context.
//
// A GSource watches the queue's wake descriptor and its next timer deadline.
// While a message loop of the window core waits (GetMessage, WaitMessage: the
// pump's WaitForWork), the source only ends the context iteration, and the loop
// takes the messages itself, so PreTranslateMessage and WM_QUIT work as
// everywhere. When something else runs the context (a GTK main loop, a test
// iterating it), the source dispatches what is pending; a WM_QUIT found then is
// put back for the next message loop and ends a running gtk_main. The source
// stays parked only while that WM_QUIT waits in the queue: whoever takes it
// (GetMessage, PeekMessage), with or without waiting, lets the source work again.
#include <glib-unix.h>

#include <algorithm>

#include "gtk_internal.h"
#include "kuvgtk/gtk_backend.h"
#include "win/clock.h"
#include "win/window.h"

namespace kuvgtk {
namespace {

class GlibPump;

struct QueueSource {
    GSource source;
    GlibPump* pump;
};

class GlibPump final : public win::MessagePump {
public:
    GlibPump();
    ~GlibPump() override;

    void WaitForWork(int wakeFd, std::optional<ULONGLONG> deadlineMs) override;
    void DispatchReadyEvents() override;

    // The source's callbacks.
    bool Prepare(gint* timeout);
    bool Check();
    void Dispatch();

private:
    bool WakeReadable() const;
    void WatchWakeFd(bool watch);
    // True while the WM_QUIT that Dispatch put back is still in the queue.
    bool QuitParked();

    GMainContext* context_;
    QueueSource* source_;
    gpointer fdTag_ = nullptr;
    // What the innermost caller of the context iteration is.
    enum class Mode { Free, Waiting, Peeking } mode_ = Mode::Free;
    std::optional<ULONGLONG> waitDeadline_;
    bool quitParked_ = false;
};

gboolean SourcePrepare(GSource* source, gint* timeout) {
    return reinterpret_cast<QueueSource*>(source)->pump->Prepare(timeout) ? TRUE : FALSE;
}

gboolean SourceCheck(GSource* source) {
    return reinterpret_cast<QueueSource*>(source)->pump->Check() ? TRUE : FALSE;
}

gboolean SourceDispatch(GSource* source, GSourceFunc, gpointer) {
    reinterpret_cast<QueueSource*>(source)->pump->Dispatch();
    return G_SOURCE_CONTINUE;
}

GSourceFuncs kQueueSourceFuncs = {SourcePrepare, SourceCheck, SourceDispatch,
                                  nullptr,       nullptr,     nullptr};

GlibPump::GlibPump() {
    context_ = g_main_context_ref_thread_default();
    source_ = reinterpret_cast<QueueSource*>(g_source_new(&kQueueSourceFuncs, sizeof(QueueSource)));
    source_->pump = this;
    g_source_set_name(&source_->source, "kuv message queue");
    // Nested loops inside a dispatched handler must still see the queue.
    g_source_set_can_recurse(&source_->source, TRUE);
    g_source_set_priority(&source_->source, G_PRIORITY_DEFAULT);
    WatchWakeFd(true);
    g_source_attach(&source_->source, context_);
}

GlibPump::~GlibPump() {
    g_source_destroy(&source_->source);
    g_source_unref(&source_->source);
    g_main_context_unref(context_);
}

void GlibPump::WatchWakeFd(bool watch) {
    if (watch && fdTag_ == nullptr) {
        fdTag_ = g_source_add_unix_fd(&source_->source, win::ThreadQueueWakeFd(), G_IO_IN);
    } else if (!watch && fdTag_ != nullptr) {
        g_source_remove_unix_fd(&source_->source, fdTag_);
        fdTag_ = nullptr;
    }
}

bool GlibPump::WakeReadable() const {
    return fdTag_ != nullptr && (g_source_query_unix_fd(&source_->source, fdTag_) &
                                 (G_IO_IN | G_IO_ERR | G_IO_HUP)) != 0;
}

bool GlibPump::QuitParked() {
    if (quitParked_ && !win::ThreadQueueQuitPending()) {
        quitParked_ = false;
        WatchWakeFd(true);
    }
    return quitParked_;
}

void GlibPump::WaitForWork(int, std::optional<ULONGLONG> deadlineMs) {
    QuitParked();
    const std::optional<ULONGLONG> outerDeadline = waitDeadline_;
    const Mode outerMode = mode_;
    waitDeadline_ = deadlineMs;
    mode_ = Mode::Waiting;
    g_main_context_iteration(context_, TRUE);
    mode_ = outerMode;
    waitDeadline_ = outerDeadline;
}

void GlibPump::DispatchReadyEvents() {
    // PeekMessage looks at the queue itself right after: the source stays quiet.
    const Mode outerMode = mode_;
    mode_ = Mode::Peeking;
    for (int i = 0; i < 64 && g_main_context_iteration(context_, FALSE); ++i) {
    }
    mode_ = outerMode;
}

bool GlibPump::Prepare(gint* timeout) {
    *timeout = -1;
    if (mode_ == Mode::Peeking) return false;
    if (mode_ == Mode::Waiting) {
        // The loop that waits takes the messages: only a wake or its own deadline ends the wait.
        if (waitDeadline_) {
            if (*waitDeadline_ <= GetTickCount64()) return true;
            *timeout = win::PollTimeoutFor(waitDeadline_);
        }
        return false;
    }
    if (QuitParked()) return false;
    if (win::ThreadQueueHasWork()) return true;
    *timeout = win::PollTimeoutFor(win::ThreadQueueNextDeadline());
    return false;
}

bool GlibPump::Check() {
    if (mode_ == Mode::Peeking) return false;
    if (WakeReadable()) return true;
    if (mode_ == Mode::Waiting) return waitDeadline_ && *waitDeadline_ <= GetTickCount64();
    return !QuitParked() && win::ThreadQueueHasWork();
}

void GlibPump::Dispatch() {
    if (mode_ != Mode::Free)
        return;  // the waiting loop looks at its queue when the iteration returns
    int exitCode = 0;
    if (!win::DispatchPendingMessages(&exitCode)) {
        PostQuitMessage(exitCode);
        quitParked_ = true;
        WatchWakeFd(false);
        if (gtk_main_level() > 0) gtk_main_quit();
    }
}

}  // namespace

std::unique_ptr<win::MessagePump> CreateGlibPump() {
    return std::make_unique<GlibPump>();
}

}  // namespace kuvgtk
