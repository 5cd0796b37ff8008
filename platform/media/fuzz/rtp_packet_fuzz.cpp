// Feeds arbitrary datagrams to the RTP parser and the jitter buffer.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "jitter_buffer.h"
#include "rtp_packet.h"

// Aborts when an accepted packet's payload lies outside the input, then puts its bytes into the
// buffer as samples and takes one frame out. The buffer is static, so a failure can depend on
// inputs run before the last one.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static kuv::media::JitterBuffer buffer(320, 1600, kuv::media::Concealment::Repeat);
    kuv::media::RtpHeader header;
    const std::uint8_t* payload = nullptr;
    std::size_t length = 0;
    if (!kuv::media::ParseRtpPacket(data, size, &header, &payload, &length)) return 0;
    if (payload < data + kuv::media::kRtpHeaderSize || payload + length > data + size) std::abort();
    std::vector<std::int16_t> samples(payload, payload + length);
    buffer.Put(header.sequence, samples.data(), samples.size());
    std::int16_t out[160];
    buffer.Get(out, header.payloadType % 2 ? 160 : 80);
    return 0;
}
