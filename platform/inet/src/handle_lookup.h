// Looking a handle up for an entry point, with the error codes of a wrong one.
#pragma once

#include <memory>

#include "handle_table.h"

namespace inet::detail {

// The object of a live handle of that kind; else nullptr with
// ERROR_INVALID_HANDLE or ERROR_INTERNET_INCORRECT_HANDLE_TYPE set.
std::shared_ptr<InternetObject> LookUp(HINTERNET handle, HandleKind kind);

// A new object of `kind` that inherits agent, proxy and limits from `parent`.
std::shared_ptr<InternetObject> MakeChild(InternetObject& parent, HandleKind kind);

// Sets the error and returns the failure value given.
template <class T>
T Fail(DWORD error, T result) {
    SetLastError(error);
    return result;
}

}  // namespace inet::detail
