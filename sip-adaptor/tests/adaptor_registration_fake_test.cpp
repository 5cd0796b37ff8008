// Registration over the recording fake: what goes out, which answers count, the refresh
// interval and the notifications that reach the window.
#include <gtest/gtest.h>

#include <climits>
#include <optional>
#include <string>
#include <vector>

#include "adaptor_fixture.h"
#include "sip-control/kuv_sip_notify.h"
#include "win/clock.h"

namespace {

using adaptor_testing::AdaptorFixture;
using namespace std::chrono_literals;

// Drives the control's registration logic with no network: a test calls RegisterUser or
// DeleteUser, looks at the REGISTER that the fake stack recorded, and injects an answer through
// the stack callbacks. ResponseBuilder turns an Answer into response data; the fixture's Answer
// method aims it at the newest REGISTER, waits for the control to drain and pumps the window,
// after which Results and RefreshInterval show the outcome. Time comes from a virtual clock, so
// half-hour refreshes and ten-minute pauses take moments, but a test has to advance the clock and
// then pump the window before a due timer shows its effect. Successful registrations are expected
// to refresh after half the granted time.
constexpr const char* kConfig = "SIPRegServer=10.9.9.9\nSIPPort=5080\nSndExpires=3600\n";
constexpr const char* kUri = "sip:alice@example.test";

// One response to inject, with the few headers registration reads.
struct Answer {
    // Only the status is required, and the order of the fields matters because the tests use
    // positional braces: {200, 60} is a 200 with an Expires header of 60 s, while {200, nullopt,
    // 600, 30} has no such header but grants our Contact 600 s and another binding 30 s.
    unsigned int status;
    std::optional<unsigned long> expires = std::nullopt;       // Expires header
    std::optional<unsigned long> ourExpires = std::nullopt;    // expires of our Contact
    std::optional<unsigned long> otherExpires = std::nullopt;  // of another binding, listed first
    const char* realm = nullptr;                               // a challenge of this realm
};

// Owns all the memory that a built response points to. The result of Build is therefore valid only
// while the builder lives and until the next Build, which overwrites the same members.
class ResponseBuilder {
public:
    // Sets a header pointer only when the answer asks for that header, so an absent field reaches
    // the control as whatever Response() put there and not as a zero value.
    _SSipResponseData Build(unsigned long hSip, const Answer& answer, const std::string& contact) {
        _SSipResponseData data =
            adaptor_testing::Response(hSip, 1, answer.status, SIP_SESSION_REGISTRATION);
        if (answer.expires) {
            expires_ = {SIP_TIME_DELTA, *answer.expires};
            data.sHeaderSet.pExpires = &expires_;
        }
        // Starts from an empty list, otherwise the contacts of the previous answer would be sent
        // again with this one.
        contacts_ = _SSipContactList{};
        // The foreign binding goes in first, so code that simply takes the first contact's expiry
        // gets the wrong number.
        if (answer.otherExpires) Add("sip:alice@10.1.1.1:5060", *answer.otherExpires);
        if (answer.ourExpires) Add(contact, *answer.ourExpires);
        if (contacts_.nCount > 0) data.sHeaderSet.pContacts = &contacts_;
        if (answer.realm != nullptr) {
            // The copy comes before data() is taken below: assigning to realm_ may move its
            // buffer, and the challenge keeps a raw pointer into it.
            realm_ = answer.realm;
            challenge_ = _SSipChallenge{};
            challenge_.eScheme = SIP_AUTH_SCHEME_DIGEST;
            challenge_.eAlgorithm = SIP_AUTH_ALGORITHM_MD5;
            challenge_.pszRealm = realm_.data();
            challenge_.pszNonce = nonce_.data();
            // The kind follows the status: 407 makes a proxy challenge, any other status with a
            // realm a WWW one.
            challenge_.eKind = answer.status == 407 ? SIP_AUTH_PROXY : SIP_AUTH_WWW;
            challenges_ = _SSipChallengeList{1, 1, {&challenge_}};
            data.sHeaderSet.pChallenges = &challenges_;
        }
        return data;
    }

private:
    // Each contact uses the same index i in the three arrays, and the entry points into the other
    // two. The arrays have a fixed size so that these pointers stay good while more contacts are
    // added; there is no check against SIP_MAX_CONTACTS, and Build adds at most two.
    void Add(const std::string& uri, unsigned long seconds) {
        int i = contacts_.nCount++;
        uris_[i] = uri;
        times_[i] = {SIP_TIME_DELTA, seconds};
        entries_[i] = _SSipContactEntry{};
        entries_[i].pszUri = uris_[i].data();
        entries_[i].pExpires = &times_[i];
        contacts_.apContact[i] = &entries_[i];
        contacts_.nTotal = contacts_.nCount;
    }

