// CString over std::string.
#include "afx/cstring.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

// Lets the pointer overloads below treat null as "", so they can hand the result straight to
// std::string or the C string functions, which do not accept null.
const char* OrEmpty(LPCTSTR text) {
    return text != nullptr ? text : "";
}

// Shifts only 'a' to 'z' and ignores the locale. Bytes of 0x80 and above pass through unchanged,
// so multibyte characters are not damaged when MakeUpper walks the text byte by byte.
char AsciiUpper(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}
char AsciiLower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Compares against a fixed list rather than calling isspace, which depends on the locale and needs
// a non-negative argument; a plain char may be negative.
bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

// The callers use 0 and a length, or a remaining length, as bounds, so low <= high holds. That
// turns out-of-range positions and counts into the nearest usable value instead of an exception
// from std::string.
int Clamp(int value, int low, int high) {
    return std::max(low, std::min(value, high));
}

// Formats in two passes: the first only measures, the second writes into a string of exactly that
// size. For "%d-%s" with 12 and "ab", the first pass gives 5 and the second is allowed 6 bytes,
// counting the terminator.
std::string Formatted(LPCTSTR format, va_list args) {
    va_list copy;
    // Measuring uses up a va_list, so it works on a copy and leaves `args` fresh for the second
    // pass.
    va_copy(copy, args);
    int length = std::vsnprintf(nullptr, 0, OrEmpty(format), copy);
    va_end(copy);
    // A negative length is a formatting error and 0 is an empty result. Both come back as an empty
    // string, so callers cannot tell them apart.
    if (length <= 0) {
        return {};
    }
    std::string text(static_cast<std::size_t>(length), '\0');
    // The extra byte is the terminator, which lands on the one std::string already keeps after its
    // last character.
    std::vsnprintf(text.data(), text.size() + 1, OrEmpty(format), args);
    return text;
}

}  // namespace

CString::CString(LPCTSTR text) : text_(OrEmpty(text)) {}

// Copies exactly `length` characters and does not stop at a NUL, so the caller must supply that
// many readable characters. Null text or a length of 0 or less gives an empty string.
CString::CString(LPCTSTR text, int length) {
    if (text != nullptr && length > 0) {
        text_.assign(text, static_cast<std::size_t>(length));
    }
}

CString::CString(TCHAR ch, int repeat) {
    if (repeat > 0) {
        text_.assign(static_cast<std::size_t>(repeat), ch);
    }
}

CString& CString::operator=(LPCTSTR text) {
    // `text` may point into this string.
    std::string copy(OrEmpty(text));
    // The swap leaves the old contents in `copy`, so they are freed only after the new text is
    // complete.
    text_.swap(copy);
    return *this;
}

CString& CString::operator=(TCHAR ch) {
    text_.assign(1, ch);
    return *this;
}

CString& CString::operator+=(const CString& other) {
    text_ += other.text_;
    return *this;
}

CString& CString::operator+=(LPCTSTR text) {
    // The right side is copied into its own string first, so it may point into this string even if
    // appending moves the buffer.
    text_ += std::string(OrEmpty(text));
    return *this;
}

CString& CString::operator+=(TCHAR ch) {
    text_ += ch;
    return *this;
}

// strcmp compares bytes as unsigned values and stops at the first NUL. Only the sign of the result
// has a meaning; null counts as "".
int CString::Compare(LPCTSTR other) const {
    return std::strcmp(text_.c_str(), OrEmpty(other));
}

// Folds both sides to lower case before comparing, which also fixes the order against punctuation:
// "Z" against "_" compares 122 with 95 and gives 1, although 'Z' itself is 90.
int CString::CompareNoCase(LPCTSTR other) const {
    const char* a = text_.c_str();
    const char* b = OrEmpty(other);
    for (;; ++a, ++b) {
        // The unsigned cast makes bytes of 0x80 and above sort after ASCII, in line with strcmp,
        // whether or not char is signed.
        unsigned char ca = static_cast<unsigned char>(AsciiLower(*a));
        unsigned char cb = static_cast<unsigned char>(AsciiLower(*b));
        // Stops at the first difference or when both strings end together. If only one ends, its 0
        // differs from the other byte and the shorter string sorts first.
        if (ca != cb || ca == 0) {
            return ca < cb ? -1 : (ca > cb ? 1 : 0);
        }
    }
}

CString CString::Mid(int first) const {
    return Mid(first, GetLength());
}

// Never fails on odd arguments: for "abcdef", Mid(4, 10) gives "ef", Mid(9, 1) gives "", and
// Mid(-2, 3) gives "abc", because a negative start becomes 0 without shortening the count.
CString CString::Mid(int first, int count) const {
    first = Clamp(first, 0, GetLength());
    // The count is limited by what is left after `first`, so `first` has to be clamped before this
    // line.
    count = Clamp(count, 0, GetLength() - first);
    return CString(text_.substr(static_cast<std::size_t>(first), static_cast<std::size_t>(count)));
}

CString CString::Left(int count) const {
    return Mid(0, count);
}

