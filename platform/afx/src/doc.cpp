// Documents and the single-document template.
#include "afx/doc.h"

#include <algorithm>

#include "afx/app.h"
#include "afx/frame.h"
#include "afx/resource.h"
#include "afx/view.h"

namespace {

// Index 0 is stored as 1, so that a null POSITION stays free to mean the end of a walk.
POSITION ToPosition(std::size_t index) {
    return reinterpret_cast<POSITION>(static_cast<ULONG_PTR>(index + 1));
}

// Undoes ToPosition. A null position wraps round to the largest size_t, so a caller must test for
// null or check the range before using the result.
std::size_t FromPosition(POSITION pos) {
    return static_cast<std::size_t>(reinterpret_cast<ULONG_PTR>(pos)) - 1;
}

}  // namespace

CDocument::CDocument() = default;

// Views can outlive their document, so each loses its back pointer here. The template is told last
// and drops its own pointer to the document.
CDocument::~CDocument() {
    for (CView* view : m_viewList) view->m_pDocument = nullptr;
    if (m_pDocTemplate != nullptr) m_pDocTemplate->RemoveDocument(this);
}

// Serves a freshly created document and also one that OpenDocumentFile starts over, so it must
// leave no contents and no modified flag from earlier use.
BOOL CDocument::OnNewDocument() {
    DeleteContents();
    SetModifiedFlag(FALSE);
    return TRUE;
}

// Destroys every frame that shows this document, then deletes the document if m_bAutoDelete was
// set on entry. In that case the caller must not touch the document afterwards.
void CDocument::OnCloseDocument() {
    const BOOL autoDelete = m_bAutoDelete;
    m_bAutoDelete = FALSE;  // a view destroyed on the way must not delete it
    // Frames are gathered before any is destroyed, because destroying one can take views out of
    // m_viewList during the walk. Two views in one frame add that frame only once, so it is not
    // destroyed twice.
    std::vector<CFrameWnd*> frames;
    for (CView* view : m_viewList) {
        CFrameWnd* frame = view->GetParentFrame();
        if (frame != nullptr && std::find(frames.begin(), frames.end(), frame) == frames.end()) {
            frames.push_back(frame);
        }
    }
    for (CFrameWnd* frame : frames) {
        PreCloseFrame(frame);
        frame->DestroyWindow();
    }
    // The saved setting comes back only when all frames are gone, so the deletion happens in one
    // place, after DeleteContents has run.
    m_bAutoDelete = autoDelete;
    DeleteContents();
    if (m_bAutoDelete) delete this;
}

void CDocument::DeleteContents() {}

// The base answer lets the document go. An override that returns FALSE stops CanCloseFrame, the
// template's SaveAllModified and the reuse of the document in OpenDocumentFile.
BOOL CDocument::SaveModified() {
    return TRUE;
}

BOOL CDocument::CanCloseFrame(CFrameWnd*) {
    return SaveModified();
}

void CDocument::PreCloseFrame(CFrameWnd*) {}

// The document's own handlers come first, and the template sees only the commands they leave
// unhandled.
BOOL CDocument::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) {
    if (CCmdTarget::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo)) return TRUE;
    return m_pDocTemplate != nullptr && m_pDocTemplate->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}

// Keeps both sides of the link in step: the list entry and the view's back pointer. Null and a
// view already listed are ignored, so UpdateAllViews calls a view once.
void CDocument::AddView(CView* pView) {
    if (pView == nullptr ||
        std::find(m_viewList.begin(), m_viewList.end(), pView) != m_viewList.end()) {
        return;
    }
    m_viewList.push_back(pView);
    pView->m_pDocument = this;
}

void CDocument::RemoveView(CView* pView) {
    m_viewList.erase(std::remove(m_viewList.begin(), m_viewList.end(), pView), m_viewList.end());
    // The back pointer is cleared only while it still names this document, so a view already
    // attached elsewhere keeps its new link.
    if (pView != nullptr && pView->m_pDocument == this) pView->m_pDocument = nullptr;
}

POSITION CDocument::GetFirstViewPosition() const {
    return m_viewList.empty() ? nullptr : ToPosition(0);
}

