// SDP text from and to the media list, and edits of the origin and session name.
#include <strings.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "records_in.h"
#include "siplib/siplib.h"
#include "text_copy.h"

// The lines of one description in their original order, without line ends. SdpAnnouncementParse
// stores only lines of at least two characters with '=' in second place, and the setters rely on
// that when they read line[0] without a check.
struct _SSdpAnnouncement {
    std::vector<std::string> lines;
};

namespace {

using siplib::copyCut;

// Any value other than SIP_ADDRESS_IP6 is written as IP4, so a zeroed record needs no address type
// of its own to be encoded.
const char* addressType(int type) {
    return type == SIP_ADDRESS_IP6 ? "IP6" : "IP4";
}

// Accepts only non-empty, printable ASCII without blanks. A blank would add a field to the SDP
// line, and a line break would start a new line. Bytes from 0x7f up are refused, so non-ASCII text
// does not pass.
bool safeWord(const char* s) {
    if (!s || !*s) return false;
    for (; *s; ++s) {
        unsigned char c = static_cast<unsigned char>(*s);
        if (c <= ' ' || c >= 0x7f) return false;
    }
    return true;
}

// Blanks are allowed here, unlike in safeWord. A null pointer passes as well, so a caller that
// needs a text has to test for it first.
bool safeLine(const char* s) {
    for (; s && *s; ++s)
        if (*s == '\r' || *s == '\n' || *s == 0) return false;
    return true;
}

const char* mediaName(int type) {
    switch (type) {
        case SIP_MEDIA_AUDIO:
            return "audio";
        case SIP_MEDIA_VIDEO:
            return "video";
        case SIP_MEDIA_APPLICATION:
            return "application";
        case SIP_MEDIA_TEXT:
            return "text";
        case SIP_MEDIA_MESSAGE:
            return "message";
        default:
            // Also reached for SIP_MEDIA_OTHER: a stream that was parsed with an unlisted media
            // name cannot be encoded again.
            return nullptr;
    }
}

int mediaType(std::string_view name) {
    if (name == "audio") return SIP_MEDIA_AUDIO;
    if (name == "video") return SIP_MEDIA_VIDEO;
    if (name == "application") return SIP_MEDIA_APPLICATION;
    if (name == "text") return SIP_MEDIA_TEXT;
    if (name == "message") return SIP_MEDIA_MESSAGE;
    return SIP_MEDIA_OTHER;
}

// Splits at blanks, with a run of them counting as one. The results point into s and are valid
// only as long as its text is neither changed nor freed.
std::vector<std::string_view> words(std::string_view s) {
    std::vector<std::string_view> out;
    size_t i = 0;
    while (i < s.size()) {
        while (i < s.size() && s[i] == ' ') ++i;
        size_t start = i;
        while (i < s.size() && s[i] != ' ') ++i;
        if (i > start) out.push_back(s.substr(start, i - start));
    }
    return out;
}

// Decimal digits only, at most max: no sign, no blanks, no wrapping.
bool parseNumber(std::string_view text, unsigned long max, unsigned long* value) {
    if (text.empty() || text.size() > 10) return false;
    unsigned long n = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        n = n * 10 + static_cast<unsigned long>(c - '0');
    }
    if (n > max) return false;
    *value = n;
    return true;
}

// The port of an m= line, "port" or "port/count": a port outside 0-65535, negative or not a
// number makes the description unusable.
bool parsePort(std::string_view text, unsigned short* port) {
    size_t slash = text.find('/');
    unsigned long value = 0, count = 0;
    if (!parseNumber(text.substr(0, slash), 65535, &value)) return false;
    // The count must be a number but is not kept: "5004/2" gives port 5004, while "5004/" fails on
    // its empty count.
    if (slash != std::string_view::npos && !parseNumber(text.substr(slash + 1), 65535, &count))
        return false;
    *port = static_cast<unsigned short>(value);
    return true;
}

