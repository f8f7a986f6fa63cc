// The structure text serving the model: a clone carries the structure, and the tautomer mode
// reloads its base structure from it.
#include <set>
#include <string>
#include <vector>

#include "formats_fixture.h"
#include "qv/formats/model_text.h"
#include "qv/formats/smiles.h"
#include "qv/formats/stream.h"
#include "qv/model/lists.h"
#include "qv/model/tautomers.h"

using namespace qv;

namespace {

struct ListInMainView {
  _glx* glx = openGLX();
  _DocInfo* document = nullptr;
  _MoleculeList* list = nullptr;
  ListInMainView() {
    registerModelStructureText();
    EXPECT_EQ(NewListDocument(&document, glx->pools), 0);
    list = static_cast<_MoleculeList*>(document->content);
  }
  ~ListInMainView() {
    appHost().disposeDocument(document);
    closeGLX(glx);
    setStructureTextIO(nullptr);
  }
};

_Molecule* fromSmiles(MolList& mols, const char* smiles) {
  CStream st(std::string(smiles) + " x\n");
  EXPECT_EQ(ReadSmilesFile(mols, st), 0);
  return mols.Count() ? mols[0] : nullptr;
}

int hydrogensOn(_Molecule* m, int z) {
  for (int i = 0; i < m->mainStructure->centerCount; ++i)
    if (m->mainStructure->centers[i]->atomicNumber == z) return CountNeighborHydrogens(m->mainStructure->centers[i]);
  return -1;
}

TEST(ModelStructureText, CloneCarriesAtomsBondsAndFrozenAtoms) {
  ListInMainView w;
  MolList mols;
  _Molecule* source = fromSmiles(mols, "CC(=O)N");
  ASSERT_NE(source, nullptr);
  source->mainStructure->centers[0]->flags |= kCenterFrozen;
  _Molecule* copy = nullptr;
  ASSERT_EQ(cloneMolecule(source, w.list, &copy, 1), 0);
  EXPECT_STREQ(copy->name, "M1");
  ASSERT_EQ(copy->mainStructure->centerCount, source->mainStructure->centerCount);
  EXPECT_EQ(copy->mainStructure->linkCount, source->mainStructure->linkCount);
  for (int i = 0; i < source->mainStructure->centerCount; ++i) {
    const _Center* a = source->mainStructure->centers[i];
    const _Center* b = copy->mainStructure->centers[i];
    EXPECT_EQ(a->atomicNumber, b->atomicNumber);
    EXPECT_NEAR(a->x, b->x, 1e-6);
    EXPECT_EQ(a->flags & kCenterFrozen, b->flags & kCenterFrozen);
  }
}

TEST(ModelStructureText, HydroxypyridineTautomerIsPyridone) {
  ListInMainView w;
  MolList mols;
  _Molecule* source = fromSmiles(mols, "Oc1ccccn1");
  ASSERT_NE(source, nullptr);
  _Molecule* m = nullptr;
  ASSERT_EQ(cloneMolecule(source, w.list, &m, 1), 0);
  ASSERT_EQ(IsTautomer(m), 1);
  TautomerNext(m);
  EXPECT_EQ(m->tautomerCursor[0], 1);
  EXPECT_EQ(hydrogensOn(m, 7), 1);
  EXPECT_EQ(hydrogensOn(m, 8), 0);
  TautomerNext(m);
  EXPECT_EQ(m->tautomerCursor[0], 0);
  EXPECT_EQ(hydrogensOn(m, 8), 1) << "the base structure, reloaded from its text";
  EXPECT_EQ(hydrogensOn(m, 7), 0);
}

}  // namespace

namespace {

struct TautomerSet {
  const char* smiles;
  std::vector<std::vector<int>> hydrogens;  // per tautomer, H counts of the heavy atoms in order
};
const std::vector<TautomerSet> kTautomerSets = {
#include "tautomer_sets.inc"
};

std::vector<int> heavyHydrogens(_Molecule* m) {
  std::vector<int> out;
  for (int i = 0; i < m->mainStructure->centerCount; ++i)
    if (m->mainStructure->centers[i]->atomicNumber > 1) out.push_back(CountNeighborHydrogens(m->mainStructure->centers[i]));
  return out;
}

TEST(ModelStructureText, TautomerCandidatesAreRDKitsWithCarbonHydrogensKept) {
  for (const TautomerSet& t : kTautomerSets) {
    ListInMainView w;
    MolList mols;
    _Molecule* source = fromSmiles(mols, t.smiles);
    ASSERT_NE(source, nullptr) << t.smiles;
    _Molecule* m = nullptr;
    ASSERT_EQ(cloneMolecule(source, w.list, &m, 1), 0);
    std::set<std::vector<int>> ours{heavyHydrogens(m)};
    ASSERT_EQ(IsTautomer(m), 1) << t.smiles;
    for (int step = 0; step < 64; ++step) {
      TautomerNext(m);
      if (m->tautomerCursor[0] == 0 && m->tautomerCursor[1] == 0) break;
      ours.insert(heavyHydrogens(m));
    }
    EXPECT_EQ(ours, std::set<std::vector<int>>(t.hydrogens.begin(), t.hydrogens.end())) << t.smiles;
  }
}

}  // namespace
