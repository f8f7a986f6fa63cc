// The SMILES reader: grammar codes and positions, atoms it builds, bond orders and aromatic rings, hydrogens
// by valence, ligand points, and SMILES files.
#include <cmath>

#include "formats_fixture.h"
#include "qv/formats/smiles.h"

using qv::formats::CSmilesReader;
using qv::formats::CStream;
using qv::formats::MolList;
using qv::formats::SetAtomTypes;
using qv::formats::kErrCancelled;
using qv::formats::kErrLineTooLong;
using qv::formats::kErrNoEntry;
using qv::formats::kErrNothingRead;
using qv::molecule::CenterRecord;
using qv::molecule::LinkRecord;
using qv::molecule::MoleculeRecord;
using qv::molecule::StructureRecord;
using qv::molecule::kUnsetCharge;

using namespace qv;

namespace {

struct Read {
  int code, position;
  std::string error;
};

Read readSmiles(MoleculeRecord* m, const std::string& s) {
  CSmilesReader r;
  Read out;
  out.code = r.GetFromSmiles(m, s, out.error, &out.position);
  return out;
}

TEST(SmilesGrammar, ErrorCodesAndPositions) {
  struct Case {
    const char* text;
    int code, position;
    const char* error;
  };
  const Case cases[] = {
      {"", 0, 0, ""},          {"C)", 64, 1, "\")\" not expected."}, {"C(C", 2, 3, nullptr}, {"C(", 2, 2, nullptr},
      {"[C", 2, 2, nullptr},   {"[CH4", 2, 4, nullptr},             {"[C2]", 32, 2, "\"]\" expected."},
      {"X", 4, 0, "Atomic symbol expected."}, {"C=", 2, 2, nullptr}, {"C11", 256, 3, ""},
      {"C1CC", 512, 0, "Ring closure code \"1\" not matched."}, {"C1CC5C", 512, 0, "Ring closure code \"1\" \"5\" not matched."},
      {"C%12CC%12", 0, 0, ""}, {"C%1C", 1, 3, "Syntax error."},      {"C%1", 2, 3, nullptr}, {"C==C", 1, 2, nullptr},
      {"C1==C1", 1, 3, nullptr}, {"[0C]", 4, 1, nullptr},           {"[C+1//2]", 1, 5, nullptr}, {"[C+1/0]", 1, 6, nullptr},
      {"[*]{}", 1, 4, nullptr}, {"[*]{1", 2, 5, nullptr},            {"[*]{1;", 128, 5, " \"}\" expected."},
      {"C((C)C)C", 0, 0, ""},  {"CC(C)(C)C", 0, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    MolList list;
    const Read r = readSmiles(list.Add(), c.text);
    EXPECT_EQ(r.code, c.code);
    EXPECT_EQ(r.position, c.position);
    if (c.error) {
      EXPECT_EQ(r.error, c.error);
    }
  }
}

TEST(SmilesAtoms, SymbolsIsotopesChiralityCharges) {
  struct Case {
    const char* text;
    int z, kind, mass, chirality, num, den;
  };
  const Case cases[] = {
      {"Cl", 17, 4, 35, 0, kUnsetCharge, 1},  {"CL", 17, 4, 35, 0, kUnsetCharge, 1}, {"[Sc]", 21, 0, 45, 0, kUnsetCharge, 1},
      {"[13CH4]", 6, 4, 13, 0, kUnsetCharge, 1}, {"[C@@H](F)(Cl)Br", 6, 4, 12, 2, kUnsetCharge, 1},
      {"[C@@@H](F)(Cl)Br", 6, 4, 12, 1, kUnsetCharge, 1}, {"[C@TH1H](F)(Cl)Br", 6, 4, 12, 1, kUnsetCharge, 1},
      {"[NH4+]", 7, 4, 14, 0, 1, 1},            {"[O--]", 8, 0, 16, 0, -2, 1},        {"[Fe+++]", 26, 0, 56, 0, 3, 1},
      {"[C+1/2]", 6, 0, 12, 0, 1, 2},           {"[C-2/4]", 6, 0, 12, 0, -1, 2},      {"[C + 2 ]", 6, 0, 12, 0, 2, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    MolList list;
    MoleculeRecord* m = list.Add();
    ASSERT_EQ(readSmiles(m, c.text).code, 0);
    const CenterRecord* a = m->mainStructure->centers[0];
    EXPECT_EQ(a->atomicNumber, c.z);
    EXPECT_EQ(a->massNumber, c.mass);
    EXPECT_EQ(a->chirality, c.chirality);
    EXPECT_EQ(a->formalCharge.numerator, c.num);
    EXPECT_EQ(a->formalCharge.denominator, c.den);
  }
  MolList list;
  MoleculeRecord* m = list.Add();
  ASSERT_EQ(readSmiles(m, "Sc").code, 0);  // sulfur and an aromatic carbon, not scandium
  EXPECT_EQ(m->mainStructure->centers[0]->atomicNumber, 16);
  EXPECT_EQ(m->mainStructure->centers[1]->atomicNumber, 6);
}

// Heavy-atom bonds as "a-b:type" and the hydrogen count of the molecule.
std::pair<std::string, int> bondsAndHydrogens(const MoleculeRecord* m) {
  const StructureRecord* s = m->mainStructure;
  for (int i = 0; i < s->centerCount; ++i) s->centers[i]->scratchIndex = i + 1;
  std::vector<std::string> heavy;
  for (int i = 0; i < s->linkCount; ++i) {
    const LinkRecord* l = s->links[i];
    if (l->center1->atomicNumber == 1 || l->center2->atomicNumber == 1) continue;
    heavy.push_back(std::to_string(l->center1->scratchIndex) + "-" + std::to_string(l->center2->scratchIndex) + ":" +
                    std::to_string(l->type));
  }
  std::sort(heavy.begin(), heavy.end());
  std::string out;
  for (const auto& b : heavy) out += b + " ";
  int h = 0;
  for (int i = 0; i < s->centerCount; ++i) h += s->centers[i]->atomicNumber == 1;
  return {out, h};
}

TEST(SmilesBonds, OrdersAromaticRingsAndHydrogens) {
  // Aromatic rings end aromatic (4n+2 electrons), other bonds written without a symbol by the
  // pattern rules; hydrogens by valence.
  struct Case {
    const char* text;
    int doubles, aromatic, hydrogens;
  };
  const Case cases[] = {
      {"cc", 1, 0, 4},               {"c1ccccc1", 0, 6, 6},        {"c1ccc2ccccc2c1", 0, 11, 8},
      {"c1cc[nH]c1", 0, 5, 5},       {"c1ccoc1", 0, 5, 4},         {"c1ccncc1", 0, 6, 5},
      {"C[N+](=O)[O-]", 1, 0, 3},    {"C#N", 0, 0, 1},             {"CS(=O)(=O)C", 2, 0, 6},
      {"[NH4+]", 0, 0, 4},           {"O=C=O", 2, 0, 0},           {"c1cc[cH-]c1", 0, 5, 5},
      {"Cc1ccccc1C(=O)O", 1, 6, 8},  {"c1ccccc1C", 0, 6, 8},
      {"c1ccc1", 2, 0, 4},           // four electrons: single, double, single, double
      {"O=c1ccc(=O)cc1", 4, 0, 4},   // exocyclic double bonds keep the ring from being aromatic
      {"[n][n][n]", 1, 0, 0},        // the first bond double, the second single at the end
      // An N-substituted aromatic cation's N+ gives one pi electron with its three bonds: these
      // were read as the N-H cations of rings with an sp3 carbon (RDKit 2022.09: bonds, hydrogens).
      {"CCCC[n+]1ccn(C)c1", 0, 5, 15}, {"Cn1cc[n+](C)c1", 0, 5, 9}, {"C[n+]1ccsc1", 0, 5, 6},
      {"C[n+]1cccc2ccccc21", 0, 11, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    MolList list;
    MoleculeRecord* m = list.Add();
    ASSERT_EQ(readSmiles(m, c.text).code, 0);
    int doubles = 0, aromatic = 0, open = 0;
    const StructureRecord* s = m->mainStructure;
    for (int i = 0; i < s->linkCount; ++i) {
      doubles += s->links[i]->type == 2;
      aromatic += s->links[i]->type == 5;
      open += s->links[i]->type >= 6;
    }
    EXPECT_EQ(doubles, c.doubles);
    EXPECT_EQ(aromatic, c.aromatic);
    EXPECT_EQ(open, 0);
    EXPECT_EQ(bondsAndHydrogens(m).second, c.hydrogens);
  }
}

TEST(SmilesLigands, BracesJoinAtomsToLigandPointsWithinAPart) {
  MolList list;
  MoleculeRecord* m = list.Add();
  ASSERT_EQ(readSmiles(m, "C{1}C{1};[*]{1}").code, 0);
  const CenterRecord* lp = m->mainStructure->centers[2];
  EXPECT_EQ(lp->hybrid, 7);
  EXPECT_EQ(lp->linkCount, 2);
  for (int i = 0; i < lp->linkCount; ++i) EXPECT_EQ(lp->links[i]->type, 0);
  MoleculeRecord* n = list.Add();
  ASSERT_EQ(readSmiles(n, "C{1}C{1}.[*]{1}").code, 0);
  EXPECT_EQ(n->mainStructure->centers[2]->linkCount, 0);
}

TEST(SmilesParse, LongChainsNeedNoDeepStack) {
  // 8,000 atoms with nested branches: the parser keeps its own stack.
  std::string s;
  for (int i = 0; i < 2000; ++i) s += "C(";
  s += "C";
  for (int i = 0; i < 2000; ++i) s += ")";
  MolList list;
  MoleculeRecord* m = list.Add();
  ASSERT_EQ(readSmiles(m, s).code, 0);
  EXPECT_EQ(m->mainStructure->linkCount - bondsAndHydrogens(m).second, 2000);
}

TEST(SmilesFile, EntriesHeaderAndFailures) {
  struct Case {
    std::string text;
    int status, molecules, skipped;
  };
  const std::vector<Case> cases = {
      {"SMILES Name\nCCO ethanol\nc1ccccc1\n", 0, 2, 0},
      {"X bad\n\nC1CC open\n", kErrNoEntry, 0, 3},
      // A valid chain of 200,000 atoms is longer than a line may be: said so, not "no atoms".
      {std::string(200000, 'C') + " chain\n", kErrLineTooLong, 0, 1},
      {"\n", kErrNothingRead, 0, 1},
      {"SMILES Name\n", kErrNothingRead, 0, 0},
  };
  for (const Case& c : cases) {
    MolList list;
    CStream st(c.text);
    int skipped = -1;
    EXPECT_EQ(ReadSmilesFile(list, st, &skipped), c.status);
    EXPECT_EQ(list.Count(), c.molecules);
    EXPECT_EQ(skipped, c.skipped);
  }
  MolList list;
  std::string many;
  for (int i = 0; i < 1001; ++i) many += "C\n";
  CStream st(many);
  EXPECT_EQ(ReadSmilesFile(list, st), kErrCancelled);
  EXPECT_EQ(list.Count(), 0);
  CStream named("CCO ethanol\n");
  ASSERT_EQ(ReadSmilesFile(list, named), 0);
  EXPECT_STREQ(list[0]->name, "ethanol");
}

}  // namespace

namespace {

TEST(SmilesKinds, FromElementsAndBonds) {
  // Atom 0 of each case gets its kind; its neighbours are carbons already set tetrahedral.
  struct Case {
    const char* what;
    int z;
    std::vector<int> bondTypes;
    int kind;
  };
  const Case cases[] = {
      {"hydrogen on one single bond", 1, {1}, 1}, {"lone hydrogen", 1, {}, 4},
      {"oxygen", 8, {1, 1}, 3},                   {"boron", 5, {1, 1, 1}, 3},
      {"carbon, triple", 6, {3, 1}, 2},           {"carbon, double", 6, {2, 1, 1}, 3},
      {"carbon, aromatic", 6, {5, 5, 1}, 3},      {"carbon, singles", 6, {1, 1, 1, 1}, 4},
      {"nitrogen, double", 7, {2, 1}, 3},         {"nitrogen, chain", 7, {1, 1, 1}, 4},
      {"fluorine", 9, {1}, 1},                    {"sulfur, two singles", 16, {1, 1}, 3},
      {"sulfur, double", 16, {2, 2, 1, 1}, 4},    {"phosphorus", 15, {1, 1, 1}, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MolList list;
    MoleculeRecord* m = list.Add();
    CenterRecord* a = insertAtom(m, nullptr, c.z, 0, 0, 0, 0, 0);
    for (size_t k = 0; k < c.bondTypes.size(); ++k)
      insertLink(m, a, insertAtom(m, nullptr, 6, 4, 0, static_cast<double>(k) + 1, 0, 0), c.bondTypes[k]);
    SetAtomTypes(m);
    EXPECT_EQ(a->hybrid, c.kind);
  }
  // A ring nitrogen with single bonds is trigonal while its ring holds only unset or trigonal
  // atoms, tetrahedral once it holds another kind; a kind already set is kept.
  for (int other : {0, 3, 4}) {
    SCOPED_TRACE(other);
    MolList list;
    MoleculeRecord* m = list.Add();
    CenterRecord* n = insertAtom(m, nullptr, 7, 0, 0, 0, 0, 0);
    std::vector<CenterRecord*> ring = {n};
    for (int k = 1; k < 5; ++k) ring.push_back(insertAtom(m, nullptr, 6, k == 2 ? other : 0, 0, std::cos(k * 1.2566), std::sin(k * 1.2566), 0));
    for (int k = 0; k < 5; ++k) insertLink(m, ring[static_cast<size_t>(k)], ring[static_cast<size_t>((k + 1) % 5)], 1);
    GrowCycles(m);
    SetAtomTypes(m);
    EXPECT_EQ(n->hybrid, other == 4 ? 4 : 3);
    if (other) {
      EXPECT_EQ(ring[2]->hybrid, other);
    }
  }
}

}  // namespace
