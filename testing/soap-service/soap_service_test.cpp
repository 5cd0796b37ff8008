// The test service's checks of a request, table driven over one sound request
// and its faulty variants; and the service as a program scripted through its
// standard input inside a private network namespace.
#include "testing/soap_service.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "inet/wininet.h"
#include "private_network.h"
#include "testing/peer_process.h"
#include "testing/soap_service_control.h"
#include "testing/subprocess.h"

namespace {

using kuv_test::SoapRequest;
using kuv_test::SoapServiceOptions;

// The operations below spell this URI out in their xmlns, so a change here has to be made there
// too.
constexpr const char* kNamespace = "http://server/XmlWebServices/";
// The table of faulty requests replaces parts of this text literally, so its spelling and spacing
// must match those cases.
constexpr const char* kDeclarations =
    "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
    "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" "
    "xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"";
// Written without any blank between the elements, because such a blank is itself one of the faults
// tested below. The message is the Base64 form of "hi".
constexpr const char* kSendIm =
    "<SendIM xmlns=\"http://server/XmlWebServices/\"><strUserID>u</strUserID>"
    "<strPasswd>p</strPasswd><strTargetSipUri>sip:b@x</strTargetSipUri>"
    "<strMessage>aGk=</strMessage></SendIM>";

// The declarations are a parameter, while the prefix "soap" is fixed here and therefore has to be
// declared in them.
std::string Envelope(const std::string& declarations, const std::string& operation) {
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?><soap:Envelope " + declarations +
           "><soap:Body>" + operation + "</soap:Body></soap:Envelope>";
}

// Sends one SOAP request to the service on the peer host; the answer's body.
std::string PostSoap(const std::string& path, const std::string& operation,
                     const std::string& body) {
    // The three handles are opened one from the other and closed in reverse order at the end,
    // whether or not the send succeeded. An empty result can mean a failed send as well as an
    // answer without a body, so callers look for the expected text in it.
    HINTERNET internet = InternetOpenA("agent", INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0);
    HINTERNET connection = InternetConnectA(internet, kuv_e2e::kPeerHost, 80, nullptr, nullptr,
                                            INTERNET_SERVICE_HTTP, 0, 1);
    HINTERNET request =
        HttpOpenRequestA(connection, "POST", path.c_str(), nullptr, nullptr, nullptr, 0, 1);
    // The quotes belong to the header's value; a SOAPAction without them is one of the faults in
    // the table below.
    const std::string action = "SOAPAction: \"" + std::string(kNamespace) + operation + "\"";
    // A length of -1 lets the function measure the zero-terminated header itself.
    HttpAddRequestHeadersA(request, action.c_str(), static_cast<DWORD>(-1), HTTP_ADDREQ_FLAG_ADD);
    const char* type = "Content-Type: text/xml; charset=utf-8";
    std::string answer;
    // The body goes out with its explicit size, so it is not cut at a zero byte.
    if (HttpSendRequestA(request, type, static_cast<DWORD>(std::strlen(type)),
                         const_cast<char*>(body.data()), static_cast<DWORD>(body.size()))) {
        char block[4096];
        DWORD got = 0;
        // A successful read of 0 bytes marks the end of the answer. A block may come back partly
        // filled, hence the append of just the bytes received.
        while (InternetReadFile(request, block, sizeof block, &got) && got > 0) {
            answer.append(block, got);
        }
    }
    InternetCloseHandle(request);
    InternetCloseHandle(connection);
    InternetCloseHandle(internet);
    return answer;
}

// Builds the request by hand, without a network. The operation, the fields and the problems are
// not set here, since CheckSoapRequest works them out. Callers take a new one for each case, so no
// change leaks into the next.
SoapRequest SoundRequest() {
    SoapRequest request;
    request.method = "POST";
    request.path = "/Text";
    request.soapAction = "\"http://server/XmlWebServices/SendIM\"";
    request.contentType = "text/xml; charset=utf-8";
    request.body = Envelope(kDeclarations, kSendIm);
    return request;
}

// Changes the first occurrence alone and returns the text unchanged when there is none. The table
// test guards against that second outcome with its own assertion.
std::string Replaced(std::string text, const std::string& from, const std::string& to) {
    const std::size_t at = text.find(from);
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

TEST(SoapServiceChecks, ASoundRequestPassesAndEachFaultIsFound) {
    SoapServiceOptions options;
    options.namespaceUri = kNamespace;
    // The check writes its findings into the request it is given. A sound one must come out
    // without problems, otherwise the faulty variants below would prove nothing.
    SoapRequest sound = SoundRequest();
    kuv_test::CheckSoapRequest(options, sound);
    for (const std::string& problem : sound.problems) ADD_FAILURE() << problem;
    EXPECT_EQ(sound.operation, "SendIM");
    EXPECT_EQ(sound.Field("strTargetSipUri"), "sip:b@x");

    const std::string body = SoundRequest().body;
    const struct {
        const char* what;
        // A plain function pointer is enough, because the lambdas in the table capture nothing and
        // work on the request passed in.
        void (*change)(SoapRequest&);
    } cases[] = {
        {"a zero byte after the envelope", [](SoapRequest& r) { r.body.push_back('\0'); }},
        {"blank between elements",
         [](SoapRequest& r) { r.body = Replaced(r.body, "<soap:Body>", "<soap:Body> "); }},
        {"operation outside the namespace",
         [](SoapRequest& r) { r.body = Replaced(r.body, "server/XmlWebServices", "other/ns"); }},
        {"no xsd declaration",
         [](SoapRequest& r) {
             // The declaration is removed although no element uses the prefix, so the XML stays
             // well formed and the missing declaration is the one difference.
             r.body = Replaced(r.body, "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\"", "");
         }},
        {"SOAP 1.2 envelope",
         [](SoapRequest& r) {
             // Just the URI behind the prefix changes; the element names look the same as before.
             r.body = Replaced(r.body, "http://schemas.xmlsoap.org/soap/envelope/",
                               "http://www.w3.org/2003/05/soap-envelope");
         }},
        {"fields out of order",
         [](SoapRequest& r) {
             // Both fields keep their values and swap places, so nothing but their order can be
             // the cause of a problem.
             r.body = Replaced(r.body, "<strUserID>u</strUserID><strPasswd>p</strPasswd>",
                               "<strPasswd>p</strPasswd><strUserID>u</strUserID>");
         }},
        {"not XML", [](SoapRequest& r) { r.body.resize(r.body.size() / 2); }},
        {"SOAPAction without quotes",
         [](SoapRequest& r) { r.soapAction = "http://server/XmlWebServices/SendIM"; }},
        {"operation on another path", [](SoapRequest& r) { r.path = "/Regist"; }},
        {"another Content-Type", [](SoapRequest& r) { r.contentType = "text/xml"; }},
        {"no XML declaration",
         [](SoapRequest& r) {
             // The rest of the body stays valid XML, as the declaration is optional there; the
             // service's check is stricter.
             r.body = Replaced(r.body, "<?xml version=\"1.0\" encoding=\"utf-8\"?>", "");
         }},
    };
    for (const auto& c : cases) {
        SoapRequest request = SoundRequest();
        c.change(request);
        // Makes sure that the change took effect. If a constant above were reworded, a replacement
        // might match nothing and the case would test the sound request. A new case that alters
        // another member than these four has to add it to both sums.
        ASSERT_NE(request.body + request.soapAction + request.path + request.contentType,
                  body + sound.soapAction + sound.path + sound.contentType)
            << c.what;
        kuv_test::CheckSoapRequest(options, request);
        // Asks for some problem, not for a particular one, so the wording of the messages is free
        // to change.
        EXPECT_FALSE(request.problems.empty()) << c.what;
    }
}

TEST(SoapServiceChecks, CommandTextsSurviveTheLineEscapes) {
    // The last text holds a zero byte and needs its length given, since the plain literal would
    // end at the "z".
    const std::string texts[] = {"[KUV]\r\ncmd=info\r\n", "a\\b\tc", std::string("z\0z", 3)};
    for (const std::string& text : texts) {
        EXPECT_EQ(kuv_test::UnescapeLine(kuv_test::EscapeLine(text)), text);
        // The reason for the escapes: one text must stay one line of the protocol.
        EXPECT_EQ(kuv_test::EscapeLine(text).find('\n'), std::string::npos);
    }
}

TEST(SoapServiceProgram, AnswersAsScriptedAndReportsWhatArrived) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root for a network namespace";
    ::unsetenv("http_proxy");
    // This has to come before the program starts, because a child process inherits the network
    // namespace of its parent.
    const std::string failed = kuv_e2e::EnterPrivateNetwork();
    ASSERT_TRUE(failed.empty()) << failed;
    // The lifetime ends the program by itself after 30 seconds if the test stops before it can
    // send "quit".
    auto program = kuv_test::Subprocess::Start(
        kuv_test::ProgramFolder() + "/kuv_soap_service",
        {"--host", kuv_e2e::kPeerHost, "--namespace", kNamespace, "--lifetime", "30"});
    ASSERT_NE(program, nullptr);
    // The line appears after the service has started, so a request sent from here on finds it
    // listening.
    ASSERT_TRUE(program->WaitForLine("ready", 10000));
    // The doubled backslashes send a backslash and a letter through the pipe, and the program
    // turns them back into line breaks. The "&" travels as it is and has to come back as "&amp;"
    // in the XML answer.
    ASSERT_TRUE(
        program->WriteLine("script /Regist 0 result [KUV]\\r\\ncmd=info\\r\\nname=A&B\\r\\n"));
    EXPECT_EQ(program->ReadLine(5000).value_or("-"), "ok");
    // An unknown kind of answer is refused before it reaches the service, so the answer scripted
    // above remains in force for the same path.
    ASSERT_TRUE(program->WriteLine("script /Regist 0 sideways"));
    // A search limited to position 0 gives 0 exactly when the line begins with "error".
    EXPECT_EQ(program->ReadLine(5000).value_or("-").rfind("error", 0), 0u);

    const std::string body =
        Envelope(kDeclarations,
                 "<GetKuvUserData xmlns=\"http://server/XmlWebServices/\">"
                 "<strUserID>u</strUserID><strPasswd>p</strPasswd></GetKuvUserData>");
    EXPECT_NE(PostSoap("/Regist", "GetKuvUserData", body)
                  .find("<GetKuvUserDataResult>[KUV]\r\ncmd=info\r\nname=A&amp;B\r\n"
                        "</GetKuvUserDataResult>"),
              std::string::npos);

    ASSERT_TRUE(program->WriteLine("requests"));
    std::vector<std::string> lines;
    // The list has no count in front, so it is read up to its "end" line. The loop also stops when
    // no further line arrives, and the checks below then see what is missing.
    while (auto line = program->ReadLine(5000)) {
        if (*line == "end") break;
        lines.push_back(*line);
    }
    ASSERT_GE(lines.size(), 5u);
    // The block is read by position: request, query, action, then the fields in the order they had
    // in the body.
    EXPECT_EQ(lines[0], "request POST /Regist GetKuvUserData");
    EXPECT_EQ(lines[2], "action \"http://server/XmlWebServices/GetKuvUserData\"");
    EXPECT_EQ(lines[3], "field strUserID u");
    EXPECT_EQ(lines[4], "field strPasswd p");
    // Problems and a delivery would be listed between the fields and the body. Finding the body
    // right after the second field therefore also shows that the request had no problem. The body
    // contains nothing that the escapes change, so it compares directly.
    EXPECT_EQ(lines[5], "body " + body);
    EXPECT_EQ(lines[6], "done");
    ASSERT_TRUE(program->WriteLine("quit"));
    const auto status = program->Wait(10000);
    ASSERT_TRUE(status.has_value());
    // The status has the form waitpid gives, so a normal exit is checked before its code is.
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0);
}