    _SSipTime expires_{};
    _SSipContactList contacts_{};
    std::string uris_[SIP_MAX_CONTACTS];
    _SSipTime times_[SIP_MAX_CONTACTS]{};
    _SSipContactEntry entries_[SIP_MAX_CONTACTS]{};
    std::string realm_;
    std::string nonce_ = std::string(200, 'n');
    _SSipChallenge challenge_{};
    _SSipChallengeList challenges_{};
};

// Puts the virtual clock under the common fixture and adds the helpers for answering and
// observing. Derived fixtures change only the configuration text, which has to be chosen at
// construction, before SetUp runs.
class AdaptorRegistrationFake : public AdaptorFixture {
protected:
    explicit AdaptorRegistrationFake(const std::string& config = kConfig)
        : AdaptorFixture(config) {}

    void SetUp() override {
        // The clock is installed before the base SetUp, so that whatever the base starts already
        // reads virtual time.
        clock_ = std::make_shared<win::VirtualClock>();
        win::SetClock(clock_);
        AdaptorFixture::SetUp();
    }
    void TearDown() override {
        // Reverse order of SetUp: the base is torn down while the virtual clock is still in place.
        AdaptorFixture::TearDown();
        win::SetClock(nullptr);
    }

    // Needs at least one recorded REGISTER, since back() on an empty list is undefined. The
    // parameter is written ::Answer because inside the class the plain name means this method.
    void Answer(const ::Answer& answer) {
        unsigned long hSip = fake_stack::RecordsOf("SipRegister").back().hSip;
        _SSipResponseData data = builder_.Build(hSip, answer, control_->ContactUri());
        callbacks_->pfnRespondRegister(&data);
        // The response has to be worked off before the window is pumped; otherwise a caller could
        // check the results before the notification was posted.
        ASSERT_TRUE(Drained());
        window_.PumpFor(0ms);
    }

    // Pumps first, so notifications already posted are included, and returns the result values for
    // one code in order of arrival. In the expectations 1 is success and 5 is failure.
    std::vector<int> Results(int code) {
        window_.PumpFor(0ms);
        std::vector<int> results;
        for (const adaptor_testing::Notification& n : window_.Received()) {
            if (n.code == code) results.push_back(n.result);
        }
        return results;
    }

    // The interval of the refresh entry, none without one.
    std::optional<unsigned int> RefreshInterval() {
        // The timer list is read under the callback mutex, so that it cannot change during the
        // walk by code that holds the same lock. If several entries were active the last one would
        // be returned; the tests also read the retry pause after a lost registration this way.
        control_->CallbackMutexOn();
        std::optional<unsigned int> interval;
        for (const _STimerEntry& entry : control_->TimerList()->Entries()) {
            if (entry.active) interval = entry.interval;
        }
        control_->CallbackMutexOff();
        return interval;
    }

