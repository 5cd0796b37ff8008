#include "state-controller/kuv_state_mgr.h"

#include <string>

#include "kuv_state_base.h"
#include "kuv_states_single.h"
#include "sip-control/kuv_log.h"
#include "sip-control/kuv_sip.h"
#include "state-controller/kuv_ui_notify.h"
#include "win/window.h"

namespace {
const char* TextOrEmpty(const char* text) {
    return text != nullptr ? text : "";
}
}  // namespace

CKuvStateMgr::CKuvStateMgr() = default;

// The state goes first (its calls are released through the control), then the
// pending messages; the control is ended and deleted (which stops its dispatch
// thread) while the poster still exists, and the library is unloaded last, with the
// factory.
CKuvStateMgr::~CKuvStateMgr() {
    CKuvLogI log("CKuvStateMgr::~CKuvStateMgr");
    delete m_pState;
    m_pState = nullptr;
    m_callKeeper.ReleaseAll();
    m_imList.RemoveAll();
    if (m_pSipControl != nullptr) {
        m_pSipControl->EndSipControl();
        delete m_pSipControl;
        m_pSipControl = nullptr;
        m_callKeeper.SetSipControl(nullptr);
        m_imList.SetSipControl(nullptr);
    }
    delete m_pSipEvent;
    m_pSipEvent = nullptr;
}

bool CKuvStateMgr::CreateSipControl(HWND hWnd, int idCtrl, const char* name) {
    CKuvLogI log("CKuvStateMgr::CreateSipControl");
    if (m_pSipControl != nullptr) {
        return false;
    }
    m_hTargetWnd = hWnd;
    if (m_pSipEvent == nullptr) {
        m_pSipEvent = new CKuvSipEvent(hWnd, static_cast<UINT>(idCtrl));
    }
    CKuvSip* sip = m_factory.CreateSipControl(name);
    if (sip == nullptr) {
        return false;
    }
    m_pSipControl = sip;
    m_imList.SetSipControl(sip);
    m_callKeeper.SetSipControl(sip);
    SetState(new CKuvStateNone(this));
    return true;
}

unsigned int CKuvStateMgr::GetErrno() const {
    return m_pSipControl != nullptr ? static_cast<unsigned int>(m_pSipControl->GetErrorNo()) : 0;
}

// ---- state changes and posting -------------------------------------------------

void CKuvStateMgr::SetState(CKuvStateBase* state) {
    CKuvStateBase* previous = m_pState;
    m_pState = state;
    delete previous;
    auto* record = new KUVUI_StateChanged(m_hTargetWnd, m_nNotifyId, state->GetStateId());
    record->SetNamedCall(state->GetCallStateInfo(), &m_callKeeper);
    record->m_nAfterCommand = state->GetAfterCommand();
    PostNotifyMessage(reinterpret_cast<LPARAM>(record));
}

// A record the window will never see would keep its control's reference for ever: it
// is released and deleted here instead.
// WM_NOTIFY carries the record's header, as for the SIP records, so that the window
// treats both families alike.
void CKuvStateMgr::PostNotifyMessage(LPARAM record) {
    auto* notify = reinterpret_cast<KUV_SipNotify*>(record);
    if (PostMessage(m_hTargetWnd, WM_NOTIFY, m_nNotifyId, notify->NotifyParam())) {
        return;
    }
    notify->DeleteControl();
    delete notify;
}

void CKuvStateMgr::SendNotifyMessageA(LPARAM record) {
    auto* notify = reinterpret_cast<KUV_SipNotify*>(record);
    SendMessage(m_hTargetWnd, WM_NOTIFY, m_nNotifyId, notify->NotifyParam());
}

CKuvCall* CKuvStateMgr::TakeUnholdOtherCall() {
    CKuvCall* call = m_pUnholdOtherCall;
    m_pUnholdOtherCall = nullptr;
    return call;
}

void CKuvStateMgr::ClearCredentials() {
    m_strSipUri.clear();
    m_strName.clear();
    m_strPassword.clear();
    m_strUserId.clear();
    m_bCredentialsStored = false;
}

// ---- the user's actions --------------------------------------------------------------

