// Figures of the client's session (not a test): start to ready under a
// private Xvfb, the round trip of a command URL delivered by another program
// through libKuvCoop.so, and the resident memory of the client and its web
// process after log-on against Kamailio, inside a network namespace of its own.
//
//   session_figures [--programs <folder>] [--starts N] [--commands N]
//
// --programs: the folder of KuvClient and its libraries (default: this tool's
// folder; give a product build's bin folder for figures without sanitizers).
// The command URLs are sent by coop_round_trip, a program beside this tool
// built without sanitizers, so that the sending side runs only the library's
// own code. Needs root (the namespace), Kamailio and Xvfb.
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <unordered_set>
#include <vector>

#include "phone_network.h"
#include "testing/client_fixture.h"

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

namespace {

constexpr const char* kTitle = "Orvik VoIP Software";

struct Coop {
    void* library = nullptr;
    void* (*waitReady)() = nullptr;
    void (*send)(const char*) = nullptr;
    explicit Coop(const std::string& path) {
        library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr) return;
        waitReady = reinterpret_cast<void* (*)()>(dlsym(library, "KuvCoopWaitReady"));
        send = reinterpret_cast<void (*)(const char*)>(dlsym(library, "KuvCoopSendKuvCommand"));
    }
    bool ok() const { return waitReady != nullptr && send != nullptr; }
};

double Ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

void PrintSpread(const char* what, std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const double median = values[values.size() / 2];
    const double p90 = values[std::min(values.size() - 1, values.size() * 9 / 10)];
    std::printf("%-44s n=%zu median=%.2f ms p90=%.2f ms min=%.2f ms max=%.2f ms\n", what,
                values.size(), median, p90, values.front(), values.back());
}

// A file of /proc/<pid>; empty when the process is gone (a read of a file
// whose process ended fails, which the stream classes report by throwing).
std::string ProcFile(int pid, const char* name) {
    std::string text;
    const std::string path = "/proc/" + std::to_string(pid) + "/" + name;
    if (std::FILE* file = std::fopen(path.c_str(), "r")) {
        char buffer[4096];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;) {
            text.append(buffer, n);
        }
        std::fclose(file);
    }
    return text;
}

// A "Name:   value kB" field of a /proc file, in KiB; 0 when it is missing.
long FieldKiB(const std::string& text, const char* field) {
    const std::string key = std::string("\n") + field + ":";
    const std::size_t at = ("\n" + text).find(key);
    return at == std::string::npos ? 0 : std::atol(text.c_str() + at + key.size() - 1);
}

std::string Comm(int pid) {
    std::string name = ProcFile(pid, "comm");
    if (!name.empty() && name.back() == '\n') name.pop_back();
    return name;
}

// The resident pages of all the processes counted once each, in KiB: the
// memory the group occupies together. Reads the physical frame of each page
// (/proc/<pid>/pagemap, which tells frames to root only); 0 when it cannot.
long GroupResidentKiB(const std::vector<int>& pids) {
    std::unordered_set<std::uint64_t> frames;
    const long page = sysconf(_SC_PAGESIZE);
    for (int pid : pids) {
        const std::string smaps = ProcFile(pid, "smaps");
        const int pagemap = open(("/proc/" + std::to_string(pid) + "/pagemap").c_str(), O_RDONLY);
        if (pagemap < 0) continue;
        std::uint64_t begin = 0, end = 0;
        std::size_t at = 0;
        while (at < smaps.size()) {
            const std::size_t eol = smaps.find('\n', at);
            const std::string line = smaps.substr(at, eol - at);
            at = eol == std::string::npos ? smaps.size() : eol + 1;
            unsigned long long first = 0, last = 0;
            if (std::sscanf(line.c_str(), "%llx-%llx ", &first, &last) == 2) {
                begin = first;
                end = last;
                continue;
            }
            // Only the mappings that have resident pages are walked.
            if (line.rfind("Rss:", 0) != 0 || std::atol(line.c_str() + 4) == 0) continue;
            std::vector<std::uint64_t> entries(4096);
            for (std::uint64_t address = begin; address < end;) {
                const std::size_t want = std::min<std::uint64_t>(
                    entries.size(), (end - address) / static_cast<std::uint64_t>(page));
                const ssize_t got =
                    pread(pagemap, entries.data(), want * sizeof(std::uint64_t),
                          static_cast<off_t>(address / page * sizeof(std::uint64_t)));
                if (got <= 0) break;
                const std::size_t n = static_cast<std::size_t>(got) / sizeof(std::uint64_t);
                for (std::size_t i = 0; i < n; ++i) {
                    const std::uint64_t frame = entries[i] & ((1ULL << 55) - 1);
                    if ((entries[i] >> 63) != 0 && frame != 0) frames.insert(frame);
                }
                address += n * static_cast<std::uint64_t>(page);
            }
        }
        close(pagemap);
    }
    return static_cast<long>(frames.size()) * page / 1024;
}

int ParentOf(int pid) {
    const std::string text = ProcFile(pid, "stat");
    const std::size_t close = text.rfind(')');
    if (close == std::string::npos) return 0;
    int parent = 0;
    std::sscanf(text.c_str() + close + 2, "%*c %d", &parent);
    return parent;
}

