// The local heap: every buffer is recorded with its size so that LocalFree can
// refuse foreign pointers and wipe what it frees (protected data and secrets
// pass through these buffers).
#include "win/local_memory.h"

#include <sodium.h>

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unordered_map>

#include "win/window.h"

namespace {

struct Heap {
    std::mutex lock;
    std::unordered_map<void*, std::size_t> sizes;
};

Heap& TheHeap() {
    static Heap* heap = new Heap;
    return *heap;
}

}  // namespace

HLOCAL LocalAlloc(UINT flags, std::size_t bytes) {
    void* memory = std::malloc(bytes > 0 ? bytes : 1);
    if (memory == nullptr) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    if ((flags & LMEM_ZEROINIT) != 0) std::memset(memory, 0, bytes);
    Heap& heap = TheHeap();
    std::lock_guard<std::mutex> lock(heap.lock);
    heap.sizes[memory] = bytes;
    return memory;
}

HLOCAL LocalFree(HLOCAL memory) {
    if (memory == nullptr) return nullptr;
    std::size_t size = 0;
    {
        Heap& heap = TheHeap();
        std::lock_guard<std::mutex> lock(heap.lock);
        auto it = heap.sizes.find(memory);
        if (it == heap.sizes.end()) {
            SetLastError(ERROR_INVALID_HANDLE);
            return memory;
        }
        size = it->second;
        heap.sizes.erase(it);
    }
    sodium_memzero(memory, size);
    std::free(memory);
    return nullptr;
}
