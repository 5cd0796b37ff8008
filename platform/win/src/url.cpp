// Splitting absolute URLs into service type, server, object and port.

#include "win/url.h"

#include <array>

namespace win {
namespace {

struct KnownScheme {
    std::string_view name;
    DWORD service;
    INTERNET_PORT defaultPort;
};

constexpr std::array<KnownScheme, 14> kKnownSchemes = {{
    {"ftp", AFX_INET_SERVICE_FTP, 21},
    {"gopher", AFX_INET_SERVICE_GOPHER, 70},
    {"http", AFX_INET_SERVICE_HTTP, 80},
    {"https", AFX_INET_SERVICE_HTTPS, 443},
    {"file", AFX_INET_SERVICE_FILE, 0},
    {"afs", AFX_INET_SERVICE_AFS, 0},
    {"mailto", AFX_INET_SERVICE_MAILTO, 0},
    {"mid", AFX_INET_SERVICE_MID, 0},
    {"cid", AFX_INET_SERVICE_CID, 0},
    {"news", AFX_INET_SERVICE_NEWS, 119},
    {"nntp", AFX_INET_SERVICE_NNTP, 119},
    {"prospero", AFX_INET_SERVICE_PROSPERO, 1525},
    {"telnet", AFX_INET_SERVICE_TELNET, 23},
    {"wais", AFX_INET_SERVICE_WAIS, 210},
}};

bool IsAlpha(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}
char Lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (Lower(a[i]) != Lower(b[i])) return false;
    }
    return true;
}

const KnownScheme* FindScheme(std::string_view scheme) {
    for (const KnownScheme& known : kKnownSchemes) {
        if (EqualsNoCase(known.name, scheme)) return &known;
    }
    return nullptr;
}

// The scheme's length when the text starts with "scheme:", else 0.
std::size_t SchemeLength(std::string_view url) {
    if (url.empty() || !IsAlpha(url[0])) return 0;
    for (std::size_t i = 1; i < url.size(); ++i) {
        const char c = url[i];
        if (c == ':') return i;
        if (!IsAlpha(c) && !IsDigit(c) && c != '+' && c != '-' && c != '.') return 0;
    }
    return 0;
}

// Five digits at most keep the value within 99999, so it can't overflow before the range test;
// "65536" fails there and "000080" fails on length. The port is written only on success.
bool ParsePort(std::string_view digits, INTERNET_PORT& port) {
    if (digits.size() > 5) return false;
    unsigned value = 0;
    for (char c : digits) {
        if (!IsDigit(c)) return false;
        value = value * 10 + static_cast<unsigned>(c - '0');
    }
    if (value > 65535) return false;
    port = static_cast<INTERNET_PORT>(value);
    return true;
}

}  // namespace

// `out` is reset first, but on FALSE it may still carry what was parsed before the failure: a
// "mailto:" URL without "//" fails with its service type already set.
BOOL ParseUrl(std::string_view url, ParsedUrl& out) {
    out = ParsedUrl{};
    while (!url.empty() && (url.front() == ' ' || url.front() == '\t')) url.remove_prefix(1);

    const std::size_t schemeLen = SchemeLength(url);
    if (schemeLen == 0) return FALSE;
    // An unknown scheme isn't an error; the service type and port keep the defaults of ParsedUrl.
    const KnownScheme* known = FindScheme(url.substr(0, schemeLen));
    if (known != nullptr) {
        out.serviceType = known->service;
        out.port = known->defaultPort;
    }
    std::string_view rest = url.substr(schemeLen + 1);
    if (rest.substr(0, 2) != "//") return FALSE;
    rest.remove_prefix(2);

    // The authority ends at the first of these characters, so "u@host:81/a?b" splits into
    // "u@host:81" and "/a?b".
    const std::size_t authorityEnd = rest.find_first_of("/?#");
    std::string_view authority = rest.substr(0, authorityEnd);
    const std::string_view object =
        authorityEnd == std::string_view::npos ? std::string_view{} : rest.substr(authorityEnd);

    // Drops user information up to the last '@', which leaves "host:81" from "u@host:81". This
    // comes before the colon search, since user information may hold a colon too.
    const std::size_t at = authority.rfind('@');
    if (at != std::string_view::npos) authority.remove_prefix(at + 1);

    std::string_view host = authority;
    std::size_t portColon = std::string_view::npos;
    // Colons inside brackets belong to the host: in "[a::b]:81" the bracket closes at 5, the port
    // colon is at 6, and the host keeps its brackets.
    if (!authority.empty() && authority.front() == '[') {
        const std::size_t close = authority.find(']');
        if (close == std::string_view::npos) return FALSE;
        if (close + 1 < authority.size()) {
            if (authority[close + 1] != ':') return FALSE;
            portColon = close + 1;
        }
    } else {
        portColon = authority.rfind(':');
    }
    if (portColon != std::string_view::npos) {
        host = authority.substr(0, portColon);
        const std::string_view digits = authority.substr(portColon + 1);
        // A colon with nothing after it keeps the scheme's default port.
        if (!digits.empty() && !ParsePort(digits, out.port)) return FALSE;
    }

    out.server.assign(host);
    out.object = object.empty() ? std::string("/") : std::string(object);
    return TRUE;
}

}  // namespace win
