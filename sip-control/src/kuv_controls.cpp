// Default bodies of the call, text-message and presence controls.
#include "sip-control/kuv_sip.h"

// Gives the three control families bodies that do nothing, so a control library overrides just the
// operations it supports. The operations return 0, which for calls means failure, so one left out
// reports itself as not done. Constructors store the owner, which cannot be changed later and
// through which the control is released; the destructors here do not call back to it.
CKuvCall::CKuvCall(CKuvSip* owner) : m_pOwner(owner) {}
CKuvCall::~CKuvCall() = default;
int CKuvCall::Call(const char*, const char*, const char*, const char*, int) {
    return 0;
}
int CKuvCall::CallAnswer(int, int) {
    return 0;
}
int CKuvCall::CallCancel() {
    return 0;
}
int CKuvCall::SendDTMF(int) {
    return 0;
}
int CKuvCall::CallEnd() {
    return 0;
}
int CKuvCall::Hold() {
    return 0;
}
int CKuvCall::Unhold() {
    return 0;
}
int CKuvCall::Transfer(CKuvCall*) {
    return 0;
}
int CKuvCall::VoiceSendControl(int) {
    return 0;
}
int CKuvCall::SetSipUri(const char*) {
    return 0;
}
int CKuvCall::SetName(const char*) {
    return 0;
}
// Leaves the buffer unwritten, without even a terminating zero, so a caller must check the result
// before reading it.
int CKuvCall::GetSipUri(char*) {
    return 0;
}
int CKuvCall::GetName(char*) {
    return 0;
}
int CKuvCall::CallFunctionCheck() {
    return 0;
}
// Ignores its argument: without an override two different calls, or a call and null, compare equal
// through operator==.
bool CKuvCall::Equals(CKuvCall*) {
    return true;
}

CKuvIM::CKuvIM(CKuvSip* owner) : m_pOwner(owner) {}
CKuvIM::~CKuvIM() = default;
int CKuvIM::SendIM(const char*, const char*, const char*, const char*, const char*) {
    return 0;
}
int CKuvIM::SetSipUri(const char*) {
    return 0;
}
int CKuvIM::SetName(const char*) {
    return 0;
}
int CKuvIM::GetSipUri(char*) {
    return 0;
}
int CKuvIM::GetName(char*) {
    return 0;
}
int CKuvIM::IMFunctionCheck() {
    return 0;
}
bool CKuvIM::Equals(CKuvIM*) {
    return true;
}

CKuvPresence::CKuvPresence(CKuvSip* owner) : m_pOwner(owner) {}
CKuvPresence::~CKuvPresence() = default;
int CKuvPresence::AddPresence(const char*) {
    return 0;
}
int CKuvPresence::DeletePresence(const char*) {
    return 0;
}
int CKuvPresence::SetSipUri(const char*) {
    return 0;
}
int CKuvPresence::SetName(const char*) {
    return 0;
}
int CKuvPresence::SetPresence(int, int) {
    return 0;
}
int CKuvPresence::GetSipUri(char*) {
    return 0;
}
int CKuvPresence::GetName(char*) {
    return 0;
}
// The caller's status keeps its old value.
int CKuvPresence::GetPresence(int*) {
    return 0;
}
int CKuvPresence::PresencelFunctionCheck() {
    return 0;
}
bool CKuvPresence::Equals(CKuvPresence*) {
    return true;
}

// Keeps the pointer without owning it: the destructor does not delete the CKuvSip.
CKumSipControl::CKumSipControl(CKuvSip* sip) : m_pKuvSip(sip) {}
CKumSipControl::~CKumSipControl() = default;
