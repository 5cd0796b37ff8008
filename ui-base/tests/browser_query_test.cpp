// The browser host's logic over a scripted web view (a stand-in driver that
// records navigations): hooks, cancelling, query updates, and the safe forms.
#include <gtest/gtest.h>

#include <map>

#include "afx/driver.h"
#include "ui-base/browser_wnd.h"

namespace {

// The state of the scripted web view. The driver takes plain functions, which reach this through
// g_views; events and location are kept by window, while loads lists the URLs of all windows in
// order.
struct FakeViews {
    std::map<HWND, afx::BrowserEvents*> events;
    std::map<HWND, std::string> location;
    std::vector<std::string> loads;
};
FakeViews* g_views = nullptr;

bool Attach(HWND hwnd, afx::BrowserEvents* events) {
    g_views->events[hwnd] = events;
    return true;
}
// A navigation asks the page first, then "loads" and completes. A page that
// keeps reloading stops after a few loads, so the test sees it.
constexpr std::size_t kLoadLimit = 8;
// Runs nested: DocumentComplete may start another navigation before this call returns. The URL
// therefore goes into loads and location first, so that the nested call finds the finished page
// and appends its own load behind it.
bool Navigate(HWND hwnd, const char* url) {
    afx::BrowserEvents* events = g_views->events[hwnd];
    // Without this stop, a reload on every completion would recurse until the stack ran out.
    if (g_views->loads.size() >= kLoadLimit) return false;
    // A cancelled navigation counts as handled, so the result is true although nothing was loaded
    // and no completion follows.
    if (events->BeforeNavigate(url, true)) return true;
    g_views->loads.push_back(url);
    g_views->location[hwnd] = url;
    events->DocumentComplete(url);
    return true;
}
std::string Location(HWND hwnd) {
    return g_views->location[hwnd];
}

// Records the URLs both hooks are given and answers from its public fields, so a test steers the
// browser by setting them before it navigates.
class CTestBrowser : public CKuvBrowserWnd {
public:
    std::vector<std::string> before;
    std::vector<std::string> complete;
    std::string cancelPrefix = "kuv://";
    std::string query;
    bool fillWholeBuffer = false;

protected:
    BOOL OnBeforeNavigate2(const char* url, char* buffer, UINT size) override {
        EXPECT_EQ(size, kBufferSize);
        EXPECT_EQ(buffer[0], '\0');
        before.push_back(url);
        // rfind from position 0 can match only at the start, so this is a prefix test.
        return std::string(url).rfind(cancelPrefix, 0) == 0;
    }
    void OnDocumentComplete(const char* url, char* buffer, UINT size) override {
        EXPECT_EQ(buffer[0], '\0');
        complete.push_back(url);
        if (fillWholeBuffer) {
            // Leaves no terminating zero anywhere in the buffer.
            std::fill(buffer, buffer + size, 'q');
        } else {
            snprintf(buffer, size, "%s", query.c_str());
        }
    }
};

class uibase_BrowserLogic : public ::testing::Test {
protected:
    // The order matters: the driver and g_views have to be in place before Create attaches the web
    // view, and the parent window has to exist before its child.
    void SetUp() override {
        g_views = &views;
        afx::UserDriver driver{};
        driver.BrowserAttach = &Attach;
        driver.BrowserNavigate = &Navigate;
        driver.BrowserLocation = &Location;
        afx::AfxSetUserDriver(&driver);
        ASSERT_TRUE(parent.CreateEx(0, nullptr, "", WS_POPUP, 0, 0, 240, 320, nullptr, 0));
        ASSERT_TRUE(browser.Create(&parent, CRect(0, 0, 240, 320)));
    }
    // The windows go while the driver and g_views are still set; views itself lives until the
    // fixture is destroyed.
    void TearDown() override {
        parent.DestroyWindow();
        afx::AfxSetUserDriver(nullptr);
        g_views = nullptr;
    }
    FakeViews views;
    CWnd parent;
    CTestBrowser browser;
};

}  // namespace

TEST_F(uibase_BrowserLogic, ACancelledNavigationLoadsNothing) {
    EXPECT_TRUE(browser.Navigate("kuv://kuv.cmd/?cmd=Display&target=hist"));
    EXPECT_EQ(browser.before.size(), 1u);
    EXPECT_TRUE(views.loads.empty());
    EXPECT_TRUE(browser.complete.empty());
}

// The first completion writes the query, whose blank becomes "%20" in the reload. The second
// completion writes the same text again, which has to compare equal to the encoded query in the
// URL.
TEST_F(uibase_BrowserLogic, AQueryFromTheHookReloadsOnceAndAnEmptyBufferNever) {
    browser.query = "?userid=a b&auto=1";
    browser.Navigate("file:///pages/logon.html");
    EXPECT_EQ(views.loads,
              (std::vector<std::string>{"file:///pages/logon.html",
                                        "file:///pages/logon.html?userid=a%20b&auto=1"}));
    EXPECT_EQ(browser.complete.size(), 2u)
        << "the reload completes with the same query: no third load";

    views.loads.clear();
    browser.query.clear();
    browser.Navigate("file:///pages/dial.html#top");
    EXPECT_EQ(views.loads, (std::vector<std::string>{"file:///pages/dial.html#top"}));
}

