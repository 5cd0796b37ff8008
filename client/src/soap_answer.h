// Reading the web service's answer to one operation: the text of its result
// element, or the fault text the service gave instead.
#pragma once

#include "afx/cstring.h"

class CKuvClientDoc;

struct KuvSoapAnswer {
    enum class Kind {
        Value,    // the result element was found; `text` is its content as it came
        Fault,    // no result element, but a fault string (not at the very start)
        Nothing,  // an empty answer, or neither a result nor a fault string
    };
    Kind kind = Kind::Nothing;
    CString text;

    // The service's verdict: a value equal to "TRUE" in any case.
    bool IsTrue() const { return kind == Kind::Value && text.CompareNoCase("TRUE") == 0; }
};

// Looks for "</<operation>Result>" and the opening tag before it; without
// the closing tag, for a fault string. Nothing is trimmed or decoded.
KuvSoapAnswer KuvReadSoapAnswer(const CString& response, const CString& operation);

// The same, with a fault text shown in a box through the document's queue.
KuvSoapAnswer KuvInterpretSoapAnswer(CKuvClientDoc& doc, const CString& response,
                                     const CString& operation);
