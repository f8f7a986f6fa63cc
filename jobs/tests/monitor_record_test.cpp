// Record keys, field tokens, escaping and the database-file routines of the monitor records.
#include "qv/jobs/monitor_record.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include "molfile_test_util.h"

using namespace qv;
using namespace qv::jobs;

TEST(MonitorRecord, KeysHaveTheFixedLayout) {
  const std::string k = MakeMonitorRecordKey("averyveryverylongname", 0xbeef, 1, 3, 2, 0);
  // The name is cut to 15 characters and the address padded to 15, so the hex digits start at
  // offset 30 and the key is 62 long.
  EXPECT_EQ(k, "averyveryverylo127.0.0.1      0000beef0001:0001:0003:0002:0000");
  EXPECT_EQ(k.size(), kMonitorKeyLength);
  EXPECT_TRUE(IsMonitorRecordKey(k));
  std::string bad = k;
  // Offset 35 lies in the eight hex digits at 30 to 37; offset 47, changed below, holds a colon.
  bad[35] = 'g';
  EXPECT_FALSE(IsMonitorRecordKey(bad));
  bad = k;
  bad[47] = '-';
  EXPECT_FALSE(IsMonitorRecordKey(bad));
  EXPECT_FALSE(IsMonitorRecordKey(k.substr(0, 61)));
}

TEST(MonitorRecord, EscapingIsIdempotent) {
  // A pair that is already escaped is kept and a lone backslash is doubled, so a\b and a\\b both
  // give a\\b.
  const struct {
    const char* in;
    const char* out;
  } cases[] = {{"a\"b", "a\\\"b"}, {"a\\b", "a\\\\b"}, {"a\\\\b", "a\\\\b"}, {"a\\\"b", "a\\\"b"},
               {"end\\", "end\\\\"}, {"", ""}};
  for (const auto& c : cases) {
    EXPECT_EQ(MakeEscapedQuotedString(c.in), c.out) << c.in;
    EXPECT_EQ(MakeEscapedQuotedString(c.out), c.out) << c.in;
  }
}

TEST(MonitorRecord, FieldsReadBackWhatWasComposed) {
  const char* values[] = {"plain", "a\"b", "C:\\dir\\", "x\\\\\"y", ""};
  for (const char* v : values) {
    const std::string text = ComposeMonitorField("DESC", v) + ComposeMonitorField("N", "1");
    std::vector<MonitorField> f;
    ASSERT_TRUE(ParseMonitorFields(text, f)) << text;
    ASSERT_EQ(f.size(), 2u);
    EXPECT_EQ(f[0].name, "DESC");
    // Reading then composing again gives the same text.
    EXPECT_EQ(ComposeMonitorField(f[0].name, f[0].value) + ComposeMonitorField(f[1].name, f[1].value), text);
  }
  std::vector<MonitorField> f;
  // JSTAT is read without quotes, whereas DESC=1 below is refused.
  EXPECT_TRUE(ParseMonitorFields("JSTAT=Completed_2", f));
  EXPECT_EQ(f[0].value, "Completed_2");
  const char* broken[] = {"DESC=\"open", "=\"v\"", "DESC", "DESC=1", "\"Q=\"v\""};
  for (const char* b : broken) EXPECT_FALSE(ParseMonitorFields(b, f)) << b;
  std::string name;
  // The result 8 is the offset of the equals sign, past the blanks. A bare quote in the name
  // becomes an underscore and an escaped one loses its backslash.
  EXPECT_EQ(ReadMonitorNameToken("A\"B\\\"C \t=x", 0, name), 8u);
  EXPECT_EQ(name, "A_B\"C");
}

TEST(MonitorRecord, TimesCarryMicroseconds) {
  int64_t s = 0, u = 0;
  // 1600000 microseconds carry one second over: 5 + 1 = 6, with 600000 left.
  ASSERT_TRUE(ParseMonitorTime("5~1600000", s, u));
  EXPECT_EQ(s, 6);
  EXPECT_EQ(u, 600000);
  ASSERT_TRUE(ParseMonitorTime("12", s, u));
  EXPECT_EQ(s, 12);
  EXPECT_EQ(u, 0);
  for (const char* bad : {"", "~5", "1~", "-1~0", "1.5", "1~2~3"}) EXPECT_FALSE(ParseMonitorTime(bad, s, u)) << bad;
}

TEST(MonitorRecord, DatabaseRoutinesReadAndSplitTheFile) {
  const char* text = "a\nb";
  const char* cursor = text;
  std::string line;
  EXPECT_EQ(next_monbuf_rec(cursor, line), 1);
  EXPECT_EQ(line, "a");
  // -1 marks a last line without a newline; its text is still delivered.
  EXPECT_EQ(next_monbuf_rec(cursor, line), -1);
  EXPECT_EQ(line, "b");

  qvtest::TempDir dir;
  qvtest::EnvGuard env("QUORVEL_RUNTIME_DIR");
  ::setenv("QUORVEL_RUNTIME_DIR", (dir / "run").c_str(), 1);
  std::string path;
  ASSERT_EQ(get_mon_db(path), 0);
  EXPECT_EQ(path, dir / "run" + "/QUORVEL_Monitor_DB");
  qvtest::writeFile(path, "one\ntwo\n");
  const int fd = ::open(path.c_str(), O_RDONLY);
  std::string all;
  EXPECT_EQ(inhale_mon_db(fd, all), 0);
  EXPECT_EQ(all, "one\ntwo\n");
  ::close(fd);
  // The error number itself is returned, not -1.
  EXPECT_EQ(inhale_mon_db(-1, all), EBADF);
}
