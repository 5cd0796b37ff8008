// Figures of the client's session (not a test): start to ready under a
// private Xvfb, the round trip of a command URL delivered by another program
// through libKuvCoop.so, and the resident memory of the client and its web
// process after log-on against Kamailio, inside a network namespace of its own.
//
//   session_figures [--programs <folder>] [--starts N] [--commands N]
//
// --programs: the folder of KuvClient and its libraries (default: this tool's
// folder; give a product build's bin folder for figures without sanitizers).
// Needs root (the namespace), Kamailio and Xvfb.
#include <dirent.h>
#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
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
    int (*detect)() = nullptr;
    void (*send)(const char*) = nullptr;
    explicit Coop(const std::string& path) {
        library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr) return;
        waitReady = reinterpret_cast<void* (*)()>(dlsym(library, "KuvCoopWaitReady"));
        detect = reinterpret_cast<int (*)()>(dlsym(library, "KuvCoopDetectExecute"));
        send = reinterpret_cast<void (*)(const char*)>(dlsym(library, "KuvCoopSendKuvCommand"));
    }
    bool ok() const { return waitReady != nullptr && detect != nullptr && send != nullptr; }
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

// Resident memory in KiB of a process (VmRSS), 0 when it is gone.
long RssKiB(int pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
    }
    return 0;
}

std::string Comm(int pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/comm");
    std::string name;
    std::getline(in, name);
    return name;
}

int ParentOf(int pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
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

    // A command URL whose verb does nothing: the time until its handler returned.
    std::vector<double> trips;
    for (int i = 0; i < commands; ++i) {
        const auto start = Clock::now();
        coop.send("kuv://kuv.cmd/?cmd=Display?target=elsewhere");
        trips.push_back(Ms(Clock::now() - start));
    }
    PrintSpread("command URL round trip through libKuvCoop.so", trips);
    // Its parts on the sending side: the two looks at the instance lock.
    std::vector<double> detect, waitReady;
    for (int i = 0; i < commands; ++i) {
        auto start = Clock::now();
        coop.detect();
        detect.push_back(Ms(Clock::now() - start));
        start = Clock::now();
        coop.waitReady();
        waitReady.push_back(Ms(Clock::now() - start));
    }
    PrintSpread("  of which: is a client running", detect);
    PrintSpread("  of which: is it ready (and its window)", waitReady);

    // Log on (a Regist from this program), then the resident memory.
    coop.send("kuv://kuv.cmd/?cmd=Regist?id=alice?passwd=wonderland?auto=0");
    std::this_thread::sleep_for(4s);
    const int pid = kuv_test::FindXWindow(kTitle).pid;
    long total = 0;
    for (int process : Descendants(pid)) {
        const long rss = RssKiB(process);
        total += rss;
        std::printf("resident memory %-16s pid %-7d %8.1f MiB\n", Comm(process).c_str(), process,
                    static_cast<double>(rss) / 1024.0);
    }
    std::printf("resident memory after log-on, together      %8.1f MiB\n",
                static_cast<double>(total) / 1024.0);
    kuv_test::CloseXWindow(kuv_test::FindXWindow(kTitle).id);
    client->Wait(20s);
    return 0;
}
