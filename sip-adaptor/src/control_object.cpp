/*
 * Ties the SIP stack, the event queue and the media engine to the calls and text messages of the
 * adaptor. The constructor fills the callback table and starts the queue; InitSipControl then
 * loads the settings, derives the local address and media offer from them and brings the stack up,
 * and EndSipControl takes it down again. Calls and messages live in two lists that share one limit
 * and change under the dispatch mutex. Each object carries a count of extra references: a
 * notification adds one before it is posted, and a destroy request deletes the object only once
 * the count is back at zero. Failure codes from the stack and the engine end up in one atomic
 * error number.
 */
#include "control_object.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

#include "call_object.h"
#include "callback_codes.h"
#include "im_object.h"
#include "local_address.h"
#include "media/nsk_engine.h"
#include "trace.h"
#include "win/module.h"

// Holds the most recently constructed object, or null. Being atomic, it can be read on any thread
// without the dispatch mutex.
std::atomic<CKuvSip_Der*> CKuvSip_Der::s_pKuvSip_Der{nullptr};

namespace {

constexpr unsigned long kAllowedMethods = 0x1633F;

template <std::size_t N>
void CopyText(char (&dest)[N], const std::string& src) {
    // Text that does not fit is cut, so that the terminator always has room: with N = 16, at most
    // 15 characters are copied.
    std::size_t length = std::min(src.size(), N - 1);
    std::memcpy(dest, src.data(), length);
    dest[length] = '\0';
}

// Appends at index nAttributes and raises it without a bounds check, so the caller must know that
// the stream has a free slot. The 8000 Hz clock rate suits the PCMA, PCMU and telephone-event
// entries made here; a codec with another rate would need a parameter.
void AddRtpmap(_SSipMediaStream& stream, unsigned short payload, const char* encoding) {
    _SSipMediaAttribute& attribute = stream.asAttribute[stream.nAttributes++];
    attribute = _SSipMediaAttribute{};
    attribute.eKind = SIP_ATTR_RTPMAP;
    attribute.uPayload = payload;
    std::snprintf(attribute.szEncoding, sizeof attribute.szEncoding, "%s", encoding);
    attribute.ulClockRate = 8000;
}

}  // namespace

CKuvSip_Der::CKuvSip_Der() {
    // The pointer is set before the queue is created, because creating the queue already starts
    // the dispatch thread.
    s_pKuvSip_Der.store(this);
    m_callbackTable.pfnIncoming = &CKuvSiplib_Callback::SipIncomingCallback;
    m_callbackTable.pfnProv = &CKuvSiplib_Callback::SipProvCallback;
    m_callbackTable.pfnAccept = &CKuvSiplib_Callback::SipAcceptCallback;
    m_callbackTable.pfnReject = &CKuvSiplib_Callback::SipRejectCallback;
    m_callbackTable.pfnAck = &CKuvSiplib_Callback::SipAckCallback;
    m_callbackTable.pfnRespondBye = &CKuvSiplib_Callback::SipRespondByeCallback;
    m_callbackTable.pfnHangup = &CKuvSiplib_Callback::SipHangupCallback;
    m_callbackTable.pfnCancel = &CKuvSiplib_Callback::SipCancelCallback;
    m_callbackTable.pfnAnnounce = &CKuvSiplib_Callback::SipAnnounceCallback;
    m_callbackTable.pfnConnect = &CKuvSiplib_Callback::SipConnectCallback;
    m_callbackTable.pfnDisconnect = &CKuvSiplib_Callback::SipDisconnectCallback;
    m_callbackTable.pfnReInvite = &CKuvSiplib_Callback::SipReInviteCallback;
    m_callbackTable.pfnRespondRegister = &CKuvSiplib_Callback::SipRespondRegisterCallback;
    m_callbackTable.pfnOptions = &CKuvSiplib_Callback::SipOptionsCallback;
    m_callbackTable.pfnMessage = &CKuvSiplib_Callback::SipMessageCallback;
    m_callbackTable.pfnRespondMessage = &CKuvSiplib_Callback::SipRespondMessageCallback;
    m_callbackTable.pfnNotify = &CKuvSiplib_Callback::SipNotifyCallback;
    m_callbackTable.pfnRespondNotify = &CKuvSiplib_Callback::SipRespondNotifyCallback;
    m_callbackTable.pfnRefer = &CKuvSiplib_Callback::SipReferCallback;
    m_callbackTable.pfnRespondRefer = &CKuvSiplib_Callback::SipRespondReferCallback;
    // A failed allocation leaves m_pCallback null instead of throwing, which is why its users in
    // this class test it first.
    m_pCallback.reset(new (std::nothrow) CKuvSiplib_Callback(this));
}

