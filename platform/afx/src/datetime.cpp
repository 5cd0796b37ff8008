// Calendar arithmetic on wall-clock seconds, local time and formatting.
#include "afx/datetime.h"

#include <vector>

namespace {

// Every day counts as 86400 seconds. Times here are wall-clock readings, so clock changes do not
// make a day longer or shorter.
constexpr std::int64_t kDay = 86400;
constexpr int kFirstYear = 100;
constexpr int kLastYear = 9999;

// Days since 1 January 1970 of a date of the proleptic Gregorian calendar
// (valid for every year; the usual era-based conversion).
std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d) {
    // The year is counted from March, so January and February belong to the year before. The leap
    // day then comes last and the month lengths before it follow one formula.
    y -= m <= 2;
    // A 400-year era has a fixed 146097 days. The adjustment for negative years rounds down
    // instead of towards zero, which keeps `yoe` within 0 to 399.
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // 719468 is the number of days from 1 March of year 0 to 1 January 1970. For that date era is
    // 4 and doe 135080, so 584388 + 135080 - 719468 gives 0.
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

struct Civil {
    int year;
    int month;
    int day;
};

// The inverse of DaysFromCivil. Day 59 becomes 719527, which is era 4 and doe 135139; that gives
// yoe 370, doy 0 and mp 0, so 1 March 1970.
Civil CivilFromDays(std::int64_t z) {
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const auto doe = static_cast<unsigned>(z - era * 146097);
    // Takes out the leap days gathered so far before dividing by 365. The last term keeps the
    // final day of the era, doe 146096, in year 399 instead of spilling into year 400.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t y = static_cast<std::int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned d = doy - (153 * mp + 2) / 5 + 1;
    const unsigned m = mp < 10 ? mp + 3 : mp - 9;
    // Months 1 and 2 were counted with the previous March-based year, so the calendar year is one
    // higher.
    return Civil{static_cast<int>(y + (m <= 2)), static_cast<int>(m), static_cast<int>(d)};
}

bool IsLeap(int year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// The month must be 1 to 12, since it indexes the table directly. SetDateTime tests the month
// before it calls this.
int DaysInMonth(int year, int month) {
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && IsLeap(year) ? 29 : days[month - 1];
}

// Rounds towards negative infinity, where C++ division rounds towards zero. FloorDiv(-1, 86400) is
// -1 and not 0, which puts times before 1970 on the right day.
std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}

// First and last second of the supported years, used by date arithmetic to detect results that
// leave the range.
const std::int64_t kMinSeconds = DaysFromCivil(kFirstYear, 1, 1) * kDay;
const std::int64_t kMaxSeconds = DaysFromCivil(kLastYear, 12, 31) * kDay + kDay - 1;

// The broken-down form strftime takes.
std::tm TmOf(std::int64_t seconds) {
    const std::int64_t days = FloorDiv(seconds, kDay);
    // The floor division leaves this between 0 and 86399 even for negative input: -1 second gives
    // day -1 and rest 86399, which is 23:59:59 on 31 December 1969.
    const std::int64_t rest = seconds - days * kDay;
    const Civil civil = CivilFromDays(days);
    std::tm tm{};
    tm.tm_year = civil.year - 1900;
    tm.tm_mon = civil.month - 1;
    tm.tm_mday = civil.day;
    tm.tm_hour = static_cast<int>(rest / 3600);
    tm.tm_min = static_cast<int>(rest / 60 % 60);
    tm.tm_sec = static_cast<int>(rest % 60);
    // 1 January 1970 was a Thursday.
    tm.tm_wday = static_cast<int>(((days % 7) + 11) % 7);
    tm.tm_yday = static_cast<int>(days - DaysFromCivil(civil.year, 1, 1));
    // A negative value marks daylight saving as unknown, since a wall-clock count does not record
    // it.
    tm.tm_isdst = -1;
    return tm;
}

CString Strftime(LPCTSTR format, const std::tm& tm) {
    if (format == nullptr || format[0] == '\0') return CString();
    // strftime gives 0 both for an empty result and for a buffer too small.
    for (std::size_t size = 256; size <= 65536; size *= 4) {
        std::vector<char> buffer(size);
        const std::size_t n = std::strftime(buffer.data(), size, format, &tm);
        if (n > 0 || size == 65536) return CString(buffer.data(), static_cast<int>(n));
    }
    return CString();
}

}  // namespace

