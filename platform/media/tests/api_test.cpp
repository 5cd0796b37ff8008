// The C entry points on the process engine: initialisation, options, channel
// handles, ports and the error codes.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <thread>
#include <vector>

#include "media/nsk_engine.h"

namespace {

// A loopback address, so the traffic stays on this host. Linux accepts the whole loopback range
// without any setup.
constexpr const char* kHost = "127.0.0.50";

// All tests share the one process engine, so each must leave it cleaned up for the next. SetUp
// does not initialise it, because one test needs the uninitialised state; the others call
// NskEngInitialize themselves.
class media_Api : public ::testing::Test {
protected:
    // Set again before each test, with overwriting on, which also undoes the device name that
    // StartFailsWhenTheSoundDeviceCannotOpen puts there.
    void SetUp() override { setenv("KUV_SOUND_DEVICE", "null", 1); }
    // Several tests leave their channel open and rely on this cleanup to close it. It must succeed
    // even where the engine was never initialised.
    void TearDown() override { EXPECT_EQ(NskEngCleanup(), NSKENG_OK); }

    static int FrameLength() {
        std::int32_t value = 0;
        int size = sizeof value;
        EXPECT_EQ(NskEngGetOption(NSKENG_OPTION_FRAME_LENGTH, &value, &size), NSKENG_OK);
        EXPECT_EQ(size, 4);
        return value;
    }
    static int SetFrameLength(std::int32_t ms) {
        int size = sizeof ms;
        return RidIzaVutOption(NSKENG_OPTION_FRAME_LENGTH, &ms, &size);
    }
    // Passing no address buffer asks for the port alone. A failed call leaves 0, which no open
    // channel is expected to report.
    static unsigned short PortOf(int channel) {
        unsigned short port = 0;
        EXPECT_EQ(NskEngGetLocalAddress(channel, nullptr, 0, &port, 0), NSKENG_OK);
        return port;
    }
};

// Channel 1 does not exist here either, so the test also fixes the order of the checks:
// NSKENG_ERR_NOT_INITIALISED comes before NSKENG_ERR_NO_CHANNEL.
TEST_F(media_Api, EveryOperationNeedsInitialisation) {
    std::int32_t value = 20;
    int size = 4;
    unsigned short port = 0;
    EXPECT_EQ(RidIzaVutOption(NSKENG_OPTION_FRAME_LENGTH, &value, &size),
              NSKENG_ERR_NOT_INITIALISED);
    EXPECT_EQ(NskEngGetOption(NSKENG_OPTION_FRAME_LENGTH, &value, &size),
              NSKENG_ERR_NOT_INITIALISED);
    EXPECT_EQ(NskEngPrepare(-1, -1, kHost, 0, 0, 0), NSKENG_ERR_NOT_INITIALISED);
    EXPECT_EQ(NskEngGetLocalAddress(1, nullptr, 0, &port, 0), NSKENG_ERR_NOT_INITIALISED);
    EXPECT_EQ(NskEngStart(1, 0, kHost, 4000, 0), NSKENG_ERR_NOT_INITIALISED);
    EXPECT_EQ(NskEngStop(1), NSKENG_ERR_NOT_INITIALISED);
    EXPECT_EQ(RidIzaVutDtmfMode(1, NSKENG_DTMF_RFC4733, 96), NSKENG_ERR_NOT_INITIALISED);
    EXPECT_EQ(NskEngPutDtmf(1, '1'), NSKENG_ERR_NOT_INITIALISED);
    EXPECT_EQ(NskEngCleanup(), NSKENG_OK) << "cleaning up an idle engine does nothing";
}

TEST_F(media_Api, InitializeIsIdempotentAndKeepsChannelsAndOptions) {
    ASSERT_EQ(NskEngInitialize(nullptr, nullptr), NSKENG_OK);
    ASSERT_EQ(SetFrameLength(30), NSKENG_OK);
    const int channel = NskEngPrepare(-1, -1, kHost, 0, 0, 0);
    ASSERT_GT(channel, 0);
    int context = 0;
    // The second call brings another callback and context and must still return NSKENG_OK. The
    // test does not check which callback stays in use, just that the frame length and the channel
    // survive.
    EXPECT_EQ(NskEngInitialize([](void*, int, int, void*, int) {}, &context), NSKENG_OK);
    EXPECT_EQ(FrameLength(), 30);
    EXPECT_NE(PortOf(channel), 0);

    // Cleanup forgets channels and options; cleaning up twice is harmless.
    EXPECT_EQ(NskEngCleanup(), NSKENG_OK);
    EXPECT_EQ(NskEngCleanup(), NSKENG_OK);
    ASSERT_EQ(NskEngInitialize(nullptr, nullptr), NSKENG_OK);
    EXPECT_EQ(FrameLength(), NSKENG_FRAME_LENGTH_DEFAULT);
    // A handle from before the cleanup must not be valid in the new session.
    EXPECT_EQ(NskEngStop(channel), NSKENG_ERR_NO_CHANNEL);
}

TEST_F(media_Api, PrepareTwiceReusesTheOpenChannel) {
    ASSERT_EQ(NskEngInitialize(nullptr, nullptr), NSKENG_OK);
    const int first = NskEngPrepare(-1, -1, kHost, 0, 0, 0);
    ASSERT_GT(first, 0);
    const unsigned short port = PortOf(first);
    // Port 0 above let the system choose a port. Naming that port again must find the channel that
    // already holds it instead of failing to bind.
    EXPECT_EQ(NskEngPrepare(-1, -1, kHost, port, 0, 0), first);
    EXPECT_EQ(NskEngPrepare(-1, -1, kHost, port, 0, 0), first);
    EXPECT_EQ(NskEngStop(first), NSKENG_OK);
    // Three Prepare calls still need a single Stop, so the handle is not reference counted.
    EXPECT_EQ(NskEngStop(first), NSKENG_ERR_NO_CHANNEL) << "one channel, closed once";
}

TEST_F(media_Api, PortRebindsRightAfterStopWithANewHandle) {
    ASSERT_EQ(NskEngInitialize(nullptr, nullptr), NSKENG_OK);
    const int first = NskEngPrepare(-1, -1, kHost, 0, 0, 0);
    ASSERT_GT(first, 0);
    const unsigned short port = PortOf(first);
    // Started first, so that Stop has to take down a running stream and not just an idle socket.
    ASSERT_EQ(NskEngStart(first, NSKENG_PT_PCMU, kHost, 9, 0), NSKENG_OK);
    ASSERT_EQ(NskEngStop(first), NSKENG_OK);

    const int second = NskEngPrepare(-1, -1, kHost, port, 0, 0);
    ASSERT_GT(second, 0);
    EXPECT_NE(second, first) << "handles are never reused";
    EXPECT_EQ(PortOf(second), port);
    EXPECT_EQ(NskEngStop(second), NSKENG_OK);

    // The port is really free again: a plain socket can take it.
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    ::inet_pton(AF_INET, kHost, &address.sin_addr);
    // SO_REUSEADDR is not set on this socket, so the bind fails if anything still holds the port.
    EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::close(fd);
}

// A stopped streaming channel frees its port before NskEngStop returns, every
// time (the media thread may be waiting on that socket when it is stopped).
TEST_F(media_Api, StreamingChannelPortIsFreeWhenStopReturns) {
    ASSERT_EQ(NskEngInitialize(nullptr, nullptr), NSKENG_OK);
    // Repeated because the outcome depends on where the media thread happens to be when Stop is
    // called; a single round could pass by luck.
    for (int round = 0; round < 200; ++round) {
        const int channel = NskEngPrepare(-1, -1, kHost, 0, 0, 0);
        ASSERT_GT(channel, 0);
        const unsigned short port = PortOf(channel);
        ASSERT_EQ(NskEngStart(channel, NSKENG_PT_PCMU, kHost, 9, 0), NSKENG_OK);
        // Odd rounds let the stream run for a moment, while even rounds stop it right after the
        // start, so both timings are covered.
        if (round % 2 == 1) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ASSERT_EQ(NskEngStop(channel), NSKENG_OK);
        const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        ::inet_pton(AF_INET, kHost, &address.sin_addr);
        const int bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::close(fd);
        // The result is checked after the socket is closed, since a failing ASSERT returns from
        // the test at once and would leak the descriptor.
        ASSERT_EQ(bound, 0) << "round " << round;
    }
}

// Another socket cannot share the RTP port of an open channel, even one that
// asks for address reuse, so no other local program can take its media.
TEST_F(media_Api, OpenChannelPortCannotBeShared) {
    ASSERT_EQ(NskEngInitialize(nullptr, nullptr), NSKENG_OK);
    const int channel = NskEngPrepare(-1, -1, kHost, 0, 0, 0);
    ASSERT_GT(channel, 0);
    ASSERT_EQ(NskEngStart(channel, NSKENG_PT_PCMU, kHost, 9, 0), NSKENG_OK);
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    const int on = 1;
    // On Linux two UDP sockets can share a port when both set this option. The refusal expected
    // below therefore depends on the engine's socket not setting it.
    ASSERT_EQ(::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on), 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(PortOf(channel));
    ::inet_pton(AF_INET, kHost, &address.sin_addr);
    EXPECT_NE(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::close(fd);
    EXPECT_EQ(NskEngStop(channel), NSKENG_OK);
}

TEST_F(media_Api, PrepareFailsOnAPortTakenElsewhere) {
    ASSERT_EQ(NskEngInitialize(nullptr, nullptr), NSKENG_OK);
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    ::inet_pton(AF_INET, kHost, &address.sin_addr);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // The port was left at 0 for the system to choose, so it has to be read back. It comes in
    // network order, while NskEngPrepare takes host order, hence the ntohs below.
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    // A port held by one of the engine's own channels gives back that channel, as
    // PrepareTwiceReusesTheOpenChannel shows; a port held by a foreign socket is an error.
    EXPECT_EQ(NskEngPrepare(-1, -1, kHost, ntohs(address.sin_port), 0, 0), NSKENG_ERR_SOCKET);
    ::close(fd);
}

TEST_F(media_Api, LocalAddressIsReported) {
    ASSERT_EQ(NskEngInitialize(nullptr, nullptr), NSKENG_OK);
    const int channel = NskEngPrepare(-1, -1, kHost, 0, 0, 0);
    ASSERT_GT(channel, 0);
    char text[32];
    unsigned short port = 0;
    ASSERT_EQ(NskEngGetLocalAddress(channel, text, sizeof text, &port, 0), NSKENG_OK);
    EXPECT_STREQ(text, kHost);
    EXPECT_NE(port, 0);
    // The text needs 11 bytes with its terminator, so 4 must be refused rather than filled with a
    // shortened address.
    EXPECT_EQ(NskEngGetLocalAddress(channel, text, 4, &port, 0), NSKENG_ERR_BAD_ARGUMENT);
}

// Four threads take 25 channels each through a full life, 100 in all, while also changing the
// shared frame length.
TEST_F(media_Api, CallsFromManyThreadsAtOnce) {
    ASSERT_EQ(NskEngInitialize(nullptr, nullptr), NSKENG_OK);
    // Threads count failures here and the main thread makes the one assertion. The counter is
    // atomic because all of them may add to it.
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&failures, t] {
            for (int i = 0; i < 25; ++i) {
                const int channel = NskEngPrepare(-1, -1, kHost, 0, 0, 0);
                if (channel <= 0) {
                    ++failures;
                    continue;
                }
                unsigned short port = 0;
                // The channel streams to its own port, so it receives what it sends. The chain
                // stops at the first failure, which also skips NskEngStop; TearDown then closes
                // that channel.
                if (NskEngGetLocalAddress(channel, nullptr, 0, &port, 0) != NSKENG_OK ||
                    NskEngStart(channel, (t & 1) ? NSKENG_PT_PCMA : NSKENG_PT_PCMU, kHost, port,
                                0) != NSKENG_OK ||
                    RidIzaVutDtmfMode(channel, (i & 1) ? 17 : 18, 96) != NSKENG_OK ||
                    NskEngPutDtmf(channel, '7') != NSKENG_OK || NskEngStop(channel) != NSKENG_OK)
                    ++failures;
                // Cycles through 20, 30 and 40 ms, so the option changes while other threads are
                // preparing and starting channels.
                std::int32_t frame = 20 + 10 * (i % 3);
                int size = 4;
                if (RidIzaVutOption(NSKENG_OPTION_FRAME_LENGTH, &frame, &size) != NSKENG_OK)
                    ++failures;
            }
        });
    }
    // Joined before the count is read and before TearDown cleans up the engine the threads use.
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(failures.load(), 0);
}

