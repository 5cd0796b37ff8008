// The stack's own answers, its handles and threads, and its texts: no peer but sipp.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <thread>

#include "sipp_peer.h"
#include "stack_driver.h"

using namespace siplib_test;

namespace {

// sipp plays the caller and sends the stray requests itself. The driver is up before sipp starts,
// so nothing is sent to a closed port. An exit code of 0 from finish() means that the scenario ran
// to its end as written.
TEST(StackTest, siplib_AnswersWhatTheCallerNeverWillAndDeleteEndsUnansweredInvite) {
    std::string ip = "127.0.0.35";
    StackDriver d(ip, 5060);
    ASSERT_TRUE(d.ok());
    SippPeer sipp("uac_stray.xml", ip, 5070, ip + ":5060");
    auto incoming = d.waitFor("incoming");
    ASSERT_NE(incoming, nullptr) << sipp.logs();
    // Out-of-dialog OPTIONS, SUBSCRIBE, the unknown method and the stray BYE never reached us.
    EXPECT_EQ(d.order(), (std::vector<std::string>{"incoming"}));
    ASSERT_EQ(SipDeleteCall(incoming->hSip), 0);
    EXPECT_EQ(sipp.finish(), 0) << sipp.logs();
    EXPECT_EQ(d.order(), (std::vector<std::string>{"incoming"}));  // nothing after the delete
}

// Four threads create and delete 50 handles each. No handle is erased from the set, so one given
// out again after its deletion makes the insert fail, whichever thread had it first.
TEST(StackTest, siplib_HandlesAreNeverReusedAndCallsWorkFromManyThreads) {
    StackDriver d("127.0.0.36", 5060);
    ASSERT_TRUE(d.ok());
    std::mutex lock;
    std::set<unsigned long> seen;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 50; ++i) {
                HeaderSetBuilder id;
                id.withFromTo("sip:a@127.0.0.36", "sip:b@127.0.0.36");
                unsigned long h = 0;
                // A failed ASSERT leaves only this thread's lambda; the others go on and are still
                // joined.
                ASSERT_EQ(SipCreateCall(&h, SIP_SESSION_MESSAGE, &id.set), 0);
                ASSERT_NE(h, 0u);
                {
                    // The lock guards the set alone, so the threads call the stack in parallel.
                    std::lock_guard g(lock);
                    EXPECT_TRUE(seen.insert(h).second);
                }
                ASSERT_EQ(SipDeleteCall(h), 0);
            }
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(seen.size(), 200u);
}

TEST(StackTest, siplib_RefusesBadArgumentsAndStates) {
    // Must run before the driver exists, as its constructor initializes the stack.
    EXPECT_EQ(SipDeleteCall(1), SIP_ERR_NOT_INITIALIZED);
    StackDriver d("127.0.0.37", 5060);
    ASSERT_TRUE(d.ok());
    _SSipCallbackTable table{};
    _SSipHost host{"127.0.0.37", 5060, 5060, 0};
    // The driver's stack is running already: a second start or listener is refused and leaves it
    // usable for the calls below.
    EXPECT_EQ(SipInitialize(&host, nullptr, &table, nullptr), SIP_ERR_ALREADY);
    unsigned short port = 5060;
    EXPECT_EQ(SipStartListen2("127.0.0.37", 1, &port, &port, 0), SIP_ERR_ALREADY);
    unsigned long h = 0;
    EXPECT_EQ(SipCreateCall(&h, SIP_SESSION_CALL, nullptr), SIP_ERR_ARGUMENT);
    EXPECT_EQ(SipCreateCall(&h, 2, nullptr), SIP_ERR_ARGUMENT);
    HeaderSetBuilder bad;
    // The line break would end the From header and start a Via of its own, so the URI is refused
    // when the call is created.
    bad.withFromTo("sip:a@x\r\nVia: evil", "sip:b@127.0.0.37");
    EXPECT_EQ(SipCreateCall(&h, SIP_SESSION_CALL, &bad.set), SIP_ERR_ARGUMENT);
    HeaderSetBuilder id;
    id.withFromTo("sip:a@127.0.0.37", "sip:b@127.0.0.37:5999");
    ASSERT_EQ(SipCreateCall(&h, SIP_SESSION_CALL, &id.set), 0);
    // No session yet: in-dialog requests and answers are refused.
    EXPECT_EQ(SipHangupCall(h, 0, nullptr, nullptr, nullptr), SIP_ERR_HANDLE);
    EXPECT_EQ(SipAcceptCall(h, 0, 200, "OK", nullptr, nullptr), SIP_ERR_STATE);
    // 180 is not a final response. The code is checked before the state: the line above uses the
    // same handle and gets the state error with 200.
    EXPECT_EQ(SipAcceptCall(h, 0, 180, "Ringing", nullptr, nullptr), SIP_ERR_ARGUMENT);
    // A plain header cannot take over a header the stack writes, nor add a line.
    _SSipPair via{const_cast<char*>("Via"), const_cast<char*>("SIP/2.0/UDP 10.0.0.1")};
    _SSipPair crlf{const_cast<char*>("X-Note"), const_cast<char*>("a\r\nVia: b")};
    // SipPlaceCall refuses both with the same error, and the handle stays valid: it is deleted
    // normally further down.
    for (_SSipPair* p : {&via, &crlf}) {
        _SSipPairList plain{1, 1, {p}};
        _SSipHeaderSet set{};
        set.pPlainHeaders = &plain;
        EXPECT_EQ(SipPlaceCall(h, nullptr, "sip:b@127.0.0.37:5999", &set, nullptr), SIP_ERR_SEND);
    }
    // This handle was created for a call, and no host is given.
    EXPECT_EQ(SipRegister(h, nullptr, "sip:127.0.0.37", nullptr, nullptr), SIP_ERR_ARGUMENT);
    EXPECT_EQ(SipDeleteCall(h), 0);
    EXPECT_EQ(SipDeleteCall(h), SIP_ERR_HANDLE);
    EXPECT_EQ(SipCleanup(), 0);
    EXPECT_EQ(SipCleanup(), 0);  // twice is fine
}

