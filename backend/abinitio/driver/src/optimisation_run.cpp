// The optimisation branch of the dispatcher.
#include "optimisation_run.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "frequency_step.h"
#include "qv/common/messages.h"
#include "qv/constraints/constrained_optimiser.h"
#include "qv/exits/hf_exit.h"
#include "qv/frequencies/frequency_settings.h"
#include "qv/frequencies/numgrad.h"
#include "qv/io/archive_file.h"
#include "qv/io/geometry.h"
#include "qv/io/keyword_registry.h"
#include "qv/optimiser/optimiser.h"
#include "qv/optimiser/optimiser_print.h"
#include "qv/optimiser/optimiser_settings.h"

using qv::common::flushout;
using qv::common::jobPrintf;
using qv::exits::hfstopSaid;
using qv::exits::setHfFailureReason;
using qv::io::ArchiveExtras;
using qv::io::ArchiveJob;
using qv::io::bohr2ang;
using qv::io::geomprt;
using qv::io::updarc;
using qv::optimiser::printGeometry;

namespace qv::driver {

namespace {

// Drives a geometry search from a starting Hessian to the final geometry. runOptimisation obtains
// the Hessian, splits the scratch memory and hands control to a free, Lagrange or penalty
// optimiser, which calls back into ScfSurface for energies, gradients and checkpoints. Both sides
// share the job record and one buffer with the group's name, so an evaluation at a new geometry
// overwrites the working coordinates kept there. When the search returns, its status decides
// whether the job stops or the last geometry is copied out and printed.
std::string field80(const char* text) {
  std::string s(text);
  s.resize(80, ' ');
  return s;
}

// The SCF engine as the optimiser's energy surface; the orbitals of one cycle start the next.
class ScfSurface final : public optimiser::EnergySurface {
 public:
  // The job, scratch, orbitals and group buffer are borrowed and must outlive the surface. group_
  // points at the buffer the optimiser also holds, so a group changed there is seen at the next
  // SCF; the settings are a copy.
  ScfSurface(JobRecord& job, double* scratch, std::int32_t words, OrbitalArrays& orbitals, const char* group)
      : job_(job),
        scratch_(scratch),
        words_(words),
        orbitals_(orbitals),
        group_(group),
        settings_(job.settings.optimiser) {}

  // The threshold is stored, so a later gradient call runs its SCF with the same one. Request 2
  // also yields the gradient, taken from CGRD. The outputs are filled whatever the status, so the
  // caller has to check it.
  std::int32_t energy(std::int32_t request, const double* xyz, double threshold, bool keepOrbitals,
                      double energies[2], double* gradient) override {
    threshold_ = threshold;
    keep_ = keepOrbitals;
    const std::int32_t status = run(request, xyz);
    energies[0] = job_.energies[0];
    energies[1] = job_.energies[1];
    if (request == 2) std::copy(job_.CGRD, job_.CGRD + 3 * job_.n, gradient);
    return status;
  }

  std::int32_t gradient(const double* xyz, double* gradient) override {
    if (settings_.numericalGradient) return numerical(xyz, gradient);
    // From the orbitals just converged: the SCF has nothing left to do.
    keep_ = true;
    const std::int32_t status = run(2, xyz);
    std::copy(job_.CGRD, job_.CGRD + 3 * job_.n, gradient);
    return status;
  }

  // The history is copied because numerical reads it in a later call. A null pointer leaves the
  // vector empty, and numerical passes an empty vector on as null.
  void gradientHistory(std::int32_t cycle, const double* lastStep, const double* previous) override {
    cycle_ = cycle;
    const std::size_t n3 = 3 * static_cast<std::size_t>(job_.n);
    lastStep_.clear();
    previous_.clear();
    if (lastStep != nullptr) lastStep_.assign(lastStep, lastStep + n3);
    if (previous != nullptr) previous_.assign(previous, previous + n3);
  }