CString CString::Right(int count) const {
    // The count is clamped before it is used to find the start: for "abcdef", Right(10) becomes
    // Mid(0, 6), the whole string, and Right(-1) becomes Mid(6, 0), which is empty.
    count = Clamp(count, 0, GetLength());
    return Mid(GetLength() - count, count);
}

// Keeps the leading run made up only of characters in `chars`: "123abc" with "0123456789" gives
// "123". A null or empty set gives an empty string.
CString CString::SpanIncluding(LPCTSTR chars) const {
    return Left(static_cast<int>(std::strspn(text_.c_str(), OrEmpty(chars))));
}

// Keeps everything before the first character found in `chars`: "key=value" with "=" gives "key".
// A null or empty set matches nothing, so the text up to its first NUL is kept.
CString CString::SpanExcluding(LPCTSTR chars) const {
    return Left(static_cast<int>(std::strcspn(text_.c_str(), OrEmpty(chars))));
}

int CString::Find(TCHAR ch, int start) const {
    // No character stands at index GetLength(), so a start there is already a miss. The substring
    // overload allows it.
    if (start < 0 || start >= GetLength()) {
        return -1;
    }
    std::size_t at = text_.find(ch, static_cast<std::size_t>(start));
    return at == std::string::npos ? -1 : static_cast<int>(at);
}

int CString::Find(LPCTSTR sub, int start) const {
    // A start equal to the length is accepted because an empty `sub` matches there, giving the
    // length itself as the result.
    if (sub == nullptr || start < 0 || start > GetLength()) {
        return -1;
    }
    std::size_t at = text_.find(sub, static_cast<std::size_t>(start));
    return at == std::string::npos ? -1 : static_cast<int>(at);
}

int CString::ReverseFind(TCHAR ch) const {
    std::size_t at = text_.rfind(ch);
    return at == std::string::npos ? -1 : static_cast<int>(at);
}

int CString::FindOneOf(LPCTSTR chars) const {
    std::size_t at = text_.find_first_of(OrEmpty(chars));
    return at == std::string::npos ? -1 : static_cast<int>(at);
}

// Overwrites in place, so the length stays the same; returns how many characters matched.
int CString::Replace(TCHAR oldCh, TCHAR newCh) {
    int count = 0;
    for (char& c : text_) {
        if (c == oldCh) {
            c = newCh;
            ++count;
        }
    }
    return count;
}

// Builds the new text in a separate string and swaps it in at the end. The search goes on after
// each match in the old text, so inserted text is never searched again: replacing "a" by "aa"
// terminates, and "aaa" with "aa" replaced by "b" gives "ba" and a count of 1.
int CString::Replace(LPCTSTR oldText, LPCTSTR newText) {
    // An empty search text would match at every position without moving `pos` forward, and the
    // loop below would not end.
    if (oldText == nullptr || oldText[0] == '\0') {
        return 0;
    }
    const std::string from(oldText);
    const std::string to(OrEmpty(newText));
    std::string result;
    int count = 0;
    std::size_t pos = 0;
    for (std::size_t at; (at = text_.find(from, pos)) != std::string::npos;
         pos = at + from.size()) {
        result.append(text_, pos, at - pos);
        result += to;
        ++count;
    }
    // Adds the tail after the last match. With no match the string is left untouched.
    if (count > 0) {
        result.append(text_, pos, std::string::npos);
        text_.swap(result);
    }
    return count;
}

int CString::Remove(TCHAR ch) {
    std::size_t before = text_.size();
    // std::remove moves the kept characters to the front in order and returns the new end; erase
    // then cuts off the leftovers.
    text_.erase(std::remove(text_.begin(), text_.end(), ch), text_.end());
    return static_cast<int>(before - text_.size());
}

// An index below 0 inserts at the front and one past the end appends. Returns the new length, not
// the position.
int CString::Insert(int index, TCHAR ch) {
    index = Clamp(index, 0, GetLength());
    text_.insert(static_cast<std::size_t>(index), 1, ch);
    return GetLength();
}

int CString::Insert(int index, LPCTSTR text) {
    index = Clamp(index, 0, GetLength());
    text_.insert(static_cast<std::size_t>(index), std::string(OrEmpty(text)));
    return GetLength();
}

// Clamps as Mid does, so a count running past the end deletes just the rest: Delete(4, 10) on
// "abcdef" leaves "abcd" and returns 4.
int CString::Delete(int index, int count) {
    index = Clamp(index, 0, GetLength());
    count = Clamp(count, 0, GetLength() - index);
    text_.erase(static_cast<std::size_t>(index), static_cast<std::size_t>(count));
    return GetLength();
}

void CString::MakeUpper() {
    std::transform(text_.begin(), text_.end(), text_.begin(), AsciiUpper);
}

void CString::MakeLower() {
    std::transform(text_.begin(), text_.end(), text_.begin(), AsciiLower);
}

void CString::MakeReverse() {
    std::reverse(text_.begin(), text_.end());
}

void CString::TrimLeft() {
    auto it = std::find_if_not(text_.begin(), text_.end(), IsSpace);
    text_.erase(text_.begin(), it);
}

