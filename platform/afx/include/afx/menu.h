// Menus: lists of command ids that a frame carries (there is no menu bar on
// this desktop; menus exist so that frames can load, keep and drop them).
#pragma once

#include <string>
#include <vector>

#include "win/types.h"

struct HMENU__;
using HMENU = HMENU__*;

HMENU CreateMenu();
BOOL DestroyMenu(HMENU menu);
BOOL IsMenu(HMENU menu);
// From the menu resource of the instance (nullptr: the chain).
HMENU LoadMenu(HINSTANCE instance, LPCSTR name);
int GetMenuItemCount(HMENU menu);
UINT GetMenuItemID(HMENU menu, int position);
BOOL AppendMenu(HMENU menu, UINT flags, UINT_PTR id, LPCSTR text);
#define MF_STRING 0x0000
HMENU GetMenu(HWND hwnd);
BOOL SetMenu(HWND hwnd, HMENU menu);

class CMenu {
public:
    CMenu() = default;
    CMenu(const CMenu&) = delete;
    CMenu& operator=(const CMenu&) = delete;
    ~CMenu();
    BOOL LoadMenu(UINT nIDResource);
    BOOL CreateMenu();
    BOOL DestroyMenu();
    BOOL Attach(HMENU hMenu);
    HMENU Detach();
    UINT GetMenuItemCount() const;
    UINT GetMenuItemID(int nPos) const;
    operator HMENU() const { return m_hMenu; }  // NOLINT
    HMENU GetSafeHmenu() const { return m_hMenu; }
    // The CMenu of a handle (a temporary that lives as long as the menu).
    static CMenu* FromHandle(HMENU hMenu);

    HMENU m_hMenu = nullptr;
};
