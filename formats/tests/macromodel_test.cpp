// MacroModel files: the type tables on reading, the typing rules and Kekule bonds on writing,
// and lines that name absent atoms or types.
#include <cmath>

#include "formats_fixture.h"
#include "qv/formats/macromodel.h"
#include "qv/formats/sybyl.h"

using qv::formats::CStream;
using qv::formats::MacroModelTyping;
using qv::formats::MacroToDesc;
using qv::formats::MolList;
using qv::formats::kErrCancelled;
using qv::formats::kErrEnd;
using qv::molecule::MoleculeRecord;

using namespace qv;

namespace {

// Formats one atom line: the type, six (neighbour, bond order) pairs, then the coordinates. pairs
// is taken by value because it is resized: missing pairs become (0,0), and more than six would be
// cut off. Neighbour numbers count from 1.
std::string atomLine(int type, std::vector<std::pair<int, int>> pairs, double x) {
  char b[256];
  pairs.resize(6, {0, 0});
  std::snprintf(b, sizeof b, " %3d %5d %1d %5d %1d %5d %1d %5d %1d %5d %1d %5d %1d %11.6f %11.6f %11.6f     0  0   0  0.00000  0.00000          \n",
                type, pairs[0].first, pairs[0].second, pairs[1].first, pairs[1].second, pairs[2].first, pairs[2].second,
                pairs[3].first, pairs[3].second, pairs[4].first, pairs[4].second, pairs[5].first, pairs[5].second, x, 0.0, 0.0);
  return b;
}

int hydrogens(const MoleculeRecord* m) {
  int h = 0;
  for (int i = 0; i < m->mainStructure->centerCount; ++i) h += m->mainStructure->centers[i]->atomicNumber == 1;
  return h;
}

TEST(MacroModelRead, TablesNeighboursAndHostileLines) {
  // The count of 2 stays the same in each row, whatever atom lines follow. Rows with one or three
  // lines still read as their lines say, so the atoms come from the lines and not from this
  // number.
  const std::string title = "     2  MacroModel: test\n";
  struct Case {
    const char* what;
    std::string text;
    int atoms, heavyBonds, firstZ, firstHybrid;
  };
  // Bad input costs as little as possible: a pair naming atom 9 of 2, or the atom itself, is
  // dropped and its atom stays. In the first bonded row both lines name the same bond, yet one
  // link results. After (0,0) the pair {2, 1} is no longer looked at, hence no bond there.
  const std::vector<Case> cases = {
      {"title only", title, 0, 0, 0, 0},
      {"type 10 takes its bond orders", title + atomLine(10, {{2, 2}}, 0) + atomLine(2, {{1, 2}}, 1.34), 2, 1, 6, 2},
      {"(0,0) ends the pairs", title + atomLine(3, {{0, 0}, {2, 1}}, 0) + atomLine(3, {}, 1.54), 2, 0, 6, 4},
      {"neighbour past the atoms", title + atomLine(3, {{9, 1}}, 0) + atomLine(3, {}, 1.54), 2, 0, 6, 4},
      {"neighbour is the atom itself", title + atomLine(3, {{1, 1}}, 0), 1, 0, 6, 4},
      {"types outside 1..64 make no atom", title + atomLine(0, {{2, 1}}, 0) + atomLine(65, {}, 1) + atomLine(16, {}, 2), 1, 0, 8, 4},
      {"a line that does not scan", title + "garbage line\n" + atomLine(15, {}, 0), 1, 0, 8, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MolList list;
    MoleculeRecord* m = list.Add();
    CStream st(c.text);
    // The status is 0 in each row, even with a line that does not scan; such lines are passed
    // over, not reported.
    ASSERT_EQ(ReadMacroModelFile(m, st), 0);
    ASSERT_EQ(m->mainStructure->centerCount, c.atoms);
    EXPECT_EQ(m->mainStructure->linkCount, c.heavyBonds);
    if (c.atoms) {
      EXPECT_EQ(m->mainStructure->centers[0]->atomicNumber, c.firstZ);
      EXPECT_EQ(m->mainStructure->centers[0]->hybrid, c.firstHybrid);
    }
  }
  MolList empty;
  CStream none("");
  // Without even a title line the read ends in an error, unlike the title-only row above, which is
  // a valid molecule of no atoms.
  EXPECT_EQ(ReadMacroModelFile(empty.Add(), none), kErrEnd);
  // Type 5: a carbon that grows its hydrogens (growth code 32).
  MolList grown;
  CStream methyl(title + atomLine(5, {{2, 1}}, 0) + atomLine(3, {{1, 1}}, 1.54));
  ASSERT_EQ(ReadMacroModelFile(grown.Add(), methyl), 0);
  EXPECT_EQ(MacroToDesc(5), 32);
  EXPECT_GT(hydrogens(grown[0]), 0);
}

TEST(MacroModelWrite, TypesKekuleBondsAndUntypedAtoms) {
  // Water, ammonium and an amine from SMILES (hydrogens explicit), benzene from mol2 "ar" bonds.
  struct Case {
    const char* smiles;
    std::vector<int> types;
  };
  // Types are listed in atom order, heavy atoms first and then their hydrogens. A hydrogen's type
  // depends on the atom it sits on: 42 on water's oxygen, 44 on the ammonium nitrogen, and in CN
  // three times 41 on carbon, then twice 43 on nitrogen.
  const Case cases[] = {{"O", {16, 42, 42}}, {"[NH4+]", {32, 44, 44, 44, 44}}, {"CN", {3, 26, 41, 41, 41, 43, 43}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.smiles);
    MolList list;
    ASSERT_EQ(readText(std::string(c.smiles) + "\n", "Smil", list), 0);
    MacroModelTyping t;
    EXPECT_EQ(xtoMacroModel(list[0], t), 0);
    EXPECT_EQ(t.atomTypes, c.types);
  }
  std::string mol2 = "@<TRIPOS>MOLECULE\nbenzene\n12 12\nSMALL\nNO_CHARGES\n\n@<TRIPOS>ATOM\n";
  // Places a flat hexagon in steps of 60 degrees, carbons at radius 1.39 and hydrogens at 2.47, so
  // each C-H bond is 1.08 long. Carbons take the odd atom numbers and hydrogens the even ones.
  for (int i = 0; i < 6; ++i) {
    const double a = i * 1.0471975512;
    char b[160];
    std::snprintf(b, sizeof b, "%d C%d %.4f %.4f 0 C.ar\n%d H%d %.4f %.4f 0 H\n", 2 * i + 1, i, 1.39 * std::cos(a), 1.39 * std::sin(a),
                  2 * i + 2, i, 2.47 * std::cos(a), 2.47 * std::sin(a));
    mol2 += b;
  }
  mol2 += "@<TRIPOS>BOND\n";
  // Each pass adds a ring bond and a C-H bond. The modulo closes the ring: for i = 5 the second
  // atom is 12 % 12 + 1 = 1, while i = 0 joins atoms 1 and 3.
  for (int i = 0; i < 6; ++i)
    mol2 += std::to_string(2 * i + 1) + " " + std::to_string(2 * i + 1) + " " + std::to_string((2 * i + 2) % 12 + 1) + " ar\n" +
            std::to_string(2 * i + 2) + " " + std::to_string(2 * i + 1) + " " + std::to_string(2 * i + 2) + " 1\n";
  MolList benzene;
  ASSERT_EQ(readText(mol2, "Syb2", benzene), 0);
  MacroModelTyping t;
  EXPECT_EQ(xtoMacroModel(benzene[0], t), 0);
  EXPECT_EQ(t.atomTypes[0], 2);
  int doubles = 0;
  for (int o : t.bondOrders) doubles += o == 2;
  EXPECT_EQ(doubles, 3);  // Kekule: the ring keeps its double bonds
  MolList back;
  // The same three double bonds must survive the file itself, not only the typing step.
  ASSERT_EQ(readText(writeText(benzene, "Macr"), "Macr", back), 0);
  int ringDoubles = 0;
  for (int i = 0; i < back[0]->mainStructure->linkCount; ++i) ringDoubles += back[0]->mainStructure->links[i]->type == 2;
  EXPECT_EQ(ringDoubles, 3);
  // An iron atom: asked once; Cancel writes nothing and says so.
  insertAtom(benzene[0], nullptr, 26, 0, 0, 9, 9, 9);
  // Answer 3 is Cancel and 1 goes on. The host is made anew in each pass, so its question count
  // starts from zero and shows one question per write.
  for (int answer : {3, 1}) {
    AnsweringHost host;
    host.answer = answer;
    host.serve(benzene);
    int status = 0;
    const std::string text = writeText(benzene, "Macr", &status);
    ASSERT_EQ(host.questions.size(), 1u);
    EXPECT_EQ(host.questions[0], "This molecule contains 1 atom which is not recognized by MacroModel.");
    EXPECT_EQ(status, answer == 3 ? kErrCancelled : 0);
    EXPECT_EQ(text.empty(), answer == 3);
    if (answer == 1) {
      // Going on writes the iron as type 64, the last type the reader accepts.
      EXPECT_NE(text.find("\n  64 "), std::string::npos);
    }
  }
}

}  // namespace
