// Random runs of user actions, control notifications and control results, each
// ending with the controller's destruction. Under the sanitizers a call or message
// used after its release fails the run; the ledger shows that every control was
// deleted exactly once and that nothing was left behind.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "statemgr_paths.h"

namespace statemgr_test {
namespace {

using kuv_scripted::Op;

constexpr int kSteps = 400;

// Every choice comes from m_rng, so the seed fixes the sequence and a failing run can be repeated
// with the same standard library.
class RandomRun {
public:
    explicit RandomRun(unsigned seed) : m_rng(seed) {}

    void Run() {
        for (int step = 0; step < kSteps; ++step) {
            // The draw runs from 0 to 99: 0 to 44 is a user action, 45 to 89 a notification and 90
            // to 99 a change of the scripted results. A draw of 60, for example, gives Event.
            const int kind = Pick(100);
            if (kind < 45) {
                Action();
            } else if (kind < 90) {
                Event();
            } else {
                Results();
            }
            // Records are sometimes left in the queue across several steps, as when
            // the client acts before it has handled what was posted.
            if (Pick(10) < 7) {
                m_h.Pump();
            }
            // Checked at each step so that a failure points at the step that caused it. The
            // assertion returns from Run, which skips the checks at the end, and front() is
            // evaluated only on failure, when the list has an entry.
            ASSERT_TRUE(m_h.Script().Violations().empty()) << m_h.Script().Violations().front();
        }
        // Results set during the run would otherwise still apply while the controller is
        // destroyed.
        m_h.Script().ResetResults();
        // Queued records are handled before the controller goes, so the controls they carry are
        // released. The script can still be asked afterwards, because the plug-in stays loaded
        // until the harness is destroyed.
        m_h.DestroyMgr();
        kuv_scripted::IScript& script = m_h.Script();
        EXPECT_EQ(script.LiveControls(), 0);
        // A live count of 0 would not reveal a control deleted twice, so the deletions are checked
        // for each id, counted from 1.
        for (int id = 1; id <= script.MadeControls(); ++id) {
            EXPECT_EQ(script.Deletions(id), 1) << "control " << id;
        }
        // Catches violations that arose during the teardown, after the last check in the loop.
        for (const std::string& v : script.Violations()) {
            ADD_FAILURE() << v;
        }
        EXPECT_TRUE(script.SipDeleted());
    }

private:
    // Draws evenly from 0 to n - 1, so n must be at least 1.
    int Pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(m_rng); }
    // One draw in four gives 5, the others give 1.
    int Result() { return Pick(4) == 0 ? 5 : 1; }

    // A live call or message of the library, 0 when there is none.
    int LiveControl(bool call) {
        // The list is gathered anew each time, since any step may have released a control. With
        // ids 2, 5 and 9 a draw of 1 gives 5; the empty list is caught first because Pick(0) has
        // no valid range.
        std::vector<int> ids;
        kuv_scripted::IScript& script = m_h.Script();
        for (int id = 1; id <= script.MadeControls(); ++id) {
            if (call ? script.CallOf(id) != nullptr : script.IMOf(id) != nullptr) {
                ids.push_back(id);
            }
        }
        return ids.empty() ? 0 : ids[static_cast<std::size_t>(Pick(static_cast<int>(ids.size())))];
    }

