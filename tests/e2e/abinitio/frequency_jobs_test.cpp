// Numerical-frequency jobs of qv_abinitio against psi4: the archived Hessian, the wavenumbers it
// gives, the dipole derivatives; one-sided differences; a run stopped by SIGTERM and restarted
// from its checkpoint; and the jobs that must fail: restarts from no or another molecule's archive,
// an SCF that fails between displacements, MP2 frequencies, gradients from a foreign archive.
#include <signal.h>
#include <sys/types.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "abinitio_job.h"
#include "qv/io/keyword_registry.h"
#include "qv/symmetry/symmetry.h"

namespace {

using namespace abinitio_e2e;

struct Psi4Freq {
  const char* name;
  int n;
  std::vector<double> xyz;          // our archive's geometry, bohr
  std::vector<double> masses;       // amu
  std::vector<double> hessian;      // lower triangle by rows, hartree/bohr^2
  std::vector<double> wavenumbers;  // cm-1, ascending
  std::vector<double> dipderiv;     // per coordinate d mu_x, d mu_y, d mu_z, a.u.
};
const Psi4Freq kPsi4[] = {
#include "psi4_freq.inc"
};
const Psi4Freq& reference(const std::string& name) {
  for (const Psi4Freq& r : kPsi4)
    if (name == r.name) return r;
  throw std::runtime_error("no reference for " + name);
}

struct Psi4Gradient {
  const char* name;
  std::vector<double> gradient;  // hartree/bohr at the deck's geometry
};
const Psi4Gradient kPsi4Gradients[] = {
#include "psi4_numgrad.inc"
};
const std::vector<double>& psi4Gradient(const std::string& name) {
  for (const Psi4Gradient& r : kPsi4Gradients)
    if (name == r.name) return r.gradient;
  throw std::runtime_error("no gradient for " + name);
}

// The archive's sections as numbers: the counts line, GEOMETRY and HESSIAN (full square).
struct Archive {
  std::vector<std::string> lines;
  int progress = 0;
  std::vector<double> geometry, hessian;
};
Archive readArchive(const Job& job) {
  Archive a;
  a.lines = linesOf(readFile(job.file("archive")));
  if (a.lines.size() < 3) return a;
  a.progress = std::stoi(a.lines[2].substr(28, 4));
  const int n = std::stoi(a.lines[2].substr(0, 4));
  for (std::size_t k = 0; k < a.lines.size(); ++k) {
    if (a.lines[k].rfind("GEOMETRY", 0) == 0)
      for (int i = 0; i < n; ++i)
        for (int c = 0; c < 3; ++c) a.geometry.push_back(std::stod(a.lines[k + 1 + i].substr(3 + 14 * c, 14)));
    if (a.lines[k].rfind("HESSIAN ", 0) == 0) {
      const int n3 = std::stoi(a.lines[k + 1]);
      std::vector<double> values;
      for (std::size_t j = k + 2; j < a.lines.size(); ++j) {
        if (std::isalpha(static_cast<unsigned char>(a.lines[j][0]))) break;
        for (std::size_t p = 0; p + 19 <= a.lines[j].size(); p += 19) values.push_back(std::stod(a.lines[j].substr(p, 19)));
      }
      a.hessian.assign(static_cast<std::size_t>(n3) * n3, 0.0);
      std::size_t v = 0;
      for (int i = 0; i < n3; ++i)
        for (int j = 0; j < (a.progress > 0 ? n3 : i + 1) && v < values.size(); ++j, ++v)
          a.hessian[i + j * n3] = a.hessian[j + i * n3] = values[v];
    }
  }
  return a;
}

// The values of a property-archive block (its BEGIN to END lines).
std::vector<double> propBlock(const Job& job, const std::string& name) {
  const std::string text = readFile(job.file("proparc"));
  std::vector<double> v;
  const std::size_t at = text.find(" " + name + " ");
  if (at == std::string::npos) return v;
  const std::size_t begin = text.find("BEGIN\n", at), end = text.find("END\n", begin);
  std::istringstream in(text.substr(begin + 6, end - begin - 6));
  for (double x; in >> x;) v.push_back(x);
  return v;
}

// Harmonic wavenumbers (cm-1, ascending, imaginary ones negative) of a Hessian: mass-weighted,
// with translations and rotations about the centre of mass projected out; all but the 3n - 6
// nearest zero.
std::vector<double> wavenumbers(const std::vector<double>& H, const std::vector<double>& xyz,
                                const std::vector<double>& masses) {
  const int n = static_cast<int>(masses.size()), n3 = 3 * n;
  double com[3] = {0, 0, 0}, total = 0;
  for (int i = 0; i < n; ++i) {
    total += masses[i];
    for (int c = 0; c < 3; ++c) com[c] += masses[i] * xyz[3 * i + c];
  }
  for (double& c : com) c /= total;
  std::vector<std::vector<double>> basis;
  for (int k = 0; k < 6; ++k) {
    std::vector<double> v(n3, 0.0);
    for (int i = 0; i < n; ++i) {
      const double s = std::sqrt(masses[i]);
      const double r[3] = {xyz[3 * i] - com[0], xyz[3 * i + 1] - com[1], xyz[3 * i + 2] - com[2]};
      if (k < 3) {
        v[3 * i + k] = s;
      } else {
        const int a = k - 3, b = (a + 1) % 3, c = (a + 2) % 3;  // e_a x r
        v[3 * i + b] = -s * r[c];
        v[3 * i + c] = s * r[b];
      }
    }
    for (const auto& u : basis) {
      double d = 0;
      for (int j = 0; j < n3; ++j) d += u[j] * v[j];
      for (int j = 0; j < n3; ++j) v[j] -= d * u[j];
    }
    double norm = 0;
    for (double x : v) norm += x * x;
    if (norm < 1e-10) continue;
    for (double& x : v) x /= std::sqrt(norm);
    basis.push_back(v);
  }
  std::vector<double> P(static_cast<std::size_t>(n3) * n3, 0.0), M(P.size()), A(P.size());
  for (int i = 0; i < n3; ++i) {
    P[i + i * n3] = 1.0;
    for (const auto& u : basis)
      for (int j = 0; j < n3; ++j) P[i + j * n3] -= u[i] * u[j];
  }
  for (int i = 0; i < n3; ++i)
    for (int j = 0; j < n3; ++j) M[i + j * n3] = H[i + j * n3] / std::sqrt(masses[i / 3] * masses[j / 3]);
  for (int i = 0; i < n3; ++i)
    for (int j = 0; j < n3; ++j) {
      double s = 0;
      for (int k = 0; k < n3; ++k)
        for (int l = 0; l < n3; ++l) s += P[i + k * n3] * M[k + l * n3] * P[l + j * n3];
      A[i + j * n3] = s;
    }
  std::vector<double> eig(n3), vec(static_cast<std::size_t>(n3) * n3);
  qv::symmetry::jacobi(n3, A.data(), eig.data(), vec.data(), n3, n3, 0);
  // The rigid motions' eigenvalues are the ones nearest zero (a saddle's negative one is not).
  std::sort(eig.begin(), eig.end(), [](double x, double y) { return std::fabs(x) < std::fabs(y); });
  std::sort(eig.begin() + static_cast<std::ptrdiff_t>(basis.size()), eig.end());
  // sqrt(hartree / (bohr^2 amu)) in cm-1.
  const double toWavenumber = 5140.4871;
  std::vector<double> w;
  for (int k = static_cast<int>(basis.size()); k < n3; ++k) w.push_back(std::copysign(std::sqrt(std::fabs(eig[k])), eig[k]) * toWavenumber);
  return w;
}

double maxDiff(const std::vector<double>& a, const std::vector<double>& b) {
  double d = 0.0;
  for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i) d = std::max(d, std::fabs(a[i] - b[i]));
  return d;
}

