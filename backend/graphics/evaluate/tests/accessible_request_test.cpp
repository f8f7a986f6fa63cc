// Van der Waals and probe surfaces asked for with the default box, through the request language
// and the real evaluators and marching cubes: chlorpromazine (40 atoms, S and Cl; RDKit geometry)
// against freesasa's accessible area (psi4_grids/chlorpromazine_accessible.txt, made by
// tests/reference/graphics/freesasa_accessible_drug.py), and five more drugs and a peptide against
// freesasa's area and the volume of the union of spheres (psi4_grids/accessible_drugs.txt, made by
// tests/reference/graphics/freesasa_accessible_drugs.py).
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "qv/common/messages.h"
#include "qv/graphics/evaluate/grid_engines.h"
#include "qv/graphics/evaluate/shape_surfaces.h"
#include "qv/graphics/isosurface/driver.h"
#include "qv/graphics/program.h"
#include "qv/graphics/run.h"

namespace qv::graphics::evaluate {
namespace {

std::string& captured() {
  static std::string text;
  return text;
}
void captureSink(const char* text) { captured() += text; }

struct Drug {
  std::string name;
  double accessibleArea = 0, accessibleVolume = 0;
  std::vector<std::int32_t> z;
  std::vector<float> bohr;
};

const std::map<std::string, int>& elementNumbers() {
  static const std::map<std::string, int> number = {{"H", 1},  {"C", 6},   {"N", 7},   {"O", 8},   {"F", 9},
                                                    {"P", 15}, {"S", 16},  {"Cl", 17}, {"Br", 35}, {"I", 53}};
  return number;
}

// Molecules one after another, each opened by a "molecule" line.
std::vector<Drug> loadDrugs(const std::string& file) {
  std::ifstream in(std::string(QV_PSI4_GRIDS) + "/" + file);
  EXPECT_TRUE(in.good()) << file;
  std::vector<Drug> drugs;
  std::string line, word;
  while (std::getline(in, line)) {
    std::istringstream s(line);
    if (!(s >> word) || word[0] == '#') continue;
    if (word == "molecule") drugs.emplace_back(), s >> drugs.back().name;
    if (drugs.empty()) drugs.emplace_back();
    Drug& d = drugs.back();
    if (word == "area") s >> d.accessibleArea;
    if (word == "volume") s >> d.accessibleVolume;
    if (!elementNumbers().count(word)) continue;
    d.z.push_back(elementNumbers().at(word));
    for (int k = 0; k < 3; ++k) {
      double v = 0;
      s >> v;
      d.bohr.push_back(static_cast<float>(v * kBohrPerAngstrom));
    }
  }
  return drugs;
}


// Area (Angstrom^2) and signed volume (Angstrom^3) of a surface's triangle strips (their lengths
// in indices, their vertices one after another, every other triangle turned); its edges used by
// one triangle only and its edges two triangles run the same way (vertices welded by position):
// none on a closed surface whose triangles all turn alike.
struct MeshFacts {
  double area = 0, volume = 0;
  int openEdges = 0, edgesRunAlike = 0;
};
MeshFacts measure(const GraphObject& s) {
  std::map<std::tuple<float, float, float>, int> weld;
  auto id = [&](size_t v) { return weld.emplace(std::make_tuple(s.x[v], s.y[v], s.z[v]), int(weld.size())).first->second; };
  std::map<std::pair<int, int>, int> uses, directed;
  MeshFacts f;
  size_t first = 0;
  for (const std::int32_t n : s.indices) {
    for (size_t k = 0; k + 2 < size_t(n); ++k) {
      const size_t q[3] = {first + k + k % 2, first + k + 1 - k % 2, first + k + 2};
      const int t[3] = {id(q[0]), id(q[1]), id(q[2])};
      if (t[0] == t[1] || t[1] == t[2] || t[0] == t[2]) continue;  // a degenerate joining triangle
      for (int e = 0; e < 3; ++e) {
        ++uses[std::minmax(t[e], t[(e + 1) % 3])];
        ++directed[{t[e], t[(e + 1) % 3]}];
      }
      const double o[3] = {s.x[q[0]], s.y[q[0]], s.z[q[0]]};
      const double a[3] = {s.x[q[1]] - o[0], s.y[q[1]] - o[1], s.z[q[1]] - o[2]};
      const double b[3] = {s.x[q[2]] - o[0], s.y[q[2]] - o[1], s.z[q[2]] - o[2]};
      const double n3[3] = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
      f.area += std::hypot(n3[0], n3[1], n3[2]) / 2;
      f.volume += (o[0] * n3[0] + o[1] * n3[1] + o[2] * n3[2]) / 6;
    }
    first += size_t(n);
  }
  for (const auto& [edge, count] : uses) f.openEdges += count == 1;
  for (const auto& [edge, count] : directed) f.edgesRunAlike += count > 1;
  f.area /= kBohrPerAngstrom * kBohrPerAngstrom;
  f.volume /= kBohrPerAngstrom * kBohrPerAngstrom * kBohrPerAngstrom;
  return f;
}

class DefaultBoxSurfaces : public ::testing::Test {
 protected:
  void SetUp() override {
    char prefs[] = "/tmp/qv_accessible_prefsXXXXXX";
    ASSERT_NE(mkdtemp(prefs), nullptr);
    prefs_ = prefs;
    setenv("QUORVEL_PREFS_DIR", prefs, 1);  // the built-in radii
    char job[] = "/tmp/qv_accessible_jobXXXXXX";
    ASSERT_NE(mkdtemp(job), nullptr);
    job_ = job;
    drug_ = loadDrugs("chlorpromazine_accessible.txt").at(0);
  }
  void TearDown() override {
    std::error_code ec;
    std::filesystem::remove_all(job_, ec);
    std::filesystem::remove_all(prefs_, ec);
  }
  // The surface the last of the request lines makes with every engine of the program installed;
  // the requests made stay in requests_.
  MeshFacts surfaceOf(const std::string& line, std::string* messages) {
    return surfaceOf(std::vector<std::string>{line}, messages);
  }
  MeshFacts surfaceOf(const std::vector<std::string>& lines, std::string* messages) {
    return surfaceOf(drug_, lines, messages);
  }
  MeshFacts surfaceOf(const Drug& drug, const std::vector<std::string>& lines, std::string* messages) {
    GraphicsRun run;
    registerEvaluators(run.engines);
    isosurface::installIsosurfaces(run.engines);
    run.jobDirectory = job_;
    auto m = std::make_unique<GraphMolecule>();
    m->kind = kNoWaveFunction;
    m->atoms.natoms = static_cast<std::int32_t>(drug.z.size());
    m->atoms.z = drug.z;
    m->atoms.coreCharges = drug.z;
    m->atoms.coords = drug.bohr;
    run.molecules.push_back(std::move(m));
    for (size_t k = 0; k < lines.size(); ++k)
      run.lines.push_back(RequestLine{lines[k], "gr_request." + std::to_string(k + 1), 0});
    requests_.clear();
    captured().clear();
    qv::common::activeRun().output.sink = &captureSink;
    const int failures = runRequests(run, requests_);
    qv::common::activeRun().output.sink = &common::printToStdout;
    *messages = captured();
    EXPECT_EQ(failures, 0) << *messages;
    if (run.objects.size() == 0) return {};
    return measure(*run.objects.at(run.objects.size() - 1));
  }
  std::string prefs_, job_;
  Drug drug_;
  std::vector<std::unique_ptr<GraphRequest>> requests_;
};

// The default box reaches the surface a level asks for: the accessible surface (the van der
// Waals function at the probe radius) and larger levels of both functions were cut open on the
// box faces, most at the hydrogens, whose box radius times the default size fell short of them.
TEST_F(DefaultBoxSurfaces, LevelSurfacesAreClosedAndTheAccessibleOneHasFreesasasArea) {
  ASSERT_EQ(drug_.z.size(), 40u);
  // The area at the default 0.5 bohr cells was 0.7 % short, the chords across the creases where
  // the spheres meet; on the spheres and split at their circles it is within 0.2 %, at 0.3 bohr
  // within 0.1 %.
  const struct {
    const char* line;
    double areaTolerance;  // relative to freesasa's accessible area; 0: not that surface
  } cases[] = {{"surface=vdw value=1.4 pending", 2e-3},
               {"surface=vdw value=1.4 res=0.3 pending", 1e-3},
               {"surface=vdw value=2.5 pending", 0},
               {"surface=sas value=1.4 pending", 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    std::string messages;
    const MeshFacts f = surfaceOf(c.line, &messages);
    ASSERT_GT(f.area, 0.0) << messages;
    EXPECT_EQ(f.openEdges, 0);
    RecordProperty(c.line, std::to_string(f.area));
    if (c.areaTolerance > 0) {
      EXPECT_NEAR(f.area / drug_.accessibleArea, 1.0, c.areaTolerance) << f.area;
    }
  }
}

// The accessible surface at the default cell against freesasa's area and the volume of the union
// of spheres: the cells' triangles cut across the creases where two spheres meet, 0.6-1.0 % short
// of the area. On the spheres and split at their circles they are within 0.15 % of it (the flat
// triangles' chords on the spheres are the rest; the volume, which the chords across the creases
// had held up, within 0.25 %), and the surface stays closed and turned outward.
TEST_F(DefaultBoxSurfaces, AccessibleSurfacesOfDrugsAndAPeptideHaveFreesasasAreaAndTheSpheresVolume) {
  const std::vector<Drug> drugs = loadDrugs("accessible_drugs.txt");
  ASSERT_EQ(drugs.size(), 6u);
  for (const Drug& d : drugs) {
    SCOPED_TRACE(d.name);
    std::string messages;
    const MeshFacts f = surfaceOf(d, {"surface=vdw value=1.4 pending"}, &messages);
    ASSERT_GT(f.area, 0.0) << messages;
    EXPECT_EQ(f.openEdges, 0);
    EXPECT_EQ(f.edgesRunAlike, 0);
    RecordProperty(d.name + "_area", std::to_string(f.area));
    RecordProperty(d.name + "_volume", std::to_string(f.volume));
    EXPECT_GT(f.volume, 0.0);
    EXPECT_NEAR(f.area / d.accessibleArea, 1.0, 2e-3) << f.area;
    EXPECT_NEAR(f.volume / d.accessibleVolume, 1.0, 3e-3) << f.volume;
  }
}

// A group's common box was the atoms' box radii times three whatever its requests asked for: the
// larger levels were cut open on the box faces (3.5 A on this molecule). It reaches every surface
// the group asks for, and the requests made before a larger level take the stretched box too.
TEST_F(DefaultBoxSurfaces, AGroupsCommonBoxReachesEverySurfaceItAsksFor) {
  const std::vector<std::vector<std::string>> cases = {
      {"group", "surface=vdw value=2.5 pending"},
      {"group", "surface=vdw value=3.5 pending"},
      {"group", "surface=sas value=3.5 pending"},
      {"group res=0.4", "surface=vdw value=1.4 pending", "surface=vdw value=3.5 pending"},
      {"group", "surface=vdw value=3.5 pending", "surface=vdw value=1.4 pending"},
  };
  for (const auto& lines : cases) {
    SCOPED_TRACE(lines.back() + " after " + lines[lines.size() - 2]);
    std::string messages;
    const MeshFacts f = surfaceOf(lines, &messages);
    ASSERT_GT(f.area, 0.0) << messages;
    EXPECT_EQ(f.openEdges, 0);
    const GraphRequest* last = requests_.back().get();
    ASSERT_NE(last, nullptr);
    for (size_t k = 1; k + 1 < requests_.size(); ++k) {
      const GraphRequest* r = requests_[k].get();
      ASSERT_NE(r, nullptr);
      EXPECT_EQ(std::vector<float>({r->xMin, r->xMax, r->yMin, r->yMax, r->zMin, r->zMax}),
                std::vector<float>({last->xMin, last->xMax, last->yMin, last->yMax, last->zMin, last->zMax}));
    }
  }
}

}  // namespace
}  // namespace qv::graphics::evaluate
