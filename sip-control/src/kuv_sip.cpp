// Default bodies of CKuvSip and its notification forwarders. The destructor is
// defined here so that the class's vtable lives in this library only.
#include "sip-control/kuv_sip.h"

#include "sip-control/kuv_sip_event.h"

// Supplies a control that can do nothing by itself but can report: the operations that make or
// start something return null or 0, while the forwarders pass reports to the poster in
// m_pSipEvent. InitSipControl sets that poster, so it has to run before the first report; until
// then each forwarder returns 0 and the report is dropped.
CKuvSip::CKuvSip() = default;
CKuvSip::~CKuvSip() = default;

CKuvCall* CKuvSip::CreateKuvCall(int) {
    return nullptr;
}
CKuvIM* CKuvSip::CreateKuvIM() {
    return nullptr;
}
CKuvPresence* CKuvSip::CreateKuvPresence() {
    return nullptr;
}
// The default CreateKuvCall makes nothing, so nothing is released. A library that overrides a
// Create operation must override the matching Destroy too, or its references are never given back.
void CKuvSip::DestroyKuvCall(CKuvCall*) {}
void CKuvSip::DestroyKuvIM(CKuvIM*) {}
void CKuvSip::DestroyKuvPresence(CKuvPresence*) {}

// The poster is not owned and the destructor does not delete it, so it must outlive the last
// report. Null is accepted, also with result 1, and turns the forwarders off.
int CKuvSip::InitSipControl(CKuvSipEvent* pSipEvent) {
    m_pSipEvent = pSipEvent;
    return 1;
}

// Leaves m_pSipEvent set, so later reports still reach the poster.
int CKuvSip::EndSipControl() {
    return 0;
}
int CKuvSip::RegisterUser(const char*, const char*, const char*, const char*) {
    return 0;
}
int CKuvSip::DeleteUser() {
    return 0;
}
unsigned int CKuvSip::GetErrorNo() {
    return 0;
}

int CKuvSip::RegisterNotify(int result) {
    return m_pSipEvent != nullptr ? m_pSipEvent->RegisterNotify(result) : 0;
}

int CKuvSip::UnregisterNotify(int result) {
    return m_pSipEvent != nullptr ? m_pSipEvent->UnregisterNotify(result) : 0;
}

// On 0 no window took over the reference added for this report, so the control library still has
// to release it.
int CKuvSip::CallNotify(CKuvCall* call) {
    return m_pSipEvent != nullptr ? m_pSipEvent->CallNotify(call) : 0;
}

int CKuvSip::AnswerNotify(CKuvCall* call, int result) {
    return m_pSipEvent != nullptr ? m_pSipEvent->AnswerNotify(call, result) : 0;
}

int CKuvSip::TransferNotify(CKuvCall* call, int result) {
    return m_pSipEvent != nullptr ? m_pSipEvent->TransferNotify(call, result) : 0;
}

int CKuvSip::CallEndNotify(CKuvCall* call, int result) {
    return m_pSipEvent != nullptr ? m_pSipEvent->CallEndNotify(call, result) : 0;
}

int CKuvSip::HoldNotify(CKuvCall* call, int result) {
    return m_pSipEvent != nullptr ? m_pSipEvent->HoldNotify(call, result) : 0;
}

int CKuvSip::UnholdNotify(CKuvCall* call, CKuvCall* otherCall, int kind, int result) {
    return m_pSipEvent != nullptr ? m_pSipEvent->UnholdNotify(call, otherCall, kind, result) : 0;
}

int CKuvSip::IMReceiveNotify(CKuvIM* im, const char* receiveText) {
    return m_pSipEvent != nullptr ? m_pSipEvent->IMReceiveNotify(im, receiveText) : 0;
}

int CKuvSip::IMSendNotify(CKuvIM* im, int result) {
    return m_pSipEvent != nullptr ? m_pSipEvent->IMSendNotify(im, result) : 0;
}

int CKuvSip::PresenceAddNotify(CKuvPresence* presence, int result) {
    return m_pSipEvent != nullptr ? m_pSipEvent->PresenceAddNotify(presence, result) : 0;
}

int CKuvSip::PresenceDeleteNotify(CKuvPresence* presence, int result) {
    return m_pSipEvent != nullptr ? m_pSipEvent->PresenceDeleteNotify(presence, result) : 0;
}

int CKuvSip::PresenceSetNotify(CKuvPresence* presence, int result) {
    return m_pSipEvent != nullptr ? m_pSipEvent->PresenceSetNotify(presence, result) : 0;
}

int CKuvSip::PresenceChangeNotify(CKuvPresence* presence, int result) {
    return m_pSipEvent != nullptr ? m_pSipEvent->PresenceChangeNotify(presence, result) : 0;
}
