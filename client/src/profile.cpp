// The sectioned text parser and its lookups.
#include "profile.h"

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

bool IsSpace(char c) {
    // isspace is undefined for negative values other than EOF, and bytes of UTF-8 text are
    // negative where char is signed.
    return std::isspace(static_cast<unsigned char>(c)) != 0;
}

}  // namespace

std::string KuvUpperCase(const char* text) {
    std::string result = text != nullptr ? text : "";
    for (char& c : result) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return result;
}

std::string KuvTrim(const std::string& text) {
    std::size_t first = 0;
    std::size_t last = text.size();
    while (first < last && IsSpace(text[first])) ++first;
    while (last > first && IsSpace(text[last - 1])) --last;
    // For a text of white space alone, first has reached last, so the result is empty.
    return text.substr(first, last - first);
}

int KuvReadDecimal(const char* text) {
    if (text == nullptr) return 0;
    // strtoll stops at its own limits on overflow, so even longer digit strings reach the clamps
    // below: "3000000000" gives 2147483647.
    const long long number = std::strtoll(text, nullptr, 10);
    if (number > INT32_MAX) return INT32_MAX;
    if (number < INT32_MIN) return INT32_MIN;
    return static_cast<int>(number);
}

void CKuvProfileSection::SetValue(LPCTSTR key, LPCTSTR value) {
    CString known;
    // The lookup has to come before SetAt; afterwards each key would look known and none would
    // enter the key order.
    if (!Lookup(key, known)) m_keyOrder.Add(key);
    SetAt(key, value);
}

CKuvProfile::~CKuvProfile() {
    Clear();
}

void CKuvProfile::Clear() {
    m_sectionOrder.RemoveAll();
    POSITION position = m_sections.GetStartPosition();
    while (position != nullptr) {
        CString name;
        void* section = nullptr;
        m_sections.GetNextAssoc(position, name, section);
        // The map holds plain pointers, so each section is deleted here, and RemoveAll then drops
        // the pointers that no longer lead anywhere.
        delete static_cast<CKuvProfileSection*>(section);
    }
    m_sections.RemoveAll();
}

// Deletes a section already held under the name, so the caller must not pass that same object
// again. The name is stored as given while FindSection looks up its upper-case form, and
// m_sectionOrder is left to the caller, as ParseBuffer does.
void CKuvProfile::SetSection(LPCTSTR name, CKuvProfileSection* section) {
    void* previous = nullptr;
    if (m_sections.Lookup(name, previous)) delete static_cast<CKuvProfileSection*>(previous);
    m_sections.SetAt(name, section);
}

const CKuvProfileSection* CKuvProfile::FindSection(LPCTSTR name) const {
    void* section = nullptr;
    return m_sections.Lookup(KuvUpperCase(name).c_str(), section)
               ? static_cast<const CKuvProfileSection*>(section)
               : nullptr;
}

std::size_t CKuvProfile::NextLine(const std::string& text, std::size_t position,
                                  std::string& line) {
    // UTF-8 continuation bytes are never LF, so a byte search respects characters.
    const std::size_t lf = text.find('\n', position);
    if (lf == std::string::npos) return std::string::npos;
    std::size_t end = lf;
    // Comparing with position keeps the CR test inside this line when the line is empty.
    if (end > position && text[end - 1] == '\r') --end;
    std::size_t start = position;
    while (start < end && IsSpace(text[start])) ++start;
    line.assign(text, start, end - start);
    return lf + 1;
}

void CKuvProfile::ParseBuffer(const char* text, std::size_t length) {
    if (text == nullptr) length = 0;
    // The work text always ends with LF and ends at its first zero byte.
    std::string work;
    work.reserve(length + 2);
    work.append(text != nullptr ? text : "", length);
    work += '\n';
    if (const std::size_t zero = work.find('\0'); zero != std::string::npos) work.resize(zero);

    CKuvProfileSection* current = nullptr;
    std::string line;
    // Each pass moves position just past an LF; once no LF is left, NextLine returns npos and the
    // loop ends without touching line.
    for (std::size_t position = 0;
         (position = NextLine(work, position, line)) != std::string::npos;) {
        if (line.empty() || line[0] == ';') continue;
        // For "[KUV]", 5 characters long, substr(1, 3) leaves "KUV"; a lone "[" gives an empty
        // name.
        if (line[0] == '[') {
            // Only the last character is dropped, whatever it is.
            const std::string name = KuvUpperCase(
                KuvTrim(line.substr(1, line.size() >= 2 ? line.size() - 2 : 0)).c_str());
            void* known = nullptr;
            if (m_sections.Lookup(name.c_str(), known)) {
                // A section that appears again, in this text or in one parsed earlier without
                // Clear, is continued: its keys merge and a later value replaces an earlier one.
                current = static_cast<CKuvProfileSection*>(known);
            } else {
                current = new CKuvProfileSection;
                SetSection(name.c_str(), current);
                m_sectionOrder.Add(name.c_str());
            }
            continue;
        }
        // Keys that stand before the first section header belong nowhere and are skipped.
        if (current == nullptr) continue;
        // The comment is cut before the search for "=", so an "=" inside it makes no pair. A value
        // therefore cannot contain ";".
        if (const std::size_t comment = line.find(';'); comment != std::string::npos) {
            line.resize(comment);
        }
        // Only the first "=" splits the line, so Base64 padding survives: "message=QQ==" gives the
        // key MESSAGE and the value "QQ==".
        const std::size_t equals = line.find('=');
        if (equals == std::string::npos) continue;
        current->SetValue(KuvUpperCase(KuvTrim(line.substr(0, equals)).c_str()).c_str(),
                          KuvTrim(line.substr(equals + 1)).c_str());
    }
}

BOOL CKuvProfile::Lookup(LPCTSTR section, LPCTSTR key, CString& value) const {
    const CKuvProfileSection* found = FindSection(section);
    return found != nullptr && found->Lookup(KuvUpperCase(key).c_str(), value);
}

int CKuvProfile::GetString(LPCTSTR section, LPCTSTR key, LPCTSTR defaultText, LPTSTR buffer,
                           int bufferSize) const {
    if (buffer == nullptr || bufferSize <= 0) return 0;
    CString value;
    // source points into value or the default text, so value must stay unchanged until the copy
    // below is done.
    const char* source = Lookup(section, key, value) ? value.GetString()
                                                     : (defaultText != nullptr ? defaultText : "");
    // One byte is kept for the closing zero: a buffer of 2048 takes at most 2047 bytes of text.
    const std::size_t length =
        std::min(std::strlen(source), static_cast<std::size_t>(bufferSize - 1));
    std::memcpy(buffer, source, length);
    buffer[length] = '\0';
    return static_cast<int>(length);
}

void CKuvProfile::GetString(LPCTSTR section, LPCTSTR key, CString& text) const {
    Lookup(section, key, text);
}

int CKuvProfile::GetInt(LPCTSTR section, LPCTSTR key, int defaultValue) const {
    CString value;
    // The default serves only a missing section or key; a key with an empty value gives 0.
    return Lookup(section, key, value) ? KuvReadDecimal(value) : defaultValue;
}

void CKuvProfile::GetInt(LPCTSTR section, LPCTSTR key, int* value) const {
    if (value != nullptr) *value = GetInt(section, key, *value);
}
