// The user saved in the current user's registry key: the user id and the
// password (protected for this user) in Base64, and the automatic-logon flag.
#pragma once

#include "afx/cstring.h"
#include "coop_client.h"

// The registry key of the client's per-user values.
inline constexpr const char* kKuvRegistryKey = "SOFTWARE\\Orvik\\Vantrelle";

// The bytes of a Base64 text, decoded as the cooperation library does.
CString KuvBase64DecodeText(CKuvCoopClient& coop, const char* text);
// The password held in decoded registry data: protected data gives its clear
// text, data that is not protected is the password itself, and protected data
// that no longer opens gives an empty password.
CString KuvUnprotectPassword(const CString& data);
