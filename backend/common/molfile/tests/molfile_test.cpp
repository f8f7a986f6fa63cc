/*
 * Exercises parsing, writing, rewriting and repair of molecule files, whose 256-byte header lists
 * an offset and a length for twelve sections that follow between BEGIN and END marker lines. The
 * tests build bytes in memory, open them as a stream on a scratch file and compare status codes,
 * section tables and resulting bytes. The table filled by the parser is handed on to the section
 * readers, the header writer and the rewriter, so a successful parse comes first there. Repair
 * fills its own table, which a fresh parse must then reproduce.
 */
#include "qv/molfile/molfile.h"

#include <algorithm>
#include <gtest/gtest.h>


#include "molfile_test_util.h"

using namespace qv;

using namespace qvtest;
using namespace qv::molfile;

namespace {

const std::vector<std::pair<int, std::string>> kBasic = {
    {kSecInput, "C comment\nOPT HF 6-31G*\nwater\n0 1\n"},
    {kSecArchive, "archive line 1\narchive line 2\n"},
    {kSecOutput, "output text\n"},
};

int parseBytes(const TempDir& t, const std::string& bytes, MolSectionRec* table) {
  FILE* f = openWith(t / "m.qmol", bytes);
  int st = ParseHeaderRecordPOSIX(f, table);
  std::fclose(f);
  return st;
}

// Replaces the value text of one header key (the header stays 256 bytes).
std::string withHeaderEntry(std::string bytes, const std::string& key, const std::string& value) {
  size_t at = bytes.find(key);
  // The inner search finds the tilde after the offset and the outer one the tilde after the
  // length, so end lies just past the whole entry. The key must occur in bytes, since a failed
  // search would make replace throw.
  size_t end = bytes.find('~', bytes.find('~', at) + 1) + 1;
  std::string header = bytes.substr(0, 255);
  header.replace(at, end - at, key + value);
  // A longer value pushes later entries to the right, and the padding or cut brings the text back
  // to 255 bytes so that the newline and the section offsets do not move.
  header.resize(255, ' ');
  return header + bytes.substr(255);
}

}  // namespace

TEST(MolFileHeader, ParseChecksEveryEntryAgainstTheFile) {
  TempDir t;
  const std::string good = moleculeFile(kBasic);
  // This is the offset of the BEGIN line itself, since a section's extent includes both marker
  // lines: 13 + 30 + 11 = 54 bytes for this archive. The case that is one byte short gives 53 and
  // so ends before the final newline.
  const long archiveOff = static_cast<long>(good.find("BEGINARCHIVE"));
  struct Case {
    const char* name;
    std::string bytes;
    int status;
  } cases[] = {
      {"good", good, 0},
      {"only INPUT present", moleculeFile({{kSecInput, "x\n"}}), 0},
      {"no ARCHIVE key", [&] {
         std::string b = good;
         b.replace(b.find("ARCHIVE="), 8, "XRCHIVE=");
         return b;
       }(), kMolRequiredKeyMissing},
      {"PROPARC offset without length", withHeaderEntry(good, "PROPARC=", "300~0~"),
       kMolOffsetLengthMismatch},
      {"PROPARC length without offset", withHeaderEntry(good, "PROPARC=", "0~20~"),
       kMolOffsetLengthMismatch},
      {"length one byte short",
       withHeaderEntry(good, "ARCHIVE=",
                       std::to_string(archiveOff) + "~" + std::to_string(13 + 30 + 11 - 1) + "~"),
       kMolMarkerMismatch},
      {"offset at the wrong line", withHeaderEntry(good, "ARCHIVE=", "257~20~"), kMolMarkerMismatch},
      {"section beyond the end", withHeaderEntry(good, "ARCHIVE=", "100000~20~"), kMolOutsideFile},
      {"length beyond the end",
       withHeaderEntry(good, "ARCHIVE=", std::to_string(archiveOff) + "~99999~"), kMolOutsideFile},
      {"negative offset", withHeaderEntry(good, "PROPIN=", "-5~3~"), kMolNegativeValue},
      {"negative length", withHeaderEntry(good, "PROPIN=", "5~-3~"), kMolNegativeValue},
      {"huge numbers", withHeaderEntry(good, "PROPIN=", "99999999999999999999~9223372036854775807~"),
       kMolOutsideFile},
      {"no tilde after the last offset", [&] {
         std::string h = good.substr(0, 255);
         h.replace(h.find("VOUT="), std::string::npos, "VOUT=0");
         h.resize(255, ' ');
         return h + good.substr(255);
       }(), kMolTildeMissing},
      {"not a molecule file", "ARCHIVE=0~0~\n", kMolNoHeader},
      {"empty file", "", kMolEndOrEmpty},
  };
  for (const Case& c : cases) {
    sKeywordArray table;
    EXPECT_EQ(parseBytes(t, c.bytes, table), c.status) << c.name;
  }
  sKeywordArray table;
  ASSERT_EQ(parseBytes(t, good, table), 0);
  EXPECT_EQ(table[kSecInput].offset, 256);
  EXPECT_EQ(table[kSecArchive].offset, archiveOff);
  // An absent section has offset 0, which no real one can have because the header fills bytes 0 to
  // 255.
  EXPECT_EQ(table[kSecPropArc].offset, 0);
  EXPECT_STREQ(table[kSecVOutput].key, "VOUT=");
}

