// The map behind the framework's maps keyed by strings: an index by key over an
// association list. Keys are compared exactly (case matters). Iteration follows
// the order in which keys were first entered, and a POSITION stays valid until
// its association is removed, so removing the key just passed while iterating
// with GetNextAssoc is sound.
#pragma once

#include <string>
#include <unordered_map>

#include "afx/cstring.h"
#include "afx/detail/linked_list.h"

namespace afx::detail {

template <class V>
class StringMap {
public:
    // The block size and hash-table size of the framework are accepted; the
    // storage grows as needed.
    explicit StringMap(INT_PTR blockSize = 10) {}

    INT_PTR GetCount() const { return entries_.GetCount(); }
    INT_PTR GetSize() const { return entries_.GetCount(); }
    BOOL IsEmpty() const { return entries_.IsEmpty(); }
    void InitHashTable(UINT hashSize, BOOL allocNow = TRUE) { index_.reserve(hashSize); }

    BOOL Lookup(LPCTSTR key, V& value) const {
        auto it = index_.find(Key(key));
        if (it == index_.end()) return FALSE;
        value = entries_.GetAt(it->second).value;
        return TRUE;
    }
    void SetAt(LPCTSTR key, V value) { (*this)[key] = std::move(value); }
    // The value of the key, entered empty when the key is new.
    V& operator[](LPCTSTR key) {
        std::string k = Key(key);
        auto it = index_.find(k);
        if (it != index_.end()) return entries_.GetAt(it->second).value;
        POSITION position = entries_.AddTail(Assoc{CString(k), V()});
        index_.emplace(std::move(k), position);
        return entries_.GetAt(position).value;
    }
    BOOL RemoveKey(LPCTSTR key) {
        auto it = index_.find(Key(key));
        if (it == index_.end()) return FALSE;
        entries_.RemoveAt(it->second);
        index_.erase(it);
        return TRUE;
    }
    void RemoveAll() {
        entries_.RemoveAll();
        index_.clear();
    }

    POSITION GetStartPosition() const { return entries_.GetHeadPosition(); }
    // The key and value at `position`, which moves on (NULL after the last).
    void GetNextAssoc(POSITION& position, CString& key, V& value) const {
        const Assoc& assoc = entries_.GetNext(position);
        key = assoc.key;
        value = assoc.value;
    }

private:
    struct Assoc {
        CString key;
        V value;
    };

    static std::string Key(LPCTSTR key) {
        return key != nullptr ? std::string(key) : std::string();
    }

    LinkedList<Assoc> entries_;
    std::unordered_map<std::string, POSITION> index_;
};

}  // namespace afx::detail
