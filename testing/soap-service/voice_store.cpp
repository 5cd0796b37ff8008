/*
 * Decodes uploads, compresses them and lists the stored ones as a web page. The public functions
 * do not call each other and keep no state: DecodeBase64 turns request text into bytes,
 * EncodeVoice passes a WAV through the codec, and MultiPage builds links from finished StoredVoice
 * entries. Errors are returned to the caller as false or as an empty result with a reason.
 */
#include "voice_store.h"

#include <array>

#include "testing/peer_process.h"
#include "testing/subprocess.h"
#include "voice-codec/ymel2.h"

namespace kuv_test {
namespace {

// The "=" gives -1 like any foreign character, so the caller has to deal with padding first.
int Base64Value(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

// Blanks as "%20", as command URLs carry them.
std::string UrlBlanks(const std::string& text) {
    std::string out;
    for (char c : text) out += c == ' ' ? std::string("%20") : std::string(1, c);
    return out;
}

std::string HtmlEscaped(const std::string& text) {
    std::string out;
    for (char c : text) {
        // Each character is looked at once, so the "&" of an inserted entity is not escaped again.
        if (c == '&') {
            out += "&amp;";
        } else if (c == '<') {
            out += "&lt;";
        } else if (c == '>') {
            out += "&gt;";
        } else if (c == '"') {
            out += "&quot;";
        } else {
            out += c;
        }
    }
    return out;
}

}  // namespace

// An empty text is valid and gives no bytes. After a false result, bytes may hold the groups
// decoded before the error.
bool DecodeBase64(const std::string& text, std::string& bytes) {
    bytes.clear();
    if (text.size() % 4 != 0) return false;
    for (std::size_t i = 0; i < text.size(); i += 4) {
        std::array<int, 4> v{};
        int padding = 0;
        for (int k = 0; k < 4; ++k) {
            const char c = text[i + static_cast<std::size_t>(k)];
            const bool last = i + 4 == text.size();
            // Padding counts just as the third or fourth character of the last group; elsewhere
            // "=" is refused as a foreign character.
            if (c == '=' && last && k >= 2) {
                ++padding;
                v[static_cast<std::size_t>(k)] = 0;
                continue;
            }
            // Nothing may follow a "=" but another one, so "aG=k" is refused.
            if (padding > 0) return false;
            v[static_cast<std::size_t>(k)] = Base64Value(c);
            if (v[static_cast<std::size_t>(k)] < 0) return false;
        }
        // For "aGk=" the values 26, 6, 36 and 0 give 0x686900. One "=" drops the last byte and
        // leaves "hi".
        const unsigned triple = (static_cast<unsigned>(v[0]) << 18) |
                                (static_cast<unsigned>(v[1]) << 12) |
                                (static_cast<unsigned>(v[2]) << 6) | static_cast<unsigned>(v[3]);
        bytes += static_cast<char>((triple >> 16) & 0xff);
        if (padding < 2) bytes += static_cast<char>((triple >> 8) & 0xff);
        if (padding < 1) bytes += static_cast<char>(triple & 0xff);
    }
    return true;
}

std::string EncodeVoice(const std::string& wav, std::string& failed) {
    // The codec works from file to file, so both lie in a temporary folder that exists until the
    // result has been read.
    TempDir dir;
    const std::string source = dir.path() + "/upload.wav";
    const std::string encoded = dir.path() + "/upload.kvm";
    WriteFile(source, wav);
    if (yMel2EncodeFileToFile(source.c_str(), encoded.c_str()) == 0) {
        failed = "the codec refused the upload";
        return {};
    }
    return ReadFile(encoded);
}

std::string MultiPage(const std::vector<StoredVoice>& voices) {
    std::string page =
        "<html><head><title>Voice messages</title></head><body><h1>Voice messages</h1><ul>";
    for (const StoredVoice& voice : voices) {
        const std::string link = "kuv://kuv.cmd/?cmd=PlayVoice?file=" + voice.file +
                                 "?name=" + UrlBlanks(voice.senderName) +
                                 "?time=" + UrlBlanks(voice.time);
        // The link is escaped as a whole after it is put together: a name "A&B C" is first
        // "A&B%20C" and then "A&amp;B%20C" in the page.
        page += "<li><a id=\"" + HtmlEscaped(voice.file) + "\" href=\"" + HtmlEscaped(link) +
                "\">" + HtmlEscaped(voice.senderName + " " + voice.time) + "</a></li>";
    }
    page += "</ul></body></html>";
    return page;
}

}  // namespace kuv_test
