// The call object: construction, pair links and the user operations.
#include <cstring>

#include "call_object.h"
#include "control_object.h"
#include "copy_cut.h"
#include "media/nsk_engine.h"
#include "trace.h"

namespace {

constexpr int kCallFunctions = 0x17;
// Indexed by SendDTMF's key number, so its 0 to 15 range check must match these sixteen
// characters: 9 gives '9', 10 gives '*', 11 gives '#' and 15 gives 'D'.
constexpr const char kDtmfKeys[] = "0123456789*#ABCD";

// The party is reset as a whole first, so no member keeps a value from an earlier call.
void FillParty(SCallParty& party, const char* name, const char* uri) {
    party = SCallParty{};
    CopyCut(party.szDisplayName, name);
    CopyCut(party.szUri, uri);
}

}  // namespace

CKuvCall_Der::CKuvCall_Der(CKuvSip_Der* owner) : CKuvCall(owner), m_pOwnerDer(owner) {
    // The engine is shared through the owner: the first call object built initialises it, and
    // later ones find the flag set and skip this.
    if (!m_pOwnerDer->EngineInitialised()) {
        int result = NskEngInitialize(&CKuvSip_Der::NskEngCallback, this);
        if (result != 0) m_pOwnerDer->SetErrorNo(static_cast<unsigned int>(result));
        m_pOwnerDer->EngInitSet();
        m_pOwnerDer->SetEngineInitialised(true);
    }
}

CKuvCall_Der::~CKuvCall_Der() {
    // A pair partner must not keep a link to a deleted object.
    for (CKuvCall_Der* other : m_pOwnerDer->CallList()) {
        if (other == this) continue;
        // An object that had this one as its first call becomes a single call again. One that had
        // it as its second call loses only that link and keeps its own first call.
        if (other->m_pFirstCall == this) other->MakeSingle();
        if (other->m_pSecondCall == this) other->m_pSecondCall = nullptr;
    }
    ClearCall();
}

void CKuvCall_Der::CallbackMutexOn() {
    m_pOwnerDer->CallbackMutexOn();
}

void CKuvCall_Der::CallbackMutexOff() {
    m_pOwnerDer->CallbackMutexOff();
}

// The event passed in is not looked at: the head of the queue is consumed, so a handler must call
// this exactly once, while its event is still the head.
void CKuvCall_Der::ConsumeEvent(_SSipCallbackControl* /*event*/) {
    m_pOwnerDer->GetKuvSiplib_Callback()->ConsumeHead();
}

// Returns the object to idle and can be called repeatedly, since a zero handle means there is no
// stack call to delete. The handle is zeroed even if the deletion fails, so it is never deleted
// twice. Pair links and party data are left alone; callers that need those changed do it
// themselves.
void CKuvCall_Der::ClearCall() {
    if (m_hSip != 0) {
        int result = SipDeleteCall(m_hSip);
        if (result != 0) m_pOwnerDer->SetErrorNo(static_cast<unsigned int>(result));
        m_hSip = 0;
        m_hSession = 0;
    }
    m_szRemoteAddress[0] = '\0';
    m_nPayloadType = -1;
    m_uRemotePort = 0;
    m_nState = CALL_IDLE;
}

// A call on its own is its own first call and has no second. Only this side is changed, so the
// caller must cut any link that a partner still holds.
void CKuvCall_Der::MakeSingle() {
    m_pFirstCall = this;
    m_pSecondCall = nullptr;
}

// Both objects then describe the same pair. If B pairs with an older A, B's first is A, B's second
// is B itself, and A's second is B; A's own first link is not touched.
void CKuvCall_Der::PairWith(CKuvCall_Der* older) {
    m_pFirstCall = older;
    m_pSecondCall = this;
    older->m_pSecondCall = this;
}

void CKuvCall_Der::RestoreFirstCallHeld() {
    // Kept in a local because MakeSingle overwrites the link. A single call is its own first call,
    // so for it nothing happens.
    CKuvCall_Der* first = m_pFirstCall;
    if (first == nullptr || first == this) return;
    first->m_nState = CALL_HELD;
    first->EngHold(1);
    first->m_pSecondCall = nullptr;
    MakeSingle();
}

