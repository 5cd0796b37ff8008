// The web view on WebKitGTK: navigations asked of the owner (cancel and allow),
// completed documents reported once per load, no events after the window goes.
#include <gtest/gtest.h>
#include <webkit2/webkit2.h>

#include <memory>
#include <string>
#include <vector>

#include "afx/webview.h"
#include "gtk_internal.h"
#include "kuvgtk/gtk_backend.h"
#include "png_size.h"
#include "test_windows.h"
#include "xvfb_session.h"

namespace kuvgtk::testing {
namespace {

// The page's link, the direct navigation and the checks share this one constant. Asked compares
// whole strings, so it must be spelled exactly as the view reports it, with the slash before the
// query.
constexpr char kCommandUrl[] = "kuv://kuv.cmd/?cmd=Test";

struct Navigation {
    std::string url;
    bool mainFrame;
};

// The sink the view reports to. Both lists grow in call order and are not cleared during a test,
// so checks on them count everything since SetUp.
class RecordingEvents final : public afx::BrowserEvents {
public:
    bool BeforeNavigate(const std::string& url, bool mainFrame) override {
        navigations.push_back({url, mainFrame});
        return cancelCommands && url.rfind("kuv:", 0) == 0;
    }
    void DocumentComplete(const std::string& url) override { completed.push_back(url); }

    bool cancelCommands = true;
    std::vector<Navigation> navigations;
    std::vector<std::string> completed;
    // Counts exact matches, so a test can tell a navigation asked once from one asked twice.
    int Asked(const std::string& url) const {
        int n = 0;
        for (const Navigation& nav : navigations) n += nav.url == url ? 1 : 0;
        return n;
    }
};

// The command scheme answers with a small page, so an allowed command link loads.
void ServeCommandScheme() {
    // SetUp runs for every test, but the default web context lives as long as the process and
    // takes a scheme only once.
    static bool registered = false;
    if (registered) return;
    registered = true;
    webkit_web_context_register_uri_scheme(
        webkit_web_context_get_default(), "kuv",
        [](WebKitURISchemeRequest* request, gpointer) {
            static const char kPage[] = "<html><body><p>command page</p></body></html>";
            // The stream does not copy the bytes and gets no free function, so the page has to be
            // static. The length leaves out the terminating zero.
            GInputStream* stream =
                g_memory_input_stream_new_from_data(kPage, sizeof kPage - 1, nullptr);
            webkit_uri_scheme_request_finish(request, stream, sizeof kPage - 1, "text/html");
            // The request holds its own reference to the stream by now, so this drops only the one
            // made here.
            g_object_unref(stream);
        },
        nullptr, nullptr);
    // WebKit lets only local pages link to a local scheme. The test page is a file URL and so
    // counts as local, which keeps its command link usable.
    webkit_security_manager_register_uri_scheme_as_local(
        webkit_web_context_get_security_manager(webkit_web_context_get_default()), "kuv");
}

// Each test gets a fresh frame with a web view filling it and a recording sink. Tests start a
// navigation or a click, run the loop until the sink shows the expected call, and often run it a
// little longer so that an unwanted extra call has time to appear.
class gtk_browser : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(StartDisplay());
        ServeCommandScheme();
        // Kept as the full URL because the tests compare it, character for character, with what
        // the hook and AfxWebViewLocation report.
        page_ = "file://" + dir_.Write("page.html",
                                       "<html><body style='background:#fff'>"
                                       "<h1>Local page</h1><a href='" +
                                           std::string(kCommandUrl) +
                                           "'>Run the test command</a></body></html>");
        // RECT holds edges, not sizes: left 20 and right 420 make a frame 400 wide, and 20 to 280
        // makes it 260 high. The screenshot checks rely on these numbers.
        frame_ = MakeFrame("Browser", RECT{20, 20, 20 + 400, 20 + 260}, RGB(255, 255, 255));
        ASSERT_NE(frame_, nullptr);
        events_ = std::make_shared<RecordingEvents>();
        view_ = AfxCreateWebView(frame_, RECT{0, 0, 400, 260}, events_);
        ASSERT_NE(view_, nullptr);
        ShowWindow(frame_, SW_SHOW);
    }
    void TearDown() override {
        // A test may have destroyed the frame itself, so the handle is checked before it is used.
        if (frame_ != nullptr && IsWindow(frame_)) DestroyWindow(frame_);
        RunFor(50);
    }

    // Loads the page and waits for its completion.
    void LoadPage() {
        ASSERT_TRUE(AfxWebViewNavigate(view_, page_.c_str()));
        ASSERT_TRUE(RunUntil([&] { return !events_->completed.empty(); }, 15000))
            << "the local page finished loading";
        // Fatal, because the next line indexes the list; the count of asked navigations below
        // guards navigations[0] in the same way.
        ASSERT_EQ(events_->completed.size(), 1u);
        EXPECT_EQ(events_->completed[0], page_);
        ASSERT_EQ(events_->Asked(page_), 1);
        EXPECT_TRUE(events_->navigations[0].mainFrame);
    }

