/*
 * Turns the system time into a local date or time of day; std::tm counts years from 1900 and
 * months from 0, hence the additions.
 */
#include "data/clock.h"

#include <ctime>

namespace parkora::data {

namespace {
std::tm localNow() {
    const std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    return tm;
}
} // namespace

Date SystemClock::today() const {
    const std::tm tm = localNow();
    return Date{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday};
}

Time SystemClock::now() const {
    const std::tm tm = localNow();
    return Time{tm.tm_hour, tm.tm_min, tm.tm_sec, 0};
}

} // namespace parkora::data
