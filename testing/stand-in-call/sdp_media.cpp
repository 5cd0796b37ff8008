/*
 * Writes and reads the SDP text that describes an audio stream, using siplib's media structures.
 * AudioDescription fills a media list, encodes it, and parses the text again to set the user name
 * in its origin. ParseRemoteAudio goes the other way and picks the first stream usable with format
 * 0 or 8. A failure in siplib shows as an empty text or a default RemoteAudio.
 */
#include "sdp_media.h"

#include <cstring>

#include "siplib/siplib.h"

namespace kuv_e2e {
namespace {

_SSipMediaAttribute Rtpmap(unsigned short payload, const char* encoding) {
    _SSipMediaAttribute a{};
    a.eKind = SIP_ATTR_RTPMAP;
    a.uPayload = payload;
    // The structure starts zeroed and its last byte is left alone, so a name that is too long is
    // cut but still terminated.
    std::strncpy(a.szEncoding, encoding, sizeof a.szEncoding - 1);
    a.ulClockRate = 8000;
    return a;
}

}  // namespace

std::string AudioDescription(const std::string& address, unsigned short port) {
    _SSipMediaList list{};
    list.eAddressType = SIP_ADDRESS_IP4;
    std::strncpy(list.szAddress, address.c_str(), sizeof list.szAddress - 1);
    list.nStreams = 1;
    _SSipMediaStream& audio = list.asStream[0];
    audio.eMediaType = SIP_MEDIA_AUDIO;
    audio.uPort = port;
    audio.eTransport = SIP_TRANSPORT_RTP_AVP;
    audio.nFormats = 2;
    audio.auFormat[0] = 0;
    audio.auFormat[1] = 8;
    // The count starts at 0 and serves as the next free index, so an entry and its count cannot
    // drift apart.
    audio.asAttribute[audio.nAttributes++] = Rtpmap(0, "PCMU");
    audio.asAttribute[audio.nAttributes++] = Rtpmap(8, "PCMA");
    _SSipMediaAttribute& ptime = audio.asAttribute[audio.nAttributes++];
    ptime.eKind = SIP_ATTR_GENERIC;
    std::strcpy(ptime.szName, "ptime");
    std::strcpy(ptime.szValue, "20");
    audio.asAttribute[audio.nAttributes++].eKind = SIP_ATTR_SENDRECV;

    char text[2048];
    unsigned long length = sizeof text;
    if (SipEncodeMediaList(&list, text, &length) != 0) return {};
    _SSdpAnnouncement* announcement = nullptr;
    if (SdpAnnouncementParse(&announcement, text, length) != 0) return {};
    std::string result;
    // The length goes in as the room available and comes out as the size of the text, so it must
    // be set again before the second encoding.
    length = sizeof text;
    if (SdpOriginSetUserName(announcement, "kuv") == 0 &&
        SdpAnnouncementEncode(announcement, text, &length) == 0)
        result.assign(text, length);
    // Reached whether or not the encoding worked, so the announcement is released in both cases.
    SdpAnnouncementFree(announcement);
    return result;
}

RemoteAudio ParseRemoteAudio(const std::string& sdp) {
    RemoteAudio remote;
    _SSipContent content{const_cast<char*>("application/sdp"), sdp.size(),
                         const_cast<char*>(sdp.data())};
    _SSipMediaList list{};
    if (SipParseMediaList(&list, &content) != 0) return remote;
    for (int i = 0; i < list.nStreams; ++i) {
        const _SSipMediaStream& s = list.asStream[i];
        // In SDP a port of 0 marks a stream that is refused or switched off.
        if (s.eMediaType != SIP_MEDIA_AUDIO || s.uPort == 0) continue;
        // The other side's order decides: formats 18, 8, 0 give 8. The loop needs a payloadType
        // that is negative to begin with.
        for (int f = 0; f < s.nFormats && remote.payloadType < 0; ++f)
            if (s.auFormat[f] == 0 || s.auFormat[f] == 8) remote.payloadType = s.auFormat[f];
        if (remote.payloadType < 0) continue;
        // An address given for the stream itself takes precedence over the one for the whole
        // session.
        remote.address = s.szAddress[0] ? s.szAddress : list.szAddress;
        remote.port = s.uPort;
        return remote;
    }
    return {};
}

}  // namespace kuv_e2e
