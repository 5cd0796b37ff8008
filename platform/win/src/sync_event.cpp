// Events: manual-reset and auto-reset, named and unnamed.
#include "kernel_object.h"
#include "win/window.h"

namespace {

using namespace win::detail;

class Event : public KernelObject {
public:
    Event(bool manualReset, bool signalled) : manualReset_(manualReset), signalled_(signalled) {}

    bool IsSignalledFor(DWORD) const override { return signalled_; }
    // Consumes the signal of an auto-reset event, so one set lets one wait through, while a
    // manual-reset event stays set until ResetEvent. The wait calls this after IsSignalledFor,
    // under the same hold of the kernel lock. False means not abandoned, a state events don't
    // have.
    bool Acquire(DWORD) override {
        if (!manualReset_) {
            signalled_ = false;
        }
        return false;
    }
    // Sets are not counted: two in a row with no wait between them still let only one wait through
    // an auto-reset event.
    void Set(bool signalled) { signalled_ = signalled; }

private:
    const bool manualReset_;
    bool signalled_;
};

BOOL ChangeEvent(HANDLE handle, bool signalled) {
    std::lock_guard<std::mutex> lock(KernelLock());
    std::shared_ptr<Event> event = FindHandleAs<Event>(handle);
    if (!event) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    event->Set(signalled);
    // A reset can't end a wait, so only a set wakes the waiters.
    if (signalled) {
        NotifyWaiters();
    }
    return TRUE;
}

}  // namespace

HANDLE CreateEvent(void*, BOOL manualReset, BOOL initialState, LPCSTR name) {
    std::lock_guard<std::mutex> lock(KernelLock());
    const bool named = name != nullptr && name[0] != '\0';
    if (named) {
        if (std::shared_ptr<KernelObject> existing = FindNamed(name)) {
            if (!std::dynamic_pointer_cast<Event>(existing)) {
                SetLastError(ERROR_INVALID_HANDLE);  // the name belongs to another kind
                return nullptr;
            }
            HANDLE handle = AddHandle(std::move(existing));
            // Tells the caller that it got an event that was already there; the requested reset
            // mode and initial state are ignored in that case.
            SetLastError(ERROR_ALREADY_EXISTS);
            return handle;
        }
    }
    auto event = std::make_shared<Event>(manualReset != FALSE, initialState != FALSE);
    if (named) {
        AddNamed(name, event);
    }
    HANDLE handle = AddHandle(std::move(event));
    // Clears an older ERROR_ALREADY_EXISTS that would make the new event look like an opened one.
    SetLastError(ERROR_SUCCESS);
    return handle;
}

HANDLE OpenEvent(DWORD, BOOL, LPCSTR name) {
    std::lock_guard<std::mutex> lock(KernelLock());
    std::shared_ptr<KernelObject> existing =
        (name != nullptr && name[0] != '\0') ? FindNamed(name) : nullptr;
    if (!existing) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return nullptr;
    }
    if (!std::dynamic_pointer_cast<Event>(existing)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    return AddHandle(std::move(existing));
}

BOOL SetEvent(HANDLE event) {
    return ChangeEvent(event, true);
}

BOOL ResetEvent(HANDLE event) {
    return ChangeEvent(event, false);
}