std::vector<double> square(const std::vector<double>& lower, int n3) {
  std::vector<double> h(static_cast<std::size_t>(n3) * n3);
  std::size_t v = 0;
  for (int i = 0; i < n3; ++i)
    for (int j = 0; j <= i; ++j, ++v) h[i + j * n3] = h[j + i * n3] = lower[v];
  return h;
}

// A fixture's job directory with its deck's first line replaced.
Job jobWithKeywords(const std::string& name, const std::string& keywords) {
  Job job{makeJobDir(fixture(name)), {}, {}, {}};
  const std::string deck = readFile(job.file("input"));
  writeFile(job.file("input"), keywords + deck.substr(deck.find('\n')));
  return job;
}
void runIn(Job& job) {
  job.result = run(backendPath("qv_abinitio"), jobOptions(job));
  job.collect();
}

TEST(FrequencyJob, HessianWavenumbersAndDipoleDerivativesMatchPsi4) {
  for (const char* name : {"water", "ammonia", "ethane"}) {
    SCOPED_TRACE(name);
    const Psi4Freq& ref = reference(name);
    const Job job = runJob(std::string("freq_") + name);
    expectEnd(job, 0, "Successful completion");
    EXPECT_TRUE(hasLine(job.output, " Hessian Estimation Complete"));
    const Archive a = readArchive(job);
    EXPECT_EQ(a.progress, 0);
    ASSERT_EQ(a.geometry.size(), ref.xyz.size());
    EXPECT_LE(maxDiff(a.geometry, ref.xyz), 1e-7);
    const int n3 = 3 * ref.n;
    ASSERT_EQ(a.hessian.size(), static_cast<std::size_t>(n3) * n3);
    EXPECT_LE(maxDiff(a.hessian, square(ref.hessian, n3)), 5e-5);
    const std::vector<double> w = wavenumbers(a.hessian, ref.xyz, ref.masses);
    ASSERT_EQ(w.size(), ref.wavenumbers.size());
    for (std::size_t k = 0; k < w.size(); ++k) EXPECT_NEAR(w[k], ref.wavenumbers[k], 1.0) << k;
    const std::vector<double> d = propBlock(job, "DIPDERIV");
    ASSERT_EQ(d.size(), ref.dipderiv.size());
    for (std::size_t k = 0; k < d.size(); ++k) EXPECT_NEAR(d[k], ref.dipderiv[k], 2e-4) << k;
  }
}

