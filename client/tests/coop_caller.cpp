// A program installed outside the program folder that delivers a command URL
// through the cooperation library: coop_caller <path of libKuvCoop.so> <url>.
#include <dlfcn.h>

#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <libKuvCoop.so> <url>\n", argv[0]);
        return 2;
    }
    void* library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        std::fprintf(stderr, "%s\n", dlerror());
        return 1;
    }
    using Send = void (*)(const char*);
    auto send = reinterpret_cast<Send>(dlsym(library, "KuvCoopSendKuvCommand"));
    if (send == nullptr) return 1;
    send(argv[2]);
    dlclose(library);
    return 0;
}
