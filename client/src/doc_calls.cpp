// The document's operations on the current call over the state controller.
// Without a controller each does nothing and reports success; a refused one
// reports its box through ReportError (Hold stays silent) and answers 0.
#include "client_doc.h"
#include "resource.h"
#include "state-controller/kuv_state_mgr.h"

namespace {

// Runs the controller's operation; a refusal reports the text (0: none).
template <typename Operation>
BOOL RunOperation(CKuvClientDoc& doc, CKuvStateMgr* mgr, UINT nIDText, Operation operation) {
    if (mgr == nullptr) return TRUE;
    if (operation(*mgr)) return TRUE;
    if (nIDText != 0) doc.ReportError(nIDText, MB_ICONASTERISK);
    return FALSE;
}

}  // namespace

BOOL CKuvClientDoc::CancelCall() {
    return RunOperation(*this, m_pStateMgr, IDS_ERR_SEND,
                        [](CKuvStateMgr& mgr) { return mgr.CallCancel(); });
}

BOOL CKuvClientDoc::Answer() {
    return RunOperation(*this, m_pStateMgr, IDS_ERR_RECEIVE,
                        [](CKuvStateMgr& mgr) { return mgr.Answer(); });
}

BOOL CKuvClientDoc::Reject(int nReason) {
    return RunOperation(*this, m_pStateMgr, IDS_ERR_RECEIVE,
                        [nReason](CKuvStateMgr& mgr) { return mgr.Reject(nReason); });
}

BOOL CKuvClientDoc::Hold() {
    RunOperation(*this, m_pStateMgr, 0, [](CKuvStateMgr& mgr) { return mgr.Hold(); });
    return TRUE;
}

BOOL CKuvClientDoc::Unhold() {
    return RunOperation(*this, m_pStateMgr, IDS_ERR_UNHOLD,
                        [](CKuvStateMgr& mgr) { return mgr.Unhold(); });
}

BOOL CKuvClientDoc::Forward() {
    return RunOperation(*this, m_pStateMgr, IDS_ERR_FORWARD,
                        [](CKuvStateMgr& mgr) { return mgr.Transfer(); });
}

BOOL CKuvClientDoc::SendDtmf(int nKey) {
    return RunOperation(*this, m_pStateMgr, IDS_ERR_DTMF,
                        [nKey](CKuvStateMgr& mgr) { return mgr.SendDTMF(nKey); });
}

BOOL CKuvClientDoc::Disconnect() {
    return RunOperation(*this, m_pStateMgr, IDS_ERR_DISCONNECT,
                        [](CKuvStateMgr& mgr) { return mgr.Disconnect(); });
}
