// Attended transfer by REFER with Replaces, in its three roles:
//   transferor  the held call A sends the REFER once the consultation call B is held;
//   transferee  a REFER on the call held by the peer places a new call N to the target;
//   target      an INVITE with Replaces for a live dialog of ours is answered at once.
// Progress goes in NOTIFY bodies of type "message/sipfrag".
#include <strings.h>

#include <cstring>
#include <string>

#include "call_object.h"
#include "control_object.h"
#include "copy_cut.h"
#include "own_contact.h"

namespace {

constexpr unsigned long kReplacesText = 512;
constexpr unsigned long kSipfragText = 512;

// Accepts 5 to 255 bytes of visible ASCII that begin with sip: or sips: in either case. Brackets
// and quotes are refused because they delimit a URI in a header. A question mark is refused too,
// so URI headers can reach OnSipRefer only through pUriHeaders.
bool IsSipUri(const char* uri) {
    if (uri == nullptr) return false;
    if (strncasecmp(uri, "sip:", 4) != 0 && strncasecmp(uri, "sips:", 5) != 0) return false;
    std::size_t length = std::strlen(uri);
    if (length < 5 || length >= 256) return false;
    for (const char* p = uri; *p != '\0'; ++p) {
        unsigned char c = static_cast<unsigned char>(*p);
        if (c <= ' ' || c >= 0x7f || c == '<' || c == '>' || c == '"' || c == '?') return false;
    }
    return true;
}

// Printable text without blanks and the separators of a header value.
bool IsWord(const std::string& text) {
    if (text.empty()) return false;
    for (char ch : text) {
        unsigned char c = static_cast<unsigned char>(ch);
        if (c <= ' ' || c >= 0x7f || c == ';' || c == ',' || c == '"' || c == '<' || c == '>' ||
            c == '?' || c == '&') {
            return false;
        }
    }
    return true;
}

// A Replaces value "call-id;to-tag=a;from-tag=b[;early-only]" split into its record; the texts
// live in the caller's strings. False for anything else.
struct SReplacesValue {
    std::string callId;
    std::string host;
    std::string toTag;
    std::string fromTag;
    bool earlyOnly = false;
    // These records point at each other and into the strings above, so the object must be neither
    // copied nor destroyed while record is in use.
    _SSipCallId id{};
    _SSipPair earlyPair{};
    _SSipReplaces record{};

    // Works on a fresh object, since host and earlyOnly are not reset. The first part is the call
    // id, split at '@'; the parameters may follow in any order, and a repeated tag replaces the
    // earlier one. For example, "a1@h;to-tag=x;from-tag=y" gives callId "a1", host "h", toTag "x"
    // and fromTag "y". An unknown parameter or a missing tag fails the whole value.
    bool Parse(const char* value) {
        if (value == nullptr) return false;
        std::string text = value;
        std::size_t start = 0;
        bool first = true;
        // The bound includes the end of the text, so an empty text or a trailing ';' still yields
        // an empty part, which is then refused.
        while (start <= text.size()) {
            std::size_t end = text.find(';', start);
            std::string part = text.substr(start, end == std::string::npos ? end : end - start);
            if (first) {
                std::size_t at = part.find('@');
                callId = part.substr(0, at);
                if (at != std::string::npos) {
                    host = part.substr(at + 1);
                    if (!IsWord(host)) return false;
                }
                if (!IsWord(callId)) return false;
                first = false;
            } else if (strncasecmp(part.c_str(), "to-tag=", 7) == 0) {
                toTag = part.substr(7);
            } else if (strncasecmp(part.c_str(), "from-tag=", 9) == 0) {
                fromTag = part.substr(9);
            } else if (strcasecmp(part.c_str(), "early-only") == 0) {
                earlyOnly = true;
            } else {
                return false;
            }
            if (end == std::string::npos) break;
            start = end + 1;
        }
        if (!IsWord(toTag) || !IsWord(fromTag)) return false;
        // Pointers are taken only now that the strings are final, because a later assignment could
        // move their buffers.
        id.pszId = callId.data();
        id.pszHost = host.empty() ? nullptr : host.data();
        record.pCallId = &id;
        record.pszToTag = toTag.data();
        record.pszFromTag = fromTag.data();
        if (earlyOnly) {
            earlyPair.pszName = const_cast<char*>("early-only");
            record.nTotalParams = 1;
            record.nParams = 1;
            record.apParam[0] = &earlyPair;
        }
        return true;
    }
};

const char* SipfragReason(StatusCode status) {
    switch (status) {
        case 100:
            return "Trying";
        case 200:
            return "OK";
        case 503:
            return "Service Unavailable";
        default:
            return "";
    }
}

}  // namespace