    std::shared_ptr<win::VirtualClock> clock_;
    // A member and not a local in Answer, because the response data holds pointers into it.
    ResponseBuilder builder_;
};

TEST_F(AdaptorRegistrationFake, RegisterCarriesAContactWithSchemeAndPort) {
    ASSERT_EQ(control_->RegisterUser("alice", "secret", kUri, "Alice"), 1);
    std::vector<fake_stack::Record> created = fake_stack::RecordsOf("SipCreateCall");
    ASSERT_EQ(created.size(), 1u);
    EXPECT_EQ(created[0].status, static_cast<unsigned>(SIP_SESSION_REGISTRATION));
    EXPECT_EQ(created[0].text, kUri);
    std::vector<fake_stack::Record> sent = fake_stack::RecordsOf("SipRegister");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].text, "sip:10.9.9.9 via 10.9.9.9:5080");
    EXPECT_EQ(sent[0].expires, 3600);
    EXPECT_EQ(sent[0].contact, std::string("sip:") + control_->LocalIp() + ":5080");
    EXPECT_FALSE(sent[0].credentials);
    // The first REGISTER has no answer yet, so a second log-on is turned down by its return value.
    EXPECT_EQ(control_->RegisterUser("alice", "secret", kUri, "Alice"), 0) << "while registering";
}

// One row of the table: the answers injected in order, and what has to be seen after the last of
// them. An empty refreshMs means that no timer entry may be active.
struct SequenceCase {
    const char* name;
    std::vector<Answer> answers;
    std::size_t registersSent;  // the first REGISTER included
    std::vector<int> results;
    std::optional<unsigned int> refreshMs;
};

// GoogleTest finds this by argument-dependent lookup and prints the row's name in failure messages
// instead of the raw bytes of the struct.
void PrintTo(const SequenceCase& c, std::ostream* os) {
    *os << c.name;
}

class AdaptorRegistrationSequence : public AdaptorRegistrationFake,
                                    public testing::WithParamInterface<SequenceCase> {};

TEST_P(AdaptorRegistrationSequence, Outcome) {
    const SequenceCase& c = GetParam();
    ASSERT_EQ(control_->RegisterUser("alice", "secret", kUri, "Alice"), 1);
    for (const ::Answer& answer : c.answers) Answer(answer);
    std::vector<fake_stack::Record> sent = fake_stack::RecordsOf("SipRegister");
    EXPECT_EQ(sent.size(), c.registersSent);
    // Starts at 1 because the first REGISTER goes out without credentials; each later one in these
    // sequences is the reply to a challenge and has to carry them.
    for (std::size_t i = 1; i < sent.size(); ++i) EXPECT_TRUE(sent[i].credentials);
    EXPECT_EQ(Results(KUV_REGISTERNOTIFY), c.results);
    EXPECT_EQ(RefreshInterval(), c.refreshMs);
    EXPECT_EQ(control_->RegistrationState(), SIPREG_IDLE);
}

// The interval is half the grant in milliseconds: 3600 s gives 1800000, our contact's 600 s gives
// 300000 despite the other binding's 30 s, and a bare 200 falls back to the 3600 s of SndExpires.
// Half of 10000000 s would be 5000000000 ms, more than a 32-bit unsigned int holds, so UINT_MAX is
// expected instead of a short wrapped value.
const SequenceCase kSequences[] = {
    {"ExpiresHeader", {{200, 3600}}, 1, {1}, 1800000},
    {"OurContactNotTheFirst", {{200, std::nullopt, 600, 30}}, 1, {1}, 300000},
    {"NoExpiryFallsBackToTheRequest", {{200}}, 1, {1}, 1800000},
    {"LargeGrantDoesNotWrap", {{200, 10000000}}, 1, {1}, UINT_MAX},
    {"ProvisionalsDecideNothing", {{100}, {180}, {183}, {200, 120}}, 1, {1}, 60000},
    {"ProvisionalThenFailure", {{180}, {403}}, 1, {5}, std::nullopt},
    {"ChallengeAnsweredOnce",
     {{401, std::nullopt, std::nullopt, std::nullopt, "example.test"}, {200, 60}},
     2,
     {1},
     30000},
    {"ProxyChallengeOfTheRegistrar",
     {{407, std::nullopt, std::nullopt, std::nullopt, "10.9.9.9"}, {200, 60}},
     2,
     {1},
     30000},
    {"SecondChallengeFails",
     {{401, std::nullopt, std::nullopt, std::nullopt, "example.test"},
      {401, std::nullopt, std::nullopt, std::nullopt, "example.test"}},
     2,
     {5},
     std::nullopt},
    {"ChallengeThenForbidden",
     {{401, std::nullopt, std::nullopt, std::nullopt, "example.test"}, {403}},
     2,
     {5},
     std::nullopt},
    // REGISTER goes only to the configured registrar: a realm unlike the user's domain and
    // the registrar's name is answered too.
    {"FixedRealmOfTheRegistrarIsAnswered",
     {{401, std::nullopt, std::nullopt, std::nullopt, "elsewhere.test"}, {200, 60}},
     2,
     {1},
     30000},
    {"ChallengeWithoutChallengeHeader", {{401}}, 1, {5}, std::nullopt},
};

