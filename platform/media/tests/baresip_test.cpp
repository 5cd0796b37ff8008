// Our engine against baresip as the far end of a call, inside a private network
// namespace of this test process (baresip refuses media on a loopback-only
// host). The call is set up with a hand-written INVITE; then a 1 kHz tone goes
// from us to baresip and baresip's 600 Hz tone comes back.
#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <iostream>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "audio_check.h"
#include "media/engine.h"

extern char** environ;

namespace kuv::media {
namespace {

using std::chrono::milliseconds;
using namespace kuv::media::testing;

// The test puts these two addresses on the ends of a veth pair, so sockets can be bound to them
// only after that setup.
constexpr const char* kOurHost = "10.99.0.1";
constexpr const char* kPeerHost = "10.99.0.2";
constexpr int kPeerSipPort = 5070;

// Starts a program without waiting for it and returns its pid, or -1 if it could not be started.
// The caller has to reap the child with waitpid.
pid_t Spawn(const std::vector<std::string>& args, const std::string& home, const std::string& log) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The order matters: descriptor 1 is opened on the log first, then copied to 2, so that output
    // and errors end up in the same file.
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    std::string homeVar = "HOME=" + home;
    std::string pathVar = "PATH=/usr/sbin:/usr/bin:/sbin:/bin";
    // The child gets just these two variables, so the HOME given here decides where it looks for
    // its files, not the one of the test process.
    char* envp[] = {homeVar.data(), pathVar.data(), nullptr};
    std::vector<char*> argv;
    // The pointers borrow from args, which outlives the spawn call; the list must end in a null
    // pointer.
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    const int result = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp);
    posix_spawn_file_actions_destroy(&actions);
    return result == 0 ? pid : -1;
}

// Runs a program to its end and returns its exit code. A failed start or a death by signal gives
// -1, so comparing with 0 covers those cases too.
int RunProgram(const std::vector<std::string>& args) {
    const pid_t pid = Spawn(args, "/", "/dev/null");
    int status = 0;
    if (pid <= 0 || waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A SIP user agent of a few lines: one UDP socket, INVITE, ACK and BYE.
class TinySip {
public:
    // Must be constructed after kOurHost has been assigned to an interface, or the bind fails. A
    // constructor cannot return that result, so the test asks Bound(). Port 5060 is also the one
    // that Request writes into Via and Contact.
    TinySip() {
        fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in local{};
        local.sin_family = AF_INET;
        local.sin_port = htons(5060);
        ::inet_pton(AF_INET, kOurHost, &local.sin_addr);
        bound_ = ::bind(fd_, reinterpret_cast<sockaddr*>(&local), sizeof local) == 0;
    }
    ~TinySip() { ::close(fd_); }
    bool Bound() const { return bound_; }

    void Send(const std::string& message) {
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(kPeerSipPort);
        ::inet_pton(AF_INET, kPeerHost, &to.sin_addr);
        ::sendto(fd_, message.data(), message.size(), 0, reinterpret_cast<sockaddr*>(&to),
                 sizeof to);
    }

    // The next message whose first line holds `start`, within `limit`.
    std::string Wait(const std::string& start, milliseconds limit) {
        // Polls in slices of 100 ms and checks the deadline between them, so a wait may overrun
        // its limit by up to one slice. A timeout returns an empty string.
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < deadline) {
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, 100) <= 0) continue;
            char buffer[8192];
            const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
            if (n <= 0) continue;
            std::string message(buffer, static_cast<std::size_t>(n));
            // Only the first line is searched, so a "200" in a header or in the SDP does not
            // count. Messages that do not match, such as a provisional reply before the 200, are
            // thrown away.
            if (message.substr(0, message.find("\r\n")).find(start) != std::string::npos)
                return message;
        }
        return {};
    }

    // Builds one request of the test's single dialog. Call-ID and the From tag are constant, so
    // INVITE, ACK and BYE belong together; the To tag is chosen by the far end, so it is empty in
    // the first INVITE and taken from the answer afterwards.
    std::string Request(const std::string& method, int cseq, const std::string& toTag,
                        const std::string& body) {
        std::string m =
            method + " sip:b@" + kPeerHost + ":" + std::to_string(kPeerSipPort) + " SIP/2.0\r\n";
        // The branch starts with the fixed SIP prefix and is made from method and number, for
        // example z9hG4bKINVITE1x7. A repeated INVITE therefore has the same branch and counts as
        // a retransmission, not a second call.
        m += "Via: SIP/2.0/UDP " + std::string(kOurHost) + ":5060;rport;branch=z9hG4bK" + method +
             std::to_string(cseq) + "x7\r\n";
        m += "Max-Forwards: 70\r\n";
        m += "From: <sip:a@" + std::string(kOurHost) + ">;tag=kuvtest1\r\n";
        m += "To: <sip:b@" + std::string(kPeerHost) + ">" + (toTag.empty() ? "" : ";tag=" + toTag) +
             "\r\n";
        m += "Call-ID: kuv-media-baresip-1\r\n";
        m += "CSeq: " + std::to_string(cseq) + " " + method + "\r\n";
        m += "Contact: <sip:a@" + std::string(kOurHost) + ":5060>\r\n";
        if (!body.empty()) m += "Content-Type: application/sdp\r\n";
        // The length is written even when it is 0, and the empty line ends the headers whether or
        // not a body follows.
        m += "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
        return m;
    }