// Nitromethane's methyl torsion (six-fold, 16 cm-1) is nearly free: the three-point quotient's
// error along it (a quartic term over the step squared) alone puts it at 15.1 cm-1 against the
// 16.0 of psi4's analytic Hessian. Every mode is within 0.1 cm-1 of psi4's, the rotor included.
TEST(FrequencyJob, ANearlyFreeRotorHasTheWavenumberOfTheAnalyticHessian) {
  const Psi4Freq& ref = reference("nitromethane");
  const Job job = runJob("freq_nitromethane");
  expectEnd(job, 0, "Successful completion");
  const Archive a = readArchive(job);
  ASSERT_EQ(a.hessian.size(), static_cast<std::size_t>(9 * ref.n * ref.n));
  EXPECT_LE(maxDiff(a.hessian, square(ref.hessian, 3 * ref.n)), 5e-5);
  const std::vector<double> w = wavenumbers(a.hessian, ref.xyz, ref.masses);
  ASSERT_EQ(w.size(), ref.wavenumbers.size());
  for (std::size_t k = 0; k < w.size(); ++k) EXPECT_NEAR(w[k], ref.wavenumbers[k], 0.1) << k;
  // The dipole derivatives stay the three-point ones.
  const std::vector<double> d = propBlock(job, "DIPDERIV");
  ASSERT_EQ(d.size(), ref.dipderiv.size());
  for (std::size_t k = 0; k < d.size(); ++k) EXPECT_NEAR(d[k], ref.dipderiv[k], 2e-4) << k;
}

