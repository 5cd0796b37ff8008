// Requests and their answers: HttpAddRequestHeadersA, HttpSendRequestA,
// InternetOpenUrlA, HttpQueryInfoA, InternetQueryDataAvailable, InternetReadFile.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <string_view>

#include "handle_lookup.h"
#include "inet/wininet.h"

using inet::detail::Fail;
using inet::detail::HandleKind;
using inet::detail::HandleTable;
using inet::detail::HeaderLine;
using inet::detail::InternetObject;
using inet::detail::LookUp;

namespace {

// The DWORD form of -1, 0xffffffff, by which callers mark zero-terminated text.
constexpr DWORD kZeroTerminated = static_cast<DWORD>(-1);

// A given length is an upper bound: the view ends at the first zero byte if one comes earlier.
// Null headers give an empty view, which parses to no lines.
std::string_view HeaderText(LPCSTR headers, DWORD length) {
    if (headers == nullptr) return {};
    if (length == kZeroTerminated) return std::string_view(headers);
    return std::string_view(headers, ::strnlen(headers, length));
}

// Writes the port only when it is set and differs from the scheme's default. A secure request with
// port 8443 and object "/a" ends in ":8443/a"; with port 443 or 0 it ends in just the host and
// "/a". Port 443 without the secure flag is written out, since the default is then 80.
std::string UrlOf(const InternetObject& request) {
    const char* scheme = request.secure ? "https://" : "http://";
    const INTERNET_PORT standard =
        request.secure ? INTERNET_DEFAULT_HTTPS_PORT : INTERNET_DEFAULT_HTTP_PORT;
    std::string url = scheme + request.host;
    if (request.port != 0 && request.port != standard) url += ":" + std::to_string(request.port);
    return url + request.object;
}

// Carries out the request of `object` (locked by the caller) and keeps the answer.
BOOL Perform(InternetObject& object, const std::string& url,
             const std::vector<HeaderLine>& extraHeaders, std::string body, bool hasBody) {
    inet::detail::TransferRequest request;
    request.method = object.method;
    request.url = url;
    request.httpVersion = object.version;
    request.headers = object.headers;
    // Extra headers join this copy only; the object's own list is unchanged and serves again if
    // the request is sent once more.
    request.headers.insert(request.headers.end(), extraHeaders.begin(), extraHeaders.end());
    request.body = std::move(body);
    request.hasBody = hasBody;
    request.followRedirects = (object.flags & INTERNET_FLAG_NO_AUTO_REDIRECT) == 0;
    request.agent = object.agent;
    request.proxy = object.proxy;
    request.limits = object.limits;
    // The previous answer is dropped before the transfer starts. If sending again fails, the query
    // and read functions then report a wrong state and do not serve the old body.
    object.answered = false;
    object.answer = {};
    object.readOffset = 0;
    const DWORD error = inet::detail::PerformTransfer(request, object.answer);
    if (error != ERROR_SUCCESS) {
        // Discards whatever the transfer stored before it failed.
        object.answer = {};
        return Fail(error, FALSE);
    }
    object.answered = true;
    return TRUE;
}

bool HasName(const std::vector<HeaderLine>& headers, const std::string& name) {
    return std::any_of(headers.begin(), headers.end(), [&](const HeaderLine& header) {
        return inet::detail::SameHeaderName(header.name, name);
    });
}

// Reading an answer needs one (the object is locked by the caller).
BOOL NotAnswered() {
    // Also reached after a failed send, because Perform leaves answered false then.
    return Fail(ERROR_INTERNET_INCORRECT_HANDLE_STATE, FALSE);
}

// The two lengths reported differ by the terminating zero. For "OK", a missing or short buffer
// gets 3, the size to allocate, while success gives 2, the length of the text.
BOOL CopyText(const std::string& text, LPVOID buffer, DWORD* bufferLength) {
    if (bufferLength == nullptr) return Fail(ERROR_INVALID_PARAMETER, FALSE);
    if (buffer == nullptr || *bufferLength < text.size() + 1) {
        *bufferLength = static_cast<DWORD>(text.size() + 1);
        return Fail(ERROR_INSUFFICIENT_BUFFER, FALSE);
    }
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    *bufferLength = static_cast<DWORD>(text.size());
    return TRUE;
}

bool IsHttpUrl(std::string_view url) {
    auto startsWith = [&](std::string_view scheme) {
        return url.size() >= scheme.size() &&
               std::equal(scheme.begin(), scheme.end(), url.begin(), [](char a, char b) {
                   return a == std::tolower(static_cast<unsigned char>(b));
               });
    };
    return startsWith("http://") || startsWith("https://");
}

}  // namespace

