// The timer list of the registration refresh, on a window of the test's thread and a virtual
// clock.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "notify_window.h"
#include "timer_list.h"
#include "win/clock.h"

namespace {

using namespace std::chrono_literals;

// Ids in the order their callbacks ran. The callback is a plain function, so it reports through
// this global, which SetUp empties because it outlives a single test.
std::vector<unsigned int> g_fired;
void Note(unsigned int id, void*) {
    g_fired.push_back(id);
}

class AdaptorTimerList : public testing::Test {
protected:
    void SetUp() override {
        g_fired.clear();
        clock_ = std::make_shared<win::VirtualClock>();
        // The virtual clock goes in before the list is made, and TearDown destroys the list before
        // taking the clock out, so the list lives wholly on virtual time.
        win::SetClock(clock_);
        list_ = std::make_unique<CTimerList>(window_.Handle());
    }
    void TearDown() override {
        list_.reset();
        win::SetClock(nullptr);
    }
    // Advances first and pumps afterwards: the window's messages are handled on this thread, so a
    // due entry fires only during the pump.
    void Tick(ULONGLONG ms) {
        clock_->Advance(ms);
        window_.PumpFor(10ms);
    }

    adaptor_testing::NotifyWindow window_;
    std::shared_ptr<win::VirtualClock> clock_;
    std::unique_ptr<CTimerList> list_;
};

TEST_F(AdaptorTimerList, WindowTimerRunsWhileEntriesAreListed) {
    EXPECT_EQ(list_->GetWindowTimerId(), 0u);
    unsigned int a = list_->AddTimer(1500, Note, nullptr, false);
    EXPECT_EQ(list_->GetWindowTimerId(), CTimerList::kWindowTimerId);
    EXPECT_EQ(list_->RemoveTimer(a + 7), 0) << "not listed";
    EXPECT_EQ(list_->GetCount(), 1);
    EXPECT_EQ(list_->GetWindowTimerId(), CTimerList::kWindowTimerId);
    EXPECT_EQ(list_->RemoveTimer(a), 1);
    EXPECT_EQ(list_->GetWindowTimerId(), 0u);
}

// With a = 1 and b = 2 listed, removing b leaves 1 as the highest id and the next timer gets 2
// again. Once both are gone, numbering restarts at 1.
TEST_F(AdaptorTimerList, IdsGrowAndTheNewestIsReused) {
    unsigned int a = list_->AddTimer(1000, Note, nullptr, false);
    unsigned int b = list_->AddTimer(1000, Note, nullptr, false);
    EXPECT_EQ(b, a + 1);
    EXPECT_EQ(list_->RemoveTimer(b), 1);
    EXPECT_EQ(list_->AddTimer(1000, Note, nullptr, false), b);
    EXPECT_EQ(list_->RemoveTimer(a), 1);
    EXPECT_EQ(list_->RemoveTimer(b), 1);
    EXPECT_EQ(list_->AddTimer(1000, Note, nullptr, false), 1u) << "an empty list starts again";
}

TEST_F(AdaptorTimerList, OneShotFiresOnceAndKeepsTicking) {
    unsigned int once = list_->AddTimer(1500, Note, nullptr, false);
    unsigned int every = list_->AddTimer(1000, Note, nullptr, true);
    Tick(1000);
    EXPECT_EQ(g_fired, (std::vector<unsigned int>{every}));
    Tick(1000);
    // At 1000 ms only the periodic entry is due. At 2000 ms both are, and they fire in the order
    // they were added. By 4000 ms that makes four periodic firings and one single one, five in
    // all.
    EXPECT_EQ(g_fired, (std::vector<unsigned int>{every, once, every}));
    Tick(1000);
    Tick(1000);
    EXPECT_EQ(g_fired.size(), 5u);
    EXPECT_EQ(list_->GetCount(), 2) << "an inactive entry stays listed";
    EXPECT_EQ(list_->RemoveTimer(every), 1);
    Tick(1000);
    EXPECT_EQ(g_fired.size(), 5u);
    // The spent one-shot entry is still listed, and that alone keeps the window timer running.
    EXPECT_EQ(list_->GetWindowTimerId(), CTimerList::kWindowTimerId);
}

}  // namespace
