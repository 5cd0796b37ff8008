// The SDP offers and answers of a call, the choice of codec, and media start and stop.
//
// Offers come from the control object's media template: one audio stream with PCMU and PCMA
// at 8000 Hz and telephone events on payload type 96. An answer keeps every m-line of the
// offer: the first audio stream that shares a codec is accepted with this side's address
// and port, the others are refused with port 0.
#include <arpa/inet.h>
#include <strings.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <utility>

#include "call_object.h"
#include "config_file.h"
#include "control_object.h"
#include "copy_cut.h"
#include "media/nsk_engine.h"
#include "own_contact.h"
#include "trace.h"

namespace {

// Both the size of SSdpBody's buffer and the capacity EncodeSdp reports to the library, so a
// buffer passed to EncodeSdp must be at least this large.
constexpr unsigned long kSdpBufferSize = 6000;
constexpr const char kSdpType[] = "application/sdp";

// Takes an optional sign and then at least one digit. Null, empty text and a lone sign are not
// numbers.
bool IsPlainNumber(const char* text) {
    if (text == nullptr) return false;
    if (*text == '+' || *text == '-') ++text;
    if (*text == '\0') return false;
    for (; *text != '\0'; ++text) {
        if (!std::isdigit(static_cast<unsigned char>(*text))) return false;
    }
    return true;
}

// Skips four characters, the length of "sip:", so "sip:200" gives "200". Shorter texts give an
// empty string instead of a pointer past their end.
const char* AfterScheme(const char* uri) {
    return std::strlen(uri) > 4 ? uri + 4 : "";
}

// Number and name must both fit: PCMU offered under payload 97 is turned down, because EngStart
// hands the engine the bare payload number.
bool IsAudioCodec(unsigned int payload, const char* encoding, unsigned long clock) {
    if (clock != 8000) return false;
    if (payload == NSKENG_PT_PCMU) return strcasecmp(encoding, "PCMU") == 0;
    if (payload == NSKENG_PT_PCMA) return strcasecmp(encoding, "PCMA") == 0;
    return false;
}

const _SSipMediaAttribute* FindRtpmap(const _SSipMediaStream& stream, unsigned int payload) {
    // The count is bounded by the array size, so a larger count in the record cannot lead the loop
    // past the array.
    int count = stream.nAttributes < SIP_MAX_ATTRIBUTES ? stream.nAttributes : SIP_MAX_ATTRIBUTES;
    for (int i = 0; i < count; ++i) {
        const _SSipMediaAttribute& a = stream.asAttribute[i];
        if (a.eKind == SIP_ATTR_RTPMAP && a.uPayload == payload) return &a;
    }
    return nullptr;
}

// The fmtp value of one payload type ("96 0-16" gives "0-16"); null without one.
const char* FindFmtp(const _SSipMediaStream& stream, unsigned int payload) {
    int count = stream.nAttributes < SIP_MAX_ATTRIBUTES ? stream.nAttributes : SIP_MAX_ATTRIBUTES;
    for (int i = 0; i < count; ++i) {
        const _SSipMediaAttribute& a = stream.asAttribute[i];
        if (a.eKind != SIP_ATTR_GENERIC || strcasecmp(a.szName, "fmtp") != 0) continue;
        char* end = nullptr;
        unsigned long number = std::strtoul(a.szValue, &end, 10);
        // When the value does not begin with a number, strtoul leaves end at the start and the
        // attribute is passed over.
        if (end == a.szValue || number != payload) continue;
        while (*end == ' ') ++end;
        return end;
    }
    return nullptr;
}

// Returns false and changes nothing once the array is full. The helpers below ignore that result,
// so an attribute that does not fit is left out.
bool AppendAttribute(_SSipMediaStream& stream, const _SSipMediaAttribute& attribute) {
    if (stream.nAttributes >= SIP_MAX_ATTRIBUTES) return false;
    stream.asAttribute[stream.nAttributes++] = attribute;
    return true;
}

void AppendKind(_SSipMediaStream& stream, int kind) {
    _SSipMediaAttribute attribute{};
    attribute.eKind = kind;
    AppendAttribute(stream, attribute);
}

void AppendRtpmap(_SSipMediaStream& stream, unsigned int payload, const char* encoding,
                  unsigned long clock, const char* params) {
    _SSipMediaAttribute attribute{};
    attribute.eKind = SIP_ATTR_RTPMAP;
    attribute.uPayload = static_cast<unsigned short>(payload);
    CopyCut(attribute.szEncoding, encoding);
    attribute.ulClockRate = clock;
    CopyCut(attribute.szEncodingParams, params);
    AppendAttribute(stream, attribute);
}

void AppendFmtp(_SSipMediaStream& stream, unsigned int payload, const char* value) {
    _SSipMediaAttribute attribute{};
    attribute.eKind = SIP_ATTR_GENERIC;
    CopyCut(attribute.szName, "fmtp");
    // Writes the form FindFmtp reads, such as "101 0-15": payload number, space, value. A longer
    // text is cut to the field.
    std::snprintf(attribute.szValue, sizeof attribute.szValue, "%u %s", payload, value);
    AppendAttribute(stream, attribute);
}

bool AppendFormat(_SSipMediaStream& stream, unsigned int payload) {
    if (stream.nFormats >= SIP_MAX_FORMATS) return false;
    stream.auFormat[stream.nFormats++] = static_cast<unsigned short>(payload);
    return true;
}

bool IsHoldAddress(int type, const char* address) {
    return type == SIP_ADDRESS_IP4 && std::strcmp(address, "0.0.0.0") == 0;
}

// A dotted IPv4 address that media can be sent to, or 0.0.0.0, the address of a held call.
bool IsUsableMediaAddress(const char* address) {
    in_addr parsed{};
    return address != nullptr && inet_pton(AF_INET, address, &parsed) == 1;
}

// An encoded SDP body of an offer or answer, and the content that carries it.
struct SSdpBody {
    char text[kSdpBufferSize];
    unsigned long length = 0;

