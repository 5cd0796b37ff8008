// Menus as lists of command ids, and the menu of each window.
#include "afx/menu.h"

#include <map>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "afx/resource.h"
#include "handle_slot.h"

// Keeps menus as lists of command ids and texts behind one process-wide table. An HMENU is the
// address of its item list, and that address is looked up in the table before the items are read,
// so a destroyed or made-up handle is turned away. The same table records which menu a window has
// and owns the wrappers given out by FromHandle; one mutex guards its three maps. The item methods
// of CMenu forward to the free functions, so an object needs a created, loaded or attached menu
// before they return items.
struct HMENU__ {
    std::vector<std::pair<UINT, std::string>> items;
};

namespace {

struct MenuTable {
    std::mutex lock;
    std::unordered_map<HMENU, std::unique_ptr<HMENU__>> menus;
    std::unordered_map<HMENU, std::unique_ptr<CMenu>> wrappers;
    std::unordered_map<HWND, HMENU> windowMenus;
};

// Allocated on first use and not deleted, so a CMenu destroyed during program exit can still reach
// the table.
MenuTable& Menus() {
    static auto* table = new MenuTable;
    return *table;
}

// The address is compared as a key and not dereferenced, so null or a stale value can be asked
// about.
HMENU__* Lookup(HMENU menu) {
    auto& table = Menus();
    std::lock_guard lock(table.lock);
    return table.menus.count(menu) != 0 ? menu : nullptr;
}

}  // namespace

HMENU CreateMenu() {
    auto owned = std::make_unique<HMENU__>();
    HMENU menu = owned.get();
    auto& table = Menus();
    std::lock_guard lock(table.lock);
    table.menus.emplace(menu, std::move(owned));
    return menu;
}

BOOL DestroyMenu(HMENU menu) {
    // Declared before the lock, so the item list is freed after the mutex has been released.
    std::unique_ptr<HMENU__> gone;
    auto& table = Menus();
    std::lock_guard lock(table.lock);
    auto it = table.menus.find(menu);
    if (it == table.menus.end()) return FALSE;
    gone = std::move(it->second);
    table.menus.erase(it);
    // A wrapper handed out by FromHandle stays (empty): its caller may still hold it.
    if (auto w = table.wrappers.find(menu); w != table.wrappers.end()) w->second->m_hMenu = nullptr;
    // The windows keep their entries with a null menu, so GetMenu does not hand out the dead
    // handle.
    for (auto& [hwnd, m] : table.windowMenus) {
        if (m == menu) m = nullptr;
    }
    return TRUE;
}

BOOL IsMenu(HMENU menu) {
    return Lookup(menu) != nullptr ? TRUE : FALSE;
}

HMENU LoadMenu(HINSTANCE instance, LPCSTR name) {
    const afx::MenuTemplate* tmpl = afx::FindMenuTemplate(instance, name);
    if (tmpl == nullptr) return nullptr;
    HMENU menu = CreateMenu();
    // The texts are copied, so the menu does not depend on the template afterwards. No lookup is
    // needed, since the handle was made just above.
    for (const auto& item : tmpl->items) menu->items.emplace_back(item.id, item.text);
    return menu;
}

int GetMenuItemCount(HMENU menu) {
    HMENU__* m = Lookup(menu);
    return m != nullptr ? static_cast<int>(m->items.size()) : -1;
}

UINT GetMenuItemID(HMENU menu, int position) {
    HMENU__* m = Lookup(menu);
    if (m == nullptr || position < 0 || static_cast<std::size_t>(position) >= m->items.size()) {
        return 0xFFFFFFFFu;
    }
    return m->items[static_cast<std::size_t>(position)].first;
}

BOOL AppendMenu(HMENU menu, UINT, UINT_PTR id, LPCSTR text) {
    HMENU__* m = Lookup(menu);
    if (m == nullptr) return FALSE;
    m->items.emplace_back(static_cast<UINT>(id), text != nullptr ? text : "");
    return TRUE;
}

HMENU GetMenu(HWND hwnd) {
    auto& table = Menus();
    std::lock_guard lock(table.lock);
    auto it = table.windowMenus.find(hwnd);
    if (it == table.windowMenus.end()) return nullptr;
    // An entry can outlast its window; it is dropped the next time it is asked for.
    if (!IsWindow(hwnd)) {
        table.windowMenus.erase(it);
        return nullptr;
    }
    return it->second;
}

BOOL SetMenu(HWND hwnd, HMENU menu) {
    if (!IsWindow(hwnd) || (menu != nullptr && Lookup(menu) == nullptr)) return FALSE;
    auto& table = Menus();
    std::lock_guard lock(table.lock);
    if (menu == nullptr) {
        table.windowMenus.erase(hwnd);
    } else {
        table.windowMenus[hwnd] = menu;
    }
    return TRUE;
}

CMenu::~CMenu() {
    DestroyMenu();
}

BOOL CMenu::LoadMenu(UINT nIDResource) {
    // Loading over a held menu would lose its handle, so the call is refused.
    if (m_hMenu != nullptr) return FALSE;
    m_hMenu = ::LoadMenu(nullptr, MAKEINTRESOURCE(nIDResource));
    return m_hMenu != nullptr;
}

BOOL CMenu::CreateMenu() {
    if (m_hMenu != nullptr) return FALSE;
    m_hMenu = ::CreateMenu();
    return TRUE;
}

BOOL CMenu::DestroyMenu() {
    HMENU menu = Detach();
    return menu != nullptr && ::DestroyMenu(menu);
}

BOOL CMenu::Attach(HMENU hMenu) {
    return afx::detail::AttachHandle(m_hMenu, hMenu);
}

HMENU CMenu::Detach() {
    return afx::detail::DetachHandle(m_hMenu);
}

UINT CMenu::GetMenuItemCount() const {
    // An unknown menu gives -1, which arrives here as 0xFFFFFFFF.
    return static_cast<UINT>(::GetMenuItemCount(m_hMenu));
}

UINT CMenu::GetMenuItemID(int nPos) const {
    return ::GetMenuItemID(m_hMenu, nPos);
}

CMenu* CMenu::FromHandle(HMENU hMenu) {
    if (Lookup(hMenu) == nullptr) return nullptr;
    auto& table = Menus();
    std::lock_guard lock(table.lock);
    // The table owns one wrapper per handle, so repeated calls return the same object. A new one
    // is made when the wrapper was emptied by DestroyMenu and the address has come back as another
    // menu.
    auto& slot = table.wrappers[hMenu];
    if (!slot || slot->m_hMenu != hMenu) {
        slot = std::make_unique<CMenu>();
        slot->m_hMenu = hMenu;
    }
    return slot.get();
}
