/*
 * Checks the binary stream helpers on temporary files. Values are read back in the order they were
 * written, and the typed calls are checked by the bytes they report, not by items. The string and
 * search calls return 0 on success and other codes otherwise.
 */
#include "qv/jobs/stream_io.h"

#include <gtest/gtest.h>

#include "molfile_test_util.h"

using namespace qvtest;
using namespace qv::jobs;

TEST(StreamIO, TypedValuesRoundTrip) {
  FILE* f = std::tmpfile();
  const int32_t ints[3] = {-1, 0, 2147483647};
  const double d[2] = {1.5, -2.25e300};
  const float fl[2] = {3.5f, -0.0f};
  EXPECT_EQ(PfwriteInt(f, 42), 4);
  // Three 4-byte integers give 12.
  EXPECT_EQ(PfwriteIntCount(f, ints, 3), 12);
  EXPECT_EQ(PfwriteDouble(f, 0.125), 8);
  EXPECT_EQ(PfwriteDoubleCount(f, d, 2), 16);
  EXPECT_EQ(PfwriteFloat(f, 1.0f), 4);
  EXPECT_EQ(PfwriteFloatCount(f, fl, 2), 8);
  EXPECT_EQ(PfwriteByteCount(f, "xyz", 3), 3);
  std::rewind(f);
  int32_t i = 0, ri[3];
  uint32_t u = 0;
  double rd = 0, rds[2];
  float rf = 0, rfs[2];
  char b[3];
  EXPECT_EQ(PfreadInt(f, &i), 4);
  EXPECT_EQ(i, 42);
  EXPECT_EQ(PfreadIntCount(f, ri, 3), 12);
  EXPECT_EQ(ri[2], 2147483647);
  EXPECT_EQ(PfreadDouble(f, &rd), 8);
  EXPECT_EQ(rd, 0.125);
  EXPECT_EQ(PfreadDoubleCount(f, rds, 2), 16);
  EXPECT_EQ(rds[1], -2.25e300);
  EXPECT_EQ(PfreadFloat(f, &rf), 4);
  EXPECT_EQ(PfreadFloatCount(f, rfs, 2), 8);
  EXPECT_EQ(rfs[0], 3.5f);
  EXPECT_EQ(PfreadByteCount(f, b, 3), 3);
  EXPECT_EQ(PfreadUInt(f, &u), 0);  // end of file: no item
  // Stepping back also leaves the end-of-file state, so the last three bytes can be read again.
  EXPECT_EQ(PfseekFromCurrent(f, -3), 0);
  EXPECT_EQ(PfreadByteCount(f, b, 3), 3);
  EXPECT_EQ(std::string(b, 3), "xyz");
  std::fclose(f);
  EXPECT_EQ(PfreadInt(nullptr, &i), -1);
  EXPECT_EQ(PfwriteInt(nullptr, 1), -1);
  EXPECT_EQ(PfseekFromCurrent(nullptr, 1), -1);
}

TEST(StreamIO, NulTerminatedStrings) {
  FILE* f = std::tmpfile();
  // 15 bytes are the 14 letters and the inner NUL; the literal's own terminator is not written.
  std::fwrite("abc\0defghijklmn", 1, 15, f);
  std::rewind(f);
  char buf[8];
  EXPECT_EQ(PfgetNullTermString(f, buf, 8), 0);
  EXPECT_STREQ(buf, "abc");
  // A full buffer counts as success and leaves klmn for the next call.
  EXPECT_EQ(PfgetNullTermString(f, buf, 8), 0);  // seven letters, no NUL
  EXPECT_STREQ(buf, "defghij");
  EXPECT_EQ(PfgetNullTermString(f, buf, 8), -1);  // the stream ends
  EXPECT_STREQ(buf, "klmn");
  // Size 1 has room for the terminator alone, so the call succeeds even at the end of the stream.
  EXPECT_EQ(PfgetNullTermString(f, buf, 1), 0);
  std::fclose(f);
}

TEST(StreamIO, SearchFindsTextAcrossBlocksAndInBinary) {
  FILE* f = std::tmpfile();
  std::string data(10000, '\0');
  data.replace(4094, 4, "MARK");  // straddles the first 4096-byte block
  data.replace(9000, 4, "TAIL");
  std::fwrite(data.data(), 1, data.size(), f);
  std::rewind(f);
  EXPECT_EQ(PstrfileFromCurrent(f, "MARK"), 0);
  // The stream stops just past the match: 4094 + 4 = 4098.
  EXPECT_EQ(std::ftell(f), 4098);
  EXPECT_EQ(PstrfileFromCurrent(f, "TAIL"), 0);
  EXPECT_EQ(std::ftell(f), 9004);
  // The search does not wrap round, and MARK lies behind the current position, so it is not found.
  EXPECT_EQ(PstrfileFromCurrent(f, "MARK"), 418);
  std::rewind(f);
  // A text longer than one block is refused with its own code.
  EXPECT_EQ(PstrfileFromCurrent(f, std::string(4097, 'a').c_str()), 417);
  EXPECT_EQ(PstrfileFromCurrent(nullptr, "x"), -1);
  std::fclose(f);
}
