// The document's own commands: the exit command, the two toggles of the
// waiting line, CLICK and DBLCLICK, the page cycle, and the availability rules
// that gate them (posted commands run only while their rule enables them).
#include "client_doc.h"
#include "resource.h"

namespace {

// Turns user commands into flipped mode flags or into further commands, mostly posted to the main
// window, and decides when commands are enabled from the call state, the open dialog and the
// current view. The page cycle compares m_strPageUrl with the known pages: NextViewCommand and
// PrevViewCommand choose a switch command, and their handlers post it. The toggles post
// ID_CMDUPDATE after each change.
void PostToMain(UINT nID) {
    if (CWnd* main = AfxGetMainWnd()) main->PostMessage(WM_COMMAND, nID, 0);
}

// Bar buttons of the toggles: hidden in state 7 without a dialog, else shown
// when their mode is in use.
void ShowToggle(CCmdUI* pCmdUI, bool hideNow, int inUse) {
    // m_pOther is null when a menu item is being updated, and there is then no button to show or
    // hide.
    CWnd* button = pCmdUI->m_pOther;
    if (button == nullptr || button->GetSafeHwnd() == nullptr) return;
    const bool visible = button->IsWindowVisible() != FALSE;
    // Hiding wins over the mode being in use. An inUse of 0 does not hide a visible button; it
    // only keeps a hidden one from being shown.
    if (hideNow) {
        if (visible) button->ShowWindow(SW_HIDE);
    } else if (!visible && inUse != 0) {
        button->ShowWindow(SW_SHOWNA);
    }
}

}  // namespace

// The start-up did not get the line going: there is no controller, or the
// line never left (or went back to) the not-initialised state.
static bool StartupFailed(CKuvClientDoc& doc) {
    return doc.GetStateMgr() == nullptr || doc.GetCallState() == 0 || doc.GetCallState() == 13;
}

void CKuvClientDoc::OnAppExit() {
    // Without a controller StartOperation does nothing and still returns TRUE, so after a failed
    // start-up the command is posted directly; otherwise exit would have no effect.
    if (StartupFailed(*this)) {
        PostCommand(ID_APPEXIT);
        return;
    }
    StartOperation(ID_APPEXIT);
}

void CKuvClientDoc::OnAutoReject() {
    // Any nonzero value becomes 0 and 0 becomes 1, so after a toggle the flag fits the == 1 tests
    // in the update handlers.
    m_nAutoReject = m_nAutoReject != 0 ? 0 : 1;
    PostToMain(ID_CMDUPDATE);
}

void CKuvClientDoc::OnManner() {
    m_nManner = m_nManner != 0 ? 0 : 1;
    PostToMain(ID_CMDUPDATE);
}

void CKuvClientDoc::OnClick() {
    if (m_nUseBlockMode != 0 && m_nCallState == 2) OnAutoReject();
}

bool CKuvClientDoc::PageIs(const CString& page) const {
    // An empty page must not match, or an unset page would count as current while m_strPageUrl is
    // empty too.
    return !page.IsEmpty() && m_strPageUrl == page;
}

UINT CKuvClientDoc::NextViewCommand() const {
    // The forward ring is address, history, voice, dial and back to address, without voice when
    // m_bVoicePage is 0 and without dial when m_nUseDial is 0. From history with both 0, the
    // result is ID_SWITCH_ADDRESS. If two pages are equal, the first test that matches decides.
    if (PageIs(m_strWaitPage) || PageIs(m_strDialPage)) return ID_SWITCH_ADDRESS;
    if (PageIs(m_strAddrUrl)) return ID_SWITCH_HISTORY;
    if (PageIs(m_strHistUrl)) {
        if (m_bVoicePage != 0) return ID_SWITCH_VOICE;
        return m_nUseDial != 0 ? ID_SWITCH_DIAL : ID_SWITCH_ADDRESS;
    }
    if (PageIs(m_strMultiUrl)) return m_nUseDial != 0 ? ID_SWITCH_DIAL : ID_SWITCH_ADDRESS;
    return 0;
}

UINT CKuvClientDoc::PrevViewCommand() const {
    // The ring runs backwards here: with m_nUseDial 0 and m_bVoicePage 1, the address page leads
    // to ID_SWITCH_VOICE, the voice page to history and history to address. The 0 at the end means
    // an unknown page, for which OnPrevView posts nothing.
    if (PageIs(m_strWaitPage) || PageIs(m_strAddrUrl)) {
        if (m_nUseDial != 0) return ID_SWITCH_DIAL;
        return m_bVoicePage != 0 ? ID_SWITCH_VOICE : ID_SWITCH_HISTORY;
    }
    if (PageIs(m_strDialPage)) return m_bVoicePage != 0 ? ID_SWITCH_VOICE : ID_SWITCH_HISTORY;
    if (PageIs(m_strMultiUrl)) return ID_SWITCH_HISTORY;
    if (PageIs(m_strHistUrl)) return ID_SWITCH_ADDRESS;
    return 0;
}

