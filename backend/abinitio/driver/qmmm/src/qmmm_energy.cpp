// The QM/MM energy loop: charges fitted to the quantum region go into the whole-system molecule,
// the mechanics layer relaxes or samples the surroundings, and the quantum region's SCF is redone
// in the field of the surroundings' point charges.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "qmmm_field.h"
#include "qv/chem/elements.h"
#include "qv/common/backend_run.h"
#include "qv/common/clocks.h"
#include "qv/common/job_stop.h"
#include "qv/common/messages.h"
#include "qv/common/signals.h"
#include "qv/esp/chelp.h"
#include "qv/io/prop_dict.h"
#include "qv/qmmm/charge_fit.h"
#include "qv/qmmm/qmmm.h"
#include "qv/scf/scf_dense.h"

using qv::chem::BasisSet;
using qv::chem::getAtomLabel;
using qv::common::cpuTime;
using qv::common::jobPrintf;
using qv::common::jobStop;
using qv::common::softKillRequested;
using qv::esp::chelpCapacity;
using qv::esp::chelpChargesOffset;
using qv::esp::ChelpJob;
using qv::io::addProperty;
using qv::io::findProp;
using qv::io::globalProperties;
using qv::io::PropEntry;
using qv::scf::HfRequest;
using qv::scf::kScfStatusStopped;
using qv::scf::occupiedDensity;

