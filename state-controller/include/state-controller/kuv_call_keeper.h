// Releases the controller's calls through the SIP control, but keeps a call alive
// while a posted KUVUI_StateChanged still names it: the receiver of that record reads
// the call while handling it, and the state that held the call may be gone by then.
// A release asked for meanwhile is done when the last such record is deleted.
#pragma once

#include <map>
#include <set>

class CKuvSip;
class CKuvCall;
struct KUVUI_StateChanged;

class CKuvCallKeeper {
public:
    CKuvCallKeeper() = default;
    ~CKuvCallKeeper();

    void SetSipControl(CKuvSip* sip) { m_pSip = sip; }

    // Releases one reference of the call now, or when no record names it any more.
    void Release(CKuvCall* call);

    // The record names the call until it is deleted (KUVUI_StateChanged calls these).
    void Pin(KUVUI_StateChanged* record, CKuvCall* call);
    void Unpin(KUVUI_StateChanged* record);

    // Lets go of every record still in flight and does every release put off.
    void ReleaseAll();

    CKuvCallKeeper(const CKuvCallKeeper&) = delete;
    CKuvCallKeeper& operator=(const CKuvCallKeeper&) = delete;

private:
    void DestroyNow(CKuvCall* call, int times);

    CKuvSip* m_pSip = nullptr;
    std::set<KUVUI_StateChanged*> m_records;
    std::map<CKuvCall*, int> m_pins;
    std::map<CKuvCall*, int> m_owed;
};