void CKuvClientDoc::OnNextView() {
    if (const UINT next = NextViewCommand(); next != 0) PostToMain(next);
}

void CKuvClientDoc::OnPrevView() {
    if (const UINT prev = PrevViewCommand(); prev != 0) PostToMain(prev);
}

void CKuvClientDoc::OnAddressView() {
    // Pressed again on its own page, the command leaves it through ID_SWITCH_VIEW.
    PostToMain(PageIs(m_strAddrUrl) ? ID_SWITCH_VIEW : ID_SWITCH_ADDRESS);
}

void CKuvClientDoc::OnHistoryView() {
    PostToMain(PageIs(m_strHistUrl) ? ID_SWITCH_VIEW : ID_SWITCH_HISTORY);
}

void CKuvClientDoc::OnMultiView() {
    // Leaving the page does not depend on m_bVoicePage; only entering it does.
    if (PageIs(m_strMultiUrl)) {
        PostToMain(ID_SWITCH_VIEW);
    } else if (m_bVoicePage != 0) {
        PostToMain(ID_SWITCH_VOICE);
    }
}

void CKuvClientDoc::OnDialView() {
    if (m_nUseDial != 0) PostToMain(ID_SWITCH_DIAL);
}

void CKuvClientDoc::OnUpdatePresence(CCmdUI* pCmdUI) {
    pCmdUI->Enable(!HasDialogWindow() && IsReady() && m_nCurrentView != 0);
}

void CKuvClientDoc::OnUpdateAppExit(CCmdUI* pCmdUI) {
    const bool usual = (m_nCallState == 2 || m_nCallState == 13) && m_nCurrentView != 0;
    // The exit command stays possible when the start-up failed.
    const bool exitAfterFailure = pCmdUI->m_nID == ID_APP_EXIT && StartupFailed(*this);
    // An open dialog rules out exit even after a failed start-up.
    pCmdUI->Enable(!HasDialogWindow() && (usual || exitAfterFailure));
}

void CKuvClientDoc::OnUpdateAutoReject(CCmdUI* pCmdUI) {
    const bool noDialog = !HasDialogWindow();
    pCmdUI->Enable(noDialog && m_nCallState == 2 && m_nCurrentView != 0);
    pCmdUI->SetCheck(m_nAutoReject == 1 ? 1 : 0);
    // The toggles hide under the same condition that makes OnUpdateReturn show its button, so the
    // two swap places.
    ShowToggle(pCmdUI, m_nCallState == 7 && noDialog, m_nUseBlockMode);
}

void CKuvClientDoc::OnUpdateManner(CCmdUI* pCmdUI) {
    const bool noDialog = !HasDialogWindow();
    pCmdUI->Enable(noDialog && IsReady() && m_nCallState == 2 && m_nCurrentView != 0);
    pCmdUI->SetCheck(m_nManner == 1 ? 1 : 0);
    ShowToggle(pCmdUI, m_nCallState == 7 && noDialog, m_nUseMannerMode);
}

void CKuvClientDoc::OnUpdateClick(CCmdUI* pCmdUI) {
    if (m_nUseBlockMode == 0) {
        pCmdUI->Enable(TRUE);
    } else if (m_nCallState == 2) {
        // In state 2 with block mode in use, CLICK is enabled while m_nAutoReject is 1 and
        // DBLCLICK while it is 0, so one of them is available at a time.
        pCmdUI->Enable(m_nAutoReject == 1);
    } else {
        // Outside state 2 the decision passes to the next handler in the command route.
        pCmdUI->ContinueRouting();
    }
}

void CKuvClientDoc::OnUpdateDblClick(CCmdUI* pCmdUI) {
    if (m_nUseBlockMode == 0) {
        pCmdUI->Enable(TRUE);
    } else if (m_nCallState == 2) {
        pCmdUI->Enable(m_nAutoReject == 0);
    } else {
        pCmdUI->ContinueRouting();
    }
}

void CKuvClientDoc::OnReturn() {
    PostCommand(ID_ALKBACK);
}

void CKuvClientDoc::OnUpdateReturn(CCmdUI* pCmdUI) {
    CWnd* button = pCmdUI->m_pOther;
    if (button == nullptr || button->GetSafeHwnd() == nullptr) return;
    const bool visible = button->IsWindowVisible() != FALSE;
    if (m_nCallState == 7 && !HasDialogWindow()) {
        pCmdUI->Enable(TRUE);
        if (!visible) {
            // Showing the button does not raise it, so it is then moved to the top of the Z order,
            // without activation. Doing this only when it was hidden avoids restacking on every
            // update.
            button->ShowWindow(SW_SHOWNA);
            ::SetWindowPos(button->GetSafeHwnd(), HWND_TOP, 0, 0, 0, 0,
                           SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        }
        return;
    }
    pCmdUI->Enable(FALSE);
    if (visible) button->ShowWindow(SW_HIDE);
}
