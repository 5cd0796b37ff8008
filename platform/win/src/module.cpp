// Module loading over dlopen, through the one name resolver of the program folder.
#include "win/module.h"

#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unordered_map>

#include "win/window.h"

namespace {

// An entry may have loads at 0 when GetModuleHandle recorded it. Such a module can be searched by
// GetProcAddress, but FreeLibrary refuses it.
struct Module {
    std::string path;
    int loads = 0;  // LoadLibrary calls not yet freed
};

struct Modules {
    std::mutex lock;
    std::string folderOverride;
    std::unordered_map<void*, Module> loaded;  // by dlopen handle
};

// Allocated once and never deleted, so the table stays usable while static objects are being
// destroyed.
Modules& TheModules() {
    static Modules* modules = new Modules;
    return *modules;
}

std::string ProgramPath() {
    char path[4096];
    // readlink writes no terminator, so the string is built from the returned length. Failure
    // gives an empty path.
    ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) {
        return {};
    }
    return std::string(path, static_cast<std::size_t>(n));
}

// Opened once and kept, so that comparing a handle with this one tells whether it means the
// program itself.
void* ProgramHandle() {
    static void* self = dlopen(nullptr, RTLD_NOW);
    return self;
}

// Changes only ASCII letters, whatever the locale; other bytes pass through.
std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) {
        return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    });
    return text;
}

HMODULE ToHandle(void* dl) {
    return reinterpret_cast<HMODULE>(dl);
}
void* ToDl(HMODULE module) {
    return reinterpret_cast<void*>(module);
}

}  // namespace

