// A plug-in that registers a message name from its own library and reports the id.
#include "win/window.h"

extern "C" __attribute__((visibility("default"))) UINT WinTestRegisteredMessageId() {
    return RegisterWindowMessage("Win.Test.Shared");
}