namespace qv::qmmm {

namespace {

double minutes() { return cpuTime() / 60.0; }

std::int32_t sitesPerHeavyAtom(std::int32_t pointModel) { return pointModel == 3 ? 14 : pointModel == 2 ? 10 : 1; }

// Mean and deviation of a series; rounding can leave the variance a hair below 0 (one value).
struct Series {
  double sum = 0.0, squares = 0.0;
  std::int64_t count = 0;
  void add(double x) {
    sum += x;
    squares += x * x;
    ++count;
  }
  double mean() const { return count > 0 ? sum / static_cast<double>(count) : 0.0; }
  double deviation() const {
    if (count == 0) return 0.0;
    const double m = mean();
    return std::sqrt(std::max(0.0, squares / static_cast<double>(count) - m * m));
  }
};

// The fit sites (bohr) and charges of the quantum region, checked against its atoms.
struct Fit {
  std::vector<double> sites;
  std::vector<double> charges;
};

const char* const kFitEntries[] = {"Q1_POINTS", "Q1_COORDS", "Q1_CHARGES", "Q1_RMS", "Q1_PRMS", "Q1_ATOMIC_MM"};

bool fitQuantumCharges(const QmmmCall& call, Fit& fit) {
  const BasisSet& b = *call.basis;
  const std::int32_t n = call.molecule.natoms;
  const std::size_t ntri = static_cast<std::size_t>(call.packedSize);
  std::vector<double> pa(ntri, 0.0), pb(ntri, 0.0);
  const bool open = call.unrestricted != 0;
  if (open) {
    occupiedDensity(call.nalpha, b.nbf, 1.0, pa.data(), call.result->calpha);
    occupiedDensity(call.nbeta, b.nbf, 1.0, pb.data(), call.result->cbeta);
  } else {
    occupiedDensity(call.nalpha, b.nbf, 2.0, pa.data(), call.result->calpha);
  }
  const double t0 = minutes();
  const ChargeFitSettings settings;
  // A fit that stores nothing must not leave an earlier iteration's sites to be read.
  for (const char* name : kFitEntries) deleteDprop(name, &globalProperties.entries);

  std::vector<double> radii(static_cast<std::size_t>(n));
  std::vector<char> labels(8 * static_cast<std::size_t>(n), ' ');
  for (std::int32_t i = 0; i < n; ++i) {
    char buffer[16];
    const std::string l = std::string(getAtomLabel(call.molecule.z[i], buffer)) + std::to_string(i + 1);
    std::copy_n(l.begin(), std::min<std::size_t>(l.size(), 8), labels.begin() + 8 * i);
  }
  const std::int32_t ncap =
      std::max(n, chelpCapacity(n, call.molecule.z, call.molecule.coords, nullptr, settings.extraCentres));
  const std::int64_t nbf = b.nbf;
  const std::int64_t words = chelpChargesOffset(b.nshell, b.nbf, ncap) + ncap + 1 + nbf * nbf;
  std::vector<double> work(static_cast<std::size_t>(words), 0.0);
  ChelpJob job;
  job.openShell = open ? 1 : 0;
  // The charges of the region are fitted in C1: the surroundings break its point group.
  job.molecule = {n, call.molecule.z, call.molecule.coords, nullptr, nullptr};
  job.symFlag = settings.noSymmetry ? 0 : 1;
  job.charge = call.request->charge;
  job.nbf = b.nbf;
  job.nshell = b.nshell;
  job.shells = b.shells.data();
  job.exps = b.exponents.data();
  job.coefs = b.coefficients.data();
  job.density = pa.data();
  job.betaDensity = pb.data();
  job.radii = radii.data();
  job.work = work.data();
  job.workSize = static_cast<std::int32_t>(std::min<std::int64_t>(words, INT32_MAX));
  job.labels = labels.data();
  const std::int32_t status = qvchelp(job, chelpSettings(settings)).status;
  jobPrintf(" Time for chelp charges %.3f\n", minutes() - t0);

  std::int64_t expected = 0;
  for (std::int32_t i = 0; i < n; ++i)
    expected += call.molecule.z[i] == 1 ? 1 : sitesPerHeavyAtom(call.pointModel);
  const PropEntry* points = findProp("Q1_POINTS", nullptr);
  const PropEntry* coords = findProp("Q1_COORDS", nullptr);
  const PropEntry* charges = findProp("Q1_CHARGES", nullptr);
  if (status != 0 || points == nullptr || coords == nullptr || charges == nullptr) return false;
  const double count = points->values.empty() ? points->value : points->values[0];
  if (count != static_cast<double>(expected) || coords->count < expected || coords->columns != 3 ||
      coords->values.size() < static_cast<std::size_t>(3 * expected) || charges->count < expected ||
      charges->values.size() < static_cast<std::size_t>(expected))
    return false;
  fit.sites.assign(coords->values.begin(), coords->values.begin() + 3 * expected);
  fit.charges.assign(charges->values.begin(), charges->values.begin() + expected);
  return true;
}

// The fitted charges into the whole-system molecule: a hydrogen's on the atom, a heavy atom's on
// the slots that follow it.
void placeQuantumCharges(const QmmmCall& call, QmmmMechanics& mm, MmHandle whole, const Fit& fit) {
  std::size_t k = 0;
  const std::int32_t sites = sitesPerHeavyAtom(call.pointModel);
  for (std::int32_t i = 0; i < call.molecule.natoms; ++i) {
    double xyz[3];
    for (int d = 0; d < 3; ++d) xyz[d] = call.molecule.coords[3 * i + d] * kBohrToAngstrom;
    if (call.molecule.z[i] == 1) {
      mm.modMmAtom(whole, i + 1, 0, xyz, &fit.charges[k++]);
      continue;
    }
    const double zero = 0.0;
    mm.modMmAtom(whole, i + 1, 0, xyz, &zero);
    for (std::int32_t s = 1; s <= sites; ++s, ++k) {
      double site[3];
      for (int d = 0; d < 3; ++d) site[d] = fit.sites[3 * k + d] * kBohrToAngstrom;
      mm.modMmAtom(whole, i + 1, s, site, &fit.charges[k]);
    }
  }
}

// One SCF of the quantum region in the field; its status.
std::int32_t fieldScf(common::BackendRun& run, const QmmmCall& call, const FieldPoints& field) {
  HfRequest& job = *call.request;
  if (!job.settings.guessAll) job.settings.keepOrbitals = true;
  HfRequest request = job;
  request.gradRequest = 1;
  // The points after the nuclei are the surroundings' charges.
  const std::size_t nuclei = field.nuclei;
  request.embedding = {static_cast<std::int32_t>(field.count() - static_cast<std::int64_t>(nuclei)),
                       field.xyz.data() + 3 * nuclei, field.charge.data() + nuclei};
  request.useSymmetry = false;  // the surroundings break the region's point group
  scf::runScf({request, call.molecule, *call.basis, *call.result, {call.work, call.workLength}}, run);
  job.settings.guess = request.settings.guess;  // a failed read's fallback holds for the job
  job.settings.readFailed = request.settings.readFailed;
  return call.result->status;
}

[[noreturn]] void outOfMemory(std::int64_t count) {
  jobPrintf("Out of memory (%lld)\n", static_cast<long long>(count));
  jobStop(8, "Out of memory in QM/MM calc.");
}

// The nuclei as the first points, room for capacity points in all.
FieldPoints nucleiField(const QmmmCall& call, std::int64_t capacity) {
  FieldPoints f;
  try {
    if (capacity > INT32_MAX) throw std::bad_alloc();
    f.xyz.reserve(3 * static_cast<std::size_t>(capacity));
    f.charge.reserve(static_cast<std::size_t>(capacity));
  } catch (const std::bad_alloc&) {
    outOfMemory(capacity);
  } catch (const std::length_error&) {
    outOfMemory(capacity);
  }
  f.nuclei = static_cast<std::size_t>(call.molecule.natoms);
  f.xyz.assign(call.molecule.coords,
               call.molecule.coords + 3 * static_cast<std::size_t>(call.molecule.natoms));
  for (std::int32_t i = 0; i < call.molecule.natoms; ++i) f.charge.push_back(call.molecule.z[i]);
  return f;
}

// Which configurations a save count keeps (0-based, increasing).
std::vector<std::int32_t> savedConfigurations(std::int32_t k, std::int32_t c) {
  std::vector<std::int32_t> chosen;
  if (k >= c) {
    for (std::int32_t j = 0; j < c; ++j) chosen.push_back(j);
  } else {
    const std::int32_t step = c / k;
    for (std::int32_t j = 1; j <= k; ++j) chosen.push_back(j * step - 1);
  }
  return chosen;
}

void saveConfigurations(const common::BackendRun& backendRun, QmmmState& st, const MmFacts& facts,
                        const MmRunData& run) {
  const std::int32_t c = run.configurations;
  jobPrintf(" Extracting %d of %d configurations for later viewing\n", st.saveCount, c);
  std::vector<std::int32_t> map(static_cast<std::size_t>(facts.atomCount), -1);
  std::int32_t next = 0;
  for (std::int32_t k = 0; k < facts.atomCount; ++k)
    if (facts.quantum[k] == 1 || (facts.quantum[k] == 0 && facts.keep[k] > 0)) map[k] = next++;
  const char* jobDirectory = backendRun.paths.jobDirectory;
  const std::string jobDir = jobDirectory[0] != '\0' ? jobDirectory : ".";
  std::vector<double> xyz(3 * static_cast<std::size_t>(facts.atomCount));
  std::int32_t number = 0;
  for (const std::int32_t j : savedConfigurations(st.saveCount, c)) {
    const double* atoms = run.atoms + 7 * static_cast<std::size_t>(facts.atomCount) * j;
    for (std::int32_t k = 0; k < facts.atomCount; ++k) std::copy_n(atoms + 7 * k, 3, xyz.begin() + 3 * k);
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, ".%04d", ++number);
    qmmmWriteMol(st.whole, jobDir + "/" + st.savePrefix + suffix, "SOPT MMFF94 PARTIAL SKIPCALCULATION", xyz.data(),
                 map.data());
  }
}

struct ModeKeys {
  const char* keys;
  std::int32_t iterations;
};

ModeKeys modeKeys(std::int32_t q) {
  if (q < 0) return {"TRACK_NB_FROZEN_E OPT PRINTLEV=2 IGNORE_WARN ", std::max(-q, 4) - 3};
  if (q == 1) return {"TRACK_NB_FROZEN_E SOPT", 1};
  if (q == 2) return {"TRACK_NB_FROZEN_E OPT", 1};
  if (q == 3) return {nullptr, 1};
  return {"TRACK_NB_FROZEN_E DYNAMICS NO_SHAKE NVTCOLDTERM PBC MULTISTEP=3 FARMPM=1", q - 3};
}

void setKeys(QmmmMechanics& mm, MmHandle mol, const char* format, double value) {
  char text[128];
  std::snprintf(text, sizeof text, format, value);
  mm.setMmKeys(mol, text);
}

// One QM/MM loop after the region's own SCF: the region alone relaxed by the mechanics and the
// surroundings given the mode's keys, then per cycle the charges fitted to the region, the
// surroundings relaxed or sampled around them, their field, and the region's SCF in it.
class QmmmLoop {
 public:
  QmmmLoop(common::BackendRun& run, QmmmState& state, const QmmmCall& call, QmmmMechanics& mm)
      : run_(run),
        st_(state),
        call_(call),
        mm_(mm),
        print_(call.printLevel > 0 ? call.printLevel - 1 : 0),
        E0_(call.energy[0]),
        E1_(E0_) {}

