// Opening, configuring and closing handles: InternetOpenA, InternetConnectA,
// HttpOpenRequestA, InternetSetOptionA, InternetQueryOptionA, InternetCloseHandle.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <string_view>

#include "handle_lookup.h"
#include "inet/wininet.h"

using inet::detail::Fail;
using inet::detail::HandleKind;
using inet::detail::HandleTable;
using inet::detail::InternetObject;
using inet::detail::LookUp;

namespace {

// Makes a null argument equal to an empty one, so callers test one case; std::string must not be
// built from null.
std::string Text(LPCSTR text) {
    return text != nullptr ? std::string(text) : std::string();
}

// A host name or IPv4 address, or an IPv6 address (written in brackets in URLs).
bool IsHostName(std::string_view host) {
    if (host.empty() || host.size() > 253) return false;
    // The permitted characters exclude "/", ":", "@" and blanks, which would change the meaning of
    // the URL the host is put into.
    return std::all_of(host.begin(), host.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '_';
    });
}

bool IsIpv6Address(std::string_view host) {
    // The colon tells an address from a host name, which cannot contain one here. 45 is the
    // longest written form: six groups of four digits with their colons take 30 characters, and a
    // dotted IPv4 tail takes 15.
    return host.find(':') != std::string_view::npos && host.size() <= 45 &&
           std::all_of(host.begin(), host.end(), [](char c) {
               return std::isxdigit(static_cast<unsigned char>(c)) || c == ':' || c == '.';
           });
}

// Used for the verb; narrower than the characters allowed in header names.
bool IsToken(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_';
    });
}

// A request target: no blank, control character or byte above 0x7e.
bool IsRequestTarget(std::string_view object) {
    // An empty target would pass, but HttpOpenRequestA puts a slash in front before it asks.
    return std::all_of(object.begin(), object.end(), [](char c) { return c > 0x20 && c < 0x7f; });
}

// The one place that ties option numbers to fields, shared by setting and querying, so an option
// added here works in both. The pointer leads into the object, so it is used only while the caller
// holds the object's lock.
DWORD* OptionField(InternetObject& object, DWORD option) {
    switch (option) {
        case INTERNET_OPTION_CONNECT_TIMEOUT:
            return &object.limits.connectTimeoutMs;
        case INTERNET_OPTION_RECEIVE_TIMEOUT:
            return &object.limits.receiveTimeoutMs;
        case INTERNET_OPTION_TOTAL_TIMEOUT:
            return &object.limits.totalTimeoutMs;
        case INTERNET_OPTION_MAX_RESPONSE_SIZE:
            return &object.limits.maxResponseBytes;
        default:
            return nullptr;
    }
}

// Options apply to handles of every kind, so this lookup leaves out the kind check that LookUp
// makes.
std::shared_ptr<InternetObject> AnyHandle(HINTERNET handle) {
    auto object = HandleTable::Instance().Find(handle);
    if (!object) SetLastError(ERROR_INVALID_HANDLE);
    return object;
}

}  // namespace

HINTERNET InternetOpenA(LPCSTR agent, DWORD accessType, LPCSTR proxy, LPCSTR proxyBypass,
                        DWORD flags) {
    if (accessType != INTERNET_OPEN_TYPE_PRECONFIG && accessType != INTERNET_OPEN_TYPE_DIRECT &&
        accessType != INTERNET_OPEN_TYPE_PROXY) {
        return Fail(ERROR_INVALID_PARAMETER, nullptr);
    }
    // The proxy type needs a proxy; null and empty are refused alike. For the other types the
    // proxy arguments are ignored.
    if (accessType == INTERNET_OPEN_TYPE_PROXY && Text(proxy).empty()) {
        return Fail(ERROR_INVALID_PARAMETER, nullptr);
    }
    auto object = std::make_shared<InternetObject>(HandleKind::Internet);
    object->agent = Text(agent);
    // A line break in the agent could start another header line when the text is sent.
    if (object->agent.find_first_of("\r\n") != std::string::npos) {
        return Fail(ERROR_INVALID_PARAMETER, nullptr);
    }
    object->proxy.accessType = accessType;
    if (accessType == INTERNET_OPEN_TYPE_PROXY) {
        object->proxy.proxy = Text(proxy);
        object->proxy.bypass = Text(proxyBypass);
    }
    return HandleTable::Instance().Add(std::move(object));
}

HINTERNET InternetConnectA(HINTERNET internet, LPCSTR serverName, INTERNET_PORT serverPort,
                           LPCSTR userName, LPCSTR password, DWORD service, DWORD flags,
                           DWORD_PTR context) {
    auto parent = LookUp(internet, HandleKind::Internet);
    if (!parent) return nullptr;
    if (service != INTERNET_SERVICE_HTTP) return Fail(ERROR_INVALID_PARAMETER, nullptr);
    const std::string host = Text(serverName);
    if (!IsHostName(host) && !IsIpv6Address(host)) {
        return Fail(ERROR_INTERNET_INVALID_URL, nullptr);
    }
    // Taken before MakeChild so that an option being set on another thread cannot change the
    // limits while they are copied.
    std::lock_guard guard(parent->lock);
    auto connection = inet::detail::MakeChild(*parent, HandleKind::Connection);
    // Brackets keep the address's colons apart from the port's: "::1" with port 8080 becomes
    // "[::1]:8080" in the URL.
    connection->host = IsIpv6Address(host) ? "[" + host + "]" : host;
    // Port 0 is kept as it is. The scheme is known only once a request is opened, and UrlOf then
    // leaves the port out, which means the scheme's default.
    connection->port = serverPort;
    return HandleTable::Instance().Add(std::move(connection));
}

