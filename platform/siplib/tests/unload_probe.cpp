// Run by siplib_unload_tests: makes sure thread-specific key 0 exists (its own, unless the
// runtime took it first), loads the stack library given as argument, runs sofia-sip's
// unload handler as unloading the library would, and exits 0 when key 0 survived it.
#include <dlfcn.h>
#include <pthread.h>
#include <unistd.h>

namespace {

bool KeyZeroAlive() {
    const pthread_key_t zero = 0;
    return pthread_setspecific(zero, pthread_getspecific(zero)) == 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) return 10;
    pthread_key_t mine = 0;
    if (!KeyZeroAlive() && pthread_key_create(&mine, nullptr) != 0) return 11;
    if (!KeyZeroAlive()) return 12;
    if (dlopen(argv[1], RTLD_NOW) == nullptr) return 13;
    void* sofia = dlopen("libsofia-sip-ua.so.0", RTLD_NOW | RTLD_NOLOAD);
    if (sofia == nullptr) return 14;
    auto unload = reinterpret_cast<void (*)()>(dlsym(sofia, "sofia_su_uniqueid_destructor"));
    if (unload == nullptr) return 15;
    unload();
    // The handler ran as at an unload: the process ends here, before exit would run it again.
    _exit(KeyZeroAlive() ? 0 : 1);
}
