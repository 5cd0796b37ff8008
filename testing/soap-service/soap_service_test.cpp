// The test service's checks of a request, table driven over one sound request
// and its faulty variants; and the service as a program scripted through its
// standard input inside a private network namespace.
#include "testing/soap_service.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "inet/wininet.h"
#include "private_network.h"
#include "testing/soap_service_control.h"
#include "testing/subprocess.h"

namespace {

using kuv_test::SoapRequest;
using kuv_test::SoapServiceOptions;

constexpr const char* kNamespace = "http://server/XmlWebServices/";
constexpr const char* kDeclarations =
    "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
    "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" "
    "xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"";
constexpr const char* kSendIm =
    "<SendIM xmlns=\"http://server/XmlWebServices/\"><strUserID>u</strUserID>"
    "<strPasswd>p</strPasswd><strTargetSipUri>sip:b@x</strTargetSipUri>"
    "<strMessage>aGk=</strMessage></SendIM>";

std::string Envelope(const std::string& declarations, const std::string& operation) {
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?><soap:Envelope " + declarations +
           "><soap:Body>" + operation + "</soap:Body></soap:Envelope>";
}

SoapRequest SoundRequest() {
    SoapRequest request;
    request.method = "POST";
    request.path = "/Text";
    request.soapAction = "\"http://server/XmlWebServices/SendIM\"";
    request.contentType = "text/xml; charset=utf-8";
    request.body = Envelope(kDeclarations, kSendIm);
    return request;
}

std::string Replaced(std::string text, const std::string& from, const std::string& to) {
    const std::size_t at = text.find(from);
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

TEST(SoapServiceChecks, ASoundRequestPassesAndEachFaultIsFound) {
    SoapServiceOptions options;
    options.namespaceUri = kNamespace;
    SoapRequest sound = SoundRequest();
    kuv_test::CheckSoapRequest(options, sound);
    for (const std::string& problem : sound.problems) ADD_FAILURE() << problem;
    EXPECT_EQ(sound.operation, "SendIM");
    EXPECT_EQ(sound.Field("strTargetSipUri"), "sip:b@x");

    const std::string body = SoundRequest().body;
    const struct {
        const char* what;
        void (*change)(SoapRequest&);
    } cases[] = {
        {"a zero byte after the envelope", [](SoapRequest& r) { r.body.push_back('\0'); }},
        {"blank between elements",
         [](SoapRequest& r) { r.body = Replaced(r.body, "<soap:Body>", "<soap:Body> "); }},
        {"operation outside the namespace",
         [](SoapRequest& r) { r.body = Replaced(r.body, "server/XmlWebServices", "other/ns"); }},
        {"no xsd declaration",
         [](SoapRequest& r) {
             r.body = Replaced(r.body, "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\"", "");
         }},
        {"SOAP 1.2 envelope",
         [](SoapRequest& r) {
             r.body = Replaced(r.body, "http://schemas.xmlsoap.org/soap/envelope/",
                               "http://www.w3.org/2003/05/soap-envelope");
         }},
        {"fields out of order",
         [](SoapRequest& r) {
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
             r.body = Replaced(r.body, "<?xml version=\"1.0\" encoding=\"utf-8\"?>", "");
         }},
    };
    for (const auto& c : cases) {
        SoapRequest request = SoundRequest();
        c.change(request);
        ASSERT_NE(request.body + request.soapAction + request.path + request.contentType,
                  body + sound.soapAction + sound.path + sound.contentType)
            << c.what;
        kuv_test::CheckSoapRequest(options, request);
        EXPECT_FALSE(request.problems.empty()) << c.what;
    }
}

TEST(SoapServiceChecks, CommandTextsSurviveTheLineEscapes) {
    const std::string texts[] = {"[KUV]\r\ncmd=info\r\n", "a\\b\tc", std::string("z\0z", 3)};
    for (const std::string& text : texts) {
        EXPECT_EQ(kuv_test::UnescapeLine(kuv_test::EscapeLine(text)), text);
        EXPECT_EQ(kuv_test::EscapeLine(text).find('\n'), std::string::npos);
    }
}

TEST(SoapServiceProgram, AnswersAsScriptedAndReportsWhatArrived) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root for a network namespace";
    ::unsetenv("http_proxy");
    const std::string failed = kuv_e2e::EnterPrivateNetwork();
    ASSERT_TRUE(failed.empty()) << failed;
    auto program = kuv_test::Subprocess::Start(
        kuv_test::ProgramFolder() + "/kuv_soap_service",
        {"--host", kuv_e2e::kPeerHost, "--namespace", kNamespace, "--lifetime", "30"});
    ASSERT_NE(program, nullptr);
    ASSERT_TRUE(program->WaitForLine("ready", 10000));
    ASSERT_TRUE(
        program->WriteLine("script /Regist 0 result [KUV]\\r\\ncmd=info\\r\\nname=A&B\\r\\n"));
    EXPECT_EQ(program->ReadLine(5000).value_or("-"), "ok");
    ASSERT_TRUE(program->WriteLine("script /Regist 0 sideways"));
    EXPECT_EQ(program->ReadLine(5000).value_or("-").rfind("error", 0), 0u);

    HINTERNET internet = InternetOpenA("agent", INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0);
    HINTERNET connection = InternetConnectA(internet, kuv_e2e::kPeerHost, 80, nullptr, nullptr,
                                            INTERNET_SERVICE_HTTP, 0, 1);
    HINTERNET request =
        HttpOpenRequestA(connection, "POST", "/Regist", nullptr, nullptr, nullptr, 0, 1);
    const char* action = "SOAPAction: \"http://server/XmlWebServices/GetKuvUserData\"";
    ASSERT_TRUE(
        HttpAddRequestHeadersA(request, action, static_cast<DWORD>(-1), HTTP_ADDREQ_FLAG_ADD));
    std::string body =
        Envelope(kDeclarations,
                 "<GetKuvUserData xmlns=\"http://server/XmlWebServices/\">"
                 "<strUserID>u</strUserID><strPasswd>p</strPasswd></GetKuvUserData>");
    const char* type = "Content-Type: text/xml; charset=utf-8";
    ASSERT_TRUE(HttpSendRequestA(request, type, static_cast<DWORD>(std::strlen(type)), body.data(),
                                 static_cast<DWORD>(body.size())));
    char answer[2048];
    DWORD got = 0;
    ASSERT_TRUE(InternetReadFile(request, answer, sizeof answer, &got));
    EXPECT_NE(std::string(answer, got)
                  .find("<GetKuvUserDataResult>[KUV]\r\ncmd=info\r\nname=A&amp;B\r\n"
                        "</GetKuvUserDataResult>"),
              std::string::npos);
    InternetCloseHandle(request);
    InternetCloseHandle(connection);
    InternetCloseHandle(internet);

    ASSERT_TRUE(program->WriteLine("requests"));
    std::vector<std::string> lines;
    while (auto line = program->ReadLine(5000)) {
        if (*line == "end") break;
        lines.push_back(*line);
    }
    ASSERT_GE(lines.size(), 5u);
    EXPECT_EQ(lines[0], "request POST /Regist GetKuvUserData");
    EXPECT_EQ(lines[2], "action \"http://server/XmlWebServices/GetKuvUserData\"");
    EXPECT_EQ(lines[3], "field strUserID u");
    EXPECT_EQ(lines[4], "field strPasswd p");
    EXPECT_EQ(lines[5], "body " + body);
    EXPECT_EQ(lines[6], "done");
    ASSERT_TRUE(program->WriteLine("quit"));
    const auto status = program->Wait(10000);
    ASSERT_TRUE(status.has_value());
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0);
}

}  // namespace
