// Fuzzes the sectioned text parser over memory, and its lookups.
#include <cstddef>
#include <cstdint>

#include "profile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CKuvProfile profile;
    profile.ParseBuffer(reinterpret_cast<const char*>(data), size);
    for (const std::string& name : profile.SectionOrder()) {
        const CKuvProfileSection* section = profile.FindSection(name.c_str());
        if (section == nullptr) __builtin_trap();
        for (const std::string& key : section->KeyOrder()) {
            char buffer[16];
            profile.GetString(name.c_str(), key.c_str(), "", buffer, sizeof buffer);
            CString text;
            profile.GetString(name.c_str(), key.c_str(), text);
            (void)profile.GetInt(name.c_str(), key.c_str(), 0);
        }
    }
    return 0;
}
