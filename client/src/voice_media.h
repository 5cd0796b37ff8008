// The media page of the web service: where a received voice message is
// fetched from.
#pragma once

#include "afx/afx.h"

// Every byte other than letters, digits and "-", "_", "." and "~" as "%" and
// two upper-case hexadecimal digits.
CString KuvPercentEncode(const CString& strText);

// "http://<server>/KUVSERVER/KuvGetMedia/Default.aspx?userid=<id>&passwd=<pw>
// &file=<file>": the user id and password as their Base64 forms stand (they
// are given encoded), the file name percent-encoded; the keys in this order.
CString KuvMediaUrl(const CString& strServer, const CString& strIdBase64,
                    const CString& strPasswdBase64, const CString& strFile);
