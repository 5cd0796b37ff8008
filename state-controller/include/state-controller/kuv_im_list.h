// The text messages that were sent and wait for their send result, each with the
// reference that CreateKuvIM gave; the list releases what it still holds through
// the owning CKuvSip when it is emptied.
#pragma once

#include <list>

class CKuvSip;
class CKuvIM;

class CKuvIMList {
public:
    CKuvIMList() = default;
    ~CKuvIMList();

    void SetSipControl(CKuvSip* sip) { m_pSip = sip; }
    CKuvSip* GetSipControl() const { return m_pSip; }

    void AddTail(CKuvIM* im) { m_messages.push_back(im); }
    // Releases the first pending message that equals im and removes it; false when
    // none matches.
    bool ReleaseMatching(CKuvIM* im);
    // Releases every message in list order and empties the list.
    void RemoveAll();

    std::size_t GetCount() const { return m_messages.size(); }

    CKuvIMList(const CKuvIMList&) = delete;
    CKuvIMList& operator=(const CKuvIMList&) = delete;

private:
    CKuvSip* m_pSip = nullptr;
    std::list<CKuvIM*> m_messages;
};