HINTERNET HttpOpenRequestA(HINTERNET connection, LPCSTR verb, LPCSTR objectName, LPCSTR version,
                           LPCSTR referrer, LPCSTR* acceptTypes, DWORD flags, DWORD_PTR context) {
    auto parent = LookUp(connection, HandleKind::Connection);
    if (!parent) return nullptr;
    // Only a null verb becomes GET; an empty one fails the token check below.
    const std::string method = verb != nullptr ? std::string(verb) : "GET";
    const std::string httpVersion = version != nullptr ? std::string(version) : "HTTP/1.1";
    std::string object = Text(objectName);
    // "a" becomes "/a" and an empty name "/", so that the target can follow the host and port
    // directly.
    if (object.empty() || object.front() != '/') object.insert(0, "/");
    if (!IsToken(method) || (httpVersion != "HTTP/1.1" && httpVersion != "HTTP/1.0")) {
        return Fail(ERROR_INVALID_PARAMETER, nullptr);
    }
    if (!IsRequestTarget(object)) return Fail(ERROR_INTERNET_INVALID_URL, nullptr);

    // The optional headers are assembled as text so that ParseHeaderLines checks and stores them
    // like those added later.
    std::string headers;
    if (!Text(referrer).empty()) headers += "Referer: " + Text(referrer) + "\r\n";
    if (acceptTypes != nullptr && acceptTypes[0] != nullptr) {
        headers += "Accept: ";
        // The array ends with a null pointer. The types "a/b" and "c/d" give "Accept: a/b, c/d";
        // the parser accepts this last line without a CR LF, and an array with no types adds no
        // header.
        for (LPCSTR* type = acceptTypes; *type != nullptr; ++type) {
            headers += (type == acceptTypes ? "" : ", ") + std::string(*type);
        }
    }
    auto parsed = inet::detail::ParseHeaderLines(headers);
    if (!parsed) return Fail(ERROR_HTTP_INVALID_HEADER, nullptr);

    // The arguments are checked before this point, so a refused call neither locks the connection
    // nor creates an object.
    std::lock_guard guard(parent->lock);
    auto request = inet::detail::MakeChild(*parent, HandleKind::Request);
    request->method = method;
    request->object = object;
    request->version = httpVersion;
    request->flags = flags;
    // Security is chosen for each request by its flags, replacing the value MakeChild copied from
    // the connection.
    request->secure = (flags & INTERNET_FLAG_SECURE) != 0;
    request->headers = std::move(*parsed);
    return HandleTable::Instance().Add(std::move(request));
}

// Changes this object only: handles already made from it keep the limits they copied. On a request
// handle, a new value takes effect at the next send, when Perform copies the limits.
BOOL InternetSetOptionA(HINTERNET internet, DWORD option, LPVOID buffer, DWORD bufferLength) {
    auto object = AnyHandle(internet);
    if (!object) return FALSE;
    std::lock_guard guard(object->lock);
    // Looked up before the buffer is examined, so an unknown option is reported as such even with
    // a null buffer.
    DWORD* field = OptionField(*object, option);
    if (field == nullptr) return Fail(ERROR_INTERNET_INVALID_OPTION, FALSE);
    if (buffer == nullptr || bufferLength != sizeof(DWORD)) {
        return Fail(ERROR_INVALID_PARAMETER, FALSE);
    }
    DWORD value = 0;
    // Goes through a local copy, so the buffer needs no alignment and a refused value leaves the
    // field untouched.
    std::memcpy(&value, buffer, sizeof value);
    if (value == 0) return Fail(ERROR_INVALID_PARAMETER, FALSE);  // no unbounded exchange
    *field = value;
    return TRUE;
}

BOOL InternetQueryOptionA(HINTERNET internet, DWORD option, LPVOID buffer, DWORD* bufferLength) {
    auto object = AnyHandle(internet);
    if (!object) return FALSE;
    std::lock_guard guard(object->lock);
    DWORD* field = OptionField(*object, option);
    if (field == nullptr) return Fail(ERROR_INTERNET_INVALID_OPTION, FALSE);
    if (bufferLength == nullptr) return Fail(ERROR_INVALID_PARAMETER, FALSE);
    // Passing a null buffer is a way to ask for the size: the call fails with
    // ERROR_INSUFFICIENT_BUFFER and stores the size of a DWORD.
    if (buffer == nullptr || *bufferLength < sizeof(DWORD)) {
        *bufferLength = sizeof(DWORD);
        return Fail(ERROR_INSUFFICIENT_BUFFER, FALSE);
    }
    std::memcpy(buffer, field, sizeof(DWORD));
    *bufferLength = sizeof(DWORD);
    return TRUE;
}

// Closes this handle alone. Objects made from it hold copies of its settings and no link back, so
// their handles remain usable. A second close of the same handle fails, since its number has left
// the table.
BOOL InternetCloseHandle(HINTERNET internet) {
    if (!HandleTable::Instance().Remove(internet)) return Fail(ERROR_INVALID_HANDLE, FALSE);
    return TRUE;
}
