// The page commands, their availability, the user query that the client's
// pages receive, and what the document does when a page has loaded.
//
// Page URLs are compared with the client's own and the configured page URLs
// as a whole up to their query. The logon form of the query (id and password
// as typed) goes only to the client's own logon page; the page form (Base64)
// only to the client's own pages and the configured pages.
#include <cstring>

#include "client_app.h"
#include "client_doc.h"
#include "program_paths.h"
#include "registry_save.h"
#include "resource.h"

namespace {

// The URL without its query.
CString WithoutQuery(const CString& url) {
    const int mark = url.Find('?');
    return mark < 0 ? url : url.Left(mark);
}

bool SamePage(const CString& url, const CString& page) {
    return !page.IsEmpty() && WithoutQuery(url) == WithoutQuery(page);
}

bool BeginsWithNoCase(const CString& text, const char* prefix) {
    const int length = static_cast<int>(std::strlen(prefix));
    return text.GetLength() >= length && text.Left(length).CompareNoCase(prefix) == 0;
}

void PostToMain(UINT nID) {
    if (CWnd* main = AfxGetMainWnd()) main->PostMessage(WM_COMMAND, nID, 0);
}

void RepaintMain() {
    if (CWnd* main = AfxGetMainWnd()) main->UpdateWindow();
}

const char* Flag(int value) {
    return value != 0 ? "1" : "0";
}

}  // namespace

// ---- Page commands -----------------------------------------------------------

void CKuvClientDoc::ShowMainWindow() {
    if (CWnd* main = AfxGetMainWnd()) main->SendMessage(WM_LXO_NOTIFYICON, 0, WM_LBUTTONDOWN);
}

void CKuvClientDoc::ShowPageCommand(UINT nCommand, const CString& url) {
    if (static_cast<UINT>(m_nCurrentView) == nCommand) {
        OnSwitchView();
        return;
    }
    ShowMainWindow();
    m_nCurrentView = static_cast<int>(nCommand);
    ShowPage(url, FALSE);
}

void CKuvClientDoc::OnSwitchLogon() {
    ShowMainWindow();
    m_nCurrentView = ID_SWITCH_LOGON;
    ShowPage(m_strLogonPage, FALSE);
}

void CKuvClientDoc::OnSwitchView() {
    m_nCurrentView = ID_SWITCH_VIEW;
    ShowPage(m_strWaitPage, FALSE);
}

void CKuvClientDoc::OnSwitchAddress() {
    ShowPageCommand(ID_SWITCH_ADDRESS, m_strAddrUrl);
}

void CKuvClientDoc::OnSwitchHistory() {
    ShowPageCommand(ID_SWITCH_HISTORY, m_strHistUrl);
}

void CKuvClientDoc::OnSwitchVoice() {
    ShowPageCommand(ID_SWITCH_VOICE, m_strMultiUrl);
}

void CKuvClientDoc::OnSwitchDial() {
    ShowPageCommand(ID_SWITCH_DIAL, m_strDialPage);
}

void CKuvClientDoc::OnLogoffRequest() {
    PostCommand(ID_LOGOFF);
}

void CKuvClientDoc::OnShowSettings() {
    // Claimed; the Display verb's target "setting" only brings the window forward.
}

void CKuvClientDoc::OnUpdateSwitchLogon(CCmdUI* pCmdUI) {
    pCmdUI->Enable(!IsReady());
}

void CKuvClientDoc::OnUpdateSwitchView(CCmdUI* pCmdUI) {
    pCmdUI->Enable(IsReady() && m_nCurrentView != ID_SWITCH_VIEW);
}

void CKuvClientDoc::OnUpdateSwitchPage(CCmdUI* pCmdUI) {
    pCmdUI->Enable(!HasDialogWindow() && IsReady() && (m_nCallState == 2 || m_nCallState == 7) &&
                   m_nCurrentView != 0);
    pCmdUI->SetCheck(static_cast<UINT>(m_nCurrentView) == pCmdUI->m_nID ? 1 : 0);
}