    // The content points into this object, so the object must outlive the library call that
    // receives it.
    _SSipContent Content() { return _SSipContent{const_cast<char*>(kSdpType), length, text}; }
};

// The headers of an INVITE or re-INVITE, kept alive with the records they point to.
struct SInviteHeaders {
    // Holds pointers to the members below. A copy of the struct would still point into the
    // original, so pass it by reference and keep it alive until the SIP call returns.
    _SSipHeaderSet set{};
    _SSipTime expires{};
    std::optional<COwnContact> contact;
    _SSipContentType contentType{};

    void AddContact(std::string uri) { set.pContacts = contact.emplace(std::move(uri)).List(); }

    // The headers of an offer: expiry, and this side's Contact where the settings ask for it.
    void PrepareOffer(CKuvSip_Der& owner) {
        const _SSipConfig& config = owner.Config();
        owner.SipInitHeaderSet(&set, config.nMsgExpires, &expires);
        if (config.bUserInfo) AddContact(owner.ContactUri());
    }
};

}  // namespace

// Prefers the port the media channel really uses. With no channel, a failed query or port 0, it
// falls back to the port in the template.
unsigned short CKuvCall_Der::LocalRtpPort() {
    unsigned short port = 0;
    int channel = m_pOwnerDer->MediaChannel();
    if (channel != 0 && NskEngGetLocalAddress(channel, nullptr, 0, &port, 0) == 0 && port != 0) {
        return port;
    }
    return m_pOwnerDer->MediaTemplate().asStream[0].uPort;
}

