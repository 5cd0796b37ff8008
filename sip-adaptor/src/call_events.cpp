// The stack's events for a call: the call's state machine on the dispatch thread. Each
// handler runs with the dispatch mutex held and consumes its event on every path; one that
// releases the call object itself does so as its very last step.
#include <strings.h>

#include <cstring>

#include "call_object.h"
#include "control_object.h"
#include "copy_cut.h"
#include "media/nsk_engine.h"
#include "own_contact.h"

namespace {

// The Content-Type header wins over the type recorded with the body. The result may be null when
// neither gives one.
const char* ContentTypeOf(const _SSipHeaderSet& headers, const _SSipContent& body) {
    if (headers.pContentType != nullptr && headers.pContentType->pszMediaType != nullptr) {
        return headers.pContentType->pszMediaType;
    }
    return body.pszContentType;
}

// Null covers a missing list, an empty one and an empty first entry. The URI inside the entry can
// itself be null or empty, so the caller still has to test it.
const char* FirstContactUri(const _SSipHeaderSet& headers) {
    const _SSipContactList* contacts = headers.pContacts;
    if (contacts == nullptr || contacts->nCount <= 0 || contacts->apContact[0] == nullptr) {
        return nullptr;
    }
    return contacts->apContact[0]->pszUri;
}

// A URI that may become the request URI of a new INVITE: sip: or sips:, printable, no
// blanks or brackets, and short enough for the call's records.
bool IsAcceptableTarget(const char* uri) {
    if (uri == nullptr) return false;
    if (strncasecmp(uri, "sip:", 4) != 0 && strncasecmp(uri, "sips:", 5) != 0) return false;
    std::size_t length = std::strlen(uri);
    // A bare "sip:" has length 4 and is turned down here; 255 characters is the longest target
    // that passes.
    if (length < 5 || length >= 256) return false;
    for (const char* p = uri; *p != '\0'; ++p) {
        // Read as unsigned, a byte such as 0xC3 is 195 and is caught by the 0x7f test; control
        // characters and blanks fall under the first test.
        unsigned char c = static_cast<unsigned char>(*p);
        if (c <= ' ' || c >= 0x7f || c == '<' || c == '>' || c == '"') return false;
    }
    return true;
}

// Sorts the reasons that OnSipAnnounce reports as KUV_CALL_RESULT_NOTFOUND for a call being set
// up; other reasons become KUV_CALL_RESULT_FAILED.
bool IsNotFoundReason(unsigned long reason) {
    return reason == SIP_ANNOUNCE_RESOLVE_FAILED || reason == SIP_ANNOUNCE_TIMEOUT ||
           reason == SIP_ANNOUNCE_TRANSPORT_FAILED || reason == SIP_ANNOUNCE_DIALOG_ENDED;
}

}  // namespace

// Sends 180 Ringing, with our Contact only when the configuration has bUserInfo set. A nonzero
// result from the stack is kept as the owner's error number and turned into false.
bool CKuvCall_Der::SubProvCall(unsigned long hSip, unsigned long hSession) {
    // The header set points into this object, so it has to live until SipProvCall has returned.
    COwnContact contact(m_pOwnerDer->ContactUri());
    _SSipHeaderSet headers{};
    headers.pContacts = contact.List();
    bool withContact = m_pOwnerDer->Config().bUserInfo != 0;
    int result =
        SipProvCall(hSip, hSession, 180, "Ringing", withContact ? &headers : nullptr, nullptr);
    if (result != 0) {
        m_pOwnerDer->SetErrorNo(static_cast<unsigned int>(result));
        return false;
    }
    return true;
}

// Acknowledges both accepted and refused INVITEs. Credentials go along only when m_credentials
// yields a list; otherwise no header set is passed at all.
bool CKuvCall_Der::SubAckCall(unsigned long hSip, unsigned long hSession) {
    _SSipHeaderSet headers{};
    const _SSipCredentialsList* credentials = m_credentials.List();
    headers.pCredentials = const_cast<_SSipCredentialsList*>(credentials);
    int result = SipAckCall(hSip, hSession, credentials != nullptr ? &headers : nullptr, nullptr);
    if (result != 0) {
        m_pOwnerDer->SetErrorNo(static_cast<unsigned int>(result));
        return false;
    }
    return true;
}

// A true result means the stack took the hangup, and the callers leave the rest to a later event.
// On false they mostly clean up on the spot, since no hangup is under way.
bool CKuvCall_Der::SubHangupCall(unsigned long hSip, unsigned long hSession) {
    int result = SipHangupCall(hSip, hSession, nullptr, nullptr, nullptr);
    if (result != 0) {
        m_pOwnerDer->SetErrorNo(static_cast<unsigned int>(result));
        return false;
    }
    return true;
}

// Classifies a new call by the length of the call list, which already includes that call. Without
// Replaces, 1 means it is alone and 2 that others exist. With Replaces, 3 means exactly one other
// call could be replaced and 4 that there is none. Anything else, such as Replaces with three
// calls listed, gives 5, which the caller treats as a failure.
int CKuvCall_Der::SubIncomingCheck(const _SSipReplaces* replaces) {
    std::size_t calls = m_pOwnerDer->CallList().size();
    if (replaces == nullptr) {
        if (calls == 1) return 1;
        if (calls >= 2) return 2;
        return 5;
    }
    if (calls == 2) return 3;
    if (calls == 1) return 4;
    return 5;
}

