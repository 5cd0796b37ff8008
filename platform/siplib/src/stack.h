// The stack's private state. Everything here is touched only on the stack's own thread, inside
// the su_root loop; the public functions marshal onto it.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "arena.h"
#include "connection_guard.h"
#include "siplib/siplib.h"
#include "sofia.h"

namespace siplib {

class Stack;
struct Call;
struct Session;

// A re-INVITE, told apart from the dialog's first INVITE inside the stack.
constexpr int kMethodReInvite = 0x40000000;

// What an nta leg or server transaction calls back with.
struct LegRef {
    Stack* stack = nullptr;
    unsigned long handle = 0;
};

// One client transaction of ours.
struct Tx {
    Stack* stack = nullptr;
    unsigned long call = 0;
    unsigned long session = 0;
    int method = 0;  // SIP_MASK_*
    bool reinvite = false;
    bool endsSubscription = false;  // a NOTIFY with Subscription-State: terminated
    nta_outgoing_t* orq = nullptr;
};

// One received request that waits for the caller's response.
struct ServerTx {
    unsigned long session = 0;
    int method = 0;
    nta_incoming_t* irq = nullptr;
    int64_t deadlineMs = 0;    // answered by the stack itself when the caller never does
    bool provisional = false;  // the caller sent a provisional response
};

enum class Phase {
    Inviting,     // our INVITE is out, no final response yet
    AwaitingAck,  // a 2xx to our (re-)INVITE arrived; the caller must acknowledge it
    Offered,      // a received INVITE waits for the caller's answer
    Answered,     // we sent 2xx to a received (re-)INVITE and wait for the ACK
    Confirmed,    // the dialog is up
    Closing,      // our BYE is out
    Ended,
};

struct Session {
    unsigned long id = 0;
    Phase phase = Phase::Inviting;
    bool weCalled = false;     // we sent the dialog's initial INVITE
    bool dialog = false;       // a 2xx confirmed the dialog at least once
    Tx* invite = nullptr;      // our INVITE or re-INVITE in progress
    Tx* lastInvite = nullptr;  // kept so that nta matches 2xx retransmissions to our ACK
    uint32_t inviteCseq = 0;
    nta_outgoing_t* ack = nullptr;           // our last ACK, kept to answer 2xx retransmissions
    int64_t ackDeadlineMs = 0;               // while AwaitingAck
    nta_incoming_t* serverInvite = nullptr;  // the peer's INVITE or re-INVITE
    bool serverReinvite = false;
    int64_t serverDeadlineMs = 0;
    bool serverProvisional = false;
    std::string callId, localTag, remoteTag, inviteFromTag, inviteToTag;
    uint64_t sdpId = 0;
    uint64_t sdpVersion = 0;
    std::string lastSdp;       // last body we sent, origin line left out
    bool endReported = false;  // the caller was told that the session ended
};

struct Call {
    LegRef ref;
    unsigned long handle = 0;
    bool releaseAfterAnswer = false;  // a received MESSAGE outside a dialog
    int kind = SIP_SESSION_CALL;
    nta_leg_t* leg = nullptr;
    unsigned long fixedSession = 0;    // registration and message calls
    std::unique_ptr<Session> session;  // the current session of a call
    std::vector<std::unique_ptr<Tx>> txs;
    std::vector<ServerTx> serverTxs;  // received requests waiting for a response
};

// A callback to deliver: built at once, delivered from the loop's top level.
struct Event {
    int slot = 0;
    unsigned long call = 0;
    std::unique_ptr<Arena> arena;
    const void* record = nullptr;
};

class Stack {
public:
    Stack(const _SSipProperty& property, const _SSipHost* host, const _SSipCallbackTable& table,
          void* context);
    ~Stack();

    bool start();  // the thread and its root
    void stop();   // tears everything down and joins the thread

    // Runs fn on the stack's thread and returns its result.
    template <typename F>
    int run(F&& fn) {
        struct Box {
            F* fn;
            static int call(void* arg) { return (*static_cast<Box*>(arg)->fn)(); }
        } box{&fn};
        int result = SIP_ERR_NOT_INITIALIZED;
        if (su_task_execute(su_root_task(root_), &Box::call, &box, &result) != 0)
            return SIP_ERR_NOT_INITIALIZED;
        return result;
    }
    bool onOwnThread() const { return std::this_thread::get_id() == thread_.get_id(); }
    void* context() const { return context_; }

