// The scripted SIP control library: the control, its calls and messages, and the
// script that drives and records them.
#include <array>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "scripted-sip-control/kuv_scripted_sip.h"
#include "sip-control/kuv_sip.h"

namespace kuv_scripted {

namespace {

// Declared early because Script and the control refer to each other. Script's members that need
// the whole class are defined below it.
class CScriptedSip;

// The record of one control, call or message. It stays in the ledger after the control is deleted,
// so a test can still ask for its references and deletions.
struct LedgerEntry {
    bool isCall = true;
    void* object = nullptr;  // none once deleted
    int references = 0;
    int deletions = 0;
};

// Holds all state the controls share: scripted results, log, ledger and violations. The controls
// report to it through TheScript(), and the test reads and steers it through IScript. It has no
// locking, so both sides must use the same thread.
class Script final : public IScript {
public:
    // A zeroed result table would make every operation fail and both Create functions return null,
    // so the defaults are set at once.
    Script() { ResetResults(); }

    // ---- IScript -------------------------------------------------------------
    void Reset() override {
        ResetResults();
        m_log.clear();
        // Controls still alive are forgotten, not deleted. Using or destroying one afterwards is
        // recorded as a violation, because its address is no longer known, so release everything
        // before a reset.
        m_ledger.clear();
        m_byObject.clear();
        m_violations.clear();
        m_nextId = 1;
        m_lastCall = 0;
        m_lastIM = 0;
        m_lateUnregister = false;
        m_lateResult = -1;
        // m_sip is deliberately not touched: a SIP control made before the reset stays reachable
        // through Sip() and still carries notifications.
        m_sipDeleted = false;
    }
    void SetResult(Op op, int value) override { m_results[static_cast<std::size_t>(op)] = value; }
    void ResetResults() override {
        m_results.fill(1);
        m_results[static_cast<std::size_t>(Op::GetErrorNo)] = 0;
    }
    std::vector<std::string> TakeLog() override {
        std::vector<std::string> log;
        // The swap hands over the lines and leaves m_log empty, so each line is returned once.
        log.swap(m_log);
        return log;
    }
    int LiveControls() const override {
        int live = 0;
        for (const auto& [id, entry] : m_ledger) {
            live += entry.object != nullptr ? 1 : 0;
        }
        return live;
    }
    // Deleted controls count too, since their entries stay in the ledger until Reset.
    int MadeControls() const override { return static_cast<int>(m_ledger.size()); }
    int References(int id) const override {
        auto it = m_ledger.find(id);
        return it == m_ledger.end() ? -1 : it->second.references;
    }
    // An unknown id gives 0 here, where References gives -1; use References to tell "never made"
    // from "not deleted".
    int Deletions(int id) const override {
        auto it = m_ledger.find(id);
        return it == m_ledger.end() ? 0 : it->second.deletions;
    }
    bool IsAlive(int id) const override {
        auto it = m_ledger.find(id);
        return it != m_ledger.end() && it->second.object != nullptr;
    }
    // A copy: unlike TakeLog, reading does not empty the list. Only Reset does.
    std::vector<std::string> Violations() const override { return m_violations; }
    int IdOf(const void* control) const override {
        // Release erases the address of a deleted control, so only live ones are found. Should a
        // new control get the same address, it maps to the new id.
        auto it = m_byObject.find(control);
        return it == m_byObject.end() ? 0 : it->second;
    }
    int LastCreatedCall() const override { return m_lastCall; }
    int LastCreatedIM() const override { return m_lastIM; }
    CKuvSip* Sip() const override;
    bool SipDeleted() const override { return m_sipDeleted; }

