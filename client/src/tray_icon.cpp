/*
 * Keeps one icon in the notification area for as long as the object lives, using the same m_data
 * to add and to delete it.
 */
#include "tray_icon.h"

#include <cstring>

#include "client_app.h"
#include "resource.h"

CKuvTrayIcon::CKuvTrayIcon(HWND hWnd) {
    m_data.cbSize = sizeof m_data;
    m_data.hWnd = hWnd;
    m_data.uID = 1;
    m_data.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
    m_data.uCallbackMessage = WM_LXO_NOTIFYICON;
    m_data.hIcon = reinterpret_cast<HICON>(
        ::LoadImage(AfxGetInstanceHandle(), MAKEINTRESOURCE(IDR_MAINFRAME), IMAGE_ICON, 16, 16, 0));
    CString tip;
    tip.LoadString(IDS_APP_TITLE);
    // Copies at most one byte less than the buffer; m_data starts zeroed, so the tip stays
    // terminated.
    std::strncpy(m_data.szTip, tip, sizeof m_data.szTip - 1);
    Shell_NotifyIcon(NIM_ADD, &m_data);
}

CKuvTrayIcon::~CKuvTrayIcon() {
    Shell_NotifyIcon(NIM_DELETE, &m_data);
    if (m_data.hIcon != nullptr) DestroyIcon(m_data.hIcon);
    m_data.hIcon = nullptr;
    m_data.hWnd = nullptr;
}
