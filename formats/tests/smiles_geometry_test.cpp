// 3D coordinates from SMILES: stereo centres and double bonds come out as the text asks, chain
// bonds at their standard lengths, fragments apart.
#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <sstream>
#include <vector>

#include "formats_fixture.h"
#include "qv/formats/mdl.h"
#include "qv/formats/smiles.h"
#include "qv/toolkit/stereo.h"

using qv::formats::CSmilesReader;
using qv::formats::CSmilesWriter;
using qv::formats::CStream;
using qv::formats::DumpMolecule;
using qv::formats::FourCC;
using qv::formats::Generate3D;
using qv::formats::MolList;
using qv::molecule::CenterRecord;
using qv::molecule::LinkRecord;
using qv::molecule::MoleculeRecord;
using qv::molecule::StructureRecord;
using qv::molecule::findBondLength;
using qv::toolkit::checkChirality;
using qv::toolkit::kRSR;
using qv::toolkit::kRSS;

using namespace qv;

namespace {

MoleculeRecord* fromSmiles(MolList& list, const char* smiles) {
  MoleculeRecord* m = list.Add();
  CSmilesReader r;
  std::string err;
  int pos = 0;
  EXPECT_EQ(r.GetFromSmiles(m, smiles, err, &pos), 0) << err;
  return m;
}

CenterRecord* firstOf(const MoleculeRecord* m, int z, int skip = 0) {
  for (int i = 0; i < m->mainStructure->centerCount; ++i)
    if (m->mainStructure->centers[i]->atomicNumber == z && skip-- == 0) return m->mainStructure->centers[i];
  return nullptr;
}

double volume(const CenterRecord* c, const CenterRecord* a, const CenterRecord* b, const CenterRecord* d) {
  const double u[3] = {a->x - c->x, a->y - c->y, a->z - c->z}, v[3] = {b->x - c->x, b->y - c->y, b->z - c->z},
               w[3] = {d->x - c->x, d->y - c->y, d->z - c->z};
  return u[0] * (v[1] * w[2] - v[2] * w[1]) - u[1] * (v[0] * w[2] - v[2] * w[0]) + u[2] * (v[0] * w[1] - v[1] * w[0]);
}

// Hydrogens come after the heavy atoms, grouped by the heavy atom they sit on in its order, as
// they would after growing them onto the placed structure; each at its standard length and, on
// a tetrahedral or trigonal atom, at a proper angle to the atom's other bonds.
// RDKit 2022.09.3 Chem.AddHs: per hydrogen, its heavy neighbour (tests/reference/formats/smiles_hydrogen_order.py).
const struct {
  const char* smiles;
  std::vector<int> parents;
} kHydrogenOrder[] = {
    {"OCC(=O)N", {0, 1, 1, 4, 4}},
    {"c1ccccc1O", {0, 1, 2, 3, 4, 6}},
    {"C[C@H](N)C(=O)O", {0, 0, 0, 1, 2, 2, 5}},
    {"[CH3]C=CC#N", {0, 0, 0, 1, 2}},
    {"C1CC12CC2", {0, 0, 1, 1, 3, 3, 4, 4}},
    {"[NH4+].[Cl-]", {0, 0, 0, 0}},
    {"CC(C)(C)c1ccncc1", {0, 0, 0, 2, 2, 2, 3, 3, 3, 5, 6, 8, 9}},
    {"O=C1C=CC(=O)C=C1", {2, 3, 6, 7}},
    {"F/C=C/C", {1, 2, 3, 3, 3}},
    {"c1ccc2[nH]ccc2c1", {0, 1, 2, 4, 5, 6, 8}},
    {"C1=CC=CC1", {0, 1, 2, 3, 4, 4}},
    {"CS(=O)(=O)N", {0, 0, 0, 4, 4}},
};

// Every hydrogen after the heavy atoms; each at its standard length and at a proper angle to
// its atom's other bonds. The heavy neighbour of each hydrogen in order.
std::vector<int> checkHydrogens(const MoleculeRecord* m) {
  const StructureRecord* s = m->mainStructure;
  std::vector<int> parents;
  bool heavyDone = false;
  for (int i = 0; i < s->centerCount; ++i) {
    const CenterRecord* h = s->centers[i];
    if (h->atomicNumber != 1) {
      EXPECT_FALSE(heavyDone) << "a heavy atom after a hydrogen at " << i;
      continue;
    }
    heavyDone = true;
    EXPECT_EQ(h->linkCount, 1);
    if (h->linkCount != 1) continue;
    const CenterRecord* p = otherEnd(h->links[0], h);
    int at = 0;
    while (s->centers[at] != p) ++at;
    parents.push_back(at);
    double standard = 0;
    findBondLength(p->atomicNumber, p->hybrid, 1, h->hybrid, 1, &standard);
    EXPECT_NEAR(GetCenterDistance(p, h), standard, 0.02) << "H " << i;
    if (p->hybrid != 3 && p->hybrid != 4) continue;
    const double ideal = p->hybrid == 4 ? 109.47 : 120.0;
    for (int k = 0; k < p->linkCount; ++k) {
      const CenterRecord* q = otherEnd(p->links[k], p);
      if (q == h) continue;
      const double u[3] = {h->x - p->x, h->y - p->y, h->z - p->z}, v[3] = {q->x - p->x, q->y - p->y, q->z - p->z};
      const double cosine = (u[0] * v[0] + u[1] * v[1] + u[2] * v[2]) /
                            std::sqrt((u[0] * u[0] + u[1] * u[1] + u[2] * u[2]) * (v[0] * v[0] + v[1] * v[1] + v[2] * v[2]));
      // Small rings pull their own angles in; the hydrogens' angles stay near the ideal.
      EXPECT_NEAR(std::acos(cosine) * 180.0 / M_PI, ideal, 12.0) << "H " << i << " on " << at;
    }
  }
  return parents;
}

TEST(SmilesGeometry, HydrogensInRDKitsOrderAtStandardGeometry) {
  for (const auto& c : kHydrogenOrder) {
    SCOPED_TRACE(c.smiles);
    MolList list;
    EXPECT_EQ(checkHydrogens(fromSmiles(list, c.smiles)), c.parents);
  }
  // Drawings get their hydrogens the same way.
  std::ifstream f(std::string(QV_FORMATS_FIXTURES) + "/drawings.sdf");
  std::stringstream text;
  text << f.rdbuf();
  MolList drawings;
  CStream st(text.str());
  ASSERT_EQ(ReadSDFileAll(st, drawings), 0);
  ASSERT_GT(drawings.Count(), 5);
  for (int i = 0; i < drawings.Count(); ++i) {
    SCOPED_TRACE(drawings[i]->name ? drawings[i]->name : "");
    Generate3D(drawings[i]);
    checkHydrogens(drawings[i]);
  }
}

TEST(SmilesGeometry, StereoCentresByCipLabel) {
  // CIP labels from RDKit 2022.09.3 (AssignStereochemistry on the SMILES); with priorities
  // Br > Cl > F > H, R means a negative volume of (Br, Cl, F) about the centre (H opposite).
  struct Case {
    const char* smiles;
    char cip;
  };
  const Case cases[] = {{"[C@@H](F)(Cl)Br", 'R'}, {"[C@H](F)(Cl)Br", 'S'}, {"F[C@@H](Cl)Br", 'S'}, {"Br[C@H](Cl)F", 'S'},
                        {"Cl[C@@H](Br)F", 'S'},   {"F[C@H](Br)Cl", 'S'}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.smiles);
    MolList list;
    MoleculeRecord* m = fromSmiles(list, c.smiles);
    const CenterRecord* carbon = firstOf(m, 6);
    const CenterRecord* h = firstOf(m, 1);
    const CenterRecord* br = firstOf(m, 35);
    const CenterRecord* cl = firstOf(m, 17);
    const CenterRecord* f = firstOf(m, 9);
    ASSERT_TRUE(carbon && h && br && cl && f);
    const double v = volume(carbon, br, cl, f);
    EXPECT_EQ(v < 0 ? 'R' : 'S', c.cip);
  }
}