CKuvSip_Der::~CKuvSip_Der() {
    // The dispatch thread ends first, so that no handler runs on a half-destroyed object;
    // the handler in hand still finds the queue.
    if (m_pCallback) m_pCallback->EndDispatchThread();
    // The queue goes before the lists are emptied, so no queued event can outlive the lists in
    // which its call would be looked up.
    m_pCallback.reset();
    m_pTimerList.reset();
    m_callList.clear();
    m_imList.clear();
    CKuvSip_Der* self = this;
    // Clears the global pointer only if it still names this object; if another control object was
    // constructed meanwhile, its pointer stays.
    s_pKuvSip_Der.compare_exchange_strong(self, nullptr);
}

// Without a queue there is no mutex either, and this and CallbackMutexOff do nothing.
void CKuvSip_Der::CallbackMutexOn() {
    if (m_pCallback) m_pCallback->CallbackMutexOn();
}

void CKuvSip_Der::CallbackMutexOff() {
    if (m_pCallback) m_pCallback->CallbackMutexOff();
}

// Works on a private copy, so a later load of the process-wide record changes nothing here until
// this runs again. A missing file still succeeds with defaults; false means that a server name
// could not be resolved, and m_config then keeps its former values.
bool CKuvSip_Der::ReadConfig() {
    std::string path = win::ProgramFolder() + "/config.ini";
    if (LoadConfigFile(path.c_str()) != 0) return false;
    m_config = *GetConfigData();
    return true;
}

// Needs m_szLocalIp and m_config, so InitSipControl calls it after both are set. The order of
// auFormat is the order of preference in the offer: with codecList "8 0" it is PCMA, PCMU,
// telephone-event, otherwise PCMU comes first. The template ends with three formats and four
// attributes.
void CKuvSip_Der::BuildMediaTemplate() {
    m_mediaTemplate = _SSipMediaList{};
    m_mediaTemplate.eAddressType = SIP_ADDRESS_IP4;
    std::snprintf(m_mediaTemplate.szAddress, sizeof m_mediaTemplate.szAddress, "%s", m_szLocalIp);
    m_mediaTemplate.nStreams = 1;
    _SSipMediaStream& stream = m_mediaTemplate.asStream[0];
    stream.eMediaType = SIP_MEDIA_AUDIO;
    stream.uPort = m_config.uRtpPort;
    stream.eTransport = SIP_TRANSPORT_RTP_AVP;
    // The stream names no address of its own; the one set for the whole description applies to it.
    stream.eAddressType = SIP_ADDRESS_NONE;
    stream.nFormats = 2;
    if (m_config.bCodecList) {
        stream.auFormat[0] = NSKENG_PT_PCMA;
        stream.auFormat[1] = NSKENG_PT_PCMU;
        AddRtpmap(stream, NSKENG_PT_PCMA, "PCMA");
        AddRtpmap(stream, NSKENG_PT_PCMU, "PCMU");
    } else {
        stream.auFormat[0] = NSKENG_PT_PCMU;
        stream.auFormat[1] = NSKENG_PT_PCMA;
        AddRtpmap(stream, NSKENG_PT_PCMU, "PCMU");
        AddRtpmap(stream, NSKENG_PT_PCMA, "PCMA");
    }
    // DTMF goes as telephone events only on the payload type that the offer names.
    stream.auFormat[stream.nFormats++] = NSKENG_TELEPHONE_EVENT_PT;
    AddRtpmap(stream, NSKENG_TELEPHONE_EVENT_PT, "telephone-event");
    _SSipMediaAttribute& fmtp = stream.asAttribute[stream.nAttributes++];
    fmtp = _SSipMediaAttribute{};
    fmtp.eKind = SIP_ATTR_GENERIC;
    std::snprintf(fmtp.szName, sizeof fmtp.szName, "fmtp");
    // The range 0-15 covers the digits 0 to 9, star, hash and A to D.
    std::snprintf(fmtp.szValue, sizeof fmtp.szValue, "%d 0-15", NSKENG_TELEPHONE_EVENT_PT);
}

