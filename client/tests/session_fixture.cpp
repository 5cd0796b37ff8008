/*
 * Builds a hidden client window with its document for a test and lets the test run its message
 * queue step by step. Constructing a Session loads the scripted control, resets its script and
 * starts the application; if a part fails, ok() is false and the accessors must not be used.
 * StartController and LogOn then bring the document to states 13 and 2, pumping between steps
 * because the progress depends on queued messages. One application object serves all sessions of
 * the process, so what it holds is reset at each start and its window pointer is cleared by Close.
 */
#include "session_fixture.h"

#include <stdlib.h>

#include <filesystem>
#include <system_error>

#include "afx/frame.h"
#include "client_view.h"
#include "resource.h"
#include "win/module.h"

namespace client_test {

namespace {

CSessionTestApp& TheApp() {
    static CSessionTestApp app;
    return app;
}

}  // namespace

BOOL CSessionTestApp::InitInstance() {
    InitPaths();
    AddDocTemplate(new CSingleDocTemplate(IDR_MAINFRAME, RUNTIME_CLASS(CKuvClientDoc),
                                          RUNTIME_CLASS(CKuvClientFrame),
                                          RUNTIME_CLASS(CKuvClientView)));
    CCommandLineInfo info;
    info.m_nShellCommand = CCommandLineInfo::FileNew;
    m_nCmdShow = SW_HIDE;
    return ProcessShellCommand(info);
}

// Answers IDOK at once, so code that waits for the user goes on. MB_ICONHAND with "second", for
// example, is kept as "16:second".
int CSessionTestApp::DoMessageBox(LPCTSTR lpszPrompt, UINT nType, UINT) {
    boxes.push_back(std::to_string(nType) + ":" + (lpszPrompt != nullptr ? lpszPrompt : ""));
    return IDOK;
}

std::string Cmd(UINT nID) {
    return "cmd " + std::to_string(nID);
}

std::string Exec(UINT nID) {
    return "exec " + std::to_string(nID);
}

Session::Session() {
    plugin_ = LoadLibrary(kScriptedControl);
    if (plugin_ != nullptr) {
        auto script = reinterpret_cast<kuv_scripted::ScriptFunction>(
            GetProcAddress(plugin_, kuv_scripted::kScriptExport));
        script_ = script != nullptr ? script() : nullptr;
    }
    if (script_ != nullptr) script_->Reset();
    CSessionTestApp& app = TheApp();
    app.boxes.clear();
    app.m_bFlagD = FALSE;
    if (!app.InitInstance()) return;
    frame_ = dynamic_cast<CKuvClientFrame*>(app.m_pMainWnd);
    doc_ = frame_ != nullptr ? dynamic_cast<CKuvClientDoc*>(frame_->GetActiveDocument()) : nullptr;
    // mkdtemp writes the chosen name over the X characters, so this must be a writable array and
    // not a pointer to a literal.
    char folder[] = "/tmp/kuv-session-XXXXXX";
    if (doc_ != nullptr && mkdtemp(folder) != nullptr) {
        historyRoot_ = folder;
        doc_->m_strHistoryFolder = (historyRoot_ + "/History").c_str();
        doc_->m_strHistoryScript = (historyRoot_ + "/history.js").c_str();
    }
}

// The document is closed before the library is freed, because its controller may still use the
// control. The error_code form of remove_all reports a failure without throwing out of the
// destructor.
Session::~Session() {
    Close();
    if (plugin_ != nullptr) FreeLibrary(plugin_);
    std::error_code ignored;
    if (!historyRoot_.empty()) std::filesystem::remove_all(historyRoot_, ignored);
}

CSessionTestApp& Session::App() {
    return TheApp();
}

std::vector<std::string> Session::Pump() {
    std::vector<std::string> posted;
    MSG msg;
    // The limit ends the loop even if handlers keep posting new messages.
    for (int turn = 0; turn < 10000 && PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE); ++turn) {
        if (msg.message == WM_QUIT) continue;
        const bool toMain = frame_ != nullptr && msg.hwnd == frame_->GetSafeHwnd();
        if (toMain && msg.message == WM_COMMAND && msg.lParam == 0) {
            const UINT id = LOWORD(msg.wParam);
            posted.push_back(Cmd(id));
            // The message has already left the queue, so a held command is dropped; a later
            // Release does not bring it back.
            if (holdAll_ || held_.count(id) != 0) continue;
        } else if (toMain && msg.message == WM_KUV_CMDEXEC) {
            posted.push_back(Exec(static_cast<UINT>(msg.wParam)));
        } else if (toMain && msg.message == WM_CLOSE) {
            posted.push_back("close");
            if (!allowClose_) continue;
        }
        if (!AfxPreTranslateMessage(&msg)) DispatchMessage(&msg);
        // Once the window is gone both pointers would dangle; clearing them makes closed() true
        // and turns a later Close into a no-op.
        if (toMain && msg.message == WM_CLOSE && !::IsWindow(msg.hwnd)) {
            frame_ = nullptr;
            doc_ = nullptr;
        }
    }
    return posted;
}

std::vector<std::string> Session::PumpCommands() {
    std::vector<std::string> commands;
    for (const std::string& entry : Pump()) {
        if (entry.rfind("cmd ", 0) == 0) commands.push_back(entry);
    }
    return commands;
}

bool Session::StartController() {
    if (!ok() || !doc_->CreateStateMgr(frame_, kScriptedControl)) return false;
    Pump();
    return doc_->GetCallState() == 13;
}

bool Session::LogOn(const char* id, const char* password) {
    if (!StartController()) return false;
    doc_->m_strId = id;
    doc_->m_strPasswd = password;
    doc_->m_strUri = std::string("sip:").append(id).append("@127.0.0.1").c_str();
    doc_->m_strSipUserId = id;
    frame_->SendMessage(WM_COMMAND, ID_LOGON, 0);
    Pump();
    script_->NotifyRegister(1);
    Pump();
    return doc_->GetCallState() == 2 && doc_->IsReady();
}

void Session::BindAlerts() {
    if (ok()) doc_->m_alert.Create(doc_, frame_);
}

void Session::Close() {
    if (frame_ == nullptr) return;
    TheApp().CloseAllDocuments(FALSE);
    frame_ = nullptr;
    doc_ = nullptr;
    TheApp().m_pMainWnd = nullptr;
    // Drains what closing has queued, so it cannot reach the next session.
    Pump();
}

}  // namespace client_test
