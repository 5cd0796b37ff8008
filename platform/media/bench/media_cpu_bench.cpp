// Prints the CPU time per second of call that one 20 ms G.711 call costs: two of
// our engines calling each other, and two baresip instances doing the same, each
// with a WAV file as the sound source. It runs inside a private network
// namespace (baresip refuses media on a loopback-only host), made with
// `unshare -n` and a veth pair whose both ends stay inside it.
//
//   media_cpu_bench [--seconds N] [--ours-only]
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "audio_check.h"
#include "media/engine.h"

// The parent's environment, which Run hands on whole; Spawn builds a small one of its own instead.
extern char** environ;

namespace {

using namespace kuv::media;
using namespace kuv::media::testing;
using Clock = std::chrono::steady_clock;

constexpr const char* kHostA = "10.99.0.1";
constexpr const char* kHostB = "10.99.0.2";
// The tone both measurements listen for. The sox command in MeasureBaresip spells out the same
// frequency as text, so the two must change together.
constexpr double kTone = 1000;

// Runs a program (no shell) and waits for it; its exit status or -1.
int Run(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    // The pointers borrow the strings in `args`, which outlive the call; the cast is needed
    // because the spawn interface takes non-const pointers.
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    // posix_spawnp returns an error number rather than -1, hence the comparison with 0.
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return -1;
    // A child ended by a signal has no exit status and counts as -1, so callers that compare with
    // 0 see it as a failure.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Starts a program with HOME set and its output in `log`; its pid or -1.
pid_t Spawn(const std::vector<std::string>& args, const std::string& home, const std::string& log) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The file actions run in the order they are added: output goes to the log first, then
    // descriptor 2 is made a copy of it, which puts errors in the same file.
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    // The child sees these two variables and nothing else of the caller's environment, so its
    // settings come from the given home folder.
    std::vector<std::string> env{"HOME=" + home, "PATH=/usr/bin:/bin"};
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    const int result = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // The result decides, not `pid`, whose content is unspecified after a failed spawn.
    return result == 0 ? pid : -1;
}

// Ends a child and reaps it: SIGTERM first, then up to 30 polls 100 ms apart, about 3 seconds,
// before SIGKILL.
void Stop(pid_t pid) {
    // Covers the -1 of a failed Spawn; passed to kill, -1 would signal every process the caller
    // may signal, and 0 its whole process group.
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    for (int i = 0; i < 30; ++i) {
        if (waitpid(pid, nullptr, WNOHANG) == pid) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    kill(pid, SIGKILL);
    // Blocks until the killed child is reaped, so it does not remain as a zombie.
    waitpid(pid, nullptr, 0);
}

// CPU time of every thread of a process so far, in nanoseconds (schedstat).
double CpuNs(pid_t pid) {
    const std::string base = "/proc/" + std::to_string(pid) + "/task";
    DIR* dir = opendir(base.c_str());
    if (dir == nullptr) return 0;
    double total = 0;
    while (dirent* entry = readdir(dir)) {
        if (entry->d_name[0] == '.') continue;
        std::ifstream in(base + "/" + entry->d_name + "/schedstat");
        double ns = 0;
        // The first field of schedstat is the time spent on the CPU. A thread that ended after it
        // was listed has no file to read and adds nothing.
        if (in >> ns) total += ns;
    }
    closedir(dir);
    return total;
}

// Reads the whole log afresh on each call, so it can be polled while the program is still writing.
// A log that does not exist yet counts as not containing the text.
bool LogSays(const std::string& path, const char* text) {
    std::ifstream in(path);
    std::stringstream content;
    content << in.rdbuf();
    return content.str().find(text) != std::string::npos;
}

// Gives the full path of a file whose name ends in `suffix`, or an empty string. Should several
// match, the last one the folder listing yields wins.
std::string FindFile(const std::string& folder, const char* suffix) {
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr) return {};
    std::string found;
    while (dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        // The length test keeps the subtraction from wrapping round: "call-dec.wav" has 12
        // characters and "-dec.wav" 8, so the comparison starts at 4. A name equal to the suffix
        // alone does not match.
        if (name.size() > std::strlen(suffix) &&
            name.compare(name.size() - std::strlen(suffix), std::string::npos, suffix) == 0)
            found = folder + "/" + name;
    }
    closedir(dir);
    return found;
}

// What one measurement hands to Print. While `ran` is false only `note` has meaning; it says which
// step failed.
struct Result {
    bool ran = false;
    double cpuMsPerSecond = 0;  // both ends together
    bool toneAtA = false;
    bool toneAtB = false;
    std::string note;
};

// Runs both engines in this process, so that one reading of its own CPU time covers both ends.
// Each early return leaves `ran` false with a note.
Result MeasureOurs(int seconds, const char* hostA, const char* hostB) {
    Result result;
    // Declared before the engines and so destroyed after them: the folder outlasts the objects
    // given files in it.
    TempDir dir;
    WriteToneWav(dir.File("tone.wav"), kTone, 2.0);
    Engine a({"file:" + dir.File("tone.wav"), "file:" + dir.File("a-out.wav"), false});
    Engine b({"file:" + dir.File("tone.wav"), "file:" + dir.File("b-out.wav"), false});
    if (a.Initialize(nullptr, nullptr) != 0 || b.Initialize(nullptr, nullptr) != 0) {
        result.note = "engine initialisation failed";
        return result;
    }
    const int channelA = a.Prepare(-1, -1, hostA, 0, 0);
    const int channelB = b.Prepare(-1, -1, hostB, 0, 0);
    unsigned short portA = 0;
    unsigned short portB = 0;
    // The order matters: each side's local port has to be known before the other side can be
    // started towards it, and the || chain stops at the first step that fails.
    if (channelA <= 0 || channelB <= 0 || a.GetLocalAddress(channelA, nullptr, 0, &portA) != 0 ||
        b.GetLocalAddress(channelB, nullptr, 0, &portB) != 0 ||
        a.Start(channelA, 0, hostB, portB) != 0 || b.Start(channelB, 0, hostA, portA) != 0) {
        result.note = "channels could not be opened";
        return result;
    }
    // One second for the call to settle, so that start-up work stays out of the figure.
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const double before = CpuNs(getpid());
    const auto start = Clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    const double used = CpuNs(getpid()) - before;
    // Divides by the time that really passed, since a sleep can last longer than asked.
    const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    a.Stop(channelA);
    b.Stop(channelB);
    result.ran = true;
    // Nanoseconds to milliseconds, then per second of call: 50,000,000 ns used over 10 s gives 50
    // / 10 = 5 ms/s.
    result.cpuMsPerSecond = used / 1e6 / elapsed;
    // Shows that audio really crossed, so a low CPU figure from a silent call does not pass for a
    // good one. Each end's output is checked for the tone the other end plays.
    result.toneAtA = ToneShare(ReadWavSamples(dir.File("a-out.wav")), kTone) > 0.5;
    result.toneAtB = ToneShare(ReadWavSamples(dir.File("b-out.wav")), kTone) > 0.5;
    return result;
}

void WriteBaresipConfig(const std::string& home, const char* host, int port,
                        const std::string& tone) {
    const std::string folder = home + "/.baresip";
    // Creates the home folder along with the one inside it; the streams below do not create
    // folders.
    Run({"mkdir", "-p", folder});
    // The source is the tone file and the player is a bridge device, so no sound card is needed.
    // `snd_path` points at the home folder, where MeasureBaresip later looks for the recording.
    std::ofstream config(folder + "/config");
    config << "poll_method epoll\n"
           << "sip_listen " << host << ":" << port << "\n"
           << "audio_player aubridge,nil\n"
           << "audio_source aufile," << tone << "\n"
           << "audio_alert aubridge,nil\n"
           << "ausrc_srate 8000\nauplay_srate 8000\n"
           << "module_path /usr/lib/baresip/modules\n"
           << "module g711.so\nmodule aufile.so\nmodule aubridge.so\nmodule menu.so\n"
           << "module account.so\nmodule sndfile.so\n"
           << "snd_path " << home << "\n";
    // The port picks the user name: 5060 makes "a", any other "b". The dial command in
    // MeasureBaresip relies on "b" at port 5070. No registrar is used, calls are answered
    // automatically, and codec and packet time are fixed to PCMU at 20 ms.
    std::ofstream accounts(folder + "/accounts");
    accounts << "<sip:" << (port == 5060 ? "a" : "b") << "@" << host << ":" << port
             << ">;regint=0;answermode=auto;audio_codecs=PCMU/8000/1;ptime=20\n";
}

Result MeasureBaresip(int seconds) {
    Result result;
    TempDir dir;
    const std::string tone = dir.File("tone.wav");
    // The tone lasts 10 seconds longer than the measurement, which leaves room for the settling
    // second and for stopping the programs.
    if (Run({"sox", "-n", "-r", "8000", "-c", "1", "-b", "16", tone, "synth",
             std::to_string(seconds + 10), "sine", "1000", "vol", "0.25"}) != 0) {
        result.note = "sox could not make the tone";
        return result;
    }
    const std::string homeA = dir.File("a");
    const std::string homeB = dir.File("b");
    WriteBaresipConfig(homeA, kHostA, 5060, tone);
    WriteBaresipConfig(homeB, kHostB, 5070, tone);
    const std::string logA = dir.File("a.log");
    const std::string logB = dir.File("b.log");
    // The called side starts first and gets half a second to begin listening before the other one
    // dials.
    const pid_t b = Spawn({"baresip", "-f", homeB + "/.baresip"}, homeB, logB);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const pid_t a = Spawn({"baresip", "-f", homeA + "/.baresip", "-e",
                           std::string("/dial sip:b@") + kHostB + ":5070"},
                          homeA, logA);
    bool established = false;
    // Waits up to about 10 seconds (100 polls of 100 ms) until both logs report the call. If
    // either program failed to start, the loop is skipped and the failure branch follows at once.
    for (int i = 0; i < 100 && a > 0 && b > 0; ++i) {
        if (LogSays(logA, "Call established") && LogSays(logB, "Call established")) {
            established = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    if (!established) {
        Stop(a);
        Stop(b);
        result.note = "baresip did not establish the call";
        return result;
    }
    std::this_thread::sleep_for(std::chrono::seconds(1));
    // Each end is a process of its own here, so the two are added to compare with the single
    // process of MeasureOurs.
    const double before = CpuNs(a) + CpuNs(b);
    const auto start = Clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    const double used = CpuNs(a) + CpuNs(b) - before;
    const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    // Both programs are ended before their recordings are looked up and read.
    Stop(a);
    Stop(b);
    result.ran = true;
    result.cpuMsPerSecond = used / 1e6 / elapsed;
    result.toneAtA = ToneShare(ReadWavSamples(FindFile(homeA, "-dec.wav")), kTone) > 0.5;
    result.toneAtB = ToneShare(ReadWavSamples(FindFile(homeB, "-dec.wav")), kTone) > 0.5;
    return result;
}

// Both addresses belong to this one namespace, so the kernel delivers between them over loopback,
// which is down in a new namespace and has to be brought up too. The chain stops at the first
// command that fails. Nothing is removed afterwards: the pair disappears with the namespace.
bool SetUpNamespaceNetwork() {
    return Run({"ip", "link", "set", "lo", "up"}) == 0 &&
           Run({"ip", "link", "add", "kuvbencha", "type", "veth", "peer", "name", "kuvbenchb"}) ==
               0 &&
           Run({"ip", "addr", "add", std::string(kHostA) + "/24", "dev", "kuvbencha"}) == 0 &&
           Run({"ip", "addr", "add", std::string(kHostB) + "/24", "dev", "kuvbenchb"}) == 0 &&
           Run({"ip", "link", "set", "kuvbencha", "up"}) == 0 &&
           Run({"ip", "link", "set", "kuvbenchb", "up"}) == 0;
}

// The column widths match those of the heading that main prints. The second figure is the first
// halved, an average per end: 5.00 for the call shows as 2.50.
void Print(const char* name, const Result& r) {
    if (!r.ran) {
        std::printf("%-26s not measured: %s\n", name, r.note.c_str());
        return;
    }
    std::printf("%-26s %10.2f %10.2f   %s / %s\n", name, r.cpuMsPerSecond, r.cpuMsPerSecond / 2,
                r.toneAtA ? "yes" : "NO", r.toneAtB ? "yes" : "NO");
}

}  // namespace

// Works in two passes: the first starts this same program again under `unshare` with --inside, and
// that second pass sets up the network and measures. If it does not succeed, the first pass falls
// back to a loopback measurement of our engine.
int main(int argc, char** argv) {
    int seconds = 10;
    bool inside = false;
    bool oursOnly = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--seconds") == 0 && i + 1 < argc) {
            // Kept within 1 to 600; text that is not a number reads as 0 and so becomes 1. A
            // --seconds with no value after it ends in the usage message.
            seconds = std::max(1, std::min(600, std::atoi(argv[++i])));
        } else if (std::strcmp(argv[i], "--inside") == 0) {
            inside = true;
        } else if (std::strcmp(argv[i], "--ours-only") == 0) {
            oursOnly = true;
        } else {
            std::fprintf(stderr, "usage: %s [--seconds N] [--ours-only]\n", argv[0]);
            return 2;
        }
    }
    if (!inside) {
        // Run again inside a network namespace of our own.
        char self[4096];
        // readlink adds no terminating zero, so one byte is kept back for it.
        const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
        if (n > 0) {
            self[n] = '\0';
            // Passes on the value already parsed and limited, so both passes agree on the length.
            std::vector<std::string> args{
                "unshare", "-n", "--", self, "--inside", "--seconds", std::to_string(seconds)};
            if (oursOnly) args.push_back("--ours-only");
            // Any other status, whether from `unshare` itself or from the second pass, leads to
            // the fallback below.
            if (Run(args) == 0) return 0;
        }
        std::printf(
            "No private network namespace (unshare -n needs root): measuring our engine "
            "on 127.0.0.60 and 127.0.0.61 only; baresip needs the namespace.\n");
        Print("ours, 2 engines", MeasureOurs(seconds, "127.0.0.60", "127.0.0.61"));
        return 0;
    }
    if (!SetUpNamespaceNetwork()) {
        std::fprintf(stderr, "could not set up the namespace's veth pair\n");
        // This status reaches the first pass through Run and makes it take the loopback fallback.
        return 1;
    }
#if defined(__SANITIZE_ADDRESS__)
    std::printf(
        "NOTE: built with AddressSanitizer; our figures are inflated. Use a release "
        "build for real numbers.\n");
#endif
    std::printf(
        "One PCMU call, 20 ms packets, %d s, tone from a WAV file, inside a private "
        "network namespace (%s <-> %s)\n\n",
        seconds, kHostA, kHostB);
    std::printf("%-26s %10s %10s   %s\n", "", "CPU ms/s", "per end", "tone heard A / B");
    Print("ours, 2 engines", MeasureOurs(seconds, kHostA, kHostB));
    if (oursOnly) return 0;
    Print("baresip, 2 processes", MeasureBaresip(seconds));
    return 0;
}
