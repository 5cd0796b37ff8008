// This side's Contact as the one entry of a Contact header, for one outgoing request or
// answer. The object keeps the URI and the entry that the list points to, so it must live
// until the request has been handed to the stack.
#pragma once

#include <string>
#include <utility>

#include "siplib/siplib.h"

class COwnContact {
public:
    explicit COwnContact(std::string uri) : m_strUri(std::move(uri)) {
        m_entry.pszUri = m_strUri.data();
        m_list.nTotal = 1;
        m_list.nCount = 1;
        m_list.apContact[0] = &m_entry;
    }
    COwnContact(const COwnContact&) = delete;
    COwnContact& operator=(const COwnContact&) = delete;

    _SSipContactList* List() { return &m_list; }

private:
    std::string m_strUri;
    _SSipContactEntry m_entry{};
    _SSipContactList m_list{};
};