// Nonzero means media is ready. With nMaxRtpNum at 2, an open channel and one active stream give 1
// at once; with two active streams, or no channel, the answer is that of EngPrepare.
int CKuvCall_Der::PrepareMedia() {
    // An open channel with a stream left is used as it is: preparing it again would give
    // the same channel a second owner without a stop in between.
    if (m_pOwnerDer->MediaChannel() != 0 &&
        m_pOwnerDer->ActiveStreamCount() < m_pOwnerDer->Config().nMaxRtpNum) {
        return 1;
    }
    return m_pOwnerDer->EngPrepare();
}

// Fills both parties and creates the stack's call; sending it to the target is left to PlaceCall.
// The address records are locals that point into m_from and m_to, so those must be filled first.
// The handle is stored only on success.
bool CKuvCall_Der::CreateOutgoingCall(const char* fromUri, const char* fromName, const char* toUri,
                                      const char* toName) {
    FillParty(m_to, toName, toUri);
    // A null or empty sender URI falls back to the owner's local URI.
    bool ownUri = fromUri == nullptr || fromUri[0] == '\0';
    FillParty(m_from, fromName, ownUri ? m_pOwnerDer->LocalUri() : fromUri);

    _SSipAddress from{m_from.szDisplayName, m_from.szUri, nullptr};
    _SSipAddress to{m_to.szDisplayName, m_to.szUri, nullptr};
    _SSipHeaderSet headers{};
    headers.pFrom = &from;
    headers.pTo = &to;
    unsigned long handle = 0;
    int result = SipCreateCall(&handle, SIP_SESSION_CALL, &headers);
    if (result != 0) {
        m_pOwnerDer->SetErrorNo(static_cast<unsigned int>(result));
        ClearCall();
        return false;
    }
    m_hSip = handle;
    // Restarts the list with the dialled URI, dropping targets of an earlier call.
    m_triedTargets.assign(1, m_to.szUri);
    return true;
}

// Returns 1 once the call is placed and 0 if it is refused. Cheap checks come first, so that a
// refused request touches neither the media nor the stack. The outcome of the call itself arrives
// later as events, which the lock keeps out until the state is set.
int CKuvCall_Der::Call(const char* fromSipUri, const char* fromName, const char* toSipUri,
                       const char* toName, int /*sendType*/) {
    CDispatchLock lock(m_pOwnerDer);
    if (toSipUri != nullptr && fromSipUri != nullptr && std::strcmp(toSipUri, fromSipUri) == 0) {
        m_pOwnerDer->SetErrorNo(KUV_ERROR_OWN_URI);
        return 0;
    }
    if (m_nState != CALL_IDLE) return 0;
    if (toSipUri == nullptr || toSipUri[0] == '\0') return 0;
    if (PrepareMedia() == 0) return 0;
    if (!CreateOutgoingCall(fromSipUri, fromName, toSipUri, toName)) return 0;
    if (PlaceCall(m_to.szUri) != 0) {
        // CreateOutgoingCall has already stored a handle, and this deletes it again.
        ClearCall();
        return 0;
    }
    SetSipUri(toSipUri);
    SetName(toName);
    MakeSingle();
    const std::vector<CKuvCall_Der*>& calls = m_pOwnerDer->CallList();
    // With exactly two calls listed and the front one not idle, this call becomes the second of a
    // pair, which is what Transfer later relies on. MakeSingle has run before, so stale links
    // cannot survive when no pair is formed.
    if (calls.size() == 2) {
        CKuvCall_Der* head = calls.front();
        if (head != this && head->m_nState != CALL_IDLE) PairWith(head);
    }
    m_nState = CALL_CALLING;
    return 1;
}

// Answer type 1 accepts, 2 declines with 603 and 3 reports busy with 486. Any other value returns
// 0 and leaves the call ringing.
int CKuvCall_Der::CallAnswer(int answerType, int /*sendType*/) {
    CDispatchLock lock(m_pOwnerDer);
    if (m_nState != CALL_RINGING && m_nState != CALL_TRANSFERRING) return 0;
    switch (answerType) {
        case 1: {
            if (PrepareMedia() == 0) {
                ClearCall();
                return 0;
            }
            if (AcceptCall() != 0) {
                ClearCall();
                return 0;
            }
            m_nState = CALL_ANSWERING;
            return 1;
        }
        case 2:
        case 3: {
            int result =
                answerType == 2
                    ? SipRejectCall(m_hSip, m_hSession, 603, "Decline", nullptr, nullptr)
                    : SipRejectCall(m_hSip, m_hSession, 486, "Busy Here", nullptr, nullptr);
            if (result != 0) {
                m_pOwnerDer->SetErrorNo(static_cast<unsigned int>(result));
                ClearCall();
                return 0;
            }
            m_nState = CALL_ENDING;
            return 1;
        }
        default:
            return 0;
    }
}

