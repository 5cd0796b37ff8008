// The fake control library: reference-counted controls with a ledger.
#include "fake-sip-control/kuv_fake_sip.h"

#include <map>
#include <vector>

#include "sip-control/kuv_sip_factory.h"

namespace {

// Kept with each control because the ledger holds bare void pointers: it says which type to delete
// through, and lets a release through the wrong Destroy operation be told apart.
enum class Family { Call, IM, Presence };

class FakeCall : public CKuvCall {
public:
    explicit FakeCall(CKuvSip* owner) : CKuvCall(owner) {}
    // Answers as a live call would, so that callers see a working control.
    int CallAnswer(int answerType, int) override { return answerType >= 1 && answerType <= 3; }
};

class FakeIM : public CKuvIM {
public:
    explicit FakeIM(CKuvSip* owner) : CKuvIM(owner) {}
    int SendIM(const char*, const char*, const char*, const char*, const char*) override {
        return 1;
    }
};

class FakePresence : public CKuvPresence {
public:
    explicit FakePresence(CKuvSip* owner) : CKuvPresence(owner) {}
};

class FakeSip : public CKuvFakeSip {
public:
    ~FakeSip() override {
        // Whatever a test left alive goes with the control object.
        for (auto& [control, entry] : entries_) {
            // Lines of deleted controls stay in entries_, so without this test their objects would
            // be deleted twice. Delete changes a line in place and adds or erases none, which
            // keeps this loop's iteration valid.
            if (!entry.line.deleted) {
                Delete(control, entry.family);
            }
        }
    }

    CKuvCall* CreateKuvCall(int) override { return Made(new FakeCall(this), Family::Call); }
    CKuvIM* CreateKuvIM() override { return Made(new FakeIM(this), Family::IM); }
    CKuvPresence* CreateKuvPresence() override {
        return Made(new FakePresence(this), Family::Presence);
    }
    void DestroyKuvCall(CKuvCall* call) override { Release(call, Family::Call); }
    void DestroyKuvIM(CKuvIM* im) override { Release(im, Family::IM); }
    void DestroyKuvPresence(CKuvPresence* presence) override {
        Release(presence, Family::Presence);
    }
    int EndSipControl() override { return 1; }

    // An unknown or deleted control is passed over here without being counted in badReleases_.
    void AddReference(const void* control) override {
        auto it = entries_.find(control);
        if (it != entries_.end() && !it->second.line.deleted) {
            ++it->second.line.made;
        }
    }

    KuvFakeLedgerLine Ledger(const void* control) const override {
        auto it = entries_.find(control);
        return it == entries_.end() ? KuvFakeLedgerLine{} : it->second.line;
    }

    int BadReleases() const override { return badReleases_; }

    int LiveControls() const override {
        int live = 0;
        for (const auto& [control, entry] : entries_) {
            // A deleted control keeps its line, so the map's size would count too many.
            live += entry.line.deleted ? 0 : 1;
        }
        return live;
    }

private:
    struct Entry {
        Family family;
        KuvFakeLedgerLine line;
    };

    template <class Control>
    Control* Made(Control* control, Family family) {
        // A new control may reuse the address of a deleted one: it starts a new line.
        Entry& entry = entries_[control];
        entry.family = family;
        // Making the control is its first reference, so one matching Destroy deletes it unless
        // AddReference came in between.
        entry.line = KuvFakeLedgerLine{true, 1, 0, false};
        return control;
    }

    // For a call made and referenced once more, made is 2: the first release leaves Live() at 1,
    // the second brings it to 0 and deletes the call, and a third raises badReleases_. Null has no
    // line, so it counts as bad too.
    void Release(const void* control, Family family) {
        auto it = entries_.find(control);
        if (it == entries_.end() || it->second.line.deleted || it->second.family != family) {
            ++badReleases_;
            return;
        }
        KuvFakeLedgerLine& line = it->second.line;
        ++line.released;
        if (line.Live() == 0) {
            Delete(control, family);
        }
    }

    void Delete(const void* control, Family family) {
        // Marked first, so the line already reads as deleted while the destructor runs. The casts
        // below need the pointer stored by Made to equal the base class pointer.
        entries_[control].line.deleted = true;
        switch (family) {
            case Family::Call:
                delete static_cast<const CKuvCall*>(control);
                break;
            case Family::IM:
                delete static_cast<const CKuvIM*>(control);
                break;
            case Family::Presence:
                delete static_cast<const CKuvPresence*>(control);
                break;
        }
    }

    std::map<const void*, Entry> entries_;
    int badReleases_ = 0;
};

}  // namespace

// C linkage keeps the name unmangled for lookup at run time; the caller owns the object.
extern "C" CKuvSip* NewCKuvSip() {
    return new FakeSip;
}