// Only 202 and 406 can be sent. Another status returns false without setting an error number,
// while a failed send sets one.
bool CKuvCall_Der::SubRespondRefer(unsigned long hSip, unsigned long hSession, StatusCode status) {
    const char* reason = nullptr;
    if (status == 202) reason = "Accepted";
    if (status == 406) reason = "Not Acceptable";
    if (reason == nullptr) return false;
    int result = SipRespondRefer(hSip, hSession, status, reason, nullptr, nullptr);
    if (result != 0) {
        m_pOwnerDer->SetErrorNo(static_cast<unsigned int>(result));
        return false;
    }
    return true;
}

bool CKuvCall_Der::SubNotify(unsigned long hSip, unsigned long hSession, StatusCode status) {
    char fragment[kSipfragText];
    // Goes in as the size of the buffer and is used afterwards as the length of the encoded
    // fragment.
    unsigned long length = sizeof fragment;
    int result = SipEncodeSipfrag(status, SipfragReason(status), fragment, &length);
    if (result == 0) {
        _SSipEvent event{};
        event.pszPackage = const_cast<char*>("refer");
        _SSipSubscriptionState state{};
        // Status 100 keeps the subscription open for a later result; any other status closes it,
        // so it has to be the last NOTIFY of the transfer.
        state.pszState = const_cast<char*>(status == 100 ? "active" : "terminated");
        _SSipContentType type{};
        type.pszMediaType = const_cast<char*>("message/sipfrag");
        _SSipHeaderSet headers{};
        headers.pEvent = &event;
        headers.pSubscriptionState = &state;
        headers.pContentType = &type;
        _SSipContent body{const_cast<char*>("message/sipfrag"), length, fragment};
        result = SipNotify(hSip, hSession, nullptr, &headers, &body);
    }
    if (result != 0) {
        m_pOwnerDer->SetErrorNo(static_cast<unsigned int>(result));
        return false;
    }
    return true;
}

// ---- transferor -------------------------------------------------------------------

int CKuvCall_Der::HoldComplete(char* toUri, char* toDspName) {
    // A second call that is null or this call itself counts as no consultation call; the other
    // handlers make the same distinction.
    CKuvCall_Der* consultation = m_pSecondCall;
    if (consultation == nullptr || consultation == this) return SIP_ERR_STATE;
    char replaces[kReplacesText];
    unsigned long length = sizeof replaces;
    // The dialog encoded here is that of the consultation call, not of this one: it is the dialog
    // that the transferee's new call is to replace at the target.
    int result = SipEncodeReplaces(&consultation->m_dialogId, replaces, &length);
    if (result != 0) {
        m_pOwnerDer->SetErrorNo(static_cast<unsigned int>(result));
        return result;
    }
    // The value travels as a URI header of Refer-To, from where the transferee takes it into its
    // INVITE. The pair, the list and the buffer are locals that SipRefer reads through pointers,
    // so they must stay in scope up to that call.
    _SSipPair pair{const_cast<char*>("Replaces"), replaces};
    _SSipPairList uriHeaders{};
    uriHeaders.nTotal = 1;
    uriHeaders.nCount = 1;
    uriHeaders.apPair[0] = &pair;
    _SSipReferTo referTo{};
    referTo.pszDisplayName = toDspName;
    referTo.pszUri = toUri;
    referTo.pUriHeaders = &uriHeaders;
    _SSipAddress referredBy{nullptr, m_from.szUri, nullptr};
    COwnContact contact(m_pOwnerDer->ContactUri());
    _SSipHeaderSet headers{};
    headers.pReferTo = &referTo;
    headers.pReferredBy = &referredBy;
    if (m_pOwnerDer->Config().bUserInfo) headers.pContacts = contact.List();
    result = SipRefer(m_hSip, m_hSession, nullptr, nullptr, &headers, nullptr);
    if (result != 0) {
        m_pOwnerDer->SetErrorNo(static_cast<unsigned int>(result));
        return result;
    }
    // Both states change only once the REFER is out, so a failure above leaves the two calls as
    // they were. OnSipRespondRefer and OnSipNotify act only while this call is in CALL_REFERRING.
    m_nState = CALL_REFERRING;
    consultation->m_nState = CALL_AWAITING_REPLACEMENT;
    return 0;
}

