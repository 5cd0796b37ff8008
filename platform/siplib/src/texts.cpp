// Small texts of transfers: Replaces values and "message/sipfrag" bodies.
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "siplib/siplib.h"
#include "text_copy.h"

namespace {

// Builds and reads two short texts for C callers: a Replaces value made from a dialog's
// identifiers, and a status line with its reason. The encoders check their input, assemble a
// std::string and hand it to siplib::writeText, so refused input leaves the caller's buffer and
// length untouched. The parser sets status and reason only after the line has passed its checks.
bool isWordText(const char* s) {
    if (!s) return false;
    for (; *s; ++s) {
        unsigned char c = static_cast<unsigned char>(*s);
        if (c <= ' ' || c >= 0x7f || c == ';' || c == ',' || c == '"' || c == '<' || c == '>')
            return false;
    }
    return true;
}

}  // namespace

extern "C" int SipEncodeReplaces(const _SSipDialogId* id, char* buffer, unsigned long* length) {
    if (!id || !id->szCallId[0] || !id->szToTag[0] || !id->szFromTag[0]) return SIP_ERR_ARGUMENT;
    if (!isWordText(id->szCallId) || !isWordText(id->szToTag) || !isWordText(id->szFromTag) ||
        (id->szCallIdHost[0] && !isWordText(id->szCallIdHost)))
        return SIP_ERR_ARGUMENT;
    std::string text = id->szCallId;
    if (id->szCallIdHost[0]) text += std::string("@") + id->szCallIdHost;
    text += std::string(";to-tag=") + id->szToTag + ";from-tag=" + id->szFromTag;
    return siplib::writeText(text, buffer, length);
}

extern "C" int SipEncodeSipfrag(unsigned int status, const char* reason, char* buffer,
                                unsigned long* length) {
    if (status < 100 || status > 699) return SIP_ERR_ARGUMENT;
    std::string text = "SIP/2.0 " + std::to_string(status) + " ";
    for (const char* s = reason; s && *s; ++s) {
        // A line break in the reason would end the status line early.
        if (*s == '\r' || *s == '\n') return SIP_ERR_ARGUMENT;
        text += *s;
    }
    text += "\r\n";
    return siplib::writeText(text, buffer, length);
}

extern "C" int SipParseSipfrag(const char* text, unsigned long length, unsigned int* status,
                               char* reason, unsigned long reasonSize) {
    if (!text || !status) return SIP_ERR_ARGUMENT;
    // Reading stops at length or at a terminator, whichever comes first.
    std::string line(text, strnlen(text, length));
    size_t end = line.find_first_of("\r\n");
    if (end != std::string::npos) line.resize(end);
    // The prefix takes 8 characters and the code 3; in "SIP/2.0 200 OK" the reason starts at index
    // 12.
    if (line.compare(0, 8, "SIP/2.0 ") != 0 || line.size() < 11) return SIP_ERR_PARSE;
    for (size_t i = 8; i < 11; ++i)
        if (!std::isdigit(static_cast<unsigned char>(line[i]))) return SIP_ERR_PARSE;
    if (line.size() > 11 && line[11] != ' ') return SIP_ERR_PARSE;
    unsigned int code = static_cast<unsigned int>(std::stoul(line.substr(8, 3)));
    if (code < 100) return SIP_ERR_PARSE;
    *status = code;
    if (reason && reasonSize)
        siplib::copyCut(reason, reasonSize, line.size() > 12 ? line.c_str() + 12 : "");
    return 0;
}
