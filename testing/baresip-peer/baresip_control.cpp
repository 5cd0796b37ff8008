/*
 * Talks to a running baresip over one TCP connection, with commands going out on the caller's
 * thread and a background thread collecting what comes back. Connect must succeed first, since it
 * opens the socket and starts the reader. The reader cuts the byte stream into JSON messages,
 * appends each to a transcript and queues those marked as events. The waiting and listing calls
 * work on that queue under one mutex, so an event that arrives before anyone waits for it is kept.
 */
#include "baresip_control.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>

namespace kuv_e2e {
namespace {

// The text value of "key":"value" in a flat JSON object (escapes other than \" ignored).
std::string JsonText(const std::string& json, const std::string& key) {
    // The match is exact, so a space after the colon or a non-string value counts as absent and
    // gives an empty string.
    std::string marker = "\"" + key + "\":\"";
    std::size_t at = json.find(marker);
    if (at == std::string::npos) return {};
    at += marker.size();
    std::string value;
    for (std::size_t i = at; i < json.size() && json[i] != '"'; ++i) {
        if (json[i] == '\\' && i + 1 < json.size()) ++i;
        value += json[i];
    }
    return value;
}

// Control characters are dropped, while a"b becomes a\"b. The unsigned cast keeps UTF-8 bytes,
// which would be negative as signed char.
std::string JsonEscaped(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        if (static_cast<unsigned char>(c) >= 0x20) out += c;
    }
    return out;
}

}  // namespace

BaresipControl::~BaresipControl() {
    // Shutdown wakes the reader out of recv so the join can finish. Closing comes last, or the
    // descriptor number could be reused while the reader still holds it.
    if (fd_ >= 0) shutdown(fd_, SHUT_RDWR);
    if (reader_.joinable()) reader_.join();
    if (fd_ >= 0) close(fd_);
}

bool BaresipControl::Connect(const std::string& host, unsigned short port,
                             std::chrono::milliseconds limit) {
    auto end = std::chrono::steady_clock::now() + limit;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    // Only a dotted IPv4 address passes; a host name fails at once without retrying.
    if (inet_pton(AF_INET, host.c_str(), &address.sin_addr) != 1) return false;
    while (std::chrono::steady_clock::now() < end) {
        int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) return false;
        if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
            // Set before the thread starts, because Read uses fd_ straight away.
            fd_ = fd;
            reader_ = std::thread([this] { Read(); });
            return true;
        }
        close(fd);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

bool BaresipControl::Command(const std::string& command, const std::string& params) {
    if (fd_ < 0) return false;
    std::string json = "{\"command\":\"" + JsonEscaped(command) + "\",\"params\":\"" +
                       JsonEscaped(params) + "\",\"token\":\"" + std::to_string(++token_) + "\"}";
    // The length counts the JSON bytes only, so a 40-byte object goes out as 40:{...}, with the
    // comma outside the count.
    std::string frame = std::to_string(json.size()) + ":" + json + ",";
    std::size_t sent = 0;
    while (sent < frame.size()) {
        // send may accept only part of the frame, hence the loop. MSG_NOSIGNAL turns a closed
        // connection into an error return instead of a SIGPIPE that would end the process.
        ssize_t n = send(fd_, frame.data() + sent, frame.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) return false;
        sent += static_cast<std::size_t>(n);
    }
    return true;
}

void BaresipControl::Read() {
    std::string buffer;
    char chunk[4096];
    for (;;) {
        ssize_t n = recv(fd_, chunk, sizeof chunk, 0);
        if (n <= 0) break;
        auto now = std::chrono::system_clock::now();
        buffer.append(chunk, static_cast<std::size_t>(n));
        // Netstrings: "<length>:<data>,".
        for (;;) {
            std::size_t colon = buffer.find(':');
            // No complete length yet, so wait for more bytes. At most nine digits are accepted,
            // which fits an unsigned long of any size.
            if (colon == std::string::npos || colon > 9) break;
            std::size_t length = std::strtoul(buffer.substr(0, colon).c_str(), nullptr, 10);
            // The frame must be whole, including its comma: 5:hello, has its colon at 1 and needs
            // 1+1+5+1 = 8 bytes.
            if (buffer.size() < colon + 1 + length + 1) break;
            std::string json = buffer.substr(colon + 1, length);
            buffer.erase(0, colon + 1 + length + 1);
            std::lock_guard<std::mutex> lock(mutex_);
            transcript_ += json + "\n";
            if (json.find("\"event\":true") != std::string::npos) {
                events_.push_back({JsonText(json, "type"), JsonText(json, "param"), now});
                // Grows in step with events_, as WaitFor uses the same index for both.
                taken_.push_back(false);
            }
            changed_.notify_all();
        }
    }
}

bool BaresipControl::WaitFor(const std::string& type, std::chrono::milliseconds limit,
                             BaresipEvent* out, const std::string& param) {
    std::unique_lock<std::mutex> lock(mutex_);
    // The predicate runs before any sleeping and scans from the oldest event, so two waits for one
    // type return two successive events.
    return changed_.wait_for(lock, limit, [&] {
        for (std::size_t i = 0; i < events_.size(); ++i) {
            if (taken_[i] || events_[i].type != type) continue;
            if (!param.empty() && events_[i].param != param) continue;
            taken_[i] = true;
            if (out != nullptr) *out = events_[i];
            return true;
        }
        return false;
    });
}

std::vector<std::string> BaresipControl::Params(const std::string& type) {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<std::string> params;
    // Includes events WaitFor has already taken, since taking only sets a flag.
    for (const BaresipEvent& event : events_) {
        if (event.type == type) params.push_back(event.param);
    }
    return params;
}

std::string BaresipControl::Transcript() {
    std::lock_guard<std::mutex> lock(mutex_);
    return transcript_;
}

}  // namespace kuv_e2e
