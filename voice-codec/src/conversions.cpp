/*
 * Runs a whole message through VoiceEncoder or VoiceDecoder, one packet of 768 samples at a time,
 * between a memory source and a file. Sizes are known only at the end, so both directions write
 * provisional headers, append the packets, rewind and write the headers again with the final
 * sizes. Commit comes last, and the early returns leave without it. One codec object serves the
 * whole message because its filter and overlap memories run across packets.
 */
#include "conversions.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "codec_status.h"
#include "decoder.h"
#include "encoder.h"
#include "file_io.h"
#include "little_endian.h"

namespace ymel2 {

namespace {

constexpr std::size_t kPacketBytes = static_cast<std::size_t>(kSamplesPerPacket) * 2;
// Room offered to the encoder for one packet: more than the peak budget, so it never limits.
constexpr std::size_t kPacketRoom = 256;

bool WriteStreamHeader(FileOutputStream& out, std::uint32_t packetBytes) {
    // The leading 1 is followed by the packet bytes, low byte first: 300 is stored as 2C 01 00.
    std::uint8_t bytes[kStreamHeaderBytes] = {1};
    StoreLe24(bytes + 1, packetBytes);
    return out.Write(bytes, sizeof bytes);
}

}  // namespace

int EncodeWaveToFile(MemoryStream& source, const WaveHeader& header, const char* destination,
                     std::uint32_t maxPacketBytes) {
    auto encoder = std::make_unique<VoiceEncoder>();
    encoder->ResetEncoder(16);
    WaveHeader output;
    output.compressed = true;
    std::memcpy(output.format, header.format, kFormatBytes);

    FileOutputStream out;
    if (!out.Create(destination) || !WriteWaveHeader(out, output) || !WriteStreamHeader(out, 0)) {
        return 0;
    }
    std::uint32_t packetBytes = 0;
    std::int16_t samples[kSamplesPerPacket];
    std::uint8_t packet[kPacketRoom];
    for (;;) {
        // Whole samples are counted, so a single odd byte at the end gives a count of 0, and
        // EncodePacket then ends the loop with kStatusNoData.
        const std::uint64_t available = source.Remaining() / 2;
        const int count = static_cast<int>(std::min<std::uint64_t>(available, kSamplesPerPacket));
        const std::uint8_t* pcm = source.Current();
        for (int i = 0; i < count; ++i) {
            samples[i] = static_cast<std::int16_t>(LoadLe16(pcm + 2 * i));
        }
        const int length =
            encoder->EncodePacket(samples, static_cast<std::size_t>(count), packet, sizeof packet);
        if (length == kStatusNoData) {
            break;
        }
        // The subtraction cannot wrap, because packetBytes has passed this same test on every
        // earlier turn. With a limit of 200 and 98 bytes written, a packet of up to 102 bytes
        // still goes in.
        if (length < 0 || static_cast<std::uint32_t>(length) > maxPacketBytes - packetBytes) {
            return 0;  // out discards the partial file
        }
        if (!out.Write(packet, static_cast<std::size_t>(length))) {
            return 0;
        }
        packetBytes += static_cast<std::uint32_t>(length);
        source.Skip(kPacketBytes);
    }
    output.compressedSize = kStreamHeaderBytes + packetBytes;
    output.pcmSize = header.pcmSize;
    if (!out.Rewind() || !WriteWaveHeader(out, output) || !WriteStreamHeader(out, packetBytes)) {
        return 0;
    }
    return out.Commit() ? 1 : 0;
}

int DecodeWaveToFile(MemoryStream& source, const WaveHeader& header, const char* destination) {
    WaveHeader output;
    std::memcpy(output.format, header.format, kFormatBytes);
    FileOutputStream out;
    if (!out.Create(destination) || !WriteWaveHeader(out, output)) {
        return 0;
    }
    source.Skip(kStreamHeaderBytes);
    auto decoder = std::make_unique<VoiceDecoder>();
    decoder->ResetDecoder();

    // The packets end where the stated size says, but never behind the bytes present.
    std::uint64_t left = header.compressedSize >= kStreamHeaderBytes
                             ? header.compressedSize - kStreamHeaderBytes
                             : 0;
    left = std::min(left, source.Remaining());
    std::uint32_t packets = 0;
    std::int16_t samples[kSamplesPerPacket];
    std::uint8_t pcm[kPacketBytes];
    // The packet limit keeps the 32-bit product for pcmSize below from overflowing.
    while (packets < kMaxDecodedPackets) {
        const int used = decoder->DecodePacket(source.Current(), static_cast<std::size_t>(left),
                                               samples, kSamplesPerPacket);
        if (used < 0) {
            break;  // no bytes left or a bad packet: the message ends here
        }
        for (int i = 0; i < kSamplesPerPacket; ++i) {
            StoreLe16(pcm + 2 * i, static_cast<std::uint16_t>(samples[i]));
        }
        if (!out.Write(pcm, sizeof pcm)) {
            return 0;
        }
        source.Skip(static_cast<std::uint64_t>(used));
        left -= static_cast<std::uint64_t>(used);
        ++packets;
    }
    // The size comes from the packets written, not from the source header, so it is a multiple of
    // 1536: a message encoded from 100 samples decodes to one full packet of 768.
    output.pcmSize = packets * static_cast<std::uint32_t>(kPacketBytes);
    if (!out.Rewind() || !WriteWaveHeader(out, output)) {
        return 0;
    }
    return out.Commit() ? 1 : 0;
}

}  // namespace ymel2
