// Library loading through the framework. The framework keeps no per-library
// state yet (no resources), so these are the layer's loader.
#include "afx/library.h"

HINSTANCE AfxLoadLibrary(LPCSTR lpszModuleName) {
    return LoadLibrary(lpszModuleName);
}

BOOL AfxFreeLibrary(HINSTANCE hInstLib) {
    return hInstLib != nullptr && FreeLibrary(hInstLib);
}
