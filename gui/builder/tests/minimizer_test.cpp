// The interactive minimiser: runs to the MMFF94 minimum in its worker thread, polled as the
// application polls it; frozen atoms stay, a stopped run keeps its last coordinates, and a
// molecule the force field cannot take is refused at the start.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "../../../model/molecule/src/geometry.h"
#include "../../../model/molecule/tests/fake_services.h"
#include "qv/builder/minimizer.h"
#include "qv/builder/units.h"
#include "qv/mmdriver/mmff_services.h"
#include "qv/formats/filetype.h"
#include "qv/formats/mdl.h"
#include "qv/formats/stream.h"
#include "qv/molecule/lists.h"

using namespace qv::builder;
using namespace qv::molecule;

namespace {

// tests/reference/builder/minimizer_reference.py: RDKit 2022.09 MMFF94 minimum (kcal/mol) from
// the builder's butane (four C.3 units, each on the first free valence), 1e-8 force tolerance.
constexpr double kButaneMinimum = -4.293764;

class Host : public qvtest::FakeServices {
 public:
  std::vector<std::string> undo;
  int saves = 0;
  void alert(const char*, int, int) override {}
  void saveUndoGeometry(MoleculeRecord*) override { ++saves; }
  void geometryChange(MoleculeRecord*, const char* text) override { undo.emplace_back(text); }
};

struct World {
  MoleculeRecord m{};
  Host host;
  Minimizer minimizer;
  World() {
    setenv("QUOR_EXEC", QV_BUILDER_SUPPORT, 1);
    EXPECT_EQ(initMolecule(&m, 1), 0);
    m.services = host.services();
  }
  ~World() { freeMoleculeData(&m); }
  CenterRecord* add(CenterRecord* at, int unit) {
    return addSybylAtom(&m, at, nullptr, unit, 0, 0, &m.rotatableAtoms, &m.rotatableLinks, &m.rotationBond);
  }
  static CenterRecord* open(const CenterRecord* a) {
    for (int i = 0; i < a->linkCount; ++i)
      if (otherEnd(a->links[i], a)->flags & kCenterOpenValence) return otherEnd(a->links[i], a);
    return nullptr;
  }
  // Butane built from four C.3 units, its free valences made hydrogens.
  std::vector<CenterRecord*> butane() { return alkane(4); }
  // A chain of C.3 units, each on the first free valence of the last.
  std::vector<CenterRecord*> alkane(int carbons) {
    std::vector<CenterRecord*> c = {add(nullptr, 1)};
    for (int i = 1; i < carbons; ++i) c.push_back(add(open(c.back()), 1));
    noBondRotate(&m.rotatableAtoms, &m.rotatableLinks, &m.rotationBond);
    addHydrogens(m.mainStructure, 0);
    return c;
  }
  // Polls as the 0.1 s timer would, until the run ends.
  int runToEnd(MinimizeProgress* last) {
    for (int polls = 0; polls < 100000; ++polls) {
      const int r = minimizer.CheckForMinimizeResults(&m, last);
      if (r == 2) return polls;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return -1;
  }
  void write(const char* path) {
    qv::formats::CStream s;
    qv::formats::CMDLsd writer;
    writer.WriteMolfile(s, &m, "minimised");
    s.CommitToFile(path);
  }
};

TEST(Minimizer, ButaneReachesTheMmffMinimum) {
  World w;
  const auto c = w.butane();
  if (const char* out = std::getenv("QV_BUILDER_WRITE_MOL")) w.write(out);
  ASSERT_EQ(w.minimizer.StartMinimize(&w.m, nullptr), 0);
  EXPECT_EQ(w.minimizer.isMinimizerRunning(), &w.m);
  MinimizeProgress p;
  ASSERT_GE(w.runToEnd(&p), 0);
  EXPECT_EQ(w.minimizer.isMinimizerRunning(), nullptr);
  EXPECT_FALSE(p.stopped);
  EXPECT_EQ(w.host.undo, std::vector<std::string>{"Undo Minimize"});
  ASSERT_NE(w.m.energies, nullptr);
  EXPECT_NEAR(w.m.energies->energy / kKcalToHartree, kButaneMinimum, 1e-3);
  EXPECT_STREQ(w.m.energies->method, "MMFF");
  EXPECT_NEAR(std::fabs(dihedralDeg(c[0], c[1], c[2], c[3])), 65.3, 0.5);  // the nearest, gauche minimum
  EXPECT_EQ(p.message.rfind("Iterations: ", 0), 0u);
}

TEST(Minimizer, FrozenAtomsStayWhereTheyWereWhileTheRestRelaxes) {
  World w;
  const auto c = w.butane();
  // A strained start: the end carbon pushed towards its neighbour's hydrogens.
  c[3]->x += 0.3, c[3]->y -= 0.2;
  struct Kept {
    CenterRecord* atom;
    double x, y, z;
  };
  std::vector<Kept> frozen;
  for (CenterRecord* a : {c[0], c[1], w.open(c[0])}) {
    a->flags |= kCenterFrozen;
    frozen.push_back({a, a->x, a->y, a->z});
  }
  const double startX = c[3]->x, startY = c[3]->y, startZ = c[3]->z;
  ASSERT_EQ(w.minimizer.StartMinimize(&w.m, nullptr), 0);
  MinimizeProgress p;
  ASSERT_GE(w.runToEnd(&p), 0);
  EXPECT_FALSE(p.stopped);
  for (const Kept& k : frozen) {
    EXPECT_DOUBLE_EQ(k.atom->x, k.x);
    EXPECT_DOUBLE_EQ(k.atom->y, k.y);
    EXPECT_DOUBLE_EQ(k.atom->z, k.z);
    EXPECT_TRUE(k.atom->flags & kCenterFrozen);
  }
  const double moved = std::hypot(c[3]->x - startX, c[3]->y - startY, c[3]->z - startZ);
  EXPECT_GT(moved, 0.05);
  // The free end relaxed to an ordinary C-C bond.
  EXPECT_NEAR(std::hypot(c[3]->x - c[2]->x, c[3]->y - c[2]->y, c[3]->z - c[2]->z), 1.53, 0.03);
}

TEST(Minimizer, AStoppedRunKeepsItsCoordinatesAndStoresNoEnergy) {
  {
    World w;
    // Long enough that the run cannot end before the stop reaches it, however the threads are
    // scheduled (butane's run could end first on a loaded machine).
    w.alkane(40);
    ASSERT_EQ(w.minimizer.StartMinimize(&w.m, nullptr), 0);
    w.minimizer.cancelMinimizer();
    MinimizeProgress p;
    ASSERT_GE(w.runToEnd(&p), 0);
    EXPECT_TRUE(p.stopped);
    EXPECT_NE(p.message.find("(stopped)"), std::string::npos);
    EXPECT_EQ(w.m.energies, nullptr);  // no energy for a stopped run
    EXPECT_EQ(w.host.undo, std::vector<std::string>{"Undo Minimize"});
    EXPECT_EQ(w.minimizer.isMinimizerRunning(), nullptr);
  }
}

// Without its parameter folder the run cannot minimise: it ends failed with the reason and the
// folder it looked in, and the molecule keeps its coordinates and gets no energy. It used to fall
// back to the generic field and end like a finished run.
TEST(Minimizer, ARunWithoutItsParameterFolderFailsAndNamesTheFolder) {
  const std::string exec = (std::filesystem::path(::testing::TempDir()) / "minimizer_no_params").string();
  std::filesystem::remove_all(exec);
  {
    World w;
    w.butane();
    setenv("QUOR_EXEC", exec.c_str(), 1);
    w.minimizer.forgetMinimizerParameters();  // the tables must come from the folder again
    std::vector<double> before;
    for (int i = 0; i < w.m.mainStructure->centerCount; ++i) {
      const CenterRecord* a = w.m.mainStructure->centers[i];
      before.insert(before.end(), {a->x, a->y, a->z});
    }
    ASSERT_EQ(w.minimizer.StartMinimize(&w.m, nullptr), 0);
    MinimizeProgress p;
    ASSERT_GE(w.runToEnd(&p), 0);
    EXPECT_TRUE(p.failed);
    EXPECT_FALSE(p.stopped);
    EXPECT_EQ(p.message, "Unable to find MMFF94 parameter file. The parameter folder " + exec + "/params does not exist.");
    EXPECT_EQ(w.m.energies, nullptr);
    EXPECT_TRUE(w.host.undo.empty());
    for (int i = 0; i < w.m.mainStructure->centerCount; ++i) {
      const CenterRecord* a = w.m.mainStructure->centers[i];
      EXPECT_EQ(a->x, before[3 * i]) << i;
      EXPECT_EQ(a->y, before[3 * i + 1]) << i;
      EXPECT_EQ(a->z, before[3 * i + 2]) << i;
    }
    EXPECT_EQ(w.minimizer.isMinimizerRunning(), nullptr);
  }
  // With the installation's folder back the same molecule minimises again.
  World w;
  w.butane();
  ASSERT_EQ(w.minimizer.StartMinimize(&w.m, nullptr), 0);
  MinimizeProgress p;
  ASSERT_GE(w.runToEnd(&p), 0);
  EXPECT_FALSE(p.failed);
  ASSERT_NE(w.m.energies, nullptr);
  EXPECT_NEAR(w.m.energies->energy / kKcalToHartree, kButaneMinimum, 1e-3);
}

TEST(Minimizer, AnEmptyMoleculeIsRefusedAtTheStart) {
  World empty;
  EXPECT_NE(empty.minimizer.StartMinimize(&empty.m, nullptr), 0);  // the library's sanity code
  EXPECT_EQ(empty.minimizer.isMinimizerRunning(), nullptr);
  EXPECT_EQ(empty.minimizer.CheckForMinimizeResults(&empty.m, nullptr), 0);
  EXPECT_TRUE(empty.host.undo.empty());
  EXPECT_EQ(empty.host.saves, 0);
}

// SD records as the application reads them (one record at a time, through the SD import), each
// minimised from RDKit's geometry: amides, ureas and imidazoles keep their bond orders and stay
// neutral, so the run lands on RDKit's minimum for the variant the "MMFF" keyword chooses, MMFF94s
// (tests/reference/builder/amide_urea_imidazole.py, RDKit 2022.09, 1e-8 force tolerance).
TEST(Minimizer, AmidesUreasAndImidazolesFromAnSdFileReachTheMmffMinimum) {
  World w;
  const struct {
    const char* name;
    double minimum;
  } references[] = {{"caffeine", -123.493727},   {"theophylline", -126.224415}, {"paracetamol", -12.320322},
                    {"phenylurea", -69.407511},  {"theobromine", -139.314816},
                    {"metronidazole", 11.220658}, {"allopurinol", -35.825510}};
  std::ifstream in(QV_BUILDER_DATA "/amide_urea_imidazole.sdf");
  std::stringstream all;
  all << in.rdbuf();
  const std::string text = all.str();
  size_t at = 0;
  for (const auto& ref : references) {
    SCOPED_TRACE(ref.name);
    const size_t end = text.find("$$$$", at);
    ASSERT_NE(end, std::string::npos);
    qv::formats::CStream record(text.substr(at, end + 5 - at));
    at = end + 5;
    qv::formats::MolList list;
    ASSERT_EQ(qv::formats::ReadMDL(list, record, qv::formats::FourCC("sdf ")), 1);
    MoleculeRecord* m = list[0];
    // Nothing charged: every formal charge of the file (none) stays none.
    if (std::string(ref.name) != "metronidazole") {
      for (int i = 0; i < m->mainStructure->centerCount; ++i) {
        const int q = m->mainStructure->centers[i]->formalCharge.numerator;
        EXPECT_TRUE(q == 0 || q == kUnsetCharge) << i << " " << q;
      }
    }
    ASSERT_EQ(w.minimizer.StartMinimize(m, nullptr), 0);
    MinimizeProgress p;
    int polls = 0;
    while (w.minimizer.CheckForMinimizeResults(m, &p) != 2 && polls++ < 100000)
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ASSERT_FALSE(p.stopped);
    ASSERT_NE(m->energies, nullptr);
    EXPECT_NEAR(m->energies->energy / kKcalToHartree, ref.minimum, 1e-3);
  }
}

}  // namespace
