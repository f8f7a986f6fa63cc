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
  // Fewer than two operations means there is nothing to average over; tables too short for the
  // atoms and operations are refused here because the loops index them without further checks.
  if (g.nop < 2 || g.ops.size() < static_cast<std::size_t>(9 * g.nop) ||
      g.NEQA.size() < static_cast<std::size_t>(natoms) * qv::symmetry::kMaxOps)
    return false;
  for (std::int32_t a = 0; a < natoms; ++a)
    for (std::int32_t k = 0; k < g.nop; ++k) {
      // NEQA keeps a block of kMaxOps entries per atom, holding one-based atom numbers, hence the
      // -1.
      const std::int32_t img = g.NEQA[static_cast<std::size_t>(a) * qv::symmetry::kMaxOps + static_cast<std::size_t>(k)] - 1;
      if (img < 0 || img >= natoms) return false;
      for (int i = 0; i < 3; ++i) {
        double r = 0.0;
        // Element (i,j) of operation k sits at 9k + i + 3j, so row 0, column 1 of the second
        // operation is entry 12.
        for (int j = 0; j < 3; ++j) r += g.ops[static_cast<std::size_t>(9 * k + i + 3 * j)] * bohr[3 * img + j];
        // The limit applies to each Cartesian component separately, and one miss on one atom
        // rejects the whole group.
        if (std::fabs(r - bohr[3 * a + i]) > 1e-4) return false;
      }
    }
  return true;
}

