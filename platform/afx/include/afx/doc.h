// Documents and the single-document template that builds a document with its
// frame and view.
#pragma once

#include <vector>

#include "afx/cstring.h"
#include "afx/runtime.h"
#include "afx/wnd.h"

// Ties data to its display: a document holds the data state and a list of views, while a template
// holds the runtime classes from which document, frame and view are made. During frame creation a
// CCreateContext carries the document and view class along. Afterwards the document reaches its
// views through m_viewList and its template through m_pDocTemplate. These links are raw pointers,
// so whoever destroys an object must also unlink it.
class CView;
class CFrameWnd;
class CDocTemplate;

// What the template hands the frame while it is created.
struct CCreateContext {
    CRuntimeClass* m_pNewViewClass = nullptr;
    // The class keyword declares CDocument here, ahead of its definition below.
    class CDocument* m_pCurrentDoc = nullptr;
    CDocTemplate* m_pNewDocTemplate = nullptr;
    CView* m_pLastView = nullptr;
    CFrameWnd* m_pCurrentFrame = nullptr;
};

class AFX_EXT_CLASS CDocument : public CCmdTarget {
public:
    CDocument();
    ~CDocument() override;

    virtual BOOL OnNewDocument();
    // Destroys every frame that shows the document, then deletes it (when
    // m_bAutoDelete is set).
    virtual void OnCloseDocument();
    virtual void DeleteContents();
    // TRUE lets the close go on; FALSE, as when the user cancels, stops it.
    virtual BOOL SaveModified();
    virtual BOOL CanCloseFrame(CFrameWnd* pFrame);
    virtual void PreCloseFrame(CFrameWnd* pFrame);
    // The document's own map, then its template's.
    BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) override;

    void AddView(CView* pView);
    void RemoveView(CView* pView);
    POSITION GetFirstViewPosition() const;
    // Returns the view at rPosition and moves on. Don't remove views in mid-walk, since erasing
    // from the vector shifts the later entries.
    CView* GetNextView(POSITION& rPosition) const;
    // Skips pSender, which has normally updated itself already; null reaches every view.
    void UpdateAllViews(CView* pSender, LPARAM lHint = 0);
    // The reference is to the member itself, so copy the title if it must outlast a change or the
    // document.
    const CString& GetTitle() const { return m_strTitle; }
    virtual void SetTitle(LPCTSTR lpszTitle);
    BOOL IsModified() const { return m_bModified; }
    void SetModifiedFlag(BOOL bModified = TRUE) { m_bModified = bModified; }
    CDocTemplate* GetDocTemplate() const { return m_pDocTemplate; }

    CString m_strTitle;
    BOOL m_bModified = FALSE;
    // Clear this for a document not allocated with new, or closing it would delete it wrongly.
    BOOL m_bAutoDelete = TRUE;
    CDocTemplate* m_pDocTemplate = nullptr;
    std::vector<CView*> m_viewList;
};

class AFX_EXT_CLASS CDocTemplate : public CCmdTarget {
public:
    // The values count parts from 0 and so must keep the order of the string: in "Main\nDoc",
    // windowTitle (0) is "Main" and docName (1) is "Doc".
    enum DocStringIndex {
        windowTitle,
        docName,
        fileNewName,
        filterName,
        filterExt,
        regFileTypeId,
        regFileTypeName
    };
    CDocTemplate(UINT nIDResource, CRuntimeClass* pDocClass, CRuntimeClass* pFrameClass,
                 CRuntimeClass* pViewClass);
    ~CDocTemplate() override;

    virtual CDocument* OpenDocumentFile(LPCTSTR lpszPathName, BOOL bMakeVisible = TRUE) = 0;
    virtual CDocument* CreateNewDocument();
    virtual CFrameWnd* CreateNewFrame(CDocument* pDoc, CFrameWnd* pOther);
    virtual void InitialUpdateFrame(CFrameWnd* pFrame, CDocument* pDoc, BOOL bMakeVisible = TRUE);
    virtual void CloseAllDocuments(BOOL bEndSession);
    virtual BOOL SaveAllModified();
    // The base class has no document list; a derived template stores its documents and provides
    // the matching walk.
    virtual void AddDocument(CDocument* pDoc);
    virtual void RemoveDocument(CDocument* pDoc);
    virtual POSITION GetFirstDocPosition() const = 0;
    virtual CDocument* GetNextDoc(POSITION& rPos) const = 0;
    // A part of the template's string resource (parts separated by "\n").
    BOOL GetDocString(CString& rString, DocStringIndex index) const;

    UINT m_nIDResource;
    CRuntimeClass* m_pDocClass;
    CRuntimeClass* m_pFrameClass;
    CRuntimeClass* m_pViewClass;
};

class AFX_EXT_CLASS CSingleDocTemplate : public CDocTemplate {
public:
    CSingleDocTemplate(UINT nIDResource, CRuntimeClass* pDocClass, CRuntimeClass* pFrameClass,
                       CRuntimeClass* pViewClass);
    ~CSingleDocTemplate() override;
    CDocument* OpenDocumentFile(LPCTSTR lpszPathName, BOOL bMakeVisible = TRUE) override;
    void AddDocument(CDocument* pDoc) override;
    void RemoveDocument(CDocument* pDoc) override;
    POSITION GetFirstDocPosition() const override;
    CDocument* GetNextDoc(POSITION& rPos) const override;

    // Null while no document is open, so the walk over documents has at most one step.
    CDocument* m_pOnlyDoc = nullptr;
};