bool CKuvStateMgr::DeleteUser() {
    return m_pState != nullptr && m_pState->DeleteUser();
}

bool CKuvStateMgr::Call(const char* toSipUri, const char* toName, int sendType) {
    return m_pState != nullptr && m_pState->Call(toSipUri, toName, sendType);
}

bool CKuvStateMgr::CallCancel() {
    return m_pState != nullptr && m_pState->CallCancel();
}
bool CKuvStateMgr::Answer() {
    return m_pState != nullptr && m_pState->Answer();
}

// Every rejection the user makes declines the call.
bool CKuvStateMgr::Reject(int) {
    return m_pState != nullptr && m_pState->Reject(2);
}

bool CKuvStateMgr::Hold() {
    return m_pState != nullptr && m_pState->Hold();
}
bool CKuvStateMgr::Unhold() {
    return m_pState != nullptr && m_pState->Unhold();
}
bool CKuvStateMgr::Transfer() {
    return m_pState != nullptr && m_pState->Transfer();
}
bool CKuvStateMgr::Disconnect() {
    return m_pState != nullptr && m_pState->Disconnect();
}

bool CKuvStateMgr::SendDTMF(int keyno) {
    return m_pState != nullptr && m_pState->SendDTMF(keyno);
}

bool CKuvStateMgr::SendIM(const char* toSipUri, const char* toName, const char* messageText) {
    return m_pState != nullptr && m_pState->SendIM(toSipUri, toName, messageText);
}

bool CKuvStateMgr::UserActionCancel() {
    return m_pState != nullptr && m_pState->UserActionCancel();
}

bool CKuvStateMgr::MoveCallAfterState(UINT command) {
    return m_pState != nullptr && m_pState->MoveCallAfterState(command);
}

// The line goes back to waiting (or no further, when it is not logged on), the SIP
// control is ended and the user logged on again with what the last log-on stored.
// Without stored credentials the line stays not initialised and the log-on is
// refused.
bool CKuvStateMgr::WaitForce() {
    CKuvLogI log("CKuvStateMgr::WaitForce");
    if (m_pState == nullptr) {
        return false;
    }
    if (!m_pState->ToWait()) {
        return true;
    }
    if (!m_pState->Exit()) {
        return false;
    }
    if (!m_bCredentialsStored) {
        return false;
    }
    // Init stores what it is given: it gets copies, not the stored texts themselves.
    const std::string sipUri = m_strSipUri;
    const std::string name = m_strName;
    const std::string password = m_strPassword;
    const std::string userId = m_strUserId;
    return Init(sipUri.c_str(), name.c_str(), password.c_str(), userId.c_str());
}

bool CKuvStateMgr::SetPresence(int status) {
    return m_pState != nullptr && m_pState->SetPresence(status);
}

bool CKuvStateMgr::AddPresence(const char* sipUri) {
    return m_pState != nullptr && m_pState->AddPresence(sipUri);
}

bool CKuvStateMgr::DelPresence(const char* sipUri) {
    return m_pState != nullptr && m_pState->DelPresence(sipUri);
}

bool CKuvStateMgr::GetPresence(int* status) {
    return m_pState != nullptr && m_pState->GetPresence(status);
}

// The texts are stored whole; the state sees them as given.
bool CKuvStateMgr::Init(const char* sipUri, const char* name, const char* password,
                        const char* id) {
    CKuvLogI log("CKuvStateMgr::Init");
    if (m_pState == nullptr) {
        return false;
    }
    sipUri = TextOrEmpty(sipUri);
    name = TextOrEmpty(name);
    password = TextOrEmpty(password);
    id = TextOrEmpty(id);
    if (!m_pState->Init(sipUri, name, password, id)) {
        return false;
    }
    m_strSipUri = sipUri;
    m_strName = name;
    m_strPassword = password;
    m_strUserId = id;
    m_bCredentialsStored = true;
    return true;
}

bool CKuvStateMgr::Exit() {
    return m_pState != nullptr && m_pState->Exit();
}
bool CKuvStateMgr::Isloggedin() {
    return m_pState != nullptr && m_pState->Isloggedin();
}
bool CKuvStateMgr::ToWait() {
    return m_pState != nullptr && m_pState->ToWait();
}
