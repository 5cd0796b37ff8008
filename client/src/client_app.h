// CKuvClientApp: the client's application object. It becomes the client or
// hands its command line to the client that already runs, takes the
// single-instance lock, builds the document, frame and view, and releases the
// readiness flag and the lock at the end. CKuvCommandLineInfo adds the flag d.
#pragma once

#include "afx/afx.h"

class CKuvCoopClient;

class CKuvCommandLineInfo : public CCommandLineInfo {
public:
    // A flag whose first character is "d" in either case sets flag d.
    void ParseParam(const char* pszParam, BOOL bFlag, BOOL bLast) override;

    BOOL m_bFlagD = FALSE;
};

class CKuvClientApp : public CWinApp {
public:
    CKuvClientApp();
    ~CKuvClientApp() override;

    BOOL InitInstance() override;
    int ExitInstance() override;
    // Every message box of the client, through the base UI library's box.
    int DoMessageBox(LPCTSTR lpszPrompt, UINT nType, UINT nIDPrompt) override;

    void InitPaths();
    // Without one pair of enclosing quotes (double or single, the same at both ends).
    static CString StripQuotes(const CString& text);
    // Removes the menu, sizes the window to 240 x 320, shows it and runs STARTUP.
    void OnStarted();

    HANDLE m_hLock = nullptr;
    CFont* m_pBoxFont = nullptr;  // not owned; the view sets it
    CString m_strModuleFolder;
    CString m_strModuleURL;
    BOOL m_bFlagD = FALSE;

protected:
    // Hands a non-empty command line to the running client as a command URL.
    void HandOverCommandLine(CKuvCoopClient& coop);

    DECLARE_MESSAGE_MAP()
};

// The window messages the client registers at start: "WM_KUV_CMDEXEC" (run a
// command id after closing the open dialog) and "LXO_NOTIFYICON" (tray icon).
extern const UINT WM_KUV_CMDEXEC;
extern const UINT WM_LXO_NOTIFYICON;
