/*
 * Drives sipp as a child process and turns its message log into facts a test can assert on. A
 * SippPeer starts sipp on construction and stops it on destruction; in between, Requests() and
 * Log() read the files afresh at each call, so a test can poll them while traffic arrives.
 * MessageTexts() takes the requests so gathered and counts their decoded texts. RegistrarBinds()
 * stands apart: it runs a sipp of its own to its end and judges the registrar's answer from that
 * run's log.
 */
#include "sipp_peer.h"

#include <filesystem>
#include <set>
#include <sstream>

#include "coop/kuv_coop.h"

namespace kuv_e2e {
namespace {

constexpr const char* kSipp = "/usr/bin/sipp";
// sipp's log puts this line before every message it took or sent.
constexpr const char* kSeparator = "-----------------------------------------------";

// Carriage returns count as blanks because SIP lines end in CR LF and the callers split at LF
// alone. Text that is all blanks gives an empty string.
std::string Trim(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r");
    const auto last = text.find_last_not_of(" \t\r");
    return first == std::string::npos ? "" : text.substr(first, last - first + 1);
}

// The value of a line "name...=value" of the text, empty when there is none.
std::string LineValue(const std::string& text, const std::string& start) {
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind(start, 0) == 0) return Trim(line.substr(start.size()));
    }
    return {};
}

}  // namespace

std::string Base64Decoded(const std::string& base64) {
    // The length goes in as the buffer's size and comes back as the count of bytes decoded, hence
    // the resize below.
    int length = KuvCoopBase64DecodeGetRequiredLength(static_cast<int>(base64.size()));
    std::string out(static_cast<std::size_t>(length), '\0');
    if (!KuvCoopBase64Decode(base64.c_str(), static_cast<int>(base64.size()),
                             reinterpret_cast<BYTE*>(out.data()), &length)) {
        return {};
    }
    out.resize(static_cast<std::size_t>(length));
    return out;
}

// The port is part of both file names, so peers sharing a folder need different ports to keep
// their logs apart.
SippPeer::SippPeer(const std::string& folder, const std::string& scenario, const std::string& ip,
                   unsigned short port, unsigned short controlPort,
                   const std::vector<std::string>& more)
    : log_(folder + "/sipp-" + std::to_string(port) + "-messages.log"),
      output_(folder + "/sipp-" + std::to_string(port) + ".out") {
    std::vector<std::string> argv{kSipp,
                                  "-sf",
                                  scenario,
                                  "-i",
                                  ip,
                                  "-p",
                                  std::to_string(port),
                                  "-ci",
                                  "127.0.0.3",
                                  "-cp",
                                  std::to_string(controlPort),
                                  "-nostdin",
                                  "-nd",
                                  "-trace_msg",
                                  "-message_file",
                                  log_};
    argv.insert(argv.end(), more.begin(), more.end());
    process_ = std::make_unique<kuv_test::PeerProcess>(argv, output_);
    // A process that started may still fail to bind, so ok() also needs the UDP port to be open
    // within five seconds.
    ok_ = process_->started() && kuv_test::WaitForUdp(ip, port, std::chrono::seconds(5));
}

SippPeer::~SippPeer() {
    process_->Stop();
}

