// A module with one export, loaded by the loader tests.
extern "C" __attribute__((visibility("default"))) int KuvWinTestModuleAnswer() {
    return 42;
}
