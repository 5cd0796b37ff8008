// The poster on a live window and on a destroyed one, through the forwarders
// of a control made by the fake control library.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "allocation_counter.h"
#include "fake_sip_fixture.h"
#include "sip-control/kuv_sip_event.h"
#include "sip-control/kuv_sip_notify.h"
#include "win/window.h"

namespace {

// Follows a report from the forwarder through the poster into a window's message queue and back
// out as a record. The fixture makes a window, a poster and one set of controls; the tests send
// reports, then play the receiving window by peeking WM_NOTIFY, converting lParam to the record,
// releasing its control and deleting it. The control library's ledger shows whether each reference
// came back, and the allocation counter shows whether records were made at all.
const UINT kId = 1000;

// The class is registered once per process through the static, because registering the same name
// again would fail and each test makes its own window. HWND_MESSAGE gives a message-only window,
// which has a queue but is never shown.
HWND MakeWindow() {
    static const bool registered = [] {
        WNDCLASS wc{};
        wc.lpfnWndProc = &DefWindowProc;
        wc.lpszClassName = "KuvPosterTestWindow";
        return RegisterClass(&wc) != 0;
    }();
    EXPECT_TRUE(registered);
    return CreateWindowEx(0, "KuvPosterTestWindow", "", 0, 0, 0, 0, 0, HWND_MESSAGE, 0, nullptr,
                          nullptr);
}

class PosterTest : public FakeSipTest {
protected:
    // The base loads the library first, since everything after it needs `sip`. The four controls
    // each start with the one reference of their making, which TearDown gives back.
    void SetUp() override {
        FakeSipTest::SetUp();
        hwnd = MakeWindow();
        ASSERT_NE(hwnd, nullptr);
        event = new CKuvSipEvent(hwnd, kId);
        EXPECT_EQ(event->GetHWND(), hwnd);
        ASSERT_EQ(sip->InitSipControl(event), 1);
        call = sip->CreateKuvCall(1);
        other = sip->CreateKuvCall(0);
        im = sip->CreateKuvIM();
        presence = sip->CreateKuvPresence();
    }
    // The makings' references go back first, so a live control after that means a test lost one.
    // The window may already be gone, as one test destroys it itself. The base then deletes the
    // control and checks for bad releases.
    void TearDown() override {
        for (CKuvCall* c : {call, other}) {
            sip->DestroyKuvCall(c);
        }
        sip->DestroyKuvIM(im);
        sip->DestroyKuvPresence(presence);
        EXPECT_EQ(sip->LiveControls(), 0);
        if (IsWindow(hwnd)) {
            DestroyWindow(hwnd);
        }
        FakeSipTest::TearDown();
        delete event;  // after the control, as its owner does
    }

    // The fourteen reports in code order, each as the control library makes
    // it: one added reference for the control it names (the first call only
    // for an unhold), then the forwarder.
    struct Report {
        int code;
        std::function<int()> send;
    };
    // Pass false when the posts are expected to fail: no record then takes over the reference, and
    // an added one would never be returned.
    std::vector<Report> Reports(bool addReferences) {
        // The lambdas below copy `ref`, so it outlives this function. In each, the comma runs
        // `ref` first and returns the forwarder's result, so the reference exists before the
        // record does.
        auto ref = [this, addReferences](const void* control) {
            if (addReferences) {
                sip->AddReference(control);
            }
        };
        return {
            {KUV_REGISTERNOTIFY, [this] { return sip->RegisterNotify(1); }},
            {KUV_UNREGISTERNOTIFY, [this] { return sip->UnregisterNotify(1); }},
            {KUV_CALLNOTIFY, [=, this] { return ref(call), sip->CallNotify(call); }},
            {KUV_ANSWERNOTIFY, [=, this] { return ref(call), sip->AnswerNotify(call, 3); }},
            {KUV_TRANSFERNOTIFY, [=, this] { return ref(call), sip->TransferNotify(call, 1); }},
            {KUV_CALLENDNOTIFY, [=, this] { return ref(call), sip->CallEndNotify(call, 1); }},
            {KUV_HOLDNOTIFY, [=, this] { return ref(call), sip->HoldNotify(call, 1); }},
            {KUV_UNHOLDNOTIFY,
             [=, this] { return ref(call), sip->UnholdNotify(call, other, 1, 1); }},
            {KUV_IMRECEIVENOTIFY, [=, this] { return ref(im), sip->IMReceiveNotify(im, "hi"); }},
            {KUV_IMSENDNOTIFY, [=, this] { return ref(im), sip->IMSendNotify(im, 1); }},
            {KUV_PRESENCEADDNOTIFY,
             [=, this] { return ref(presence), sip->PresenceAddNotify(presence, 1); }},
            {KUV_PRESENCEDELETENOTIFY,
             [=, this] { return ref(presence), sip->PresenceDeleteNotify(presence, 1); }},
            {KUV_PRESENCESETNOTIFY,
             [=, this] { return ref(presence), sip->PresenceSetNotify(presence, 1); }},
            {KUV_PRESENCECHANGENOTIFY,
             [=, this] { return ref(presence), sip->PresenceChangeNotify(presence, 4); }},
        };
    }

