// The update state of one command.
#include <strings.h>

#include "afx/cmdtarget.h"
#include "afx/wnd.h"

CCmdUI::~CCmdUI() = default;

void CCmdUI::Enable(BOOL bOn) {
    if (m_pOther != nullptr && m_pOther->m_hWnd != nullptr) {
        EnableWindow(m_pOther->m_hWnd, bOn);
    }
    // Set even without a window, because DoUpdate takes it as the sign that the handler has
    // decided the state.
    m_bEnableChanged = TRUE;
}

void CCmdUI::SetCheck(int nCheck) {
    // Only a button shows a check; other windows ignore it.
    if (m_pOther == nullptr || m_pOther->m_hWnd == nullptr) return;
    char name[16] = {};
    GetClassName(m_pOther->m_hWnd, name, sizeof name);
    if (strcasecmp(name, "Button") == 0) {
        SendMessage(m_pOther->m_hWnd, BM_SETCHECK, static_cast<WPARAM>(nCheck), 0);
    }
}

void CCmdUI::SetRadio(BOOL bOn) {
    SetCheck(bOn ? 1 : 0);
}

void CCmdUI::SetText(LPCTSTR lpszText) {
    if (m_pOther != nullptr && m_pOther->m_hWnd != nullptr) {
        SetWindowText(m_pOther->m_hWnd, lpszText);
    }
}

BOOL CCmdUI::DoUpdate(CCmdTarget* target, BOOL bDisableIfNoHndler) {
    // Ids 0 and 0xFFFF stand for no command, the latter being the usual id of static labels.
    if (target == nullptr || m_nID == 0 || LOWORD(m_nID) == 0xFFFF) {
        return FALSE;
    }
    m_bEnableChanged = FALSE;
    BOOL updated = target->OnCmdMsg(m_nID, CN_UPDATE_COMMAND_UI, this, nullptr);
    // A control is greyed only if no update handler called Enable and no handler for the command
    // exists. Passing info makes the second call a mere lookup; without it the command would run.
    if (bDisableIfNoHndler && !m_bEnableChanged) {
        AFX_CMDHANDLERINFO info{nullptr, nullptr};
        if (!target->OnCmdMsg(m_nID, CN_COMMAND, this, &info)) {
            Enable(FALSE);
        }
    }
    return updated;
}
