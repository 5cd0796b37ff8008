// The stack's thread, its root and agent, the delivery of callbacks, and the public functions,
// which marshal onto the thread.
#include "stack.h"

#include <cstring>
#include <future>
#include <mutex>
#include <shared_mutex>

#include "library_log.h"
#include "records_in.h"

namespace siplib {

namespace {

// The receive buffer asked for on the SIP socket; the kernel caps it at net.core.rmem_max.
constexpr unsigned kUdpReceiveBuffer = 1024 * 1024;

// The default leg is created with the Stack as its magic pointer, so this cast only undoes the one
// made in listen().
int defaultRequest(nta_leg_magic_t* magic, nta_leg_t*, nta_incoming_t* irq, const sip_t* sip) {
    return reinterpret_cast<Stack*>(magic)->onDefaultRequest(irq, sip);
}

// The root's magic pointer is the Stack given to su_root_create, which is how the timer and
// message callbacks below find their object without using the timer argument.
void tickCallback(su_root_magic_t* magic, su_timer_t*, su_timer_arg_t*) {
    reinterpret_cast<Stack*>(magic)->onTick();
}

void guardCallback(su_root_magic_t* magic, su_timer_t*, su_timer_arg_t*) {
    reinterpret_cast<Stack*>(magic)->guardConnections();
}

void drainCallback(su_root_magic_t* magic, su_msg_r, su_msg_arg_t*) {
    reinterpret_cast<Stack*>(magic)->drain();
}

// The agent hands over ownership of a message that matches no leg or transaction, so it has to be
// destroyed here or it would leak.
int stray(nta_agent_magic_t*, nta_agent_t*, msg_t* msg, sip_t*) {
    msg_destroy(msg);
    return 0;
}

// Starts the event of one callback slot about a call's session: its record, made in the
// event's own arena, names the call and the session; the caller fills in the rest and posts.
template <class Record>
Record* startEvent(Event& e, int slot, const Call* call, unsigned long session) {
    e.slot = slot;
    e.call = call->handle;
    // The arena sits behind a unique_ptr, so moving the event into the queue leaves the record and
    // everything allocated beside it at the same address, and e.record stays valid until the event
    // is destroyed.
    e.arena = std::make_unique<Arena>();
    auto* r = e.arena->make<Record>();
    r->hSip = call->handle;
    r->hSession = session;
    e.record = r;
    return r;
}

}  // namespace

// The callback table and the host name are copied, so the caller may free its structures
// afterwards. The context is kept as a bare pointer. A null host leaves the name empty and both
// ports 0 until listen() sets them.
Stack::Stack(const _SSipProperty& property, const _SSipHost* host, const _SSipCallbackTable& table,
             void* context)
    : property_(property), table_(table), context_(context) {
    if (host && host->pszHost) localHost_ = host->pszHost;
    if (host) {
        udpPort_ = host->uUdpPort;
        tcpPort_ = host->uTcpPort;
    }
}

// A std::thread must not be destroyed while joinable, so after a successful start() the object may
// go only once stop() has joined the thread. A failed start() joins it itself.
Stack::~Stack() = default;

// Blocks until the new thread reports whether its root exists. On success the thread is about to
// enter its loop and run() can be used; on failure it has been joined and the object can simply be
// destroyed.
bool Stack::start() {
    std::promise<bool> ready;
    auto started = ready.get_future();
    thread_ = std::thread([this, &ready] {
        su_init();
        su_home_init(home_);
        // A root belongs to the thread that creates it, so it is made here and not in the caller
        // of start().
        root_ = su_root_create(reinterpret_cast<su_root_magic_t*>(this));
        if (root_) {
            tick_ = su_timer_create(su_root_task(root_), 250);
            su_timer_run(tick_, tickCallback, nullptr);
            // Often enough that a crowd of new connections cannot fill the file table
            // between two looks.
            guardTick_ = su_timer_create(su_root_task(root_), 50);
            su_timer_run(guardTick_, guardCallback, nullptr);
        }
        // Sent before the loop starts because su_root_run does not return until stop() breaks it.
        // On a null root the thread skips the loop, releases what it initialised and ends.
        ready.set_value(root_ != nullptr);
        if (root_) {
            su_root_run(root_);
            // The timers hang on the root's task, so they are destroyed before the root, and
            // sofia-sip's own shutdown comes last.
            su_timer_destroy(guardTick_);
            su_timer_destroy(tick_);
            su_root_destroy(root_);
        }
        su_home_deinit(home_);
        su_deinit();
    });
    if (!started.get()) {
        thread_.join();
        return false;
    }
    return true;
}

// Does the teardown on the stack's thread and joins it afterwards, so it must be called from
// another thread: on its own thread the join would wait for itself.
void Stack::stop() {
    run([this] {
        // The handles are copied first because deleting a call changes the map, which would upset
        // a loop that was still walking it.
        std::vector<unsigned long> handles;
        for (auto& [handle, call] : calls_) handles.push_back(handle);
        for (unsigned long handle : handles) deleteCall(handle);
        // Callbacks still queued are discarded here, including those that deleting the calls has
        // just queued.
        events_.clear();
        if (guard_) guard_->release();
        // The leg goes before the agent it was created on, and both go while the root they depend
        // on still exists.
        if (defaultLeg_) nta_leg_destroy(defaultLeg_);
        defaultLeg_ = nullptr;
        if (agent_) nta_agent_destroy(agent_);
        agent_ = nullptr;
        // Makes su_root_run return once this task is finished, which lets the thread leave its
        // loop and the join below complete.
        su_root_break(root_);
        return 0;
    });
    thread_.join();
}

// The seconds are widened before the multiplication so the product is 64-bit even where tv_sec is
// not. Microseconds are truncated: 12 s and 345678 us give 12345.
int64_t Stack::nowMs() const {
    su_time_t now = su_now();
    return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_usec / 1000;
}

// Opens one UDP and one TCP transport on the address. The port arguments are both input and
// output: they carry the ports asked for and, on success only, receive the ports in use.
int Stack::listen(const char* address, unsigned short* udp, unsigned short* tcp) {
    if (agent_) return SIP_ERR_ALREADY;
    // A URL of -1 tells sofia-sip to create the agent with no transport, so that each can be added
    // below with its own options. The transaction timeout follows T1: 500 ms gives 64 * 500 =
    // 32000 ms. With the 487 option off, sofia-sip does not answer a cancelled INVITE by itself.
    // The size limit leaves 16 KiB for headers on top of the largest body.
    agent_ = nta_agent_create(
        root_, reinterpret_cast<url_string_t const*>(static_cast<intptr_t>(-1)), stray, nullptr,
        NTATAG_UA(1), NTATAG_SIP_T1(static_cast<unsigned>(property_.ulT1)),
        NTATAG_SIP_T2(static_cast<unsigned>(property_.ulT2)),
        NTATAG_SIP_T4(static_cast<unsigned>(property_.ulT4)),
        NTATAG_SIP_T1X64(static_cast<unsigned>(64 * property_.ulT1)), NTATAG_PASS_100(1),
        NTATAG_CANCEL_487(0), NTATAG_MAXSIZE(kMaxBodyBytes + 16 * 1024), NTATAG_TAG_3261(1),
        NTATAG_MERGE_482(1), NTATAG_CLIENT_RPORT(1), TAG_END());
    if (!agent_) return SIP_ERR_LISTEN;
    std::string udpUrl =
        "sip:" + std::string(address) + ":" + std::to_string(*udp) + ";transport=udp";
    std::string tcpUrl =
        "sip:" + std::string(address) + ":" + std::to_string(*tcp) + ";transport=tcp";
    // A burst of requests waits in the kernel while the stack works through it.
    bool ok = nta_agent_add_tport(agent_, reinterpret_cast<url_string_t const*>(udpUrl.c_str()),
                                  TPTAG_UDP_RMEM(kUdpReceiveBuffer), TAG_END()) == 0 &&
              nta_agent_add_tport(agent_, reinterpret_cast<url_string_t const*>(tcpUrl.c_str()),
                                  TPTAG_IDLE(ConnectionGuard::idleMs()), TAG_END()) == 0;
    // This leg is outside any dialog and receives the requests that no other leg claims, such as
    // the first INVITE of a new call.
    if (ok)
        defaultLeg_ =
            nta_leg_tcreate(agent_, defaultRequest, reinterpret_cast<nta_leg_magic_t*>(this),
                            NTATAG_NO_DIALOG(1), TAG_END());
    // Half an agent is not kept: if either transport or the leg fails, the agent goes with
    // whatever it had opened. Clearing agent_ also lets a later listen() try again instead of
    // getting SIP_ERR_ALREADY.
    if (!ok || !defaultLeg_) {
        nta_agent_destroy(agent_);
        agent_ = nullptr;
        return SIP_ERR_LISTEN;
    }
    // The agent's Via list describes the transports really bound, so the ports are read back from
    // it. A Via without a port means the SIP default, 5060.
    for (const sip_via_t* v = nta_agent_via(agent_); v; v = v->v_next) {
        unsigned short port = static_cast<unsigned short>(v->v_port ? std::atoi(v->v_port) : 5060);
        if (strcasecmp(v->v_protocol, sip_transport_udp) == 0) *udp = port;
        if (strcasecmp(v->v_protocol, sip_transport_tcp) == 0) *tcp = port;
    }
    guard_ = std::make_unique<ConnectionGuard>();
    // From here on the listening address and real ports replace whatever the host structure gave
    // the constructor.
    localHost_ = address;
    udpPort_ = *udp;
    tcpPort_ = *tcp;
    return 0;
}

// Queues an event and makes sure one message to the stack's own task is under way, so three events
// posted in the same turn cause a single drain. Going through the loop means the application is
// not called from inside a sofia-sip callback or halfway through a state change. There is no lock,
// so it must run on the stack's thread.
void Stack::post(Event event) {
    events_.push_back(std::move(event));
    if (drainScheduled_) return;
    // If the message cannot be created or sent, the event stays queued and the flag stays false,
    // so the next post tries again and that drain delivers both.
    su_msg_r msg = SU_MSG_R_INIT;
    if (su_msg_create(msg, su_root_task(root_), su_root_task(root_), drainCallback, 0) == 0 &&
        su_msg_send(msg) == 0)
        drainScheduled_ = true;
}

void Stack::drain() {
    // Cleared before the first callback: a callback may call public functions that post, and with
    // the flag still set those events would sit in the queue with no message to fetch them.
    drainScheduled_ = false;
    // Events posted while delivering wait for the next turn, behind these.
    std::deque<Event> batch;
    batch.swap(events_);
    for (Event& e : batch) {
        // SipCleanup can set the flag from another thread in the middle of a batch; the remaining
        // events are then dropped.
        if (stopping) return;
        // Events carry the handle and not a pointer, so a callback that deletes its call cannot
        // leave later events of the batch pointing at freed memory.
        if (e.call && !find(e.call)) continue;  // deleted meanwhile: nothing more comes for it
        const _SSipCallbackTable& t = table_;
        // Both casts are made in advance, but only the one that fits the slot may be used. The
        // slot number fixes the record's real type, so a slot posted with one record type must be
        // delivered here as the same type.
        auto request = static_cast<const _SSipRequestData*>(e.record);
        auto response = static_cast<const _SSipResponseData*>(e.record);
        switch (e.slot) {
            // A callback the application left null discards its event, and so does a slot number
            // with no case.
            case 0:
                if (t.pfnIncoming) t.pfnIncoming(request);
                break;
            case 2:
                if (t.pfnProv) t.pfnProv(response);
                break;
            case 3:
                if (t.pfnAccept) t.pfnAccept(response);
                break;
            case 4:
                if (t.pfnReject) t.pfnReject(response);
                break;
            case 5:
                if (t.pfnAck) t.pfnAck(request);
                break;
            case 6:
                if (t.pfnRespondBye) t.pfnRespondBye(response);
                break;
            case 7:
                if (t.pfnHangup) t.pfnHangup(request);
                break;
            case 8:
                if (t.pfnCancel) t.pfnCancel(request);
                break;
            case 9:
                if (t.pfnAnnounce) t.pfnAnnounce(static_cast<const _SSipAnnounceData*>(e.record));
                break;
            case 10:
                if (t.pfnConnect) t.pfnConnect(static_cast<const _SSipConnectData*>(e.record));
                break;
            case 11:
                if (t.pfnDisconnect)
                    t.pfnDisconnect(static_cast<const _SSipDisconnectData*>(e.record));
                break;
            case 12:
                if (t.pfnReInvite) t.pfnReInvite(request);
                break;
            case 13:
                if (t.pfnRespondRegister) t.pfnRespondRegister(response);
                break;
            case 16:
                if (t.pfnOptions) t.pfnOptions(request);
                break;
            case 20:
                if (t.pfnMessage) t.pfnMessage(request);
                break;
            case 21:
                if (t.pfnRespondMessage) t.pfnRespondMessage(response);
                break;
            case 24:
                if (t.pfnNotify) t.pfnNotify(request);
                break;
            case 26:
                if (t.pfnRespondNotify) t.pfnRespondNotify(response);
                break;
            case 27:
                if (t.pfnRefer) t.pfnRefer(request);
                break;
            case 28:
                if (t.pfnRespondRefer) t.pfnRespondRefer(response);
                break;
            default:
                break;
        }
    }
}

// Copies what the application needs out of the parsed message into the event, because the message
// may be gone by the time drain() delivers it.
void Stack::postRequest(int slot, Call* call, unsigned long session, const sip_t* sip) {
    Event e;
    auto* r = startEvent<_SSipRequestData>(e, slot, call, session);
    if (sip && sip->sip_request) {
        r->eMethod = methodBit(sip->sip_request->rq_method);
        char uri[SIP_MAX_URI_TEXT];
        // url_e returns the length the whole URI needs, even when it did not fit. A URI that fills
        // or exceeds the buffer is left out of the record altogether, not passed on cut short.
        isize_t n = url_e(uri, sizeof uri, sip->sip_request->rq_url);
        if (n >= 0 && static_cast<size_t>(n) < sizeof uri)
            copyCut(r->szRequestUri, sizeof r->szRequestUri, uri);
    }
    if (sip && sip->sip_cseq) r->ulCSeq = sip->sip_cseq->cs_seq;
    fillHeaderSet(*e.arena, sip, &r->sHeaderSet);
    fillBody(*e.arena, sip, &r->sBody);
    post(std::move(e));
}

// The status, method and session kind come from the arguments and not from the message, so an
// outcome with no response behind it can be reported with a null sip. The reason phrase is copied
// only when there is a status line.
void Stack::postResponse(int slot, Call* call, unsigned long session, int kind, const sip_t* sip,
                         int method, unsigned int status) {
    Event e;
    auto* r = startEvent<_SSipResponseData>(e, slot, call, session);
    r->eSessionKind = kind;
    r->uStatusCode = status;
    r->eMethod = method;
    if (sip && sip->sip_status)
        copyCut(r->szReason, sizeof r->szReason, sip->sip_status->st_phrase);
    fillHeaderSet(*e.arena, sip, &r->sHeaderSet);
    fillBody(*e.arena, sip, &r->sBody);
    post(std::move(e));
}

// Slot 9 is the one drain() delivers as _SSipAnnounceData; the number and the record type must
// change together. The same holds for slots 10 and 11 below.
void Stack::postAnnounce(Call* call, unsigned long session, unsigned long reason, int method,
                         unsigned int status) {
    Event e;
    auto* r = startEvent<_SSipAnnounceData>(e, 9, call, session);
    r->eSessionKind = call->kind;
    r->ulReason = reason;
    r->eMethod = method;
    r->uStatusCode = status;
    post(std::move(e));
}

void Stack::postConnect(Call* call, unsigned long session, int result, unsigned int status) {
    Event e;
    auto* r = startEvent<_SSipConnectData>(e, 10, call, session);
    r->eSessionKind = call->kind;
    r->eResult = result;
    r->uStatusCode = status;
    post(std::move(e));
}

void Stack::postDisconnect(Call* call, unsigned long session, int result, unsigned int status) {
    Event e;
    auto* r = startEvent<_SSipDisconnectData>(e, 11, call, session);
    r->eSessionKind = call->kind;
    r->eResult = result;
    r->uStatusCode = status;
    post(std::move(e));
}

// The map keeps ownership. The pointer is good only until the call is deleted, so code that waits
// for a later turn should keep the handle and look it up again.
Call* Stack::find(unsigned long handle) {
    auto it = calls_.find(handle);
    return it == calls_.end() ? nullptr : it->second.get();
}

// Session 0 stands for the call's current session; any other number must match it exactly. If the
// current id is 7, then 0 and 7 find it and 5 gives null. A null call is accepted, so the result
// of find() can be passed straight in.
Session* Stack::sessionOf(Call* call, unsigned long session) {
    if (!call || !call->session) return nullptr;
    if (session && call->session->id != session) return nullptr;
    return call->session.get();
}

}  // namespace siplib

