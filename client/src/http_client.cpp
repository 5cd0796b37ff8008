// The client's HTTP exchanges with the web service.
#include "http_client.h"

#include <vector>

#include "resource.h"
#include "temp_file.h"
#include "ui-base/kuv_file_util.h"
#include "voice-codec/ymel2.h"
#include "win/file.h"
#include "win/sync.h"

namespace {

// Wraps one WinInet-style exchange, either a SOAP POST or a GET of a URL. A POST runs Connect,
// OpenRequest, SendSoap and ReadResponse in that order; a download runs OpenUrl and then
// DownloadAndDecode. The steps share the session, connection and request handles, and a step whose
// handle is null reports failure instead of going on. Both paths spool the body to a temporary
// file before it is used, so a transfer that breaks off yields no partial result.
constexpr int kBlockBytes = 1024;
constexpr int kDownloadBlockBytes = 4096;
// As a header length this tells the call to find the end of the string by its terminating zero.
constexpr DWORD kZeroTerminated = static_cast<DWORD>(-1);

CString LoadedString(UINT id) {
    CString text;
    text.LoadString(id);
    return text;
}

// The whole content of a file; false when it cannot be opened or read.
bool ReadWholeFile(const CString& strPath, std::string& content) {
    // Share mode 0 makes this open fail while another handle to the file is open, so the writer
    // must have closed it first.
    HANDLE file = CreateFile(strPath, GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    bool ok = true;
    char block[4096];
    for (;;) {
        DWORD got = 0;
        if (!ReadFile(file, block, sizeof block, &got, nullptr)) {
            ok = false;
            break;
        }
        // A successful read of zero bytes is the end of the file. On a failed read the content may
        // already hold earlier blocks, so the caller must heed the return value.
        if (got == 0) break;
        content.append(block, got);
    }
    CloseHandle(file);
    return ok;
}

}  // namespace

CString KuvServiceNamespace(const CString& strNamespaceHost, const CString& strServer) {
    const CString& host = strNamespaceHost.IsEmpty() ? strServer : strNamespaceHost;
    return "http://" + host + "/XmlWebServices/";
}

// Works character by character on the source, so the "&" of an entity just written is not escaped
// again. Quotes pass unchanged: the result suits element text, not an attribute value.
CString KuvXmlEscape(const CString& strText) {
    CString escaped;
    for (int i = 0; i < strText.GetLength(); ++i) {
        const char c = strText[i];
        if (c == '&') {
            escaped += "&amp;";
        } else if (c == '<') {
            escaped += "&lt;";
        } else if (c == '>') {
            escaped += "&gt;";
        } else {
            escaped += c;
        }
    }
    return escaped;
}

// The handle stays null when the open fails; Connect and OpenUrl then return 0.
CKuvHttpClient::CKuvHttpClient(const CString& strNamespace) : m_strNamespace(strNamespace) {
    const CString agent = LoadedString(IDS_APP_TITLE);
    m_hInternet = InternetOpenA(agent, INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0);
}

// Handles are closed from the inside out, the request before the connection and session it was
// opened from.
CKuvHttpClient::~CKuvHttpClient() {
    Close(m_hRequest);
    Close(m_hConnect);
    Close(m_hInternet);
}

// Takes the handle by reference and nulls it, so closing twice does no harm and the null checks
// elsewhere stay valid.
void CKuvHttpClient::Close(HINTERNET& handle) {
    if (handle != nullptr) InternetCloseHandle(handle);
    handle = nullptr;
}

int CKuvHttpClient::Connect(LPCTSTR lpszHost) {
    if (m_hInternet == nullptr) return 0;
    Close(m_hRequest);
    Close(m_hConnect);
    m_hConnect = InternetConnectA(m_hInternet, lpszHost, INTERNET_DEFAULT_HTTP_PORT, nullptr,
                                  nullptr, INTERNET_SERVICE_HTTP, 0, 1);
    return m_hConnect != nullptr ? 1 : 0;
}

// Needs a successful Connect. The object holds one request at a time, so an earlier one is closed
// and its unread answer is lost.
int CKuvHttpClient::OpenRequest(LPCTSTR lpszPath) {
    if (m_hConnect == nullptr) return 0;
    Close(m_hRequest);
    m_hRequest = HttpOpenRequestA(m_hConnect, "POST", lpszPath, nullptr, nullptr, nullptr, 0, 1);
    return m_hRequest != nullptr ? 1 : 0;
}

// Needs an open request. The element goes into the envelope as it stands, so its text must have
// been through KuvXmlEscape.
int CKuvHttpClient::SendSoap(LPCTSTR lpszOperation, LPCTSTR lpszElement) {
    if (m_hRequest == nullptr) return 0;
    const CString contentType = LoadedString(IDS_SOAP_CONTENT_TYPE);
    CString action;
    // The namespace comes first and the operation second; the placeholders in the resource string
    // must keep that order.
    action.Format(LoadedString(IDS_SOAP_ACTION), m_strNamespace.GetString(), lpszOperation);
    CString envelope;
    envelope.Format(LoadedString(IDS_SOAP_ENVELOPE), lpszElement);
    // The system's code page is UTF-8: the envelope's bytes are its UTF-8 form.
    if (!HttpAddRequestHeadersA(m_hRequest, action, kZeroTerminated, HTTP_ADDREQ_FLAG_ADD)) {
        return 0;
    }
    // Both lengths are byte counts without the terminating zero. The result says nothing about the
    // HTTP status, which StatusCode reports.
    const BOOL sent = HttpSendRequestA(
        m_hRequest, contentType, static_cast<DWORD>(contentType.GetLength()),
        const_cast<char*>(envelope.GetString()), static_cast<DWORD>(envelope.GetLength()));
    return sent ? 1 : 0;
}

CString CKuvHttpClient::ReadResponse() {
    if (m_hRequest == nullptr) return CString();
    const CString path = KuvTemporaryFile("Regist.tmp");
    if (path.IsEmpty()) return CString();
    // ReadToFile refuses an existing file, so a leftover from an earlier exchange has to go first.
    CKuvFileHelper::DeleteFileA(path);
    const int spooled = ReadToFile(path);
    std::string content;
    // The file is read back only when the whole answer was spooled; a partial body therefore comes
    // back as empty text.
    const bool read = spooled == 1 && ReadWholeFile(path, content);
    CKuvFileHelper::DeleteFileA(path);
    // UTF-8 to the system's code page, which is UTF-8.
    return read ? CString(content) : CString();
}

int CKuvHttpClient::OpenUrl(LPCTSTR lpszUrl) {
    if (m_hInternet == nullptr) return 0;
    Close(m_hRequest);
    DWORD cap = kMaxDownloadBytes;
    // The cap is set on the session before the URL is opened, so that it holds for this request.
    // If it cannot be set, nothing is fetched.
    if (!InternetSetOptionA(m_hInternet, INTERNET_OPTION_MAX_RESPONSE_SIZE, &cap, sizeof cap)) {
        return 0;
    }
    m_hRequest = InternetOpenUrlA(m_hInternet, lpszUrl, nullptr, 0, 0, 1);
    return m_hRequest != nullptr ? 1 : 0;
}

int CKuvHttpClient::QueryDataAvailable() {
    DWORD available = 0;
    if (m_hRequest == nullptr || !InternetQueryDataAvailable(m_hRequest, &available, 0, 0)) {
        return -1;
    }
    // Clamped because a larger count would turn negative as an int and look like the failure
    // value: 0x80000000 becomes 0x7fffffff.
    return available > 0x7fffffff ? 0x7fffffff : static_cast<int>(available);
}

int CKuvHttpClient::Read(void* pBuffer, int nCount) {
    if (m_hRequest == nullptr || nCount < 0) return -1;
    char* into = static_cast<char*>(pBuffer);
    int total = 0;
    // One read may deliver fewer bytes than asked for, so the loop goes on until the count is
    // reached or a read of zero bytes marks the end.
    while (total < nCount) {
        DWORD got = 0;
        if (!InternetReadFile(m_hRequest, into + total, static_cast<DWORD>(nCount - total), &got)) {
            return -1;
        }
        if (got == 0) break;
        total += static_cast<int>(got);
    }
    return total;
}

int CKuvHttpClient::ReadToFile(LPCTSTR lpszPath) {
    // A new file of our own: an existing one (or a link in its place) is refused.
    HANDLE file = CreateFile(lpszPath, GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return 0;
    bool whole = true;
    for (;;) {
        const int available = QueryDataAvailable();
        // Zero means the answer has ended and the file is whole; a negative value is a failed
        // query.
        if (available <= 0) {
            whole = available == 0;
            break;
        }
        char block[kBlockBytes];
        // With 2500 bytes on hand the passes take 1024, 1024 and 452, asking anew before each one.
        const int wanted = available < kBlockBytes ? available : kBlockBytes;
        const int got = Read(block, wanted);
        DWORD written = 0;
        // Bytes were announced, so getting none here counts as a failure and not as the end. The
        // incomplete file is left for the caller to delete.
        if (got <= 0 || !WriteFile(file, block, static_cast<DWORD>(got), &written, nullptr)) {
            whole = false;
            break;
        }
    }
    CloseHandle(file);
    return whole ? 1 : 0;
}

int CKuvHttpClient::StatusCode() {
    DWORD status = 0;
    DWORD length = sizeof status;
    if (m_hRequest == nullptr ||
        !HttpQueryInfoA(m_hRequest, HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &status,
                        &length, nullptr)) {
        return 0;
    }
    return static_cast<int>(status);
}

int CKuvHttpClient::DownloadAndDecode(LPCTSTR lpszDestination) {
    // Whatever stood at the destination is not this message.
    CKuvFileHelper::DeleteFileA(lpszDestination);
    const int status = StatusCode();
    // Also covers a missing request, for which the status is 0. For example 200 and 204 pass,
    // while 304 and 404 end here.
    if (status < 200 || status > 299) return 0;
    const CString download = KuvTemporaryFile("RecvSrc.wav");
    if (download.IsEmpty()) return 0;
    // A new file of our own each time: an old one (or a link in its place) goes first.
    CKuvFileHelper::DeleteFileA(download);
    HANDLE file = CreateFile(download, GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return 0;
    bool whole = true;
    for (;;) {
        char block[kDownloadBlockBytes];
        DWORD got = 0;
        if (!InternetReadFile(m_hRequest, block, sizeof block, &got)) {
            whole = false;
            break;
        }
        if (got == 0) break;
        DWORD written = 0;
        if (!WriteFile(file, block, got, &written, nullptr) || written != got) {
            whole = false;
            break;
        }
    }
    // Closed before decoding, because the file was opened without sharing and the decoder has to
    // open it by its path.
    CloseHandle(file);
    int result = 0;
    if (whole) {
        result = yMel2DecodeFileToFile(download, lpszDestination);
    }
    CKuvFileHelper::DeleteFileA(download);
    // A decoder result alone is not enough: the destination must exist as well. Otherwise any
    // partial output is removed, so a file at that path means success.
    if (result == 0 || GetFileAttributesA(lpszDestination) == INVALID_FILE_ATTRIBUTES) {
        CKuvFileHelper::DeleteFileA(lpszDestination);
        return 0;
    }
    return result;
}