void CKuvClientDoc::OnUpdateSwitchVoice(CCmdUI* pCmdUI) {
    pCmdUI->Enable(!HasDialogWindow() && IsReady() && m_nCurrentView != 0 && m_nCallState == 2 &&
                   m_bVoicePage != 0);
    pCmdUI->SetCheck(m_nCurrentView == ID_SWITCH_VOICE ? 1 : 0);
}

void CKuvClientDoc::OnUpdateSession(CCmdUI* pCmdUI) {
    pCmdUI->Enable(!HasDialogWindow() && m_nCallState == 2 && IsReady());
}

void CKuvClientDoc::OnUpdateLogoffRequest(CCmdUI* pCmdUI) {
    pCmdUI->Enable(!HasDialogWindow() && IsReady());
}

// ---- The user query and the pages it goes to -----------------------------------

CString CKuvClientDoc::BuildUserQuery(int nForm) const {
    CString query;
    if (nForm == 1) {
        query.Format("?userid=%s&passwd=%s&auto=%s", m_strId.GetString(), m_strPasswd.GetString(),
                     Flag(m_nAuto));
        return query;
    }
    CKuvCoopClient coop;
    query.Format("?userid=%s&passwd=%s&useim=%s&usesetting=%s&uselogoff=%s&name=%s",
                 KuvBase64EncodeText(coop, m_strId).GetString(),
                 KuvBase64EncodeText(coop, m_strPasswd).GetString(), Flag(m_nUseIm),
                 Flag(m_nUseSetting), Flag(m_nUseLogoff), m_strName.GetString());
    return query;
}

bool CKuvClientDoc::IsTrustedPage(LPCTSTR url) const {
    const CString page = url != nullptr ? url : "";
    if (page.IsEmpty() || page.Find("/../") >= 0) return false;
    const CString ownFolder = KuvGetProgramPaths().url + "HTML/";
    if (page.Left(ownFolder.GetLength()) == ownFolder) return true;
    for (const CString* configured : {&m_strAddrUrl, &m_strHistUrl, &m_strMultiUrl}) {
        if (!configured->IsEmpty() && page.Left(configured->GetLength()) == *configured) {
            return true;
        }
    }
    return false;
}

CString CKuvClientDoc::DecorateUrl(LPCTSTR url) const {
    const CString page = url != nullptr ? url : "";
    if (SamePage(page, m_strStartupPage) || SamePage(page, m_strDialPage)) return page;
    if (SamePage(page, m_strLogonPage)) return page + BuildUserQuery(1);
    for (const CString* own : {&m_strWaitPage, &m_strAddressPage, &m_strHistoryPage, &m_strAddrUrl,
                               &m_strHistUrl, &m_strMultiUrl}) {
        if (SamePage(page, *own)) return page + BuildUserQuery(0);
    }
    return page;
}

void CKuvClientDoc::OnDocumentComplete(LPCTSTR url, char* buffer, UINT bufferSize) {
    const CString page = url != nullptr ? url : "";
    if (BeginsWithNoCase(page, "http://")) {
        RepaintMain();
        return;
    }
    // A query that does not fit the buffer is not given at all.
    auto giveQuery = [&](const CString& query) {
        if (buffer != nullptr && static_cast<UINT>(query.GetLength()) < bufferSize) {
            std::memcpy(buffer, query.GetString(), static_cast<std::size_t>(query.GetLength()) + 1);
        }
    };
    const bool hasQuery = page.Find('?') >= 0;
    if (SamePage(page, m_strStartupPage)) {
        PostToMain(ID_INITIALIZE);
        RepaintMain();
    } else if (SamePage(page, m_strLogonPage)) {
        if (!hasQuery) {
            giveQuery(BuildUserQuery(1));
            RepaintMain();
        }
        SignalReady();
    } else if (hasQuery) {
        // A page that already carries its query needs nothing more.
    } else if (SamePage(page, m_strDialPage)) {
        RepaintMain();
    } else if (IsTrustedPage(page)) {
        giveQuery(BuildUserQuery(0));
        RepaintMain();
    } else {
        RepaintMain();
    }
}
