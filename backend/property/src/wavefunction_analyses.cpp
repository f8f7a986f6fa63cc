// The wave-function analyses of the driver on the population library's stage.
#include "wavefunction_analyses.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "qv/common/messages.h"
#include "qv/esp/chelp.h"
#include "qv/io/prop_dict.h"
#include "qv/population/wavefunction_stage.h"
#include "qv/property/driver_numerics.h"
#include "qv/property/orbital_tables.h"
#include "qv/property/villar_logp.h"
#include "qv/symmetry/symmetry.h"

using qv::chem::ShellRecord;
using qv::common::jobPrintf;
using qv::population::WavefunctionInput;
using qv::population::WavefunctionOptions;
using qv::population::WavefunctionResult;

namespace qv::property {

namespace {

// True when every operation, read column-major, takes each atom's image onto the atom (to the
// search's tolerance): the charge fit then averages the charges of equivalent atoms.
bool imagesHold(const PropPointGroup& g, std::int32_t natoms, const double* bohr) {
  if (g.nop < 2 || g.ops.size() < static_cast<std::size_t>(9 * g.nop) ||
      g.NEQA.size() < static_cast<std::size_t>(natoms) * qv::symmetry::kMaxOps)
    return false;
  for (std::int32_t a = 0; a < natoms; ++a)
    for (std::int32_t k = 0; k < g.nop; ++k) {
      const std::int32_t img = g.NEQA[static_cast<std::size_t>(a) * qv::symmetry::kMaxOps + static_cast<std::size_t>(k)] - 1;
      if (img < 0 || img >= natoms) return false;
      for (int i = 0; i < 3; ++i) {
        double r = 0.0;
        for (int j = 0; j < 3; ++j) r += g.ops[static_cast<std::size_t>(9 * k + i + 3 * j)] * bohr[3 * img + j];
        if (std::fabs(r - bohr[3 * a + i]) > 1e-4) return false;
      }
    }
  return true;
}

// Charges fitted to the electrostatic potential of the analysed density, on the settings of the
// charge-fit and population records; its status becomes the run's.
void chargeFit(WavefunctionContext& c, const WavefunctionInput& in, const WavefunctionResult& r, bool symmetry) {
  const PropSettings& s = c.settings;
  std::int32_t elcharge = s.chargeFit.resolution;
  if (elcharge <= -999) {
    jobPrintf(" \n  Too many centers for electrostatic charge calculation.\n  (To override use the ELCHARGE keyword.)\n \n");
    elcharge = 0;
  }
  if (elcharge == 0 || r.densityAlpha.empty()) return;
  const std::int32_t na = in.atoms.natoms;
  if (s.chargeFit.polarisation == 1 && (na > 200 || na + in.nbf > 800)) {
    jobPrintf("WARNING: Too many atoms for electrostatic charges (chelp)\n ... %d %d %d %d %d\n", na, 200,
              na + in.nbf, 800, s.chargeFit.polarisation);
    return;
  }
  const esp::ChelpSettings fitSettings = chelpSettings(s);
  std::vector<double> radii(static_cast<std::size_t>(na), 0.0);
  std::string labels;
  for (const std::string& l : in.atomLabels) labels += (l + "        ").substr(0, 8);
  std::vector<std::int32_t> bonds(c.bonds);
  bonds.resize(static_cast<std::size_t>(na) * na, 0);
  const chem::MoleculeSymmetry group{c.group.name.c_str(), c.group.order, c.group.nop, c.group.NEQA.data(),
                                     c.group.ops.data()};
  qv::esp::ChelpJob job;
  job.openShell = in.openShell;
  job.molecule = in.atoms.view();
  job.molecule.symmetry = symmetry ? &group : nullptr;
  job.countPrint = s.run.printLevel;
  job.charge = c.archive.counts.charge;
  job.nbf = in.nbf;
  job.nshell = static_cast<std::int32_t>(in.shells.size());
  job.shells = in.shells.data();
  job.exps = in.exponents.data();
  job.coefs = in.coefficients.data();
  job.symFlag = symmetry ? 1 : 0;
  job.density = r.densityAlpha.data();
  job.betaDensity = in.openShell != 0 ? r.densityBeta.data() : nullptr;
  job.radii = radii.data();
  job.potentialFactor = 1.0;
  const std::int32_t ncap = std::max(na, qv::esp::chelpCapacity(na, in.atoms.z.data(), in.atoms.coords.data(),
                                                                bonds.data(), s.chargeFit.extraCentres));
  // The fit's blocks (shell table, index table, density, fit matrix, right-hand side, charges) and
  // the same three first blocks again for the basis with its reduced shells expanded.
  std::int64_t nc = 0;
  for (const ShellRecord& s : in.shells) nc += s.type == 0 ? 1 : s.type == 1 ? 4 : s.type == 2 ? 6 : 10;
  const std::int64_t n = in.nbf, c1 = ncap + 1, ns = job.nshell;
  const std::int64_t words = ns / 2 + n * n / 2 + n * (n + 1) / 2 + c1 * c1 + 2 * c1 + 5 + ns / 2 + 1 + nc * nc / 2 + 1 +
                             nc * (nc + 1) / 2;
  std::vector<double> work(static_cast<std::size_t>(words));
  job.work = work.data();
  job.workSize = static_cast<std::int32_t>(std::min<std::size_t>(work.size(), 0x7fffffff));
  job.pairSelection = -1;
  job.bonds = bonds.data();
  job.labels = labels.c_str();
  const std::int32_t status = qv::esp::qvchelp(job, fitSettings).status;
  if (status != 0) {
    jobPrintf("\n  Electrostatic potential charge fitting failed\n\n");
    c.status = status;
    c.reason = "Electrostatic potential charge fitting failed";
  }
}

}  // namespace

void runWavefunctionAnalyses(WavefunctionContext& c) {
  const JobArchive& a = c.archive;
  const PropSettings& s = c.settings;
  const PopulationSettings& pop = s.populations;
  const std::int32_t na = a.counts.natoms, nbf = a.counts.nbf, pl = s.run.printLevel;
  WavefunctionInput in;
  in.atoms.natoms = na;
  in.atoms.z = a.atoms.z;
  in.atoms.coreCharges = c.coreCharges;
  in.atoms.coords = a.atoms.coords;
  for (std::string l : c.labels) {
    l.resize(8, ' ');
    in.atomLabels.push_back(l);
  }
  in.functionNames = aolabels(c.basis, c.labels);
  for (std::int32_t s = 0; s < c.basis.nshell; ++s) {
    const std::int32_t* w = &c.basis.shells[static_cast<std::size_t>(5 * s)];
    in.shells.push_back({w[0], w[1], w[2], w[3], w[4]});
  }
  in.exponents = c.basis.exponents;
  for (std::size_t p = 0; p < c.basis.exponents.size(); ++p) {
    const double* k = &c.basis.coefficients[4 * p];
    in.coefficients.push_back({k[0], k[1], k[2], k[3]});
  }
  in.nbf = nbf;
  in.nmo = std::min(a.counts.nmo, nbf);
  in.openShell = c.unrestricted ? 1 : 0;
  in.nAlpha = c.nalpha;
  in.nBeta = c.nbeta;
  in.alphaMOs = c.wave.alphaCoefs;
  in.betaMOs = c.unrestricted ? c.wave.betaCoefs : c.wave.alphaCoefs;
  in.postAlpha = c.postAlpha;
  in.postBeta = c.postBeta;
  in.methodCode = a.semiEmpirical;
  in.basisKind = a.semiEmpirical >= 0 ? a.semiEmpirical : -1;
  const bool symmetry = !s.symmetry.noSymmetry && !s.symmetry.fixedFrame && !a.foreign &&
                        imagesHold(c.group, na, a.atoms.coords.data());
  // The overlap is that of the archived atoms, which the group holds only to its search tolerance:
  // built over the group's images it was the symmetrised atoms' (an off-C3v cation's charges
  // summed to 0.9999953 with its SCF orbitals).
  in.symmetry = 0;
  if (pop.bondOrders > 3) in.bondTypes = c.bonds;  // the user's bond types
  // Without primitives the dipole is the semi-empirical engine's own (debye), when it left one.
  const bool valenceOnly = c.basis.exponents.empty();
  double engineDipole[3] = {0, 0, 0};
  if (valenceOnly) {
    std::int32_t isText = 0, cols = 0, cls = 0;
    const qv::io::PropEntry* e = qv::io::findProp("SE_DIPOLE", nullptr);
    if (e && qv::io::propGetCount("SE_DIPOLE", &isText, &cols, &cls, nullptr) >= 3 && isText == 0 && e->values.size() >= 3) {
      for (int k = 0; k < 3; ++k) engineDipole[k] = e->values[static_cast<std::size_t>(k)];
      in.givenDipole = engineDipole;
    }
  }
  in.pointGroup = {c.group.nop, c.group.NEQA.data(), c.group.ops.data()};

  WavefunctionOptions w;
  w.mullikenPopulations = pop.mulliken;
  w.qsar = s.descriptors.qsar;
  w.pop = pop.natural;
  w.nbo = pop.nbo;
  w.bondorder = pop.bondOrders;
  // The dipole also runs for printed populations and charge fits, then at least at level 2.
  const bool wanted = pop.natural >= 2 || pop.mulliken >= 2 || s.chargeFit.print >= 1;
  w.dipole = pop.dipole;
  if (w.dipole == 1 && wanted) w.dipole = 2;
  if (w.dipole == 0 && wanted) w.dipole = 1;
  w.moments = pop.moments;
  w.elcharge = s.chargeFit.resolution;
  w.exchange = s.orbitals.exchange;
  w.deorthog = s.orbitals.deorthog;
  w.posthf = s.orbitals.postHf == 2 ? 2 : 0;
  w.printLevel = pl;
  w.noSymmetry = 1;
  w.pseudopotential = s.orbitals.pseudo;
  w.basisName = a.counts.basisName;
  w.ignoreWarnings = pop.ignoreWarnings ? 1 : 0;
  w.printNbo = pop.printNbo ? 1 : 0;
  w.villar = s.descriptors.logp & 0x1;
  w.afterOverlap = [&](const std::vector<double>& S) {
    if (pop.printOverlap != 1) return;
    jobPrintf("\n  Overlap Matrix \n\n");
    prtmat(S.data(), nbf, false, false);
  };
  w.beforeDensities = [&](const WavefunctionInput& wi, const std::vector<double>& S) {
    if (wi.openShell == 0) return;
    const double s2 = spinsquare(wi.nAlpha, wi.nBeta, nbf, wi.alphaMOs.data(), wi.betaMOs.data(), S.data());
    if (pl > 0) jobPrintf("\n   <S**2> = %9.4f\n", s2);
  };
  w.villarHook = [&](const WavefunctionInput& wi, const WavefunctionResult& r) {
    if (r.dipoleComputed == 0) {
      jobPrintf("\n  The Villar method of LogP requires that both \n   dipole moment and mulliken charges are calculated\n");
      return;
    }
    VillarInput v;
    v.atoms.natoms = na;
    v.atoms.z = a.atoms.z.data();
    v.atoms.coords = a.atoms.coords.data();
    v.charges = r.mulliken.data();
    v.method = a.semiEmpirical;
    v.nshell = static_cast<std::int32_t>(wi.shells.size());
    std::vector<std::int32_t> words;
    for (const ShellRecord& s : wi.shells)
      words.insert(words.end(), {s.type, s.nprim, s.firstPrim, s.atom, s.reduced});
    v.shells = words.data();
    v.nbf = nbf;
    v.densityAlpha = r.densityAlpha.data();
    v.densityBeta = wi.openShell != 0 ? r.densityBeta.data() : nullptr;
    for (int k = 0; k < 3; ++k) v.dipole[k] = r.dipole[k];
    v.unrestricted = wi.openShell;
    v.overlap = r.S.data();
    v.printLevel = pl;
    v.qsar = s.descriptors.qsar;
    v.mullikenPopulations = pop.mulliken;
    v.logp = s.descriptors.logp;
    v.printOverlap = pop.printOverlap;
    v.labels = wi.atomLabels;
    villarlogp(v);
  };
  w.printMatrix = [](const double* m, std::int32_t n) { prtmat(m, n, true, true); };
  w.afterPopulations = [&](const WavefunctionInput& wi, const WavefunctionResult& r) {
    if (w.nbo < 1 || !pop.printNbo || r.nboStatus == 99 || r.nboCoefAlpha.empty()) return;
    if (c.unrestricted) {
      jobPrintf("\n  Alpha Spin Natural Bond Orbital Coefficients\n");
      prtcoefmat(nbf, nbf, r.nboCoefAlpha.data(), wi.functionNames);
      if (!r.nboCoefBeta.empty()) {
        jobPrintf("\n  Beta Spin Natural Bond Orbital Coefficients\n");
        prtcoefmat(nbf, nbf, r.nboCoefBeta.data(), wi.functionNames);
      }
    } else {
      jobPrintf("\n  Natural Bond Orbital Coefficients\n");
      prtcoefmat(nbf, nbf, r.nboCoefAlpha.data(), wi.functionNames);
    }
  };

  WavefunctionResult r;
  if (wavefunctionStage(in, w, r) != 0) {
    c.status = 1;
    return;
  }
  if (r.nboStatus > 0) c.status = r.nboStatus, c.reason = r.nboMessage;
  if (valenceOnly) {
    if (s.chargeFit.resolution != 0)
      jobPrintf("\n  Electrostatic potential charges need a Gaussian basis: none in this archive\n");
  } else {
    chargeFit(c, in, r, symmetry);
  }
}

void enableWavefunctionAnalyses() { setWavefunctionStage(&runWavefunctionAnalyses); }

}  // namespace qv::property
