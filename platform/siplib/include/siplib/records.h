// Records of the SIP stack: host and property records, the five callback records, the
// callback table and the constants that go with them.
#pragma once

#include "siplib/headers.h"

// Methods, as bits of the allowed-methods mask of _SSipProperty. Bits 14 and 16 are not
// methods: they say where the stack advertises the allowed methods (Allow header).
enum {
    SIP_MASK_INVITE = 0x00001,
    SIP_MASK_ACK = 0x00002,
    SIP_MASK_CANCEL = 0x00004,
    SIP_MASK_BYE = 0x00008,
    SIP_MASK_OPTIONS = 0x00010,
    SIP_MASK_NOTIFY = 0x00020,
    SIP_MASK_INFO = 0x00040,
    SIP_MASK_UPDATE = 0x00080,
    SIP_MASK_REFER = 0x00100,
    SIP_MASK_SUBSCRIBE = 0x00200,
    SIP_MASK_PRACK = 0x00400,
    SIP_MASK_PUBLISH = 0x00800,
    SIP_MASK_REGISTER = 0x01000,
    SIP_MASK_MESSAGE = 0x02000,
    SIP_ALLOW_IN_REQUESTS = 0x04000,   // Allow in our INVITE, re-INVITE and REFER
    SIP_ALLOW_IN_RESPONSES = 0x10000,  // Allow in our 2xx to INVITE and OPTIONS, and in 405
    SIP_MASK_UNKNOWN = 0,
};

// Session kinds given to SipCreateCall and reported in responses, announces and ends.
enum {
    SIP_SESSION_CALL = 0,
    SIP_SESSION_REGISTRATION = 1,
    SIP_SESSION_MESSAGE = 3,
    // A response to a NOTIFY that ended the implicit subscription of a REFER.
    SIP_SESSION_SUBSCRIPTION = 4,
};

// Reason codes of an announce: a failure that the stack detected itself.
enum {
    SIP_ANNOUNCE_RESOLVE_FAILED = 3,     // the next hop could not be resolved
    SIP_ANNOUNCE_TIMEOUT = 10,           // no response before the transaction timer ran out
    SIP_ANNOUNCE_TRANSPORT_FAILED = 11,  // the request could not be sent
    SIP_ANNOUNCE_NO_ACK = 12,            // our 2xx to an INVITE was never acknowledged
    SIP_ANNOUNCE_UNANSWERED = 13,        // the caller never answered a received request
    SIP_ANNOUNCE_DIALOG_ENDED = 0x8000,  // an in-dialog request failed: the stack ends the dialog
};

// Results of a disconnect (the end of a session).
enum {
    SIP_END_NORMAL = 0,     // ended by BYE, from either side
    SIP_END_REJECTED = 1,   // an INVITE was answered >= 300 (uStatusCode tells which)
    SIP_END_CANCELLED = 2,  // the peer cancelled its INVITE
    SIP_END_FAILED = 3,     // a failure announced before
};

// Failure codes of the functions (0 is success).
enum {
    SIP_ERR_ARGUMENT = 0x5101,  // a missing or malformed argument
    SIP_ERR_NOT_INITIALIZED = 0x5102,
    SIP_ERR_ALREADY = 0x5103,  // already initialised or listening
    SIP_ERR_LISTEN = 0x5104,   // the address or a port cannot be bound
    SIP_ERR_HANDLE = 0x5105,   // no such call or session
    SIP_ERR_STATE = 0x5106,    // the call or session is not in a state for this request
    SIP_ERR_SEND = 0x5107,     // the request or response could not be built or sent
    SIP_ERR_NO_MEMORY = 0x5108,
    SIP_ERR_TOO_LONG = 0x5109,   // an output buffer is too small
    SIP_ERR_PARSE = 0x510A,      // a text could not be parsed
    SIP_ERR_NOT_FOUND = 0x510B,  // SipFindReplaces: no such dialog
};

// A next hop: host text (an address or a name) and its ports. UDP is used unless the request
// URI asks for ";transport=tcp".
struct _SSipHost {
    const char* pszHost;
    unsigned short uUdpPort;
    unsigned short uTcpPort;
    unsigned short uTlsPort;  // 0: TLS is not offered
};

// Stack properties, read and written before SipInitialize.
struct _SSipProperty {
    unsigned long ulT1;              // ms, default 500
    unsigned long ulT2;              // ms, default 4000
    unsigned long ulT4;              // ms, default 5000
    unsigned long ulAllowedMethods;  // SIP_MASK_* bits and SIP_ALLOW_* flags
};

// A received request.
enum { SIP_MAX_URI_TEXT = 512, SIP_MAX_REASON_TEXT = 128 };
struct _SSipRequestData {
    unsigned long hSip;
    unsigned long hSession;
    int eMethod;                          // SIP_MASK_*
    char szRequestUri[SIP_MAX_URI_TEXT];  // cut to fit
    _SSipHeaderSet sHeaderSet;
    _SSipContent sBody;
    unsigned long ulCSeq;
};

