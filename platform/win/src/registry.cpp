// The registry functions over the store file: key handles, key paths and the
// typed values.
#include "win/registry.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "registry_store.h"
#include "user_config.h"
#include "win/window.h"

using win::detail::FindEntry;
using win::detail::FindGroup;
using win::detail::RegistrySession;

namespace {

constexpr char kRootPath[] = "HKEY_CURRENT_USER";
// An entry's type is part of its text, as in sz:hello or dword:42, with the number in decimal.
constexpr char kTextPrefix[] = "sz:";
constexpr char kNumberPrefix[] = "dword:";

// What a handle stands for. The group itself may be missing from the store, so each value function
// looks the path up again.
struct OpenKey {
    std::string path;  // the group's spelling in the store
    // Fixed when the handle is made; the value functions test it before they open the store.
    REGSAM access;
};

// RegCreateKeyEx and RegOpenKeyEx add a handle while their store session is still open, so code
// that holds this mutex must not open the store, or two threads could wait for each other.
struct KeyTable {
    std::mutex lock;
    std::uintptr_t next = 0x1000;  // never given out twice
    std::unordered_map<std::uintptr_t, OpenKey> keys;
};

// Allocated once and not destroyed, so handles still work in code that runs during static
// destruction.
KeyTable& TheKeys() {
    static KeyTable* table = new KeyTable;
    return *table;
}

// Copies the entry out, so the caller works on without the table lock and a RegCloseKey on another
// thread cannot pull the path away. The predefined key has no table entry and carries full access.
bool FindKey(HKEY key, OpenKey* found) {
    if (key == HKEY_CURRENT_USER) {
        *found = OpenKey{kRootPath, KEY_ALL_ACCESS};
        return true;
    }
    KeyTable& table = TheKeys();
    std::lock_guard<std::mutex> lock(table.lock);
    auto it = table.keys.find(reinterpret_cast<std::uintptr_t>(key));
    if (it == table.keys.end()) return false;
    *found = it->second;
    return true;
}

// Handles are plain numbers: 0x1000, then 0x1004, then 0x1008. As a closed number is not reused, a
// stale handle fails in FindKey instead of reaching another key.
HKEY AddKey(OpenKey key) {
    KeyTable& table = TheKeys();
    std::lock_guard<std::mutex> lock(table.lock);
    const std::uintptr_t value = table.next;
    table.next += 4;
    table.keys.emplace(value, std::move(key));
    return reinterpret_cast<HKEY>(value);
}

// A name the key file can carry as a group or an entry: UTF-8 without
// brackets, '=', control characters or blanks at either end.
bool StorableName(const std::string& name) {
    if (name.empty() || !g_utf8_validate(name.data(), static_cast<gssize>(name.size()), nullptr))
        return false;
    if (name.front() == ' ' || name.back() == ' ') return false;
    // The unsigned type matters: as negative chars, the UTF-8 bytes from 0x80 up would count as
    // below 0x20 and be refused.
    for (unsigned char c : name)
        if (c < 0x20 || c == 0x7f || c == '[' || c == ']' || c == '=') return false;
    return true;
}

// The key paths from the first below `parent` down to `parent\subKey`; false
// for a malformed sub key (an empty part, or one the store cannot hold).
bool PathsBelow(const std::string& parent, LPCSTR subKey, std::vector<std::string>* paths) {
    // With parent HKEY_CURRENT_USER, "Software\App\" gives HKEY_CURRENT_USER\Software and
    // HKEY_CURRENT_USER\Software\App. A null or empty sub key gives no paths and true, which the
    // callers take as the parent itself.
    paths->clear();
    std::string rest = subKey != nullptr ? subKey : "";
    // One trailing backslash is tolerated; a second one leaves an empty part and fails.
    if (!rest.empty() && rest.back() == '\\') rest.pop_back();
    std::string path = parent;
    std::size_t start = 0;
    // The bound is <= so that an empty part after a last backslash is still seen. For
    // "Software\App", 12 characters long, start goes 0, 9, 13 and the loop ends.
    while (!rest.empty() && start <= rest.size()) {
        std::size_t end = rest.find('\\', start);
        if (end == std::string::npos) end = rest.size();
        const std::string part = rest.substr(start, end - start);
        if (!StorableName(part)) return false;
        path += "\\" + part;
        paths->push_back(path);
        start = end + 1;
    }
    return true;
}

// The handle is checked before the sub key, so a call with both wrong reports
// ERROR_INVALID_HANDLE.
LONG ParentAndPaths(HKEY key, LPCSTR subKey, OpenKey* parent, std::vector<std::string>* paths) {
    if (!FindKey(key, parent)) return ERROR_INVALID_HANDLE;
    if (!PathsBelow(parent->path, subKey, paths)) return ERROR_INVALID_PARAMETER;
    return ERROR_SUCCESS;
}

// Text of a REG_SZ value: up to the first zero within the data.
std::string TextOf(const BYTE* data, DWORD size) {
    // The search stays within size, so data without a terminator is fine: "abc" with size 3 and
    // "abc\0xy" with size 6 both give "abc".
    const char* text = reinterpret_cast<const char*>(data);
    const void* zero = std::memchr(text, '\0', size);
    return std::string(text, zero != nullptr ? static_cast<const char*>(zero) - text : size);
}

// Decodes an entry of the store into type and bytes; false when damaged.
bool Decode(const std::string& entry, DWORD* type, std::string* bytes) {
    if (entry.rfind(kTextPrefix, 0) == 0) {
        *type = REG_SZ;
        *bytes = entry.substr(std::strlen(kTextPrefix));
        // The store keeps text without its terminator; callers get it back, so sz:abc becomes 4
        // bytes.
        bytes->push_back('\0');
        return bytes->find('\0') == bytes->size() - 1;
    }
    if (entry.rfind(kNumberPrefix, 0) == 0) {
        const std::string digits = entry.substr(std::strlen(kNumberPrefix));
        // Ten digits are enough for 4294967295 and cannot overflow strtoull. The digit test also
        // keeps out the signs and leading blanks that strtoull would accept.
        if (digits.empty() || digits.size() > 10 ||
            digits.find_first_not_of("0123456789") != std::string::npos)
            return false;
        const unsigned long long number = std::strtoull(digits.c_str(), nullptr, 10);
        // Ten digits can still be too large: 9999999999 is refused here.
        if (number > 0xFFFFFFFFull) return false;
        const DWORD value = static_cast<DWORD>(number);
        *type = REG_DWORD;
        // The bytes are in the machine's own order, as RegSetValueEx reads them.
        bytes->assign(reinterpret_cast<const char*>(&value), sizeof value);
        return true;
    }
    return false;
}

}  // namespace