// Takes over the handles and parties of a new INVITE, checks its offer, sends 180 and then acts on
// SubIncomingCheck. The call ends up ringing, taking over another call's dialog, refused with 580
// or destroyed.
void CKuvCall_Der::OnSipIncoming(_SSipCallbackControl* event) {
    const _SSipRequestData* request = event->pRequest;
    // Destroying comes last because it ends this object. Every use of fail() is therefore followed
    // by a return that touches no member.
    auto fail = [this, event] {
        ClearCall();
        ConsumeEvent(event);
        m_pOwnerDer->DestroyKuvCall(this);  // the creation reference: the object is gone
    };
    if (request == nullptr) {
        fail();
        return;
    }
    // The handles are stored first because the codec check, the 180 and the later comparison with
    // the Replaces dialog all use them.
    m_hSip = request->hSip;
    m_hSession = request->hSession;
    const _SSipHeaderSet& headers = request->sHeaderSet;
    if (headers.pFrom != nullptr) {
        SetSipUri(headers.pFrom->pszUri);
        SetName(headers.pFrom->pszDisplayName);
    } else {
        SetSipUri(nullptr);
    }
    // In an incoming call the local party is the one named in To, so that header fills m_from. The
    // reset keeps it empty when To is absent.
    m_from = SCallParty{};
    if (headers.pTo != nullptr) {
        CopyCut(m_from.szDisplayName, headers.pTo->pszDisplayName);
        CopyCut(m_from.szUri, headers.pTo->pszUri);
    }
    // Without an offer the peer waits for ours in the 2xx and answers in its ACK.
    m_bOfferInAnswer = request->sBody.pBody == nullptr || request->sBody.ulLength == 0;
    // An INVITE without an offer skips the codec check. The 180 goes out only once the offer has
    // passed, so the caller hears no ringing for a call whose media cannot work.
    if ((!m_bOfferInAnswer && !SubCodecCheck(ContentTypeOf(headers, request->sBody),
                                             &request->sBody, m_hSip, m_hSession, true)) ||
        !SubProvCall(m_hSip, m_hSession)) {
        fail();
        return;
    }
    int kind = SubIncomingCheck(headers.pReplaces);
    if (kind == 3) {
        // The transfer target: only a live dialog that the Replaces header names is
        // replaced, and only that of the one other call.
        CKuvCall_Der* other = nullptr;
        // Kind 3 means the list holds two calls, so the one that is not this call is the only
        // candidate.
        for (CKuvCall_Der* call : m_pOwnerDer->CallList()) {
            if (call != this) other = call;
        }
        unsigned long hSip = 0;
        unsigned long hSession = 0;
        // The null test comes first: other is dereferenced here and, through live, in the next
        // condition too.
        bool live = other != nullptr &&
                    (other->m_nState == CALL_CONNECTED || other->m_nState == CALL_HELD ||
                     other->m_nState == CALL_HELD_BY_PEER);
        // Both handles must match. A Replaces header that names a dialog unknown to the stack, or
        // one that is not the other call's, drops to kind 4 and is answered with 580.
        bool named = live && SipFindReplaces(headers.pReplaces, &hSip, &hSession) == 0 &&
                     hSip == other->m_hSip && hSession == other->m_hSession;
        if (!named) {
            kind = 4;
        } else {
            // Kept for the way back: if the answer cannot be sent, the other call returns to this
            // state and loses its link, as if the INVITE had never come.
            int former = other->m_nState;
            PairWith(other);
            // Both calls carry CALL_TRANSFERRING because OnSipConnect looks for that state on the
            // old call before hanging it up.
            other->m_nState = CALL_TRANSFERRING;
            m_nState = CALL_TRANSFERRING;
            // Zero is the failure value here, unlike the Sip functions, where zero is success.
            if (TransferCallAnswer(1, 3) == 0) {
                other->m_nState = former;
                other->m_pSecondCall = nullptr;
                fail();
                return;
            }
            ConsumeEvent(event);
            return;
        }
    }
    switch (kind) {
        case 1:
        case 2:
            MakeSingle();
            m_nState = CALL_RINGING;
            m_pOwnerDer->CallNotify(this);
            ConsumeEvent(event);
            return;
        case 4: {
            // The object stays in CALL_REPLACES_REFUSED after the refusal; OnSipDisconnect or
            // OnSipAnnounce destroys it when the stack has finished with the session.
            int result =
                SipRejectCall(m_hSip, m_hSession, 580, "Precondition Failure", nullptr, nullptr);
            if (result != 0) {
                m_pOwnerDer->SetErrorNo(static_cast<unsigned int>(result));
                fail();
                return;
            }
            MakeSingle();
            m_nState = CALL_REPLACES_REFUSED;
            ConsumeEvent(event);
            return;
        }
        default:
            fail();
            return;
    }
}

void CKuvCall_Der::OnSipProv(_SSipCallbackControl* event) {
    // Only the first provisional answer moves the state. A second 180, or one that arrives during
    // a transfer, leaves it alone.
    if (m_nState == CALL_CALLING) m_nState = CALL_PROCEEDING;
    ConsumeEvent(event);
}