// Charges fitted to the electrostatic potential of the analysed density, on the settings of the
// charge-fit and population records; its status becomes the run's.
void chargeFit(WavefunctionContext& c, const WavefunctionInput& in, const WavefunctionResult& r, bool symmetry) {
  // Returns without touching the status when no fit is asked for, no density exists or the size
  // limit is hit; only a failed fit changes it.
  const PropSettings& s = c.settings;
  std::int32_t elcharge = s.chargeFit.resolution;
  // Values this low mark a molecule with too many centres. Zeroing the local copy makes the next
  // test leave after the message, and the settings keep their value.
  if (elcharge <= -999) {
    jobPrintf(" \n  Too many centers for electrostatic charge calculation.\n  (To override use the ELCHARGE keyword.)\n \n");
    elcharge = 0;
  }
  if (elcharge == 0 || r.densityAlpha.empty()) return;
  const std::int32_t na = in.atoms.natoms;
  // These limits hold just for polarisation 1: 150 atoms with 651 functions make 801 and are
  // turned away, while 150 with 650 pass.
  if (s.chargeFit.polarisation == 1 && (na > 200 || na + in.nbf > 800)) {
    jobPrintf("WARNING: Too many atoms for electrostatic charges (chelp)\n ... %d %d %d %d %d\n", na, 200,
              na + in.nbf, 800, s.chargeFit.polarisation);
    return;
  }
  const esp::ChelpSettings fitSettings = chelpSettings(s);
  std::vector<double> radii(static_cast<std::size_t>(na), 0.0);
  std::string labels;
  // Labels are joined without separators at eight characters each, so the label of atom i starts
  // at 8i; a longer one is cut to keep that spacing.
  for (const std::string& l : in.atomLabels) labels += (l + "        ").substr(0, 8);
  std::vector<std::int32_t> bonds(c.bonds);
  // Brings the table to na by na, with zeros for what the context did not supply.
  bonds.resize(static_cast<std::size_t>(na) * na, 0);
  // The job takes the address of this local, as it takes pointers to radii, labels, bonds and
  // work; all of them must stay in scope until qvchelp returns.
  const chem::MoleculeSymmetry group{c.group.name.c_str(), c.group.order, c.group.nop, c.group.NEQA.data(),
                                     c.group.ops.data()};
  qv::esp::ChelpJob job;
  job.openShell = in.openShell;
  job.molecule = in.atoms.view();
  // The group pointer and symFlag further down follow the same flag and must be changed together.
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
  // The capacity is never below the atom count, even when the estimate is smaller; it sizes the
  // fit matrix below.
  const std::int32_t ncap = std::max(na, qv::esp::chelpCapacity(na, in.atoms.z.data(), in.atoms.coords.data(),
                                                                bonds.data(), s.chargeFit.extraCentres));
  // The fit's blocks (shell table, index table, density, fit matrix, right-hand side, charges) and
  // the same three first blocks again for the basis with its reduced shells expanded.
  std::int64_t nc = 0;
  // Counts functions with reduced shells at full size, since the second set of blocks holds the
  // expanded basis: an s, an sp and a d shell give 1 + 4 + 6 = 11.
  for (const ShellRecord& s : in.shells) nc += s.type == 0 ? 1 : s.type == 1 ? 4 : s.type == 2 ? 6 : 10;
  const std::int64_t n = in.nbf, c1 = ncap + 1, ns = job.nshell;
  // Computed in 64 bits because the squares grow quickly. Two s shells with a capacity of 2 give n
  // = nc = ns = 2 and c1 = 3, hence 1 + 2 + 3 + 9 + 6 + 5 + 2 + 3 + 3 = 34 words.
  const std::int64_t words = ns / 2 + n * n / 2 + n * (n + 1) / 2 + c1 * c1 + 2 * c1 + 5 + ns / 2 + 1 + nc * nc / 2 + 1 +
                             nc * (nc + 1) / 2;
  std::vector<double> work(static_cast<std::size_t>(words));
  job.work = work.data();
  // The job's size field has 32 bits, so a larger buffer is reported as the greatest value that
  // fits.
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

// The analyses of one archive's wave function: the population library's stage with its input
// from the archive, its options from the settings and the driver's own steps as its hooks, then
// the charge fit.
class WavefunctionAnalyses {
 public:
  // The later initialisers read the earlier ones (pop_ and pl_ need s_, na_ and nbf_ need a_), so
  // the member declarations at the end of the class must keep this order.
  explicit WavefunctionAnalyses(WavefunctionContext& c)
      : c_(c), a_(c.archive), s_(c.settings), pop_(s_.populations), na_(a_.counts.natoms), nbf_(a_.counts.nbf),
        pl_(s_.run.printLevel) {}

  // Input, options and hooks must all be in place before the stage starts, and the charge fit
  // needs the densities the stage leaves in r. A failed stage ends the run with status 1 and no
  // fit.
  void run() {
    input();
    options();
    hooks();
    WavefunctionResult r;
    if (wavefunctionStage(in_, w_, r) != 0) {
      c_.status = 1;
      return;
    }
    // A positive NBO status is recorded but does not stop the charge fit, and a failure there
    // replaces both status and reason.
    if (r.nboStatus > 0) c_.status = r.nboStatus, c_.reason = r.nboMessage;
    if (valenceOnly_) {
      if (s_.chargeFit.resolution != 0)
        jobPrintf("\n  Electrostatic potential charges need a Gaussian basis: none in this archive\n");
    } else {
      chargeFit(c_, in_, r, symmetry_);
    }
  }

 private:
  // The archive's atoms, basis and orbitals.
  void input() {
    in_.atoms.natoms = na_;
    in_.atoms.z = a_.atoms.z;
    in_.atoms.coreCharges = c_.coreCharges;
    in_.atoms.coords = a_.atoms.coords;
    // Takes each label by value, so padding or cutting it to eight characters leaves the context's
    // own labels alone.
    for (std::string l : c_.labels) {
      l.resize(8, ' ');
      in_.atomLabels.push_back(l);
    }
    in_.functionNames = aolabels(c_.basis, c_.labels);
    for (std::int32_t s = 0; s < c_.basis.nshell; ++s) {
      // The flat basis table has five words per shell, in the field order of ShellRecord.
      const std::int32_t* w = &c_.basis.shells[static_cast<std::size_t>(5 * s)];
      in_.shells.push_back({w[0], w[1], w[2], w[3], w[4]});
    }
    in_.exponents = c_.basis.exponents;
    for (std::size_t p = 0; p < c_.basis.exponents.size(); ++p) {
      // Four coefficients belong to each primitive, so primitive p starts at 4p.
      const double* k = &c_.basis.coefficients[4 * p];
      in_.coefficients.push_back({k[0], k[1], k[2], k[3]});
    }
    in_.nbf = nbf_;
    // Never more orbitals than basis functions, whatever count the archive gives.
    in_.nmo = std::min(a_.counts.nmo, nbf_);
    in_.openShell = c_.unrestricted ? 1 : 0;
    in_.nAlpha = c_.nalpha;
    in_.nBeta = c_.nbeta;
    in_.alphaMOs = c_.wave.alphaCoefs;
    // A closed shell passes the alpha orbitals for both spins, so the beta set is filled in either
    // case.
    in_.betaMOs = c_.unrestricted ? c_.wave.betaCoefs : c_.wave.alphaCoefs;
    in_.postAlpha = c_.postAlpha;
    in_.postBeta = c_.postBeta;
    in_.methodCode = a_.semiEmpirical;
    // Folds every negative method code into -1, while methodCode above keeps the archive's value.
    in_.basisKind = a_.semiEmpirical >= 0 ? a_.semiEmpirical : -1;
    // Used for the charge fit alone. The tests short-circuit, so the geometric check runs last and
    // only if symmetry is neither switched off nor ruled out by a fixed frame or a foreign
    // archive.
    symmetry_ = !s_.symmetry.noSymmetry && !s_.symmetry.fixedFrame && !a_.foreign &&
                imagesHold(c_.group, na_, a_.atoms.coords.data());
    // The overlap is that of the archived atoms, which the group holds only to its search tolerance:
    // built over the group's images it was the symmetrised atoms' (an off-C3v cation's charges
    // summed to 0.9999953 with its SCF orbitals).
    in_.symmetry = 0;
    if (pop_.bondOrders > 3) in_.bondTypes = c_.bonds;  // the user's bond types
    // Without primitives the dipole is the semi-empirical engine's own (debye), when it left one.
    valenceOnly_ = c_.basis.exponents.empty();
    if (valenceOnly_) {
      std::int32_t isText = 0, cols = 0, cls = 0;
      const qv::io::PropEntry* e = qv::io::findProp("SE_DIPOLE", nullptr);
      // Accepts the stored dipole only if it is numeric and has at least three values; otherwise
      // givenDipole is left unset here.
      if (e && qv::io::propGetCount("SE_DIPOLE", &isText, &cols, &cls, nullptr) >= 3 && isText == 0 && e->values.size() >= 3) {
        for (int k = 0; k < 3; ++k) engineDipole_[k] = e->values[static_cast<std::size_t>(k)];
        // The values live in a member because the stage reads them after this method has returned.
        in_.givenDipole = engineDipole_;
      }
    }
    // Pointers into the context's group, which must not be resized while the stage runs.
    in_.pointGroup = {c_.group.nop, c_.group.NEQA.data(), c_.group.ops.data()};
  }

  void options() {
    w_.mullikenPopulations = pop_.mulliken;
    w_.qsar = s_.descriptors.qsar;
    w_.pop = pop_.natural;
    w_.nbo = pop_.nbo;
    w_.bondorder = pop_.bondOrders;
    // The dipole also runs for printed populations and charge fits, then at least at level 2.
    const bool wanted = pop_.natural >= 2 || pop_.mulliken >= 2 || s_.chargeFit.print >= 1;
    w_.dipole = pop_.dipole;
    // The order of these two tests matters: a request of 1 rises to 2 and one of 0 to 1, whereas
    // swapped, 0 would climb through 1 to 2.
    if (w_.dipole == 1 && wanted) w_.dipole = 2;
    if (w_.dipole == 0 && wanted) w_.dipole = 1;
    w_.moments = pop_.moments;
    w_.elcharge = s_.chargeFit.resolution;
    w_.exchange = s_.orbitals.exchange;
    w_.deorthog = s_.orbitals.deorthog;
    // Only the value 2 is passed on; any other setting becomes 0.
    w_.posthf = s_.orbitals.postHf == 2 ? 2 : 0;
    w_.printLevel = pl_;
    // Agrees with the zero symmetry given in the input: the stage works without the group even
    // when the charge fit uses it.
    w_.noSymmetry = 1;
    w_.pseudopotential = s_.orbitals.pseudo;
    w_.basisName = a_.counts.basisName;
    w_.ignoreWarnings = pop_.ignoreWarnings ? 1 : 0;
    w_.printNbo = pop_.printNbo ? 1 : 0;
    // The lowest bit of logp turns the Villar step on, while villarlogp reads bit 0x10 for its
    // printing; a setting of 17 has both.
    w_.villar = s_.descriptors.logp & 0x1;
  }

  // The driver's steps at their places in the stage.
  void hooks() {
    // The hooks capture this, so the object must neither move nor end before the stage is done.
    w_.afterOverlap = [this](const std::vector<double>& S) {
      if (pop_.printOverlap != 1) return;
      jobPrintf("\n  Overlap Matrix \n\n");
      prtmat(S.data(), nbf_, false, false);
    };
    w_.beforeDensities = [this](const WavefunctionInput& wi, const std::vector<double>& S) {
      // The spin expectation value is worked out for open shells only, from the overlap of the
      // alpha and beta orbitals.
      if (wi.openShell == 0) return;
      const double s2 = spinsquare(wi.nAlpha, wi.nBeta, nbf_, wi.alphaMOs.data(), wi.betaMOs.data(), S.data());
      if (pl_ > 0) jobPrintf("\n   <S**2> = %9.4f\n", s2);
    };
    w_.villarHook = [this](const WavefunctionInput& wi, const WavefunctionResult& r) { villar(wi, r); };
    w_.printMatrix = [](const double* m, std::int32_t n) { prtmat(m, n, true, true); };
    w_.afterPopulations = [this](const WavefunctionInput& wi, const WavefunctionResult& r) { nboCoefficients(wi, r); };
  }

  void villar(const WavefunctionInput& wi, const WavefunctionResult& r) const {
    // The dipole magnitude is a term of the LogP, so without a computed dipole the step ends with
    // a message.
    if (r.dipoleComputed == 0) {
      jobPrintf("\n  The Villar method of LogP requires that both \n   dipole moment and mulliken charges are calculated\n");
      return;
    }
    // Filled largely with borrowed pointers into the archive, the stage's result and the local
    // shell words, all of which outlive the call below.
    VillarInput v;
    v.atoms.natoms = na_;
    v.atoms.z = a_.atoms.z.data();
    v.atoms.coords = a_.atoms.coords.data();
    v.charges = r.mulliken.data();
    v.method = a_.semiEmpirical;
    v.nshell = static_cast<std::int32_t>(wi.shells.size());
    std::vector<std::int32_t> words;
    // Flattens the records to the five-word layout villarlogp indexes, where word 0 is the type,
    // word 3 the one-based atom and word 4 the reduced flag.
    for (const ShellRecord& s : wi.shells) words.insert(words.end(), {s.type, s.nprim, s.firstPrim, s.atom, s.reduced});
    v.shells = words.data();
    v.nbf = nbf_;
    v.densityAlpha = r.densityAlpha.data();
    // Null for a closed shell; villarlogp reads it only when unrestricted is nonzero, which is set
    // from the same openShell value.
    v.densityBeta = wi.openShell != 0 ? r.densityBeta.data() : nullptr;
    for (int k = 0; k < 3; ++k) v.dipole[k] = r.dipole[k];
    v.unrestricted = wi.openShell;
    v.overlap = r.S.data();
    v.printLevel = pl_;
    v.qsar = s_.descriptors.qsar;
    v.mullikenPopulations = pop_.mulliken;
    v.logp = s_.descriptors.logp;
    v.printOverlap = pop_.printOverlap;
    v.labels = wi.atomLabels;
    // The returned result is not kept: what remains of the step is its printed tables and the
    // LogP_V property.
    villarlogp(v);
  }

  void nboCoefficients(const WavefunctionInput& wi, const WavefunctionResult& r) const {
    // Printing needs an NBO run, the print option and coefficients actually present; status 99
    // also suppresses it.
    if (w_.nbo < 1 || !pop_.printNbo || r.nboStatus == 99 || r.nboCoefAlpha.empty()) return;
    if (c_.unrestricted) {
      jobPrintf("\n  Alpha Spin Natural Bond Orbital Coefficients\n");
      prtcoefmat(nbf_, nbf_, r.nboCoefAlpha.data(), wi.functionNames);
      // The beta set is tested on its own, since the check at the top covers the alpha
      // coefficients only.
      if (!r.nboCoefBeta.empty()) {
        jobPrintf("\n  Beta Spin Natural Bond Orbital Coefficients\n");
        prtcoefmat(nbf_, nbf_, r.nboCoefBeta.data(), wi.functionNames);
      }
    } else {
      jobPrintf("\n  Natural Bond Orbital Coefficients\n");
      prtcoefmat(nbf_, nbf_, r.nboCoefAlpha.data(), wi.functionNames);
    }
  }

  WavefunctionContext& c_;
  const JobArchive& a_;
  const PropSettings& s_;
  const PopulationSettings& pop_;
  const std::int32_t na_, nbf_, pl_;
  WavefunctionInput in_;
  WavefunctionOptions w_;
  // Both flags are set in input() and read in run() after the stage, to choose between the charge
  // fit and the message.
  bool symmetry_ = false, valenceOnly_ = false;
  double engineDipole_[3] = {0, 0, 0};
};

}  // namespace

// The temporary lives until run() returns, which keeps the hooks' captured pointer valid for the
// whole stage.
void runWavefunctionAnalyses(WavefunctionContext& c) { WavefunctionAnalyses(c).run(); }

// Registers the function above as the driver's wave-function stage; it runs no analysis itself.
void enableWavefunctionAnalyses() { setWavefunctionStage(&runWavefunctionAnalyses); }

}  // namespace qv::property
