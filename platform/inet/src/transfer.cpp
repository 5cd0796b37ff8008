/*
 * Runs one HTTP exchange over libcurl and turns its outcome into a WinINet error code.
 * PerformTransfer fixes the origin and the deadline, then loops over hops: PerformHop sets up a
 * fresh curl handle for each, and curl hands the answer to OnHeader and OnBody, which write
 * through a shared Receiver into the caller's TransferAnswer. Curl's own redirect following is
 * off, so the target URL comes back to the loop, which compares origins before it goes on. An HTTP
 * error status counts as success here; only a failed setup, a failed transfer or an expired
 * deadline gives an error code.
 */
#include "transfer.h"

#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>

#include "inet/wininet.h"

namespace inet::detail {
namespace {

using Clock = std::chrono::steady_clock;

// Redirects followed, not requests sent: with 10, up to 11 requests go out, and a redirect in the
// 11th answer is returned to the caller as it is.
constexpr int kMaxRedirects = 10;

// Must run before any other curl call. call_once makes threads that arrive together wait until the
// one global initialisation is done.
void InitCurlOnce() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct EasyDeleter {
    void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
using Easy = std::unique_ptr<CURL, EasyDeleter>;

struct HeaderListDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

// A curl header list that owns its nodes.
class HeaderList {
public:
    // On failure curl leaves the old list untouched, and list_ still owns it. On success the
    // returned head is usually the pointer already held, so it is released first; a plain
    // reset(grown) would free the very list it is given.
    bool Append(const std::string& line) {
        curl_slist* grown = curl_slist_append(list_.get(), line.c_str());
        if (grown == nullptr) return false;
        list_.release();
        list_.reset(grown);
        return true;
    }
    curl_slist* get() const { return list_.get(); }

private:
    std::unique_ptr<curl_slist, HeaderListDeleter> list_;
};

// Collects one answer: the status line's text and the body within the cap.
struct Receiver {
    TransferAnswer* answer = nullptr;
    // The body never grows beyond this, so the subtraction in OnBody cannot wrap below zero.
    std::size_t cap = 0;
    // Tells a stop made by OnBody from curl's other write errors, which carry the same CURLcode.
    bool overCap = false;
};

// Takes a chunk whole or not at all. With a cap of 1048576 and 1048570 bytes held, a chunk of 6
// fits exactly and one of 7 is refused.
std::size_t OnBody(char* data, std::size_t size, std::size_t count, void* user) {
    auto* receiver = static_cast<Receiver*>(user);
    const std::size_t bytes = size * count;
    if (bytes > receiver->cap - receiver->answer->body.size()) {
        receiver->overCap = true;
        return 0;  // curl ends the transfer with a write error
    }
    receiver->answer->body.append(data, bytes);
    return bytes;
}

// Curl calls this once for each header line, and the data has no terminating zero, hence the view
// with an explicit length. Lines other than status lines pass through unused.
std::size_t OnHeader(char* data, std::size_t size, std::size_t count, void* user) {
    auto* receiver = static_cast<Receiver*>(user);
    const std::string_view line(data, size * count);
    if (line.starts_with("HTTP/")) {
        // "HTTP/1.1 404 Not Found\r\n": a new answer begins (after 100 Continue too).
        receiver->answer->statusText.clear();
        receiver->answer->body.clear();
        // The text starts after the second space: in "HTTP/1.1 404 Not Found" the spaces are at 8
        // and 12, so it begins at 13. "HTTP/1.1 200" has no second space and leaves statusText
        // empty.
        std::size_t space = line.find(' ');
        if (space != std::string_view::npos) space = line.find(' ', space + 1);
        if (space != std::string_view::npos) {
            std::string_view text = line.substr(space + 1);
            while (!text.empty() && (text.back() == '\r' || text.back() == '\n')) {
                text.remove_suffix(1);
            }
            receiver->answer->statusText.assign(text);
        }
    }
    // Any other count would make curl abort the transfer.
    return size * count;
}

// overCap is looked at first because curl reports the stop in OnBody as a write error, which would
// otherwise fall to the default and become ERROR_INTERNET_INTERNAL_ERROR.
DWORD ErrorOf(CURLcode code, bool overCap) {
    if (overCap) return ERROR_FILE_TOO_LARGE;
    switch (code) {
        case CURLE_OK:
            return ERROR_SUCCESS;
        case CURLE_OPERATION_TIMEDOUT:
            return ERROR_INTERNET_TIMEOUT;
        case CURLE_FILESIZE_EXCEEDED:
            return ERROR_FILE_TOO_LARGE;
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_RESOLVE_PROXY:
            return ERROR_INTERNET_NAME_NOT_RESOLVED;
        case CURLE_COULDNT_CONNECT:
            return ERROR_INTERNET_CANNOT_CONNECT;
        case CURLE_URL_MALFORMAT:
            return ERROR_INTERNET_INVALID_URL;
        case CURLE_UNSUPPORTED_PROTOCOL:
            return ERROR_INTERNET_UNRECOGNIZED_SCHEME;
        case CURLE_OUT_OF_MEMORY:
            return ERROR_NOT_ENOUGH_MEMORY;
        case CURLE_WEIRD_SERVER_REPLY:
        case CURLE_BAD_CONTENT_ENCODING:
        case CURLE_HTTP2:
        case CURLE_HTTP3:
            return ERROR_HTTP_INVALID_SERVER_RESPONSE;
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CERTPROBLEM:
        case CURLE_SSL_CIPHER:
        case CURLE_SSL_CACERT_BADFILE:
            return ERROR_INTERNET_SECURITY_CHANNEL_ERROR;
        case CURLE_GOT_NOTHING:
        case CURLE_SEND_ERROR:
        case CURLE_RECV_ERROR:
            return ERROR_INTERNET_CONNECTION_RESET;
        case CURLE_PARTIAL_FILE:
            return ERROR_INTERNET_CONNECTION_ABORTED;
        default:
            return ERROR_INTERNET_INTERNAL_ERROR;
    }
}

// Scheme, host and port of an absolute URL, or nothing.
struct Origin {
    std::string scheme;
    std::string host;
    std::string port;
    bool operator==(const Origin&) const = default;
};

std::optional<Origin> OriginOf(const std::string& url) {
    std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> parts(curl_url(), &curl_url_cleanup);
    if (!parts || curl_url_set(parts.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) {
        return std::nullopt;
    }
    Origin origin;
    const std::pair<CURLUPart, std::string*> wanted[] = {{CURLUPART_SCHEME, &origin.scheme},
                                                         {CURLUPART_HOST, &origin.host},
                                                         {CURLUPART_PORT, &origin.port}};
    for (const auto& [part, out] : wanted) {
        char* text = nullptr;
        if (curl_url_get(parts.get(), part, &text, CURLU_DEFAULT_PORT) != CURLUE_OK) {
            return std::nullopt;
        }
        // Curl allocated the text, so it is copied out and then freed with curl_free.
        out->assign(text);
        curl_free(text);
    }
    // Host names do not depend on case, but Origin compares its strings exactly.
    std::transform(origin.host.begin(), origin.host.end(), origin.host.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return origin;
}

bool HasHeader(const std::vector<HeaderLine>& headers, std::string_view name) {
    return std::any_of(headers.begin(), headers.end(),
                       [&](const HeaderLine& h) { return SameHeaderName(h.name, name); });
}

// One hop of the exchange.
struct Hop {
    std::string url;
    std::string method;
    bool withBody = false;
};

// Setting CURLOPT_PROXY, as the two later branches do, stops curl from taking a proxy from the
// environment. The bypass list may use ';', which curl does not know as a separator, so "a;b" is
// passed on as "a,b".
bool SetProxy(CURL* easy, const ProxyChoice& proxy) {
    switch (proxy.accessType) {
        case INTERNET_OPEN_TYPE_PRECONFIG:
            return true;  // curl reads http_proxy, https_proxy, all_proxy and no_proxy
        case INTERNET_OPEN_TYPE_PROXY: {
            std::string bypass = proxy.bypass;
            std::replace(bypass.begin(), bypass.end(), ';', ',');
            return curl_easy_setopt(easy, CURLOPT_PROXY, proxy.proxy.c_str()) == CURLE_OK &&
                   curl_easy_setopt(easy, CURLOPT_NOPROXY, bypass.c_str()) == CURLE_OK;
        }
        default:
            return curl_easy_setopt(easy, CURLOPT_PROXY, "") == CURLE_OK;
    }
}

// Everything but a plain GET or a HEAD is set up as a POST, and CUSTOMREQUEST then changes only
// the method word: a PUT is sent like a POST that says PUT. A HEAD goes out without a body even if
// the hop has one.
bool SetMethod(CURL* easy, const Hop& hop, const std::string& body) {
    if (hop.method == "GET" && !hop.withBody) {
        return curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L) == CURLE_OK;
    }
    if (hop.method == "HEAD") return curl_easy_setopt(easy, CURLOPT_NOBODY, 1L) == CURLE_OK;
    const std::string& sent = hop.withBody ? body : std::string();
    // The size has to be set before COPYPOSTFIELDS, which copies that many bytes; without it curl
    // would stop at the first zero byte. The copy is needed because sent may be a temporary that
    // is gone before the transfer starts.
    bool ok = curl_easy_setopt(easy, CURLOPT_POST, 1L) == CURLE_OK &&
              curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE,
                               static_cast<curl_off_t>(sent.size())) == CURLE_OK &&
              curl_easy_setopt(easy, CURLOPT_COPYPOSTFIELDS, sent.c_str()) == CURLE_OK;
    if (ok && hop.method != "POST") {
        ok = curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, hop.method.c_str()) == CURLE_OK;
    }
    return ok;
}

// A name followed by a bare colon tells curl to leave out the header it would add by itself.
bool BuildHeaders(const TransferRequest& request, const Hop& hop, HeaderList& list) {
    for (const HeaderLine& header : request.headers) {
        if (!list.Append(header.name + ": " + header.value)) return false;
    }
    // Only what the caller gave: no Expect: 100-continue, no default Accept or
    // form Content-Type of curl's.
    if (!list.Append("Expect:")) return false;
    if (!HasHeader(request.headers, "Accept") && !list.Append("Accept:")) return false;
    if (hop.method != "GET" && !HasHeader(request.headers, "Content-Type") &&
        !list.Append("Content-Type:")) {
        return false;
    }
    return true;
}

// Rounds up, since curl's low-speed time is in whole seconds: 1000 gives 1 and 1500 gives 2. The
// minimum of 1 matters because 0 would switch the check off.
long Seconds(DWORD milliseconds) {
    return std::max(1L, static_cast<long>((milliseconds + 999) / 1000));
}

// Sends one hop; on a redirect status `redirect` gets the target URL.
DWORD PerformHop(const TransferRequest& request, const Hop& hop, DWORD totalMs,
                 TransferAnswer& answer, std::string& redirect) {
    Easy easy(curl_easy_init());
    if (!easy) return ERROR_NOT_ENOUGH_MEMORY;
    CURL* e = easy.get();
    // Curl keeps only a pointer to this list, so it has to live until curl_easy_perform has
    // returned.
    HeaderList headers;
    Receiver receiver{&answer, request.limits.maxResponseBytes};
    const long version =
        request.httpVersion == "HTTP/1.0" ? CURL_HTTP_VERSION_1_0 : CURL_HTTP_VERSION_1_1;
    // The chain stops at the first option that fails, and nothing is sent then. The low-speed pair
    // acts as the receive time-out: less than 1 byte per second for that long ends the transfer.
    // MAXFILESIZE refuses an answer whose announced length is too large, while OnBody counts the
    // bytes that really arrive.
    bool ok =
        curl_easy_setopt(e, CURLOPT_URL, hop.url.c_str()) == CURLE_OK &&
        curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https") == CURLE_OK &&
        curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L) == CURLE_OK &&
        curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L) == CURLE_OK &&
        curl_easy_setopt(e, CURLOPT_HTTP_VERSION, version) == CURLE_OK &&
        curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS,
                         static_cast<long>(request.limits.connectTimeoutMs)) == CURLE_OK &&
        curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, static_cast<long>(totalMs)) == CURLE_OK &&
        curl_easy_setopt(e, CURLOPT_LOW_SPEED_LIMIT, 1L) == CURLE_OK &&
        curl_easy_setopt(e, CURLOPT_LOW_SPEED_TIME, Seconds(request.limits.receiveTimeoutMs)) ==
            CURLE_OK &&
        curl_easy_setopt(e, CURLOPT_MAXFILESIZE_LARGE,
                         static_cast<curl_off_t>(request.limits.maxResponseBytes)) == CURLE_OK &&
        curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, OnBody) == CURLE_OK &&
        curl_easy_setopt(e, CURLOPT_WRITEDATA, &receiver) == CURLE_OK &&
        curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, OnHeader) == CURLE_OK &&
        curl_easy_setopt(e, CURLOPT_HEADERDATA, &receiver) == CURLE_OK &&
        SetProxy(e, request.proxy) && SetMethod(e, hop, request.body) &&
        BuildHeaders(request, hop, headers) &&
        curl_easy_setopt(e, CURLOPT_HTTPHEADER, headers.get()) == CURLE_OK;
    if (ok && !request.agent.empty()) {
        ok = curl_easy_setopt(e, CURLOPT_USERAGENT, request.agent.c_str()) == CURLE_OK;
    }
    if (!ok) return ERROR_INTERNET_INTERNAL_ERROR;

    // Drops what an earlier hop left behind. The receiver points at this same object, and its cap
    // is counted from an empty body.
    answer = TransferAnswer{};
    const CURLcode code = curl_easy_perform(e);
    if (code != CURLE_OK) return ErrorOf(code, receiver.overCap);
    long status = 0;
    curl_easy_getinfo(e, CURLINFO_RESPONSE_CODE, &status);
    answer.status = static_cast<DWORD>(status);
    char* location = nullptr;
    redirect.clear();
    // Curl makes a relative Location absolute here. The string belongs to the handle, so it is
    // copied before easy is destroyed.
    if (curl_easy_getinfo(e, CURLINFO_REDIRECT_URL, &location) == CURLE_OK && location) {
        redirect = location;
    }
    return ERROR_SUCCESS;
}