// Returns 1 when the stack is listening, else 0. The settings come first because the local address
// depends on the servers and the port, and the media template depends on that address. A failed
// ReadConfig returns before the stack is touched and sets no error number.
int CKuvSip_Der::InitSipControl(CKuvSipEvent* pSipEvent) {
    CKuvSipTraceII trace("InitSipControl");
    CKuvSip::InitSipControl(pSipEvent);
    if (!ReadConfig()) return 0;
    // Created once: a second initialisation keeps the first timer list, together with the window
    // it was given.
    if (!m_pTimerList) {
        HWND window = pSipEvent != nullptr ? pSipEvent->GetHWND() : nullptr;
        m_pTimerList.reset(new (std::nothrow) CTimerList(window, m_pCallback.get()));
    }
    std::string address =
        ChooseLocalAddress(m_config.szRegServer, m_config.szProxyServer, m_config.uSipPort);
    CopyText(m_szLocalIp, address);
    std::snprintf(m_szLocalUri, sizeof m_szLocalUri, "sip:%s", m_szLocalIp);
    m_bEngineInitialised = false;
    BuildMediaTemplate();

    _SSipProperty property{};
    // From here each step runs only if the one before returned 0, and the first other result
    // becomes the error number. The properties are read before they are written, so those not set
    // here keep the stack's own values.
    int result = SipGetProperty(&property);
    if (result == 0) {
        property.ulT1 = static_cast<unsigned long>(m_config.nT1Timer);
        property.ulT2 = static_cast<unsigned long>(m_config.nT2Timer);
        property.ulAllowedMethods = kAllowedMethods;
        result = SipSetProperty(&property);
    }
    if (result == 0) {
        _SSipHost host{m_szLocalIp, m_config.uSipPort, m_config.uTcpPort, 0};
        result = SipInitialize(&host, nullptr, &m_callbackTable, this);
    }
    if (result == 0) {
        result = SipStartListen2(m_szLocalIp, 1, &m_config.uSipPort, &m_config.uTcpPort, 0);
        // Only a failed listen needs undoing, since the earlier failures leave no initialised
        // stack behind.
        if (result != 0) SipCleanup();
    }
    if (result != 0) {
        SetErrorNo(static_cast<unsigned int>(result));
        return 0;
    }
    // Recounted from the list, as EndSipControl does not delete calls: those that remain still use
    // up the limit.
    m_nCallNum = static_cast<int>(m_callList.size());
    m_credentials.Disarm();
    return 1;
}

// Shuts down as far as it can: a failed SipDeleteCall is recorded, but the remaining steps still
// run and the result is 1. Calls and messages stay in their lists.
int CKuvSip_Der::EndSipControl() {
    CDispatchLock lock(this);
    if (m_hRegister != 0) {
        int result = SipDeleteCall(m_hRegister);
        if (result != 0) SetErrorNo(static_cast<unsigned int>(result));
        m_hRegister = 0;
    }
    // No answer can come any more: a registration in progress ends here, and nothing is left
    // to refresh.
    StopRefreshTimer();
    m_nRegState = SIPREG_IDLE;
    m_bKeepRegistered = false;
    m_bLossReported = false;
    m_retry.Reset();
    m_credentials.Disarm();
    SipCleanup();
    NskEngCleanup();
    // The channel ended with the engine; zero keeps a later EngStop from stopping it by a stale
    // number.
    m_nMediaChannel = 0;
    return 1;
}

