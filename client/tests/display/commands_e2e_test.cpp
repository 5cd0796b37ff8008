// Command URLs from other programs under load, and from another user, to a
// logged-on client under a private Xvfb, inside a network namespace the test
// makes with Kamailio as registrar and proxy. Each command is a SendIm with a
// text of its own: the client sends that text as a SIP text message at once
// and opens nothing, so the recipient (sipp) sees every command that ran, once
// per run.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "alice_and_bob.h"
#include "coop/kuv_coop.h"
#include "phone_network.h"
#include "private_network.h"
#include "sipp_peer.h"
#include "testing/desktop_client.h"

using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

constexpr unsigned short kRecipientPort = 5094;
constexpr unsigned short kRecipientControlPort = 8894;
constexpr int kPrograms = 10;
constexpr int kCommandsEach = 100;
constexpr int kCommands = kPrograms * kCommandsEach;

std::string RecipientUri() {
    return std::string("sip:count@") + kuv_e2e::kPeerHost + ":" + std::to_string(kRecipientPort);
}

// The number of threads of a process, 0 when it cannot be read.
int ThreadsOf(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("Threads:", 0) == 0) return std::atoi(line.c_str() + 8);
    }
    return 0;
}

// The command that makes the client send `text` to the recipient.
std::string SendImUrl(const std::string& text) {
    return "kuv://kuv.cmd/?cmd=SendIm?uri=" + RecipientUri() + "?name=Count?message=" + text;
}

class CommandsE2E : public kuv_e2e::AliceOnline {
protected:
    void StartPeers() override {
        recipient_ = kuv_e2e::StartMessageRecipient(net_.Folder(), kuv_e2e::kPeerHost,
                                                    kRecipientPort, kRecipientControlPort);
        ASSERT_TRUE(recipient_->ok()) << recipient_->Log();
    }

    void SetUp() override {
        AliceOnline::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        // Room for every message of the burst at once. The window thread runs
        // the commands one after the other while senders wait, before any
        // message's answer (a posted notification) is handled, so all of them
        // are under way together; messages may take half of MaxCallNum (128
        // unless set), and one refused for that shows a box and ends the line.
        WriteAliceSettings("MaxCallNum=" + std::to_string(2 * kCommands + 200) + "\n",
                           "useim=1\r\n");
        ASSERT_TRUE(alice_->Start()) << Log();
        ASSERT_TRUE(alice_->LogOn("alice", kPassword)) << Log();
        // The line is ready once a message of ours gets through.
        ASSERT_TRUE(kuv_test::WaitUntil(
            [&] {
                alice_->Deliver(SendImUrl("ready"));
                return kuv_test::WaitUntil([&] { return Texts().count("ready") != 0; }, 1s);
            },
            20s))
            << alice_->Log() << recipient_->Log();
    }

    void TearDown() override {
        AliceOnline::TearDown();
        recipient_.reset();
    }

    std::map<std::string, int> Texts() const {
        return kuv_e2e::MessageTexts(recipient_->Requests("MESSAGE"));
    }
    // Waits until the recipient holds `count` messages, then a little longer for
    // any that would come twice.
    std::map<std::string, int> TextsOnceSettled(std::size_t count) const {
        kuv_test::WaitUntil([&] { return recipient_->Requests("MESSAGE").size() >= count; }, 60s);
        std::this_thread::sleep_for(2s);
        return Texts();
    }
    std::string SocketPath() const {
        return alice_->environment().runtimeDir() + "/kuv/KUV_READY.sock";
    }
    std::string Work(const std::string& name) const { return net_.Folder() + "/" + name; }

    std::unique_ptr<kuv_e2e::SippPeer> recipient_;
};

TEST_F(CommandsE2E, ThousandCommandUrlsFromProgramsAtOnceRunEachOnce) {
    // Ten programs with a hundred senders each, let go together: a thousand
    // deliveries reach the client's command socket at the same time. Its
    // threads are counted meanwhile.
    alice_->Use();
    const int idleThreads = ThreadsOf(alice_->pid());
    ASSERT_GT(idleThreads, 0);
    std::atomic<bool> flooding{true};
    std::atomic<int> mostThreads{idleThreads};
    std::thread sampler([&] {
        while (flooding) {
            mostThreads = std::max(mostThreads.load(), ThreadsOf(alice_->pid()));
            std::this_thread::sleep_for(1ms);
        }
    });
    std::vector<std::unique_ptr<kuv_test::PeerProcess>> programs;
    for (int p = 0; p < kPrograms; ++p) {
        std::ofstream urls(Work("urls-" + std::to_string(p)));
        for (int i = 0; i < kCommandsEach; ++i) {
            urls << SendImUrl("load-" + std::to_string(p * kCommandsEach + i)) << "\n";
        }
    }
    for (int p = 0; p < kPrograms; ++p) {
        const std::string n = std::to_string(p);
        programs.push_back(std::make_unique<kuv_test::PeerProcess>(
            std::vector<std::string>{"/bin/sh", "-c", "exec \"$0\" \"$1\" < \"$2\"",
                                     kuv_test::ProgramFolder() + "/client_coop_caller",
                                     alice_->folder().path() + "/libKuvCoop.so", Work("urls-" + n)},
            Work("sender-" + n + ".log")));
    }
    for (int p = 0; p < kPrograms; ++p) {
        const std::string log = Work("sender-" + std::to_string(p) + ".log");
        EXPECT_EQ(programs[p]->Wait(90s), 0) << kuv_test::ReadFile(log);
        EXPECT_EQ(kuv_test::ReadFile(log), "sent " + std::to_string(kCommandsEach) + "\n");
    }
    flooding = false;
    sampler.join();
    // The command socket serves eight deliveries at once; the others wait.
    EXPECT_LE(mostThreads - idleThreads, 16)
        << idleThreads << " threads before the burst, " << mostThreads << " during it";

    const std::map<std::string, int> texts = TextsOnceSettled(kCommands + 1);
    int once = 0;
    std::vector<std::string> wrong;
    for (int i = 0; i < kCommands; ++i) {
        const std::string text = "load-" + std::to_string(i);
        const auto found = texts.find(text);
        const int runs = found == texts.end() ? 0 : found->second;
        once += runs == 1;
        if (runs != 1 && wrong.size() < 20) wrong.push_back(text + " ran " + std::to_string(runs));
    }
    EXPECT_EQ(once, kCommands) << ::testing::PrintToString(wrong) << alice_->Log();
    EXPECT_EQ(texts.size(), static_cast<std::size_t>(kCommands + 1))
        << "only the commands' messages, and the first one";

    // The client still answers: a command afterwards runs, and no box came up.
    ASSERT_TRUE(alice_->Deliver(SendImUrl("after")));
    EXPECT_TRUE(kuv_test::WaitUntil([&] { return Texts().count("after") == 1; }, 10s))
        << alice_->Log();
    EXPECT_TRUE(alice_->Shown(kuv_test::kClientTitle));
}

