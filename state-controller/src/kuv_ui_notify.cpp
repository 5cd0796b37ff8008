/*
 * Turns the SIP control's notification records into the records that the client's window receives.
 * Most constructors move the control out of the source record, so one record at a time holds the
 * reference, and DeleteControl gives it back to the owner through the Destroy overload of its
 * type. Registration records pass the owner on without a control, and the state-change record only
 * names a call, pinned in a keeper for as long as the record lives. The destructors here release
 * no control, so a handler calls DeleteControl before it deletes a record.
 */
#include "state-controller/kuv_ui_notify.h"

#include <cstring>

#include "sip-control/kuv_sip.h"
#include "sip_record_fields.h"
#include "state-controller/kuv_call_keeper.h"

using kuv_state::ResultOf;
using kuv_state::TextOf;

namespace {

// A null text becomes an empty one, so the caller gets an array to free with delete[] either way.
// The extra byte carries the terminator: for "hi" strlen gives 2 and three bytes are copied.
char* CopyText(const char* text) {
    if (text == nullptr) {
        text = "";
    }
    const std::size_t length = std::strlen(text);
    char* copy = new char[length + 1];
    std::memcpy(copy, text, length + 1);
    return copy;
}

// The owner's release of each kind of control.
void Destroy(CKuvSip* owner, CKuvCall* call) {
    owner->DestroyKuvCall(call);
}
void Destroy(CKuvSip* owner, CKuvIM* im) {
    owner->DestroyKuvIM(im);
}
void Destroy(CKuvSip* owner, CKuvPresence* presence) {
    owner->DestroyKuvPresence(presence);
}

}  // namespace

// ---- state change ------------------------------------------------------------

KUVUI_StateChanged::KUVUI_StateChanged(HWND hWnd, UINT idCtrl, int stateId)
    : KUV_SipNotify(hWnd, idCtrl, KUVUI_CODE_STATE_CHANGED, nullptr, nullptr),
      m_nStateId(stateId),
      m_nAfterCommand(0) {}

// The pin ends with the record, whether it was handled or deleted unread. MoveControl does not end
// it, so a call the client has taken out stays pinned until this point.
KUVUI_StateChanged::~KUVUI_StateChanged() {
    if (m_pKeeper != nullptr) {
        m_pKeeper->Unpin(this);
    }
}

// The call is stored even without a keeper, but a pin needs both. The constructor gave the record
// no owner, so the call is named here and not held for release.
void KUVUI_StateChanged::SetNamedCall(CKuvCall* call, CKuvCallKeeper* keeper) {
    pControl = call;
    if (call != nullptr && keeper != nullptr) {
        m_pPinnedCall = call;
        m_pKeeper = keeper;
        keeper->Pin(this, call);
    }
}

CKuvCall* KUVUI_StateChanged::MoveControl() {
    return static_cast<CKuvCall*>(KUV_SipNotify::MoveControl());
}

// Forgets the keeper without calling it, so that the destructor skips Unpin and the record can
// outlive the keeper.
void KUVUI_StateChanged::DetachKeeper() {
    m_pKeeper = nullptr;
    m_pPinnedCall = nullptr;
}

// ---- records with a control ------------------------------------------------------

// Taking the control over clears it in the source, whose DeleteControl then releases
// nothing: the reference passes to this record.
template <typename Control>
KUVUI_ControlNotify<Control>::KUVUI_ControlNotify(int code, KUV_SipNotify* source)
    : KUV_SipNotify(source->hdr.hwndFrom, static_cast<UINT>(source->hdr.idFrom), code,
                    source->pOwner, source->MoveControl()) {}

// The cast to Control selects the matching Destroy overload at compile time. Clearing pControl
// afterwards makes a second call do nothing.
template <typename Control>
void KUVUI_ControlNotify<Control>::DeleteControl() {
    if (pOwner != nullptr && pControl != nullptr) {
        Destroy(pOwner, static_cast<Control*>(pControl));
        pControl = nullptr;
    }
}

// The template's members are defined in this source file, so other files can link only against the
// control types instantiated here. A further type also needs its own Destroy overload above.
template struct KUVUI_ControlNotify<CKuvCall>;
template struct KUVUI_ControlNotify<CKuvIM>;
template struct KUVUI_ControlNotify<CKuvPresence>;