TEST(TextsTest, siplib_ReplacesAndSipfrag) {
    _SSipDialogId id{};
    std::strcpy(id.szCallId, "a84b4c76e66710");
    std::strcpy(id.szCallIdHost, "pc33.example.com");
    std::strcpy(id.szToTag, "314159");
    std::strcpy(id.szFromTag, "1928301774");
    char out[512];
    // In: the size of the buffer. Out: the length without the closing zero, here 65. It is
    // overwritten, so it is set again before each call.
    unsigned long n = sizeof out;
    ASSERT_EQ(SipEncodeReplaces(&id, out, &n), 0);
    EXPECT_STREQ(out, "a84b4c76e66710@pc33.example.com;to-tag=314159;from-tag=1928301774");
    EXPECT_EQ(n, std::strlen(out));
    // Ten bytes cannot hold the 65 characters: the call fails instead of cutting the text, since a
    // cut tag would name another dialog.
    n = 10;
    EXPECT_EQ(SipEncodeReplaces(&id, out, &n), SIP_ERR_TOO_LONG);
    // A semicolon separates parameters, so inside a tag it would change the meaning of the text.
    std::strcpy(id.szToTag, "a;b");
    n = sizeof out;
    EXPECT_EQ(SipEncodeReplaces(&id, out, &n), SIP_ERR_ARGUMENT);

    // The reason may be missing, and a header after the first line does no harm, but a two-digit
    // code or another protocol name is an error.
    struct Case {
        const char* text;
        int result;
        unsigned status;
        const char* reason;
    } cases[] = {
        {"SIP/2.0 200 OK\r\n", 0, 200, "OK"},
        {"SIP/2.0 503 Service Unavailable\r\nContent-Length: 0\r\n", 0, 503, "Service Unavailable"},
        {"SIP/2.0 100", 0, 100, ""},
        {"SIP/2.0 20 OK", SIP_ERR_PARSE, 0, ""},
        {"HTTP/1.1 200 OK", SIP_ERR_PARSE, 0, ""},
        {"", SIP_ERR_PARSE, 0, ""},
    };
    for (const Case& c : cases) {
        unsigned status = 0;
        // Too short for one of the cases: Service Unavailable becomes Service, seven characters
        // and the closing zero.
        char reason[8];
        EXPECT_EQ(SipParseSipfrag(c.text, std::strlen(c.text), &status, reason, sizeof reason),
                  c.result)
            << c.text;
        if (c.result == 0) {
            EXPECT_EQ(status, c.status);
            EXPECT_EQ(std::string(reason),
                      std::string(c.reason).substr(0, 7));  // cut to the buffer
        }
    }
    n = sizeof out;
    ASSERT_EQ(SipEncodeSipfrag(100, "Trying", out, &n), 0);
    EXPECT_STREQ(out, "SIP/2.0 100 Trying\r\n");
    n = sizeof out;
    EXPECT_EQ(SipEncodeSipfrag(200, "OK\r\nVia: x", out, &n), SIP_ERR_ARGUMENT);
}

