// CKuvBrowserWnd: a web browser hosted in a plain child window, whose
// navigations and completed documents go to virtual operations.
//
// Every navigation of the page or one of its frames calls OnBeforeNavigate2
// first (TRUE cancels it); every completed main document calls
// OnDocumentComplete, and a text it leaves in the buffer becomes the page's
// query: when it differs from the page's current query the page is loaded
// again with it, once. Both get a scratch buffer of kBufferSize bytes whose
// first byte is zero, with its capacity; a text that is not terminated within
// the buffer is ignored.
//
// The host window and the browser end with the host's parent window; a
// CKuvBrowserWnd that is destroyed first is no longer called. A copy controls
// the same host window but receives no events.
#pragma once

#include <memory>

#include "afx/afx.h"

class CKuvBrowserEventSink;

class AFX_EXT_CLASS CKuvBrowserWnd {
public:
    static constexpr UINT kBufferSize = 2048;

    CKuvBrowserWnd();
    CKuvBrowserWnd(const CKuvBrowserWnd& other);
    CKuvBrowserWnd& operator=(const CKuvBrowserWnd& other);
    virtual ~CKuvBrowserWnd();

    // The host window at rect (the parent's client coordinates) with the
    // browser inside; FALSE when the browser could not be made.
    BOOL Create(CWnd* pParent, CRect rect);
    BOOL Navigate(const char* url);
    BOOL MoveWindow(int x, int y, int nWidth, int nHeight, BOOL bRepaint);
    BOOL MoveWindow(RECT* pRect, BOOL bRepaint);
    BOOL TranslateAcceleratorA(MSG* pMsg);
    BOOL IsWindow();
    // The URL of the page shown (or being loaded) in the top frame; empty
    // when there is none.
    CString GetLocationURL() const;

protected:
    // url is nullptr when the browser gave none. TRUE cancels the navigation.
    virtual BOOL OnBeforeNavigate2(const char* url, char* buffer, UINT bufferSize);
    virtual void OnDocumentComplete(const char* url, char* buffer, UINT bufferSize);

    HWND m_hWnd = nullptr;

private:
    friend class CKuvBrowserEventSink;
    HWND WebView() const;

    std::shared_ptr<CKuvBrowserEventSink> m_sink;  // only on the object that made the browser
};