bool parseConnection(std::string_view value, int* type, char* address) {
    auto w = words(value);
    if (w.size() < 3 || w[0] != "IN") return false;
    if (w[1] == "IP4")
        *type = SIP_ADDRESS_IP4;
    else if (w[1] == "IP6")
        *type = SIP_ADDRESS_IP6;
    else
        return false;
    // What follows a slash, such as a multicast TTL, is dropped. The address itself is not checked
    // for its form.
    std::string addr(w[2].substr(0, w[2].find('/')));
    copyCut(address, SIP_SDP_ADDRESS_TEXT, addr.c_str());
    return true;
}

int directionKind(std::string_view name) {
    if (name == "sendonly") return SIP_ATTR_SENDONLY;
    if (name == "recvonly") return SIP_ATTR_RECVONLY;
    if (name == "sendrecv") return SIP_ATTR_SENDRECV;
    if (name == "inactive") return SIP_ATTR_INACTIVE;
    return -1;
}

void parseAttribute(std::string_view value, _SSipMediaAttribute* a) {
    // Texts and numbers that the attribute does not use thus read as empty and zero.
    std::memset(a, 0, sizeof *a);
    size_t colon = value.find(':');
    std::string name(value.substr(0, colon));
    std::string rest =
        colon == std::string_view::npos ? std::string() : std::string(value.substr(colon + 1));
    int direction = directionKind(name);
    // A direction takes no value. With one, as in "sendonly:x", the line is kept as a generic
    // attribute.
    if (direction >= 0 && rest.empty()) {
        a->eKind = direction;
        return;
    }
    if (name == "rtpmap") {
        // "PT ENC/RATE[/PARAMS]"
        auto w = words(rest);
        // "96 opus/48000/2" gives payload 96, encoding "opus", clock rate 48000 and encoding
        // parameters "2". Payload types go up to 127, and the slash before the rate is required.
        if (w.size() == 2) {
            char* end = nullptr;
            std::string pt(w[0]);
            unsigned long payload = std::strtoul(pt.c_str(), &end, 10);
            std::string codec(w[1]);
            size_t slash = codec.find('/');
            if (end && !*end && payload < 128 && slash != std::string::npos) {
                a->eKind = SIP_ATTR_RTPMAP;
                a->uPayload = static_cast<unsigned short>(payload);
                copyCut(a->szEncoding, sizeof a->szEncoding, codec.substr(0, slash).c_str());
                std::string rate = codec.substr(slash + 1);
                size_t slash2 = rate.find('/');
                if (slash2 != std::string::npos) {
                    copyCut(a->szEncodingParams, sizeof a->szEncodingParams,
                            rate.substr(slash2 + 1).c_str());
                    rate.resize(slash2);
                }
                a->ulClockRate = std::strtoul(rate.c_str(), nullptr, 10);
                return;
            }
        }
    }
    // Malformed rtpmap lines end up here too, so their text is kept as name and value instead of
    // being lost or failing the whole description.
    a->eKind = SIP_ATTR_GENERIC;
    copyCut(a->szName, sizeof a->szName, name.c_str());
    copyCut(a->szValue, sizeof a->szValue, rest.c_str());
}

// Writes one a= line. The checks come before the first append, so a false result leaves out
// unchanged.
bool appendAttribute(const _SSipMediaAttribute& a, std::string* out) {
    switch (a.eKind) {
        case SIP_ATTR_RTPMAP:
            if (!safeWord(a.szEncoding) || (a.szEncodingParams[0] && !safeWord(a.szEncodingParams)))
                return false;
            *out += "a=rtpmap:" + std::to_string(a.uPayload) + " " + a.szEncoding + "/" +
                    std::to_string(a.ulClockRate);
            if (a.szEncodingParams[0]) *out += std::string("/") + a.szEncodingParams;
            break;
        case SIP_ATTR_SENDONLY:
            *out += "a=sendonly";
            break;
        case SIP_ATTR_RECVONLY:
            *out += "a=recvonly";
            break;
        case SIP_ATTR_SENDRECV:
            *out += "a=sendrecv";
            break;
        case SIP_ATTR_INACTIVE:
            *out += "a=inactive";
            break;
        case SIP_ATTR_GENERIC:
            // The name must be a single word, but the value may have blanks, as fmtp values do.
            if (!safeWord(a.szName) || !safeLine(a.szValue)) return false;
            *out += std::string("a=") + a.szName;
            if (a.szValue[0]) *out += std::string(":") + a.szValue;
            break;
        default:
            return false;
    }
    *out += "\r\n";
    return true;
}

}  // namespace

