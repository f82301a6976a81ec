/*
 * Hashes passwords with libsodium and checks a typed one against a stored value, whose own prefix
 * decides between Argon2 verification and a plain comparison.
 */
#include "session/password.h"

#include <sodium.h>

#include <stdexcept>

namespace parkora::session {

namespace {

// An empty view may carry no pointer; the library wants one.
const char* bytes(std::string_view text) {
    return text.empty() ? "" : text.data();
}

void initSodium() {
    // The static runs sodium_init() once per process; its result 1, for a library that is already
    // initialised, counts as ready too.
    static const bool ready = sodium_init() >= 0;
    if (!ready) {
        throw std::runtime_error("libsodium cannot be initialised");
    }
}

} // namespace

std::string hashPassword(std::string_view plain) {
    initSodium();
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str(out, bytes(plain), plain.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                          crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0) {
        throw std::runtime_error("the password hash cannot be computed (out of memory)");
    }
    return out;
}

bool isPasswordHash(std::string_view stored) {
    return stored.rfind("$argon2", 0) == 0;
}

bool verifyPassword(std::string_view stored, std::string_view typed) {
    if (!isPasswordHash(stored)) {
        return stored == typed;
    }
    initSodium();
    // The verifier reads a terminated string of at most crypto_pwhash_STRBYTES bytes.
    if (stored.size() >= crypto_pwhash_STRBYTES) {
        // A string this long would leave no room for the terminator in the buffer below, so it
        // matches nothing.
        return false;
    }
    // The zero fill supplies the terminator, since copy() writes none.
    char str[crypto_pwhash_STRBYTES] = {};
    stored.copy(str, stored.size());
    return crypto_pwhash_str_verify(str, bytes(typed), typed.size()) == 0;
}

} // namespace parkora::session
