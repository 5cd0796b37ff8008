#include "config_file.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Longest piece of a line taken at once; the rest of a longer line is a line of its own.
constexpr std::size_t kLineChunk = 511;
constexpr std::size_t kNumberText = 256;

_SSipConfig g_config;

void CopyText(char* dest, std::size_t capacity, const char* src, std::size_t length) {
    if (capacity == 0) return;
    if (length > capacity - 1) length = capacity - 1;
    std::memcpy(dest, src, length);
    dest[length] = '\0';
}

// Reads the next line piece into line (at most kLineChunk characters and its LF), with CR LF
// taken as LF. False at the end of the file.
bool ReadLinePiece(std::FILE* file, char* line) {
    std::size_t length = 0;
    while (length < kLineChunk) {
        int c = std::fgetc(file);
        if (c == EOF) break;
        if (c == '\r') {
            int next = std::fgetc(file);
            if (next == '\n') {
                c = '\n';
            } else if (next != EOF) {
                std::ungetc(next, file);
            }
        }
        line[length++] = static_cast<char>(c);
        if (c == '\n') break;
    }
    line[length] = '\0';
    return length > 0;
}

bool IsSeparator(char c) {
    return c == '=' || c == '\n';
}

// The next token of text at *cursor: runs of "=" and LF separate tokens.
bool NextToken(const char** cursor, const char** start, std::size_t* length) {
    const char* p = *cursor;
    while (*p != '\0' && IsSeparator(*p)) ++p;
    if (*p == '\0') return false;
    const char* begin = p;
    while (*p != '\0' && !IsSeparator(*p)) ++p;
    *start = begin;
    *length = static_cast<std::size_t>(p - begin);
    *cursor = p;
    return true;
}

// The decimal integer at the start of text: leading blanks and a sign allowed, ends at the
// first other character, 0 without digits. Values beyond int are held at its limits.
int LeadingNumber(const char* text) {
    errno = 0;
    long value = std::strtol(text, nullptr, 10);
    if (value > INT_MAX) return INT_MAX;
    if (value < INT_MIN) return INT_MIN;
    return static_cast<int>(value);
}

// Reads key as a number into *value; leaves it when the key is missing or empty.
bool ReadNumber(const char* path, const char* key, int* value) {
    char text[kNumberText];
    if (ReadConfigValue(path, key, text, sizeof text) != 1 || text[0] == '\0') return false;
    *value = LeadingNumber(text);
    return true;
}

void ReadFlagOne(const char* path, const char* key, unsigned char* flag) {
    int number = 0;
    *flag = (ReadNumber(path, key, &number) && number == 1) ? 1 : 0;
}

// A port number; fallback when the key is missing or empty.
unsigned short ReadPort(const char* path, const char* key, int fallback) {
    int number = fallback;
    ReadNumber(path, key, &number);
    return static_cast<unsigned short>(number);
}

// The whole-number settings with their defaults.
struct SNumberSetting {
    const char* key;
    int _SSipConfig::*field;
    int fallback;
};
constexpr SNumberSetting kNumberSettings[] = {
    {"MaxCallNum", &_SSipConfig::nMaxCallNum, 128},
    {"frameNum", &_SSipConfig::nFrameNum, 20},
    {"MaxRTPNum", &_SSipConfig::nMaxRtpNum, 1},
    {"transport", &_SSipConfig::nTransport, 0},
    {"SndExpires", &_SSipConfig::nSndExpires, 3600},
    {"MsgExpires", &_SSipConfig::nMsgExpires, 600},
    {"session_expires", &_SSipConfig::nSessionExpires, 1800},
    {"minSE", &_SSipConfig::nMinSE, 360},
    {"T1Timer", &_SSipConfig::nT1Timer, 500},
    {"T2Timer", &_SSipConfig::nT2Timer, 4000},
    {"SessionVersion", &_SSipConfig::nSessionVersion, 0},
    {"dtmf", &_SSipConfig::nDtmf, 1},
    {"hold", &_SSipConfig::nHold, 1},
};

// The on/off settings: on only when the value is 1.
struct SFlagSetting {
    const char* key;
    unsigned char _SSipConfig::*field;
};
constexpr SFlagSetting kFlagSettings[] = {
    {"Qop", &_SSipConfig::bQop},
    {"UserInfo", &_SSipConfig::bUserInfo},
    {"ReinviteAudioPort", &_SSipConfig::bReinviteAudioPort},
    {"ReinviteSDP", &_SSipConfig::bReinviteSdp},
};

bool IsPlainDecimal(const char* text) {
    const char* p = text;
    if (*p == '+' || *p == '-') ++p;
    if (*p == '\0') return false;
    for (; *p != '\0'; ++p) {
        if (!std::isdigit(static_cast<unsigned char>(*p))) return false;
    }
    return true;
}

