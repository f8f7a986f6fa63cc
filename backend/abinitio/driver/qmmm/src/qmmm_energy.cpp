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
  for (const char* name : kFitEntries) deleteDprop(name, &globalProperties);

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
std::int32_t fieldScf(const QmmmCall& call, const FieldPoints& field) {
  HfRequest& job = *call.request;
  if (!job.settings.guessAll) job.settings.keepOrbitals = true;
  HfRequest request = job;
  request.gradRequest = 1;
  // The points after the nuclei are the surroundings' charges.
  const std::size_t nuclei = field.nuclei;
  request.embedding = {static_cast<std::int32_t>(field.count() - static_cast<std::int64_t>(nuclei)),
                       field.xyz.data() + 3 * nuclei, field.charge.data() + nuclei};
  request.useSymmetry = false;  // the surroundings break the region's point group
  scf::runScf({request, call.molecule, *call.basis, *call.result, {call.work, call.workLength}}, common::activeRun());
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

void saveConfigurations(QmmmState& st, const MmFacts& facts, const MmRunData& run) {
  const std::int32_t c = run.configurations;
  jobPrintf(" Extracting %d of %d configurations for later viewing\n", st.saveCount, c);
  std::vector<std::int32_t> map(static_cast<std::size_t>(facts.atomCount), -1);
  std::int32_t next = 0;
  for (std::int32_t k = 0; k < facts.atomCount; ++k)
    if (facts.quantum[k] == 1 || (facts.quantum[k] == 0 && facts.keep[k] > 0)) map[k] = next++;
  const char* jobDirectory = qv::common::activeRun().paths.jobDirectory;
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

void runQmmmLoop(QmmmState& state, std::int32_t qmmm, HfRequest& request, const chem::MoleculeView& molecule,
                 const BasisSet& basis, double* work, std::int32_t workLength, qv::scf::ScfResult& result) {
  double energy[2] = {result.energy, 0.0};
  qmmmEnergy(state, qmmmCall(qmmm, request, molecule, basis, work, workLength, result, energy),
             result.status);
  result.energy = energy[0];
}

void qmmmEnergy(QmmmState& st, const QmmmCall& call, std::int32_t& status) {
  QmmmMechanics* mmp = qmmmMechanics();
  if (mmp == nullptr || st.whole == nullptr || st.quantum == nullptr) {
    jobPrintf("Internal Consistency error (no mechanics molecules)\n");
    status = 1;
    return;
  }
  // A region whose own SCF failed has no density to fit: its status stands.
  if (status != 0) return;
  QmmmMechanics& mm = *mmp;
  const std::int32_t p = call.printLevel > 0 ? call.printLevel - 1 : 0;
  const double E0 = call.energy[0];
  char text[128];
  std::snprintf(text, sizeof text, "PRINTLEV=%d SOPT", p);
  mm.setMmKeys(st.quantum, text);
  mm.setMmKeys(st.quantum, "PRINTLEV=3 PRINTCOORDS");
  MmRunData run;
  mm.startMmMinimize2(st.quantum, 8, run);
  mm.finishMmMinimize(st.quantum);
  const double quantumEnergy = mm.describeMm(st.quantum).energy;
  mm.setMmKeys(st.whole, text);
  const ModeKeys mode = modeKeys(call.qmmm);
  if (mode.keys != nullptr) mm.setMmKeys(st.whole, mode.keys);
  mm.setMmKeys(st.whole, "TRACK_NB_FROZEN_E ");
  const std::int32_t m = mode.iterations;
  jobPrintf("DEBUG: mxHFiters = %d\n", m);
  const double F2 = mm.describeMm(st.whole).farElect2;

  double E1 = E0, Eavg = 0.0;
  Series vdw, eq;
  MmFacts facts;
  for (std::int32_t i = 1; i <= m; ++i) {
    if (softKillRequested() != 0) {
      status = kScfStatusStopped;
      return;
    }
    Fit fit;
    if (!fitQuantumCharges(call, fit)) {
      jobPrintf("Internal Consistency error (fit)\n");
      status = 1;
      return;
    }
    placeQuantumCharges(call, mm, st.whole, fit);

    const double t0 = minutes();
    if (i == 1) {
      std::snprintf(text, sizeof text, "OPTCYCLE=%d", st.preEqSteps);
      mm.setMmKeys(st.whole, text);
      if (m >= 2) setKeys(mm, st.whole, " FARELECT=4.0e32 FARELECT2=%f\n", F2 - 2.0);
    } else {
      mm.addMmSteps(st.whole, st.eqSteps);
      if (i == m) setKeys(mm, st.whole, " FARELECT=4.0e32 FARELECT2=%f\n", F2 + 1.0);
    }
    const std::int32_t started = mm.startMmMinimize2(st.whole, 8, run);
    const std::int32_t finished = mm.finishMmMinimize(st.whole);
    jobPrintf(" Time for mechanics %.3f\n", minutes() - t0);
    if (finished == kScfStatusStopped || softKillRequested() != 0) {
      status = kScfStatusStopped;
      return;
    }
    if (started != 0 || finished != 0) {
      // The mechanics codes are not the job's (its 99 would read as success): a general failure.
      jobPrintf("\n  The mechanics step of the QM/MM loop failed (%d)\n\n", started != 0 ? started : finished);
      status = 1;
      return;
    }
    facts = mm.describeMm(st.whole);
    const std::int32_t c = run.configurations;
    std::int64_t sites = 0;
    for (std::int32_t k = 0; k < facts.atomCount; ++k) sites += facts.quantum[k] != 0 ? 1 : 0;
    const std::int64_t capacity =
        (static_cast<std::int64_t>(facts.atomCount) - sites) * std::max(c, 0) + call.molecule.natoms;
    FieldPoints field = nucleiField(call, capacity);
    if (c < 1) {
      jobPrintf("Internal Consistency error (no configurations)\n");
      status = 1;
      return;
    }
    const Surroundings around = surroundingsOf(facts);
    // Radii and positions go to bohr by one and the same division.
    const double ri = facts.farElect / kBohrToAngstrom, ro = facts.farElect2 / kBohrToAngstrom;
    const std::size_t stride = 7 * static_cast<std::size_t>(facts.atomCount);

    if (st.uncertainty) {
      jobPrintf("Calculating uncertainity in energy %d calculation\n", c);
      Series e;
      const std::int64_t oneCapacity =
          static_cast<std::int64_t>(facts.atomCount) - sites + call.molecule.natoms;
      for (std::int32_t j = 0; j < c; ++j) {
        FieldPoints one = nucleiField(call, oneCapacity);
        const std::int64_t kept =
            addConfiguration(one, around, run.atoms + stride * j, call.molecule.coords, 1.0, ri, ro);
        if (one.count() > oneCapacity) {
          jobPrintf("Internal Consistency error (0)\n");
          status = 1;
          return;
        }
        jobPrintf("DEBUG: kept %lld atoms in solvent\n", static_cast<long long>(kept));
        const std::int32_t scf = fieldScf(call, one);
        const double* en = run.energies + 10 * static_cast<std::size_t>(j);
        jobPrintf("  E(HF) = %16.9f \n", call.result->energy);
        jobPrintf("  E(eq) = %16.9f \n", en[1] - en[2]);
        jobPrintf("  E(Vd) = %16.9f \n", en[2]);
        if (scf != 0) {
          jobPrintf("Error generating polarized wavefunction %d\n", scf);
          status = scf;
          return;
        }
        e.add(call.result->energy);
      }
      const double s = e.deviation();
      const double error = s / std::sqrt(static_cast<double>(c));
      Eavg = e.mean();
      jobPrintf(" E(avg) = %f +- %f (s = %f) [%d]\n", Eavg, error, s, c);
      jobPrintf(" Es(avg)= %f +- %f (kcal/mol)\n", (Eavg - E0) * kHartreeToKcal, error * kHartreeToKcal);
    }
    if (st.saveCount != 0 && !st.savePrefix.empty()) saveConfigurations(st, facts, run);

    vdw = {};
    eq = {};
    for (std::int32_t j = 0; j < c; ++j) {
      addConfiguration(field, around, run.atoms + stride * j, call.molecule.coords, 1.0 / c, ri, ro);
      const double* en = run.energies + 10 * static_cast<std::size_t>(j);
      vdw.add(en[2]);
      eq.add(en[1] - en[2]);
    }
    if (field.count() > capacity) {
      jobPrintf("Internal Consistency error (1)\n");
      status = 1;
      return;
    }
    const double t1 = minutes();
    const std::int32_t scf = fieldScf(call, field);
    jobPrintf(" Time for HF recalc %.3f\n", minutes() - t1);
    if (scf != 0) {
      jobPrintf("Error generating polarized wavefunction %d\n", scf);
      status = scf;
      return;
    }
    E1 = call.result->energy;
    if (p > 1) jobPrintf("  New E(HF) = %f\n", E1);
  }

  const double one[7] = {(Eavg - E0) * kHartreeToKcal, (E1 - E0) * kHartreeToKcal, E0, E1, Eavg, vdw.mean(),
                         eq.mean()};
  const char* names[7] = {"QM_MM_SOLV_E2", "QM_MM_SOLV_E1", "QM_VAC_E", "QM_SOLV_E",
                          "QM_SOLV_Eavg",  "QM_MM_VDW_E",   "QM_MM_EQ_E"};
  for (int k = 0; k < 7; ++k) addProperty(names[k], 1, 1, 1, &one[k], nullptr);
  if (p > 0) {
    jobPrintf(" Eqm1(small) = %16.8f\n", E0);
    jobPrintf(" Eqm2(small) = %16.8f\n", E1);
    jobPrintf(" ----------   ----------------\n");
    jobPrintf(" Eq(solvE)   = %16.8f  kcal/mol \n", (E1 - E0) * kHartreeToKcal);
    jobPrintf(" Evdw(sm-sl) = %16.8f  +- %16.8f kcal/mol \n", vdw.mean(), vdw.deviation());
    jobPrintf(" EEq(sm-sl)  = %16.8f  +- %16.8f kcal/mol \n", eq.mean(), eq.deviation());
    jobPrintf("\n");
  }
  call.energy[0] = E0 + (facts.energy - quantumEnergy) * kKcalToHartree;
  call.result->energy = call.energy[0];
  status = 0;
}

}  // namespace qv::qmmm
