// Session descriptions: a media list that callers read and write, its SDP text, and the few
// changes a caller makes to the text's origin and session name.
#pragma once

enum {
    SIP_MAX_STREAMS = 4,
    SIP_MAX_FORMATS = 8,
    SIP_MAX_ATTRIBUTES = 16,
    SIP_SDP_ADDRESS_TEXT = 129,
};

enum { SIP_ADDRESS_NONE = 0, SIP_ADDRESS_IP4 = 1, SIP_ADDRESS_IP6 = 2 };
enum {
    SIP_MEDIA_OTHER = 0,
    SIP_MEDIA_AUDIO = 1,
    SIP_MEDIA_VIDEO = 2,
    SIP_MEDIA_APPLICATION = 3,
    SIP_MEDIA_TEXT = 4,
    SIP_MEDIA_MESSAGE = 5,
};
enum { SIP_TRANSPORT_OTHER = 0, SIP_TRANSPORT_RTP_AVP = 1, SIP_TRANSPORT_RTP_SAVP = 2 };
enum {
    SIP_ATTR_GENERIC = 0,  // a=name:value or a=name
    SIP_ATTR_RTPMAP = 1,   // a=rtpmap:payload encoding/clock[/params]
    SIP_ATTR_SENDONLY = 3,
    SIP_ATTR_RECVONLY = 4,
    SIP_ATTR_SENDRECV = 5,
    SIP_ATTR_INACTIVE = 6,
};

struct _SSipMediaAttribute {
    int eKind;
    char szName[17];            // SIP_ATTR_GENERIC
    char szValue[128];          // SIP_ATTR_GENERIC
    unsigned short uPayload;    // SIP_ATTR_RTPMAP
    char szEncoding[32];        // SIP_ATTR_RTPMAP: "PCMU"
    unsigned long ulClockRate;  // SIP_ATTR_RTPMAP: 8000
    char szEncodingParams[16];  // SIP_ATTR_RTPMAP: channels, may be empty
};

struct _SSipMediaStream {
    int eMediaType;
    unsigned short uPort;
    int eTransport;
    int nFormats;
    unsigned short auFormat[SIP_MAX_FORMATS];
    int eAddressType;  // of the stream's own c= line; NONE without one
    char szAddress[SIP_SDP_ADDRESS_TEXT];
    int nAttributes;
    _SSipMediaAttribute asAttribute[SIP_MAX_ATTRIBUTES];
};

struct _SSipMediaList {
    int eAddressType;  // of the session's c= line; NONE without one
    char szAddress[SIP_SDP_ADDRESS_TEXT];
    int nStreams;
    _SSipMediaStream asStream[SIP_MAX_STREAMS];
};

// A parsed SDP text whose origin and session name can be changed and which can be encoded
// again. Made by SdpAnnouncementParse, freed by SdpAnnouncementFree.
struct _SSdpAnnouncement;
