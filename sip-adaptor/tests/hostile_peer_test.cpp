// Floods and hostile offers from a peer of the test's own, sent at the plug-in loaded through
// the factory over the real stack and engine, in the test's own network namespace. Each case
// is answered as it should be, and after each the plug-in still answers a call.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "calls_note_window.h"
#include "plugin_chain.h"
#include "private_network.h"
#include "raw_sip_peer.h"
#include "win/module.h"

namespace {

using adaptor_testing::RawSipPeer;
using adaptor_testing::SipRequestText;
using adaptor_testing::SipText;
using calls_testing::Note;
using calls_testing::NoteWindow;
using namespace std::chrono_literals;

// The port here is the one in kUsPort and kUsUri, so the three have to change together. MaxCallNum
// is not set, so the flood case counts on its default.
constexpr const char* kConfig = "SIPPort=5070\nRTPPort=4002\ntransport=2\nT1Timer=100\n";
constexpr const char* kUsIp = "127.0.0.1";
constexpr unsigned short kUsPort = 5070;
// SetUp binds the peer's socket to this same address and port; every request built by PeerCall
// names it as its host.
constexpr const char* kPeerHost = "127.0.0.2:5060";
constexpr const char* kUsUri = "sip:alice@127.0.0.1:5070";

// Only the session's c= line takes the address, while o= stays fixed, so a case can vary the
// connection address alone. The media text is appended as it is and has to bring its own m= lines,
// each ended with CRLF.
std::string Offer(const std::string& address, const std::string& media) {
    return "v=0\r\no=peer 1 1 IN IP4 127.0.0.2\r\ns=-\r\nc=IN IP4 " + address + "\r\nt=0 0\r\n" +
           media;
}
const std::string kAudio = "m=audio 4000 RTP/AVP 0 8\r\na=rtpmap:0 PCMU/8000\r\n";
const std::string kVideo = "m=video 5000 RTP/AVP 96\r\na=rtpmap:96 H264/90000\r\n";

// The search resumes one character after each match, so overlapping matches count too: "aa" is
// found twice in "aaa".
std::size_t Count(const std::string& text, const std::string& piece) {
    std::size_t count = 0;
    for (std::size_t at = text.find(piece); at != std::string::npos;
         at = text.find(piece, at + 1)) {
        ++count;
    }
    return count;
}

std::string Repeat(const std::string& piece, std::size_t times) {
    std::string out;
    for (std::size_t i = 0; i < times; ++i) out += piece;
    return out;
}

// One dialog as the peer sees it.
struct PeerCall {
    std::string callId;
    std::string from;
    // Empty until the 200 to the INVITE brings the plug-in's tag. From then on the ACK, the BYE
    // and a new INVITE carry it, which places them in the dialog.
    std::string toTag;
    // Raised before each new request of the dialog, but not for an ACK, which repeats the number
    // of its INVITE. In the hold case the INVITEs are 1 and 2 and the BYE is 3.
    unsigned cseq = 1;

    // Gives the headers the dialog fixes; the caller adds a body with its content type, and
    // SendAck a branch where one is needed.
    SipRequestText Request(const std::string& method) const {
        SipRequestText request;
        request.method = method;
        request.requestUri = kUsUri;
        request.fromHost = kPeerHost;
        request.callId = callId;
        request.cseq = cseq;
        request.from = from;
        request.toTag = toTag;
        request.toUri = kUsUri;
        return request;
    }
};

// Test thread, window and socket are served by the same waiting loops. Await and AwaitNote both
// read the socket and the window, and keep what they were not looking for in received_ and notes_,
// so a case may wait for messages and notifications in another order than they arrive.
class HostilePeer : public adaptor_testing::PluginChain<NoteWindow> {
protected:
    void SetUp() override {
        if (!adaptor_testing::InPrivateNetwork()) GTEST_SKIP() << "needs a private network";
        setenv("KUV_SOUND_DEVICE", "null", 1);
        // A failed ASSERT leaves only the helper it stands in; the wrapper makes SetUp stop as
        // well, so StartPlugin does not run without a linked plug-in.
        ASSERT_NO_FATAL_FAILURE(LinkPlugin(HOSTILE_PROGRAM_DIR));
        ASSERT_NO_FATAL_FAILURE(StartPlugin(kConfig));
        peer_ = std::make_unique<RawSipPeer>("127.0.0.2", 5060);
        ASSERT_TRUE(peer_->ok());
    }