// Reached from a refused REFER and from a failure reported by NOTIFY. This call goes back to held
// first, which also makes the handlers ignore further reports on the same attempt.
void CKuvCall_Der::TransferFailedOnHeldCall() {
    m_nState = CALL_HELD;
    CKuvCall_Der* consultation = m_pSecondCall != this ? m_pSecondCall : nullptr;
    if (consultation == nullptr) return;
    // The flag is set before Unhold starts and stays set if that succeeds. Unhold returns 0 on
    // failure, unlike the Sip functions, where 0 is success.
    consultation->m_bReferRefused = true;
    if (consultation->Unhold() == 0) {
        // The consultation call stays held; the user learns that the transfer failed.
        consultation->m_bReferRefused = false;
        m_pOwnerDer->TransferNotify(consultation, KUV_CALL_RESULT_FAILED);
    }
}

void CKuvCall_Der::OnSipRespondRefer(_SSipCallbackControl* event) {
    const _SSipResponseData* response = event->pResponse;
    // An answer below 300 decides nothing, since a 202 only accepts the REFER and the outcome
    // follows by NOTIFY. The state test drops a refusal that arrives after the attempt has ended.
    if (response != nullptr && response->uStatusCode >= 300 && m_nState == CALL_REFERRING) {
        TransferFailedOnHeldCall();
    }
    ConsumeEvent(event);
}

void CKuvCall_Der::OnSipNotify(_SSipCallbackControl* event) {
    const _SSipRequestData* request = event->pRequest;
    CKuvCall_Der* consultation = m_pSecondCall != this ? m_pSecondCall : nullptr;
    if (request == nullptr || m_nState != CALL_REFERRING || consultation == nullptr) {
        ConsumeEvent(event);
        return;
    }
    // Zero matches none of the ranges below, so a missing or unreadable body leaves the transfer
    // pending.
    unsigned int status = 0;
    const _SSipContent& body = request->sBody;
    if (body.pBody == nullptr ||
        SipParseSipfrag(body.pBody, body.ulLength, &status, nullptr, 0) != 0) {
        status = 0;
    }
    // Once the consultation call has been replaced it cannot be resumed, so either final result
    // clears it. A provisional status such as 100 changes nothing.
    if (consultation->m_nState == CALL_REPLACED) {
        if (status >= 200 && status < 300) {
            // The target replaced the consultation call and the transferee confirms it.
            consultation->ClearCall();
            consultation->MakeSingle();
            // This call is still in CALL_REFERRING here, so the cleared link is what makes a
            // further NOTIFY return early.
            m_pSecondCall = nullptr;
            m_pOwnerDer->TransferNotify(consultation, KUV_CALL_RESULT_SUCCESS);
        } else if (status >= 300) {
            consultation->ClearCall();
            consultation->MakeSingle();
            m_pSecondCall = nullptr;
            // This call survives the failure and is held again, ready for the user to resume or to
            // transfer anew.
            m_nState = CALL_HELD;
            m_pOwnerDer->CallEndNotify(consultation, KUV_CALL_RESULT_SUCCESS);
        }
    } else if (status >= 300 && consultation->m_nState == CALL_AWAITING_REPLACEMENT) {
        // Any final failure the transferee reports ends the transfer attempt.
        TransferFailedOnHeldCall();
    }
    ConsumeEvent(event);
}

// ---- transferee -------------------------------------------------------------------