// Other 3xx statuses, such as 304, are final answers.
bool IsRedirect(DWORD status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

}  // namespace

DWORD PerformTransfer(const TransferRequest& request, TransferAnswer& answer) {
    InitCurlOnce();
    const auto origin = OriginOf(request.url);
    if (!origin) return ERROR_INTERNET_INVALID_URL;
    // One budget for all hops: with 120000 ms, a first hop of 50000 leaves 70000 for the next.
    const auto deadline = Clock::now() + std::chrono::milliseconds(request.limits.totalTimeoutMs);
    Hop hop{request.url, request.method, request.hasBody};
    for (int hops = 0;; ++hops) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        // Also keeps 0 from reaching CURLOPT_TIMEOUT_MS, where it would mean no limit.
        if (left.count() <= 0) return ERROR_INTERNET_TIMEOUT;
        std::string redirect;
        const DWORD error =
            PerformHop(request, hop, static_cast<DWORD>(left.count()), answer, redirect);
        if (error != ERROR_SUCCESS) return error;
        // A redirect elsewhere, one too many, or one not wanted is the answer.
        if (!request.followRedirects || !IsRedirect(answer.status) || redirect.empty() ||
            hops >= kMaxRedirects || OriginOf(redirect) != origin) {
            return ERROR_SUCCESS;
        }
        // 303 turns any method but HEAD into a GET without a body; 301 and 302 do so only for
        // POST. A PUT answered with 302, and anything answered with 307 or 308, is repeated with
        // its method and body.
        const bool toGet = answer.status == 303 ||
                           ((answer.status == 301 || answer.status == 302) && hop.method == "POST");
        hop.url = redirect;
        if (toGet && hop.method != "HEAD") {
            hop.method = "GET";
            hop.withBody = false;
        }
    }
}

}  // namespace inet::detail