extern "C" int SipEncodeMediaList(const _SSipMediaList* list, char* buffer, unsigned long* length) {
    if (!list) return SIP_ERR_ARGUMENT;
    int streams = list->nStreams;
    // The count comes from the caller, so it is checked before the loops below use it as an array
    // bound.
    if (streams < 0 || streams > SIP_MAX_STREAMS) return SIP_ERR_ARGUMENT;
    const char* origin = list->szAddress[0] ? list->szAddress : nullptr;
    for (int i = 0; !origin && i < streams; ++i)
        if (list->asStream[i].szAddress[0]) origin = list->asStream[i].szAddress;
    if (!origin) origin = "0.0.0.0";
    if (!safeWord(origin) || (list->szAddress[0] && !safeWord(list->szAddress)))
        return SIP_ERR_ARGUMENT;
    int originType = list->szAddress[0] ? list->eAddressType : SIP_ADDRESS_IP4;
    std::string text = "v=0\r\n";
    text += std::string("o=- 1 1 IN ") + addressType(originType) + " " + origin + "\r\n";
    text += "s=-\r\n";
    if (list->szAddress[0])
        text +=
            std::string("c=IN ") + addressType(list->eAddressType) + " " + list->szAddress + "\r\n";
    text += "t=0 0\r\n";
    for (int i = 0; i < streams; ++i) {
        const _SSipMediaStream& s = list->asStream[i];
        const char* media = mediaName(s.eMediaType);
        // nFormats and nAttributes bound the loops below and must be within the arrays first.
        if (!media || s.nFormats < 0 || s.nFormats > SIP_MAX_FORMATS || s.nAttributes < 0 ||
            s.nAttributes > SIP_MAX_ATTRIBUTES)
            return SIP_ERR_ARGUMENT;
        text += std::string("m=") + media + " " + std::to_string(s.uPort) + " " +
                (s.eTransport == SIP_TRANSPORT_RTP_SAVP ? "RTP/SAVP" : "RTP/AVP");
        for (int f = 0; f < s.nFormats; ++f) text += " " + std::to_string(s.auFormat[f]);
        // An m= line needs at least one format, so an empty list is written as format 0.
        if (s.nFormats == 0) text += " 0";
        text += "\r\n";
        if (s.szAddress[0]) {
            if (!safeWord(s.szAddress)) return SIP_ERR_ARGUMENT;
            text += std::string("c=IN ") + addressType(s.eAddressType) + " " + s.szAddress + "\r\n";
        }
        for (int a = 0; a < s.nAttributes; ++a)
            if (!appendAttribute(s.asAttribute[a], &text)) return SIP_ERR_ARGUMENT;
    }
    // The buffer is first touched here; a list that is refused above leaves buffer and length as
    // they were.
    return siplib::writeText(text, buffer, length);
}

