#include "state-controller/kuv_ui_notify.h"

#include <cstring>

#include "sip-control/kuv_sip.h"
#include "sip_record_fields.h"
#include "state-controller/kuv_call_keeper.h"

using kuv_state::ResultOf;
using kuv_state::TextOf;

namespace {

// Takes the control over from the SIP record, with its reference.
template <typename Record>
void* TakeControl(Record* source) {
    return source->MoveControl();
}

char* CopyText(const char* text) {
    if (text == nullptr) {
        text = "";
    }
    const std::size_t length = std::strlen(text);
    char* copy = new char[length + 1];
    std::memcpy(copy, text, length + 1);
    return copy;
}

}  // namespace

// ---- state change ------------------------------------------------------------

KUVUI_StateChanged::KUVUI_StateChanged(HWND hWnd, UINT idCtrl, int stateId)
    : KUV_SipNotify(hWnd, idCtrl, KUVUI_CODE_STATE_CHANGED, nullptr, nullptr),
      m_nStateId(stateId),
      m_nAfterCommand(0) {}

KUVUI_StateChanged::~KUVUI_StateChanged() {
    if (m_pKeeper != nullptr) {
        m_pKeeper->Unpin(this);
    }
}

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

void KUVUI_StateChanged::DetachKeeper() {
    m_pKeeper = nullptr;
    m_pPinnedCall = nullptr;
}

// ---- call records ----------------------------------------------------------------

KUVUI_CallNotify::KUVUI_CallNotify(int code, KUV_CallNotify* source)
    : KUV_SipNotify(source->hdr.hwndFrom, static_cast<UINT>(source->hdr.idFrom), code,
                    source->pOwner, TakeControl(source)) {}

void KUVUI_CallNotify::DeleteControl() {
    if (pOwner != nullptr && pControl != nullptr) {
        pOwner->DestroyKuvCall(static_cast<CKuvCall*>(pControl));
        pControl = nullptr;
    }
}

CKuvCall* KUVUI_CallNotify::MoveControl() {
    return static_cast<CKuvCall*>(KUV_SipNotify::MoveControl());
}

CKuvCall* KUVUI_CallNotify::GetControl() {
    return static_cast<CKuvCall*>(pControl);
}

KUVUI_Received::KUVUI_Received(KUV_CallMsg* source)
    : KUVUI_CallNotify(KUVUI_CODE_RECEIVED, source) {}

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
    : KUV_SipNotify(source->hdr.hwndFrom, static_cast<UINT>(source->hdr.idFrom),
                    KUVUI_CODE_IM_RECEIVED, source->pOwner, TakeControl(source)),
      m_pszText(CopyText(TextOf(source))) {
    if (pOwner != nullptr && pControl != nullptr) {
        pOwner->DestroyKuvIM(static_cast<CKuvIM*>(pControl));
    }
}

KUVUI_IMReceived::~KUVUI_IMReceived() {
    delete[] m_pszText;
}

void KUVUI_IMReceived::DeleteControl() {
    if (pOwner != nullptr && pControl != nullptr) {
        pOwner->DestroyKuvIM(static_cast<CKuvIM*>(pControl));
        pControl = nullptr;
    }
}

CKuvIM* KUVUI_IMReceived::MoveControl() {
    return static_cast<CKuvIM*>(KUV_SipNotify::MoveControl());
}

CKuvIM* KUVUI_IMReceived::GetControl() {
    return static_cast<CKuvIM*>(pControl);
}

KUVUI_IMSended::KUVUI_IMSended(KUV_IMSendMsg* source)
    : KUV_SipNotify(source->hdr.hwndFrom, static_cast<UINT>(source->hdr.idFrom),
                    KUVUI_CODE_IM_SENDED, source->pOwner, TakeControl(source)),
      m_nResult(ResultOf(source)) {}

void KUVUI_IMSended::DeleteControl() {
    if (pOwner != nullptr && pControl != nullptr) {
        pOwner->DestroyKuvIM(static_cast<CKuvIM*>(pControl));
        pControl = nullptr;
    }
}

CKuvIM* KUVUI_IMSended::MoveControl() {
    return static_cast<CKuvIM*>(KUV_SipNotify::MoveControl());
}

CKuvIM* KUVUI_IMSended::GetControl() {
    return static_cast<CKuvIM*>(pControl);
}

// ---- presence --------------------------------------------------------------------

KUVUI_WatchPresenceChanged::KUVUI_WatchPresenceChanged(KUV_ChangePresenceMsg* source)
    : KUV_SipNotify(source->hdr.hwndFrom, static_cast<UINT>(source->hdr.idFrom),
                    KUVUI_CODE_WATCH_PRESENCE_CHANGED, source->pOwner, TakeControl(source)) {}

void KUVUI_WatchPresenceChanged::DeleteControl() {
    if (pOwner != nullptr && pControl != nullptr) {
        pOwner->DestroyKuvPresence(static_cast<CKuvPresence*>(pControl));
        pControl = nullptr;
    }
}

CKuvPresence* KUVUI_WatchPresenceChanged::MoveControl() {
    return static_cast<CKuvPresence*>(KUV_SipNotify::MoveControl());
}

CKuvPresence* KUVUI_WatchPresenceChanged::GetControl() {
    return static_cast<CKuvPresence*>(pControl);
}

KUVUI_LocalPresenceSet::KUVUI_LocalPresenceSet(KUV_SetPresenceMsg* source)
    : KUV_SipNotify(source->hdr.hwndFrom, static_cast<UINT>(source->hdr.idFrom),
                    KUVUI_CODE_LOCAL_PRESENCE_SET, source->pOwner, TakeControl(source)),
      m_nResult(ResultOf(source)) {}

void KUVUI_LocalPresenceSet::DeleteControl() {
    if (pOwner != nullptr && pControl != nullptr) {
        pOwner->DestroyKuvPresence(static_cast<CKuvPresence*>(pControl));
        pControl = nullptr;
    }
}

CKuvPresence* KUVUI_LocalPresenceSet::MoveControl() {
    return static_cast<CKuvPresence*>(KUV_SipNotify::MoveControl());
}

CKuvPresence* KUVUI_LocalPresenceSet::GetControl() {
    return static_cast<CKuvPresence*>(pControl);
}

// ---- registration ----------------------------------------------------------------

KUVUI_Registerd::KUVUI_Registerd(KUV_RegisterMsg* source)
    : KUV_SipNotify(source->hdr.hwndFrom, static_cast<UINT>(source->hdr.idFrom),
                    KUVUI_CODE_REGISTERD, source->pOwner, nullptr),
      m_nResult(ResultOf(source)) {}

KUVUI_Unregisterd::KUVUI_Unregisterd(KUV_UnregisterMsg* source)
    : KUV_SipNotify(source->hdr.hwndFrom, static_cast<UINT>(source->hdr.idFrom),
                    KUVUI_CODE_UNREGISTERD, source->pOwner, nullptr),
      m_nResult(ResultOf(source)) {}
