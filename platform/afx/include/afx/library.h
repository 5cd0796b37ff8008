// Loading libraries through the framework (the layer's loader and its resolver).
#pragma once

#include "win/module.h"

HINSTANCE AfxLoadLibrary(LPCSTR lpszModuleName);
BOOL AfxFreeLibrary(HINSTANCE hInstLib);
