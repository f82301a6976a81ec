/*
 * Checks how passwords are stored and verified. A stored value is either an argon2id hash or, when
 * isPasswordHash denies it, plain text that must equal the typed text exactly. The tests take
 * intact hashes, damaged hashes and plain values in turn and share no state.
 */
#include "session/password.h"

#include <gtest/gtest.h>

using namespace parkora::session;

namespace {

TEST(Password, HashIsSaltedArgon2idAndVerifiesOnlyItsPassword) {
    const std::string plain = "Gizli Şifre 123";
    const std::string a = hashPassword(plain);
    const std::string b = hashPassword(plain);
    EXPECT_EQ(a.rfind("$argon2id$", 0), 0u) << a;
    EXPECT_NE(a, b); // a new salt each time
    EXPECT_TRUE(isPasswordHash(a));
    // Both hashes accept the same password although they differ, so the salt has to come from the
    // stored text.
    for (const auto& stored : {a, b}) {
        EXPECT_TRUE(verifyPassword(stored, plain));
        EXPECT_FALSE(verifyPassword(stored, "gizli şifre 123"));
        EXPECT_FALSE(verifyPassword(stored, plain + " "));
        EXPECT_FALSE(verifyPassword(stored, ""));
        // The hash text itself is not the password.
        EXPECT_FALSE(verifyPassword(stored, stored));
    }
    const std::string empty = hashPassword("");
    EXPECT_TRUE(verifyPassword(empty, ""));
    EXPECT_FALSE(verifyPassword(empty, " "));
}

TEST(Password, DamagedHashNeverVerifies) {
    const std::string good = hashPassword("parola");
    // Each entry keeps the $argon2 prefix but is cut, lengthened or left without usable content.
    // Verification must answer false, not throw.
    const std::vector<std::string> damaged = {
        good.substr(0, 60), // cut to a short column
        good.substr(0, good.size() - 1),
        good + "A",
        "$argon2id$",
        "$argon2",
        "$argon2id$v=19$m=65536,t=2,p=1$$",
        std::string("$argon2id$") + std::string(500, 'A'),
    };
    for (const auto& stored : damaged) {
        EXPECT_FALSE(verifyPassword(stored, "parola")) << stored;
    }
}

TEST(Password, PlainValueMustBeEqualExactly) {
    struct Case {
        std::string stored, typed;
        bool match;
    };
    // Case, trailing blanks and Turkish letters all count. Without the leading dollar sign,
    // argon2id is ordinary text.
    const std::vector<Case> cases = {
        {"parola", "parola", true},   {"parola", "Parola", false}, {"parola", "parola ", false},
        {"parola ", "parola", false}, {"parola", "", false},       {"", "", true},
        {"ışık", "ışık", true},       {"ışık", "IŞIK", false},     {"argon2id", "argon2id", true},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(isPasswordHash(c.stored));
        EXPECT_EQ(verifyPassword(c.stored, c.typed), c.match) << "'" << c.stored << "' / '" << c.typed << "'";
    }
}

} // namespace
