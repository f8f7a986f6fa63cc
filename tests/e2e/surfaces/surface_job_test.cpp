// Surfaces requested in a molecule document come back completed from a job and open with their
// meshes: the runners of a test installation whose graphics back end is a stand-in that answers
// with the stored water fixtures.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <map>
#include <sstream>

#include "qv/documents/list_doc.h"
#include "qv/documents/moldoc.h"
#include "qv/documents/surfaces_doc.h"
#include "qv/e2e/e2e.h"
#include "qv/formats/molset.h"
#include "qv/graphfiles/graphfiles.h"
#include "qv/jobs/monitor_discovery.h"
#include "qv/surfaces/isobuild.h"
#include "qv/surfaces/meshfile.h"
#include "qv/surfaces/requests.h"
#include "qv/surfaces/sections.h"

using namespace qv;
using namespace qv::e2e;
using qv::documents::AddSurfaceRequest;
using qv::documents::MolDoc;
using qv::documents::ToggleSurfaceEntity;

namespace {

const char* kDensity = "surface=density property=potential value=0.002 resolution=Medium";
const char* kHomo = "surface=HOMO value=0.032 resolution=Medium";

std::map<std::string, double> reference() {
  std::map<std::string, double> out;
  std::istringstream in(readFile(sourceRoot() / "tests/reference/surfaces/reference.txt"));
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream ls(line);
    std::string key;
    double v = 0;
    ls >> key >> v;
    out[key] = v;
  }
  return out;
}

// An installation of the runners whose graphics back end is the stand-in.
struct TestInstall {
  fs::path shared;
  explicit TestInstall(const fs::path& root) : shared(root / "inst" / "SharedSupport") {
    const fs::path real = buildRoot() / "SharedSupport";
    fs::create_directories(shared);
    for (const char* p : {"Stepwell", "Batchwell"}) fs::copy_file(real / p, shared / p);
    for (const auto& entry : fs::directory_iterator(real)) {
      if (!entry.is_directory() || !fs::exists(entry.path() / "qv_abinitio")) continue;
      fs::create_directories(shared / entry.path().filename());
      for (const char* p : {"qv_startbackend", "qv_abinitio"})
        fs::copy_file(entry.path() / p, shared / entry.path().filename() / p);
      fs::copy_file(sourceRoot() / "tests/e2e/surfaces/qv_graphics_standin",
                    shared / entry.path().filename() / "qv_graphics");
    }
  }
};

void makeWater(MolDoc& doc, const fs::path& file) {
  molecule::MoleculeRecord* m = doc.molecule();
  insertAtom(m, "O", 8, 0, 0, 0.0, 0.0, 0.1173);
  insertAtom(m, "H", 1, 0, 0, 0.0, 0.7572, -0.4692);
  insertAtom(m, "H", 1, 0, 0, 0.0, -0.7572, -0.4692);
  int n = 0;
  linkSet2(m->mainStructure, &n);
  doc.title = "water";
  doc.setup.keywords = "HF 3-21G GUESS=CORE SKIPPROP";
  doc.savePath = file.string();
}

RunOptions options(const fs::path& root) {
  RunOptions o;
  fs::create_directories(root / "prefs");
  o.env = {{"QUORVEL_PREFS_DIR", (root / "prefs").string()},
           {"QUORVEL_RUNTIME_DIR", root.string()},
           {"QV_GRAPHICS_FIXTURES", (sourceRoot() / "tests/reference/surfaces").string()}};
  o.timeout = std::chrono::seconds(120);
  return o;
}

// Opens the document and checks both surfaces are completed and show the stored meshes.
void expectCompleted(const fs::path& file) {
  const auto ref = reference();
  MolDoc back;
  ASSERT_EQ(OpenMolDoc(back, file.string()), 0);
  ASSERT_EQ(back.surfaces.entities.size(), 2u) << readFile(file);
  for (auto& e : back.surfaces.entities) {
    EXPECT_EQ(e->status(), surfaces::kStatusCompleted) << e->description;
    EXPECT_EQ(e->displayState, 0);
    ASSERT_EQ(ToggleSurfaceEntity(back, *e), 0);
    EXPECT_EQ(e->displayState, 1);
  }
  const surfaces::Surface& density = *back.surfaces.entities[0]->firstSurface();
  EXPECT_EQ(double(density.mesh[0].vertices.size()), ref.at("density_vertices"));
  EXPECT_EQ(back.surfaces.entities[0]->mapState, 1);
  EXPECT_EQ(density.colourIndex.size(), density.values.size());
  const surfaces::Surface& homo = *back.surfaces.entities[1]->firstSurface();
  EXPECT_EQ(double(homo.mesh[1].vertices.size()), ref.at("homo_vertices"));
}

