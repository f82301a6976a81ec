#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace parkora::data {

// A calendar date as the database stores it in a DATE column.
struct Date {
    int year = 0;
    int month = 0;
    int day = 0;

    // A real day of the Gregorian calendar (31.02 is not).
    bool valid() const;
    // Days since 17 November 1858, the count the database uses.
    int64_t serial() const;
    static Date fromSerial(int64_t serial);
    Date addDays(int days) const { return fromSerial(serial() + days); }
    // "dd.mm.yyyy"
    std::string text() const;
    auto operator<=>(const Date&) const = default;
};

// A time of day as the database stores it in a TIME column; `fraction` counts 1/10000 s.
struct Time {
    int hour = 0;
    int minute = 0;
    int second = 0;
    int fraction = 0;

    bool valid() const;
    int secondsOfDay() const { return hour * 3600 + minute * 60 + second; }
    static Time fromSecondsOfDay(int seconds);
    // "hh:mm:ss"
    std::string text() const;
    auto operator<=>(const Time&) const = default;
};

// Binary BLOB contents (a text BLOB travels as std::string).
struct Bytes {
    std::string data;
    bool operator==(const Bytes&) const = default;
};

// One SQL value. Text is UTF-8.
using Value = std::variant<std::monostate, int64_t, double, std::string, Date, Time, Bytes>;

inline bool isNull(const Value& v) {
    return std::holds_alternative<std::monostate>(v);
}

// A whole number from an integer or a FLOAT value (numbers such as BLGLKODU); 0 otherwise.
inline int64_t integerOf(const Value& v) {
    if (const auto* i = std::get_if<int64_t>(&v)) {
        return *i;
    }
    if (const auto* d = std::get_if<double>(&v)) {
        return static_cast<int64_t>(*d);
    }
    return 0;
}

// Cuts UTF-8 text to at most `chars` characters (code points), never inside a character.
std::string cutToWidth(std::string_view text, int chars);
// Number of characters (code points) in UTF-8 text.
int characterCount(std::string_view text);

} // namespace parkora::data
