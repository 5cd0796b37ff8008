// Builds packets from chosen symbols, for decoder tests.
#pragma once

#include <cstdint>
#include <vector>

#include "codec_status.h"
#include "packet_format.h"
#include "range_coder.h"

namespace ymel2::test {

inline std::vector<std::uint8_t> BuildPacket(const PacketFrame& frame) {
    std::vector<std::uint8_t> packet(4096);
    RangeCoder coder;
    coder.StartEncoding(packet.data() + 1, packet.size() - 1, kRangeBottom);
    if (WritePacketSymbols(coder, frame) < 0) {
        return {};
    }
    const int length = coder.FinishEncoding();
    packet[0] = PacketCheckByte(0, packet.data() + 1, static_cast<std::size_t>(length));
    packet.resize(static_cast<std::size_t>(length) + 1);
    return packet;
}

// A frame with the given level index at each listed position of every subframe.
inline PacketFrame FrameWithLevels(int stepIndex,
                                   const std::vector<std::pair<int, int>>& positionIndex) {
    PacketFrame frame;
    frame.stepIndex = static_cast<std::uint8_t>(stepIndex);
    for (const auto& [position, index] : positionIndex) {
        frame.flags[position] = 1;
        for (int k = 0; k < kSubframes; ++k) {
            frame.indices[k][position] = static_cast<std::int16_t>(index);
        }
    }
    return frame;
}

}  // namespace ymel2::test
