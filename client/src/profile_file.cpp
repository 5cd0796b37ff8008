// Reading a sectioned text file through a read-only mapping.
#include "profile.h"
#include "win/file.h"
#include "win/sync.h"

BOOL CKuvProfile::ParseFile(LPCTSTR fileName) {
    if (fileName == nullptr) return FALSE;
    HANDLE file = CreateFile(fileName, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return FALSE;
    BOOL parsed = FALSE;
    DWORD sizeHigh = 0;
    const DWORD size = GetFileSize(file, &sizeHigh);
    // A settings text of 4 GiB or more is no settings text.
    if (sizeHigh == 0 && size != INVALID_FILE_SIZE) {
        HANDLE mapping = CreateFileMapping(file, nullptr, PAGE_READONLY, 0, 0, nullptr);
        if (mapping != nullptr) {
            if (const void* view = MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0)) {
                ParseBuffer(static_cast<const char*>(view), size);
                UnmapViewOfFile(view);
                parsed = TRUE;
            }
            CloseHandle(mapping);
        }
    }
    CloseHandle(file);
    return parsed;
}
