#include "sip_delivery.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <mutex>
#include <vector>

#include "testing/peer_process.h"

namespace kuv_test {
namespace {

bool IsBase64(const std::string& text) {
    return std::all_of(text.begin(), text.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '/' || c == '=';
    });
}

// A SIP URI that can stand in the request line and in angle brackets.
bool IsPlainSipUri(const std::string& uri) {
    return uri.rfind("sip:", 0) == 0 && std::all_of(uri.begin(), uri.end(), [](char c) {
               return c > 0x20 && c < 0x7f && c != '<' && c != '>' && c != '"';
           });
}

std::string QuotableName(std::string name) {
    std::erase_if(name, [](char c) { return c == '"' || c == '\\' || c < 0x20; });
    return name;
}

}  // namespace

std::string DeliverTextMessage(const SoapServiceOptions& options, const TextDelivery& delivery) {
    if (!IsBase64(delivery.base64Text)) return "the text is not Base64";
    if (!IsPlainSipUri(delivery.targetUri)) return "unusable target URI";
    if (!IsPlainSipUri(delivery.sender.sipUri)) return "unusable sender URI";
    static std::mutex oneAtATime;  // sipp binds the one port of the service's sender
    std::lock_guard guard(oneAtATime);
    TempDir dir;
    const std::string host = options.sipHost.empty() ? options.host : options.sipHost;
    PeerProcess sipp({"/usr/bin/sipp",
                      options.sipProxy,
                      "-sf",
                      SOAP_SERVICE_SCENARIOS "/uac_text_message.xml",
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
                      delivery.sender.sipUri,
                      "-key",
                      "from_name",
                      QuotableName(delivery.sender.name),
                      "-key",
                      "to_uri",
                      delivery.targetUri,
                      "-key",
                      "message",
                      delivery.base64Text},
                     dir.path() + "/sipp.log");
    if (!sipp.started()) return "sipp did not start";
    const int status = sipp.Wait(std::chrono::seconds(12));
    if (status == 0) return {};
    return "sipp ended with " + std::to_string(status) + ": " + ReadFile(dir.path() + "/sipp.log");
}

}  // namespace kuv_test