// Returns the view at rPosition and moves rPosition on. With two views the position goes from 1 to
// 2 and then to null, while the views at index 0 and 1 are returned. A position past the end gives
// null and ends the walk.
CView* CDocument::GetNextView(POSITION& rPosition) const {
    const std::size_t index = FromPosition(rPosition);
    if (rPosition == nullptr || index >= m_viewList.size()) {
        rPosition = nullptr;
        return nullptr;
    }
    rPosition = index + 1 < m_viewList.size() ? ToPosition(index + 1) : nullptr;
    return m_viewList[index];
}

// The sender is skipped because it already shows its own change; a null sender updates all views.
// OnUpdate must not add or remove views here, since that would invalidate the loop over
// m_viewList.
void CDocument::UpdateAllViews(CView* pSender, LPARAM lHint) {
    for (CView* view : m_viewList) {
        if (view != pSender) view->OnUpdate(pSender, lHint);
    }
}

void CDocument::SetTitle(LPCTSTR lpszTitle) {
    m_strTitle = lpszTitle != nullptr ? lpszTitle : "";
}

CDocTemplate::CDocTemplate(UINT nIDResource, CRuntimeClass* pDocClass, CRuntimeClass* pFrameClass,
                           CRuntimeClass* pViewClass)
    : m_nIDResource(nIDResource),
      m_pDocClass(pDocClass),
      m_pFrameClass(pFrameClass),
      m_pViewClass(pViewClass) {}

CDocTemplate::~CDocTemplate() = default;

CDocument* CDocTemplate::CreateNewDocument() {
    if (m_pDocClass == nullptr) return nullptr;
    auto* doc = dynamic_cast<CDocument*>(m_pDocClass->CreateObject());
    if (doc != nullptr) AddDocument(doc);
    return doc;
}

// Returns a frame with its window created, or null with the frame object already gone. The context
// is a local, so it is valid only while LoadFrame runs.
CFrameWnd* CDocTemplate::CreateNewFrame(CDocument* pDoc, CFrameWnd*) {
    if (m_pFrameClass == nullptr) return nullptr;
    CCreateContext context;
    context.m_pCurrentDoc = pDoc;
    context.m_pNewViewClass = m_pViewClass;
    context.m_pNewDocTemplate = this;
    CCmdTarget* object = m_pFrameClass->CreateObject();
    auto* frame = dynamic_cast<CFrameWnd*>(object);
    if (frame == nullptr) {
        delete object;
        return nullptr;
    }
    // The watch must start before LoadFrame: if the frame deletes itself in there, PostNcDestroy
    // clears the watch, and that is how the failure path tells whether the pointer is still good.
    AfxWatchFrameDeletion(frame);
    if (!frame->LoadFrame(m_nIDResource, WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE, nullptr, &context)) {
        // A frame whose window came up and went again was deleted by its
        // PostNcDestroy; one whose window never existed is deleted here.
        if (AfxWatchFrameDeletion(nullptr) == frame) delete frame;
        return nullptr;
    }
    AfxWatchFrameDeletion(nullptr);
    return frame;
}

void CDocTemplate::InitialUpdateFrame(CFrameWnd* pFrame, CDocument* pDoc, BOOL bMakeVisible) {
    if (pFrame != nullptr) pFrame->InitialUpdateFrame(pDoc, bMakeVisible);
}

void CDocTemplate::CloseAllDocuments(BOOL) {
    for (POSITION pos = GetFirstDocPosition(); pos != nullptr;) {
        CDocument* doc = GetNextDoc(pos);
        if (doc != nullptr) doc->OnCloseDocument();
        // The walk starts again from the first document, because the one just closed has normally
        // deleted itself. From here doc is only compared, not dereferenced.
        pos = GetFirstDocPosition();
        if (pos != nullptr && GetNextDoc(pos) == doc) break;  // it refused to go
    }
}

// Stops at the first document that refuses, so those after it are not asked.
BOOL CDocTemplate::SaveAllModified() {
    for (POSITION pos = GetFirstDocPosition(); pos != nullptr;) {
        CDocument* doc = GetNextDoc(pos);
        if (doc != nullptr && !doc->SaveModified()) return FALSE;
    }
    return TRUE;
}