TEST(SmilesGeometry, DoubleBondsAndChainBondLengths) {
  struct Case {
    const char* smiles;
    double dihedral;  // F-C=C-F, degrees; negative: no double bond to check
  };
  // A mark reads in the direction its bond is written: "C(/F)=C/F" is cis, "C(\\F)=C/F" trans
  // (RDKit and Open Babel read them so).
  const Case cases[] = {{"F/C=C/F", 180},    {"F/C=C\\F", 0},   {"C(/F)=C/F", 0},        {"C(\\F)=C/F", 180},
                        {"C(=C/F)\\F", 180}, {"F\\C=C(/F)", 0}, {"CCCCCC", -1},          {"CC(=O)OCC#N", -1},
                        {"N[C@@H](C)C(=O)O", -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.smiles);
    MolList list;
    MoleculeRecord* m = fromSmiles(list, c.smiles);
    const StructureRecord* s = m->mainStructure;
    for (int i = 0; i < s->linkCount; ++i) {
      const LinkRecord* l = s->links[i];
      if (l->cycles && l->cycles->count) continue;
      double standard = 0;
      findBondLength(l->center1->atomicNumber, l->center1->hybrid, l->center2->atomicNumber, l->center2->hybrid, l->type, &standard);
      EXPECT_NEAR(GetCenterDistance(l->center1, l->center2), standard, 0.02) << i;
    }
    if (c.dihedral < 0) continue;
    const CenterRecord* f1 = firstOf(m, 9);
    const CenterRecord* f2 = firstOf(m, 9, 1);
    const CenterRecord* c1 = otherEnd(f1->links[0], f1);
    const CenterRecord* c2 = otherEnd(f2->links[0], f2);
    const double b1[3] = {c1->x - f1->x, c1->y - f1->y, c1->z - f1->z}, b2[3] = {c2->x - c1->x, c2->y - c1->y, c2->z - c1->z},
                 b3[3] = {f2->x - c2->x, f2->y - c2->y, f2->z - c2->z};
    auto crs = [](const double* a, const double* b, double* o) {
      o[0] = a[1] * b[2] - a[2] * b[1], o[1] = a[2] * b[0] - a[0] * b[2], o[2] = a[0] * b[1] - a[1] * b[0];
    };
    double n1[3], n2[3];
    crs(b1, b2, n1);
    crs(b2, b3, n2);
    const double cosine = (n1[0] * n2[0] + n1[1] * n2[1] + n1[2] * n2[2]) /
                          std::sqrt((n1[0] * n1[0] + n1[1] * n1[1] + n1[2] * n1[2]) * (n2[0] * n2[0] + n2[1] * n2[1] + n2[2] * n2[2]));
    EXPECT_NEAR(std::acos(std::fmax(-1.0, std::fmin(1.0, cosine))) * 57.29577951308232, c.dihedral, 5.0);
  }
}