// ---------------------------------------------------------------------------------------------
// The public functions.

namespace {

using siplib::Stack;

std::mutex g_lifecycle;   // SipInitialize and SipCleanup, one at a time
std::shared_mutex g_use;  // held shared by calls from other threads while they run
// Owns the running stack. It is replaced or emptied only with g_use held exclusively, so a shared
// holder can rely on the object staying alive.
std::unique_ptr<Stack> g_stack;
// The same stack, readable without a lock, so that a call can tell whether it comes from a
// callback before it takes any mutex.
std::atomic<Stack*> g_current{nullptr};
// Copied into a stack when it is built, so a change made while one runs takes effect at the next
// SipInitialize.
_SSipProperty g_property = {500, 4000, 5000, 0x1633F};
std::mutex g_propertyLock;

// The way into the stack for the public functions, with two paths. A call from within a callback
// is already on the stack's thread and runs fn directly; a call from any other thread holds g_use
// and waits while the stack's thread runs it. So fn may capture the caller's arguments by
// reference.
template <typename F>
int withStack(F&& fn) {
    Stack* current = g_current.load();
    // No lock on this path: another thread may hold g_use while it waits for this very thread, and
    // with SipCleanup queued for exclusive use a shared lock here could block all three.
    if (current && current->onOwnThread()) {
        if (current->stopping) return SIP_ERR_NOT_INITIALIZED;
        return fn(*current);
    }
    // Held until run() returns, which keeps SipCleanup from taking the stack away in the middle of
    // a call. Several threads may hold it at once; their work is serialised on the stack's thread.
    std::shared_lock lock(g_use);
    Stack* stack = g_stack.get();
    if (!stack || stack->stopping) return SIP_ERR_NOT_INITIALIZED;
    return stack->run([&] { return stack->stopping ? SIP_ERR_NOT_INITIALIZED : fn(*stack); });
}

}  // namespace

