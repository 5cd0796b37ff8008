// Saving the user in the current user's registry key: the id in Base64, the
// password protected for this user and then in Base64, the automatic-logon flag.
#pragma once

#include "afx/cstring.h"
#include "coop_client.h"

// The bytes in Base64 without line breaks, as the cooperation library writes it.
CString KuvBase64EncodeText(CKuvCoopClient& coop, const CString& bytes);
// The password protected with the per-user key; empty when it cannot be.
CString KuvProtectPassword(const CString& password);
// Writes "userid", "passwd" and "auto"; nothing when the key cannot be opened.
void KuvSaveRegistryUser(CKuvCoopClient& coop, const CString& id, const CString& password,
                         int nAuto);
