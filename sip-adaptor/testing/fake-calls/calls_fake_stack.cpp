/*
 * Answers the Replaces lookup and the local address query from one State that a test fills
 * beforehand, and passes REGISTER on to the shared recorder. A test calls Reset, then adds dialogs
 * or chooses a port; the C functions that the tested code calls read the same State. Its mutex
 * covers both sides, so they may run on different threads.
 */
#include "calls_fake_stack.h"

#include <mutex>
#include <vector>

#include "media/nsk_engine.h"
#include "recording.h"

namespace calls_fake {
namespace {

struct Dialog {
    unsigned long hSip;
    unsigned long hSession;
    std::string callId;
    std::string toTag;
    std::string fromTag;
};

struct State {
    std::mutex lock;
    std::vector<Dialog> dialogs;
    unsigned short localPort = 40000;
};

// Built on the first call, so it is ready even for code that runs during static initialisation.
State& S() {
    static State state;
    return state;
}

}  // namespace

// The recorder is reset before this lock is taken. The port must go back to the same 40000 that
// State starts with, or a test's result would depend on the one before it.
void Reset() {
    stack_recorder::Reset();
    std::lock_guard<std::mutex> lock(S().lock);
    S().dialogs.clear();
    S().localPort = 40000;
}

void AddDialog(unsigned long hSip, unsigned long hSession, const std::string& callId,
               const std::string& toTag, const std::string& fromTag) {
    std::lock_guard<std::mutex> lock(S().lock);
    S().dialogs.push_back(Dialog{hSip, hSession, callId, toTag, fromTag});
}

void SetLocalRtpPort(unsigned short port) {
    std::lock_guard<std::mutex> lock(S().lock);
    S().localPort = port;
}

}  // namespace calls_fake

using stack_recorder::Make;
using stack_recorder::Note;
using stack_recorder::Text;

// What the calls' tests look at beyond the shared recording: REGISTER as any request, Replaces
// found among the dialogs the test added, and the local RTP port it chose.
extern "C" {

int SipRegister(unsigned long hSip, const _SSipHost* host, const char* uri,
                const _SSipHeaderSet* headers, const _SSipContent* body) {
    return stack_recorder::Request("SipRegister", hSip, 0, host, uri, headers, body);
}
// The call is recorded before the arguments are checked, so a rejected lookup shows up too. Call
// id and both tags must match: a dialog added with to tag "a" and from tag "b" is not found with
// the tags swapped. Of equal dialogs the one added first wins. The outputs are written only on a
// match, and then both pointers must be valid.
int SipFindReplaces(const _SSipReplaces* replaces, unsigned long* hSip, unsigned long* hSession) {
    Note(Make("SipFindReplaces"));
    if (replaces == nullptr || replaces->pCallId == nullptr) return SIP_ERR_ARGUMENT;
    std::lock_guard<std::mutex> lock(calls_fake::S().lock);
    for (const calls_fake::Dialog& d : calls_fake::S().dialogs) {
        if (d.callId == Text(replaces->pCallId->pszId) && d.toTag == Text(replaces->pszToTag) &&
            d.fromTag == Text(replaces->pszFromTag)) {
            *hSip = d.hSip;
            *hSession = d.hSession;
            return 0;
        }
    }
    return SIP_ERR_NOT_FOUND;
}
// Leaves the address empty and reports only the port. The call is not recorded.
int NskEngGetLocalAddress(int, char* address, int addressSize, unsigned short* port, int) {
    if (address != nullptr && addressSize > 0) address[0] = '\0';
    if (port != nullptr) {
        std::lock_guard<std::mutex> lock(calls_fake::S().lock);
        *port = calls_fake::S().localPort;
    }
    return 0;
}

}  // extern "C"