// A server: empty stays empty, a literal stays as written, a name becomes its address.
bool ResolveIfSet(char* server) {
    if (server[0] == '\0') return true;
    return ResolveConfigServer(server, SIP_CONFIG_SERVER_TEXT);
}

// The registrar, presence and redirect servers default to the resolved proxy.
bool ResolveOrCopyProxy(char* server) {
    if (server[0] == '\0') {
        CopyText(server, SIP_CONFIG_SERVER_TEXT, g_config.szProxyServer,
                 std::strlen(g_config.szProxyServer));
        return true;
    }
    return ResolveConfigServer(server, SIP_CONFIG_SERVER_TEXT);
}

}  // namespace

int ReadConfigValue(const char* path, const char* key, char* dest, std::size_t capacity) {
    if (dest != nullptr && capacity > 0) dest[0] = '\0';
    if (path == nullptr || key == nullptr || dest == nullptr || capacity == 0) return 0;
    std::FILE* file = std::fopen(path, "r");
    if (file == nullptr) return 0;
    char line[kLineChunk + 1];
    int found = 0;
    while (ReadLinePiece(file, line)) {
        char first = line[0];
        if (first == '#' || first == '\n' || first == '\r' || first == ' ' || first == '\t') {
            continue;
        }
        const char* cursor = line;
        const char* token = nullptr;
        std::size_t length = 0;
        if (!NextToken(&cursor, &token, &length)) continue;
        if (length != std::strlen(key) || std::strncmp(token, key, length) != 0) continue;
        if (!NextToken(&cursor, &token, &length)) continue;  // a key without a value
        CopyText(dest, capacity, token, length);
        found = 1;
        break;
    }
    std::fclose(file);
    return found;
}

bool IsConfigAddressLiteral(const char* text) {
    if (text == nullptr || text[0] == '\0' || IsPlainDecimal(text)) return false;
    for (const char* p = text; *p != '\0'; ++p) {
        in_addr address{};
        if (inet_aton(p, &address) != 0) return true;
    }
    return false;
}

bool ResolveConfigServer(char* server, std::size_t capacity) {
    if (IsConfigAddressLiteral(server)) return true;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* result = nullptr;
    if (getaddrinfo(server, nullptr, &hints, &result) != 0 || result == nullptr) return false;
    const auto* address = reinterpret_cast<const sockaddr_in*>(result->ai_addr);
    const auto* bytes = reinterpret_cast<const unsigned char*>(&address->sin_addr.s_addr);
    char dotted[16];
    std::snprintf(dotted, sizeof dotted, "%d.%d.%d.%d", bytes[0], bytes[1], bytes[2], bytes[3]);
    freeaddrinfo(result);
    CopyText(server, capacity, dotted, std::strlen(dotted));
    return true;
}

int LoadConfigFile(const char* path) {
    _SSipConfig& c = g_config;
    ReadConfigValue(path, "SIPRegServer", c.szRegServer, sizeof c.szRegServer);
    ReadConfigValue(path, "SIPProxyServer", c.szProxyServer, sizeof c.szProxyServer);
    if (!ResolveIfSet(c.szProxyServer)) return -1;
    ReadConfigValue(path, "SIPRedirectServer", c.szRedirectServer, sizeof c.szRedirectServer);
    ReadConfigValue(path, "SIPPresenceServer", c.szPresenceServer, sizeof c.szPresenceServer);
    if (!ResolveOrCopyProxy(c.szRegServer)) return -1;
    if (!ResolveOrCopyProxy(c.szPresenceServer)) return -1;
    if (!ResolveOrCopyProxy(c.szRedirectServer)) return -1;

    for (const SNumberSetting& setting : kNumberSettings) {
        c.*setting.field = setting.fallback;
        ReadNumber(path, setting.key, &(c.*setting.field));
    }
    c.uSipPort = ReadPort(path, "SIPPort", 5060);
    c.uTcpPort = ReadPort(path, "TcpPort", c.uSipPort);
    c.uRtpPort = ReadPort(path, "RTPPort", 5004);
    int tos = 0;
    ReadNumber(path, "TOS", &tos);
    c.uTos = static_cast<unsigned char>(tos);
    ReadConfigValue(path, "SessionOwner", c.szSessionOwner, sizeof c.szSessionOwner);
    ReadConfigValue(path, "SessionName", c.szSessionName, sizeof c.szSessionName);
    char codecs[kNumberText];
    ReadConfigValue(path, "codecList", codecs, sizeof codecs);
    c.bCodecList = std::strcmp(codecs, "8 0") == 0 ? 1 : 0;
    for (const SFlagSetting& setting : kFlagSettings) {
        ReadFlagOne(path, setting.key, &(c.*setting.field));
    }
    return 0;
}

_SSipConfig* GetConfigData() {
    return &g_config;
}
