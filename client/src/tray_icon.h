// CKuvTrayIcon: the main window's icon in the notification area, with the
// application's title as its tip and "LXO_NOTIFYICON" as its callback message.
#pragma once

#include "afx/afx.h"

class CKuvTrayIcon {
public:
    // Adds the icon for the window.
    explicit CKuvTrayIcon(HWND hWnd);
    // Removes the icon.
    virtual ~CKuvTrayIcon();
    CKuvTrayIcon(const CKuvTrayIcon&) = delete;
    CKuvTrayIcon& operator=(const CKuvTrayIcon&) = delete;

private:
    NOTIFYICONDATA m_data{};
};
