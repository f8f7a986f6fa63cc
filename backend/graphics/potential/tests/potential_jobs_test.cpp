// qv_graphics on job folders: qv_abinitio writes the archive, the request table asks for the
// potential on a text point list and on a volume, and the results come back compared with psi4's
// GRID_ESP (tests/reference/graphics/psi4_potential_reference.py).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "psi4_potential_reference.inc"
#include "psi4_surface_potential.inc"
#include "qv/graphfiles/graphfiles.h"
#include "qv/chem/elements.h"
#include "graphics_job_folder.h"
#include "qv/e2e/e2e.h"

namespace {

namespace fs = std::filesystem;
namespace ref = qv::graphics::potential::reference;
using namespace qv::e2e;

constexpr double kAngstromToBohr = 1.8897259885789233;  // the request language's factor
constexpr double kBohrToAngstrom = 0.529177249;          // the point-list files' factor

struct Job {
  TempDir dir;
  fs::path folder;
  std::vector<double> shift = {0, 0, 0};  // archive frame minus ours, bohr
};

RunOptions options(const Job& job) { return qv::graphics::testing::jobFolderOptions(job.dir.path(), job.folder, 2); }
using qv::graphics::testing::archiveAtoms;

// qv_abinitio on the deck; the archive may have moved the molecule, by a translation only.
void runScf(Job& job, const std::string& deck, const std::vector<double>& atoms) {
  job.folder = job.dir.path() / "molecule.qmol_Fld";
  fs::create_directories(job.folder);
  writeFile(job.folder / "input", deck);
  const RunResult scf = run(backendPath("qv_abinitio"), options(job));
  ASSERT_TRUE(scf.exited && scf.exitStatus == 0) << scf.out << scf.err;
  const std::vector<double> moved = archiveAtoms(job.folder / "archive");
  ASSERT_EQ(moved.size(), atoms.size());
  for (int k = 0; k < 3; ++k) job.shift[k] = moved[k] - atoms[k];
  for (std::size_t a = 0; a < atoms.size(); ++a) ASSERT_NEAR(moved[a] - atoms[a], job.shift[a % 3], 2e-6);
}

void runGraphics(const Job& job, const std::vector<std::string>& requests) {
  std::string info;
  for (std::size_t k = 0; k < requests.size(); ++k) info += requests[k] + "\ngr_request." + std::to_string(k + 1) + "\n";
  writeFile(job.folder / "info", info);
  const RunResult g = run(backendPath("qv_graphics"), options(job));
  ASSERT_TRUE(g.exited && g.exitStatus == 0) << readFile(job.folder / "output");
  const std::string after = readFile(job.folder / "info");
  EXPECT_EQ(after.find("pending"), std::string::npos) << after;
}

void writePoints(const Job& job, const std::vector<double>& xyz) {
  std::ostringstream out;
  out << xyz.size() / 3 << "\n";
  char line[128];
  for (std::size_t k = 0; k + 2 < xyz.size(); k += 3) {
    std::snprintf(line, sizeof line, "%.8f %.8f %.8f\n", (xyz[k] + job.shift[0]) * kBohrToAngstrom,
                  (xyz[k + 1] + job.shift[1]) * kBohrToAngstrom, (xyz[k + 2] + job.shift[2]) * kBohrToAngstrom);
    out << line;
  }
  writeFile(job.folder / "pts.txt", out.str());
}

std::vector<double> pointValues(const fs::path& file) {
  std::istringstream in(readFile(file));
  int n = 0;
  in >> n;
  std::vector<double> v;
  for (int k = 0; k < n; ++k) {
    double x, y, z, value;
    in >> x >> y >> z >> value;
    v.push_back(value);
  }
  return v;
}

std::vector<double> gridValues(const fs::path& file) {
  std::istringstream in(readFile(file));
  std::string line;
  for (int k = 0; k < 3 && std::getline(in, line); ++k) {
  }
  std::vector<double> v;
  while (std::getline(in, line)) v.push_back(std::strtod(line.c_str(), nullptr));
  return v;
}

void expectKcal(double got, double wantHartree, const std::string& what) {
  const double want = 627.51 * wantHartree;
  EXPECT_NEAR(got, want, 0.05 + 1e-4 * std::fabs(want)) << what;
}

const char* kWater =
    "RHF 6-31G* UNITS=AU CONVERGE=1.0E-10\nWater\n0 1\nO 0.0 0.0 0.2217\nH 0.0 1.4309 -0.8867\nH 0.0 -1.4309 -0.8867\n"
    "ENDCART\nENDJOB\n";
const std::vector<double> kWaterAtoms = {0, 0, 0.2217, 0, 1.4309, -0.8867, 0, -1.4309, -0.8867};

TEST(PotentialJobs, WaterPointListAndVolumes) {
  Job job;
  runScf(job, kWater, kWaterAtoms);
  writePoints(job, ref::kPointsWater631gs);
  // The volume over psi4's regular grid, a quarter step past its last point.
  std::ostringstream box;
  box.precision(10);
  const int n = ref::kVolumeCountWater631gs;
  const double step = ref::kVolumeStepWater631gs;
  box << "res=" << step;
  for (int k = 0; k < 3; ++k) {
    const double lo = (ref::kVolumeOriginWater631gs[k] + job.shift[k]) / kAngstromToBohr;
    const double hi = (ref::kVolumeOriginWater631gs[k] + job.shift[k] + (n - 1 + 0.25) * step) / kAngstromToBohr;
    box << " " << "xyz"[k] << "=" << lo << "~" << hi;
  }
  runGraphics(job, {"readsurface=pts.txt_ascii property=elpot writesurface=v.txt_ascii pending",
                    "volume=elpot " + box.str() + " writevolume=vol.txt_ascii pending",
                    "volume=pottrunc " + box.str() + " writevolume=trunc.txt_ascii pending"});
  const std::vector<double> points = pointValues(job.folder / "v.txt");
  ASSERT_EQ(points.size(), ref::kEspWater631gs.size());
  for (std::size_t k = 0; k < points.size(); ++k) expectKcal(points[k], ref::kEspWater631gs[k], "point " + std::to_string(k));

  const std::vector<double> volume = gridValues(job.folder / "vol.txt");
  const std::vector<double> trunc = gridValues(job.folder / "trunc.txt");
  ASSERT_EQ(volume.size(), static_cast<std::size_t>(n * n * n));
  ASSERT_EQ(trunc.size(), volume.size());
  int far = 0, kept = 0, dropped = 0;
  for (int p = 0; p < n * n * n; ++p) {
    const double q[3] = {ref::kVolumeOriginWater631gs[0] + step * (p % n),
                         ref::kVolumeOriginWater631gs[1] + step * ((p / n) % n),
                         ref::kVolumeOriginWater631gs[2] + step * (p / (n * n))};
    double nearest = 1e30, vdw = 1e30;
    for (int a = 0; a < 3; ++a) {
      const double r = std::hypot(q[0] - kWaterAtoms[3 * a], q[1] - kWaterAtoms[3 * a + 1], q[2] - kWaterAtoms[3 * a + 2]);
      nearest = std::min(nearest, r);
      vdw = std::min(vdw, r / 1.8897269 - qv::chem::builtinVdwRadius(a == 0 ? 8 : 1));
    }
    if (nearest >= 1.8897269) {
      expectKcal(volume[p], ref::kVolumeEspWater631gs[p], "volume point " + std::to_string(p));
      ++far;
    }
    // The truncated volume keeps -0.75 <= d <= 2.5 Angstrom and marks the rest.
    if (vdw > -0.74 && vdw < 2.49) {
      EXPECT_NEAR(trunc[p], volume[p], 1e-4 * std::fabs(volume[p]) + 1e-4) << "truncated point " << p;
      ++kept;
    } else if (vdw < -0.76 || vdw > 2.51) {
      EXPECT_TRUE(std::isnan(trunc[p])) << "truncated point " << p << " d=" << vdw;
      ++dropped;
    }
  }
  EXPECT_GT(far, 100);
  EXPECT_GT(kept, 20);
  EXPECT_GT(dropped, 4);
}

TEST(PotentialJobs, HydroxideAnionWithDiffuseFunctions) {
  Job job;
  runScf(job, "RHF 6-31+G* UNITS=AU CONVERGE=1.0E-10\nHydroxide\n-1 1\nO 0.0 0.0 0.0\nH 0.0 0.0 1.8324\nENDCART\nENDJOB\n",
         {0, 0, 0, 0, 0, 1.8324});
  writePoints(job, ref::kPointsHydroxide631pgs);
  runGraphics(job, {"readsurface=pts.txt_ascii property=elpot writesurface=v.txt_ascii pending"});
  const std::vector<double> points = pointValues(job.folder / "v.txt");
  ASSERT_EQ(points.size(), ref::kEspHydroxide631pgs.size());
  for (std::size_t k = 0; k < points.size(); ++k)
    expectKcal(points[k], ref::kEspHydroxide631pgs[k], "point " + std::to_string(k));
}

qv::graphfiles::Mesh surfaceOf(const fs::path& file) {
  qv::graphfiles::SurfaceFile f;
  const qv::graphfiles::ReadResult read = qv::graphfiles::decodeSurface(readFile(file), f);
  EXPECT_TRUE(bool(read)) << file << ": " << qv::graphfiles::errorName(read.error);
  return f.mesh;
}

// The stored vertices are every k-th one of the surface our run made when the reference was
// written; a run whose surface moved needs the reference written again, not a looser tolerance.
// Both are in the archive's frame, in Angstrom.
void expectSameVertices(const qv::graphfiles::Mesh& mesh, int count, int stride, const std::vector<double>& stored) {
  ASSERT_EQ(mesh.points.size(), static_cast<std::size_t>(3 * count));
  ASSERT_EQ(stored.size(), static_cast<std::size_t>(3 * ((count + stride - 1) / stride)));
  for (std::size_t k = 0; k < stored.size() / 3; ++k)
    for (int c = 0; c < 3; ++c)
      ASSERT_NEAR(mesh.points[3 * k * stride + c], stored[3 * k + c], 2e-5)
          << "vertex " << k * stride;
}

TEST(PotentialJobs, PotentialOnTheDensitySurfaceAndNormalsOfAPotentialSurface) {
  Job job;
  runScf(job, kWater, kWaterAtoms);
  runGraphics(job, {"surface=density property=elpot value=0.002 resolution=medium pending",
                    "surface=elpot value=-20 resolution=medium exact pending",
                    "surface=elpot value=-20 resolution=high exact pending"});

  // The potential mapped on the 0.002 density surface is psi4's at the vertices.
  const qv::graphfiles::Mesh mapped = surfaceOf(job.folder / "gr_request.1");
  expectSameVertices(mapped, ref::kVertexCountDensityElpot, ref::kVertexStrideDensityElpot, ref::kVerticesDensityElpot);
  for (std::size_t k = 0; k < ref::kEspDensityElpot.size(); ++k)
    expectKcal(mapped.values[k * ref::kVertexStrideDensityElpot], ref::kEspDensityElpot[k],
               "vertex " + std::to_string(k * ref::kVertexStrideDensityElpot));

  // Exact normals of a potential surface: the unit vector along the potential's forward differences
  // at a tenth of the grid step, the value their length. Against psi4's differences at the same
  // points the direction agrees closely; against psi4's exact field it is within the differences'
  // own error: 3.5 degrees at worst at the medium step, within 2 at the high one.
  const qv::graphfiles::Mesh well = surfaceOf(job.folder / "gr_request.2");
  expectSameVertices(well, ref::kVertexCountElpotSurface, ref::kVertexStrideElpotSurface, ref::kVerticesElpotSurface);
  auto degreesBetween = [](const float* a, const double* b) {
    const double dot = a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
    const double la = std::sqrt(double(a[0]) * a[0] + double(a[1]) * a[1] + double(a[2]) * a[2]);
    return std::acos(std::clamp(dot / (la * std::hypot(b[0], b[1], b[2])), -1.0, 1.0)) * 180.0 / M_PI;
  };
  double worstToField = 0;
  for (std::size_t k = 0; k < ref::kEspElpotSurface.size(); ++k) {
    const std::size_t v = k * ref::kVertexStrideElpotSurface;
    const double* g = &ref::kForwardGradientElpotSurface[3 * k];
    const double uphill[3] = {g[0], g[1], g[2]};
    const double field[3] = {-ref::kFieldElpotSurface[3 * k], -ref::kFieldElpotSurface[3 * k + 1],
                             -ref::kFieldElpotSurface[3 * k + 2]};
    EXPECT_LT(degreesBetween(&well.normals[3 * v], uphill), 0.05) << "vertex " << v;
    EXPECT_NEAR(well.values[v], 627.51 * std::hypot(g[0], g[1], g[2]), 1e-3 * well.values[v]) << "vertex " << v;
    worstToField = std::max(worstToField, degreesBetween(&well.normals[3 * v], field));
  }
  EXPECT_LT(worstToField, 4.0);

  const qv::graphfiles::Mesh fine = surfaceOf(job.folder / "gr_request.3");
  expectSameVertices(fine, ref::kVertexCountElpotSurfaceHigh, ref::kVertexStrideElpotSurfaceHigh,
                     ref::kVerticesElpotSurfaceHigh);
  double worstFine = 0;
  for (std::size_t k = 0; k < ref::kEspElpotSurfaceHigh.size(); ++k) {
    const double field[3] = {-ref::kFieldElpotSurfaceHigh[3 * k], -ref::kFieldElpotSurfaceHigh[3 * k + 1],
                             -ref::kFieldElpotSurfaceHigh[3 * k + 2]};
    worstFine = std::max(worstFine, degreesBetween(&fine.normals[3 * k * ref::kVertexStrideElpotSurfaceHigh], field));
  }
  RecordProperty("worst_degrees_medium", std::to_string(worstToField));
  RecordProperty("worst_degrees_high", std::to_string(worstFine));
  EXPECT_LT(worstFine, 2.0);
}

// A block of a property archive: the numbers between "PROP VALUE<kind> <name> ... BEGIN" and "END".
std::vector<double> propertyBlock(const std::string& proparc, const std::string& name) {
  std::istringstream in(proparc);
  std::string line;
  std::vector<double> values;
  bool inside = false;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string w0, w1, w2;
    words >> w0 >> w1 >> w2;
    if (!inside) {
      inside = w0 == "PROP" && w2 == name && line.find("BEGIN") != std::string::npos;
      continue;
    }
    if (w0 == "END") break;
    std::istringstream numbers(line);
    for (double v; numbers >> v;) values.push_back(v);
  }
  return values;
}