// Calls and messages draw on the same limit: with nMaxCallNum 128, 100 calls and 28 messages, the
// next call is refused. A failed allocation also returns null, but sets no error number.
CKuvCall* CKuvSip_Der::CreateKuvCall(int callType) {
    CDispatchLock lock(this);
    if (m_nCallNum + m_nIMNum >= m_config.nMaxCallNum) {
        SetErrorNo(KUV_ERROR_TOO_MANY_OBJECTS);
        return nullptr;
    }
    auto* call = new (std::nothrow) CKuvCall_Der(this);
    if (call == nullptr) return nullptr;
    m_callList.push_back(call);
    ++m_nCallNum;
    return call;
}

// Messages may fill only half of the limit, which keeps room for calls: 128 gives 64. The lower
// bound of 1 still allows a message when nMaxCallNum is 1, where the division gives 0.
int CKuvSip_Der::MessageShare() const {
    return std::max(1, m_config.nMaxCallNum / 2);
}

CKuvIM* CKuvSip_Der::CreateKuvIM() {
    CDispatchLock lock(this);
    // Both limits count: with 128 allowed in all, the 65th message is refused even when there are
    // no calls.
    if (m_nCallNum + m_nIMNum >= m_config.nMaxCallNum || m_nIMNum >= MessageShare()) {
        SetErrorNo(KUV_ERROR_TOO_MANY_OBJECTS);
        return nullptr;
    }
    auto* im = new (std::nothrow) CKuvIM_Der(this);
    if (im == nullptr) return nullptr;
    m_imList.push_back(im);
    ++m_nIMNum;
    return im;
}

void CKuvSip_Der::DestroyKuvCall(CKuvCall* call) {
    if (call == nullptr) return;
    CDispatchLock lock(this);
    // Only a listed call is ours to release; another pointer (one already deleted, too) is
    // left alone and never looked into.
    auto listed = std::find_if(m_callList.begin(), m_callList.end(), [call](CKuvCall_Der* c) {
        return static_cast<CKuvCall*>(c) == call;
    });
    if (listed == m_callList.end()) return;
    CKuvCall_Der* der = *listed;
    // The count holds extra references, not the owner's own. With a count of 1 the first destroy
    // lowers it to 0 and the second deletes the call.
    int& count = der->ReferenceCount();
    if (count > 0) {
        --count;
    } else if (count == 0) {
        DeleteKuvCall(der);
    }
}

// Takes no lock itself, so the caller must hold the dispatch mutex, as DestroyKuvCall does. The
// call is unlinked before it is deleted, so lookups made during its destruction no longer find it.
// When the last call goes, the media engine stops.
void CKuvSip_Der::DeleteKuvCall(CKuvCall_Der* call) {
    auto it = std::find(m_callList.begin(), m_callList.end(), call);
    if (it == m_callList.end()) return;
    m_callList.erase(it);
    --m_nCallNum;
    delete call;
    if (m_callList.empty()) EngStop();
}

void CKuvSip_Der::DestroyKuvIM(CKuvIM* im) {
    if (im == nullptr) return;
    CDispatchLock lock(this);
    auto listed = std::find_if(m_imList.begin(), m_imList.end(),
                               [im](CKuvIM_Der* i) { return static_cast<CKuvIM*>(i) == im; });
    if (listed == m_imList.end()) return;
    CKuvIM_Der* der = *listed;
    int& count = der->ReferenceCount();
    if (count > 0) {
        --count;
    } else if (count == 0) {
        DeleteKuvIM(der);
    }
}

void CKuvSip_Der::DeleteKuvIM(CKuvIM_Der* im) {
    // The mutex is recursive for its owner, so taking it again under DestroyKuvIM does not block.
    CDispatchLock lock(this);
    auto it = std::find(m_imList.begin(), m_imList.end(), im);
    if (it == m_imList.end()) return;
    m_imList.erase(it);
    --m_nIMNum;
    delete im;
}

// Returns the oldest call with this handle, or null. The lookups take no lock; the caller holds
// the dispatch mutex so that the list cannot change during the walk.
CKuvCall_Der* CKuvSip_Der::GetKuvCall(unsigned long hSip) {
    for (CKuvCall_Der* call : m_callList) {
        if (call->GetSipHandle() == hSip) return call;
    }
    return nullptr;
}

