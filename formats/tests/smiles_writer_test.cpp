// The canonical SMILES writer: texts frozen for stored structures (they key the name database),
// the same text for shuffled atom orders, the dialect's forms, stereo from coordinates.
#include <algorithm>
#include <cstring>
#include <random>

#include "formats_fixture.h"
#include "qv/formats/smiles.h"

using qv::formats::CSmilesReader;
using qv::formats::CSmilesWriter;
using qv::formats::MolList;
using qv::molecule::CenterRecord;
using qv::molecule::LinkRecord;
using qv::molecule::MoleculeRecord;
using qv::molecule::StructureRecord;

using namespace qv;

namespace {

// A copy of the molecule with its atoms (and bonds) in the order given.
void permuted(const MoleculeRecord* from, MoleculeRecord* to, const std::vector<int>& order,
              bool reverseBonds) {
  const StructureRecord* s = from->mainStructure;
  std::vector<CenterRecord*> made(static_cast<size_t>(s->centerCount));
  for (int i : order) {
    const CenterRecord* a = s->centers[i];
    CenterRecord* c = insertAtom(to, nullptr, a->atomicNumber, a->hybrid, 0, a->x, a->y, a->z);
    c->formalCharge = a->formalCharge;
    c->massNumber = a->massNumber;
    made[static_cast<size_t>(i)] = c;
  }
  for (int i = 0; i < s->centerCount; ++i) s->centers[i]->scratchIndex = i;
  std::vector<int> bondOrder(static_cast<size_t>(s->linkCount));
  for (int i = 0; i < s->linkCount; ++i) bondOrder[static_cast<size_t>(i)] = i;
  if (reverseBonds) std::reverse(bondOrder.begin(), bondOrder.end());
  for (int i : bondOrder) {
    const LinkRecord* l = s->links[i];
    CenterRecord* a = made[static_cast<size_t>(l->center1->scratchIndex)];
    CenterRecord* b = made[static_cast<size_t>(l->center2->scratchIndex)];
    insertLink(to, reverseBonds ? b : a, reverseBonds ? a : b, l->type);
  }
}

TEST(SmilesWriter, SameTextForShuffledAtoms) {
  MolList list;
  std::string message;
  ASSERT_EQ(ReadMoleculeFile(std::string(QV_FORMATS_FIXTURES) + "/obabel/set.sdf", kindOf("sdf "), list, message), 0);
  std::mt19937 rng(7);  // fixed: the same orders on every run
  CSmilesWriter w;
  for (int m = 0; m < list.Count(); ++m) {
    const std::string text = w.PutToSmiles(list[m]);
    SCOPED_TRACE(text);
    ASSERT_FALSE(text.empty());
    const int n = list[m]->mainStructure->centerCount;
    for (int trial = 0; trial < 3; ++trial) {
      std::vector<int> order(static_cast<size_t>(n));
      for (int i = 0; i < n; ++i) order[static_cast<size_t>(i)] = i;
      std::shuffle(order.begin(), order.end(), rng);
      MolList other;
      permuted(list[m], other.Add(), order, trial % 2 == 1);
      EXPECT_EQ(w.PutToSmiles(other[0]), text) << "trial " << trial;
    }
  }
}

TEST(SmilesWriter, FrozenTextsOfStoredStructures) {
  // Our canonical texts of the first records of fixtures/obabel/set.sdf; a change here changes
  // the keys of every name database built before it. Lower case only in aromatic rings: the
  // sp2 atoms of a furanone, an aldehyde, a diene and a cyclohexadiene keep their capitals.
  const std::vector<std::string> golden = {
      "O=C1C=C(C(=O)O1)C", "O[C@H](CCC)C", "OCC", "O=CCC(C)C", "CC(CCCCC)C", "CCCC", "C",
      "C=C/C=C/C", "C1=CCC=CC1", "C#CCC", "NCCCCCCCC", "CCNCC",
  };
  MolList list;
  std::string message;
  ASSERT_EQ(ReadMoleculeFile(std::string(QV_FORMATS_FIXTURES) + "/obabel/set.sdf", kindOf("sdf "), list, message), 0);
  CSmilesWriter w;
  const std::vector<int> pick = {0, 1, 2, 3, 4, 5, 6, 7, 9, 10, 11, 12};
  for (size_t i = 0; i < pick.size(); ++i) EXPECT_EQ(w.PutToSmiles(list[pick[i]]), golden[i]) << pick[i];
}

TEST(SmilesWriter, DialectFormsAndLimits) {
  struct Case {
    const char* in;
    const char* out;
  };
  const Case cases[] = {
      {"C=C", "C=C"},         {"C1=CC=CC=C1", "c1ccccc1"}, {"CC(=O)O", "O=C(O)C"}, {"c1ccccc1-c1ccccc1", "c2ccc(-c1ccccc1)cc2"}, {"[Na+].[Cl-]", "[Cl-].[Na+]"}, {"[13CH4]", "[13CH4]"},
      {"C[N+](C)(C)C", "C[N+](C)(C)C"}, {"c1cc[nH]c1", "c1ccc[nH]1"}, {"C{1}C{1};[*]{1}", "C{0}C{0};[*]{0}"},
  };
  CSmilesReader r;
  CSmilesWriter w;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    MolList list;
    std::string err;
    int pos;
    ASSERT_EQ(r.GetFromSmiles(list.Add(), c.in, err, &pos), 0);
    EXPECT_EQ(w.PutToSmiles(list[0]), c.out);
  }
  MolList big;
  MoleculeRecord* m = big.Add();
  for (int i = 0; i < CSmilesWriter::kMaxAtoms + 1; ++i) insertAtom(m, nullptr, 18, 0, 0, 4.0 * i, 0, 0);
  EXPECT_EQ(w.PutToSmiles(m), "");
  MolList empty;
  EXPECT_EQ(w.PutToSmiles(empty.Add()), "");
}

