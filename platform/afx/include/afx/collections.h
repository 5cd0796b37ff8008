// The framework's collections: lists with POSITION, maps keyed by strings, the
// string array, and CObject as the base of objects kept in object lists.
//
// Positions are node addresses: valid until their element is removed, NULL at
// the end. Asking for an element that does not exist (the head of an empty
// list, a NULL position, an index out of range) throws std::out_of_range.
// Keys compare case-sensitively. Collections do not own the objects that
// pointer and object collections point to.
#pragma once

#include <vector>

#include "afx/cstring.h"
#include "afx/detail/linked_list.h"
#include "afx/detail/string_map.h"

class AFX_EXT_CLASS CObject {
public:
    CObject() = default;
    CObject(const CObject&) = default;
    CObject& operator=(const CObject&) = default;
    virtual ~CObject() = default;
};

class AFX_EXT_CLASS CPtrList : public afx::detail::LinkedList<void*> {
public:
    explicit CPtrList(INT_PTR blockSize = 10) {}
};

class AFX_EXT_CLASS CObList : public afx::detail::LinkedList<CObject*> {
public:
    explicit CObList(INT_PTR blockSize = 10) {}
};

class AFX_EXT_CLASS CStringList : public afx::detail::LinkedList<CString> {
public:
    explicit CStringList(INT_PTR blockSize = 10) {}
    // Finds by exact comparison, also from a plain text.
    POSITION Find(LPCTSTR value, POSITION startAfter = nullptr) const {
        return LinkedList::Find(CString(value), startAfter);
    }
};

class AFX_EXT_CLASS CMapStringToString : public afx::detail::StringMap<CString> {
public:
    explicit CMapStringToString(INT_PTR blockSize = 10) : StringMap(blockSize) {}
};

class AFX_EXT_CLASS CMapStringToPtr : public afx::detail::StringMap<void*> {
public:
    explicit CMapStringToPtr(INT_PTR blockSize = 10) : StringMap(blockSize) {}
};

class AFX_EXT_CLASS CMapStringToOb : public afx::detail::StringMap<CObject*> {
public:
    explicit CMapStringToOb(INT_PTR blockSize = 10) : StringMap(blockSize) {}
};

// A growable array of strings indexed from 0.
class AFX_EXT_CLASS CStringArray {
public:
    CStringArray() = default;
    CStringArray(const CStringArray&) = delete;
    CStringArray& operator=(const CStringArray&) = delete;

    INT_PTR GetSize() const { return static_cast<INT_PTR>(items_.size()); }
    INT_PTR GetCount() const { return GetSize(); }
    INT_PTR GetUpperBound() const { return GetSize() - 1; }
    BOOL IsEmpty() const { return items_.empty(); }
    // A larger size adds empty strings; a smaller one drops the last ones.
    void SetSize(INT_PTR newSize, INT_PTR growBy = -1);

    const CString& GetAt(INT_PTR index) const { return items_.at(Index(index)); }
    CString& ElementAt(INT_PTR index) { return items_.at(Index(index)); }
    void SetAt(INT_PTR index, LPCTSTR value) { ElementAt(index) = value; }
    const CString& operator[](INT_PTR index) const { return GetAt(index); }
    CString& operator[](INT_PTR index) { return ElementAt(index); }

    // The index of the new element.
    INT_PTR Add(LPCTSTR value);
    INT_PTR Add(const CString& value);
    // At `index` (beyond the end: the array grows up to it first).
    void InsertAt(INT_PTR index, LPCTSTR value, INT_PTR count = 1);
    void RemoveAt(INT_PTR index, INT_PTR count = 1);
    void RemoveAll() { items_.clear(); }
    INT_PTR Append(const CStringArray& other);
    void Copy(const CStringArray& other) { items_ = other.items_; }

private:
    static std::size_t Index(INT_PTR index);

    std::vector<CString> items_;
};
