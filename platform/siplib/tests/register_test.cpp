// Registration with digest against a real registrar (Kamailio), through the stack alone.
#include <gtest/gtest.h>

#include "stack_driver.h"
#include "testing/peer_process.h"

using namespace siplib_test;

namespace {

constexpr unsigned short kStackPort = 5060;
constexpr unsigned short kRegistrarPort = 5070;

// Runs Kamailio on kIp with its pid file, work folder and log inside dir. The folder must outlive
// this object, because the process is stopped in the destructor of process_; the tests therefore
// declare the TempDir first.
class Registrar {
public:
    Registrar(const kuv_test::TempDir& dir, const char* kIp)
        : process_(
              {"/usr/sbin/kamailio", "-DD", "-E", "-f", SIPLIB_FIXTURES "/registrar.cfg", "-l",
               std::string("udp:") + kIp + ":" + std::to_string(kRegistrarPort), "-Y", dir.path(),
               "-P", dir.path() + "/kamailio.pid", "-m", "16", "-M", "4", "-w", dir.path()},
              dir.path() + "/kamailio.log"),
          ip_(kIp) {}
    // started() says only that the fork worked; the UDP poll shows that the port is bound, or
    // gives up after five seconds, as when Kamailio exits early.
    bool ready() {
        return process_.started() &&
               kuv_test::WaitForUdp(ip_, kRegistrarPort, std::chrono::seconds(5));
    }

private:
    kuv_test::PeerProcess process_;
    std::string ip_;
};

// One registration handle and the requests sent on it. send() passes the same handle for the first
// request, the answer to the challenge, a query and a removal.
struct Registration {
    StackDriver& driver;
    const char* kIp;
    unsigned long handle = 0;

