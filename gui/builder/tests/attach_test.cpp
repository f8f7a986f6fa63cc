// Adding units at free valences, points and empty space, and replacing atoms by Sybyl types.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "../../../model/molecule/src/geometry.h"
#include "qv/builder/units.h"
#include "qv/formats/mdl.h"
#include "qv/formats/smiles.h"
#include "qv/formats/stream.h"
#include "qv/formats/structure_text.h"
#include "qv/molecule/lists.h"
#include "qv/textbuf/stringbuf.h"

using namespace qv::builder;
using namespace qv::molecule;
using qv::formats::CSmilesReader;
using qv::formats::CSmilesWriter;

namespace {

class BeepCounter : public qv::molecule::StatusSink {
 public:
  int beeps = 0;
  void beep() override { ++beeps; }
};

struct Builder {
  MoleculeRecord m{};
  BeepCounter host;
  qv::molecule::ListServices services;
  qv::molecule::ViewerGLX* glx = nullptr;  // the main view, when this builder opened it
  qv::molecule::ListServices before;
  Builder() {
    // The newest builder hears the main view's bell; the one before it again once it goes.
    services.status = &host;
    if (qv::molecule::ViewerGLX* main = qv::molecule::GetMainGLX()) {
      before = main->pools->services;
      qv::molecule::answerCollectionWith(main->pools, &services);
    } else {
      glx = qv::molecule::openGLX(&services);
    }
    EXPECT_EQ(initMolecule(&m, 1), 0);
  }
  ~Builder() {
    freeMoleculeData(&m);
    if (glx) qv::molecule::closeGLX(glx);
    else qv::molecule::answerCollectionWith(qv::molecule::GetMainGLX()->pools, &before);
  }
  CenterRecord* sybyl(CenterRecord* at, int unit, const double* point = nullptr) {
    return addSybylAtom(&m, at, point, unit, 0, 0, &m.rotatableAtoms, &m.rotatableLinks, &m.rotationBond);
  }
  CenterRecord* group(CenterRecord* at, int unit) {
    return addSybylAtom(&m, at, nullptr, 0, unit, 0, &m.rotatableAtoms, &m.rotatableLinks, &m.rotationBond);
  }
  int replace(CenterRecord* atom, int unit) {
    return replaceSybylAtom(&m, atom, unit, &m.rotatableAtoms, &m.rotatableLinks, &m.rotationBond);
  }
  int atoms() const { return m.mainStructure->centerCount; }
  std::string text() {
    qv::textbuf::QVStringBuf* buf = nullptr;
    qv::formats::SaveStructure(&buf, m.mainStructure, 1);
    std::string out = buf ? std::string(qv::textbuf::GetQVStringBuffer(buf), qv::textbuf::GetQVStringLen(buf)) : std::string();
    qv::textbuf::DisposeQVString(&buf);
    return out;
  }
};

std::vector<CenterRecord*> openOn(const CenterRecord* a, int type = -1) {
  std::vector<CenterRecord*> out;
  for (int i = 0; i < a->linkCount; ++i) {
    CenterRecord* o = otherEnd(a->links[i], a);
    if ((o->flags & kCenterOpenValence) && (type < 0 || a->links[i]->type == type)) out.push_back(o);
  }
  return out;
}

double standard(const CenterRecord* a, const CenterRecord* b, int type) {
  double L = 0;
  findBondLength(a->atomicNumber, a->hybrid, b->atomicNumber, b->hybrid, type, &L);
  return L;
}

bool staggered(double d, double tol) {
  for (double t : {60.0, -60.0, 180.0, -180.0})
    if (std::fabs(d - t) < tol) return true;
  return false;
}

std::string canonical(MoleculeRecord* m) {
  CSmilesWriter w;
  return w.PutToSmiles(m);
}

TEST(AddUnits, EthanolFromThreeClicks) {
  Builder b;
  CenterRecord* c1 = b.sybyl(nullptr, 1);  // C.3 in empty space
  ASSERT_TRUE(c1);
  EXPECT_EQ(b.atoms(), 5);
  CenterRecord* c2 = b.sybyl(openOn(c1)[0], 1);  // C.3 on a free valence
  ASSERT_TRUE(c2);
  EXPECT_EQ(b.m.rotationBond, GetLink(c1, c2));
  EXPECT_EQ(b.atoms(), 8);
  EXPECT_NEAR(GetCenterDistance(c1, c2), standard(c1, c2, 1), 1e-9);
  for (CenterRecord* h1 : openOn(c1))
    for (CenterRecord* h2 : openOn(c2)) EXPECT_TRUE(staggered(dihedralDeg(h1, c1, c2, h2), 0.01)) << dihedralDeg(h1, c1, c2, h2);
  for (CenterRecord* h : openOn(c2)) EXPECT_NEAR(GetCenterDistance(h, c2), standard(c2, h, 1), 1e-6);
  CenterRecord* o = b.sybyl(openOn(c2)[1], 8);  // O.3 on the second carbon
  ASSERT_TRUE(o);
  EXPECT_EQ(o->atomicNumber, 8);
  EXPECT_EQ(b.atoms(), 9);
  EXPECT_NEAR(GetCenterDistance(c2, o), standard(c2, o, 1), 1e-9);
  ASSERT_EQ(openOn(o).size(), 1u);
  for (CenterRecord* h : openOn(c1)) EXPECT_TRUE(staggered(dihedralDeg(h, c1, c2, o), 0.01));
  EXPECT_TRUE(staggered(dihedralDeg(c1, c2, o, openOn(o)[0]), 0.01));
  for (CenterRecord* h : openOn(c2)) EXPECT_NEAR(angleDeg(h, c2, o), 109.47, 0.05);
  EXPECT_EQ(b.m.fragmentCount, 1);

  addHydrogens(b.m.mainStructure, 0);
  Builder ref;
  CSmilesReader reader;
  std::string error;
  int position = 0;
  ASSERT_EQ(reader.GetFromSmiles(&ref.m, "CCO", error, &position), 0) << error;
  EXPECT_EQ(canonical(&b.m), canonical(&ref.m));
  if (const char* out = std::getenv("QV_BUILDER_WRITE_MOL")) {  // for the RDKit check by hand
    qv::formats::CStream s;
    qv::formats::CMDLsd writer;
    writer.WriteMolfile(s, &b.m, "ethanol");
    s.CommitToFile(out);
  }
}

TEST(AddUnits, BondTypesOfTheFreeValenceChooseWhatFits) {
  Builder b;
  CenterRecord* c = b.sybyl(nullptr, 2);  // C.2: one double and one single further valence
  ASSERT_TRUE(c);
  CenterRecord* dbl = openOn(c, 2).at(0);
  const std::string before = b.text();
  const int beeps = b.host.beeps;
  EXPECT_EQ(b.sybyl(dbl, 1), nullptr);  // C.3 has no double valence
  EXPECT_EQ(b.group(dbl, 6), nullptr);  // carbonyl's first link is single
  EXPECT_EQ(b.host.beeps, beeps + 2);
  EXPECT_EQ(b.text(), before);
  EXPECT_EQ(b.m.rotationBond, nullptr);
  CenterRecord* o = b.sybyl(dbl, 9);  // O.2 takes it
  ASSERT_TRUE(o);
  EXPECT_EQ(GetLink(c, o)->type, 2);
  EXPECT_NEAR(GetCenterDistance(c, o), standard(c, o, 2), 1e-9);
  EXPECT_EQ(openOn(c).size(), 2u);
  // A group joins at a single valence.
  CenterRecord* am = b.group(openOn(c)[0], 3);
  ASSERT_TRUE(am);
  EXPECT_EQ(am->atomicNumber, 6);
  EXPECT_EQ(b.m.fragmentCount, 1);
  EXPECT_EQ(b.sybyl(nullptr, 0), nullptr);  // nothing chosen
}

TEST(AddUnits, EmptySpaceAndPointsPlaceTheWholeUnit) {
  Builder b;
  const double p[3] = {3.0, -2.0, 1.5};
  CenterRecord* n = b.sybyl(nullptr, 5, p);  // N.3 centred on the point
  ASSERT_TRUE(n);
  double c[3] = {0, 0, 0};
  for (int i = 0; i < b.atoms(); ++i)
    c[0] += b.m.mainStructure->centers[i]->x, c[1] += b.m.mainStructure->centers[i]->y, c[2] += b.m.mainStructure->centers[i]->z;
  // The stored valences then move to the standard N-H length, a few thousandths off the centroid.
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(c[k] / b.atoms(), p[k], 0.005);
  EXPECT_EQ(openOn(n).size(), 3u);
  EXPECT_EQ(b.m.rotationBond, nullptr);
  // A ring at a free valence: phenyl on the nitrogen.
  CenterRecord* ph = addSybylAtom(&b.m, openOn(n)[0], nullptr, 0, 0, 7, &b.m.rotatableAtoms, &b.m.rotatableLinks, &b.m.rotationBond);
  ASSERT_TRUE(ph);
  EXPECT_EQ(b.atoms(), 4 + 10);  // the picked valence becomes the ring's first carbon
  EXPECT_NEAR(GetCenterDistance(n, ph), standard(n, ph, 1), 1e-9);
  EXPECT_EQ(b.m.fragmentCount, 1);
  // A hybrid atom takes the element chosen; its valences stand at the standard length.
  CenterRecord* fe = addHybridAtom(&b.m, openOn(n)[0], nullptr, 12, 26, 0, 0, 0, 0, &b.m.rotatableAtoms, &b.m.rotatableLinks, &b.m.rotationBond);
  ASSERT_TRUE(fe);
  EXPECT_EQ(fe->atomicNumber, 26);
  EXPECT_EQ(openOn(fe).size(), 5u);
  for (CenterRecord* h : openOn(fe)) EXPECT_NEAR(GetCenterDistance(fe, h), standard(fe, h, 1), 1e-6);
}

TEST(ReplaceAtom, RetypeRebuildAndRefuse) {
  {
    Builder b;  // the middle carbon of propane: two fresh valences, 109.47 apart, across the C-C-C plane
    CenterRecord* c1 = b.sybyl(nullptr, 1);
    CenterRecord* c2 = b.sybyl(openOn(c1)[0], 1);
    CenterRecord* c3 = b.sybyl(openOn(c2)[0], 1);
    const int n = b.atoms();
    EXPECT_EQ(b.replace(c2, 1), 1);
    EXPECT_EQ(b.atoms(), n);
    const auto h = openOn(c2);
    ASSERT_EQ(h.size(), 2u);
    EXPECT_NEAR(angleDeg(h[0], c2, h[1]), 109.471, 0.01);
    EXPECT_NEAR(std::fabs(dihedralDeg(c1, c3, c2, h[0])), std::fabs(dihedralDeg(c1, c3, c2, h[1])), 1e-6);
    EXPECT_NEAR(angleDeg(h[0], c2, c1), angleDeg(h[0], c2, c3), 1e-6);
  }
  {
    Builder b;  // an isolated carbon rebuilt in place as N.3
    CenterRecord* c = b.sybyl(nullptr, 1);
    const double x = c->x, y = c->y, z = c->z;
    EXPECT_EQ(b.replace(c, 5), 1);
    EXPECT_EQ(c->atomicNumber, 7);
    EXPECT_EQ(openOn(c).size(), 3u);
    EXPECT_EQ(b.atoms(), 4);
    EXPECT_DOUBLE_EQ(c->x, x);
    EXPECT_DOUBLE_EQ(c->y, y);
    EXPECT_DOUBLE_EQ(c->z, z);
  }
  {
    Builder b;  // one neighbour: rebuilt as O.3 at the standard length
    CenterRecord* c1 = b.sybyl(nullptr, 1);
    CenterRecord* c2 = b.sybyl(openOn(c1)[0], 1);
    EXPECT_EQ(b.replace(c2, 8), 1);
    EXPECT_EQ(c2->atomicNumber, 8);
    EXPECT_EQ(openOn(c2).size(), 1u);
    EXPECT_NEAR(GetCenterDistance(c1, c2), standard(c1, c2, 1), 1e-9);
    EXPECT_EQ(b.atoms(), 6);
  }
  struct Refusal {
    const char* what;
    int first, second, unit;  // ethene-like C.2=C.2 or ethane C.3-C.3, replaced by unit
  };
  const Refusal refusals[] = {
      {"C.3 on a double-bonded carbon", 2, 9, 1}, {"N.1 on a single-bonded carbon", 1, 1, 7},
      {"O.2 on a single-bonded carbon", 1, 1, 9}, {"a unit without rules", 1, 1, 21},
  };
  for (const Refusal& r : refusals) {
    Builder b;
    CenterRecord* c1 = b.sybyl(nullptr, r.first);
    CenterRecord* c2 = b.sybyl(openOn(c1, r.first == 2 ? 2 : 1)[0], r.second);
    ASSERT_TRUE(c2) << r.what;
    const std::string before = b.text();
    const int beeps = b.host.beeps;
    EXPECT_EQ(b.replace(c2, r.unit), 0) << r.what;
    EXPECT_EQ(b.text(), before) << r.what;
    EXPECT_EQ(b.host.beeps, beeps + 1) << r.what;
  }
}

}  // namespace

