// Exchanges with the SOAP test service inside a private network namespace of
// the test: the request as sent, the status of error answers, the time-outs,
// the size cap, redirects and the proxy from the environment.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "inet/wininet.h"
#include "private_network.h"
#include "testing/soap_service.h"

namespace {

using namespace std::chrono_literals;
using kuv_test::SoapAnswer;
using kuv_test::SoapService;
using kuv_test::SoapServiceOptions;

// Used for the service, the SOAPAction header and the expected result envelope, which have to
// agree.
constexpr const char* kNamespace = "http://server/XmlWebServices/";

// Start returns the text of its failure, empty when the service runs. A failure becomes a null
// pointer here, which callers check with ASSERT_NE.
std::unique_ptr<SoapService> StartService(const char* host) {
    SoapServiceOptions options;
    options.host = host;
    options.port = 80;
    options.namespaceUri = kNamespace;
    options.lifetime = 50s;
    auto service = std::make_unique<SoapService>(options);
    if (!service->Start().empty()) return nullptr;
    return service;
}

// The operation is inserted as it stands, so the caller has to escape its text, as in "a&amp;b".
std::string Envelope(const std::string& operation) {
    return std::string("<?xml version=\"1.0\" encoding=\"utf-8\"?>") +
           "<soap:Envelope xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
           "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" "
           "xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body>" +
           operation + "</soap:Body></soap:Envelope>";
}

// The status and body are filled only when sent is TRUE, and error has a meaning only when it is
// FALSE.
struct Answer {
    BOOL sent = FALSE;
    DWORD error = 0;
    DWORD status = 0;
    std::string body;
};

// Reads the rest of an answered request.
std::string ReadAll(HINTERNET request) {
    std::string body;
    char buffer[4096];
    DWORD count = 0;
    // The end of the data is a successful read of 0 bytes, so both conditions are needed. A body
    // of 1 MiB takes at least 256 rounds with this buffer.
    while (InternetReadFile(request, buffer, sizeof buffer, &count) && count > 0) {
        body.append(buffer, count);
    }
    return body;
}

DWORD StatusOf(HINTERNET request) {
    DWORD status = 0;
    DWORD length = sizeof status;
    // HTTP_QUERY_FLAG_NUMBER asks for the status as a DWORD instead of text. A failed query gives
    // 0, which is no HTTP status, so a comparison with the expected one fails visibly.
    if (!HttpQueryInfoA(request, HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &status, &length,
                        nullptr)) {
        return 0;
    }
    return status;
}

class InetExchange : public ::testing::Test {
protected:
    // A skip or a failed ASSERT here leaves SetUp at once. The test body is then not run, but
    // TearDown still is, and internet_ may be null there.
    void SetUp() override {
        if (::geteuid() != 0) GTEST_SKIP() << "needs root for a network namespace";
        // The session below is opened with INTERNET_OPEN_TYPE_PRECONFIG, for which curl reads
        // these variables. A proxy left over from the caller's shell would divert the requests
        // away from the service.
        for (const char* name :
             {"http_proxy", "HTTP_PROXY", "all_proxy", "ALL_PROXY", "no_proxy"}) {
            ::unsetenv(name);
        }
        // Has to come before the service starts, because a socket belongs to the network namespace
        // in which it was created.
        const std::string failed = kuv_e2e::EnterPrivateNetwork();
        ASSERT_TRUE(failed.empty()) << failed;
        service_ = StartService(kuv_e2e::kPeerHost);
        ASSERT_NE(service_, nullptr);
        internet_ = InternetOpenA("Test Agent", INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0);
        ASSERT_NE(internet_, nullptr);
    }
    void TearDown() override {
        if (internet_ != nullptr) InternetCloseHandle(internet_);
    }

    // Sets the option on the session, so it has to be called before the Post or Get that is to
    // feel it. A failed ASSERT leaves only this helper, and the test goes on, marked as failed.
    void SetOption(DWORD option, DWORD value) {
        ASSERT_TRUE(InternetSetOptionA(internet_, option, &value, sizeof value));
    }

