// Calls placed from the client's pages end to end: the client under a private
// Xvfb against Kamailio and baresip (bob), all inside a network namespace the
// test makes, driven by clicks and keys. A click on the Address page's call
// link for a contact whose name the browser sends percent-encoded
// (Jürgen "Bob") calls bob under that very name; a SIP address typed into the
// Dial page and its Call button call bob; after a call that bob gives up and
// one that is rejected, the History page lists missed, received and sent
// calls with their call links, and the missed call's link calls bob back.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "alice_and_bob.h"
#include "phone_network.h"
#include "testing/desktop_client.h"

using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

constexpr const char* kTitle = kuv_test::kClientTitle;
constexpr auto kStep = 20s;

// The contact of the address book, as the page spells it and as it is meant.
constexpr const char* kContactHtml = "J\xc3\xbcrgen &quot;Bob&quot;";
constexpr const char* kContact = "J\xc3\xbcrgen \"Bob\"";

// Colours of the pages: the browser's link colour (the Address page's links),
// the green of style.css (the Dial page's button, the History page's call
// links) and the red of a missed call's name.
constexpr unsigned int kLinkBlue = 0x0000EE;
constexpr unsigned int kGreen = 0x2E7D32;
constexpr unsigned int kMissedRed = 0xB71C1C;
// The page lies between the tool bar and the status bar.
constexpr int kPageTop = 30;
constexpr int kPageBottom = 290;

void ReplaceAll(std::string& text, const std::string& from, const std::string& to) {
    for (std::size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size()) {
        text.replace(at, from.size(), to);
    }
}

class PagesE2E : public kuv_e2e::AliceAndBob {
protected:
    void SetUp() override {
        AliceAndBob::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        WriteAliceSettings("", "usedial=1\r\n");
        // The shipped address book with bob as its one contact.
        std::string book = alice_->folder().Read("HTML/Address.htm");
        ASSERT_NE(book.find("sip:example@localhost"), std::string::npos);
        ReplaceAll(book, "Example", kContactHtml);
        ReplaceAll(book, "sip:example@localhost", headless_phone::kBobUri);
        alice_->folder().Write("HTML/Address.htm", book);
    }

    // Shows a page (Display's target) and waits until the colour shows in the
    // area: the page has loaded and is laid out. Where it shows first.
    kuv_test::WindowPoint ShowPage(const std::string& target, unsigned int colour,
                                   kuv_test::WindowArea area) {
        EXPECT_TRUE(alice_->Deliver("kuv://kuv.cmd/?cmd=Display?target=" + target)) << Log();
        kuv_test::WindowPoint at;
        EXPECT_TRUE(kuv_test::WaitUntil(
            [&] { return alice_->FindColour(kTitle, colour, area, &at); }, kStep))
            << target << " page\n"
            << Log();
        return at;
    }

    // Our call reaches bob, who answers: the calling dialog, then the in-call
    // dialog; bob hangs up.
    void ExpectCallToBob(const char* snapshot = nullptr) {
        EXPECT_TRUE(
            kuv_test::WaitUntil([this] { return Shown("Calling") || Shown("In call"); }, kStep))
            << Log();
        ASSERT_TRUE(bob_.control->WaitFor("CALL_ESTABLISHED", kStep)) << Transcript();
        ASSERT_TRUE(alice_->WaitShown("In call", kStep)) << Transcript();
        if (snapshot != nullptr) {
            std::this_thread::sleep_for(1500ms);
            EXPECT_TRUE(
                alice_->Snapshot("In call", std::string(KUV_SCREENSHOT_DIR) + "/" + snapshot));
        }
        ASSERT_TRUE(bob_.control->Command("hangup"));
        ASSERT_TRUE(bob_.control->WaitFor("CALL_CLOSED", kStep)) << Transcript();
        EXPECT_TRUE(alice_->WaitGone("In call", kStep)) << Log();
        // A marker file is named by the second of its call.
        std::this_thread::sleep_for(1100ms);
    }

    // The marker files of the user's history folder with this extension.
    std::vector<std::string> Markers(const std::string& extension) const {
        std::vector<std::string> names;
        const fs::path folder = fs::path(alice_->folder().path()) / "History" / "alice";
        std::error_code error;
        for (const auto& entry : fs::directory_iterator(folder, error)) {
            const std::string name = entry.path().filename().string();
            if (name.ends_with("." + extension)) names.push_back(name);
        }
        return names;
    }

    // Where the dialogs' lower wide button lies (cells 2, 18, 37, 5).
    static constexpr int kLowX = 100, kLowY = 125;
};