    // On the stack's thread:
    int listen(const char* address, unsigned short* udp, unsigned short* tcp);
    int createCall(unsigned long* handle, int kind, const _SSipHeaderSet* headers);
    int deleteCall(unsigned long handle);
    int sendRequest(unsigned long handle, unsigned long session, int method, const _SSipHost* host,
                    const char* uri, const _SSipHeaderSet* headers, const _SSipContent* body);
    int ack(unsigned long handle, unsigned long session, const _SSipHeaderSet* headers,
            const _SSipContent* body);
    int cancel(unsigned long handle, unsigned long session);
    int respond(unsigned long handle, unsigned long session, int method, unsigned int status,
                const char* reason, const _SSipHeaderSet* headers, const _SSipContent* body);
    int dialogId(unsigned long handle, unsigned long session, _SSipDialogId* id);
    int findReplaces(const _SSipReplaces* replaces, unsigned long* handle, unsigned long* session);

    // nta callbacks
    int onRequest(unsigned long handle, nta_incoming_t* irq, const sip_t* sip);
    int onDefaultRequest(nta_incoming_t* irq, const sip_t* sip);
    int onResponse(Tx* tx, nta_outgoing_t* orq, const sip_t* sip);
    int onServerInviteEvent(unsigned long handle, nta_incoming_t* irq, const sip_t* sip);
    void onTick();
    void guardConnections();  // every 50 ms
    void drain();

private:
    Call* find(unsigned long handle);
    Session* sessionOf(Call* call, unsigned long session);
    unsigned long newHandle() { return nextHandle_++; }
    int64_t nowMs() const;

    void post(Event event);
    void postRequest(int slot, Call* call, unsigned long session, const sip_t* sip);
    void postResponse(int slot, Call* call, unsigned long session, int kind, const sip_t* sip,
                      int method, unsigned int status);
    void postAnnounce(Call* call, unsigned long session, unsigned long reason, int method,
                      unsigned int status);
    void postConnect(Call* call, unsigned long session, int result, unsigned int status);
    void postDisconnect(Call* call, unsigned long session, int result, unsigned int status);

    msg_t* buildRequest(Call* call, Session* session, int method, const char* uri,
                        const _SSipHeaderSet* headers, const _SSipContent* body, bool* ok,
                        uint32_t ackCseq = 0);
    bool addBody(msg_t* msg, sip_t* sip, Session* session, const _SSipHeaderSet* headers,
                 const _SSipContent* body);
    bool addHeaders(msg_t* msg, sip_t* sip, const _SSipHeaderSet* headers, bool wantContact,
                    bool secure);
    std::string routeUrl(const _SSipHost* host, const char* uri) const;
    std::string allowText() const;
    std::string defaultContact(bool tcp) const;

    void handleInviteResponse(Call* call, Session* session, Tx* tx, const sip_t* sip, int status);
    void endSession(Call* call, Session* session, int result, unsigned int status, bool report);
    // Tells the caller once that the session ended.
    void reportSessionEnd(Call* call, Session* session, int result, unsigned int status);
    void sendBye(Call* call, Session* session, bool track);
    void sendAckNow(Call* call, Session* session, const _SSipHeaderSet* headers,
                    const _SSipContent* body);
    void releaseTx(Call* call, Tx* tx);
    void teardown(Call* call);
    int replyServer(Call* call, ServerTx* stx, unsigned int status, const char* reason,
                    const _SSipHeaderSet* headers, const _SSipContent* body);
    Call* newIncomingCall(int kind, const sip_t* sip, bool dialog);

    _SSipProperty property_;
    std::string localHost_;
    unsigned short udpPort_ = 0, tcpPort_ = 0;
    _SSipCallbackTable table_;
    void* context_;

    std::thread thread_;
    su_root_t* root_ = nullptr;
    nta_agent_t* agent_ = nullptr;
    nta_leg_t* defaultLeg_ = nullptr;
    su_timer_t* tick_ = nullptr;
    su_timer_t* guardTick_ = nullptr;
    su_home_t home_[1] = {};
    std::unique_ptr<ConnectionGuard> guard_;

    std::map<unsigned long, std::unique_ptr<Call>> calls_;
    unsigned long nextHandle_ = 1;
    unsigned long nextSession_ = 1;
    std::deque<Event> events_;
    bool drainScheduled_ = false;

public:
    std::atomic<bool> stopping{false};
};

}  // namespace siplib
