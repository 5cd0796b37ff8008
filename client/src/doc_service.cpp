// The document's operations over the web service: the keep-alive, the user's
// data at log-on, call history and text messages. Each makes one HTTP client,
// runs one exchange and closes it before returning.
#include "client_doc.h"
#include "http_client.h"
#include "message_text.h"
#include "registry_save.h"
#include "resource.h"
#include "soap_answer.h"
#include "win/sync.h"

namespace {

CString Template(UINT id) {
    CString text;
    text.LoadString(id);
    return text;
}

CString Namespace(const CKuvClientDoc& doc) {
    return KuvServiceNamespace(doc.m_strNamespace, doc.m_strServer);
}

// Sends one operation to the path of the server and reads the answer's body
// (empty when it cannot be read). False when connecting, opening or sending
// failed; the reason is then in the last error.
bool Exchange(const CKuvClientDoc& doc, const CString& path, LPCTSTR operation,
              const CString& element, CString& response) {
    response.Empty();
    CKuvHttpClient client(Namespace(doc));
    if (!client.Connect(doc.m_strServer) || !client.OpenRequest(path) ||
        !client.SendSoap(operation, element)) {
        return false;
    }
    response = client.ReadResponse();
    return true;
}

CString Escaped(const CString& text) {
    return KuvXmlEscape(text);
}

}  // namespace

BOOL CKuvClientDoc::SetKuvUserPresence() {
    if (m_bServer == 0) return TRUE;
    CString element;
    element.Format(Template(IDS_SOAP_SET_PRESENCE), Namespace(*this).GetString(),
                   Escaped(m_strId).GetString(), Escaped(m_strPasswd).GetString(), "ALIVE");
    CString ignored;
    return Exchange(*this, m_strRegist, "SetKuvUserPresence", element, ignored) ? TRUE : FALSE;
}

BOOL CKuvClientDoc::GetKuvUserData() {
    if (m_bServer == 0) {
        m_strName = m_strId;
        m_strSipPasswd = m_strPasswd;
        return TRUE;
    }
    CString element;
    element.Format(Template(IDS_SOAP_GET_USER_DATA), Namespace(*this).GetString(),
                   Escaped(m_strId).GetString(), Escaped(m_strPasswd).GetString());
    CString response;
    Exchange(*this, m_strRegist, "GetKuvUserData", element, response);
    const KuvSoapAnswer answer = KuvInterpretSoapAnswer(*this, response, "GetKuvUserData");
    if (answer.kind != KuvSoapAnswer::Kind::Value) return FALSE;
    CKuvCoopClient coop;
    coop.SetCommandText(answer.text);
    CString cmd;
    coop.GetString("KUV", "cmd", cmd);
    if (cmd != "info") return FALSE;
    ReadSettings(coop);
    if (CWnd* main = AfxGetMainWnd()) main->PostMessage(WM_COMMAND, ID_CMDUPDATE, 0);
    return TRUE;
}

BOOL CKuvClientDoc::SendKuvHistoryData(int nKind) {
    // Direction and kind as the service counts them.
    int direction = 0;
    int kind = 0;
    switch (nKind) {
        case 0:
            direction = 1;
            break;
        case 1:
            break;
        case 2:
            kind = 1;
            break;
        default:
            return FALSE;
    }
    CString element;
    element.Format(Template(IDS_SOAP_SET_HISTORY), Namespace(*this).GetString(),
                   Escaped(m_strId).GetString(), Escaped(m_strPasswd).GetString(),
                   Escaped(m_strTargetUri).GetString(), direction, kind);
    CString response;
    Exchange(*this, m_strHistory, "SetKuvHistoryData", element, response);
    return KuvInterpretSoapAnswer(*this, response, "SetKuvHistoryData").IsTrue() ? TRUE : FALSE;
}

BOOL CKuvClientDoc::SendIM(LPCTSTR uri, LPCTSTR name, LPCTSTR text) {
    CKuvCoopClient coop;
    const CString encoded = KuvBase64EncodeText(coop, CString(text != nullptr ? text : ""));
    if (m_bServer == 0) return SendSipMessage(uri, name, KuvNewMessageText(encoded));
    CString element;
    element.Format(Template(IDS_SOAP_SEND_IM), Namespace(*this).GetString(),
                   Escaped(m_strId).GetString(), Escaped(m_strPasswd).GetString(),
                   Escaped(CString(uri != nullptr ? uri : "")).GetString(), encoded.GetString());
    CString response;
    Exchange(*this, m_strText, "SendIM", element, response);
    const BOOL verdict = KuvInterpretSoapAnswer(*this, response, "SendIM").IsTrue() ? TRUE : FALSE;
    EndOperation();
    return verdict;
}