    HWND hwnd = nullptr;
    CKuvSipEvent* event = nullptr;
    CKuvCall* call = nullptr;
    CKuvCall* other = nullptr;
    CKuvIM* im = nullptr;
    CKuvPresence* presence = nullptr;
};

TEST_F(PosterTest, EachReportPostsOneNotificationInOrder) {
    std::vector<int> expected;
    std::vector<Report> reports = Reports(true);
    // Read after the list is built, to leave its allocations out. The check below is still a lower
    // bound, because `expected` grows inside the loop too.
    long before = AllocationsSoFar();
    for (const Report& report : reports) {
        EXPECT_EQ(report.send(), 1) << report.code;
        expected.push_back(report.code);
    }
    EXPECT_GE(AllocationsSoFar() - before, 14);  // the counter sees the records
    // Read the queue as the receiving window does, then release and delete.
    std::vector<int> codes;
    MSG msg;
    while (PeekMessage(&msg, hwnd, 0, 0, PM_REMOVE)) {
        ASSERT_EQ(msg.message, static_cast<UINT>(WM_NOTIFY));
        EXPECT_EQ(msg.wParam, kId);
        auto* header = reinterpret_cast<NMHDR*>(msg.lParam);
        EXPECT_EQ(header->hwndFrom, hwnd);
        EXPECT_EQ(header->idFrom, kId);
        // lParam points at the header inside the record, not at the record's start, so a plain
        // cast would give the wrong address.
        KUV_SipNotify* record = KUV_SipNotify::FromHeader(header);
        codes.push_back(record->Code());
        bool carriesControl =
            record->Code() != KUV_REGISTERNOTIFY && record->Code() != KUV_UNREGISTERNOTIFY;
        EXPECT_EQ(record->pOwner, carriesControl ? sip : nullptr);
        if (record->Code() == KUV_UNHOLDNOTIFY) {
            EXPECT_EQ(static_cast<KUV_UnholdMsg*>(record)->pOtherCall, other);
        }
        if (record->Code() == KUV_IMRECEIVENOTIFY) {
            EXPECT_STREQ(static_cast<KUV_IMReceiveMsg*>(record)->pText, "hi");
        }
        // Must come before the delete, because the destructor does not return the reference.
        record->DeleteControl();
        delete record;
    }
    EXPECT_EQ(codes, expected);
    // Every notification's reference came back; the makings' remain.
    EXPECT_EQ(sip->Ledger(call).made, 7);
    // Seven references were made for `call`: one by its creation and six by the reports that name
    // it. The six came back with their records, which leaves one. `other` travelled in the unhold
    // report without a reference, so it has just its making.
    EXPECT_EQ(sip->Ledger(call).Live(), 1);
    EXPECT_EQ(sip->Ledger(other).Live(), 1);
    EXPECT_EQ(sip->Ledger(im).Live(), 1);
    EXPECT_EQ(sip->Ledger(presence).Live(), 1);
}

TEST_F(PosterTest, NothingIsMadeOnceTheWindowIsGone) {
    ASSERT_TRUE(DestroyWindow(hwnd));
    std::vector<Report> reports = Reports(false);
    // Taken after the list is built, so an unchanged count means that the forwarders allocated
    // nothing, not even a record to be thrown away.
    long before = AllocationsSoFar();
    for (const Report& report : reports) {
        EXPECT_EQ(report.send(), 0) << report.code;
    }
    EXPECT_EQ(AllocationsSoFar(), before);
    MSG msg;
    // The window no longer exists, so null asks for messages of any window of this thread.
    EXPECT_FALSE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
    for (const void* control : {static_cast<const void*>(call), static_cast<const void*>(im),
                                static_cast<const void*>(presence)}) {
        // A report that fails must not release the control it names; that reference is still the
        // sender's.
        EXPECT_EQ(sip->Ledger(control).released, 0);
    }
}

TEST_F(PosterTest, SendersTextMayGoRightAfterTheReport) {
    std::string text(300, 'm');
    auto* sender = new char[text.size() + 1];
    std::memcpy(sender, text.c_str(), text.size() + 1);
    sip->AddReference(im);
    EXPECT_EQ(sip->IMReceiveNotify(im, sender), 1);
    // The buffer goes before the message is read, so the text can only match if the record holds
    // its own copy.
    delete[] sender;
    MSG msg;
    ASSERT_TRUE(PeekMessage(&msg, hwnd, 0, 0, PM_REMOVE));
    auto* record = KuvNotifyFromHeader<KUV_IMReceiveMsg>(reinterpret_cast<NMHDR*>(msg.lParam));
    EXPECT_EQ(std::string(record->pText), text);
    record->DeleteControl();
    delete record;
}

TEST_F(PosterTest, PostedRecordsOutliveThePoster) {
    sip->AddReference(call);
    EXPECT_EQ(sip->HoldNotify(call, 1), 1);
    sip->InitSipControl(nullptr);  // the owner drops its poster
    // This report fails and makes no record, so no reference is added for it.
    EXPECT_EQ(sip->HoldNotify(call, 1), 0);
    MSG msg;
    ASSERT_TRUE(PeekMessage(&msg, hwnd, 0, 0, PM_REMOVE));
    // The queued record needs the control's owner for its release, not the poster that sent it.
    KUV_SipNotify* record = KUV_SipNotify::FromNotifyParam(msg.lParam);
    EXPECT_EQ(record->Code(), KUV_HOLDNOTIFY);
    record->DeleteControl();
    delete record;
    // The queue held the first report alone; the one after the poster was dropped left nothing.
    EXPECT_FALSE(PeekMessage(&msg, hwnd, 0, 0, PM_REMOVE));
}

}  // namespace
