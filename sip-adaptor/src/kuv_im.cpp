// Text messages: SIP MESSAGE with a "text/plain" body, sent and received.
#include <cctype>
#include <cstring>
#include <string>

#include "config_file.h"
#include "control_object.h"
#include "im_object.h"

namespace {

// Serves both the content type header and the body record in SendMessage, so the two cannot
// disagree.
constexpr const char kTextType[] = "text/plain";

// One leading sign is allowed and the rest must be digits: "+4930" passes, "100@host" does not.
// Empty text also passes, which SendIM relies on when its target holds nothing after the scheme.
bool IsPlainNumberOrEmpty(const char* text) {
    if (*text == '+' || *text == '-') ++text;
    for (; *text != '\0'; ++text) {
        // The cast is needed because isdigit is undefined for negative values, which a plain char
        // can hold for bytes above 127.
        if (!std::isdigit(static_cast<unsigned char>(*text))) return false;
    }
    return true;
}

}  // namespace

CKuvIM_Der::CKuvIM_Der(CKuvSip_Der* owner) : CKuvIM(owner), m_pOwnerDer(owner) {}

CKuvIM_Der::~CKuvIM_Der() {
    if (m_hSip != 0) SipDeleteCall(m_hSip);
}

// Takes the head off the owner's callback object and ignores the event passed in, so each handler
// must come here exactly once on every path.
void CKuvIM_Der::ConsumeEvent(_SSipCallbackControl* /*event*/) {
    m_pOwnerDer->GetKuvSiplib_Callback()->ConsumeHead();
}

// Sends the stored text to the stored request URI under the current m_hSip. The first attempt
// passes session 0, the retry after a challenge passes the session of that response. Returns the
// library's result, 0 for success.
int CKuvIM_Der::SendMessage(unsigned long hSession, bool withCredentials) {
    const _SSipConfig& config = m_pOwnerDer->Config();
    _SSipHost proxy{config.szProxyServer, config.uSipPort, config.uTcpPort, 0};
    _SSipContentType type{};
    type.pszMediaType = const_cast<char*>(kTextType);
    _SSipHeaderSet headers{};
    headers.pContentType = &type;
    if (withCredentials) {
        headers.pCredentials = const_cast<_SSipCredentialsList*>(m_credentials.List());
    }
    _SSipContent body{const_cast<char*>(kTextType), static_cast<unsigned long>(m_strText.size()),
                      m_strText.data()};
    return SipMessage(m_hSip, hSession, m_nRoute == 1 ? &proxy : nullptr, m_strRequestUri.c_str(),
                      &headers, &body);
}

// Returns 1 once the message is handed to the stack; the outcome comes later through Finish. One
// object carries one message at a time. A busy object, an empty target or an overlong text gives 0
// without setting an error number.
int CKuvIM_Der::SendIM(const char* fromSipUri, const char* fromName, const char* toSipUri,
                       const char* toName, const char* messageText) {
    CDispatchLock lock(m_pOwnerDer);
    // An exact text comparison made before the busy test, so the own URI is reported even while
    // another message is under way.
    if (toSipUri != nullptr && fromSipUri != nullptr && std::strcmp(toSipUri, fromSipUri) == 0) {
        m_pOwnerDer->SetErrorNo(KUV_ERROR_OWN_URI);
        return 0;
    }
    if (m_bBusy) return 0;
    if (toSipUri == nullptr || toSipUri[0] == '\0') return 0;
    const char* text = messageText != nullptr ? messageText : "";
    if (std::strlen(toSipUri) > kMaxIMUri || std::strlen(text) > kMaxIMText) return 0;

    const _SSipConfig& config = m_pOwnerDer->Config();
    std::string fromUri =
        fromSipUri != nullptr && fromSipUri[0] != '\0' ? fromSipUri : m_pOwnerDer->LocalUri();
    std::string name = fromName != nullptr ? fromName : "";
    m_strRequestUri = toSipUri;
    // The suffix goes into the request URI and the To header, which share this string. The routing
    // test below still reads the unchanged toSipUri.
    if (config.nTransport == 0 || config.nTransport == 1) m_strRequestUri += ";transport=tcp";
    std::string peerName = toName != nullptr ? toName : "";
    _SSipAddress from{name.data(), fromUri.data(), nullptr};
    _SSipAddress to{peerName.data(), m_strRequestUri.data(), nullptr};
    _SSipHeaderSet headers{};
    headers.pFrom = &from;
    headers.pTo = &to;
    unsigned long handle = 0;
    int result = SipCreateCall(&handle, SIP_SESSION_MESSAGE, &headers);
    if (result != 0) {
        m_pOwnerDer->SetErrorNo(static_cast<unsigned int>(result));
        m_hSip = 0;
        return 0;
    }
    m_hSip = handle;
    // Kept in the object because an authenticated retry sends it again after the caller's buffer
    // may be gone.
    m_strText = text;

    // Directly to a target whose URI holds an address, else through the proxy.
    const char* afterScheme = std::strlen(toSipUri) > 4 ? toSipUri + 4 : "";
    // For "sip:200" the rest is "200", a plain number, so the proxy is wanted whatever the address
    // test says. With no proxy configured the route is still 0.
    bool viaProxy = IsPlainNumberOrEmpty(afterScheme) || !IsConfigAddressLiteral(toSipUri);
    m_nRoute = viaProxy && config.szProxyServer[0] != '\0' ? 1 : 0;
    // Credentials armed for an earlier message would make OnSipRespondMessage treat this one's
    // first challenge as a second refusal.
    m_credentials.Disarm();
    result = SendMessage(0, false);
    if (result != 0) {
        m_pOwnerDer->SetErrorNo(static_cast<unsigned int>(result));
        SipDeleteCall(m_hSip);
        m_hSip = 0;
        return 0;
    }
    // Set only after a successful send, so the failures above leave the object free for another
    // try.
    m_bBusy = true;
    return 1;
}

