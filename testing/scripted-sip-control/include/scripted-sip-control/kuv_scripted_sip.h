// A scripted SIP control library for tests of the code that drives a CKuvSip.
//
// The plug-in (libKuvScriptedSip.so, loaded through CKuvSipFactory as
// "KuvScriptedSip.dll") exports NewCKuvSip and KuvScriptedSipScript. The script gives
// the result of every operation, logs every call made on the control and its calls
// and messages, keeps a ledger of references per control, and emits notifications
// through the control's real forwarders. References follow the control library's
// rules: making a control gives one; every notification that names a control adds
// one (an unhold notification only for its first call); each Destroy releases one
// and the last deletes the control. A notification that is not posted takes its
// reference back, so that what stays alive is the receiver's doing.
//
// Controls are numbered in the order they are made (1, 2, ...). The log names calls
// "c<n>" and messages "m<n>". Everything runs on the test's thread.
#pragma once

#include <string>
#include <vector>

class CKuvSip;
class CKuvCall;
class CKuvIM;

namespace kuv_scripted {

enum class Op {
    InitSipControl,
    EndSipControl,
    RegisterUser,
    DeleteUser,
    GetErrorNo,
    CreateKuvCall,  // 0: no call is made
    CreateKuvIM,    // 0: no message is made
    Call,
    CallAnswer,
    CallCancel,
    SendDTMF,
    CallEnd,
    Hold,
    Unhold,
    Transfer,
    SendIM,
    Count
};

class IScript {
public:
    // Forgets results, log and ledger (controls still alive are left alone).
    virtual void Reset() = 0;

    // The result the operation returns from now on (1 for each at first, 0 for
    // GetErrorNo).
    virtual void SetResult(Op op, int value) = 0;
    virtual void ResetResults() = 0;

    // The calls made on the control and its controls since the last TakeLog.
    virtual std::vector<std::string> TakeLog() = 0;

    // Ledger.
    virtual int LiveControls() const = 0;
    virtual int MadeControls() const = 0;
    // References still held; 0 once deleted; -1 for an unknown id.
    virtual int References(int id) const = 0;
    virtual int Deletions(int id) const = 0;
    virtual bool IsAlive(int id) const = 0;
    // Releases of a control that no longer existed, and operations on one.
    virtual std::vector<std::string> Violations() const = 0;
    // The id of a live control, 0 when it is none of the library's live controls.
    virtual int IdOf(const void* control) const = 0;
    // The id of the last control that CreateKuvCall / CreateKuvIM made (0: none).
    virtual int LastCreatedCall() const = 0;
    virtual int LastCreatedIM() const = 0;
    // The live control of an id, none otherwise.
    virtual CKuvCall* CallOf(int id) const = 0;
    virtual CKuvIM* IMOf(int id) const = 0;

    // The control made by NewCKuvSip, none before and after its life.
    virtual CKuvSip* Sip() const = 0;
    virtual bool SipDeleted() const = 0;

    // Notifications, each through the forwarder of the control; true when posted.
    // A call offered by a peer: made by the library (the making's reference) and
    // notified; returns its id (0 when not posted).
    virtual int OfferCall(const char* peerUri, const char* peerName) = 0;
    // A call the library makes for a peer without notifying it (the call that
    // replaces a held one after a transfer); returns its id.
    virtual int MakePeerCall(const char* peerUri, const char* peerName) = 0;
    // A message the library makes without notifying it; returns its id.
    virtual int MakePeerIM(const char* peerUri, const char* peerName) = 0;
    virtual bool NotifyAnswer(int callId, int result) = 0;
    virtual bool NotifyTransfer(int callId, int result) = 0;
    virtual bool NotifyCallEnd(int callId, int result) = 0;
    virtual bool NotifyHold(int callId, int result) = 0;
    virtual bool NotifyUnhold(int callId, int otherCallId, int kind, int result) = 0;
    // A message received from a peer: made and notified; returns its id.
    virtual int ReceiveIM(const char* peerUri, const char* peerName, const char* text) = 0;
    virtual bool NotifyIMSent(int imId, int result) = 0;
    virtual bool NotifyRegister(int result) = 0;
    virtual bool NotifyUnregister(int result) = 0;

    // When set, the control reports an unregistration result (1) from its
    // destructor, as a late answer reaching the poster during shut-down would.
    virtual void SetLateUnregisterOnDelete(bool on) = 0;
    // What that late report returned: 1 posted, 0 not posted, -1 not made.
    virtual int LateUnregisterResult() const = 0;

protected:
    ~IScript() = default;
};

// The name under which the plug-in exports the script.
inline constexpr const char* kScriptExport = "KuvScriptedSipScript";
using ScriptFunction = IScript* (*)();

}  // namespace kuv_scripted
