// CKuvProfile: a parsed sectioned text (the settings file, the web service's
// user data, command texts). Lines are "[section]", "key = value" or ";"
// comments; section names and keys are case-insensitive (kept upper-cased),
// values keep their case. Texts are parsed whole: a line may be of any length.
#pragma once

#include <cstddef>
#include <string>

#include "afx/collections.h"
#include "afx/cstring.h"

// One section: key (upper-case) -> value, and the keys in order of first occurrence.
class CKuvProfileSection : public CMapStringToString {
public:
    CKuvProfileSection() : CMapStringToString(10) {}
    CKuvProfileSection(const CKuvProfileSection&) = delete;
    CKuvProfileSection& operator=(const CKuvProfileSection&) = delete;

    // A new key is appended to the key order; an existing one gets the new value.
    void SetValue(LPCTSTR key, LPCTSTR value);
    const CStringArray& KeyOrder() const { return m_keyOrder; }

private:
    CStringArray m_keyOrder;
};

class CKuvProfile {
public:
    // The length of the line buffer of the buffer form of GetString, and so
    // the longest value it hands back is one less.
    static constexpr int kStringBufferSize = 2048;

    CKuvProfile() : m_sections(10) {}
    virtual ~CKuvProfile();
    CKuvProfile(const CKuvProfile&) = delete;
    CKuvProfile& operator=(const CKuvProfile&) = delete;

    // Parses the whole file (read through a read-only mapping) into the
    // profile; 0 when it cannot be opened or mapped (an empty file cannot).
    BOOL ParseFile(LPCTSTR fileName);
    // Parses `length` bytes of text into the profile (a zero byte ends the text).
    void ParseBuffer(const char* text, std::size_t length);

    // The buffer receives the default, or the value when the section and key
    // exist, cut to bufferSize - 1 characters; returns the length left in it.
    int GetString(LPCTSTR section, LPCTSTR key, LPCTSTR defaultText, LPTSTR buffer,
                  int bufferSize) const;
    // The same for an in/out text, which holds the default on entry; the value is whole.
    void GetString(LPCTSTR section, LPCTSTR key, CString& text) const;
    // The value read as a decimal integer when the section and key exist, else the default.
    int GetInt(LPCTSTR section, LPCTSTR key, int defaultValue) const;
    void GetInt(LPCTSTR section, LPCTSTR key, int* value) const;

    void Clear();
    // Enters a section object under a name (upper-case); the profile owns it.
    void SetSection(LPCTSTR name, CKuvProfileSection* section);
    const CKuvProfileSection* FindSection(LPCTSTR name) const;
    const CStringArray& SectionOrder() const { return m_sectionOrder; }

    // The line that starts at `position` (up to the next LF, a CR before the
    // LF dropped, leading white space removed) and the position after it;
    // std::string::npos when no LF follows.
    static std::size_t NextLine(const std::string& text, std::size_t position, std::string& line);

private:
    // The value of the key in the section (both looked up upper-cased).
    BOOL Lookup(LPCTSTR section, LPCTSTR key, CString& value) const;

    CMapStringToPtr m_sections;  // name -> owned CKuvProfileSection
    CStringArray m_sectionOrder;
};

// The text upper-cased as the system code page does it (ASCII letters only).
std::string KuvUpperCase(const char* text);
// The text without white space at both ends.
std::string KuvTrim(const std::string& text);
// A text read as a decimal integer: leading white space and a sign allowed,
// reading stops at the first other character, no digits give 0; values beyond
// the integer range are clamped.
int KuvReadDecimal(const char* text);