  bool checkpoint(const Checkpoint& c) override {
    const std::string t1 = field80("  INTERMEDIATE ARCHIVE FILE");
    const std::string t2 = field80(c.constrained ? "  CONSTRAINED GEOMETRY OPTIMIZATION:  CHECKPOINT"
                                                 : "  GEOMETRY OPTIMIZATION:  CHECKPOINT");
    // The head is marked closed only for multiplicity 1 together with the restricted flag.
    const bool open = job_.multiplicity > 1 || !job_.settings.run.restricted;
    const ArchiveJob head{open ? 1 : 0, t1, t2, 3, job_.basisName, job_.charge, job_.multiplicity, c.hessianStatus};
    ArchiveExtras extras;
    extras.nh = c.nh;
    extras.hessian = c.hessian;
    extras.cycle = c.cycle;
    extras.cycleValue1 = c.rmsGradient;
    extras.cycleValue2 = c.rmsStep;
    // wrtarc gets a copy of the name, so the job's own group stays as it is.
    std::string group = job_.group;
    std::int32_t status = 0;
    qv::io::ArchiveWriteContext context{&qv::exits::previousArchive()};
    const bool written = wrtarc(
        head, {job_.n, job_.mol->elementNumbers, c.xyz}, job_.basis, job_.settings.archive,
        {job_.basis.nbf, job_.energies, orbitals_.eigA, orbitals_.cmoA, orbitals_.eigB, orbitals_.cmoB},
        extras, group, job_.order, status, {}, &context);
    // A failed write leaves the flag as earlier checkpoints set it, and updarc runs only after a
    // successful write.
    if (written) job_.archiveWritten = true;
    if (written && c.optlog) updarc();
    return written;
  }

 private:
  // Differences of energies over the symmetry-unique atoms, each SCF starting from the orbitals
  // just converged at this geometry.
  std::int32_t numerical(const double* xyz, double* gradient) {
    MoleculeBlocks& m = *job_.mol;
    qv::frequencies::ScfEnergyStep step(scfStepSetup(job_, orbitals_, scratch_, words_));
    // numgrad gets its own copy of the coordinates, so displacing them cannot alter the caller's.
    std::vector<double> X(xyz, xyz + 3 * job_.n);
    frequencies::NumgradInput in;
    in.n = job_.n;
    in.elementNumbers = m.elementNumbers;
    in.X = X.data();
    in.symmetry = {job_.useSymmetry, std::string(group_, 3), job_.order, job_.nop, m.NEQA, m.PTRN};
    // The reference is the energy left in the job by the last SCF, not a new one, so energy must
    // have run at this same geometry first. With an MP2 step it is the second entry.
    in.E0 = job_.settings.run.mp2Level != 0 ? job_.energies[1] : job_.energies[0];
    in.cycle = cycle_;
    in.lastStep = lastStep_.empty() ? nullptr : lastStep_.data();
    in.previousGradient = previous_.empty() ? nullptr : previous_.data();
    in.partial = settings_.partial;
    in.freeFlags = m.FRZA;
    const frequencies::FrequencySettings& settings = job_.settings.frequencies;
    // Set before numgrad runs its SCFs; with GUESS=ALL the flag is left as it was.
    if (!settings.guessAll) job_.reuseOrbitals = true;
    qv::frequencies::numgrad(in, settings, step, gradient);
    return 0;
  }

  // Serves both energy and the analytic gradient: the geometry goes into workingXyz and the
  // current group name into the job before runHfEnergy, which takes the stored threshold and keep
  // flag as an override.
  std::int32_t run(std::int32_t request, const double* xyz) {
    MoleculeBlocks& m = *job_.mol;
    std::copy(xyz, xyz + 3 * job_.n, m.workingXyz);
    job_.group = std::string(group_, 3);
    std::int32_t status = 0;
    runHfEnergy(job_, request, scratch_, words_, orbitals_, status, ScfOverride{threshold_, keep_});
    return status;
  }

