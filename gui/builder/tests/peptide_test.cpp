// Peptides from typed sequences and residue clicks, and the closing of their ends.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "../../../model/molecule/src/geometry.h"
#include "../../../model/molecule/tests/fake_services.h"
#include "qv/builder/build_mode.h"
#include "qv/builder/peptides.h"
#include "qv/builder/units.h"
#include "qv/formats/mdl.h"
#include "qv/formats/smiles.h"
#include "qv/formats/stream.h"
#include "qv/molecule/lists.h"

using namespace qv::builder;
using namespace qv::molecule;

namespace {

// Records alerts and undo titles in order, so tests can read the latest entry or count the steps.
class Host : public qvtest::FakeServices {
 public:
  std::vector<std::string> alerts, undo;
  void alert(const char* text, int, int) override { alerts.emplace_back(text); }
  void geometryChange(MoleculeRecord*, const char* text) override { undo.emplace_back(text); }
};

// lib supplies the residue templates and m receives the peptides; settings keeps its defaults,
// which fix the backbone angles checked below.
struct World {
  MoleculeRecord lib{}, m{};
  PeptideSettings settings;
  Host host;
  World() {
    EXPECT_EQ(initMolecule(&lib, 1), 0);
    lib.services = host.services();
    LoadPeptides(&lib);
    EXPECT_EQ(initMolecule(&m, 1), 0);
    m.services = host.services();
  }
  // The built molecule goes first, then the templates, then the library they were loaded from.
  ~World() {
    freeMoleculeData(&m);
    freePeptideTemplates();
    freeMoleculeData(&lib);
  }
  // Hands over the molecule's own rotation lists, as a click would. A null at starts a new
  // peptide; the result is null when the sequence is refused.
  CenterRecord* sequence(const std::string& text, CenterRecord* at = nullptr) {
    return addPeptideSequence(settings, nullptr, &m, at, nullptr, text, &m.rotatableAtoms, &m.rotatableLinks,
                              &m.rotationBond);
  }
  std::vector<PeptideRecord*> residues() {
    // in chain order from the N terminus
    std::vector<PeptideRecord*> out;
    // Picks the residue with no predecessor as the N terminus. With several separate peptides the
    // last such residue in the list wins, so this suits molecules holding one chain.
    ResidueRecord* r = nullptr;
    for (int i = 0; i < m.residueCount; ++i)
      if (!GetPrevResidue(m.residues[i])) r = m.residues[i];
    // The limit of 100 ends the walk even if the residue links formed a ring.
    for (; r && out.size() < 100; r = GetNextResidue(r))
      out.push_back(static_cast<PeptideRecord*>(r->record));
    return out;
  }
  int count(int z) {
    int n = 0;
    for (int i = 0; i < m.mainStructure->centerCount; ++i) n += m.mainStructure->centers[i]->atomicNumber == z;
    return n;
  }
};

// The first heavy neighbour of CA outside the backbone. Glycine has none and gives null, so
// chirality() must not be called on it.
CenterRecord* sideChainStart(const PeptideRecord* p) {
  for (int i = 0; i < p->atomCA->linkCount; ++i) {
    CenterRecord* o = otherEnd(p->atomCA->links[i], p->atomCA);
    if (o != p->atomN && o != p->atomC && o->atomicNumber > 1) return o;
  }
  return nullptr;
}

// The triple product N . (C x CB) of the vectors from CA. Only its sign matters: with N, C, CB
// along x, y, z it is 1, and swapping C and CB makes it -1, as mirroring does.
double chirality(const PeptideRecord* p) {
  const CenterRecord* ca = p->atomCA;
  const CenterRecord* cb = sideChainStart(p);
  const double n[3] = {p->atomN->x - ca->x, p->atomN->y - ca->y, p->atomN->z - ca->z};
  const double c[3] = {p->atomC->x - ca->x, p->atomC->y - ca->y, p->atomC->z - ca->z};
  const double b[3] = {cb->x - ca->x, cb->y - ca->y, cb->z - ca->z};
  return n[0] * (c[1] * b[2] - c[2] * b[1]) + n[1] * (c[2] * b[0] - c[0] * b[2]) + n[2] * (c[0] * b[1] - c[1] * b[0]);
}

// Returns the first hydrogen in link order, which is the amide one on a nitrogen joined inside the
// chain; null if there is none.
CenterRecord* hydrogenOn(const CenterRecord* n) {
  for (int i = 0; i < n->linkCount; ++i) {
    CenterRecord* o = otherEnd(n->links[i], n);
    if (o->atomicNumber == 1) return o;
  }
  return nullptr;
}

// Gives a text that does not hang on atom order, so a built molecule can be compared with one read
// from SMILES.
std::string canonical(MoleculeRecord* m) {
  qv::formats::CSmilesWriter w;
  return w.PutToSmiles(m);
}

TEST(Peptides, AlaGlySerFromItsSequence) {
  World w;
  ASSERT_TRUE(w.sequence("ala-gly-ser"));
  const auto res = w.residues();
  ASSERT_EQ(res.size(), 3u);
  EXPECT_STREQ(GetPepLabel(res[0]), "ALA");
  EXPECT_STREQ(GetPepLabel(res[2]), "SER");
  EXPECT_EQ(w.m.fragmentCount, 1);
  for (int i = 0; i < 2; ++i) {
    const PeptideRecord* a = res[i];
    const PeptideRecord* b = res[i + 1];
    EXPECT_NEAR(GetCenterDistance(a->atomC, b->atomN), 1.32, 1e-6);  // set in single precision
    // Backbone angles as handed to the torsion setter, the amide trans (H-N-C-O 180).
    EXPECT_NEAR(dihedralDeg(a->atomN, a->atomCA, a->atomC, b->atomN), -57.0, 0.5) << i;
    EXPECT_NEAR(dihedralDeg(a->atomC, b->atomN, b->atomCA, b->atomC), -48.0, 0.5) << i;
    // The sign of a torsion near 180 can fall either way, so 179.9 and -179.9 must both pass;
    // hence the absolute value.
    EXPECT_NEAR(std::fabs(dihedralDeg(hydrogenOn(b->atomN), b->atomN, a->atomC, a->atomO)), 180.0, 0.5) << i;
    EXPECT_EQ(a->residue->secondaryStructure, 1);
    EXPECT_EQ(a->residue->chain, b->residue->chain);
  }
  // tests/reference/builder/peptide_reference.py (RDKit 2022.09, MolFromSequence("AGS"), ETKDG
  // seed 7): (N - CA) . ((C - CA) x (CB - CA)) is positive at ALA and SER.
  EXPECT_GT(chirality(res[0]), 0);
  // GLY between them is left out: it has no side chain to take a sign from.
  EXPECT_GT(chirality(res[2]), 0);

  // Must come before addHydrogens, which turns free valences into hydrogens: the C end would then
  // carry a hydrogen where the acid's OH belongs.
  TerminateFragment(&w.m, 2, 2);  // CO2H, NH2
  EXPECT_EQ(w.host.undo.back(), "Undo Terminate Peptide");
  addHydrogens(w.m.mainStructure, 0);
  EXPECT_EQ(w.m.mainStructure->centerCount, 31);  // C8H15N3O5
  // Three carbonyl oxygens, the serine OH and the acid OH.
  EXPECT_EQ(w.count(8), 5);
  qv::molecule::MoleculeRecord ref{};
  ASSERT_EQ(initMolecule(&ref, 1), 0);
  qv::formats::CSmilesReader reader;
  std::string error;
  int at = 0;
  // The isomeric SMILES RDKit gives MolFromSequence("AGS") (same reference script).
  ASSERT_EQ(reader.GetFromSmiles(&ref, "C[C@H](N)C(=O)NCC(=O)N[C@@H](CO)C(=O)O", error, &at), 0) << error;
  EXPECT_EQ(canonical(&w.m), canonical(&ref));
  freeMoleculeData(&ref);
  if (const char* out = std::getenv("QV_BUILDER_WRITE_MOL")) {  // for the RDKit check by hand
    qv::formats::CStream s;
    qv::formats::CMDLsd writer;
    writer.WriteMolfile(s, &w.m, "AGS");
    s.CommitToFile(out);
  }
}

TEST(Peptides, ChargedEndsAndRefusedTokens) {
  World w;
  ASSERT_TRUE(w.sequence("GLY ALA.d"));
  auto res = w.residues();
  ASSERT_EQ(res.size(), 2u);
  // The same product that is positive for ALA in the test above, so the ".d" suffix has to reverse
  // it.
  EXPECT_LT(chirality(res[1]), 0);  // the D form mirrored
  const int before = w.m.mainStructure->centerCount;
  // Fetched while the end is still open; the pointer is used again after termination to show that
  // this very atom became a hydrogen.
  CenterRecord* nValence = GetNitrogenValence(res[0]);
  ASSERT_TRUE(nValence);
  TerminateFragment(&w.m, 1, 1);  // CO2-, NH3+
  // The nitrogen's valence turns into a hydrogen and the carbonyl's into the second oxygen,
  // neither changing the count; the third N-H hydrogen is the only new atom.
  EXPECT_EQ(w.m.mainStructure->centerCount, before + 1);  // one hydrogen more, at the nitrogen
  const CenterRecord* n = res[0]->atomN;
  EXPECT_EQ(GetCenterFormalChargeNumerator(n), 1);
  int fives = 0, minus = 0;
  for (int i = 0; i < res[1]->atomC->linkCount; ++i) {
    const LinkRecord* l = res[1]->atomC->links[i];
    const CenterRecord* o = otherEnd(l, res[1]->atomC);
    // Both C-O links carry type 5, but the charge of -1 sits on just one of the oxygens.
    if (o->atomicNumber == 8) fives += l->type == 5, minus += GetCenterFormalChargeNumerator(o) == -1;
  }
  EXPECT_EQ(fives, 2);
  EXPECT_EQ(minus, 1);
  // The valence and the new hydrogen sit at 109.47 degrees to each other, symmetric about the
  // bisector of the nitrogen's other two neighbours.
  std::vector<CenterRecord*> h, others;
  for (int i = 0; i < n->linkCount; ++i) {
    CenterRecord* o = otherEnd(n->links[i], n);
    // Separates the new hydrogen from the one the residue already had: the new one is last in the
    // link list. The older hydrogen and CA go to others, giving two and two.
    if (o == nValence || (o->atomicNumber == 1 && !(o->flags & kCenterOpenValence) && o->linkCount == 1 && i + 1 == n->linkCount))
      h.push_back(o);
    else
      others.push_back(o);
  }
  ASSERT_EQ(h.size(), 2u);
  ASSERT_EQ(others.size(), 2u);
  EXPECT_EQ(nValence->atomicNumber, 1);
  EXPECT_NEAR(angleDeg(h[0], n, h[1]), 109.47, 0.01);
  EXPECT_NEAR(angleDeg(h[0], n, others[0]) + angleDeg(h[0], n, others[1]),
              angleDeg(h[1], n, others[0]) + angleDeg(h[1], n, others[1]), 1e-4);  // lengths set in single precision
  // A second call finds no open ends but still records its step.
  TerminateFragment(&w.m, 1, 1);
  EXPECT_EQ(w.m.mainStructure->centerCount, before + 1);
  // One entry per TerminateFragment call; building the sequence added none.
  EXPECT_EQ(w.host.undo.size(), 2u);

  // Built while w is still alive, so the templates are loaded twice and, at the end of the test,
  // freed twice in a row, v's turn first. Loading and freeing must both bear the repeat.
  World v;
  const int atoms = v.m.mainStructure->centerCount;
  EXPECT_EQ(v.sequence("ala-alanine"), nullptr);
  // The first token is valid, yet no alanine may remain once the second is refused.
  EXPECT_EQ(v.m.mainStructure->centerCount, atoms);
  ASSERT_FALSE(v.host.alerts.empty());
  EXPECT_EQ(v.host.alerts.back(), "\"alanine\" isn't a valid peptide name.\nPlease change this to a valid peptide name.");
}

TEST(Peptides, ResiduesJoinAtCarbonylAndNitrogenValences) {
  World w;
  CenterRecord* c = AddPeptide(w.settings, nullptr, &w.m, nullptr, nullptr, 2, 1, &w.m.rotatableAtoms,
                               &w.m.rotatableLinks, &w.m.rotationBond, 0);
  ASSERT_TRUE(c);  // the C-terminal valence of alanine
  PeptideRecord* ala = w.residues()[0];
  // Taken before the first join, so adding glycine at the other end must leave this valence in
  // place.
  CenterRecord* nEnd = GetNitrogenValence(ala);
  ASSERT_TRUE(nEnd);
  // At the carbonyl: forwards; at the nitrogen: backwards.
  ASSERT_TRUE(AddPeptide(w.settings, nullptr, &w.m, c, nullptr, 1, 1, &w.m.rotatableAtoms,
                         &w.m.rotatableLinks, &w.m.rotationBond, 0));
  ASSERT_TRUE(AddPeptide(w.settings, nullptr, &w.m, nEnd, nullptr, 6, 1, &w.m.rotatableAtoms,
                         &w.m.rotatableLinks, &w.m.rotationBond, 0));
  const auto res = w.residues();
  ASSERT_EQ(res.size(), 3u);
  // Added as ALA, GLY, SER, but read along the chain: glycine joined behind alanine and serine in
  // front of it.
  EXPECT_STREQ(GetPepLabel(res[0]), "SER");
  EXPECT_STREQ(GetPepLabel(res[1]), "ALA");
  EXPECT_STREQ(GetPepLabel(res[2]), "GLY");
  // The backward join must give the same C-N length, here from the new residue's carbon to the
  // nitrogen already present.
  EXPECT_NEAR(GetCenterDistance(res[0]->atomC, res[1]->atomN), 1.32, 1e-6);
  EXPECT_EQ(w.m.rotationBond, nullptr);
  EXPECT_EQ(w.m.fragmentCount, 1);
  // No residue list keeps an atom the joins removed.
  for (int i = 0; i < w.m.residueCount; ++i)
    for (int k = 0; k < w.m.residues[i]->atomCount; ++k) {
      // Only the address is compared and the atom is never read, since a stale entry could point
      // at a removed record.
      const CenterRecord* a = w.m.residues[i]->atoms[k];
      bool present = false;
      for (int j = 0; j < w.m.mainStructure->centerCount && !present; ++j) present = w.m.mainStructure->centers[j] == a;
      EXPECT_TRUE(present);
    }
}

}  // namespace
