/*
 * Runs voice channels on one background thread and hands out integer handles for them. Callers
 * take one mutex, look a handle up in the map and act on its channel, while the media thread takes
 * the same mutex to service the started channels and lets go of it to deliver events and sleep. An
 * eventfd cuts that sleep short when a call changes what there is to serve. Initialize must come
 * first; then Prepare makes a channel, Start sets it streaming and Stop removes it, and Cleanup
 * ends the thread and drops the channels left.
 */
#include "media/engine.h"

#include <arpa/inet.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <condition_variable>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "channel.h"
#include "g711_codec.h"
#include "sound/device.h"

namespace kuv::media {
namespace {

// Reads an option value of 1, 2 or 4 bytes.
bool ReadSized(const void* value, const int* size, std::int64_t* out) {
    // The bytes are copied with memcpy because the caller's pointer need not be aligned. One byte
    // is read as unsigned, two and four as signed: the single byte 0xB8 gives 184, while two bytes
    // of 0xFF give -1, which the range checks in SetOption refuse.
    if (value == nullptr || size == nullptr) return false;
    switch (*size) {
        case 1: {
            std::uint8_t v;
            std::memcpy(&v, value, 1);
            *out = v;
            return true;
        }
        case 2: {
            std::int16_t v;
            std::memcpy(&v, value, 2);
            *out = v;
            return true;
        }
        case 4: {
            std::int32_t v;
            std::memcpy(&v, value, 4);
            *out = v;
            return true;
        }
        default:
            return false;
    }
}

// Accepts dotted IPv4 text only; no names are looked up. Empty text means the wildcard address,
// which suits a local address, so Start has to refuse it for a remote one. The output is written
// only on success.
bool ParseAddress(const char* text, unsigned short port, sockaddr_in* out) {
    if (text == nullptr) return false;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    if (*text == '\0') {
        address.sin_addr.s_addr = htonl(INADDR_ANY);
    } else if (::inet_pton(AF_INET, text, &address.sin_addr) != 1) {
        return false;
    }
    *out = address;
    return true;
}

// The default index takes the configured name and another index becomes an ALSA card, so 2 gives
// "plughw:2". With overrides on, even an explicitly numbered card goes through ChooseDevice.
std::string DeviceName(int index, const std::string& configured, sound::Direction direction,
                       bool environmentOverrides) {
    const std::string setting =
        index == NSKENG_DEFAULT_DEVICE ? configured : "plughw:" + std::to_string(index);
    return environmentOverrides ? sound::ChooseDevice(direction, setting) : setting;
}

}  // namespace

// Holds the state behind Engine. Public methods take the mutex themselves, so one must not call
// another while holding it; Find and Wake take no lock.
class Engine::Impl {
public:
    explicit Impl(SoundDevices devices) : devices_(std::move(devices)) {}
    ~Impl() { Cleanup(); }

    // A repeated call only replaces the callback and its context; the thread, options and channels
    // stay as they are. A first call, or one after Cleanup, puts the options back to their
    // defaults.
    int Initialize(NskEngEventCallback callback, void* context) {
        std::lock_guard lock(mutex_);
        callback_ = callback;
        context_ = context;
        if (initialised_) return NSKENG_OK;
        wake_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
        if (wake_ < 0) return NSKENG_ERR_FAILED;
        frameMs_ = NSKENG_FRAME_LENGTH_DEFAULT;
        tos_ = 0;
        running_ = true;
        try {
            // The new thread blocks on the mutex held here, so it cannot look at the state until
            // thread_ and initialised_ are set.
            thread_ = std::thread([this] { Run(); });
        } catch (...) {
            ::close(wake_);
            wake_ = -1;
            running_ = false;
            return NSKENG_ERR_FAILED;
        }
        initialised_ = true;
        return NSKENG_OK;
    }

    // Calling this when nothing is initialised succeeds and does nothing. Once it has joined the
    // thread, no further callback can come from it.
    int Cleanup() {
        std::thread thread;
        {
            std::lock_guard lock(mutex_);
            if (!initialised_) return NSKENG_OK;
            // From inside a callback this would be the media thread joining itself, so it is
            // refused before anything has been changed.
            if (thread_.get_id() == std::this_thread::get_id()) return NSKENG_ERR_FAILED;
            initialised_ = false;
            running_ = false;
            channels_.clear();
            callback_ = nullptr;
            context_ = nullptr;
            Wake();
            // The thread object is moved out so that the join can happen without the mutex: Run
            // needs the mutex to finish its turn and see running_ false, and joining under it
            // would deadlock.
            thread = std::move(thread_);
        }
        if (thread.joinable()) thread.join();
        std::lock_guard lock(mutex_);
        // Closed only after the join, since until then the media thread may be polling or reading
        // this descriptor.
        if (wake_ >= 0) ::close(wake_);
        wake_ = -1;
        return NSKENG_OK;
    }

