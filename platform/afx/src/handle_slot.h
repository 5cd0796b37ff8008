// The handle a wrapper object (CDC, CGdiObject, CMenu) holds: it takes one
// only while it holds none, and gives it up on Detach.
#pragma once

#include <utility>

#include "win/types.h"

namespace afx::detail {

template <class Handle>
BOOL AttachHandle(Handle& slot, Handle handle) {
    if (slot != nullptr || handle == nullptr) return FALSE;
    slot = handle;
    return TRUE;
}

template <class Handle>
Handle DetachHandle(Handle& slot) {
    return std::exchange(slot, nullptr);
}

}  // namespace afx::detail