  JobRecord& job_;
  double* scratch_;
  std::int32_t words_;
  OrbitalArrays& orbitals_;
  const char* group_;
  const optimiser::OptimiserSettings settings_;
  // Until the optimiser asks for a threshold: a gradient SCF's default.
  double threshold_ = io::keywordDefault("CONVERGE", io::KeywordStage::gradient);
  bool keep_ = false;
  std::int32_t cycle_ = 1;
  std::vector<double> lastStep_, previous_;
};

[[noreturn]] void stopJob(std::int32_t status) { hfstopSaid(status); }

}  // namespace

void runOptimisation(JobRecord& job, double* scratch, std::int32_t scratchWords, OrbitalArrays& orbitals,
                     const Constraints& constraints, std::int32_t& jobStatus, const double* startHessian) {
  MoleculeBlocks& m = *job.mol;
  const RunSettings& r = job.settings.run;
  if (r.interpolatedPath) {
    jobPrintf(" Warning! LST not implemented\n");
    setHfFailureReason("LST not implemented");
    // The job asked for a path and got none: it has not succeeded.
    jobStatus = 1;
    return;
  }
  const optimiser::OptimiserSettings& settings = job.settings.optimiser;
  const std::int32_t N = job.n, n = 3 * N;
  job.hessian = grabWords(static_cast<std::int64_t>(n) * n, "QV HESS ");
  job.hessianSize = n;
  bool hessianSymmetry = true;
  // Minimum searches, constrained or not, start from the model Hessian when no archive gives one;
  // so does a saddle search without constraints, climbing one of its modes.
  const bool modelStart = !settings.transitionState && constraints.count == 0;
  const bool modelSaddle = settings.transitionState && constraints.count == 0;
  const bool modelConstrained = !settings.transitionState && constraints.count > 0;
  // Of the four kinds of search, only a saddle search with constraints passes a null geometry,
  // since no model Hessian is meant for it.
  const optimiser::HessianStart start{N,
                                      n,
                                      m.elementNumbers,
                                      job.orientation,
                                      r.hessianStart,
                                      settings.transitionState,
                                      modelStart || modelSaddle || modelConstrained ? m.workingXyz : nullptr};
  bool modelGuess = false, archived = false;
  std::vector<double> hessianGradient;
  // The caller's Hessian is taken whole, 3N by 3N values or 81 for three atoms, and counts as
  // archived. gethes is then not called, and hessianSymmetry stays true.
  if (startHessian != nullptr) {
    std::copy(startHessian, startHessian + static_cast<std::int64_t>(n) * n, job.hessian);
    archived = true;
  } else if (optimiser::gethes(start, job.hessian, hessianSymmetry, &modelGuess, &archived, &hessianGradient) != 0) {
    stopJob(1);
  }
  const std::int32_t six = 6;
  flushout(&six);

  // Three characters and a closing zero, shared by the optimiser and the surface; job.group takes
  // the name back after the search.
  char group[4] = {job.group[0], job.group[1], job.group[2], '\0'};
  optimiser::OptimiserInput in;
  in.natoms = N;
  in.atomicNumbers = m.elementNumbers;
  in.xyz = m.workingXyz;
  in.settings = &settings;
  in.mp2Level = r.mp2Level;
  in.freeFlags = m.FRZA;
  in.labelIndex = m.MAPA;
  in.labels = &job.labels;
  // findPointGroup sets fixedFrame for a C1 molecule, so such a molecule is not searched again in
  // each cycle.
  in.symmetry.searchEachCycle = !r.fixedFrame;
  in.symmetry.useSymmetry = &job.useSymmetry;
  in.symmetry.group = group;
  in.symmetry.order = &job.order;
  in.symmetry.nop = &job.nop;
  in.symmetry.ops = m.PTRN;
  in.symmetry.NEQA = m.NEQA;
  in.symmetry.orientation = job.orientation;
  in.symmetry.ndof = &job.ndof;
  in.symmetry.nunique = &job.nunique;
  in.symmetry.unique = m.uniq;
  in.symmetry.tolerance = job.tolerance;
  in.hessianSymmetry = hessianSymmetry;
  in.hessian = job.hessian;
  // Without constraints an archived Hessian leads to internal steps just as a model guess does,
  // but the flag to convert it is set only for a minimum search.
  in.internalSteps = modelGuess || (archived && (modelStart || modelSaddle));
  in.hessianIntoInternals = archived && modelStart;
  in.chooseSaddleMode = modelSaddle && settings.mode == 0;
  // A gradient of any other length, empty included, is not passed on.
  if (hessianGradient.size() == static_cast<std::size_t>(n)) in.hessianGradient = hessianGradient.data();
  in.work = scratch;
  in.workWords = scratchWords;
  const std::int32_t g = optimiser::gdiisSubspace(n, settings.gdiis, settings.transitionState);
  const bool constrained = constraints.count > 0;
  const constraints::ConstrainedMethod method =
      constraints::constrainedMethod(r.constrain, constraints.nearLinear);
  const std::int64_t carved = !constrained ? optimiser::optimiserWords(N, g)
                              : method == constraints::ConstrainedMethod::kLagrange ? constraints::conoptWords(N, constraints.count)
                                                                          : constraints::penoptWords(N, constraints.count, g);
  // The optimiser has the front of the scratch and the SCF the rest: of 1000 words with 300
  // carved, the surface gets 700 from offset 300. With 1200 carved it gets offset 1000 and no
  // words, so it never starts beyond the block.
  ScfSurface surface(job, scratch + std::min<std::int64_t>(carved, scratchWords),
                     static_cast<std::int32_t>(std::max<std::int64_t>(scratchWords - carved, 0)), orbitals, group);
  optimiser::OptimiserOutcome result;
  if (constrained) {
    qv::constraints::ConstrainedOptimiser optimiser(constraints.count, constraints.table);
    result = method == constraints::ConstrainedMethod::kLagrange ? optimiser.lagrange(in, surface) : optimiser.penalty(in, surface);
  } else {
    qv::optimiser::GeometryOptimiser optimiser;
    result = optimiser.optimize(in, surface, *job.run);
  }
  job.group = std::string(group, 3);
  // The reason has to be recorded first, because stopJob does not return.
  if (result.status != 0 && !result.stopMessage.empty()) setHfFailureReason(result.stopMessage.c_str());
  if (result.status == 1 || result.status == 9) stopJob(result.status);
  jobStatus = result.status;
  if (result.keepOrbitals && !r.guessAll) job.reuseOrbitals = true;
  // Statuses 1 and 9 never get here; a negative one goes back to the caller without the final
  // geometry.
  if (jobStatus >= 0) {
    jobPrintf("\n%-79.79s\n\n", job.title.c_str());
    // CZ2 takes the final geometry and is converted when units is 0, while workingXyz keeps its
    // values.
    std::copy(m.workingXyz, m.workingXyz + 3 * N, m.CZ2);
    if (r.units == 0) bohr2ang(3 * N, m.CZ2);
    if (r.printLevel > 1 || r.printCoordinates)
      printGeometry(6, r.units, r.deckInBohr, N, m.elementNumbers, m.CZ2, job.labels, m.MAPA, m.FRZA, r.partial ? 1 : 0);
    if (r.printLevel > 2) {
      std::int32_t tooClose = 0;
      double* D = grabWords(static_cast<std::int64_t>(N) * N, "QV DIST ");
      // WORKA lends its memory as integer scratch, so its contents are not kept; D has room for N
      // by N values and lives only for this call.
      geomprt(N, m.CZ2, reinterpret_cast<std::int32_t*>(job.WORKA), D, tooClose);
      freeWords(D);
    }
  }
}

}  // namespace qv::driver