INSTANTIATE_TEST_SUITE_P(Table, AdaptorRegistrationSequence, testing::ValuesIn(kSequences),
                         [](const testing::TestParamInfo<SequenceCase>& info) {
                             // The name becomes part of the test name, so each row needs a unique
                             // one made of letters and digits.
                             return std::string(info.param.name);
                         });

// The limit of one answered challenge belongs to a single attempt. Each log-on here sends two
// REGISTERs, one plain and one with credentials, which makes four; were the limit carried over,
// the second log-on would fail at its 401.
TEST_F(AdaptorRegistrationFake, RetryAfterAFailedChallengeAnswersTheChallengeAgain) {
    ASSERT_EQ(control_->RegisterUser("alice", "wrong", kUri, "Alice"), 1);
    Answer({401, std::nullopt, std::nullopt, std::nullopt, "example.test"});
    Answer({403});
    ASSERT_EQ(control_->RegisterUser("alice", "secret", kUri, "Alice"), 1);
    Answer({401, std::nullopt, std::nullopt, std::nullopt, "example.test"});
    Answer({200, 60});
    EXPECT_EQ(Results(KUV_REGISTERNOTIFY), (std::vector<int>{5, 1}));
    EXPECT_EQ(fake_stack::RecordsOf("SipRegister").size(), 4u);
}

TEST_F(AdaptorRegistrationFake, RefreshRunsFromTheWindowTimer) {
    ASSERT_EQ(control_->RegisterUser("alice", "secret", kUri, "Alice"), 1);
    Answer({200, 4});  // refresh after 2000 ms
    ASSERT_EQ(fake_stack::RecordsOf("SipRegister").size(), 1u);
    // Half of the refresh time: 1000 of 2000 ms have passed, so pumping must not send anything
    // yet.
    clock_->Advance(1000);
    window_.PumpFor(20ms);
    EXPECT_EQ(fake_stack::RecordsOf("SipRegister").size(), 1u);
    clock_->Advance(1000);
    ASSERT_TRUE(
        window_.PumpUntil([] { return fake_stack::RecordsOf("SipRegister").size() == 2; }, 2s));
    fake_stack::Record refresh = fake_stack::RecordsOf("SipRegister")[1];
    EXPECT_EQ(refresh.expires, 3600);
    // A refresh starts like a new registration, without credentials from before.
    EXPECT_FALSE(refresh.credentials);
    EXPECT_EQ(control_->RegistrationState(), SIPREG_REGISTERING);
    Answer({200, 4});
    EXPECT_EQ(Results(KUV_REGISTERNOTIFY), (std::vector<int>{1, 1}));
    EXPECT_EQ(RefreshInterval(), 2000u);
}

