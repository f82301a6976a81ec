/*
 * Checks the gate's text protocol in both directions: parsing fixed-width read datagrams and
 * building relay command lines. Read cases start from one valid 40-character message held in
 * Fields, change it through with(), and then either compare the result with a workedExample()
 * changed the same way or expect no result. Relay cases compare whole lines byte for byte, and
 * also cover how two panel flags become the two-digit field inside the line. The default fields
 * and workedExample() describe the same read, so they have to be changed together.
 */
#include "gate/protocol.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace parkora::gate {
namespace {

using namespace std::string_literals;

// A read message put together field by field; each case changes only what it is about.
struct Fields {
    // Widths are 3, 4, 3, 1, 10, 7, 6 and 6 characters, 40 together, with the tail empty. There
    // are no separators, so a value of another width shifts every field after it.
    std::string kind = "%CD";
    std::string serial = "1234";
    std::string number = "001";
    std::string direction = "1";
    std::string filler = "0000000000";
    std::string tag = "0012345";
    // Day, month and year in two digits each: 150326 is 15.03.2026.
    std::string date = "150326";
    std::string time = "081502";
    std::string tail;

    // Joins the fields as they are, without checking widths. Keeping each value at its width is up
    // to the case.
    std::string text() const {
        return kind + serial + number + direction + filler + tag + date + time + tail;
    }
};

// A plain function pointer accepts only lambdas without captures, so a case cannot pick up local
// variables. Each call starts from fresh defaults, and no change carries over into the next case.
Fields with(void (*change)(Fields&)) {
    Fields f;
    change(f);
    return f;
}

// The message carries whole seconds, so the fourth part of the time is 0.
ReadMessage workedExample() {
    return ReadMessage{
        "1234", 1, Direction::Entry, "0012345", data::Date{2026, 3, 15}, data::Time{8, 15, 2, 0}};
}

TEST(ReadMessageParse, WorkedExample) {
    const std::string text = Fields{}.text();
    // If a default value changes its width, the test stops here instead of blaming the parser.
    ASSERT_EQ(text.size(), 40u);
    const auto m = parseReadMessage(text);
    // ASSERT ends the test, because reading through an empty optional below would be undefined.
    ASSERT_TRUE(m.has_value());
    EXPECT_EQ(m->panelSerial, "1234");
    EXPECT_EQ(m->panelNumber, 1);
    EXPECT_EQ(m->direction, Direction::Entry);
    EXPECT_EQ(m->tag, "0012345");
    EXPECT_EQ(m->date.text(), "15.03.2026");
    EXPECT_EQ(m->time.text(), "08:15:02");
}

TEST(ReadMessageParse, AcceptedReads) {
    struct Case {
        const char* name;
        std::string datagram;
        ReadMessage expected;
    };
    // The counterpart of with(): the expected value is the worked example with the same field
    // changed, so the comparison also shows that the other fields were left alone.
    auto expect = [](void (*change)(ReadMessage&)) {
        ReadMessage m = workedExample();
        change(m);
        return m;
    };
    // Covers the ends of the accepted ranges: panels 000 and 999, the first and last second of a
    // day, and the last day of a year. The serial with a 0xFF byte is still four bytes long, so
    // the fields after it stay in place.
    const std::vector<Case> cases = {
        {"exit", with([](Fields& f) { f.direction = "2"; }).text(),
         expect([](ReadMessage& m) { m.direction = Direction::Exit; })},
        {"panel 007 is 7", with([](Fields& f) { f.number = "007"; }).text(),
         expect([](ReadMessage& m) { m.panelNumber = 7; })},
        {"panel 000", with([](Fields& f) { f.number = "000"; }).text(),
         expect([](ReadMessage& m) { m.panelNumber = 0; })},
        {"panel 999", with([](Fields& f) { f.number = "999"; }).text(),
         expect([](ReadMessage& m) { m.panelNumber = 999; })},
        {"serial kept as received", with([](Fields& f) { f.serial = "A b\xff"; }).text(),
         expect([](ReadMessage& m) { m.panelSerial = "A b\xff"; })},
        {"tag leading zeros kept", with([](Fields& f) { f.tag = "0000001"; }).text(),
         expect([](ReadMessage& m) { m.tag = "0000001"; })},
        {"tag is text, not a number", with([](Fields& f) { f.tag = "AB 12-x"; }).text(),
         expect([](ReadMessage& m) { m.tag = "AB 12-x"; })},
        {"year 99 is 2099", with([](Fields& f) { f.date = "150399"; }).text(), expect([](ReadMessage& m) {
             // Two-digit years count from 2000, so 99 does not turn into 1999.
             m.date = {2099, 3, 15};
         })},
        {"year 00 is 2000", with([](Fields& f) { f.date = "290200"; }).text(), expect([](ReadMessage& m) {
             // 2000 is divisible by 400 and so a leap year; 1900 was not, and reading 00 as 1900
             // would make this date invalid.
             m.date = {2000, 2, 29};
         })},
        {"29.02 in a leap year", with([](Fields& f) { f.date = "290228"; }).text(),
         expect([](ReadMessage& m) {
             m.date = {2028, 2, 29};
         })},
        {"31.12", with([](Fields& f) { f.date = "311226"; }).text(), expect([](ReadMessage& m) {
             m.date = {2026, 12, 31};
         })},
        {"midnight", with([](Fields& f) { f.time = "000000"; }).text(), expect([](ReadMessage& m) {
             m.time = {0, 0, 0, 0};
         })},
        {"last second of the day", with([](Fields& f) { f.time = "235959"; }).text(),
         expect([](ReadMessage& m) {
             m.time = {23, 59, 59, 0};
         })},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto m = parseReadMessage(c.datagram);
        // Leaves the whole test at the first refused case; the cases after it then do not run.
        ASSERT_TRUE(m.has_value());
        EXPECT_EQ(*m, c.expected);
    }
}

// Positions 12-21 and everything after 40 carry nothing for the gate: whatever they hold, the
// read is the same as the worked example.
TEST(ReadMessageParse, UninterpretedBytesDoNotMatter) {
    // The s suffix keeps NUL bytes that a plain literal would cut off: the mixed filler starts
    // with one and still counts 10 bytes. The longest tail, kMaxDatagramSize - 40, brings the
    // datagram to exactly the permitted size.
    const std::vector<std::pair<const char*, Fields>> cases = {
        {"NUL bytes", with([](Fields& f) { f.filler = std::string(10, '\0'); })},
        {"0xFF bytes", with([](Fields& f) { f.filler = std::string(10, '\xff'); })},
        {"mixed bytes", with([](Fields& f) { f.filler = "\x00\xff%CD\r\n 9\x80"s; })},
        {"spaces", with([](Fields& f) { f.filler = std::string(10, ' '); })},
        {"trailing text", with([](Fields& f) { f.tail = "XYZ"; })},
        {"trailing CR LF", with([](Fields& f) { f.tail = "\r\n"; })},
        {"trailing NUL", with([](Fields& f) { f.tail = "\0"s; })},
        {"a second message appended", with([](Fields& f) { f.tail = Fields{}.text(); })},
        {"up to the size limit", with([](Fields& f) { f.tail = std::string(kMaxDatagramSize - 40, '9'); })},
    };
    for (const auto& [name, fields] : cases) {
        SCOPED_TRACE(name);
        // A miscounted filler would move the tag, date and time, and the case would fail for the
        // wrong reason.
        ASSERT_EQ(fields.filler.size(), 10u);
        const auto m = parseReadMessage(fields.text());
        ASSERT_TRUE(m.has_value());
        EXPECT_EQ(*m, workedExample());
    }
}

TEST(ReadMessageParse, DroppedDatagrams) {
    const std::string good = Fields{}.text();
    // Apart from the empty, shortened, shifted and oversized entries, the datagrams keep their 40
    // characters, so the content of the changed field is what gets them dropped. Direction NUL
    // needs the s suffix: without it the string would be empty and the datagram 39 long. Signs and
    // leading spaces are listed because functions such as strtol accept them as part of a number.
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"empty", ""},
        {"kind only", "%CD"},
        {"one character short", good.substr(0, 39)},
        {"kind in lower case", with([](Fields& f) { f.kind = "%cd"; }).text()},
        {"kind in mixed case", with([](Fields& f) { f.kind = "%Cd"; }).text()},
        {"relay command kind", with([](Fields& f) { f.kind = "%DT"; }).text()},
        {"kind shifted by a space", " " + good},
        {"panel number with letters", with([](Fields& f) { f.number = "0A7"; }).text()},
        {"panel number with a space", with([](Fields& f) { f.number = " 07"; }).text()},
        {"panel number with a sign", with([](Fields& f) { f.number = "+07"; }).text()},
        {"negative panel number", with([](Fields& f) { f.number = "-07"; }).text()},
        {"direction 0", with([](Fields& f) { f.direction = "0"; }).text()},
        {"direction 3", with([](Fields& f) { f.direction = "3"; }).text()},
        {"direction space", with([](Fields& f) { f.direction = " "; }).text()},
        {"direction NUL", with([](Fields& f) { f.direction = "\0"s; }).text()},
        {"31.02", with([](Fields& f) { f.date = "310226"; }).text()},
        {"29.02 outside a leap year", with([](Fields& f) { f.date = "290226"; }).text()},
        {"31.04", with([](Fields& f) { f.date = "310426"; }).text()},
        {"day 00", with([](Fields& f) { f.date = "000326"; }).text()},
        {"month 00", with([](Fields& f) { f.date = "150026"; }).text()},
        {"month 13", with([](Fields& f) { f.date = "151326"; }).text()},
        {"date with a separator", with([](Fields& f) { f.date = "15-326"; }).text()},
        {"date with a space", with([](Fields& f) { f.date = " 50326"; }).text()},
        {"year with a sign", with([](Fields& f) { f.date = "1503+6"; }).text()},
        {"hour 24", with([](Fields& f) { f.time = "240000"; }).text()},
        {"hour 25", with([](Fields& f) { f.time = "250000"; }).text()},
        {"minute 60", with([](Fields& f) { f.time = "086000"; }).text()},
        {"second 60", with([](Fields& f) { f.time = "081560"; }).text()},
        {"time with a separator", with([](Fields& f) { f.time = "08:502"; }).text()},
        {"time with a space", with([](Fields& f) { f.time = "0815 2"; }).text()},
        {"one byte over the size limit",
         with([](Fields& f) { f.tail = std::string(kMaxDatagramSize - 40 + 1, '9'); }).text()},
    };
    for (const auto& [name, datagram] : cases) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(parseReadMessage(datagram).has_value());
    }
}