    int OfferCall(const char* peerUri, const char* peerName) override;
    int MakePeerCall(const char* peerUri, const char* peerName) override;
    int MakePeerIM(const char* peerUri, const char* peerName) override;
    bool NotifyAnswer(int callId, int result) override;
    bool NotifyTransfer(int callId, int result) override;
    bool NotifyCallEnd(int callId, int result) override;
    bool NotifyHold(int callId, int result) override;
    bool NotifyUnhold(int callId, int otherCallId, int kind, int result) override;
    int ReceiveIM(const char* peerUri, const char* peerName, const char* text) override;
    bool NotifyIMSent(int imId, int result) override;
    bool NotifyRegister(int result) override;
    bool NotifyUnregister(int result) override;
    void SetLateUnregisterOnDelete(bool on) override { m_lateUnregister = on; }
    int LateUnregisterResult() const override { return m_lateResult; }

    // ---- for the controls ------------------------------------------------------
    int Result(Op op) const { return m_results[static_cast<std::size_t>(op)]; }
    void Log(const std::string& line) { m_log.push_back(line); }
    void Violation(const std::string& what) { m_violations.push_back(what); }

    // The name used in log lines: "c3" for a live call with id 3, "m4" for a message with id 4,
    // "none" for null and "unknown" for any other address. Ask before the address is erased, or
    // the answer is "unknown".
    std::string NameOf(const void* control) const {
        const int id = IdOf(control);
        if (id == 0) {
            return control == nullptr ? "none" : "unknown";
        }
        return (m_ledger.at(id).isCall ? "c" : "m") + std::to_string(id);
    }

    // Calls and messages draw from one row of ids, so a call made first is c1 and a message made
    // next is m2. The entry starts with one reference, the one that making a control gives.
    int Register(void* object, bool isCall) {
        const int id = m_nextId++;
        m_ledger[id] = LedgerEntry{isCall, object, 1, 0};
        // Keyed by the address of the whole object, but looked up with CKuvCall and CKuvIM
        // pointers as well. That works while the base part lies at the start of the object; a
        // further base class placed before it would break every lookup.
        m_byObject[object] = id;
        return id;
    }

    // The id must be in the ledger, as at() throws otherwise. Callers have either just registered
    // the control or found it through CallOf or IMOf.
    void AddReference(int id) { ++m_ledger.at(id).references; }

    // Releases one reference; the last one deletes the control. False when the
    // control was not alive.
    bool Release(const void* control, bool isCall);

    // The script follows the SIP control made last, and does not own it.
    void SipMade(CScriptedSip* sip) {
        m_sip = sip;
        m_sipDeleted = false;
    }
    void SipGone() {
        m_sip = nullptr;
        m_sipDeleted = true;
    }
    bool LateUnregisterWanted() const { return m_lateUnregister; }
    void SetLateResult(int result) { m_lateResult = result; }
    // Set by CreateKuvCall alone, so calls made for a peer do not change what LastCreatedCall
    // returns.
    void SetLastCall(int id) { m_lastCall = id; }
    void SetLastIM(int id) { m_lastIM = id; }

    CKuvCall* CallOf(int id) const override;
    CKuvIM* IMOf(int id) const override;

private:
    // Indexed by Op and sized by Op::Count, so a new operation needs its enumerator before Count
    // and then has its slot and default.
    std::array<int, static_cast<std::size_t>(Op::Count)> m_results{};
    std::vector<std::string> m_log;
    std::map<int, LedgerEntry> m_ledger;
    std::map<const void*, int> m_byObject;
    std::vector<std::string> m_violations;
    int m_nextId = 1;
    int m_lastCall = 0;
    int m_lastIM = 0;
    bool m_lateUnregister = false;
    int m_lateResult = -1;
    bool m_sipDeleted = false;
    CScriptedSip* m_sip = nullptr;
};

// The one script of the library, built at first use and shared by the exported functions and all
// controls.
Script& TheScript() {
    static Script script;
    return script;
}

// Building a std::string from a null pointer is undefined, so a null argument is logged as
// "(null)" instead.
std::string Text(const char* text) {
    return text != nullptr ? text : "(null)";
}

// Copies the closing zero too: "abc" writes 4 bytes. No length is passed in, so the caller's
// buffer must be large enough. A null buffer is left alone.
void CopyOut(char* buffer, const std::string& text) {
    if (buffer != nullptr) {
        std::memcpy(buffer, text.c_str(), text.size() + 1);
    }
}

// ---- the controls ----------------------------------------------------------------

class CScriptedCall final : public CKuvCall {
public:
    CScriptedCall(CKuvSip* owner, std::string peerUri, std::string peerName)
        : CKuvCall(owner), m_peerUri(std::move(peerUri)), m_peerName(std::move(peerName)) {}
    ~CScriptedCall() override = default;