  // 0, or the status the loop ended with.
  std::int32_t run() {
    relaxRegion();
    prepareSurroundings();
    for (std::int32_t i = 1; i <= iterations_; ++i)
      if (!cycle(i)) return status_;
    finish();
    return 0;
  }

 private:
  bool failure(const char* message) {
    jobPrintf("%s", message);
    status_ = 1;
    return false;
  }
  bool stopped() {
    status_ = kScfStatusStopped;
    return false;
  }
  bool polarisationFailed(std::int32_t scf) {
    jobPrintf("Error generating polarized wavefunction %d\n", scf);
    status_ = scf;
    return false;
  }

  void relaxRegion() {
    std::snprintf(printKeys_, sizeof printKeys_, "PRINTLEV=%d SOPT", print_);
    mm_.setMmKeys(st_.quantum, printKeys_);
    mm_.setMmKeys(st_.quantum, "PRINTLEV=3 PRINTCOORDS");
    mm_.startMmMinimize2(st_.quantum, 8, mmRun_);
    mm_.finishMmMinimize(st_.quantum);
    quantumEnergy_ = mm_.describeMm(st_.quantum).energy;
  }

  void prepareSurroundings() {
    mm_.setMmKeys(st_.whole, printKeys_);
    const ModeKeys mode = modeKeys(call_.qmmm);
    if (mode.keys != nullptr) mm_.setMmKeys(st_.whole, mode.keys);
    mm_.setMmKeys(st_.whole, "TRACK_NB_FROZEN_E ");
    iterations_ = mode.iterations;
    jobPrintf("DEBUG: mxHFiters = %d\n", iterations_);
    F2_ = mm_.describeMm(st_.whole).farElect2;
  }

