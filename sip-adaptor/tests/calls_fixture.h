// A control object over the recording fake of the calls tests, initialised with a config.ini
// of the test's own, a window that keeps what each notification carried, and helpers that
// deliver the stack's events through the real callbacks and wait until they are handled.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "call_object.h"
#include "calls_fake_stack.h"
#include "calls_note_window.h"
#include "control_fixture.h"
#include "control_object.h"
#include "im_object.h"
#include "sip-control/kuv_sip_event.h"
#include "sip-control/kuv_sip_notify.h"
#include "win/module.h"
#include "win/window.h"

namespace calls_testing {

// SDP texts of a peer.
inline std::string Sdp(const std::string& media, const std::string& session = "10.0.0.2",
                       const std::string& extra = "") {
    return "v=0\r\no=- 1 1 IN IP4 10.0.0.2\r\ns=-\r\n" +
           (session.empty() ? std::string() : "c=IN IP4 " + session + "\r\n") + "t=0 0\r\n" +
           media + extra;
}
// The peer's events use type 101 while this side offers 96, so a test can tell whose number was
// taken.
inline const std::string kPeerAudio =
    "m=audio 4000 RTP/AVP 0 8 101\r\na=rtpmap:0 PCMU/8000\r\na=rtpmap:8 PCMA/8000\r\n"
    "a=rtpmap:101 telephone-event/8000\r\na=fmtp:101 0-16\r\n";

// A request, response or other record with the headers the test gives, alive while the
// callback copies it.
struct Message {
    // Both records hold pointers into the other members of the same object. A copied Message would
    // still point into the original until Request or Response is called on the copy.
    _SSipRequestData request{};
    _SSipResponseData response{};
    std::string body;
    std::string contentType = "application/sdp";
    _SSipAddress from{};
    _SSipAddress to{};
    std::string fromUri = "sip:bob@10.0.0.2";
    std::string fromName = "Bob";
    std::string toUri = "sip:alice@10.0.0.1";
    // Together with callIdText and toTag this is the dialog's identity, the same in every Message
    // unless the test changes it.
    std::string fromTag = "ftag";
    std::string toTag = "ttag";
    _SSipCallId callId{};
    std::string callIdText = "cid1";
    _SSipContentType type{};
    _SSipContactEntry contactEntry{};
    _SSipContactList contacts{};
    std::string contact;
    _SSipChallenge challenge{};
    _SSipChallengeList challenges{};
    // Setting the realm is what adds a challenge; the nonce alone does nothing.
    std::string realm;
    std::string nonce = "n0nce";
    _SSipReplaces replaces{};
    _SSipCallId replacesId{};
    std::string replacesCallId, replacesTo, replacesFrom;
    _SSipReferTo referTo{};
    std::string referToUri;
    _SSipPairList referHeaders{};
    _SSipPair referPair{};
    std::string referHeaderName, referHeaderValue;