    // Values are stored for later use: Prepare and Start pass them on, and channels already
    // streaming are not touched.
    int SetOption(int option, const void* value, const int* size) {
        std::lock_guard lock(mutex_);
        if (!initialised_) return NSKENG_ERR_NOT_INITIALISED;
        std::int64_t v = 0;
        if (!ReadSized(value, size, &v)) return NSKENG_ERR_BAD_ARGUMENT;
        switch (option) {
            case NSKENG_OPTION_TOS:
                if (v < 0 || v > 255) return NSKENG_ERR_BAD_ARGUMENT;
                tos_ = static_cast<std::uint8_t>(v);
                return NSKENG_OK;
            case NSKENG_OPTION_FRAME_LENGTH:
                if (v < NSKENG_FRAME_LENGTH_MIN || v > NSKENG_FRAME_LENGTH_MAX)
                    return NSKENG_ERR_BAD_ARGUMENT;
                frameMs_ = static_cast<int>(v);
                return NSKENG_OK;
            default:
                return NSKENG_ERR_BAD_ARGUMENT;
        }
    }

    // The size is the room available on entry and the bytes written on return. TOS takes 1 byte
    // and the frame length 4, so a size of 2 is enough for the first but refused for the second.
    int GetOption(int option, void* value, int* size) {
        std::lock_guard lock(mutex_);
        if (!initialised_) return NSKENG_ERR_NOT_INITIALISED;
        if (value == nullptr || size == nullptr) return NSKENG_ERR_BAD_ARGUMENT;
        if (option == NSKENG_OPTION_TOS) {
            if (*size < 1) return NSKENG_ERR_BAD_ARGUMENT;
            std::memcpy(value, &tos_, 1);
            *size = 1;
            return NSKENG_OK;
        }
        if (option == NSKENG_OPTION_FRAME_LENGTH) {
            if (*size < 4) return NSKENG_ERR_BAD_ARGUMENT;
            const std::int32_t frame = frameMs_;
            std::memcpy(value, &frame, 4);
            *size = 4;
            return NSKENG_OK;
        }
        return NSKENG_ERR_BAD_ARGUMENT;
    }

    // Returns a handle of 1 or more, or an error code. A nonzero port already held on the same
    // address gives back the existing handle, and the devices asked for this time are then
    // ignored.
    int Prepare(int waveIn, int waveOut, const char* localAddress, unsigned short localPort,
                int family) {
        std::lock_guard lock(mutex_);
        if (!initialised_) return NSKENG_ERR_NOT_INITIALISED;
        sockaddr_in local{};
        if (family != NSKENG_ADDRESS_FAMILY_IPV4 || waveIn < -1 || waveOut < -1 ||
            !ParseAddress(localAddress, localPort, &local))
            return NSKENG_ERR_BAD_ARGUMENT;
        // Port 0 asks the system for a free port, so two such requests are different channels and
        // are not compared.
        if (localPort != 0) {
            for (const auto& [handle, channel] : channels_) {
                const sockaddr_in& bound = channel->Local();
                if (bound.sin_port == local.sin_port &&
                    bound.sin_addr.s_addr == local.sin_addr.s_addr)
                    return handle;
            }
        }
        auto channel = std::make_unique<Channel>(
            DeviceName(waveIn, devices_.capture, sound::Direction::Capture,
                       devices_.environmentOverrides),
            DeviceName(waveOut, devices_.playback, sound::Direction::Playback,
                       devices_.environmentOverrides));
        const int result = channel->Open(local, tos_);
        if (result != NSKENG_OK) return result;
        // A number is used up only once the socket is open. The counter is not reset by Cleanup,
        // so an old handle does not come to mean a new channel.
        const int handle = nextHandle_++;
        channels_.emplace(handle, std::move(channel));
        return handle;
    }

    int GetLocalAddress(int handle, char* address, int addressSize, unsigned short* port) {
        std::lock_guard lock(mutex_);
        Channel* channel = nullptr;
        const int found = Find(handle, &channel);
        if (found != NSKENG_OK) return found;
        const sockaddr_in& local = channel->Local();
        if (address != nullptr) {
            char text[INET_ADDRSTRLEN] = {};
            ::inet_ntop(AF_INET, &local.sin_addr, text, sizeof text);
            if (addressSize < static_cast<int>(std::strlen(text)) + 1)
                return NSKENG_ERR_BAD_ARGUMENT;
            std::memcpy(address, text, std::strlen(text) + 1);
        }
        if (port != nullptr) *port = ntohs(local.sin_port);
        return NSKENG_OK;
    }

