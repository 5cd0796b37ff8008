// Parsing and building command URLs.

#include "command_url.h"

#include <cstdio>
#include <cstring>

#include "afx/afxinet.h"

namespace kuv::coop {
namespace {

constexpr std::string_view kLineEnd = "\r\n";

bool Filled(const char* text) {
    return text != nullptr && text[0] != '\0';
}

// Keeps a piece that is a parameter ("key=value") and cannot break a line.
void AppendPiece(std::string& text, std::string_view piece) {
    if (piece.find('=') == std::string_view::npos) return;
    if (piece.find_first_of("\r\n") != std::string_view::npos) return;
    text.append(piece);
    text.append(kLineEnd);
}

std::string StartUrl(const char* verb) {
    std::string url(kCommandUrlPrefix);
    AppendQueryParam(url, "cmd", verb);
    return url;
}

}  // namespace

std::string CommandTextFromUrl(const char* url) {
    std::string text = "[KUV]";
    text.append(kLineEnd);

    DWORD serviceType = 0;
    CString server;
    CString object;
    INTERNET_PORT port = 0;
    // AfxParseURL must split the URL and find a scheme it does not know, which is how "kuv" passes
    // while "http" does not. strcmp makes the host case-sensitive, so "KUV.CMD" gives only the
    // header.
    if (!AfxParseURL(url, serviceType, server, object, port) ||
        serviceType != AFX_INET_SERVICE_UNK || std::strcmp(server, kCommandServer) != 0) {
        return text;
    }
    // Views the characters of object without copying them, so object must stay unchanged while
    // rest is in use.
    std::string_view rest(object.GetString(), static_cast<std::size_t>(object.GetLength()));
    // Cuts at each '?'. For "/?cmd=Display?target=hist" the loop sees "/", which has no '=' and is
    // dropped, then "cmd=Display"; "target=hist" has no '?' after it and is left for the call
    // below the loop.
    for (std::size_t mark = rest.find('?'); mark != std::string_view::npos; mark = rest.find('?')) {
        AppendPiece(text, rest.substr(0, mark));
        rest.remove_prefix(mark + 1);
    }
    AppendPiece(text, rest);
    return text;
}

void AppendQueryParam(std::string& url, const char* key, const char* value) {
    if (!Filled(key)) return;
    url.push_back('?');
    url.append(key);
    url.push_back('=');
    if (value != nullptr) url.append(value);
}

// An empty passwd is allowed and still written as "?passwd=", while a missing id or autoLogon
// gives an empty URL, which the exports take as nothing to send.
std::string RegisterUserUrl(const char* id, const char* passwd, const char* autoLogon) {
    if (!Filled(id) || !Filled(autoLogon)) return {};
    std::string url = StartUrl("Regist");
    AppendQueryParam(url, "id", id);
    AppendQueryParam(url, "passwd", passwd);
    AppendQueryParam(url, "auto", autoLogon);
    return url;
}

std::string UnregisterUserUrl() {
    return StartUrl("Unregist");
}

std::string SendCallUrl(const char* name, const char* uri) {
    if (!Filled(name) || !Filled(uri)) return {};
    std::string url = StartUrl("SendCall");
    AppendQueryParam(url, "name", name);
    AppendQueryParam(url, "uri", uri);
    return url;
}

std::string SendImUrl(const char* name, const char* uri, const char* message) {
    if (!Filled(name) || !Filled(uri) || !Filled(message)) return {};
    std::string url = StartUrl("SendIm");
    AppendQueryParam(url, "name", name);
    AppendQueryParam(url, "uri", uri);
    AppendQueryParam(url, "message", message);
    return url;
}

std::string SendVoiceUrl(const char* name, const char* uri) {
    if (!Filled(name) || !Filled(uri)) return {};
    std::string url = StartUrl("SendVoice");
    AppendQueryParam(url, "name", name);
    AppendQueryParam(url, "uri", uri);
    return url;
}

std::string SetPresenceUrl(int no, const char* text) {
    if (!Filled(text)) return {};
    // Room for the longest 32-bit value, "-2147483648", which takes 11 characters and the zero.
    char number[16];
    std::snprintf(number, sizeof number, "%d", no);
    std::string url = StartUrl("Presence");
    AppendQueryParam(url, "no", number);
    return url;
}

std::string DisplayUrl(int target) {
    // Numbers without a word of their own keep this one, so 0, 4 or -1 still give a URL, with
    // "target=none".
    const char* word = "none";
    switch (target) {
        case 1:
            word = "addr";
            break;
        case 2:
            word = "hist";
            break;
        case 3:
            word = "dial";
            break;
        case 99:
            word = "setting";
            break;
        default:
            break;
    }
    std::string url = StartUrl("Display");
    AppendQueryParam(url, "target", word);
    return url;
}

}  // namespace kuv::coop