TEST(MolFileHeader, WrittenHeaderReadsBackAndIsCutAt255) {
  TempDir t;
  const std::string bytes = moleculeFile(kBasic);
  FILE* f = openWith(t / "m.qmol", bytes);
  sKeywordArray table;
  ASSERT_EQ(ParseHeaderRecordPOSIX(f, table), 0);
  ASSERT_EQ(WriteHeaderRecordPOSIX(f, table), 0);
  EXPECT_EQ(streamContents(f), bytes);
  sKeywordArray again;
  ASSERT_EQ(ParseHeaderRecordPOSIX(f, again), 0);
  EXPECT_TRUE(sameTable(table, again));
  // Entries longer than the field are cut, the newline stays at byte 255.
  for (int i = 0; i < kMolSectionCount; ++i) table[i].offset = 1234567890123LL;
  ASSERT_EQ(WriteHeaderRecordPOSIX(f, table), 0);
  const std::string after = streamContents(f);
  EXPECT_EQ(after[255], '\n');
  EXPECT_EQ(after.substr(0, 19), "INPUT=1234567890123");
  EXPECT_EQ(after.substr(256), bytes.substr(256));
  int present = -1;
  // With 13-digit offsets the full text would need 83 bytes of keys, 156 of offsets, 15 of lengths
  // and 24 of tildes, 278 in all. The VOUT entry takes the last 21 and would begin at 257, past
  // the 255-byte field, so its keyword is not found.
  EXPECT_EQ(FileHasHeaderRecordKeyword(f, kSecVOutput, &present), 0);
  EXPECT_EQ(present, 0);  // cut off
  EXPECT_EQ(FileHasHeaderRecordKeyword(f, kSecArchive, &present), 0);
  EXPECT_EQ(present, 1);
  std::fclose(f);
}

TEST(MolFileSections, ReadSectionsByMarkers) {
  TempDir t;
  FILE* f = openWith(t / "m.qmol", moleculeFile({{kSecInput, "K\n"}, {kSecArchive, "one line\n"}}));
  sKeywordArray table;
  ASSERT_EQ(ParseHeaderRecordPOSIX(f, table), 0);
  std::string buf;
  EXPECT_EQ(MakeSectionBufPOSIX(f, table, kSecArchive, buf), 0);
  // The buffer starts after the BEGIN line but still ends with the END line; the file copy made
  // further down omits both.
  EXPECT_EQ(buf, "one line\nENDARCHIVE\n");
  EXPECT_EQ(MakeSectionBufPOSIX(f, table, kSecOutput, buf), kMolSectionAbsent);
  // Offsets a hand-edited header can hold, past any file; the largest once overflowed the seek.
  for (const int64_t offset : {INT64_MAX, INT64_MAX - 5, int64_t{-1}}) {
    sKeywordArray edited;
    std::copy(std::begin(table), std::end(table), std::begin(edited));
    edited[kSecArchive].offset = offset;
    EXPECT_EQ(MakeSectionBufPOSIX(f, edited, kSecArchive, buf), kMolOutsideFile) << offset;
  }

  // Leaves the stream just past the BEGIN line, which the two line reads below depend on. The
  // first returns 0 with a content line, the second meets the END marker and reports the end, with
  // the marker still in the buffer.
  EXPECT_EQ(StartOfSectionPOSIX(f, kSecArchive, table[kSecArchive].offset), 0);
  char line[kMolLineSize];
  EXPECT_EQ(EndOfSectionPOSIX(f, line, sizeof line, kSecArchive), 0);
  EXPECT_STREQ(line, "one line\n");
  EXPECT_EQ(EndOfSectionPOSIX(f, line, sizeof line, kSecArchive), kMolEndOrEmpty);
  EXPECT_STREQ(line, "ENDARCHIVE\n");
  EXPECT_EQ(StartOfSectionPOSIX(f, kSecArchive, 0), kMolSectionAbsent);
  EXPECT_EQ(StartOfSectionPOSIX(f, kSecArchive, table[kSecInput].offset), kMolNoBeginMarker);
  // Sections are numbered 0 to 11, so 12 belongs to none and is rejected even at an offset where a
  // section begins.
  EXPECT_EQ(StartOfSectionPOSIX(f, 12, 256), kMolNoBeginMarker);

  FILE* out = std::tmpfile();
  EXPECT_EQ(MakeSectionFilePOSIX(f, out, kSecArchive), 0);
  EXPECT_EQ(streamContents(out), "one line\n");
  std::fclose(out);
  std::fclose(f);
}

