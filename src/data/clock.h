#pragma once

#include "data/value.h"

#include <utility>

namespace parkora::data {

// The workstation's clock ("today", "now"); tests set it to any date and time.
class Clock {
public:
    virtual ~Clock() = default;
    virtual Date today() const = 0;
    virtual Time now() const = 0; // to the second
};

// The system clock in local time.
class SystemClock final : public Clock {
public:
    Date today() const override;
    Time now() const override;
};

// A clock that shows what it is told.
class FixedClock final : public Clock {
public:
    FixedClock(Date d, Time t) : date_(d), time_(t) {}
    void set(Date d, Time t) {
        date_ = d;
        time_ = t;
    }
    Date today() const override { return date_; }
    Time now() const override { return time_; }

private:
    Date date_;
    Time time_;
};

} // namespace parkora::data
