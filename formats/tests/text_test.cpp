// The line and number helpers every reader stands on.
#include "formats_fixture.h"
#include "qv/formats/text.h"

using namespace qv;

namespace {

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
    double v = -1;
    EXPECT_EQ(ReadDouble(c.text, &v), c.ok);
    EXPECT_DOUBLE_EQ(v, c.value);
  }
  int i = 7;
  EXPECT_TRUE(ReadInt("  -12xyz", &i));
  EXPECT_EQ(i, -12);
  EXPECT_FALSE(ReadInt(" x1", &i));
  EXPECT_TRUE(ReadInt("99999999999", &i));
  EXPECT_EQ(i, 2147483647);
}

TEST(Text, ColumnsAndFixedWidths) {
  EXPECT_EQ(Columns("abcdef", 2, 4), "bcd");
  EXPECT_EQ(Columns("abc", 2, 9), "bc");
  EXPECT_EQ(Columns("abc", 5, 9), "");
  std::string s;
  AppendFixed(s, -0.00001, 8, 3);
  AppendFixed(s, 12.3456, 10, 4);
  AppendInt(s, 42, -4);
  AppendPadded(s, "C", 3);
  EXPECT_EQ(s, "   0.000   12.345642    C");
}

TEST(Stream, LinesEndingsLimitsAndAtomicCommit) {
  CStream st("a\r\nb\rc\n" + std::string(kMaxLine + 1, 'x') + "\nlast");
  std::string l;
  std::vector<std::string> got;
  int r, tooLong = 0;
  while ((r = st.ReadString(l)) != 0) {
    if (r < 0) ++tooLong;
    else got.push_back(l);
  }
  EXPECT_EQ(got, (std::vector<std::string>{"a", "b", "c", "last"}));
  EXPECT_EQ(tooLong, 1);
  const std::string path = ::testing::TempDir() + "commit.txt";
  CStream w;
  w.WriteString("hello\n");
  ASSERT_EQ(w.CommitToFile(path), 0);
  CStream back;
  ASSERT_EQ(back.OpenFile(path), 0);
  EXPECT_EQ(back.Text(), "hello\n");
  EXPECT_EQ(w.CommitToFile("/nonexistent-dir/x"), kErrNotOpen);
  EXPECT_EQ(back.OpenFile("/nonexistent-dir/x"), kErrNotFound);
}

}  // namespace
