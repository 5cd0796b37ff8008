// The callback queue and its dispatch thread, through the real static callbacks, over the
// recording fake of the stack.
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <thread>
#include <vector>

#include "adaptor_fixture.h"
#include "call_object.h"
#include "sip-control/kuv_sip_notify.h"
#include "win/sync.h"

namespace {

using adaptor_testing::AdaptorFixture;
using adaptor_testing::Request;
using adaptor_testing::Response;
using namespace std::chrono_literals;

class AdaptorDispatch : public AdaptorFixture {};

TEST_F(AdaptorDispatch, ArrivalOrderIsKeptWhileAHandlerHoldsTheMutex) {
    // The first offered call stops inside its handler, which holds "EVENTHANDLE".
    fake_stack::HoldNext("SipRejectCall");
    _SSipRequestData first = Request(1, 1);
    callbacks_->pfnIncoming(&first);
    ASSERT_TRUE(fake_stack::WaitUntilHeld(5s));

    HANDLE mutex = CreateMutex(nullptr, FALSE, "EVENTHANDLE");
    ASSERT_NE(mutex, nullptr);
    EXPECT_EQ(WaitForSingleObject(mutex, 0), static_cast<DWORD>(WAIT_TIMEOUT));

    // Three stack threads deliver while the handler runs; none of them waits for it.
    constexpr int kThreads = 3;
    constexpr int kPerThread = 40;
    std::vector<std::thread> threads;
    for (int t = 1; t <= kThreads; ++t) {
        threads.emplace_back([this, t] {
            for (int i = 0; i < kPerThread; ++i) {
                _SSipRequestData data = Request(static_cast<unsigned long>(t * 1000 + i), 7);
                callbacks_->pfnIncoming(&data);
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(Queue()->GetRemainCallbackCount(), 1 + kThreads * kPerThread);
    EXPECT_EQ(fake_stack::RecordsOf("SipRejectCall").size(), 1u);

    fake_stack::ReleaseHeld();
    ASSERT_TRUE(fake_stack::WaitForCount("SipRejectCall", 1 + kThreads * kPerThread, 10s));
    ASSERT_TRUE(Drained());
    std::map<int, int> next;
    std::vector<fake_stack::Record> answers = fake_stack::RecordsOf("SipRejectCall");
    EXPECT_EQ(answers.front().hSip, 1u);
    for (std::size_t i = 1; i < answers.size(); ++i) {
        int thread = static_cast<int>(answers[i].hSip / 1000);
        int index = static_cast<int>(answers[i].hSip % 1000);
        EXPECT_EQ(index, next[thread]) << "thread " << thread;
        next[thread] = index + 1;
    }
    for (int t = 1; t <= kThreads; ++t) EXPECT_EQ(next[t], kPerThread);
    CloseHandle(mutex);
}

TEST_F(AdaptorDispatch, OperationsTakeTheMutexAgainInsideAHandler) {
    // The handler of an offered call creates and releases a call object on the dispatch
    // thread (taking "EVENTHANDLE" again); nothing blocks.
    for (unsigned long h = 1; h <= 20; ++h) {
        _SSipRequestData data = Request(h, h);
        callbacks_->pfnIncoming(&data);
    }
    ASSERT_TRUE(fake_stack::WaitForCount("SipRejectCall", 20, 5s));
    ASSERT_TRUE(Drained());
    EXPECT_TRUE(control_->CallList().empty());
}

TEST_F(AdaptorDispatch, GoneSessionIsPurgedUpToTheFirstOtherEvent) {
    control_->CallbackMutexOn();  // the dispatch thread waits for us
    _SSipResponseData prov = Response(50, 1, 180);
    _SSipResponseData accept = Response(50, 1, 200);
    _SSipConnectData connect{50, 1, SIP_SESSION_CALL, 0, 200};
    _SSipResponseData other = Response(60, 1, 180);
    _SSipResponseData reject = Response(50, 1, 486);
    _SSipRequestData invite = Request(50, 1);  // same handles, but never purged
    _SSipRequestData lastInvite = Request(70, 2);
    callbacks_->pfnProv(&prov);
    callbacks_->pfnAccept(&accept);
    callbacks_->pfnConnect(&connect);
    callbacks_->pfnProv(&other);
    callbacks_->pfnReject(&reject);
    callbacks_->pfnIncoming(&invite);
    callbacks_->pfnIncoming(&lastInvite);
    ASSERT_EQ(Queue()->GetRemainCallbackCount(), 7);

    Queue()->RepairCallback(50, 1);
    ASSERT_EQ(Queue()->GetRemainCallbackCount(), 4);
    _SSipCallbackControl* head = Queue()->GetPCallbackControl();
    ASSERT_NE(head, nullptr);
    EXPECT_EQ(head->uCode, static_cast<unsigned>(SIPCB_PROV));
    EXPECT_EQ(head->pResponse->hSip, 60u);

    control_->CallbackMutexOff();
    // The dispatcher finds no object for 60 and then 50: each is purged at the head; the
    // INVITEs reach a new call object each.
    ASSERT_TRUE(fake_stack::WaitForCount("SipRejectCall", 2, 5s));
    ASSERT_TRUE(Drained());
    std::vector<fake_stack::Record> answers = fake_stack::RecordsOf("SipRejectCall");
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_EQ(answers[0].hSip, 50u);
    EXPECT_EQ(answers[1].hSip, 70u);
}

TEST_F(AdaptorDispatch, EventsOfUnknownKindsAndSessionsAreDropped) {
    control_->CallbackMutexOn();
    _SSipDisconnectData noSession{5, 0, SIP_SESSION_CALL, SIP_END_NORMAL, 0};
    callbacks_->pfnDisconnect(&noSession);
    EXPECT_EQ(Queue()->GetRemainCallbackCount(), 0);  // never queued
    _SSipDisconnectData kind4{5, 3, SIP_SESSION_SUBSCRIPTION, SIP_END_NORMAL, 0};
    _SSipAnnounceData kind2{5, 3, 2, SIP_ANNOUNCE_TIMEOUT, 0, 408};
    _SSipResponseData notifyAnswer = Response(5, 3, 200, SIP_SESSION_SUBSCRIPTION);
    _SSipResponseData messageAnswer = Response(6, 4, 200, SIP_SESSION_MESSAGE);
    callbacks_->pfnDisconnect(&kind4);
    callbacks_->pfnAnnounce(&kind2);
    callbacks_->pfnRespondNotify(&notifyAnswer);
    callbacks_->pfnRespondMessage(&messageAnswer);
    Queue()->SipCallbackProc(1043, nullptr);  // a registration state is no event code
    Queue()->SipCallbackProc(2000, nullptr);
    EXPECT_EQ(Queue()->GetRemainCallbackCount(), 6);
    control_->CallbackMutexOff();
    ASSERT_TRUE(Drained());
    EXPECT_TRUE(fake_stack::RecordsOf("SipRejectCall").empty());
    EXPECT_TRUE(fake_stack::RecordsOf("SipRegister").empty());
}

TEST_F(AdaptorDispatch, DeleteCallbackRemovesTheEventsOfOneCall) {
    control_->CallbackMutexOn();
    // Calls are listed with handle 0 until they take one; events of handle 0 are theirs.
    CKuvCall* call = control_->CreateKuvCall(0);
    ASSERT_NE(call, nullptr);
    _SSipResponseData mine = Response(0, 9, 180);
    _SSipResponseData theirs = Response(77, 9, 180);
    _SSipRequestData invite = Request(0, 3);
    callbacks_->pfnProv(&mine);
    callbacks_->pfnProv(&theirs);
    callbacks_->pfnAccept(&mine);
    _SSipRequestData cancel = Request(0, 9);
    callbacks_->pfnCancel(&cancel);  // CANCEL is not among the codes removed
    callbacks_->pfnIncoming(&invite);
    ASSERT_EQ(Queue()->GetRemainCallbackCount(), 5);
    control_->DeleteCallback(call);
    EXPECT_EQ(Queue()->GetRemainCallbackCount(), 2);
    _SSipCallbackControl* head = Queue()->GetPCallbackControl();
    ASSERT_NE(head, nullptr);
    EXPECT_EQ(head->pResponse->hSip, 77u);
    control_->DestroyKuvCall(call);
    control_->CallbackMutexOff();
    ASSERT_TRUE(Drained());
}

TEST_F(AdaptorDispatch, QuitWinsOverAFullQueue) {
    fake_stack::HoldNext("SipRejectCall");
    _SSipRequestData first = Request(1, 1);
    callbacks_->pfnIncoming(&first);
    ASSERT_TRUE(fake_stack::WaitUntilHeld(5s));
    for (unsigned long h = 2; h <= 300; ++h) {
        _SSipRequestData data = Request(h, 1);
        callbacks_->pfnIncoming(&data);
    }
    // The control goes while the handler is still inside; the quit event is set at once.
    HANDLE quit = OpenEvent(SYNCHRONIZE, FALSE, "ROVIV_THREAD_EVENT");
    ASSERT_NE(quit, nullptr);
    std::unique_ptr<CKuvSip_Der> control = std::move(control_);
    std::thread deleter([&control] { control.reset(); });
    EXPECT_EQ(WaitForSingleObject(quit, 5000), static_cast<DWORD>(WAIT_OBJECT_0));
    fake_stack::ReleaseHeld();
    deleter.join();
    CloseHandle(quit);
    // Only the event in hand was handled; the 299 others were freed without dispatch.
    EXPECT_EQ(fake_stack::RecordsOf("SipRejectCall").size(), 1u);
}

class AdaptorDispatchLimit : public AdaptorFixture {
protected:
    AdaptorDispatchLimit() : AdaptorFixture("MaxCallNum=3\n") {}
};

TEST_F(AdaptorDispatchLimit, OfferedCallAndMessageAtTheLimitAreAnswered) {
    control_->CallbackMutexOn();
    std::vector<CKuvCall*> calls;
    for (int i = 0; i < 2; ++i) calls.push_back(control_->CreateKuvCall(0));
    CKuvIM* im = control_->CreateKuvIM();
    ASSERT_NE(im, nullptr);
    EXPECT_EQ(control_->CreateKuvCall(0), nullptr);
    EXPECT_EQ(control_->GetErrorNo(), static_cast<unsigned>(KUV_ERROR_TOO_MANY_OBJECTS));
    _SSipRequestData invite = Request(40, 1);
    _SSipRequestData message = Request(41, 2);
    callbacks_->pfnIncoming(&invite);
    callbacks_->pfnMessage(&message);
    control_->CallbackMutexOff();
    ASSERT_TRUE(fake_stack::WaitForCount("SipRespondMessage", 1, 5s));
    ASSERT_TRUE(Drained());
    std::vector<fake_stack::Record> rejects = fake_stack::RecordsOf("SipRejectCall");
    ASSERT_EQ(rejects.size(), 1u);
    EXPECT_EQ(rejects[0].hSip, 40u);
    EXPECT_EQ(rejects[0].status, 486u);
    std::vector<fake_stack::Record> deletes = fake_stack::RecordsOf("SipDeleteCall");
    ASSERT_EQ(deletes.size(), 1u);
    EXPECT_EQ(deletes[0].hSip, 40u);
    std::vector<fake_stack::Record> answers = fake_stack::RecordsOf("SipRespondMessage");
    EXPECT_EQ(answers[0].hSip, 41u);
    EXPECT_EQ(answers[0].status, 486u);

    for (CKuvCall* call : calls) control_->DestroyKuvCall(call);
    control_->DestroyKuvIM(im);
    CKuvCall* again = control_->CreateKuvCall(0);
    EXPECT_NE(again, nullptr) << "free again after the release";
    control_->DestroyKuvCall(again);
}

class AdaptorDispatchShare : public AdaptorFixture {
protected:
    AdaptorDispatchShare() : AdaptorFixture("MaxCallNum=5\n") {}
};

// Text messages hold at most half of the shared limit: a message beyond that share is refused
// 486 while calls can still be made up to the limit.
TEST_F(AdaptorDispatchShare, MessagesLeaveRoomForCalls) {
    control_->CallbackMutexOn();
    std::vector<CKuvIM*> ims;
    for (int i = 0; i < 2; ++i) ims.push_back(control_->CreateKuvIM());
    EXPECT_NE(ims[0], nullptr);
    EXPECT_NE(ims[1], nullptr);
    EXPECT_EQ(control_->CreateKuvIM(), nullptr);
    EXPECT_EQ(control_->GetErrorNo(), static_cast<unsigned>(KUV_ERROR_TOO_MANY_OBJECTS));
    _SSipRequestData message = Request(51, 1);
    callbacks_->pfnMessage(&message);
    control_->CallbackMutexOff();
    ASSERT_TRUE(fake_stack::WaitForCount("SipRespondMessage", 1, 5s));
    ASSERT_TRUE(Drained());
    std::vector<fake_stack::Record> answers = fake_stack::RecordsOf("SipRespondMessage");
    EXPECT_EQ(answers[0].hSip, 51u);
    EXPECT_EQ(answers[0].status, 486u);

    std::vector<CKuvCall*> calls;
    for (int i = 0; i < 3; ++i) calls.push_back(control_->CreateKuvCall(0));
    for (CKuvCall* call : calls) EXPECT_NE(call, nullptr);
    EXPECT_EQ(control_->CreateKuvCall(0), nullptr) << "the shared limit still holds";
    control_->DestroyKuvIM(ims[0]);
    CKuvIM* again = control_->CreateKuvIM();
    EXPECT_NE(again, nullptr) << "a released message makes room for the next";
    for (CKuvCall* call : calls) control_->DestroyKuvCall(call);
    control_->DestroyKuvIM(ims[1]);
    control_->DestroyKuvIM(again);
}

TEST_F(AdaptorDispatch, ReferencesOfCallsAndNotificationsThatCannotBePosted) {
    CKuvCall* call = control_->CreateKuvCall(0);
    ASSERT_NE(call, nullptr);
    auto* der = static_cast<CKuvCall_Der*>(call);
    // Posted: the record holds one more reference, released when the window deletes it.
    EXPECT_EQ(control_->CallNotify(der), 1);
    EXPECT_EQ(der->ReferenceCount(), 1);
    window_.PumpUntil([this] { return window_.Count(KUV_CALLNOTIFY) == 1; }, 2s);
    EXPECT_EQ(der->ReferenceCount(), 0);
    // Not posted (the window is gone): the added reference is not left behind.
    CKuvSipEvent gone(reinterpret_cast<HWND>(static_cast<intptr_t>(0x7fff0001)), 1000);
    control_->InitSipControl(&gone);
    EXPECT_EQ(control_->CallNotify(der), 0);
    EXPECT_EQ(der->ReferenceCount(), 0);
    // A pointer that is not listed is not deleted again.
    control_->DestroyKuvCall(call);
    EXPECT_TRUE(control_->CallList().empty());
    control_->DestroyKuvCall(call);
    control_->InitSipControl(poster_.get());
}

}  // namespace