// A received response to one of our requests.
struct _SSipResponseData {
    unsigned long hSip;
    unsigned long hSession;
    int eSessionKind;
    unsigned int uStatusCode;
    char szReason[SIP_MAX_REASON_TEXT];  // cut to fit
    _SSipHeaderSet sHeaderSet;
    _SSipContent sBody;
    int eMethod;  // the method of the request answered
};

// A failure detected by the stack.
struct _SSipAnnounceData {
    unsigned long hSip;
    unsigned long hSession;
    int eSessionKind;
    unsigned long ulReason;    // SIP_ANNOUNCE_*
    int eMethod;               // the request concerned
    unsigned int uStatusCode;  // the status the stack gave the transaction (408, 503, ...)
};

// The end of an INVITE or re-INVITE transaction: the dialog is (still) confirmed.
struct _SSipConnectData {
    unsigned long hSip;
    unsigned long hSession;
    int eSessionKind;
    int eResult;  // 0 when the transaction succeeded, else its final status
    unsigned int uStatusCode;
};

// The end of a session.
struct _SSipDisconnectData {
    unsigned long hSip;
    unsigned long hSession;
    int eSessionKind;
    int eResult;               // SIP_END_*
    unsigned int uStatusCode;  // the final status of a rejected INVITE, else 0
};

// The callback table: 34 slots in this order. Each callback runs on the stack's thread and
// gets a record that is valid only during the call. Empty slots are skipped. The reserved
// slots are never called.
typedef void (*SipRequestCallback)(const _SSipRequestData*);
typedef void (*SipResponseCallback)(const _SSipResponseData*);
typedef void (*SipAnnounceCallback)(const _SSipAnnounceData*);
typedef void (*SipConnectCallback)(const _SSipConnectData*);
typedef void (*SipDisconnectCallback)(const _SSipDisconnectData*);
typedef void (*SipReservedCallback)(const void*);

struct _SSipCallbackTable {
    SipRequestCallback pfnIncoming;          // 0: a new INVITE
    SipReservedCallback pfnReserved1;        // 1
    SipResponseCallback pfnProv;             // 2: 1xx to our INVITE or re-INVITE
    SipResponseCallback pfnAccept;           // 3: 2xx to our INVITE or re-INVITE
    SipResponseCallback pfnReject;           // 4: >= 300 to our INVITE or re-INVITE
    SipRequestCallback pfnAck;               // 5: ACK of our 2xx
    SipResponseCallback pfnRespondBye;       // 6: response to our BYE
    SipRequestCallback pfnHangup;            // 7: BYE (answered 200 by the stack)
    SipRequestCallback pfnCancel;            // 8: CANCEL (answered 200 and 487 by the stack)
    SipAnnounceCallback pfnAnnounce;         // 9: a failure the stack detected
    SipConnectCallback pfnConnect;           // 10: an INVITE transaction ended in a dialog
    SipDisconnectCallback pfnDisconnect;     // 11: a session ended
    SipRequestCallback pfnReInvite;          // 12: re-INVITE
    SipResponseCallback pfnRespondRegister;  // 13: response to our REGISTER
    SipReservedCallback pfnReserved14;       // 14
    SipReservedCallback pfnReserved15;       // 15
    SipRequestCallback pfnOptions;           // 16: in-dialog OPTIONS (answered 200 by the stack)
    SipReservedCallback pfnReserved17;       // 17
    SipReservedCallback pfnReserved18;       // 18
    SipReservedCallback pfnReserved19;       // 19
    SipRequestCallback pfnMessage;           // 20: MESSAGE
    SipResponseCallback pfnRespondMessage;   // 21: response to our MESSAGE
    SipReservedCallback pfnReserved22;       // 22
    SipReservedCallback pfnReserved23;       // 23
    SipRequestCallback pfnNotify;            // 24: NOTIFY (answered 200 by the stack)
    SipReservedCallback pfnReserved25;       // 25
    SipResponseCallback pfnRespondNotify;    // 26: response to our NOTIFY
    SipRequestCallback pfnRefer;             // 27: REFER
    SipResponseCallback pfnRespondRefer;     // 28: response to our REFER
    SipReservedCallback pfnReserved29;       // 29
    SipReservedCallback pfnReserved30;       // 30
    SipReservedCallback pfnReserved31;       // 31
    SipReservedCallback pfnReserved32;       // 32
    SipReservedCallback pfnReserved33;       // 33
};

// The identity of a dialog, as encoded into a Replaces value.
struct _SSipDialogId {
    char szCallId[65];
    char szCallIdHost[129];
    char szToTag[65];    // the tag of the To header of the dialog's INVITE (the callee's)
    char szFromTag[65];  // the tag of its From header (the caller's)
};

// One queued event: a deep copy of a callback record made by a caller that handles the
// stack's events later on a thread of its own. The stack itself never uses it.
struct _SSipCallbackControl {
    unsigned int uCode;
    int eKind;  // 1 request, 2 response, 3 announce, 4 connect, 5 disconnect, 0 none
    _SSipRequestData* pRequest;
    _SSipResponseData* pResponse;
    _SSipAnnounceData* pAnnounce;
    _SSipConnectData* pConnect;
    _SSipDisconnectData* pDisconnect;
};