BOOL HttpAddRequestHeadersA(HINTERNET request, LPCSTR headers, DWORD headersLength,
                            DWORD modifiers) {
    auto object = LookUp(request, HandleKind::Request);
    if (!object) return FALSE;
    if (headers == nullptr) return Fail(ERROR_INVALID_PARAMETER, FALSE);
    auto lines = inet::detail::ParseHeaderLines(HeaderText(headers, headersLength));
    // Text without a header line is an error here, whereas HttpSendRequestA takes it as no extra
    // headers.
    if (!lines || lines->empty()) return Fail(ERROR_HTTP_INVALID_HEADER, FALSE);
    std::lock_guard guard(object->lock);
    auto& current = object->headers;
    if ((modifiers & HTTP_ADDREQ_FLAG_ADD_IF_NEW) != 0) {
        // Every line is checked before the first is added, so a name already present leaves the
        // request's headers as they were.
        for (const HeaderLine& line : *lines) {
            if (HasName(current, line.name)) return Fail(ERROR_HTTP_HEADER_ALREADY_EXISTS, FALSE);
        }
    }
    for (HeaderLine& line : *lines) {
        if ((modifiers & HTTP_ADDREQ_FLAG_REPLACE) != 0) {
            // Removes all headers of that name, whatever their case. Lines are handled in order,
            // so if one call replaces the same name twice, the later line wins. Without a match
            // the line is simply added.
            std::erase_if(current, [&](const HeaderLine& header) {
                return inet::detail::SameHeaderName(header.name, line.name);
            });
            if (line.value.empty()) continue;  // replacing with nothing removes
        }
        current.push_back(std::move(line));
    }
    return TRUE;
}

BOOL HttpSendRequestA(HINTERNET request, LPCSTR headers, DWORD headersLength, LPVOID optional,
                      DWORD optionalLength) {
    auto object = LookUp(request, HandleKind::Request);
    if (!object) return FALSE;
    auto extra = inet::detail::ParseHeaderLines(HeaderText(headers, headersLength));
    if (!extra) return Fail(ERROR_HTTP_INVALID_HEADER, FALSE);
    if (optional == nullptr && optionalLength != 0) return Fail(ERROR_INVALID_PARAMETER, FALSE);
    std::string body;
    // Copied by length, so the body may contain zero bytes.
    if (optional != nullptr) body.assign(static_cast<const char*>(optional), optionalLength);
    // Held through the whole exchange: other calls that lock this handle's object wait until the
    // answer is in or the transfer has failed.
    std::lock_guard guard(object->lock);
    // A POST without data still counts as having a body, an empty one; other methods have one only
    // when the caller passes a pointer.
    const bool hasBody = optional != nullptr || object->method == "POST";
    return Perform(*object, UrlOf(*object), *extra, std::move(body), hasBody);
}

HINTERNET InternetOpenUrlA(HINTERNET internet, LPCSTR url, LPCSTR headers, DWORD headersLength,
                           DWORD flags, DWORD_PTR context) {
    auto parent = LookUp(internet, HandleKind::Internet);
    if (!parent) return nullptr;
    if (url == nullptr) return Fail(ERROR_INVALID_PARAMETER, nullptr);
    const std::string target(url);
    if (!IsHttpUrl(target)) return Fail(ERROR_INTERNET_UNRECOGNIZED_SCHEME, nullptr);
    // Accepts 0x21 to 0x7e. Bytes from 0x80 up fail whether char is signed or not: they are either
    // negative or too large.
    if (!std::all_of(target.begin(), target.end(), [](char c) { return c > 0x20 && c < 0x7f; })) {
        return Fail(ERROR_INTERNET_INVALID_URL, nullptr);
    }
    auto extra = inet::detail::ParseHeaderLines(HeaderText(headers, headersLength));
    if (!extra) return Fail(ERROR_HTTP_INVALID_HEADER, nullptr);
    std::shared_ptr<InternetObject> request;
    {
        // The parent is locked only while its settings are copied, so the transfer does not hold
        // up other users of the Internet handle.
        std::lock_guard guard(parent->lock);
        request = inet::detail::MakeChild(*parent, HandleKind::Request);
    }
    request->method = "GET";
    request->version = "HTTP/1.1";
    request->flags = flags;
    // Perform expects a locked object. The guard is declared after the pointer, so it unlocks the
    // mutex before an early return can free the object.
    std::lock_guard guard(request->lock);
    // The request enters the table only after success; on failure no handle exists, and the error
    // set by Perform stands.
    if (!Perform(*request, target, *extra, std::string(), false)) return nullptr;
    return HandleTable::Instance().Add(request);
}

