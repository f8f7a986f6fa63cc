// Composer inputs read from the sections of a molecule file.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <string>

#include "../../tests/test_util.h"
#include "qv/composer/cmdlist_params.h"

using namespace qv;
using namespace qv::composer;
using qv::jobs::kSecArchive;
using qv::jobs::kSecInput;
using qv::jobs::kSecIsoData;
using qv::jobs::kSecPropArc;
using qv::jobs::kSecPropIn;

namespace {

struct MolFile {
  std::string path;
  FILE* f = nullptr;
  explicit MolFile(const std::string& bytes) {
    char name[] = "/tmp/qv-cmdparams-XXXXXX";
    const int fd = mkstemp(name);
    ::close(fd);
    path = name;
    f = qvtest::openWith(path, bytes);
  }
  ~MolFile() {
    if (f) std::fclose(f);
    ::unlink(path.c_str());
  }
};

const char* kInput =
    "C SOPT HF\n"
    "  3-21G   \n"
    "water\n"
    "1 2\n"
    "  8 0.0 0.0 0.0\n"
    "  1 0.0 0.757 0.587\n"
    "  1 0.0 -0.757 0.587\n"
    "  0 1.0 1.0 1.0\n"
    " 103 1.0 1.0 1.0\n"
    "ENDCART\n"
    "BEGINPROPIN\n"
    "PRINTMOS\n"
    "SOLVENT=SM50R\n"
    "ENDPROPIN\n";

TEST(GetCmdListParams, KeywordsAtomsChargeAndPropertyInputFromTheInput) {
  MolFile m(qvtest::moleculeFile({{kSecInput, kInput}}));
  CmdListParams p;
  ASSERT_EQ(GetCmdListParams(m.f, p), 0);
  EXPECT_EQ(p.currentKeywords, "SOPT HF 3-21G");
  EXPECT_EQ(p.charge, 1);
  EXPECT_EQ(p.multiplicity, 2);
  EXPECT_EQ(p.atomCounts[8], 1);
  EXPECT_EQ(p.atomCounts[1], 2);
  EXPECT_EQ(p.atomCounts[0], 0);
  EXPECT_EQ(p.atomCounts[103], 0);
  EXPECT_EQ(p.currentPropertyInput.value_or("?"), "PRINTMOS\nSOLVENT=SM50R");
  // No archive and no property archive.
  EXPECT_EQ(p.archiveStatus, kArchiveNone);
  EXPECT_FALSE(p.oldKeywords.has_value());
  EXPECT_EQ(p.oldPropertyKeywords.value_or("?"), "");
}

TEST(GetCmdListParams, ArchiveStatusChargeCheckAndStoredResults) {
  const std::string archive =
      "water\n"
      "\n"
      "   3   0   0   0   0   1   0   0 HF\n"
      "HESSIAN MECH\n"
      "WAVEFUNC RHF\n";
  MolFile same(qvtest::moleculeFile({{kSecInput, " SOPT HF\nw\n0 1\nENDCART\n"}, {kSecArchive, archive}}));
  CmdListParams p;
  ASSERT_EQ(GetCmdListParams(same.f, p), 0);
  EXPECT_EQ(p.archiveStatus, 0);
  EXPECT_EQ(p.hessianEntry, "MECH");
  EXPECT_EQ(p.wavefunctionEntry, "RHF");
  // Written for charge 0 and multiplicity 1, read for a cation: no archive.
  MolFile other(qvtest::moleculeFile({{kSecInput, " SOPT HF\nw\n1 2\nENDCART\n"}, {kSecArchive, archive}}));
  ASSERT_EQ(GetCmdListParams(other.f, p), 0);
  EXPECT_EQ(p.archiveStatus, kArchiveNone);
}

TEST(GetCmdListParams, KeywordsOfTheArchivedResultsFromThePropertyArchive) {
  const std::string archive = "w\n\n   3   0   0   0   0   1   0  -1 HF\n";
  const struct {
    const char* label;
    const char* proparc;
    const char* oldKeywords;
    const char* oldProperty;
    int status;
  } cases[] = {
      {"array of quoted words",
       "PROP STRING INITIAL_KEYWORDS 3 BEGIN\n   \"OPT\"\n   \"HF\"\n   \"3-21G\"\nEND\n"
       "PROP STRING PROP_KEYWORDS 1 BEGIN\n   \"PRINTMOS\"\nEND\n",
       "OPT HF 3-21G", "PRINTMOS", -1},
      {"words after a BEGIN line; BIGMOLECULE is not kept",
       "PROP STRING INITIAL_KEYWORDS 3\nBEGIN\nOPT BIGMOLECULE HF\n",
       "OPT HF", "", -1},
      {"the marker makes an unfinished archive complete",
       "PROP STRING INITIAL_KEYWORDS 1 BEGIN\n   \"SOPT\"\nEND\nPROP STRING MAC_PRO_MARKER = \"x\"\n",
       "SOPT", "", 0},
      {"results without their keywords count as made with the current ones",
       "PROP VALUE TOTAL_WALL_TIME = 0.1\n", "SOPT HF", "", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    MolFile m(qvtest::moleculeFile(
        {{kSecInput, " SOPT HF\nw\n0 1\nENDCART\n"}, {kSecArchive, archive}, {kSecPropArc, c.proparc}}));
    CmdListParams p;
    ASSERT_EQ(GetCmdListParams(m.f, p), 0);
    EXPECT_EQ(p.oldKeywords.value_or(""), c.oldKeywords);
    EXPECT_EQ(p.oldPropertyKeywords.value_or("?"), c.oldProperty);
    EXPECT_EQ(p.archiveStatus, c.status);
  }
}

TEST(GetCmdListParams, GraphicsRequestsWithoutTheirDataBlocks) {
  MolFile m(qvtest::moleculeFile({{kSecInput, " SOPT HF\nw\n0 1\nENDCART\n"},
                                  {kSecPropIn, "PRINTMOS\n"},
                                  {kSecIsoData, "VOLUME=DENSITY pending~6\nabc~d\nSURFACE=VDW completed~0\n"}}));
  CmdListParams p;
  ASSERT_EQ(GetCmdListParams(m.f, p), 0);
  EXPECT_EQ(p.graphicsCount, 2);
  EXPECT_EQ(p.graphicsInfo.value_or(""), "VOLUME=DENSITY pending\nSURFACE=VDW completed\n");
  EXPECT_EQ(p.currentPropertyInput.value_or("?"), "PRINTMOS\n");
}

TEST(GetCmdListParams, AFileWithoutHeaderGivesTheHeaderStatus) {
  MolFile m("not a molecule file\n");
  CmdListParams p;
  EXPECT_NE(GetCmdListParams(m.f, p), 0);
}

}  // namespace