    int Call(const char* fromSipUri, const char* fromName, const char* toSipUri, const char* toName,
             int sendType) override {
        // The called side becomes the peer, so GetSipUri and GetName answer with it from now on,
        // whatever result is scripted.
        m_peerUri = Text(toSipUri);
        m_peerName = Text(toName);
        return Run(Op::Call, "Call(" + Text(fromSipUri) + "," + Text(fromName) + "," +
                                 Text(toSipUri) + "," + Text(toName) + "," +
                                 std::to_string(sendType) + ")");
    }
    int CallAnswer(int answerType, int sendType) override {
        return Run(Op::CallAnswer, "CallAnswer(" + std::to_string(answerType) + "," +
                                       std::to_string(sendType) + ")");
    }
    int CallCancel() override { return Run(Op::CallCancel, "CallCancel"); }
    int SendDTMF(int keyno) override {
        return Run(Op::SendDTMF, "SendDTMF(" + std::to_string(keyno) + ")");
    }
    int CallEnd() override { return Run(Op::CallEnd, "CallEnd"); }
    int Hold() override { return Run(Op::Hold, "Hold"); }
    int Unhold() override { return Run(Op::Unhold, "Unhold"); }
    int Transfer(CKuvCall* other) override {
        // The other call appears by its ledger name, so a transfer of call 1 to call 2 is logged
        // as "c1.Transfer(c2)".
        return Run(Op::Transfer, "Transfer(" + TheScript().NameOf(other) + ")");
    }
    int GetSipUri(char* buffer) override {
        // The getters check the call but are not logged and take no scripted result.
        Check("GetSipUri");
        CopyOut(buffer, m_peerUri);
        return 1;
    }
    int GetName(char* buffer) override {
        Check("GetName");
        CopyOut(buffer, m_peerName);
        return 1;
    }

protected:
    bool Equals(CKuvCall* other) override { return other == this; }

private:
    using Op = kuv_scripted::Op;

    // Records the misuse and lets the operation go on, so the test finds it in Violations() rather
    // than in a changed result.
    void Check(const std::string& what) {
        if (TheScript().IdOf(this) == 0) {
            TheScript().Violation("call used after release: " + what);
        }
    }
    // The common path of the call's operations: check, log, then answer. The result is read at
    // this moment, so SetResult affects the next operation on calls that already exist. Nothing is
    // notified from here; the test does that with the Notify functions.
    int Run(Op op, const std::string& line) {
        Check(line);
        TheScript().Log(TheScript().NameOf(this) + "." + line);
        return TheScript().Result(op);
    }

    std::string m_peerUri;
    std::string m_peerName;
};

class CScriptedIM final : public CKuvIM {
public:
    CScriptedIM(CKuvSip* owner, std::string peerUri, std::string peerName)
        : CKuvIM(owner), m_peerUri(std::move(peerUri)), m_peerName(std::move(peerName)) {}
    ~CScriptedIM() override = default;

