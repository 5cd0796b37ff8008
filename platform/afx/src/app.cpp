// The application object, its message loop and the command line.
#include "afx/app.h"

#include <cstring>

#include "afx/dialog.h"
#include "afx/doc.h"
#include "afx/frame.h"
#include "afx/resource.h"
#include "user_internal.h"

namespace {
// Set by the constructor of CWinApp and cleared by its destructor. The free functions below reach
// the application through it and must cope with null.
CWinApp* g_app = nullptr;
}  // namespace

CCommandLineInfo::~CCommandLineInfo() = default;

// Expects the parameter with its dash or slash already removed, as ParseCommandLine does. Flags
// are compared without regard to case, and unknown ones are ignored.
void CCommandLineInfo::ParseParam(const char* pszParam, BOOL bFlag, BOOL) {
    if (pszParam == nullptr) return;
    if (bFlag) {
        if (strcasecmp(pszParam, "embedding") == 0) m_bRunEmbedded = TRUE;
        if (strcasecmp(pszParam, "automation") == 0) m_bRunAutomated = TRUE;
        if (strcasecmp(pszParam, "nologo") == 0) m_bShowSplash = FALSE;
        return;
    }
    // Only the first plain argument names the document: for "a.txt b.txt" a.txt is opened and
    // b.txt is dropped.
    if (m_strFileName.IsEmpty()) {
        m_strFileName = pszParam;
        m_nShellCommand = FileOpen;
    }
}

BEGIN_MESSAGE_MAP(CWinApp, CCmdTarget)
ON_COMMAND(ID_APP_EXIT, OnAppExit)
ON_COMMAND(ID_FILE_NEW, OnFileNewCommand)
END_MESSAGE_MAP()

CWinApp::CWinApp(LPCTSTR lpszAppName) {
    // m_pszAppName points into the buffer of m_appName, so it must be taken again whenever that
    // string changes. Without a name here, WinMain finds one.
    if (lpszAppName != nullptr) {
        m_appName = lpszAppName;
        m_pszAppName = m_appName.c_str();
    }
    g_app = this;
}

CWinApp::~CWinApp() {
    // If another application object has registered itself since, it stays registered.
    if (g_app == this) g_app = nullptr;
}

CWinApp* AfxGetApp() {
    return g_app;
}

CWnd* AfxGetMainWnd() {
    return g_app != nullptr ? g_app->m_pMainWnd : nullptr;
}

BOOL CWinApp::InitInstance() {
    return TRUE;
}

int CWinApp::ExitInstance() {
    // The exit code is the wParam of WM_QUIT. When the last message fetched was another one, as
    // when InitInstance fails before the loop, it is 0.
    return static_cast<int>(m_msgCur.message == WM_QUIT ? m_msgCur.wParam : 0);
}

BOOL CWinApp::OnIdle(LONG lCount) {
    // Command states are refreshed only on the first idle pass and only while the main window is
    // visible. Returning FALSE then ends the idle period.
    if (lCount <= 0 && m_pMainWnd != nullptr && IsWindow(m_pMainWnd->m_hWnd) &&
        m_pMainWnd->IsWindowVisible()) {
        m_pMainWnd->SendMessageToDescendants(WM_IDLEUPDATECMDUI, TRUE, 0, TRUE, TRUE);
    }
    return FALSE;
}

BOOL CWinApp::PreTranslateMessage(MSG*) {
    return FALSE;
}

