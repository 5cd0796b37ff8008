/*
 * Holds the pending messages in sending order and unlinks each one before its reference goes back
 * through DestroyKuvIM, so no released message stays listed.
 */
#include "state-controller/kuv_im_list.h"

#include "sip-control/kuv_sip.h"

CKuvIMList::~CKuvIMList() {
    RemoveAll();
}

bool CKuvIMList::ReleaseMatching(CKuvIM* im) {
    for (auto it = m_messages.begin(); it != m_messages.end(); ++it) {
        // Compares through the message object, so the entry released is the list's own pointer,
        // not im.
        if (**it == im) {
            CKuvIM* pending = *it;
            m_messages.erase(it);
            if (m_pSip != nullptr) {
                m_pSip->DestroyKuvIM(pending);
            }
            return true;
        }
    }
    return false;
}

void CKuvIMList::RemoveAll() {
    while (!m_messages.empty()) {
        CKuvIM* pending = m_messages.front();
        m_messages.pop_front();
        if (m_pSip != nullptr) {
            m_pSip->DestroyKuvIM(pending);
        }
    }
}
