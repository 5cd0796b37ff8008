// Call audio under packet loss, delay and jitter: one PCMU call at 20 ms
// between two of our engines, then the same between two baresip instances,
// for each impairment of the table, in one run. The two ends sit in two
// network namespaces made here, joined through a third (this process's own)
// where an impairer in user space bridges them and impairs the RTP packets
// both ways. Each end sends a 1 kHz tone with a 2 kHz marker frame every
// second; the far end's output is measured per 20 ms frame (see
// call_analysis.h) and the markers give the mouth-to-ear delay: from when the
// marker was spoken (seen leaving the sender) to when the far end handed it to
// its sound output, found by following the growth of its output file (ours:
// written to the playback device, which plays it one 20 ms period later;
// baresip: written by its recorder as decoded, before its audio buffer).
//
//   media_loss_bench [--seconds N] [--row R] [--tone HZ] [--ours-only]   (root; not CTest)
#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "audio_check.h"
#include "baresip_peer.h"
#include "call_analysis.h"
#include "impairer.h"
#include "media/engine.h"
#include "sound/wav.h"
#include "testing/peer_process.h"

namespace {

using namespace kuv::media;
using namespace kuv::media::bench;
using kuv::media::testing::TempDir;

constexpr const char* kHostA = "10.99.0.1";
constexpr const char* kHostB = "10.99.0.2";
constexpr double kSettle = 2.0;  // seconds of each call not measured at its start
constexpr std::uint32_t kSeed = 2302;

struct Row {
    const char* name;
    Impairment impairment;
    bool spike = false;
};

Row Rows(int index) {
    Row rows[] = {
        {"none", {}},
        {"3 % random loss", {0.03}},
        {"10 % random loss", {0.10}},
        {"40 ms delay, 20 ms jitter", {0, milliseconds(40), milliseconds(20)}},
        {"5 % loss, 30 ms delay and jitter", {0.05, milliseconds(30), milliseconds(30)}},
        {"100 ms extra delay for 5 s, then back",
         {0, milliseconds(0), milliseconds(0), milliseconds(100), milliseconds(3000),
          milliseconds(5000)},
         true},
    };
    return rows[index];
}
constexpr int kRows = 6;

bool RunIp(const std::vector<std::string>& args) {
    std::vector<std::string> argv{"/usr/sbin/ip"};
    argv.insert(argv.end(), args.begin(), args.end());
    kuv_test::PeerProcess ip(argv, "/dev/null");
    return ip.started() && ip.Wait(std::chrono::seconds(5)) == 0;
}

// A thread that has entered a network namespace and runs work there. It lives
// as long as the programs it starts: they are killed when the thread that
// started them ends.
class NamespaceThread {
public:
    explicit NamespaceThread(int ns) {
        thread_ = std::thread([this, ns] {
            const bool entered = setns(ns, CLONE_NEWNET) == 0;
            std::unique_lock lock(mutex_);
            for (;;) {
                changed_.wait(lock, [this] { return quit_ || work_ != nullptr; });
                if (work_ == nullptr) return;
                if (entered) (*work_)();
                work_ = nullptr;
                changed_.notify_all();
            }
        });
    }
    ~NamespaceThread() {
        {
            std::lock_guard lock(mutex_);
            quit_ = true;
        }
        changed_.notify_all();
        thread_.join();
    }
    // Runs `work` there and waits for it.
    void Run(const std::function<void()>& work) {
        std::unique_lock lock(mutex_);
        work_ = &work;
        changed_.notify_all();
        changed_.wait(lock, [this] { return work_ == nullptr; });
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    const std::function<void()>* work_ = nullptr;
    bool quit_ = false;
    std::thread thread_;
};

// A new network namespace with its loopback up and one end of a veth pair
// holding `address`; the pair's other end, `link`, stays in this process's
// namespace. Its descriptor, or -1.
int MakeEnd(const std::string& link, const char* address) {
    int ns = -1;
    std::thread thread([&] {
        if (unshare(CLONE_NEWNET) != 0) return;
        const std::string inside = link + "0";
        if (!RunIp({"link", "set", "lo", "up"}) ||
            !RunIp({"link", "add", inside, "type", "veth", "peer", "name", link, "netns",
                    std::to_string(getpid())}) ||
            !RunIp({"addr", "add", std::string(address) + "/24", "dev", inside}) ||
            !RunIp({"link", "set", inside, "up"}))
            return;
        ns = open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
    });
    thread.join();
    if (ns >= 0 && !RunIp({"link", "set", link, "up"})) ns = -1;
    return ns;
}

struct Outcome {
    bool ran = false;
    std::string note;
    Listening heard;  // both directions
};

// Maps a sample of a file that grew during the call to the time it was
// written, from a log of the file's size.
class GrowthLog {
public:
    void Watch(const std::function<std::string()>& findFile, std::atomic<bool>* stop) {
        std::string path;
        off_t last = -1;
        while (!stop->load()) {
            if (path.empty()) path = findFile();
            struct stat info {};
            if (!path.empty() && ::stat(path.c_str(), &info) == 0 && info.st_size != last) {
                last = info.st_size;
                std::lock_guard lock(mutex_);
                points_.emplace_back(Clock::now(), static_cast<std::uint64_t>(info.st_size));
            }
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
    }
    // When byte `offset` of the file had been written.
    Clock::time_point At(std::uint64_t offset) {
        std::lock_guard lock(mutex_);
        for (const auto& [at, size] : points_)
            if (size > offset) return at;
        return points_.empty() ? Clock::time_point{} : points_.back().first;
    }

private:
    std::mutex mutex_;
    std::vector<std::pair<Clock::time_point, std::uint64_t>> points_;
};

// When sample k of a WAV file whose data starts at `offset` was written.
SampleTime WrittenAt(GrowthLog& log, std::uint64_t offset) {
    return [&log, offset](std::size_t k) { return log.At(offset + 2 * (k + 1) - 1); };
}

std::uint64_t WavDataOffset(const std::string& path) {
    const std::string image = kuv_test::ReadFile(path);
    kuv::sound::WavInfo info;
    if (kuv::sound::ParseWavHeader(reinterpret_cast<const std::uint8_t*>(image.data()),
                                   image.size(), &info) != 0)
        return 44;
    return info.dataOffset;
}

// A call's length and source.
struct Source {
    int seconds = 20;
    double toneHz = kToneHz;
    std::string path;
};

Outcome MeasureOurs(NamespaceThread& nsA, NamespaceThread& nsB, Impairer& impairer, const Row& row,
                    const Source& source) {
    const int seconds = source.seconds;
    Outcome outcome;
    TempDir dir;
    std::optional<Engine> a;
    std::optional<Engine> b;
    a.emplace(SoundDevices{"file:" + source.path, "file:" + dir.File("a-out.wav"), false});
    b.emplace(SoundDevices{"file:" + source.path, "file:" + dir.File("b-out.wav"), false});
    int channelA = -1;
    int channelB = -1;
    unsigned short portA = 0;
    unsigned short portB = 0;
    nsA.Run([&] {
        if (a->Initialize(nullptr, nullptr) == 0) channelA = a->Prepare(-1, -1, kHostA, 0, 0);
        if (channelA > 0) a->GetLocalAddress(channelA, nullptr, 0, &portA);
    });
    nsB.Run([&] {
        if (b->Initialize(nullptr, nullptr) == 0) channelB = b->Prepare(-1, -1, kHostB, 0, 0);
        if (channelB > 0) b->GetLocalAddress(channelB, nullptr, 0, &portB);
    });
    if (portA == 0 || portB == 0) {
        outcome.note = "channels could not be opened";
        return outcome;
    }
    impairer.Configure(row.impairment, kSeed);
    if (a->Start(channelA, NSKENG_PT_PCMU, kHostB, portB) != 0) return outcome;
    if (b->Start(channelB, NSKENG_PT_PCMU, kHostA, portA) != 0) return outcome;
    GrowthLog growthA;
    GrowthLog growthB;
    std::atomic<bool> stop{false};
    std::thread watchA([&] { growthA.Watch([&] { return dir.File("a-out.wav"); }, &stop); });
    std::thread watchB([&] { growthB.Watch([&] { return dir.File("b-out.wav"); }, &stop); });
    std::this_thread::sleep_for(std::chrono::milliseconds(seconds * 1000 + 1500));
    stop = true;
    watchA.join();
    watchB.join();
    a->Stop(channelA);
    b->Stop(channelB);
    a.reset();  // the output files are finished
    b.reset();
    const Clock::time_point start = impairer.FirstRtp();
    if (start == Clock::time_point{}) {
        outcome.note = "no RTP crossed the impairer";
        return outcome;
    }
    outcome.heard =
        Measure(source.toneHz, impairer.Seen(Direction::LeftToRight),
                testing::ReadWavSamples(dir.File("b-out.wav")),
                WrittenAt(growthB, WavDataOffset(dir.File("b-out.wav"))), start, kSettle, seconds);
    outcome.heard.Add(Measure(source.toneHz, impairer.Seen(Direction::RightToLeft),
                              testing::ReadWavSamples(dir.File("a-out.wav")),
                              WrittenAt(growthA, WavDataOffset(dir.File("a-out.wav"))), start,
                              kSettle, seconds));
    outcome.ran = true;
    return outcome;
}

Outcome MeasureBaresip(NamespaceThread& nsA, NamespaceThread& nsB, Impairer& impairer,
                       const Row& row, const Source& source) {
    const int seconds = source.seconds;
    Outcome outcome;
    TempDir dir;
    kuv_e2e::BaresipPeer a(dir.File("a"), kHostA, 5060, 0);
    kuv_e2e::BaresipPeer b(dir.File("b"), kHostB, 5070, 0);
    for (kuv_e2e::BaresipPeer* peer : {&a, &b}) {
        peer->SetSource(source.path);
        peer->AddModule("plc.so");
    }
    impairer.Configure(row.impairment, kSeed);
    const int life = seconds + 15;
    bool started = false;
    nsB.Run([&] { started = b.Start("", life); });
    if (started) nsA.Run([&] { started = a.Start(b.Uri(), life); });
    if (!started) {
        outcome.note = "baresip did not start";
        return outcome;
    }
    GrowthLog growthA;
    GrowthLog growthB;
    std::atomic<bool> stop{false};
    std::thread watchA([&] { growthA.Watch([&] { return a.HeardFile(); }, &stop); });
    std::thread watchB([&] { growthB.Watch([&] { return b.HeardFile(); }, &stop); });
    Clock::time_point start{};
    for (int i = 0; i < 100 && start == Clock::time_point{}; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        start = impairer.FirstRtp();
    }
    if (start != Clock::time_point{})
        std::this_thread::sleep_until(start + std::chrono::milliseconds(seconds * 1000 + 1500));
    stop = true;
    watchA.join();
    watchB.join();
    a.Stop();
    b.Stop();
    if (start == Clock::time_point{}) {
        outcome.note = "baresip did not establish the call";
        std::fprintf(stderr, "--- caller's log\n%s\n--- callee's log\n%s\n", a.Log().c_str(),
                     b.Log().c_str());
        return outcome;
    }
    outcome.heard =
        Measure(source.toneHz, impairer.Seen(Direction::LeftToRight), b.Heard(),
                WrittenAt(growthB, WavDataOffset(b.HeardFile())), start, kSettle, seconds);
    outcome.heard.Add(Measure(source.toneHz, impairer.Seen(Direction::RightToLeft), a.Heard(),
                              WrittenAt(growthA, WavDataOffset(a.HeardFile())), start, kSettle,
                              seconds));
    outcome.ran = true;
    return outcome;
}

std::string Cell(const Outcome& o) {
    if (!o.ran) return "not measured: " + o.note;
    char text[96];
    std::snprintf(text, sizeof text, "%5.1f %%, %4.1f dB, %3.0f ms", o.heard.TonePercent(),
                  o.heard.SnrDb(), o.heard.MeanDelayMs(kSettle, 1e9));
    return text + o.note;
}

// The delay heard after a spike: per second from its end.
std::string Recovery(const Outcome& o, const Row& row) {
    const double end =
        std::chrono::duration<double>(row.impairment.spikeFrom + row.impairment.spikeLength)
            .count();
    std::string text;
    for (int s = 0; s < 12; ++s) {
        const double ms = o.heard.MeanDelayMs(end + s, end + s + 1);
        char cell[24];
        std::snprintf(cell, sizeof cell, "%s%.0f", s == 0 ? "" : " ", ms);
        text += ms < 0 ? (s == 0 ? "-" : " -") : cell;
    }
    return text;
}

}  // namespace

int main(int argc, char** argv) {
    Source source;
    bool oursOnly = false;
    int onlyRow = -1;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--seconds") == 0 && i + 1 < argc) {
            source.seconds = std::max(10, std::min(120, std::atoi(argv[++i])));
        } else if (std::strcmp(argv[i], "--tone") == 0 && i + 1 < argc) {
            source.toneHz = std::max(kMinToneHz, std::min(kMaxToneHz, std::atof(argv[++i])));
        } else if (std::strcmp(argv[i], "--row") == 0 && i + 1 < argc) {
            onlyRow = std::atoi(argv[++i]);
        } else if (std::strcmp(argv[i], "--ours-only") == 0) {
            oursOnly = true;
        } else {
            std::fprintf(stderr,
                         "usage: %s [--seconds N] [--row 0-%d] [--tone %.0f-%.0f] [--ours-only]\n",
                         argv[0], kRows - 1, kMinToneHz, kMaxToneHz);
            return 2;
        }
    }
    if (unshare(CLONE_NEWNET) != 0 || !RunIp({"link", "set", "lo", "up"})) {
        std::fprintf(stderr, "needs root: the calls run in network namespaces made here\n");
        return 1;
    }
    const int endA = MakeEnd("kimpa", kHostA);
    const int endB = MakeEnd("kimpb", kHostB);
    if (endA < 0 || endB < 0) {
        std::fprintf(stderr, "could not set up the two ends' namespaces\n");
        return 1;
    }
    Impairer impairer;
    const std::string opened = impairer.Open("kimpa", "kimpb");
    if (!opened.empty()) {
        std::fprintf(stderr, "impairer: %s\n", opened.c_str());
        return 1;
    }
    NamespaceThread nsA(endA);
    NamespaceThread nsB(endB);
    TempDir dir;
    source.path = dir.File("marked-tone.wav");
    if (!WriteMarkedTone(source.path, source.seconds + 40, source.toneHz)) {
        std::fprintf(stderr, "could not write the source\n");
        return 1;
    }
    const bool haveBaresip = !oursOnly && kuv_e2e::BaresipPeer::Installed();
#if defined(__SANITIZE_ADDRESS__)
    std::printf("NOTE: built with AddressSanitizer; use a release build for real figures.\n");
#endif
    std::printf(
        "PCMU calls of %d s at 20 ms (the first %.0f s not measured), a %.0f Hz tone, %s <-> %s "
        "through a user-space impairer, both directions; frames with tone, SNR, mouth-to-ear "
        "delay\n\n",
        source.seconds, kSettle, source.toneHz, kHostA, kHostB);
    std::printf("| impairment | ours: frames with tone, SNR, mouth-to-ear | baresip: same |\n");
    std::printf("|---|---|---|\n");
    std::vector<std::string> recoveries;
    for (int r = 0; r < kRows; ++r) {
        if (onlyRow >= 0 && r != onlyRow) continue;
        const Row row = Rows(r);
        const Outcome ours = MeasureOurs(nsA, nsB, impairer, row, source);
        Outcome theirs;
        theirs.note = "baresip not run";
        if (haveBaresip) theirs = MeasureBaresip(nsA, nsB, impairer, row, source);
        std::printf("| %s | %s | %s |\n", row.name, Cell(ours).c_str(), Cell(theirs).c_str());
        std::fflush(stdout);
        if (row.spike) {
            recoveries.push_back("ours:    " + Recovery(ours, row));
            recoveries.push_back("baresip: " + Recovery(theirs, row));
        }
    }
    std::printf(
        "\nMouth-to-ear delay (ms) in each second after the spike ends (+0 s ... +11 s):\n");
    for (const std::string& line : recoveries) std::printf("%s\n", line.c_str());
    return 0;
}
