#pragma once

#include <string>
#include <string_view>

namespace parkora::session {

// A salted Argon2id hash of `plain` in the "$argon2id$v=19$m=...,t=...,p=...$salt$hash" form,
// with the interactive cost limits. Each call draws a new salt. Throws std::runtime_error when
// the hash cannot be computed (out of memory).
std::string hashPassword(std::string_view plain);

// True when `stored` is a hash string made by hashPassword (or any "$argon2" string).
bool isPasswordHash(std::string_view stored);

// Whether `typed` matches `stored`: a hash string verifies `typed` against itself; anything else
// is a password kept as it is and must equal `typed` exactly.
bool verifyPassword(std::string_view stored, std::string_view typed);

} // namespace parkora::session
