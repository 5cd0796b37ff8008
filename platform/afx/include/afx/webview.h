// The web browser control: a child window (class "AfxWebView") that shows web
// pages through the backend's web view and reports navigations and completed
// documents to its owner.
#pragma once

#include <memory>
#include <string>

#include "afx/driver.h"

// Creates the web view as a child of hWndParent at rect; events is kept as long
// as the window lives. nullptr when the backend has no web view.
HWND AfxCreateWebView(HWND hWndParent, const RECT& rect,
                      std::shared_ptr<afx::BrowserEvents> events);
BOOL AfxIsWebView(HWND hwnd);
// Starts loading the URL; FALSE when hwnd is no web view or the URL is refused.
BOOL AfxWebViewNavigate(HWND hwnd, LPCSTR url);
// The URL of the loaded (or loading) main document; empty when none.
std::string AfxWebViewLocation(HWND hwnd);
// Offers a keyboard message to the page; TRUE when the page consumed it.
BOOL AfxWebViewTranslateAccelerator(HWND hwnd, const MSG* msg);
