// A client of baresip's ctrl_tcp module: commands sent as netstrings of JSON, the events
// it reports kept with the time they arrived.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace kuv_e2e {

// One event: its type (CALL_INCOMING, CALL_ESTABLISHED, CALL_DTMF_START...), its parameter
// and when it was read.
struct BaresipEvent {
    std::string type;
    std::string param;
    std::chrono::system_clock::time_point at;
};

class BaresipControl {
public:
    BaresipControl() = default;
    ~BaresipControl();
    BaresipControl(const BaresipControl&) = delete;
    BaresipControl& operator=(const BaresipControl&) = delete;

    // Connects within the limit (baresip may still be starting).
    bool Connect(const std::string& host, unsigned short port, std::chrono::milliseconds limit);
    // Sends one command ("dial", "hangup", "message"...) with its parameters; true when sent.
    bool Command(const std::string& command, const std::string& params = "");
    // Waits for an event of this type (and parameter, when not empty) not yet taken; takes it.
    bool WaitFor(const std::string& type, std::chrono::milliseconds limit,
                 BaresipEvent* out = nullptr, const std::string& param = "");
    // The parameters of every event of this type seen so far, in order.
    std::vector<std::string> Params(const std::string& type);
    // Everything read, for failure messages.
    std::string Transcript();

private:
    void Read();

    int fd_ = -1;
    std::thread reader_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<BaresipEvent> events_;
    std::vector<bool> taken_;
    std::string transcript_;
    int token_ = 0;
};

}  // namespace kuv_e2e
