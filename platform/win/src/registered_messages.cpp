// RegisterWindowMessage: one table for the whole process. It lives in this
// shared library, which every module of the process links, so every module gets
// the same id for a name.
#include <algorithm>
#include <cctype>
#include <mutex>
#include <string>
#include <unordered_map>

#include "window_internal.h"

namespace {

constexpr UINT kLastRegisteredMessage = 0xFFFF;

struct RegisteredMessages {
    std::mutex mutex;
    std::unordered_map<std::string, UINT> idsByFoldedName;
    std::unordered_map<UINT, std::string> namesById;
    UINT next = WM_REGISTERED_FIRST;
};

RegisteredMessages& Table() {
    static auto* table = new RegisteredMessages;
    return *table;
}

std::string Fold(const char* name) {
    std::string folded(name);
    std::transform(folded.begin(), folded.end(), folded.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return folded;
}

}  // namespace

UINT RegisterWindowMessage(LPCSTR name) {
    if (name == nullptr || *name == '\0') {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const std::string folded = Fold(name);
    auto& table = Table();
    std::lock_guard lock(table.mutex);
    if (auto it = table.idsByFoldedName.find(folded); it != table.idsByFoldedName.end()) {
        return it->second;
    }
    if (table.next > kLastRegisteredMessage) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return 0;
    }
    const UINT id = table.next++;
    table.idsByFoldedName.emplace(folded, id);
    table.namesById.emplace(id, name);
    return id;
}

namespace win::detail {

std::string RegisteredMessageName(UINT msg) {
    auto& table = Table();
    std::lock_guard lock(table.mutex);
    auto it = table.namesById.find(msg);
    return it == table.namesById.end() ? std::string() : it->second;
}

}  // namespace win::detail
