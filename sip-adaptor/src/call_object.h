// CKuvCall_Der: one SIP call of the adaptor over the SIP stack and the media engine.
//
// The object has four faces, each in a file of its own:
//   kuv_call.cpp      construction, the call states and the user operations (UI thread);
//   offer_answer.cpp  the SDP offers and answers, the codec choice, media start and stop;
//   call_events.cpp   the stack's events for the call (dispatch thread);
//   transfer.cpp      attended transfer in its three roles, 3xx redirection.
// Every user operation that changes the call takes the dispatch mutex, and every handler runs
// with it held, so an operation never sees a half-done change of state.
#pragma once

#include <string>
#include <vector>

#include "callback_queue.h"
#include "peer_label.h"
#include "registration_credentials.h"
#include "sip-control/kuv_sip.h"
#include "siplib/siplib.h"

class CKuvSip_Der;

// The call states (24 to 26 are not used).
enum {
    CALL_IDLE = 0,
    CALL_CALLING = 1,
    CALL_PROCEEDING = 2,
    CALL_RINGING = 3,
    CALL_ANSWERING = 4,
    CALL_CONNECTED = 5,
    CALL_ENDING = 6,
    CALL_HOLDING = 7,
    CALL_PEER_HOLDING = 8,
    CALL_HELD = 9,
    CALL_HELD_BY_PEER = 10,
    CALL_REFERRING = 11,
    CALL_TRANSFERRING = 12,
    CALL_AWAITING_REPLACEMENT = 13,
    CALL_TRANSFER_HOLDING = 14,
    CALL_REDIRECTED = 15,
    CALL_CANCELLING = 16,
    CALL_TRANSFER_HOLD_FAILED = 17,
    CALL_TRANSFER_FAILED = 18,
    CALL_TRANSFER_DIALLING = 19,
    CALL_TRANSFER_ERROR = 20,
    CALL_REPLACED = 21,
    CALL_TRANSFER_REFUSED = 22,
    CALL_REPLACES_REFUSED = 23,
    CALL_REJECTED = 27,
};

// Results of the notifications.
enum {
    KUV_CALL_RESULT_SUCCESS = 1,
    KUV_CALL_RESULT_REJECTED = 2,
    KUV_CALL_RESULT_BUSY = 3,
    KUV_CALL_RESULT_NOTFOUND = 4,
    KUV_CALL_RESULT_FAILED = 5,
};
// Kinds of an unhold notification.
enum { KUV_UNHOLD_KIND_REPLACED = 1, KUV_UNHOLD_KIND_RESUMED = 2 };

// Bounds of a redirect chain: hops followed for one call.
constexpr int kMaxRedirectHops = 5;

typedef unsigned int StatusCode;

// A party of the call: display name and URI, cut to the record's sizes.
struct SCallParty {
    char szDisplayName[64];
    char szUri[256];
    int nReserved;
};

class CKuvCall_Der : public CKuvCall {
public:
    explicit CKuvCall_Der(CKuvSip_Der* owner);
    ~CKuvCall_Der() override;

    // User operations (slots 1 to 15).
    int Call(const char* fromSipUri, const char* fromName, const char* toSipUri, const char* toName,
             int sendType) override;
    int CallAnswer(int answerType, int sendType) override;
    int CallCancel() override;
    int SendDTMF(int keyno) override;
    int CallEnd() override;
    int Hold() override;
    int Unhold() override;
    int Transfer(CKuvCall* other) override;
    int VoiceSendControl(int sendType) override;
    int SetSipUri(const char* sipUri) override;
    int SetName(const char* name) override;
    int GetSipUri(char* buffer) override;
    int GetName(char* buffer) override;
    int CallFunctionCheck() override;

