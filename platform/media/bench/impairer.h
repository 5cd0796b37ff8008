// A network impairer in user space (for kernels without netem): it bridges two
// interfaces of this thread's network namespace at the Ethernet level through
// packet sockets and applies loss, delay and jitter to the RTP audio packets
// crossing in either direction; everything else (ARP, SIP, RTCP) crosses at
// once. It keeps a log of the RTP packets as they entered, for measuring.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace kuv::media::bench {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

struct Impairment {
    double loss = 0;            // share of packets dropped at random
    milliseconds delay{0};      // added to every packet
    milliseconds jitter{0};     // plus a uniform -jitter..+jitter (packets may reorder)
    milliseconds spike{0};      // added during the spike window
    milliseconds spikeFrom{0};  // the window, from the first RTP packet
    milliseconds spikeLength{0};
};

// One RTP packet as it entered the impairer.
struct SeenPacket {
    Clock::time_point at;
    std::uint16_t sequence = 0;
    std::uint8_t payloadType = 0;
    std::vector<std::uint8_t> payload;
};

enum class Direction { LeftToRight = 0, RightToLeft = 1 };

class Impairer {
public:
    Impairer() = default;
    ~Impairer();
    Impairer(const Impairer&) = delete;
    Impairer& operator=(const Impairer&) = delete;

    // Opens both interfaces and starts bridging them unimpaired; empty on
    // success, else what failed.
    std::string Open(const std::string& left, const std::string& right);
    // New conditions; clears the logs. The spike window starts with the next
    // RTP packet; `seed` makes the random losses and delays repeatable.
    void Configure(const Impairment& impairment, std::uint32_t seed);
    [[nodiscard]] std::vector<SeenPacket> Seen(Direction direction);
    // When the first RTP packet since Configure was seen (epoch when none).
    [[nodiscard]] Clock::time_point FirstRtp();

private:
    struct Pending {
        Clock::time_point due;
        int side;  // the interface it leaves by
        std::vector<std::uint8_t> frame;
    };

    void Run();
    void Forward(int from, std::vector<std::uint8_t> frame, Clock::time_point now);

    int sockets_[2] = {-1, -1};
    int wake_ = -1;
    bool running_ = false;
    std::thread thread_;

    std::mutex mutex_;
    Impairment impairment_;
    std::mt19937 random_;
    bool haveFirst_ = false;
    Clock::time_point first_{};
    Clock::time_point lastDue_[2]{};
    std::vector<SeenPacket> seen_[2];
    std::multimap<Clock::time_point, Pending> pending_;
};

}  // namespace kuv::media::bench
