// The result element or the fault string of a web-service answer.
#include "soap_answer.h"

#include "client_doc.h"

// Cuts the result or fault text out of an answer by plain string search, with no XML parsing. The
// closing tag is found first and the opening tag is then sought only in the text before it.
KuvSoapAnswer KuvReadSoapAnswer(const CString& response, const CString& operation) {
    KuvSoapAnswer answer;
    if (response.IsEmpty()) return answer;
    const CString closing = "</" + operation + "Result>";
    const int end = response.Find(closing);
    if (end >= 0) {
        const CString head = response.Left(end);
        const CString opening = "<" + operation + "Result>";
        const int start = head.Find(opening);
        if (start >= 0) {
            answer.kind = KuvSoapAnswer::Kind::Value;
            // For operation Login, "<LoginResult>TRUE</LoginResult>" gives end 17 and start 0;
            // skipping the 13 characters of the opening tag leaves "TRUE".
            answer.text = head.Mid(start + opening.GetLength());
        }
        // A closing tag without its opening tag ends here as Nothing; no fault is looked for.
        return answer;
    }
    const CString faultEnd = "</faultstring>";
    const CString faultStart = "<faultstring>";
    const int cut = response.Find(faultEnd);
    if (cut <= 0) return answer;
    const CString head = response.Left(cut);
    const int start = head.Find(faultStart);
    if (start <= 0) return answer;
    answer.kind = KuvSoapAnswer::Kind::Fault;
    answer.text = head.Mid(start + faultStart.GetLength());
    return answer;
}

KuvSoapAnswer KuvInterpretSoapAnswer(CKuvClientDoc& doc, const CString& response,
                                     const CString& operation) {
    KuvSoapAnswer answer = KuvReadSoapAnswer(response, operation);
    // The box is only a side effect: the caller still gets the Fault answer.
    if (answer.kind == KuvSoapAnswer::Kind::Fault)
        doc.PostMessageBox(answer.text, MB_ICONEXCLAMATION);
    return answer;
}