void CString::TrimLeft(TCHAR ch) {
    // If every character is `ch`, the search gives npos, and erasing npos characters from 0
    // empties the string.
    text_.erase(0, text_.find_first_not_of(ch));
}

void CString::TrimLeft(LPCTSTR chars) {
    text_.erase(0, text_.find_first_not_of(OrEmpty(chars)));
}

void CString::TrimRight() {
    auto it = std::find_if_not(text_.rbegin(), text_.rend(), IsSpace);
    // A reverse iterator's base() is one position after the character it refers to, so the last
    // non-space character is kept. For text made of spaces alone it equals begin() and everything
    // goes.
    text_.erase(it.base(), text_.end());
}

void CString::TrimRight(TCHAR ch) {
    std::size_t last = text_.find_last_not_of(ch);
    // `last` is the final character to keep, so the cut is one after it; if there is none, the
    // string is emptied.
    text_.erase(last == std::string::npos ? 0 : last + 1);
}

void CString::TrimRight(LPCTSTR chars) {
    std::size_t last = text_.find_last_not_of(OrEmpty(chars));
    text_.erase(last == std::string::npos ? 0 : last + 1);
}

void CString::Format(LPCTSTR format, ...) {
    va_list args;
    va_start(args, format);
    FormatV(format, args);
    va_end(args);
}

void CString::FormatV(LPCTSTR format, va_list args) {
    // The arguments may point into this string: format first, then replace.
    std::string text = Formatted(format, args);
    text_.swap(text);
}

void CString::AppendFormat(LPCTSTR format, ...) {
    va_list args;
    va_start(args, format);
    // The text is fully formatted before the append starts, so an argument may point into this
    // string.
    text_ += Formatted(format, args);
    va_end(args);
}

// Gives write access to the string's own storage, growing it with NULs to at least `minLength` but
// never shrinking it. Until ReleaseBuffer runs, GetLength also counts the padding. The pointer is
// good only until the string is changed or destroyed.
LPTSTR CString::GetBuffer(int minLength) {
    if (minLength > GetLength()) {
        text_.resize(static_cast<std::size_t>(minLength), '\0');
    }
    return text_.data();
}

// Sets the length exactly, so unlike GetBuffer it also cuts off longer text. A negative length
// counts as 0.
LPTSTR CString::GetBufferSetLength(int length) {
    text_.resize(static_cast<std::size_t>(std::max(length, 0)), '\0');
    return text_.data();
}

// Ends a GetBuffer edit. A negative length means the text runs to its first NUL: after
// GetBuffer(260) and a copy of "abc", the length drops from 260 to 3. A given length is capped at
// the current size, so this call never grows the string.
void CString::ReleaseBuffer(int newLength) {
    std::size_t length = newLength < 0
                             ? std::strlen(text_.c_str())
                             : std::min(static_cast<std::size_t>(newLength), text_.size());
    text_.resize(length);
}

namespace {

// `left` followed by `right`, each as CString's constructor and += read it.
template <class Left, class Right>
CString Joined(const Left& left, const Right& right) {
    CString result(left);
    result += right;
    return result;
}

}  // namespace

// The operator+ overloads all build a new string through Joined and leave their operands
// unchanged. A null pointer on either side adds nothing.
CString operator+(const CString& left, const CString& right) {
    return Joined(left, right);
}

CString operator+(const CString& left, LPCTSTR right) {
    return Joined(left, right);
}

CString operator+(LPCTSTR left, const CString& right) {
    return Joined(left, right);
}

CString operator+(const CString& left, TCHAR right) {
    return Joined(left, right);
}

CString operator+(TCHAR left, const CString& right) {
    return Joined(left, right);
}

// Compares the whole contents, including embedded NULs. The pointer overloads and the ordering
// operators go through Compare, which stops at the first NUL.
bool operator==(const CString& left, const CString& right) {
    return left.str() == right.str();
}
bool operator==(const CString& left, LPCTSTR right) {
    return left.Compare(right) == 0;
}
bool operator==(LPCTSTR left, const CString& right) {
    return right.Compare(left) == 0;
}
bool operator!=(const CString& left, const CString& right) {
    return !(left == right);
}
bool operator!=(const CString& left, LPCTSTR right) {
    return !(left == right);
}
bool operator!=(LPCTSTR left, const CString& right) {
    return !(left == right);
}
bool operator<(const CString& left, const CString& right) {
    return left.Compare(right) < 0;
}
bool operator<(const CString& left, LPCTSTR right) {
    return left.Compare(right) < 0;
}
// With the pointer on the left, the operands are swapped for Compare and the sign test is turned
// round: left < right exactly when right compares greater than left.
bool operator<(LPCTSTR left, const CString& right) {
    return right.Compare(left) > 0;
}
bool operator>(const CString& left, const CString& right) {
    return left.Compare(right) > 0;
}
bool operator>(const CString& left, LPCTSTR right) {
    return left.Compare(right) > 0;
}
bool operator>(LPCTSTR left, const CString& right) {
    return right.Compare(left) < 0;
}
bool operator<=(const CString& left, const CString& right) {
    return left.Compare(right) <= 0;
}
bool operator>=(const CString& left, const CString& right) {
    return left.Compare(right) >= 0;
}
