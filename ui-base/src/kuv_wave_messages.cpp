#include "kuv_wave_messages.h"

#include "win/window.h"

namespace kuv::uibase {
namespace {

struct WaveMessages {
    UINT playOne = RegisterWindowMessage("KUV_WAVE_PLAY_ONE");
    UINT playEnd = RegisterWindowMessage("KUV_WAVE_PLAY_END");
    UINT recEnd = RegisterWindowMessage("KUV_WAVE_REC_END");
    UINT recProgress = RegisterWindowMessage("KUV_WAVE_REC_PROGRESS");
};

const WaveMessages& Messages() {
    static const WaveMessages messages;
    return messages;
}

// Registered when the library is loaded, so that owners find the ids at once.
[[maybe_unused]] const WaveMessages& g_registeredAtLoad = Messages();

}  // namespace

UINT WavePlayOneMessage() {
    return Messages().playOne;
}
UINT WavePlayEndMessage() {
    return Messages().playEnd;
}
UINT WaveRecEndMessage() {
    return Messages().recEnd;
}
UINT WaveRecProgressMessage() {
    return Messages().recProgress;
}

}  // namespace kuv::uibase