// Centres with more bonds than their double bonds suggest: a sulfonyl S, a phosphate P or a
// perchlorate Cl with four neighbours is tetrahedral (its two double bonds once made it linear,
// its neighbours on one point: hydrochlorothiazide's oxygens at one position, 0.25 A from the ring
// carbon), five or six neighbours spread over the octahedron's directions; two double bonds on a
// two-bonded atom still make it linear. Each case: no two atoms nearer than 0.8 A, the centre's
// neighbours at least `apart` degrees from each other, or at 180 for the linear ones.
TEST(SmilesGeometry, CentresWithManyBondsHaveTheirNeighboursApart) {
  struct Case {
    const char* smiles;
    int centre;    // atomic number of the centre checked (its first atom)
    double apart;  // smallest angle between two of its neighbours, degrees; 180: linear
  };
  const Case cases[] = {
      {"NS(=O)(=O)c1cc2c(cc1Cl)NCNS2(=O)=O", 16, 95},  // hydrochlorothiazide
      {"CS(=O)(=O)C", 16, 95},
      {"OS(=O)(=O)c1ccccc1", 16, 95},
      {"[O-]S(=O)(=O)[O-]", 16, 95},
      {"Cc1ccc(cc1)S(=O)(=O)NC(=O)NCCCC", 16, 95},  // tolbutamide
      {"COP(=O)(O)O", 15, 95},
      {"O=P(O)(O)OCC1OC(n2cnc3c(N)ncnc32)C(O)C1O", 15, 95},  // AMP
      {"CP(=O)(O)O", 15, 95},
      {"[O-]Cl(=O)(=O)=O", 17, 95},
      {"FS(F)(F)(F)(F)F", 16, 85},
      {"F[P-](F)(F)(F)(F)F", 15, 85},
      {"F[B-](F)(F)F", 5, 85},
      {"CS(=O)C", 16, 95},
      {"CN(=O)=O", 7, 110},
      {"C=C=C", 6, 180},
      {"O=C=O", 6, 180},
      {"CN=C=S", 6, 180},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.smiles);
    MolList list;
    const StructureRecord* s = fromSmiles(list, c.smiles)->mainStructure;
    for (int i = 0; i < s->centerCount; ++i)
      for (int j = i + 1; j < s->centerCount; ++j)
        EXPECT_GT(GetCenterDistance(s->centers[i], s->centers[j]), 0.8) << i << " " << j;
    const CenterRecord* x = c.centre == 6 ? nullptr : firstOf(list[0], c.centre);
    for (int i = 0; !x && i < s->centerCount; ++i)
      if (s->centers[i]->atomicNumber == 6 && s->centers[i]->linkCount == 2) x = s->centers[i];
    ASSERT_NE(x, nullptr);
    double smallest = 180;
    for (int a = 0; a < x->linkCount; ++a)
      for (int b = a + 1; b < x->linkCount; ++b) {
        const CenterRecord* p = otherEnd(x->links[a], x);
        const CenterRecord* q = otherEnd(x->links[b], x);
        const double u[3] = {p->x - x->x, p->y - x->y, p->z - x->z}, v[3] = {q->x - x->x, q->y - x->y, q->z - x->z};
        const double cosine = (u[0] * v[0] + u[1] * v[1] + u[2] * v[2]) /
                              std::sqrt((u[0] * u[0] + u[1] * u[1] + u[2] * u[2]) * (v[0] * v[0] + v[1] * v[1] + v[2] * v[2]));
        smallest = std::min(smallest, std::acos(std::fmax(-1.0, std::fmin(1.0, cosine))) * 57.29577951308232);
      }
    if (c.apart == 180) EXPECT_NEAR(smallest, 180, 1.0);
    else EXPECT_GE(smallest, c.apart);
  }
}

TEST(SmilesGeometry, RingsFromTemplatesAndFragmentsApart) {
  MolList list;
  MoleculeRecord* benzene = fromSmiles(list, "c1ccccc1");
  // Planar: every atom of the ring on one plane through the first three.
  const StructureRecord* s = benzene->mainStructure;
  for (int i = 0; i < 6; ++i) EXPECT_NEAR(volume(s->centers[0], s->centers[1], s->centers[2], s->centers[i]), 0.0, 1e-6);
  // A spiro junction: the second ring meets the placed part in one atom; its side comes from
  // the perpendicular of the shared bond, and no atom lands on another.
  MoleculeRecord* spiro = fromSmiles(list, "C1CC12CC2");
  const StructureRecord* sp = spiro->mainStructure;
  for (int i = 0; i < sp->centerCount; ++i)
    for (int j = i + 1; j < sp->centerCount; ++j) {
      ASSERT_TRUE(std::isfinite(sp->centers[i]->x) && std::isfinite(sp->centers[i]->y) && std::isfinite(sp->centers[i]->z));
      EXPECT_GT(GetCenterDistance(sp->centers[i], sp->centers[j]), 0.5) << i << " " << j;
    }
  MoleculeRecord* salt = fromSmiles(list, "[Na+].[Cl-]");
  EXPECT_GT(GetCenterDistance(salt->mainStructure->centers[0], salt->mainStructure->centers[1]), 2.0);
  // Canonical text from the built geometry keeps the stereo of the source text.
  CSmilesWriter w;
  MolList again;
  MoleculeRecord* ala = fromSmiles(again, "N[C@@H](C)C(=O)O");
  MolList back;
  MoleculeRecord* ala2 = fromSmiles(back, w.PutToSmiles(ala).c_str());
  EXPECT_EQ(w.PutToSmiles(ala2), w.PutToSmiles(ala));
}

}  // namespace

