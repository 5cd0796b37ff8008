// The verbs of a command text and what each does on the document.
#include <array>

#include "client_doc.h"
#include "command_executor.h"
#include "percent_escapes.h"
#include "resource.h"

namespace {

// None has no entry in the verb table, so no command text leads to it.
enum class Verb {
    Regist,
    Unregist,
    SendCall,
    SendIm,
    SendVoice,
    PlayVoice,
    NewVoice,
    NewMessage,
    Display,
    None
};

struct VerbEntry {
    const char* name;
    Verb verb;
    bool needsNoDialog;  // does nothing while a dialog is open
    bool messageVerb;    // runs from the body of a SIP text message too
};

// Compared in this order, ignoring case; the first match decides.
constexpr std::array<VerbEntry, 9> kVerbs{{
    {"Regist", Verb::Regist, true, false},
    {"Unregist", Verb::Unregist, true, false},
    {"SendCall", Verb::SendCall, true, false},
    {"SendIm", Verb::SendIm, true, false},
    {"SendVoice", Verb::SendVoice, true, false},
    {"PlayVoice", Verb::PlayVoice, true, false},
    {"NewVoice", Verb::NewVoice, false, true},
    {"NewMessage", Verb::NewMessage, false, true},
    {"Display", Verb::Display, false, false},
}};

CString Default(LPCSTR value) {
    return value != nullptr ? value : "";
}

// Returns a pointer into the constant table, which callers need not free, or null for an empty or
// unknown verb.
const VerbEntry* FindVerb(const CString& cmd) {
    for (const VerbEntry& entry : kVerbs) {
        if (cmd.CompareNoCase(entry.name) == 0) return &entry;
    }
    return nullptr;
}

struct DisplayTarget {
    const char* name;
    UINT command;
};

constexpr std::array<DisplayTarget, 4> kDisplayTargets{{
    {"addr", ID_SWITCH_ADDRESS},
    {"hist", ID_SWITCH_HISTORY},
    {"dial", ID_SWITCH_DIAL},
    {"setting", ID_SHOW_SETTINGS},
}};

}  // namespace

CString CKuvCommandExecutor::Value(LPCSTR key, bool decoded) {
    CString text;
    GetString("KUV", key, text);
    // The command text is already split into its keys, so a decoded "?", "="
    // or line break stays inside this one value.
    return decoded ? KuvDecodePercentEscapes(text) : text;
}

// The checks run from general to specific, and each one that fails drops the command silently. A
// text message with the verb SendCall, for example, is found in the table but stops at the message
// check, before any of its other keys are read. The two message verbs do not need a closed dialog,
// so incoming messages are still taken while one is open.
void CKuvCommandExecutor::Execute(LPCSTR defaultUri, LPCSTR defaultName) {
    if (m_pDoc == nullptr) return;
    const VerbEntry* entry = FindVerb(Value("cmd"));
    if (entry == nullptr) return;
    if (m_bMessageVerbsOnly && !entry->messageVerb) return;
    if (entry->needsNoDialog && m_pDoc->IsDialogOpen()) return;
    CKuvClientDoc& doc = *m_pDoc;
    switch (entry->verb) {
        case Verb::Regist: {
            const CString flag = Value("auto");
            // Only "0" or "false" in any case switches this off. A missing or empty key, or a word
            // such as "no", gives 1.
            const int automatic = flag == "0" || flag.CompareNoCase("FALSE") == 0 ? 0 : 1;
            doc.RegistUser(Value("id", true), Value("passwd", true), automatic);
            break;
        }
        case Verb::Unregist:
            doc.UnregistUser(0);
            break;
        case Verb::SendCall: {
            const CString uri = Value("uri");
            const CString name = Value("name", true);
            // Without a name the URI stands in for it, so the call still has something to show.
            doc.SendCallTo(name.IsEmpty() ? uri : name, uri);
            break;
        }
        case Verb::SendIm:
            doc.SendImTo(Value("name", true), Value("uri"), Value("message"));
            break;
        case Verb::SendVoice:
            doc.OpenSendVoice(Value("name", true), Value("uri"));
            break;
        case Verb::PlayVoice:
            doc.PlayVoice(Value("file"), Value("name", true), Value("time", true), 0, 0);
            break;
        case Verb::NewVoice: {
            // A text message always comes from its SIP sender, whatever its
            // body names.
            const CString name = m_bMessageVerbsOnly ? Default(defaultName) : Value("name", true);
            doc.NewVoice(Value("file"), name, Value("time", true), 0);
            break;
        }
        case Verb::NewMessage: {
            // For a command URL the text's own URI and name win, and the defaults fill only what
            // is empty; ExecuteURL passes null defaults, which become empty strings. For a text
            // message both values are already the sender's, so the two tests below change nothing,
            // even when the sender has no name.
            CString uri = m_bMessageVerbsOnly ? Default(defaultUri) : Value("uri");
            CString name = m_bMessageVerbsOnly ? Default(defaultName) : Value("name", true);
            if (uri.IsEmpty()) uri = Default(defaultUri);
            if (name.IsEmpty()) name = Default(defaultName);
            doc.NewMessage(name, uri, Value("message"));
            break;
        }
        case Verb::Display:
            Display();
            break;
        case Verb::None:
            break;
    }
}

// A known target brings the owner window forward even if a dialog is open or that view is already
// showing; only the switch itself depends on those two conditions. With target "hist" while the
// history view is current, the window is raised and nothing is posted. An unknown or missing
// target does nothing.
void CKuvCommandExecutor::Display() {
    const CString target = Value("target");
    if (target.CompareNoCase("none") == 0) {
        // While a dialog is open the window stays as it is, so the dialog's owner is not hidden
        // beneath it.
        if (!m_pDoc->IsDialogOpen()) m_pDoc->PostCommand(ID_MINIMIZE);
        return;
    }
    for (const DisplayTarget& entry : kDisplayTargets) {
        if (target.CompareNoCase(entry.name) != 0) continue;
        if (m_pOwner != nullptr && m_pOwner->GetSafeHwnd() != nullptr) {
            const HWND hWnd = m_pOwner->GetSafeHwnd();
            ::ShowWindow(hWnd, SW_SHOWNA);
            ::SetForegroundWindow(hWnd);
            ::SetWindowPos(hWnd, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
            ::SetWindowPos(hWnd, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
        }
        // Leaving out the command for the current view avoids switching to what is already shown.
        if (static_cast<UINT>(m_pDoc->GetCurrentViewCommand()) != entry.command &&
            !m_pDoc->IsDialogOpen()) {
            m_pDoc->PostCommand(entry.command);
        }
        return;
    }
}
