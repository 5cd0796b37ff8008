// The browser host on WebKitGTK under a private Xvfb: command links cancelled
// and reported with no page load, the same link allowed, one reload with the
// hook's query, none with an empty buffer.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "afx/backend.h"
#include "run_until.h"
#include "ui-base/browser_wnd.h"
#include "xvfb_display.h"

namespace {

// Initialised at namespace scope, so the private display is chosen before a test opens its first
// window.
const bool g_display = gtk_test::UseXvfbDesktop();

// Keeps the URLs given to the two hooks in order of arrival and lets a test choose the answers:
// whether command links are cancelled and which query is written for a reload.
class CRecordingBrowser : public CKuvBrowserWnd {
public:
    std::vector<std::string> before;
    std::vector<std::string> complete;
    bool cancelCommands = true;
    std::string query;         // written by OnDocumentComplete for pages without a query
    bool alwaysWrite = false;  // for every page

protected:
    // Returning TRUE cancels the navigation. The URL is recorded first, so cancelled links appear
    // here too; a null URL is stored as an empty string and let through.
    BOOL OnBeforeNavigate2(const char* url, char*, UINT) override {
        before.push_back(url != nullptr ? url : "");
        return cancelCommands && url != nullptr &&
               std::string(url).find("cmd=") != std::string::npos;
    }
    void OnDocumentComplete(const char* url, char* buffer, UINT size) override {
        const std::string u = url != nullptr ? url : "";
        complete.push_back(u);
        // A page that already has a query normally gets nothing written, so the hook itself stops
        // after one reload. With alwaysWrite set, that guard is gone and only the host can prevent
        // an endless series.
        if (alwaysWrite || u.find('?') == std::string::npos)
            snprintf(buffer, size, "%s", query.c_str());
    }
};

// Gives each test its own folder of pages and a new browser inside a popup frame. Two pages act by
// themselves: page.html clicks its command link once loaded, and keys.html turns a key press into
// a navigation that carries the key code, so script activity can be seen in the recorded URLs.
class uibase_BrowserXvfb : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the final name into this buffer, so it must be a writable array and not a
        // pointer to a literal.
        char pattern[] = "/tmp/kuv-uibase-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        Write("page.html",
              "<html><body><a id='l' href='cmd.html?cmd=Display&amp;target=hist'>command</a>"
              "<script>window.onload = function() { document.getElementById('l').click(); };"
              "</script></body></html>");
        Write("cmd.html", "<html><body>command page</body></html>");
        Write("plain.html", "<html><body>plain</body></html>");
        Write("keys.html",
              "<html><body>keys<script>document.addEventListener('keydown', function(e) {"
              " location.href = 'cmd.html?cmd=key&code=' + e.keyCode; });</script></body></html>");
        ASSERT_TRUE(frame.CreateEx(0, nullptr, "browser", WS_POPUP | WS_VISIBLE, 0, 0, 240, 320,
                                   nullptr, 0));
        ASSERT_TRUE(browser.Create(&frame, CRect(0, 0, 240, 320)));
    }
    void TearDown() override {
        frame.DestroyWindow();
        // Runs the event loop briefly after the frame is destroyed, before the page files are
        // removed.
        gtk_test::RunFor(50);
        for (const char* name : {"page.html", "cmd.html", "plain.html", "keys.html"}) {
            unlink((dir + "/" + name).c_str());
        }
        // rmdir removes only an empty folder, so a page added in SetUp must also be added to the
        // list above.
        rmdir(dir.c_str());
    }
    // The temporary stream is closed at the end of the statement, so the page is on disk before a
    // test navigates to it.
    void Write(const char* name, const char* text) { std::ofstream(dir + "/" + name) << text; }
    std::string Url(const char* name) const { return "file://" + dir + "/" + name; }
    // Compares only the start, so cmd.html also matches when it was loaded with a query behind it.
    bool Completed(const std::string& prefix) const {
        for (const auto& url : browser.complete) {
            if (url.rfind(prefix, 0) == 0) return true;
        }
        return false;
    }

    std::string dir;
    CWnd frame;
    CRecordingBrowser browser;
};

}  // namespace

TEST_F(uibase_BrowserXvfb, ACommandLinkIsCancelledReportedAndLoadsNothing) {
    ASSERT_TRUE(browser.Navigate(Url("page.html").c_str()));
    ASSERT_TRUE(gtk_test::RunUntil(
        [&] {
            // The wait watches the list of attempted navigations, because a cancelled link never
            // reaches the completed list.
            for (const auto& url : browser.before) {
                if (url.find("cmd=Display") != std::string::npos) return true;
            }
            return false;
        },
        15000))
        << "the link's navigation was not reported";
    // A load that slipped through would need time to complete; checking at once could pass before
    // it showed up.
    gtk_test::RunFor(500);
    EXPECT_EQ(browser.complete, (std::vector<std::string>{Url("page.html")}));
    EXPECT_FALSE(Completed(Url("cmd.html")));
}

TEST_F(uibase_BrowserXvfb, TheSameLinkAllowedLoads) {
    browser.cancelCommands = false;
    ASSERT_TRUE(browser.Navigate(Url("page.html").c_str()));
    EXPECT_TRUE(gtk_test::RunUntil([&] { return Completed(Url("cmd.html")); }, 15000));
    // The page's HTML writes the separator as an entity, and the URL arrives with a plain
    // ampersand.
    EXPECT_EQ(browser.complete.back(), Url("cmd.html") + "?cmd=Display&target=hist");
}