TEST_F(CommandsE2E, CommandsOfAnotherUserAreRefusedAndNothingOfThemRuns) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to run a sender as another user";
    const std::vector<std::string> asNobody{"/usr/bin/setpriv", "--reuid=nobody", "--regid=nogroup",
                                            "--clear-groups"};

    // Through the cooperation library, as any program would: a copy of it in a
    // folder with no client beside it, so that it starts none, and the
    // client's runtime folder as its own.
    kuv_test::TempDir noPrograms;
    std::error_code error;
    fs::copy_file(alice_->folder().path() + "/libKuvCoop.so", noPrograms.path() + "/libKuvCoop.so",
                  error);
    ASSERT_FALSE(error) << error.message();
    ASSERT_EQ(chmod(noPrograms.path().c_str(), 0755), 0);
    std::vector<std::string> library = asNobody;
    library.insert(library.end(),
                   {"/usr/bin/env", "XDG_RUNTIME_DIR=" + alice_->environment().runtimeDir(),
                    kuv_test::ProgramFolder() + "/client_coop_caller",
                    noPrograms.path() + "/libKuvCoop.so", SendImUrl("library")});

    // Straight at the client's command socket, past the folders' protection,
    // so that the listener's own check of the sender is what refuses it: the
    // window's handle (asked as this user) and a well-formed delivery.
    const std::string peer = kuv_test::ProgramFolder() + "/win_ipc_peer";
    kuv_test::PeerProcess find({peer, "find", SocketPath(), KUV_MAIN_WINDOW_CLASS},
                               Work("find.out"));
    ASSERT_EQ(find.Wait(10s), 0);
    const std::string found = kuv_test::ReadFile(Work("find.out"));
    ASSERT_EQ(found.rfind("reply 0 ", 0), 0u) << found;
    const std::string handle = found.substr(8, found.find('\n') - 8);
    const std::string runtime = alice_->environment().runtimeDir();
    const std::vector<std::string> folders{fs::path(runtime).parent_path().string(), runtime,
                                           runtime + "/kuv"};
    for (const std::string& folder : folders) ASSERT_EQ(chmod(folder.c_str(), 0711), 0);
    ASSERT_EQ(chmod(SocketPath().c_str(), 0777), 0);
    std::vector<std::string> socket = asNobody;
    socket.insert(socket.end(), {peer, "send", SocketPath(), handle, SendImUrl("socket")});

    kuv_test::PeerProcess viaLibrary(library, Work("library.out"));
    EXPECT_EQ(viaLibrary.Wait(30s), 0) << kuv_test::ReadFile(Work("library.out"));
    kuv_test::PeerProcess viaSocket(socket, Work("socket.out"));
    EXPECT_EQ(viaSocket.Wait(10s), 0);
    EXPECT_EQ(kuv_test::ReadFile(Work("socket.out")), "closed\n")
        << "no answer, not even a refusal";

    // The same delivery from this user runs; the other user's never did.
    socket.erase(socket.begin(), socket.begin() + static_cast<long>(asNobody.size()));
    socket.back() = SendImUrl("same-user");
    kuv_test::PeerProcess same(socket, Work("same.out"));
    EXPECT_EQ(same.Wait(10s), 0);
    EXPECT_EQ(kuv_test::ReadFile(Work("same.out")).rfind("reply 0 ", 0), 0u);
    ASSERT_TRUE(kuv_test::WaitUntil([&] { return Texts().count("same-user") == 1; }, 10s))
        << recipient_->Log();
    std::this_thread::sleep_for(1s);
    const std::map<std::string, int> texts = Texts();
    EXPECT_EQ(texts.count("library"), 0u);
    EXPECT_EQ(texts.count("socket"), 0u);
    EXPECT_EQ(texts.size(), 2u) << "ready and same-user only";
    for (const std::string& folder : folders) EXPECT_EQ(chmod(folder.c_str(), 0700), 0);
}

}  // namespace
