// CKuvCommandExecutor: turns one command, given as a command URL or as a
// command text, into an operation of the document. Short-lived: the receiver
// constructs one, runs one command and destroys it.
#pragma once

#include <cstddef>

#include "coop_client.h"

class CKuvClientDoc;
class CWnd;

class CKuvCommandExecutor : public CKuvCoopClient {
public:
    // The document is the owner window's active document.
    explicit CKuvCommandExecutor(CWnd* pOwner);
    ~CKuvCommandExecutor() override;

    // Turns the URL into a command text in a buffer of twice `length` bytes
    // and runs it; nothing runs when the text does not fit.
    void ExecuteURL(LPCSTR url, std::size_t length);
    // Loads the command text and runs its verb; a received text message gives
    // its sender as the defaults for URI and name.
    void ExecuteText(LPCSTR text, LPCSTR defaultUri, LPCSTR defaultName);
    // The body of a received SIP text message: only the message verbs
    // (NewMessage, NewVoice) run; its sender gives the defaults.
    void ExecuteMessageText(LPCSTR text, LPCSTR senderUri, LPCSTR senderName);
    // Runs the verb of the loaded command text.
    void Execute(LPCSTR defaultUri, LPCSTR defaultName);

protected:
    // A key of section KUV; where `decoded`, its percent escapes read as the
    // bytes they stand for (the browser sends a page's links percent-encoded:
    // a blank as "%20", a non-ASCII letter as the escapes of its UTF-8 bytes).
    CString Value(LPCSTR key, bool decoded = false);
    void Display();

    CKuvClientDoc* m_pDoc = nullptr;
    bool m_bMessageVerbsOnly = false;
    CWnd* m_pOwner = nullptr;
};