namespace {

// The copy of a library molecule joins at the picked valence through its picked hydrogen.
TEST(AddUnits, LibraryFragmentsJoinThroughTheirPickedHydrogen) {
  Builder b;
  Builder lib;
  CSmilesReader reader;
  std::string error;
  int position = 0;
  ASSERT_EQ(reader.GetFromSmiles(&lib.m, "OC", error, &position), 0) << error;
  CenterRecord* hOnO = nullptr;
  for (int i = 0; i < lib.m.mainStructure->centerCount && !hOnO; ++i) {
    CenterRecord* a = lib.m.mainStructure->centers[i];
    if (a->atomicNumber == 1 && a->linkCount == 1 && otherEnd(a->links[0], a)->atomicNumber == 8) hOnO = a;
  }
  ASSERT_TRUE(hOnO);
  CenterRecord* c = b.sybyl(nullptr, 1);
  const int before = b.atoms();
  CenterRecord* o = addLibraryFragment(&b.m, openOn(c)[0], nullptr, &b.m.rotatableAtoms, &b.m.rotatableLinks,
                                  &b.m.rotationBond, &lib.m, hOnO);
  ASSERT_TRUE(o);
  EXPECT_EQ(o->atomicNumber, 8);
  EXPECT_EQ(b.atoms(), before + lib.m.mainStructure->centerCount - 2);  // the two joined hydrogens go
  EXPECT_NEAR(GetCenterDistance(c, o), standard(c, o, 1), 1e-6);
  EXPECT_EQ(b.m.fragmentCount, 1);
  addHydrogens(b.m.mainStructure, 0);
  Builder ref;
  ASSERT_EQ(reader.GetFromSmiles(&ref.m, "COC", error, &position), 0);
  EXPECT_EQ(canonical(&b.m), canonical(&ref.m));
  // A pick that is no hydrogen, or a valence of another bond type, is refused.
  Builder d;
  CenterRecord* c2 = d.sybyl(nullptr, 2);
  const std::string text = d.text();
  EXPECT_EQ(addLibraryFragment(&d.m, openOn(c2, 2)[0], nullptr, &d.m.rotatableAtoms, &d.m.rotatableLinks,
                               &d.m.rotationBond, &lib.m, hOnO), nullptr);
  EXPECT_EQ(addLibraryFragment(&d.m, openOn(c2, 1)[0], nullptr, &d.m.rotatableAtoms, &d.m.rotatableLinks,
                               &d.m.rotationBond, &lib.m, otherEnd(hOnO->links[0], hOnO)), nullptr);
  EXPECT_EQ(d.text(), text);
  EXPECT_EQ(d.host.beeps, 2);
}

}  // namespace