    int SendIM(const char* fromSipUri, const char* fromName, const char* toSipUri,
               const char* toName, const char* messageText) override {
        if (TheScript().IdOf(this) == 0) {
            TheScript().Violation("message used after release: SendIM");
        }
        m_peerUri = Text(toSipUri);
        m_peerName = Text(toName);
        TheScript().Log(TheScript().NameOf(this) + ".SendIM(" + Text(fromSipUri) + "," +
                        Text(fromName) + "," + Text(toSipUri) + "," + Text(toName) + "," +
                        Text(messageText) + ")");
        // The result of handing the message over only; the outcome of sending is reported
        // separately by NotifyIMSent.
        return TheScript().Result(kuv_scripted::Op::SendIM);
    }
    int GetSipUri(char* buffer) override {
        CopyOut(buffer, m_peerUri);
        return 1;
    }
    int GetName(char* buffer) override {
        CopyOut(buffer, m_peerName);
        return 1;
    }

protected:
    bool Equals(CKuvIM* other) override { return other == this; }

private:
    std::string m_peerUri;
    std::string m_peerName;
};

// The SIP control given to the code under test. Its operations log and return scripted results,
// while notifications go through the forwarders inherited from CKuvSip. Calls and messages it
// makes are registered with the script, which counts their references and deletes them.
class CScriptedSip final : public CKuvSip {
public:
    CScriptedSip() { TheScript().SipMade(this); }
    ~CScriptedSip() override {
        TheScript().Log("~CKuvSip");
        // The late report has to come from this destructor's body, while the CKuvSip part still
        // exists, and before SipGone, so that Sip() still names the control while the receiver is
        // being told.
        if (TheScript().LateUnregisterWanted()) {
            TheScript().SetLateResult(UnregisterNotify(1));
        }
        TheScript().SipGone();
    }

    CKuvCall* CreateKuvCall(int callType) override {
        Script& script = TheScript();
        // Only 0 refuses; any other result makes a call. The last id is then cleared too, so a
        // test does not take an earlier call for this one.
        if (script.Result(Op::CreateKuvCall) == 0) {
            script.Log("CreateKuvCall(" + std::to_string(callType) + ")->none");
            script.SetLastCall(0);
            return nullptr;
        }
        auto* call = new CScriptedCall(this, "", "");
        const int id = script.Register(call, true);
        script.SetLastCall(id);
        script.Log("CreateKuvCall(" + std::to_string(callType) + ")->c" + std::to_string(id));
        return call;
    }
    CKuvIM* CreateKuvIM() override {
        Script& script = TheScript();
        if (script.Result(Op::CreateKuvIM) == 0) {
            script.Log("CreateKuvIM->none");
            script.SetLastIM(0);
            return nullptr;
        }
        auto* im = new CScriptedIM(this, "", "");
        const int id = script.Register(im, false);
        script.SetLastIM(id);
        script.Log("CreateKuvIM->m" + std::to_string(id));
        return im;
    }
    void DestroyKuvCall(CKuvCall* call) override {
        // Logged before the release, while the name can still be found. Giving back the last
        // reference of call 1 logs "DestroyKuvCall(c1)" and then "c1.deleted".
        TheScript().Log("DestroyKuvCall(" + TheScript().NameOf(call) + ")");
        TheScript().Release(call, true);
    }
    void DestroyKuvIM(CKuvIM* im) override {
        TheScript().Log("DestroyKuvIM(" + TheScript().NameOf(im) + ")");
        TheScript().Release(im, false);
    }
    int InitSipControl(CKuvSipEvent* pSipEvent) override {
        // The base class receives the event receiver even when the scripted result is a failure.
        CKuvSip::InitSipControl(pSipEvent);
        TheScript().Log("InitSipControl");
        return TheScript().Result(Op::InitSipControl);
    }
    int EndSipControl() override {
        TheScript().Log("EndSipControl");
        return TheScript().Result(Op::EndSipControl);
    }
    int RegisterUser(const char* id, const char* password, const char* sipUri,
                     const char* name) override {
        // Only logs and answers. The outcome of the registration reaches the receiver when the
        // test calls NotifyRegister.
        TheScript().Log("RegisterUser(" + Text(id) + "," + Text(password) + "," + Text(sipUri) +
                        "," + Text(name) + ")");
        return TheScript().Result(Op::RegisterUser);
    }
    int DeleteUser() override {
        TheScript().Log("DeleteUser");
        return TheScript().Result(Op::DeleteUser);
    }
    unsigned int GetErrorNo() override {
        // Not logged. The scripted int is converted to unsigned, so -1 arrives as 4294967295 with
        // a 32-bit int.
        return static_cast<unsigned int>(TheScript().Result(Op::GetErrorNo));
    }