// Three digits is a minimum for the panel number, not a limit: 7 becomes 007, while 1000 stays
// 1000. The smallest int64_t is included because its magnitude, 9223372036854775808, does not fit
// in int64_t, so simply negating it would overflow.
TEST(RelayCommand, Lines) {
    struct Case {
        std::string serial;
        int64_t number;
        std::string field;
        std::string expected;
    };
    // clang-format off
    const std::vector<Case> cases = {
        {"1234", 1, "10",     "%DT" "1234" "001" "00000000" "10" "000000**CR\r\n"},
        {"AB12", 7, "11",     "%DT" "AB12" "007" "00000000" "11" "000000**CR\r\n"},
        {"1234", 25, "00",    "%DT" "1234" "025" "00000000" "00" "000000**CR\r\n"},
        {"1234", 999, "01",   "%DT" "1234" "999" "00000000" "01" "000000**CR\r\n"},
        {"1234", 1000, "01",  "%DT" "1234" "1000" "00000000" "01" "000000**CR\r\n"},
        {"1234", 0, "10",     "%DT" "1234" "000" "00000000" "10" "000000**CR\r\n"},
        // The serial is the panel row's, whatever its length.
        {"", 1, "10",         "%DT" "" "001" "00000000" "10" "000000**CR\r\n"},
        {"SN-0042", 1, "10",  "%DT" "SN-0042" "001" "00000000" "10" "000000**CR\r\n"},
        // A sign, then the magnitude padded like any other number.
        {"1234", -1, "10",    "%DT" "1234" "-001" "00000000" "10" "000000**CR\r\n"},
        {"1234", -1234, "10", "%DT" "1234" "-1234" "00000000" "10" "000000**CR\r\n"},
        {"1234", std::numeric_limits<int64_t>::max(), "10",
                              "%DT" "1234" "9223372036854775807" "00000000" "10" "000000**CR\r\n"},
        {"1234", std::numeric_limits<int64_t>::min(), "10",
                              "%DT" "1234" "-9223372036854775808" "00000000" "10" "000000**CR\r\n"},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.serial + " / " + std::to_string(c.number));
        EXPECT_EQ(buildRelayCommand(c.serial, c.number, c.field), c.expected);
    }
}

