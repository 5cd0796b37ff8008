// The framework's internet helpers: the URL splitter.
#pragma once

#include "afx/cstring.h"
#include "win/url.h"

// Splits an absolute URL into service type, server, object (path, query and
// fragment as they stand, "/" for none) and port; FALSE when the text is no
// such URL. The service type is AFX_INET_SERVICE_UNK for any scheme that is
// not a known internet scheme. Nothing is decoded.
BOOL AfxParseURL(LPCTSTR pstrURL, DWORD& dwServiceType, CString& strServer, CString& strObject,
                 INTERNET_PORT& nPort);
