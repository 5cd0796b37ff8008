// The media page's URL.
#include "voice_media.h"

namespace {

// Fixed ASCII ranges, so the result does not depend on the locale.
bool IsUnreserved(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '_' || c == '.' || c == '~';
}

}  // namespace

CString KuvPercentEncode(const CString& strText) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    CString encoded;
    for (int i = 0; i < strText.GetLength(); ++i) {
        // Taken as unsigned, since a negative char would break the range tests and the kHex index.
        // The high four bits give the first digit, the low four the second: byte 0xE9 becomes
        // "%E9" and a space "%20".
        const auto c = static_cast<unsigned char>(strText[i]);
        if (IsUnreserved(c)) {
            encoded += static_cast<char>(c);
        } else {
            encoded += '%';
            encoded += kHex[c >> 4];
            encoded += kHex[c & 0x0f];
        }
    }
    return encoded;
}

CString KuvMediaUrl(const CString& strServer, const CString& strIdBase64,
                    const CString& strPasswdBase64, const CString& strFile) {
    CString url;
    url.Format("http://%s/KUVSERVER/KuvGetMedia/Default.aspx", strServer.GetString());
    url += "?userid=" + strIdBase64 + "&passwd=" + strPasswdBase64 +
           "&file=" + KuvPercentEncode(strFile);
    return url;
}