    // Links the members into a header set. From, To and Call-ID are always there; the others
    // appear only if their leading text is set: body, contact, realm, replacesCallId or
    // referToUri. The set stores data() pointers, which a later change to a string can invalidate,
    // so it is built anew for each record.
    _SSipHeaderSet Headers() {
        _SSipHeaderSet set{};
        from = _SSipAddress{fromName.data(), fromUri.data(), fromTag.data()};
        to = _SSipAddress{nullptr, toUri.data(), toTag.data()};
        set.pFrom = &from;
        set.pTo = &to;
        callId = _SSipCallId{callIdText.data(), nullptr};
        set.pCallId = &callId;
        if (!body.empty()) {
            type.pszMediaType = contentType.data();
            set.pContentType = &type;
        }
        if (!contact.empty()) {
            contactEntry.pszUri = contact.data();
            contacts.nTotal = contacts.nCount = 1;
            contacts.apContact[0] = &contactEntry;
            set.pContacts = &contacts;
        }
        if (!realm.empty()) {
            challenge.eScheme = SIP_AUTH_SCHEME_DIGEST;
            challenge.eAlgorithm = SIP_AUTH_ALGORITHM_MD5;
            challenge.pszRealm = realm.data();
            challenge.pszNonce = nonce.data();
            // The challenge is a proxy one with MD5 for whatever status the test passes to Reject,
            // as the status is not known here.
            challenge.eKind = SIP_AUTH_PROXY;
            challenges.nTotal = challenges.nCount = 1;
            challenges.apChallenge[0] = &challenge;
            set.pChallenges = &challenges;
        }
        if (!replacesCallId.empty()) {
            replacesId = _SSipCallId{replacesCallId.data(), nullptr};
            // Replaces has a Call-ID record of its own, so it can name a different call from the
            // one the message belongs to. Tags left unset arrive as empty texts, not as null
            // pointers.
            replaces.pCallId = &replacesId;
            replaces.pszToTag = replacesTo.data();
            replaces.pszFromTag = replacesFrom.data();
            set.pReplaces = &replaces;
        }
        if (!referToUri.empty()) {
            referTo.pszUri = referToUri.data();
            // A header inside the Refer-To URI, such as the Replaces of an attended transfer. It
            // is used only when referToUri is set too.
            if (!referHeaderName.empty()) {
                referPair = _SSipPair{referHeaderName.data(), referHeaderValue.data()};
                referHeaders.nTotal = referHeaders.nCount = 1;
                referHeaders.apPair[0] = &referPair;
                referTo.pUriHeaders = &referHeaders;
            }
            set.pReferTo = &referTo;
        }
        return set;
    }
    _SSipContent Body() {
        // Without a body, both pointers are null and the length is zero. Otherwise the length
        // counts the bytes of the text without its terminator.
        return _SSipContent{body.empty() ? nullptr : contentType.data(),
                            static_cast<unsigned long>(body.size()),
                            body.empty() ? nullptr : body.data()};
    }
    const _SSipRequestData* Request(unsigned long hSip, unsigned long hSession) {
        // Cleared first, so a Message used for several events carries nothing over from the last
        // one. The returned pointer leads to this member and is valid until the next Request or
        // the end of the Message.
        request = _SSipRequestData{};
        request.hSip = hSip;
        request.hSession = hSession;
        request.sHeaderSet = Headers();
        request.sBody = Body();
        return &request;
    }
    const _SSipResponseData* Response(unsigned long hSip, unsigned long hSession,
                                      unsigned int status) {
        response = _SSipResponseData{};
        response.hSip = hSip;
        response.hSession = hSession;
        response.uStatusCode = status;
        response.sHeaderSet = Headers();
        response.sBody = Body();
        return &response;
    }
};

class CallsFixture : public adaptor_testing::ControlFixture<NoteWindow> {
protected:
    explicit CallsFixture(const std::string& config = "") : ControlFixture(config) {}

    void SetUp() override {
        // The records belong to the fake and not to the fixture, so those of the previous test are
        // dropped before the control starts and adds its own.
        calls_fake::Reset();
        StartControl();
    }

    void TearDown() override {
        if (control_) {
            // The control does not delete what is still listed: the test's calls go here,
            // after the records that hold references were taken.
            Drain();
            window_.Pump();
            // Held for the whole loop, so that the dispatch thread cannot work on a call while it
            // is destroyed.
            control_->CallbackMutexOn();
            // DestroyKuvCall takes the call off the list, so front() is read afresh each time; an
            // iterator would not survive the removal.
            while (!control_->CallList().empty()) {
                CKuvCall_Der* call = control_->CallList().front();
                // A test may end while references to its call are still counted. Setting the count
                // to zero lets the call be destroyed regardless.
                call->ReferenceCount() = 0;
                control_->DestroyKuvCall(call);
            }
            control_->CallbackMutexOff();
            // Handles what destroying the calls has posted while the control still exists.
            window_.Pump();
            control_->EndSipControl();
            control_.reset();
        }
        window_.Pump();
        poster_.reset();
    }