// On return length is the number of bytes written. The list is encoded first; only if an owner or
// session name is configured is the text parsed again, changed and encoded over the same buffer.
// An error is stored with the owner and returned.
int CKuvCall_Der::EncodeSdp(const _SSipMediaList& list, char* body, unsigned long* length) {
    *length = kSdpBufferSize;
    int result = SipEncodeMediaList(&list, body, length);
    if (result != 0) {
        m_pOwnerDer->SetErrorNo(static_cast<unsigned int>(result));
        return result;
    }
    const _SSipConfig& config = m_pOwnerDer->Config();
    // A lone "-" is SDP's usual placeholder for these fields, so it counts as not set and saves
    // the second pass.
    auto isSet = [](const char* text) { return text[0] != '\0' && std::strcmp(text, "-") != 0; };
    bool owner = isSet(config.szSessionOwner);
    bool name = isSet(config.szSessionName);
    if (owner || name) {
        _SSdpAnnouncement* announcement = nullptr;
        result = SdpAnnouncementParse(&announcement, body, *length);
        // Each step runs only while result is 0, so the first failure skips the rest and reaches
        // the shared cleanup.
        if (result == 0 && owner)
            result = SdpOriginSetUserName(announcement, config.szSessionOwner);
        if (result == 0 && name) {
            result = SdpAnnouncementSetSessionName(announcement, config.szSessionName);
        }
        if (result == 0) {
            *length = kSdpBufferSize;
            result = SdpAnnouncementEncode(announcement, body, length);
        }
        // Freed before the result is examined, so the error return does not leak the parsed
        // announcement.
        if (announcement != nullptr) SdpAnnouncementFree(announcement);
        if (result != 0) {
            m_pOwnerDer->SetErrorNo(static_cast<unsigned int>(result));
            return result;
        }
    }
    // The protocol version line stays "v=0" whatever SessionVersion says: any other digit
    // makes the body invalid SDP.
    return 0;
}

// Returns true with host filled in when the request should go through a server, and false with
// host untouched when it should go straight to the URI. A bare number such as "sip:200" has no
// host of its own and wants a server.
bool CKuvCall_Der::ChooseServerRoute(const char* uri, bool redirect, _SSipHost* host) const {
    bool server = IsPlainNumber(AfterScheme(uri)) || !IsConfigAddressLiteral(uri);
    if (!server) return false;
    const _SSipConfig& config = m_pOwnerDer->Config();
    const char* next = config.szProxyServer;
    // A first attempt prefers the redirect server. After a redirection the proxy is used, so the
    // new target is not sent back to the server that redirected it.
    if (!redirect && config.szRedirectServer[0] != '\0') next = config.szRedirectServer;
    // Without a server configured the request goes to the URI's own host.
    if (next[0] == '\0') return false;
    *host = _SSipHost{next, config.uSipPort, config.uTcpPort, 0};
    return true;
}

// Builds the offer, headers and content as locals that stay valid until SipPlaceCall returns. A
// null host means the direct route. Returns 0 or the error, which is also stored with the owner.
int CKuvCall_Der::SendInvite(const char* uri, const _SSipHost* host, const _SSipPairList* extra,
                             const _SSipReplaces* replaces, bool withCredentials) {
    // A reference, so the port written next stays in the template, where LocalRtpPort finds it as
    // its fallback.
    _SSipMediaList& offer = m_pOwnerDer->MediaTemplate();
    offer.asStream[0].uPort = LocalRtpPort();
    SSdpBody sdp;
    int result = EncodeSdp(offer, sdp.text, &sdp.length);
    if (result != 0) return result;

    SInviteHeaders headers;
    headers.PrepareOffer(*m_pOwnerDer);
    // Being allowed to send credentials is not enough: until a challenge has armed them, the
    // INVITE goes out without any.
    if (withCredentials && m_credentials.Armed()) {
        headers.set.pCredentials = const_cast<_SSipCredentialsList*>(m_credentials.List());
    }
    headers.set.pPlainHeaders = const_cast<_SSipPairList*>(extra);
    headers.set.pReplaces = const_cast<_SSipReplaces*>(replaces);
    _SSipContent content = sdp.Content();
    // Records the route taken before the call is placed, so it is set even if placing fails.
    m_bViaServer = host != nullptr;
    result = SipPlaceCall(m_hSip, host, uri, &headers.set, &content);
    if (result != 0) m_pOwnerDer->SetErrorNo(static_cast<unsigned int>(result));
    return result;
}

