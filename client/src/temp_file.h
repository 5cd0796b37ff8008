// Files of the client in the user's private temporary folder.
#pragma once

#include "afx/afx.h"

// "<temporary folder>/<name>", or empty when there is no temporary folder.
CString KuvTemporaryFile(LPCTSTR lpszName);