    void ClickLink() {
        // The script only starts the navigation. Its outcome arrives later through the sink, so
        // callers must run the loop after this.
        ASSERT_TRUE(BrowserRunScript(view_, "document.querySelector('a').click();"));
    }

    TempDir dir_;
    std::string page_;
    HWND frame_ = nullptr;
    HWND view_ = nullptr;
    // Shared with the view; the fixture's reference lets tests read the record and, in one test,
    // drop it to see whether anybody else still holds the sink.
    std::shared_ptr<RecordingEvents> events_;
};

TEST_F(gtk_browser, CommandLinkIsCancelledWithoutLoad) {
    LoadPage();
    const std::string shot = ScreenshotDir() + "/gtk_browser.png";
    // Completion of the load does not mean the page is on the screen yet, so the loop runs on
    // before the picture is taken.
    RunFor(200);
    ASSERT_TRUE(SaveWindowPng(frame_, shot));
    EXPECT_EQ(gtk_test::PngSize(shot).cx, 400) << "the picture has the window's size";
    EXPECT_EQ(gtk_test::PngSize(shot).cy, 260);
    // A blank white view would give a single colour; the smoothed edges of the heading and link
    // text give many.
    EXPECT_GT(DistinctColours(shot, RECT{0, 0, 400, 260}), 4) << "the page is drawn";

    ClickLink();
    ASSERT_TRUE(RunUntil([&] { return events_->Asked(kCommandUrl) == 1; }, 10000))
        << "the hook saw the command URL";
    // Time for a load that should not happen to finish. The one completion expected afterwards is
    // the one from LoadPage.
    RunFor(500);
    EXPECT_EQ(events_->completed.size(), 1u) << "no page load";
    EXPECT_EQ(AfxWebViewLocation(view_), page_);
    EXPECT_EQ(events_->Asked(kCommandUrl), 1);
}

TEST_F(gtk_browser, AllowedCommandLinkLoadsOnce) {
    // Only the answer for "kuv:" URLs changes, so LoadPage behaves as in the other tests.
    events_->cancelCommands = false;
    LoadPage();
    ClickLink();
    // Waits for at least two, then runs on and demands exactly two: a duplicate completion would
    // make it three.
    ASSERT_TRUE(RunUntil([&] { return events_->completed.size() >= 2; }, 10000));
    RunFor(300);
    ASSERT_EQ(events_->completed.size(), 2u) << "one completion per load";
    EXPECT_EQ(events_->completed[1], kCommandUrl);
    EXPECT_EQ(AfxWebViewLocation(view_), kCommandUrl);
    EXPECT_EQ(events_->Asked(kCommandUrl), 1);
}

TEST_F(gtk_browser, SubframeNavigationsAreAskedToo) {
    const std::string inner =
        "file://" + dir_.Write("inner.html", "<html><body>inner</body></html>");
    // The relative src resolves against the outer page's folder. Both files are written to the
    // same directory, so the frame asks for exactly the URL held in inner.
    const std::string outer =
        "file://" +
        dir_.Write("outer.html", "<html><body><iframe src='inner.html'></iframe></body></html>");
    ASSERT_TRUE(AfxWebViewNavigate(view_, outer.c_str()));
    ASSERT_TRUE(RunUntil([&] { return !events_->completed.empty(); }, 15000));
    RunFor(300);
    EXPECT_EQ(events_->Asked(outer), 1);
    EXPECT_EQ(events_->Asked(inner), 1) << "the frame's navigation went through the hook";
    EXPECT_EQ(events_->completed, std::vector<std::string>{outer}) << "only the main document";
}

TEST_F(gtk_browser, CancelledNavigateLoadsNothing) {
    LoadPage();
    // The call succeeds although the hook will refuse the URL; the refusal shows only in the sink
    // and in the missing completion.
    ASSERT_TRUE(AfxWebViewNavigate(view_, kCommandUrl));
    ASSERT_TRUE(RunUntil([&] { return events_->Asked(kCommandUrl) == 1; }, 10000));
    RunFor(500);
    EXPECT_EQ(events_->completed.size(), 1u);
}

