// The controller's UI records built straight from SIP records, with a control that
// records every release: each record takes its source's control over and releases it
// once, through the owner's release of the control's family.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "sip-control/kuv_sip.h"
#include "sip-control/kuv_sip_notify.h"
#include "state-controller/kuv_ui_notify.h"

namespace statemgr_test {
namespace {

// Tells which of the owner's release functions was called, so a release through the wrong one
// shows even when the pointer is right.
enum class Family { Call, IM, Presence };
using Release = std::pair<Family, const void*>;

// Notes each release and frees nothing, which the tests need because their controls live on the
// stack. A double release shows up as an extra entry in the list, and the order is kept.
class RecordingSip : public CKuvSip {
public:
    void DestroyKuvCall(CKuvCall* call) override { released.emplace_back(Family::Call, call); }
    void DestroyKuvIM(CKuvIM* im) override { released.emplace_back(Family::IM, im); }
    void DestroyKuvPresence(CKuvPresence* presence) override {
        released.emplace_back(Family::Presence, presence);
    }

    std::vector<Release> released;
};

// The SIP records in these tests are built from a control without naming an owner, so the owner
// given here is the one expected later in pOwner.
struct TestCall : CKuvCall {
    explicit TestCall(CKuvSip* owner) : CKuvCall(owner) {}
};
struct TestIM : CKuvIM {
    explicit TestIM(CKuvSip* owner) : CKuvIM(owner) {}
};
struct TestPresence : CKuvPresence {
    explicit TestPresence(CKuvSip* owner) : CKuvPresence(owner) {}
};

// The address of a static gives a handle that is not null and is the same on each call. It belongs
// to no real window, so it serves for comparison only.
HWND Window() {
    static int window;
    return reinterpret_cast<HWND>(&window);
}
constexpr UINT kIdCtrl = 1000;

// Builds the UI record from the source and checks that it took the control over, that
// the source then releases nothing and that the record releases the control once
// (atConstruction: what the record's construction itself released).
template <typename UiRecord, typename SipRecord>
void ExpectTakesOverAndReleasesOnce(RecordingSip& sip, SipRecord& source, int code, Family family,
                                    std::vector<Release> atConstruction = {}) {
    // Must be read before the record is built, as the construction clears it in the source.
    const void* control = source.pControl;
    UiRecord record(&source);
    EXPECT_EQ(record.Code(), code);
    EXPECT_EQ(record.hdr.hwndFrom, Window());
    EXPECT_EQ(record.hdr.idFrom, kIdCtrl);
    EXPECT_EQ(record.pOwner, &sip);
    EXPECT_EQ(record.GetControl(), control);
    EXPECT_EQ(source.pControl, nullptr);
    // Compares the whole list, so the caller must start with an empty one.
    EXPECT_EQ(sip.released, atConstruction);

    // If the source still held the control, it would be released twice, once here and once by the
    // record.
    source.DeleteControl();
    EXPECT_EQ(sip.released, atConstruction);

    // The first call releases the control and the second must find pControl cleared, so the list
    // grows by one entry and not two.
    record.DeleteControl();
    record.DeleteControl();
    std::vector<Release> expected = atConstruction;
    expected.emplace_back(family, control);
    EXPECT_EQ(sip.released, expected);
    EXPECT_EQ(record.GetControl(), nullptr);
}

// One call object can serve all the blocks because RecordingSip never frees it. The list is
// cleared between them, since an entry left over would fail the next block's first comparison.
TEST(statemgr_records, CallRecordsTakeTheCallOverAndReleaseItOnce) {
    RecordingSip sip;
    TestCall call(&sip);
    {
        KUV_CallMsg source(Window(), kIdCtrl, &call);
        ExpectTakesOverAndReleasesOnce<KUVUI_Received>(sip, source, KUVUI_CODE_RECEIVED,
                                                       Family::Call);
    }
    sip.released.clear();
    {
        // The result passed here plays no part in the ownership checks; ResultsAreThoseOfTheSource
        // covers it.
        KUV_AnserMsg source(Window(), kIdCtrl, &call, 3);
        ExpectTakesOverAndReleasesOnce<KUVUI_Answerd>(sip, source, KUVUI_CODE_ANSWERD,
                                                      Family::Call);
    }
    sip.released.clear();
    {
        KUV_CallEndMsg source(Window(), kIdCtrl, &call, 5);
        ExpectTakesOverAndReleasesOnce<KUVUI_Disconnected>(sip, source, KUVUI_CODE_DISCONNECTED,
                                                           Family::Call);
    }
    sip.released.clear();
    {
        KUV_HoldMsg source(Window(), kIdCtrl, &call, 1);
        ExpectTakesOverAndReleasesOnce<KUVUI_Holded>(sip, source, KUVUI_CODE_HOLDED, Family::Call);
    }
    sip.released.clear();
    {
        // The other call has the same owner, so a release of it would land in the same list and
        // fail the comparison.
        TestCall other(&sip);
        KUV_UnholdMsg source(Window(), kIdCtrl, &call, &other, KUV_UNHOLD_REPLACED, 1);
        ExpectTakesOverAndReleasesOnce<KUVUI_Unholded>(sip, source, KUVUI_CODE_UNHOLDED,
                                                       Family::Call);
        // The other call is not the record's to release.
        EXPECT_EQ(source.pOtherCall, &other);
    }
    sip.released.clear();
    {
        KUV_TransferMsg source(Window(), kIdCtrl, &call, 2);
        ExpectTakesOverAndReleasesOnce<KUVUI_Transferd>(sip, source, KUVUI_CODE_TRANSFERD,
                                                        Family::Call);
    }
}

// The UI records are temporaries that die without DeleteControl, so the test says nothing about
// releases; the controls on the stack are reused in each turn.
TEST(statemgr_records, ResultsAreThoseOfTheSource) {
    RecordingSip sip;
    TestCall call(&sip);
    TestIM im(&sip);
    TestPresence presence(&sip);
    // Five different values are tried, so a record that always gave the same result would fail.
    for (int result = 1; result <= 5; ++result) {
        KUV_AnserMsg answer(Window(), kIdCtrl, &call, result);
        EXPECT_EQ(KUVUI_Answerd(&answer).m_nResult, result);
        KUV_CallEndMsg end(Window(), kIdCtrl, &call, result);
        EXPECT_EQ(KUVUI_Disconnected(&end).m_nResult, result);
        KUV_HoldMsg hold(Window(), kIdCtrl, &call, result);
        EXPECT_EQ(KUVUI_Holded(&hold).m_nResult, result);
        // There is no second call in this unhold, and the record has to be built from the source
        // all the same.
        KUV_UnholdMsg unhold(Window(), kIdCtrl, &call, nullptr, KUV_UNHOLD_RESUMED, result);
        EXPECT_EQ(KUVUI_Unholded(&unhold).m_nResult, result);
        KUV_TransferMsg transfer(Window(), kIdCtrl, &call, result);
        EXPECT_EQ(KUVUI_Transferd(&transfer).m_nResult, result);
        KUV_IMSendMsg sent(Window(), kIdCtrl, &im, result);
        EXPECT_EQ(KUVUI_IMSended(&sent).m_nResult, result);
        KUV_SetPresenceMsg set(Window(), kIdCtrl, &presence, result);
        EXPECT_EQ(KUVUI_LocalPresenceSet(&set).m_nResult, result);
        // The registration sources take no control, so the result is what is left to compare.
        KUV_RegisterMsg registered(Window(), kIdCtrl, result);
        EXPECT_EQ(KUVUI_Registerd(&registered).m_nResult, result);
        KUV_UnregisterMsg unregistered(Window(), kIdCtrl, result);
        EXPECT_EQ(KUVUI_Unregisterd(&unregistered).m_nResult, result);
    }
}

// Nothing is released at construction here, so the list ends with one entry, where a received
// message leaves two.
TEST(statemgr_records, SendResultTakesTheMessageOverAndReleasesItOnce) {
    RecordingSip sip;
    TestIM im(&sip);
    KUV_IMSendMsg source(Window(), kIdCtrl, &im, 1);
    ExpectTakesOverAndReleasesOnce<KUVUI_IMSended>(sip, source, KUVUI_CODE_IM_SENDED, Family::IM);
}

// The making's reference goes at once; the notification's with the record.
TEST(statemgr_records, ReceivedMessageReleasesTheMakingsReferenceAtOnceAndKeepsItsText) {
    RecordingSip sip;
    TestIM im(&sip);
    KUV_IMReceiveMsg source(Window(), kIdCtrl, &im, "hello there");
    // The last argument is the release expected from the construction itself. The helper adds the
    // one from DeleteControl, so the final list holds the same message twice.
    ExpectTakesOverAndReleasesOnce<KUVUI_IMReceived>(sip, source, KUVUI_CODE_IM_RECEIVED,
                                                     Family::IM, {{Family::IM, &im}});
    // A second source is needed: the helper has taken the first one's control, and its record was
    // gone when it returned.
    KUV_IMReceiveMsg again(Window(), kIdCtrl, &im, "hello there");
    KUVUI_IMReceived record(&again);
    EXPECT_EQ(std::string(record.m_pszText), "hello there");
    // Equal text alone would also pass if the record kept the source's pointer, which need not
    // stay valid after the source; different addresses show that it has its own copy.
    EXPECT_NE(record.m_pszText, again.pText);
}

// Both records must release through DestroyKuvPresence, which the Presence family in the expected
// entry checks.
TEST(statemgr_records, PresenceRecordsTakeThePresenceOverAndReleaseItOnce) {
    RecordingSip sip;
    TestPresence presence(&sip);
    {
        KUV_ChangePresenceMsg source(Window(), kIdCtrl, &presence, 1);
        ExpectTakesOverAndReleasesOnce<KUVUI_WatchPresenceChanged>(
            sip, source, KUVUI_CODE_WATCH_PRESENCE_CHANGED, Family::Presence);
    }
    sip.released.clear();
    {
        KUV_SetPresenceMsg source(Window(), kIdCtrl, &presence, 1);
        ExpectTakesOverAndReleasesOnce<KUVUI_LocalPresenceSet>(
            sip, source, KUVUI_CODE_LOCAL_PRESENCE_SET, Family::Presence);
    }
}

// The DeleteControl calls have no expectation after them: the test is that they get through with a
// null control.
TEST(statemgr_records, RecordsWithoutAControlReleaseNothing) {
    KUV_RegisterMsg registered(Window(), kIdCtrl, 1);
    KUVUI_Registerd fromRegister(&registered);
    EXPECT_EQ(fromRegister.Code(), KUVUI_CODE_REGISTERD);
    EXPECT_EQ(fromRegister.pControl, nullptr);
    fromRegister.DeleteControl();

    KUV_UnregisterMsg unregistered(Window(), kIdCtrl, 1);
    KUVUI_Unregisterd fromUnregister(&unregistered);
    EXPECT_EQ(fromUnregister.Code(), KUVUI_CODE_UNREGISTERD);
    fromUnregister.DeleteControl();

    KUVUI_StateChanged changed(Window(), kIdCtrl, 13);
    // The null is stored and nothing is pinned, so MoveControl gives null back and the destructor
    // has no keeper to call.
    changed.SetNamedCall(nullptr, nullptr);
    EXPECT_EQ(changed.MoveControl(), nullptr);
    changed.DeleteControl();
}

// A record built from a source without a control carries none and releases nothing.
TEST(statemgr_records, SourceWithoutAControlGivesARecordWithoutOne) {
    RecordingSip sip;
    // The owner comes from the control, so a null control leaves pOwner null as well, and
    // DeleteControl has to stop before it uses either.
    KUV_CallEndMsg end(Window(), kIdCtrl, nullptr, 1);
    KUVUI_Disconnected record(&end);
    EXPECT_EQ(record.pOwner, nullptr);
    EXPECT_EQ(record.GetControl(), nullptr);
    record.DeleteControl();
    EXPECT_TRUE(sip.released.empty());
}

}  // namespace
}  // namespace statemgr_test