namespace win {

// Empty when there is no configuration folder, so the result is not mistaken for a file in the
// root directory.
std::string RegistryStorePath() {
    const std::string folder = detail::UserConfigFolderPath();
    return folder.empty() ? folder : folder + "/registry.ini";
}

}  // namespace win

LONG RegCreateKeyEx(HKEY key, LPCSTR subKey, DWORD, LPSTR, DWORD, REGSAM desired, void*,
                    PHKEY result, DWORD* disposition) {
    // From here on the caller's handle is null on every failure, as it is set only at the end.
    if (result == nullptr) return ERROR_INVALID_PARAMETER;
    *result = nullptr;
    OpenKey parent;
    std::vector<std::string> paths;
    LONG status = ParentAndPaths(key, subKey, &parent, &paths);
    if (status != ERROR_SUCCESS) return status;
    // Opened for changing even if the key turns out to exist: lookup, adding and saving must
    // happen under one lock, or two processes could both create the key and one would lose its
    // change.
    RegistrySession store;
    if ((status = store.Open(true)) != ERROR_SUCCESS) return status;
    // Each level takes the spelling the store has; missing levels are added.
    std::string path = parent.path;
    bool created = false;
    // If the store has HKEY_CURRENT_USER\Software and the caller asks for software\App, the first
    // level takes the spelling Software and the new group becomes HKEY_CURRENT_USER\Software\App.
    for (const std::string& wanted : paths) {
        const std::string name = wanted.substr(wanted.rfind('\\') + 1);
        std::string existing = FindGroup(store.file(), path + "\\" + name);
        if (existing.empty()) {
            existing = path + "\\" + name;
            // A group is made by setting and removing an entry.
            g_key_file_set_value(store.file(), existing.c_str(), "-", "");
            g_key_file_remove_key(store.file(), existing.c_str(), "-", nullptr);
            created = true;
        }
        path = existing;
    }
    // An existing key costs no write. If the save fails, no handle is made and the disposition
    // stays untouched.
    if (created && (status = store.Save()) != ERROR_SUCCESS) return status;
    if (disposition != nullptr)
        *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
    *result = AddKey(OpenKey{path, desired});
    return ERROR_SUCCESS;
}