// With d functions: water in 6-31G* (Cartesian d) at the 3-21G deck's geometry. psi4 1.3.2
// hessian('scf') in our exported basis, pk, c1, tests/reference/freq/psi4_freq_dbasis.py.
TEST(FrequencyJob, HessianWithDFunctionsMatchesPsi4) {
  const std::vector<double> psi4Lower = {
      0.0163371774,  -0.0000000000, 0.7117943058,  0.0000000000,  0.0000000000,  0.4763997399,  -0.0081685887,
      0.0000000000,  -0.0000000000, 0.0110375119,  0.0000000000,  -0.3558971529, 0.1862457587,  -0.0000000000,
      0.3838449480,  -0.0000000000, 0.2541177415,  -0.2381998700, 0.0000000000,  -0.2201817501, 0.2189069373,
      -0.0081685887, -0.0000000000, -0.0000000000, -0.0028689232, -0.0000000000, -0.0000000000, 0.0110375119,
      -0.0000000000, -0.3558971529, -0.1862457587, -0.0000000000, -0.0279477951, -0.0339359914, 0.0000000000,
      0.3838449480,  -0.0000000000, -0.2541177415, -0.2381998700, 0.0000000000,  0.0339359914,  0.0192929327,
      0.0000000000,  0.2201817501,  0.2189069373};
  Job job = jobWithKeywords("freq_water", "RHF 6-31G* FREQ UNITS=AU");
  runIn(job);
  expectEnd(job, 0, "Successful completion");
  const Archive a = readArchive(job);
  ASSERT_EQ(a.hessian.size(), 81u);
  EXPECT_LE(maxDiff(a.hessian, square(psi4Lower, 9)), 5e-5);
}

// OPT FREQ: the Hessian at the optimiser's final geometry. psi4 1.3.2 hessian('scf') at that
// geometry (our archive's, bohr), RHF/3-21G ours, pk, c1, tests/reference/freq/psi4_opt_freq.py;
// both Hessians analysed alike with psi4's masses.
TEST(FrequencyJob, FrequenciesAfterAnOptimisationAreThoseOfItsFinalGeometry) {
  const std::vector<double> finalGeometry = {0.0, 0.0, 0.7185414, 0.0, 1.4750056, -0.3592707, 0.0, -1.4750056, -0.3592707};
  const std::vector<double> psi4Lower = {
      0.0000448364,  0.0000000000,  0.7152020799,  0.0000000000,  -0.0000000000,  0.4353128024,  -0.0000224182,
      -0.0000000000,  0.0000000000,  0.0000315552,  -0.0000000000,  -0.3576010399,  0.1826799761,  0.0000000000,
      0.3950479158,  0.0000000000,  0.2612888827,  -0.2176564012,  -0.0000000000,  -0.2219844294,  0.2043126994,
      -0.0000224182,  -0.0000000000,  -0.0000000000,  -0.0000091370,  -0.0000000000,  -0.0000000000,  0.0000315552,
      -0.0000000000,  -0.3576010399,  -0.1826799761,  -0.0000000000,  -0.0374468758,  -0.0393044533,  0.0000000000,
      0.3950479158,  -0.0000000000,  -0.2612888827,  -0.2176564012,  0.0000000000,  0.0393044533,  0.0133437019,
      0.0000000000,  0.2219844294,  0.2043126994};
  const Job job = runJob("opt_freq_water");
  expectEnd(job, 0, "Successful completion");
  EXPECT_TRUE(hasLine(job.output, " Hessian Estimation Complete"));
  const Archive a = readArchive(job);
  ASSERT_EQ(a.geometry.size(), 9u);
  EXPECT_LE(maxDiff(a.geometry, finalGeometry), 2e-7);
  ASSERT_EQ(a.hessian.size(), 81u);
  const std::vector<double> psi4 = square(psi4Lower, 9);
  EXPECT_LE(maxDiff(a.hessian, psi4), 5e-5);
  const std::vector<double>& masses = reference("water").masses;
  const std::vector<double> ours = wavenumbers(a.hessian, finalGeometry, masses);
  const std::vector<double> theirs = wavenumbers(psi4, finalGeometry, masses);
  ASSERT_EQ(ours.size(), theirs.size());
  for (std::size_t k = 0; k < ours.size(); ++k) EXPECT_NEAR(ours[k], theirs[k], 1.0) << k;
}