TEST(SurfaceJob, PendingRequestsComeBackCompletedThroughStepwell) {
  TempDir root("qv-surfjob");
  const fs::path file = root.path() / "water.qmol";
  {
    MolDoc doc;
    makeWater(doc, file);
    ASSERT_EQ(SaveMacQuorvelFile(doc), 0);
  }
  {
    MolDoc doc;
    ASSERT_EQ(OpenMolDoc(doc, file.string()), 0);
    ASSERT_NE(AddSurfaceRequest(doc, kDensity), nullptr);
    ASSERT_NE(AddSurfaceRequest(doc, kHomo), nullptr);
    EXPECT_EQ(AddSurfaceRequest(doc, kDensity), nullptr);  // an equal one is not added twice
    EXPECT_EQ(doc.surfaces.entities[0]->displayState, -1);
    ASSERT_EQ(SaveMacQuorvelFile(doc), 0);
  }
  // The calculation and then the graphics, which the stand-in answers.
  TestInstall install(root.path());
  RunOptions second = options(root.path());
  second.args = {file.string()};
  const RunResult r = run(install.shared / "Stepwell", second);
  ASSERT_TRUE(r.exited && r.exitStatus == 0) << r.exitStatus << " " << r.out << r.err;
  expectCompleted(file);
}

TEST(SurfaceJob, AListRunsItsSurfacesThroughBatchwell) {
  TempDir root("qv-surflist");
  const fs::path runtime = root.path() / "rt", prefs = root.path() / "prefs";
  fs::create_directories(runtime);
  fs::create_directories(prefs);
  ::setenv("QUORVEL_RUNTIME_DIR", runtime.c_str(), 1);
  ::setenv("QUORVEL_PREFS_DIR", prefs.c_str(), 1);
  int port = 0;
  jobs::EstablishMonitorConnection((buildRoot() / "SharedSupport").string(), port);
  pid_t monitor = -1;
  jobs::findMonitorPID(monitor);
  ASSERT_NE(port, 0);

  documents::ListDoc list;
  list.path = (root.path() / "one.qlst").string();
  MolDoc* d = list.Add();
  makeWater(*d, "");
  d->savePath.clear();
  formats::SetMoleculeName(d->molecule(), "water");
  ASSERT_EQ(SaveListContainer(list), 0);
  const fs::path molecule = fs::path(list.path) / "water.qmol";
  ASSERT_TRUE(fs::exists(molecule)) << list.path;
  {
    MolDoc doc;
    ASSERT_EQ(OpenMolDoc(doc, molecule.string()), 0);
    ASSERT_NE(AddSurfaceRequest(doc, kDensity), nullptr);
    ASSERT_NE(AddSurfaceRequest(doc, kHomo), nullptr);
    ASSERT_EQ(SaveMacQuorvelFile(doc), 0);
  }
  TestInstall install(root.path());
  RunOptions o = options(root.path());
  o.env[1].second = runtime.string();
  o.args = {list.path + "/listoutput", "-i", "-m", std::to_string(port)};
  const RunResult r = run(install.shared / "Batchwell", o);
  EXPECT_TRUE(r.exited && r.exitStatus == 0) << r.err;
  expectCompleted(molecule);
  if (monitor > 0) {
    ::kill(monitor, SIGTERM);
    for (int i = 0; i < 500 && ::kill(monitor, 0) == 0; ++i) {
      int status = 0;
      ::waitpid(monitor, &status, WNOHANG);
      ::usleep(10000);
    }
  }
}

}  // namespace