  // Cycle i; false with the status set when the loop ends in it.
  bool cycle(std::int32_t i) {
    if (softKillRequested() != 0) return stopped();
    Fit fit;
    if (!fitQuantumCharges(call_, fit)) return failure("Internal Consistency error (fit)\n");
    placeQuantumCharges(call_, mm_, st_.whole, fit);
    if (!relaxSurroundings(i) || !readConfigurations()) return false;
    if (st_.uncertainty && !sampleUncertainty()) return false;
    if (st_.saveCount != 0 && !st_.savePrefix.empty()) saveConfigurations(run_, st_, facts_, mmRun_);
    averageField();
    if (field_.count() > capacity_) return failure("Internal Consistency error (1)\n");
    return scfInField();
  }

  // The mechanics step of cycle i: the first one equilibrates, the later ones add steps; with
  // two cycles or more the first cuts inside the cut-off, the last beyond it.
  bool relaxSurroundings(std::int32_t i) {
    const double t0 = minutes();
    if (i == 1) {
      char text[128];
      std::snprintf(text, sizeof text, "OPTCYCLE=%d", st_.preEqSteps);
      mm_.setMmKeys(st_.whole, text);
      if (iterations_ >= 2) setKeys(mm_, st_.whole, " FARELECT=4.0e32 FARELECT2=%f\n", F2_ - 2.0);
    } else {
      mm_.addMmSteps(st_.whole, st_.eqSteps);
      if (i == iterations_) setKeys(mm_, st_.whole, " FARELECT=4.0e32 FARELECT2=%f\n", F2_ + 1.0);
    }
    const std::int32_t started = mm_.startMmMinimize2(st_.whole, 8, mmRun_);
    const std::int32_t finished = mm_.finishMmMinimize(st_.whole);
    jobPrintf(" Time for mechanics %.3f\n", minutes() - t0);
    if (finished == kScfStatusStopped || softKillRequested() != 0) return stopped();
    if (started != 0 || finished != 0) {
      // The mechanics codes are not the job's (its 99 would read as success): a general failure.
      jobPrintf("\n  The mechanics step of the QM/MM loop failed (%d)\n\n", started != 0 ? started : finished);
      status_ = 1;
      return false;
    }
    return true;
  }