// Shared by the failed CANCEL and BYE paths. The call is cleared before the notification, so the
// object is already idle when the end is reported; the 0 is passed on as the caller's result.
int CKuvCall_Der::EndRequestFailed(int result) {
    m_pOwnerDer->SetErrorNo(static_cast<unsigned int>(result));
    ClearCall();
    m_pOwnerDer->CallEndNotify(this, KUV_CALL_RESULT_FAILED);
    return 0;
}

int CKuvCall_Der::CallCancel() {
    CDispatchLock lock(m_pOwnerDer);
    switch (m_nState) {
        case CALL_CALLING:
            // The stack cancels the INVITE once it may (after a provisional response).
            ClearCall();
            m_pOwnerDer->CallEndNotify(this, KUV_CALL_RESULT_SUCCESS);
            return 1;
        case CALL_PROCEEDING: {
            int result = SipCancelCall(m_hSip, 0, nullptr, nullptr);
            if (result != 0) return EndRequestFailed(result);
            m_nState = CALL_CANCELLING;
            return 1;
        }
        // A second cancel while the first is still unanswered stops waiting: the call is reported
        // as failed and dropped locally.
        case CALL_CANCELLING:
            m_pOwnerDer->CallEndNotify(this, KUV_CALL_RESULT_FAILED);
            ClearCall();
            return 1;
        case CALL_IDLE:
            // The call has already ended (a failure cleared it): say so, so that the
            // controller does not wait for an end that will not come.
            m_pOwnerDer->CallEndNotify(this, KUV_CALL_RESULT_SUCCESS);
            return 1;
        default:
            return 0;
    }
}

// The state decides how the call ends: dropped locally before any response, CANCEL while
// proceeding, BYE once established. When a request goes out successfully, no end is reported here.
// A repeated call in CALL_ENDING reaches the default branch and ends the call at once.
int CKuvCall_Der::CallEnd() {
    CDispatchLock lock(m_pOwnerDer);
    switch (m_nState) {
        case CALL_CALLING:
            ClearCall();
            m_pOwnerDer->CallEndNotify(this, KUV_CALL_RESULT_SUCCESS);
            return 1;
        case CALL_PROCEEDING: {
            int result = SipCancelCall(m_hSip, 0, nullptr, nullptr);
            if (result != 0) return EndRequestFailed(result);
            m_nState = CALL_ENDING;
            return 1;
        }
        case CALL_CONNECTED:
        case CALL_HOLDING:
        case CALL_PEER_HOLDING:
        case CALL_HELD:
        case CALL_HELD_BY_PEER: {
            int result = SipHangupCall(m_hSip, m_hSession, nullptr, nullptr, nullptr);
            if (result != 0) return EndRequestFailed(result);
            m_nState = CALL_ENDING;
            return 1;
        }
        case CALL_TRANSFERRING:
            if (m_pSecondCall != nullptr && m_pSecondCall != this) {
                CKuvCall_Der* second = m_pSecondCall;
                // Both links are cut before the second call is destroyed, so neither object refers
                // to the other during its destruction.
                m_pSecondCall = nullptr;
                second->MakeSingle();
                m_pOwnerDer->DestroyKuvCall(second);
            }
            [[fallthrough]];
        case CALL_REFERRING:
        case CALL_TRANSFER_FAILED:
        case CALL_TRANSFER_DIALLING: {
            int result = SipHangupCall(m_hSip, m_hSession, nullptr, nullptr, nullptr);
            if (result != 0) return EndRequestFailed(result);
            return 1;
        }
        case CALL_AWAITING_REPLACEMENT: {
            int result = SipHangupCall(m_hSip, m_hSession, nullptr, nullptr, nullptr);
            // Unlike the other BYE failures, this one keeps the call and its state and sends no
            // end notification.
            if (result != 0) {
                m_pOwnerDer->SetErrorNo(static_cast<unsigned int>(result));
                return 0;
            }
            return 1;
        }
        default:
            // Nothing is pending on the wire that a BYE or CANCEL could end; ClearCall lets
            // the stack end whatever is still live (an unanswered INVITE gets its 480).
            m_pOwnerDer->CallEndNotify(this, KUV_CALL_RESULT_SUCCESS);
            ClearCall();
            return 1;
    }
}

