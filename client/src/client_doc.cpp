// The document's creation and destruction.
#include "client_doc.h"

IMPLEMENT_DYNCREATE(CKuvClientDoc, CDocument)

BEGIN_MESSAGE_MAP(CKuvClientDoc, CDocument)
END_MESSAGE_MAP()

CKuvClientDoc::CKuvClientDoc() {
    LoadSettings();
}

CKuvClientDoc::~CKuvClientDoc() = default;