// Kamailio on our host relaying to a recipient there, and the service on the
// peer host delivering through it.
class SoapServiceDelivery : public ::testing::Test {
protected:
    // The order follows the path of a message backwards: the proxy and the recipient must be
    // listening before the service that sends to them starts. A skip in here also skips the test
    // body.
    void SetUp() override {
        if (::geteuid() != 0) GTEST_SKIP() << "needs root for a network namespace";
        for (const char* program : {"/usr/sbin/kamailio", "/usr/bin/sipp"}) {
            if (::access(program, X_OK) != 0) GTEST_SKIP() << program << " is not installed";
        }
        ::unsetenv("http_proxy");
        const std::string failed = kuv_e2e::EnterPrivateNetwork();
        ASSERT_TRUE(failed.empty()) << failed;
        // Kamailio on our host relays a MESSAGE for another host:port there.
        kamailio_ = std::make_unique<kuv_test::PeerProcess>(
            std::vector<std::string>{
                "/usr/sbin/kamailio", "-DD", "-E", "-f", SOAP_SERVICE_PROXY_CONFIG, "-l",
                std::string("udp:") + kuv_e2e::kOurHost + ":5060", "-Y", dir_.path(), "-P",
                dir_.path() + "/kamailio.pid", "-m", "16", "-M", "4", "-w", dir_.path()},
            dir_.path() + "/kamailio.log");
        // UDP has no connection that could fail visibly, so a message sent too early would just be
        // lost. The proxy's log is shown as the likely place of the reason.
        ASSERT_TRUE(kuv_test::WaitForUdp(kuv_e2e::kOurHost, 5060, std::chrono::seconds(5)))
            << kuv_test::ReadFile(dir_.path() + "/kamailio.log");
        // The recipient: one MESSAGE answered 200, logged.
        recipient_ = std::make_unique<kuv_test::PeerProcess>(
            std::vector<std::string>{"/usr/bin/sipp", "-sf",
                                     SOAP_SERVICE_SCENARIOS "/uas_text_message.xml", "-i",
                                     kuv_e2e::kOurHost, "-p", "5070", "-m", "1", "-timeout", "15s",
                                     "-nostdin", "-nd", "-trace_msg", "-message_file", Messages()},
            dir_.path() + "/recipient.out");
        // The recipient ends after one message, so a test in this fixture can have one delivery.
        ASSERT_TRUE(kuv_test::WaitForUdp(kuv_e2e::kOurHost, 5070, std::chrono::seconds(5)));

        SoapServiceOptions options;
        options.host = kuv_e2e::kPeerHost;
        options.namespaceUri = kNamespace;
        options.lifetime = std::chrono::seconds(40);
        // Points to the proxy's port 5060, not to the recipient's 5070, so that a delivery has to
        // be relayed.
        options.sipProxy = std::string(kuv_e2e::kOurHost) + ":5060";
        // The key is the strUserID the requests carry. The URI and the name behind it reappear in
        // the From header of the delivered message.
        options.users["alice"] = {"sip:alice@10.99.0.2", "Alice A"};
        service_ = std::make_unique<kuv_test::SoapService>(options);
        ASSERT_EQ(service_->Start(), "");
    }
    // Runs after a skipped or failed SetUp too, when some of the pointers are still null. The
    // service goes first, since it sends through the proxy.
    void TearDown() override {
        service_.reset();
        if (kamailio_) kamailio_->Stop();
    }

