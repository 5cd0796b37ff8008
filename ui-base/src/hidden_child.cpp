#include "hidden_child.h"

namespace kuv::uibase {
namespace {

// A plain class of the window core: the CWnd takes the window over right after
// it is made, which is all these windows need (they handle no creation message).
LPCTSTR HiddenChildClass() {
    static const char* const name = [] {
        WNDCLASS wc{};
        wc.lpfnWndProc = &::DefWindowProc;
        wc.lpszClassName = "KuvUIBaseHiddenChild";
        RegisterClass(&wc);
        return "KuvUIBaseHiddenChild";
    }();
    return name;
}

}  // namespace

BOOL CreateHiddenChild(CWnd& wnd, CWnd* parent, LPCTSTR caption, UINT id) {
    if (parent == nullptr || parent->GetSafeHwnd() == nullptr) return FALSE;
    return wnd.CreateEx(0, HiddenChildClass(), caption, WS_CHILD, 0, 0, 0, 0, parent->GetSafeHwnd(),
                        id);
}

}  // namespace kuv::uibase