CKuvCall_Der* CKuvSip_Der::GetKuvCall(unsigned long hSip, unsigned long hSession) {
    for (CKuvCall_Der* call : m_callList) {
        if (call->GetSipHandle() == hSip && call->GetSessionHandle() == hSession) return call;
    }
    return nullptr;
}

CKuvIM_Der* CKuvSip_Der::GetKuvIM(unsigned long hSip) {
    for (CKuvIM_Der* im : m_imList) {
        if (im->GetSipHandle() == hSip) return im;
    }
    return nullptr;
}

// Frees the queued events of one call. The call must still be in m_callList, because ownership is
// decided by looking its handle up there; once it is unlinked, nothing matches. The argument must
// be the CKuvCall_Der address, since it is compared as a plain pointer. The caller holds the
// dispatch mutex, on which PurgeEvents relies.
void CKuvSip_Der::DeleteCallback(void* call) {
    if (!m_pCallback || call == nullptr) return;
    m_pCallback->PurgeEvents([this, call](const _SSipCallbackControl* event) {
        if (event == nullptr) return false;
        unsigned int code = event->uCode;
        // Events with codes outside these two ranges stay queued, whatever handle they carry.
        bool callEvent = (code >= SIPCB_INCOMING && code <= SIPCB_HANGUP) ||
                         (code >= SIPCB_RESPOND_REGISTER && code <= SIPCB_RESPOND_MESSAGE);
        unsigned long hSip = 0;
        unsigned long hSession = 0;
        if (!callEvent || !EventHandles(event, &hSip, &hSession)) return false;
        return GetKuvCall(hSip) == call;
    });
}

void CKuvSip_Der::KuvCallAddRef(CKuvCall_Der* call) {
    if (call != nullptr) ++call->ReferenceCount();
}

void CKuvSip_Der::KuvIMAddRef(CKuvIM_Der* im) {
    if (im != nullptr) ++im->ReferenceCount();
}

void CKuvSip_Der::ReleaseNotifyReference(CKuvCall_Der* call) {
    // A record that was never posted cannot release the reference added for it.
    if (call != nullptr && call->ReferenceCount() > 0) --call->ReferenceCount();
}

void CKuvSip_Der::ReleaseNotifyReference(CKuvIM_Der* im) {
    if (im != nullptr && im->ReferenceCount() > 0) --im->ReferenceCount();
}

// The reference is added before posting, because the receiver may handle the record and destroy
// the call before this returns; with a count of 0 that would delete it. If nothing was posted, the
// reference is taken back. The other notifications follow the same pattern.
int CKuvSip_Der::CallNotify(CKuvCall_Der* call) {
    KuvCallAddRef(call);
    int posted = CKuvSip::CallNotify(call);
    if (posted == 0) ReleaseNotifyReference(call);
    return posted;
}

int CKuvSip_Der::AnswerNotify(CKuvCall_Der* call, int result) {
    KuvCallAddRef(call);
    int posted = CKuvSip::AnswerNotify(call, result);
    if (posted == 0) ReleaseNotifyReference(call);
    return posted;
}

int CKuvSip_Der::TransferNotify(CKuvCall_Der* call, int result) {
    KuvCallAddRef(call);
    int posted = CKuvSip::TransferNotify(call, result);
    if (posted == 0) ReleaseNotifyReference(call);
    return posted;
}

int CKuvSip_Der::CallEndNotify(CKuvCall_Der* call, int result) {
    KuvCallAddRef(call);
    int posted = CKuvSip::CallEndNotify(call, result);
    if (posted == 0) ReleaseNotifyReference(call);
    return posted;
}

int CKuvSip_Der::HoldNotify(CKuvCall_Der* call, int result) {
    KuvCallAddRef(call);
    int posted = CKuvSip::HoldNotify(call, result);
    if (posted == 0) ReleaseNotifyReference(call);
    return posted;
}

// Only call gets a reference for the posted record; none is added for other.
int CKuvSip_Der::UnholdNotify(CKuvCall_Der* call, CKuvCall_Der* other, int kind, int result) {
    KuvCallAddRef(call);
    int posted = CKuvSip::UnholdNotify(call, other, kind, result);
    if (posted == 0) ReleaseNotifyReference(call);
    return posted;
}