COleDateTimeSpan::COleDateTimeSpan(long days, int hours, int minutes, int seconds) {
    SetDateTimeSpan(days, hours, minutes, seconds);
}

// The parts are simply added up and may be negative or above their usual range: 1 day and -1 hour
// is 82800 seconds, and 36 hours is 129600. The status becomes valid whatever it was before.
void COleDateTimeSpan::SetDateTimeSpan(long days, int hours, int minutes, int seconds) {
    // Each product is widened first, because days or hours times their seconds could overflow a
    // narrower type.
    seconds_ = static_cast<std::int64_t>(days) * kDay + static_cast<std::int64_t>(hours) * 3600 +
               static_cast<std::int64_t>(minutes) * 60 + seconds;
    status_ = valid;
}

COleDateTimeSpan COleDateTimeSpan::FromSeconds(std::int64_t seconds) {
    COleDateTimeSpan span;
    span.seconds_ = seconds;
    return span;
}

COleDateTimeSpan COleDateTimeSpan::operator+(const COleDateTimeSpan& other) const {
    COleDateTimeSpan sum = FromSeconds(seconds_ + other.seconds_);
    // An invalid operand makes the sum invalid, so one bad span marks the whole chain of
    // additions.
    if (status_ != valid || other.status_ != valid) sum.status_ = invalid;
    return sum;
}

COleDateTimeSpan COleDateTimeSpan::operator-(const COleDateTimeSpan& other) const {
    return *this + (-other);
}

COleDateTimeSpan COleDateTimeSpan::operator-() const {
    COleDateTimeSpan negated = FromSeconds(-seconds_);
    // The status goes along with the negated value; subtraction is built on this and relies on it
    // to pass on an invalid right operand.
    negated.status_ = status_;
    return negated;
}

COleDateTimeSpan& COleDateTimeSpan::operator+=(const COleDateTimeSpan& other) {
    return *this = *this + other;
}

COleDateTimeSpan& COleDateTimeSpan::operator-=(const COleDateTimeSpan& other) {
    return *this = *this - other;
}

COleDateTime::COleDateTime() {
    // The zero date of OLE automation, at midnight. A default-constructed object is therefore a
    // valid date and not an empty one.
    SetDateTime(1899, 12, 30, 0, 0, 0);
}

COleDateTime::COleDateTime(int year, int month, int day, int hour, int minute, int second) {
    SetDateTime(year, month, day, hour, minute, second);
}

// Stores the local wall-clock reading and drops the time zone. Differences between such values are
// therefore differences in clock readings, not in elapsed time across a clock change.
COleDateTime::COleDateTime(std::time_t time) {
    std::tm local{};
    if (localtime_r(&time, &local) == nullptr) {
        status_ = invalid;
        return;
    }
    SetDateTime(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
                local.tm_sec);
}

COleDateTime COleDateTime::GetCurrentTime() {
    return COleDateTime(std::time(nullptr));
}

// Returns 0 on success and 1 for a date or time that does not exist, such as 29 February 2023. On
// failure the status becomes invalid while the old seconds stay in place, so the status has to be
// read first.
int COleDateTime::SetDateTime(int year, int month, int day, int hour, int minute, int second) {
    const bool exists = year >= kFirstYear && year <= kLastYear && month >= 1 && month <= 12 &&
                        day >= 1 && day <= DaysInMonth(year, month) && hour >= 0 && hour < 24 &&
                        minute >= 0 && minute < 60 && second >= 0 && second < 60;
    if (!exists) {
        status_ = invalid;
        return 1;
    }
    seconds_ =
        DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) * kDay +
        hour * 3600 + minute * 60 + second;
    status_ = valid;
    return 0;
}

