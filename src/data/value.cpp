/*
 * Converts dates to and from a running day number, checks and prints dates and times, and measures
 * UTF-8 text by code points. Date::serial and Date::fromSerial undo each other by way of days
 * since 1970, and Date::addDays relies on that pair to step across months and years. Only the two
 * valid() methods test ranges; the conversions take the fields as they come.
 */
#include "data/value.h"

#include <cstdio>

namespace parkora::data {

namespace {

bool isLeapYear(int y) {
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

// m indexes the table, so it must be 1 to 12; Date::valid tests the month before it calls this.
int daysInMonth(int y, int m) {
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && isLeapYear(y) ? 29 : days[m - 1];
}

// Days from 1 January 1970 (proleptic Gregorian), after H. Hinnant's civil-date algorithm.
int64_t daysFromCivil(int64_t y, unsigned m, unsigned d) {
    // The year is taken to start in March, which puts the leap day last: January 2024 counts as
    // month 10 of 2023.
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

// 17 November 1858 counted from 1 January 1970.
constexpr int64_t kSerialEpoch = -40587;

} // namespace

bool Date::valid() const {
    return year >= 1 && year <= 9999 && month >= 1 && month <= 12 && day >= 1 &&
           day <= daysInMonth(year, month);
}

int64_t Date::serial() const {
    return daysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) - kSerialEpoch;
}

Date Date::fromSerial(int64_t serial) {
    int64_t z = serial + kSerialEpoch + 719468;
    // Subtracting 146096 first makes the division round down for a negative z; plain division
    // would round towards zero.
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t y = static_cast<int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned d = doy - (153 * mp + 2) / 5 + 1;
    const unsigned m = mp < 10 ? mp + 3 : mp - 9;
    return Date{static_cast<int>(y + (m <= 2)), static_cast<int>(m), static_cast<int>(d)};
}

std::string Date::text() const {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%02d.%02d.%04d", day, month, year);
    return buf;
}

bool Time::valid() const {
    return hour >= 0 && hour <= 23 && minute >= 0 && minute <= 59 && second >= 0 && second <= 59 &&
           fraction >= 0 && fraction <= 9999;
}

Time Time::fromSecondsOfDay(int seconds) {
    // 3725 becomes 01:02:05. Nothing wraps at midnight: 86400 gives hour 24, which valid()
    // refuses.
    return Time{seconds / 3600, seconds / 60 % 60, seconds % 60, 0};
}

std::string Time::text() const {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", hour, minute, second);
    return buf;
}

namespace {
bool isContinuation(unsigned char c) {
    return (c & 0xC0) == 0x80;
}
} // namespace

std::string cutToWidth(std::string_view text, int chars) {
    // A negative width means no limit.
    if (chars < 0) {
        return std::string(text);
    }
    int seen = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (!isContinuation(static_cast<unsigned char>(text[i]))) {
            // The cut falls on the lead byte of the first surplus character, so "çay" cut to 1
            // keeps both bytes of "ç".
            if (seen == chars) {
                return std::string(text.substr(0, i));
            }
            ++seen;
        }
    }
    return std::string(text);
}

int characterCount(std::string_view text) {
    int n = 0;
    for (unsigned char c : text) {
        n += !isContinuation(c);
    }
    return n;
}

} // namespace parkora::data
