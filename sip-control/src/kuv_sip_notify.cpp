// Notification records: construction, release of the carried control, and the
// way from the header back to the record.
#include "sip-control/kuv_sip_notify.h"

#include <cstddef>
#include <cstring>

namespace {

// The CKuvSip a record names for its control; none without a control.
template <class Control>
CKuvSip* OwnerOf(Control* control) {
    // A null control gives a null owner, so the record ends up with neither and ReleaseControl
    // later skips it.
    return control != nullptr ? control->GetOwner() : nullptr;
}

// Hands the record's control, and the reference the record holds on it, to
// the owner's `destroy`; a record without owner or control releases nothing.
template <class Control>
void ReleaseControl(KUV_SipNotify& record, void (CKuvSip::*destroy)(Control*)) {
    if (record.pOwner != nullptr && record.pControl != nullptr) {
        // MoveControl empties the record before `destroy` runs, so a second DeleteControl finds
        // null and cannot release the same reference twice. The cast from void* is valid because
        // the record's constructor stored a pointer of exactly this Control type; a new record
        // family must keep that match.
        CKuvSip* owner = record.pOwner;
        (owner->*destroy)(static_cast<Control*>(record.MoveControl()));
    }
}

}  // namespace

// No reference is added here: the record takes over one that the sender already holds on the
// control.
KUV_SipNotify::KUV_SipNotify(HWND hWnd, UINT idCtrl, int code, CKuvSip* owner, void* control)
    : hdr{hWnd, idCtrl, static_cast<UINT>(code)}, pOwner(owner), pControl(control) {}

// Deleting a record leaves its control alone. Whoever receives the record calls DeleteControl or
// MoveControl first, or the reference stays outstanding.
KUV_SipNotify::~KUV_SipNotify() = default;

// The base sees the control only as void* and cannot tell which destroy method fits, so it
// releases nothing. Record types that carry a control override this.
void KUV_SipNotify::DeleteControl() {}

// Passes the duty to release on to the caller. A second call returns null, and a later
// DeleteControl does nothing. pOwner stays set, so the caller can still reach the owner's destroy
// method.
void* KUV_SipNotify::MoveControl() {
    void* control = pControl;
    pControl = nullptr;
    return control;
}

// The header must be the `hdr` member of a KUV_SipNotify. Nothing here checks that, so a caller
// tells these notifications from those of other senders before converting.
KUV_SipNotify* KUV_SipNotify::FromHeader(NMHDR* header) {
    // Without this test, subtracting the offset from null would yield a non-null pointer to
    // nothing.
    if (header == nullptr) {
        return nullptr;
    }
    // The records are polymorphic, so the header sits behind the vtable pointer;
    // the compiler supports offsetof for such single-inheritance classes.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
    constexpr std::size_t kHeaderOffset = offsetof(KUV_SipNotify, hdr);
#pragma GCC diagnostic pop
    // With an 8-byte vtable pointer in front of the header, a header at 0x1008 belongs to the
    // record at 0x1000.
    return reinterpret_cast<KUV_SipNotify*>(reinterpret_cast<char*>(header) - kHeaderOffset);
}

KUV_RegisterMsg::KUV_RegisterMsg(HWND hWnd, UINT idCtrl, int result)
    : KUV_SipNotify(hWnd, idCtrl, KUV_REGISTERNOTIFY, nullptr, nullptr), result(result) {}

KUV_UnregisterMsg::KUV_UnregisterMsg(HWND hWnd, UINT idCtrl, int result)
    : KUV_SipNotify(hWnd, idCtrl, KUV_UNREGISTERNOTIFY, nullptr, nullptr), result(result) {}

// The owner is read from the call now, so the call must be alive here; releasing later goes
// through the stored pOwner.
KUV_CallNotify::KUV_CallNotify(HWND hWnd, UINT idCtrl, int code, CKuvCall* call)
    : KUV_SipNotify(hWnd, idCtrl, code, OwnerOf(call), call) {}

void KUV_CallNotify::DeleteControl() {
    ReleaseControl(*this, &CKuvSip::DestroyKuvCall);
}

KUV_CallMsg::KUV_CallMsg(HWND hWnd, UINT idCtrl, CKuvCall* call)
    : KUV_CallNotify(hWnd, idCtrl, KUV_CALLNOTIFY, call) {}