// One row of the table of refused calls. call is a plain function pointer, so the lambdas in the
// table cannot capture; what they need from the test is the channel handle passed in.
struct BadCall {
    const char* name;
    int (*call)(int channel);
    int result;
};

// GoogleTest finds this by argument-dependent lookup and prints the row's name instead of its raw
// bytes.
void PrintTo(const BadCall& c, std::ostream* os) {
    *os << c.name;
}

// WithParamInterface adds GetParam without a second Test base, so the SetUp and TearDown of
// media_Api still apply.
class media_ApiBadArguments : public media_Api, public ::testing::WithParamInterface<BadCall> {};

// Each row runs as its own test with a fresh engine and a channel that is prepared but not
// started.
TEST_P(media_ApiBadArguments, AreRefused) {
    ASSERT_EQ(NskEngInitialize(nullptr, nullptr), NSKENG_OK);
    const int channel = NskEngPrepare(-1, -1, kHost, 0, 0, 0);
    ASSERT_GT(channel, 0);
    EXPECT_EQ(GetParam().call(channel), GetParam().result);
}

// The size is separate from the value so that a row can claim a wrong one, such as 3, while a full
// 4-byte integer stays behind the pointer.
int SetOption(int option, std::int32_t value, int size) {
    return RidIzaVutOption(option, &value, &size);
}