LONG RegOpenKeyEx(HKEY key, LPCSTR subKey, DWORD, REGSAM desired, PHKEY result) {
    if (result == nullptr) return ERROR_INVALID_PARAMETER;
    *result = nullptr;
    OpenKey parent;
    std::vector<std::string> paths;
    LONG status = ParentAndPaths(key, subKey, &parent, &paths);
    if (status != ERROR_SUCCESS) return status;
    RegistrySession store;
    if ((status = store.Open(false)) != ERROR_SUCCESS) return status;
    std::string path = parent.path;
    // Only the full path is looked up, so a key opens even if a level above it has no group of its
    // own. Without a sub key the caller gets another handle to the same path, with its own access
    // and no check that the group exists.
    if (!paths.empty()) {
        path = FindGroup(store.file(), paths.back());
        if (path.empty()) return ERROR_FILE_NOT_FOUND;
    }
    *result = AddKey(OpenKey{path, desired});
    return ERROR_SUCCESS;
}

LONG RegQueryValueEx(HKEY key, LPCSTR valueName, DWORD*, DWORD* type, BYTE* data, DWORD* dataSize) {
    OpenKey open;
    if (!FindKey(key, &open)) return ERROR_INVALID_HANDLE;
    if ((open.access & KEY_QUERY_VALUE) == 0) return ERROR_ACCESS_DENIED;
    if (data != nullptr && dataSize == nullptr) return ERROR_INVALID_PARAMETER;
    const std::string name = valueName != nullptr ? valueName : "";
    // A null or empty name ends here too, as the store holds no unnamed values.
    if (!StorableName(name)) return ERROR_FILE_NOT_FOUND;
    RegistrySession store;
    LONG status = store.Open(false);
    if (status != ERROR_SUCCESS) return status;
    const std::string group = FindGroup(store.file(), open.path);
    const std::string entryName = group.empty() ? "" : FindEntry(store.file(), group, name);
    if (entryName.empty()) return ERROR_FILE_NOT_FOUND;
    // Undoes the escapes that g_key_file_set_string wrote; null for a broken escape, which ends as
    // ERROR_INVALID_DATA.
    gchar* entry = g_key_file_get_string(store.file(), group.c_str(), entryName.c_str(), nullptr);
    DWORD valueType = REG_NONE;
    std::string bytes;
    const bool decoded = entry != nullptr && Decode(entry, &valueType, &bytes);
    g_free(entry);
    if (!decoded) return ERROR_INVALID_DATA;
    // The type is reported even when the buffer proves too small.
    if (type != nullptr) *type = valueType;
    if (dataSize == nullptr) return ERROR_SUCCESS;
    const DWORD needed = static_cast<DWORD>(bytes.size());
    // The room is read before the needed size overwrites it. For sz:abc, a room of 3 gives
    // ERROR_MORE_DATA with 4 in dataSize and the buffer unchanged; null data gives the same 4 with
    // ERROR_SUCCESS.
    const DWORD room = *dataSize;
    *dataSize = needed;
    if (data == nullptr) return ERROR_SUCCESS;
    if (room < needed) return ERROR_MORE_DATA;
    std::memcpy(data, bytes.data(), needed);
    return ERROR_SUCCESS;
}

