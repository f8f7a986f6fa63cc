// The archive words between steps: copy, mark, delete and merge.
#include <gtest/gtest.h>

#include <string>

#include "qv/e2e/e2e.h"
#include "qv/runners/archive_steps.h"

using namespace qv;
using namespace qv::runners;

namespace {

using namespace qv::e2e;

// Third line of each full archive below, after a title and a blank line. Its numbers sit in
// four-character fields, so the eighth starts at offset 28, which MarkCopyAndDelete relies on.
const std::string kLine3Opt =
    "   3   1   0   0   0   1   0   0                                    OPT           \n";

// GEOMETRY and ENERGY exist in both files with different values, so the result shows which side
// won: 0.0 and -75.0 come from the current archive. BASIS, WAVEFUNC and HESSIAN exist only in the
// previous one and follow in their order there. The current OPTCYC section is not carried over.
TEST(ArchiveSteps, MergeTakesTheCurrentSectionsAndTheRestFromThePrevious) {
  TempDir d("qv-archive");
  writeFile(d.path() / "archive", "cur\n\n" + kLine3Opt +
                                      "GEOMETRY\n  8 0.0\nENERGY\n -75.0\nOPTCYC\n 1 2\n");
  writeFile(d.path() / "parchive", "prev\n\n" + kLine3Opt +
                                       "GEOMETRY\n  8 9.9\nBASIS\n b\nENERGY\n -1.0\nWAVEFUNC\n w\n"
                                       "HESSIAN\n h\n");
  ASSERT_EQ(MergeArchives(d.path().string()), 0);
  EXPECT_EQ(readFile(d.path() / "archive"),
            "cur\n\n" + kLine3Opt + "GEOMETRY\n  8 0.0\nENERGY\n -75.0\nBASIS\n b\nWAVEFUNC\n w\nHESSIAN\n h\n");
  // The merge must not leave this file behind in the job directory.
  EXPECT_FALSE(fs::exists(d.path() / "tarchive"));
}

// With no current GEOMETRY, the previous one is kept and -75.0 takes the place of -1.0 after it.
// Only one line of the current ENERGY section is carried over, so " dropped" disappears.
TEST(ArchiveSteps, AnEnergyBeforeAnyGeometryReplacesThePreviousOne) {
  TempDir d("qv-archive");
  writeFile(d.path() / "archive", "cur\n\n" + kLine3Opt + "ENERGY\n -75.0\n dropped\n");
  writeFile(d.path() / "parchive", "prev\n\n" + kLine3Opt + "GEOMETRY\n g\nENERGY\n -1.0\n");
  ASSERT_EQ(MergeArchives(d.path().string()), 0);
  EXPECT_EQ(readFile(d.path() / "archive"), "cur\n\n" + kLine3Opt + "GEOMETRY\n g\nENERGY\n -75.0\n");
}

// A force field's GRADIENT section belongs to the HESSIAN before it: it comes along with the
// previous archive's Hessian, never after the current archive's own.
TEST(ArchiveSteps, AGradientStaysWithItsOwnHessian) {
  struct Case {
    const char* name;
    std::string current, merged;
  } cases[] = {
      {"current Hessian", "GEOMETRY\n  8 0.0\nENERGY\n -75.0\nHESSIAN\n hc\n",
       "GEOMETRY\n  8 0.0\nENERGY\n -75.0\nHESSIAN\n hc\n"},
      {"current Hessian with its gradient", "GEOMETRY\n  8 0.0\nENERGY\n -75.0\nHESSIAN\n hc\nGRADIENT\n gc\n",
       "GEOMETRY\n  8 0.0\nENERGY\n -75.0\nHESSIAN\n hc\nGRADIENT\n gc\n"},
      {"no current Hessian", "GEOMETRY\n  8 0.0\nENERGY\n -75.0\n",
       "GEOMETRY\n  8 0.0\nENERGY\n -75.0\nHESSIAN\n hp\nGRADIENT\n gp\n"},
  };
  // The previous archive is the same for each case; the endings tell the sources apart, hc and gc
  // being current, hp and gp previous. In the first case hc wins, so gp must go along with hp.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir d("qv-archive");
    writeFile(d.path() / "archive", "cur\n\n" + kLine3Opt + c.current);
    writeFile(d.path() / "parchive",
              "prev\n\n" + kLine3Opt + "GEOMETRY\n  8 9.9\nENERGY\n -1.0\nHESSIAN\n hp\nGRADIENT\n gp\n");
    ASSERT_EQ(MergeArchives(d.path().string()), 0);
    EXPECT_EQ(readFile(d.path() / "archive"), "cur\n\n" + kLine3Opt + c.merged);
  }
}

TEST(ArchiveSteps, AShortFileFailsTheMergeAndLeavesTheArchive) {
  TempDir d("qv-archive");
  // Two lines only, so the third header line is missing.
  writeFile(d.path() / "archive", "only\n\n");
  writeFile(d.path() / "parchive", "prev\n\n" + kLine3Opt);
  EXPECT_EQ(MergeArchives(d.path().string()), 107);
  EXPECT_EQ(readFile(d.path() / "archive"), "only\n\n");
  fs::remove(d.path() / "parchive");
  // The current archive is still short here, yet the absent previous archive decides the status:
  // 101, not 107.
  EXPECT_EQ(MergeArchives(d.path().string()), 101);
}

TEST(ArchiveSteps, MarkCopyAndDelete) {
  TempDir d("qv-archive");
  const fs::path a = d.path() / "archive";
  writeFile(a, "t\n\n" + kLine3Opt);
  MarkArchiveIncomplete(a.string());
  // The 3 skips "t\n\n" and the 28 skips seven fields, so this reads the eighth field, which
  // changes from 0 to -3.
  EXPECT_EQ(readFile(a).substr(3 + 28, 4), "  -3");
  // Abbreviated or already incomplete archives stay as they are.
  const std::string abbreviated = "t\n\n   3   1   0   0   0   1   0 -88\n";
  // Here the eighth field already holds -88 instead of 0.
  writeFile(a, abbreviated);
  MarkArchiveIncomplete(a.string());
  EXPECT_EQ(readFile(a), abbreviated);
  // Carriage returns go in to show that the copy writes plain line feeds.
  writeFile(a, "x\r\ny\r\n");
  CopyArchiveToPreviousArchive(d.path().string());
  EXPECT_EQ(readFile(d.path() / "parchive"), "x\ny\n");
  DeleteArchive(d.path().string());
  EXPECT_FALSE(fs::exists(a));
  // With no archive to copy, the earlier "x\ny\n" must not survive as the previous archive.
  CopyArchiveToPreviousArchive(d.path().string());
  EXPECT_EQ(readFile(d.path() / "parchive"), "");
  // Deleting an archive that is already gone must simply return.
  DeleteArchive(d.path().string());
}

}  // namespace