    // Waits until the dispatch thread has handled every queued event.
    void Drain() {
        CKuvSiplib_Callback* queue = control_->GetKuvSiplib_Callback();
        // Turns a dispatch thread that hangs into a failure after five seconds instead of a test
        // that never ends. The ASSERT leaves only Drain itself; the calling test goes on.
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (queue->GetRemainCallbackCount() != 0) {
            ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "events left undispatched";
            usleep(500);
        }
        // A count of zero says only that the last event has left the queue, and its handler may
        // still be running under the callback mutex. Taking the mutex once waits for that handler
        // to finish.
        control_->CallbackMutexOn();
        control_->CallbackMutexOff();
    }

    // The stack's events, each delivered and handled before it returns.
    void Incoming(Message& m, unsigned long hSip, unsigned long hSession) {
        // The callback copies the message on this thread before it returns, so m may be changed or
        // destroyed afterwards. The other event helpers rely on this too, with a local Message.
        callbacks_->pfnIncoming(m.Request(hSip, hSession));
        Drain();
    }
    void ReInvite(Message& m, unsigned long hSip, unsigned long hSession) {
        callbacks_->pfnReInvite(m.Request(hSip, hSession));
        Drain();
    }
    void Refer(Message& m, unsigned long hSip, unsigned long hSession) {
        callbacks_->pfnRefer(m.Request(hSip, hSession));
        Drain();
    }
    void NotifyRequest(Message& m, unsigned long hSip, unsigned long hSession) {
        callbacks_->pfnNotify(m.Request(hSip, hSession));
        Drain();
    }
    void Hangup(unsigned long hSip, unsigned long hSession) {
        Message m;
        callbacks_->pfnHangup(m.Request(hSip, hSession));
        Drain();
    }
    void Prov(unsigned long hSip, unsigned long hSession, unsigned int status = 180) {
        Message m;
        callbacks_->pfnProv(m.Response(hSip, hSession, status));
        Drain();
    }
    void Accept(Message& m, unsigned long hSip, unsigned long hSession, unsigned int status = 200) {
        callbacks_->pfnAccept(m.Response(hSip, hSession, status));
        Drain();
    }
    void Reject(Message& m, unsigned long hSip, unsigned long hSession, unsigned int status) {
        callbacks_->pfnReject(m.Response(hSip, hSession, status));
        Drain();
    }
    void RespondRefer(unsigned long hSip, unsigned long hSession, unsigned int status) {
        Message m;
        callbacks_->pfnRespondRefer(m.Response(hSip, hSession, status));
        Drain();
    }
    void RespondNotify(unsigned long hSip, unsigned long hSession, unsigned int status) {
        Message m;
        callbacks_->pfnRespondNotify(m.Response(hSip, hSession, status));
        Drain();
    }
    void Connect(unsigned long hSip, unsigned long hSession, int result = 0) {
        // A result of 0 is reported with status 200; any other value serves as result and status
        // alike, so 486 gives 486 in both.
        _SSipConnectData data{hSip, hSession, SIP_SESSION_CALL, result,
                              static_cast<unsigned int>(result == 0 ? 200 : result)};
        callbacks_->pfnConnect(&data);
        Drain();
    }
    void Disconnect(unsigned long hSip, unsigned long hSession, int kind = SIP_SESSION_CALL) {
        _SSipDisconnectData data{hSip, hSession, kind, SIP_END_NORMAL, 0};
        callbacks_->pfnDisconnect(&data);
        Drain();
    }
    void Announce(unsigned long hSip, unsigned long hSession, unsigned long reason,
                  int method = SIP_MASK_INVITE, int kind = SIP_SESSION_CALL) {
        // The status is 408 for every reason, so a test tells announcements apart by reason,
        // method and kind.
        _SSipAnnounceData data{hSip, hSession, kind, reason, method, 408};
        callbacks_->pfnAnnounce(&data);
        Drain();
    }

    // The handle the stack gave the last call created.
    static unsigned long LastHandle() {
        // Looks the handle up in the fake's records and gives 0 if no call was created. After
        // ClearRecords an earlier handle can no longer be found, so read it before clearing.
        std::vector<calls_fake::Record> made = calls_fake::RecordsOf("SipCreateCall");
        return made.empty() ? 0 : made.back().hSip;
    }
};

}  // namespace calls_testing
