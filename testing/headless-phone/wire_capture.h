// SIP messages on the loopback interface of the private network namespace, each with the
// kernel's receive time: where the call set-up figures read "on the wire".
#pragma once

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace headless_phone {

struct WireMessage {
    std::chrono::system_clock::time_point at;
    std::string source;       // dotted address
    std::string destination;  // dotted address
    std::string firstLine;
    std::string callId;
    std::string cseqMethod;
};

class WireCapture {
public:
    WireCapture() = default;
    ~WireCapture();
    WireCapture(const WireCapture&) = delete;
    WireCapture& operator=(const WireCapture&) = delete;

    // Starts capturing UDP on lo (needs CAP_NET_RAW); false when it cannot.
    bool Start();
    // The first message after `after` that satisfies the test, waiting up to the limit.
    template <typename Test>
    bool Find(std::chrono::system_clock::time_point after, Test test,
              std::chrono::milliseconds limit, WireMessage* out);

private:
    void Read();
    std::vector<WireMessage> Snapshot();

    int fd_ = -1;
    std::atomic<bool> stop_{false};
    std::thread reader_;
    std::mutex mutex_;
    std::vector<WireMessage> messages_;
};

template <typename Test>
bool WireCapture::Find(std::chrono::system_clock::time_point after, Test test,
                       std::chrono::milliseconds limit, WireMessage* out) {
    auto end = std::chrono::steady_clock::now() + limit;
    do {
        for (const WireMessage& m : Snapshot()) {
            if (m.at >= after && test(m)) {
                *out = m;
                return true;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    } while (std::chrono::steady_clock::now() < end);
    return false;
}

}  // namespace headless_phone