TEST_F(gtk_browser, NoEventsAfterTheWindowIsGone) {
    // A weak pointer watches the sink without keeping it alive, so it expires as soon as the last
    // owner lets go.
    std::weak_ptr<RecordingEvents> watched = events_;
    ASSERT_TRUE(AfxWebViewNavigate(view_, page_.c_str()));
    DestroyWindow(frame_);  // while the page is still loading
    // Keeps TearDown from touching the destroyed window.
    frame_ = nullptr;
    // Has to be read before the reset below, which leaves events_ null. The request may or may not
    // have reached the hook before the window went, so both 0 and 1 are accepted later.
    const std::size_t asked = events_->navigations.size();
    events_.reset();
    EXPECT_TRUE(watched.expired()) << "the window let go of the sink";
    RunFor(1000);  // a call into the freed sink would be caught by the sanitizer
    EXPECT_LE(asked, 1u);
    EXPECT_FALSE(IsWindow(view_));
}

// Keys typed on the desktop into a field of the page: the page declines
// Shift's press, which the web view hands back; the character after a
// shifted one must still be typed (it was lost while the handed-back press
// never came back to the web view).
TEST_F(gtk_browser, EveryKeyTypedAfterShiftReachesThePage) {
    page_ = "file://" + dir_.Write("field.html", "<html><body><input id='t'></body></html>");
    LoadPage();
    ASSERT_TRUE(BrowserRunScript(view_, "document.getElementById('t').focus();"));
    // Two focuses are needed: the script above picks the field within the page, this one sends the
    // window's keys to the web view.
    SetFocus(view_);
    RunFor(300);
    detail::NativeWindow* native = detail::Lookup(frame_);
    ASSERT_NE(native, nullptr);
    GdkWindow* gdk = gtk_widget_get_window(native->top);
    ASSERT_NE(gdk, nullptr);
    struct Stroke {
        guint keyval;
        GdkModifierType state;
        GdkEventType type;
    };
    // A key event carries the modifiers held just before it, so Shift's own press has none while
    // its release still has the shift mask.
    const GdkModifierType shift = GDK_SHIFT_MASK;
    const GdkModifierType none = GdkModifierType(0);
    // Spells A, b, colon, c. A plain letter follows each shifted character, since that is the key
    // at risk of being lost.
    const Stroke strokes[] = {
        {GDK_KEY_Shift_L, none, GDK_KEY_PRESS},  {GDK_KEY_A, shift, GDK_KEY_PRESS},
        {GDK_KEY_A, shift, GDK_KEY_RELEASE},     {GDK_KEY_Shift_L, shift, GDK_KEY_RELEASE},
        {GDK_KEY_b, none, GDK_KEY_PRESS},        {GDK_KEY_b, none, GDK_KEY_RELEASE},
        {GDK_KEY_Shift_L, none, GDK_KEY_PRESS},  {GDK_KEY_colon, shift, GDK_KEY_PRESS},
        {GDK_KEY_colon, shift, GDK_KEY_RELEASE}, {GDK_KEY_Shift_L, shift, GDK_KEY_RELEASE},
        {GDK_KEY_c, none, GDK_KEY_PRESS},        {GDK_KEY_c, none, GDK_KEY_RELEASE},
    };
    for (const Stroke& stroke : strokes) {
        // Coordinates of -1 leave the pointer where it is.
        ASSERT_TRUE(gdk_test_simulate_key(gdk, -1, -1, stroke.keyval, stroke.state, stroke.type));
        RunFor(100);  // the page answers each key before the next comes
    }
    // Reads the field back through the hook: the page navigates to a command URL carrying the
    // value, and the sink records it and cancels the load.
    ASSERT_TRUE(BrowserRunScript(
        view_, "location.href = 'kuv://kuv.cmd/?typed=' + document.getElementById('t').value;"));
    const std::string typed = "kuv://kuv.cmd/?typed=Ab:c";
    EXPECT_TRUE(RunUntil(
        [&] {
            for (const Navigation& nav : events_->navigations) {
                if (nav.url.find("?typed=") != std::string::npos) return true;
            }
            return false;
        },
        10000));
    // Stays empty if the wait above timed out, so the comparison then fails and shows that nothing
    // arrived.
    std::string seen;
    for (const Navigation& nav : events_->navigations) {
        if (nav.url.find("?typed=") != std::string::npos) seen = nav.url;
    }
    EXPECT_EQ(seen, typed);
}

TEST_F(gtk_browser, EntriesRefuseWindowsWithoutWebView) {
    const afx::UserDriver& driver = GtkUserDriver();
    // The frame is a valid window but has no web view of its own, so each entry must refuse it
    // rather than find the child's.
    EXPECT_FALSE(driver.BrowserNavigate(frame_, "file:///"));
    EXPECT_FALSE(driver.BrowserAttach(frame_, events_.get()));
    EXPECT_EQ(driver.BrowserLocation(frame_), "");
    // Here the window is right and the URL is not: empty and null are both refused.
    EXPECT_FALSE(driver.BrowserNavigate(view_, ""));
    EXPECT_FALSE(driver.BrowserNavigate(view_, nullptr));
    EXPECT_FALSE(BrowserRunScript(frame_, "1"));
}

}  // namespace
}  // namespace kuvgtk::testing