int CKuvIM_Der::SetSipUri(const char* sipUri) {
    m_peer.SetUri(sipUri, m_pOwnerDer->LocalUri());
    return 1;
}

int CKuvIM_Der::SetName(const char* name) {
    m_peer.SetName(name);
    return 1;
}

int CKuvIM_Der::GetSipUri(char* buffer) {
    return m_peer.CopyUri(buffer) ? 1 : 0;
}

int CKuvIM_Der::GetName(char* buffer) {
    return m_peer.CopyName(buffer) ? 1 : 0;
}

int CKuvIM_Der::IMFunctionCheck() {
    return 1;
}

bool CKuvIM_Der::Equals(CKuvIM* other) {
    return other == this;
}

// The owner hears the result while the object still counts as busy; only then are the handle and
// session cleared. Results used here are 1 for a 2xx answer, 4 for certain announced reasons and 5
// for other failures.
void CKuvIM_Der::Finish(int result) {
    m_pOwnerDer->IMSendNotify(this, result);
    if (m_hSip != 0) SipDeleteCall(m_hSip);
    m_hSip = 0;
    m_hSession = 0;
    m_bBusy = false;
}

void CKuvIM_Der::OnSipMessage(_SSipCallbackControl* event) {
    const _SSipRequestData* request = event->pRequest;
    if (request == nullptr) {
        ConsumeEvent(event);
        // Must come last, since ConsumeEvent still reads a member of this object.
        m_pOwnerDer->DestroyKuvIM(this);
        return;
    }
    const _SSipAddress* from = request->sHeaderSet.pFrom;
    SetSipUri(from != nullptr ? from->pszUri : nullptr);
    SetName(from != nullptr ? from->pszDisplayName : nullptr);
    // The sender gets its 200 before the text is passed on. A failed answer is only recorded, and
    // the text is still delivered.
    int result = SipRespondMessage(request->hSip, request->hSession, 200, "OK", nullptr, nullptr);
    if (result != 0) m_pOwnerDer->SetErrorNo(static_cast<unsigned int>(result));
    // The stack forgets a received message's handle once it is answered.
    m_hSip = 0;
    m_hSession = 0;
    // The text is cut at its bound (and at a zero byte in the body).
    std::size_t length = request->sBody.pBody != nullptr ? request->sBody.ulLength : 0;
    if (length > kMaxIMText) length = kMaxIMText;
    std::string text(request->sBody.pBody != nullptr ? request->sBody.pBody : "", length);
    text.resize(std::strlen(text.c_str()));
    int posted = m_pOwnerDer->IMReceiveNotify(this, text.c_str());
    ConsumeEvent(event);
    // Without a receiver nobody would release the making's reference.
    if (posted == 0) m_pOwnerDer->DestroyKuvIM(this);
}

void CKuvIM_Der::OnSipRespondMessage(_SSipCallbackControl* event) {
    const _SSipResponseData* response = event->pResponse;
    unsigned int status = response != nullptr ? response->uStatusCode : 0;
    // Provisional answers leave the message pending. An answer that arrives after Finish finds
    // m_bBusy false and is dropped.
    if (response == nullptr || !m_bBusy || status < 200) {
        ConsumeEvent(event);
        return;
    }
    if (status < 300) {
        Finish(1);
    } else if ((status == 401 || status == 407) && !m_credentials.Armed()) {
        const _SSipChallengeList* challenges = response->sHeaderSet.pChallenges;
        const _SSipChallenge* challenge =
            challenges != nullptr && challenges->nCount > 0 ? challenges->apChallenge[0] : nullptr;
        // Credentials answer a challenge of any realm, but only one from the proxy the
        // message went to; a peer reached directly learns nothing of them.
        if (challenge == nullptr || m_nRoute != 1) {
            Finish(5);
        } else {
            m_credentials.Arm(*challenge, m_pOwnerDer->UserId(), m_pOwnerDer->Password());
            // The retry runs under the handle of the response. If it cannot be sent, the former
            // handle is put back so that Finish deletes that one.
            unsigned long hSip = m_hSip;
            m_hSip = response->hSip;
            int result = SendMessage(response->hSession, true);
            // The message stays busy here. The credentials are now armed, so another 401 or 407
            // ends in Finish(5) instead of a loop.
            if (result == 0) {
                ConsumeEvent(event);
                return;
            }
            m_hSip = hSip;
            m_pOwnerDer->SetErrorNo(static_cast<unsigned int>(result));
            Finish(5);
        }
    } else {
        Finish(5);
    }
    ConsumeEvent(event);
}

void CKuvIM_Der::OnSipDisconnectMessage(_SSipCallbackControl* event) {
    if (m_bBusy) Finish(5);
    ConsumeEvent(event);
}

void CKuvIM_Der::OnSipAnnounceMessage(_SSipCallbackControl* event) {
    if (m_bBusy) {
        // Without announcement data the reason is 0, which ends the message with result 5.
        unsigned long reason = event->pAnnounce != nullptr ? event->pAnnounce->ulReason : 0;
        bool notFound = reason == 3 || reason == 10 || reason == 11;
        Finish(notFound ? 4 : 5);
    }
    ConsumeEvent(event);
}
