// Data protection for the current user: data that only the same user can turn
// back, as the saved password is kept.
//
// Protected data is a fixed magic ("\0KUVP"), a version byte, a random nonce
// and a secret box (XSalsa20-Poly1305) of the description and the data, under a
// key of the user. The key lives in the Secret Service of the session when it
// has one (an item of the default collection), otherwise in the key file
// $XDG_CONFIG_HOME/kuv/protect.key (else ~/.config/kuv/protect.key): 32 random
// bytes, mode 0600, made with exclusive creation and refused when it is a link,
// another user's or open to others. Protecting uses the session's key home and
// makes the key there when missing; unprotecting tries the keys of both homes
// and never makes one. Neither the data, the key nor the secret is logged.
#pragma once

#include "win/local_memory.h"
#include "win/types.h"
#include "win/window.h"  // GetLastError and the common error codes

struct DATA_BLOB {
    DWORD cbData;
    BYTE* pbData;
};
using PDATA_BLOB = DATA_BLOB*;

#define CRYPTPROTECT_UI_FORBIDDEN 0x1u
#define CRYPTPROTECT_LOCAL_MACHINE 0x4u

#ifndef ERROR_INVALID_DATA
#define ERROR_INVALID_DATA 13
#endif
#define ERROR_DECRYPTION_FAILED 6054

// Protects `in` (with the optional description and entropy) into `out`, whose
// buffer the caller frees with LocalFree. Only the current user's protection
// is offered: CRYPTPROTECT_LOCAL_MACHINE is refused (ERROR_NOT_SUPPORTED); no
// prompt is ever shown. FALSE with ERROR_ACCESS_DENIED when the key file is
// refused, ERROR_CANTWRITE when no key could be made.
BOOL CryptProtectData(DATA_BLOB* in, LPCSTR description, DATA_BLOB* entropy, void* reserved,
                      void* prompt, DWORD flags, DATA_BLOB* out);
// Turns protected data back into `out` (freed with LocalFree) and, when
// `description` is given, its description (also freed with LocalFree). FALSE
// with ERROR_INVALID_DATA for data without the magic (not protected data at
// all), ERROR_DECRYPTION_FAILED for protected data that does not open (another
// key, other entropy, changed or cut short), ERROR_ACCESS_DENIED when a key
// file that would be needed is refused. On failure `out` is empty.
BOOL CryptUnprotectData(DATA_BLOB* in, LPSTR* description, DATA_BLOB* entropy, void* reserved,
                        void* prompt, DWORD flags, DATA_BLOB* out);