// A saddle search without a Hessian from torsional starts of propene's methyl turn: the run turned
// half way from an RDKit conformer (no symmetry) and the one in its mirror plane (the turn breaks
// the plane) both end at the saddle, its frequencies those of a saddle of one imaginary mode.
// psi4 1.3.2, tests/reference/opt/psi4_torsion_saddle.py: opt_type ts from its own Hessian,
// gau_verytight, our 3-21G; wavenumbers from its Hessian there.
TEST(FrequencyJob, SaddleSearchFromATorsionalStartEndsAtPsi4sSaddle) {
  const double psi4Energy = -116.4211857459, psi4Imaginary = -204.36;
  const std::vector<double> masses = {12.0, 12.0, 12.0, 1.00782503, 1.00782503, 1.00782503,
                                      1.00782503, 1.00782503, 1.00782503};
  for (const char* start : {"ts_propene_turned", "ts_propene_plane"}) {
    SCOPED_TRACE(start);
    const Job job = runJob(start);
    expectEnd(job, 0, "Successful completion");
    double energy = 0.0;
    for (const std::string& l : job.output) std::sscanf(l.c_str(), "  E(HF)  = %lf a.u.", &energy);
    EXPECT_NEAR(energy, psi4Energy, 1e-6);
    const Archive a = readArchive(job);
    ASSERT_EQ(a.hessian.size(), 27u * 27u);
    const std::vector<double> w = wavenumbers(a.hessian, a.geometry, masses);
    ASSERT_EQ(w.size(), 21u);
    EXPECT_NEAR(w[0], psi4Imaginary, 5.0);
    EXPECT_GT(w[1], 400.0);
  }
}

// The first value of an archive section (the SCF energy of ENERGY, the first orbital energy of
// WAVEFUNC).
double firstValue(const Archive& a, const std::string& section) {
  for (std::size_t k = 0; k + 1 < a.lines.size(); ++k)
    if (a.lines[k].rfind(section, 0) == 0) return std::stod(a.lines[k + 1].substr(0, 19));
  return 0.0;
}

// The archive's text with the run its counts line names (columns 59-66) replaced.
std::string relabelled(std::string text, const std::string& run) {
  const std::size_t counts = text.find('\n', text.find('\n') + 1) + 1;
  std::string label = run;
  label.resize(8, ' ');
  text.replace(counts + 58, 8, label);
  return text;
}

// The frequencies at the end point of a search (READGEOM after the search's archive) judge it.
// Planar phosphine is the saddle point of its inversion (one imaginary A2'' mode): as a minimum
// search's end the job goes on from it, displaced along that mode, to the pyramid in C3v, whose
// frequencies are then all real; as a transition state's end it is what was asked for. A minimum
// as a transition state's end is a saddle point of no imaginary mode, and says so where the job
// ends. An energy job's geometry is not judged.
TEST(FrequencyJob, TheEndPointOfASearchIsJudgedByItsFrequencies) {
  const Job planar = runJob("energy_phosphine_planar");
  expectEnd(planar, 0, "Successful completion");
  const double planarEnergy = firstValue(readArchive(planar), "ENERGY");
  const std::vector<double> masses = {30.97376, 1.00794, 1.00794, 1.00794};
  struct Case {
    const char* run;
    bool fromMinimum;  // the previous archive is the minimum the first case ends at
    bool goesOn;
    const char* reason;
  };
  const Case cases[] = {
      {"OPT", false, true, "Successful completion"},
      {"TSOPT", false, false, "Successful completion"},
      {"NOOPT", false, false, "Successful completion"},
      {"TSOPT", true, false, "saddle point: 0 imaginary frequencies"},
  };
  std::string minimum;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.run) + (c.fromMinimum ? " at the minimum" : " at the planar saddle point"));
    Job job{makeJobDir(fixture("freq_phosphine_readgeom")), {}, {}, {}};
    writeFile(job.file("parchive"), relabelled(c.fromMinimum ? minimum : readFile(planar.file("archive")), c.run));
    runIn(job);
    expectEnd(job, 0, c.reason);
    const std::string text = readFile(job.file("output"));
    EXPECT_EQ(text.find("  Not a minimum: displaced along the mode of") != std::string::npos, c.goesOn) << text;
    EXPECT_EQ(text.find("saddle point: ") != std::string::npos, std::string(c.reason).rfind("saddle", 0) == 0);
    const Archive a = readArchive(job);
    const double energy = firstValue(a, "ENERGY");
    if (c.goesOn) {
      EXPECT_NE(text.find("  No imaginary frequencies: the geometry is a minimum"), std::string::npos) << text;
      EXPECT_EQ(a.lines[2].substr(72, 3), "C3V") << a.lines[2];
      EXPECT_LT(energy, planarEnergy - 1e-3);
      const std::vector<double> w = wavenumbers(a.hessian, a.geometry, masses);
      ASSERT_EQ(w.size(), 6u);
      EXPECT_GT(w.front(), 500.0);
      minimum = readFile(job.file("archive"));
    } else if (!c.fromMinimum) {
      EXPECT_NEAR(energy, planarEnergy, 1e-8);
      EXPECT_EQ(text.find("Imaginary frequencies"), std::string::npos) << text;
    }
  }
}