// Handles a 2xx to a first INVITE as well as to a hold or resume. It acknowledges, then settles
// the media according to the state; the move to connected or held waits for OnSipConnect.
void CKuvCall_Der::OnSipAccept(_SSipCallbackControl* event) {
    const _SSipResponseData* response = event->pResponse;
    if (response == nullptr) {
        ConsumeEvent(event);
        return;
    }
    auto failure = [this] {
        // A consultation hold that fails must release the pairing on both sides before the call is
        // cleared, or the first call would keep pointing at it.
        if (m_nState == CALL_TRANSFER_HOLDING && m_pFirstCall != nullptr && m_pFirstCall != this) {
            m_pFirstCall->m_pSecondCall = nullptr;
            MakeSingle();
            m_pOwnerDer->EngStop();
            ClearCall();
            m_pOwnerDer->CallEndNotify(this, KUV_CALL_RESULT_FAILED);
        } else {
            m_pOwnerDer->CallEndNotify(this, KUV_CALL_RESULT_FAILED);
            ClearCall();
        }
    };
    // SIP requires an ACK for every 2xx, so it is sent before the body is looked at, whether or
    // not the answer proves usable.
    if (!SubAckCall(response->hSip, response->hSession)) {
        failure();
        ConsumeEvent(event);
        return;
    }
    const _SSipHeaderSet& headers = response->sHeaderSet;
    switch (m_nState) {
        case CALL_CALLING:
        case CALL_PROCEEDING:
        case CALL_REFERRING:
        case CALL_TRANSFER_DIALLING: {
            const char* type =
                headers.pContentType != nullptr ? headers.pContentType->pszMediaType : nullptr;
            // The last argument is false because this body is an answer; requests carrying an
            // offer pass true.
            if (SubCodecCheck(type, &response->sBody, response->hSip, response->hSession, false)) {
                m_hSession = response->hSession;
                // A 2xx may arrive with no provisional answer before it. OnSipConnect starts media
                // only from CALL_PROCEEDING or CALL_ANSWERING, and from CALL_CALLING it would hang
                // up, so the state is moved on here.
                if (m_nState == CALL_CALLING) m_nState = CALL_PROCEEDING;
            } else {
                failure();
            }
            break;
        }
        case CALL_HOLDING:
        case CALL_TRANSFER_HOLDING:
            // The dialog's identity is taken from the 2xx to the hold. Clearing it first keeps
            // tags of an earlier hold from surviving when a header is missing.
            m_dialogId = _SSipDialogId{};
            if (headers.pCallId != nullptr) {
                CopyCut(m_dialogId.szCallId, headers.pCallId->pszId);
                CopyCut(m_dialogId.szCallIdHost, headers.pCallId->pszHost);
            }
            if (headers.pTo != nullptr) CopyCut(m_dialogId.szToTag, headers.pTo->pszTag);
            if (headers.pFrom != nullptr) CopyCut(m_dialogId.szFromTag, headers.pFrom->pszTag);
            // The engine is held already at the 2xx; if the connect then reports an error,
            // OnSipConnect undoes this with EngHold(0).
            EngHold(1);
            break;
        case CALL_HELD: {
            // This side's resume: the answer may move the peer's media; without a usable
            // answer the media goes where it went before.
            char address[sizeof m_szRemoteAddress];
            // NegotiateCodec can change these fields before it fails, so the whole set is saved
            // and put back together. Restoring only some would mix the old address with a new port
            // or payload.
            std::memcpy(address, m_szRemoteAddress, sizeof address);
            unsigned short port = m_uRemotePort;
            int payload = m_nPayloadType;
            int events = m_nTelephoneEventPayload;
            _SSipMediaList negotiated = m_negotiated;
            int answerStream = m_nAnswerStream;
            const char* type =
                headers.pContentType != nullptr ? headers.pContentType->pszMediaType : nullptr;
            if (NegotiateCodec(type, &response->sBody) != 0) {
                std::memcpy(m_szRemoteAddress, address, sizeof address);
                m_uRemotePort = port;
                m_nPayloadType = payload;
                m_nTelephoneEventPayload = events;
                m_negotiated = negotiated;
                m_nAnswerStream = answerStream;
            }
            // Media resumes whether or not the answer was usable. The state stays CALL_HELD until
            // OnSipConnect confirms the resume.
            EngHold(0);
            break;
        }
        default:
            break;
    }
    ConsumeEvent(event);
}

// Arms m_credentials from the first challenge. It returns nothing: when there is no challenge or
// the call did not go through the server, the credentials stay unarmed, and OnSipReject tests for
// that.
void CKuvCall_Der::ArmCredentials(const _SSipResponseData& response) {
    const _SSipChallengeList* challenges = response.sHeaderSet.pChallenges;
    if (challenges == nullptr || challenges->nCount <= 0 || challenges->apChallenge[0] == nullptr) {
        return;
    }
    const _SSipChallenge& challenge = *challenges->apChallenge[0];
    // Credentials answer a challenge of any realm, but only one from the configured server
    // the INVITE went to; a peer reached directly learns nothing of them.
    if (!m_bViaServer) return;
    m_credentials.Arm(challenge, m_pOwnerDer->UserId(), m_pOwnerDer->Password());
}

void CKuvCall_Der::HoldFailed() {
    // The media of the call still runs: it stops only when the hold is answered 2xx.
    m_nState = CALL_CONNECTED;
    m_pOwnerDer->HoldNotify(this, KUV_CALL_RESULT_FAILED);
}

// The state is left at CALL_HELD, so the call remains held and only the owner learns that the
// resume failed.
void CKuvCall_Der::ResumeFailed() {
    m_pOwnerDer->UnholdNotify(this, nullptr, KUV_UNHOLD_KIND_RESUMED, KUV_CALL_RESULT_FAILED);
}