TEST_F(AdaptorRegistrationFake, DeleteUserRemovesTheBindingAndTheRefresh) {
    ASSERT_EQ(control_->RegisterUser("alice", "secret", kUri, "Alice"), 1);
    Answer({200, 600});
    ASSERT_TRUE(RefreshInterval().has_value());
    ASSERT_EQ(control_->DeleteUser(), 1);
    EXPECT_EQ(control_->RegistrationState(), SIPREG_UNREGISTERING);
    // The refresh is gone as soon as DeleteUser returns, not only when the registrar answers, so
    // it cannot renew the binding during the removal.
    EXPECT_FALSE(RefreshInterval().has_value());
    EXPECT_EQ(fake_stack::RecordsOf("SipRegister").back().expires, 0);
    EXPECT_EQ(control_->DeleteUser(), 0) << "while unregistering";
    Answer({401, std::nullopt, std::nullopt, std::nullopt, "example.test"});
    // The repeat after the challenge has to ask for 0 s as well; with the normal expiry it would
    // register the user again.
    EXPECT_EQ(fake_stack::RecordsOf("SipRegister").back().expires, 0);
    Answer({200});
    EXPECT_EQ(Results(KUV_UNREGISTERNOTIFY), (std::vector<int>{1}));
    EXPECT_EQ(control_->RegistrationState(), SIPREG_IDLE);
}

// Two ways an attempt can end without a response: the session is reported as ended, or the stack
// announces a time-out. Both give one failure notification and return to idle, but each leaves its
// own error number.
TEST_F(AdaptorRegistrationFake, EndOfTheTransactionAndStackReportsFail) {
    ASSERT_EQ(control_->RegisterUser("alice", "secret", kUri, "Alice"), 1);
    unsigned long hSip = fake_stack::RecordsOf("SipRegister").back().hSip;
    _SSipDisconnectData ended{hSip, 1, SIP_SESSION_REGISTRATION, SIP_END_FAILED, 0};
    callbacks_->pfnDisconnect(&ended);
    ASSERT_TRUE(Drained());
    EXPECT_EQ(control_->GetErrorNo(), 0xFFF50412u);
    ASSERT_EQ(control_->RegisterUser("alice", "secret", kUri, "Alice"), 1);
    _SSipAnnounceData timeout{
        hSip, 1, SIP_SESSION_REGISTRATION, SIP_ANNOUNCE_TIMEOUT, SIP_MASK_REGISTER, 408};
    callbacks_->pfnAnnounce(&timeout);
    ASSERT_TRUE(Drained());
    EXPECT_EQ(control_->GetErrorNo(), 0xFFF70412u);
    EXPECT_EQ(Results(KUV_REGISTERNOTIFY), (std::vector<int>{5, 5}));
    EXPECT_EQ(control_->RegistrationState(), SIPREG_IDLE);
}

TEST_F(AdaptorRegistrationFake, EndSipControlWhileRegisteringLeavesNothingBehind) {
    ASSERT_EQ(control_->RegisterUser("alice", "secret", kUri, "Alice"), 1);
    ASSERT_EQ(control_->EndSipControl(), 1);
    EXPECT_EQ(control_->RegistrationState(), SIPREG_IDLE);
    EXPECT_FALSE(RefreshInterval().has_value());
    EXPECT_EQ(fake_stack::RecordsOf("SipDeleteCall").size(), 1u);
    // A late answer finds nothing pending; a new log-on registers again.
    ASSERT_EQ(control_->InitSipControl(poster_.get()), 1);
    // Fetched again because InitSipControl has run a second time.
    callbacks_ = fake_stack::Callbacks();
    ASSERT_EQ(control_->RegisterUser("alice", "secret", kUri, "Alice"), 1);
    EXPECT_EQ(fake_stack::RecordsOf("SipCreateCall").size(), 2u);
}