TEST(SdpTest, siplib_MediaListEncodesAndParsesBack) {
    // Zeroed, unused entries and text tails included, because the whole record is compared with
    // memcmp after the round trip.
    _SSipMediaList list{};
    list.eAddressType = SIP_ADDRESS_IP4;
    std::strcpy(list.szAddress, "192.0.2.5");
    list.nStreams = 1;
    _SSipMediaStream& s = list.asStream[0];
    s.eMediaType = SIP_MEDIA_AUDIO;
    s.uPort = 5004;
    s.eTransport = SIP_TRANSPORT_RTP_AVP;
    s.nFormats = 2;
    // Order is preference: 8 before 0 must come out as "8 0" in the m= line.
    s.auFormat[0] = 8;
    s.auFormat[1] = 0;
    s.nAttributes = 3;
    s.asAttribute[0] = {SIP_ATTR_RTPMAP, "", "", 8, "PCMA", 8000, ""};
    s.asAttribute[1] = {SIP_ATTR_RTPMAP, "", "", 0, "PCMU", 8000, ""};
    s.asAttribute[2] = {SIP_ATTR_GENERIC, "ptime", "20", 0, "", 0, ""};
    char text[6000];
    unsigned long n = sizeof text;
    ASSERT_EQ(SipEncodeMediaList(&list, text, &n), 0);
    EXPECT_NE(std::string(text).find("m=audio 5004 RTP/AVP 8 0\r\n"), std::string::npos);
    EXPECT_NE(std::string(text).find("c=IN IP4 192.0.2.5\r\n"), std::string::npos);
    // Not initialized here, so the comparison holds only if the parser fills every byte, unused
    // entries as well.
    _SSipMediaList back;
    _SSipContent body{nullptr, n, text};
    ASSERT_EQ(SipParseMediaList(&back, &body), 0);
    EXPECT_EQ(std::memcmp(&back, &list, sizeof list), 0);

    // Origin user and session name, and nothing else, change.
    _SSdpAnnouncement* a = nullptr;
    ASSERT_EQ(SdpAnnouncementParse(&a, text, n), 0);
    ASSERT_EQ(SdpOriginSetUserName(a, "kuv"), 0);
    ASSERT_EQ(SdpAnnouncementSetSessionName(a, "Talk"), 0);
    // Spaces separate the fields of the o= line; the refused name leaves the earlier one in place,
    // as the encoded text shows.
    EXPECT_EQ(SdpOriginSetUserName(a, "two words"), SIP_ERR_ARGUMENT);
    char again[6000];
    unsigned long m = sizeof again;
    ASSERT_EQ(SdpAnnouncementEncode(a, again, &m), 0);
    // The caller frees the announcement; the text in again does not depend on it.
    SdpAnnouncementFree(a);
    std::string edited(again);
    EXPECT_EQ(edited.rfind("v=0\r\no=kuv ", 0), 0u);
    EXPECT_NE(edited.find("\r\ns=Talk\r\n"), std::string::npos);
    EXPECT_NE(edited.find("a=ptime:20\r\n"), std::string::npos);
}

