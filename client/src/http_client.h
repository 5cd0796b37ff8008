// The client's HTTP class: one exchange with the web service (a SOAP request
// to one of its paths) or one GET of a URL, over the WinInet-like client.
// Each operation of the document makes one as a local object; the destructor
// closes the request, the connection and the Internet handle.
#pragma once

#include "afx/afx.h"
#include "inet/wininet.h"
#include "ui-base/kuv_wave.h"

// The namespace URI of the service's operations: "http://", the namespace
// host (the server's name when no namespace host is set) and "/XmlWebServices/".
CString KuvServiceNamespace(const CString& strNamespaceHost, const CString& strServer);

// Text as XML character data: &, < and > as their predefined entities.
CString KuvXmlEscape(const CString& strText);

class CKuvHttpClient {
public:
    // Opens the Internet handle (agent: the application's title; proxies as
    // the environment configures them). `strNamespace` is the namespace URI
    // that SOAPAction names.
    explicit CKuvHttpClient(const CString& strNamespace);
    virtual ~CKuvHttpClient();
    CKuvHttpClient(const CKuvHttpClient&) = delete;
    CKuvHttpClient& operator=(const CKuvHttpClient&) = delete;

    // 1 when connected to the host's port 80; 0 otherwise.
    int Connect(LPCTSTR lpszHost);
    // 1 when a POST request for the path is open; 0 without a connection.
    int OpenRequest(LPCTSTR lpszPath);
    // Sends the operation element (already escaped) in the SOAP envelope with
    // the SOAPAction of the operation; 1 when it was sent and answered.
    int SendSoap(LPCTSTR lpszOperation, LPCTSTR lpszElement);
    // The answer's body; empty on any failure or without a request.
    CString ReadResponse();
    // 1 when the URL was opened as the request (a GET); 0 otherwise.
    int OpenUrl(LPCTSTR lpszUrl);
    // Bytes available on the request, -1 on failure.
    int QueryDataAvailable();
    // Reads until `nCount` bytes have arrived or the answer ends; the count
    // read, -1 when a read fails.
    int Read(void* pBuffer, int nCount);
    // Spools the rest of the answer into a new file; 1 when all of it was
    // written, 0 when the file cannot be created or the answer not read whole.
    int ReadToFile(LPCTSTR lpszPath);

    // The HTTP status of the answer to the request; 0 without one.
    int StatusCode();
    // Stores the answer of the URL opened by OpenUrl in the temporary file
    // "RecvSrc.wav", decodes it into the destination (a voice-message file
    // to PCM, any other file copied) and deletes the download. The decoder's
    // result when the answer was a 2xx status read whole and the destination
    // exists; 0 otherwise (an error page, a transfer cut short, a file that
    // cannot be made); the destination is then gone, whatever stood there.
    int DownloadAndDecode(LPCTSTR lpszDestination);

    // The largest body a download by OpenUrl may have: what the wave player
    // would take as a sound image.
    static constexpr DWORD kMaxDownloadBytes = CKuvPlayWave::kMaxImageBytes;

private:
    static void Close(HINTERNET& handle);

    CString m_strNamespace;
    HINTERNET m_hInternet = nullptr;
    HINTERNET m_hConnect = nullptr;
    HINTERNET m_hRequest = nullptr;
};
