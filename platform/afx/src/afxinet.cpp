// The URL splitter of the framework, over the layer's own.

#include "afx/afxinet.h"

BOOL AfxParseURL(LPCTSTR pstrURL, DWORD& dwServiceType, CString& strServer, CString& strObject,
                 INTERNET_PORT& nPort) {
    win::ParsedUrl parts;
    const BOOL ok = pstrURL != nullptr && win::ParseUrl(pstrURL, parts);
    dwServiceType = parts.serviceType;
    strServer = CString(parts.server);
    strObject = CString(parts.object);
    nPort = parts.port;
    return ok;
}