// 3 + 4 + 3 + 8 + 2 + 6 + 4 = 30, where the last 4 are the literal characters **CR; the real CR
// and LF make it 32.
TEST(RelayCommand, WorkedExampleIsThirtyCharactersBeforeCrLf) {
    const std::string line = buildRelayCommand("1234", 1, relayField(true, false));
    EXPECT_EQ(line, "%DT12340010000000010000000**CR\r\n");
    EXPECT_EQ(line.size(), 32u);
}

// The first digit follows role1 and the second role2. In the last row lower-case true counts as
// not set, so the result is 01 and not 11.
TEST(RelayCommand, FieldFromPanelFlags) {
    struct Case {
        const char* role1;
        const char* role2;
        const char* field;
    };
    const Case cases[] = {
        {"True", "True", "11"},   {"True", "False", "10"}, {"False", "True", "01"},
        {"False", "False", "00"}, {"", "", "00"},          {"true", "True", "01"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.role1) + " / " + c.role2);
        EXPECT_EQ(relayField(isFlagSet(c.role1), isFlagSet(c.role2)), c.field);
    }
}

TEST(TextFlag, OnlyExactTrueIsSet) {
    EXPECT_TRUE(isFlagSet("True"));
    // The whole string has to match, with no trimming and no case folding. The entries with a NUL
    // are five bytes long; a comparison that stopped at the NUL would take the first of them for
    // True.
    const std::vector<std::string> notSet = {
        "",      "true",  "TRUE", "tRUE", " True",   "True ",   "True\r\n", "Tru",
        "Truee", "False", "1",    "T",    "True\0"s, "\0True"s, "Evet",
    };
    for (const auto& flag : notSet) {
        SCOPED_TRACE(flag);
        EXPECT_FALSE(isFlagSet(flag));
    }
}

} // namespace
} // namespace parkora::gate