int CKuvCall_Der::PlaceCall(const char* uri) {
    _SSipHost host{};
    bool server = ChooseServerRoute(uri, false, &host);
    return SendInvite(uri, server ? &host : nullptr, nullptr, nullptr, true);
}

// Acts only in state CALL_REDIRECTED. The new target is sent no credentials, unlike in PlaceCall.
int CKuvCall_Der::RedirectPlaceCall(const char* uri) {
    if (m_nState != CALL_REDIRECTED) return 0;
    _SSipHost host{};
    bool server = ChooseServerRoute(uri, true, &host);
    return SendInvite(uri, server ? &host : nullptr, nullptr, nullptr, false);
}

int CKuvCall_Der::SendReInvite(bool hold) {
    // A copy, since the hold marks set below must not show up in later offers.
    _SSipMediaList offer = m_pOwnerDer->MediaTemplate();
    // Comes before the port is read, so that the offer names the port the channel has once media
    // is prepared.
    if (!hold) PrepareMedia();
    offer.asStream[0].uPort = LocalRtpPort();
    if (hold) {
        if (m_pOwnerDer->Config().nHold == 1) {
            offer.eAddressType = SIP_ADDRESS_IP4;
            CopyCut(offer.szAddress, "0.0.0.0");
        } else if (offer.asStream[0].nAttributes > 0) {
            offer.asStream[0].asAttribute[0] = _SSipMediaAttribute{};
            offer.asStream[0].asAttribute[0].eKind = SIP_ATTR_SENDONLY;
        }
    }
    SSdpBody sdp;
    int result = EncodeSdp(offer, sdp.text, &sdp.length);
    if (result != 0) return result;
    SInviteHeaders headers;
    headers.PrepareOffer(*m_pOwnerDer);
    _SSipContent content = sdp.Content();
    result = SipReInviteCall(m_hSip, m_hSession, nullptr, &headers.set, &content);
    if (result != 0) m_pOwnerDer->SetErrorNo(static_cast<unsigned int>(result));
    return result;
}

int CKuvCall_Der::SendAnswer(const _SSipMediaList& list, bool withContact) {
    SSdpBody sdp;
    int result = EncodeSdp(list, sdp.text, &sdp.length);
    if (result != 0) return result;
    SInviteHeaders headers;
    bool contact = withContact && m_pOwnerDer->Config().bUserInfo;
    // A Contact goes out only if both the caller and the settings ask for it; otherwise the
    // library gets no header set at all.
    if (contact) headers.AddContact(m_pOwnerDer->ContactUri());
    _SSipContent content = sdp.Content();
    result =
        SipAcceptCall(m_hSip, m_hSession, 200, "OK", contact ? &headers.set : nullptr, &content);
    if (result != 0) m_pOwnerDer->SetErrorNo(static_cast<unsigned int>(result));
    return result;
}

// Every answer names this side's own address and port for the accepted stream; no stream
// keeps the peer's address, and only the streams this side refuses carry port 0. An answer to
// a hold by the connection address 0.0.0.0 carries that address too.
void CKuvCall_Der::PrepareAnswer(bool holdAddress) {
    // Needs a preceding NegotiateCodec, which fills m_negotiated and m_nAnswerStream. With audio
    // accepted at index 0 and video at index 1, the ports become the local port and 0.
    unsigned short port = LocalRtpPort();
    _SSipMediaList& answer = m_negotiated;
    answer.eAddressType = SIP_ADDRESS_IP4;
    CopyCut(answer.szAddress, holdAddress ? "0.0.0.0" : m_pOwnerDer->LocalIp());
    for (int i = 0; i < answer.nStreams && i < SIP_MAX_STREAMS; ++i) {
        _SSipMediaStream& stream = answer.asStream[i];
        // Clearing the stream's own address makes the session address set above apply to it.
        stream.eAddressType = SIP_ADDRESS_NONE;
        stream.szAddress[0] = '\0';
        stream.uPort = i == m_nAnswerStream ? port : 0;
    }
}