int CKuvSip_Der::IMReceiveNotify(CKuvIM_Der* im, const char* text) {
    KuvIMAddRef(im);
    int posted = CKuvSip::IMReceiveNotify(im, text);
    if (posted == 0) ReleaseNotifyReference(im);
    return posted;
}

int CKuvSip_Der::IMSendNotify(CKuvIM_Der* im, int result) {
    KuvIMAddRef(im);
    int posted = CKuvSip::IMSendNotify(im, result);
    if (posted == 0) ReleaseNotifyReference(im);
    return posted;
}

// Keeps the latest failure only, and success does not clear it. Negative results arrive converted
// to unsigned: -2 is stored and traced as 0xfffffffe.
void CKuvSip_Der::SetErrorNo(unsigned int n) {
    CKuvSipTraceII trace("SetErrorNo");
    trace.Trace("[0x%08x]", n);
    m_uErrorNo.store(n);
}

unsigned int CKuvSip_Der::GetErrorNo() {
    return m_uErrorNo.load();
}

int CKuvSip_Der::EngPrepare() {
    // With nMaxRtpNum 1, a second stream is refused while the first is counted. This method only
    // tests m_nActiveStreams and does not raise it.
    if (m_nActiveStreams >= m_config.nMaxRtpNum) {
        SetErrorNo(KUV_ERROR_NO_MEDIA_STREAM);
        return 0;
    }
    int channel = NskEngPrepare(NSKENG_DEFAULT_DEVICE, NSKENG_DEFAULT_DEVICE, m_szLocalIp,
                                m_config.uRtpPort, 0, NSKENG_ADDRESS_FAMILY_IPV4);
    if (channel > 0) {
        m_nMediaChannel = channel;
        return 1;
    }
    SetErrorNo(static_cast<unsigned int>(channel));
    return 0;
}

// Can be called again without effect on the engine, as a channel of 0 is skipped; the stream count
// and the flag are reset either way.
void CKuvSip_Der::EngStop() {
    if (m_nMediaChannel != 0) {
        NskEngStop(m_nMediaChannel);
        m_nMediaChannel = 0;
    }
    m_nActiveStreams = 0;
    m_bEngineInitialised = false;
}

// The TOS option is set only if the frame length was accepted. Each option goes in by address with
// its size in bytes, hence the local copies.
int CKuvSip_Der::EngInitSet() {
    int frame = m_config.nFrameNum;
    int frameSize = static_cast<int>(sizeof frame);
    int result = RidIzaVutOption(NSKENG_OPTION_FRAME_LENGTH, &frame, &frameSize);
    if (result == 0) {
        unsigned char tos = m_config.uTos;
        int tosSize = 1;
        result = RidIzaVutOption(NSKENG_OPTION_TOS, &tos, &tosSize);
    }
    if (result != 0) {
        SetErrorNo(static_cast<unsigned int>(result));
        return 0;
    }
    return 1;
}

void CKuvSip_Der::NskEngCallback(void* /*context*/, int /*event*/, int /*value*/, void* /*data*/,
                                 int /*length*/) {}

void CKuvSip_Der::SipInitHeaderSet(_SSipHeaderSet* headers, int expires, _SSipTime* time) {
    *time = _SSipTime{};
    time->eType = SIP_TIME_DELTA;
    time->ulSeconds = static_cast<unsigned long>(expires);
    // The header set keeps a pointer to the caller's time, so time must live until the headers
    // have been used. The expiry is relative, in seconds, and must not be negative, as the cast
    // would turn it into a huge value.
    headers->pExpires = time;
    // No Session-Expires or Min-SE: the stack runs no session timers, and without
    // "Supported: timer" a peer could not use them anyway (session_expires and minSE are read
    // but have no effect).
}

// Valid only after InitSipControl has set the local URI. The port is written out even when it is
// the default 5060, so peers are always told the configured one.
std::string CKuvSip_Der::ContactUri() const {
    return std::string(m_szLocalUri) + ":" + std::to_string(m_config.uSipPort);
}