  // The configurations the step kept, and room for their field after the nuclei (sized before
  // any configuration is read).
  bool readConfigurations() {
    facts_ = mm_.describeMm(st_.whole);
    const std::int32_t c = mmRun_.configurations;
    sites_ = 0;
    for (std::int32_t k = 0; k < facts_.atomCount; ++k) sites_ += facts_.quantum[k] != 0 ? 1 : 0;
    capacity_ = (static_cast<std::int64_t>(facts_.atomCount) - sites_) * std::max(c, 0) + call_.molecule.natoms;
    field_ = nucleiField(call_, capacity_);
    if (c < 1) return failure("Internal Consistency error (no configurations)\n");
    around_ = surroundingsOf(facts_);
    // Radii and positions go to bohr by one and the same division.
    ri_ = facts_.farElect / kBohrToAngstrom;
    ro_ = facts_.farElect2 / kBohrToAngstrom;
    stride_ = 7 * static_cast<std::size_t>(facts_.atomCount);
    return true;
  }

  // The region's SCF in each configuration's field alone: the mean energy and its uncertainty.
  bool sampleUncertainty() {
    const std::int32_t c = mmRun_.configurations;
    jobPrintf("Calculating uncertainity in energy %d calculation\n", c);
    Series e;
    const std::int64_t oneCapacity = static_cast<std::int64_t>(facts_.atomCount) - sites_ + call_.molecule.natoms;
    for (std::int32_t j = 0; j < c; ++j) {
      FieldPoints one = nucleiField(call_, oneCapacity);
      const std::int64_t kept =
          addConfiguration(one, around_, mmRun_.atoms + stride_ * j, call_.molecule.coords, 1.0, ri_, ro_);
      if (one.count() > oneCapacity) return failure("Internal Consistency error (0)\n");
      jobPrintf("DEBUG: kept %lld atoms in solvent\n", static_cast<long long>(kept));
      const std::int32_t scf = fieldScf(run_, call_, one);
      const double* en = mmRun_.energies + 10 * static_cast<std::size_t>(j);
      jobPrintf("  E(HF) = %16.9f \n", call_.result->energy);
      jobPrintf("  E(eq) = %16.9f \n", en[1] - en[2]);
      jobPrintf("  E(Vd) = %16.9f \n", en[2]);
      if (scf != 0) return polarisationFailed(scf);
      e.add(call_.result->energy);
    }
    const double s = e.deviation();
    const double error = s / std::sqrt(static_cast<double>(c));
    Eavg_ = e.mean();
    jobPrintf(" E(avg) = %f +- %f (s = %f) [%d]\n", Eavg_, error, s, c);
    jobPrintf(" Es(avg)= %f +- %f (kcal/mol)\n", (Eavg_ - E0_) * kHartreeToKcal, error * kHartreeToKcal);
    return true;
  }

  // Every configuration's surroundings weighed by 1/c, with their mechanics energies.
  void averageField() {
    const std::int32_t c = mmRun_.configurations;
    vdw_ = {};
    eq_ = {};
    for (std::int32_t j = 0; j < c; ++j) {
      addConfiguration(field_, around_, mmRun_.atoms + stride_ * j, call_.molecule.coords, 1.0 / c, ri_, ro_);
      const double* en = mmRun_.energies + 10 * static_cast<std::size_t>(j);
      vdw_.add(en[2]);
      eq_.add(en[1] - en[2]);
    }
  }

  bool scfInField() {
    const double t1 = minutes();
    const std::int32_t scf = fieldScf(run_, call_, field_);
    jobPrintf(" Time for HF recalc %.3f\n", minutes() - t1);
    if (scf != 0) return polarisationFailed(scf);
    E1_ = call_.result->energy;
    if (print_ > 1) jobPrintf("  New E(HF) = %f\n", E1_);
    return true;
  }