// The closing lambda turns each row's name into part of the test name, so names must be unique and
// made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    media_Table, media_ApiBadArguments,
    ::testing::Values(
        BadCall{"frameTooShort", [](int) { return SetOption(NSKENG_OPTION_FRAME_LENGTH, 5, 4); },
                NSKENG_ERR_BAD_ARGUMENT},
        BadCall{"frameTooLong", [](int) { return SetOption(NSKENG_OPTION_FRAME_LENGTH, 500, 4); },
                NSKENG_ERR_BAD_ARGUMENT},
        BadCall{"optionSize3", [](int) { return SetOption(NSKENG_OPTION_TOS, 0, 3); },
                NSKENG_ERR_BAD_ARGUMENT},
        BadCall{"unknownOption", [](int) { return SetOption(7, 1, 4); }, NSKENG_ERR_BAD_ARGUMENT},
        BadCall{"nullOption",
                [](int) {
                    // The size is right, which leaves the null pointer as the argument at fault.
                    int size = 4;
                    return RidIzaVutOption(4, nullptr, &size);
                },
                NSKENG_ERR_BAD_ARGUMENT},
        BadCall{"getIntoSmall",
                [](int) {
                    char b[2];
                    int size = 2;
                    return NskEngGetOption(NSKENG_OPTION_FRAME_LENGTH, b, &size);
                },
                NSKENG_ERR_BAD_ARGUMENT},
        BadCall{"prepareBadAddress", [](int) { return NskEngPrepare(-1, -1, "127.0.0", 0, 0, 0); },
                NSKENG_ERR_BAD_ARGUMENT},
        BadCall{"prepareNullAddress", [](int) { return NskEngPrepare(-1, -1, nullptr, 0, 0, 0); },
                NSKENG_ERR_BAD_ARGUMENT},
        BadCall{"prepareIpv6", [](int) { return NskEngPrepare(-1, -1, kHost, 0, 0, 1); },
                NSKENG_ERR_BAD_ARGUMENT},
        BadCall{"startVideoPayload", [](int c) { return NskEngStart(c, 31, kHost, 4000, 0); },
                NSKENG_ERR_BAD_ARGUMENT},
        BadCall{"startPort0", [](int c) { return NskEngStart(c, 0, kHost, 0, 0); },
                NSKENG_ERR_BAD_ARGUMENT},
        BadCall{"startNoAddress", [](int c) { return NskEngStart(c, 0, "0.0.0.0", 4000, 0); },
                NSKENG_ERR_BAD_ARGUMENT},
        BadCall{"startHostName", [](int c) { return NskEngStart(c, 0, "localhost", 4000, 0); },
                NSKENG_ERR_BAD_ARGUMENT},
        BadCall{"startUnknownChannel", [](int c) { return NskEngStart(c + 1, 0, kHost, 4000, 0); },
                NSKENG_ERR_NO_CHANNEL},
        BadCall{"dtmfMode5", [](int c) { return RidIzaVutDtmfMode(c, 5, 96); },
                NSKENG_ERR_BAD_ARGUMENT},
        BadCall{"dtmfStaticPayload", [](int c) { return RidIzaVutDtmfMode(c, 17, 8); },
                NSKENG_ERR_BAD_ARGUMENT},
        BadCall{"digitBeforeStart", [](int c) { return NskEngPutDtmf(c, '1'); },
                NSKENG_ERR_NOT_STARTED},
        BadCall{"digitUnknown",
                [](int c) {
                    // The channel is started first because an unstarted one answers
                    // NSKENG_ERR_NOT_STARTED, as the row before shows, and the digit itself would
                    // not be what is tested.
                    NskEngStart(c, 0, kHost, 9, 0);
                    return NskEngPutDtmf(c, 'x');
                },
                NSKENG_ERR_BAD_ARGUMENT},
        BadCall{"stopUnknown", [](int c) { return NskEngStop(c + 7); }, NSKENG_ERR_NO_CHANNEL}),
    [](const ::testing::TestParamInfo<BadCall>& info) { return info.param.name; });

TEST_F(media_Api, StartFailsWhenTheSoundDeviceCannotOpen) {
    // Replaces the null device from SetUp before the engine is initialised.
    setenv("KUV_SOUND_DEVICE", "kuv_no_such_pcm_device", 1);
    ASSERT_EQ(NskEngInitialize(nullptr, nullptr), NSKENG_OK);
    // Prepare is expected to succeed with the bad device; the error shows up at Start.
    const int channel = NskEngPrepare(-1, -1, kHost, 0, 0, 0);
    ASSERT_GT(channel, 0);
    EXPECT_EQ(NskEngStart(channel, 0, kHost, 4000, 0), NSKENG_ERR_SOUND_DEVICE);
    // A failed start must leave the channel known but not started: the answer is neither
    // NSKENG_ERR_NO_CHANNEL nor success.
    EXPECT_EQ(NskEngPutDtmf(channel, '1'), NSKENG_ERR_NOT_STARTED);
}

}  // namespace