void CKuvCall_Der::OnSipRefer(_SSipCallbackControl* event) {
    // Checks the REFER, creates the new call, accepts with 202 and sends a first NOTIFY with 100.
    // The new call is not dialled here: OnSipRespondNotify does that when the NOTIFY has been
    // answered.
    const _SSipRequestData* request = event->pRequest;
    if (request == nullptr) {
        ConsumeEvent(event);
        return;
    }
    unsigned long hSip = request->hSip;
    unsigned long hSession = request->hSession;
    const _SSipReferTo* referTo = request->sHeaderSet.pReferTo;
    // Only a sip: or sips: target, and of its URI headers only a well-formed Replaces.
    const char* replacesValue = nullptr;
    bool acceptable =
        m_nState == CALL_HELD_BY_PEER && referTo != nullptr && IsSipUri(referTo->pszUri);
    if (acceptable && referTo->pUriHeaders != nullptr) {
        const _SSipPairList* list = referTo->pUriHeaders;
        int count = list->nCount < SIP_MAX_PAIRS ? list->nCount : SIP_MAX_PAIRS;
        for (int i = 0; i < count; ++i) {
            const _SSipPair* pair = list->apPair[i];
            if (pair == nullptr || pair->pszName == nullptr) continue;
            if (strcasecmp(pair->pszName, "Replaces") != 0) continue;
            SReplacesValue parsed;
            // A Replaces that is malformed or longer than 128 bytes refuses the whole REFER
            // instead of being dropped, since a call without it would not take over the
            // consultation call. The parsed record serves only as a check; the text is kept and
            // parsed again in TransferPlaceCall.
            if (pair->pszValue == nullptr || std::strlen(pair->pszValue) > 128 ||
                !parsed.Parse(pair->pszValue)) {
                acceptable = false;
            }
            replacesValue = pair->pszValue;
            // Only the first Replaces counts, and URI headers of other names are skipped without
            // refusing the REFER.
            break;
        }
    }
    CKuvCall_Der* newCall = nullptr;
    if (acceptable) newCall = static_cast<CKuvCall_Der*>(m_pOwnerDer->CreateKuvCall(0));
    // Covers both an unacceptable REFER and a new call that could not be created; the peer gets
    // 406 for either.
    if (newCall == nullptr) {
        // If even the refusal cannot be sent, a call held by the peer is cleared.
        if (!SubRespondRefer(hSip, hSession, 406) && m_nState == CALL_HELD_BY_PEER) ClearCall();
        ConsumeEvent(event);
        return;
    }
    m_pSecondCall = newCall;
    newCall->m_pFirstCall = this;
    newCall->m_pSecondCall = nullptr;
    // The order matters: without an accepted REFER there is no subscription to notify, and the
    // short circuit skips the NOTIFY when the 202 fails.
    if (!SubRespondRefer(hSip, hSession, 202) || !SubNotify(hSip, hSession, 100)) {
        ClearCall();
        // The links are undone before the new call is destroyed, so that this call does not keep a
        // pointer to it.
        m_pSecondCall = nullptr;
        newCall->MakeSingle();
        m_pOwnerDer->DestroyKuvCall(newCall);
        ConsumeEvent(event);
        return;
    }
    if (replacesValue != nullptr) {
        // The target and its header are copied because they are needed after this event has been
        // consumed.
        CopyCut(m_szReferHeaderName, "Replaces");
        CopyCut(m_szReferHeaderValue, replacesValue);
    } else {
        // Emptied so that a Replaces from an earlier REFER cannot slip into this call's INVITE.
        m_szReferHeaderName[0] = '\0';
        m_szReferHeaderValue[0] = '\0';
    }
    m_strReferToUri = referTo->pszUri;
    m_strReferToName = referTo->pszDisplayName != nullptr ? referTo->pszDisplayName : "";
    m_nState = CALL_TRANSFERRING;
    ConsumeEvent(event);
}