// Offers the message to the target window and then to each parent up to the main window, before
// the application gets it. The first TRUE stops the walk, and Run then neither translates nor
// dispatches the message.
BOOL AfxPreTranslateMessage(MSG* pMsg) {
    if (pMsg == nullptr) return FALSE;
    CWnd* main = AfxGetMainWnd();
    HWND stop = main != nullptr ? main->m_hWnd : nullptr;
    for (HWND hwnd = pMsg->hwnd; hwnd != nullptr; hwnd = GetParent(hwnd)) {
        if (CWnd* wnd = CWnd::FromHandlePermanent(hwnd)) {
            if (wnd->PreTranslateMessage(pMsg)) return TRUE;
        }
        // The main window has been asked by now; whatever lies above it is not. Without a main
        // window the walk goes on until there is no parent.
        if (hwnd == stop) break;
    }
    CWinApp* app = AfxGetApp();
    return app != nullptr && app->PreTranslateMessage(pMsg);
}

int CWinApp::Run() {
    LONG idleCount = 0;
    bool idle = true;
    for (;;) {
        MSG peek;
        // PM_NOREMOVE leaves the message in the queue for GetMessage. The loop ends when a message
        // waits or OnIdle wants no more passes; after that GetMessage blocks.
        while (idle && !PeekMessage(&peek, nullptr, 0, 0, PM_NOREMOVE)) {
            if (!OnIdle(idleCount++)) idle = false;
        }
        const BOOL got = GetMessage(&m_msgCur, nullptr, 0, 0);
        if (got == 0) return ExitInstance();
        if (got < 0) continue;
        if (!AfxPreTranslateMessage(&m_msgCur)) {
            TranslateMessage(&m_msgCur);
            DispatchMessage(&m_msgCur);
        }
        // A timer message does not start a new idle period, or a fast timer would refresh all
        // command states on each tick.
        if (m_msgCur.message != WM_TIMER) {
            idle = true;
            idleCount = 0;
        }
    }
}

int CWinApp::WinMain(int argc, char** argv) {
    m_args.clear();
    m_cmdLine.clear();
    for (int i = 1; i < argc; ++i) {
        m_args.emplace_back(argv[i]);
        if (i > 1) m_cmdLine += ' ';
        // The joined line does not quote arguments that contain spaces; m_args keeps their
        // boundaries and is what ParseCommandLine reads.
        m_cmdLine += argv[i];
    }
    m_lpCmdLine = m_cmdLine.c_str();
    m_hInstance = AfxGetInstanceHandle();
    // The name comes from the constructor, else from the string resource, else from the last part
    // of the program path: "/opt/bin/editor" gives "editor".
    if (m_pszAppName == nullptr) {
        char title[256];
        if (LoadString(nullptr, AFX_IDS_APP_TITLE, title, sizeof title) > 0) {
            m_appName = title;
        } else if (argc > 0 && argv[0] != nullptr) {
            const char* slash = strrchr(argv[0], '/');
            m_appName = slash != nullptr ? slash + 1 : argv[0];
        }
        m_pszAppName = m_appName.c_str();
    }
    // A failed start never enters the loop, so a main window made so far is destroyed here.
    if (!InitInstance()) {
        if (m_pMainWnd != nullptr && IsWindow(m_pMainWnd->m_hWnd)) m_pMainWnd->DestroyWindow();
        return ExitInstance();
    }
    return Run();
}

int AfxWinMain(int argc, char** argv) {
    CWinApp* app = AfxGetApp();
    return app != nullptr ? app->WinMain(argc, argv) : -1;
}

// Strips one leading dash or slash and passes on whether it was there: "-nologo" arrives as the
// flag "nologo".
void CWinApp::ParseCommandLine(CCommandLineInfo& rCmdInfo) {
    for (std::size_t i = 0; i < m_args.size(); ++i) {
        const std::string& arg = m_args[i];
        const bool flag = !arg.empty() && (arg[0] == '-' || arg[0] == '/');
        const bool last = i + 1 == m_args.size();
        rCmdInfo.ParseParam(flag ? arg.c_str() + 1 : arg.c_str(), flag, last);
    }
}