namespace {

// The real graphics back end: water RHF/6-31G* with a density surface (the potential mapped) and the
// HOMO, computed in the job and read back; their area and volume against the psi4 and scikit-image
// fixture (its own 0.3 bohr grid, so within 2 %), the potential's range likewise.
TEST(SurfaceJob, TheGraphicsBackEndsSurfacesOfWaterComeBackAndOpen) {
  TempDir root("qv-surfreal");
  const fs::path file = root.path() / "water.qmol";
  {
    MolDoc doc;
    makeWater(doc, file);
    doc.setup.keywords = "HF 6-31G* SKIPPROP";
    ASSERT_NE(AddSurfaceRequest(doc, kDensity), nullptr);
    ASSERT_NE(AddSurfaceRequest(doc, kHomo), nullptr);
    ASSERT_EQ(SaveMacQuorvelFile(doc), 0);
  }
  RunOptions o = options(root.path());
  o.args = {file.string()};
  const RunResult r = run(buildRoot() / "SharedSupport" / "Stepwell", o);
  ASSERT_TRUE(r.exited && r.exitStatus == 0) << r.exitStatus << " " << r.out << r.err;
  const auto ref = reference();
  MolDoc back;
  ASSERT_EQ(OpenMolDoc(back, file.string()), 0);
  ASSERT_EQ(back.surfaces.entities.size(), 2u);
  for (auto& e : back.surfaces.entities) {
    ASSERT_EQ(e->status(), surfaces::kStatusCompleted) << e->description;
    ASSERT_EQ(ToggleSurfaceEntity(back, *e), 0);
  }
  double area = 0, volume = 0;
  const surfaces::Surface& density = *back.surfaces.entities[0]->firstSurface();
  surfaces::areaAndVolume(density, area, volume);
  EXPECT_NEAR(area / ref.at("density_area"), 1.0, 0.02);
  EXPECT_NEAR(volume / ref.at("density_volume"), 1.0, 0.02);
  EXPECT_NEAR(density.rangeLow / ref.at("density_value_low"), 1.0, 0.02);
  EXPECT_NEAR(density.rangeHigh / ref.at("density_value_high"), 1.0, 0.02);
  const surfaces::Surface& homo = *back.surfaces.entities[1]->firstSurface();
  ASSERT_FALSE(homo.mesh[1].empty());
  surfaces::areaAndVolume(homo, area, volume);
  EXPECT_NEAR(area / ref.at("homo_area"), 1.0, 0.02);
  EXPECT_NEAR(volume / ref.at("homo_volume"), 1.0, 0.02);
}

// The grids a job wrote with writevolume=, and scikit-image's area and volume on them.
struct JobGrids {
  std::map<std::string, std::pair<long, double>> grid;  // count and value sum
  std::map<std::string, double> area, volume;
};
JobGrids readJobGrids() {
  std::istringstream in(readFile(sourceRoot() / "tests/reference/surfaces/job_grids.txt"));
  JobGrids g;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream ls(line);
    std::string kind, name;
    ls >> kind >> name;
    if (kind == "grid") {
      long n = 0;
      double sum = 0;
      ls >> n >> sum;
      g.grid[name] = {n, sum};
    } else {
      double v = 0;
      ls >> v;
      (kind == "area" ? g.area : g.volume)[name] = v;
    }
  }
  return g;
}

// The water RHF/6-31G* job folder run as a job runs it: the SCF, then the graphics back end on
// the request list info.
void runWaterJob(const JobDir& dir, const std::string& info) {
  RunOptions o;
  o.args = {(dir.path / "input").string()};
  o.env = isolatedHome(dir.root.path());
  o.timeout = std::chrono::seconds(120);
  const RunResult scf = run(backendPath("qv_abinitio"), o);
  ASSERT_EQ(scf.exitStatus, 0) << readFile(dir.path / "output");
  writeFile(dir.path / "info", info);
  const RunResult graphics = run(backendPath("qv_graphics"), o);
  ASSERT_EQ(graphics.exitStatus, 0) << readFile(dir.path / "output");
}