TEST_F(PagesE2E, CallsFromTheAddressAndDialPagesAndBackFromTheHistory) {
    StartAndLogOn();

    // The Address page: the contact's call link, the first link of the page.
    const kuv_test::WindowPoint link = ShowPage("addr", kLinkBlue, {0, kPageTop, 240, kPageBottom});
    ASSERT_TRUE(alice_->Click(kTitle, link.x + 4, link.y + 5));
    ExpectCallToBob("call-talk-from-page.png");
    EXPECT_NE(bob_.peer->Log().find("To: \"J\xc3\xbcrgen \\\"Bob\\\"\" <sip:bob@127.0.0.2>"),
              std::string::npos)
        << "our INVITE names bob as the page does\n"
        << bob_.peer->Log();
    const std::vector<std::string> fromPage = Markers("kuvsnd");
    ASSERT_EQ(fromPage.size(), 1u);
    EXPECT_NE(fromPage[0].find(std::string("(") + kContact + ")sip_bob@127.0.0.2."),
              std::string::npos)
        << fromPage[0];

    // The Dial page: its field lies right above its Call button, which spans
    // the page (the heading left of it is green too).
    const kuv_test::WindowPoint button =
        ShowPage("dial", kGreen, {160, kPageTop, 240, kPageBottom});
    ASSERT_TRUE(alice_->Focus(kTitle));
    ASSERT_TRUE(alice_->Click(kTitle, 120, button.y - 16));
    ASSERT_TRUE(alice_->Type(headless_phone::kBobUri));
    alice_->Snapshot(kTitle, std::string(KUV_SCREENSHOT_DIR) + "/client-dial-typed.png");
    ASSERT_TRUE(alice_->Click(kTitle, 120, button.y + 8));
    ExpectCallToBob();
    EXPECT_EQ(Markers("kuvsnd").size(), 2u) << "the typed address was called";

    // Bob calls and gives up, then calls and is rejected.
    ASSERT_TRUE(bob_.control->Command("dial", headless_phone::kAliceUri));
    ASSERT_TRUE(alice_->WaitShown("Recieving", kStep)) << Transcript();
    std::this_thread::sleep_for(500ms);
    ASSERT_TRUE(bob_.control->Command("hangup"));
    ASSERT_TRUE(alice_->WaitShown("Missed call", kStep)) << Log();
    ASSERT_TRUE(alice_->Click("Missed call", kLowX, kLowY));  // Close
    EXPECT_TRUE(alice_->WaitGone("Missed call", kStep));
    ASSERT_TRUE(bob_.control->Command("dial", headless_phone::kAliceUri));
    ASSERT_TRUE(alice_->WaitShown("Recieving", kStep)) << Transcript();
    std::this_thread::sleep_for(500ms);
    ASSERT_TRUE(alice_->Click("Recieving", kLowX, kLowY));  // Reject
    ASSERT_TRUE(bob_.control->WaitFor("CALL_CLOSED", kStep)) << Transcript();
    EXPECT_TRUE(alice_->WaitGone("Recieving", kStep));
    std::this_thread::sleep_for(500ms);

    // The History page: the missed call's name in red, and one call link per
    // entry down the right edge: the missed call, the received one and the
    // two sent ones.
    ShowPage("hist", kMissedRed, {0, kPageTop, 240, kPageBottom});
    std::this_thread::sleep_for(500ms);
    EXPECT_TRUE(
        alice_->Snapshot(kTitle, std::string(KUV_SCREENSHOT_DIR) + "/client-history-kinds.png"));
    std::vector<kuv_test::WindowPoint> links;
    for (kuv_test::WindowPoint at; alice_->FindColour(
             kTitle, kGreen,
             {190, links.empty() ? kPageTop : links.back().y + 12, 240, kPageBottom}, &at);) {
        links.push_back(at);
    }
    ASSERT_EQ(links.size(), 4u) << "missed, received and two sent calls";
    kuv_test::WindowPoint missed;
    ASSERT_TRUE(alice_->FindColour(kTitle, kMissedRed, {0, kPageTop, 190, kPageBottom}, &missed));
    EXPECT_LT(std::abs(missed.y - links[0].y), 8) << "the first entry is the missed call";
    EXPECT_EQ(Markers("kuvlev").size(), 1u);
    EXPECT_EQ(Markers("kuvrcv").size(), 1u);

    // Its call link calls bob back.
    ASSERT_TRUE(alice_->Click(kTitle, links[0].x + 6, links[0].y + 5));
    ExpectCallToBob();
    EXPECT_EQ(Markers("kuvsnd").size(), 3u);
}

}  // namespace
