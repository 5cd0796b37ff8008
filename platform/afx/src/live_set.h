// The objects of one kind that are alive. A handle is looked up here before
// its object is used, so a stale or made-up handle is refused.
#pragma once

#include <mutex>
#include <unordered_set>

namespace afx::detail {

template <class T>
class LiveSet {
public:
    void Insert(T* object) {
        std::lock_guard lock(lock_);
        live_.insert(object);
    }

    void Erase(T* object) {
        std::lock_guard lock(lock_);
        live_.erase(object);
    }

    // `object` when it is alive, else nullptr.
    T* Find(T* object) const {
        std::lock_guard lock(lock_);
        return live_.count(object) != 0 ? object : nullptr;
    }

private:
    mutable std::mutex lock_;
    std::unordered_set<T*> live_;
};

}  // namespace afx::detail
