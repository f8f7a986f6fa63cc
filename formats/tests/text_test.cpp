// The line and number helpers every reader stands on.
#include "qv/formats/text.h"
#include "formats_fixture.h"
#include "qv/testing/temp_dir.h"

using qv::formats::AppendFixed;
using qv::formats::AppendInt;
using qv::formats::AppendPadded;
using qv::formats::CStream;
using qv::formats::Columns;
using qv::formats::ReadDouble;
using qv::formats::ReadInt;
using qv::formats::kErrNotFound;
using qv::formats::kErrNotOpen;
using qv::formats::kErrWrite;
using qv::formats::kMaxLine;

using namespace qv;

namespace {

// The two readers differ on trailing text: ReadDouble refuses "1.5x", while ReadInt takes the
// leading number of "-12xyz".
TEST(Text, NumbersScanWholeFieldsOnly) {
  struct Case {
    const char* text;
    bool ok;
    double value;
  };
  const Case cases[] = {{"  1.5 ", true, 1.5}, {"-.5", true, -0.5}, {"+2.", true, 2.0}, {"1e3", true, 1000},
                        {"1,5", false, 0},     {"", false, 0},      {"abc", false, 0},  {"nan", false, 0},
                        {"1.5x", false, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // Starting from -1 shows that a refused field sets the value to 0 and does not leave it
    // untouched.
    double v = -1;
    EXPECT_EQ(ReadDouble(c.text, &v), c.ok);
    EXPECT_DOUBLE_EQ(v, c.value);
  }
  int i = 7;
  EXPECT_TRUE(ReadInt("  -12xyz", &i));
  EXPECT_EQ(i, -12);
  EXPECT_FALSE(ReadInt(" x1", &i));
  // A number too large for an int still counts as read and is held at the largest int.
  EXPECT_TRUE(ReadInt("99999999999", &i));
  EXPECT_EQ(i, 2147483647);
}

TEST(Text, ColumnsAndFixedWidths) {
  // Columns count from 1 and include both ends. An end beyond the text is cut back, and a start
  // beyond it gives an empty string.
  EXPECT_EQ(Columns("abcdef", 2, 4), "bcd");
  EXPECT_EQ(Columns("abc", 2, 9), "bc");
  EXPECT_EQ(Columns("abc", 5, 9), "");
  std::string s;
  AppendFixed(s, -0.00001, 8, 3);
  AppendFixed(s, 12.3456, 10, 4);
  AppendInt(s, 42, -4);
  AppendPadded(s, "C", 3);
  // The pieces are "   0.000", "   12.3456", "42  " and "  C". A negative value that rounds to
  // zero loses its minus sign, and a negative width aligns to the left.
  EXPECT_EQ(s, "   0.000   12.345642    C");
}

TEST(Stream, LinesEndingsLimitsAndAtomicCommit) {
  CStream st("a\r\nb\rc\n" + std::string(kMaxLine + 1, 'x') + "\nlast");
  std::string l;
  std::vector<std::string> got;
  int r, tooLong = 0;
  // Zero means the end of the data and a negative result a line over kMaxLine. Such a line is
  // skipped whole, so "last" is still read after it.
  while ((r = st.ReadString(l)) != 0) {
    if (r < 0) ++tooLong;
    else got.push_back(l);
  }
  EXPECT_EQ(got, (std::vector<std::string>{"a", "b", "c", "last"}));
  EXPECT_EQ(tooLong, 1);
  const qvtest::TempDir scratch("qv-commit");
  const std::string path = scratch / "commit.txt";
  CStream w;
  w.WriteString("hello\n");
  ASSERT_EQ(w.CommitToFile(path), 0);
  CStream back;
  ASSERT_EQ(back.OpenFile(path), 0);
  EXPECT_EQ(back.Text(), "hello\n");
  EXPECT_EQ(w.CommitToFile("/nonexistent-dir/x"), kErrNotOpen);
  EXPECT_EQ(back.OpenFile("/nonexistent-dir/x"), kErrNotFound);
  // A pipe (or a device such as /dev/null) at the path is refused, never renamed over.
  const std::string pipe = ::testing::TempDir() + "commit.pipe";
  ::unlink(pipe.c_str());
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  EXPECT_EQ(w.CommitToFile(pipe), kErrWrite);
  struct stat kind;
  // lstat looks at the path itself, so this shows that the pipe is still there and no regular file
  // took its place.
  ASSERT_EQ(::lstat(pipe.c_str(), &kind), 0);
  EXPECT_TRUE(S_ISFIFO(kind.st_mode));
  ::unlink(pipe.c_str());
}


// Lines into a caller's buffer keep one LF for any line end and are cut to the buffer; binary
// values come as stored, whole values only; positions stay within the data.
TEST(Stream, BufferLinesPositionsAndWholeValues) {
  // A buffer of 5 holds four characters and the closing NUL, so "abcdefgh" comes in two pieces and
  // its line end as a third.
  const struct {
    std::string text;
    int size;
    std::vector<std::string> lines;
  } cases[] = {
      {"a\r\nb\rc\n", 64, {"a\n", "b\n", "c\n"}},
      {"abcdefgh\n", 5, {"abcd", "efgh", "\n"}},
      {"tail\r", 64, {"tail\n"}},
      {"no end", 64, {"no end"}},
      {"", 64, {}},
  };
  for (const auto& c : cases) {
    CStream st(c.text);
    std::vector<char> buf(static_cast<size_t>(c.size));
    std::vector<std::string> got;
    while (st.ReadString(buf.data(), c.size)) got.emplace_back(buf.data());
    EXPECT_EQ(got, c.lines) << c.text;
  }
  CStream tiny("x\n");
  char one[1];
  // A buffer of one byte has room for the NUL only, so no line is returned even though data is
  // waiting.
  EXPECT_EQ(tiny.ReadString(one, 1), nullptr);

  const std::int32_t stored[2] = {0x01020304, -7};
  std::string bytes(reinterpret_cast<const char*>(stored), sizeof stored);
  bytes += "zz";  // ten bytes: two whole values
  CStream bin(bytes);
  std::int32_t v[3] = {0, 0, 0};
  // Three values are asked for, but ten bytes hold only two of four bytes each. The position stops
  // at 8, before the two spare bytes, and v[2] is left alone.
  EXPECT_EQ(bin.ReadSwappedInteger(v, 3), 2u);
  EXPECT_EQ(v[0], 0x01020304);
  EXPECT_EQ(v[1], -7);
  EXPECT_EQ(v[2], 0);
  EXPECT_EQ(bin.GetOffset(), 8u);
  EXPECT_EQ(bin.GetSize(), 10u);
  // The rows run in order on one stream, each starting where the last one ended. Whence 0 counts
  // from the start, 1 from the current position, 2 from the end: -4 from the end of 10 gives 6.
  // Targets outside the data stop at 0 or 10, and an unknown whence returns 1 without moving.
  const struct {
    long long offset;
    int whence, status;
    size_t at;
  } seeks[] = {{3, 0, 0, 3}, {2, 1, 0, 5}, {-4, 2, 0, 6}, {-20, 1, 0, 0}, {99, 0, 0, 10}, {0, 7, 1, 10}};
  for (const auto& k : seeks) {
    EXPECT_EQ(bin.Seek(k.offset, k.whence), k.status);
    EXPECT_EQ(bin.GetOffset(), k.at) << k.offset << " " << k.whence;
  }
  float f[1];
  // The last seek left the position at the end, so there is no value to read.
  EXPECT_EQ(bin.ReadSwappedFloat(f, 1), 0u);
}

}  // namespace#include <sys/stat.h>
#include <unistd.h>

