// The application object: start-up (InitInstance), the message loop (Run),
// shut-down (ExitInstance), the command line, document templates and message
// boxes.
//
// Exactly one CWinApp exists; its constructor makes it the one AfxGetApp
// returns. A program's main calls AfxWinMain(argc, argv): InitInstance, then
// Run unless it failed; ExitInstance runs in either case and its result is the
// exit code.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "afx/cstring.h"
#include "afx/wnd.h"

class CDocTemplate;

class AFX_EXT_CLASS CCommandLineInfo {
public:
    CCommandLineInfo() = default;
    virtual ~CCommandLineInfo();
    // One argument: a flag (after "-" or "/", without it) or a parameter.
    virtual void ParseParam(const char* pszParam, BOOL bFlag, BOOL bLast);

    enum {
        FileNew,
        FileOpen,
        FilePrint,
        FilePrintTo,
        FileDDE,
        AppRegister,
        AppUnregister,
        FileNothing = -1
    } m_nShellCommand = FileNew;
    BOOL m_bShowSplash = TRUE;
    BOOL m_bRunEmbedded = FALSE;
    BOOL m_bRunAutomated = FALSE;
    CString m_strFileName;
};

class AFX_EXT_CLASS CWinApp : public CCmdTarget {
public:
    explicit CWinApp(LPCTSTR lpszAppName = nullptr);
    ~CWinApp() override;

    virtual BOOL InitInstance();
    virtual int Run();
    virtual int ExitInstance();
    // Idle-time work when the queue is empty: the main window's bars update
    // their controls (WM_IDLEUPDATECMDUI). TRUE asks for more idle time.
    virtual BOOL OnIdle(LONG lCount);
    virtual BOOL PreTranslateMessage(MSG* pMsg);
    virtual int DoMessageBox(LPCTSTR lpszPrompt, UINT nType, UINT nIDPrompt);

    void ParseCommandLine(CCommandLineInfo& rCmdInfo);
    BOOL ProcessShellCommand(CCommandLineInfo& rCmdInfo);
    void AddDocTemplate(CDocTemplate* pTemplate);
    void CloseAllDocuments(BOOL bEndSession);
    BOOL SaveAllModified();
    void SetRegistryKey(LPCTSTR lpszRegistryKey);
    void LoadStdProfileSettings(UINT nMaxMRU = 4);
    void EnableModeless(BOOL bEnable);
    HICON LoadIcon(UINT nIDResource) const;
    HICON LoadIcon(LPCTSTR lpszResourceName) const;
    CWnd* GetMainWnd() const { return m_pMainWnd; }

    // Runs the command line through the application: InitInstance, Run,
    // ExitInstance.
    int WinMain(int argc, char** argv);

    CWnd* m_pMainWnd = nullptr;
    LPCTSTR m_pszAppName = nullptr;
    LPCTSTR m_pszRegistryKey = nullptr;
    LPCTSTR m_lpCmdLine = "";
    int m_nCmdShow = SW_SHOWNORMAL;
    HINSTANCE m_hInstance = nullptr;
    MSG m_msgCur{};
    std::vector<std::string> m_args;  // argv without the program

protected:
    virtual void OnFileNew();
    afx_msg void OnAppExit();
    afx_msg void OnFileNewCommand();

    DECLARE_MESSAGE_MAP()

private:
    std::vector<std::unique_ptr<CDocTemplate>> m_templates;
    std::string m_appName;
    std::string m_registryKey;
    std::string m_cmdLine;
    int m_modelessDisabled = 0;
};

CWinApp* AfxGetApp();
CWnd* AfxGetMainWnd();
// Through the application's DoMessageBox (the framework's standard box when
// there is no application).
int AfxMessageBox(LPCTSTR lpszText, UINT nType = MB_OK, UINT nIDHelp = 0);
int AfxMessageBox(UINT nIDPrompt, UINT nType = MB_OK, UINT nIDHelp = static_cast<UINT>(-1));
// The framework's own message box: text, caption and buttons of the type, on
// the owner (nullptr: the main window).
int AfxStandardMessageBox(HWND hWndOwner, LPCTSTR lpszText, LPCTSTR lpszCaption, UINT nType);
// PreTranslateMessage from the message's window up to the main window, then
// the application's; TRUE when one of them consumed it.
BOOL AfxPreTranslateMessage(MSG* pMsg);
int AfxWinMain(int argc, char** argv);

#define ID_APP_EXIT 0xE141
#define ID_FILE_NEW 0xE100
#define AFX_IDS_APP_TITLE 0xE000