// A water RHF/6-31G* job's density surface (the potential mapped) and HOMO pair, read as the
// application reads a package's surfaces: their area and volume within 1 % of scikit-image's
// marching cubes on the grids the same run wrote.
TEST(SurfaceJob, TheApplicationsAreaAndVolumeAgreeWithScikitImageOnTheJobsGrids) {
  const JobDir dir = makeJobDir("tests/e2e/isosurface/water_631gs.qmol_Fld");
  ASSERT_NO_FATAL_FAILURE(runWaterJob(dir, std::string(kDensity) +
                                               " writevolume=density.grd pending\ngr_request.1\n" + kHomo +
                                               " writevolume=homo.grd pending\ngr_request.2\n"));

  const JobGrids stored = readJobGrids();
  for (const char* name : {"density", "homo"}) {
    qv::graphfiles::GridFile g;
    ASSERT_TRUE(qv::graphfiles::decodeGrid(readFile(dir.path / (std::string(name) + ".grd")), false, g))
        << name;
    const auto it = stored.grid.find(name);
    ASSERT_NE(it, stored.grid.end()) << name;
    ASSERT_EQ(long(g.values.size()), it->second.first) << name << ": the grid changed; rerun the reference";
    // The HOMO's lobes cancel in the sum, so its tolerance scales with the values' own size: the
    // grid is written in single precision, and the last digits of the orbital (other BLAS kernels
    // on another processor) move single-precision roundings by far more than the cancelled sum's 1e-6.
    double sum = 0, size = 0;
    for (float v : g.values) sum += v, size += std::fabs(v);
    ASSERT_NEAR(sum, it->second.second, 1e-6 * size + 1e-9)
        << name << ": the grid changed; rerun the reference";
  }
  surfaces::SurfaceSet set;
  ASSERT_EQ(surfaces::readRequestList(set, readFile(dir.path / "info")), 0);
  ASSERT_EQ(set.entities.size(), 2u);
  surfaces::DataSource source;
  source.kind = 1;
  source.folder = dir.path.string();
  const char* names[] = {"density", "homo"};
  for (size_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(names[i]);
    surfaces::Entity& e = *set.entities[i];
    ASSERT_EQ(e.status(), surfaces::kStatusCompleted);
    bool changed = false;
    ASSERT_EQ(surfaces::loadEntityData(set, e, source, &changed), 0);
    double area = 0, volume = 0;
    surfaces::areaAndVolume(*e.firstSurface(), area, volume);
    EXPECT_NEAR(area / stored.area.at(names[i]), 1, 0.01) << area;
    EXPECT_NEAR(volume / stored.volume.at(names[i]), 1, 0.01) << volume;
  }
  EXPECT_FALSE(set.entities[0]->firstSurface()->values.empty());  // the potential came along
  EXPECT_FALSE(set.entities[1]->firstSurface()->mesh[1].empty());
}

// An adjustable HOMO (its grid asked for as a volume, the surface listed as depending on it) from
// the same water job as the back end's HOMO at 0.032: the application's own cut at 0.032 covers the
// back end's area within 1 %.
TEST(SurfaceJob, TheApplicationsAdjustableHomoMatchesTheBackEndsSurface) {
  const JobDir dir = makeJobDir("tests/e2e/isosurface/water_631gs.qmol_Fld");
  ASSERT_NO_FATAL_FAILURE(runWaterJob(dir, std::string(kHomo) + " pending\ngr_request.1\n" +
                                               "volume=homo resolution=Medium pending\ngr_request.2\n" +
                                               "surface=homo resolution=Medium dependent\ngr_request.3\n"));

  surfaces::SurfaceSet set;
  ASSERT_EQ(surfaces::readRequestList(set, readFile(dir.path / "info")), 0) << readFile(dir.path / "info");
  ASSERT_EQ(set.entities.size(), 2u) << readFile(dir.path / "info");
  surfaces::Entity& computed = *set.entities[0];
  surfaces::Entity& adjustable = *set.entities[1];
  ASSERT_EQ(computed.kind, surfaces::kIsovalueSurface);
  ASSERT_EQ(adjustable.kind, surfaces::kAdjustableSurface);
  surfaces::DataSource source;
  source.kind = 1;
  source.folder = dir.path.string();
  bool changed = false;
  ASSERT_EQ(surfaces::loadEntityData(set, computed, source, &changed), 0);
  ASSERT_EQ(surfaces::loadEntityData(set, adjustable, source, &changed), 0);
  surfaces::Surface& cut = *adjustable.firstSurface();
  ASSERT_NE(cut.surfaceGrid, nullptr);
  EXPECT_FLOAT_EQ(cut.isoValue, 0.032f);  // the orbital's preferred value
  surfaces::makeIsoSurface(adjustable, 0.032f, set.centre);
  ASSERT_FALSE(cut.mesh[0].empty());
  ASSERT_FALSE(cut.mesh[1].empty());  // both lobes
  double area = 0, volume = 0, backArea = 0, backVolume = 0;
  surfaces::areaAndVolume(cut, area, volume);
  surfaces::areaAndVolume(*computed.firstSurface(), backArea, backVolume);
  EXPECT_NEAR(area / backArea, 1, 0.01) << area << " against " << backArea;
}

}  // namespace