namespace win {

std::string ProgramFolder() {
    {
        Modules& modules = TheModules();
        std::lock_guard<std::mutex> lock(modules.lock);
        if (!modules.folderOverride.empty()) {
            return modules.folderOverride;
        }
    }
    std::string path = ProgramPath();
    std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return {};
    }
    // The root keeps its slash: /app gives "/", while /opt/tool/app gives /opt/tool.
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

void SetProgramFolderForTesting(const std::string& folder) {
    Modules& modules = TheModules();
    std::lock_guard<std::mutex> lock(modules.lock);
    modules.folderOverride = folder;
    // Trailing slashes go, but a lone "/" stays: /tmp/x// becomes /tmp/x. An empty folder ends the
    // override, since ProgramFolder tests for that.
    while (modules.folderOverride.size() > 1 && modules.folderOverride.back() == '/') {
        modules.folderOverride.pop_back();
    }
}

std::string ResolveModulePath(const std::string& name) {
    return ResolveModulePathIn(ProgramFolder(), name);
}

// Foo.DLL becomes libFoo.so and tool.exe becomes tool, both directly in the folder; a name without
// a dot counts as a dll. The stem keeps its case. Any other extension gives an empty result, which
// callers treat as an invalid name.
std::string ResolveModulePathIn(const std::string& programFolder, const std::string& name) {
    if (name.empty() || name.find_first_of("/\\") != std::string::npos ||
        name.find('\0') != std::string::npos) {
        return {};
    }
    std::string stem = name;
    std::string extension = "dll";
    std::size_t dot = name.rfind('.');
    if (dot != std::string::npos) {
        stem = name.substr(0, dot);
        extension = Lower(name.substr(dot + 1));
    }
    // Without this, "...exe" would have the stem ".." and resolve to the parent folder.
    if (stem.empty() || stem == "." || stem == "..") {
        return {};
    }
    std::string folder = programFolder;
    if (folder.empty()) {
        return {};
    }
    if (folder != "/") {
        folder += '/';
    }
    if (extension == "dll") {
        return folder + "lib" + stem + ".so";
    }
    if (extension == "exe") {
        return folder + stem;
    }
    return {};
}

std::string ModuleFolderOf(const void* address) {
    Dl_info info{};
    if (address == nullptr || dladdr(address, &info) == 0 || info.dli_fname == nullptr) {
        return {};
    }
    // Libraries are loaded by absolute paths; a name that is not absolute is the
    // program's as it was started, and /proc knows the program's file.
    std::string file = info.dli_fname;
    if (file.empty() || file[0] != '/') file = ProgramPath();
    // Links are resolved, so the answer is the folder of the real file. realpath allocates the
    // result here, hence the free below.
    char* real = realpath(file.c_str(), nullptr);
    if (real == nullptr) return {};
    std::string path(real);
    std::free(real);
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return {};
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

}  // namespace win

HMODULE LoadLibrary(LPCSTR name) {
    std::string path = win::ResolveModulePath(name != nullptr ? name : "");
    if (path.empty()) {
        SetLastError(ERROR_INVALID_NAME);
        return nullptr;
    }
    if (access(path.c_str(), F_OK) != 0) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    // Opened before the lock is taken: the library's initialisers run inside dlopen and may call
    // back into these functions, which take the same lock.
    void* dl = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (dl == nullptr) {
        SetLastError(ERROR_BAD_EXE_FORMAT);
        return nullptr;
    }
    Modules& modules = TheModules();
    std::lock_guard<std::mutex> lock(modules.lock);
    // dlopen gives the same handle for a library that is already open, so a second load finds this
    // entry and raises loads to 2. Each load then needs its own FreeLibrary.
    Module& module = modules.loaded[dl];
    module.path = path;
    ++module.loads;
    return ToHandle(dl);
}

BOOL FreeLibrary(HMODULE handle) {
    void* dl = ToDl(handle);
    {
        Modules& modules = TheModules();
        std::lock_guard<std::mutex> lock(modules.lock);
        auto it = modules.loaded.find(dl);
        if (dl == nullptr || it == modules.loaded.end() || it->second.loads == 0) {
            SetLastError(ERROR_INVALID_HANDLE);
            return FALSE;
        }
        if (--it->second.loads == 0) {
            modules.loaded.erase(it);
        }
    }
    // Outside the lock, because unloading can run the library's own clean-up code. Each successful
    // call undoes exactly one dlopen made by LoadLibrary.
    dlclose(dl);
    return TRUE;
}

FARPROC GetProcAddress(HMODULE handle, LPCSTR procName) {
    void* dl = ToDl(handle);
    // The program's own handle is accepted without an entry in the table; any other must have been
    // recorded by LoadLibrary or GetModuleHandle.
    if (dl != ProgramHandle()) {
        Modules& modules = TheModules();
        std::lock_guard<std::mutex> lock(modules.lock);
        if (dl == nullptr || modules.loaded.find(dl) == modules.loaded.end()) {
            SetLastError(ERROR_INVALID_HANDLE);
            return nullptr;
        }
    }
    if (procName == nullptr) {
        SetLastError(ERROR_PROC_NOT_FOUND);
        return nullptr;
    }
    void* symbol = dlsym(dl, procName);
    if (symbol == nullptr) {
        SetLastError(ERROR_PROC_NOT_FOUND);
        return nullptr;
    }
    return reinterpret_cast<FARPROC>(symbol);
}

HMODULE GetModuleHandle(LPCSTR name) {
    if (name == nullptr) {
        return ToHandle(ProgramHandle());
    }
    std::string path = win::ResolveModulePath(name);
    if (path.empty()) {
        SetLastError(ERROR_INVALID_NAME);
        return nullptr;
    }
    // RTLD_NOLOAD yields a handle only if the library is already in the process, so this call
    // never brings one in.
    void* dl = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (dl == nullptr) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    Modules& modules = TheModules();
    std::lock_guard<std::mutex> lock(modules.lock);
    // A module that the program linked is known from here on, without a load.
    Module& module = modules.loaded[dl];
    if (module.path.empty()) {
        module.path = path;
    }
    // The no-load open counted as a reference; the module stays loaded through
    // whoever loaded it.
    dlclose(dl);
    return ToHandle(dl);
}

DWORD GetModuleFileName(HMODULE handle, LPSTR buffer, DWORD size) {
    std::string path;
    void* dl = ToDl(handle);
    if (dl == nullptr || dl == ProgramHandle()) {
        path = ProgramPath();
    } else {
        Modules& modules = TheModules();
        std::lock_guard<std::mutex> lock(modules.lock);
        auto it = modules.loaded.find(dl);
        if (it == modules.loaded.end()) {
            SetLastError(ERROR_INVALID_HANDLE);
            return 0;
        }
        // Copied under the lock, since FreeLibrary on another thread may erase the entry.
        path = it->second.path;
    }
    if (buffer == nullptr || size == 0) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    // The size includes the terminator. A path of 10 characters needs 11; with a size of 10, nine
    // characters and the terminator are written and 10 is returned.
    if (path.size() >= size) {
        std::memcpy(buffer, path.data(), size - 1);
        buffer[size - 1] = '\0';
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return size;
    }
    std::memcpy(buffer, path.c_str(), path.size() + 1);
    return static_cast<DWORD>(path.size());
}
