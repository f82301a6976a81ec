#include "gate/protocol.h"

#include <array>
#include <optional>

namespace parkora::gate {

namespace {

// Field layout of the read message, as 0-based offsets and widths.
constexpr std::string_view kReadKind = "%CD";
constexpr std::size_t kSerialAt = 3, kSerialWidth = 4;
constexpr std::size_t kNumberAt = 7, kNumberWidth = 3;
constexpr std::size_t kDirectionAt = 10;
constexpr std::size_t kTagAt = 21, kTagWidth = 7;
constexpr std::size_t kDateAt = 28;
constexpr std::size_t kTimeAt = 34;
constexpr std::size_t kReadLength = 40;

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// The field as an unsigned decimal number; nothing unless every character is an ASCII digit.
// Fields are at most three characters wide, so the value always fits.
std::optional<int> decimal(std::string_view field) {
    if (field.empty()) {
        return std::nullopt;
    }
    int value = 0;
    for (char c : field) {
        if (!isDigit(c)) {
            return std::nullopt;
        }
        value = value * 10 + (c - '0');
    }
    return value;
}

// Three consecutive two-digit fields starting at `at`.
std::optional<std::array<int, 3>> threePairs(std::string_view text, std::size_t at) {
    std::array<int, 3> out{};
    for (std::size_t i = 0; i < out.size(); ++i) {
        const auto v = decimal(text.substr(at + 2 * i, 2));
        if (!v) {
            return std::nullopt;
        }
        out[i] = *v;
    }
    return out;
}

} // namespace

std::optional<ReadMessage> parseReadMessage(std::string_view datagram) {
    if (datagram.size() > kMaxDatagramSize || datagram.size() < kReadLength ||
        !datagram.starts_with(kReadKind)) {
        return std::nullopt;
    }

    ReadMessage m;
    m.panelSerial = std::string(datagram.substr(kSerialAt, kSerialWidth));

    const auto number = decimal(datagram.substr(kNumberAt, kNumberWidth));
    if (!number) {
        return std::nullopt;
    }
    m.panelNumber = *number;

    // Only the two defined directions are accepted; a read with any other character would be
    // logged without a passage kind, so it is dropped here instead.
    switch (datagram[kDirectionAt]) {
    case '1':
        m.direction = Direction::Entry;
        break;
    case '2':
        m.direction = Direction::Exit;
        break;
    default:
        return std::nullopt;
    }

    m.tag = std::string(datagram.substr(kTagAt, kTagWidth));

    const auto dmy = threePairs(datagram, kDateAt);
    const auto hms = threePairs(datagram, kTimeAt);
    if (!dmy || !hms) {
        return std::nullopt;
    }
    m.date = data::Date{2000 + (*dmy)[2], (*dmy)[1], (*dmy)[0]};
    m.time = data::Time{(*hms)[0], (*hms)[1], (*hms)[2], 0};
    if (!m.date.valid() || !m.time.valid()) {
        return std::nullopt;
    }
    return m;
}

bool isFlagSet(std::string_view flag) {
    return flag == "True";
}

std::string relayField(bool relay1, bool relay2) {
    return {relay1 ? '1' : '0', relay2 ? '1' : '0'};
}

std::string buildRelayCommand(std::string_view serial, int64_t panelNumber, std::string_view relayField) {
    // Magnitude as unsigned so that the most negative value does not overflow.
    const bool negative = panelNumber < 0;
    uint64_t magnitude =
        negative ? 0 - static_cast<uint64_t>(panelNumber) : static_cast<uint64_t>(panelNumber);
    std::string digits;
    do {
        digits.insert(digits.begin(), static_cast<char>('0' + magnitude % 10));
        magnitude /= 10;
    } while (magnitude != 0);
    if (digits.size() < 3) {
        digits.insert(0, 3 - digits.size(), '0');
    }

    std::string line;
    line.reserve(3 + serial.size() + 1 + digits.size() + 8 + relayField.size() + 10 + 2);
    line += "%DT";
    line += serial;
    if (negative) {
        line += '-';
    }
    line += digits;
    line += "00000000";
    line += relayField;
    line += "000000**CR";
    line += "\r\n";
    return line;
}

} // namespace parkora::gate