// The 200 itself carries this side's offer, taken from the template, so nothing negotiated is
// used.
int CKuvCall_Der::SendOfferInAnswer() {
    _SSipMediaList offer = m_pOwnerDer->MediaTemplate();
    offer.asStream[0].uPort = LocalRtpPort();
    return SendAnswer(offer, true);
}

int CKuvCall_Der::AcceptCall() {
    if (m_bOfferInAnswer) return SendOfferInAnswer();
    PrepareAnswer(false);
    return SendAnswer(m_negotiated, true);
}

int CKuvCall_Der::AcceptCall(int hold) {
    PrepareAnswer(hold == 0);
    return SendAnswer(m_negotiated, true);
}

int CKuvCall_Der::UnholdAcceptCall() {
    PrepareAnswer(false);
    return SendAnswer(m_negotiated, false);
}

// Returns 0 with the answer, codec, telephone-event payload and media destination stored in the
// object, or -1. The results are all reset first, so a failed attempt leaves no destination or
// codec from an earlier one. The ports of the answer are filled in later by PrepareAnswer.
int CKuvCall_Der::NegotiateCodec(const char* contentType, const _SSipContent* body) {
    CKuvSipTraceII trace("NegotiateCodec");
    m_szRemoteAddress[0] = '\0';
    m_nPayloadType = -1;
    m_uRemotePort = 0;
    m_negotiated = _SSipMediaList{};
    m_bPeerHold = false;
    m_nTelephoneEventPayload = -1;
    m_nPeerPtime = 0;
    m_nAnswerStream = -1;
    // A missing content type is accepted and the body is parsed as SDP.
    if (contentType != nullptr && strcasecmp(contentType, kSdpType) != 0) {
        trace.Trace("Invalid Content-Type : [%s]", contentType);
        trace.Trace("negotiation failed.");
        return -1;
    }
    _SSipMediaList offer{};
    int result = SipParseMediaList(&offer, body);
    if (result != 0) {
        m_pOwnerDer->SetErrorNo(static_cast<unsigned int>(result));
        trace.Trace("negotiation failed.");
        return -1;
    }
    if (offer.nStreams <= 0) {
        trace.Trace("negotiation failed.");
        return -1;
    }
    // Bounds the count once, so the loops over the offer and the stored answer stay inside the
    // stream array.
    if (offer.nStreams > SIP_MAX_STREAMS) offer.nStreams = SIP_MAX_STREAMS;
    if (IsHoldAddress(offer.eAddressType, offer.szAddress)) m_bPeerHold = true;

    // The template's audio stream (its index is the local stream index).
    const _SSipMediaList& local = m_pOwnerDer->MediaTemplate();
    // Index 0 also serves when the template has no RTP audio stream.
    m_uLocalStreamIndex = 0;
    for (int i = 0; i < local.nStreams; ++i) {
        if (local.asStream[i].eMediaType == SIP_MEDIA_AUDIO &&
            local.asStream[i].eTransport == SIP_TRANSPORT_RTP_AVP) {
            m_uLocalStreamIndex = static_cast<unsigned int>(i);
            break;
        }
    }
    const _SSipMediaStream& localStream = local.asStream[m_uLocalStreamIndex];
    auto offeredLocally = [&localStream](unsigned int payload) {
        for (int f = 0; f < localStream.nFormats && f < SIP_MAX_FORMATS; ++f) {
            if (localStream.auFormat[f] == payload) return true;
        }
        return false;
    };

    // Starting from the whole offer keeps the number and order of the m-lines, which an SDP answer
    // must match. Reading goes on from offer, so resetting the copy loses nothing.
    m_negotiated = offer;
    for (int s = 0; s < offer.nStreams; ++s) {
        const _SSipMediaStream& in = offer.asStream[s];
        _SSipMediaStream& out = m_negotiated.asStream[s];
        // Until accepted, a stream is refused: port 0, its formats as offered.
        out.uPort = 0;
        out.nAttributes = 0;
        // Once one stream is accepted, later ones stay refused. An offered port of 0 means the
        // peer itself has switched the stream off.
        bool candidate = m_nAnswerStream < 0 && in.eMediaType == SIP_MEDIA_AUDIO &&
                         in.eTransport == SIP_TRANSPORT_RTP_AVP && in.uPort != 0;
        if (!candidate) continue;

        // Built aside and stored only at the end, so each continue below leaves the stream in its
        // refused form.
        _SSipMediaStream answer = in;
        answer.nFormats = 0;
        answer.nAttributes = 0;
        bool hold = IsHoldAddress(in.eAddressType, in.szAddress);
        int telephoneEvent = -1;
        int chosen = -1;
        for (int f = 0; f < in.nFormats && f < SIP_MAX_FORMATS; ++f) {
            unsigned int payload = in.auFormat[f];
            const _SSipMediaAttribute* map = FindRtpmap(in, payload);
            const char* encoding = map != nullptr ? map->szEncoding : "";
            unsigned long clock = map != nullptr ? map->ulClockRate : 8000;
            if (map == nullptr) {
                // The static types need no rtpmap line.
                if (payload == NSKENG_PT_PCMU) encoding = "PCMU";
                if (payload == NSKENG_PT_PCMA) encoding = "PCMA";
            }
            // The peer's order decides. For formats 8, 0 and 101 with both codecs in the template,
            // the answer lists 8 and 0, and 8 is the one started.
            if (IsAudioCodec(payload, encoding, clock) && offeredLocally(payload)) {
                if (AppendFormat(answer, payload)) {
                    AppendRtpmap(answer, payload, encoding, 8000, "");
                    if (chosen < 0) chosen = static_cast<int>(payload);
                }
            } else if (telephoneEvent < 0 && map != nullptr &&
                       strcasecmp(encoding, "telephone-event") == 0 && clock == 8000 &&
                       offeredLocally(NSKENG_TELEPHONE_EVENT_PT)) {
                // The peer's number is kept, for example 101, even though the template uses
                // another; the answer has to name the event type as the offer did.
                telephoneEvent = static_cast<int>(payload);
            }
        }
        // Telephone events alone do not make a stream acceptable.
        if (chosen < 0) continue;

        // The media destination: the stream's own address, else the session's. A stream
        // whose media could go nowhere is refused here rather than failing once answered.
        const char* address = nullptr;
        // An address on the stream takes precedence even when it is not IPv4. The stream is then
        // refused, without falling back to the session's address.
        if (in.eAddressType != SIP_ADDRESS_NONE && in.szAddress[0] != '\0') {
            if (in.eAddressType == SIP_ADDRESS_IP4) address = in.szAddress;
        } else if (offer.eAddressType == SIP_ADDRESS_IP4) {
            address = offer.szAddress;
        }
        if (!IsUsableMediaAddress(address)) continue;

        // Added after the audio codecs, so the answer's first format is the chosen codec.
        if (telephoneEvent >= 0 &&
            AppendFormat(answer, static_cast<unsigned int>(telephoneEvent))) {
            AppendRtpmap(answer, static_cast<unsigned int>(telephoneEvent), "telephone-event", 8000,
                         "");
            const char* fmtp = FindFmtp(in, static_cast<unsigned int>(telephoneEvent));
            // The peer's event range is echoed. Without one, 0-15 stands in, which covers the
            // sixteen DTMF keys.
            AppendFmtp(answer, static_cast<unsigned int>(telephoneEvent),
                       fmtp != nullptr && fmtp[0] != '\0' ? fmtp : "0-15");
        }
        // Directions are mirrored, because what the peer sends this side receives: sendonly is
        // answered with recvonly and marks the peer as holding. Offered rtpmap and fmtp lines are
        // not copied, as the answer has its own by now.
        for (int a = 0; a < in.nAttributes && a < SIP_MAX_ATTRIBUTES; ++a) {
            const _SSipMediaAttribute& attribute = in.asAttribute[a];
            switch (attribute.eKind) {
                case SIP_ATTR_SENDONLY:
                    AppendKind(answer, SIP_ATTR_RECVONLY);
                    hold = true;
                    break;
                case SIP_ATTR_RECVONLY:
                    AppendKind(answer, SIP_ATTR_SENDONLY);
                    break;
                case SIP_ATTR_SENDRECV:
                    AppendKind(answer, SIP_ATTR_SENDRECV);
                    break;
                case SIP_ATTR_INACTIVE:
                    AppendKind(answer, SIP_ATTR_INACTIVE);
                    hold = true;
                    break;
                case SIP_ATTR_GENERIC:
                    if (strcasecmp(attribute.szName, "ptime") == 0) {
                        // Applied when this call's media starts, not now: another call may
                        // be using the channel.
                        m_nPeerPtime = std::atoi(attribute.szValue);
                        AppendAttribute(answer, attribute);
                    }
                    break;
                default:
                    break;
            }
        }
        out = answer;
        m_nAnswerStream = s;
        m_nPayloadType = chosen;
        m_nTelephoneEventPayload = telephoneEvent;
        // The address points into the local offer, so it has to be copied before this method
        // returns.
        CopyCut(m_szRemoteAddress, address);
        m_uRemotePort = in.uPort;
        // Set only for the accepted stream; a hold mark on a refused one does not count.
        if (hold) m_bPeerHold = true;
    }
    // Still negative when no stream was accepted, in which case each stream in m_negotiated has
    // port 0.
    if (m_nPayloadType < 0) {
        trace.Trace("negotiation failed.");
        return -1;
    }
    return 0;
}