TEST_F(AdaptorRegistrationFake, StackRefusalsBecomeTheErrorNumber) {
    fake_stack::SetResult("SipRegister", SIP_ERR_SEND);
    EXPECT_EQ(control_->RegisterUser("alice", "secret", kUri, "Alice"), 0);
    EXPECT_EQ(control_->GetErrorNo(), static_cast<unsigned>(SIP_ERR_SEND));
    EXPECT_EQ(control_->RegistrationState(), SIPREG_IDLE);
    // The return value 0 already tells the caller, so no notification may follow for the same
    // failure.
    EXPECT_TRUE(Results(KUV_REGISTERNOTIFY).empty());
}

// The production pauses after a lost registration: 30 s, doubled after each failed attempt,
// at most 10 minutes.
TEST_F(AdaptorRegistrationFake, LostRegistrationIsReportedOnceAndRetriedWithGrowingPauses) {
    ASSERT_EQ(control_->RegisterUser("alice", "secret", kUri, "Alice"), 1);
    Answer({200, 3600});
    // Half of the 3600 s grant, which makes the refresh due.
    clock_->Advance(1800000);
    ASSERT_TRUE(
        window_.PumpUntil([] { return fake_stack::RecordsOf("SipRegister").size() == 2; }, 2s));
    Answer({503});  // the refresh fails: the registrar restarts
    EXPECT_EQ(Results(KUV_REGISTERNOTIFY), (std::vector<int>{1, 5}));
    // Doubling from 480000 would give 960000, so the limit of 600000 applies; the second 600000
    // shows that the pause stays there.
    const unsigned int pauses[] = {30000, 60000, 120000, 240000, 480000, 600000, 600000};
    // The first REGISTER and the failed refresh.
    std::size_t sent = 2;
    for (unsigned int pause : pauses) {
        EXPECT_EQ(RefreshInterval(), pause);
        // Stops one second short of the pause to show that nothing goes out early; the second
        // Advance completes it.
        clock_->Advance(pause - 1000);
        window_.PumpFor(20ms);
        EXPECT_EQ(fake_stack::RecordsOf("SipRegister").size(), sent) << "not before the pause";
        clock_->Advance(1000);
        ASSERT_TRUE(window_.PumpUntil(
            [&] { return fake_stack::RecordsOf("SipRegister").size() == sent + 1; }, 2s));
        ++sent;
        Answer({503});
    }
    // Every failed attempt after the first loss stays silent; success is reported and the
    // refresh and the first pause come back.
    EXPECT_EQ(Results(KUV_REGISTERNOTIFY), (std::vector<int>{1, 5}));
    // The pause is still 600000 after the last failure in the loop.
    clock_->Advance(600000);
    ASSERT_TRUE(window_.PumpUntil(
        [&] { return fake_stack::RecordsOf("SipRegister").size() == sent + 1; }, 2s));
    Answer({200, 3600});
    EXPECT_EQ(Results(KUV_REGISTERNOTIFY), (std::vector<int>{1, 5, 1}));
    EXPECT_EQ(RefreshInterval(), 1800000u);
    clock_->Advance(1800000);
    ASSERT_TRUE(window_.PumpUntil(
        [&] { return fake_stack::RecordsOf("SipRegister").size() == sent + 2; }, 2s));
    Answer({408});
    // Back to the first pause and not 600000: the success in between reset the doubling, and also
    // allowed this new loss to be reported.
    EXPECT_EQ(RefreshInterval(), 30000u);
    EXPECT_EQ(Results(KUV_REGISTERNOTIFY), (std::vector<int>{1, 5, 1, 5}));
}

