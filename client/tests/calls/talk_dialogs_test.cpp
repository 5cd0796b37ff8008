// The in-call dialog, the DTMF pad and the volume dialog on the headless
// backend with the scripted SIP control: the buttons of each call state, hold
// and resume through the line, the transfer in state 11, the volume steps and
// the volume kept per call, a typed digit and a pasted one.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "dialog_steps.h"
#include "dtmf_dialog.h"
#include "registry_user.h"
#include "resource.h"
#include "session_fixture.h"
#include "sound/mmsystem.h"
#include "talk_dialog.h"
#include "ui-base/messages.h"
#include "volume_dialog.h"
#include "win/registry.h"

using calls_test::Click;
using calls_test::Command;
using calls_test::RunSteps;
using client_test::Session;

namespace {

// The left channel is the low word and the right one the high word, as waveOutSetVolume takes
// them. Both must stay within 65535, since a larger left value would run into the right channel.
// Vol(0, 65535) is 0xFFFF0000.
constexpr DWORD Vol(DWORD left, DWORD right) {
    return left | (right << 16);
}

// WAVE_MAPPER is a device number where the functions take a handle. It is widened to pointer size
// first, so that the cast to the handle type keeps the width.
HWAVEOUT Mapper() {
    return reinterpret_cast<HWAVEOUT>(static_cast<UINT_PTR>(WAVE_MAPPER));
}

// A failed read leaves 0, which reads like silence.
DWORD Volume() {
    DWORD v = 0;
    waveOutGetVolume(Mapper(), &v);
    return v;
}

// The volume does not belong to a session and carries over from one test to the next, so the tests
// that compare it set their own starting value first.
void SetVolume(DWORD v) {
    waveOutSetVolume(Mapper(), v);
}

bool Enabled(CWnd& w) {
    return w.GetSafeHwnd() != nullptr && w.IsWindowEnabled();
}

template <class Dialog>
Dialog* Open(CKuvClientDoc& doc) {
    return dynamic_cast<Dialog*>(doc.GetOpenDialog());
}

// Keeps the order and the repetitions, so the size of the result tells how often an operation was
// sent.
std::vector<std::string> Matching(const std::vector<std::string>& log, const std::string& part) {
    std::vector<std::string> found;
    std::copy_if(log.begin(), log.end(), std::back_inserter(found),
                 [&](const std::string& l) { return l.find(part) != std::string::npos; });
    return found;
}

// ---- The buttons of each state ------------------------------------------------

struct StateCase {
    int state;
    // The first five say whether the button is enabled; pushed is the check mark of Hold.
    bool hold, forward, dtmf, volume, disconnect, pushed;
    const char* status;  // the document's status text
};

void PrintTo(const StateCase& c, std::ostream* os) {
    *os << "state " << c.state;
}

class TalkState : public ::testing::TestWithParam<StateCase> {};

TEST_P(TalkState, SetsTheButtonsOfTheState) {
    const StateCase& c = GetParam();
    calls_test::CallSession session;
    ASSERT_TRUE(session.LogOn());
    CKuvClientDoc& doc = session.Doc();
    CKuvTalkDialog talk(&doc);
    // The expectations lie inside the step. If the step never ran they would all be skipped, and
    // only this flag would show it.
    bool ran = false;
    // SetPeer runs the dialog modally and returns when it closes. It opens in state 5 for every
    // row; the step then switches it to the row's state. As the step leaves it open, RunSteps'
    // driver ends it.
    calls_test::RunDialog(session, talk, [&] { talk.SetPeer("sip:bob@h", "Bob", 5); },
                          {[&](CKuvClientDoc& d) {
                              talk.UpdateState(nullptr, nullptr, c.state);
                              EXPECT_EQ(Enabled(talk.m_btnHold), c.hold);
                              EXPECT_EQ(Enabled(talk.m_btnForward), c.forward);
                              EXPECT_EQ(Enabled(talk.m_btnDtmf), c.dtmf);
                              EXPECT_EQ(Enabled(talk.m_btnVolume), c.volume);
                              EXPECT_EQ(Enabled(talk.m_btnDisconnect), c.disconnect);
                              EXPECT_EQ(talk.m_btnHold.IsChecked() != FALSE, c.pushed);
                              EXPECT_EQ(d.m_strStatusText.str(), c.status);
                              ran = true;
                          }});
    EXPECT_TRUE(ran);
}

// Hold works in states 5 and 7, the transfer button only in 7, DTMF and Volume in 5 and 11, and
// Disconnect in each row. Hold looks pushed from 6 to 8, thus already while the hold is only asked
// for.
INSTANTIATE_TEST_SUITE_P(
    States, TalkState,
    ::testing::Values(StateCase{5, true, false, true, true, true, false, "Connected"},
                      StateCase{6, false, false, false, false, true, true, "Waiting with holding"},
                      StateCase{7, true, true, false, false, true, true, "Holding"},
                      StateCase{8, false, false, false, false, true, true, "Holded"},
                      StateCase{11, false, false, true, true, true, false,
                                "Connected with holding"}));

// A request and its confirmation lie in different steps, so the queue settles in between and the
// state after each can be read: 6 after the click, 7 after NotifyHold, 5 after NotifyUnhold.
TEST(TalkDialog, HoldAndResumeFollowTheLineAndTheScreenEndsWithTheCall) {
    calls_test::CallSession session;
    ASSERT_TRUE(session.LogOn());
    CKuvClientDoc& doc = session.Doc();
    doc.SendCallTo("Bob", "sip:bob@h");
    int call = 0;
    std::vector<std::string> log;
    std::vector<int> states;
    // Kept over several steps. That holds only as long as one and the same screen stays open,
    // which the third step checks before it uses the pointer.
    CKuvTalkDialog* first = nullptr;
    const auto ran =
        RunSteps(session, {[&](CKuvClientDoc&) {
                               call = session.Script().LastCreatedCall();
                               session.Script().NotifyAnswer(call, 1);
                           },
                           [&](CKuvClientDoc& d) {
                               first = Open<CKuvTalkDialog>(d);
                               ASSERT_NE(first, nullptr);
                               // Emptied here and read again only in the last step, so the log
                               // spans the whole hold and resume and can show that each was sent
                               // exactly once.
                               session.Script().TakeLog();
                               Click(first, IDC_BUTTON_HOLD);
                           },
                           [&](CKuvClientDoc& d) {
                               states.push_back(d.GetCallState());  // 6: the hold is asked for
                               session.Script().NotifyHold(call, 1);
                           },
                           [&](CKuvClientDoc& d) {
                               states.push_back(d.GetCallState());  // 7: holding
                               EXPECT_EQ(Open<CKuvTalkDialog>(d), first)
                                   << "the same screen follows the hold";
                               EXPECT_TRUE(first->m_btnHold.IsChecked());
                               Command(d, ID_CLICK);  // CLICK resumes as Hold does
                           },
                           [&](CKuvClientDoc& d) { session.Script().NotifyUnhold(call, 0, 2, 1); },
                           [&](CKuvClientDoc& d) {
                               states.push_back(d.GetCallState());  // 5: connected again
                               EXPECT_FALSE(first->m_btnHold.IsChecked());
                               log = session.Script().TakeLog();
                               session.Script().NotifyCallEnd(call, 1);
                           }});
    EXPECT_EQ(ran.ran, 6);
    EXPECT_FALSE(ran.forced) << "the waiting line closed the screen";
    EXPECT_EQ(states, (std::vector<int>{6, 7, 5}));
    // The dot keeps the two searches apart: ".Hold" is not found in a line with ".Unhold".
    EXPECT_EQ(Matching(log, ".Hold").size(), 1u) << ::testing::PrintToString(log);
    EXPECT_EQ(Matching(log, ".Unhold").size(), 1u) << ::testing::PrintToString(log);
    EXPECT_EQ(doc.GetCallState(), 2);
}

TEST(TalkDialog, DisconnectInStateElevenTransfersAndOtherwiseHangsUp) {
    struct Case {
        int state;
        const char* operation;
    };
    // Each state gets a session and a call of its own, because the click ends the call or the
    // screen.
    for (const Case& c : {Case{5, ".CallEnd"}, Case{11, ".Transfer("}}) {
        calls_test::CallSession session;
        ASSERT_TRUE(session.LogOn());
        CKuvClientDoc& doc = session.Doc();
        doc.SendCallTo("Bob", "sip:bob@h");
        std::vector<std::string> log;
        RunSteps(session, {[&](CKuvClientDoc&) {
                               session.Script().NotifyAnswer(session.Script().LastCreatedCall(), 1);
                           },
                           [&](CKuvClientDoc& d) {
                               auto* talk = Open<CKuvTalkDialog>(d);
                               ASSERT_NE(talk, nullptr);
                               // Changes only what the dialog believes. The line itself is
                               // connected without a held call, so the button's choice is tested
                               // apart from the line.
                               talk->m_nState = c.state;
                               session.Script().TakeLog();
                               Click(talk, IDC_BUTTON_DISCONNECT);
                               log = session.Script().TakeLog();
                           }});
        if (c.state == 11) {
            // Without a held call the controller refuses the transfer: the
            // screen ends by itself (its box aside).
            EXPECT_TRUE(Matching(log, ".CallEnd").empty()) << ::testing::PrintToString(log);
        } else {
            EXPECT_EQ(Matching(log, c.operation).size(), 1u) << ::testing::PrintToString(log);
        }
    }
}

// ---- Volume -------------------------------------------------------------------

struct StepCase {
    DWORD before;
    bool up;
    DWORD after;
};

// Hex shows the channels side by side, the right one first: Vol(58982, 58981) prints as e665e666.
void PrintTo(const StepCase& c, std::ostream* os) {
    *os << std::hex << c.before << (c.up ? " up" : " down");
}

class VolumeStep : public ::testing::TestWithParam<StepCase> {};

// StepVolume is called without a dialog or a session and works on the wave-out volume directly,
// one channel at a time.
TEST_P(VolumeStep, StepsEachChannel) {
    const StepCase& c = GetParam();
    SetVolume(c.before);
    CKuvTalkDialog::StepVolume(c.up ? TRUE : FALSE);
    EXPECT_EQ(Volume(), c.after);
}

// A step is 6553, a tenth of 65535 rounded down. Up stops at 65535: 60000 + 6553 would be 66553.
// Down subtracts only from values above 6553, so 6554 becomes 1, while 6553, 3000 and 0 all give
// 6553.
INSTANTIATE_TEST_SUITE_P(Steps, VolumeStep,
                         ::testing::Values(StepCase{Vol(60000, 60000), true, Vol(65535, 65535)},
                                           StepCase{Vol(58982, 58981), true, Vol(65535, 65534)},
                                           StepCase{Vol(10000, 0), true, Vol(16553, 6553)},
                                           StepCase{Vol(6553, 6553), false, Vol(6553, 6553)},
                                           StepCase{Vol(3000, 0), false, Vol(6553, 6553)},
                                           StepCase{Vol(6554, 13107), false, Vol(1, 6554)},
                                           StepCase{Vol(65535, 20000), false, Vol(58982, 13447)}));

// The channels may differ before, but the trackbar has one position for both, so any move sets
// them to the same value.
struct TrackCase {
    DWORD before;     // the wave-out volume when the dialog opens
    int position;     // where the trackbar starts
    const char* act;  // "set N", "up", "down", "right", "left"
    int after;        // the trackbar's position
    DWORD volume;     // the wave-out volume after
};

void PrintTo(const TrackCase& c, std::ostream* os) {
    *os << c.act << " from " << c.position;
}

class VolumeTrackbar : public ::testing::TestWithParam<TrackCase> {};

TEST_P(VolumeTrackbar, SetsTheWaveOutVolume) {
    const TrackCase& c = GetParam();
    calls_test::CallSession session;
    ASSERT_TRUE(session.LogOn());
    CKuvClientDoc& doc = session.Doc();
    SetVolume(c.before);
    CKuvVolumeDialog volume(&doc, nullptr);
    // No trackbar position is -1, so a step that did not run makes the comparisons fail.
    int start = -1;
    int after = -1;
    calls_test::RunDialog(
        session, volume, [&] { volume.DoModal(); }, {[&](CKuvClientDoc&) {
            start = volume.m_slider.GetPos();
            const std::string act = c.act;
            if (act.rfind("set ", 0) == 0) {
                // Setting the position from code sends no notification. The scroll message that a
                // user's drag would cause is therefore sent by hand, with the trackbar's handle as
                // its source.
                volume.m_slider.SetPos(std::stoi(act.substr(4)));
                volume.SendMessage(WM_HSCROLL, TB_THUMBPOSITION,
                                   reinterpret_cast<LPARAM>(volume.m_slider.GetSafeHwnd()));
            } else if (act == "up" || act == "down") {
                volume.SendMessage(WM_COMMAND, act == "up" ? 32932 : 32933, 0);
            } else {
                // Keys reach PreTranslateMessage from the message loop before they are dispatched,
                // and SendMessage would bypass it. TRUE means that the trackbar never gets the key
                // and cannot move a second time on its own.
                MSG key{volume.m_slider.GetSafeHwnd(),
                        WM_KEYDOWN,
                        static_cast<WPARAM>(act == "right" ? VK_RIGHT : VK_LEFT),
                        0,
                        0,
                        {}};
                EXPECT_TRUE(volume.PreTranslateMessage(&key)) << "the key is swallowed";
            }
            after = volume.m_slider.GetPos();
        }});
    EXPECT_EQ(start, c.position);
    EXPECT_EQ(after, c.after);
    EXPECT_EQ(Volume(), c.volume);
}

// Position n sets 65535 * n / 10, rounded down: 7 gives 45874 and 3 gives 19660. The starting
// position comes from the left channel, also rounded down: 32767 lies just below half and gives 4.
// "up" at 10 and "down" at 0 do not move the trackbar but still write both channels.
INSTANTIATE_TEST_SUITE_P(
    Positions, VolumeTrackbar,
    ::testing::Values(TrackCase{Vol(65535, 65535), 10, "set 7", 7, Vol(45874, 45874)},
                      TrackCase{Vol(32767, 100), 4, "up", 5, Vol(32767, 32767)},
                      TrackCase{Vol(65535, 0), 10, "up", 10, Vol(65535, 65535)},
                      TrackCase{Vol(0, 65535), 0, "down", 0, Vol(0, 0)},
                      TrackCase{Vol(13107, 13107), 2, "right", 3, Vol(19660, 19660)},
                      TrackCase{Vol(13107, 13107), 2, "left", 1, Vol(6553, 6553)}));

DWORD StoredVolume(const char* name) {
    HKEY key = nullptr;
    if (RegOpenKeyEx(HKEY_CURRENT_USER, kKuvRegistryKey, 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS)
        return 0xDEADBEEF;
    // Remains when the value cannot be read, as for a missing key above. It differs from each
    // volume the test expects, so a missing entry cannot pass for a stored one.
    DWORD value = 0xDEADBEEF;
    DWORD type = 0;
    DWORD size = sizeof value;
    RegQueryValueEx(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size);
    RegCloseKey(key);
    return value;
}

void StoreVolume(const char* name, DWORD value) {
    HKEY key = nullptr;
    // RegCreateKeyEx opens the key if it already exists, so this works whether or not the session
    // has written there. A failed assertion leaves only this helper, not the test.
    ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, kKuvRegistryKey, 0, nullptr, 0, KEY_ALL_ACCESS,
                             nullptr, &key, nullptr),
              ERROR_SUCCESS);
    RegSetValueEx(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
    RegCloseKey(key);
}

// Three volumes are followed: 52428 from before the call, 13107 stored by the last call and 19660
// after one step up. The call starts at the stored one, puts the earlier one under "oldvolume",
// keeps its own at the end and gives the earlier one back.
TEST(TalkVolume, TheCallKeepsItsVolumeAndADialogCloseUnderTheVolumeDialogRestoresTheOldOne) {
    calls_test::CallSession session;
    ASSERT_TRUE(session.LogOn());
    CKuvClientDoc& doc = session.Doc();
    const DWORD lastCall = Vol(13107, 13107);  // trackbar step 2
    const DWORD before = Vol(52428, 52428);
    // Both values are set before the call, because the in-call screen takes over the stored volume
    // when it opens and saves the current one.
    StoreVolume("volume", lastCall);
    SetVolume(before);
    doc.SendCallTo("Bob", "sip:bob@h");
    DWORD inCall = 0;
    bool bothClosed = false;
    RunSteps(session, {[&](CKuvClientDoc&) {
                           session.Script().NotifyAnswer(session.Script().LastCreatedCall(), 1);
                       },
                       [&](CKuvClientDoc& d) {
                           inCall = Volume();
                           EXPECT_EQ(StoredVolume("oldvolume"), before);
                           auto* talk = Open<CKuvTalkDialog>(d);
                           ASSERT_NE(talk, nullptr);
                           // A click that is sent would return only when the volume dialog closes,
                           // and the next step would never come. A posted one lets this step
                           // finish first.
                           calls_test::PostClick(
                               talk, IDC_BUTTON_REJECT);  // Volume: runs the nested dialog
                       },
                       [&](CKuvClientDoc& d) {
                           auto* talk = Open<CKuvTalkDialog>(d);
                           ASSERT_NE(talk, nullptr);
                           // The document's open dialog is still the in-call screen while the
                           // volume dialog runs, so the inner one has to be reached through it.
                           auto* nested = dynamic_cast<CKuvVolumeDialog*>(talk->m_pNested);
                           ASSERT_NE(nested, nullptr) << "the volume dialog is open";
                           EXPECT_TRUE(talk->m_btnVolume.IsChecked());
                           EXPECT_FALSE(Enabled(talk->m_btnDisconnect));
                           nested->SendMessage(WM_COMMAND, 32932, 0);  // one step up: 2 -> 3
                           // The command is only posted, so both dialogs are still open here and
                           // close after this step has returned. What they store and restore can
                           // be checked only after RunSteps.
                           d.PostCommand(0);  // the document closes the open dialog
                           bothClosed = true;
                       }});
    EXPECT_TRUE(bothClosed);
    EXPECT_EQ(inCall, lastCall) << "the call gets the volume of the last call";
    EXPECT_EQ(StoredVolume("volume"), Vol(19660, 19660)) << "the call's volume is kept";
    EXPECT_EQ(Volume(), before) << "the volume from before the call is back";
    EXPECT_FALSE(doc.HasDialogWindow());
}

// ---- DTMF -----------------------------------------------------------------------

struct DigitCase {
    const char* name;
    const char* input;  // typed (one character) or pasted into the digits field
    const char* sent;   // the SendDTMF line, "" for none
    // True by default, so only the pasted rows have to name it.
    bool typed = true;
};

void PrintTo(const DigitCase& c, std::ostream* os) {
    *os << c.name;
}

class DtmfDigits : public ::testing::TestWithParam<DigitCase> {};

// The call is answered, the key pad opened by a posted click, the input entered and read back, and
// finally the call hung up. No end is notified after that, so RunSteps ends whatever is still
// open, and its result is not looked at.
TEST_P(DtmfDigits, ATypedDigitSendsItsKeyAndPastedTextNothing) {
    const DigitCase& c = GetParam();
    calls_test::CallSession session;
    ASSERT_TRUE(session.LogOn());
    CKuvClientDoc& doc = session.Doc();
    doc.m_nUseDtmf = 1;
    doc.SendCallTo("Bob", "sip:bob@h");
    std::vector<std::string> log;
    // Starts with text that is not empty, so the final comparison with "" can succeed only if the
    // field was really read.
    std::string left = "?";
    RunSteps(session,
             {[&](CKuvClientDoc&) {
                  session.Script().NotifyAnswer(session.Script().LastCreatedCall(), 1);
              },
              [&](CKuvClientDoc& d) {
                  auto* talk = Open<CKuvTalkDialog>(d);
                  ASSERT_NE(talk, nullptr);
                  calls_test::PostClick(talk,
                                        IDC_BUTTON_ANSWER);  // DTMF: runs the key pad
              },
              [&](CKuvClientDoc& d) {
                  auto* talk = Open<CKuvTalkDialog>(d);
                  ASSERT_NE(talk, nullptr);
                  auto* pad = dynamic_cast<CKuvDtmfDialog*>(talk->m_pNested);
                  ASSERT_NE(pad, nullptr) << "the key pad is open";
                  EXPECT_EQ(CWnd::GetFocus(), &pad->m_digits) << "the field has the focus";
                  session.Script().TakeLog();
                  if (c.typed) {
                      pad->m_digits.SendMessage(WM_CHAR, static_cast<WPARAM>(c.input[0]), 1);
                  } else {
                      // ReplaceSel puts the text in at once and without character messages, so the
                      // pad learns of it only through the change of the field.
                      pad->m_digits.ReplaceSel(c.input);  // pasted
                  }
                  // Other operations in the log are filtered out. The list is then compared as a
                  // whole, which also rules out that one digit is sent twice.
                  log = Matching(session.Script().TakeLog(), "SendDTMF");
                  CString text;
                  pad->m_digits.GetWindowText(text);
                  left = text.str();
                  Click(pad, IDC_DTMF_CLOSE);
              },
              [&](CKuvClientDoc& d) { d.Disconnect(); }});
    if (*c.sent == '\0') {
        EXPECT_TRUE(log.empty()) << ::testing::PrintToString(log);
    } else {
        EXPECT_EQ(log, (std::vector<std::string>{c.sent}));
    }
    EXPECT_EQ(left, "") << "the field is cleared";
}

// What counts is the text in the field, not how it got there: a single pasted 5 is sent like a
// typed one, while 55 and a letter send nothing. Star is key 10 and hash key 11. The field is
// empty afterwards in every row.
INSTANTIATE_TEST_SUITE_P(Input, DtmfDigits,
                         ::testing::Values(DigitCase{"typed_five", "5", "c1.SendDTMF(5)"},
                                           DigitCase{"typed_star", "*", "c1.SendDTMF(10)"},
                                           DigitCase{"typed_hash", "#", "c1.SendDTMF(11)"},
                                           DigitCase{"typed_zero", "0", "c1.SendDTMF(0)"},
                                           DigitCase{"pasted_55", "55", "", false},
                                           DigitCase{"pasted_5", "5", "c1.SendDTMF(5)", false},
                                           DigitCase{"a_letter", "a", ""}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(DtmfPad, EveryKeyButtonSendsItsKeyNumber) {
    // Relies on the button ids running without gaps from 1 to hash, with 1 to 9 in order:
    // IDC_DTMF_1 + 4 must give key 5.
    for (UINT id = IDC_DTMF_1; id <= IDC_DTMF_HASH; ++id) {
        const int expected = id == IDC_DTMF_STAR   ? 10
                             : id == IDC_DTMF_0    ? 0
                             : id == IDC_DTMF_HASH ? 11
                                                   : static_cast<int>(id - IDC_DTMF_1 + 1);
        EXPECT_EQ(CKuvDtmfDialog::KeyNumber(id), expected) << id;
    }
    // A button that is no key gives -1, since 0 is already the number of a real key.
    EXPECT_EQ(CKuvDtmfDialog::KeyNumber(IDC_DTMF_CLOSE), -1);
}

}  // namespace
