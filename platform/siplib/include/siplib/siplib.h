// The SIP user-agent stack: one per process, with a thread of its own.
//
// Every function may be called from any thread and returns 0 on success or one of the
// SIP_ERR_* codes, synchronously; none waits for a callback. Callbacks come on the stack's
// thread, one at a time, each with a record valid only during the call; after SipCleanup
// returns none comes, and after SipDeleteCall none comes for that call.
//
// Call handles are never reused. A handle carries successive requests with the same Call-ID
// and From tag and a rising CSeq. Sessions: one per INVITE attempt or incoming INVITE of a call
// (a new handle each time), one for the whole life of a registration or message call.
//
// Entry points (all implemented):
//   SipGetProperty SipSetProperty SipInitialize SipStartListen2 SipCleanup SipGetContext
//   SipCreateCall SipDeleteCall SipRegister SipPlaceCall SipMessage
//   SipReInviteCall SipAckCall SipCancelCall SipHangupCall SipRefer SipNotify
//   SipProvCall SipAcceptCall SipRejectCall SipRespondMessage SipRespondRefer
//   SipGetDialogId SipFindReplaces SipEncodeReplaces SipEncodeSipfrag SipParseSipfrag
//   SipEncodeMediaList SipParseMediaList SdpAnnouncementParse SdpOriginSetUserName
//   SdpAnnouncementSetSessionName SdpAnnouncementEncode SdpAnnouncementFree
#pragma once

#include "siplib/headers.h"
#include "siplib/records.h"
#include "siplib/sdp.h"

extern "C" {

// Properties; written before SipInitialize (a later write applies at the next one).
int SipGetProperty(_SSipProperty* property);
int SipSetProperty(const _SSipProperty* property);

// Starts the stack's thread. host: the local address and ports (for the default Contact);
// reserved must be null; context is kept for the caller (SipGetContext).
int SipInitialize(const _SSipHost* host, const void* reserved, const _SSipCallbackTable* callbacks,
                  void* context);
// Listens on address (family 1: IPv4) on UDP and TCP; a port of 0 takes any free port. The
// ports bound are written back.
int SipStartListen2(const char* address, int family, unsigned short* udpPort,
                    unsigned short* tcpPort, int reserved);
// Ends every call (as SipDeleteCall), stops the thread. May be called again.
int SipCleanup(void);
void* SipGetContext(void);

// A new call handle. sessionKind: SIP_SESSION_CALL, _REGISTRATION or _MESSAGE; headers must
// hold From and To (their URIs at least).
int SipCreateCall(unsigned long* hSip, int sessionKind, const _SSipHeaderSet* headers);
// Forgets the handle after tearing down what is live: 480 to an unanswered incoming INVITE,
// CANCEL (or ACK and BYE) for an outgoing one, BYE for a confirmed dialog.
int SipDeleteCall(unsigned long hSip);

// Requests that open a transaction on a handle. host: the next hop, or null to go to the host
// of the request URI. The body's content type is also its Content-Type header.
int SipRegister(unsigned long hSip, const _SSipHost* host, const char* requestUri,
                const _SSipHeaderSet* headers, const _SSipContent* body);
int SipPlaceCall(unsigned long hSip, const _SSipHost* host, const char* requestUri,
                 const _SSipHeaderSet* headers, const _SSipContent* body);
int SipMessage(unsigned long hSip, unsigned long hSession, const _SSipHost* host,
               const char* requestUri, const _SSipHeaderSet* headers, const _SSipContent* body);

// Requests in a session. host: a next hop that overrides the dialog's route, or null.
int SipReInviteCall(unsigned long hSip, unsigned long hSession, const _SSipHost* host,
                    const _SSipHeaderSet* headers, const _SSipContent* body);
// ACK of a 2xx to our INVITE or re-INVITE (the stack never sends it itself); after a final
// response >= 300 the transaction has already acknowledged it and this does nothing.
int SipAckCall(unsigned long hSip, unsigned long hSession, const _SSipHeaderSet* headers,
               const _SSipContent* body);
// CANCEL of our pending INVITE; hSession may be 0 (the current one).
int SipCancelCall(unsigned long hSip, unsigned long hSession, const _SSipHeaderSet* headers,
                  const _SSipContent* body);
int SipHangupCall(unsigned long hSip, unsigned long hSession, const _SSipHost* host,
                  const _SSipHeaderSet* headers, const _SSipContent* body);
// REFER; requestUri null: the dialog's remote target. headers must hold Refer-To.
int SipRefer(unsigned long hSip, unsigned long hSession, const _SSipHost* host,
             const char* requestUri, const _SSipHeaderSet* headers, const _SSipContent* body);
// NOTIFY; Event and Subscription-State come from headers ("refer" and "active" without).
int SipNotify(unsigned long hSip, unsigned long hSession, const _SSipHost* host,
              const _SSipHeaderSet* headers, const _SSipContent* body);

// Responses to the pending received request of a session.
int SipProvCall(unsigned long hSip, unsigned long hSession, unsigned int status, const char* reason,
                const _SSipHeaderSet* headers, const _SSipContent* body);
int SipAcceptCall(unsigned long hSip, unsigned long hSession, unsigned int status,
                  const char* reason, const _SSipHeaderSet* headers, const _SSipContent* body);
int SipRejectCall(unsigned long hSip, unsigned long hSession, unsigned int status,
                  const char* reason, const _SSipHeaderSet* headers, const _SSipContent* body);
int SipRespondMessage(unsigned long hSip, unsigned long hSession, unsigned int status,
                      const char* reason, const _SSipHeaderSet* headers, const _SSipContent* body);
int SipRespondRefer(unsigned long hSip, unsigned long hSession, unsigned int status,
                    const char* reason, const _SSipHeaderSet* headers, const _SSipContent* body);

// The identity of a session's dialog (Call-ID, and the tags of its INVITE's To and From).
int SipGetDialogId(unsigned long hSip, unsigned long hSession, _SSipDialogId* id);
// The live dialog that a received Replaces header names (RFC 3891: its to-tag is our tag).
int SipFindReplaces(const _SSipReplaces* replaces, unsigned long* hSip, unsigned long* hSession);

// Texts. length: the buffer's size on entry, the text's length (without its zero) on return.
int SipEncodeReplaces(const _SSipDialogId* id, char* buffer, unsigned long* length);
int SipEncodeSipfrag(unsigned int status, const char* reason, char* buffer, unsigned long* length);
// A "message/sipfrag" body: its status line. reason may be null.
int SipParseSipfrag(const char* text, unsigned long length, unsigned int* status, char* reason,
                    unsigned long reasonSize);

int SipEncodeMediaList(const _SSipMediaList* list, char* buffer, unsigned long* length);
int SipParseMediaList(_SSipMediaList* list, const _SSipContent* content);
int SdpAnnouncementParse(_SSdpAnnouncement** announcement, const char* text, unsigned long length);
int SdpOriginSetUserName(_SSdpAnnouncement* announcement, const char* userName);
int SdpAnnouncementSetSessionName(_SSdpAnnouncement* announcement, const char* sessionName);
int SdpAnnouncementEncode(const _SSdpAnnouncement* announcement, char* buffer,
                          unsigned long* length);
void SdpAnnouncementFree(_SSdpAnnouncement* announcement);

}  // extern "C"
