/*
 * Hands one text or voice announcement to a SIP recipient by running sipp as a child process
 * against the proxy named in the options. The two Deliver functions refuse values that their
 * scenario could not carry, then give RunScenario the scenario file and the keys that belong to
 * it. RunScenario checks both URIs, waits for its turn, runs sipp to its end and turns the exit
 * status into the returned text. An empty text means success all the way up; anything else is the
 * reason of the failure.
 */
#include "sip_delivery.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <mutex>
#include <vector>

#include "testing/peer_process.h"

namespace kuv_test {
namespace {

// Tests the alphabet alone, not the length or the place of '=', so an empty text passes and a line
// break fails. The cast matters: isalnum is undefined for a negative char.
bool IsBase64(const std::string& text) {
    return std::all_of(text.begin(), text.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '/' || c == '=';
    });
}

// A SIP URI that can stand in the request line and in angle brackets.
bool IsPlainSipUri(const std::string& uri) {
    // rfind with position 0 matches only at the start, so "sips:" is refused. Bytes above 0x7e
    // fail one of the two range tests whether char is signed or not.
    return uri.rfind("sip:", 0) == 0 && std::all_of(uri.begin(), uri.end(), [](char c) {
               return c > 0x20 && c < 0x7f && c != '<' && c != '>' && c != '"';
           });
}

std::string QuotableName(std::string name) {
    // Drops the characters instead of escaping them, so a name may come out shorter or empty.
    std::erase_if(name, [](char c) { return c == '"' || c == '\\' || c < 0x20; });
    return name;
}

}  // namespace

namespace {

// Runs the scenario once from the service's sender through the proxy, with
// the sender's keys and the scenario's own.
std::string RunScenario(const SoapServiceOptions& options, const char* scenario,
                        const SoapUser& sender, const std::string& targetUri,
                        const std::vector<std::pair<std::string, std::string>>& keys) {
    // Both URIs are checked before the lock, so a bad one is reported without waiting for a
    // running delivery.
    if (!IsPlainSipUri(targetUri)) return "unusable target URI";
    if (!IsPlainSipUri(sender.sipUri)) return "unusable sender URI";
    // Being static, it also serializes deliveries of different service objects in this process. It
    // is held until sipp has ended.
    static std::mutex oneAtATime;  // sipp binds the one port of the service's sender
    std::lock_guard guard(oneAtATime);
    // Declared before sipp and so destroyed after it: the directory has to outlast the process
    // that logs into it.
    TempDir dir;
    const std::string host = options.sipHost.empty() ? options.host : options.sipHost;
    std::vector<std::string> arguments{"/usr/bin/sipp",
                                       options.sipProxy,
                                       "-sf",
                                       std::string(SOAP_SERVICE_SCENARIOS "/") + scenario,
                                       "-i",
                                       host,
                                       "-p",
                                       std::to_string(options.sipPort),
                                       "-m",
                                       "1",
                                       "-timeout",
                                       "8s",
                                       "-timeout_error",
                                       "-nostdin",
                                       "-nd",
                                       "-key",
                                       "section",
                                       "[KUV]",
                                       "-key",
                                       "from_uri",
                                       sender.sipUri,
                                       "-key",
                                       "from_name",
                                       QuotableName(sender.name),
                                       "-key",
                                       "to_uri",
                                       targetUri};
    // Each scenario key becomes three separate arguments, so a value with spaces needs no quoting.
    for (const auto& [key, value] : keys) {
        arguments.insert(arguments.end(), {"-key", key, value});
    }
    PeerProcess sipp(arguments, dir.path() + "/sipp.log");
    if (!sipp.started()) return "sipp did not start";
    // Longer than sipp's own 8 s, so that sipp normally gives up by itself and leaves its status
    // and log for the message below.
    const int status = sipp.Wait(std::chrono::seconds(12));
    if (status == 0) return {};
    return "sipp ended with " + std::to_string(status) + ": " + ReadFile(dir.path() + "/sipp.log");
}

// A value that stays on its line of the command text.
bool IsOneLine(const std::string& text) {
    return std::none_of(text.begin(), text.end(), [](char c) { return c == '\r' || c == '\n'; });
}

}  // namespace

std::string DeliverTextMessage(const SoapServiceOptions& options, const TextDelivery& delivery) {
    if (!IsBase64(delivery.base64Text)) return "the text is not Base64";
    return RunScenario(options, "uac_text_message.xml", delivery.sender, delivery.targetUri,
                       {{"message", delivery.base64Text}});
}

std::string DeliverVoiceMessage(const SoapServiceOptions& options, const VoiceDelivery& delivery) {
    // A name with a line break is refused here, although QuotableName would silently drop the
    // break.
    if (!IsOneLine(delivery.sender.name) || !IsOneLine(delivery.file) ||
        !IsOneLine(delivery.time)) {
        return "a value breaks its line";
    }
    return RunScenario(options, "uac_voice_message.xml", delivery.sender, delivery.targetUri,
                       {{"voice_file", delivery.file},
                        {"voice_name", QuotableName(delivery.sender.name)},
                        {"voice_time", delivery.time}});
}

}  // namespace kuv_test