extern "C" int SipParseMediaList(_SSipMediaList* list, const _SSipContent* content) {
    if (!list || !content || !content->pBody) return SIP_ERR_ARGUMENT;
    // Cleared first, because the counts are only incremented below. After an error the list may
    // hold the streams read so far, so the result must be checked before it is used.
    std::memset(list, 0, sizeof *list);
    unsigned long size = content->ulLength;
    if (size > siplib::kMaxBodyBytes) size = siplib::kMaxBodyBytes;
    // The text ends at the first null byte or at size, whichever comes first, so pBody needs no
    // terminator within ulLength.
    std::string_view text(content->pBody, strnlen(content->pBody, size));
    int sessionDirection = -1;
    _SSipMediaStream* stream = nullptr;
    bool first = true;
    while (!text.empty()) {
        size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // Without a final newline the last line is the whole rest, and end + 1 would not be a
        // valid length to remove.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.empty()) continue;
        if (line.size() < 2 || line[1] != '=') return SIP_ERR_PARSE;
        char type = line[0];
        std::string_view value = line.substr(2);
        // The first line that is not empty must be v=0. While first is still true after the loop,
        // the text had no lines at all.
        if (first) {
            if (type != 'v' || value != "0") return SIP_ERR_PARSE;
            first = false;
            continue;
        }
        if (type == 'm') {
            auto w = words(value);
            // Media, port and transport are required; the format list may be empty.
            if (w.size() < 3) return SIP_ERR_PARSE;
            unsigned short mediaPort = 0;
            if (!parsePort(w[1], &mediaPort)) return SIP_ERR_PARSE;
            // An answer needs one line for each offered stream: a description with more
            // streams than the record holds cannot be answered from it.
            if (list->nStreams >= SIP_MAX_STREAMS) return SIP_ERR_TOO_LONG;
            // From here on c= and a= lines belong to this stream, until the next m= line.
            stream = &list->asStream[list->nStreams++];
            stream->eMediaType = mediaType(w[0]);
            stream->uPort = mediaPort;
            stream->eTransport = w[2] == "RTP/AVP"    ? SIP_TRANSPORT_RTP_AVP
                                 : w[2] == "RTP/SAVP" ? SIP_TRANSPORT_RTP_SAVP
                                                      : SIP_TRANSPORT_OTHER;
            // Formats that are not numbers are skipped without an error, and those beyond
            // SIP_MAX_FORMATS are dropped.
            for (size_t i = 3; i < w.size() && stream->nFormats < SIP_MAX_FORMATS; ++i) {
                std::string f(w[i]);
                char* endp = nullptr;
                unsigned long pt = std::strtoul(f.c_str(), &endp, 10);
                if (endp && !*endp && pt < 65536)
                    stream->auFormat[stream->nFormats++] = static_cast<unsigned short>(pt);
            }
            continue;
        }
        if (type == 'c') {
            // Before the first m= line the connection belongs to the whole session.
            int* addrType = stream ? &stream->eAddressType : &list->eAddressType;
            char* address = stream ? stream->szAddress : list->szAddress;
            if (!parseConnection(value, addrType, address)) return SIP_ERR_PARSE;
        } else if (type == 'a') {
            _SSipMediaAttribute attribute;
            parseAttribute(value, &attribute);
            if (!stream) {
                // Relies on the values of the SIP_ATTR constants: the four directions must be
                // numbered from SIP_ATTR_SENDONLY up, with RTPMAP and GENERIC below them. The last
                // direction at session level wins; other session attributes are not kept.
                if (attribute.eKind >= SIP_ATTR_SENDONLY) sessionDirection = attribute.eKind;
                continue;
            }
            // Further attributes are dropped without an error, in contrast to surplus streams.
            if (stream->nAttributes < SIP_MAX_ATTRIBUTES)
                stream->asAttribute[stream->nAttributes++] = attribute;
        }
    }
    if (first) return SIP_ERR_PARSE;
    // A direction given for the whole session holds for every stream without its own.
    if (sessionDirection >= 0) {
        for (int i = 0; i < list->nStreams; ++i) {
            _SSipMediaStream& s = list->asStream[i];
            // With a=recvonly for the session and a=sendrecv in the second of two streams, the
            // first stream gets an added RECVONLY and the second keeps its own.
            bool own = false;
            for (int a = 0; a < s.nAttributes; ++a)
                if (s.asAttribute[a].eKind >= SIP_ATTR_SENDONLY) own = true;
            if (!own && s.nAttributes < SIP_MAX_ATTRIBUTES) {
                std::memset(&s.asAttribute[s.nAttributes], 0, sizeof s.asAttribute[0]);
                s.asAttribute[s.nAttributes++].eKind = sessionDirection;
            }
        }
    }
    return 0;
}

