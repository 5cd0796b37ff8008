// Event codes of the queued stack events, and the registration states that share their range.
#pragma once

enum {
    SIPCB_INCOMING = 1025,
    SIPCB_PROV = 1026,
    SIPCB_ACCEPT = 1027,
    SIPCB_REJECT = 1028,
    SIPCB_RESPOND_BYE = 1029,
    SIPCB_CONNECT = 1030,
    SIPCB_DISCONNECT = 1031,
    SIPCB_REINVITE = 1032,
    SIPCB_REFER = 1033,
    SIPCB_NOTIFY = 1034,
    SIPCB_RESPOND_NOTIFY = 1035,
    SIPCB_ACK = 1036,
    SIPCB_ANNOUNCE = 1037,
    SIPCB_RESPOND_REFER = 1038,
    SIPCB_HANGUP = 1039,
    SIPCB_CANCEL = 1040,
    SIPCB_OPTIONS = 1041,
    SIPCB_RESPOND_REGISTER = 1045,
    SIPCB_MESSAGE = 1046,
    SIPCB_RESPOND_MESSAGE = 1047,
};

// Registration states (never queued).
enum {
    SIPREG_REGISTERING = 1042,
    SIPREG_UNREGISTERING = 1043,
    SIPREG_IDLE = 1044,
};

// Data kinds of a queued event.
enum {
    SIPCB_KIND_NONE = 0,
    SIPCB_KIND_REQUEST = 1,
    SIPCB_KIND_RESPONSE = 2,
    SIPCB_KIND_ANNOUNCE = 3,
    SIPCB_KIND_CONNECT = 4,
    SIPCB_KIND_DISCONNECT = 5,
};
