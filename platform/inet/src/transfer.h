// One HTTP exchange over libcurl: the request sent, the answer received into
// memory within the limits, same-origin redirects followed.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "header_lines.h"
#include "win/types.h"

namespace inet::detail {

// What a handle carries down to the requests made from it.
struct Limits {
    DWORD connectTimeoutMs = 60000;
    DWORD receiveTimeoutMs = 30000;
    DWORD totalTimeoutMs = 120000;
    DWORD maxResponseBytes = 1024 * 1024;
};

struct ProxyChoice {
    DWORD accessType = 0;  // INTERNET_OPEN_TYPE_*
    std::string proxy;     // for INTERNET_OPEN_TYPE_PROXY
    std::string bypass;    // hosts reached directly, separated by ';', ',' or blanks
};

struct TransferRequest {
    std::string method;
    std::string url;  // absolute http or https URL
    std::string httpVersion;
    std::vector<HeaderLine> headers;
    std::string body;
    bool hasBody = false;
    bool followRedirects = true;
    std::string agent;
    ProxyChoice proxy;
    Limits limits;
};

struct TransferAnswer {
    DWORD status = 0;
    std::string statusText;
    std::string body;
};

// ERROR_SUCCESS with the answer, or the error code of the failure.
DWORD PerformTransfer(const TransferRequest& request, TransferAnswer& answer);

}  // namespace inet::detail
