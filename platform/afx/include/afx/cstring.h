// CString: the framework's string of chars. Lengths and positions are ints;
// positions out of range are clamped as the framework does. Upper and lower case
// are ASCII only.
#pragma once

#include <cstdarg>
#include <string>

#include "afx/afxdefs.h"

class CString {
public:
    CString() = default;
    CString(const CString&) = default;
    CString(CString&&) noexcept = default;
    // A null pointer gives the empty string.
    CString(LPCTSTR text);  // NOLINT: converts implicitly, as callers expect
    CString(LPCTSTR text, int length);
    CString(TCHAR ch, int repeat = 1);
    explicit CString(const std::string& text) : text_(text) {}

    CString& operator=(const CString&) = default;
    CString& operator=(CString&&) noexcept = default;
    CString& operator=(LPCTSTR text);
    CString& operator=(TCHAR ch);

    int GetLength() const { return static_cast<int>(text_.size()); }
    bool IsEmpty() const { return text_.empty(); }
    void Empty() { text_.clear(); }
    TCHAR GetAt(int index) const { return text_.at(static_cast<std::size_t>(index)); }
    TCHAR operator[](int index) const { return GetAt(index); }
    void SetAt(int index, TCHAR ch) { text_.at(static_cast<std::size_t>(index)) = ch; }
    operator LPCTSTR() const { return text_.c_str(); }  // NOLINT
    LPCTSTR GetString() const { return text_.c_str(); }
    const std::string& str() const { return text_; }

    CString& operator+=(const CString& other);
    CString& operator+=(LPCTSTR text);
    CString& operator+=(TCHAR ch);

    // Case-sensitive and ASCII-case-insensitive comparisons: <0, 0, >0.
    int Compare(LPCTSTR other) const;
    int CompareNoCase(LPCTSTR other) const;

    CString Mid(int first) const;
    CString Mid(int first, int count) const;
    CString Left(int count) const;
    CString Right(int count) const;
    CString SpanIncluding(LPCTSTR chars) const;
    CString SpanExcluding(LPCTSTR chars) const;

    // -1 when not found (also for a start beyond the end).
    int Find(TCHAR ch, int start = 0) const;
    int Find(LPCTSTR sub, int start = 0) const;
    int ReverseFind(TCHAR ch) const;
    int FindOneOf(LPCTSTR chars) const;

    // The number of replacements made; an empty or null `oldText` replaces nothing.
    int Replace(TCHAR oldCh, TCHAR newCh);
    int Replace(LPCTSTR oldText, LPCTSTR newText);
    int Remove(TCHAR ch);
    // The new length.
    int Insert(int index, TCHAR ch);
    int Insert(int index, LPCTSTR text);
    int Delete(int index, int count = 1);

    void MakeUpper();
    void MakeLower();
    void MakeReverse();
    // Without an argument: white space (space, tab, CR, LF, VT, FF).
    void TrimLeft();
    void TrimLeft(TCHAR ch);
    void TrimLeft(LPCTSTR chars);
    void TrimRight();
    void TrimRight(TCHAR ch);
    void TrimRight(LPCTSTR chars);
    void Trim() {
        TrimRight();
        TrimLeft();
    }

    // The text of string resource `id`, searched in every module's string
    // table as LoadString(nullptr, ...) does, whole; FALSE (the string unchanged)
    // when there is none.
    BOOL LoadString(UINT id);

    void Format(LPCTSTR format, ...) __attribute__((format(printf, 2, 3)));
    void FormatV(LPCTSTR format, va_list args) __attribute__((format(printf, 2, 0)));
    void AppendFormat(LPCTSTR format, ...) __attribute__((format(printf, 2, 3)));

    // A writable buffer of at least `minLength` characters plus the terminating
    // zero; ReleaseBuffer ends the edit (-1: up to the first zero).
    LPTSTR GetBuffer(int minLength);
    LPTSTR GetBuffer() { return GetBuffer(0); }
    LPTSTR GetBufferSetLength(int length);
    void ReleaseBuffer(int newLength = -1);

private:
    std::string text_;
};

CString operator+(const CString& left, const CString& right);
CString operator+(const CString& left, LPCTSTR right);
CString operator+(LPCTSTR left, const CString& right);
CString operator+(const CString& left, TCHAR right);
CString operator+(TCHAR left, const CString& right);

bool operator==(const CString& left, const CString& right);
bool operator==(const CString& left, LPCTSTR right);
bool operator==(LPCTSTR left, const CString& right);
bool operator!=(const CString& left, const CString& right);
bool operator!=(const CString& left, LPCTSTR right);
bool operator!=(LPCTSTR left, const CString& right);
bool operator<(const CString& left, const CString& right);
bool operator<(const CString& left, LPCTSTR right);
bool operator<(LPCTSTR left, const CString& right);
bool operator>(const CString& left, const CString& right);
bool operator>(const CString& left, LPCTSTR right);
bool operator>(LPCTSTR left, const CString& right);
bool operator<=(const CString& left, const CString& right);
bool operator>=(const CString& left, const CString& right);
