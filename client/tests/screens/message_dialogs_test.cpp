// The text-message dialogs on the headless backend: the compose dialog's
// phrases, Insert, the phrase keys, the field's limit and an empty Send; the
// received dialog's text, its alert, Reply hidden without useim, and its
// auto-close.
#include "message_dialogs.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "afx/headless.h"
#include "message_text.h"
#include "resource.h"
#include "run_modal.h"
#include "screens_app.h"
#include "win/clock.h"

namespace screens_test {
namespace {

// Text longer than the buffer would come back cut, so the texts compared here must stay below 8192
// bytes.
std::string TextOf(HWND hwnd) {
    char text[8192] = "";
    ::GetWindowText(hwnd, text, sizeof text);
    return text;
}

// The answer is a zero-based index, or CB_ERR (-1) when no phrase is selected.
int Selected(HWND dialog) {
    return static_cast<int>(::SendMessage(::GetDlgItem(dialog, IDC_PHRASES), CB_GETCURSEL, 0, 0));
}

class MessageDialogs : public ScreensFixture {
protected:
    // The document's list is replaced, not extended, and keeps the given order. The tests call
    // this before they construct the dialog.
    void SetPhrases(std::initializer_list<const char*> phrases) {
        doc_->m_phrases.RemoveAll();
        for (const char* phrase : phrases) doc_->m_phrases.AddTail(phrase);
    }
};

TEST_F(MessageDialogs, ComposeWithPhrasesInsertsAtTheCaretAndStepsRoundTheList) {
    SetPhrases({"Call me", "On my way", "Later"});
    CKuvSendImDialog dialog(doc_);
    dialog.m_strHeader = "To : Bob";
    RunModal(dialog, {[&](HWND hwnd) {
                 EXPECT_TRUE(::IsWindowVisible(::GetDlgItem(hwnd, IDC_PHRASES)));
                 EXPECT_TRUE(::IsWindowVisible(::GetDlgItem(hwnd, IDC_BUTTON_INSERT)));
                 CRect client;
                 ::GetClientRect(hwnd, &client);
                 // The band is 22 pixels and the body 36 rows of 5, so the height is 202. Without
                 // phrases it is 31 rows, or 177.
                 EXPECT_EQ(client.Height(), 22 + 5 * 36);
                 EXPECT_EQ(Selected(hwnd), 0);
                 ::SendMessage(hwnd, WM_COMMAND, 32926, 0);  // before the first: the last
                 EXPECT_EQ(Selected(hwnd), 2);
                 ::SendMessage(hwnd, WM_COMMAND, 32927, 0);  // after the last: the first
                 EXPECT_EQ(Selected(hwnd), 0);
                 ::SendMessage(hwnd, WM_COMMAND, 32927, 0);
                 // The last step forward has moved the selection to index 1, "On my way", which is
                 // the phrase inserted below.
                 HWND text = ::GetDlgItem(hwnd, IDC_MESSAGE_TEXT);
                 ::SetWindowText(text, "ab");
                 ::SendMessage(text, EM_SETSEL, 1, 1);
                 ::SendMessage(hwnd, WM_COMMAND, 32931, 0);
                 // The caret stood between a and b. The phrase goes in there with a line break
                 // after it, and the text on both sides is kept.
                 EXPECT_EQ(TextOf(text), "aOn my way\r\nb");
             }});
}

TEST_F(MessageDialogs, ComposeWithoutPhrasesIsShorterAndInsertDoesNothing) {
    SetPhrases({});
    CKuvSendImDialog dialog(doc_);
    RunModal(dialog, {[&](HWND hwnd) {
                 EXPECT_FALSE(::IsWindowVisible(::GetDlgItem(hwnd, IDC_PHRASES)));
                 EXPECT_FALSE(::IsWindowVisible(::GetDlgItem(hwnd, IDC_BUTTON_INSERT)));
                 CRect client;
                 ::GetClientRect(hwnd, &client);
                 EXPECT_EQ(client.Height(), 22 + 5 * 31);
                 ::SendMessage(hwnd, WM_COMMAND, 32931, 0);
                 // The button is hidden, but its command can still arrive, so it must cope with an
                 // empty phrase list.
                 EXPECT_EQ(TextOf(::GetDlgItem(hwnd, IDC_MESSAGE_TEXT)), "");
             }});
}

TEST_F(MessageDialogs, TheFieldHoldsNoMoreThanFitsInOneTextMessage) {
    // 3 bytes become 4 Base64 characters: the longest message whose command
    // text still fits in a SIP text message's body, and not one byte more.
    const int limit = KuvMaxMessageBytes();
    CKuvCoopClient coop;
    // Base64 length is the byte count rounded up to whole groups of 3, times 4. The second check
    // does the same for limit + 1 bytes. Both can hold only if the limit is a multiple of 3: with
    // 9 bytes the lengths are 12 and 16, but with 10 both would be 16.
    EXPECT_LE(KuvNewMessageText(CString(std::string((limit + 2) / 3 * 4, 'A').c_str())).GetLength(),
              kKuvMaxMessageBody);
    EXPECT_GT(KuvNewMessageText(CString(std::string((limit + 3) / 3 * 4, 'A').c_str())).GetLength(),
              kKuvMaxMessageBody);
    SetPhrases({"0123456789"});
    CKuvSendImDialog dialog(doc_);
    RunModal(dialog, {[&](HWND hwnd) {
                 HWND text = ::GetDlgItem(hwnd, IDC_MESSAGE_TEXT);
                 ::SendMessage(text, EM_SETSEL, 0, -1);
                 ::SendMessage(text, EM_REPLACESEL, FALSE,
                               reinterpret_cast<LPARAM>(std::string(limit + 10, 'x').c_str()));
                 // limit + 10 characters were offered, and the field kept the first part up to its
                 // limit.
                 EXPECT_EQ(TextOf(text).size(), static_cast<std::size_t>(limit));
                 // A phrase that does not fit whole is not inserted in part.
                 ::SetWindowText(text, std::string(limit - 5, 'x').c_str());
                 ::SendMessage(text, EM_SETSEL, -1, -1);
                 // The overlong text above may have left a beep, so the record is cleared to count
                 // only the refusal.
                 afx::ResetHeadlessState();
                 ::SendMessage(hwnd, WM_COMMAND, 32931, 0);
                 // 5 bytes are free and the phrase alone needs 10, so the text must keep its
                 // length exactly.
                 EXPECT_EQ(TextOf(text).size(), static_cast<std::size_t>(limit - 5));
                 EXPECT_EQ(afx::HeadlessState().beeps, std::vector<UINT>{MB_ICONEXCLAMATION})
                     << "the refusal is heard";
             }});
}

TEST_F(MessageDialogs, AnEmptySendDoesNothing) {
    CKuvSendImDialog dialog(doc_);
    RunModal(dialog, {[&](HWND hwnd) {
                 ::SendMessage(::GetDlgItem(hwnd, IDC_BUTTON_MESSAGE), BM_CLICK, 0, 0);
                 // A Send that goes ahead disables the button, as the second half shows with "hi".
                 // A button still enabled is therefore the sign that the empty text was not sent.
                 EXPECT_TRUE(::IsWindowEnabled(::GetDlgItem(hwnd, IDC_BUTTON_MESSAGE)));
                 ::SetWindowText(::GetDlgItem(hwnd, IDC_MESSAGE_TEXT), "hi");
                 ::SendMessage(hwnd, WM_COMMAND, 32930, 0);
                 EXPECT_FALSE(::IsWindowEnabled(::GetDlgItem(hwnd, IDC_BUTTON_MESSAGE)));
             }});
}

TEST_F(MessageDialogs, ReceivedShowsTheTextAndHidesReplyWithoutUseim) {
    for (int useIm : {1, 0}) {
        SCOPED_TRACE(useIm);
        doc_->m_nUseIm = useIm;
        // The beeps are cleared in every round, so each dialog must give its own single alert.
        afx::ResetHeadlessState();
        CKuvReceiveImDialog dialog(doc_);
        dialog.m_strMessage = "hello\r\nthere";
        RunModal(dialog, {[&](HWND hwnd) {
                     EXPECT_EQ(TextOf(::GetDlgItem(hwnd, IDC_BUTTON_STOP)), "hello\r\nthere");
                     // BOOL is turned into bool first, so that any non-zero answer compares equal
                     // to true.
                     EXPECT_EQ(::IsWindowVisible(::GetDlgItem(hwnd, IDC_BUTTON_MESSAGE)) != FALSE,
                               useIm == 1);
                     EXPECT_EQ(::GetFocus(), ::GetDlgItem(hwnd, IDC_BUTTON_CLOSE));
                 }});
        // The message alert: its sound, as the alert player gives it.
        EXPECT_EQ(afx::HeadlessState().beeps, std::vector<UINT>{MB_ICONASTERISK});
    }
}

TEST_F(MessageDialogs, ReceivedClosesItselfHalfASecondAfterItIsShown) {
    auto clock = std::make_shared<win::VirtualClock>();
    // The clock is installed before the dialog is created, so the auto-close delay is measured in
    // virtual time and the test does not wait.
    win::SetClock(clock);
    doc_->m_nUseImAutoClose = 1;
    CKuvReceiveImDialog dialog(doc_);
    // Posted steps come before timers: each step takes the dialog's due timers itself.
    const auto runTimers = [](HWND hwnd) {
        // The filter takes only this window's timer messages and leaves the rest queued. The loop
        // ends when no timer is due.
        MSG msg;
        while (::PeekMessage(&msg, hwnd, WM_TIMER, WM_TIMER, PM_REMOVE)) ::DispatchMessage(&msg);
    };
    bool openAt499 = false;
    bool openAt500 = false;
    const INT_PTR result = RunModal(dialog, {[&](HWND hwnd) {
                                        // 499 and then 1 more millisecond pin the limit exactly:
                                        // still open just before 500, closed at 500.
                                        clock->Advance(499);
                                        runTimers(hwnd);
                                        openAt499 = dialog.ContinueModal() != FALSE;
                                        clock->Advance(1);
                                        runTimers(hwnd);
                                        openAt500 = dialog.ContinueModal() != FALSE;
                                    }});
    // The flag starts as false, so this also fails if the step was not run, which the check for
    // 500 alone would not notice.
    EXPECT_TRUE(openAt499);
    EXPECT_FALSE(openAt500);
    EXPECT_EQ(result, IDCANCEL);
    // The clock is shared by the whole program, so it is taken out again before other tests run.
    win::SetClock(nullptr);
}

}  // namespace
}  // namespace screens_test