extern "C" {

int SipGetProperty(_SSipProperty* property) {
    if (!property) return SIP_ERR_ARGUMENT;
    std::lock_guard lock(g_propertyLock);
    *property = g_property;
    return 0;
}

// Replaces the whole structure, so to change one value read it with SipGetProperty first. T1 and
// T4 must not be zero and T2 must not be below T1: 500 with 4000 is accepted, 500 with 400 is
// refused and the old values stay.
int SipSetProperty(const _SSipProperty* property) {
    if (!property || property->ulT1 == 0 || property->ulT2 < property->ulT1 || property->ulT4 == 0)
        return SIP_ERR_ARGUMENT;
    std::lock_guard lock(g_propertyLock);
    g_property = *property;
    return 0;
}

int SipInitialize(const _SSipHost* host, const void* reserved, const _SSipCallbackTable* callbacks,
                  void* context) {
    if (!callbacks || reserved) return SIP_ERR_ARGUMENT;
    Stack* current = g_current.load();
    // Tested before g_lifecycle is taken: SipCleanup holds that mutex while it joins the stack's
    // thread, so a callback that waited for it here would deadlock.
    if (current && current->onOwnThread()) return SIP_ERR_STATE;
    std::lock_guard lifecycle(g_lifecycle);
    if (g_stack) return SIP_ERR_ALREADY;
    siplib::RouteLibraryLog();
    _SSipProperty property;
    SipGetProperty(&property);
    auto stack = std::make_unique<Stack>(property, host, *callbacks, context);
    // Nothing has been published yet, so on failure the local pointer destroys the stack and a new
    // attempt can follow.
    if (!stack->start()) return SIP_ERR_NO_MEMORY;
    std::unique_lock use(g_use);
    // Set before the move, because stack.get() is null afterwards.
    g_current = stack.get();
    g_stack = std::move(stack);
    return 0;
}

// Only family 1 with a numeric IPv4 address is accepted. A host name such as localhost fails
// inet_pton and is refused before the stack is involved.
int SipStartListen2(const char* address, int family, unsigned short* udpPort,
                    unsigned short* tcpPort, int reserved) {
    if (!address || !*address || family != 1 || !udpPort || !tcpPort) return SIP_ERR_ARGUMENT;
    in_addr probe;
    if (inet_pton(AF_INET, address, &probe) != 1) return SIP_ERR_ARGUMENT;
    return withStack([&](Stack& s) { return s.listen(address, udpPort, tcpPort); });
}

// Succeeds when nothing is running, so it may be called twice. It refuses to run inside a
// callback, where it would have to join its own thread.
int SipCleanup(void) {
    Stack* current = g_current.load();
    if (current && current->onOwnThread()) return SIP_ERR_STATE;
    std::lock_guard lifecycle(g_lifecycle);
    std::unique_ptr<Stack> stack;
    {
        // The exclusive lock waits for calls in progress to finish. Once the pointer has moved,
        // new calls from other threads find no stack. The lock is released before the slow
        // teardown, so they fail at once instead of waiting.
        std::unique_lock use(g_use);
        stack = std::move(g_stack);
    }
    if (!stack) return 0;
    // Set before stop() so that a callback still running gets SIP_ERR_NOT_INITIALIZED from its
    // calls and drain() ends its batch early.
    stack->stopping = true;
    stack->stop();
    // Cleared only after the join, so that until then a callback is still recognised as being on
    // the stack's thread and stays off the locks.
    g_current = nullptr;
    return 0;
}

// Answers without a trip to the stack's thread, since the context is fixed at construction. Gives
// null when there is no stack.
void* SipGetContext(void) {
    Stack* current = g_current.load();
    return current ? current->context() : nullptr;
}

int SipCreateCall(unsigned long* hSip, int sessionKind, const _SSipHeaderSet* headers) {
    if (!hSip) return SIP_ERR_ARGUMENT;
    return withStack([&](Stack& s) { return s.createCall(hSip, sessionKind, headers); });
}

// May be called from a callback. Once the call is gone, drain() skips the events still queued for
// it.
int SipDeleteCall(unsigned long hSip) {
    return withStack([&](Stack& s) { return s.deleteCall(hSip); });
}

// Passes session 0, as SipPlaceCall does: the caller has no session number to give for these
// requests.
int SipRegister(unsigned long hSip, const _SSipHost* host, const char* requestUri,
                const _SSipHeaderSet* headers, const _SSipContent* body) {
    return withStack([&](Stack& s) {
        return s.sendRequest(hSip, 0, SIP_MASK_REGISTER, host, requestUri, headers, body);
    });
}

int SipPlaceCall(unsigned long hSip, const _SSipHost* host, const char* requestUri,
                 const _SSipHeaderSet* headers, const _SSipContent* body) {
    return withStack([&](Stack& s) {
        return s.sendRequest(hSip, 0, SIP_MASK_INVITE, host, requestUri, headers, body);
    });
}

int SipMessage(unsigned long hSip, unsigned long hSession, const _SSipHost* host,
               const char* requestUri, const _SSipHeaderSet* headers, const _SSipContent* body) {
    return withStack([&](Stack& s) {
        return s.sendRequest(hSip, hSession, SIP_MASK_MESSAGE, host, requestUri, headers, body);
    });
}

// The separate method value lets sendRequest tell this from a first INVITE. No request URI is
// taken from the caller, hence the nullptr.
int SipReInviteCall(unsigned long hSip, unsigned long hSession, const _SSipHost* host,
                    const _SSipHeaderSet* headers, const _SSipContent* body) {
    return withStack([&](Stack& s) {
        return s.sendRequest(hSip, hSession ? hSession : 0, siplib::kMethodReInvite, host, nullptr,
                             headers, body);
    });
}

int SipAckCall(unsigned long hSip, unsigned long hSession, const _SSipHeaderSet* headers,
               const _SSipContent* body) {
    return withStack([&](Stack& s) { return s.ack(hSip, hSession, headers, body); });
}

// The headers and body are accepted for the sake of a uniform signature and ignored.
int SipCancelCall(unsigned long hSip, unsigned long hSession, const _SSipHeaderSet*,
                  const _SSipContent*) {
    return withStack([&](Stack& s) { return s.cancel(hSip, hSession); });
}

int SipHangupCall(unsigned long hSip, unsigned long hSession, const _SSipHost* host,
                  const _SSipHeaderSet* headers, const _SSipContent* body) {
    return withStack([&](Stack& s) {
        return s.sendRequest(hSip, hSession, SIP_MASK_BYE, host, nullptr, headers, body);
    });
}

int SipRefer(unsigned long hSip, unsigned long hSession, const _SSipHost* host,
             const char* requestUri, const _SSipHeaderSet* headers, const _SSipContent* body) {
    // A REFER has no meaning without its Refer-To target, so this is refused before the stack is
    // asked.
    if (!headers || !headers->pReferTo) return SIP_ERR_ARGUMENT;
    return withStack([&](Stack& s) {
        return s.sendRequest(hSip, hSession, SIP_MASK_REFER, host, requestUri, headers, body);
    });
}

int SipNotify(unsigned long hSip, unsigned long hSession, const _SSipHost* host,
              const _SSipHeaderSet* headers, const _SSipContent* body) {
    return withStack([&](Stack& s) {
        return s.sendRequest(hSip, hSession, SIP_MASK_NOTIFY, host, nullptr, headers, body);
    });
}

// Provisional, accepting and rejecting answers all reach respond() as INVITE answers; only the
// range checked here separates them. This one takes 101 to 199, so 180 passes while 100 and 200
// are refused.
int SipProvCall(unsigned long hSip, unsigned long hSession, unsigned int status, const char* reason,
                const _SSipHeaderSet* headers, const _SSipContent* body) {
    if (status <= 100 || status >= 200) return SIP_ERR_ARGUMENT;
    return withStack([&](Stack& s) {
        return s.respond(hSip, hSession, SIP_MASK_INVITE, status, reason, headers, body);
    });
}

int SipAcceptCall(unsigned long hSip, unsigned long hSession, unsigned int status,
                  const char* reason, const _SSipHeaderSet* headers, const _SSipContent* body) {
    if (status < 200 || status >= 300) return SIP_ERR_ARGUMENT;
    return withStack([&](Stack& s) {
        return s.respond(hSip, hSession, SIP_MASK_INVITE, status, reason, headers, body);
    });
}

int SipRejectCall(unsigned long hSip, unsigned long hSession, unsigned int status,
                  const char* reason, const _SSipHeaderSet* headers, const _SSipContent* body) {
    if (status < 300 || status > 699) return SIP_ERR_ARGUMENT;
    return withStack([&](Stack& s) {
        return s.respond(hSip, hSession, SIP_MASK_INVITE, status, reason, headers, body);
    });
}

// Only final statuses, 200 to 699, are taken: unlike an INVITE, a MESSAGE has no provisional
// answer in this interface. SipRespondRefer has the same rule.
int SipRespondMessage(unsigned long hSip, unsigned long hSession, unsigned int status,
                      const char* reason, const _SSipHeaderSet* headers, const _SSipContent* body) {
    if (status < 200 || status > 699) return SIP_ERR_ARGUMENT;
    return withStack([&](Stack& s) {
        return s.respond(hSip, hSession, SIP_MASK_MESSAGE, status, reason, headers, body);
    });
}

int SipRespondRefer(unsigned long hSip, unsigned long hSession, unsigned int status,
                    const char* reason, const _SSipHeaderSet* headers, const _SSipContent* body) {
    if (status < 200 || status > 699) return SIP_ERR_ARGUMENT;
    return withStack([&](Stack& s) {
        return s.respond(hSip, hSession, SIP_MASK_REFER, status, reason, headers, body);
    });
}

// The structure is filled on the stack's thread while the caller waits, so it needs to stay valid
// only for the duration of the call.
int SipGetDialogId(unsigned long hSip, unsigned long hSession, _SSipDialogId* id) {
    if (!id) return SIP_ERR_ARGUMENT;
    return withStack([&](Stack& s) { return s.dialogId(hSip, hSession, id); });
}

int SipFindReplaces(const _SSipReplaces* replaces, unsigned long* hSip, unsigned long* hSession) {
    if (!replaces || !hSip || !hSession) return SIP_ERR_ARGUMENT;
    return withStack([&](Stack& s) { return s.findReplaces(replaces, hSip, hSession); });
}

}  // extern "C"