// The getters work each field out again from the stored seconds, and give -1 unless the status is
// valid.
int COleDateTime::GetYear() const {
    return status_ == valid ? TmOf(seconds_).tm_year + 1900 : -1;
}
int COleDateTime::GetMonth() const {
    return status_ == valid ? TmOf(seconds_).tm_mon + 1 : -1;
}
int COleDateTime::GetDay() const {
    return status_ == valid ? TmOf(seconds_).tm_mday : -1;
}
int COleDateTime::GetHour() const {
    return status_ == valid ? TmOf(seconds_).tm_hour : -1;
}
int COleDateTime::GetMinute() const {
    return status_ == valid ? TmOf(seconds_).tm_min : -1;
}
int COleDateTime::GetSecond() const {
    return status_ == valid ? TmOf(seconds_).tm_sec : -1;
}
// Counts from 1 for Sunday, one more than the C library's tm_wday.
int COleDateTime::GetDayOfWeek() const {
    return status_ == valid ? TmOf(seconds_).tm_wday + 1 : -1;
}
int COleDateTime::GetDayOfYear() const {
    return status_ == valid ? TmOf(seconds_).tm_yday + 1 : -1;
}

CString COleDateTime::Format(LPCTSTR format) const {
    return status_ == valid ? Strftime(format, TmOf(seconds_)) : CString();
}

// Needs a valid date, a valid span and a sum within years 100 to 9999. An invalid result stays
// invalid: adding a span that leads back into range does not repair it.
COleDateTime COleDateTime::operator+(const COleDateTimeSpan& span) const {
    COleDateTime result;
    result.seconds_ = seconds_ + span.TotalSeconds();
    const bool inRange = result.seconds_ >= kMinSeconds && result.seconds_ <= kMaxSeconds;
    result.status_ = status_ == valid && span.GetStatus() == COleDateTimeSpan::valid && inRange
                         ? valid
                         : invalid;
    return result;
}

COleDateTime COleDateTime::operator-(const COleDateTimeSpan& span) const {
    return *this + (-span);
}

COleDateTime& COleDateTime::operator+=(const COleDateTimeSpan& span) {
    return *this = *this + span;
}

COleDateTime& COleDateTime::operator-=(const COleDateTimeSpan& span) {
    return *this = *this - span;
}

COleDateTimeSpan COleDateTime::operator-(const COleDateTime& other) const {
    COleDateTimeSpan span = COleDateTimeSpan::FromSeconds(seconds_ - other.seconds_);
    // The difference is computed in any case, but it means nothing unless both dates are valid,
    // and the status says so.
    if (status_ != valid || other.status_ != valid) span.SetStatus(COleDateTimeSpan::invalid);
    return span;
}

// The seconds count only for valid dates. Two dates with the same non-valid status are equal
// whatever seconds they hold, and dates of different status are unequal.
bool COleDateTime::operator==(const COleDateTime& other) const {
    return status_ == other.status_ && (status_ != valid || seconds_ == other.seconds_);
}

// Hands the fields to mktime as local time, which also normalises them: 32 January becomes 1
// February. This differs from COleDateTime, which rejects such a date.
CTime::CTime(int year, int month, int day, int hour, int minute, int second) {
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    // Leaves it to mktime to decide whether daylight saving applies on that date.
    tm.tm_isdst = -1;
    time_ = std::mktime(&tm);
}

CTime CTime::GetCurrentTime() {
    return CTime(std::time(nullptr));
}

namespace {

// Uses localtime_r with a struct of its own, so threads do not share the static buffer of
// localtime. The CTime getters call it afresh each time, because only the instant is stored.
std::tm LocalOf(std::time_t time) {
    std::tm tm{};
    localtime_r(&time, &tm);
    return tm;
}

}  // namespace

int CTime::GetYear() const {
    return LocalOf(time_).tm_year + 1900;
}
int CTime::GetMonth() const {
    return LocalOf(time_).tm_mon + 1;
}
int CTime::GetDay() const {
    return LocalOf(time_).tm_mday;
}
int CTime::GetHour() const {
    return LocalOf(time_).tm_hour;
}
int CTime::GetMinute() const {
    return LocalOf(time_).tm_min;
}
int CTime::GetSecond() const {
    return LocalOf(time_).tm_sec;
}
int CTime::GetDayOfWeek() const {
    return LocalOf(time_).tm_wday + 1;
}

CString CTime::Format(LPCTSTR format) const {
    return Strftime(format, LocalOf(time_));
}

// Formats the same instant as Format, but broken down in UTC instead of local time.
CString CTime::FormatGmt(LPCTSTR format) const {
    std::tm tm{};
    gmtime_r(&time_, &tm);
    return Strftime(format, tm);
}
