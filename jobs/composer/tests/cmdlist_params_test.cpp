// Composer inputs read from the sections of a molecule file.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "molfile_test_util.h"
#include "qv/composer/cmd_list.h"
#include "qv/composer/cmdlist_params.h"

using namespace qv;
using namespace qv::composer;
using qv::molfile::kSecArchive;
using qv::molfile::kSecInput;
using qv::molfile::kSecIsoData;
using qv::molfile::kSecPropArc;
using qv::molfile::kSecPropIn;

namespace {

// Feeds molecule files built in memory to GetCmdListParams and checks the composer inputs it fills
// in. Each test puts sections together as text, and this helper keeps them in a temporary file,
// open for as long as the object lives. One test goes on to CmdList2 to show that the way atoms
// are written does not change the programs run. Use the helper as a local variable and do not copy
// it, because each copy would close the same stream.
struct MolFile {
  std::string path;
  FILE* f = nullptr;
  explicit MolFile(const std::string& bytes) {
    char name[] = "/tmp/qv-cmdparams-XXXXXX";
    // mkstemp creates the file and writes the final name over the X's, so the array must be
    // writable and path can be set only afterwards.
    const int fd = mkstemp(name);
    ::close(fd);
    path = name;
    f = qvtest::openWith(path, bytes);
  }
  ~MolFile() {
    // The stream is null if opening failed, and fclose does not accept null.
    if (f) std::fclose(f);
    ::unlink(path.c_str());
  }
};

// The leading C joins the next line to the keywords. After the title come charge and multiplicity,
// then atoms up to ENDCART. The atoms numbered 0 and 103 are there to be left out of the counts.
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
  // Lines of the property block are joined without a final newline. The fallback "?" tells an
  // unset value from an empty one.
  EXPECT_EQ(p.currentPropertyInput.value_or("?"), "PRINTMOS\nSOLVENT=SM50R");
  // No archive and no property archive.
  EXPECT_EQ(p.archiveStatus, kArchiveNone);
  // Without archives the two old values differ: the keywords stay unset, while the property
  // keywords are set but empty.
  EXPECT_FALSE(p.oldKeywords.has_value());
  EXPECT_EQ(p.oldPropertyKeywords.value_or("?"), "");
}

