// Routing of commands, update requests and notifications through message maps.
#include "afx/cmdtarget.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Sends commands, update requests and notifications through a two-level message map and checks
// both which handler ran and what OnCmdMsg returned. The base and derived targets append a line to
// one shared log from each handler, so a call can be compared with its return value. The
// table-driven tests build a fresh target for each case, send one message and compare the outcome.
// Separate tests cover the notify record, the query that reports a handler without running it, and
// DoUpdate, which combines an update request with such a query.
class CBaseTarget : public CCmdTarget {
public:
    std::vector<std::string> log;

protected:
    afx_msg void OnBaseCommand() { log.push_back("base:command"); }
    afx_msg void OnShared() { log.push_back("base:shared"); }
    afx_msg void OnUpdateBase(CCmdUI* ui) {
        log.push_back("base:update");
        ui->Enable(FALSE);
    }
    afx_msg void OnBaseNotify(NMHDR*, LRESULT*) { log.push_back("base:notify"); }

    DECLARE_MESSAGE_MAP()
};

// Id 100 has a command entry and an update entry; the kind of message picks between them. Code
// -1003 is mapped again in the derived class, and the log in "NotifyExDeclines" shows that this
// entry is not tried after the derived handler declines.
BEGIN_MESSAGE_MAP(CBaseTarget, CCmdTarget)
ON_COMMAND(100, OnBaseCommand)
ON_COMMAND(101, OnShared)
ON_UPDATE_COMMAND_UI(100, OnUpdateBase)
ON_NOTIFY(-1005, 1000, OnBaseNotify)
ON_NOTIFY(-1003, 1000, OnBaseNotify)
END_MESSAGE_MAP()

class CDerivedTarget : public CBaseTarget {
public:
    BOOL answer = FALSE;  // what the extended handlers return

private:
    afx_msg void OnDerivedShared() { log.push_back("derived:shared"); }
    // A plain notify handler returns nothing, so the message counts as claimed once it has run.
    // The 7 lets a test see that the caller's result variable was reached.
    afx_msg void OnCall(NMHDR* header, LRESULT* result) {
        log.push_back("derived:call " + std::to_string(static_cast<int>(header->code)));
        *result = 7;
    }
    // The return value decides the claim: with answer FALSE the handler still logs, but OnCmdMsg
    // returns FALSE.
    afx_msg BOOL OnAnswerEx(UINT id, NMHDR*, LRESULT*) {
        log.push_back("derived:answer " + std::to_string(id));
        return answer;
    }
    afx_msg void OnUpdateRange(CCmdUI* ui) { log.push_back("update " + std::to_string(ui->m_nID)); }
    // The handler runs and yet the request stays unclaimed, because ContinueRouting asks for the
    // search to go on. Id 300 therefore expects the "pass on" line together with FALSE.
    afx_msg void OnUpdatePassOn(CCmdUI* ui) {
        log.push_back("pass on");
        ui->ContinueRouting();
    }
    afx_msg BOOL OnCommandEx(UINT id) {
        log.push_back("command ex " + std::to_string(id));
        return answer;
    }
    afx_msg void OnRange(UINT id) { log.push_back("range " + std::to_string(id)); }

    DECLARE_MESSAGE_MAP()
};

// This map is searched before the base's, so id 101 runs only OnDerivedShared. Range ends are
// inclusive: update id 202 matches 200 to 202, while command 511 falls outside 500 to 510.
BEGIN_MESSAGE_MAP(CDerivedTarget, CBaseTarget)
ON_COMMAND(101, OnDerivedShared)
ON_NOTIFY(-1002, 1000, OnCall)
// Found before the base's plain entry for the same code: it decides alone.
ON_NOTIFY_EX(-1003, 1000, OnAnswerEx)
ON_UPDATE_COMMAND_UI_RANGE(200, 202, OnUpdateRange)
ON_UPDATE_COMMAND_UI(300, OnUpdatePassOn)
ON_COMMAND_EX(400, OnCommandEx)
ON_COMMAND_RANGE(500, 510, OnRange)
END_MESSAGE_MAP()