TEST(SdpTest, siplib_ParseIsBoundedAndKeepsThePeersOrder) {
    // Four streams, ten formats and twenty attributes: the record holds four, eight and
    // sixteen.
    std::string sdp =
        "v=0\r\no=- 1 1 IN IP4 10.0.0.1\r\ns=-\r\nc=IN IP4 0.0.0.0\r\nt=0 0\r\na=sendonly\r\n";
    sdp += "m=audio 4000 RTP/AVP 18 8 0 1 2 3 4 5 6 7\r\n";
    for (int i = 0; i < 20; ++i)
        sdp += "a=x" + std::to_string(i) + ":" + std::string(300, 'v') + "\r\n";
    // This stream has its own c= line and direction, which win over those of the session.
    sdp += "m=video 4002 RTP/AVP 96\r\nc=IN IP6 ::1\r\na=recvonly\r\n";
    for (int i = 0; i < 2; ++i) sdp += "m=audio 0 RTP/AVP 0\r\n";
    _SSipMediaList list;
    _SSipContent body{nullptr, sdp.size(), sdp.data()};
    ASSERT_EQ(SipParseMediaList(&list, &body), 0);
    EXPECT_EQ(list.nStreams, 4);
    EXPECT_STREQ(list.szAddress, "0.0.0.0");
    const _SSipMediaStream& a = list.asStream[0];
    EXPECT_EQ(a.nFormats, 8);
    EXPECT_EQ(a.auFormat[0], 18);
    EXPECT_EQ(a.nAttributes, 16);
    // The 300-character value is cut to the field, with room for the closing zero.
    EXPECT_EQ(std::strlen(a.asAttribute[0].szValue), sizeof a.asAttribute[0].szValue - 1);
    EXPECT_EQ(list.asStream[1].eMediaType, SIP_MEDIA_VIDEO);
    EXPECT_EQ(list.asStream[1].eAddressType, SIP_ADDRESS_IP6);
    // The session's sendonly holds for the streams without a direction of their own.
    EXPECT_EQ(list.asStream[1].asAttribute[0].eKind, SIP_ATTR_RECVONLY);
    // This stream has no a= line, so the inherited direction is its first attribute.
    EXPECT_EQ(list.asStream[2].asAttribute[0].eKind, SIP_ATTR_SENDONLY);
    // A fifth stream could not be answered: the description is refused, not shortened.
    std::string five = sdp + "m=audio 0 RTP/AVP 0\r\n";
    _SSipContent longer{nullptr, five.size(), five.data()};
    EXPECT_EQ(SipParseMediaList(&list, &longer), SIP_ERR_TOO_LONG);
    std::string junk = "hello";
    _SSipContent bad{nullptr, junk.size(), junk.data()};
    EXPECT_EQ(SipParseMediaList(&list, &bad), SIP_ERR_PARSE);
}

// A port outside 0-65535, signed or not a number makes the whole description unusable (also
// in a stream beyond the record's capacity); it never becomes another port.
TEST(SdpTest, siplib_PortsOutOfRangeAreRefused) {
    // The number after a slash counts ports and is dropped: 4000/2 gives 4000. In 16 bits 65540
    // would wrap to 4 and -4 to 65532, hence the refusals.
    const struct {
        const char* port;
        int result;
        unsigned short parsed;
    } cases[] = {
        {"0", 0, 0},
        {"65535", 0, 65535},
        {"4000/2", 0, 4000},
        {"65536", SIP_ERR_PARSE, 0},
        {"65540", SIP_ERR_PARSE, 0},
        {"-4", SIP_ERR_PARSE, 0},
        {"+4", SIP_ERR_PARSE, 0},
        {"x7", SIP_ERR_PARSE, 0},
        {"7x", SIP_ERR_PARSE, 0},
        {"4000/", SIP_ERR_PARSE, 0},
        {"99999999999", SIP_ERR_PARSE, 0},
    };
    for (const auto& c : cases) {
        std::string sdp =
            std::string("v=0\r\no=- 1 1 IN IP4 10.0.0.1\r\ns=-\r\nt=0 0\r\nm=audio ") + c.port +
            " RTP/AVP 0\r\n";
        _SSipMediaList list;
        _SSipContent body{nullptr, sdp.size(), sdp.data()};
        EXPECT_EQ(SipParseMediaList(&list, &body), c.result) << c.port;
        if (c.result == 0) {
            EXPECT_EQ(list.asStream[0].uPort, c.parsed) << c.port;
        }
    }
    // Four streams fill the record and the fifth has the bad port. The result is the parse error,
    // not SIP_ERR_TOO_LONG, so ports are checked past the capacity too.
    std::string beyond = "v=0\r\no=- 1 1 IN IP4 10.0.0.1\r\ns=-\r\nt=0 0\r\n";
    for (int i = 0; i < 4; ++i) beyond += "m=audio 4000 RTP/AVP 0\r\n";
    beyond += "m=audio 70000 RTP/AVP 0\r\n";
    _SSipMediaList list;
    _SSipContent body{nullptr, beyond.size(), beyond.data()};
    EXPECT_EQ(SipParseMediaList(&list, &body), SIP_ERR_PARSE);
}

}  // namespace