LONG RegSetValueEx(HKEY key, LPCSTR valueName, DWORD, DWORD type, const BYTE* data,
                   DWORD dataSize) {
    OpenKey open;
    if (!FindKey(key, &open)) return ERROR_INVALID_HANDLE;
    if ((open.access & KEY_SET_VALUE) == 0) return ERROR_ACCESS_DENIED;
    const std::string name = valueName != nullptr ? valueName : "";
    // Null data passes only with size 0, so the REG_DWORD branch, which needs four bytes, cannot
    // copy from null.
    if (!StorableName(name) || (data == nullptr && dataSize > 0)) return ERROR_INVALID_PARAMETER;
    // The entry is built and checked before the store is opened, so bad arguments do not wait for
    // the lock.
    std::string entry;
    if (type == REG_SZ) {
        const std::string text = data != nullptr ? TextOf(data, dataSize) : std::string();
        if (!g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr))
            return ERROR_INVALID_PARAMETER;
        entry = kTextPrefix + text;
    } else if (type == REG_DWORD && dataSize == sizeof(DWORD)) {
        DWORD value = 0;
        // Copied bytewise because the caller's buffer need not be aligned for a DWORD.
        std::memcpy(&value, data, sizeof value);
        entry = kNumberPrefix + std::to_string(value);
    } else {
        return ERROR_INVALID_PARAMETER;
    }
    RegistrySession store;
    LONG status = store.Open(true);
    if (status != ERROR_SUCCESS) return status;
    std::string group = FindGroup(store.file(), open.path);
    // The handle may have no group in the store, as with the predefined key before its first
    // value; setting the entry then creates the group.
    if (group.empty()) group = open.path;
    std::string entryName = FindEntry(store.file(), group, name);
    // An existing entry keeps its spelling, so setting "Size" and then "size" changes one entry
    // instead of adding a second.
    if (entryName.empty()) entryName = name;
    // Line breaks in the text are escaped, so the entry stays on one line of the file.
    g_key_file_set_string(store.file(), group.c_str(), entryName.c_str(), entry.c_str());
    return store.Save();
}

LONG RegDeleteValue(HKEY key, LPCSTR valueName) {
    OpenKey open;
    if (!FindKey(key, &open)) return ERROR_INVALID_HANDLE;
    if ((open.access & KEY_SET_VALUE) == 0) return ERROR_ACCESS_DENIED;
    const std::string name = valueName != nullptr ? valueName : "";
    if (!StorableName(name)) return ERROR_FILE_NOT_FOUND;
    RegistrySession store;
    LONG status = store.Open(true);
    if (status != ERROR_SUCCESS) return status;
    const std::string group = FindGroup(store.file(), open.path);
    const std::string entryName = group.empty() ? "" : FindEntry(store.file(), group, name);
    if (entryName.empty()) return ERROR_FILE_NOT_FOUND;
    // The group remains even when its last entry goes, so the key still exists.
    g_key_file_remove_key(store.file(), group.c_str(), entryName.c_str(), nullptr);
    return store.Save();
}

// Drops the handle alone; the store is not touched. The predefined key stays usable after a close,
// while closing another handle twice gives ERROR_INVALID_HANDLE the second time.
LONG RegCloseKey(HKEY key) {
    if (key == HKEY_CURRENT_USER) return ERROR_SUCCESS;
    KeyTable& table = TheKeys();
    std::lock_guard<std::mutex> lock(table.lock);
    return table.keys.erase(reinterpret_cast<std::uintptr_t>(key)) == 1 ? ERROR_SUCCESS
                                                                        : ERROR_INVALID_HANDLE;
}