    // Event handlers (slots 16 to 32): each consumes the event it is given on every path.
    virtual void OnSipIncoming(_SSipCallbackControl* event);
    virtual void OnSipProv(_SSipCallbackControl* event);
    virtual void OnSipAccept(_SSipCallbackControl* event);
    virtual void OnSipReject(_SSipCallbackControl* event);
    virtual void OnSipRespondBye(_SSipCallbackControl* event);
    virtual void OnSipConnect(_SSipCallbackControl* event);
    virtual void OnSipDisconnect(_SSipCallbackControl* event);
    virtual void OnSipReInvite(_SSipCallbackControl* event);
    virtual void OnSipRefer(_SSipCallbackControl* event);
    virtual void OnSipNotify(_SSipCallbackControl* event);
    virtual void OnSipRespondNotify(_SSipCallbackControl* event);
    virtual void OnSipAck(_SSipCallbackControl* event);
    virtual void OnSipAnnounce(_SSipCallbackControl* event);
    virtual void OnSipRespondRefer(_SSipCallbackControl* event);
    virtual void OnSipHangup(_SSipCallbackControl* event);
    virtual void OnSipCancel(_SSipCallbackControl* event);
    virtual void OnSipOptions(_SSipCallbackControl* event);

    // Offers and answers (0 on success, else the failing function's result).
    virtual int PlaceCall(const char* uri);
    virtual int AcceptCall(int hold);
    virtual int AcceptCall();
    virtual int UnholdAcceptCall();
    // Forgets the stack's call (SipDeleteCall tears down what is live) and returns to
    // CALL_IDLE; posts nothing.
    virtual void ClearCall();
    // 0 when the offer or answer has a common format, -1 otherwise.
    virtual int NegotiateCodec(const char* contentType, const _SSipContent* body);
    virtual int EngStart();
    virtual int EngHold(int hold);
    virtual int ConnectProc();
    virtual int HoldComplete(char* toUri, char* toDspName);

    // Transfer and redirect.
    int TransferCall(const char* fromUri, const char* fromName, const char* toUri,
                     const char* toName, char* headerName, char* headerValue);
    int TransferPlaceCall(const char* uri, char* headerName, char* headerValue);
    int TransferCallAnswer(int answerType, int sendType);
    int RedirectPlaceCall(const char* uri);

    // Read by the control object, the dispatcher and the tests.
    unsigned long GetSipHandle() const { return m_hSip; }
    unsigned long GetSessionHandle() const { return m_hSession; }
    int GetState() const { return m_nState; }
    int GetPayloadType() const { return m_nPayloadType; }
    int GetTelephoneEventPayload() const { return m_nTelephoneEventPayload; }
    const char* GetRemoteMediaAddress() const { return m_szRemoteAddress; }
    unsigned short GetRemoteMediaPort() const { return m_uRemotePort; }
    bool PeerHold() const { return m_bPeerHold; }
    CKuvCall_Der* FirstCall() const { return m_pFirstCall; }
    CKuvCall_Der* SecondCall() const { return m_pSecondCall; }
    const SCallParty& To() const { return m_to; }
    const SCallParty& From() const { return m_from; }
    // Extra references beyond the creator's; kept by the control object.
    int& ReferenceCount() { return m_nRefCount; }

protected:
    bool Equals(CKuvCall* other) override;

private:
    // Frees and unlinks the event (the head of the queue).
    void ConsumeEvent(_SSipCallbackControl* event);
    void CallbackMutexOn();
    void CallbackMutexOff();

    // Operations used by the handlers and by Transfer.
    int TransferHold();
    int HoldProc();
    bool SubCodecCheck(const char* contentType, const _SSipContent* body, unsigned long hSip,
                       unsigned long hSession, bool reject);
    bool SubProvCall(unsigned long hSip, unsigned long hSession);
    bool SubAckCall(unsigned long hSip, unsigned long hSession);
    bool SubHangupCall(unsigned long hSip, unsigned long hSession);
    int SubIncomingCheck(const _SSipReplaces* replaces);
    bool SubRespondRefer(unsigned long hSip, unsigned long hSession, StatusCode status);
    bool SubNotify(unsigned long hSip, unsigned long hSession, StatusCode status);