// The potential of point charges from a qv_property run: Mulliken, natural, fitted ESP charges on
// the atoms and the Q1 charges on their own points, against the closed form from the property
// archive's own numbers (627.51 kcal/mol per hartree, archive geometry in bohr).
TEST(PotentialJobs, PointChargeModelsFromAPropertyRun) {
  Job job;
  const std::string deck =
      "RHF 3-21G UNITS=AU\nWater\n0 1\nO 0.0 0.0 0.2217\nH 0.0 1.4309 -0.8867\nH 0.0 -1.4309 -0.8867\nENDCART\n"
      "BEGINPROP\nPOP MULPOP\nENDPROP\nENDJOB\n";
  runScf(job, deck, kWaterAtoms);
  const RunResult property = run(backendPath("qv_property"), options(job));
  ASSERT_TRUE(property.exited && property.exitStatus == 0) << readFile(job.folder / "output");
  const std::vector<double> points = {0.0, 0.0, 3.0, 1.5, 1.0, -2.0, -2.5, 0.3, 0.4};  // Angstrom, archive frame
  std::ostringstream list;
  list << points.size() / 3 << "\n";
  for (std::size_t k = 0; k < points.size(); k += 3) list << points[k] << " " << points[k + 1] << " " << points[k + 2] << "\n";
  writeFile(job.folder / "pts.txt", list.str());
  const char* models[] = {"mulliken", "nbo", "charges", "q"};
  std::vector<std::string> requests;
  for (const char* m : models)
    requests.push_back(std::string("readsurface=pts.txt_ascii property=elpot_") + m + " writesurface=" + m + ".txt_ascii pending");
  runGraphics(job, requests);

  const std::string proparc = readFile(job.folder / "proparc");
  const std::vector<double> atoms = archiveAtoms(job.folder / "archive");
  const struct {
    const char* model;
    const char* charges;
    const char* centres;  // null: the atoms
  } sets[] = {{"mulliken", "MULCHARGES", nullptr},
              {"nbo", "NATCHARGES", nullptr},
              {"charges", "ESPCHARGES", nullptr},
              {"q", "Q1_CHARGES", "Q1_COORDS"}};
  for (const auto& set : sets) {
    const std::vector<double> q = propertyBlock(proparc, set.charges);
    const std::vector<double> centres = set.centres ? propertyBlock(proparc, set.centres) : atoms;
    ASSERT_FALSE(q.empty()) << set.charges;
    ASSERT_EQ(centres.size(), 3 * q.size()) << set.charges;
    const std::vector<double> got = pointValues(job.folder / (std::string(set.model) + ".txt"));
    ASSERT_EQ(got.size(), points.size() / 3) << set.model;
    for (std::size_t p = 0; p < got.size(); ++p) {
      double want = 0;
      for (std::size_t c = 0; c < q.size(); ++c)
        want += q[c] / std::hypot(points[3 * p] * 1.8897269 - centres[3 * c], points[3 * p + 1] * 1.8897269 - centres[3 * c + 1],
                                  points[3 * p + 2] * 1.8897269 - centres[3 * c + 2]);
      want *= 627.51;
      EXPECT_NEAR(got[p], want, 2e-5 * std::fabs(want) + 1e-4) << set.model << " point " << p;
    }
  }
}

}  // namespace
