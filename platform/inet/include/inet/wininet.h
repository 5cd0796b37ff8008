// The WinInet-like HTTP client: Internet, connection and request handles, a
// request sent and its answer read, or a URL opened with one GET.
//
// A request is carried out whole by HttpSendRequestA (or InternetOpenUrlA):
// the answer's body is received into memory, within the handle's size cap,
// and InternetQueryDataAvailable / InternetReadFile then read it from there.
// Every exchange is bounded by a connect time-out, a receive time-out (no byte
// for that long) and a total time-out; redirects are followed only to the same
// scheme, host and port. Failures return FALSE or NULL with the reason in
// GetLastError. The list of entry points and their state is in the README.
#pragma once

#include "win/types.h"
#include "win/url.h"
#include "win/window.h"

struct HINTERNET__;
using HINTERNET = HINTERNET__*;

// InternetOpenA access types.
#define INTERNET_OPEN_TYPE_PRECONFIG 0  // proxies from the environment
#define INTERNET_OPEN_TYPE_DIRECT 1     // no proxy
#define INTERNET_OPEN_TYPE_PROXY 3      // the proxy given

#define INTERNET_SERVICE_HTTP 3
#define INTERNET_DEFAULT_HTTP_PORT 80
#define INTERNET_DEFAULT_HTTPS_PORT 443

// Request flags (others are accepted and have no effect).
#define INTERNET_FLAG_SECURE 0x00800000
#define INTERNET_FLAG_NO_AUTO_REDIRECT 0x00200000
#define INTERNET_FLAG_RELOAD 0x80000000

// HttpAddRequestHeadersA modifiers.
#define HTTP_ADDREQ_FLAG_ADD_IF_NEW 0x10000000
#define HTTP_ADDREQ_FLAG_ADD 0x20000000
#define HTTP_ADDREQ_FLAG_REPLACE 0x80000000

// HttpQueryInfoA levels and flag.
#define HTTP_QUERY_STATUS_CODE 19
#define HTTP_QUERY_STATUS_TEXT 20
#define HTTP_QUERY_FLAG_NUMBER 0x20000000

// InternetSetOptionA / InternetQueryOptionA options, all a DWORD. Handles
// made from a handle take its values at the time they are made.
#define INTERNET_OPTION_CONNECT_TIMEOUT 2  // milliseconds, default 60000
#define INTERNET_OPTION_RECEIVE_TIMEOUT 6  // milliseconds without a byte, default 30000
// Options of this layer, outside the numbers WinInet uses.
#define INTERNET_OPTION_TOTAL_TIMEOUT 0x4b490001      // milliseconds, default 120000
#define INTERNET_OPTION_MAX_RESPONSE_SIZE 0x4b490002  // bytes of body, default 1 MiB

// Error codes (GetLastError).
#define ERROR_INSUFFICIENT_BUFFER 122
#define ERROR_FILE_TOO_LARGE 223  // the answer's body is larger than the size cap
#define ERROR_INTERNET_TIMEOUT 12002
#define ERROR_INTERNET_INTERNAL_ERROR 12004
#define ERROR_INTERNET_INVALID_URL 12005
#define ERROR_INTERNET_UNRECOGNIZED_SCHEME 12006
#define ERROR_INTERNET_NAME_NOT_RESOLVED 12007
#define ERROR_INTERNET_INVALID_OPTION 12009
#define ERROR_INTERNET_INCORRECT_HANDLE_TYPE 12018
#define ERROR_INTERNET_INCORRECT_HANDLE_STATE 12019
#define ERROR_INTERNET_CANNOT_CONNECT 12029
#define ERROR_INTERNET_CONNECTION_ABORTED 12030
#define ERROR_INTERNET_CONNECTION_RESET 12031
#define ERROR_HTTP_HEADER_NOT_FOUND 12150
#define ERROR_HTTP_INVALID_SERVER_RESPONSE 12152
#define ERROR_HTTP_INVALID_HEADER 12153
#define ERROR_HTTP_HEADER_ALREADY_EXISTS 12155
#define ERROR_INTERNET_SECURITY_CHANNEL_ERROR 12157

HINTERNET InternetOpenA(LPCSTR agent, DWORD accessType, LPCSTR proxy, LPCSTR proxyBypass,
                        DWORD flags);
// Only INTERNET_SERVICE_HTTP; port 0 is the default port of the scheme. User
// and password are not used.
HINTERNET InternetConnectA(HINTERNET internet, LPCSTR serverName, INTERNET_PORT serverPort,
                           LPCSTR userName, LPCSTR password, DWORD service, DWORD flags,
                           DWORD_PTR context);
// Verb NULL is "GET", version NULL "HTTP/1.1". Referrer and accept types, when
// given, become the Referer and Accept headers.
HINTERNET HttpOpenRequestA(HINTERNET connection, LPCSTR verb, LPCSTR objectName, LPCSTR version,
                           LPCSTR referrer, LPCSTR* acceptTypes, DWORD flags, DWORD_PTR context);
// Header lines "Name: value" separated by CR LF; length (DWORD)-1 for a
// zero-terminated text. A line that is no such header fails the whole call.
BOOL HttpAddRequestHeadersA(HINTERNET request, LPCSTR headers, DWORD headersLength,
                            DWORD modifiers);
// Sends the request with extra header lines and the body given, and receives
// the answer. TRUE for any HTTP status; the status is read with HttpQueryInfoA.
BOOL HttpSendRequestA(HINTERNET request, LPCSTR headers, DWORD headersLength, LPVOID optional,
                      DWORD optionalLength);
// HTTP_QUERY_STATUS_CODE (text, or a DWORD with HTTP_QUERY_FLAG_NUMBER) and
// HTTP_QUERY_STATUS_TEXT of the answer received. Text is written with a zero;
// bufferLength gets its length without the zero, or the size needed with
// ERROR_INSUFFICIENT_BUFFER.
BOOL HttpQueryInfoA(HINTERNET request, DWORD infoLevel, LPVOID buffer, DWORD* bufferLength,
                    DWORD* index);
#define HttpQueryInfo HttpQueryInfoA
// A GET of an http or https URL, carried out before it returns; the handle
// is a request handle.
HINTERNET InternetOpenUrlA(HINTERNET internet, LPCSTR url, LPCSTR headers, DWORD headersLength,
                           DWORD flags, DWORD_PTR context);
// The bytes of the answer not read yet (0 at its end).
BOOL InternetQueryDataAvailable(HINTERNET file, DWORD* bytesAvailable, DWORD flags,
                                DWORD_PTR context);
// Up to bytesToRead bytes of the answer; TRUE with 0 bytes at its end.
BOOL InternetReadFile(HINTERNET file, LPVOID buffer, DWORD bytesToRead, DWORD* bytesRead);
BOOL InternetSetOptionA(HINTERNET internet, DWORD option, LPVOID buffer, DWORD bufferLength);
BOOL InternetQueryOptionA(HINTERNET internet, DWORD option, LPVOID buffer, DWORD* bufferLength);
BOOL InternetCloseHandle(HINTERNET internet);
