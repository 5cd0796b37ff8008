/*
 * Makes a start of the program either the running client or a messenger to it. InitInstance looks
 * for a running client, then takes the lock, and only with the lock held creates the document,
 * frame and view, which OnStarted shows before it sends ID_STARTUP. A non-null m_hLock tells
 * ExitInstance that this process has something to give back.
 */
#include "client_app.h"

#include "client_doc.h"
#include "client_frame.h"
#include "client_view.h"
#include "coop_client.h"
#include "gtkdesktop/desktop.h"
#include "program_paths.h"
#include "resource.h"
#include "ui-base/dialog_base.h"

const UINT WM_KUV_CMDEXEC = RegisterWindowMessage("WM_KUV_CMDEXEC");
const UINT WM_LXO_NOTIFYICON = RegisterWindowMessage("LXO_NOTIFYICON");

// Only the first character is compared, so d, D and debug all set the flag.
void CKuvCommandLineInfo::ParseParam(const char* pszParam, BOOL bFlag, BOOL bLast) {
    if (bFlag && pszParam != nullptr && (pszParam[0] == 'd' || pszParam[0] == 'D')) {
        m_bFlagD = TRUE;
    }
    CCommandLineInfo::ParseParam(pszParam, bFlag, bLast);
}

BEGIN_MESSAGE_MAP(CKuvClientApp, CWinApp)
END_MESSAGE_MAP()

CKuvClientApp::CKuvClientApp() = default;

CKuvClientApp::~CKuvClientApp() = default;

void CKuvClientApp::InitPaths() {
    const KuvProgramPaths paths = KuvGetProgramPaths();
    m_strModuleFolder = paths.folder;
    m_strModuleURL = paths.url;
}

// A lone quote is too short and stays. One pair comes off per call: ""x"" gives "x".
CString CKuvClientApp::StripQuotes(const CString& text) {
    const int length = text.GetLength();
    if (length >= 2) {
        const char first = text[0];
        if (first == text[length - 1] && (first == '"' || first == '\'')) {
            return text.Mid(1, length - 2);
        }
    }
    return text;
}

void CKuvClientApp::HandOverCommandLine(CKuvCoopClient& coop) {
    const CString commandLine(m_lpCmdLine);
    if (!commandLine.IsEmpty()) coop.SendKuvCommand(StripQuotes(commandLine));
}

BOOL CKuvClientApp::InitInstance() {
    InitPaths();
    SetRegistryKey("Orvik");
    CKuvCoopClient coop;
    if (coop.DetectExecute()) {
        HandOverCommandLine(coop);
        // FALSE skips the message loop and leads to ExitInstance, where m_hLock is still null, so
        // the running client's flag and lock stay untouched.
        return FALSE;
    }
    m_hLock = coop.LockExecute();
    if (m_hLock == nullptr) {
        // Another client took the lock since it was looked for: it is the
        // running client, and this start's command line goes to it.
        if (coop.DetectExecute()) HandOverCommandLine(coop);
        return FALSE;
    }
    // The windows and the browser control live on the desktop; a client that
    // cannot show them ends (the lock is released by ExitInstance).
    if (!gtkdesktop::DesktopInstalled() && !gtkdesktop::InstallDesktop()) return FALSE;
    LoadStdProfileSettings(0);
    AddDocTemplate(new CSingleDocTemplate(IDR_MAINFRAME, RUNTIME_CLASS(CKuvClientDoc),
                                          RUNTIME_CLASS(CKuvClientFrame),
                                          RUNTIME_CLASS(CKuvClientView)));
    CKuvCommandLineInfo cmdInfo;
    ParseCommandLine(cmdInfo);
    m_bFlagD = cmdInfo.m_bFlagD;
    // A file name or command URL on a starting client's command line is not run.
    cmdInfo.m_nShellCommand = CCommandLineInfo::FileNew;
    // The frame is created hidden, so it first appears in OnStarted, without menu and at its final
    // size.
    m_nCmdShow = SW_HIDE;
    if (!ProcessShellCommand(cmdInfo)) return FALSE;
    OnStarted();
    return TRUE;
}

void CKuvClientApp::OnStarted() {
    CWnd* main = m_pMainWnd;
    if (CMenu* menu = main->GetMenu()) menu->DestroyMenu();
    main->SetMenu(nullptr);
    main->SetWindowPos(nullptr, 0, 0, 240, 320, SWP_NOMOVE | SWP_NOZORDER);
    main->ShowWindow(SW_SHOW);
    main->UpdateWindow();
    main->SendMessage(WM_COMMAND, ID_STARTUP, 0);
}

int CKuvClientApp::ExitInstance() {
    CKuvCoopClient coop;
    if (m_hLock != nullptr) {
        // The ready flag is withdrawn while the lock is still held, before another start can take
        // it.
        coop.NotReady(m_hLock);
        coop.UnlockExecute(m_hLock);
        m_hLock = nullptr;
    }
    return CWinApp::ExitInstance();
}

int CKuvClientApp::DoMessageBox(LPCTSTR lpszPrompt, UINT nType, UINT) {
    EnableModeless(FALSE);
    HWND topLevel = nullptr;
    // GetSafeOwner disables the top-level window and returns its handle, or null if it disabled
    // none; only that window is enabled again after the box.
    CWnd::GetSafeOwner(nullptr, &topLevel);
    const int result = KuvMessageBox(m_pBoxFont, lpszPrompt, m_pszAppName, nType);
    if (topLevel != nullptr) ::EnableWindow(topLevel, TRUE);
    EnableModeless(TRUE);
    return result;
}