// FileNew is judged by whether a main window exists afterwards, while FileOpen succeeds with the
// first template that opens the file.
BOOL CWinApp::ProcessShellCommand(CCommandLineInfo& rCmdInfo) {
    switch (rCmdInfo.m_nShellCommand) {
        case CCommandLineInfo::FileNew:
            OnFileNew();
            return m_pMainWnd != nullptr;
        case CCommandLineInfo::FileOpen:
            for (auto& tmpl : m_templates) {
                if (tmpl->OpenDocumentFile(rCmdInfo.m_strFileName) != nullptr) return TRUE;
            }
            return FALSE;
        case CCommandLineInfo::FileNothing:
            return TRUE;
        default:
            return FALSE;
    }
}

// The order of adding matters: OnFileNew uses the first template, and ProcessShellCommand tries
// them in this order.
void CWinApp::AddDocTemplate(CDocTemplate* pTemplate) {
    if (pTemplate != nullptr) m_templates.emplace_back(pTemplate);
}

void CWinApp::OnFileNew() {
    if (!m_templates.empty()) m_templates.front()->OpenDocumentFile(nullptr);
}

void CWinApp::OnFileNewCommand() {
    OnFileNew();
}

void CWinApp::OnAppExit() {
    // Closing goes through WM_CLOSE, so the main window's own handler can still ask the user or
    // refuse.
    if (m_pMainWnd != nullptr) m_pMainWnd->SendMessage(WM_CLOSE);
}

void CWinApp::CloseAllDocuments(BOOL bEndSession) {
    for (auto& tmpl : m_templates) tmpl->CloseAllDocuments(bEndSession);
}

// The first refusal ends the round, and later templates are not asked.
BOOL CWinApp::SaveAllModified() {
    for (auto& tmpl : m_templates) {
        if (!tmpl->SaveAllModified()) return FALSE;
    }
    return TRUE;
}

void CWinApp::SetRegistryKey(LPCTSTR lpszRegistryKey) {
    m_registryKey = lpszRegistryKey != nullptr ? lpszRegistryKey : "";
    m_pszRegistryKey = m_registryKey.c_str();
}

void CWinApp::LoadStdProfileSettings(UINT) {
    // No recent-file list or profile is kept by the framework.
}

void CWinApp::EnableModeless(BOOL bEnable) {
    // Calls nest: after two calls with FALSE, one with TRUE leaves the count at 1. Surplus TRUE
    // calls stop at 0.
    m_modelessDisabled += bEnable ? -1 : 1;
    if (m_modelessDisabled < 0) m_modelessDisabled = 0;
}

HICON CWinApp::LoadIcon(UINT nIDResource) const {
    return ::LoadIcon(nullptr, MAKEINTRESOURCE(nIDResource));
}

HICON CWinApp::LoadIcon(LPCTSTR lpszResourceName) const {
    return ::LoadIcon(nullptr, lpszResourceName);
}

int CWinApp::DoMessageBox(LPCTSTR lpszPrompt, UINT nType, UINT) {
    EnableModeless(FALSE);
    CWnd* main = AfxGetMainWnd();
    const int result = AfxStandardMessageBox(main != nullptr ? main->m_hWnd : nullptr, lpszPrompt,
                                             m_pszAppName, nType);
    EnableModeless(TRUE);
    return result;
}

int AfxMessageBox(LPCTSTR lpszText, UINT nType, UINT nIDHelp) {
    CWinApp* app = AfxGetApp();
    if (app != nullptr) return app->DoMessageBox(lpszText, nType, nIDHelp);
    return AfxStandardMessageBox(nullptr, lpszText, nullptr, nType);
}

int AfxMessageBox(UINT nIDPrompt, UINT nType, UINT nIDHelp) {
    char text[2048];
    if (LoadString(nullptr, nIDPrompt, text, sizeof text) == 0) text[0] = '\0';
    // A help id of -1 stands for none given, and the prompt's own id takes its place.
    return AfxMessageBox(text, nType, nIDHelp == static_cast<UINT>(-1) ? nIDPrompt : nIDHelp);
}