    int Start(int handle, int payloadType, const char* remoteAddress, unsigned short remotePort) {
        std::lock_guard lock(mutex_);
        Channel* channel = nullptr;
        const int found = Find(handle, &channel);
        if (found != NSKENG_OK) return found;
        sockaddr_in remote{};
        if (!IsG711PayloadType(payloadType) || remotePort == 0 ||
            !ParseAddress(remoteAddress, remotePort, &remote) ||
            remote.sin_addr.s_addr == htonl(INADDR_ANY))
            return NSKENG_ERR_BAD_ARGUMENT;
        const int result = channel->Start(payloadType, remote, frameMs_, tos_);
        // The thread may be asleep on a poll list built without this channel; waking it makes it
        // service the channel now instead of up to a second later.
        Wake();
        return result;
    }

    // The channel leaves the map first, so that no later turn or call can find it, and is
    // destroyed only once the current poll is over.
    int Stop(int handle) {
        std::unique_lock lock(mutex_);
        Channel* channel = nullptr;
        const int found = Find(handle, &channel);
        if (found != NSKENG_OK) return found;
        const auto it = channels_.find(handle);
        std::unique_ptr<Channel> closing = std::move(it->second);
        channels_.erase(it);
        // A socket that the media thread is polling stays bound until that
        // poll returns (the kernel holds the file while it waits), so the
        // port would not be free yet: end that turn before closing.
        if (polling_ && thread_.get_id() != std::this_thread::get_id()) {
            const std::uint64_t turn = turn_;
            Wake();
            // Waiting releases the mutex, which the media thread needs to end its turn. The turn
            // number is compared because the thread may already be polling again, with polling_
            // true once more, before this caller gets the lock back. After two seconds the channel
            // is closed regardless.
            turnEnded_.wait_for(lock, std::chrono::seconds(2),
                                [&] { return turn_ != turn || !polling_; });
        }
        closing.reset();
        return NSKENG_OK;
    }

    int SetDtmfMode(int handle, int mode, int payloadType) {
        std::lock_guard lock(mutex_);
        Channel* channel = nullptr;
        const int found = Find(handle, &channel);
        if (found != NSKENG_OK) return found;
        return channel->SetDtmfMode(mode, payloadType);
    }

    int PutDtmf(int handle, char digit) {
        std::lock_guard lock(mutex_);
        Channel* channel = nullptr;
        const int found = Find(handle, &channel);
        if (found != NSKENG_OK) return found;
        return channel->PutDtmf(digit);
    }

    // Affects channels prepared from now on; existing ones keep the names they were made with.
    void SetSoundDevices(SoundDevices devices) {
        std::lock_guard lock(mutex_);
        devices_ = std::move(devices);
    }

    int GetStats(int handle, ChannelStats* out) {
        std::lock_guard lock(mutex_);
        Channel* channel = nullptr;
        const int found = Find(handle, &channel);
        if (found != NSKENG_OK) return found;
        if (out == nullptr) return NSKENG_ERR_BAD_ARGUMENT;
        channel->FillStats(out);
        return NSKENG_OK;
    }

private:
    // The caller must hold the mutex, and the pointer is good only while it does, since Stop or
    // Cleanup may destroy the channel afterwards.
    int Find(int handle, Channel** channel) {
        if (!initialised_) return NSKENG_ERR_NOT_INITIALISED;
        const auto it = channels_.find(handle);
        if (it == channels_.end()) return NSKENG_ERR_NO_CHANNEL;
        *channel = it->second.get();
        return NSKENG_OK;
    }

    // The eventfd keeps its count until it is read, so a wake sent just before the thread starts
    // polling is not lost: the poll returns at once.
    void Wake() {
        const std::uint64_t one = 1;
        if (wake_ >= 0) [[maybe_unused]]
            auto n = ::write(wake_, &one, sizeof one);
    }