void CKuvCall_Der::OnSipRespondNotify(_SSipCallbackControl* event) {
    const _SSipResponseData* response = event->pResponse;
    CKuvCall_Der* newCall = m_pSecondCall != this ? m_pSecondCall : nullptr;
    // Only the answer to the first NOTIFY starts the new call; later ones change nothing.
    if (response == nullptr || m_nState != CALL_TRANSFERRING || newCall == nullptr ||
        newCall->m_nState != CALL_IDLE || newCall->m_hSip != 0) {
        ConsumeEvent(event);
        return;
    }
    unsigned int status = response->uStatusCode;
    // Drops the new call and returns to CALL_HELD_BY_PEER, the one state in which OnSipRefer
    // accepts another REFER.
    auto abandon = [this, newCall] {
        m_pSecondCall = nullptr;
        newCall->MakeSingle();
        m_pOwnerDer->DestroyKuvCall(newCall);
        m_nState = CALL_HELD_BY_PEER;
    };
    if (status >= 200 && status < 300) {
        // Zero means that the new call could not be placed, the reverse of TransferPlaceCall,
        // where zero is success.
        if (newCall->TransferCall(m_from.szUri, m_from.szDisplayName, m_strReferToUri.c_str(),
                                  m_strReferToName.c_str(), m_szReferHeaderName,
                                  m_szReferHeaderValue) == 0) {
            abandon();
            // The 503 closes the subscription with the failure before the call is hung up. If
            // either request cannot be sent, the call is reported as failed and cleared locally.
            if (!SubNotify(m_hSip, m_hSession, 503) || !SubHangupCall(m_hSip, m_hSession)) {
                m_pOwnerDer->CallEndNotify(this, KUV_CALL_RESULT_FAILED);
                ClearCall();
            }
        }
    } else {
        abandon();
        m_pOwnerDer->CallEndNotify(this, KUV_CALL_RESULT_FAILED);
    }
    ConsumeEvent(event);
}

// Returns 1 once the INVITE is out and 0 on failure. Media is prepared before the call is created,
// and ClearCall takes back the created call if the INVITE fails.
int CKuvCall_Der::TransferCall(const char* fromUri, const char* fromName, const char* toUri,
                               const char* toName, char* headerName, char* headerValue) {
    if (m_nState != CALL_IDLE) return 0;
    if (PrepareMedia() == 0) return 0;
    if (!CreateOutgoingCall(fromUri, fromName, toUri, toName)) return 0;
    if (TransferPlaceCall(m_to.szUri, headerName, headerValue) != 0) {
        ClearCall();
        return 0;
    }
    SetSipUri(toUri);
    SetName(toName);
    const std::vector<CKuvCall_Der*>& calls = m_pOwnerDer->CallList();
    // With exactly two calls listed, this one is paired with the first unless it is the first
    // itself; a lone call is made single. With another number of calls the links stay as they are.
    if (calls.size() == 2) {
        CKuvCall_Der* head = calls.front();
        if (head != this) PairWith(head);
    } else if (calls.size() == 1) {
        MakeSingle();
    }
    // Leaving CALL_IDLE is also what makes OnSipRespondNotify ignore the answers to later NOTIFYs.
    m_nState = CALL_TRANSFER_DIALLING;
    return 1;
}

int CKuvCall_Der::TransferPlaceCall(const char* uri, char* headerName, char* headerValue) {
    // Declared outside the condition because SendInvite receives a pointer to its record.
    SReplacesValue replaces;
    // The header name is empty when the REFER carried no Replaces; the comparison then fails and a
    // plain INVITE goes out.
    bool withReplaces = headerName != nullptr && strcasecmp(headerName, "Replaces") == 0 &&
                        replaces.Parse(headerValue);
    _SSipHost host{};
    bool server = ChooseServerRoute(uri, false, &host);
    return SendInvite(uri, server ? &host : nullptr, nullptr,
                      withReplaces ? &replaces.record : nullptr, true);
}

// ---- transfer target --------------------------------------------------------------

int CKuvCall_Der::TransferCallAnswer(int /*answerType*/, int /*sendType*/) {
    // Media must be ready before the call is accepted. Zero from PrepareMedia is a failure, while
    // zero from AcceptCall is success.
    if (PrepareMedia() == 0) return 0;
    if (AcceptCall() != 0) return 0;
    return 1;
}