TEST(MolFileSections, UnixTermsGiveOneLineFeedPerLineEnd) {
  TempDir t;
  struct {
    std::string in, out;
  } cases[] = {{"a\r\nb\rc\n", "a\nb\nc\n"}, {"\r\r\n\n", "\n\n\n"}, {"x\r", "x\n"}};
  for (const auto& c : cases) {
    FILE* src = openWith(t / "src", c.in);
    FILE* dst = std::tmpfile();
    ASSERT_EQ(CopyChunkPOSIXToUnixTerms(src, dst, 0, static_cast<int64_t>(c.in.size())), 0);
    EXPECT_EQ(streamContents(dst), c.out);
    std::fclose(src);
    std::fclose(dst);
  }
  // A CR-LF pair split by the copy block boundary still counts once.
  std::string big(static_cast<size_t>(kMolCopyBlock) + 10, 'x');
  big[static_cast<size_t>(kMolCopyBlock) - 1] = '\r';
  big[static_cast<size_t>(kMolCopyBlock)] = '\n';
  FILE* src = openWith(t / "big", big);
  FILE* dst = std::tmpfile();
  ASSERT_EQ(CopyChunkPOSIXToUnixTerms(src, dst, 0, static_cast<int64_t>(big.size())), 0);
  std::string want = big;
  // The CR is the last byte of the first block and the LF the first byte of the second. The LF is
  // dropped and the CR becomes the line feed, so the result is one byte shorter.
  want.erase(static_cast<size_t>(kMolCopyBlock), 1);
  want[static_cast<size_t>(kMolCopyBlock) - 1] = '\n';
  EXPECT_EQ(streamContents(dst), want);
  EXPECT_EQ(CopyChunkPOSIX(src, dst, 0, 0), kMolOffsetLengthMismatch);
  EXPECT_EQ(CopyChunkPOSIX(src, dst, static_cast<int64_t>(big.size()) - 2, 5), -39);
  std::fclose(src);
  std::fclose(dst);
}

TEST(MolFileRewrite, CompactsToTableOrderAndDropsRemovedSections) {
  TempDir t;
  FILE* f = openWith(t / "m.qmol", moleculeFile({{kSecArchive, "A\n"}, {kSecOutput, "O\n"},
                                                 {kSecInput, "I\n"}}));
  sKeywordArray table;
  ASSERT_EQ(ParseHeaderRecordPOSIX(f, table), 0);
  // Both values must be cleared, as an offset without a length, or the reverse, is a mismatch to
  // the parser.
  table[kSecOutput].offset = table[kSecOutput].length = 0;
  ASSERT_EQ(RewriteFilePOSIX(f, table), 0);
  // Input was stored last and comes out first, because sections are laid out by table index. Their
  // offsets change with the move, so the rewrite has to update the caller's table as well as the
  // header.
  EXPECT_EQ(streamContents(f), moleculeFile({{kSecInput, "I\n"}, {kSecArchive, "A\n"}}));
  sKeywordArray again;
  EXPECT_EQ(ParseHeaderRecordPOSIX(f, again), 0);
  EXPECT_TRUE(sameTable(table, again));
  std::fclose(f);
}