// Cuts the log at the separators, keeps the received entries and drops those whose branch was seen
// before. The last entry has no separator after it: end is then npos, which also ends the loop.
std::vector<ReceivedRequest> SippPeer::Requests(const std::string& method) const {
    const std::string log = kuv_test::ReadFile(log_);
    std::vector<ReceivedRequest> requests;
    std::set<std::string> branches;
    std::size_t at = 0;
    while ((at = log.find(kSeparator, at)) != std::string::npos) {
        std::size_t end = log.find(kSeparator, at + 1);
        const std::string entry =
            log.substr(at, end == std::string::npos ? std::string::npos : end - at);
        at = end;
        if (entry.find("message received") == std::string::npos) continue;
        // The line break and " sip:" tie the match to a request line; a header such as "CSeq: 1
        // MESSAGE" does not match.
        const std::size_t line = entry.find("\n" + method + " sip:");
        if (line == std::string::npos) continue;
        ReceivedRequest request;
        request.text = entry.substr(line + 1);
        request.requestLine = Trim(request.text.substr(0, request.text.find('\n')));
        const std::string via = LineValue(request.text, "Via:");
        const std::size_t branch = via.find("branch=");
        request.branch = branch == std::string::npos ? via : via.substr(branch + 7);
        request.branch = request.branch.substr(0, request.branch.find(';'));
        // A retransmission repeats its branch, so the insert fails and the copy is left out.
        if (branches.insert(request.branch).second) requests.push_back(std::move(request));
    }
    return requests;
}

std::string SippPeer::Log(std::size_t limit) const {
    const std::string text = kuv_test::ReadFile(output_) + "\n" + kuv_test::ReadFile(log_);
    // Keeps the tail, where the latest messages stand.
    return text.size() > limit ? text.substr(text.size() - limit) : text;
}

std::map<std::string, int> MessageTexts(const std::vector<ReceivedRequest>& requests) {
    std::map<std::string, int> texts;
    for (const ReceivedRequest& request : requests) {
        // A request with no "message=" line, or with one that does not decode, is counted under
        // the empty text.
        ++texts[Base64Decoded(LineValue(request.text, "message="))];
    }
    return texts;
}

std::unique_ptr<SippPeer> StartEchoService(const std::string& folder, unsigned short port,
                                           unsigned short mediaPort, unsigned short controlPort) {
    // Returned whether or not sipp came up; the caller has to ask ok().
    return std::make_unique<SippPeer>(
        folder, KUV_ECHO_SCENARIO, kEchoHost, port, controlPort,
        std::vector<std::string>{"-mi", kEchoHost, "-mp", std::to_string(mediaPort), "-rtp_echo"});
}

std::string EchoUri(unsigned short port) {
    return std::string("sip:600@") + kEchoHost + ":" + std::to_string(port);
}

std::unique_ptr<SippPeer> StartMessageRecipient(const std::string& folder, const std::string& ip,
                                                unsigned short port, unsigned short controlPort) {
    return std::make_unique<SippPeer>(folder, KUV_MESSAGE_SCENARIO, ip, port, controlPort);
}

bool RegistrarBinds(const std::string& folder, const std::string& user,
                    const std::string& password) {
    const std::string file = folder + "/binding-query.log";
    // An answer left by an earlier query would otherwise be read as this one's if sipp wrote
    // nothing.
    std::filesystem::remove(file);
    kuv_test::PeerProcess sipp({kSipp,
                                "127.0.0.2:5060",
                                "-sf",
                                KUV_BINDING_QUERY_SCENARIO,
                                "-s",
                                user,
                                "-au",
                                user,
                                "-ap",
                                password,
                                "-i",
                                "127.0.0.3",
                                "-p",
                                "5091",
                                "-ci",
                                "127.0.0.3",
                                "-cp",
                                "8891",
                                "-m",
                                "1",
                                "-timeout",
                                "10s",
                                "-timeout_error",
                                "-nostdin",
                                "-trace_msg",
                                "-message_file",
                                file},
                               folder + "/binding-query.out");
    // Longer than sipp's own limit of 10 s, so sipp normally gives up first. The exit status is
    // not looked at: a query that fails also reads as "no binding", so a false result alone does
    // not prove that the user is unregistered.
    sipp.Wait(std::chrono::seconds(15));
    const std::string text = kuv_test::ReadFile(file);
    const std::size_t ok = text.rfind("SIP/2.0 200");
    // Only a Contact after the last 200 counts, since that answer lists the bindings the registrar
    // holds; a 200 without one means none.
    return ok != std::string::npos && text.find("\nContact:", ok) != std::string::npos;
}

}  // namespace kuv_e2e