// Here no response ever arrives, because the stack refuses the send itself. The loss must still be
// notified and a retry scheduled, or the registration would lapse unnoticed.
TEST_F(AdaptorRegistrationFake, RefreshThatCannotBeSentIsALossToo) {
    ASSERT_EQ(control_->RegisterUser("alice", "secret", kUri, "Alice"), 1);
    Answer({200, 60});
    fake_stack::SetResult("SipRegister", SIP_ERR_SEND);
    clock_->Advance(30000);
    ASSERT_TRUE(window_.PumpUntil(
        [&] {
            // Results pumps the window itself, and comparing the whole list also proves that the
            // failure came exactly once after the success.
            return Results(KUV_REGISTERNOTIFY) == std::vector<int>{1, 5};
        },
        2s));
    EXPECT_EQ(control_->GetErrorNo(), static_cast<unsigned>(SIP_ERR_SEND));
    EXPECT_EQ(RefreshInterval(), 30000u);
    // Lets the stack accept sends again before the 30 s retry falls due.
    fake_stack::SetResult("SipRegister", 0);
    clock_->Advance(30000);
    ASSERT_TRUE(
        window_.PumpUntil([&] { return control_->RegistrationState() == SIPREG_REGISTERING; }, 2s));
    Answer({200, 60});
    EXPECT_EQ(Results(KUV_REGISTERNOTIFY), (std::vector<int>{1, 5, 1}));
}

TEST_F(AdaptorRegistrationFake, NoRetryAfterLogOffOrForAFirstFailure) {
    ASSERT_EQ(control_->RegisterUser("alice", "wrong", kUri, "Alice"), 1);
    Answer({403});
    EXPECT_FALSE(RefreshInterval().has_value()) << "a refused log-on is not retried";
    ASSERT_EQ(control_->RegisterUser("alice", "secret", kUri, "Alice"), 1);
    Answer({200, 60});
    ASSERT_EQ(control_->DeleteUser(), 1);
    Answer({200});
    // An hour is far beyond the 30 s refresh and the longest retry pause, so a leftover timer
    // would show up as a fourth REGISTER.
    clock_->Advance(3600000);
    window_.PumpFor(20ms);
    // The refused log-on, the accepted one and the removal.
    EXPECT_EQ(fake_stack::RecordsOf("SipRegister").size(), 3u);
    EXPECT_EQ(Results(KUV_REGISTERNOTIFY), (std::vector<int>{5, 1}));
}

class AdaptorRegistrationUserInfo : public AdaptorRegistrationFake {
protected:
    AdaptorRegistrationUserInfo()
        : AdaptorRegistrationFake(std::string(kConfig) + "UserInfo=1\n") {}
};

TEST_F(AdaptorRegistrationUserInfo, ContactHasTheUserPartAndOurAddress) {
    // The port 5099 and the parameter x=y belong to the user's address and must not get into ours:
    // only the user part is kept, joined to the local IP, and the Contact takes its port 5080 from
    // the configuration.
    ASSERT_EQ(control_->RegisterUser("alice", "secret", "sip:alice@example.test:5099;x=y", "Alice"),
              1);
    std::string local = control_->LocalIp();
    EXPECT_EQ(std::string(control_->LocalUri()), "sip:alice@" + local);
    EXPECT_EQ(fake_stack::RecordsOf("SipRegister").back().contact, "sip:alice@" + local + ":5080");
}

// An empty configuration, so no SIPRegServer is set.
class AdaptorRegistrationNoRegistrar : public AdaptorRegistrationFake {
protected:
    AdaptorRegistrationNoRegistrar() : AdaptorRegistrationFake("") {}
};

// Without a registrar both calls succeed and still notify, so a client waiting for the records
// goes on as usual although no session was created.
TEST_F(AdaptorRegistrationNoRegistrar, NotifiesAtOnceAndSendsNothing) {
    EXPECT_EQ(control_->RegisterUser("alice", "secret", kUri, "Alice"), 1);
    EXPECT_EQ(control_->DeleteUser(), 1);
    EXPECT_EQ(Results(KUV_REGISTERNOTIFY), (std::vector<int>{1}));
    EXPECT_EQ(Results(KUV_UNREGISTERNOTIFY), (std::vector<int>{1}));
    EXPECT_TRUE(fake_stack::RecordsOf("SipRegister").empty());
    EXPECT_TRUE(fake_stack::RecordsOf("SipCreateCall").empty());
}

}  // namespace