    // A null challenge sends no credentials. The builder and the strings behind its pointers live
    // until SipRegister returns. The registrar's port stands in the host record, while the URI has
    // none. Returns the stack's code, 0 on success.
    int send(unsigned long expires, const Seen* challenge, const std::string& user,
             const std::string& password, bool withContact = true) {
        HeaderSetBuilder h;
        if (withContact)
            h.withContact(std::string("sip:") + user + "@" + kIp + ":" +
                          std::to_string(kStackPort));
        h.withExpires(expires);
        if (challenge) h.withCredentials(*challenge, user, password);
        _SSipHost host{kIp, kRegistrarPort, kRegistrarPort, 0};
        std::string uri = std::string("sip:") + kIp;
        return SipRegister(handle, &host, uri.c_str(), &h.set, nullptr);
    }
};

// Sends REGISTER, answers the challenge and returns the final response.
std::shared_ptr<const Seen> registerOnce(StackDriver& d, Registration& r, unsigned long expires,
                                         const std::string& user, const std::string& password,
                                         int& responses, bool withContact = true) {
    // EXPECT is used because ASSERT works only in functions returning void. responses runs on
    // across calls, as waitFor counts from the first callback: the first round takes numbers 1 and
    // 2, the second 3 and 4.
    EXPECT_EQ(r.send(expires, nullptr, user, password, withContact), 0);
    auto challenge = d.waitFor("respond-register", ++responses);
    if (!challenge) return nullptr;
    EXPECT_EQ(challenge->status, 401u);
    EXPECT_TRUE(challenge->hasChallenge);
    EXPECT_EQ(r.send(expires, challenge.get(), user, password, withContact), 0);
    return d.waitFor("respond-register", ++responses);
}

class RegisterTest : public ::testing::TestWithParam<const char*> {};

// Each user has a loopback address of its own, and alice's challenge offers qop auth while bob's
// does not, so the two runs cover both forms of the digest.
TEST_P(RegisterTest, siplib_DigestBindingVisibleAndRemoved) {
    std::string user = GetParam();
    const char* kIp = user == "alice" ? "127.0.0.10" : "127.0.0.11";
    std::string password = user == "alice" ? "wonderland" : "builder";
    kuv_test::TempDir dir;
    Registrar registrar(dir, kIp);
    ASSERT_TRUE(registrar.ready()) << kuv_test::ReadFile(dir.path() + "/kamailio.log");
    StackDriver d(kIp, kStackPort);
    ASSERT_TRUE(d.ok());

    std::string aor = "sip:" + user + "@" + kIp;
    HeaderSetBuilder id;
    id.withFromTo(aor, aor);
    Registration r{d, kIp};
    ASSERT_EQ(SipCreateCall(&r.handle, SIP_SESSION_REGISTRATION, &id.set), 0);
    ASSERT_NE(r.handle, 0u);

    int responses = 0;
    auto ok = registerOnce(d, r, 300, user, password, responses);
    ASSERT_NE(ok, nullptr) << kuv_test::ReadFile(dir.path() + "/kamailio.log");
    EXPECT_EQ(ok->status, 200u);
    EXPECT_EQ(ok->contacts, 1);
    // Number 1 is already recorded, so this returns the first 401 at once.
    auto challenge = d.waitFor("respond-register", 1);
    EXPECT_EQ(challenge->qopAuth, user == "alice");
    // Same Call-ID and From tag on every request of the handle.
    EXPECT_EQ(ok->callId, challenge->callId);
    EXPECT_EQ(ok->fromTag, challenge->fromTag);

    // A REGISTER without Contact asks for the bindings: ours is there.
    auto query = registerOnce(d, r, 300, user, password, responses, false);
    ASSERT_NE(query, nullptr);
    EXPECT_EQ(query->status, 200u);
    EXPECT_EQ(query->contacts, 1);
    EXPECT_NE(query->firstContact.find(user + "@" + kIp), std::string::npos);

    // Expires 0 removes it.
    auto removed = registerOnce(d, r, 0, user, password, responses);
    ASSERT_NE(removed, nullptr);
    EXPECT_EQ(removed->status, 200u);
    EXPECT_EQ(removed->contacts, 0);
    // The removal is checked by another query: without a Contact it adds nothing, though it
    // carries Expires 300.
    auto after = registerOnce(d, r, 300, user, password, responses, false);
    ASSERT_NE(after, nullptr);
    EXPECT_EQ(after->contacts, 0);

    // Every response was reported, none ended the registration.
    EXPECT_EQ(d.count("disconnect"), 0u);
    EXPECT_EQ(d.count("announce"), 0u);
    EXPECT_EQ(SipDeleteCall(r.handle), 0);
    // A deleted handle is refused, not accepted twice.
    EXPECT_EQ(SipDeleteCall(r.handle), SIP_ERR_HANDLE);
}

INSTANTIATE_TEST_SUITE_P(Qop, RegisterTest, ::testing::Values("alice", "bob"));

TEST(RegisterTest, siplib_WrongPasswordIsRefusedAgain) {
    const char* kIp = "127.0.0.12";
    kuv_test::TempDir dir;
    Registrar registrar(dir, kIp);
    ASSERT_TRUE(registrar.ready());
    StackDriver d(kIp, kStackPort);
    ASSERT_TRUE(d.ok());
    std::string aor = std::string("sip:alice@") + kIp;
    HeaderSetBuilder id;
    id.withFromTo(aor, aor);
    Registration r{d, kIp};
    ASSERT_EQ(SipCreateCall(&r.handle, SIP_SESSION_REGISTRATION, &id.set), 0);
    int responses = 0;
    // The second response is returned, a new 401 to the wrong credentials; it arrives as an
    // ordinary response callback.
    auto final = registerOnce(d, r, 300, "alice", "wrong", responses);
    ASSERT_NE(final, nullptr);
    EXPECT_EQ(final->status, 401u);
}

TEST(RegisterTest, siplib_TimeoutIsAnnouncedWithoutDisconnect) {
    const char* kIp = "127.0.0.13";
    // Nobody listens on the registrar's port: the transaction times out (T1 = 50 ms).
    StackDriver d(kIp, kStackPort, 50);
    ASSERT_TRUE(d.ok());
    std::string aor = std::string("sip:alice@") + kIp;
    HeaderSetBuilder id;
    id.withFromTo(aor, aor);
    Registration r{d, kIp};
    ASSERT_EQ(SipCreateCall(&r.handle, SIP_SESSION_REGISTRATION, &id.set), 0);
    ASSERT_EQ(r.send(300, nullptr, "alice", "x"), 0);
    // The usual non-INVITE limit of 64 * T1 is 3.2 s here, well inside the ten seconds.
    auto a = d.waitFor("announce", 1, std::chrono::seconds(10));
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->kind, SIP_SESSION_REGISTRATION);
    // The system may report a closed loopback port before the timer ends, so both reasons pass.
    EXPECT_TRUE(a->result == SIP_ANNOUNCE_TIMEOUT || a->result == SIP_ANNOUNCE_TRANSPORT_FAILED);
    EXPECT_EQ(d.count("disconnect"), 0u);
}

}  // namespace