// The final archive of a frequency job keeps the wave function of the undisplaced geometry.
TEST(FrequencyJob, FinalArchiveKeepsTheReferenceWaveFunction) {
  Job energy = jobWithKeywords("freq_water", "RHF 3-21G UNITS=AU");
  runIn(energy);
  const Job freq = runJob("freq_water");
  const Archive a = readArchive(energy), b = readArchive(freq);
  EXPECT_NEAR(firstValue(b, "ENERGY"), firstValue(a, "ENERGY"), 1e-8);
  EXPECT_NEAR(firstValue(b, "WAVEFUNC"), firstValue(a, "WAVEFUNC"), 1e-6);
  EXPECT_TRUE(b.lines.size() > 2 && b.lines[2].find("FREQ") != std::string::npos);
}

TEST(FrequencyJob, BackwardDifferencesGiveTheCentralWavenumbersToOnePercent) {
  const Psi4Freq& ref = reference("water");
  const Job central = runJob("freq_water");
  Job oneSided = jobWithKeywords("freq_water", "RHF 3-21G FREQ=FD UNITS=AU PRINTLEV=2");
  runIn(oneSided);
  expectEnd(oneSided, 0, "Successful completion");
  EXPECT_TRUE(hasLine(oneSided.output, " Estimating Force Constant Matrix by backward-differences"));
  EXPECT_TRUE(hasLine(oneSided.output, " Finite-Difference step size is 0.002500 a.u."));
  const std::vector<double> wc = wavenumbers(readArchive(central).hessian, ref.xyz, ref.masses);
  const std::vector<double> wf = wavenumbers(readArchive(oneSided).hessian, ref.xyz, ref.masses);
  ASSERT_EQ(wf.size(), wc.size());
  for (std::size_t k = 0; k < wc.size(); ++k) EXPECT_NEAR(wf[k], wc[k], 0.01 * wc[k]) << k;
}

// The Hessian divides differences of the displaced points' gradients by the step, so their SCFs
// converge to the frequency stage's threshold, below a lone gradient's; a CONVERGE= of the deck
// holds for every SCF of the job.
TEST(FrequencyJob, DisplacedPointsConvergeTighterUnlessTheDeckSetsTheThreshold) {
  const double tight = qv::io::keywordDefault("CONVERGE", qv::io::KeywordStage::frequencies);
  const double gradient = qv::io::keywordDefault("CONVERGE", qv::io::KeywordStage::gradient);
  ASSERT_LT(tight, gradient);
  const struct {
    const char* keywords;
    double reference, displaced;  // the largest RMS change each may stop at
  } cases[] = {
      {"RHF 3-21G FREQ UNITS=AU PRINTLEV=2", gradient, tight},
      {"RHF 3-21G FREQ UNITS=AU PRINTLEV=2 CONVERGE=1.0E-06", 1.0e-6, 1.0e-6},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.keywords);
    Job job = jobWithKeywords("freq_water", c.keywords);
    runIn(job);
    expectEnd(job, 0, "Successful completion");
    std::vector<double> rms;
    const std::string lead = "  RMS Density converged to ";
    for (const std::string& line : job.output)
      if (line.rfind(lead, 0) == 0) rms.push_back(std::stod(line.substr(lead.size())));
    ASSERT_GE(rms.size(), 3u);  // the reference point, then the displaced ones
    EXPECT_LE(rms[0], c.reference);
    const double loosest = *std::max_element(rms.begin() + 1, rms.end());
    EXPECT_LE(loosest, c.displaced);
    // The deck's own threshold is not tightened: some displaced point stops above the default's.
    if (c.displaced > tight) {
      EXPECT_GT(loosest, tight);
    }
  }
}