enum class Kind { Command, Update, Notify };

struct RouteCase {
    const char* name;
    Kind kind;
    UINT id;
    int code;  // notification code
    BOOL answer;
    BOOL claimed;
    // The exact calls in order; an empty list means that no handler may run.
    std::vector<std::string> log;
};

void PrintTo(const RouteCase& c, std::ostream* os) {
    *os << c.name;
}

class RoutingTest : public testing::TestWithParam<RouteCase> {};

TEST_P(RoutingTest, FirstMatchingEntryDecides) {
    const RouteCase& c = GetParam();
    CDerivedTarget target;
    target.answer = c.answer;
    // Calling through the base reference shows that the map is found from the object's real class,
    // not from the type the caller sees.
    CCmdTarget& asBase = target;
    BOOL claimed = FALSE;
    switch (c.kind) {
        case Kind::Command:
            claimed = asBase.OnCmdMsg(c.id, CN_COMMAND, nullptr, nullptr);
            break;
        case Kind::Update: {
            CCmdUI ui;
            ui.m_nID = c.id;
            claimed = asBase.OnCmdMsg(c.id, CN_UPDATE_COMMAND_UI, &ui, nullptr);
            // The flag must be clear again after routing, even for id 300, whose handler sets it
            // through ContinueRouting. Otherwise a reused CCmdUI would carry the request into its
            // next update.
            EXPECT_FALSE(ui.m_bContinueRouting);
            break;
        }
        case Kind::Notify: {
            // The header's code is unsigned, so -1002 is stored as 4294966294; the handler casts
            // it back to int before logging.
            NMHDR header{nullptr, c.id, static_cast<UINT>(c.code)};
            LRESULT result = 0;
            AFX_NOTIFY notify{&result, &header};
            claimed = asBase.OnCmdMsg(c.id, CN_NOTIFY(header.code), &notify, nullptr);
            break;
        }
    }
    EXPECT_EQ(claimed, c.claimed);
    // The log is compared as well as the claim, since a declining handler and a missing one both
    // give FALSE.
    EXPECT_EQ(target.log, c.log);
}