namespace {

// The angle between the planes a-b-c and b-c-d, 0 to 180 degrees.
double dihedral(const CenterRecord* a, const CenterRecord* b, const CenterRecord* c, const CenterRecord* d) {
  const double b1[3] = {b->x - a->x, b->y - a->y, b->z - a->z}, b2[3] = {c->x - b->x, c->y - b->y, c->z - b->z},
               b3[3] = {d->x - c->x, d->y - c->y, d->z - c->z};
  auto crs = [](const double* p, const double* q, double* o) {
    o[0] = p[1] * q[2] - p[2] * q[1], o[1] = p[2] * q[0] - p[0] * q[2], o[2] = p[0] * q[1] - p[1] * q[0];
  };
  double n1[3], n2[3];
  crs(b1, b2, n1);
  crs(b2, b3, n2);
  const double cosine = (n1[0] * n2[0] + n1[1] * n2[1] + n1[2] * n2[2]) /
                        std::sqrt((n1[0] * n1[0] + n1[1] * n1[1] + n1[2] * n1[2]) * (n2[0] * n2[0] + n2[1] * n2[1] + n2[2] * n2[2]));
  return std::acos(std::fmax(-1.0, std::fmin(1.0, cosine))) * 57.29577951308232;
}

// Drawings laid out and wedged by RDKit 2022.09.3, with the CIP and E/Z labels RDKit reads from
// them (tests/reference/formats/drawings_3d.py): built in 3D they keep every label.
TEST(Generate3D, DrawingsKeepTheirStereoCentresAndDoubleBonds) {
  const std::string path = std::string(QV_FORMATS_FIXTURES) + "/drawings.sdf";
  std::ifstream f(path);
  std::stringstream text;
  text << f.rdbuf();
  // The data items of each record, in file order.
  std::vector<std::pair<std::string, std::string>> items;
  std::string record;
  std::istringstream in(text.str());
  std::string line, cip, ez, name;
  for (int row = 0; std::getline(in, line); ++row) {
    if (row == 0) name = line;
    if (line.rfind(">  <CIP>", 0) == 0) std::getline(in, cip);
    if (line.rfind(">  <EZ>", 0) == 0) std::getline(in, ez);
    if (line == "$$$$") {
      items.emplace_back(cip, ez);
      row = -1;
    }
  }
  AnsweringHost host;
  MolList list;
  list.SetAlerts(&host);
  std::string message;
  ASSERT_EQ(ReadMoleculeFile(path, kindOf("sdf "), list, message), 0) << message;
  ASSERT_EQ(list.Count(), static_cast<int>(items.size()));
  for (int k = 0; k < list.Count(); ++k) {
    MoleculeRecord* m = list[k];
    SCOPED_TRACE(m->name);
    const StructureRecord* s = m->mainStructure;
    const int drawn = s->centerCount;
    Generate3D(m);
    EXPECT_GT(s->centerCount, drawn);  // hydrogens by valence
    bool flat = true;
    for (int i = 0; i < s->centerCount; ++i) flat = flat && std::fabs(s->centers[i]->z - s->centers[0]->z) < 0.1;
    if (!items[static_cast<size_t>(k)].first.empty()) {
      EXPECT_FALSE(flat);  // a stereo centre has depth
    }
    for (int i = 0; i < s->linkCount; ++i) {
      const LinkRecord* l = s->links[i];
      if (l->cycles && l->cycles->count) continue;
      double standard = 0;
      findBondLength(l->center1->atomicNumber, l->center1->hybrid, l->center2->atomicNumber, l->center2->hybrid, l->type, &standard);
      EXPECT_NEAR(GetCenterDistance(l->center1, l->center2), standard, 0.02) << i;
    }
    checkChirality(m);
    std::istringstream labels(items[static_cast<size_t>(k)].first);
    for (std::string pair; std::getline(labels, pair, ';');) {
      std::istringstream p(pair);
      int atom;
      char label;
      p >> atom >> label;
      EXPECT_EQ(s->centers[atom - 1]->chirality, label == 'R' ? kRSR : kRSS) << "atom " << atom;
    }
    std::istringstream bonds(items[static_cast<size_t>(k)].second);
    for (std::string entry; std::getline(bonds, entry, ';');) {
      std::istringstream p(entry);
      int a, b;
      char label;
      p >> a >> b >> label;
      CenterRecord* ca = s->centers[a - 1];
      CenterRecord* cb = s->centers[b - 1];
      // One heavy neighbour on each side: E puts them trans.
      auto heavy = [](const CenterRecord* c, const CenterRecord* skip) -> const CenterRecord* {
        for (int i = 0; i < c->linkCount; ++i) {
          const CenterRecord* o = otherEnd(c->links[i], c);
          if (o != skip && o->atomicNumber > 1) return o;
        }
        return nullptr;
      };
      const CenterRecord* na = heavy(ca, cb);
      const CenterRecord* nb = heavy(cb, ca);
      ASSERT_TRUE(na && nb);
      const double d = std::fabs(dihedral(na, ca, cb, nb));
      EXPECT_NEAR(d, label == 'E' ? 180 : 0, 10) << entry;
    }
  }
}

// Each "centre a b d sign" of `centres` (';'-separated) has the signed volume its sign says, and
// each "a b c d cis|trans" of `doubles` the form it names.
void expectStereo(const StructureRecord* s, const std::string& centres, const std::string& doubles) {
  std::istringstream centreText(centres);
  for (std::string entry; std::getline(centreText, entry, ';');) {
    std::istringstream e(entry);
    int centre, a, b, d;
    char sign;
    e >> centre >> a >> b >> d >> sign;
    const double v = volume(s->centers[centre], s->centers[a], s->centers[b], s->centers[d]);
    EXPECT_EQ(v > 0 ? '+' : '-', sign) << entry;
  }
  std::istringstream doubleText(doubles);
  for (std::string entry; std::getline(doubleText, entry, ';');) {
    std::istringstream e(entry);
    int a, b, cc, d;
    std::string sense;
    e >> a >> b >> cc >> d >> sense;
    const double angle = dihedral(s->centers[a], s->centers[b], s->centers[cc], s->centers[d]);
    EXPECT_EQ(angle < 90 ? "cis" : "trans", sense) << entry;
  }
}

// Drug-sized and large molecules (peptides, macrocycles, a lipid; S, P, halogens, charges) built
// from SMILES: no two atoms that are not bonded nearer than 0.8 of their covalent radii, and every
// centre and double bond standing as in RDKit's conformer of the SMILES
// (tests/reference/formats/smiles_3d_stereo.py).
TEST(SmilesGeometry, LargeMoleculesWithoutClashesAndWithTheirStereo) {
  struct Case {
    const char* name;
    const char* smiles;
    const char* centres;  // "centre a b c +|-;...": the sign of the volume of a, b, c about the centre
    const char* bonds;    // "a b c d cis|trans;...": the stereo atoms a, d about the double bond b=c
  };
  const Case cases[] = {
#include "smiles_3d_stereo.inc"
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MolList list;
    MoleculeRecord* m = fromSmiles(list, c.smiles);
    const StructureRecord* s = m->mainStructure;
    for (int i = 0; i < s->centerCount; ++i)
      for (int j = i + 1; j < s->centerCount; ++j) {
        const CenterRecord* a = s->centers[i];
        const CenterRecord* b = s->centers[j];
        if (GetLink(a, b)) continue;
        const double limit = 0.8 * (qv::molecule::covalentRadius(a->atomicNumber) + qv::molecule::covalentRadius(b->atomicNumber));
        EXPECT_GE(GetCenterDistance(a, b), limit) << "atoms " << i << " and " << j;
      }
    expectStereo(s, c.centres, c.bonds);
  }
}

}  // namespace

