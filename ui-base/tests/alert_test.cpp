/*
 * Runs the same two tests over the LED, vibrator and buzzer alerts, with a traits type for what
 * differs between them. One test covers the alert's window and that Start and Stop leave the stop
 * flag and the parent alone; the other covers the wait. The stop flag is static and outlives each
 * alert, so the tests set and clear it themselves.
 */
#include <gtest/gtest.h>

#include <chrono>

#include "testing/mm_test_support.h"
#include "ui-base/kuv_alert.h"

// Reaches the private wait of the alert classes.
class KuvAlertTestPeer {
public:
    template <class Alert>
    static BOOL SleepWait(int ms) {
        return Alert::SleepWait(ms);
    }
};

namespace {

using kuv::sound::testing::RecordingWindow;
using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

template <class Alert>
class uibase_files_AlertWindow : public ::testing::Test {
protected:
    // The recorder keeps owning its window. TearDown detaches the handle so that the destructor of
    // parent_ does not destroy it.
    void SetUp() override { ASSERT_TRUE(parent_.Attach(window_.Handle())); }
    void TearDown() override { parent_.Detach(); }

    RecordingWindow window_;
    CWnd parent_;
};

struct LedTraits {
    using Alert = CKuvLED;
    static constexpr const char* kCaption = "VoIP LED";
    static constexpr UINT_PTR kId = 9997;
};
// Shares its caption with the LED and its id with the buzzer, so neither value alone tells the
// kind.
struct VibratorTraits {
    using Alert = CKuvVibrator;
    static constexpr const char* kCaption = "VoIP LED";
    static constexpr UINT_PTR kId = 9996;
};
struct BuzzerTraits {
    using Alert = CKuvUIBASEBuzzer;
    static constexpr const char* kCaption = "VoIP Buzzer";
    static constexpr UINT_PTR kId = 9996;
};

using AlertKinds = ::testing::Types<LedTraits, VibratorTraits, BuzzerTraits>;
TYPED_TEST_SUITE(uibase_files_AlertWindow, AlertKinds);

TYPED_TEST(uibase_files_AlertWindow, IsAHiddenChildThatStartAndStopLeaveAlone) {
    using Alert = typename TypeParam::Alert;
    // Set beforehand, so that the check below sees the constructor clear the flag and not a value
    // that was 0 anyway.
    Alert::m_bStop = 1;
    {
        Alert alert;
        EXPECT_EQ(Alert::m_bStop, 0);  // every constructor resets the flag
        ASSERT_TRUE(alert.Create(&this->parent_));
        HWND hwnd = alert.GetSafeHwnd();
        EXPECT_EQ(GetParent(hwnd), this->window_.Handle());
        EXPECT_EQ(GetDlgCtrlID(hwnd), TypeParam::kId);
        // The mask keeps both bits, so equality with WS_CHILD alone also shows that WS_VISIBLE is
        // off.
        EXPECT_EQ(GetWindowLongPtr(hwnd, GWL_STYLE) & (WS_CHILD | WS_VISIBLE), WS_CHILD);
        char caption[32] = {};
        GetWindowText(hwnd, caption, sizeof caption);
        EXPECT_STREQ(caption, TypeParam::kCaption);
        alert.Start(1);
        alert.Stop();
        alert.Start(3);
        EXPECT_EQ(Alert::m_bStop, 0);
        EXPECT_TRUE(alert.DestroyWindow());
    }
    EXPECT_TRUE(this->window_.messages.empty());
    Alert withoutParent;
    EXPECT_FALSE(withoutParent.Create(nullptr));
}

TYPED_TEST(uibase_files_AlertWindow, SleepWaitStepsTenMillisecondsUntilTheStopFlag) {
    using Alert = typename TypeParam::Alert;
    // Needed only for its constructor, which clears the stop flag; the waits themselves are
    // static.
    Alert alert;
    auto start = Clock::now();
    EXPECT_FALSE(KuvAlertTestPeer::SleepWait<Alert>(25));  // two steps
    // Only a lower bound, as a busy machine may sleep longer than asked.
    EXPECT_GE(Clock::now() - start, milliseconds(20));
    start = Clock::now();
    EXPECT_FALSE(KuvAlertTestPeer::SleepWait<Alert>(5));  // no step at all
    Alert::m_bStop = 1;
    // Too short for a step, yet the flag is reported, so it has to be looked at outside the steps
    // as well.
    EXPECT_TRUE(KuvAlertTestPeer::SleepWait<Alert>(5));
    EXPECT_TRUE(KuvAlertTestPeer::SleepWait<Alert>(10000));  // at once
    // Half of the 10000 asked for, which leaves room for a slow machine and still shows that the
    // wait was cut short.
    EXPECT_LT(Clock::now() - start, milliseconds(5000));
    Alert::m_bStop = 0;
}

}  // namespace