// The last argument turns each case's name into the test name, so names must be unique and hold
// only characters that GoogleTest accepts.
INSTANTIATE_TEST_SUITE_P(
    Cases, RoutingTest,
    testing::Values(
        RouteCase{"CommandInBaseMap", Kind::Command, 100, 0, FALSE, TRUE, {"base:command"}},
        RouteCase{"DerivedEntryHidesBase", Kind::Command, 101, 0, FALSE, TRUE, {"derived:shared"}},
        RouteCase{"UnknownCommand", Kind::Command, 999, 0, FALSE, FALSE, {}},
        RouteCase{"NotifyIdIsNotACommand", Kind::Command, 1000, 0, FALSE, FALSE, {}},
        RouteCase{"CommandExDeclines", Kind::Command, 400, 0, FALSE, FALSE, {"command ex 400"}},
        RouteCase{"CommandExClaims", Kind::Command, 400, 0, TRUE, TRUE, {"command ex 400"}},
        RouteCase{"CommandRange", Kind::Command, 505, 0, FALSE, TRUE, {"range 505"}},
        RouteCase{"PastCommandRange", Kind::Command, 511, 0, FALSE, FALSE, {}},
        RouteCase{"NotifyClaimsWhateverItDoes",
                  Kind::Notify,
                  1000,
                  -1002,
                  FALSE,
                  TRUE,
                  {"derived:call -1002"}},
        RouteCase{"NotifyOtherId", Kind::Notify, 1001, -1002, FALSE, FALSE, {}},
        RouteCase{"NotifyUnknownCode", Kind::Notify, 1000, -1009, FALSE, FALSE, {}},
        RouteCase{
            "NotifyExDeclines", Kind::Notify, 1000, -1003, FALSE, FALSE, {"derived:answer 1000"}},
        RouteCase{"NotifyExClaims", Kind::Notify, 1000, -1003, TRUE, TRUE, {"derived:answer 1000"}},
        RouteCase{"NotifyInBaseMap", Kind::Notify, 1000, -1005, FALSE, TRUE, {"base:notify"}},
        RouteCase{"UpdateInBaseMap", Kind::Update, 100, 0, FALSE, TRUE, {"base:update"}},
        RouteCase{"UpdateRange", Kind::Update, 202, 0, FALSE, TRUE, {"update 202"}},
        RouteCase{"UpdateContinuesRouting", Kind::Update, 300, 0, FALSE, FALSE, {"pass on"}},
        RouteCase{"NoUpdateHandler", Kind::Update, 101, 0, FALSE, FALSE, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Routing, NotifyHandlerGetsTheHeaderAndTheResult) {
    CDerivedTarget target;
    NMHDR header{nullptr, 1000, static_cast<UINT>(-1002)};
    LRESULT result = 0;
    AFX_NOTIFY notify{&result, &header};
    EXPECT_TRUE(target.OnCmdMsg(1000, CN_NOTIFY(header.code), &notify, nullptr));
    EXPECT_EQ(result, 7);
    // Without the notify record nothing is called.
    EXPECT_FALSE(target.OnCmdMsg(1000, CN_NOTIFY(header.code), nullptr, nullptr));
    // Still one line, from the first call; the call without a record added none.
    EXPECT_EQ(target.log.size(), 1u);
}

TEST(Routing, HandlerInfoReportsWithoutCalling) {
    CDerivedTarget target;
    AFX_CMDHANDLERINFO info{nullptr, nullptr};
    EXPECT_TRUE(target.OnCmdMsg(100, CN_COMMAND, nullptr, &info));
    // The entry sits in the base's map, but the reported target is the object that was asked.
    EXPECT_EQ(info.pTarget, &target);
    ASSERT_NE(info.pEntry, nullptr);
    EXPECT_EQ(info.pEntry->nID, 100u);
    EXPECT_TRUE(target.log.empty());
}

class CRecordingCmdUI : public CCmdUI {
public:
    void Enable(BOOL bOn) override {
        enabled = bOn;
        // Marks the enabled state as decided. MFC's DoUpdate applies its own choice only while
        // this flag is clear; without it, id 100 would be enabled again because it has a command
        // handler.
        m_bEnableChanged = TRUE;
    }
    // Starts TRUE so that a command left alone can be told from one that was disabled.
    BOOL enabled = TRUE;
};

struct UpdateCase {
    const char* name;
    UINT id;
    BOOL disableIfNoHandler;
    BOOL updated;
    BOOL enabled;
};

void PrintTo(const UpdateCase& c, std::ostream* os) {
    *os << c.name;
}

class DoUpdateTest : public testing::TestWithParam<UpdateCase> {};

TEST_P(DoUpdateTest, DisablesOnlyCommandsThatNothingHandles) {
    CDerivedTarget target;
    CRecordingCmdUI ui;
    ui.m_nID = GetParam().id;
    EXPECT_EQ(ui.DoUpdate(&target, GetParam().disableIfNoHandler), GetParam().updated);
    EXPECT_EQ(ui.enabled, GetParam().enabled);
    for (const std::string& line : target.log) {
        EXPECT_EQ(line.find("command"), std::string::npos) << "a command ran: " << line;
    }
}

// Id 101 has a command entry but no update entry, so DoUpdate returns FALSE and the command stays
// enabled. Id 999 has neither and is disabled only when the caller asks for that.
INSTANTIATE_TEST_SUITE_P(Cases, DoUpdateTest,
                         testing::Values(UpdateCase{"UpdateHandlerDisables", 100, TRUE, TRUE,
                                                    FALSE},
                                         UpdateCase{"HandledWithoutUpdate", 101, TRUE, FALSE, TRUE},
                                         UpdateCase{"UnhandledDisabled", 999, TRUE, FALSE, FALSE},
                                         UpdateCase{"UnhandledLeftAlone", 999, FALSE, FALSE, TRUE}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
