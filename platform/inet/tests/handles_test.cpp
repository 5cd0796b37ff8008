// Handles and request headers without any network: wrong, closed and
// unanswered handles are refused with their error codes, and header text that
// could start another header or the body is refused whole.
#include <gtest/gtest.h>

#include "inet/wininet.h"

namespace {

// Builds the chain of session, connection and request that the tests share. Opening these handles
// contacts no host, so the address need not be reachable.
class InetHandles : public ::testing::Test {
protected:
    void SetUp() override {
        internet_ = InternetOpenA("agent", INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0);
        ASSERT_NE(internet_, nullptr);
        connection_ = InternetConnectA(internet_, "10.99.0.2", INTERNET_DEFAULT_HTTP_PORT, nullptr,
                                       nullptr, INTERNET_SERVICE_HTTP, 0, 1);
        ASSERT_NE(connection_, nullptr);
        request_ =
            HttpOpenRequestA(connection_, "POST", "/Regist", nullptr, nullptr, nullptr, 0, 1);
        ASSERT_NE(request_, nullptr);
    }
    void TearDown() override {
        // Closes the request before the connection and the connection before the session. Null
        // entries are skipped: a failed ASSERT in SetUp leaves the later handles null, and a test
        // sets request_ to null after closing it itself.
        for (HINTERNET handle : {request_, connection_, internet_}) {
            if (handle != nullptr) InternetCloseHandle(handle);
        }
    }
    HINTERNET internet_ = nullptr;
    HINTERNET connection_ = nullptr;
    HINTERNET request_ = nullptr;
};

TEST_F(InetHandles, WrongClosedAndUnansweredHandlesAreRefused) {
    DWORD count = 0;
    char buffer[16];
    DWORD length = sizeof buffer;
    // The handles here are open but of the wrong kind: a connection cannot be read from, and a
    // request cannot be opened directly on a session.
    EXPECT_FALSE(InternetReadFile(connection_, buffer, sizeof buffer, &count));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INTERNET_INCORRECT_HANDLE_TYPE));
    EXPECT_EQ(HttpOpenRequestA(internet_, "GET", "/", nullptr, nullptr, nullptr, 0, 1), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INTERNET_INCORRECT_HANDLE_TYPE));
    // The kind is right this time, but the request has not been sent, so there is no answer to ask
    // about. That gives the state error, not the type error.
    EXPECT_FALSE(InternetQueryDataAvailable(request_, &count, 0, 0));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INTERNET_INCORRECT_HANDLE_STATE));
    EXPECT_FALSE(HttpQueryInfoA(request_, HTTP_QUERY_STATUS_CODE, buffer, &length, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INTERNET_INCORRECT_HANDLE_STATE));

    // request_ keeps its old value after the close, so that the following calls can show that it
    // is refused.
    ASSERT_TRUE(InternetCloseHandle(request_));
    EXPECT_FALSE(InternetCloseHandle(request_));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    EXPECT_FALSE(HttpSendRequestA(request_, nullptr, 0, nullptr, 0));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    // Keeps TearDown from closing the handle a second time.
    request_ = nullptr;
    // A request made afterwards gets a new handle, never the closed one's.
    HINTERNET again =
        HttpOpenRequestA(connection_, "POST", "/Regist", nullptr, nullptr, nullptr, 0, 1);
    EXPECT_NE(again, nullptr);
    InternetCloseHandle(again);
}

TEST_F(InetHandles, HeaderTextIsTakenOnlyAsWholeHeaderLines) {
    // All texts go to the same request. Lines are separated by CR LF, with one more allowed at the
    // end; a CR or LF alone is refused, and so is the blank line that would end the headers.
    const struct {
        const char* text;
        bool taken;
    } cases[] = {
        {"SOAPAction: \"http://server/XmlWebServices/SendIM\"", true},
        {"A: 1\r\nB: 2\r\n", true},
        {"X-Empty:", true},
        {"no colon here", false},
        {": no name", false},
        {"Bad Name: x", false},
        {"A: 1\nInjected: 2", false},
        {"A: 1\rInjected: 2", false},
        {"A: 1\r\n\r\nbody", false},
        {"", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(HttpAddRequestHeadersA(request_, c.text, static_cast<DWORD>(-1),
                                         HTTP_ADDREQ_FLAG_ADD) != FALSE,
                  c.taken)
            << c.text;
    }
}

TEST_F(InetHandles, BadHostsTargetsAndOptionsAreRefused) {
    for (const char* host : {"", "a/b", "user@host", "host name", "a\r\nb"}) {
        EXPECT_EQ(
            InternetConnectA(internet_, host, 80, nullptr, nullptr, INTERNET_SERVICE_HTTP, 0, 1),
            nullptr)
            << host;
    }
    EXPECT_EQ(HttpOpenRequestA(connection_, "POST", "/a b", nullptr, nullptr, nullptr, 0, 1),
              nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INTERNET_INVALID_URL));
    EXPECT_EQ(InternetOpenUrlA(internet_, "file:///etc/passwd", nullptr, 0, 0, 1), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INTERNET_UNRECOGNIZED_SCHEME));

    // A receive time-out of zero is refused, not taken as no limit.
    DWORD zero = 0;
    EXPECT_FALSE(
        InternetSetOptionA(internet_, INTERNET_OPTION_RECEIVE_TIMEOUT, &zero, sizeof zero));
    DWORD value = 0;
    DWORD length = sizeof value;
    // Neither option was set on this request, so the values are the defaults of Limits: 1048576
    // bytes and 60000 ms.
    ASSERT_TRUE(InternetQueryOptionA(request_, INTERNET_OPTION_MAX_RESPONSE_SIZE, &value, &length));
    EXPECT_EQ(value, 1024u * 1024u);
    ASSERT_TRUE(InternetQueryOptionA(request_, INTERNET_OPTION_CONNECT_TIMEOUT, &value, &length));
    EXPECT_EQ(value, 60000u);
}

}  // namespace