    // Actions are called whatever the state of the line, so calls that do not fit it are tried
    // too. Their return values are ignored: the run judges the script's ledger and violations.
    void Action() {
        CKuvStateMgr& mgr = m_h.Mgr();
        int status = 0;
        // Draws 0 to 19 have a case each, and 20 goes to the default.
        switch (Pick(21)) {
            case 0:
                mgr.Init(kUserUri, kUserName, kUserPassword, kUserId);
                break;
            case 1:
                mgr.DeleteUser();
                break;
            case 2:
                mgr.Call(kPeerUri, kPeerName, 3);
                break;
            case 3:
                mgr.CallCancel();
                break;
            case 4:
                mgr.Answer();
                break;
            case 5:
                mgr.Reject(2);
                break;
            case 6:
                mgr.Hold();
                break;
            case 7:
                mgr.Unhold();
                break;
            case 8:
                mgr.Transfer();
                break;
            case 9:
                mgr.Disconnect();
                break;
            case 10:
                mgr.SendDTMF(Pick(12));
                break;
            case 11:
                mgr.SendIM(kPeerUri, kPeerName, "hi");
                break;
            case 12:
                mgr.UserActionCancel();
                break;
            case 13:
                mgr.MoveCallAfterState(Pick(2) == 0 ? kCommandA : kCommandB);
                break;
            case 14:
                mgr.WaitForce();
                break;
            case 15:
                mgr.Exit();
                break;
            case 16:
                mgr.ToWait();
                break;
            case 17:
                mgr.Isloggedin();
                break;
            case 18:
                mgr.SetPresence(1);
                break;
            case 19:
                mgr.GetPresence(&status);
                break;
            default:
                (void)mgr.GetErrno();
                break;
        }
    }

    // When no call is live the cases that need one do nothing, and the step passes without an
    // event.
    void Event() {
        kuv_scripted::IScript& script = m_h.Script();
        const int call = LiveControl(true);
        switch (Pick(12)) {
            case 0:
                script.OfferCall(kPeerUri, kPeerName);
                break;
            case 1:
                if (call != 0) script.NotifyAnswer(call, Pick(7));
                break;
            // Two of the twelve draws end a call, so that event is twice as likely as a hold or a
            // transfer.
            case 2:
            case 3:
                if (call != 0) script.NotifyCallEnd(call, Result());
                break;
            case 4:
                if (call != 0) script.NotifyHold(call, Result());
                break;
            case 5:
                if (call != 0) script.NotifyUnhold(call, 0, 2, Result());
                break;
            case 6:
                if (call != 0) {
                    // This unhold brings a second call, made just for the notification, where the
                    // case above passes 0 for none.
                    const int other = script.MakePeerCall(kSecondUri, kSecondName);
                    script.NotifyUnhold(call, other, 1, Result());
                }
                break;
            case 7:
                if (call != 0) script.NotifyTransfer(call, Result());
                break;
            case 8:
                script.ReceiveIM(kPeerUri, kPeerName, "Action=NewMessage");
                break;
            case 9:
                // The message is drawn only here, separately from the call above.
                if (const int im = LiveControl(false); im != 0) script.NotifyIMSent(im, Result());
                break;
            case 10:
                script.NotifyRegister(Result());
                break;
            default:
                script.NotifyUnregister(Result());
                break;
        }
    }

    // A changed result stays in force for later steps until it is set again or reset. One draw in
    // three resets them all, so altered results do not just pile up over a run.
    void Results() {
        kuv_scripted::IScript& script = m_h.Script();
        if (Pick(3) == 0) {
            script.ResetResults();
            return;
        }
        // The draw stays below Op::Count, so Count itself is never passed as an operation.
        const auto op = static_cast<Op>(Pick(static_cast<int>(Op::Count)));
        // GetErrorNo gets one fixed value, the other operations 0 or 1.
        script.SetResult(op, op == Op::GetErrorNo ? 0x101 : Pick(2));
    }

    std::mt19937 m_rng;
    Harness m_h;
};

class RandomRuns : public ::testing::TestWithParam<unsigned> {};

// Each seed gets its own RandomRun and with it a new harness, so no run inherits another's
// controller or queue.
TEST_P(RandomRuns, EveryControlDeletedExactlyOnce) {
    RandomRun run(GetParam());
    run.Run();
}

// The end of the range is excluded: seeds 1 to 16 give 16 runs of up to 400 steps each.
INSTANTIATE_TEST_SUITE_P(statemgr_random, RandomRuns, ::testing::Range(1u, 17u));

}  // namespace
}  // namespace statemgr_test
