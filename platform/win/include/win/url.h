// The URL splitter behind the framework's AfxParseURL: service type, server,
// object and port of an absolute URL "scheme://[user[:password]@]server[:port]object".
//
// The internet schemes listed below are known; any other scheme gives
// AFX_INET_SERVICE_UNK. Nothing is decoded: server and object keep their bytes
// as they stand (percent escapes included); the object is the path with query
// and fragment, "/" when the URL has none.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "win/types.h"

using INTERNET_PORT = std::uint16_t;

#define AFX_INET_SERVICE_FTP 1
#define AFX_INET_SERVICE_GOPHER 2
#define AFX_INET_SERVICE_HTTP 3
#define AFX_INET_SERVICE_FILE 4
#define AFX_INET_SERVICE_AFS 5
#define AFX_INET_SERVICE_MAILTO 6
#define AFX_INET_SERVICE_MID 7
#define AFX_INET_SERVICE_CID 8
#define AFX_INET_SERVICE_NEWS 9
#define AFX_INET_SERVICE_NNTP 10
#define AFX_INET_SERVICE_PROSPERO 11
#define AFX_INET_SERVICE_TELNET 12
#define AFX_INET_SERVICE_WAIS 13
#define AFX_INET_SERVICE_HTTPS 14
#define AFX_INET_SERVICE_UNK 0x1000

#define INTERNET_INVALID_PORT_NUMBER 0

namespace win {

struct ParsedUrl {
    DWORD serviceType = AFX_INET_SERVICE_UNK;
    std::string server;
    std::string object;
    INTERNET_PORT port = INTERNET_INVALID_PORT_NUMBER;
};

// FALSE when the text is no absolute URL of that form (no scheme, no "//", an
// invalid port); out is then left with the service type of the scheme, if any.
BOOL ParseUrl(std::string_view url, ParsedUrl& out);

}  // namespace win