TEST(MolFileRepair, RebuildsFromMarkerLines) {
  TempDir t;
  // A PROPIN block inside the input deck belongs to the INPUT section and gets no table entry of
  // its own.
  const std::string body = "BEGININPUT\nK\nBEGINPROPIN\nP\nENDPROPIN\nENDINPUT\n"
                           "BEGINARCHIVE\nA\nENDARCHIVE\n";
  const std::string rebuilt = moleculeFile(
      {{kSecInput, "K\nBEGINPROPIN\nP\nENDPROPIN\n"}, {kSecArchive, "A\n"}});
  const std::string damagedHeader = std::string(256, 'Z').replace(255, 1, "\n");
  struct Case {
    const char* name;
    std::string bytes;
    int status;
    std::string result;  // empty: the file must be unchanged
  } cases[] = {
      {"damaged header", damagedHeader + body, 0, rebuilt},
      {"no header at all", body, 0, rebuilt},
      {"junk between sections kept out", "junk\n" + std::string("BEGININPUT\nK\nBEGINPROPIN\nP\n"
                                          "ENDPROPIN\nENDINPUT\nstray text\nBEGINARCHIVE\nA\n"
                                          "ENDARCHIVE\ntrailing\n"), 0, rebuilt},
      {"CR-LF file", "BEGININPUT\r\nK\r\nBEGINPROPIN\r\nP\r\nENDPROPIN\r\nENDINPUT\r\n"
                     "BEGINARCHIVE\r\nA\r\nENDARCHIVE\r\n", 0, rebuilt},
      {"marker mid-line", "hdr BEGININPUT\nK\nBEGINPROPIN\nP\nENDPROPIN\nENDINPUT\n"
                          "BEGINARCHIVE\nA\nENDARCHIVE\n", 0, rebuilt},
      {"section repeated: last one counts",
       damagedHeader + "BEGININPUT\nold\nENDINPUT\nBEGININPUT\nK\nENDINPUT\n", 0,
       headerFor({{kSecInput, {256 + 24, 22}}}) + "BEGININPUT\nold\nENDINPUT\nBEGININPUT\nK\nENDINPUT\n"},
      {"no BEGININPUT", damagedHeader + "BEGINARCHIVE\nA\nENDARCHIVE\n", 0, headerFor({})},
      {"stray end marker", "BEGININPUT\nK\nENDINPUT\nENDARCHIVE\n", kMolRepairStrayEnd, ""},
      {"nested section", "BEGININPUT\nK\nBEGINARCHIVE\n", kMolRepairNesting, ""},
      {"wrong end marker", "BEGININPUT\nK\nENDARCHIVE\n", kMolRepairNesting, ""},
      {"never closed", "BEGININPUT\nK\n", kMolRepairNesting, ""},
  };
  // In the repeated case the first INPUT takes 11 + 4 + 9 = 24 bytes, so the one that counts
  // starts at 256 + 24 = 280 and is 11 + 2 + 9 = 22 long. The superseded one stays in the file
  // without an entry.
  for (const Case& c : cases) {
    FILE* f = openWith(t / "m.qmol", c.bytes);
    sKeywordArray table;
    EXPECT_EQ(AutoRepairMolFilePOSIX(f, table), c.status) << c.name;
    // An empty result stands for the refused cases, where the original bytes are expected, so a
    // failed repair must leave no trace in the file.
    EXPECT_EQ(streamContents(f), c.result.empty() ? c.bytes : c.result) << c.name;
    if (c.status == 0) {
      sKeywordArray again;
      EXPECT_EQ(ParseHeaderRecordPOSIX(f, again), 0) << c.name;
      EXPECT_TRUE(sameTable(table, again)) << c.name;
    }
    std::fclose(f);
  }
}

TEST(MolFileRepair, GoodFileIsLeftAlone) {
  TempDir t;
  const std::string bytes = moleculeFile(kBasic) + "bytes after the last section\n";
  FILE* f = openWith(t / "m.qmol", bytes);
  sKeywordArray table;
  EXPECT_EQ(AutoRepairMolFilePOSIX(f, table), 0);
  // Trailing bytes that no section covers do not trigger a repair when the header itself parses,
  // so they survive here, whereas a rebuild drops them.
  EXPECT_EQ(streamContents(f), bytes);
  EXPECT_EQ(table[kSecInput].offset, 256);
  std::fclose(f);
}
