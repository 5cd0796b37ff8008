// Class styles of the client's windows.
#pragma once

#include "afx/afx.h"

// Removes CS_DBLCLKS from the window's class, so that a quick second click
// arrives as a second single click.
void RemoveDoubleClickStyle(HWND hwnd);
