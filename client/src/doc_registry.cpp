// The last layer of the settings: the user saved in the registry overrides the
// settings file's id, password and automatic-logon flag.
#include "client_doc.h"
#include "registry_user.h"
#include "win/registry.h"

namespace {

// A REG_SZ value read into a buffer of 1024 bytes; false when it cannot be read.
bool ReadText(HKEY key, const char* name, CString& text) {
    char buffer[1024];
    DWORD type = 0;
    DWORD size = sizeof buffer - 1;
    if (RegQueryValueEx(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size) !=
            ERROR_SUCCESS ||
        type != REG_SZ) {
        return false;
    }
    buffer[std::min<DWORD>(size, sizeof buffer - 1)] = '\0';
    text = buffer;
    return true;
}

}  // namespace

void CKuvClientDoc::ApplyRegistryUser() {
    HKEY key = nullptr;
    if (RegOpenKeyEx(HKEY_CURRENT_USER, kKuvRegistryKey, 0, KEY_ALL_ACCESS, &key) !=
        ERROR_SUCCESS) {
        return;
    }
    CKuvCoopClient coop;
    bool registryUser = false;
    CString text;
    if (ReadText(key, "userid", text) && !text.IsEmpty()) {
        m_strId = KuvBase64DecodeText(coop, text);
        registryUser = true;
    }
    if (ReadText(key, "passwd", text) && registryUser) {
        m_strPasswd = KuvUnprotectPassword(KuvBase64DecodeText(coop, text));
    }
    DWORD autoLogon = 0;
    DWORD type = 0;
    DWORD size = sizeof autoLogon;
    if (RegQueryValueEx(key, "auto", nullptr, &type, reinterpret_cast<BYTE*>(&autoLogon), &size) ==
            ERROR_SUCCESS &&
        type == REG_DWORD && registryUser) {
        m_nAuto = autoLogon != 0 ? 1 : 0;
    }
    RegCloseKey(key);
}