TEST_F(uibase_BrowserLogic, EveryTextTheHookWritesGivesExactlyOneReload) {
    struct Case {
        const char* page;
        const char* query;
        const char* reloaded;
    };
    // The bare "?" rows replace the query with an empty one, and the reloaded URL has to count as
    // already having it. In the last row the '#' must become "%23", or the "1" behind it would
    // turn into a fragment and drop out of the query.
    const Case cases[] = {
        {"http://127.0.0.1/page.html?old=1#frag", "name=\"x\"<y>",
         "http://127.0.0.1/page.html?name=%22x%22%3Cy%3E#frag"},
        {"file:///pages/plain.html", "?", "file:///pages/plain.html?"},
        {"file:///pages/plain.html?a=1", "?", "file:///pages/plain.html?"},
        {"file:///pages/plain.html", "x=1", "file:///pages/plain.html?x=1"},
        {"file:///pages/plain.html", "?a=caf\xc3\xa9#1",
         "file:///pages/plain.html?a=caf%C3%A9%231"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query);
        views.loads.clear();
        browser.query = c.query;
        browser.Navigate(c.page);
        // Exactly two entries: the completion of the reload did not ask for a third load, which
        // would otherwise go on up to kLoadLimit.
        EXPECT_EQ(views.loads, (std::vector<std::string>{c.page, c.reloaded}));
    }
}

TEST_F(uibase_BrowserLogic, AQueryThatDoesNotFitTheBufferIsIgnored) {
    browser.fillWholeBuffer = true;
    browser.Navigate("file:///pages/wait.html");
    EXPECT_EQ(views.loads.size(), 1u);
}

// The copy shares the host window that the deleted object created. The scripted view still holds
// the events pointer from that Create and calls it in the navigation below, so the path behind it
// must no longer lead to the hooks of the deleted object.
TEST_F(uibase_BrowserLogic, ADestroyedOwnerIsNoLongerCalled) {
    auto* second = new CTestBrowser;
    ASSERT_TRUE(second->Create(&parent, CRect(0, 0, 10, 10)));
    CKuvBrowserWnd copy(*second);
    delete second;
    EXPECT_TRUE(copy.IsWindow()) << "the host outlives the object";
    EXPECT_TRUE(copy.Navigate("file:///x.html")) << "nothing calls into the deleted object";
    EXPECT_EQ(views.loads.back(), "file:///x.html");
}

TEST_F(uibase_BrowserLogic, MovingTheHostKeepsTheBrowserFillingIt) {
    EXPECT_TRUE(browser.MoveWindow(10, 20, 100, 50, TRUE));
    CWnd* host = nullptr;
    // Keeps the last child found; the fixture creates just one browser, so this is its host.
    for (HWND child = ::GetWindow(parent.m_hWnd, GW_CHILD); child != nullptr;
         child = ::GetWindow(child, GW_HWNDNEXT)) {
        host = CWnd::FromHandle(child);
    }
    ASSERT_NE(host, nullptr);
    CRect hostRect;
    host->GetWindowRect(&hostRect);
    parent.ScreenToClient(&hostRect);
    // MoveWindow takes a width and a height while CRect holds edges: 10 + 100 = 110 and 20 + 50 =
    // 70.
    EXPECT_EQ(hostRect, CRect(10, 20, 110, 70));
    CWnd* view = host->GetWindow(GW_CHILD);
    ASSERT_NE(view, nullptr);
    CRect viewRect;
    view->GetWindowRect(&viewRect);
    // Seen from the host, the view starts at 0, 0 wherever the host lies in its parent, so only
    // the size has to follow the move.
    host->ScreenToClient(&viewRect);
    EXPECT_EQ(viewRect, CRect(0, 0, 100, 50));
}

// Without the fixture and its Create there is no host window, and each call has to answer false.
TEST(uibase_Browser, NothingWorksBeforeCreate) {
    CKuvBrowserWnd browser;
    MSG msg{};
    EXPECT_FALSE(browser.Navigate("file:///x.html"));
    EXPECT_FALSE(browser.TranslateAcceleratorA(&msg));
    EXPECT_FALSE(browser.IsWindow());
}

// Create works in two steps, the host window and then the web view. A failure of the second does
// not undo the first, so IsWindow alone does not tell whether the browser can navigate.
TEST(uibase_Browser, WithoutAWebViewCreateFails) {
    CWnd parent;
    ASSERT_TRUE(parent.CreateEx(0, nullptr, "", WS_POPUP, 0, 0, 10, 10, nullptr, 0));
    CKuvBrowserWnd browser;
    EXPECT_FALSE(browser.Create(&parent, CRect(0, 0, 10, 10))) << "the headless desktop has none";
    EXPECT_TRUE(browser.IsWindow()) << "the host window was made";
    EXPECT_FALSE(browser.Navigate("file:///x.html"));
}