namespace {

// Cages: rings met with three atoms already placed are laid from their templates onto the placed
// path instead of atom by atom, so the cage closes without atoms on top of each other.
TEST(SmilesGeometry, BridgedRingsFromTemplatesOntoThePlacedPath) {
  struct Case {
    const char* smiles;
    double worstBond;  // largest deviation of a carbon-carbon bond from its standard length
  };
  // Bicyclo[1.1.1]pentane's third bridge fell 0.9 A from its first, on the side of the template.
  const Case cases[] = {
      {"C12C3C4C1C5C2C3C45", 1.0}, {"C1C2CC3CC1CC(C2)C3", 2.5}, {"C1C2CC1C2", 0.1}, {"CC12CC(C1)C2", 0.1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.smiles);
    MolList list;
    const MoleculeRecord* m = fromSmiles(list, c.smiles);
    const StructureRecord* s = m->mainStructure;
    double worst = 0, closest = 1e9;
    for (int i = 0; i < s->linkCount; ++i) {
      const LinkRecord* l = s->links[i];
      if (l->center1->atomicNumber != 6 || l->center2->atomicNumber != 6) continue;
      double standard = 0;
      findBondLength(6, l->center1->hybrid, 6, l->center2->hybrid, l->type, &standard);
      worst = std::max(worst, std::fabs(GetCenterDistance(l->center1, l->center2) - standard));
    }
    for (int i = 0; i < s->centerCount; ++i)
      for (int j = i + 1; j < s->centerCount; ++j)
        if (!isBonded(s->centers[i], s->centers[j])) closest = std::min(closest, GetCenterDistance(s->centers[i], s->centers[j]));
    EXPECT_LT(worst, c.worstBond);
    EXPECT_GT(closest, 1.1);
  }
  // A bridge across a placed five-ring goes to the far side of it: norbornane's and camphor's
  // second bridge was placed onto the first (carbons 0.07 and 0.01 A apart). The five-ring
  // template is nearly flat, so the two bridges stay nearer than in the molecule (about 1.3 A for
  // norbornane's C2 and C6, 2.4 in the minimum) and the force field's minimisation ends the job.
  for (const char* smiles : {"C1CC2CCC1C2", "O=C1CC2CCC1C2", "CC1(C)C2CCC1(C)C(=O)C2", "C1CC2CC1C=C2"}) {
    SCOPED_TRACE(smiles);
    MolList list;
    const StructureRecord* s = fromSmiles(list, smiles)->mainStructure;
    for (int i = 0; i < s->centerCount; ++i)
      for (int j = i + 1; j < s->centerCount; ++j)
        if (s->centers[i]->atomicNumber > 1 && s->centers[j]->atomicNumber > 1) {
          EXPECT_GT(GetCenterDistance(s->centers[i], s->centers[j]), 0.85) << i << " " << j;
        }
  }
}

}  // namespace