extern "C" int SdpAnnouncementParse(_SSdpAnnouncement** announcement, const char* text,
                                    unsigned long length) {
    if (!announcement || !text) return SIP_ERR_ARGUMENT;
    *announcement = nullptr;
    // Refused rather than cut as in SipParseMediaList, since this text is encoded again and a cut
    // one would lose lines.
    if (length > siplib::kMaxBodyBytes) return SIP_ERR_TOO_LONG;
    std::string_view all(text, strnlen(text, length));
    // Owned here until the release at the end, so each early return frees it and leaves
    // *announcement null.
    auto parsed = std::make_unique<_SSdpAnnouncement>();
    bool origin = false;
    while (!all.empty()) {
        size_t end = all.find('\n');
        std::string_view line = all.substr(0, end);
        all.remove_prefix(end == std::string_view::npos ? all.size() : end + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.empty()) continue;
        if (line.size() < 2 || line[1] != '=') return SIP_ERR_PARSE;
        if (parsed->lines.empty() && line != "v=0") return SIP_ERR_PARSE;
        if (line[0] == 'o') {
            // The six fields are user name, session id, version, network type, address type and
            // address. SdpOriginSetUserName replaces the first and keeps the others by position.
            if (words(line.substr(2)).size() != 6) return SIP_ERR_PARSE;
            origin = true;
        }
        parsed->lines.emplace_back(line);
    }
    // The setters need the o= line, one to edit it and the other as the place after which a
    // missing s= line goes.
    if (!origin) return SIP_ERR_PARSE;
    *announcement = parsed.release();
    return 0;
}

extern "C" int SdpOriginSetUserName(_SSdpAnnouncement* announcement, const char* userName) {
    if (!announcement || !safeWord(userName)) return SIP_ERR_ARGUMENT;
    for (std::string& line : announcement->lines) {
        if (line[0] != 'o') continue;
        auto w = words(std::string_view(line).substr(2));
        // The words in w point into line, so the new text is built apart and assigned only after
        // their last use. The session id and version stay the same.
        std::string rebuilt = std::string("o=") + userName;
        for (size_t i = 1; i < w.size(); ++i) rebuilt += " " + std::string(w[i]);
        line = rebuilt;
        return 0;
    }
    return SIP_ERR_PARSE;
}

extern "C" int SdpAnnouncementSetSessionName(_SSdpAnnouncement* announcement,
                                             const char* sessionName) {
    // Blanks are fine in a session name, but an empty one is refused because s= needs a value.
    if (!announcement || !sessionName || !*sessionName || !safeLine(sessionName))
        return SIP_ERR_ARGUMENT;
    auto& lines = announcement->lines;
    for (std::string& line : lines) {
        if (line[0] == 's') {
            line = std::string("s=") + sessionName;
            return 0;
        }
    }
    // No s= line: it follows the origin.
    for (size_t i = 0; i < lines.size(); ++i) {
        if (lines[i][0] == 'o') {
            // The lines v, o, t become v, o, s, t. Inserting moves the later elements, and the
            // loop ends right here.
            lines.insert(lines.begin() + static_cast<long>(i) + 1, std::string("s=") + sessionName);
            return 0;
        }
    }
    return SIP_ERR_PARSE;
}

extern "C" int SdpAnnouncementEncode(const _SSdpAnnouncement* announcement, char* buffer,
                                     unsigned long* length) {
    if (!announcement) return SIP_ERR_ARGUMENT;
    std::string text;
    // Each line gets CRLF, whichever line end the parsed text used; empty lines were already
    // dropped in parsing.
    for (const std::string& line : announcement->lines) text += line + "\r\n";
    return siplib::writeText(text, buffer, length);
}

// Ends the ownership that SdpAnnouncementParse handed to the caller; null is allowed, since
// deleting it does nothing.
extern "C" void SdpAnnouncementFree(_SSdpAnnouncement* announcement) {
    delete announcement;
}
