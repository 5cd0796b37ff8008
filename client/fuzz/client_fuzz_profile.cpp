// Fuzzes the sectioned text parser over memory, and its lookups.
#include <cstddef>
#include <cstdint>

#include "profile.h"

// Parses the input as a profile, then walks the sections and keys in their stored order and reads
// each value as bounded text, as a string and as a number.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CKuvProfile profile;
    profile.ParseBuffer(reinterpret_cast<const char*>(data), size);
    const CStringArray& sections = profile.SectionOrder();
    for (INT_PTR i = 0; i < sections.GetSize(); ++i) {
        const CString& name = sections.GetAt(i);
        const CKuvProfileSection* section = profile.FindSection(name);
        // A name listed in the section order must be found by lookup.
        if (section == nullptr) __builtin_trap();
        for (INT_PTR k = 0; k < section->KeyOrder().GetSize(); ++k) {
            const CString& key = section->KeyOrder().GetAt(k);
            // Kept small so that longer values meet the size limit.
            char buffer[16];
            profile.GetString(name, key, "", buffer, sizeof buffer);
            CString text;
            profile.GetString(name, key, text);
            (void)profile.GetInt(name, key, 0);
        }
    }
    return 0;
}