    // The media thread: sleeps until a socket has data, a stream is due or a
    // call changes the channels, then serves every started channel.
    void Run() {
        std::vector<pollfd> fds;
        std::vector<ChannelEvent> events;
        std::unique_lock lock(mutex_);
        while (running_) {
            // Sleep at most one second, or less when a channel has something due sooner.
            std::chrono::nanoseconds wait = std::chrono::seconds(1);
            events.clear();
            for (auto& [handle, channel] : channels_) {
                if (!channel->Started()) continue;
                const auto due = channel->Service(&events);
                if (due < wait) wait = due;
            }
            // Callback and context are copied under the lock and used after it is released, so the
            // callback may itself call the engine without deadlocking.
            NskEngEventCallback callback = callback_;
            void* context = context_;
            fds.clear();
            // The wake descriptor is always entry 0, which the check after the poll relies on.
            fds.push_back({wake_, POLLIN, 0});
            for (auto& [handle, channel] : channels_)
                if (channel->Started()) fds.push_back({channel->Socket(), POLLIN, 0});
            polling_ = true;
            lock.unlock();
            if (callback != nullptr)
                for (const ChannelEvent& event : events)
                    callback(context, event.event, event.value, nullptr, 0);
            // The wait is split into seconds and the remainder: 20 ms is 0 s and 20000000 ns, a
            // full second is 1 s and 0 ns.
            const timespec timeout{static_cast<time_t>(wait.count() / 1000000000),
                                   static_cast<long>(wait.count() % 1000000000)};
            ::ppoll(fds.data(), fds.size(), &timeout, nullptr);
            // One read clears the count, however many wakes were added. The sockets' results are
            // not looked at, because the next turn services the started channels anyway.
            if (fds[0].revents & POLLIN) {
                std::uint64_t count;
                [[maybe_unused]] auto n = ::read(wake_, &count, sizeof count);
            }
            lock.lock();
            polling_ = false;
            ++turn_;
            turnEnded_.notify_all();
        }
    }

    // Guards the members below, apart from wake_, which the media thread also uses unlocked while
    // it polls.
    std::mutex mutex_;
    SoundDevices devices_;
    bool initialised_ = false;
    bool running_ = false;
    NskEngEventCallback callback_ = nullptr;
    void* context_ = nullptr;
    int frameMs_ = NSKENG_FRAME_LENGTH_DEFAULT;
    std::uint8_t tos_ = 0;
    int nextHandle_ = 1;
    std::map<int, std::unique_ptr<Channel>> channels_;
    // The media thread is between building its poll list and taking the lock
    // again; turn_ counts its finished turns.
    bool polling_ = false;
    std::uint64_t turn_ = 0;
    // Notified at the end of a turn, for a Stop that is waiting to close its socket.
    std::condition_variable turnEnded_;
    int wake_ = -1;
    std::thread thread_;
};

Engine::Engine() : Engine(SoundDevices{}) {}
Engine::Engine(SoundDevices devices) : impl_(std::make_unique<Impl>(std::move(devices))) {}
// Defined here because destroying impl_ needs the complete Impl, which only this file has.
Engine::~Engine() = default;

// This and the methods below only forward; locking and argument checks happen in Impl.
int Engine::Initialize(NskEngEventCallback callback, void* context) {
    return impl_->Initialize(callback, context);
}
int Engine::SetOption(int option, const void* value, const int* size) {
    return impl_->SetOption(option, value, size);
}
int Engine::GetOption(int option, void* value, int* size) {
    return impl_->GetOption(option, value, size);
}
int Engine::Prepare(int waveInDevice, int waveOutDevice, const char* localAddress,
                    unsigned short localPort, int addressFamily) {
    return impl_->Prepare(waveInDevice, waveOutDevice, localAddress, localPort, addressFamily);
}
int Engine::GetLocalAddress(int channel, char* address, int addressSize, unsigned short* port) {
    return impl_->GetLocalAddress(channel, address, addressSize, port);
}
int Engine::Start(int channel, int payloadType, const char* remoteAddress,
                  unsigned short remotePort) {
    return impl_->Start(channel, payloadType, remoteAddress, remotePort);
}
int Engine::Stop(int channel) {
    return impl_->Stop(channel);
}
int Engine::SetDtmfMode(int channel, int mode, int payloadType) {
    return impl_->SetDtmfMode(channel, mode, payloadType);
}
int Engine::PutDtmf(int channel, char digit) {
    return impl_->PutDtmf(channel, digit);
}
int Engine::Cleanup() {
    return impl_->Cleanup();
}
void Engine::SetSoundDevices(SoundDevices devices) {
    impl_->SetSoundDevices(std::move(devices));
}
int Engine::GetStats(int channel, ChannelStats* out) {
    return impl_->GetStats(channel, out);
}

// Concurrent first calls get the same object, as the language initialises a local static once.
// Building it starts no thread; Initialize does that.
Engine& ProcessEngine() {
    // Built on first use; destroyed when the library is unloaded or the process
    // exits, which ends its thread if NskEngCleanup has not already done so.
    static Engine engine;
    return engine;
}

}  // namespace kuv::media
