// Text messages over the recording fake: the bounds, the request URI and route, the outcome
// of a sent message and a received one.
#include <gtest/gtest.h>

#include "calls_states.h"

namespace {

using calls_testing::CallStates;
using calls_testing::Message;
using calls_testing::Note;

// Keeps the message objects a test makes and destroys them while the control that made them still
// exists.
class CallsIM : public CallStates {
protected:
    // Registers the new object in made_, so the test must not destroy it as well.
    CKuvIM_Der* NewIM() {
        auto* im = static_cast<CKuvIM_Der*>(control_->CreateKuvIM());
        made_.push_back(im);
        return im;
    }
    // The order matters: the window handles what is still queued while the objects live, then they
    // are destroyed, and only then does the base take down the fixture.
    void TearDown() override {
        window_.Pump();
        for (CKuvIM_Der* im : made_) control_->DestroyKuvIM(im);
        CallStates::TearDown();
    }
    // Each entry stands for one DestroyKuvIM call still owed.
    std::vector<CKuvIM_Der*> made_;
};

struct BoundCase {
    const char* name;
    // The length of the whole URI, not of the padding added to it.
    std::size_t uriLength;
    std::size_t textLength;
    int result;
};

// clang-format off
const BoundCase kBounds[] = {
    {"Uri129", 129, 10, 1},
    {"Uri130", 130, 10, 0},
    {"Text5000", 20, 5000, 1},
    {"Text5001", 20, 5001, 0},
    {"EmptyText", 20, 0, 1},
};
// clang-format on

class CallsIMBounds : public CallsIM, public testing::WithParamInterface<BoundCase> {};

TEST_P(CallsIMBounds, AcceptedOrRefused) {
    const BoundCase& c = GetParam();
    std::string uri = "sip:b@10.0.0.2";
    // The base URI has 14 characters, so 129 takes 115 more. A row below 14 would wrap the
    // unsigned subtraction.
    uri += std::string(c.uriLength - uri.size(), '1');
    std::string text(c.textLength, 'x');
    CKuvIM_Der* im = NewIM();
    // Kept to show that a message refused for its length leaves the error number as it was.
    unsigned int error = control_->GetErrorNo();
    EXPECT_EQ(im->SendIM("sip:a@10.0.0.1", "A", uri.c_str(), "B", text.c_str()), c.result);
    std::vector<calls_fake::Record> sent = calls_fake::RecordsOf("SipMessage");
    EXPECT_EQ(sent.size(), c.result == 1 ? 1u : 0u);
    if (c.result == 1) {
        EXPECT_EQ(sent[0].body, text);
        EXPECT_EQ(sent[0].contentType, "text/plain");
    } else {
        EXPECT_EQ(control_->GetErrorNo(), error) << "no error number for a bound";
    }
}

INSTANTIATE_TEST_SUITE_P(Bounds, CallsIMBounds, testing::ValuesIn(kBounds),
                         [](const testing::TestParamInfo<BoundCase>& info) {
                             return std::string(info.param.name);
                         });

struct RouteCase {
    const char* name;
    // The settings the control starts with; a row without a transport line tests the default.
    const char* config;
    const char* uri;
    const char* requestUri;
    // Empty when the message goes directly to the address in the URI.
    const char* host;
};

// clang-format off
const RouteCase kRoutes[] = {
    {"DefaultTransportIsTcp", "SIPProxyServer=10.0.0.9\n", "sip:b@example.test", "sip:b@example.test;transport=tcp", "10.0.0.9:5060"},
    {"Transport1IsTcp", "SIPProxyServer=10.0.0.9\ntransport=1\n", "sip:b@example.test", "sip:b@example.test;transport=tcp", "10.0.0.9:5060"},
    {"Transport2LeavesTheUri", "SIPProxyServer=10.0.0.9\ntransport=2\n", "sip:b@example.test", "sip:b@example.test", "10.0.0.9:5060"},
    {"AddressGoesDirectly", "SIPProxyServer=10.0.0.9\ntransport=2\n", "sip:b@10.0.0.2", "sip:b@10.0.0.2", ""},
    {"NumberGoesThroughTheProxy", "SIPProxyServer=10.0.0.9\ntransport=2\n", "sip:12345", "sip:12345", "10.0.0.9:5060"},
};
// clang-format on

class CallsIMRoute : public testing::Test, public testing::WithParamInterface<RouteCase> {};

TEST_P(CallsIMRoute, RequestUriAndNextHop) {
    const RouteCase& c = GetParam();
    // The configuration differs by row and is handed to the fixture's constructor, so the test
    // builds a fixture itself instead of deriving from it.
    struct Fixture : public calls_testing::CallsFixture {
        explicit Fixture(const char* config) : CallsFixture(config) {}
        // testing::Test leaves this pure virtual; without the empty body the local fixture could
        // not be created.
        void TestBody() override {}
        using CallsFixture::SetUp;
        using CallsFixture::TearDown;
        CKuvSip_Der* Control() { return control_.get(); }
    } fixture(c.config);
    // googletest runs SetUp and TearDown only for the object it made itself, so this inner fixture
    // needs both calls by hand.
    fixture.SetUp();
    auto* im = static_cast<CKuvIM_Der*>(fixture.Control()->CreateKuvIM());
    ASSERT_EQ(im->SendIM("sip:a@10.0.0.1", "A", c.uri, "B", "hi"), 1);
    std::vector<calls_fake::Record> sent = calls_fake::RecordsOf("SipMessage");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].text, c.requestUri);
    EXPECT_EQ(sent[0].host, c.host);
    EXPECT_EQ(im->Route(), c.host[0] != '\0' ? 1 : 0);
    // The message object has to go before TearDown, since it is destroyed through the fixture's
    // control.
    fixture.Control()->DestroyKuvIM(im);
    fixture.TearDown();
}