// SIGTERM while the second atom is displaced: the job ends with 14 at once, naming the first
// atom's checkpoint; RESTART from that checkpoint computes the atoms left and ends with the
// Hessian of an uninterrupted run.
TEST(FrequencyJob, StoppedRunRestartsFromItsCheckpoint) {
  // Converged far enough that the SCFs of the two runs, started from different orbitals, agree.
  const std::string tight = " UNITS=AU CONVERGE=0.0000000001";
  Job whole = jobWithKeywords("freq_ethane", "RHF 3-21G FREQ" + tight);
  runIn(whole);
  ASSERT_EQ(whole.result.exitStatus, 0);
  Job job = jobWithKeywords("freq_ethane", "RHF 3-21G FREQ PRINTLEV=2" + tight);
  const RunOptions options = jobOptions(job);
  std::thread runner([&] { job.result = run(backendPath("qv_abinitio"), options); });
  const std::string input = (job.dir.path / "input").string();
  bool started = false;
  pid_t pid = 0;
  for (int i = 0; i < 12000 && !started; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (!job.has("output")) continue;
    const std::string text = readFile(job.file("output"));
    const std::size_t first = text.find(" Displacing atom number:");
    started = first != std::string::npos && text.find(" Displacing atom number:", first + 1) != std::string::npos;
    if (started) pid = processWithArgument(input);
  }
  if (pid != 0) ::kill(pid, SIGTERM);
  runner.join();
  ASSERT_TRUE(started) << "the frequencies never started";
  ASSERT_NE(pid, 0) << "the job's process was not found";
  job.collect();
  expectEnd(job, 14, "Stopped on request");
  EXPECT_TRUE(hasLine(job.output, "  Termination request received"));
  EXPECT_TRUE(hasLine(job.output, "  Intermediate archive written as " + job.file("archive").string()));
  const Archive checkpoint = readArchive(job);
  ASSERT_GE(checkpoint.lines.size(), 2u);
  EXPECT_EQ(checkpoint.lines[1].substr(0, 34), "  NUMERICAL FREQUENCY:  CHECKPOINT");
  EXPECT_EQ(checkpoint.progress, 1);

  Job again = jobWithKeywords("freq_ethane", "RHF 3-21G RESTART PRINTLEV=2" + tight);
  fs::copy_file(job.file("archive"), again.file("parchive"));
  runIn(again);
  expectEnd(again, 0, "Successful completion");
  EXPECT_TRUE(hasLine(again.output, "   Restarting frequency at atom            2  of            8"));
  // Only the second unique atom (a hydrogen) is displaced.
  EXPECT_EQ(std::count_if(again.output.begin(), again.output.end(),
                          [](const std::string& l) { return l.rfind(" Displacing atom number:", 0) == 0; }),
            1);
  EXPECT_LE(maxDiff(readArchive(again).hessian, readArchive(whole).hessian), 1e-8);
}

