// The job dispatcher: basis and electron census, integral tables, memory model, geometry report
// and close-contact check, the run type, energies, orbitals and the final archive.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "energy_step.h"
#include "frequency_step.h"
#include "gradient_files.h"
#include "job_record.h"
#include "optimisation_run.h"
#include "qv/common/backend_run.h"
#include "qv/constraints/constraints.h"
#include "preopt_geometry.h"
#include "qv/io/archive_file.h"
#include "qv/basis/basis_labels.h"
#include "qv/eri/boys_function.h"
#include "qv/common/electron_counts.h"
#include "qv/gradient/hf_gradient.h"
#include "qv/io/geometry.h"
#include "qv/exits/hf_exit.h"
#include "qv/frequencies/imaginary_modes.h"
#include "qv/common/job_dir.h"
#include "qv/common/job_stop.h"
#include "qv/common/memest.h"
#include "qv/common/messages.h"
#include "qv/common/named_memory.h"
#include "qv/optimiser/optimiser_print.h"
#include "qv/symmetry/orbital_symmetry.h"
#include "qv/symmetry/symmetry.h"
#include "qv/rys/rys_roots.h"
#include "qv/common/signals.h"

using qv::common::estimateWorkMemory;
using qv::common::flushout;
using qv::common::jobPrintf;
using qv::common::jobStop;
using qv::common::maxBasisFunctions;
using qv::common::softKillRequested;
using qv::exits::setHfCompletionNote;
using qv::exits::setHfFailureReason;
using qv::io::ang2bohr;
using qv::io::ArchiveExtras;
using qv::io::ArchiveJob;
using qv::io::archivePath;
using qv::io::bohr2ang;
using qv::io::chkclose;
using qv::io::geomprt;
using qv::optimiser::printGeometry;