  // The records of the loop and the job's energy: the region's in vacuum plus what the
  // mechanics gives the surroundings beyond the region alone.
  void finish() {
    const double one[7] = {(Eavg_ - E0_) * kHartreeToKcal, (E1_ - E0_) * kHartreeToKcal, E0_, E1_, Eavg_,
                           vdw_.mean(), eq_.mean()};
    const char* names[7] = {"QM_MM_SOLV_E2", "QM_MM_SOLV_E1", "QM_VAC_E", "QM_SOLV_E",
                            "QM_SOLV_Eavg",  "QM_MM_VDW_E",   "QM_MM_EQ_E"};
    for (int k = 0; k < 7; ++k) addProperty(names[k], 1, 1, 1, &one[k], nullptr);
    if (print_ > 0) {
      jobPrintf(" Eqm1(small) = %16.8f\n", E0_);
      jobPrintf(" Eqm2(small) = %16.8f\n", E1_);
      jobPrintf(" ----------   ----------------\n");
      jobPrintf(" Eq(solvE)   = %16.8f  kcal/mol \n", (E1_ - E0_) * kHartreeToKcal);
      jobPrintf(" Evdw(sm-sl) = %16.8f  +- %16.8f kcal/mol \n", vdw_.mean(), vdw_.deviation());
      jobPrintf(" EEq(sm-sl)  = %16.8f  +- %16.8f kcal/mol \n", eq_.mean(), eq_.deviation());
      jobPrintf("\n");
    }
    call_.energy[0] = E0_ + (facts_.energy - quantumEnergy_) * kKcalToHartree;
    call_.result->energy = call_.energy[0];
  }

  common::BackendRun& run_;
  QmmmState& st_;
  const QmmmCall& call_;
  QmmmMechanics& mm_;
  const std::int32_t print_;
  const double E0_;  // the region's energy in vacuum
  double E1_;        // in the last cycle's field
  double Eavg_ = 0.0;
  double quantumEnergy_ = 0.0, F2_ = 0.0;
  char printKeys_[128] = "";
  std::int32_t iterations_ = 1;
  std::int32_t status_ = 0;
  MmRunData mmRun_;
  MmFacts facts_;
  std::int64_t sites_ = 0, capacity_ = 0;
  FieldPoints field_;
  Surroundings around_;
  double ri_ = 0.0, ro_ = 0.0;
  std::size_t stride_ = 0;
  Series vdw_, eq_;
};

}  // namespace

QmmmCall qmmmCall(std::int32_t qmmm, HfRequest& request, const chem::MoleculeView& molecule,
                  const BasisSet& basis, double* work, std::int32_t workLength, qv::scf::ScfResult& result,
                  double* energy) {
  const qv::common::ElectronCounts ec = qv::common::electronCounts(
      molecule.natoms, molecule.z, request.charge, request.multiplicity, request.settings.scfKind);
  const std::int64_t packed = static_cast<std::int64_t>(basis.nbf) * (basis.nbf + 1) / 2;
  return {request.memoryModel,
          request.gradRequest,
          qmmm,
          request.settings.printLevel,
          3,
          molecule,
          energy,
          result.gradient,
          ec.unrestricted,
          ec.nalpha,
          ec.nbeta,
          packed,
          &request,
          &basis,
          work,
          workLength,
          &result};
}

void runQmmmLoop(common::BackendRun& run, QmmmState& state, std::int32_t qmmm, HfRequest& request,
                 const chem::MoleculeView& molecule, const BasisSet& basis, double* work, std::int32_t workLength,
                 qv::scf::ScfResult& result) {
  double energy[2] = {result.energy, 0.0};
  qmmmEnergy(run, state, qmmmCall(qmmm, request, molecule, basis, work, workLength, result, energy),
             result.status);
  result.energy = energy[0];
}

void qmmmEnergy(common::BackendRun& run, QmmmState& state, const QmmmCall& call, std::int32_t& status) {
  QmmmMechanics* mm = qmmmMechanics();
  if (mm == nullptr || state.whole == nullptr || state.quantum == nullptr) {
    jobPrintf("Internal Consistency error (no mechanics molecules)\n");
    status = 1;
    return;
  }
  // A region whose own SCF failed has no density to fit: its status stands.
  if (status != 0) return;
  status = QmmmLoop(run, state, call, *mm).run();
}

}  // namespace qv::qmmm
