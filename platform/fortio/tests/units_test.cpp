// The unit table: preconnected units, open statuses, close, rewind, backspace and the one stream
// per unit that C-style output shares.
#include "fortio_fixture.h"

#include <cerrno>

namespace fio = qv::fortio;
using fio::IoStat;

namespace {

using Units = FortioFiles;

// Exercises the unit table from outside: which stream and name a unit has, what the open statuses
// do to existing and missing files, and where a unit stands after writes, rewinds and backspaces.
// Results are judged by returned errno values, by later reads and by the bytes left in the files.
// Units are closed before get is called, because closing writes out the buffer and cuts the file
// after the last record. Later steps of a test build on the position or file the earlier ones
// left.
TEST_F(Units, StandardUnitsArePreconnectedAndComeBackAfterClose) {
  EXPECT_TRUE(fio::isOpen(5));
  EXPECT_EQ(fio::stream(5), stdin);
  EXPECT_EQ(fio::stream(6), stdout);
  EXPECT_EQ(fio::nameOf(6), "-");
  EXPECT_FALSE(fio::isOpen(12));
  EXPECT_EQ(fio::stream(12), nullptr);

  ASSERT_EQ(fio::open(6, path("out")), 0);
  EXPECT_NE(fio::stream(6), stdout);
  EXPECT_EQ(fio::nameOf(6), path("out"));
  EXPECT_EQ(fio::writeRecord(6, "line"), 0);
  EXPECT_EQ(fio::close(6), 0);
  EXPECT_EQ(fio::stream(6), stdout);
  EXPECT_EQ(get("out"), "line\n");

  // Unit 11 is not 5, so "-" means stdin here only through the read-only setting in the spec; unit
  // 12 opens without it and gets stdout.
  ASSERT_EQ(fio::open(11, "-", {fio::Status::Old, fio::Access::Sequential, fio::Form::Formatted, 0, false, true}), 0);
  EXPECT_EQ(fio::stream(11), stdin);
  ASSERT_EQ(fio::open(12, "-"), 0);
  EXPECT_EQ(fio::stream(12), stdout);
  EXPECT_EQ(fio::close(12), 0);
  // Only units 5 and 6 return to a standard stream; any other number is unconnected after close.
  EXPECT_FALSE(fio::isOpen(12));
}

TEST_F(Units, OpenStatusesFollowFortran) {
  fio::OpenSpec old{fio::Status::Old};
  EXPECT_EQ(fio::open(11, path("missing"), old), ENOENT);
  EXPECT_FALSE(fio::isOpen(11));

  put("there", "a\nb\n");
  fio::OpenSpec fresh{fio::Status::New};
  // An existing file makes Status::New fail instead of being reused.
  EXPECT_EQ(fio::open(12, path("there"), fresh), EEXIST);
  EXPECT_EQ(fio::open(12, path("new"), fresh), 0);
  fio::close(12);
  EXPECT_TRUE(std::filesystem::exists(path("new")));

  fio::OpenSpec replace{fio::Status::Replace};
  ASSERT_EQ(fio::open(12, path("there"), replace), 0);
  fio::close(12);
  // Replace empties the file at open, so it is empty though nothing was written.
  EXPECT_EQ(get("there"), "");

  fio::OpenSpec scratch{fio::Status::Scratch};
  // The name plays no part for a scratch file, which has no directory entry while in use but can
  // still be written, rewound and read.
  ASSERT_EQ(fio::open(13, "", scratch), 0);
  EXPECT_EQ(fio::writeRecord(13, "tmp"), 0);
  ASSERT_EQ(fio::rewind(13), 0);
  std::string r;
  EXPECT_EQ(fio::readRecord(13, r), IoStat::Ok);
  EXPECT_EQ(r, "tmp");
  fio::close(13);

  put("gone", "x\n");
  ASSERT_EQ(fio::open(14, path("gone")), 0);
  EXPECT_EQ(fio::close(14, fio::CloseMode::Delete), 0);
  EXPECT_FALSE(std::filesystem::exists(path("gone")));
}

TEST_F(Units, WritingMakesTheRecordTheLastOfTheFile) {
  put("arc", "one\ntwo\nthree\n");
  ASSERT_EQ(fio::open(12, path("arc")), 0);
  EXPECT_EQ(fio::writeRecord(12, "new"), 0);
  fio::close(12);
  // The write ends at byte 4 of 14, and close cuts the other ten, so all three old records are
  // gone.
  EXPECT_EQ(get("arc"), "new\n");

  put("log", "one\ntwo\n");
  ASSERT_EQ(fio::open(12, path("log")), 0);
  std::string r;
  ASSERT_EQ(fio::readRecord(12, r), IoStat::Ok);
  // After reading "one" the unit stands at byte 4, so "TWO" overwrites the second record and
  // leaves the first.
  EXPECT_EQ(fio::writeRecord(12, "TWO"), 0);
  ASSERT_EQ(fio::rewind(12), 0);
  ASSERT_EQ(fio::readRecord(12, r), IoStat::Ok);
  EXPECT_EQ(r, "one");
  ASSERT_EQ(fio::readRecord(12, r), IoStat::Ok);
  EXPECT_EQ(r, "TWO");
  EXPECT_EQ(fio::readRecord(12, r), IoStat::End);
  fio::close(12);

  fio::OpenSpec append;
  append.append = true;
  // Appending starts at the end of the file, so there is no tail to cut and both records survive.
  ASSERT_EQ(fio::open(12, path("log"), append), 0);
  EXPECT_EQ(fio::writeRecord(12, "three"), 0);
  fio::close(12);
  EXPECT_EQ(get("log"), "one\nTWO\nthree\n");
}

TEST_F(Units, BackspaceStepsBackOneRecord) {
  put("f", "first\nsecond\nthird");  // the last record has no line end
  ASSERT_EQ(fio::open(11, path("f")), 0);
  std::string r;
  ASSERT_EQ(fio::readRecord(11, r), IoStat::Ok);
  ASSERT_EQ(fio::readRecord(11, r), IoStat::Ok);
  // Two reads end at byte 13; stepping back lands on byte 6, the start of "second".
  ASSERT_EQ(fio::backspace(11), 0);
  ASSERT_EQ(fio::readRecord(11, r), IoStat::Ok);
  EXPECT_EQ(r, "second");
  ASSERT_EQ(fio::readRecord(11, r), IoStat::Ok);
  EXPECT_EQ(r, "third");
  // At byte 18 there is no line end to skip, so the search goes straight back to the one before
  // "third" and stops at 13.
  ASSERT_EQ(fio::backspace(11), 0);
  ASSERT_EQ(fio::readRecord(11, r), IoStat::Ok);
  EXPECT_EQ(r, "third");
  // After the end of file, a backspace goes back before the end, and a second one over the last record.
  EXPECT_EQ(fio::readRecord(11, r), IoStat::End);
  ASSERT_EQ(fio::backspace(11), 0);
  // The step back only cleared the end-of-file mark, so reading meets the end again.
  EXPECT_EQ(fio::readRecord(11, r), IoStat::End);
  ASSERT_EQ(fio::backspace(11), 0);
  ASSERT_EQ(fio::backspace(11), 0);
  ASSERT_EQ(fio::readRecord(11, r), IoStat::Ok);
  EXPECT_EQ(r, "third");
  // Three steps go from 18 to 13, 6 and 0; the other two succeed without moving.
  for (int k = 0; k < 5; ++k) ASSERT_EQ(fio::backspace(11), 0);  // stops at the first record
  ASSERT_EQ(fio::readRecord(11, r), IoStat::Ok);
  EXPECT_EQ(r, "first");
  // A standard stream cannot be positioned, which differs from a unit that is not open.
  EXPECT_EQ(fio::backspace(5), ESPIPE);
  EXPECT_EQ(fio::backspace(40), EBADF);
}

TEST_F(Units, UnitLinesAndCStyleLinesShareOneStream) {
  ASSERT_EQ(fio::open(6, path("output")), 0);
  fio::writeRecord(6, "from unit 6");
  // Both ways of writing fill the same stdio buffer, so the lines keep their order without a flush
  // in between.
  std::fprintf(fio::stream(6), " from a message sink\n");
  // 1X supplies the leading blank, and A without a width takes the whole text.
  fio::write(6, "(1X,A,I3)", {"formatted", 42});
  std::fputs(" again\n", fio::stream(6));
  fio::close(6);
  EXPECT_EQ(get("output"), "from unit 6\n from a message sink\n formatted 42\n again\n");
}

TEST_F(Units, WrongKindOfTransferIsRefused) {
  EXPECT_EQ(fio::writeRecord(40, "x"), EBADF);
  std::string r;
  EXPECT_EQ(fio::readRecord(40, r), IoStat::Error);
  fio::OpenSpec unf;
  unf.form = fio::Form::Unformatted;
  ASSERT_EQ(fio::open(20, path("u"), unf), 0);
  // The unit is open, but a formatted write to an unformatted unit gets the same code as an
  // unconnected one.
  EXPECT_EQ(fio::writeRecord(20, "x"), EBADF);
  EXPECT_EQ(fio::readRecord(20, r), IoStat::Error);
  fio::OpenSpec direct;
  direct.access = fio::Access::Direct;
  EXPECT_EQ(fio::open(21, path("d"), direct), EINVAL);  // a record length is needed
  EXPECT_EQ(fio::write(6, "(I3", {1}), EINVAL);
}

}  // namespace

