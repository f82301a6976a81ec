// Feeds arbitrary datagrams to the read-message decoder and checks what it accepts.

#include "gate/protocol.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

using parkora::gate::buildRelayCommand;
using parkora::gate::Direction;
using parkora::gate::kMaxDatagramSize;
using parkora::gate::parseReadMessage;
using parkora::gate::relayField;

namespace {

// Traps rather than using assert, so the check still works when NDEBUG is defined and a broken
// rule stops the process on the input that caused it.
void check(bool ok) {
    if (!ok) {
        __builtin_trap();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view datagram(reinterpret_cast<const char*>(data), size);
    const auto m = parseReadMessage(datagram);
    if (!m) {
        return 0;
    }

    // The size check has to come first: the lines below index byte 10 and call substr at offsets
    // up to 38, and substr throws when the offset lies past the end.
    check(datagram.size() >= 40 && datagram.size() <= kMaxDatagramSize);
    check(datagram.starts_with("%CD"));
    check(m->date.valid() && m->date.year >= 2000 && m->date.year <= 2099);
    check(m->time.valid() && m->time.fraction == 0);
    check(m->panelSerial == datagram.substr(3, 4));
    check(m->tag.size() == 7 && m->tag == datagram.substr(21, 7));
    check(m->panelNumber >= 0 && m->panelNumber <= 999);
    check(m->direction == (datagram[10] == '1' ? Direction::Entry : Direction::Exit));
    check(datagram[10] == '1' || datagram[10] == '2');

    // The date and time texts are what the passage row stores; they must name the same fields.
    const std::string dateText = m->date.text();
    // With "050324" at offset 28, the text must start with "05", hold "03" at 3 and end in "24".
    // The century is not in the datagram; the year range checked above covers it.
    check(dateText.size() == 10 && dateText.substr(0, 2) == datagram.substr(28, 2) &&
          dateText.substr(3, 2) == datagram.substr(30, 2) && dateText.substr(8, 2) == datagram.substr(32, 2));
    const std::string timeText = m->time.text();
    check(timeText.size() == 8 && timeText.substr(0, 2) == datagram.substr(34, 2) &&
          timeText.substr(3, 2) == datagram.substr(36, 2) && timeText.substr(6, 2) == datagram.substr(38, 2));

    // Nothing after position 40 matters.
    const auto head = parseReadMessage(datagram.substr(0, 40));
    // The && keeps an empty result from being dereferenced.
    check(head && *head == *m);

    // Whatever serial and number were accepted, the command must keep its fixed length of 32
    // bytes, with CR LF counted in.
    const std::string line = buildRelayCommand(m->panelSerial, m->panelNumber, relayField(true, false));
    check(line.size() == 32 && line.starts_with("%DT") && line.ends_with("\r\n"));
    return 0;
}