TEST(SmilesWriter, DoubleBondStereoFromCoordinates) {
  // 1,2-difluoroethylene, planar, trans and cis.
  for (bool trans : {true, false}) {
    MolList list;
    MoleculeRecord* m = list.Add();
    CenterRecord* c1 = insertAtom(m, nullptr, 6, 3, 0, 0, 0, 0);
    CenterRecord* c2 = insertAtom(m, nullptr, 6, 3, 0, 1.33, 0, 0);
    CenterRecord* f1 = insertAtom(m, nullptr, 9, 1, 0, -0.7, 1.1, 0);
    CenterRecord* h1 = insertAtom(m, nullptr, 1, 1, 0, -0.6, -0.9, 0);
    CenterRecord* f2 = insertAtom(m, nullptr, 9, 1, 0, 2.03, trans ? -1.1 : 1.1, 0);
    CenterRecord* h2 = insertAtom(m, nullptr, 1, 1, 0, 1.93, trans ? 0.9 : -0.9, 0);
    insertLink(m, c1, c2, 2);
    insertLink(m, c1, f1, 1);
    insertLink(m, c1, h1, 1);
    insertLink(m, c2, f2, 1);
    insertLink(m, c2, h2, 1);
    CSmilesWriter w;
    EXPECT_EQ(w.PutToSmiles(m), trans ? "F/C=C/F" : "F/C=C\\F");
  }
}

// A text that starts at an atom of a stereo double bond writes that atom's marked neighbour after
// it, so the mark on that bond reads the other way round: the imine hydrogen of a guanidine came
// out on the wrong side. The texts of each pair are the same structure to RDKit 2022.09.3.
TEST(SmilesWriter, DoubleBondAtTheStartOfTheText) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {{"N(=C(/NC)N)/[H]", "N(=C(\\NC)N)\\[H]"}, {"N(=C(\\NC)N)/[H]", "N(=C(/NC)N)\\[H]"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    MolList list;
    CSmilesReader r;
    std::string error;
    int at = 0;
    ASSERT_EQ(r.GetFromSmiles(list.Add(), c.in, error, &at), 0) << error;
    CSmilesWriter w;
    EXPECT_EQ(w.PutToSmiles(list[0]), c.out);
  }
}

}  // namespace

