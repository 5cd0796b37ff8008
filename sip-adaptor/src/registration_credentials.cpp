/*
 * Arm copies a digest challenge and the user's id and password into the object's own strings, and
 * List builds from them the structures that a request's header set points to. Those structures
 * hold pointers into the strings, so the object must stay in place and must not be armed again
 * while a request is being built from them. Disarm clears only the flag, after which List returns
 * null until the next Arm.
 */
#include "registration_credentials.h"

void CRegistrationCredentials::Arm(const _SSipChallenge& challenge, const std::string& userId,
                                   const std::string& password) {
    m_eScheme = challenge.eScheme;
    m_eAlgorithm = challenge.eAlgorithm;
    m_eKind = challenge.eKind;
    m_strRealm = challenge.pszRealm != nullptr ? challenge.pszRealm : "";
    m_strNonce = challenge.pszNonce != nullptr ? challenge.pszNonce : "";
    // An absent opaque and an empty one are kept apart, because List passes null only for the
    // absent one.
    m_bHasOpaque = challenge.pszOpaque != nullptr;
    m_strOpaque = m_bHasOpaque ? challenge.pszOpaque : "";
    m_qops.clear();
    m_bHasQop = challenge.pQop != nullptr && challenge.pQop->nCount > 0;
    if (m_bHasQop) {
        m_nQopTotal = challenge.pQop->nTotal;
        int count = challenge.pQop->nCount > SIP_MAX_QOP ? SIP_MAX_QOP : challenge.pQop->nCount;
        for (int i = 0; i < count; ++i) {
            const char* qop = challenge.pQop->apszQop[i];
            m_qops.emplace_back(qop != nullptr ? qop : "");
        }
    }
    m_strUserId = userId;
    m_strPassword = password;
    m_bArmed = true;
}

const _SSipCredentialsList* CRegistrationCredentials::List() {
    if (!m_bArmed) return nullptr;
    // Starting from zeroed structures keeps pointers of an earlier challenge with more qop values
    // out of the list.
    m_qopList = _SSipQopList{};
    if (m_bHasQop) {
        m_qopList.nTotal = m_nQopTotal;
        m_qopList.nCount = static_cast<int>(m_qops.size());
        for (std::size_t i = 0; i < m_qops.size(); ++i) m_qopList.apszQop[i] = m_qops[i].data();
    }
    m_entry = _SSipCredentials{};
    m_entry.eScheme = m_eScheme;
    m_entry.eAlgorithm = m_eAlgorithm;
    m_entry.pszRealm = m_strRealm.data();
    m_entry.pszNonce = m_strNonce.data();
    m_entry.pszOpaque = m_bHasOpaque ? m_strOpaque.data() : nullptr;
    m_entry.eKind = m_eKind;
    m_entry.pQop = m_bHasQop ? &m_qopList : nullptr;
    m_entry.pszUserId = m_strUserId.data();
    m_entry.pszPassword = m_strPassword.data();
    m_list = _SSipCredentialsList{};
    m_list.nTotal = 1;
    m_list.nCount = 1;
    m_list.apCredentials[0] = &m_entry;
    return &m_list;
}