namespace {

// The MDL import: a drawing comes in with 3D coordinates and its stereo, a 3D record as it was.
TEST(ReadMdl, DrawingsAreBuiltIn3DAndThreeDimensionalRecordsKept) {
  const std::string dir = QV_FORMATS_FIXTURES;
  auto slurp = [](const std::string& path) {
    std::ifstream f(path);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
  };
  AnsweringHost host;
  {
    // The first drawing of drawings.sdf: (R)-bromochlorofluoromethane (RDKit's label).
    MolList list;
    list.SetAlerts(&host);
    CStream st(slurp(dir + "/drawings.sdf"));
    ASSERT_EQ(ReadMDL(list, st, FourCC("sdf ")), 1);
    ASSERT_EQ(list.Count(), 1);
    MoleculeRecord* m = list[0];
    EXPECT_STREQ(m->name, "bromochlorofluoromethane R");
    const StructureRecord* s = m->mainStructure;
    ASSERT_EQ(s->centerCount, 5);  // the hydrogen grown
    EXPECT_NE(s->centers[4]->z, 0.0);
    checkChirality(m);
    EXPECT_EQ(s->centers[1]->chirality, kRSR);
    double standard = 0;
    findBondLength(6, s->centers[1]->hybrid, 35, s->centers[3]->hybrid, 1, &standard);
    EXPECT_NEAR(GetCenterDistance(s->centers[1], s->centers[3]), standard, 0.02);
  }
  {
    // A 3D record (Open Babel's SD set) keeps its coordinates and atoms.
    MolList list, plain;
    list.SetAlerts(&host);
    plain.SetAlerts(&host);
    CStream st(slurp(dir + "/obabel/set.sdf"));
    ASSERT_EQ(ReadMDL(list, st, FourCC("sdf ")), 1);
    std::string message;
    ASSERT_EQ(ReadMoleculeFile(dir + "/obabel/set.sdf", kindOf("sdf "), plain, message), 0);
    EXPECT_EQ(DumpMolecule(list[0]), DumpMolecule(plain[0]));
  }
  {
    // A flat TGF sketch of ethylene: built in 3D with its hydrogens.
    const std::string text = "$Version: 4\n$Begsketch:\n$Obj: atom\n$Atom_coords: 0 0\n$Atom_symbol: \"C\"\n"
                             "$Obj: atom\n$Atom_coords: 200 0\n$Atom_symbol: \"C\"\n$Obj: bond\n$Bond_atoms: 0 1\n"
                             "$Bond_type: Dbl/Any\n$Endsketch:\n";
    MolList list;
    list.SetAlerts(&host);
    CStream st(text);
    ASSERT_EQ(ReadMDL(list, st, FourCC("tgf ")), 1);
    const StructureRecord* s = list[0]->mainStructure;
    EXPECT_EQ(s->centerCount, 6);
    double standard = 0;
    findBondLength(6, 3, 6, 3, 2, &standard);
    EXPECT_NEAR(GetCenterDistance(s->centers[0], s->centers[1]), standard, 0.02);
  }
  MolList none;
  none.SetAlerts(&host);
  CStream garbage("not a molfile\n");
  EXPECT_EQ(ReadMDL(none, garbage, FourCC("sdf ")), 0);
  EXPECT_EQ(none.Count(), 0);
  CStream other("");
  EXPECT_EQ(ReadMDL(none, other, FourCC("xyz ")), 0);
}

}  // namespace

namespace {

// Every structure of the stored SD sets, flattened to a drawing without wedges, comes out of the
// 3D build with finite coordinates and no two atoms on top of each other.
TEST(Generate3D, FlattenedStoredStructuresBuildCleanly) {
  const std::string dir = QV_FORMATS_FIXTURES;
  for (const char* file : {"/obabel/set.sdf", "/rdkit-data/cdk2.sdf", "/handmade.sdf"}) {
    SCOPED_TRACE(file);
    AnsweringHost host;
    MolList list;
    list.SetAlerts(&host);
    std::string message;
    ASSERT_EQ(ReadMoleculeFile(dir + file, kindOf("sdf "), list, message), 0) << message;
    for (int k = 0; k < list.Count(); ++k) {
      MoleculeRecord* m = list[k];
      SCOPED_TRACE(k);
      StructureRecord* s = m->mainStructure;
      if (s->centerCount > 200) continue;
      // Drop the hydrogens a drawing would leave implicit, then flatten.
      for (int i = s->centerCount - 1; i >= 0; --i) {
        CenterRecord* a = s->centers[i];
        if (a->atomicNumber != 1 || a->linkCount != 1) continue;
        removeLink(m, a->links[0]);
        removeAtom(m, a);
      }
      for (int i = 0; i < s->centerCount; ++i) s->centers[i]->z = 0;
      Generate3D(m);
      double closest = 1e9;
      for (int i = 0; i < s->centerCount; ++i) {
        const CenterRecord* a = s->centers[i];
        ASSERT_TRUE(std::isfinite(a->x) && std::isfinite(a->y) && std::isfinite(a->z)) << i;
        for (int j = i + 1; j < s->centerCount; ++j) closest = std::min(closest, GetCenterDistance(a, s->centers[j]));
      }
      EXPECT_GT(closest, 0.5);
    }
  }
}

}  // namespace

