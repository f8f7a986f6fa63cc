/*
 * Compares the base64 encoder and decoder with the system's base64 program and with small tables
 * worked out by hand. The round trip gives the same generated bytes to the program as a file and
 * to the spooler as a stream, compares the two texts and decodes the result back. The other tests
 * call the block functions directly, where one count goes in as the size of the input and comes
 * back as what is left over.
 */
#include "qv/molfile/base64.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include "qv/testing/child_process.h"
#include "molfile_test_util.h"

using namespace qvtest;
using namespace qv::molfile;

namespace {

// The unsigned arithmetic wraps at 32 bits, so each run yields the same bytes and a failing length
// can be repeated.
std::string pattern(size_t n) {
  std::string s(n, '\0');
  uint32_t x = 12345;
  for (auto& c : s) {
    x = x * 1103515245u + 12345u;
    c = static_cast<char>(x >> 16);
  }
  return s;
}

// The system's base64 with 80-column lines, run on a file.
bool coreutilsBase64(const std::string& in, const std::string& out) {
  RunOptions o;
  o.args = {"-w", "80", in};
  const RunResult r = run("/usr/bin/base64", o);
  writeFile(out, r.out);
  return r.exited && r.exitStatus == 0;
}

std::string spool(const std::string& bytes, bool encode) {
  FILE* src = std::tmpfile();
  FILE* dst = std::tmpfile();
  std::fwrite(bytes.data(), 1, bytes.size(), src);
  // A stream that was just written must be repositioned before it is read, or the spooler would
  // start at the end of the data.
  std::rewind(src);
  EXPECT_EQ(SpoolB64DataPOSIX(src, static_cast<int64_t>(bytes.size()), dst, encode), 0);
  std::string out = streamContents(dst);
  std::fclose(src);
  std::fclose(dst);
  return out;
}

}  // namespace

TEST(Base64, SpoolingEqualsCoreutilsAndDecodesBack) {
  if (::access("/usr/bin/base64", X_OK) != 0) GTEST_SKIP() << "no /usr/bin/base64";
  TempDir t;
  // Lengths 1 to 3 cover the three padding forms, 60 bytes fill one 80-column line exactly and 61
  // spill one byte into the next.
  for (size_t n : {0, 1, 2, 3, 57, 60, 61, 1048575, 2097150, 3 * 1048576 + 7}) {
    const std::string data = pattern(n);
    writeFile(t / "in", data);
    ASSERT_TRUE(coreutilsBase64(t / "in", t / "out"));
    const std::string enc = spool(data, true);
    EXPECT_EQ(enc, readFile(t / "out")) << n;
    EXPECT_EQ(spool(enc, false), data) << n;
  }
}

TEST(Base64, GroupsPaddingAndLeftovers) {
  struct {
    std::string in;
    bool last;
    std::string out;
    int64_t left;
  } cases[] = {
      {"abc", true, "YWJj\n", 0},
      {"ab", true, "YWI=\n", 0},
      {"a", true, "YQ==\n", 0},
      {"abcde", false, "YWJj\n", 2},
      {"ab", false, "", 2},
  };
  for (auto& c : cases) {
    FILE* f = std::tmpfile();
    int64_t count = static_cast<int64_t>(c.in.size());
    // With last false a trailing partial group is held back: of abcde only abc is written and
    // count comes back as 2.
    EXPECT_TRUE(encodeB64POSIX(reinterpret_cast<const unsigned char*>(c.in.data()), &count, f, c.last));
    EXPECT_EQ(streamContents(f), c.out) << c.in;
    EXPECT_EQ(count, c.left) << c.in;
    std::fclose(f);
  }
}

TEST(Base64, SixtyOneBytesMakeALineOf80AndALineOf4) {
  FILE* f = std::tmpfile();
  const std::string in(61, 'x');
  int64_t count = 61;
  EXPECT_TRUE(encodeB64POSIX(reinterpret_cast<const unsigned char*>(in.data()), &count, f, true));
  const std::string got = streamContents(f);
  ASSERT_EQ(got.size(), 86u);  // 84 characters and two newlines
  EXPECT_EQ(got[80], '\n');
  // Byte 61 is a lone x (0x78), whose bits split into 011110 and 000000, giving e and A plus two
  // padding signs.
  EXPECT_EQ(got.substr(81), "eA==\n");
  std::fclose(f);
}

TEST(Base64, DecoderSkipsLineEndsStopsAtPaddingAndReturnsPartialGroups) {
  struct {
    std::string in;
    std::string out;
    int64_t left;
  } cases[] = {
      {"YWJj\nZGVm\n", "abcdef", 0},
      {"YW\r\nJj", "abc", 0},
      {"YWI=ZGVm", "ab", 0},  // data ends at the first "="
      {"YQ==", "a", 0},
      {"YWJjZG", "abc", 2},
      {"YWJj\nZG\n", "abc", 4},  // counts the skipped characters after the last whole group
  };
  for (auto& c : cases) {
    FILE* f = std::tmpfile();
    int64_t count = static_cast<int64_t>(c.in.size());
    EXPECT_TRUE(decodeB64POSIX(c.in.data(), &count, f));
    EXPECT_EQ(streamContents(f), c.out) << c.in;
    EXPECT_EQ(count, c.left) << c.in;
    std::fclose(f);
  }
}
