/*
 * Resolves handles to objects of the expected kind, and makes child objects that start with copies
 * of their parent's settings.
 */
#include "handle_lookup.h"

namespace inet::detail {

std::shared_ptr<InternetObject> LookUp(HINTERNET handle, HandleKind kind) {
    // The shared pointer keeps the object alive for the caller even if another thread closes the
    // handle meanwhile.
    auto object = HandleTable::Instance().Find(handle);
    if (!object) return Fail(ERROR_INVALID_HANDLE, nullptr);
    if (object->kind != kind) return Fail(ERROR_INTERNET_INCORRECT_HANDLE_TYPE, nullptr);
    return object;
}

// Takes no lock itself: the caller holds parent.lock while the fields are copied.
std::shared_ptr<InternetObject> MakeChild(InternetObject& parent, HandleKind kind) {
    auto child = std::make_shared<InternetObject>(kind);
    child->agent = parent.agent;
    child->proxy = parent.proxy;
    child->limits = parent.limits;
    child->secure = parent.secure;
    child->host = parent.host;
    child->port = parent.port;
    return child;
}

}  // namespace inet::detail