void CDocTemplate::AddDocument(CDocument* pDoc) {
    if (pDoc != nullptr) pDoc->m_pDocTemplate = this;
}

void CDocTemplate::RemoveDocument(CDocument* pDoc) {
    if (pDoc != nullptr && pDoc->m_pDocTemplate == this) pDoc->m_pDocTemplate = nullptr;
}

// Takes one field of the newline-separated resource string. For "App\nDoc\nFile" and index 1, the
// search finds the newline at 3, start becomes 4 and end 7, which gives "Doc". A missing field and
// an empty one both return FALSE.
BOOL CDocTemplate::GetDocString(CString& rString, DocStringIndex index) const {
    char text[2048];
    rString.Empty();
    if (LoadString(nullptr, m_nIDResource, text, sizeof text) == 0) return FALSE;
    std::string all = text;
    std::size_t start = 0;
    for (int i = 0; i < index; ++i) {
        start = all.find('\n', start);
        if (start == std::string::npos) return FALSE;
        ++start;
    }
    const std::size_t end = all.find('\n', start);
    rString =
        CString(all.substr(start, end == std::string::npos ? std::string::npos : end - start));
    return !rString.IsEmpty();
}

CSingleDocTemplate::CSingleDocTemplate(UINT nIDResource, CRuntimeClass* pDocClass,
                                       CRuntimeClass* pFrameClass, CRuntimeClass* pViewClass)
    : CDocTemplate(nIDResource, pDocClass, pFrameClass, pViewClass) {}

CSingleDocTemplate::~CSingleDocTemplate() {
    // The document may live on, and without this its destructor would call RemoveDocument on a
    // destroyed template.
    if (m_pOnlyDoc != nullptr) m_pOnlyDoc->m_pDocTemplate = nullptr;
}

// Builds in a fixed order: document, frame, title, contents, then the first update. If a document
// already exists it is emptied and returned with its frame and views kept, unless SaveModified
// refuses.
CDocument* CSingleDocTemplate::OpenDocumentFile(LPCTSTR, BOOL bMakeVisible) {
    if (m_pOnlyDoc != nullptr) {
        // One document at a time: it starts over.
        if (!m_pOnlyDoc->SaveModified()) return nullptr;
        m_pOnlyDoc->OnNewDocument();
        return m_pOnlyDoc;
    }
    CDocument* doc = CreateNewDocument();
    if (doc == nullptr) return nullptr;
    CFrameWnd* frame = CreateNewFrame(doc, nullptr);
    if (frame == nullptr) {
        // The document's destructor also unregisters it from this template, so a later call starts
        // with no document.
        delete doc;
        return nullptr;
    }
    CString title;
    doc->SetTitle(GetDocString(title, docName) && !title.IsEmpty() ? static_cast<LPCTSTR>(title)
                                                                   : "Untitled");
    if (!doc->OnNewDocument()) {
        frame->DestroyWindow();
        return nullptr;
    }
    CWinApp* app = AfxGetApp();
    // Must come before InitialUpdateFrame: ActivateFrame uses the application's start-up show
    // command only for the frame that is m_pMainWnd.
    if (app != nullptr && app->m_pMainWnd == nullptr) app->m_pMainWnd = frame;
    InitialUpdateFrame(frame, doc, bMakeVisible);
    return doc;
}

void CSingleDocTemplate::AddDocument(CDocument* pDoc) {
    CDocTemplate::AddDocument(pDoc);
    m_pOnlyDoc = pDoc;
}

void CSingleDocTemplate::RemoveDocument(CDocument* pDoc) {
    CDocTemplate::RemoveDocument(pDoc);
    // Removing some other document leaves the current one in place.
    if (m_pOnlyDoc == pDoc) m_pOnlyDoc = nullptr;
}

POSITION CSingleDocTemplate::GetFirstDocPosition() const {
    return m_pOnlyDoc != nullptr ? ToPosition(0) : nullptr;
}

// The walk has one step at most, so the position becomes null whether or not a document is
// returned.
CDocument* CSingleDocTemplate::GetNextDoc(POSITION& rPos) const {
    CDocument* doc = rPos != nullptr ? m_pOnlyDoc : nullptr;
    rPos = nullptr;
    return doc;
}
