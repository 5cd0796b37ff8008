// Dates, spans and formatting.
#include "afx/datetime.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

namespace {

// Zero-padded fields down to the second make results comparable as text, and a mismatch readable
// in the failure message.
std::string Text(const COleDateTime& time) {
    return time.Format("%Y-%m-%d %H:%M:%S").str();
}

TEST(COleDateTimeTest, ArithmeticFollowsTheCalendar) {
    struct Case {
        const char* label;
        COleDateTime start;
        COleDateTimeSpan span;
        const char* result;
        bool backwards = false;  // subtracts the span
    };
    // A span lists days, hours, minutes and seconds, and its parts may exceed their usual range:
    // 95 minutes and 70 seconds are 1:36:10, which takes 15:30:00 to 17:06:10. Going back 367 days
    // from 2013-01-01 uses the 366 days of 2012 and one more, giving 2011-12-31. The year 1900 has
    // no leap day because it divides by 100 but not by 400.
    const Case cases[] = {
        {"end of January", {2011, 1, 31, 12, 0, 0}, {1, 0, 0, 0}, "2011-02-01 12:00:00"},
        {"leap day", {2012, 2, 28, 0, 0, 0}, {1, 0, 0, 0}, "2012-02-29 00:00:00"},
        {"no leap day", {2011, 2, 28, 0, 0, 0}, {1, 0, 0, 0}, "2011-03-01 00:00:00"},
        {"century without leap day", {1900, 2, 28, 0, 0, 0}, {1, 0, 0, 0}, "1900-03-01 00:00:00"},
        {"year end by a second", {2011, 12, 31, 23, 59, 59}, {0, 0, 0, 1}, "2012-01-01 00:00:00"},
        {"back across March", {2011, 3, 1, 0, 30, 0}, {0, 1, 0, 0}, "2011-02-28 23:30:00", true},
        {"back across a leap year end",
         {2013, 1, 1, 0, 0, 0},
         {367, 0, 0, 0},
         "2011-12-31 00:00:00",
         true},
        {"hours that make days", {2011, 4, 30, 20, 0, 0}, {0, 30, 0, 0}, "2011-05-02 02:00:00"},
        {"minutes beyond an hour", {2011, 3, 26, 15, 30, 0}, {0, 0, 95, 70}, "2011-03-26 17:06:10"},
        {"a year before 1970", {1969, 12, 31, 23, 59, 59}, {0, 0, 0, 1}, "1970-01-01 00:00:00"},
    };
    for (const Case& c : cases) {
        const bool back = c.backwards;
        const COleDateTime result = back ? c.start - c.span : c.start + c.span;
        ASSERT_EQ(result.GetStatus(), COleDateTime::valid) << c.label;
        EXPECT_EQ(Text(result), c.result) << c.label;
        // The difference gives the span back.
        EXPECT_EQ(back ? c.start - result : result - c.start, c.span) << c.label;
    }
}

TEST(COleDateTimeTest, RefusesDatesThatDoNotExist) {
    struct Case {
        int year, month, day, hour, minute, second;
        bool exists;
    };
    // The rows sit on both sides of each limit: year 9999 is accepted while 99 and 10000 are
    // refused, and neither hour 24 nor second 60 is carried over into the next unit.
    const Case cases[] = {
        {2000, 2, 29, 0, 0, 0, true},    {1900, 2, 29, 0, 0, 0, false},
        {2011, 4, 31, 0, 0, 0, false},   {2011, 13, 1, 0, 0, 0, false},
        {2011, 0, 1, 0, 0, 0, false},    {2011, 1, 0, 0, 0, 0, false},
        {2011, 1, 1, 24, 0, 0, false},   {2011, 1, 1, 23, 60, 0, false},
        {2011, 1, 1, 23, 59, 60, false}, {99, 12, 31, 0, 0, 0, false},
        {10000, 1, 1, 0, 0, 0, false},   {9999, 12, 31, 23, 59, 59, true},
    };
    for (const Case& c : cases) {
        COleDateTime time;
        // SetDateTime returns 0 for success and 1 for refusal, the reverse of a BOOL.
        EXPECT_EQ(time.SetDateTime(c.year, c.month, c.day, c.hour, c.minute, c.second),
                  c.exists ? 0 : 1)
            << c.year << "-" << c.month << "-" << c.day;
        EXPECT_EQ(time.GetStatus(), c.exists ? COleDateTime::valid : COleDateTime::invalid);
        if (!c.exists) {
            // An invalid time stays recognisable in whatever is taken from it: the year is -1, the
            // text is empty, and a difference with a valid date is itself invalid.
            EXPECT_EQ(time.GetYear(), -1);
            EXPECT_EQ(time.Format("%Y"), "");
            EXPECT_EQ((time - COleDateTime(2011, 1, 1, 0, 0, 0)).GetStatus(),
                      COleDateTimeSpan::invalid);
        }
    }
    // This is the last second of the range, so adding one must give an invalid time instead of
    // wrapping or reaching year 10000.
    const COleDateTime last(9999, 12, 31, 23, 59, 59);
    EXPECT_EQ((last + COleDateTimeSpan(0, 0, 0, 1)).GetStatus(), COleDateTime::invalid);
}

TEST(COleDateTimeTest, FieldsAndFormat) {
    const COleDateTime call(2011, 3, 26, 15, 30, 5);
    EXPECT_EQ(call.GetYear(), 2011);
    EXPECT_EQ(call.GetMonth(), 3);
    EXPECT_EQ(call.GetDay(), 26);
    EXPECT_EQ(call.GetHour(), 15);
    EXPECT_EQ(call.GetMinute(), 30);
    EXPECT_EQ(call.GetSecond(), 5);
    // Days of the week count from 1 for Sunday.
    EXPECT_EQ(call.GetDayOfWeek(), 7);  // a Saturday
    // 31 days of January, 28 of February and 26 of March make 85.
    EXPECT_EQ(call.GetDayOfYear(), 85);
    EXPECT_EQ(call.Format("%Y%m%d%H%M%S"), "20110326153005");
    EXPECT_EQ(call.Format("%A %d %B %Y, %j, %%"), "Saturday 26 March 2011, 085, %");
    // strftime returns 0 both for an empty result and for a buffer that is too small, so an empty
    // format is a case of its own for code that relies on that value.
    EXPECT_EQ(call.Format(""), "");
    const std::string longFormat(300, 'x');
    EXPECT_EQ(call.Format((longFormat + "%Y").c_str()).str(), longFormat + "2011");
    // A default-constructed time is the zero point of OLE dates, 30 December 1899, and it can be
    // formatted.
    EXPECT_EQ(COleDateTime().Format("%Y-%m-%d"), "1899-12-30");
}

TEST(COleDateTimeSpanTest, ComponentsAndTotals) {
    // From 27 February 23:00:00, one day leads to 28 February 23:00:00, one hour to midnight, and
    // 65 seconds remain. The components are what is left after the larger units, while the totals
    // cover all 90065 seconds.
    const COleDateTimeSpan elapsed =
        COleDateTime(2011, 3, 1, 0, 1, 5) - COleDateTime(2011, 2, 27, 23, 0, 0);
    EXPECT_EQ(elapsed.GetDays(), 1);
    EXPECT_EQ(elapsed.GetHours(), 1);
    EXPECT_EQ(elapsed.GetMinutes(), 1);
    EXPECT_EQ(elapsed.GetSeconds(), 5);
    EXPECT_DOUBLE_EQ(elapsed.GetTotalSeconds(), 86400 + 3600 + 65);
    EXPECT_DOUBLE_EQ(elapsed.GetTotalMinutes(), (86400 + 3600 + 65) / 60.0);
    const COleDateTimeSpan back = -elapsed;
    // A negative span carries its sign in each component, so the parts are cut towards zero and
    // not rounded down.
    EXPECT_EQ(back.GetDays(), -1);
    EXPECT_EQ(back.GetMinutes(), -1);
    EXPECT_EQ(back.GetSeconds(), -5);
    EXPECT_EQ(back + elapsed, COleDateTimeSpan());
    EXPECT_LT(back, elapsed);
}

// TZ belongs to the whole process, so the fixture puts it back after each test. In the zone it
// sets, CET-1 means one hour ahead of UTC, and M3.5.0 starts summer time on the last Sunday of
// March, which was the 27th in 2011.
class LocalTimeTest : public testing::Test {
protected:
    // A zone with daylight saving time, so that local and UTC differ.
    void SetUp() override {
        const char* zone = std::getenv("TZ");
        // The text is copied because a later setenv may invalidate the pointer that getenv
        // returned.
        saved_ = zone != nullptr ? zone : "";
        had_ = zone != nullptr;
        ::setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
        ::tzset();
    }
    void TearDown() override {
        // An unset TZ and an empty one mean different things to the C library, so had_ records
        // which of the two to restore.
        if (had_) {
            ::setenv("TZ", saved_.c_str(), 1);
        } else {
            ::unsetenv("TZ");
        }
        ::tzset();
    }
    std::string saved_;
    bool had_ = false;
};

TEST_F(LocalTimeTest, InstantsAreShownInLocalTime) {
    // 26 March 2011 14:30:00 UTC is 15:30 in winter time; 28 March (summer) 16:30.
    const std::time_t winter = 1301149800;
    // These 48 hours cross the change to summer time on 27 March, so the local clock moves on by
    // 49 hours, from 15:30 to 16:30.
    const std::time_t summer = winter + 2 * 86400;
    EXPECT_EQ(CTime(winter).Format("%Y%m%d%H%M%S"), "20110326153000");
    EXPECT_EQ(CTime(summer).Format("%H:%M"), "16:30");
    EXPECT_EQ(CTime(winter).FormatGmt("%H:%M"), "14:30");
    // The constructor with fields reads them as local time, the reverse of what Format does.
    EXPECT_EQ(CTime(2011, 3, 26, 15, 30, 0).GetTime(), winter);
    EXPECT_EQ(CTime(winter).GetDayOfWeek(), 7);
    EXPECT_EQ(Text(COleDateTime(summer)), "2011-03-28 16:30:00");

    // The clock is read before and after, so the checks hold even when a second passes between the
    // calls.
    const std::time_t before = std::time(nullptr);
    const CTime now = CTime::GetCurrentTime();
    const COleDateTime wallNow = COleDateTime::GetCurrentTime();
    const std::time_t after = std::time(nullptr);
    EXPECT_GE(now.GetTime(), before);
    EXPECT_LE(now.GetTime(), after);
    // Both operands hold local fields, so the zone offset cancels out and only the time between
    // the two readings is left.
    const COleDateTimeSpan offset = wallNow - COleDateTime(now.GetTime());
    EXPECT_LE(offset.GetTotalSeconds(), static_cast<double>(after - before));
}

}  // namespace