    // Runs after a skipped or failed SetUp too, hence the check for null. The messages are
    // released while the control still exists, since it is the control that destroys them. The
    // poster goes after the control, which was given a bare pointer to it, and the factory that
    // created the control goes last.
    void TearDown() override {
        if (sip_ != nullptr) {
            window_.Pump();
            ReleaseMessages();
            sip_->EndSipControl();
            delete sip_;
            sip_ = nullptr;
        }
        window_.Pump();
        poster_.reset();
        factory_.reset();
        win::SetProgramFolderForTesting("");
    }

    // The counter keeps Call-ID and tag unique within a test: the third call is "hostile-3" with
    // the tag "peer3". The from argument must come without a tag, as one is appended here.
    PeerCall NewCall(const std::string& from = "\"Bob\" <sip:bob@127.0.0.2:5060>") {
        ++calls_;
        PeerCall call;
        call.callId = "hostile-" + std::to_string(calls_);
        call.from = from + ";tag=peer" + std::to_string(calls_);
        return call;
    }

    void Send(const SipRequestText& request) {
        ASSERT_TRUE(peer_->Send(request.Text(), kUsIp, kUsPort));
    }
    // Serves the first INVITE and a later one alike: with toTag set and cseq raised by the caller,
    // it becomes a new offer within the dialog.
    void SendInvite(const PeerCall& call, const std::string& sdp) {
        SipRequestText invite = call.Request("INVITE");
        invite.contentType = "application/sdp";
        invite.body = sdp;
        Send(invite);
    }
    // The ACK of a final response: in the INVITE's transaction for a failure, its own for 2xx.
    void SendAck(const PeerCall& call, int status) {
        SipRequestText ack = call.Request("ACK");
        if (status >= 300) {
            // The ACK of a failure has to carry the branch its INVITE was sent with, or it matches
            // no transaction and the 488 is sent again. For the first call this gives
            // "z9hG4bK-hostile-1-1-INVITE".
            ack.branch = "z9hG4bK-" + call.callId + "-" + std::to_string(call.cseq) + "-INVITE";
        }
        Send(ack);
    }

    void Pump() {
        for (Note& note : window_.Take()) notes_.push_back(note);
    }
    // Waits for a message of the call with this status (0: a request of that method).
    std::optional<SipText> Await(const PeerCall& call, int status, const std::string& method,
                                 std::chrono::milliseconds limit = 10s) {
        auto deadline = std::chrono::steady_clock::now() + limit;
        while (true) {
            Pump();
            for (std::size_t i = 0; i < received_.size(); ++i) {
                const SipText& m = received_[i];
                // All three have to match, so a provisional response or a message of another call
                // stays stored for a later wait.
                if (m.callId == call.callId && m.status == status && m.method == method) {
                    SipText found = m;
                    // The message found is taken out, so a second wait for the same status needs
                    // another message. The hold case relies on this for its second 200.
                    received_.erase(received_.begin() + static_cast<long>(i));
                    return found;
                }
            }
            // The deadline is checked after the search, so a message already stored is found
            // however short the limit is.
            if (std::chrono::steady_clock::now() > deadline) return std::nullopt;
            if (auto message = peer_->Receive(5ms)) received_.push_back(*message);
        }
    }
    // Waits for a notification with this code; a result of 0 accepts any result. The socket is
    // read meanwhile, which paces the loop at 5 ms and keeps the peer's messages for Await.
    std::optional<Note> AwaitNote(int code, int result, std::chrono::milliseconds limit = 10s) {
        auto deadline = std::chrono::steady_clock::now() + limit;
        while (true) {
            Pump();
            for (std::size_t i = 0; i < notes_.size(); ++i) {
                if (notes_[i].code == code && (result == 0 || notes_[i].result == result)) {
                    Note found = notes_[i];
                    notes_.erase(notes_.begin() + static_cast<long>(i));
                    return found;
                }
            }
            if (std::chrono::steady_clock::now() > deadline) return std::nullopt;
            if (auto message = peer_->Receive(5ms)) received_.push_back(*message);
        }
    }
    bool AnyRequest(const PeerCall& call, const std::string& method) const {
        for (const SipText& m : received_) {
            if (m.callId == call.callId && m.status == 0 && m.method == method) return true;
        }
        return false;
    }

