// Dates and times of the framework.
//
// COleDateTime is a local wall-clock date and time (no time zone), to the
// second, from 1 January 100 to 31 December 9999; arithmetic with
// COleDateTimeSpan counts calendar days, so it crosses month and year ends and
// leap days as the calendar does. CTime is an instant (seconds since 1970,
// UTC) shown in local time. Format takes strftime's codes ("%Y%m%d%H%M%S").
#pragma once

#include <cstdint>
#include <ctime>

#include "afx/cstring.h"

class AFX_EXT_CLASS COleDateTimeSpan {
public:
    enum DateTimeSpanStatus { valid = 0, invalid = 1 };

    COleDateTimeSpan() = default;
    COleDateTimeSpan(long days, int hours, int minutes, int seconds);
    void SetDateTimeSpan(long days, int hours, int minutes, int seconds);

    DateTimeSpanStatus GetStatus() const { return status_; }
    void SetStatus(DateTimeSpanStatus status) { status_ = status; }
    // Whole units, truncated toward zero.
    long GetDays() const { return static_cast<long>(seconds_ / 86400); }
    // The components within the next larger unit (hours 0..23, minutes and
    // seconds 0..59; negative for a negative span).
    long GetHours() const { return static_cast<long>(seconds_ / 3600 % 24); }
    long GetMinutes() const { return static_cast<long>(seconds_ / 60 % 60); }
    long GetSeconds() const { return static_cast<long>(seconds_ % 60); }
    double GetTotalDays() const { return static_cast<double>(seconds_) / 86400.0; }
    double GetTotalHours() const { return static_cast<double>(seconds_) / 3600.0; }
    double GetTotalMinutes() const { return static_cast<double>(seconds_) / 60.0; }
    double GetTotalSeconds() const { return static_cast<double>(seconds_); }

    COleDateTimeSpan operator+(const COleDateTimeSpan& other) const;
    COleDateTimeSpan operator-(const COleDateTimeSpan& other) const;
    COleDateTimeSpan operator-() const;
    COleDateTimeSpan& operator+=(const COleDateTimeSpan& other);
    COleDateTimeSpan& operator-=(const COleDateTimeSpan& other);
    bool operator==(const COleDateTimeSpan& other) const { return seconds_ == other.seconds_; }
    bool operator!=(const COleDateTimeSpan& other) const { return seconds_ != other.seconds_; }
    bool operator<(const COleDateTimeSpan& other) const { return seconds_ < other.seconds_; }
    bool operator>(const COleDateTimeSpan& other) const { return seconds_ > other.seconds_; }
    bool operator<=(const COleDateTimeSpan& other) const { return seconds_ <= other.seconds_; }
    bool operator>=(const COleDateTimeSpan& other) const { return seconds_ >= other.seconds_; }

    // Seconds, for the date arithmetic.
    static COleDateTimeSpan FromSeconds(std::int64_t seconds);
    std::int64_t TotalSeconds() const { return seconds_; }

private:
    std::int64_t seconds_ = 0;
    DateTimeSpanStatus status_ = valid;
};

class AFX_EXT_CLASS COleDateTime {
public:
    enum DateTimeStatus { valid = 0, invalid = 1, null = 2 };

    // 30 December 1899, 00:00:00, as the framework's zero date.
    COleDateTime();
    COleDateTime(int year, int month, int day, int hour, int minute, int second);
    // The local time of an instant.
    explicit COleDateTime(std::time_t time);

    // The local time now.
    static COleDateTime GetCurrentTime();

    // 0 on success; 1 (and the invalid status) for a date or time that does not
    // exist (month 13, 31 April, 29 February 1900, hour 24...).
    int SetDateTime(int year, int month, int day, int hour, int minute, int second);
    int SetDate(int year, int month, int day) { return SetDateTime(year, month, day, 0, 0, 0); }
    int SetTime(int hour, int minute, int second) {
        return SetDateTime(1899, 12, 30, hour, minute, second);
    }
    DateTimeStatus GetStatus() const { return status_; }
    void SetStatus(DateTimeStatus status) { status_ = status; }

    // The fields; -1 when the value is not valid.
    int GetYear() const;
    int GetMonth() const;      // 1..12
    int GetDay() const;        // 1..31
    int GetHour() const;       // 0..23
    int GetMinute() const;     // 0..59
    int GetSecond() const;     // 0..59
    int GetDayOfWeek() const;  // 1 = Sunday .. 7 = Saturday
    int GetDayOfYear() const;  // 1 = 1 January

    // strftime's codes; empty for a value that is not valid.
    CString Format(LPCTSTR format) const;

    // A result outside the supported years is not valid.
    COleDateTime operator+(const COleDateTimeSpan& span) const;
    COleDateTime operator-(const COleDateTimeSpan& span) const;
    COleDateTime& operator+=(const COleDateTimeSpan& span);
    COleDateTime& operator-=(const COleDateTimeSpan& span);
    // The span between two valid values (not valid when either is not).
    COleDateTimeSpan operator-(const COleDateTime& other) const;

    bool operator==(const COleDateTime& other) const;
    bool operator!=(const COleDateTime& other) const { return !(*this == other); }
    bool operator<(const COleDateTime& other) const { return seconds_ < other.seconds_; }
    bool operator>(const COleDateTime& other) const { return seconds_ > other.seconds_; }
    bool operator<=(const COleDateTime& other) const { return seconds_ <= other.seconds_; }
    bool operator>=(const COleDateTime& other) const { return seconds_ >= other.seconds_; }

private:
    // Wall-clock seconds since 1 January 1970, 00:00:00, without a time zone.
    std::int64_t seconds_ = 0;
    DateTimeStatus status_ = valid;
};

class AFX_EXT_CLASS CTime {
public:
    CTime() = default;
    explicit CTime(std::time_t time) : time_(time) {}
    // The instant of that local date and time; -1 when it does not exist.
    CTime(int year, int month, int day, int hour, int minute, int second);

    static CTime GetCurrentTime();
    std::time_t GetTime() const { return time_; }

    // The local fields.
    int GetYear() const;
    int GetMonth() const;
    int GetDay() const;
    int GetHour() const;
    int GetMinute() const;
    int GetSecond() const;
    int GetDayOfWeek() const;  // 1 = Sunday

    // strftime's codes in local time; FormatGmt in UTC.
    CString Format(LPCTSTR format) const;
    CString FormatGmt(LPCTSTR format) const;

    bool operator==(const CTime& other) const { return time_ == other.time_; }
    bool operator!=(const CTime& other) const { return time_ != other.time_; }
    bool operator<(const CTime& other) const { return time_ < other.time_; }

private:
    std::time_t time_ = 0;
};
