// sofia-sip keeps its random generator's state under a thread-specific key made on first
// use, and the handler that runs when sofia-sip is unloaded deletes that key whether or not
// it was ever made: unmade, it deletes key 0, which belongs to another library (a plug-in
// unloaded before its stack ever started would break its host that way). Making the state as
// soon as this library is loaded means the key deleted is always sofia-sip's own.
#include <sofia-sip/su_uniqueid.h>

namespace {

__attribute__((constructor)) void MakeSofiaRandomState() {
    (void)su_randint(0, 1);
}

}  // namespace
