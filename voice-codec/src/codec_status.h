// Result codes used inside the codec. Operations return a count (zero or more) when they
// succeed and one of these negative codes when they fail.
#pragma once

namespace ymel2 {

inline constexpr int kStatusOutputFull = -1;      // output buffer too small or exhausted
inline constexpr int kStatusCorrupt = -3;         // check byte or coded stream does not match
inline constexpr int kStatusPacketTooLarge = -4;  // even a packet without coefficients is too big
inline constexpr int kStatusNoData = -100;        // no input left

}  // namespace ymel2