    std::string Messages() const { return dir_.path() + "/recipient.log"; }
    // The port leads past the proxy to the recipient, which listens at 5070 on the same host.
    static std::string Target() { return "sip:bob@" + std::string(kuv_e2e::kOurHost) + ":5070"; }

    // Declared first and so destroyed last: the processes below have their logs in this folder and
    // must be gone before it is removed.
    kuv_test::TempDir dir_;
    std::unique_ptr<kuv_test::PeerProcess> kamailio_;
    std::unique_ptr<kuv_test::PeerProcess> recipient_;
    std::unique_ptr<kuv_test::SoapService> service_;
};

TEST_F(SoapServiceDelivery, SendImReachesTheRecipientThroughTheProxyFromTheSender) {
    const std::string target = Target();
    const std::string answer = PostSoap(
        "/Text", "SendIM",
        Envelope(kDeclarations,
                 "<SendIM xmlns=\"http://server/XmlWebServices/\"><strUserID>alice</strUserID>"
                 "<strPasswd>p</strPasswd><strTargetSipUri>" +
                     target + "</strTargetSipUri><strMessage>aGk=</strMessage></SendIM>"));
    EXPECT_NE(answer.find("<SendIMResult>TRUE</SendIMResult>"), std::string::npos) << answer;
    const auto requests = service_->Requests();
    ASSERT_EQ(requests.size(), 1u);
    // The TRUE in the answer is what the client sees; this is the service's own record of the
    // delivery.
    EXPECT_EQ(requests[0].delivery, "sent");
    // The recipient ends with 0 once it has had its message. Waiting for that also means that its
    // log is complete before it is read.
    EXPECT_EQ(recipient_->Wait(std::chrono::seconds(10)), 0);

    const std::string log = kuv_test::ReadFile(Messages());
    EXPECT_NE(log.find("MESSAGE " + target + " SIP/2.0"), std::string::npos) << log;
    EXPECT_NE(log.find("From: \"Alice A\" <sip:alice@10.99.0.2>"), std::string::npos) << log;
    EXPECT_NE(log.find("Content-Type: text/plain"), std::string::npos) << log;
    // The text is passed on in Base64 as it came in, not decoded to "hi".
    EXPECT_NE(log.find("[KUV]\r\ncmd=NewMessage\r\nmessage=aGk=\r\n"), std::string::npos) << log;
    // It passed the proxy: Kamailio's Via stands above the sender's.
    EXPECT_NE(log.find("Via: SIP/2.0/UDP " + std::string(kuv_e2e::kOurHost)), std::string::npos)
        << log;
}

