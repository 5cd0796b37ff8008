/*
 * Keeps two counts for a call: the posted records that name it and the releases asked for
 * meanwhile. Pin raises the first; Release raises the second while a pin exists and otherwise
 * destroys at once. The Unpin that takes away the last pin pays the owed releases through
 * DestroyNow.
 */
#include "state-controller/kuv_call_keeper.h"

#include "sip-control/kuv_sip.h"
#include "state-controller/kuv_ui_notify.h"

CKuvCallKeeper::~CKuvCallKeeper() {
    ReleaseAll();
}

void CKuvCallKeeper::Release(CKuvCall* call) {
    if (call == nullptr) {
        return;
    }
    if (m_pins.count(call) != 0) {
        ++m_owed[call];
        return;
    }
    DestroyNow(call, 1);
}

void CKuvCallKeeper::Pin(KUVUI_StateChanged* record, CKuvCall* call) {
    m_records.insert(record);
    ++m_pins[call];
}

void CKuvCallKeeper::Unpin(KUVUI_StateChanged* record) {
    if (m_records.erase(record) == 0) {
        return;
    }
    CKuvCall* call = record->GetPinnedCall();
    record->DetachKeeper();
    auto pin = m_pins.find(call);
    // With two records naming one call, the first Unpin leaves 1 and stops here; the second
    // reaches 0 and goes on.
    if (pin == m_pins.end() || --pin->second > 0) {
        return;
    }
    m_pins.erase(pin);
    auto owed = m_owed.find(call);
    if (owed != m_owed.end()) {
        const int times = owed->second;
        m_owed.erase(owed);
        DestroyNow(call, times);
    }
}

void CKuvCallKeeper::ReleaseAll() {
    for (KUVUI_StateChanged* record : m_records) {
        record->DetachKeeper();
    }
    m_records.clear();
    m_pins.clear();
    auto owed = std::move(m_owed);
    m_owed.clear();
    for (const auto& [call, times] : owed) {
        DestroyNow(call, times);
    }
}

void CKuvCallKeeper::DestroyNow(CKuvCall* call, int times) {
    if (m_pSip == nullptr) {
        return;
    }
    for (int i = 0; i < times; ++i) {
        m_pSip->DestroyKuvCall(call);
    }
}
