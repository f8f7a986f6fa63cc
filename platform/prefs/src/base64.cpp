// The shared base64 core (qv/prefs/base64.h) and the strict reading and plain writing of <data> values.
#include "base64.h"

#include "qv/prefs/base64.h"

namespace qv::prefs {

namespace {
// The index of a character is its 6-bit value. base64Value computes the inverse by ranges, so the
// two must agree.
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
}

// Takes three bytes at a time and writes four characters. The single byte 0x4D gives indexes 19
// and 16, then two pads: "TQ==". With n of 0 nothing is written.
std::size_t base64Encode(const unsigned char* data, std::size_t n, char* out) {
  char* p = out;
  for (std::size_t i = 0; i < n; i += 3) {
    // Bytes missing from the last group count as zero and are not read from data.
    const std::size_t real = n - i < 3 ? n - i : 3;
    const unsigned b0 = data[i], b1 = real > 1 ? data[i + 1] : 0, b2 = real > 2 ? data[i + 2] : 0;
    *p++ = kAlphabet[b0 >> 2];
    *p++ = kAlphabet[((b0 & 3) << 4) | (b1 >> 4)];
    *p++ = real > 1 ? kAlphabet[((b1 & 15) << 2) | (b2 >> 6)] : '=';
    *p++ = real > 2 ? kAlphabet[b2 & 63] : '=';
  }
  return static_cast<std::size_t>(p - out);
}

int base64Value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

}  // namespace qv::prefs

namespace qv::prefs::detail {

namespace {
bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
}  // namespace

std::string base64Encode(const Data& bytes) {
  std::string out(::qv::prefs::base64Length(bytes.size()), '\0');
  out.resize(::qv::prefs::base64Encode(bytes.data(), bytes.size(), out.data()));
  return out;
}

// Collects six bits per character in acc and emits a byte whenever eight are waiting. For "TQ=="
// the values 19 and 16 make 1232 with 12 bits; 1232 >> 4 is 0x4D and four zero bits remain. Older
// bits shift out of the top of acc harmlessly.
std::optional<Data> base64Decode(std::string_view text) {
  Data out;
  unsigned acc = 0;
  int bits = 0;
  int padding = 0;
  std::size_t symbols = 0;
  for (char c : text) {
    if (isSpace(c)) continue;
    if (c == '=') {
      ++padding;
      ++symbols;
      continue;
    }
    int v = ::qv::prefs::base64Value(c);
    if (v < 0 || padding > 0) return std::nullopt;  // data after padding
    ++symbols;
    acc = (acc << 6) | unsigned(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(std::uint8_t((acc >> bits) & 0xFF));
    }
  }
  if (symbols % 4 != 0 || padding > 2) return std::nullopt;
  // Leftover bits must be the zero fill of the last group.
  if (bits > 0 && (acc & ((1u << bits) - 1)) != 0) return std::nullopt;
  // Two characters carry 12 bits and leave 4 over; three carry 18 and leave 2. The number of pads
  // has to match that remainder.
  if ((padding == 1 && bits != 2) || (padding == 2 && bits != 4)) return std::nullopt;
  return out;
}

}  // namespace qv::prefs::detail