// ---- call records ----------------------------------------------------------------

KUVUI_CallNotify::KUVUI_CallNotify(int code, KUV_CallNotify* source)
    : KUVUI_ControlNotify(code, source) {}

KUVUI_Received::KUVUI_Received(KUV_CallMsg* source)
    : KUVUI_CallNotify(KUVUI_CODE_RECEIVED, source) {}

// The base constructor runs first and empties the source's control, but the result is a separate
// field and can still be read afterwards.
KUVUI_Answerd::KUVUI_Answerd(KUV_AnserMsg* source)
    : KUVUI_CallNotify(KUVUI_CODE_ANSWERD, source), m_nResult(ResultOf(source)) {}

KUVUI_Disconnected::KUVUI_Disconnected(KUV_CallEndMsg* source)
    : KUVUI_CallNotify(KUVUI_CODE_DISCONNECTED, source), m_nResult(ResultOf(source)) {}

KUVUI_Holded::KUVUI_Holded(KUV_HoldMsg* source)
    : KUVUI_CallNotify(KUVUI_CODE_HOLDED, source), m_nResult(ResultOf(source)) {}

KUVUI_Unholded::KUVUI_Unholded(KUV_UnholdMsg* source)
    : KUVUI_CallNotify(KUVUI_CODE_UNHOLDED, source), m_nResult(ResultOf(source)) {}

KUVUI_Transferd::KUVUI_Transferd(KUV_TransferMsg* source)
    : KUVUI_CallNotify(KUVUI_CODE_TRANSFERD, source), m_nResult(ResultOf(source)) {}

// ---- text messages ---------------------------------------------------------------

// A received message comes with two references; the making's one is released here
// and the record keeps the notification's.
KUVUI_IMReceived::KUVUI_IMReceived(KUV_IMReceiveMsg* source)
    : KUVUI_ControlNotify(KUVUI_CODE_IM_RECEIVED, source), m_pszText(CopyText(TextOf(source))) {
    // Unlike in DeleteControl, pControl stays set after this release, so the later DeleteControl
    // makes the second DestroyKuvIM call for the same message.
    if (pOwner != nullptr && pControl != nullptr) {
        Destroy(pOwner, GetControl());
    }
}

// The text is the record's own copy: it outlasts the source, and a reader that needs it beyond
// this record must copy it.
KUVUI_IMReceived::~KUVUI_IMReceived() {
    delete[] m_pszText;
}

KUVUI_IMSended::KUVUI_IMSended(KUV_IMSendMsg* source)
    : KUVUI_ControlNotify(KUVUI_CODE_IM_SENDED, source), m_nResult(ResultOf(source)) {}

// ---- presence --------------------------------------------------------------------

KUVUI_WatchPresenceChanged::KUVUI_WatchPresenceChanged(KUV_ChangePresenceMsg* source)
    : KUVUI_ControlNotify(KUVUI_CODE_WATCH_PRESENCE_CHANGED, source) {}

KUVUI_LocalPresenceSet::KUVUI_LocalPresenceSet(KUV_SetPresenceMsg* source)
    : KUVUI_ControlNotify(KUVUI_CODE_LOCAL_PRESENCE_SET, source), m_nResult(ResultOf(source)) {}

// ---- registration ----------------------------------------------------------------

KUVUI_Registerd::KUVUI_Registerd(KUV_RegisterMsg* source)
    : KUV_SipNotify(source->hdr.hwndFrom, static_cast<UINT>(source->hdr.idFrom),
                    KUVUI_CODE_REGISTERD, source->pOwner, nullptr),
      m_nResult(ResultOf(source)) {}

// The null control means that nothing is moved out of the source; only the owner and the result
// are carried over.
KUVUI_Unregisterd::KUVUI_Unregisterd(KUV_UnregisterMsg* source)
    : KUV_SipNotify(source->hdr.hwndFrom, static_cast<UINT>(source->hdr.idFrom),
                    KUVUI_CODE_UNREGISTERD, source->pOwner, nullptr),
      m_nResult(ResultOf(source)) {}
