/*
 * Runs win::ParseUrl over a table of URLs, each row paired with the result, service type, server,
 * object and port it must give.
 */
#include <gtest/gtest.h>

#include "win/url.h"

namespace {

// The service is compared for failing rows too, whereas server, object and port count only when ok
// is TRUE.
struct UrlCase {
    const char* url;
    BOOL ok;
    DWORD service;
    const char* server;
    const char* object;
    INTERNET_PORT port;
};

class UrlSplit : public ::testing::TestWithParam<UrlCase> {};

TEST_P(UrlSplit, GivesPartsAsTheyStand) {
    const UrlCase& c = GetParam();
    win::ParsedUrl parts;
    // The URL is streamed into each check because the rows share one test body, and the message
    // must tell which row failed.
    ASSERT_EQ(win::ParseUrl(c.url, parts), c.ok) << c.url;
    EXPECT_EQ(parts.serviceType, c.service) << c.url;
    if (!c.ok) return;
    EXPECT_EQ(parts.server, c.server) << c.url;
    EXPECT_EQ(parts.object, c.object) << c.url;
    EXPECT_EQ(parts.port, c.port) << c.url;
}

INSTANTIATE_TEST_SUITE_P(
    Table, UrlSplit,
    ::testing::Values(
        UrlCase{"kuv://kuv.cmd/?cmd=Display?target=hist", TRUE, AFX_INET_SERVICE_UNK, "kuv.cmd",
                "/?cmd=Display?target=hist", 0},
        UrlCase{"kuv://kuv.cmd/", TRUE, AFX_INET_SERVICE_UNK, "kuv.cmd", "/", 0},
        UrlCase{"kuv://kuv.cmd", TRUE, AFX_INET_SERVICE_UNK, "kuv.cmd", "/", 0},
        UrlCase{"kuv://kuv.cmd?cmd=x", TRUE, AFX_INET_SERVICE_UNK, "kuv.cmd", "?cmd=x", 0},
        UrlCase{"KUV://KUV.CMD/", TRUE, AFX_INET_SERVICE_UNK, "KUV.CMD", "/", 0},
        UrlCase{"http://kuv.cmd/?cmd=x", TRUE, AFX_INET_SERVICE_HTTP, "kuv.cmd", "/?cmd=x", 80},
        UrlCase{"HTTPS://host:8443/a%20b?q=%41#f", TRUE, AFX_INET_SERVICE_HTTPS, "host",
                "/a%20b?q=%41#f", 8443},
        UrlCase{"ftp://user:pw@files.example:2121/pub", TRUE, AFX_INET_SERVICE_FTP, "files.example",
                "/pub", 2121},
        UrlCase{"file:///home/u/page.html", TRUE, AFX_INET_SERVICE_FILE, "", "/home/u/page.html",
                0},
        UrlCase{"http://[::1]:8080/x", TRUE, AFX_INET_SERVICE_HTTP, "[::1]", "/x", 8080},
        UrlCase{"http://host:/x", TRUE, AFX_INET_SERVICE_HTTP, "host", "/x", 80},
        UrlCase{"telnet://h", TRUE, AFX_INET_SERVICE_TELNET, "h", "/", 23},
        UrlCase{"  kuv://kuv.cmd/?a=b", TRUE, AFX_INET_SERVICE_UNK, "kuv.cmd", "/?a=b", 0},
        UrlCase{"x-my.app+1://s/", TRUE, AFX_INET_SERVICE_UNK, "s", "/", 0},
        UrlCase{"http://host:99999/", FALSE, AFX_INET_SERVICE_HTTP, "", "", 0},
        UrlCase{"http://host:8a/", FALSE, AFX_INET_SERVICE_HTTP, "", "", 0},
        UrlCase{"http://[::1/", FALSE, AFX_INET_SERVICE_HTTP, "", "", 0},
        UrlCase{"mailto:someone@example", FALSE, AFX_INET_SERVICE_MAILTO, "", "", 0},
        UrlCase{"kuv:kuv.cmd/", FALSE, AFX_INET_SERVICE_UNK, "", "", 0},
        UrlCase{"//kuv.cmd/", FALSE, AFX_INET_SERVICE_UNK, "", "", 0},
        UrlCase{"", FALSE, AFX_INET_SERVICE_UNK, "", "", 0},
        UrlCase{"1kuv://kuv.cmd/", FALSE, AFX_INET_SERVICE_UNK, "", "", 0}));

}  // namespace
