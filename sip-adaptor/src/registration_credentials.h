// Digest credentials of the registration, copied from the first challenge of a response
// and kept in texts of their own length (a nonce or realm is never cut).
#pragma once

#include <string>
#include <vector>

#include "siplib/siplib.h"

class CRegistrationCredentials {
public:
    // Fills the entry from challenge and the user's id and password, and arms it.
    void Arm(const _SSipChallenge& challenge, const std::string& userId,
             const std::string& password);
    void Disarm() { m_bArmed = false; }
    bool Armed() const { return m_bArmed; }
    // The list with the one entry, valid until the next Arm; null when not armed.
    const _SSipCredentialsList* List();

private:
    bool m_bArmed = false;
    int m_eScheme = 0;
    int m_eAlgorithm = 0;
    int m_eKind = 0;
    std::string m_strRealm;
    std::string m_strNonce;
    std::string m_strOpaque;
    bool m_bHasOpaque = false;
    bool m_bHasQop = false;
    int m_nQopTotal = 0;
    std::vector<std::string> m_qops;
    std::string m_strUserId;
    std::string m_strPassword;
    _SSipQopList m_qopList{};
    _SSipCredentials m_entry{};
    _SSipCredentialsList m_list{};
};
