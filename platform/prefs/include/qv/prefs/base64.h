// Base64 (RFC 4648 standard alphabet, "=" padding): the one group encoder and character table of
// the suite. Property-list <data> values (qv_prefs) and the graphics data of molecule files
// (qv_jobs) build their own line layout and error policy on these.
#pragma once

#include <cstddef>

namespace qv::prefs {

// Characters that n bytes encode to.
constexpr std::size_t base64Length(std::size_t n) { return (n + 2) / 3 * 4; }

// Encodes n bytes into out (base64Length(n) characters, not terminated); a last group of one or
// two bytes is padded with "=". Returns the number of characters written.
std::size_t base64Encode(const unsigned char* data, std::size_t n, char* out);

// Value 0..63 of an alphabet character; -1 for any other character, "=" included.
int base64Value(char c);

}  // namespace qv::prefs
