/*
 * Converts between 16-bit samples and G.711 bytes one for one, so 160 samples make 160 bytes and
 * the output needs room for count elements.
 */
#include "g711_codec.h"

#include <re.h>
#include <rem.h>

#include "media/nsk_engine.h"

namespace kuv::media {

bool IsG711PayloadType(int payloadType) {
    return payloadType == NSKENG_PT_PCMU || payloadType == NSKENG_PT_PCMA;
}

// Any payload type other than A-law is coded as mu-law, so callers check it with IsG711PayloadType
// first.
void EncodeG711(int payloadType, const std::int16_t* samples, std::size_t count,
                std::uint8_t* out) {
    if (payloadType == NSKENG_PT_PCMA) {
        for (std::size_t i = 0; i < count; ++i) out[i] = g711_pcm2alaw(samples[i]);
    } else {
        for (std::size_t i = 0; i < count; ++i) out[i] = g711_pcm2ulaw(samples[i]);
    }
}

void DecodeG711(int payloadType, const std::uint8_t* data, std::size_t count, std::int16_t* out) {
    if (payloadType == NSKENG_PT_PCMA) {
        for (std::size_t i = 0; i < count; ++i) out[i] = g711_alaw2pcm(data[i]);
    } else {
        for (std::size_t i = 0; i < count; ++i) out[i] = g711_ulaw2pcm(data[i]);
    }
}

}  // namespace kuv::media