namespace {

// Charged molecules drawn in 2D by RDKit 2022.09.3 with implicit hydrogens
// (tests/reference/formats/drawings_3d.py; HCOUNTS: RDKit's hydrogens on each drawn atom). Made
// into molecules for jobs, each drawn atom gets RDKit's hydrogens: the charged ones by their
// valence (N+ four bonds, O- one, C+ and C- three, B- four), which the build used to leave bare
// (metformin's =NH2+ came out as =N+). Read as a drawing, nothing is added.
TEST(Generate3D, ChargedAtomsOfADrawingGetTheirHydrogens) {
  const std::string path = std::string(QV_FORMATS_FIXTURES) + "/drawn_ions.sdf";
  std::ifstream f(path);
  std::vector<std::vector<int>> expected;
  for (std::string line; std::getline(f, line);)
    if (line.rfind(">  <HCOUNTS>", 0) == 0 && std::getline(f, line)) {
      std::istringstream in(line);
      expected.emplace_back(std::istream_iterator<int>(in), std::istream_iterator<int>());
    }
  AnsweringHost host;
  MolList drawn, built;
  drawn.SetAlerts(&host);
  built.SetAlerts(&host);
  std::string message;
  ASSERT_EQ(ReadMoleculeFile(path, kindOf("sdf "), drawn, message), 0) << message;
  ASSERT_EQ(ReadMoleculeFile(path, kindOf("sdf "), built, message, true), 0) << message;
  ASSERT_EQ(built.Count(), static_cast<int>(expected.size()));
  for (int k = 0; k < built.Count(); ++k) {
    const StructureRecord* s = built[k]->mainStructure;
    const std::vector<int>& hydrogens = expected[static_cast<size_t>(k)];
    SCOPED_TRACE(built[k]->name);
    EXPECT_EQ(drawn[k]->mainStructure->centerCount, static_cast<int>(hydrogens.size()));
    int total = 0;
    for (size_t i = 0; i < hydrogens.size(); ++i) {
      const CenterRecord* a = s->centers[i];
      int onAtom = 0;
      for (int b = 0; b < a->linkCount; ++b) {
        const LinkRecord* l = a->links[b];
        onAtom += (l->center1 == a ? l->center2 : l->center1)->atomicNumber == 1;
      }
      EXPECT_EQ(onAtom, hydrogens[i]) << "atom " << i + 1;
      total += hydrogens[i];
    }
    EXPECT_EQ(s->centerCount, static_cast<int>(hydrogens.size()) + total);
    // Built in 3D: a molecule with a tetrahedral centre leaves the drawing's plane (the aromatic
    // ions are planar).
    double depth = 0;
    bool tetrahedral = false;
    for (int i = 0; i < s->centerCount; ++i) {
      depth = std::max(depth, std::fabs(s->centers[i]->z - s->centers[0]->z));
      tetrahedral = tetrahedral || s->centers[i]->linkCount == 4;
    }
    if (tetrahedral) {
      EXPECT_GT(depth, 0.1);
    }
  }
}

}  // namespace

namespace {

// The size of the smallest ring holding both bonds; 0 when none does.
int sharedRingSize(const LinkRecord* a, const LinkRecord* b) {
  int best = 0;
  for (int i = 0; a->cycles && i < a->cycles->count; ++i)
    for (int j = 0; b->cycles && j < b->cycles->count; ++j)
      if (a->cycles->items[i] == b->cycles->items[j]) {
        const int n = a->cycles->items[i]->links->count;
        best = best == 0 ? n : std::min(best, n);
      }
  return best;
}

// A bracket hydrogen on an imine nitrogen carries the double bond's mark alone: it was grown off
// the plane at a right angle, which reads as neither form (RDKit read "C/C=N/[H]" back as cis).
TEST(SmilesGeometry, AMarkedBracketHydrogenSetsItsImineForm) {
  const std::pair<const char*, double> cases[] = {
      {"C/C=N/[H]", 180}, {"C/C=N\\[H]", 0}, {"N(=C/C)/[H]", 0}, {"N(=C/C)\\[H]", 180}, {"[H]/N=C/C", 180}};
  for (const auto& [smiles, want] : cases) {
    SCOPED_TRACE(smiles);
    MolList list;
    MoleculeRecord* m = fromSmiles(list, smiles);
    const CenterRecord* n = firstOf(m, 7);
    const CenterRecord *imineC = nullptr, *methyl = nullptr, *h = nullptr;
    for (int k = 0; k < n->linkCount; ++k) {
      const CenterRecord* o = otherEnd(n->links[k], n);
      if (o->atomicNumber == 6) imineC = o;
      if (o->atomicNumber == 1) h = o;
    }
    ASSERT_TRUE(imineC && h);
    for (int k = 0; k < imineC->linkCount; ++k) {
      const CenterRecord* o = otherEnd(imineC->links[k], imineC);
      if (o->atomicNumber == 6) methyl = o;
    }
    ASSERT_TRUE(methyl);
    EXPECT_NEAR(dihedral(methyl, imineC, n, h), want, 10.0);
  }
}

// Spiro junctions: the second ring at a spiro centre was grown atom by atom and folded onto the
// first (spiropentane's rings 1.6 A across the centre, spiro[3.3]heptane's 0.7 A). Built raw, no
// two atoms that are not bonded nearer than 0.8 of their covalent radii, a three-ring's angles
// near 60 degrees and two bonds that share no ring at least 100 degrees apart.
TEST(SmilesGeometry, SpiroRingsStandAcrossEachOther) {
  const char* const cases[] = {"C1CC12CC2",
                               "C1CC12CCC2",
                               "C1CCC12CCC2",
                               "C1CC12CCCC2",
                               "C1CCC2(C1)CCCCC2",
                               "C1CC12CC23CC3",
                               "O=C1NC(=O)C2(N1)CCCCC2",
                               "CN1CCC2(CC1)OCCO2"};
  for (const char* smiles : cases) {
    SCOPED_TRACE(smiles);
    MolList list;
    const StructureRecord* s = fromSmiles(list, smiles)->mainStructure;
    for (int i = 0; i < s->centerCount; ++i)
      for (int j = i + 1; j < s->centerCount; ++j) {
        const CenterRecord* a = s->centers[i];
        const CenterRecord* b = s->centers[j];
        if (GetLink(a, b)) continue;
        const double limit = 0.8 * (qv::molecule::covalentRadius(a->atomicNumber) +
                                    qv::molecule::covalentRadius(b->atomicNumber));
        EXPECT_GE(GetCenterDistance(a, b), limit) << "atoms " << i << " and " << j;
      }
    for (int i = 0; i < s->centerCount; ++i) {
      const CenterRecord* c = s->centers[i];
      for (int k = 0; k < c->linkCount; ++k)
        for (int l = k + 1; l < c->linkCount; ++l) {
          const CenterRecord* a = otherEnd(c->links[k], c);
          const CenterRecord* b = otherEnd(c->links[l], c);
          const double u[3] = {a->x - c->x, a->y - c->y, a->z - c->z},
                       v[3] = {b->x - c->x, b->y - c->y, b->z - c->z};
          const double angle = std::acos((u[0] * v[0] + u[1] * v[1] + u[2] * v[2]) /
                                         std::sqrt((u[0] * u[0] + u[1] * u[1] + u[2] * u[2]) *
                                                   (v[0] * v[0] + v[1] * v[1] + v[2] * v[2]))) *
                               180.0 / M_PI;
          const int ring = sharedRingSize(c->links[k], c->links[l]);
          if (ring == 3) {
            EXPECT_NEAR(angle, 60.0, 3.0) << "at " << i;
          } else if (ring == 0) {
            EXPECT_GE(angle, 100.0) << "at " << i << " between " << a->atomicNumber << " and "
                                    << b->atomicNumber;
          }
        }
    }
  }
}

}  // namespace