namespace {

TEST_F(Units, NoFollowRefusesALinkAndRequireWriteRefusesAReadOnlyFile) {
  put("target", "keep\n");
  std::filesystem::create_symlink(path("target"), path("link"));
  // Replace is the case that could do harm: following the link would empty the target, which is
  // checked after the loop.
  for (fio::Status status : {fio::Status::Old, fio::Status::Unknown, fio::Status::Replace}) {
    fio::OpenSpec spec{status};
    spec.noFollow = true;
    EXPECT_EQ(fio::open(11, path("link"), spec), ELOOP);
    EXPECT_FALSE(fio::isOpen(11));
  }
  EXPECT_EQ(get("target"), "keep\n");
  // Without the flag a link is an ordinary name.
  ASSERT_EQ(fio::open(11, path("link"), {fio::Status::Old}), 0);
  fio::close(11);

  if (geteuid() == 0) return;  // permissions do not bind the superuser
  put("ro", "text\n");
  std::filesystem::permissions(path("ro"), std::filesystem::perms::owner_read);
  fio::OpenSpec writable;
  writable.requireWrite = true;
  // requireWrite switches off the read-only fallback, so the EACCES of the first attempt comes
  // back.
  EXPECT_EQ(fio::open(12, path("ro"), writable), EACCES);
  EXPECT_FALSE(fio::isOpen(12));
  EXPECT_EQ(fio::open(12, path("ro")), 0);  // the read-only fallback otherwise
  fio::close(12);
}

}  // namespace