// Acknowledges the refusal, then separates a refused re-INVITE from a refused call. No new INVITE
// is sent here: a redirect or a challenge only records what to send, and OnSipDisconnect sends it
// when the old transaction is over.
void CKuvCall_Der::OnSipReject(_SSipCallbackControl* event) {
    const _SSipResponseData* response = event->pResponse;
    if (response == nullptr) {
        ConsumeEvent(event);
        return;
    }
    unsigned int status = response->uStatusCode;
    const char* contact = FirstContactUri(response->sHeaderSet);
    bool redirect = status >= 300 && status <= 399;
    if (redirect && (contact == nullptr || contact[0] == '\0')) {
        ConsumeEvent(event);
        return;
    }
    m_hSession = response->hSession;
    if (!SubAckCall(response->hSip, response->hSession)) {
        m_pOwnerDer->CallEndNotify(this, KUV_CALL_RESULT_SUCCESS);
        ClearCall();
        ConsumeEvent(event);
        return;
    }
    // A refused re-INVITE leaves the dialog as it was: the call goes on in its former state.
    switch (m_nState) {
        case CALL_HOLDING:
            HoldFailed();
            ConsumeEvent(event);
            return;
        case CALL_TRANSFER_HOLDING:
            // The consultation hold was refused while the dialog is intact, so the call goes back
            // to connected and the owner hears that the transfer failed.
            m_nState = CALL_CONNECTED;
            m_pOwnerDer->TransferNotify(this, KUV_CALL_RESULT_FAILED);
            ConsumeEvent(event);
            return;
        case CALL_HELD:
            ResumeFailed();
            ConsumeEvent(event);
            return;
        default:
            break;
    }
    bool twoCalls = m_pOwnerDer->CallList().size() == 2;
    // Common end of a refused call. For a transferee's new call the owner is not told; the state
    // alone makes OnSipDisconnect report 503 to the transferor.
    auto rejected = [this, twoCalls](int result) {
        if (m_nState == CALL_TRANSFER_DIALLING) {
            // The transfer target refused the new call: the transferee tells the transferor.
            m_nState = CALL_TRANSFER_REFUSED;
            return;
        }
        if (twoCalls) m_pOwnerDer->EngStop();
        m_pOwnerDer->AnswerNotify(this, result);
        m_nState = CALL_REJECTED;
    };
    if (redirect) {
        std::string target = contact;
        // Stops redirect loops: if A sends us to B and B back to A, the second visit to A is found
        // in the list and the call is rejected. Case is ignored so that a respelled URI does not
        // count as new.
        bool tried = false;
        for (const std::string& uri : m_triedTargets) {
            if (strcasecmp(uri.c_str(), target.c_str()) == 0) tried = true;
        }
        bool hopsLeft = static_cast<int>(m_triedTargets.size()) <= kMaxRedirectHops;
        // A call placed for a transfer does not follow redirects; a 3xx there counts as the
        // target's refusal.
        if (m_nState != CALL_TRANSFER_DIALLING && IsAcceptableTarget(contact) && !tried &&
            hopsLeft) {
            CopyCut(m_szRedirectTarget, contact);
            m_nState = CALL_REDIRECTED;
        } else {
            rejected(KUV_CALL_RESULT_REJECTED);
        }
    } else if (status == 486) {
        rejected(KUV_CALL_RESULT_BUSY);
    } else if (status == 487) {
        // 487 answers an INVITE that was cancelled, so no rejection is reported; the state stays
        // and OnSipDisconnect gives the end notice.
        if (twoCalls) m_pOwnerDer->EngStop();
    } else if (status == 401 || status == 407) {
        // One retry is allowed. The first 401 arms the credentials, OnSipDisconnect resends and
        // sets m_bAuthResent, and a second 401 lands here as a rejection.
        if (m_credentials.Armed() || m_bAuthResent) {
            // The credentials were refused: the call is rejected, not ended normally.
            m_credentials.Disarm();
            rejected(KUV_CALL_RESULT_REJECTED);
        } else {
            ArmCredentials(*response);
            // Still unarmed means there was nothing to answer or nobody who may be answered, so no
            // retry will follow and the call is rejected now.
            if (!m_credentials.Armed()) rejected(KUV_CALL_RESULT_REJECTED);
        }
    } else {
        rejected(KUV_CALL_RESULT_REJECTED);
    }
    ConsumeEvent(event);
}

// The answer to a hangup changes no state; the clean-up after a call is done in OnSipDisconnect.
void CKuvCall_Der::OnSipRespondBye(_SSipCallbackControl* event) {
    ConsumeEvent(event);
}