namespace {

// Stereo marks dropped (SMILES read from text have no coordinates to derive them from), and the
// brackets that only a chirality mark needed.
std::string withoutStereo(std::string s) {
  std::string out;
  for (char c : s)
    if (c != '@' && c != '/' && c != '\\') out += c;
  for (const char* bracket : {"[CH]", "[C]"})
    for (size_t p; (p = out.find(bracket)) != std::string::npos;) out.replace(p, std::strlen(bracket), "C");
  return out;
}

TEST(SmilesWriter, OpenBabelCanonicalTextsReadAsTheirStructures) {
  // fixtures/obabel/mNN.can (Open Babel 3.1.1 -ocan of the same records as mNN.sdf's source):
  // read by our reader, written by our writer, they give the text of the SD record they came from.
  const std::string dir = std::string(QV_FORMATS_FIXTURES) + "/obabel/";
  MolList sd;
  std::string message;
  ASSERT_EQ(ReadMoleculeFile(dir + "set.sdf", kindOf("sdf "), sd, message), 0);
  CSmilesWriter w;
  for (int i = 0; i < 12; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "m%02d.can", i);
    SCOPED_TRACE(name);
    MolList can;
    ASSERT_EQ(ReadMoleculeFile(dir + name, kindOf("Smil"), can, message), 0) << message;
    EXPECT_EQ(withoutStereo(w.PutToSmiles(can[0])), withoutStereo(w.PutToSmiles(sd[i])));
  }
}

TEST(SmilesWriter, RDKitCanonicalTextsReadAsTheirStructures) {
  // fixtures/rdkit/{set,cdk2}.smi: RDKit 2022.09.3 canonical SMILES, aromatic, no stereo, of each
  // record (tests/reference/formats/rdkit_smiles.py). Read by our reader, written by our writer,
  // each gives the text of its SD record.
  const std::string dir = QV_FORMATS_FIXTURES;
  for (const auto& [sdf, smi] : {std::pair<const char*, const char*>{"/obabel/set.sdf", "/rdkit/set.smi"},
                                 {"/rdkit-data/cdk2.sdf", "/rdkit/cdk2.smi"}}) {
    SCOPED_TRACE(smi);
    MolList sd, texts;
    std::string message;
    ASSERT_EQ(ReadMoleculeFile(dir + sdf, kindOf("sdf "), sd, message), 0);
    ASSERT_EQ(ReadMoleculeFile(dir + smi, kindOf("Smil"), texts, message), 0) << message;
    ASSERT_EQ(texts.Count(), sd.Count());
    CSmilesWriter w;
    for (int i = 0; i < sd.Count(); ++i) {
      SCOPED_TRACE(texts[i]->name);
      EXPECT_EQ(withoutStereo(w.PutToSmiles(texts[i])), withoutStereo(w.PutToSmiles(sd[i])));
    }
  }
}

}  // namespace

namespace {

// Our text of each stored SD structure, read back by our reader (bond orders from the pattern
// rules, aromatic rings marked, 3D from the walk), writes the same text.
TEST(SmilesWriter, OurTextsReadBackWriteTheSameText) {
  const std::string dir = std::string(QV_FORMATS_FIXTURES) + "/obabel/";
  MolList sd;
  std::string message;
  ASSERT_EQ(ReadMoleculeFile(dir + "set.sdf", kindOf("sdf "), sd, message), 0);
  CSmilesWriter w;
  int same = 0;
  for (int i = 0; i < sd.Count(); ++i) {
    const std::string text = w.PutToSmiles(sd[i]);
    if (text.empty()) continue;
    SCOPED_TRACE(text);
    MolList back;
    MoleculeRecord* m = back.Add();
    CSmilesReader r;
    std::string error;
    int at = 0;
    ASSERT_EQ(r.GetFromSmiles(m, text, error, &at), 0) << error;
    EXPECT_EQ(w.PutToSmiles(m), text);
    ++same;
  }
  EXPECT_GT(same, 0);
}

}  // namespace
