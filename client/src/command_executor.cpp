// From a command URL to a command text.
#include "command_executor.h"

#include <limits>
#include <vector>

#include "afx/frame.h"
#include "client_doc.h"

CKuvCommandExecutor::CKuvCommandExecutor(CWnd* pOwner) : m_pOwner(pOwner) {
    // With an owner that is not a frame, m_pDoc stays null and Execute does nothing.
    if (auto* frame = dynamic_cast<CFrameWnd*>(pOwner)) {
        m_pDoc = dynamic_cast<CKuvClientDoc*>(frame->GetActiveDocument());
    }
}

CKuvCommandExecutor::~CKuvCommandExecutor() = default;

void CKuvCommandExecutor::ExecuteURL(LPCSTR url, std::size_t length) {
    // The limit keeps the doubled length within a DWORD: 2147483647 still gives 4294967294, while
    // one more would wrap to 0.
    if (url == nullptr || length > std::numeric_limits<DWORD>::max() / 2) return;
    DWORD capacity = static_cast<DWORD>(2 * length);
    std::vector<char> buffer(capacity);
    if (capacity == 0 || !ParseURLtoCommand(url, buffer.data(), &capacity)) return;
    ExecuteText(buffer.data(), nullptr, nullptr);
}

void CKuvCommandExecutor::ExecuteText(LPCSTR text, LPCSTR defaultUri, LPCSTR defaultName) {
    SetCommandText(text);
    Execute(defaultUri, defaultName);
}

void CKuvCommandExecutor::ExecuteMessageText(LPCSTR text, LPCSTR senderUri, LPCSTR senderName) {
    // Raised for this one call, so that Execute refuses other verbs and takes the sender from the
    // defaults.
    m_bMessageVerbsOnly = true;
    ExecuteText(text, senderUri, senderName);
    m_bMessageVerbsOnly = false;
}