    // The user answers the ringing call, the peer confirms it and later ends it.
    void AnswerAndEnd(CKuvCall* control, PeerCall& call) {
        ASSERT_EQ(control->CallAnswer(1, 3), 1) << std::hex << sip_->GetErrorNo();
        std::optional<SipText> ok = Await(call, 200, "INVITE");
        ASSERT_TRUE(ok);
        // The tag has to be taken before the ACK is built. The call is passed by reference so that
        // the BYE sent by EndByPeer carries it as well.
        call.toTag = ok->ToTag();
        SendAck(call, 200);
        ASSERT_TRUE(AwaitNote(KUV_ANSWERNOTIFY, 1));
        EndByPeer(control, call);
    }
    // Ends an answered call from the peer's side and destroys its control, so the caller must not
    // use the control afterwards.
    void EndByPeer(CKuvCall* control, PeerCall& call) {
        ++call.cseq;
        Send(call.Request("BYE"));
        ASSERT_TRUE(Await(call, 200, "BYE"));
        ASSERT_TRUE(AwaitNote(KUV_CALLENDNOTIFY, 1));
        sip_->DestroyKuvCall(control);
    }
    // An INVITE that rings: the 180 and the call offered to the user.
    CKuvCall* Rings(PeerCall& call, const std::string& sdp) {
        // The checks in this method are EXPECTs because an ASSERT cannot stand in a function that
        // returns a value. Without a notification the result is null, which callers test before
        // going on.
        SendInvite(call, sdp);
        EXPECT_TRUE(Await(call, 180, "INVITE"));
        std::optional<Note> offered = AwaitNote(KUV_CALLNOTIFY, 0);
        EXPECT_TRUE(offered);
        return offered ? static_cast<CKuvCall*>(offered->control) : nullptr;
    }
    void Refused488(const std::string& sdp) {
        PeerCall call = NewCall();
        SendInvite(call, sdp);
        std::optional<SipText> refused = Await(call, 488, "INVITE");
        ASSERT_TRUE(refused);
        SendAck(call, 488);
        // Await stores what it passes over, so this also finds a 180 that came before the 488, not
        // just one arriving in the next 300 ms.
        EXPECT_FALSE(Await(call, 180, "INVITE", 300ms)) << "refused before ringing";
        EXPECT_FALSE(AwaitNote(KUV_CALLNOTIFY, 0, 300ms));
    }
    // The user's side releases the received messages, as the client does.
    void ReleaseMessages() {
        // Notes of other kinds are put back in their order, since a case may still wait for them.
        // Notes of messages are dropped together with the controls they point to, so no message is
        // destroyed twice.
        Pump();
        std::vector<Note> kept;
        for (const Note& note : notes_) {
            if (note.code == KUV_IMRECEIVENOTIFY) {
                sip_->DestroyKuvIM(static_cast<CKuvIM*>(note.control));
            } else {
                kept.push_back(note);
            }
        }
        notes_.swap(kept);
    }

public:
    // The cases of the table.
    void MessageFloodWithACallInTheMiddle();
    void UnusableConnectionAddress();
    void OfferOnHold();
    void FourStreams();
    void FiveStreams();
    void LongNamesOfACaller();
    void LongNamesOfAMessage();
    // A plain call, rung, answered and ended.
    void AnswersACall();

protected:
    std::unique_ptr<RawSipPeer> peer_;
    // Messages read from the socket that no wait has asked for yet, in order of arrival.
    std::vector<SipText> received_;
    // Notifications not yet waited for. Those of received messages hold controls that
    // ReleaseMessages has to destroy before the control object goes.
    std::vector<Note> notes_;
    int calls_ = 0;
};

void HostilePeer::AnswersACall() {
    PeerCall call = NewCall();
    CKuvCall* control = Rings(call, Offer("127.0.0.2", kAudio));
    ASSERT_NE(control, nullptr);
    AnswerAndEnd(control, call);
}

void HostilePeer::MessageFloodWithACallInTheMiddle() {
    constexpr int kMessages = 1000;
    // All texts are built before the first is sent, so that building them does not slow the burst.
    std::vector<std::string> texts;
    std::map<std::string, std::size_t> index;  // Call-ID -> position in texts
    PeerCall invite = NewCall();
    SipRequestText inviteRequest = invite.Request("INVITE");
    inviteRequest.contentType = "application/sdp";
    inviteRequest.body = Offer("127.0.0.2", kAudio);
    for (int i = 0; i < kMessages; ++i) {
        SipRequestText message = NewCall().Request("MESSAGE");
        message.contentType = "text/plain";
        message.body = "flood " + std::to_string(i);
        index[message.callId] = texts.size();
        texts.push_back(message.Text());
        // The INVITE follows the message numbered 500, which puts it at position 501 of the 1001
        // texts.
        if (i == kMessages / 2) {
            index[invite.callId] = texts.size();
            texts.push_back(inviteRequest.Text());
        }
    }
    for (const std::string& text : texts) ASSERT_TRUE(peer_->Send(text, kUsIp, kUsPort));
    // Every message is answered, and the call rings: the messages within their share of the
    // limit (half of MaxCallNum 128) are taken, the others refused busy. What the kernel might
    // still drop is sent again, as a SIP client would.
    std::map<std::string, int> answers;
    auto deadline = std::chrono::steady_clock::now() + 20s;
    auto resend = std::chrono::steady_clock::now() + 1s;
    while (answers.size() < texts.size() && std::chrono::steady_clock::now() < deadline) {
        if (std::chrono::steady_clock::now() > resend) {
            // The same text goes out again, with its Call-ID and all its headers unchanged, so a
            // repeat is a retransmission and not a new message.
            for (const auto& [callId, at] : index) {
                if (!answers.count(callId)) peer_->Send(texts[at], kUsIp, kUsPort);
            }
            resend = std::chrono::steady_clock::now() + 1s;
        }
        std::optional<SipText> got = peer_->Receive(5ms);
        if (!got) continue;
        // A message counts as answered by a final response, the INVITE already by its 180, as
        // nobody picks up before the loop ends. Other responses go to received_ for the waits that
        // follow.
        bool answer = (got->method == "MESSAGE" && got->status >= 200) ||
                      (got->method == "INVITE" && got->status == 180);
        if (answer && index.count(got->callId)) {
            // emplace keeps the first status, so a repeated response neither changes the result
            // nor counts twice.
            answers.emplace(got->callId, got->status);
        } else {
            received_.push_back(*got);
        }
    }
    // If the INVITE got no 180, the lookup adds an entry of 0 and the check fails on that.
    ASSERT_EQ(answers[invite.callId], 180) << "the call rings in the middle of the flood";
    std::optional<Note> offered = AwaitNote(KUV_CALLNOTIFY, 0);
    ASSERT_TRUE(offered);
    int taken = 0;
    int busy = 0;
    for (const auto& [callId, status] : answers) {
        taken += status == 200;
        busy += status == 486;
    }
    // Half of 128 is 64, which leaves 936 of the 1000 refused. This side releases no message
    // before the end of the case, so it frees no place while the flood runs.
    EXPECT_EQ(taken, 64);
    EXPECT_EQ(busy, kMessages - 64);
    AnswerAndEnd(static_cast<CKuvCall*>(offered->control), invite);
    ReleaseMessages();
}

void HostilePeer::UnusableConnectionAddress() {
    // 999 is beyond the 255 an address byte can hold, while the media is the same audio a plain
    // call offers.
    Refused488(Offer("999.1.2.3", kAudio));
}

void HostilePeer::FiveStreams() {
    // One video line more than FourStreams offers; the two cases together pin the limit from both
    // sides.
    Refused488(Offer("127.0.0.2", kVideo + kVideo + kAudio + kVideo + kVideo));
}

void HostilePeer::FourStreams() {
    PeerCall call = NewCall();
    CKuvCall* control = Rings(call, Offer("127.0.0.2", kVideo + kVideo + kAudio + kVideo));
    ASSERT_NE(control, nullptr);
    ASSERT_EQ(control->CallAnswer(1, 3), 1);
    std::optional<SipText> ok = Await(call, 200, "INVITE");
    ASSERT_TRUE(ok);
    // An answer has as many m= lines as its offer, in the same order, and refuses a stream with
    // port 0. Here the three videos are refused and the audio, third in the offer, is accepted.
    EXPECT_EQ(Count(ok->body, "\r\nm="), 4u) << ok->body;
    EXPECT_EQ(Count(ok->body, "m=video 0 RTP/AVP 96\r\n"), 3u) << ok->body;
    EXPECT_EQ(Count(ok->body, "m=audio 0 "), 0u) << ok->body;
    call.toTag = ok->ToTag();
    SendAck(call, 200);
    ASSERT_TRUE(AwaitNote(KUV_ANSWERNOTIFY, 1));
    EndByPeer(control, call);
}

void HostilePeer::OfferOnHold() {
    PeerCall call = NewCall();
    CKuvCall* control = Rings(call, Offer("0.0.0.0", kAudio));
    ASSERT_NE(control, nullptr);
    ASSERT_EQ(control->CallAnswer(1, 3), 1);
    std::optional<SipText> ok = Await(call, 200, "INVITE");
    ASSERT_TRUE(ok);
    call.toTag = ok->ToTag();
    SendAck(call, 200);
    ASSERT_TRUE(AwaitNote(KUV_ANSWERNOTIFY, 1)) << "answered";
    ASSERT_TRUE(AwaitNote(KUV_HOLDNOTIFY, 1)) << "and held by the peer";
    EXPECT_FALSE(Await(call, 0, "BYE", 1s)) << "the held call is kept";
    // The peer resumes.
    ++call.cseq;
    // The new offer names a real address again under the same Call-ID and tags, which takes the
    // call off hold.
    SendInvite(call, Offer("127.0.0.2", kAudio));
    ASSERT_TRUE(Await(call, 200, "INVITE"));
    SendAck(call, 200);
    std::optional<Note> resumed = AwaitNote(KUV_UNHOLDNOTIFY, 1);
    ASSERT_TRUE(resumed);
    EXPECT_EQ(resumed->kind, 2);
    EndByPeer(control, call);
}

// What a peer's long display name and URI leave: 512 whole characters of each.
const std::string kLongName = Repeat("\xC3\xA9", 4000);
const std::string kLongUser = Repeat("a", 4000);
// Namespace constants are built in the order they stand, so this one has to follow the two it
// joins. The name is 8000 bytes, as each character takes two, and the user part 4000.
const std::string kLongFrom = "\"" + kLongName + "\" <sip:" + kLongUser + "@127.0.0.2:5060>";

// Used for a call and for a message, which offer the same two getters.
template <typename Control>
void ExpectBoundedLabel(Control* control) {
    // Room for 512 characters of four bytes, the longest UTF-8 has, and the closing zero: 2049
    // bytes.
    std::string buffer(4 * 512 + 1, '\0');
    ASSERT_EQ(control->GetName(buffer.data()), 1);
    EXPECT_EQ(buffer.c_str(), Repeat("\xC3\xA9", 512));
    ASSERT_EQ(control->GetSipUri(buffer.data()), 1);
    // The scheme counts towards the limit: 4 characters of "sip:" and 508 of the user make 512,
    // and the host is cut off.
    EXPECT_EQ(buffer.c_str(), "sip:" + Repeat("a", 508));
}

void HostilePeer::LongNamesOfACaller() {
    PeerCall call = NewCall(kLongFrom);
    CKuvCall* control = Rings(call, Offer("127.0.0.2", kAudio));
    ASSERT_NE(control, nullptr);
    ExpectBoundedLabel(control);
    AnswerAndEnd(control, call);
}

void HostilePeer::LongNamesOfAMessage() {
    PeerCall message = NewCall(kLongFrom);
    SipRequestText request = message.Request("MESSAGE");
    request.contentType = "text/plain";
    request.body = "hello";
    Send(request);
    ASSERT_TRUE(Await(message, 200, "MESSAGE"));
    std::optional<Note> received = AwaitNote(KUV_IMRECEIVENOTIFY, 0);
    ASSERT_TRUE(received);
    EXPECT_EQ(received->text, "hello");
    // AwaitNote took the note out of notes_; unless it is put back, ReleaseMessages would not find
    // its control.
    notes_.push_back(*received);  // released with the others
    ExpectBoundedLabel(static_cast<CKuvIM*>(received->control));
    ReleaseMessages();
}

struct HostileCase {
    const char* name;
    // Called on the running fixture, so each case works with the plug-in and peer of its own test.
    void (HostilePeer::*run)();
};

// The table takes the methods' addresses from outside the class, so they have to be public. The
// names become part of the test names and must be unique, with only letters, digits and
// underscores.
const HostileCase kCases[] = {
    {"MessageFloodWithACallInTheMiddle", &HostilePeer::MessageFloodWithACallInTheMiddle},
    {"UnusableConnectionAddressIsRefused488", &HostilePeer::UnusableConnectionAddress},
    {"OfferOnHoldIsKeptAsAHeldCall", &HostilePeer::OfferOnHold},
    {"FourStreamsAreAnsweredLineForLine", &HostilePeer::FourStreams},
    {"FiveStreamsAreRefused488", &HostilePeer::FiveStreams},
    {"LongNamesOfACallerAreBounded", &HostilePeer::LongNamesOfACaller},
    {"LongNamesOfAMessageAreBounded", &HostilePeer::LongNamesOfAMessage},
};

class HostilePeerCases : public HostilePeer, public testing::WithParamInterface<HostileCase> {};

TEST_P(HostilePeerCases, AnsweredAsStatedAndStillAnsweringCalls) {
    (this->*GetParam().run)();
    // A failed ASSERT only leaves the case's own method, so without this check the closing call
    // would run on a broken state.
    if (HasFatalFailure()) return;
    AnswersACall();
}

INSTANTIATE_TEST_SUITE_P(Cases, HostilePeerCases, testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