    // A POST of `body` to the service's path, with the SOAP headers.
    Answer Post(const std::string& path, const std::string& operation, const std::string& body) {
        // Each call opens its own connection and request, so no header or state of an earlier POST
        // carries over.
        Answer answer;
        HINTERNET connection = InternetConnectA(internet_, kuv_e2e::kPeerHost, 80, nullptr, nullptr,
                                                INTERNET_SERVICE_HTTP, 0, 1);
        HINTERNET request =
            HttpOpenRequestA(connection, "POST", path.c_str(), nullptr, nullptr, nullptr, 0, 1);
        const std::string action = "SOAPAction: \"" + std::string(kNamespace) + operation + "\"";
        // A length of -1 means that the text ends at its terminating zero. The Content-Type goes
        // in with HttpSendRequestA instead, so both ways of adding a header are used.
        HttpAddRequestHeadersA(request, action.c_str(), static_cast<DWORD>(-1),
                               HTTP_ADDREQ_FLAG_ADD);
        const char* type = "Content-Type: text/xml; charset=utf-8";
        answer.sent =
            HttpSendRequestA(request, type, static_cast<DWORD>(std::strlen(type)),
                             const_cast<char*>(body.data()), static_cast<DWORD>(body.size()));
        // Read directly after the send, before the query, read and close calls below can change
        // the thread's last error.
        answer.error = GetLastError();
        if (answer.sent) {
            answer.status = StatusOf(request);
            answer.body = ReadAll(request);
        }
        // The request is closed before the connection it was opened from.
        InternetCloseHandle(request);
        InternetCloseHandle(connection);
        return answer;
    }

    // InternetOpenUrlA opens and sends in one call and returns null when the exchange fails, so
    // the handle itself tells whether an answer came. The last error is again read first.
    Answer Get(const std::string& url) {
        Answer answer;
        HINTERNET request = InternetOpenUrlA(internet_, url.c_str(), nullptr, 0, 0, 1);
        answer.error = GetLastError();
        answer.sent = request != nullptr;
        if (request != nullptr) {
            answer.status = StatusOf(request);
            answer.body = ReadAll(request);
            InternetCloseHandle(request);
        }
        return answer;
    }