// Completes whatever the last INVITE or re-INVITE began. The state says which that was: call
// set-up, hold, resume or a step of a transfer.
void CKuvCall_Der::OnSipConnect(_SSipCallbackControl* event) {
    const _SSipConnectData* connect = event->pConnect;
    if (connect == nullptr) {
        ConsumeEvent(event);
        return;
    }
    int result = connect->eResult;
    // Used where the dialog can no longer be kept: it hangs up, and clears the call itself only if
    // the hangup could not be sent.
    auto byeOrClear = [this, connect] {
        if (!SubHangupCall(connect->hSip, connect->hSession)) ClearCall();
    };
    switch (m_nState) {
        case CALL_PROCEEDING:
        case CALL_ANSWERING:
            // An answer that never came with the ACK leaves nothing to start: the call fails.
            if (connect->hSip == m_hSip && connect->hSession == m_hSession &&
                (Negotiated() || m_nState == CALL_ANSWERING)) {
                if (Negotiated() && std::strcmp(m_szRemoteAddress, "0.0.0.0") == 0) {
                    // The peer starts the call on hold: media waits for its resume.
                    m_nState = CALL_HELD_BY_PEER;
                    // The owner is told of the answer before the hold, so it never hears of a hold
                    // on a call it does not yet know to be up.
                    m_pOwnerDer->AnswerNotify(this, KUV_CALL_RESULT_SUCCESS);
                    m_pOwnerDer->HoldNotify(this, KUV_CALL_RESULT_SUCCESS);
                } else if (Negotiated() && EngStart() != 0) {
                    m_nState = CALL_CONNECTED;
                    m_pOwnerDer->AnswerNotify(this, KUV_CALL_RESULT_SUCCESS);
                } else {
                    m_pOwnerDer->AnswerNotify(this, KUV_CALL_RESULT_FAILED);
                    if (!SubHangupCall(connect->hSip, connect->hSession))
                        m_pOwnerDer->SetErrorNo(0);
                    ClearCall();
                }
            }
            break;
        case CALL_CONNECTED:
            break;
        case CALL_TRANSFERRING:
            // The transfer target: the new dialog is confirmed, so the dialog it replaces is
            // ended here rather than left to the transferor.
            if (result == 0 && m_pFirstCall != nullptr && m_pFirstCall != this &&
                m_pFirstCall->m_nState == CALL_TRANSFERRING) {
                // This call stays in CALL_TRANSFERRING for now. When the old dialog's disconnect
                // arrives, OnSipDisconnect of the first call starts this call's media and marks it
                // connected.
                SipHangupCall(m_pFirstCall->m_hSip, m_pFirstCall->m_hSession, nullptr, nullptr,
                              nullptr);
            }
            break;
        case CALL_HOLDING:
            if (result == 0) {
                m_nState = CALL_HELD;
                m_pOwnerDer->HoldNotify(this, KUV_CALL_RESULT_SUCCESS);
            } else {
                m_nState = CALL_CONNECTED;
                m_pOwnerDer->HoldNotify(this, KUV_CALL_RESULT_FAILED);
                // The 2xx has already put the engine on hold in OnSipAccept, so a hold that fails
                // this late must be undone.
                EngHold(0);
            }
            break;
        case CALL_PEER_HOLDING:
            // This side has accepted the peer's hold offer. Only the confirmed exchange makes the
            // call held; an error ends it, since the two sides may no longer agree on the media.
            if (result == 0) {
                m_nState = CALL_HELD_BY_PEER;
                m_pOwnerDer->HoldNotify(this, KUV_CALL_RESULT_SUCCESS);
            } else {
                byeOrClear();
            }
            break;
        case CALL_HELD:
        case CALL_HELD_BY_PEER:
            // Only the end of a resume: a refused resume, or a further hold offer that this
            // side answered, leaves the call held.
            if (result != 0) break;
            if (m_nState == CALL_HELD_BY_PEER && !m_bResumeAnswered) break;
            // OnSipReInvite sets the flag only after it has answered a resume. Clearing it here
            // keeps a later hold offer from being taken for another resume.
            m_bResumeAnswered = false;
            m_nState = CALL_CONNECTED;
            // The same return to connected has two meanings for the owner: an ordinary resume, or
            // the end of a transfer that was refused.
            if (!m_bReferRefused) {
                m_pOwnerDer->UnholdNotify(this, nullptr, KUV_UNHOLD_KIND_RESUMED,
                                          KUV_CALL_RESULT_SUCCESS);
            } else {
                // The consultation call is back after a failed transfer.
                m_bReferRefused = false;
                m_pOwnerDer->TransferNotify(this, KUV_CALL_RESULT_FAILED);
            }
            break;
        case CALL_TRANSFER_HOLDING:
            // With a pair in place the finished hold lets the first call carry the transfer on.
            // Without one the hold has lost its purpose and is taken back; Unhold is called with
            // the state already CALL_HELD, the state in which OnSipAccept handles a resume.
            // HoldComplete fails with nonzero, Unhold with zero.
            if (m_pSecondCall != nullptr && m_pFirstCall != nullptr && m_pFirstCall != this) {
                if (m_pFirstCall->HoldComplete(m_to.szUri, m_to.szDisplayName) != 0) byeOrClear();
            } else {
                m_nState = CALL_HELD;
                if (Unhold() == 0) byeOrClear();
            }
            break;
        case CALL_TRANSFER_HOLD_FAILED:
            // If the hangup goes out, OnSipDisconnect takes the same three steps later; they are
            // done here only when no hangup could be sent.
            if (!SubHangupCall(connect->hSip, connect->hSession)) {
                m_pOwnerDer->CallEndNotify(this, KUV_CALL_RESULT_SUCCESS);
                ClearCall();
                RestoreFirstCallHeld();
            }
            break;
        case CALL_TRANSFER_DIALLING: {
            CKuvCall_Der* held = m_pFirstCall;
            // The transferee has reached the target, so it reports 200 to the transferor and then
            // ends the old call. The order matters: the report travels in the dialog that the
            // hangup closes, and a failed report skips the hangup.
            bool done = held != nullptr && held != this &&
                        held->SubNotify(held->m_hSip, held->m_hSession, 200) &&
                        held->SubHangupCall(held->m_hSip, held->m_hSession);
            if (done) {
                m_nState = CALL_CONNECTED;
            } else {
                ClearCall();
            }
            break;
        }
        default:
            // A connect in any other state has no use for the dialog, so it is ended. CALL_ENDING
            // then waits for the disconnect.
            if (SubHangupCall(connect->hSip, connect->hSession)) {
                m_nState = CALL_ENDING;
            } else {
                ClearCall();
            }
            break;
    }
    ConsumeEvent(event);
}

// Sends the INVITE to the stored 3xx target. The target joins the tried list only once the call is
// placed, and CALL_CALLING lets the usual handlers deal with its answers.
void CKuvCall_Der::StartRedirect() {
    if (RedirectPlaceCall(m_szRedirectTarget) == 0) {
        m_triedTargets.emplace_back(m_szRedirectTarget);
        m_nState = CALL_CALLING;
        return;
    }
    m_pOwnerDer->AnswerNotify(this, KUV_CALL_RESULT_FAILED);
    m_pOwnerDer->CallEndNotify(this, KUV_CALL_RESULT_SUCCESS);
    ClearCall();
}