INSTANTIATE_TEST_SUITE_P(Uris, CallsIMRoute, testing::ValuesIn(kRoutes),
                         [](const testing::TestParamInfo<RouteCase>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(CallsIM, ChecksBeforeSending) {
    CKuvIM_Der* im = NewIM();
    EXPECT_EQ(im->SendIM("sip:a@10.0.0.1", "A", "sip:a@10.0.0.1", "A", "x"), 0);
    EXPECT_EQ(control_->GetErrorNo(), static_cast<unsigned>(KUV_ERROR_OWN_URI));
    ASSERT_EQ(im->SendIM("", "", "sip:b@10.0.0.2", "B", "x"), 1);
    EXPECT_EQ(calls_fake::RecordsOf("SipCreateCall")[0].from, std::string(control_->LocalUri()));
    // No response has been fed for the first message, so the object still waits for its outcome
    // and takes no other.
    EXPECT_EQ(im->SendIM("", "", "sip:b@10.0.0.2", "B", "again"), 0) << "busy";
}

struct OutcomeCase {
    const char* name;
    // Fed in this order, one for each message sent: {401, 200} is a challenge, then success for
    // the repeated message.
    std::vector<unsigned int> responses;  // 0: an announce of reason 10
    int result;
    std::size_t messages;
    // Rows that leave this out go through the proxy; only the last row overrides it to reach a
    // peer directly.
    const char* to = "sip:b@example.test";  // a name: through the proxy
};

// Challenges are of a realm unlike the user's domain; only the proxy's are answered.
// clang-format off
const OutcomeCase kOutcomes[] = {
    {"Accepted202", {202}, 1, 1},
    {"Ok200", {200}, 1, 1},
    {"NotFound404", {404}, 5, 1},
    {"ChallengeThenOk", {401, 200}, 1, 2},
    {"ChallengedTwice", {407, 407}, 5, 2},
    {"TimeOut", {0}, 4, 1},
    {"DirectPeerChallengeIsNotAnswered", {401}, 5, 1, "sip:b@10.0.0.2"},
};
// clang-format on

class CallsIMOutcome : public CallsIM, public testing::WithParamInterface<OutcomeCase> {};

// Whatever the number of responses, the user gets one note. With {401, 200} two messages go out
// and the note has result 1; with {407, 407} the second challenge ends it with result 5.
TEST_P(CallsIMOutcome, OneSendNotification) {
    const OutcomeCase& c = GetParam();
    CKuvIM_Der* im = NewIM();
    ASSERT_EQ(im->SendIM("sip:a@10.0.0.1", "A", c.to, "B", "hello"), 1);
    // Saved before the loop because the object's handle is back to 0 once the outcome is known.
    unsigned long h = im->GetSipHandle();
    for (unsigned int status : c.responses) {
        if (status == 0) {
            Announce(h, 3, SIP_ANNOUNCE_TIMEOUT, SIP_MASK_MESSAGE, SIP_SESSION_MESSAGE);
            continue;
        }
        Message response;
        response.realm = "carrier.test";
        callbacks_->pfnRespondMessage(response.Response(h, 3, status));
        Drain();
    }
    std::vector<calls_fake::Record> sent = calls_fake::RecordsOf("SipMessage");
    EXPECT_EQ(sent.size(), c.messages);
    if (c.messages == 2) {
        EXPECT_TRUE(sent[1].credentials);
        // The repeated message must carry the original text again, not just the credentials.
        EXPECT_EQ(sent[1].body, "hello");
    }
    std::vector<Note> notes = window_.Take();
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].code, KUV_IMSENDNOTIFY);
    EXPECT_EQ(notes[0].result, c.result);
    EXPECT_FALSE(im->Busy());
    EXPECT_EQ(im->GetSipHandle(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Responses, CallsIMOutcome, testing::ValuesIn(kOutcomes),
                         [](const testing::TestParamInfo<OutcomeCase>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(CallsIM, EndOfAnIdleExchangePostsNothing) {
    CKuvIM_Der* im = NewIM();
    ASSERT_EQ(im->SendIM("sip:a@10.0.0.1", "A", "sip:b@10.0.0.2", "B", "hello"), 1);
    unsigned long h = im->GetSipHandle();
    Message ok;
    callbacks_->pfnRespondMessage(ok.Response(h, 3, 200));
    Drain();
    window_.Take();
    // The object itself lives until TearDown, but the control no longer finds it under the
    // finished exchange's handle.
    EXPECT_EQ(control_->GetKuvIM(h), nullptr);
}

struct ReceiveCase {
    const char* name;
    std::size_t length;
    // The length the user gets to see: a body of 6000 is cut to 5000, shorter ones pass whole.
    std::size_t kept;
};

const ReceiveCase kReceived[] = {
    {"Empty", 0, 0},
    {"Short", 12, 12},
    {"AtTheBound", 5000, 5000},
    {"LongerIsCut", 6000, 5000},
};

class CallsIMReceive : public CallsIM, public testing::WithParamInterface<ReceiveCase> {};

// A received message is answered with 200 and reported once, even when it is empty or longer than
// the bound.
TEST_P(CallsIMReceive, AnsweredOkAndReported) {
    const ReceiveCase& c = GetParam();
    Message message;
    message.contentType = "text/plain";
    message.body = std::string(c.length, 'y');
    callbacks_->pfnMessage(message.Request(0x3001, 0x31));
    Drain();
    std::vector<calls_fake::Record> answers = calls_fake::RecordsOf("SipRespondMessage");
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].status, 200u);
    EXPECT_EQ(answers[0].text, "OK");
    std::vector<Note> notes = window_.Take();
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].code, KUV_IMRECEIVENOTIFY);
    EXPECT_EQ(notes[0].text, std::string(c.kept, 'y'));
    // Goes through CKuvIM first and only then down to the derived class, so that any offset
    // between the two is applied.
    auto* im = static_cast<CKuvIM_Der*>(static_cast<CKuvIM*>(notes[0].control));
    char uri[256];
    im->GetSipUri(uri);
    EXPECT_STREQ(uri, "sip:bob@10.0.0.2");
    made_.push_back(im);  // the making's reference goes with the test
}

INSTANTIATE_TEST_SUITE_P(Bodies, CallsIMReceive, testing::ValuesIn(kReceived),
                         [](const testing::TestParamInfo<ReceiveCase>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