    std::unique_ptr<SoapService> service_;
    HINTERNET internet_ = nullptr;
};

TEST_F(InetExchange, PostCarriesExactlyTheBodyAndHeadersGiven) {
    // A text long enough (over 1 MiB) that curl by itself would ask for 100-continue.
    const std::string body = Envelope(
        "<SendIM xmlns=\"http://server/XmlWebServices/\"><strUserID>a&amp;b</strUserID>"
        "<strPasswd>pw</strPasswd><strTargetSipUri>sip:b@x</strTargetSipUri><strMessage>" +
        std::string(1536 * 1024, 'Q') + "</strMessage></SendIM>");
    // The message alone has 1572864 bytes, more than the default maxResponseBytes of 1048576; that
    // limit holds for the answer, not for what is sent.
    const Answer answer = Post("/Text", "SendIM", body);
    ASSERT_TRUE(answer.sent) << answer.error;
    EXPECT_EQ(answer.status, 200u);
    EXPECT_EQ(answer.body, kuv_test::SoapResultEnvelope(kNamespace, "SendIM", "TRUE"));

    const auto requests = service_->Requests();
    // An ASSERT, because the next line indexes the first request.
    ASSERT_EQ(requests.size(), 1u);
    const auto& got = requests[0];
    // The text after << is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(got.problems.empty()) << got.problems.front();
    EXPECT_EQ(got.body, body);
    // The service gives the field's value with the XML escape resolved.
    EXPECT_EQ(got.Field("strUserID"), "a&b");
    EXPECT_EQ(got.Header("User-Agent"), "Test Agent");
    EXPECT_EQ(got.Header("Content-Length"), std::to_string(body.size()));
    // Both hold because BuildHeaders appends the bare names "Expect:" and "Accept:", which keep
    // curl from sending its own.
    EXPECT_FALSE(got.HasHeader("Expect"));
    EXPECT_FALSE(got.HasHeader("Accept"));
}

// PerformTransfer returns ERROR_SUCCESS for any HTTP status, so a 404 or 500 counts as sent and
// its page can be read like any other body.
TEST_F(InetExchange, ErrorAnswersAreDeliveredWithTheirStatus) {
    const struct {
        SoapAnswer scripted;
        DWORD status;
        const char* bodyPart;
    } cases[] = {
        {SoapAnswer::ErrorPage(500), 500, "<h1>Server Error</h1>"},
        {SoapAnswer::ErrorPage(404), 404, "<html>"},
        {SoapAnswer::Fault("Bad user"), 500, "<faultstring>Bad user</faultstring>"},
        {SoapAnswer::Empty(), 200, ""},
    };
    for (const auto& c : cases) {
        service_->Script("/Regist", c.scripted);
        const Answer answer = Get(service_->Url("/Regist"));
        ASSERT_TRUE(answer.sent) << answer.error;
        EXPECT_EQ(answer.status, c.status);
        EXPECT_NE(answer.body.find(c.bodyPart), std::string::npos) << answer.body;
    }
    HINTERNET request =
        InternetOpenUrlA(internet_, service_->Url("/Regist").c_str(), nullptr, 0, 0, 1);
    ASSERT_NE(request, nullptr);
    char text[8];
    // Two bytes are too few for "200". The failed call puts the needed size of 4, terminating zero
    // included, into length, and the second call passes that on as the buffer size. On success
    // length is 3, without the zero.
    DWORD length = 2;
    EXPECT_FALSE(HttpQueryInfoA(request, HTTP_QUERY_STATUS_CODE, text, &length, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_EQ(length, 4u);
    ASSERT_TRUE(HttpQueryInfoA(request, HTTP_QUERY_STATUS_CODE, text, &length, nullptr));
    EXPECT_STREQ(text, "200");
    EXPECT_EQ(length, 3u);
    InternetCloseHandle(request);
}

// Seconds(1000) gives a low-speed time of 1 second. An answer after 300 ms comes within it, while
// 4 s of silence exceed it and curl's time-out becomes ERROR_INTERNET_TIMEOUT.
TEST_F(InetExchange, SlowAnswersEndAtTheReceiveTimeOut) {
    SetOption(INTERNET_OPTION_RECEIVE_TIMEOUT, 1000);
    service_->Script("/Regist", SoapAnswer::Result("TRUE").After(300ms));
    EXPECT_TRUE(Get(service_->Url("/Regist")).sent);

    // The delay stays far below the default total time-out of 120000 ms, so only the receive
    // time-out can end this exchange.
    service_->Script("/Regist", SoapAnswer::Result("TRUE").After(4s));
    const Answer late = Get(service_->Url("/Regist"));
    EXPECT_FALSE(late.sent);
    EXPECT_EQ(late.error, static_cast<DWORD>(ERROR_INTERNET_TIMEOUT));
}

// A body that keeps arriving does not trip the low-speed check, so the deadline over the whole
// exchange has to end it. The cap is raised to 64 MiB so that the size limit is not reached first
// and the error is the time-out.
TEST_F(InetExchange, ATricklingBodyEndsAtTheTotalTimeOut) {
    SetOption(INTERNET_OPTION_TOTAL_TIMEOUT, 1500);
    SetOption(INTERNET_OPTION_MAX_RESPONSE_SIZE, 64 * 1024 * 1024);
    service_->Script("/Voice", SoapAnswer::Endless(100ms));
    const Answer answer = Get(service_->Url("/Voice"));
    EXPECT_FALSE(answer.sent);
    EXPECT_EQ(answer.error, static_cast<DWORD>(ERROR_INTERNET_TIMEOUT));
}

TEST_F(InetExchange, BodiesBeyondTheSizeCapFail) {
    // Equal to the default maxResponseBytes, so no option is set. Exactly 1048576 bytes pass
    // because OnBody refuses only what is larger than the room left; one byte more fails.
    constexpr std::size_t kCap = 1024 * 1024;
    const struct {
        SoapAnswer scripted;
        BOOL sent;
    } cases[] = {
        {SoapAnswer::Raw(200, std::string(kCap, 'a')), TRUE},
        {SoapAnswer::Raw(200, std::string(kCap + 1, 'a')), FALSE},
        {SoapAnswer::Endless(), FALSE},
    };
    for (const auto& c : cases) {
        service_->Script("/Text", c.scripted);
        const Answer answer = Get(service_->Url("/Text"));
        EXPECT_EQ(answer.sent, c.sent);
        if (c.sent) {
            EXPECT_EQ(answer.body.size(), kCap);
        } else {
            // Whether curl stops at the announced length or OnBody at the bytes received, ErrorOf
            // gives this same code.
            EXPECT_EQ(answer.error, static_cast<DWORD>(ERROR_FILE_TOO_LARGE));
        }
    }
    // A POST's answer has the same cap.
    service_->Script("/Text", SoapAnswer::Endless());
    const Answer posted = Post("/Text", "SendIM", Envelope("<SendIM/>"));
    EXPECT_FALSE(posted.sent);
    EXPECT_EQ(posted.error, static_cast<DWORD>(ERROR_FILE_TOO_LARGE));
}

// The other service has a different host and so a different origin: the 302 itself becomes the
// answer, and nothing is sent there.
TEST_F(InetExchange, RedirectsAreFollowedOnlyOnTheSameHost) {
    auto other = StartService(kuv_e2e::kOurHost);
    ASSERT_NE(other, nullptr);
    service_->Script("/elsewhere", SoapAnswer::RedirectTo(other->Url("/Regist")));
    service_->Script("/moved", SoapAnswer::RedirectTo("/Regist"));

    const Answer away = Get(service_->Url("/elsewhere"));
    ASSERT_TRUE(away.sent) << away.error;
    EXPECT_EQ(away.status, 302u);
    EXPECT_TRUE(other->Requests().empty());

    const Answer same = Get(service_->Url("/moved"));
    ASSERT_TRUE(same.sent) << same.error;
    EXPECT_EQ(same.status, 200u);
    const auto requests = service_->Requests();
    // One request for /elsewhere, one for /moved and one for its target. The Location "/Regist" is
    // relative, and curl completes it with the host of the request.
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[2].path, "/Regist");
}

TEST_F(InetExchange, ThePreconfiguredAccessTakesTheProxyFromTheEnvironment) {
    // The second service plays the proxy: it records the request and answers it itself, so the
    // service behind it sees nothing of that exchange.
    auto proxy = StartService(kuv_e2e::kOurHost);
    ASSERT_NE(proxy, nullptr);
    ::setenv("http_proxy", ("http://" + std::string(kuv_e2e::kOurHost) + ":80").c_str(), 1);
    const Answer viaProxy = Get(service_->Url("/Regist"));
    // The variable is still set here. A direct session sets curl's proxy option explicitly, which
    // takes precedence over the environment.
    HINTERNET direct = InternetOpenA("Test Agent", INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0);
    HINTERNET request =
        InternetOpenUrlA(direct, service_->Url("/Regist").c_str(), nullptr, 0, 0, 1);
    EXPECT_NE(request, nullptr);
    InternetCloseHandle(request);
    InternetCloseHandle(direct);
    ::unsetenv("http_proxy");

    // The checks that can leave the test early come after the variable has been removed, so a
    // failure cannot skip that step.
    EXPECT_TRUE(viaProxy.sent) << viaProxy.error;
    const auto atProxy = proxy->Requests();
    ASSERT_EQ(atProxy.size(), 1u);
    EXPECT_EQ(atProxy[0].method, "GET");
    EXPECT_EQ(service_->Requests().size(), 1u);  // only the direct one
}

// The service listens on port 80 only, so the connection to port 81 is refused and ErrorOf maps
// CURLE_COULDNT_CONNECT to this code.
TEST_F(InetExchange, ARefusedConnectionIsReported) {
    const Answer answer = Get("http://" + std::string(kuv_e2e::kPeerHost) + ":81/Regist");
    EXPECT_FALSE(answer.sent);
    EXPECT_EQ(answer.error, static_cast<DWORD>(ERROR_INTERNET_CANNOT_CONNECT));
}

}  // namespace