int CKuvCall_Der::SendDTMF(int keyno) {
    if (keyno < 0 || keyno > 15) return 0;
    // Under the dispatch mutex: the dispatch thread stops and replaces the media channel.
    CDispatchLock lock(m_pOwnerDer);
    if (m_nState != CALL_CONNECTED) return 0;
    int channel = m_pOwnerDer->MediaChannel();
    // Telephone events only with the payload type the peer agreed to; otherwise the digit
    // goes as tones in the audio.
    bool events = m_pOwnerDer->Config().nDtmf == 1 && m_nTelephoneEventPayload >= 0;
    int result = RidIzaVutDtmfMode(channel, events ? NSKENG_DTMF_RFC4733 : NSKENG_DTMF_INBAND,
                                   events ? m_nTelephoneEventPayload : NSKENG_TELEPHONE_EVENT_PT);
    // The digit is sent only after the mode was accepted, so it cannot go out in a mode left from
    // an earlier digit.
    if (result == 0) result = NskEngPutDtmf(channel, kDtmfKeys[keyno]);
    if (result != 0) {
        m_pOwnerDer->SetErrorNo(static_cast<unsigned int>(result));
        return 0;
    }
    return 1;
}

int CKuvCall_Der::Hold() {
    CDispatchLock lock(m_pOwnerDer);
    if (m_nState != CALL_CONNECTED) return 0;
    if (HoldProc() == 0) return 0;
    m_nState = CALL_HOLDING;
    return 1;
}

// Takes no lock itself: Transfer calls it on the second call with the dispatch lock already held.
int CKuvCall_Der::TransferHold() {
    if (m_nState != CALL_CONNECTED) return 0;
    if (HoldProc() == 0) return 0;
    m_nState = CALL_TRANSFER_HOLDING;
    return 1;
}

// Turns SendReInvite's 0 for success into the 1 that the user operations return.
int CKuvCall_Der::HoldProc() {
    return SendReInvite(true) == 0 ? 1 : 0;
}

int CKuvCall_Der::Unhold() {
    CDispatchLock lock(m_pOwnerDer);
    if (m_nState != CALL_HELD && m_nState != CALL_AWAITING_REPLACEMENT) return 0;
    if (SendReInvite(false) != 0) return 0;
    // A sent re-INVITE does not yet make the call connected, so it stays held, or returns to held
    // from CALL_AWAITING_REPLACEMENT.
    m_nState = CALL_HELD;
    return 1;
}

// Called on the held first call with the connected second one. It only starts the transfer: for A
// held and B connected, B is sent a hold and moves to CALL_TRANSFER_HOLDING, and 1 means that
// request went out.
int CKuvCall_Der::Transfer(CKuvCall* other) {
    CDispatchLock lock(m_pOwnerDer);
    if (m_pOwnerDer->CallList().size() < 2 || m_nState != CALL_HELD) return 0;
    CKuvCall_Der* consultation = m_pSecondCall;
    // After PairWith the second call links to itself, so calling Transfer on it is refused here.
    if (consultation == nullptr || consultation == this) return 0;
    if (other == nullptr || static_cast<CKuvCall*>(consultation) != other) return 0;
    if (consultation->m_nState != CALL_CONNECTED) return 0;
    return consultation->TransferHold();
}

int CKuvCall_Der::VoiceSendControl(int /*sendType*/) {
    return 1;
}

int CKuvCall_Der::SetSipUri(const char* sipUri) {
    m_peer.SetUri(sipUri, m_pOwnerDer->LocalUri());
    return 1;
}

int CKuvCall_Der::SetName(const char* name) {
    m_peer.SetName(name);
    return 1;
}

int CKuvCall_Der::GetSipUri(char* buffer) {
    return m_peer.CopyUri(buffer) ? 1 : 0;
}

int CKuvCall_Der::GetName(char* buffer) {
    return m_peer.CopyName(buffer) ? 1 : 0;
}

int CKuvCall_Der::CallFunctionCheck() {
    return kCallFunctions;
}

// Compares identity, so two call objects for the same peer are still different.
bool CKuvCall_Der::Equals(CKuvCall* other) {
    return other == this;
}

int CKuvCall_Der::ConnectProc() {
    return m_nReserved;
}