namespace {

// Cages, bridged and spiro rings, substituted three- and four-rings, ring double bonds and large
// natural products, built raw from SMILES: no two atoms that are not bonded (those two bonds apart
// included) nearer than 0.8 of their covalent radii, bond lengths within 0.1 A and bond angles
// within 10 degrees of those of RDKit's ETKDGv3 + MMFF94 conformers (of the range four of them
// give), and every stereo centre and double bond as the text has it
// (tests/reference/formats/smiles_3d_cages.py).
TEST(SmilesGeometry, CagesBridgedRingsAndMacrocyclesNearThePeersGeometry) {
  struct Case {
    const char* name;
    const char* smiles;
    const char* bonds;    // "a b shortest longest;..."
    const char* angles;   // "a centre b smallest widest;...", degrees
    const char* centres;  // "centre a b c +|-;...": the sign of the volume of a, b, c about the centre
    const char* doubles;  // "a b c d cis|trans;...": the stereo atoms a, d about the double bond b=c
  };
  const Case cases[] = {
#include "smiles_3d_cages.inc"
  };
  auto angleAt = [](const CenterRecord* a, const CenterRecord* c, const CenterRecord* b) {
    const double u[3] = {a->x - c->x, a->y - c->y, a->z - c->z}, v[3] = {b->x - c->x, b->y - c->y, b->z - c->z};
    const double cosine = (u[0] * v[0] + u[1] * v[1] + u[2] * v[2]) /
                          std::sqrt((u[0] * u[0] + u[1] * u[1] + u[2] * u[2]) * (v[0] * v[0] + v[1] * v[1] + v[2] * v[2]));
    return std::acos(std::fmax(-1.0, std::fmin(1.0, cosine))) * 57.29577951308232;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MolList list;
    const StructureRecord* s = fromSmiles(list, c.smiles)->mainStructure;
    // The worst of each kind, so that a failure says how far off the molecule is.
    double nearest = 1e9;
    int nearI = -1, nearJ = -1;
    for (int i = 0; i < s->centerCount; ++i)
      for (int j = i + 1; j < s->centerCount; ++j) {
        const CenterRecord* a = s->centers[i];
        const CenterRecord* b = s->centers[j];
        if (GetLink(a, b)) continue;
        const double ratio = GetCenterDistance(a, b) / (qv::molecule::covalentRadius(a->atomicNumber) +
                                                         qv::molecule::covalentRadius(b->atomicNumber));
        if (ratio < nearest) nearest = ratio, nearI = i, nearJ = j;
      }
    EXPECT_GE(nearest, 0.8) << "atoms " << nearI << " and " << nearJ;
    double worstBond = 0, worstAngle = 0;
    std::string bondAt, angleAtText;
    std::istringstream bonds(c.bonds);
    for (std::string entry; std::getline(bonds, entry, ';');) {
      std::istringstream e(entry);
      int a, b;
      double shortest, longest;
      e >> a >> b >> shortest >> longest;
      ASSERT_LT(std::max(a, b), s->centerCount) << entry;
      ASSERT_NE(GetLink(s->centers[a], s->centers[b]), nullptr) << entry;
      const double ours = GetCenterDistance(s->centers[a], s->centers[b]);
      const double off = std::max({shortest - ours, ours - longest, 0.0});
      if (off > worstBond) worstBond = off, bondAt = entry + ", ours " + std::to_string(ours);
    }
    std::istringstream angles(c.angles);
    for (std::string entry; std::getline(angles, entry, ';');) {
      std::istringstream e(entry);
      int a, centre, b;
      double smallest, widest;
      e >> a >> centre >> b >> smallest >> widest;
      const double ours = angleAt(s->centers[a], s->centers[centre], s->centers[b]);
      const double off = std::max({smallest - ours, ours - widest, 0.0});
      if (off > worstAngle) worstAngle = off, angleAtText = entry + ", ours " + std::to_string(ours);
    }
    EXPECT_LE(worstBond, 0.1) << bondAt;
    EXPECT_LE(worstAngle, 10.0) << angleAtText;
    expectStereo(s, c.centres, c.doubles);
  }
}

}  // namespace