BOOL HttpQueryInfoA(HINTERNET request, DWORD infoLevel, LPVOID buffer, DWORD* bufferLength,
                    DWORD* index) {
    auto object = LookUp(request, HandleKind::Request);
    if (!object) return FALSE;
    std::lock_guard guard(object->lock);
    if (!object->answered) return NotAnswered();
    // The low 16 bits select the item and the high bits carry flags. 0x20000013 is thus level 19,
    // the status code, asked for as a number; any other high bit is refused below.
    const DWORD level = infoLevel & 0xffff;
    const bool asNumber = (infoLevel & HTTP_QUERY_FLAG_NUMBER) != 0;
    if ((infoLevel & 0xffff0000) & ~static_cast<DWORD>(HTTP_QUERY_FLAG_NUMBER)) {
        return Fail(ERROR_INVALID_PARAMETER, FALSE);
    }
    if (level == HTTP_QUERY_STATUS_CODE && asNumber) {
        if (bufferLength == nullptr) return Fail(ERROR_INVALID_PARAMETER, FALSE);
        if (buffer == nullptr || *bufferLength < sizeof(DWORD)) {
            *bufferLength = sizeof(DWORD);
            return Fail(ERROR_INSUFFICIENT_BUFFER, FALSE);
        }
        // Copied bytewise, since the caller's buffer need not be aligned for a DWORD.
        std::memcpy(buffer, &object->answer.status, sizeof(DWORD));
        *bufferLength = sizeof(DWORD);
        return TRUE;
    }
    if (asNumber) return Fail(ERROR_HTTP_INVALID_HEADER, FALSE);  // no number in a status text
    if (level == HTTP_QUERY_STATUS_CODE) {
        return CopyText(std::to_string(object->answer.status), buffer, bufferLength);
    }
    if (level == HTTP_QUERY_STATUS_TEXT) {
        return CopyText(object->answer.statusText, buffer, bufferLength);
    }
    return Fail(ERROR_HTTP_HEADER_NOT_FOUND, FALSE);
}

BOOL InternetQueryDataAvailable(HINTERNET file, DWORD* bytesAvailable, DWORD flags,
                                DWORD_PTR context) {
    auto object = LookUp(file, HandleKind::Request);
    if (!object) return FALSE;
    if (bytesAvailable == nullptr) return Fail(ERROR_INVALID_PARAMETER, FALSE);
    std::lock_guard guard(object->lock);
    if (!object->answered) return NotAnswered();
    *bytesAvailable = static_cast<DWORD>(object->answer.body.size() - object->readOffset);
    return TRUE;
}

BOOL InternetReadFile(HINTERNET file, LPVOID buffer, DWORD bytesToRead, DWORD* bytesRead) {
    auto object = LookUp(file, HandleKind::Request);
    if (!object) return FALSE;
    if (bytesRead == nullptr || (buffer == nullptr && bytesToRead != 0)) {
        return Fail(ERROR_INVALID_PARAMETER, FALSE);
    }
    std::lock_guard guard(object->lock);
    if (!object->answered) return NotAnswered();
    const std::string& body = object->answer.body;
    // The offset never passes the body's size, because each read is capped here, so the
    // subtraction cannot wrap. With a body of 10 bytes and an offset of 8, a request for 4 gets 2,
    // and the next one gets 0, which marks the end.
    const std::size_t count = std::min<std::size_t>(bytesToRead, body.size() - object->readOffset);
    // The buffer may be null when no bytes were asked for, so memcpy is skipped then.
    if (count != 0) std::memcpy(buffer, body.data() + object->readOffset, count);
    object->readOffset += count;
    *bytesRead = static_cast<DWORD>(count);
    return TRUE;
}
