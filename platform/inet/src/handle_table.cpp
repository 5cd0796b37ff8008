/*
 * Maps handle numbers to shared objects under one mutex; a handle is a counter value cast to a
 * pointer type and is not dereferenced.
 */
#include "handle_table.h"

namespace inet::detail {

HandleTable& HandleTable::Instance() {
    static HandleTable table;
    return table;
}

HINTERNET HandleTable::Add(std::shared_ptr<InternetObject> object) {
    std::lock_guard guard(lock_);
    // Counting starts at 1, so no handle equals NULL, the failure value.
    const std::uintptr_t number = next_++;
    objects_.emplace(number, std::move(object));
    return reinterpret_cast<HINTERNET>(number);
}

std::shared_ptr<InternetObject> HandleTable::Find(HINTERNET handle) const {
    std::lock_guard guard(lock_);
    const auto found = objects_.find(reinterpret_cast<std::uintptr_t>(handle));
    return found == objects_.end() ? nullptr : found->second;
}

// Drops only the table's reference; a call already holding the object can finish with it.
bool HandleTable::Remove(HINTERNET handle) {
    std::lock_guard guard(lock_);
    return objects_.erase(reinterpret_cast<std::uintptr_t>(handle)) != 0;
}

}  // namespace inet::detail