    // Takes the parties of a new outgoing call (an empty from URI is this side's own URI),
    // creates the stack's call between them and makes the to URI the first target tried.
    // False, with the error number set and the call cleared, when the stack refuses.
    bool CreateOutgoingCall(const char* fromUri, const char* fromName, const char* toUri,
                            const char* toName);

    // The request that was to cancel or end the call failed with result: the error number
    // is set, the call cleared and its end reported as failed. 0, the operation's result.
    int EndRequestFailed(int result);

    // Media: prepares the channel unless it is open and a stream is free.
    int PrepareMedia();
    // Sends an offer (INVITE, re-INVITE) built from the media template.
    int SendInvite(const char* uri, const _SSipHost* host, const _SSipPairList* extra,
                   const _SSipReplaces* replaces, bool withCredentials);
    int SendReInvite(bool hold);
    void PrepareAnswer(bool holdAddress);
    int SendAnswer(const _SSipMediaList& list, bool withContact);
    // The 2xx to an INVITE without an offer: our offer from the media template.
    int SendOfferInAnswer();
    // Encodes a media list into body (of capacity 6000) and finishes the text.
    int EncodeSdp(const _SSipMediaList& list, char* body, unsigned long* length);
    // The local RTP port of the media channel (the template's port without a channel).
    unsigned short LocalRtpPort();
    // The next hop of an INVITE to uri: true and host when through a server.
    bool ChooseServerRoute(const char* uri, bool redirect, _SSipHost* host) const;

    // Pair links.
    void MakeSingle();
    void PairWith(CKuvCall_Der* older);
    // The older call of a pair becomes CALL_HELD after the newer one ended.
    void RestoreFirstCallHeld();

    // Event handling helpers.
    void ArmCredentials(const _SSipResponseData& response);
    // The REFER on this held call failed: the held call stays held and the consultation
    // call is resumed; the resume reports the failed transfer.
    void TransferFailedOnHeldCall();
    bool Negotiated() const { return m_nPayloadType >= 0; }
    void EndTransferDialling();
    void StartRedirect();
    void ResumeFailed();
    void HoldFailed();

    CKuvSip_Der* m_pOwnerDer;
    CPeerLabel m_peer;
    int m_nState = CALL_IDLE;
    unsigned long m_hSip = 0;
    unsigned long m_hSession = 0;
    int m_nRefCount = 0;
    int m_nReserved = 0;
    std::string m_strReferToUri;
    std::string m_strReferToName;
    char m_szRemoteAddress[128] = {};
    unsigned short m_uRemotePort = 0;
    int m_nPayloadType = -1;
    // The payload type of the peer's telephone events; -1 when it has none.
    int m_nTelephoneEventPayload = -1;
    // The peer's ptime in ms; 0 when it gave none.
    int m_nPeerPtime = 0;
    _SSipMediaList m_negotiated{};
    unsigned int m_uLocalStreamIndex = 0;
    // The stream of the negotiated list that this side accepts; the others are refused.
    int m_nAnswerStream = -1;
    bool m_bPeerHold = false;
    SCallParty m_to{};
    SCallParty m_from{};
    CKuvCall_Der* m_pFirstCall = nullptr;
    CKuvCall_Der* m_pSecondCall = nullptr;
    _SSipDialogId m_dialogId{};
    char m_szReferHeaderName[65] = {};
    char m_szReferHeaderValue[129] = {};
    char m_szRedirectTarget[256] = {};
    // Targets already tried for this call: the first INVITE's and each redirect's.
    std::vector<std::string> m_triedTargets;
    bool m_bReferRefused = false;
    // The INVITE was sent again with credentials once; a further end does not resend it.
    bool m_bAuthResent = false;
    // This side answered the peer's resume re-INVITE; its connect ends the peer's hold.
    bool m_bResumeAnswered = false;
    // The peer's INVITE carried no offer: our answer carries the offer and the peer's answer
    // comes with its ACK.
    bool m_bOfferInAnswer = false;
    // The INVITE went to a configured server (proxy or redirect server), the only next hop
    // whose challenge our credentials answer.
    bool m_bViaServer = false;
    CRegistrationCredentials m_credentials;
};
