/*
 * Reads the class style and writes it back without the double-click bit, only when the bit is set.
 */
#include "window_class.h"

void RemoveDoubleClickStyle(HWND hwnd) {
    const ULONG_PTR style = GetClassLongPtr(hwnd, GCL_STYLE);
    if ((style & CS_DBLCLKS) != 0)
        SetClassLongPtr(hwnd, GCL_STYLE, static_cast<LONG_PTR>(style & ~ULONG_PTR{CS_DBLCLKS}));
}
