// The objects behind Internet, connection and request handles, and the
// process's table of them. Handle numbers are never reused, so a closed or
// made-up handle is refused instead of reaching another object.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "inet/wininet.h"
#include "transfer.h"

namespace inet::detail {

enum class HandleKind { Internet, Connection, Request };

struct InternetObject {
    explicit InternetObject(HandleKind k) : kind(k) {}

    const HandleKind kind;
    std::mutex lock;  // held while the object is used
    // Every kind: what the handles made from this one inherit.
    std::string agent;
    ProxyChoice proxy;
    Limits limits;
    // Connection and request: where the requests go.
    bool secure = false;
    std::string host;
    INTERNET_PORT port = 0;
    // Request.
    std::string method;
    std::string object;
    std::string version;
    DWORD flags = 0;
    std::vector<HeaderLine> headers;
    bool answered = false;
    TransferAnswer answer;
    std::size_t readOffset = 0;
};

class HandleTable {
public:
    static HandleTable& Instance();

    HINTERNET Add(std::shared_ptr<InternetObject> object);
    // The live object of a handle, or nullptr.
    std::shared_ptr<InternetObject> Find(HINTERNET handle) const;
    bool Remove(HINTERNET handle);

private:
    mutable std::mutex lock_;
    std::unordered_map<std::uintptr_t, std::shared_ptr<InternetObject>> objects_;
    std::uintptr_t next_ = 1;
};

}  // namespace inet::detail
