// Notification records over the fake control library's reference ledger.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>

#include "fake_sip_fixture.h"
#include "sip-control/kuv_sip_notify.h"

namespace {

// Checks records directly, without a poster or a queue. A table describes each record type that
// carries a control as a set of functions over void*, so four parameterised tests run the same
// ownership rules on all of them: one DeleteControl gives one release, a moved control is the
// caller's, and a destructor releases nothing. Separate tests cover register records, the second
// call of an unhold, the text copy and typed access. The window handle is just a value to compare
// and is never used as a window.
HWND const kWindow = reinterpret_cast<HWND>(0x1234);
const UINT kId = 1000;

// One family of records carrying a control: how to make the control, the
// record for it (with result 4 where it has one), and how to release the
// control through its owner.
struct Family {
    const char* name;
    int code;
    std::function<void*(CKuvSip*)> makeControl;
    std::function<KUV_SipNotify*(void*)> makeRecord;
    std::function<int(KUV_SipNotify*)> result;  // -1: the record has none
    std::function<void(CKuvSip*, void*)> release;
};

// Lets a failing parameterised test show the family's name instead of the bytes of the struct.
void PrintTo(const Family& f, std::ostream* os) {
    *os << f.name;
}

// Each maker turns its own pointer type into void*, and the matching As and Release helpers cast
// back to that same type. Mixing them, such as a call with ReleaseIM, would compile but misuse the
// pointer.
auto MakeCall = [](CKuvSip* s) -> void* { return s->CreateKuvCall(1); };
auto MakeIM = [](CKuvSip* s) -> void* { return s->CreateKuvIM(); };
auto MakePresence = [](CKuvSip* s) -> void* { return s->CreateKuvPresence(); };
auto ReleaseCall = [](CKuvSip* s, void* c) { s->DestroyKuvCall(static_cast<CKuvCall*>(c)); };
auto ReleaseIM = [](CKuvSip* s, void* c) { s->DestroyKuvIM(static_cast<CKuvIM*>(c)); };
auto ReleasePresence = [](CKuvSip* s, void* c) {
    s->DestroyKuvPresence(static_cast<CKuvPresence*>(c));
};
CKuvCall* AsCall(void* c) {
    return static_cast<CKuvCall*>(c);
}
CKuvIM* AsIM(void* c) {
    return static_cast<CKuvIM*>(c);
}
CKuvPresence* AsPresence(void* c) {
    return static_cast<CKuvPresence*>(c);
}

// The cast is unchecked, so Record must be the type that the same row's makeRecord creates.
template <class Record>
int ResultOf(KUV_SipNotify* r) {
    return static_cast<Record*>(r)->result;
}

// A new record type that carries a control needs one row here to go through all the family tests.
// Result 4 differs from the -1 that marks a record without one.
const Family kFamilies[] = {
    {"Call", KUV_CALLNOTIFY, MakeCall,
     [](void* c) -> KUV_SipNotify* { return new KUV_CallMsg(kWindow, kId, AsCall(c)); },
     [](KUV_SipNotify*) { return -1; }, ReleaseCall},
    {"Answer", KUV_ANSWERNOTIFY, MakeCall,
     [](void* c) -> KUV_SipNotify* { return new KUV_AnserMsg(kWindow, kId, AsCall(c), 4); },
     ResultOf<KUV_AnserMsg>, ReleaseCall},
    {"Transfer", KUV_TRANSFERNOTIFY, MakeCall,
     [](void* c) -> KUV_SipNotify* { return new KUV_TransferMsg(kWindow, kId, AsCall(c), 4); },
     ResultOf<KUV_TransferMsg>, ReleaseCall},
    {"CallEnd", KUV_CALLENDNOTIFY, MakeCall,
     [](void* c) -> KUV_SipNotify* { return new KUV_CallEndMsg(kWindow, kId, AsCall(c), 4); },
     ResultOf<KUV_CallEndMsg>, ReleaseCall},
    {"Hold", KUV_HOLDNOTIFY, MakeCall,
     [](void* c) -> KUV_SipNotify* { return new KUV_HoldMsg(kWindow, kId, AsCall(c), 4); },
     ResultOf<KUV_HoldMsg>, ReleaseCall},
    {"Unhold", KUV_UNHOLDNOTIFY, MakeCall,
     [](void* c) -> KUV_SipNotify* {
         // The other call is null because the family tests follow a single control; a separate
         // test covers both calls.
         return new KUV_UnholdMsg(kWindow, kId, AsCall(c), nullptr, KUV_UNHOLD_RESUMED, 4);
     },
     ResultOf<KUV_UnholdMsg>, ReleaseCall},
    {"IMReceive", KUV_IMRECEIVENOTIFY, MakeIM,
     [](void* c) -> KUV_SipNotify* { return new KUV_IMReceiveMsg(kWindow, kId, AsIM(c), "hi"); },
     [](KUV_SipNotify*) { return -1; }, ReleaseIM},
    {"IMSend", KUV_IMSENDNOTIFY, MakeIM,
     [](void* c) -> KUV_SipNotify* { return new KUV_IMSendMsg(kWindow, kId, AsIM(c), 4); },
     ResultOf<KUV_IMSendMsg>, ReleaseIM},
    {"AddPresence", KUV_PRESENCEADDNOTIFY, MakePresence,
     [](void* c) -> KUV_SipNotify* {
         return new KUV_AddPresenceMsg(kWindow, kId, AsPresence(c), 4);
     },
     ResultOf<KUV_AddPresenceMsg>, ReleasePresence},
    {"DeletePresence", KUV_PRESENCEDELETENOTIFY, MakePresence,
     [](void* c) -> KUV_SipNotify* {
         return new KUV_DeletePresenceMsg(kWindow, kId, AsPresence(c), 4);
     },
     ResultOf<KUV_DeletePresenceMsg>, ReleasePresence},
    {"SetPresence", KUV_PRESENCESETNOTIFY, MakePresence,
     [](void* c) -> KUV_SipNotify* {
         return new KUV_SetPresenceMsg(kWindow, kId, AsPresence(c), 4);
     },
     ResultOf<KUV_SetPresenceMsg>, ReleasePresence},
    {"ChangePresence", KUV_PRESENCECHANGENOTIFY, MakePresence,
     [](void* c) -> KUV_SipNotify* {
         return new KUV_ChangePresenceMsg(kWindow, kId, AsPresence(c), 4);
     },
     ResultOf<KUV_ChangePresenceMsg>, ReleasePresence},
};

class RecordFamilyTest : public FakeSipTest, public testing::WithParamInterface<Family> {
protected:
    // A control as a notification brings it: the making's reference and the
    // notification's.
    void* NotifiedControl() {
        // Creation gives the first reference and AddReference the second, so a test must see two
        // releases before the control is deleted.
        void* control = GetParam().makeControl(sip);
        EXPECT_NE(control, nullptr);
        sip->AddReference(control);
        return control;
    }
};

TEST_P(RecordFamilyTest, CarriesHeaderOwnerControlAndResult) {
    void* control = NotifiedControl();
    std::unique_ptr<KUV_SipNotify> record(GetParam().makeRecord(control));
    EXPECT_EQ(record->hdr.hwndFrom, kWindow);
    EXPECT_EQ(record->hdr.idFrom, kId);
    EXPECT_EQ(record->Code(), GetParam().code);
    EXPECT_EQ(record->pOwner, sip);
    EXPECT_EQ(record->pControl, control);
    int result = GetParam().result(record.get());
    // The call and IM receive records report -1 and skip this check.
    if (result != -1) {
        EXPECT_EQ(result, 4);
    }
    // Both ways back must reach the record itself: one starts from the header's address, the other
    // from the value posted as the message parameter.
    EXPECT_EQ(KUV_SipNotify::FromHeader(&record->hdr), record.get());
    EXPECT_EQ(KUV_SipNotify::FromNotifyParam(record->NotifyParam()), record.get());
    record->DeleteControl();
    // DeleteControl returned the notification's reference, so this second release is the last one.
    // The ledger can still be asked about the address afterwards.
    GetParam().release(sip, control);
    EXPECT_TRUE(sip->Ledger(control).deleted);
}

TEST_P(RecordFamilyTest, DeleteControlReleasesOnceOnly) {
    void* control = NotifiedControl();
    KUV_SipNotify* record = GetParam().makeRecord(control);
    record->DeleteControl();
    EXPECT_EQ(sip->Ledger(control).released, 1);
    EXPECT_EQ(record->pControl, nullptr);
    // pControl is already null here, so this call and the delete must leave the count at 1. A
    // second release would take the making's reference and delete the control too early.
    record->DeleteControl();
    delete record;
    EXPECT_EQ(sip->Ledger(control).released, 1);
    EXPECT_FALSE(sip->Ledger(control).deleted);
    GetParam().release(sip, control);  // the making's reference
    EXPECT_TRUE(sip->Ledger(control).deleted);
}

TEST_P(RecordFamilyTest, MovedControlIsNoLongerReleasedByTheRecord) {
    void* control = NotifiedControl();
    KUV_SipNotify* record = GetParam().makeRecord(control);
    EXPECT_EQ(record->MoveControl(), control);
    // After the move the record has nothing to release, so both references are still live and the
    // test returns them itself.
    record->DeleteControl();
    delete record;
    EXPECT_EQ(sip->Ledger(control).released, 0);
    EXPECT_EQ(sip->Ledger(control).Live(), 2);
    GetParam().release(sip, control);  // the reference moved to this test
    GetParam().release(sip, control);
    EXPECT_TRUE(sip->Ledger(control).deleted);
}

TEST_P(RecordFamilyTest, DestructorNeverReleases) {
    void* control = NotifiedControl();
    // Deleted without DeleteControl, the record leaves both references in place, hence the two
    // releases below.
    delete GetParam().makeRecord(control);
    EXPECT_EQ(sip->Ledger(control).released, 0);
    GetParam().release(sip, control);
    GetParam().release(sip, control);
}

// The names become part of the test names, so they must be unique and free of spaces and
// punctuation.
INSTANTIATE_TEST_SUITE_P(Families, RecordFamilyTest, testing::ValuesIn(kFamilies),
                         [](const auto& info) { return std::string(info.param.name); });

using RecordTest = FakeSipTest;

TEST_F(RecordTest, RegisterRecordsCarryNoControl) {
    // The two results differ, 5 and 1, so a mixed-up record would show.
    KUV_SipNotify* records[] = {new KUV_RegisterMsg(kWindow, kId, 5),
                                new KUV_UnregisterMsg(kWindow, kId, 1)};
    EXPECT_EQ(records[0]->Code(), KUV_REGISTERNOTIFY);
    EXPECT_EQ(static_cast<KUV_RegisterMsg*>(records[0])->result, 5);
    EXPECT_EQ(records[1]->Code(), KUV_UNREGISTERNOTIFY);
    EXPECT_EQ(static_cast<KUV_UnregisterMsg*>(records[1])->result, 1);
    for (KUV_SipNotify* record : records) {
        EXPECT_EQ(record->pOwner, nullptr);
        EXPECT_EQ(record->pControl, nullptr);
        // With no owner and no control this is a no-op, but a receiver can call it on each record
        // without looking at the code first.
        record->DeleteControl();
        delete record;
    }
    EXPECT_EQ(sip->BadReleases(), 0);
}

TEST_F(RecordTest, UnholdOfKind1ReleasesOnlyTheFirstCall) {
    CKuvCall* held = sip->CreateKuvCall(0);
    CKuvCall* replacement = sip->CreateKuvCall(1);  // made by the library, its reference only
    // `held` now has two references and `replacement` one. Releasing the record must take one from
    // `held` and leave the other call alone, or `replacement` would be deleted while still in use.
    sip->AddReference(held);
    auto* record = new KUV_UnholdMsg(kWindow, kId, held, replacement, KUV_UNHOLD_REPLACED, 1);
    EXPECT_EQ(record->pOtherCall, replacement);
    EXPECT_EQ(record->kind, KUV_UNHOLD_REPLACED);
    EXPECT_EQ(KuvNotifyFromHeader<KUV_UnholdMsg>(&record->hdr), record);
    record->DeleteControl();
    delete record;
    EXPECT_EQ(sip->Ledger(held).released, 1);
    EXPECT_EQ(sip->Ledger(replacement).released, 0);
    EXPECT_FALSE(sip->Ledger(replacement).deleted);
    // One release each is enough now: the record returned one of the two references on `held`, and
    // `replacement` had just one.
    sip->DestroyKuvCall(held);
    sip->DestroyKuvCall(replacement);
    EXPECT_EQ(sip->LiveControls(), 0);
}

TEST_F(RecordTest, ReceivedTextIsTheRecordsOwnCopy) {
    CKuvIM* im = sip->CreateKuvIM();
    auto* sender = new char[32];
    std::strcpy(sender, "Hello over there");
    auto* record = new KUV_IMReceiveMsg(kWindow, kId, im, sender);
    EXPECT_NE(record->pText, sender);
    // Overwrites all 16 characters before the buffer is freed, so a record that still pointed at
    // it would not show the old text.
    std::memset(sender, 'x', 16);
    delete[] sender;
    EXPECT_STREQ(record->pText, "Hello over there");
    EXPECT_EQ(record->GetControl(), im);
    // No reference was added for this record, so the IM has just its making's. Moving it out
    // leaves that one for the DestroyKuvIM below.
    EXPECT_EQ(record->MoveControl(), im);
    delete record;
    sip->DestroyKuvIM(im);
}

TEST_F(RecordTest, MissingReceivedTextBecomesEmpty) {
    // Without an IM there is no owner to ask, so pOwner stays null and DeleteControl has nothing
    // to release.
    auto* record = new KUV_IMReceiveMsg(kWindow, kId, nullptr, nullptr);
    EXPECT_STREQ(record->pText, "");
    EXPECT_EQ(record->pOwner, nullptr);
    record->DeleteControl();
    delete record;
}

TEST_F(RecordTest, TypedAccessLeavesOrTakesTheControl) {
    CKuvCall* call = sip->CreateKuvCall(0);
    CKuvPresence* presence = sip->CreateKuvPresence();
    // These records live on the stack and borrow the making's reference, as none is added for
    // them. Each control is therefore released once, through the moved pointer.
    KUV_HoldMsg hold(kWindow, kId, call, 1);
    KUV_SetPresenceMsg set(kWindow, kId, presence, 1);
    EXPECT_EQ(hold.GetControl(), call);
    EXPECT_EQ(hold.pControl, call);
    EXPECT_EQ(set.GetControl(), presence);
    CKuvCall* moved = hold.MoveControl();
    EXPECT_EQ(moved, call);
    // GetControl only looks and left the pointer in place above; after MoveControl it returns
    // null.
    EXPECT_EQ(hold.GetControl(), nullptr);
    CKuvPresence* movedPresence = set.MoveControl();
    sip->DestroyKuvCall(moved);
    sip->DestroyKuvPresence(movedPresence);
    EXPECT_EQ(sip->LiveControls(), 0);
}

}  // namespace