// The processes below `root`, with their names.
std::vector<int> Descendants(int root) {
    std::vector<int> all, found{root};
    if (DIR* dir = opendir("/proc")) {
        while (dirent* entry = readdir(dir)) {
            const int pid = std::atoi(entry->d_name);
            if (pid > 0) all.push_back(pid);
        }
        closedir(dir);
    }
    for (bool grew = true; grew;) {
        grew = false;
        for (int pid : all) {
            if (std::find(found.begin(), found.end(), pid) == found.end() &&
                std::find(found.begin(), found.end(), ParentOf(pid)) != found.end()) {
                found.push_back(pid);
                grew = true;
            }
        }
    }
    return found;
}

}  // namespace

int main(int argc, char** argv) {
    std::string programs = kuv_test::ProgramFolder();
    int starts = 5;
    int commands = 200;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--programs") == 0) programs = argv[i + 1];
        if (std::strcmp(argv[i], "--starts") == 0) starts = std::max(1, std::atoi(argv[i + 1]));
        if (std::strcmp(argv[i], "--commands") == 0) commands = std::max(1, std::atoi(argv[i + 1]));
    }
    const std::string missing = headless_phone::MissingPrerequisite();
    if (!missing.empty()) {
        std::fprintf(stderr, "cannot run: %s\n", missing.c_str());
        return 2;
    }
    headless_phone::PhoneNetwork net;
    if (const std::string failed = net.Start(); !failed.empty()) {
        std::fprintf(stderr, "%s\n", failed.c_str());
        return 1;
    }
    kuv_test::XvfbServer xvfb;
    if (!xvfb.ok()) return 1;
    kuv_test::ClientEnvironment env(xvfb.display());
    kuv_test::ClientFolder folder("KuvClient", programs);
    std::error_code error;
    fs::create_hard_link(fs::path(programs) / "libKuvSipRoviv.so",
                         fs::path(folder.path()) / "libKuvSipRoviv.so", error);
    std::ifstream config(net.ProgramFolder() + "/config.ini");
    folder.Write("config.ini", std::string((std::istreambuf_iterator<char>(config)),
                                           std::istreambuf_iterator<char>()));
    folder.Write("KuvClient.ini", "[KUV]\r\nuri=sip:alice@127.0.0.2\r\nsipuserid=alice\r\n");
    Coop coop(folder.path() + "/libKuvCoop.so");
    if (!folder.ok() || error || !coop.ok()) {
        std::fprintf(stderr, "cannot prepare the program folder\n");
        return 1;
    }
    std::printf("programs: %s\n", programs.c_str());

    // Start to ready: from the process start until the logon page has loaded.
    std::vector<double> ready;
    std::unique_ptr<kuv_test::ClientProcess> client;
    for (int run = 0; run < starts; ++run) {
        const auto start = Clock::now();
        client = std::make_unique<kuv_test::ClientProcess>(
            folder.client(), std::vector<std::string>{}, folder.path() + "/client.log");
        while (coop.waitReady() == nullptr && Clock::now() - start < 30s) {
            std::this_thread::sleep_for(1ms);
        }
        ready.push_back(Ms(Clock::now() - start));
        if (run + 1 < starts) {
            kuv_test::CloseXWindow(kuv_test::FindXWindow(kTitle).id);
            client->Wait(20s);
            client.reset();
        }
    }
    PrintSpread("start to ready (logon page loaded)", ready);

    // A command URL whose verb does nothing: the time until its handler
    // returned, measured by the sending program beside this tool.
    const std::string sender = kuv_test::ProgramFolder() + "/coop_round_trip";
    const std::string command =
        "'" + sender + "' '" + folder.path() + "/libKuvCoop.so' " + std::to_string(commands);
    std::fflush(stdout);
    if (std::system(command.c_str()) != 0) std::fprintf(stderr, "coop_round_trip failed\n");

    // Log on (a Regist from this program), then the resident memory.
    coop.send("kuv://kuv.cmd/?cmd=Regist?id=alice?passwd=wonderland?auto=0");
    std::this_thread::sleep_for(4s);
    // Rss counts every page a process maps, so the pages of a shared library
    // count once in each process; Pss divides each page among the processes
    // that map it (here and elsewhere on the machine).
    const int pid = kuv_test::FindXWindow(kTitle).pid;
    const std::vector<int> group = Descendants(pid);
    long totalRss = 0, totalPss = 0;
    for (int process : group) {
        const std::string rollup = ProcFile(process, "smaps_rollup");
        const long rss = FieldKiB(rollup, "Rss");
        const long pss = FieldKiB(rollup, "Pss");
        totalRss += rss;
        totalPss += pss;
        std::printf("memory %-16s pid %-7d Rss %7.1f MiB  Pss %7.1f MiB  (anonymous %.1f MiB)\n",
                    Comm(process).c_str(), process, static_cast<double>(rss) / 1024.0,
                    static_cast<double>(pss) / 1024.0,
                    static_cast<double>(FieldKiB(rollup, "Anonymous")) / 1024.0);
    }
    std::printf("memory after log-on, together    Rss %7.1f MiB  Pss %7.1f MiB\n",
                static_cast<double>(totalRss) / 1024.0, static_cast<double>(totalPss) / 1024.0);
    // The same pages counted once across the group, however many map them.
    std::printf("memory after log-on, each page once %7.1f MiB\n",
                static_cast<double>(GroupResidentKiB(group)) / 1024.0);
    kuv_test::CloseXWindow(kuv_test::FindXWindow(kTitle).id);
    client->Wait(20s);
    return 0;
}
