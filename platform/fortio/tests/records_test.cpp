// Record transfer on files: line ends, end of file against read errors, records read under a
// format, unformatted and direct-access records compared with files gfortran wrote.
#include "fortio_fixture.h"

#include <cmath>
#include <cstring>

namespace fio = qv::fortio;
using fio::IoStat;

namespace {

using Records = FortioFiles;

// Checks record transfer by putting small files in the test's directory, opening them as units and
// comparing the values, status codes and bytes that come back. Two tests compare written files
// byte for byte with reference files loaded here; others call the field and format functions on
// strings, with no unit open. Reads on a unit depend on their order, as one starts where the last
// one stopped. A unit is closed or rewound before its file is fetched with get, so that buffered
// output has arrived.
std::string referenceFile(const std::string& name) {
  std::ifstream in(std::string(QV_FORTIO_REFERENCE_DIR) + "/" + name, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST_F(Records, LineEndsAreLfOrCrLf) {
  put("deck", "plain\ncrlf\r\n\r\nmid\rcr\nlast");
  ASSERT_EQ(fio::open(5, path("deck"), {fio::Status::Old}), 0);
  std::vector<std::string> got;
  std::string r;
  while (fio::readRecord(5, r) == IoStat::Ok) got.push_back(r);
  // A carriage return is dropped only in front of a line feed, so "mid\rcr" stays one record. The
  // last record counts although it has no line end.
  EXPECT_EQ(got, (std::vector<std::string>{"plain", "crlf", "", "mid\rcr", "last"}));
  EXPECT_EQ(fio::readRecord(5, r), IoStat::End);
}

TEST_F(Records, EndOfFileAndReadErrorsAreToldApart) {
  put("in", "   12\n  abc\n\n");
  ASSERT_EQ(fio::open(11, path("in")), 0);
  int i = -1;
  EXPECT_EQ(fio::read(11, "(I5)", {&i}), IoStat::Ok);
  EXPECT_EQ(i, 12);
  // The failed read still uses up its record, so the next one meets the blank record and not "abc"
  // again.
  EXPECT_EQ(fio::read(11, "(I5)", {&i}), IoStat::Error);
  EXPECT_EQ(fio::read(11, "(I5)", {&i}), IoStat::Ok);  // a blank record reads as zero
  EXPECT_EQ(i, 0);
  EXPECT_EQ(fio::read(11, "(I5)", {&i}), IoStat::End);
  double x = 0;
  EXPECT_EQ(fio::readList(11, {&x}), IoStat::End);
}

TEST_F(Records, ShortRecordsArePaddedWithBlanks) {
  int i = -1;
  double x = -1;
  std::string a = "?";
  // I5 finds four characters and one padding blank. The F and A fields lie wholly past the end,
  // giving 0.0 and eight blanks.
  EXPECT_EQ(fio::readFields("  12", "(I5,F10.3,A8)", {&i, &x, &a}), IoStat::Ok);
  EXPECT_EQ(i, 12);
  EXPECT_EQ(x, 0.0);
  EXPECT_EQ(a, std::string(8, ' '));
  // T40 moves past the end of an empty record, and the field there reads as blank.
  EXPECT_EQ(fio::readFields("", "(T40,I3)", {&i}), IoStat::Ok);
  EXPECT_EQ(i, 0);
}

TEST_F(Records, SeveralFieldsAndTypesInOneRecord) {
  std::string sym;
  int n = 0;
  std::int64_t big = 0;
  double x = 0, y = 0;
  float f = 0;
  bool flag = false;
  // The fields cut the text as "C ", "   6", " 1.5D+00 ", " -2.5E-1 ", " 3", one skipped blank,
  // the twelve digits and " T". Moving one character shifts all fields after it.
  ASSERT_EQ(fio::readFields("C    6 1.5D+00  -2.5E-1  3 123456789012 T", "(A2,I4,2F9.0,F2.0,1X,I12,L2)",
                            {&sym, &n, &x, &y, &f, &big, &flag}),
            IoStat::Ok);
  EXPECT_EQ(sym, "C ");
  EXPECT_EQ(n, 6);
  EXPECT_EQ(x, 1.5);
  EXPECT_EQ(y, -0.25);
  EXPECT_EQ(f, 3.0f);
  EXPECT_EQ(big, 123456789012);
  EXPECT_TRUE(flag);
  // A target of the wrong kind for its descriptor is a read error, not a guess.
  EXPECT_EQ(fio::readFields("abc", "(A3)", {&n}), IoStat::Error);
  EXPECT_EQ(fio::readFields("1.5", "(F3.1)", {&n}), IoStat::Error);
  EXPECT_EQ(fio::readFields("  1", "(I3)", {&x}), IoStat::Error);
  // A format without its closing parenthesis is reported through the same status as bad data.
  EXPECT_EQ(fio::readFields("1", "(I3", {&n}), IoStat::Error);
  // The value is beyond 2147483647, the largest int, and is refused instead of wrapped.
  EXPECT_EQ(fio::readFields("3000000000", "(I10)", {&n}), IoStat::Error);
}

TEST_F(Records, VectorsContinueOverRecords) {
  const double v[6] = {1.0, -2.0, 3.5, 1.0e-10, 0.0, -74.965901234};
  ASSERT_EQ(fio::open(12, path("arc")), 0);
  // Four fields per record and six values make two records, of four and two values; "NEXT" becomes
  // the third.
  ASSERT_EQ(fio::write(12, "(1P,4E19.10)", {std::span<const double>(v)}), 0);
  ASSERT_EQ(fio::writeRecord(12, "NEXT"), 0);
  ASSERT_EQ(fio::rewind(12), 0);
  // 38 characters are two fields of 19.
  EXPECT_EQ(get("arc").substr(0, 38), "   1.0000000000E+00  -2.0000000000E+00");
  double back[6] = {};
  ASSERT_EQ(fio::read(12, "(4E19.10)", {std::span<double>(back)}), IoStat::Ok);
  for (int k = 0; k < 6; ++k) EXPECT_DOUBLE_EQ(back[k], v[k]) << k;
  std::string r;
  ASSERT_EQ(fio::readRecord(12, r), IoStat::Ok);
  EXPECT_EQ(r, "NEXT");
  ASSERT_EQ(fio::rewind(12), 0);
  double more[10];
  // Records one and two supply eight fields, the last two of them blank; the ninth value then
  // falls on "NEXT".
  EXPECT_EQ(fio::read(12, "(4E19.10)", {std::span<double>(more)}), IoStat::Error);  // "NEXT" is no number
  fio::close(12);

  put("short", "   1.0000000000E+00   2.0000000000E+00\n");
  ASSERT_EQ(fio::open(12, path("short")), 0);
  // The record fills four targets, two of them from padding, and the fifth value needs a record
  // that does not exist. Values stored before the end was met are kept.
  EXPECT_EQ(fio::read(12, "(4E19.10)", {std::span<double>(more, 6)}), IoStat::End);
  EXPECT_EQ(more[1], 2.0);
}

TEST_F(Records, AFullDiskIsReportedByFlushAndClose) {
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  ASSERT_EQ(fio::open(12, "/dev/full"), 0);
  EXPECT_EQ(fio::writeRecord(12, "archive line"), 0);  // still in the buffer
  // The device accepts the open but fails writes with ENOSPC, so the error shows up once the
  // buffer is pushed out.
  EXPECT_EQ(fio::flush(12), ENOSPC);
  fio::writeRecord(12, "more");
  EXPECT_NE(fio::close(12), 0);
}

TEST_F(Records, SlashInAReadSkipsARecord) {
  put("in", "   12\n   34\n   56\n");
  ASSERT_EQ(fio::open(7, path("in")), 0);
  int i = 0, j = 0;
  // The slash moves on to the second record, and the end of the read leaves that one behind too,
  // so the next read gets 56.
  ASSERT_EQ(fio::read(7, "(I5,/)", {&i}), IoStat::Ok);
  ASSERT_EQ(fio::read(7, "(I5)", {&j}), IoStat::Ok);
  EXPECT_EQ(i, 12);
  EXPECT_EQ(j, 56);
}

TEST_F(Records, ListDirectedReadsContinueOverRecordsAndStartOnANewOne) {
  put("in", "1.5d0, 2*3\n\n  4 /  99\n7 8\n'it''s' T 5*\n");
  ASSERT_EQ(fio::open(5, path("in")), 0);
  double a[4] = {};
  int k = 0, untouched = -5;
  // 1.5d0 and the repeated 3 fill three elements, the empty record is passed over, and 4 fills the
  // last. The slash then ends the read before k is reached.
  ASSERT_EQ(fio::readList(5, {std::span<double>(a), &k, &untouched}), IoStat::Ok);
  EXPECT_EQ(a[0], 1.5);
  EXPECT_EQ(a[1], 3.0);
  EXPECT_EQ(a[2], 3.0);
  EXPECT_EQ(a[3], 4.0);
  EXPECT_EQ(k, 0);  // the slash leaves the rest as it was
  EXPECT_EQ(untouched, -5);
  ASSERT_EQ(fio::readList(5, {&k}), IoStat::Ok);
  EXPECT_EQ(k, 7);  // the 99 after the slash was on the previous record
  std::string s;
  bool b = false;
  int n = 11;
  // A doubled quote inside quotes stands for one, and "5*" means five null values, so n keeps its
  // 11.
  ASSERT_EQ(fio::readList(5, {&s, &b, &n}), IoStat::Ok);
  EXPECT_EQ(s, "it's");
  EXPECT_TRUE(b);
  EXPECT_EQ(n, 11);
  EXPECT_EQ(fio::readList(5, {&n}), IoStat::End);
  float f = 0;
  std::int64_t big = 0;
  // 1e39 is above the largest float, about 3.4e38, and becomes infinity without an error.
  EXPECT_EQ(fio::readList("1e39 9000000000", {&f, &big}), IoStat::Ok);
  EXPECT_TRUE(std::isinf(f));
  EXPECT_EQ(big, 9000000000);
  EXPECT_EQ(fio::readList("'open", {&s}), IoStat::Error);
  EXPECT_EQ(fio::readList("0*1", {&n}), IoStat::Error);
}

TEST_F(Records, UnformattedRecordsMatchGfortranBytes) {
  fio::OpenSpec unf;
  unf.form = fio::Form::Unformatted;
  unf.status = fio::Status::Replace;
  ASSERT_EQ(fio::open(11, path("u.bin"), unf), 0);
  unsigned char rec1[15];
  std::int32_t one = 1;
  double two5 = 2.5;
  // Copied piece by piece, since a struct of these members would contain padding. 4 + 8 + 3 bytes
  // make 15.
  std::memcpy(rec1, &one, 4);
  std::memcpy(rec1 + 4, &two5, 8);
  std::memcpy(rec1 + 12, "abc", 3);
  const double rec3[3] = {1.0, 2.0, 3.0};
  ASSERT_EQ(fio::writeUnformatted(11, rec1, sizeof rec1), 0);
  // An empty record still takes 8 bytes, its two length markers.
  ASSERT_EQ(fio::writeUnformatted(11, nullptr, 0), 0);
  ASSERT_EQ(fio::writeUnformatted(11, rec3, sizeof rec3), 0);
  fio::close(11);
  EXPECT_EQ(get("u.bin"), referenceFile("gfortran_unformatted.bin"));

  // Reading gfortran's own file, stepping back over a record, and the end of the file.
  put("g.bin", referenceFile("gfortran_unformatted.bin"));
  unf.status = fio::Status::Old;
  ASSERT_EQ(fio::open(11, path("g.bin"), unf), 0);
  std::vector<unsigned char> r;
  ASSERT_EQ(fio::readUnformatted(11, r), IoStat::Ok);
  EXPECT_EQ(std::vector<unsigned char>(rec1, rec1 + 15), r);
  ASSERT_EQ(fio::readUnformatted(11, r), IoStat::Ok);
  EXPECT_TRUE(r.empty());
  ASSERT_EQ(fio::readUnformatted(11, r), IoStat::Ok);
  ASSERT_EQ(r.size(), 24u);
  // With markers the records take 23, 8 and 32 bytes. Two steps back go from 63 to 31 and then to
  // 23, the start of the empty record.
  ASSERT_EQ(fio::backspace(11), 0);
  ASSERT_EQ(fio::backspace(11), 0);
  ASSERT_EQ(fio::readUnformatted(11, r), IoStat::Ok);
  EXPECT_TRUE(r.empty());
  ASSERT_EQ(fio::readUnformatted(11, r), IoStat::Ok);
  double back[3];
  std::memcpy(back, r.data(), 24);
  EXPECT_EQ(back[2], 3.0);
  EXPECT_EQ(fio::readUnformatted(11, r), IoStat::End);
  fio::close(11);

  // Damaged files: a cut record and a marker claiming more than the file holds.
  std::string bytes = referenceFile("gfortran_unformatted.bin");
  // Ten bytes leave the 4-byte marker and 6 of the 15 data bytes it announces.
  put("cut.bin", bytes.substr(0, 10));
  ASSERT_EQ(fio::open(11, path("cut.bin"), unf), 0);
  EXPECT_EQ(fio::readUnformatted(11, r), IoStat::Error);
  fio::close(11);
  put("huge.bin", std::string("\xff\xff\xff\x7f", 4) + "abcd");
  ASSERT_EQ(fio::open(11, path("huge.bin"), unf), 0);
  EXPECT_EQ(fio::readUnformatted(11, r), IoStat::Error);
  fio::close(11);
}

TEST_F(Records, DirectAccessRecordsMatchGfortranBytes) {
  fio::OpenSpec spec;
  spec.access = fio::Access::Direct;
  spec.form = fio::Form::Unformatted;
  // Three doubles. Record n starts at byte (n - 1) * 24, so writing record 3 first makes the file
  // 72 bytes long.
  spec.recl = 24;
  spec.status = fio::Status::Replace;
  ASSERT_EQ(fio::open(77, path("KVGRAD"), spec), 0);
  const double a[3] = {1.0, 2.0, 3.0}, b[3] = {-1.0, -2.0, -3.0};
  ASSERT_EQ(fio::writeDirect(77, 3, a), 0);
  // Going back to record 1 must leave record 3 in place, unlike a sequential write.
  ASSERT_EQ(fio::writeDirect(77, 1, b), 0);
  double r[3] = {};
  ASSERT_EQ(fio::readDirect(77, 3, r), IoStat::Ok);
  EXPECT_EQ(r[1], 2.0);
  ASSERT_EQ(fio::readDirect(77, 2, r), IoStat::Ok);  // never written: zeros
  EXPECT_EQ(r[0], 0.0);
  ASSERT_EQ(fio::readDirect(77, 1, r), IoStat::Ok);
  EXPECT_EQ(r[2], -3.0);
  // Past the last record is End, while record 0 is an Error because numbering starts at 1.
  EXPECT_EQ(fio::readDirect(77, 4, r), IoStat::End);
  EXPECT_EQ(fio::readDirect(77, 0, r), IoStat::Error);
  EXPECT_EQ(fio::writeDirect(77, 0, a), EINVAL);
  fio::close(77);
  EXPECT_EQ(get("KVGRAD"), referenceFile("gfortran_direct.bin"));

  put("short", std::string(30, 'x'));
  spec.status = fio::Status::Old;
  ASSERT_EQ(fio::open(78, path("short"), spec), 0);
  // Record 2 would span bytes 24 to 47, but the file has 30, so 6 bytes are found. That is an
  // Error and not End.
  EXPECT_EQ(fio::readDirect(78, 2, r), IoStat::Error);  // a partial record
  fio::close(78);
}

TEST(FortioFormat, ValuesOfTheWrongKindFillTheirField) {
  // A real under I, an integer under A and text under L give stars over the full width; an integer
  // under F is converted and printed.
  EXPECT_EQ(fio::format("(I3,F6.1,A2,L2)", {1.5, 2, 3, "x"}),
            (std::vector<std::string>{"***   2.0****"}));
  // A format that cannot be used yields no lines at all, not partial output.
  EXPECT_TRUE(fio::format("(I3,)x", {1}).empty());
  EXPECT_TRUE(fio::format("(99999999I3)", {1}).empty());
  EXPECT_TRUE(fio::format("(I3,0(I2))", {1}).empty());
  EXPECT_TRUE(fio::format("(1000(T99999,'a',/))", {}).empty());  // 100 MB of output
  // Empty groups under nested counts: 9111 x 2333 x 29111 repetitions that add nothing.
  EXPECT_EQ(fio::format("(9111(2333(29111())),I2)", {7}), (std::vector<std::string>{" 7"}));
  EXPECT_EQ(fio::fmtA("abcdef", 3), "abc");
  EXPECT_EQ(fio::fmtA("ab", 4), "  ab");
  // The scale factor 1 puts one digit before the point; without it, as in the next check, the
  // number starts with 0.
  EXPECT_EQ(fio::fmtE(-74.965901234, 19, 10, 1), "  -7.4965901234E+01");
  EXPECT_EQ(fio::fmtE(0.5e-5, 8, 2), "0.50E-05");
  EXPECT_EQ(fio::fmtD(1.5, 12, 4), "  0.1500D+01");
  // "-5" needs two characters, so the one-character field is starred.
  EXPECT_EQ(fio::fmtI(-5, 1), "*");
  EXPECT_EQ(fio::fmtL(false, 3), "  F");
  // Four blanks stand where an exponent would.
  EXPECT_EQ(fio::fmtG(0.0, 10, 3), "  0.00    ");
  EXPECT_EQ(fio::fmtF(2.5, 4, 0), "  2.");
}

}  // namespace

namespace {

TEST(FortioFormat, CallShapesTheBackEndsUse) {
  std::vector<double> xyz = {1.0, -2.0, 0.5};
  std::vector<int> ids = {1, 2};
  std::string name = "O1";
  float f = 0.25f;
  std::int64_t words = 123456789012;
  // Vectors are spread into single values: xyz feeds 3F8.3 and ids feeds 2I3. A4 right-aligns "O1"
  // in its field.
  EXPECT_EQ(fio::format("(1X,A4,3F8.3,2I3,F6.2,I13)", {name, xyz, ids, f, words}),
            (std::vector<std::string>{"   O1   1.000  -2.000   0.500  1  2  0.25 123456789012"}));
  // The line opens with a blank, and the float shows sixteen decimals.
  EXPECT_EQ(fio::listDirected({std::string_view("x="), 1.5f}), " x=   1.5000000000000000     ");
  // A format that runs out of values stops before the next data descriptor.
  EXPECT_EQ(fio::format("(I3,' and',I3,' end')", {7}), (std::vector<std::string>{"  7 and"}));
}

}  // namespace