KUV_AnserMsg::KUV_AnserMsg(HWND hWnd, UINT idCtrl, CKuvCall* call, int result)
    : KUV_CallNotify(hWnd, idCtrl, KUV_ANSWERNOTIFY, call), result(result) {}

KUV_TransferMsg::KUV_TransferMsg(HWND hWnd, UINT idCtrl, CKuvCall* call, int result)
    : KUV_CallNotify(hWnd, idCtrl, KUV_TRANSFERNOTIFY, call), result(result) {}

KUV_CallEndMsg::KUV_CallEndMsg(HWND hWnd, UINT idCtrl, CKuvCall* call, int result)
    : KUV_CallNotify(hWnd, idCtrl, KUV_CALLENDNOTIFY, call), result(result) {}

KUV_HoldMsg::KUV_HoldMsg(HWND hWnd, UINT idCtrl, CKuvCall* call, int result)
    : KUV_CallNotify(hWnd, idCtrl, KUV_HOLDNOTIFY, call), result(result) {}

// Just `call` reaches the base as the carried control, so DeleteControl releases that one alone.
// The other call is a plain pointer for which the record holds no reference.
KUV_UnholdMsg::KUV_UnholdMsg(HWND hWnd, UINT idCtrl, CKuvCall* call, CKuvCall* otherCall, int kind,
                             int result)
    : KUV_CallNotify(hWnd, idCtrl, KUV_UNHOLDNOTIFY, call),
      result(result),
      kind(kind),
      pOtherCall(otherCall) {}

KUV_IMReceiveMsg::KUV_IMReceiveMsg(HWND hWnd, UINT idCtrl, CKuvIM* im, const char* text)
    : KUV_SipNotify(hWnd, idCtrl, KUV_IMRECEIVENOTIFY, OwnerOf(im), im), pText(nullptr) {
    // A missing text is kept as an empty one.
    const char* source = text != nullptr ? text : "";
    // The extra byte holds the terminator, which memcpy copies along: "hi" takes 3 bytes, a
    // missing text 1.
    std::size_t size = std::strlen(source) + 1;
    pText = new char[size];
    std::memcpy(pText, source, size);
}

// Frees the text copy alone; the reference on the IM is still left to DeleteControl or
// MoveControl.
KUV_IMReceiveMsg::~KUV_IMReceiveMsg() {
    delete[] pText;
}

void KUV_IMReceiveMsg::DeleteControl() {
    ReleaseControl(*this, &CKuvSip::DestroyKuvIM);
}

KUV_IMSendMsg::KUV_IMSendMsg(HWND hWnd, UINT idCtrl, CKuvIM* im, int result)
    : KUV_SipNotify(hWnd, idCtrl, KUV_IMSENDNOTIFY, OwnerOf(im), im), result(result) {}

void KUV_IMSendMsg::DeleteControl() {
    ReleaseControl(*this, &CKuvSip::DestroyKuvIM);
}

KUV_PresenceNotify::KUV_PresenceNotify(HWND hWnd, UINT idCtrl, int code, CKuvPresence* presence)
    : KUV_SipNotify(hWnd, idCtrl, code, OwnerOf(presence), presence) {}

void KUV_PresenceNotify::DeleteControl() {
    ReleaseControl(*this, &CKuvSip::DestroyKuvPresence);
}

KUV_AddPresenceMsg::KUV_AddPresenceMsg(HWND hWnd, UINT idCtrl, CKuvPresence* presence, int result)
    : KUV_PresenceNotify(hWnd, idCtrl, KUV_PRESENCEADDNOTIFY, presence), result(result) {}

KUV_DeletePresenceMsg::KUV_DeletePresenceMsg(HWND hWnd, UINT idCtrl, CKuvPresence* presence,
                                             int result)
    : KUV_PresenceNotify(hWnd, idCtrl, KUV_PRESENCEDELETENOTIFY, presence), result(result) {}

KUV_SetPresenceMsg::KUV_SetPresenceMsg(HWND hWnd, UINT idCtrl, CKuvPresence* presence, int result)
    : KUV_PresenceNotify(hWnd, idCtrl, KUV_PRESENCESETNOTIFY, presence), result(result) {}

KUV_ChangePresenceMsg::KUV_ChangePresenceMsg(HWND hWnd, UINT idCtrl, CKuvPresence* presence,
                                             int result)
    : KUV_PresenceNotify(hWnd, idCtrl, KUV_PRESENCECHANGENOTIFY, presence), result(result) {}