// A GET of the service on the peer host: the status and the body.
std::pair<DWORD, std::string> Get(const std::string& pathAndQuery) {
    // Unlike PostSoap this needs no connection handle, because InternetOpenUrlA takes the whole
    // URL and sends the request at once. When it fails the status stays 0, which no check can
    // mistake for a real answer.
    HINTERNET internet = InternetOpenA("agent", INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0);
    const std::string url = "http://" + std::string(kuv_e2e::kPeerHost) + pathAndQuery;
    HINTERNET request = InternetOpenUrlA(internet, url.c_str(), nullptr, 0, 0, 1);
    DWORD status = 0;
    DWORD length = sizeof status;
    std::string body;
    if (request != nullptr) {
        // The number flag makes the query fill a DWORD instead of a text, and the length has to be
        // the size of that DWORD.
        HttpQueryInfoA(request, HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &status, &length,
                       nullptr);
        char block[4096];
        DWORD got = 0;
        while (InternetReadFile(request, block, sizeof block, &got) && got > 0) {
            body.append(block, got);
        }
        InternetCloseHandle(request);
    }
    InternetCloseHandle(internet);
    return {status, body};
}

TEST_F(SoapServiceDelivery, AVoiceUploadIsKeptEncodedServedListedAndAnnounced) {
    const std::string target = Target();
    auto sendVoice = [&](const std::string& base64) {
        return PostSoap("/Voice", "SendVoice",
                        Envelope(kDeclarations,
                                 "<SendVoice xmlns=\"http://server/XmlWebServices/\">"
                                 "<strUserID>alice</strUserID><strPasswd>p</strPasswd>"
                                 "<strTargetSipUri>" +
                                     target + "</strTargetSipUri><strBase64VoiceData>" + base64 +
                                     "</strBase64VoiceData></SendVoice>"));
    };
    // One second of silence at 11025 Hz, 16-bit mono: a WAV header and zeros.
    std::string wav = std::string("RIFF") + std::string("\x00\x00\x00\x00", 4) + "WAVEfmt " +
                      std::string("\x10\x00\x00\x00\x01\x00\x01\x00", 8) +
                      std::string("\x11\x2b\x00\x00\x22\x56\x00\x00\x02\x00\x10\x00", 12) + "data" +
                      std::string("\x44\xac\x00\x00", 4);
    // The RIFF size counts what follows its own field: 36 more header bytes and 22050 of sound
    // make 22086, or 0x5646. The loop stores it with the low byte first, as 46 56 00 00.
    const std::uint32_t riff = static_cast<std::uint32_t>(36 + 22050);
    for (int i = 0; i < 4; ++i) wav[4 + i] = static_cast<char>((riff >> (8 * i)) & 0xff);
    wav += std::string(22050, '\0');
    // Confirms that the header pieces kept their zero bytes. A piece built without its explicit
    // length would have ended at the first zero.
    ASSERT_EQ(wav.size(), 44u + 22050u);
    std::string base64;
    {
        static const char* kAlphabet =
            "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        // Encodes three bytes into four characters. The 22094 bytes are 7364 full groups and two
        // bytes over, so the last group ends in one "=". The encoder is written out here so that
        // the service's decoder is not tested against itself.
        for (std::size_t i = 0; i < wav.size(); i += 3) {
            unsigned v = static_cast<unsigned char>(wav[i]) << 16;
            if (i + 1 < wav.size()) v |= static_cast<unsigned char>(wav[i + 1]) << 8;
            if (i + 2 < wav.size()) v |= static_cast<unsigned char>(wav[i + 2]);
            base64 += kAlphabet[(v >> 18) & 63];
            base64 += kAlphabet[(v >> 12) & 63];
            // A missing second or third byte is shown by "=", although v holds zeros in its place.
            base64 += i + 1 < wav.size() ? kAlphabet[(v >> 6) & 63] : '=';
            base64 += i + 2 < wav.size() ? kAlphabet[v & 63] : '=';
        }
    }
    const std::string answer = sendVoice(base64);
    EXPECT_NE(answer.find("<SendVoiceResult>TRUE</SendVoiceResult>"), std::string::npos) << answer;
    const auto requests = service_->Requests();
    ASSERT_EQ(requests.size(), 1u);
    for (const std::string& problem : requests[0].problems) ADD_FAILURE() << problem;
    // The first name a new service gives out; the rest of the test counts on it.
    EXPECT_EQ(requests[0].voiceFile, "voice1.kvm");
    EXPECT_EQ(requests[0].delivery, "sent");
    const auto voices = service_->Voices();
    ASSERT_EQ(voices.size(), 1u);
    // The decoded upload must equal the WAV byte for byte, which also proves the encoding above.
    EXPECT_EQ(voices[0].uploaded, wav);
    EXPECT_EQ(voices[0].senderName, "Alice A");
    EXPECT_EQ(voices[0].targetUri, target);

    // The announcement names the stored file, the sender and the time.
    EXPECT_EQ(recipient_->Wait(std::chrono::seconds(10)), 0);
    const std::string log = kuv_test::ReadFile(Messages());
    // The time is taken from the stored voice, as the test cannot know it beforehand.
    EXPECT_NE(log.find("[KUV]\r\ncmd=NewVoice\r\nfile=voice1.kvm\r\nname=Alice A\r\ntime=" +
                       voices[0].time + "\r\n"),
              std::string::npos)
        << log;

    // The media page serves it encoded (not the upload); an unknown name is a 404.
    const auto media =
        Get("/KUVSERVER/KuvGetMedia/Default.aspx?userid=YWxpY2U=&passwd=cA==&file=voice1.kvm");
    // The userid and passwd in the query are the Base64 forms of "alice" and "p".
    EXPECT_EQ(media.first, 200u);
    EXPECT_EQ(media.second, voices[0].encoded);
    // The limit is 22094 / 4 = 5523 bytes, so serving the upload itself would fail here.
    EXPECT_LT(media.second.size(), wav.size() / 4) << "compressed";
    // This is the name a second upload would get, so it is well formed but not yet in use.
    EXPECT_EQ(Get("/KUVSERVER/KuvGetMedia/Default.aspx?file=voice2.kvm").first, 404u);
    // The multi page links it for PlayVoice.
    const auto multi = Get("/KUVSERVER/Multi/Default.aspx");
    EXPECT_EQ(multi.first, 200u);
    // Replaced changes a single blank, so this expects a time with just one, between its two
    // parts.
    EXPECT_NE(multi.second.find("href=\"kuv://kuv.cmd/?cmd=PlayVoice?file=voice1.kvm?name=Alice%20A"
                                "?time=" +
                                Replaced(voices[0].time, " ", "%20") + "\""),
              std::string::npos)
        << multi.second;

    // A text that is no Base64 is not kept.
    sendVoice("not base64!");
    // The count stays at one while the request itself is still recorded, with its problem. The
    // recipient has already ended by now, so a delivery could not be observed here.
    EXPECT_EQ(service_->Voices().size(), 1u);
    EXPECT_FALSE(service_->Requests().back().problems.empty());
}

}  // namespace