namespace qv::driver {

namespace {

void flush6() {
  const std::int32_t six = 6;
  flushout(&six);
}

bool printing(const JobRecord& job, int level) { return job.settings.run.printLevel > level; }

// Shell census; returns true when some shell is a d shell.
bool shellCensus(JobRecord& job) {
  std::int32_t s = 0, p = 0, sp = 0, d6 = 0, d5 = 0;
  for (std::int32_t k = 1; k <= job.basis.nshell; ++k) {
    const qv::chem::ShellRecord& sh = job.basis.shells(k);
    if (sh.type == qv::chem::kShellS) ++s;
    else if (sh.type == qv::chem::kShellL) ++(sh.reduced == 1 ? p : sp);
    else if (sh.type == qv::chem::kShellD) ++(sh.reduced == 1 ? d5 : d6);
  }
  if (printing(job, 0)) {
    jobPrintf("  Number of shells: %3d\n", job.basis.nshell);
    if (s) jobPrintf("   %3d S shells\n", s);
    if (p) jobPrintf("   %3d P shells\n", p);
    if (sp) jobPrintf("   %3d SP shells\n", sp);
    if (d6) jobPrintf("   %3d 6D shells\n", d6);
    if (d5) jobPrintf("   %3d 5D shells\n", d5);
    jobPrintf("  Number of basis functions: %3d\n", job.basis.nbf);
  }
  if (s == job.basis.nshell) job.settings.scf.diis = false;
  return d6 + d5 > 0;
}

void countElectrons(JobRecord& job) {
  std::int32_t heavy = 0;
  for (std::int32_t i = 0; i < job.n; ++i)
    if (job.mol->elementNumbers[i] != 1) ++heavy;
  const common::ElectronCounts c = common::electronCounts(job.n, job.mol->elementNumbers, job.charge, job.multiplicity,
                                                  job.openShell ? 1 : 0);
  if (printing(job, 0))
    jobPrintf("  Number of electrons:       %3lld\n", static_cast<long long>(c.electrons));
  // The deck's counts were checked with the molecule; only the basis can still be too small.
  const std::string problem = common::electronCountProblem(c, job.multiplicity, job.basis.nbf);
  if (!problem.empty()) {
    jobPrintf("\n  ***ERROR*** %s\n\n", problem.c_str());
    jobStop(1);
  }
  job.nalpha = c.nalpha;
  job.nbeta = job.openShell ? c.nbeta : 0;
  if (printing(job, 0))
    jobPrintf("  Number of heavy atoms:     %3d\n  Number of hydrogens:       %3d\n", heavy, job.n - heavy);
}

std::int32_t estimateWords(const JobRecord& job, std::int32_t mode) {
  const std::int32_t sym = job.useSymmetry ? 1 : 0;
  common::WorkMemoryJob w{job.inputAtoms,
                          job.n,
                          job.mol->elementNumbers,
                          job.basis.nbf,
                          job.basis.nshell,
                          reinterpret_cast<const std::int32_t*>(job.basis.shells.data()),
                          job.basis.nprim,
                          sym,
                          job.nop,
                          job.charge,
                          job.multiplicity};
  const JobSettings& s = job.settings;
  w.abelian = s.scf.abelian;
  w.unrestricted = !s.run.restricted;
  w.mp2Level = s.run.mp2Level;
  w.memoryModel = s.resources.memoryModel;
  w.smallMemory = true;  // every job runs the small-memory layout
  w.gdiis = s.optimiser.gdiis;
  w.extraWords = s.run.extraWords;
  return estimateWorkMemory(w, mode);
}

std::int32_t clampWords(std::int64_t w) {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(w, 0, std::numeric_limits<std::int32_t>::max()));
}

// The job memory in words: AVAILRAM when given, else the job's limit.
std::int32_t jobMemory(const JobRecord& job) {
  const std::int64_t words = job.settings.resources.jobMemoryWords;
  return words >= 1 ? static_cast<std::int32_t>(words) : job.run->jobMemoryWords();
}

// The SCF variant of the keywords (INCORE, INMEMORY and FASTHF 0, HYBRIDSCF 2); direct when none
// was given.
std::int32_t keywordModel(std::int32_t asked) { return asked == 0 || asked == 2 ? asked : 1; }

// The memory model; false after a memory test (no calculation).
bool memoryModel(JobRecord& job, std::int32_t& jobStatus) {
  const std::int32_t asked = job.settings.resources.memoryModel;
  if (asked == -2) {
    const std::int32_t memory = jobMemory(job);
    const std::int32_t hybrid = clampWords(2LL * memory - 2), incore = clampWords(memory - 1LL),
                       open = clampWords(memory / 2 - 1LL);
    jobPrintf(
        " Basis Function Limits for %7.1f Mb of Ram\n          hybrid closed shell < %3d\n"
        "          incore closed shell < %3d\n          incore open shell   < %3d\n\n",
        memory * 8.0 / 1048576.0, maxBasisFunctions(&hybrid), maxBasisFunctions(&incore),
        maxBasisFunctions(&open));
    jobPrintf("\n  Memory tested.  No calculation is done\n");
    jobStatus = 0;
    return false;
  }
  const std::int32_t model = keywordModel(asked);
  job.settings.resources.memoryModel = model;
  job.settings.mp2.memoryModel = model;
  job.settings.archive.directScf = model == 1;
  const std::int64_t nbf = job.basis.nbf, A = job.inputAtoms, n = job.n;
  std::int64_t blocks = 4 * A + 4 + nbf + nbf * nbf + n * n;
  if (job.openShell) blocks += nbf + nbf * nbf;
  const std::int64_t estimate = estimateWords(job, job.jobType) + blocks;
  // The MP2 step's arrays beyond its work, and the Fock build's further threads, come out of what
  // the job memory leaves beside these blocks (and the work).
  job.settings.mp2.jobMemoryWords = std::max<std::int64_t>(job.settings.mp2.jobMemoryWords - blocks, 0);
  job.settings.scf.fockTeamWords = std::max<std::int64_t>(jobMemory(job) - estimate, 0);
  static const char* const kNames[3] = {"incore", "direct", "hybrid"};
  if (printing(job, 0)) {
    jobPrintf("  Memory model: %6s %7.1f Mb\n", kNames[model],
              static_cast<double>(static_cast<float>(estimate) * static_cast<float>(1.0 / 131072.0)));
    jobPrintf("  Job memory:          %7.1f Mb\n", jobMemory(job) / 131072.0);
  }
  return true;
}

// Geometry report and close-contact check; false when the job stops here.
bool checkGeometry(JobRecord& job, std::int32_t& jobStatus) {
  MoleculeBlocks& m = *job.mol;
  const RunSettings& r = job.settings.run;
  if (r.partial) jobPrintf("  Partial minimization performed\n");
  if (job.jobType != 3 || r.printLevel == 1 || job.checkOnly) {
    if (printing(job, 1) || r.printCoordinates)
      printGeometry(6, r.units, r.deckInBohr, job.n, m.elementNumbers, m.workingXyz, job.labels, m.MAPA, m.FRZA,
                    r.partial ? 1 : 0);
    if (printing(job, 0))
      jobPrintf("\n  Point Group = %3.3s Order = %2d Nsymop = %2d\n  This system has %3d degrees of freedom\n",
                job.group.c_str(), job.order, job.nop, job.ndof);
    flush6();
  }
  std::copy(m.workingXyz, m.workingXyz + 3 * job.n, m.CZ2);
  if (r.units == 1) bohr2ang(3 * job.n, m.CZ2);
  std::int32_t tooClose = 0;
  if (r.printLevel <= 2) {
    chkclose(job.n, m.CZ2, tooClose);
  } else {
    double* D = grabWords(static_cast<std::int64_t>(job.n) * job.n, "QV DIST ");
    geomprt(job.n, m.CZ2, reinterpret_cast<std::int32_t*>(job.WORKA), D, tooClose);
    freeWords(D);
  }
  flush6();
  if (tooClose != 0) {
    // A geometry with atoms on top of each other is an input error, not a finished job.
    jobPrintf("\n  Atoms too close together: no calculation is done\n\n");
    setHfFailureReason("Atoms too close together: no calculation is done");
    jobStatus = 1;
    return false;
  }
  return !job.checkOnly;
}

void unavailable(const char* what, std::int32_t& jobStatus) {
  const std::string text = std::string(what) + " are not available in this installation";
  jobPrintf("\n  %s\n\n", text.c_str());
  setHfFailureReason(text.c_str());
  jobStatus = 1;
}

void runJobType(JobRecord& job, OrbitalArrays& orbitals, std::int32_t& jobStatus) {
  MoleculeBlocks& m = *job.mol;
  RunSettings& r = job.settings.run;
  job.energies[0] = job.energies[1] = 0.0;
  // The SCF, the optimisers and the archive work in bohr.
  if (r.units == 0) ang2bohr(job.n, m.workingXyz);
  if (r.mp2Level != 0) {
    // No MP2 code of this build gives gradients, so an optimisation on MP2 energies runs only
    // constrained, on gradients from energies.
    const bool constrainedNumerical = r.constrain != 0 && r.numericalGradient;
    const char* missing = job.jobType == 2                          ? "MP2 gradients"
                          : job.jobType == 3 && !constrainedNumerical ? "MP2 optimisations"
                                                                      : nullptr;
    if (missing != nullptr) {
      unavailable(missing, jobStatus);
      return;
    }
  }
  if (job.jobType == 1) {
    const std::int32_t words = estimateWords(job, 1);
    double* scratch = grabWords(words, "QV SCR  ");
    runHfEnergy(job, 1, scratch, words, orbitals, jobStatus);
    freeWords(scratch);
  } else if (job.jobType == 2) {
    const std::int32_t words = estimateWords(job, 2);
    double* scratch = grabWords(words, "QV SCR  ");
    if (r.gradientFiles == 2)
      runArchiveGradient(job, orbitals, jobStatus);
    else
      runHfEnergy(job, 2, scratch, words, orbitals, jobStatus);
    if (jobStatus == 0) {
      gradient::gradprt(job.n, m.elementNumbers, job.CGRD);
      if (r.gradientFiles != 0) {
        // Other programs read the gradient in the input orientation.
        const double* r = job.orientation;
        for (std::int32_t a = 0; a < job.n; ++a) {
          double* g = job.CGRD + 3 * a;
          const double gx = g[0], gy = g[1], gz = g[2];
          g[0] = r[0] * gx + r[1] * gy + r[2] * gz;
          g[1] = r[3] * gx + r[4] * gy + r[5] * gz;
          g[2] = r[6] * gx + r[7] * gy + r[8] * gz;
        }
        writeGradientFiles(job.n, job.CGRD, job.energies[0]);
      }
    }
    freeWords(scratch);
  } else if (job.jobType == 3) {
    // With no constraint in the deck the option is dropped and the plain optimiser runs.
    Constraints constraints;
    constraints.table = {job.ICTYP, job.RCON, job.SIGMA, job.IC1, job.IC2, job.IC3, job.IC4};
    if (r.constrain != 0) {
      readcon(job.n, job.n + 6, job.inputAtoms, job.mol->MAPA, job.mol->workingXyz, constraints.count, constraints.table,
              constraints.nearLinear);
      if (constraints.count == 0) {
        r.constrain = 0;
        job.settings.archive.constrained = false;
      }
    }
    if (r.mp2Level != 0 && r.constrain == 0) {
      unavailable("MP2 optimisations", jobStatus);
      return;
    }
    const std::int32_t words = estimateWords(job, 3);
    double* scratch = grabWords(words, "QV SCR  ");
    runOptimisation(job, scratch, words, orbitals, constraints, jobStatus);
    freeWords(scratch);
  }
}

void printEnergies(const JobRecord& job, std::int32_t jobStatus) {
  // A failed MP2 step has no energy to show.
  const bool mp2 = job.settings.run.mp2Level != 0 && !job.mp2Failed;
  if (printing(job, 1)) {
    jobPrintf("\n  E(HF)  = %17.9f a.u.\n", job.energies[0]);
    if (mp2) jobPrintf("  E(MP2) = %17.9f a.u.\n", job.energies[1]);
    jobPrintf("  ISTATUS = %4d\n", jobStatus);
  } else if (job.settings.run.printLevel == 1) {
    jobPrintf("\n  E(HF)  = %15.7f a.u.\n", job.energies[0]);
    if (mp2) jobPrintf("  E(MP2) = %15.7f a.u.\n", job.energies[1]);
  }
}

void printOrbitals(JobRecord& job, OrbitalArrays& orbitals) {
  MoleculeBlocks& m = *job.mol;
  const std::int32_t nbf = job.basis.nbf;
  double* symWork = grabWords(static_cast<std::int64_t>(nbf) * job.nop, "QV CHAR ");
  std::vector<qv::basis::BasisLabel> labels(static_cast<std::size_t>(nbf));
  basis::basprt(job.basis.nshell, job.basis.shells.data(), m.elementNumbers, labels.data());
  std::vector<std::int32_t> firstFunction(3 * static_cast<std::size_t>(job.natmax));
  std::vector<qv::basis::SymmetryLabel> symmetry(static_cast<std::size_t>(nbf));
  auto one = [&](const char* heading, const double* eig, const double* cmo) {
    jobPrintf("%s", heading);
    qv::symmetry::pgsetup(nbf, job.basis.nshell, reinterpret_cast<const int*>(job.basis.shells.data()), job.nop,
                job.group.c_str(), job.order, m.NEQA, m.PTRN, firstFunction.data(), reinterpret_cast<int*>(symWork),
                cmo, symmetry.data()->data());
    basis::moprt(nbf, eig, cmo, labels.data(), symmetry.data());
  };
  if (job.settings.run.unrestricted || job.multiplicity > 1) {
    one("\n  Alpha Spin Molecular Orbital Coefficients\n", orbitals.eigA, orbitals.cmoA);
    one("\n  Beta Spin Molecular Orbital Coefficients\n", orbitals.eigB, orbitals.cmoB);
  } else {
    one("\n  Closed-Shell Molecular Orbital Coefficients\n", orbitals.eigA, orbitals.cmoA);
  }
  freeWords(symWork);
}

void runFrequencies(JobRecord& job, OrbitalArrays& orbitals, double*& hessian, std::int32_t& jobStatus) {
  if (job.settings.run.mp2Level != 0) {
    jobPrintf("\n DIRECT MP2 Frequencies are not supported at this time\n\n");
    setHfFailureReason("DIRECT MP2 Frequencies are not supported at this time");
    // The job asked for frequencies and gets none: it has not succeeded.
    jobStatus = 1;
    return;
  }
  if (softKillRequested()) return;
  runNumfreq(job, orbitals, estimateWords(job, 2), hessian);
}

// The search whose end point the frequencies judge: this job's, or with READGEOM the previous
// archive's. A held coordinate or frozen atoms leave modes the search never minimised.
enum class SearchEnd { none, minimum, transitionState };

SearchEnd searchEnd(const JobRecord& job) {
  const RunSettings& r = job.settings.run;
  if (r.constrain != 0 || r.partial || job.qmmm != nullptr || r.mp2Level != 0) return SearchEnd::none;
  if (job.jobType == 3) return r.transitionState ? SearchEnd::transitionState : SearchEnd::minimum;
  if (job.previousSearch == "OPT") return SearchEnd::minimum;
  if (job.previousSearch == "TSOPT") return SearchEnd::transitionState;
  return SearchEnd::none;
}

void noteSaddlePoint(std::size_t count) {
  char text[80];
  std::snprintf(text, sizeof text, "saddle point: %zu imaginary frequencies", count);
  jobPrintf("\n  %s\n\n", text);
  setHfCompletionNote(text);
}

// Restarts of a minimum search from a saddle point before the saddle point is reported.
constexpr int kSaddleRestarts = 3;
// How far (bohr) the atom that moves most is moved along the imaginary mode: well past the
// symmetry search's tolerance, and a few degrees of a torsion.
constexpr double kSaddleDisplacement = 0.3;

// The displacement along a mode made exact in the elements of the job's group that keep the mode
// (the mean of its images under them), so that the symmetry search of the displaced point finds
// those elements and no noise of the numerical Hessian takes one away. Left as it is where the
// group's tables do not fit the geometry.
std::vector<double> keptSymmetryDirection(const JobRecord& job, const std::vector<double>& d) {
  const MoleculeBlocks& m = *job.mol;
  const std::int32_t n = job.n;
  if (!job.useSymmetry || job.nop <= 1) return d;
  auto image = [&](std::int32_t atom, std::int32_t op) { return m.NEQA[atom * qv::symmetry::kMaxOps + op] - 1; };
  // v at atom a goes to R v at the atom's image.
  auto apply = [&](std::int32_t op, const double* v, std::vector<double>& out) {
    const double* R = m.PTRN + 9 * op;
    for (std::int32_t a = 0; a < n; ++a) {
      const std::int32_t b = image(a, op);
      if (b < 0 || b >= n) return false;
      for (int r = 0; r < 3; ++r) out[3 * b + r] = R[3 * r] * v[3 * a] + R[3 * r + 1] * v[3 * a + 1] + R[3 * r + 2] * v[3 * a + 2];
    }
    return true;
  };
  const std::size_t n3 = 3 * static_cast<std::size_t>(n);
  double dd = 0;
  for (double x : d) dd += x * x;
  std::vector<double> g(n3), sum(n3, 0.0);
  std::int32_t kept = 0;
  for (std::int32_t op = 0; op < job.nop; ++op) {
    if (!apply(op, m.workingXyz, g)) return d;
    for (std::size_t i = 0; i < n3; ++i)
      if (std::fabs(g[i] - m.workingXyz[i]) > 1e-4) return d;
    if (!apply(op, d.data(), g)) return d;
    double dg = 0;
    for (std::size_t i = 0; i < n3; ++i) dg += d[i] * g[i];
    if (dg < 0.99 * dd) continue;
    ++kept;
    for (std::size_t i = 0; i < n3; ++i) sum[i] += g[i];
  }
  if (kept == 0) return d;
  for (double& x : sum) x /= kept;
  return sum;
}

// A minimum search that ended at a saddle point goes on from a point displaced along its most
// imaginary mode, where the symmetry search of the optimiser's first cycle finds only the
// elements that mode keeps; its frequencies are computed again. A saddle point that survives, or a
// transition state with other than one imaginary mode, is reported.
void checkStationaryPoint(JobRecord& job, OrbitalArrays& orbitals, double*& hessian, std::int32_t& jobStatus) {
  const SearchEnd end = searchEnd(job);
  if (end == SearchEnd::none) return;
  MoleculeBlocks& m = *job.mol;
  const std::int64_t n3 = 3 * static_cast<std::int64_t>(job.n);
  for (int restart = 0;; ++restart) {
    if ((jobStatus != 0 && jobStatus != 99) || hessian == nullptr || softKillRequested()) return;
    const std::vector<frequencies::ImaginaryMode> modes =
        frequencies::imaginaryModes(job.n, m.elementNumbers, m.workingXyz, hessian);
    if (end == SearchEnd::transitionState) {
      if (modes.size() != 1) noteSaddlePoint(modes.size());
      return;
    }
    if (modes.empty()) {
      if (restart > 0) jobPrintf("\n  No imaginary frequencies: the geometry is a minimum\n\n");
      return;
    }
    jobPrintf("\n  Imaginary frequencies of the optimised geometry (cm-1):");
    for (const frequencies::ImaginaryMode& mode : modes) jobPrintf(" %.2fi", -mode.wavenumber);
    jobPrintf("\n");
    if (restart == kSaddleRestarts) {
      noteSaddlePoint(modes.size());
      return;
    }
    jobPrintf(
        "  Not a minimum: displaced along the mode of %.2fi cm-1, the symmetry elements it breaks\n"
        "  dropped, and optimised again\n",
        -modes.front().wavenumber);
    const std::vector<double> direction = keptSymmetryDirection(job, modes.front().direction);
    for (std::int64_t i = 0; i < n3; ++i) m.workingXyz[i] += kSaddleDisplacement * direction[i];
    // The exact Hessian of the saddle point starts the search: its curvature is known.
    std::vector<double> start(hessian, hessian + n3 * n3);
    freeWords(hessian);
    freeWords(job.hessian);
    const std::int32_t words = estimateWords(job, 3);
    double* scratch = grabWords(words, "QV SCR  ");
    Constraints none;
    none.table = {job.ICTYP, job.RCON, job.SIGMA, job.IC1, job.IC2, job.IC3, job.IC4};
    std::int32_t status = 0;
    runOptimisation(job, scratch, words, orbitals, none, status, start.data());
    freeWords(scratch);
    jobStatus = status;
    if ((jobStatus != 0 && jobStatus != 99) || softKillRequested()) return;
    printEnergies(job, jobStatus);
    if (printing(job, 0))
      jobPrintf("\n  Point Group = %3.3s Order = %2d Nsymop = %2d\n", job.group.c_str(), job.order, job.nop);
    runFrequencies(job, orbitals, hessian, jobStatus);
  }
}

void writeArchive(JobRecord& job, OrbitalArrays& orbitals, double* hessian, std::int32_t& jobStatus) {
  const std::int32_t nbf = job.basis.nbf;
  const bool failed = jobStatus != 0 && jobStatus != 99;
  // A run that failed before any checkpoint has nothing better than the archive already there
  // (the last good run's, which the next step reads): it stays as it is.
  if (failed && !job.archiveWritten) {
    const std::string path = archivePath("ARCHIVE");
    std::error_code ec;
    if (!path.empty() && path != "-" && std::filesystem::exists(path, ec)) {
      jobPrintf("\n  The job failed: the archive of the previous run is kept\n\n");
      return;
    }
  }
  const bool mp2Density = job.mp2Densities;
  const ArchiveJob head{job.openShell ? 1 : 0, job.idLine, job.title, job.jobType, job.basisName, job.charge,
                        job.multiplicity, failed ? -1 : 0};
  ArchiveExtras extras;
  extras.mp2Density = mp2Density ? 1 : 0;
  extras.densityLength = mp2Density ? nbf * (nbf + 1) / 2 : 0;
  extras.alphaDensity = job.P2A;
  extras.betaDensity = job.P2B;
  if (hessian != nullptr) {
    extras.nh = 3 * job.n;
    extras.hessian = hessian;
  } else if (job.hessian != nullptr) {  // the optimiser's, when no frequency run replaced it
    extras.nh = job.hessianSize;
    extras.hessian = job.hessian;
  }
  qv::io::ArchiveWriteContext context{&qv::exits::previousArchive()};
  if (!wrtarc(head, {job.n, job.mol->elementNumbers, job.mol->workingXyz}, job.basis, job.settings.archive,
              {nbf, job.energies, orbitals.eigA, orbitals.cmoA, orbitals.eigB, orbitals.cmoB}, extras, job.group,
              job.order, jobStatus, {}, &context)) {
    // The results that did not reach the archive do not go into the property archive alone.
    const int err = context.error;
    const std::string reason = err != 0 ? std::string("The archive could not be written: ") + std::strerror(err)
                                        : qv::common::unwrittenFileReason("archive");
    jobPrintf("  %s- the archive and property archive of the previous run are kept\n", reason.c_str());
    qv::exits::keepPreviousPropertyArchive(reason.c_str());
  }
}

}  // namespace

