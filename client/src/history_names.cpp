// Encoding the history's names for file names and for the history script.
#include "history_names.h"

#include <string>

#include "percent_escapes.h"

namespace {

// Encodes names and URIs for two targets: file names, from which the history must recover the
// original text, and string literals in the history script. For file names ":" becomes "_" and the
// characters with a special role become "%" and two hex digits, which the decoder reverses. Script
// text is escaped one way only. The functions work byte by byte, so multi-byte characters pass
// through unchanged except for two line separators in scripts.
constexpr char kHexDigits[] = "0123456789ABCDEF";

// "%" and "_" are included because the encoding itself uses them: "a_b:c" becomes "a%5Fb_c", and
// decoding can tell the two apart.
bool NeedsEscape(unsigned char c) {
    // "*" and "?" too: the file helpers read them as wildcards.
    return c < 0x20 || c == 0x7F || c == '/' || c == '\\' || c == '(' || c == ')' || c == '%' ||
           c == '_' || c == '*' || c == '?';
}

void AppendHex(std::string& out, const char* prefix, unsigned char c) {
    out += prefix;
    // High half first, so "/" (0x2F) gives "2F". The unsigned type keeps the index within 0 to 15
    // for bytes above 0x7F.
    out += kHexDigits[c >> 4];
    out += kHexDigits[c & 0x0F];
}

}  // namespace

CString KuvEncodeHistoryField(const CString& text) {
    std::string out;
    for (char ch : text.str()) {
        const auto c = static_cast<unsigned char>(ch);
        if (c == ':') {
            out += '_';
        } else if (NeedsEscape(c)) {
            AppendHex(out, "%", c);
        } else {
            out += ch;
        }
    }
    return CString(out);
}

CString KuvDecodeHistoryField(const CString& field) {
    const std::string& in = field.str();
    std::string out;
    for (std::size_t i = 0; i < in.size(); ++i) {
        if (in[i] == '_') {
            out += ':';
            continue;
        }
        // The length test comes first, so a "%" near the end never reads past the text: "%2" at
        // the end stays as it is.
        if (in[i] == '%' && i + 2 < in.size() && KuvHexDigitValue(in[i + 1]) >= 0 &&
            KuvHexDigitValue(in[i + 2]) >= 0) {
            out +=
                static_cast<char>(KuvHexDigitValue(in[i + 1]) * 16 + KuvHexDigitValue(in[i + 2]));
            // Skips the two digits; the loop itself steps over the "%".
            i += 2;
            continue;
        }
        out += in[i];  // a "%" without two digits stands for itself
    }
    return CString(out);
}

CString KuvEncodeHistoryFolderName(const CString& userId) {
    CString name = KuvEncodeHistoryField(userId);
    // Keeps an id such as ".." from naming the parent folder: it becomes "%2E.". An escaped first
    // dot is enough, and KuvDecodeHistoryField still restores it.
    if (!name.IsEmpty() && name[0] == '.') {
        name = CString("%2E") + name.Mid(1);
    }
    return name;
}

CString KuvEscapeScriptString(const CString& text) {
    const std::string& in = text.str();
    std::string out;
    for (std::size_t i = 0; i < in.size(); ++i) {
        const auto c = static_cast<unsigned char>(in[i]);
        switch (c) {
            case '\\':
                out += "\\\\";
                // Inside the switch, continue goes to the next character, while break falls
                // through to the tests below.
                continue;
            case '"':
                out += "\\\"";
                continue;
            case '\'':
                out += "\\'";
                continue;
            default:
                break;
        }
        // Escaping "<" and ">" keeps a name containing "</script>" from closing the script block:
        // "<" is written as \x3C.
        if (c < 0x20 || c == 0x7F || c == '<' || c == '>') {
            AppendHex(out, "\\x", c);
            continue;
        }
        // U+2028 and U+2029 (E2 80 A8 / A9 in UTF-8) end a line in older scripts.
        if (c == 0xE2 && i + 2 < in.size() && static_cast<unsigned char>(in[i + 1]) == 0x80 &&
            (static_cast<unsigned char>(in[i + 2]) == 0xA8 ||
             static_cast<unsigned char>(in[i + 2]) == 0xA9)) {
            // One escape replaces all three bytes. Other characters that begin with E2 fail the
            // test above and are copied byte by byte.
            out += static_cast<unsigned char>(in[i + 2]) == 0xA8 ? "\\u2028" : "\\u2029";
            i += 2;
            continue;
        }
        out += in[i];
    }
    return CString(out);
}