// Runs when the stack is done with a session. Depending on the state it sends a postponed INVITE,
// finishes or abandons a transfer, or ends the call. Branches that destroy the object consume the
// event first and return at once.
void CKuvCall_Der::OnSipDisconnect(_SSipCallbackControl* event) {
    // The partner is released before the owner hears of the end, so the owner finds no call still
    // tied to this one. A first call that was waiting goes back to being held.
    auto pairFixUpAndEnd = [this] {
        if (m_pSecondCall != nullptr && m_pSecondCall != this) {
            m_pSecondCall->MakeSingle();
            m_pSecondCall = nullptr;
        } else if (m_pFirstCall != nullptr && m_pFirstCall != this) {
            RestoreFirstCallHeld();
        }
        m_nState = CALL_IDLE;
        m_pOwnerDer->CallEndNotify(this, KUV_CALL_RESULT_SUCCESS);
    };
    switch (m_nState) {
        case CALL_CALLING:
        case CALL_PROCEEDING:
            if (m_credentials.Armed() && !m_bAuthResent) {
                // Set before the INVITE is placed, so a second challenge cannot start another
                // round.
                m_bAuthResent = true;
                if (PlaceCall(m_to.szUri) != 0) {
                    ClearCall();
                    m_pOwnerDer->CallEndNotify(this, KUV_CALL_RESULT_FAILED);
                }
            } else {
                pairFixUpAndEnd();
            }
            break;
        case CALL_REDIRECTED:
            // The 3xx transaction is over: the INVITE goes to the new target.
            StartRedirect();
            break;
        case CALL_REFERRING: {
            // A link that points at the call itself counts as having no partner.
            CKuvCall_Der* second = m_pSecondCall != this ? m_pSecondCall : nullptr;
            // OnSipHangup sets CALL_REPLACED on the consultation call when its peer hangs up
            // first; this disconnect is the second half that completes the transfer.
            if (second != nullptr && second->m_nState == CALL_REPLACED) {
                // Both legs are gone after the REFER: the target took the consultation call
                // over and the transferee left this one.
                second->ClearCall();
                second->MakeSingle();
                m_pOwnerDer->TransferNotify(second, KUV_CALL_RESULT_SUCCESS);
            } else if (second != nullptr) {
                // The consultation call is still up, so it is ended from here. It is made single
                // afterwards, so that its own disconnect finds no partner to deal with.
                if (second->CallEnd() == 0) {
                    m_pOwnerDer->TransferNotify(this, KUV_CALL_RESULT_FAILED);
                }
                second->MakeSingle();
            }
            m_pSecondCall = nullptr;
            ClearCall();
            break;
        }
        case CALL_TRANSFERRING:
        case CALL_TRANSFER_ERROR: {
            CKuvCall_Der* second = m_pSecondCall != this ? m_pSecondCall : nullptr;
            if (second == nullptr) {
                // Nothing took this call over: it simply ended.
                pairFixUpAndEnd();
                break;
            }
            // The replaced dialog is gone, and only now does the engine start for the call that
            // took over. The notice names both calls so that the owner can put the second in place
            // of the first.
            if (second->EngStart() != 0) {
                second->m_nState = CALL_CONNECTED;
                second->MakeSingle();
                m_pSecondCall = nullptr;
                m_pOwnerDer->UnholdNotify(this, second, KUV_UNHOLD_KIND_REPLACED,
                                          KUV_CALL_RESULT_SUCCESS);
                ClearCall();
            }
            break;
        }
        // Reached when OnSipHangup has not moved the call on to CALL_REPLACED, as with a call that
        // has no partner. The end of the dialog then counts as the transfer's success.
        case CALL_AWAITING_REPLACEMENT:
            m_pOwnerDer->EngStop();
            m_pOwnerDer->TransferNotify(this, KUV_CALL_RESULT_SUCCESS);
            ClearCall();
            break;
        case CALL_TRANSFER_FAILED:
            m_pOwnerDer->EngStop();
            m_pOwnerDer->TransferNotify(this, KUV_CALL_RESULT_FAILED);
            ClearCall();
            break;
        case CALL_TRANSFER_HOLDING:
        case CALL_TRANSFER_HOLD_FAILED:
            // The consultation call is reported and cleared first; the first call is then restored
            // as a held call on its own.
            m_pOwnerDer->CallEndNotify(this, KUV_CALL_RESULT_SUCCESS);
            ClearCall();
            RestoreFirstCallHeld();
            break;
        case CALL_TRANSFER_DIALLING:
            if (m_credentials.Armed() && !m_bAuthResent) {
                m_bAuthResent = true;
                CKuvCall_Der* held = m_pFirstCall != this ? m_pFirstCall : nullptr;
                // The REFER arrived on the held call, so its header is kept there and copied for
                // the repeated INVITE. Without a held call both strings stay empty.
                char name[sizeof m_szReferHeaderName] = {};
                char value[sizeof m_szReferHeaderValue] = {};
                if (held != nullptr) {
                    std::memcpy(name, held->m_szReferHeaderName, sizeof name);
                    std::memcpy(value, held->m_szReferHeaderValue, sizeof value);
                }
                TransferPlaceCall(m_to.szUri, name, value);
                break;
            }
            EndTransferDialling();
            ConsumeEvent(event);
            m_pOwnerDer->DestroyKuvCall(this);
            return;
        // Nothing is cleared yet: the disconnect of the referring call still looks for this state
        // and then clears this call itself.
        case CALL_REPLACED:
            break;
        case CALL_TRANSFER_REFUSED: {
            CKuvCall_Der* held = m_pFirstCall != this ? m_pFirstCall : nullptr;
            if (held != nullptr) {
                // The call with the transferor survives: it becomes held by the peer again and
                // carries the 503 report. EndTransferDialling, by contrast, also hangs that call
                // up.
                held->m_nState = CALL_HELD_BY_PEER;
                held->m_pSecondCall = nullptr;
                held->SubNotify(held->m_hSip, held->m_hSession, 503);
            }
            MakeSingle();
            ClearCall();
            ConsumeEvent(event);
            m_pOwnerDer->DestroyKuvCall(this);
            return;
        }
        case CALL_REPLACES_REFUSED:
            ClearCall();
            ConsumeEvent(event);
            m_pOwnerDer->DestroyKuvCall(this);
            return;
        default:
            pairFixUpAndEnd();
            break;
    }
    ConsumeEvent(event);
}