TEST_F(uibase_BrowserXvfb, AQueryFromTheHookGivesExactlyOneReload) {
    browser.query = "?userid=abc&name=a b";
    ASSERT_TRUE(browser.Navigate(Url("plain.html").c_str()));
    ASSERT_TRUE(gtk_test::RunUntil([&] { return browser.complete.size() >= 2; }, 15000));
    // Two completions are the page and its reload. The further 700 ms leave room for an unwanted
    // third, which the exact count would catch.
    gtk_test::RunFor(700);
    ASSERT_EQ(browser.complete.size(), 2u);
    EXPECT_EQ(browser.complete[1], Url("plain.html") + "?userid=abc&name=a%20b");
}

TEST_F(uibase_BrowserXvfb, AHookThatAlwaysWritesTheSameTextReloadsExactlyOnce) {
    struct Case {
        const char* query;
        const char* reloaded;  // the query of the one reload
    };
    // The rows cover a bare question mark, a space, a text whose missing question mark is added,
    // and characters that must be escaped. An unescaped # would start a fragment and cut z off the
    // query.
    const Case cases[] = {
        {"?", "?"},
        {"?userid=abc&name=a b", "?userid=abc&name=a%20b"},
        {"auto=1", "?auto=1"},
        {"?q=\"x\"<y>#z", "?q=%22x%22%3Cy%3E%23z"},
    };
    browser.alwaysWrite = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query);
        // Without clearing, the two entries of the previous case would end the wait immediately.
        browser.complete.clear();
        browser.query = c.query;
        ASSERT_TRUE(browser.Navigate(Url("plain.html").c_str()));
        ASSERT_TRUE(gtk_test::RunUntil([&] { return browser.complete.size() >= 2; }, 15000));
        gtk_test::RunFor(700);
        EXPECT_EQ(browser.complete,
                  (std::vector<std::string>{Url("plain.html"), Url("plain.html") + c.reloaded}));
    }
}

TEST_F(uibase_BrowserXvfb, AnEmptyBufferGivesNoReload) {
    ASSERT_TRUE(browser.Navigate(Url("plain.html").c_str()));
    ASSERT_TRUE(gtk_test::RunUntil([&] { return !browser.complete.empty(); }, 15000));
    // The wait ends at the first completion, so this pause is what gives a wrong reload the chance
    // to appear.
    gtk_test::RunFor(700);
    EXPECT_EQ(browser.complete, (std::vector<std::string>{Url("plain.html")}));
}

TEST_F(uibase_BrowserXvfb, TheBrowserFillsTheHostWhenItMoves) {
    EXPECT_TRUE(browser.MoveWindow(10, 20, 200, 150, TRUE));
    // The windows are nested: the frame's child is the host and the host's child is the browser
    // view. The view's client area starts at 0, 0 wherever the host lies, so only the new size of
    // 200 by 150 matters.
    CWnd* host = frame.GetWindow(GW_CHILD);
    ASSERT_NE(host, nullptr);
    CWnd* view = host->GetWindow(GW_CHILD);
    ASSERT_NE(view, nullptr);
    CRect rect;
    view->GetClientRect(&rect);
    EXPECT_EQ(rect, CRect(0, 0, 200, 150));
}

TEST_F(uibase_BrowserXvfb, AKeyOfferedToTheBrowserReachesThePage) {
    ASSERT_TRUE(browser.Navigate(Url("keys.html").c_str()));
    ASSERT_TRUE(gtk_test::RunUntil([&] { return !browser.complete.empty(); }, 15000));
    // The right arrow as the desktop posts it (X key code 114 on the server's keymap).
    afx::backend::KeyStroke right;
    right.vk = VK_RIGHT;
    // X key codes lie 8 above the scan codes used here, so 114 becomes 106.
    right.scanCode = 114 - 8;
    MSG msg{};
    msg.hwnd = frame.m_hWnd;
    msg.message = WM_KEYDOWN;
    msg.wParam = VK_RIGHT;
    msg.lParam = afx::backend::KeyDataOf(right);
    // The message is addressed to the frame, not to the view, so it reaches the page only if the
    // browser passes it on. The page's script then navigates with code=39, the value of VK_RIGHT;
    // the hook cancels that link, which is why the wait below looks at the attempted URLs.
    EXPECT_TRUE(browser.TranslateAcceleratorA(&msg)) << "the browser takes it";
    EXPECT_TRUE(gtk_test::RunUntil(
        [&] {
            for (const auto& url : browser.before) {
                if (url.find("cmd=key&code=39") != std::string::npos) return true;
            }
            return false;
        },
        5000))
        << "the page saw the key";
    // Everything but the message type stays the same, so the type alone decides the refusal.
    msg.message = WM_CHAR;
    EXPECT_FALSE(browser.TranslateAcceleratorA(&msg)) << "only key messages";
}

// Runs without the fixture: the object is constructed but Create is never called, and the calls
// must return FALSE rather than rely on a window.
TEST(uibase_BrowserBeforeCreate, NavigateTranslateAndIsWindowAreFalse) {
    CKuvBrowserWnd browser;
    MSG msg{};
    msg.message = WM_KEYDOWN;
    msg.wParam = VK_TAB;
    EXPECT_FALSE(browser.Navigate("file:///nowhere.html"));
    EXPECT_FALSE(browser.TranslateAcceleratorA(&msg));
    EXPECT_FALSE(browser.IsWindow());
}
