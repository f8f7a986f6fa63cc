// The shared base64 core: RFC 4648's test vectors and the character table.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "qv/prefs/base64.h"

namespace {

// The buffer gets exactly base64Length() characters, and the returned count must match it, so the
// two functions are checked against each other.
std::string encode(std::string_view bytes) {
  std::string out(qv::prefs::base64Length(bytes.size()), '?');
  const std::size_t n =
      qv::prefs::base64Encode(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), out.data());
  EXPECT_EQ(n, out.size());
  return out;
}

// FB FF splits into 62, 63 and 60, giving "+/8=": both symbols of the alphabet, from bytes that
// are negative as signed char. The zero bytes need an explicit length, or the literal would end at
// the first one.
TEST(Base64Core, EncodesTheRfcVectorsAndHighBytes) {
  const struct {
    std::string_view in, out;
  } cases[] = {
      {"", ""},           {"f", "Zg=="},         {"fo", "Zm8="},      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}, {"\xfb\xff", "+/8="},
      {std::string_view("\0\0\0", 3), "AAAA"},
  };
  for (const auto& c : cases) EXPECT_EQ(encode(c.in), c.out) << c.in;
}

TEST(Base64Core, ValuesOfTheAlphabetAndOfOtherCharacters) {
  const std::string_view alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  for (std::size_t i = 0; i < alphabet.size(); ++i) EXPECT_EQ(qv::prefs::base64Value(alphabet[i]), static_cast<int>(i));
  // '@', '[', '`' and '{' sit right next to the letter ranges and catch off-by-one bounds.
  for (char c : {'=', ' ', '\n', '-', '_', '@', '[', '`', '{', '\0', '\x80', '\xff'})
    EXPECT_EQ(qv::prefs::base64Value(c), -1) << static_cast<int>(c);
}

}  // namespace