// Returns whether the body could be negotiated. With reject set, a failure is also answered with
// 488 on the handles given; otherwise the caller must answer the request. A failed rejection is
// only recorded.
bool CKuvCall_Der::SubCodecCheck(const char* contentType, const _SSipContent* body,
                                 unsigned long hSip, unsigned long hSession, bool reject) {
    if (NegotiateCodec(contentType, body) == 0) return true;
    if (reject) {
        int result = SipRejectCall(hSip, hSession, 488, "Not Acceptable Here", nullptr, nullptr);
        if (result != 0) m_pOwnerDer->SetErrorNo(static_cast<unsigned int>(result));
    }
    return false;
}

// Returns 1 when media runs and 0 with an error number set. It relies on the codec and destination
// that NegotiateCodec stored.
int CKuvCall_Der::EngStart() {
    int& active = m_pOwnerDer->ActiveStreamCount();
    // With a limit of 2, a start that finds two active streams is refused before the engine is
    // touched.
    if (active >= m_pOwnerDer->Config().nMaxRtpNum) {
        m_pOwnerDer->SetErrorNo(KUV_ERROR_NO_MEDIA_STREAM);
        return 0;
    }
    ++active;
    // A peer without a ptime leaves 0 here. Values outside the engine's range are ignored, and a
    // frame length that already matches is not set again.
    if (m_nPeerPtime >= NSKENG_FRAME_LENGTH_MIN && m_nPeerPtime <= NSKENG_FRAME_LENGTH_MAX) {
        int frame = 0;
        int size = static_cast<int>(sizeof frame);
        if (NskEngGetOption(NSKENG_OPTION_FRAME_LENGTH, &frame, &size) == 0 &&
            frame != m_nPeerPtime) {
            int wanted = m_nPeerPtime;
            int wantedSize = static_cast<int>(sizeof wanted);
            RidIzaVutOption(NSKENG_OPTION_FRAME_LENGTH, &wanted, &wantedSize);
        }
    }
    int result = NskEngStart(m_pOwnerDer->MediaChannel(), m_nPayloadType, m_szRemoteAddress,
                             m_uRemotePort, 0);
    if (result != 0) {
        m_pOwnerDer->SetErrorNo(static_cast<unsigned int>(result));
        return 0;
    }
    return 1;
}

// A nonzero hold stops the media; 0 prepares and starts it again. The result is 0 either way, so a
// failed start shows only in the owner's error number.
int CKuvCall_Der::EngHold(int hold) {
    if (hold != 0) {
        m_pOwnerDer->EngStop();
    } else {
        PrepareMedia();
        EngStart();
    }
    return 0;
}