// Abandons the transferee's new call: the transferor gets a 503 report and the held call is hung
// up. This object is not destroyed here; OnSipDisconnect does that after consuming the event.
void CKuvCall_Der::EndTransferDialling() {
    // Read before MakeSingle() so that the held call can still be reached afterwards.
    CKuvCall_Der* held = m_pFirstCall != this ? m_pFirstCall : nullptr;
    MakeSingle();
    if (held == nullptr) {
        ClearCall();
        return;
    }
    held->m_nState = CALL_HELD_BY_PEER;
    held->m_pSecondCall = nullptr;
    // The report must precede the hangup, because it is sent in the dialog being closed. If the
    // report fails, the hangup is not tried.
    if (!held->SubNotify(held->m_hSip, held->m_hSession, 503) ||
        !held->SubHangupCall(held->m_hSip, held->m_hSession)) {
        ClearCall();
    }
}

// Answers an offer inside an existing dialog. Depending on the state it is a hold, a resume or a
// change of media; the matching state change is mostly completed in OnSipConnect.
void CKuvCall_Der::OnSipReInvite(_SSipCallbackControl* event) {
    const _SSipRequestData* request = event->pRequest;
    if (request == nullptr) {
        ConsumeEvent(event);
        return;
    }
    char formerAddress[sizeof m_szRemoteAddress];
    // The codec check below may overwrite address, port and payload, so the former values are kept
    // to tell later whether the media moved.
    std::memcpy(formerAddress, m_szRemoteAddress, sizeof formerAddress);
    unsigned short formerPort = m_uRemotePort;
    int formerPayload = m_nPayloadType;
    const _SSipHeaderSet& headers = request->sHeaderSet;
    if (!SubCodecCheck(ContentTypeOf(headers, request->sBody), &request->sBody, request->hSip,
                       request->hSession, true)) {
        ConsumeEvent(event);
        return;
    }
    // Read only after SubCodecCheck has gone through this offer; before that it would describe an
    // earlier one.
    bool hold = m_bPeerHold;
    const _SSipConfig& config = m_pOwnerDer->Config();
    // Returns false when the refusal itself could not be sent, which leaves the peer without an
    // answer.
    auto refuse = [this, request](unsigned int status, const char* reason) {
        int result =
            SipRejectCall(request->hSip, request->hSession, status, reason, nullptr, nullptr);
        if (result != 0) {
            m_pOwnerDer->SetErrorNo(static_cast<unsigned int>(result));
            return false;
        }
        return true;
    };
    switch (m_nState) {
        case CALL_CONNECTED:
            if (hold && m_pOwnerDer->CallList().size() >= 2) {
                if (!refuse(480, "Temporarily Unavailable")) ClearCall();
            } else if (hold) {
                int byAddress = std::strcmp(m_szRemoteAddress, "0.0.0.0") == 0 ? 0 : 1;
                if (AcceptCall(byAddress) == 0) {
                    EngHold(1);
                    // Held only in part: OnSipConnect turns this into CALL_HELD_BY_PEER and
                    // notifies the owner once the exchange is confirmed.
                    m_nState = CALL_PEER_HOLDING;
                }
            } else if (AcceptCall() == 0) {
                // The engine restarts only for a real change. A port going from 4000 to 4002 is
                // one; a new address alone counts only with bReinviteSdp set. A re-INVITE that
                // repeats the old values leaves the audio uninterrupted.
                bool moved =
                    m_uRemotePort != formerPort || m_nPayloadType != formerPayload ||
                    (config.bReinviteSdp && std::strcmp(m_szRemoteAddress, formerAddress) != 0);
                if (moved) {
                    m_pOwnerDer->EngStop();
                    m_pOwnerDer->EngPrepare();
                    EngStart();
                }
            }
            break;
        case CALL_HELD_BY_PEER:
            if (hold) {
                // PrepareMedia fails with 0, whereas AcceptCall succeeds with 0; the two tests
                // look alike and mean the opposite.
                if (PrepareMedia() == 0) {
                    ClearCall();
                    break;
                }
                AcceptCall();
            } else {
                if (config.bReinviteSdp && PrepareMedia() == 0) {
                    ClearCall();
                    break;
                }
                if (UnholdAcceptCall() == 0) {
                    // Tells OnSipConnect that the coming connect ends the hold. The branch above,
                    // which answers a further hold offer, leaves the flag unset.
                    m_bResumeAnswered = true;
                    EngHold(0);
                }
            }
            break;
        default:
            // Not a state in which the session can change: the offer is refused and the
            // session goes on as it was, rather than leaving the peer without an answer.
            refuse(488, "Not Acceptable Here");
            break;
    }
    ConsumeEvent(event);
}

