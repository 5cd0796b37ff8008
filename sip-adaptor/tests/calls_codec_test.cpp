// Offer and answer: the codec chosen from a peer's offer and the answer sent back, the offers
// of this side, and the route of an INVITE by its request URI.
#include <gtest/gtest.h>

#include "calls_states.h"

namespace {

using calls_testing::CallStates;
using calls_testing::kInHandle;
using calls_testing::kInSession;
using calls_testing::Message;
using calls_testing::Sdp;

// One offer and what must come of it. Sdp() builds the body from media and session, Incoming
// delivers it, and ChosenCodecAndAnswer checks either the refusal or the stored choice together
// with the answer's text.
struct OfferCase {
    const char* name;
    // Everything from the first m= line on, each line ending in CRLF. A c= line in here belongs to
    // the m= line above it and takes precedence over the session's address for that stream.
    std::string media;
    std::string session;  // the session's connection address; empty for none
    std::string contentType;
    int payload;  // chosen; -1: refused with 488
    int events;   // the peer's telephone-event type, -1 for none
    bool peerHold;
    // Substrings of the answer, not whole lines. A closing CRLF pins the end of a format list:
    // "m=audio 40000 RTP/AVP 8\r\n" is not found if another payload type follows the 8. An entry
    // may also span several lines to check the order of the m= lines.
    std::vector<std::string> answerHas;
    // Texts that would show something of the offer being echoed by mistake, such as the peer's
    // address, a codec this side does not share, or the peer's own direction attribute.
    std::vector<std::string> answerLacks;
};

// clang-format off
const OfferCase kOffers[] = {
    {"PcmuPcmaEvents", "m=audio 4000 RTP/AVP 0 8 101\r\na=rtpmap:0 PCMU/8000\r\na=rtpmap:8 PCMA/8000\r\na=rtpmap:101 telephone-event/8000\r\na=fmtp:101 0-16\r\n",
     "10.0.0.2", "application/sdp", 0, 101, false,
     {"m=audio 40000 RTP/AVP 0 8 101\r\n", "a=rtpmap:101 telephone-event/8000", "a=fmtp:101 0-16"}, {"10.0.0.2"}},
    {"PeersOrderDecides", "m=audio 4000 RTP/AVP 8 0\r\na=rtpmap:8 PCMA/8000\r\na=rtpmap:0 PCMU/8000\r\n",
     "10.0.0.2", "application/sdp", 8, -1, false, {"m=audio 40000 RTP/AVP 8 0\r\n"}, {"telephone-event"}},
    {"OnlyTheSharedCodecIsKept", "m=audio 4000 RTP/AVP 18 8\r\na=rtpmap:18 G729/8000\r\na=rtpmap:8 PCMA/8000\r\n",
     "10.0.0.2", "application/sdp", 8, -1, false, {"m=audio 40000 RTP/AVP 8\r\n"}, {"G729"}},
    {"StaticTypesWithoutRtpmap", "m=audio 4000 RTP/AVP 0 8\r\n",
     "10.0.0.2", "application/sdp", 0, -1, false, {"m=audio 40000 RTP/AVP 0 8\r\n"}, {}},
    {"VideoOnlyIsRefused", "m=video 5000 RTP/AVP 96\r\na=rtpmap:96 H264/90000\r\n",
     "10.0.0.2", "application/sdp", -1, -1, false, {}, {}},
    {"EveryMLineIsKept", "m=video 5000 RTP/AVP 96\r\na=rtpmap:96 H264/90000\r\nm=audio 4000 RTP/AVP 0\r\n",
     "10.0.0.2", "application/sdp", 0, -1, false, {"m=video 0 RTP/AVP 96\r\n", "m=audio 40000 RTP/AVP 0\r\n"}, {"H264"}},
    {"SendonlyIsHold", "m=audio 4000 RTP/AVP 0\r\na=sendonly\r\n",
     "10.0.0.2", "application/sdp", 0, -1, true, {"a=recvonly"}, {"a=sendonly"}},
    {"InactiveIsHold", "m=audio 4000 RTP/AVP 0\r\na=inactive\r\n",
     "10.0.0.2", "application/sdp", 0, -1, true, {"a=inactive"}, {}},
    {"RecvonlyIsNoHold", "m=audio 4000 RTP/AVP 0\r\na=recvonly\r\n",
     "10.0.0.2", "application/sdp", 0, -1, false, {"a=sendonly"}, {}},
    {"ZeroAddressIsHold", "m=audio 4000 RTP/AVP 0\r\n",
     "0.0.0.0", "application/sdp", 0, -1, true, {}, {}},
    {"StreamAddressWins", "m=audio 4000 RTP/AVP 0\r\nc=IN IP4 10.0.0.8\r\n",
     "10.0.0.2", "application/sdp", 0, -1, false, {}, {"10.0.0.8"}},
    {"ContentTypeInCapitals", "m=audio 4000 RTP/AVP 0\r\n",
     "10.0.0.2", "APPLICATION/SDP", 0, -1, false, {}, {}},
    {"OtherContentTypeIsRefused", "m=audio 4000 RTP/AVP 0\r\n",
     "10.0.0.2", "text/plain", -1, -1, false, {}, {}},
    {"Ipv6OnlyIsRefused", "m=audio 4000 RTP/AVP 0\r\nc=IN IP6 ::1\r\n",
     "", "application/sdp", -1, -1, false, {}, {}},
    {"UnusableAddressIsRefused", "m=audio 4000 RTP/AVP 0\r\n",
     "999.1.2.3", "application/sdp", -1, -1, false, {}, {}},
    {"HostNameAddressIsRefused", "m=audio 4000 RTP/AVP 0\r\n",
     "media.peers.test", "application/sdp", -1, -1, false, {}, {}},
    {"MissingAddressIsRefused", "m=audio 4000 RTP/AVP 0\r\n",
     "", "application/sdp", -1, -1, false, {}, {}},
    {"StreamWithUnusableAddressIsRefusedAlone", "m=audio 5000 RTP/AVP 0\r\nc=IN IP4 10.0.0.256\r\nm=audio 4000 RTP/AVP 8\r\n",
     "10.0.0.2", "application/sdp", 8, -1, false, {"m=audio 0 RTP/AVP 0\r\n", "m=audio 40000 RTP/AVP 8\r\n"}, {"10.0.0.256"}},
    {"FourMLinesAreAllAnswered", "m=video 5000 RTP/AVP 96\r\nm=text 5002 RTP/AVP 98\r\nm=audio 4000 RTP/AVP 0\r\nm=video 5004 RTP/AVP 97\r\n",
     "10.0.0.2", "application/sdp", 0, -1, false,
     {"m=video 0 RTP/AVP 96\r\nm=text 0 RTP/AVP 98\r\nm=audio 40000 RTP/AVP 0\r\n", "m=video 0 RTP/AVP 97\r\n"}, {}},
    {"FiveMLinesAreRefused", "m=video 5000 RTP/AVP 96\r\nm=text 5002 RTP/AVP 98\r\nm=audio 4000 RTP/AVP 0\r\nm=video 5004 RTP/AVP 97\r\nm=audio 4006 RTP/AVP 8\r\n",
     "10.0.0.2", "application/sdp", -1, -1, false, {}, {}},
};
// clang-format on

class CallsOffers : public CallStates, public testing::WithParamInterface<OfferCase> {};

// Runs each row as a new incoming call. For an accepted offer the choice is checked before the
// call is answered, so the payload type, hold state and remote port are known to come from the
// offer alone, not from the answering.
TEST_P(CallsOffers, ChosenCodecAndAnswer) {
    const OfferCase& c = GetParam();
    Message offer;
    offer.body = Sdp(c.media, c.session);
    offer.contentType = c.contentType;
    // Returns only after the dispatch thread has handled the event, so the call list and the
    // records can be read at once.
    Incoming(offer, kInHandle, kInSession);
    CKuvCall_Der* call = control_->GetKuvCall(kInHandle);
    // A refused offer leaves no call behind and sends exactly one rejection. The early return is
    // needed because the checks further down use the call.
    if (c.payload < 0) {
        EXPECT_EQ(call, nullptr);
        std::vector<calls_fake::Record> rejects = calls_fake::RecordsOf("SipRejectCall");
        ASSERT_EQ(rejects.size(), 1u);
        EXPECT_EQ(rejects[0].status, 488u);
        return;
    }
    ASSERT_NE(call, nullptr);
    EXPECT_EQ(call->GetPayloadType(), c.payload);
    EXPECT_EQ(call->GetTelephoneEventPayload(), c.events);
    EXPECT_EQ(call->PeerHold(), c.peerHold);
    EXPECT_EQ(call->GetRemoteMediaPort(), 4000);
    ASSERT_EQ(call->CallAnswer(1, 3), 1);
    std::vector<calls_fake::Record> answers = calls_fake::RecordsOf("SipAcceptCall");
    ASSERT_EQ(answers.size(), 1u);
    const std::string& answer = answers[0].body;
    EXPECT_EQ(answers[0].contentType, "application/sdp");
    EXPECT_NE(answer.find(std::string("c=IN IP4 ") + control_->LocalIp()), std::string::npos)
        << answer;
    for (const std::string& line : c.answerHas) {
        // The whole answer is printed with the missing text, since the name of the row alone does
        // not tell which line differs.
        EXPECT_NE(answer.find(line), std::string::npos) << line << " in\n" << answer;
    }
    for (const std::string& text : c.answerLacks) {
        EXPECT_EQ(answer.find(text), std::string::npos) << text << " in\n" << answer;
    }
}

INSTANTIATE_TEST_SUITE_P(Offers, CallsOffers, testing::ValuesIn(kOffers),
                         [](const testing::TestParamInfo<OfferCase>& info) {
                             // googletest builds the test's name from this, so the name of a row
                             // must be unique in its table and hold only letters and digits.
                             return std::string(info.param.name);
                         });

class CallsCodec : public CallStates {};

TEST_F(CallsCodec, OfferNamesBothCodecsAndTelephoneEvents) {
    Calling();
    std::vector<calls_fake::Record> invites = calls_fake::RecordsOf("SipPlaceCall");
    ASSERT_EQ(invites.size(), 1u);
    const std::string& offer = invites[0].body;
    // 0 and 8 are the static types of PCMU and PCMA, and 96 is the type this side gives to
    // telephone events. The CRLF makes sure that nothing else is offered.
    EXPECT_NE(offer.find("m=audio 40000 RTP/AVP 0 8 96\r\n"), std::string::npos) << offer;
    EXPECT_NE(offer.find("a=rtpmap:96 telephone-event/8000"), std::string::npos) << offer;
    // This side's own offer names events 0-15, whereas an answer repeats the range of the peer,
    // 0-16 in the first row of kOffers.
    EXPECT_NE(offer.find("a=fmtp:96 0-15"), std::string::npos) << offer;
    EXPECT_NE(offer.find(std::string("c=IN IP4 ") + control_->LocalIp()), std::string::npos);
    EXPECT_EQ(invites[0].contentType, "application/sdp");
}

// Without a hold setting in the configuration, hold is signalled by the connection address
// 0.0.0.0. Writing it must not change the text that later offers are built from, so a second call
// is placed while the first one is on hold.
TEST_F(CallsCodec, HoldOfferByAddressLeavesTheTemplateAlone) {
    CKuvCall_Der* call = Connected();
    ASSERT_EQ(call->Hold(), 1);
    std::vector<calls_fake::Record> holds = calls_fake::RecordsOf("SipReInviteCall");
    ASSERT_EQ(holds.size(), 1u);
    EXPECT_NE(holds[0].body.find("c=IN IP4 0.0.0.0"), std::string::npos) << holds[0].body;
    CKuvCall_Der* next = Create();
    next->Call("sip:a@10.0.0.1", "A", "sip:c@10.0.0.3", "C", 3);
    std::vector<calls_fake::Record> invites = calls_fake::RecordsOf("SipPlaceCall");
    // back() is the INVITE of the second call; the one that set up the held call stands before it
    // in the records.
    EXPECT_EQ(invites.back().body.find("0.0.0.0"), std::string::npos);
}

// Follows a=ptime:30 through three stages: on arrival of the offer the running media is left
// alone, the answer repeats the value, and only the connected call applies it to the media.
TEST_F(CallsCodec, PtimeIsAppliedWhenTheCallsMediaStarts) {
    Message offer;
    offer.body = Sdp("m=audio 4000 RTP/AVP 0\r\na=ptime:30\r\n");
    Incoming(offer, kInHandle, kInSession);
    EXPECT_TRUE(calls_fake::RecordsOf("NskEngStop").empty())
        << "an offer that may be refused stops no media";
    CKuvCall_Der* call = control_->GetKuvCall(kInHandle);
    ASSERT_EQ(call->CallAnswer(1, 3), 1);
    EXPECT_NE(calls_fake::RecordsOf("SipAcceptCall")[0].body.find("a=ptime:30"), std::string::npos);
    Connect(kInHandle, kInSession);
    // Read after Connect, because the packet time takes effect when the media starts. The last
    // record counts, as a later setting would replace an earlier one.
    std::vector<calls_fake::Record> options = calls_fake::RecordsOf("RidIzaVutOption");
    ASSERT_FALSE(options.empty());
    EXPECT_EQ(options.back().status, 4u);
    EXPECT_EQ(options.back().mode, 30);
}

class CallsCodecSettings : public CallStates {
protected:
    // The settings go in through the constructor because SetUp starts the control with them;
    // changing them in the test body would be too late. The values are chosen to differ from what
    // CallsCodec sees: codecList=8 0 turns the codec order round, and hold=0 changes how hold is
    // signalled.
    CallsCodecSettings()
        : CallStates(
              "codecList=8 0\nhold=0\nSessionOwner=kuv\nSessionName=talk\nSessionVersion=12\n"
              "UserInfo=1\nRTPPort=4002\n") {}
};

TEST_F(CallsCodecSettings, SettingsShapeTheOffers) {
    CKuvCall_Der* call = Connected();
    const std::string offer = calls_fake::RecordsOf("SipPlaceCall")[0].body;
    // SessionVersion leaves the protocol version line alone: the offer stays valid SDP.
    EXPECT_EQ(offer.rfind("v=0\r\n", 0), 0u) << offer;
    _SSipMediaList parsed{};
    // The content points into offer without copying it, so offer must stay unchanged and alive
    // until the parser has returned. The casts are needed only because the record's fields are not
    // const.
    _SSipContent content{const_cast<char*>("application/sdp"),
                         static_cast<unsigned long>(offer.size()), const_cast<char*>(offer.data())};
    EXPECT_EQ(SipParseMediaList(&parsed, &content), 0) << offer;
    EXPECT_NE(offer.find("o=kuv "), std::string::npos) << offer;
    EXPECT_NE(offer.find("s=talk\r\n"), std::string::npos) << offer;
    // The order of codecList is kept and the telephone-event type comes after the codecs, which
    // gives 8 0 96 here instead of 0 8 96.
    EXPECT_NE(offer.find("RTP/AVP 8 0 96"), std::string::npos) << offer;
    EXPECT_FALSE(calls_fake::RecordsOf("SipPlaceCall")[0].contact.empty());
    ASSERT_EQ(call->Hold(), 1);
    const std::string hold = calls_fake::RecordsOf("SipReInviteCall")[0].body;
    // With hold=0 the direction attribute alone tells the peer about the hold, and the connection
    // address stays a usable one.
    EXPECT_NE(hold.find("a=sendonly"), std::string::npos) << hold;
    EXPECT_EQ(hold.find("0.0.0.0"), std::string::npos) << hold;
}

// ---- the route of an INVITE -------------------------------------------------------------

struct RouteCase {
    const char* name;
    // Configuration lines for this row alone. Rows without SIPPort expect the server's port to be
    // 5060; the row that sets 5070 expects 5070.
    const char* config;
    // The form of the URI decides along with the settings. With a proxy set, a host name or a bare
    // telephone number goes to the server, while a numeric address or a name with a port, such as
    // example.test:5070, goes directly. A redirect server is preferred to the proxy.
    const char* uri;
    const char* host;  // the next hop given to the stack; "" for the URI's own host
};

// clang-format off
const RouteCase kRoutes[] = {
    {"AddressGoesDirectly", "SIPProxyServer=10.0.0.9\n", "sip:bob@10.0.0.7", ""},
    {"NameGoesToTheProxy", "SIPProxyServer=10.0.0.9\n", "sip:bob@example.test", "10.0.0.9:5060"},
    {"NameGoesToTheRedirectServer", "SIPProxyServer=10.0.0.9\nSIPRedirectServer=10.0.0.10\n", "sip:bob@example.test", "10.0.0.10:5060"},
    {"TelephoneNumberGoesToTheServer", "SIPProxyServer=10.0.0.9\n", "sip:0301234567", "10.0.0.9:5060"},
    {"TrailingPortNumberGoesDirectly", "SIPProxyServer=10.0.0.9\n", "sip:bob@example.test:5070", ""},
    {"NoServerGoesDirectly", "", "sip:bob@example.test", ""},
    {"ServerPortFollowsSipPort", "SIPProxyServer=10.0.0.9\nSIPPort=5070\n", "sip:bob@example.test", "10.0.0.9:5070"},
};
// clang-format on

class CallsRoute : public testing::Test, public testing::WithParamInterface<RouteCase> {};

// Lets a test build the calls fixture itself, with a configuration taken from its row.
// testing::Test leaves TestBody pure virtual, so an empty one is needed to create an object, and
// the using declarations open SetUp and TearDown to the caller.
class RouteFixture : public CallStates {
public:
    explicit RouteFixture(const char* config) : CallStates(config) {}
    void TestBody() override {}
    using CallStates::SetUp;
    using CallStates::TearDown;
};

TEST_P(CallsRoute, NextHopOfTheInvite) {
    const RouteCase& c = GetParam();
    RouteFixture fixture(c.config);
    // googletest does not know this local object and runs neither step for it, so the test calls
    // both by hand.
    fixture.SetUp();
    fixture.CallingTo(c.uri);
    std::vector<calls_fake::Record> invites = calls_fake::RecordsOf("SipPlaceCall");
    ASSERT_EQ(invites.size(), 1u);
    // Choosing a server changes only the next hop; the request URI stays as it was dialled.
    EXPECT_EQ(invites[0].text, c.uri);
    EXPECT_EQ(invites[0].host, c.host);
    fixture.TearDown();
}

INSTANTIATE_TEST_SUITE_P(Uris, CallsRoute, testing::ValuesIn(kRoutes),
                         [](const testing::TestParamInfo<RouteCase>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