// Atom lines count as the back ends read them: by atomic number or by element symbol.
TEST(GetCmdListParams, AtomsAreCountedByAtomicNumberOrElementSymbol) {
  // Accepted forms include any letter case, a number after the symbol ("C1" is carbon), commas or
  // tabs between fields and a trailing carriage return. A line is not counted if a coordinate is
  // missing or not a number, or if the atomic number is written as "6.0".
  const struct {
    const char* line;
    int z;  // 0: not counted
  } cases[] = {
      {"  8 0.0 0.0 0.0", 8},  {"O 0.0 0.0 0.0", 8},   {"Cl 0.0 0.0 1.7", 17}, {"CL 0.0 0.0 1.7", 17},
      {"cl 0.0 0.0 1.7", 17},  {"C1 1.0 0.0 0.0", 6},  {"Br,1.0,2.0,3.0", 35}, {"P\t1.0\t2.0\t3.0", 15},
      {"S 1.0 2.0 3.0\r", 16}, {"X 0.0 0.0 0.0", 0},   {"- 0.0 0.0 0.0", 0},   {"Xx 0.0 0.0 0.0", 0},
      {"  0 1.0 1.0 1.0", 0},  {"103 1.0 1.0 1.0", 0}, {"6 0.0 0.0", 0},       {"N 0.0 zero 0.0", 0},
      {"6.0 0.0 0.0 0.0", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    MolFile m(qvtest::moleculeFile(
        {{kSecInput, std::string(" SOPT HF 3-21G\nt\n0 1\n") + c.line + "\nENDCART\n"}}));
    CmdListParams p;
    ASSERT_EQ(GetCmdListParams(m.f, p), 0);
    int total = 0;
    for (int n : p.atomCounts) total += n;
    // The sum over all entries catches an atom filed under the wrong element, such as "Cl" counted
    // as carbon.
    EXPECT_EQ(total, c.z ? 1 : 0);
    if (c.z) {
      EXPECT_EQ(p.atomCounts[static_cast<size_t>(c.z)], 1);
    }
  }
}

// A deck of element symbols is the same job as one of atomic numbers: cyclophosphamide's MP2
// energy runs on our own back end either way.
TEST(GetCmdListParams, ADeckOfElementSymbolsRunsOnTheProgramsOfOneOfAtomicNumbers) {
  const struct {
    int z, n;
    const char* symbol;
  } formula[] = {{6, 7, "C"}, {1, 15, "H"}, {17, 2, "Cl"}, {7, 2, "N"}, {8, 2, "O"}, {15, 1, "P"}};
  std::string byNumber, bySymbol;
  int k = 0;
  for (const auto& e : formula)
    for (int i = 0; i < e.n; ++i, ++k) {
      // Puts the 29 atoms on a grid four wide and four deep so that no two coincide: k = 21 gives
      // 1.1, 1.2 and 1.3. The leading blank separates the numbers from the symbol.
      char xyz[64];
      std::snprintf(xyz, sizeof xyz, " %.3f %.3f %.3f\n", 1.1 * (k % 4), 1.2 * (k / 4 % 4), 1.3 * (k / 16));
      byNumber += std::to_string(e.z) + xyz;
      bySymbol += std::string(e.symbol) + xyz;
    }
  std::string lists[2];
  for (int form = 0; form < 2; ++form) {
    MolFile m(qvtest::moleculeFile({{kSecInput, " SOPT MP2 6-31G*\ncyclophosphamide\n0 1\n" +
                                                    (form ? bySymbol : byNumber) + "ENDCART\n"}}));
    CmdListParams p;
    ASSERT_EQ(GetCmdListParams(m.f, p), 0);
    std::vector<char> out(kCmdListSize, '\0');
    // Both decks run with the same default options, so only the atom lines can make the lists
    // differ.
    CmdList2(p, CmdListOptions{}, out.data(), kCmdListSize);
    std::istringstream in(out.data());
    for (std::string line; std::getline(in, line);)
      if (line.rfind("Run", 0) == 0) lists[form] += line + " ";
  }
  // Equality alone would also hold if both decks went to the other engine or gave no steps, hence
  // the two checks that follow.
  EXPECT_EQ(lists[1], lists[0]);
  EXPECT_NE(lists[1].find("RunAbinitio"), std::string::npos) << lists[1];
  EXPECT_EQ(lists[1].find("RunKelvo"), std::string::npos) << lists[1];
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
  // The 0 before "HF" in the archive's third line gives this status; the next test has -1 there
  // and expects -1.
  EXPECT_EQ(p.archiveStatus, 0);
  EXPECT_EQ(p.hessianEntry, "MECH");
  EXPECT_EQ(p.wavefunctionEntry, "RHF");
  // Written for charge 0 and multiplicity 1, read for a cation: no archive.
  MolFile other(qvtest::moleculeFile({{kSecInput, " SOPT HF\nw\n1 2\nENDCART\n"}, {kSecArchive, archive}}));
  // Reuses p on purpose: the status 0 and other values of the first file must not survive the
  // second call.
  ASSERT_EQ(GetCmdListParams(other.f, p), 0);
  EXPECT_EQ(p.archiveStatus, kArchiveNone);
}

TEST(GetCmdListParams, KeywordsOfTheArchivedResultsFromThePropertyArchive) {
  // Marked unfinished by its -1, so a row that expects status 0 shows that the property archive
  // changed it.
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
    // Every row expects some text, so an unset value cannot pass as the empty fallback.
    EXPECT_EQ(p.oldKeywords.value_or(""), c.oldKeywords);
    EXPECT_EQ(p.oldPropertyKeywords.value_or("?"), c.oldProperty);
    EXPECT_EQ(p.archiveStatus, c.status);
  }
}

// The number after "~" is the length of the data that follows: "abc~d" and its newline are 6
// characters. As the data contains a "~" itself, the reader has to skip by length and cannot
// search for the next mark.
TEST(GetCmdListParams, GraphicsRequestsWithoutTheirDataBlocks) {
  MolFile m(qvtest::moleculeFile({{kSecInput, " SOPT HF\nw\n0 1\nENDCART\n"},
                                  {kSecPropIn, "PRINTMOS\n"},
                                  {kSecIsoData, "VOLUME=DENSITY pending~6\nabc~d\nSURFACE=VDW completed~0\n"}}));
  CmdListParams p;
  ASSERT_EQ(GetCmdListParams(m.f, p), 0);
  // Completed requests count as well as pending ones.
  EXPECT_EQ(p.graphicsCount, 2);
  EXPECT_EQ(p.graphicsInfo.value_or(""), "VOLUME=DENSITY pending\nSURFACE=VDW completed\n");
  // Text from its own section keeps its final newline, unlike the block inside the input.
  EXPECT_EQ(p.currentPropertyInput.value_or("?"), "PRINTMOS\n");
}

TEST(GetCmdListParams, AFileWithoutHeaderGivesTheHeaderStatus) {
  MolFile m("not a molecule file\n");
  CmdListParams p;
  EXPECT_NE(GetCmdListParams(m.f, p), 0);
}

}  // namespace