void dispatchJob(JobRecord& job, std::int32_t& jobStatus) {
  const RunSettings& r = job.settings.run;
  const bool dShells = shellCensus(job);
  countElectrons(job);
  eri::buildBoysTables();
  if (dShells) {
    rys::spltab1();
    rys::spltab2();
  }
  // The one-electron derivative terms' root splines, for gradients and numerical frequencies.
  if (job.jobType > 1 || r.frequencies) gradient::dgsplini();
  if (printing(job, 0)) {
    if (job.useSymmetry)
      jobPrintf("  Use of molecular symmetry enabled\n");
    else if (r.tidySymmetry)
      jobPrintf("  Use of molecular symmetry disabled (tidysym performed)\n");
    else
      jobPrintf("  Use of molecular symmetry disabled\n");
    jobPrintf("  Molecular charge:  %2d\n  Spin multiplicity: %2d\n", job.charge, job.multiplicity);
  }
  if (!memoryModel(job, jobStatus)) return;
  if (!checkGeometry(job, jobStatus)) return;

  const std::int64_t nbf = job.basis.nbf;
  OrbitalArrays orbitals;
  orbitals.eigA = grabWords(nbf, "QV EIGA ");
  orbitals.cmoA = grabWords(nbf * nbf, "QV CMOA ");
  if (job.openShell) {
    orbitals.eigB = grabWords(nbf, "QV EIGB ");
    orbitals.cmoB = grabWords(nbf * nbf, "QV CMOB ");
  }
  // A failed job still writes its archive: the orbitals there must be numbers.
  std::fill(orbitals.eigA, orbitals.eigA + nbf, 0.0);
  std::fill(orbitals.cmoA, orbitals.cmoA + nbf * nbf, 0.0);
  if (job.openShell) {
    std::fill(orbitals.eigB, orbitals.eigB + nbf, 0.0);
    std::fill(orbitals.cmoB, orbitals.cmoB + nbf * nbf, 0.0);
  }
  std::fill(job.CGRD, job.CGRD + 3 * job.natmax, 0.0);

  if (r.preoptimisedStart) readPreoptGeometry(job, jobStatus);
  runJobType(job, orbitals, jobStatus);
  // A run stopped by a termination request has no result: the archive of an earlier run stays.
  const bool stopped = softKillRequested() != 0;
  if (!stopped) printEnergies(job, jobStatus);
  if (r.printOrbitals && jobStatus >= 0 && !stopped) printOrbitals(job, orbitals);
  double* hessian = nullptr;
  if (r.frequencies && jobStatus >= 0) {
    runFrequencies(job, orbitals, hessian, jobStatus);
    checkStationaryPoint(job, orbitals, hessian, jobStatus);
  }
  if (r.archive && !stopped) writeArchive(job, orbitals, hessian, jobStatus);
  freeWords(hessian);

  freeWords(job.hessian);
  freeWords(orbitals.cmoB);
  freeWords(orbitals.eigB);
  freeWords(orbitals.cmoA);
  freeWords(orbitals.eigA);
}

}  // namespace qv::driver