// Matters only for a call whose INVITE brought no offer: the ACK then carries the peer's answer.
// In other calls, and in other states, the body is not looked at.
void CKuvCall_Der::OnSipAck(_SSipCallbackControl* event) {
    const _SSipRequestData* request = event->pRequest;
    if (m_bOfferInAnswer && request != nullptr &&
        (m_nState == CALL_ANSWERING || m_nState == CALL_TRANSFERRING)) {
        // The answer to the offer of our 2xx; without a usable one the connect ends the call.
        m_bOfferInAnswer = false;
        const char* type = ContentTypeOf(request->sHeaderSet, request->sBody);
        // An ACK with an empty body counts as no answer, just like one whose body NegotiateCodec
        // turns down.
        bool answered = request->sBody.pBody != nullptr && request->sBody.ulLength > 0 &&
                        NegotiateCodec(type, &request->sBody) == 0;
        if (!answered) m_nPayloadType = -1;
    }
    ConsumeEvent(event);
}

// Handles the stack's report that a request came to nothing. What follows depends on the state and
// on whether the dialog itself has ended. Without announce data, reason and method are 0, which
// reads as a plain failure.
void CKuvCall_Der::OnSipAnnounce(_SSipCallbackControl* event) {
    const _SSipAnnounceData* announce = event->pAnnounce;
    unsigned long reason = announce != nullptr ? announce->ulReason : 0;
    int method = announce != nullptr ? announce->eMethod : 0;
    switch (m_nState) {
        case CALL_CALLING:
        case CALL_PROCEEDING:
            m_pOwnerDer->AnswerNotify(
                this, IsNotFoundReason(reason) ? KUV_CALL_RESULT_NOTFOUND : KUV_CALL_RESULT_FAILED);
            if (m_pFirstCall != nullptr && m_pFirstCall != this &&
                m_pFirstCall->m_nState == CALL_HELD) {
                m_pOwnerDer->EngStop();
            }
            // The owner has its answer; the call now waits for the disconnect, whose default
            // branch releases any partner and reports the end.
            m_nState = CALL_ENDING;
            break;
        case CALL_HOLDING:
        case CALL_PEER_HOLDING:
            m_pOwnerDer->HoldNotify(this, KUV_CALL_RESULT_FAILED);
            break;
        case CALL_HELD:
        case CALL_HELD_BY_PEER:
            // With the dialog gone the call is finished and is cleared here. For other reasons
            // only the resume failed, so the owner is told that and the call waits in CALL_ENDING.
            if (reason == SIP_ANNOUNCE_DIALOG_ENDED) {
                m_pOwnerDer->CallEndNotify(this, KUV_CALL_RESULT_SUCCESS);
                ClearCall();
            } else {
                m_pOwnerDer->UnholdNotify(this, nullptr, KUV_UNHOLD_KIND_RESUMED,
                                          KUV_CALL_RESULT_FAILED);
                m_nState = CALL_ENDING;
            }
            break;
        case CALL_REFERRING:
            if (method == SIP_MASK_REFER && reason != SIP_ANNOUNCE_DIALOG_ENDED) {
                // The REFER got no answer: the transfer failed, both calls stay.
                TransferFailedOnHeldCall();
                break;
            }
            // This call's dialog is over while the consultation call may go on. When this call
            // heads the list, the second is unlinked and left as an ordinary held call.
            if (m_pSecondCall != nullptr && m_pSecondCall != this &&
                !m_pOwnerDer->CallList().empty() && m_pOwnerDer->CallList().front() == this) {
                CKuvCall_Der* second = m_pSecondCall;
                second->MakeSingle();
                second->m_nState = CALL_HELD;
                m_pSecondCall = nullptr;
            }
            m_pOwnerDer->CallEndNotify(this, KUV_CALL_RESULT_SUCCESS);
            ClearCall();
            break;
        case CALL_TRANSFERRING:
            // OnSipConnect of the call taking over no longer finds CALL_TRANSFERRING here and so
            // sends no hangup. A disconnect is still handled as in a normal takeover.
            m_nState = CALL_TRANSFER_ERROR;
            break;
        case CALL_AWAITING_REPLACEMENT:
            m_pOwnerDer->TransferNotify(this, KUV_CALL_RESULT_FAILED);
            ClearCall();
            break;
        case CALL_TRANSFER_HOLDING:
            // The clean-up is put off: OnSipConnect hangs up if the dialog still comes through,
            // and OnSipDisconnect restores the first call if it ends.
            m_nState = CALL_TRANSFER_HOLD_FAILED;
            break;
        case CALL_TRANSFER_HOLD_FAILED:
            // The dialog is already gone, so the steps otherwise taken at the disconnect are done
            // now.
            if (reason == SIP_ANNOUNCE_DIALOG_ENDED) {
                m_pOwnerDer->CallEndNotify(this, KUV_CALL_RESULT_SUCCESS);
                ClearCall();
                RestoreFirstCallHeld();
            }
            break;
        // The state is kept, so the disconnect can still retry with credentials or report the
        // failure to the transferor.
        case CALL_TRANSFER_DIALLING:
            break;
        case CALL_REPLACES_REFUSED:
            ClearCall();
            ConsumeEvent(event);
            m_pOwnerDer->DestroyKuvCall(this);
            return;
        default:
            m_nState = CALL_ENDING;
            break;
    }
    ConsumeEvent(event);
}

void CKuvCall_Der::OnSipHangup(_SSipCallbackControl* event) {
    // The target has taken over the consultation call and its peer hangs up. The new state lets
    // the disconnect of the referring call recognise the transfer as complete; without a partner
    // the state stays and this call's own disconnect reports the success.
    if (m_nState == CALL_AWAITING_REPLACEMENT && m_pSecondCall != nullptr) {
        m_nState = CALL_REPLACED;
    }
    ConsumeEvent(event);
}

void CKuvCall_Der::OnSipCancel(_SSipCallbackControl* event) {
    ConsumeEvent(event);
}

void CKuvCall_Der::OnSipOptions(_SSipCallbackControl* event) {
    ConsumeEvent(event);
}