// Jobs that must fail: the message, a failed status, and no archive made up of what is missing.
TEST(FrequencyJob, FailingRunsSayWhyAndKeepTheArchives) {
  struct Case {
    const char* what;
    const char* fixture;
    const char* keywords;
    const char* previous;  // fixture whose archive becomes the previous archive, or null
    const char* message;
    int status;
  } cases[] = {
      // The core guess keeps the energy SCF from reading the archive itself.
      {"restart without an archive", "freq_water", "RHF 3-21G RESTART UNITS=AU GUESS=CORE", nullptr,
       "  Trying to read from nonexistent archive (for restart)", 1},
      {"restart from an energy archive", "freq_water", "RHF 3-21G RESTART UNITS=AU GUESS=CORE", "water_321g",
       "  No Hessian information found on archive", 1},
      {"restart from another molecule's archive", "freq_water", "RHF 3-21G RESTART UNITS=AU GUESS=CORE",
       "freq_ammonia", "    Call from RSTFREQ", 1},
      {"restart at another geometry", "water_321g", "RHF 3-21G RESTART UNITS=AU GUESS=CORE", "freq_water",
       "    Call from RSTFREQ", 1},
      // From the finished run's orbitals the undisplaced SCFs converge in two cycles, a displaced
      // one does not.
      {"SCF failing between displacements", "freq_water", "RHF 3-21G RESTART UNITS=AU MAXCYCLE=2", "freq_water",
       "  ***ERROR*** SCF did not converge - Abort numerical frequency", 29},
      // Water has 13 functions in 3-21G and in 6-31G.
      {"gradient from another basis's orbitals", "water_321g", "RHF 3-21G GRADIENT=2 UNITS=AU", "water_631g",
       "  The previous archive holds another basis: no gradient from its orbitals", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Job job = jobWithKeywords(c.fixture, c.keywords);
    std::string previous;
    if (c.previous != nullptr) {
      const Job first = std::string(c.previous) == "water_631g"
                            ? [] {
                                Job j = jobWithKeywords("water_321g", "RHF 6-31G UNITS=AU");
                                runIn(j);
                                return j;
                              }()
                            : runJob(c.previous);
      ASSERT_TRUE(first.has("archive"));
      fs::copy_file(first.file("archive"), job.file("parchive"));
      previous = readFile(job.file("parchive"));
    }
    runIn(job);
    ASSERT_TRUE(job.result.exited);
    EXPECT_EQ(job.result.exitStatus, c.status);
    EXPECT_TRUE(hasLine(job.output, c.message)) << c.message;
    if (!previous.empty()) {
      EXPECT_EQ(readFile(job.file("parchive")), previous);
    }
    EXPECT_FALSE(job.has("GRADqv"));
    EXPECT_FALSE(job.has("grads.xyz"));
    if (c.status == 29 && job.has("archive")) {
      // What an SCF failure leaves is a checkpoint, never a finished Hessian.
      EXPECT_EQ(linesOf(readFile(job.file("archive")))[1].substr(0, 34), "  NUMERICAL FREQUENCY:  CHECKPOINT");
    }
    if (std::string(c.keywords).rfind("RMP2", 0) == 0) {
      ASSERT_TRUE(job.has("archive"));
      EXPECT_FALSE(hasLineStarting(linesOf(readFile(job.file("archive"))), "HESSIAN"));
    }
  }
}

// GRADIENT=2 after an energy job at the same geometry: the gradient of GRADIENT=1 and of psi4,
// without an SCF.
TEST(FrequencyJob, GradientFromTheEnergyJobsOrbitals) {
  const Job energy = runJob("water_321g");
  ASSERT_EQ(energy.result.exitStatus, 0);
  Job direct = jobWithKeywords("water_321g", "RHF 3-21G GRADIENT=1 UNITS=AU CONVERGE=0.0000000001");
  runIn(direct);
  Job job = jobWithKeywords("water_321g", "RHF 3-21G GRADIENT=2 UNITS=AU");
  fs::copy_file(energy.file("archive"), job.file("parchive"));
  runIn(job);
  expectEnd(job, 0, "Successful completion");
  EXPECT_FALSE(hasLineStarting(job.output, "  RMS Density converged"));
  EXPECT_TRUE(hasLine(job.output, "  E(HF)  =       0.0000000 a.u."));
  const std::vector<double> a = gradqvValues(direct), b = gradqvValues(job);
  const std::vector<double>& psi4 = psi4Gradient("water");
  ASSERT_EQ(a.size(), 9u);
  ASSERT_EQ(b.size(), 9u);
  for (std::size_t k = 0; k < 9; ++k) {
    EXPECT_NEAR(b[k], a[k], 1e-7) << k;
    EXPECT_NEAR(b[k], psi4[k], 1e-6) << k;
  }
}

}  // namespace
