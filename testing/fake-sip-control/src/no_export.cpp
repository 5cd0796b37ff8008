// A library that is not a control library: it lacks NewCKuvSip.
extern "C" __attribute__((visibility("default"))) int KuvFakeSipNoExportMarker() {
    return 1;
}
