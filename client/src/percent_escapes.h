// Percent escapes ("%" and two hexadecimal digits) in texts that came through
// a URL.
#pragma once

#include "afx/cstring.h"

// The value of a hexadecimal digit (either case), -1 for any other character.
int KuvHexDigitValue(char c);

// The text with every "%" and two hexadecimal digits replaced by the byte they
// stand for, so a UTF-8 name that a page's link percent-encoded reads back as
// its own bytes. A "%" without two digits after it stays as it stands, and so
// does "%00": a text ends at its first zero byte, so that byte cannot be
// decoded without cutting the rest off.
CString KuvDecodePercentEscapes(const CString& text);
