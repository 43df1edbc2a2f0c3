// The eight date and time forms (dateTime and dateTimeStamp, time, date, gYearMonth, gYear,
// gMonthDay, gDay, gMonth): readers of the collapsed lexical form, canonical text and the
// timeline order, plus the building blocks the readers share. Years are signed 64-bit on the
// proleptic Gregorian calendar with no year shift; seconds are kept in 10^-18 units; the text
// keeps the value's own timezone.
#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "values/atomic.hpp"

namespace velmor::atomic {

// Minutes east of UTC, -840 to 840; absent when the lexical form has none.
using Timezone = std::optional<std::int16_t>;

// Within the minute, below 60 x 10^18.
using Seconds = u128;

// Records with seconds put them first: the 128-bit field's alignment would otherwise pad the
// record to 48 bytes, and every typed value is as large as its largest payload.
struct DateTime {
    Seconds seconds = 0;
    std::int64_t year = 0;
    std::uint8_t month = 1;
    std::uint8_t day = 1;
    std::uint8_t hour = 0;
    std::uint8_t minute = 0;
    Timezone timezone;
    static Parsed<DateTime> parse_lexical(std::string_view text);
};

struct Time {
    Seconds seconds = 0;
    std::uint8_t hour = 0;
    std::uint8_t minute = 0;
    Timezone timezone;
    static Parsed<Time> parse_lexical(std::string_view text);
};

struct Date {
    std::int64_t year = 0;
    std::uint8_t month = 1;
    std::uint8_t day = 1;
    Timezone timezone;
    static Parsed<Date> parse_lexical(std::string_view text);
};

struct GYearMonth {
    std::int64_t year = 0;
    std::uint8_t month = 1;
    Timezone timezone;
    static Parsed<GYearMonth> parse_lexical(std::string_view text);
};

struct GYear {
    std::int64_t year = 0;
    Timezone timezone;
    static Parsed<GYear> parse_lexical(std::string_view text);
};

struct GMonthDay {
    std::uint8_t month = 1;
    std::uint8_t day = 1;
    Timezone timezone;
    static Parsed<GMonthDay> parse_lexical(std::string_view text);
};

struct GDay {
    std::uint8_t day = 1;
    Timezone timezone;
    static Parsed<GDay> parse_lexical(std::string_view text);
};

struct GMonth {
    std::uint8_t month = 1;
    Timezone timezone;
    static Parsed<GMonth> parse_lexical(std::string_view text);
};

// Where a value lies on the timeline, as `compare` orders it: its minute (moved to UTC when
// it has a timezone), the seconds that break ties within the minute, and whether it had a
// timezone. Two values of one form compare equivalent exactly when their positions are equal,
// which is what lets key indexes hash them.
struct TimelinePosition {
    i128 minutes;
    u128 tie;
    bool zoned;
};

TimelinePosition timeline_position(const DateTime& value);
TimelinePosition timeline_position(const Time& value);
TimelinePosition timeline_position(const Date& value);
TimelinePosition timeline_position(const GYearMonth& value);
TimelinePosition timeline_position(const GYear& value);
TimelinePosition timeline_position(const GMonthDay& value);
TimelinePosition timeline_position(const GDay& value);
TimelinePosition timeline_position(const GMonth& value);

// The timeline order. A value without a timezone is ordered against one with a timezone only
// when they lie more than 14 hours apart; otherwise the pair is unordered, never equivalent.
std::partial_ordering compare(const DateTime& a, const DateTime& b);
std::partial_ordering compare(const Time& a, const Time& b);
std::partial_ordering compare(const Date& a, const Date& b);
std::partial_ordering compare(const GYearMonth& a, const GYearMonth& b);
std::partial_ordering compare(const GYear& a, const GYear& b);
std::partial_ordering compare(const GMonthDay& a, const GMonthDay& b);
std::partial_ordering compare(const GDay& a, const GDay& b);
std::partial_ordering compare(const GMonth& a, const GMonth& b);

void write_text(std::string& out, const DateTime& value);
void write_text(std::string& out, const Time& value);
void write_text(std::string& out, const Date& value);
void write_text(std::string& out, const GYearMonth& value);
void write_text(std::string& out, const GYear& value);
void write_text(std::string& out, const GMonthDay& value);
void write_text(std::string& out, const GDay& value);
void write_text(std::string& out, const GMonth& value);

// The day number of a proleptic Gregorian date (1970-01-01 is day 0), exact for every signed
// 64-bit year.
i128 day_number(std::int64_t year, unsigned month, unsigned day);

// The seconds of a time of day: two digits, then the fraction without trailing zeros.
void write_seconds(std::string& out, Seconds seconds);

// Building blocks: each reads the start of `text` and hands back the rest.
struct YearPart {
    std::int64_t year;
    std::string_view rest;
};
struct CalendarPart {
    std::int64_t year;
    std::uint8_t month;
    std::uint8_t day;
    std::string_view rest;
};
struct ClockPart {
    std::uint8_t hour;  // 0 when the text said 24:00:00
    std::uint8_t minute;
    Seconds seconds;
    bool hour_24;
    std::string_view rest;
};

Parsed<YearPart> take_year(std::string_view text);
Parsed<CalendarPart> take_calendar(std::string_view text);
Parsed<ClockPart> take_clock(std::string_view text);
// All of `text` as a timezone; absent for an empty text.
Parsed<Timezone> parse_offset(std::string_view text);

}  // namespace velmor::atomic
