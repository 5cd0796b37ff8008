// The string array; the lists and maps live in their templates.
#include "afx/collections.h"

#include <stdexcept>

std::size_t CStringArray::Index(INT_PTR index) {
    // Without this test a negative index would turn into a huge unsigned one.
    if (index < 0) throw std::out_of_range("negative index");
    return static_cast<std::size_t>(index);
}

void CStringArray::SetSize(INT_PTR newSize, INT_PTR) {
    // Growing adds empty strings, and shrinking drops those at the end. The second argument, a
    // growth step, has no effect.
    items_.resize(Index(newSize));
}

INT_PTR CStringArray::Add(LPCTSTR value) {
    items_.emplace_back(value);
    return GetUpperBound();
}

INT_PTR CStringArray::Add(const CString& value) {
    items_.push_back(value);
    return GetUpperBound();
}

void CStringArray::InsertAt(INT_PTR index, LPCTSTR value, INT_PTR count) {
    const std::size_t at = Index(index);
    if (count <= 0) return;
    // An index past the end first fills the gap with empty strings: inserting at 5 into an array
    // of 2 leaves elements 2 to 4 empty.
    if (at > items_.size()) items_.resize(at);
    items_.insert(items_.begin() + static_cast<std::ptrdiff_t>(at), static_cast<std::size_t>(count),
                  CString(value));
}

void CStringArray::RemoveAt(INT_PTR index, INT_PTR count) {
    const std::size_t at = Index(index);
    // Checked before anything is erased, so a failed call leaves the array as it was: removing 2
    // at index 3 of 4 throws.
    if (count < 0 || at + static_cast<std::size_t>(count) > items_.size())
        throw std::out_of_range("removal beyond the end");
    const auto first = items_.begin() + static_cast<std::ptrdiff_t>(at);
    items_.erase(first, first + static_cast<std::ptrdiff_t>(count));
}

INT_PTR CStringArray::Append(const CStringArray& other) {
    // The old size is the index of the first appended string.
    const INT_PTR first = GetSize();
    items_.insert(items_.end(), other.items_.begin(), other.items_.end());
    return first;
}
