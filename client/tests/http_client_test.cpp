// The client's HTTP class against the SOAP test service inside a private
// network namespace of the test: the request bytes of one operation, the
// answer read through the temporary file, failures read as empty answers, and
// a URL opened and read in parts.
#include "http_client.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "private_network.h"
#include "testing/soap_service.h"
#include "testing/subprocess.h"

namespace {

using namespace std::chrono_literals;
using kuv_test::SoapAnswer;
using kuv_test::SoapService;

constexpr const char* kNamespace = "http://server/XmlWebServices/";

// The whole request body of SendIM for user "a&b", password "p<w>", target
// sip:b@x and the text "hi", as the service must receive it.
constexpr const char* kSendImBody =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>"
    "<soap:Envelope xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
    "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" "
    "xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body>"
    "<SendIM xmlns=\"http://server/XmlWebServices/\"><strUserID>a&amp;b</strUserID>"
    "<strPasswd>p&lt;w&gt;</strPasswd><strTargetSipUri>sip:b@x</strTargetSipUri>"
    "<strMessage>aGk=</strMessage></SendIM></soap:Body></soap:Envelope>";

CString SendImElement() {
    return "<SendIM xmlns=\"" + CString(kNamespace) + "\"><strUserID>" + KuvXmlEscape("a&b") +
           "</strUserID><strPasswd>" + KuvXmlEscape("p<w>") +
           "</strPasswd><strTargetSipUri>sip:b@x</strTargetSipUri><strMessage>aGk=</strMessage>"
           "</SendIM>";
}

TEST(HttpClientText, NamespaceAndEscaping) {
    EXPECT_STREQ(KuvServiceNamespace("", "server"), "http://server/XmlWebServices/");
    EXPECT_STREQ(KuvServiceNamespace("names.host", "server"), "http://names.host/XmlWebServices/");
    EXPECT_STREQ(KuvXmlEscape("a&b<c>d\"e'"), "a&amp;b&lt;c&gt;d\"e'");
}

TEST(HttpClientText, StepsOutOfOrderFailWithoutANetwork) {
    CKuvHttpClient client(kNamespace);
    char buffer[8];
    EXPECT_EQ(client.OpenRequest("/Text"), 0);
    EXPECT_EQ(client.SendSoap("SendIM", "<SendIM/>"), 0);
    EXPECT_STREQ(client.ReadResponse(), "");
    EXPECT_EQ(client.QueryDataAvailable(), -1);
    EXPECT_EQ(client.Read(buffer, sizeof buffer), -1);
}

class HttpClientExchange : public ::testing::Test {
protected:
    void SetUp() override {
        if (::geteuid() != 0) GTEST_SKIP() << "needs root for a network namespace";
        ::setenv("TMPDIR", temp_.path().c_str(), 1);
        kuv_test::SoapServiceOptions options;
        options.namespaceUri = kNamespace;
        options.lifetime = 50s;
        std::string why;
        service_ = kuv_test::StartPrivateSoapService(options, &why);
        ASSERT_NE(service_, nullptr) << why;
    }

    // Connect, open the path and send SendIM; the result of SendSoap.
    int SendIm(CKuvHttpClient& client) {
        if (client.Connect(kuv_e2e::kPeerHost) != 1 || client.OpenRequest("/Text") != 1) return -1;
        return client.SendSoap("SendIM", SendImElement());
    }

    bool TemporaryFileLeft() const {
        for (const auto& entry : std::filesystem::recursive_directory_iterator(temp_.path())) {
            if (entry.path().filename() == "Regist.tmp") return true;
        }
        return false;
    }

    kuv_test::TempDir temp_;
    std::unique_ptr<SoapService> service_;
};

TEST_F(HttpClientExchange, SendSoapSendsTheEnvelopeAndReadsTheAnswer) {
    CKuvHttpClient client(KuvServiceNamespace("", "server"));
    ASSERT_EQ(SendIm(client), 1);
    EXPECT_STREQ(client.ReadResponse(),
                 kuv_test::SoapResultEnvelope(kNamespace, "SendIM", "TRUE").c_str());
    EXPECT_FALSE(TemporaryFileLeft());

    const auto requests = service_->Requests();
    ASSERT_EQ(requests.size(), 1u);
    const auto& got = requests[0];
    EXPECT_EQ(got.body, kSendImBody);  // no zero byte or anything else after it
    EXPECT_EQ(got.soapAction, "\"http://server/XmlWebServices/SendIM\"");
    EXPECT_EQ(got.contentType, "text/xml; charset=utf-8");
    EXPECT_EQ(got.Header("User-Agent"), "Orvik VoIP Software");
    for (const std::string& problem : got.problems) ADD_FAILURE() << problem;
    EXPECT_EQ(got.Field("strUserID"), "a&b");
    EXPECT_EQ(got.Field("strPasswd"), "p<w>");
}

TEST_F(HttpClientExchange, FailedOrOddAnswersReadAsTheyCame) {
    const struct {
        SoapAnswer scripted;
        int sent;
        const char* response;  // nullptr: contains the page's heading
    } cases[] = {
        {SoapAnswer::Endless(), 0, ""},
        {SoapAnswer::Empty(), 1, ""},
        {SoapAnswer::ErrorPage(500), 1, nullptr},
        {SoapAnswer::Raw(200, "<faultstring>Bad user</faultstring>"), 1,
         "<faultstring>Bad user</faultstring>"},
    };
    for (const auto& c : cases) {
        service_->Script("/Text", c.scripted);
        CKuvHttpClient client(kNamespace);
        EXPECT_EQ(SendIm(client), c.sent);
        const CString response = client.ReadResponse();
        if (c.response != nullptr) {
            EXPECT_STREQ(response, c.response);
        } else {
            EXPECT_NE(response.Find("<h1>Server Error</h1>"), -1) << response.GetString();
        }
        EXPECT_FALSE(TemporaryFileLeft());
    }
}

TEST_F(HttpClientExchange, ASlowServiceEndsTheExchangeWithoutAnAnswer) {
    // A service that sends nothing for longer than the receive time-out
    // (30 s) does not hold the client longer than that.
    service_->Script("/Text", SoapAnswer::Result("TRUE").After(45s));
    CKuvHttpClient client(kNamespace);
    EXPECT_EQ(SendIm(client), 0);
    EXPECT_STREQ(client.ReadResponse(), "");
}

TEST_F(HttpClientExchange, OpenUrlReadsInPartsAndSpoolsTheRest) {
    // Larger than a SOAP answer may be, within a download's cap.
    const std::string body(2 * 1024 * 1024 + 5, 'v');
    service_->Script("/KUVSERVER/KuvGetMedia/Default.aspx", SoapAnswer::Raw(200, body));
    CKuvHttpClient client(kNamespace);
    ASSERT_EQ(
        client.OpenUrl(service_->Url("/KUVSERVER/KuvGetMedia/Default.aspx?file=a.wav").c_str()), 1);
    EXPECT_EQ(client.QueryDataAvailable(), static_cast<int>(body.size()));
    char head[100];
    EXPECT_EQ(client.Read(head, sizeof head), 100);
    const std::string path = temp_.path() + "/download";
    EXPECT_EQ(client.ReadToFile(path.c_str()), 1);
    EXPECT_EQ(kuv_test::ReadFile(path).size(), body.size() - 100);
    EXPECT_EQ(client.Read(head, sizeof head), 0);
    EXPECT_EQ(client.ReadToFile(path.c_str()), 0);  // never over an existing file

    const auto requests = service_->Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].query, "file=a.wav");
}

}  // namespace