private:
    int fd_ = -1;
    bool bound_ = false;
};

// Looks in one folder, without going into subfolders, for a name that is longer than the suffix
// and ends in it. With "-dec.wav" (8 characters), "a-dec.wav" is compared from position 1. If
// several match, the last one listed is returned; if none does, an empty string.
std::string FindFile(const std::string& folder, const std::string& suffix) {
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr) return {};
    std::string found;
    while (dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name.size() > suffix.size() &&
            name.compare(name.size() - suffix.size(), std::string::npos, suffix) == 0)
            found = folder + "/" + name;
    }
    closedir(dir);
    return found;
}

TEST(media_Baresip, ToneBothWaysWithBaresipAsTheFarEnd) {
    if (::access("/usr/bin/baresip", X_OK) != 0) GTEST_SKIP() << "baresip is not installed";
    // This has to come before the engine, the SIP socket and the child programs are created,
    // because threads and processes started later inherit the namespace.
    if (::unshare(CLONE_NEWNET) != 0) GTEST_SKIP() << "no private network namespace (needs root)";
    // A new namespace starts with lo down. Both test addresses are local to it, so the kernel
    // carries the packets between them over lo.
    ASSERT_EQ(RunProgram({"ip", "link", "set", "lo", "up"}), 0);
    ASSERT_EQ(RunProgram({"ip", "link", "add", "kuvma", "type", "veth", "peer", "name", "kuvmb"}),
              0);
    ASSERT_EQ(RunProgram({"ip", "addr", "add", std::string(kOurHost) + "/24", "dev", "kuvma"}), 0);
    ASSERT_EQ(RunProgram({"ip", "addr", "add", std::string(kPeerHost) + "/24", "dev", "kuvmb"}), 0);
    ASSERT_EQ(RunProgram({"ip", "link", "set", "kuvma", "up"}), 0);
    ASSERT_EQ(RunProgram({"ip", "link", "set", "kuvmb", "up"}), 0);

    TempDir dir;
    WriteToneWav(dir.File("ours.wav"), 1000, 1.0);
    // Ten seconds of tone outlast the 2.5 seconds of the call.
    WriteToneWav(dir.File("peer.wav"), 600, 10.0);
    const std::string home = dir.File("b");
    ASSERT_EQ(RunProgram({"mkdir", "-p", home + "/.baresip"}), 0);
    {
        // The inner block closes both files, and so flushes them, before baresip is started and
        // reads them.
        std::ofstream config(home + "/.baresip/config");
        config << "sip_listen " << kPeerHost << ":" << kPeerSipPort << "\n"
               << "audio_player aubridge,nil\naudio_alert aubridge,nil\n"
               << "audio_source aufile," << dir.File("peer.wav") << "\n"
               << "ausrc_srate 8000\nauplay_srate 8000\n"
               << "module_path /usr/lib/baresip/modules\n"
               << "module g711.so\nmodule aufile.so\nmodule aubridge.so\nmodule account.so\n"
               << "module sndfile.so\nsnd_path " << home << "\n";
        // The account answers calls by itself, does not register anywhere and offers only PCMU,
        // the one codec in our offer.
        std::ofstream accounts(home + "/.baresip/accounts");
        accounts << "<sip:b@" << kPeerHost << ":" << kPeerSipPort
                 << ">;regint=0;answermode=auto;audio_codecs=PCMU/8000/1\n";
    }
    // The limit of 20 seconds ends baresip even if a failed ASSERT leaves the test before the kill
    // below.
    const pid_t baresip =
        Spawn({"baresip", "-f", home + "/.baresip", "-t", "20"}, home, dir.File("baresip.log"));
    ASSERT_GT(baresip, 0);

    Engine engine({"file:" + dir.File("ours.wav"), "file:" + dir.File("heard.wav"), false});
    ASSERT_EQ(engine.Initialize(nullptr, nullptr), NSKENG_OK);
    // The channel is prepared before the call is set up, since the offer has to name the port on
    // which we receive.
    const int channel = engine.Prepare(-1, -1, kOurHost, 0, 0);
    ASSERT_GT(channel, 0);
    unsigned short port = 0;
    ASSERT_EQ(engine.GetLocalAddress(channel, nullptr, 0, &port), NSKENG_OK);

    TinySip sip;
    ASSERT_TRUE(sip.Bound());
    const std::string offer = "v=0\r\no=- 1 1 IN IP4 " + std::string(kOurHost) +
                              "\r\ns=-\r\nc=IN IP4 " + kOurHost + "\r\nt=0 0\r\nm=audio " +
                              std::to_string(port) +
                              " RTP/AVP 0\r\na=rtpmap:0 PCMU/8000\r\na=ptime:20\r\n";
    std::string answer;
    // Ten attempts of 500 ms give baresip about 5 seconds to come up; the loop ends at the first
    // 200.
    for (int attempt = 0; attempt < 10 && answer.empty(); ++attempt) {
        sip.Send(sip.Request("INVITE", 1, "", offer));  // baresip may still be starting
        answer = sip.Wait("200", milliseconds(500));
    }
    ASSERT_FALSE(answer.empty()) << "baresip did not answer";
    std::smatch match;
    // The match refers to positions inside answer, so answer must stay unchanged and each value is
    // copied out before the next search.
    ASSERT_TRUE(std::regex_search(answer, match, std::regex("\r\nTo:[^\r]*;tag=([^;\r ]+)")));
    const std::string toTag = match[1];
    // The answer's SDP says where baresip expects our audio: the port from the m= line and the
    // address from the c= line.
    ASSERT_TRUE(std::regex_search(answer, match, std::regex("m=audio ([0-9]+) RTP/AVP")));
    const auto peerPort = static_cast<unsigned short>(std::stoi(match[1]));
    ASSERT_TRUE(std::regex_search(answer, match, std::regex("c=IN IP4 ([0-9.]+)")));
    const std::string peerAddress = match[1];
    // An ACK carries the number of the INVITE it confirms. Without it the far end would keep
    // repeating its 200.
    sip.Send(sip.Request("ACK", 1, toTag, ""));

    ASSERT_EQ(engine.Start(channel, NSKENG_PT_PCMU, peerAddress.c_str(), peerPort), NSKENG_OK);
    std::this_thread::sleep_for(milliseconds(2500));
    // The counters are read while the channel is still running, before Stop.
    ChannelStats stats;
    ASSERT_EQ(engine.GetStats(channel, &stats), NSKENG_OK);
    ASSERT_EQ(engine.Stop(channel), NSKENG_OK);
    // A new request in the dialog takes the next number. The reply is not checked, because baresip
    // is ended next in either case.
    sip.Send(sip.Request("BYE", 2, toTag, ""));
    sip.Wait("200", milliseconds(1000));
    kill(baresip, SIGTERM);
    // Gives baresip up to 3 seconds to exit. It is reaped before its recording is read, so it is
    // no longer writing to it.
    for (int i = 0; i < 30 && waitpid(baresip, nullptr, WNOHANG) != baresip; ++i)
        std::this_thread::sleep_for(milliseconds(100));
    // 0 means that it is still running. If the loop has already reaped it, waitpid returns -1 and
    // no signal goes to a pid that is no longer ours.
    if (waitpid(baresip, nullptr, WNOHANG) == 0) {
        kill(baresip, SIGKILL);
        waitpid(baresip, nullptr, 0);
    }

    // At 20 ms a packet, 2.5 seconds bring about 125 packets; 50 leaves room for a slow start.
    EXPECT_GT(stats.packetsReceived, 50u) << "dropped " << stats.packetsDropped << "\n" << answer;
    if (stats.packetsReceived == 0) {
        std::ifstream log(dir.File("baresip.log"));
        std::cerr << log.rdbuf();
    }
    const auto heard = ReadWavSamples(dir.File("heard.wav"));
    EXPECT_GT(ToneShare(heard, 600), 0.5) << "baresip's tone reaches our engine";
    // The sndfile module writes what baresip decoded into snd_path, which is home. If no such file
    // exists, the size check below fails.
    const auto peerHeard = ReadWavSamples(FindFile(home, "-dec.wav"));
    // 8000 samples are one second of audio.
    EXPECT_GT(peerHeard.size(), 8000u);
    EXPECT_GT(ToneShare(peerHeard, 1000), 0.5) << "our tone reaches baresip";
}

}  // namespace
}  // namespace kuv::media
