// The local heap of the layer: buffers that functions hand to their caller,
// who frees them with LocalFree.
#pragma once

#include <cstddef>

#include "win/types.h"

using HLOCAL = void*;

#define LMEM_FIXED 0x0000u
#define LMEM_ZEROINIT 0x0040u
#define LPTR (LMEM_FIXED | LMEM_ZEROINIT)

// NULL with ERROR_NOT_ENOUGH_MEMORY when nothing could be had; flags other
// than LMEM_ZEROINIT are ignored (the memory is fixed).
HLOCAL LocalAlloc(UINT flags, std::size_t bytes);
// Wipes the buffer and frees it; NULL on success. A pointer that LocalAlloc
// did not give is left alone and handed back, with ERROR_INVALID_HANDLE.
HLOCAL LocalFree(HLOCAL memory);
