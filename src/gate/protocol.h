#pragma once

#include "data/value.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace parkora::gate {

// Largest datagram the listener accepts; a longer one is discarded whole.
inline constexpr std::size_t kMaxDatagramSize = 8192;

enum class Direction { Entry, Exit };

// One tag read as a panel reports it.
struct ReadMessage {
    std::string panelSerial; // positions 4-7, as received
    int panelNumber = 0;     // positions 8-10 as a decimal integer
    Direction direction = Direction::Entry;
    std::string tag; // positions 22-28, as received
    data::Date date; // positions 29-34 (ddmmyy, year 2000 + yy)
    data::Time time; // positions 35-40 (hhmmss)
    bool operator==(const ReadMessage&) const = default;
};

// Decodes a read message. Returns nothing for anything the gate must drop: not starting with
// "%CD", shorter than 40 characters, longer than kMaxDatagramSize, a panel number that is not
// three decimal digits, a direction other than '1' or '2', an impossible date or time.
std::optional<ReadMessage> parseReadMessage(std::string_view datagram);

// A text flag is set only when it holds exactly "True".
bool isFlagSet(std::string_view flag);

// Two characters, one per relay: '1' closes the relay, '0' leaves it.
std::string relayField(bool relay1, bool relay2);

// The relay command line: "%DT", serial as stored, panel number padded to at least three
// digits, eight zeros, the relay field, "000000**CR", then CR LF. A negative panel number (no
// panel can report one, but the column allows it) is written as '-' followed by its magnitude
// padded the same way: -1 gives "-001".
std::string buildRelayCommand(std::string_view serial, int64_t panelNumber, std::string_view relayField);

} // namespace parkora::gate