    // Makes a call with its peer already filled in. It has the making's single reference, and
    // neither the log nor LastCreatedCall shows it.
    CKuvCall* MakePeerCall(const char* peerUri, const char* peerName, int* id) {
        auto* call = new CScriptedCall(this, Text(peerUri), Text(peerName));
        *id = TheScript().Register(call, true);
        return call;
    }
    CKuvIM* MakePeerIM(const char* peerUri, const char* peerName, int* id) {
        auto* im = new CScriptedIM(this, Text(peerUri), Text(peerName));
        *id = TheScript().Register(im, false);
        return im;
    }

private:
    using Op = kuv_scripted::Op;
};

bool Script::Release(const void* control, bool isCall) {
    auto found = m_byObject.find(control);
    // Covers null, a control already deleted and one forgotten by Reset. The pointer is only
    // looked up, not followed.
    if (found == m_byObject.end()) {
        Violation(std::string("release of a control that does not exist (") +
                  (isCall ? "call" : "message") + ")");
        return false;
    }
    LedgerEntry& entry = m_ledger.at(found->second);
    if (entry.isCall != isCall) {
        Violation("release through the wrong family: " + NameOf(control));
    }
    // After a posted offer a call holds 2 references: the first release leaves 1 and returns here,
    // the second reaches 0 and goes on to delete.
    if (--entry.references > 0) {
        return true;
    }
    // The name must be taken before the address is erased below. The ledger is brought up to date
    // before the object is destroyed, so it is not listed as alive while its destructor runs. The
    // entry itself stays valid, as only m_byObject loses an element.
    Log(NameOf(control) + ".deleted");
    void* object = entry.object;
    entry.object = nullptr;
    ++entry.deletions;
    m_byObject.erase(found);
    if (isCall) {
        delete static_cast<CScriptedCall*>(object);
    } else {
        delete static_cast<CScriptedIM*>(object);
    }
    return true;
}

// Defined here because turning a CScriptedSip pointer into a CKuvSip pointer needs the complete
// class.
CKuvSip* Script::Sip() const {
    return m_sip;
}

CKuvCall* Script::CallOf(int id) const {
    auto it = m_ledger.find(id);
    if (it == m_ledger.end() || it->second.object == nullptr || !it->second.isCall) {
        return nullptr;
    }
    // A void pointer must go back to the exact type it was stored as; the step to CKuvCall then
    // follows as a normal conversion.
    return static_cast<CScriptedCall*>(it->second.object);
}

CKuvIM* Script::IMOf(int id) const {
    auto it = m_ledger.find(id);
    if (it == m_ledger.end() || it->second.object == nullptr || it->second.isCall) {
        return nullptr;
    }
    return static_cast<CScriptedIM*>(it->second.object);
}

// ---- notifications -------------------------------------------------------------------

int Script::OfferCall(const char* peerUri, const char* peerName) {
    if (m_sip == nullptr) {
        return 0;
    }
    int id = 0;
    CKuvCall* call = m_sip->MakePeerCall(peerUri, peerName, &id);
    // Counted before the forwarder runs, so a receiver that releases the call during the
    // notification finds its reference there. When posted, the call has 2 references: one for
    // making, one for the notification.
    AddReference(id);
    if (m_sip->CallNotify(call) == 0) {
        // Not posted, so nobody will give back either reference. The first release takes 2 to 1,
        // the second deletes the call, which shows in the log.
        Release(call, true);
        Release(call, true);
        return 0;
    }
    return id;
}

int Script::MakePeerCall(const char* peerUri, const char* peerName) {
    if (m_sip == nullptr) {
        return 0;
    }
    int id = 0;
    // No notification, hence the making's reference alone: a single DestroyKuvCall deletes this
    // call.
    m_sip->MakePeerCall(peerUri, peerName, &id);
    return id;
}

int Script::MakePeerIM(const char* peerUri, const char* peerName) {
    if (m_sip == nullptr) {
        return 0;
    }
    int id = 0;
    m_sip->MakePeerIM(peerUri, peerName, &id);
    return id;
}

// Defines a notification that carries one call and a result. An id that is not a live call, or a
// missing SIP control, is a violation and adds no reference. Otherwise one reference is added for
// the receiver and taken back when the forwarder returns 0. The # puts the function's name into
// the violation text.
#define KUV_SCRIPTED_CALL_NOTIFY(Function, Forwarder)              \
    bool Script::Function(int callId, int result) {                \
        CKuvCall* call = CallOf(callId);                           \
        if (m_sip == nullptr || call == nullptr) {                 \
            Violation(#Function " of a call that does not exist"); \
            return false;                                          \
        }                                                          \
        AddReference(callId);                                      \
        if (m_sip->Forwarder(call, result) == 0) {                 \
            Release(call, true);                                   \
            return false;                                          \
        }                                                          \
        return true;                                               \
    }

KUV_SCRIPTED_CALL_NOTIFY(NotifyAnswer, AnswerNotify)
KUV_SCRIPTED_CALL_NOTIFY(NotifyTransfer, TransferNotify)
KUV_SCRIPTED_CALL_NOTIFY(NotifyCallEnd, CallEndNotify)
KUV_SCRIPTED_CALL_NOTIFY(NotifyHold, HoldNotify)
#undef KUV_SCRIPTED_CALL_NOTIFY

bool Script::NotifyUnhold(int callId, int otherCallId, int kind, int result) {
    CKuvCall* call = CallOf(callId);
    // An id of 0 means there is no other call. Any other id must be that of a live call, or the
    // check below refuses the notification before a reference is added.
    CKuvCall* other = otherCallId != 0 ? CallOf(otherCallId) : nullptr;
    if (m_sip == nullptr || call == nullptr || (otherCallId != 0 && other == nullptr)) {
        Violation("NotifyUnhold of a call that does not exist");
        return false;
    }
    AddReference(callId);
    if (m_sip->UnholdNotify(call, other, kind, result) == 0) {
        Release(call, true);
        return false;
    }
    return true;
}

int Script::ReceiveIM(const char* peerUri, const char* peerName, const char* text) {
    if (m_sip == nullptr) {
        return 0;
    }
    int id = 0;
    CKuvIM* im = m_sip->MakePeerIM(peerUri, peerName, &id);
    // The same count as for an offered call: 2 references when posted, and both are taken back
    // when not, which deletes the message.
    AddReference(id);
    if (m_sip->IMReceiveNotify(im, text) == 0) {
        Release(im, false);
        Release(im, false);
        return 0;
    }
    return id;
}

bool Script::NotifyIMSent(int imId, int result) {
    CKuvIM* im = IMOf(imId);
    if (m_sip == nullptr || im == nullptr) {
        Violation("NotifyIMSent of a message that does not exist");
        return false;
    }
    // The added reference is the receiver's to give back with DestroyKuvIM; the sender's own
    // remains apart from it.
    AddReference(imId);
    if (m_sip->IMSendNotify(im, result) == 0) {
        Release(im, false);
        return false;
    }
    return true;
}

// Names no call or message, so there is no reference to count. Without a SIP control it returns
// false and records no violation.
bool Script::NotifyRegister(int result) {
    return m_sip != nullptr && m_sip->RegisterNotify(result) != 0;
}

bool Script::NotifyUnregister(int result) {
    return m_sip != nullptr && m_sip->UnregisterNotify(result) != 0;
}

}  // namespace
}  // namespace kuv_scripted

// C linkage keeps the exported name plain, so it can be looked up by name after loading. Nothing
// in the library deletes the control; that is left to whoever receives it.
extern "C" __attribute__((visibility("default"))) CKuvSip* NewCKuvSip() {
    return new kuv_scripted::CScriptedSip();
}

// The function's name must stay equal to kScriptExport, which tests use to find it. The script is
// a static object, and its protected destructor in IScript keeps callers from deleting it.
extern "C" __attribute__((visibility("default"))) kuv_scripted::IScript* KuvScriptedSipScript() {
    return &kuv_scripted::TheScript();
}
