// qvchelp: radii, centres, points, the potential (internal or external), the fit passes and the
// properties of CHELP charges.
#include <algorithm>
#include <cmath>
#include <new>
#include <string>
#include <vector>

#include "esp_print.h"
#include "esp_words.h"
#include "qv/chem/elements.h"
#include "qv/common/job_stop.h"
#include "qv/eri/shell_tables.h"
#include "qv/esp/chelp.h"
#include "qv/esp/chelp_fit.h"
#include "qv/esp/chelp_points.h"
#include "qv/esp/chelp_potential.h"
#include "qv/io/prop_dict.h"

using qv::chem::getVdwRadii;
using qv::chem::kShellF;
using qv::chem::ShellRecord;
using qv::common::jobStop;
using qv::eri::cartesianShellCounts;
using qv::eri::shellOffsets;
using qv::eri::trindx;
using qv::io::addProperty;

namespace qv::esp {

namespace {

// Converts the table radii, which are in angstrom, to the bohr used elsewhere: 2.3 becomes about
// 4.346.
constexpr double kBohrPerAngstrom = 1.889726878;

// Zero or a negative value switches the limit off; tryBlock consults it for optional requests
// alone.
std::int64_t blockLimit = 0;  // process-wide: set by the caller before a run

// A block that may fail: false when it cannot be had (or, for the optional ones, when it exceeds
// the caller's limit).
bool tryBlock(std::vector<double>& v, std::int64_t words, bool optional = false) {
  // The limit applies to each block by itself, not to a running total: with a limit of 1000, two
  // optional blocks of 900 words both pass.
  if (optional && blockLimit > 0 && words > blockLimit) return false;
  try {
    v.assign(static_cast<std::size_t>(words), 0.0);
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

void store(const char* name, std::int32_t rows, std::int32_t columns, std::int32_t cls, const double* values) {
  addProperty(name, rows, columns, cls, values, "X");
}

double chelpInfo(const ChelpSettings& s, std::int32_t pl) {
  const float whole = static_cast<float>(1000 * s.resolution + 100 * s.polarisation + 10 * s.fitMode);
  const float last = 0.0001f * static_cast<float>(std::max(pl, 0));
  return static_cast<double>(whole) + s.shellRadius + 100.0 * s.svdThreshold + static_cast<double>(last);
}

// The first setting that applies decides the level: print 1 gives 2, print -1 stays -1, and with
// print 0 a printLevel of 3 gives 2. The population options count last and give no more than 1.
std::int32_t statsLevel(const ChelpSettings& s) {
  if (s.print > 0) return s.print + 1;
  if (s.print < 0) return s.print;
  if (s.printLevel > 1) return s.printLevel - 1;
  return s.naturalPopulations >= 2 || s.mullikenPopulations >= 2 ? 1 : 0;
}

// The total density over Cartesian shells (expanded when the basis has reduced shells), with the
// tables the potential code reads. density: nbf(nbf+1)/2 words that receive the summed density.
struct PreparedDensity {
  // The vectors own what basis and density point into. Moving the struct keeps those pointers
  // valid because the vectors hand over their buffers; a copy would still point into the source's
  // tables. The Cartesian vectors stay empty when no shell is reduced.
  std::vector<std::int32_t> first, firstCart;
  std::vector<std::int64_t> pack, packCart;
  std::vector<double> densityCart;
  EspBasis basis;
  // Points at the caller's buffer, or at densityCart when the basis was expanded, so the caller's
  // buffer has to outlive this struct.
  const double* density = nullptr;
  bool reduced = false;
};

// need is the number of work-array words the caller already counts on; the Cartesian tables are
// added to it for the size check. chelppotential passes 0.
PreparedDensity prepareDensity(const ChelpJob& job, double* density, std::int64_t need) {
  PreparedDensity d;
  const std::int64_t nbf = job.nbf;
  d.first.resize(static_cast<std::size_t>(job.nshell));
  std::vector<std::int32_t> count(static_cast<std::size_t>(job.nshell));
  std::int32_t maxType = 0;
  shellOffsets(job.nshell, job.shells, maxType, d.first.data(), count.data());
  d.pack.resize(static_cast<std::size_t>(nbf * nbf));
  trindx(job.nbf, d.pack.data());
  const std::int64_t ntri = nbf * (nbf + 1) / 2;
  // Beta is read for an open shell alone, so a closed-shell job can leave betaDensity null. Both
  // inputs are packed triangles: 7 functions make 28 words.
  for (std::int64_t k = 0; k < ntri; ++k)
    density[k] = (job.openShell & 1) != 0 ? job.density[k] + job.betaDensity[k] : job.density[k];
  d.basis = EspBasis{job.nshell, job.shells, job.exps, job.coefs, d.first.data(), job.nbf, d.pack.data()};
  d.density = density;
  // One reduced shell is enough to send the whole basis through the Cartesian expansion.
  for (std::int32_t s = 0; s < job.nshell; ++s) d.reduced = d.reduced || job.shells[s].reduced != 0;
  if (!d.reduced) return d;
  std::int32_t nbfCart = 0;
  d.firstCart.resize(static_cast<std::size_t>(job.nshell));
  cartesianShellCounts(job.nshell, job.shells, nbfCart, d.firstCart.data());
  const std::int64_t nc = nbfCart;
  // The Cartesian tables live in vectors, yet their words are counted against the work array. The
  // sum repeats the one in chelpWorkWords, so a change to either has to be made in both.
  checkWords(need + job.nshell / 2 + 1 + nc * nc / 2 + 1 + nc * (nc + 1) / 2, job.workSize);
  d.packCart.resize(static_cast<std::size_t>(nc * nc));
  trindx(nbfCart, d.packCart.data());
  d.densityCart.assign(static_cast<std::size_t>(nc * (nc + 1) / 2), 0.0);
  const EspBasis cart{job.nshell, job.shells, job.exps, job.coefs, d.firstCart.data(), nbfCart, d.packCart.data()};
  // Reads the density through the original numbering and writes it in the Cartesian one, so it has
  // to run before d.basis is replaced below.
  chelpcart(d.basis, density, cart, d.densityCart.data());
  d.basis = cart;
  d.density = d.densityCart.data();
  return d;
}

}  // namespace

void chelppotential(const ChelpJob& job, std::int64_t npts, const double* x, const double* y, const double* z,
                    double* pot) {
  const std::int64_t nbf = job.nbf;
  // Declared before prepared, which may point into it, and so it outlives the calls that use it.
  std::vector<double> density(static_cast<std::size_t>(nbf * (nbf + 1) / 2));
  const PreparedDensity prepared = prepareDensity(job, density.data(), 0);
  chelpboys();
  chelpelpot(job.molecule.coords, prepared.basis, prepared.density, job.potentialFactor, npts, x, y, z, pot,
             job.pairSelection);
  // Adds the nuclear term to what chelpelpot has just set; in the opposite order the nuclear part
  // would be overwritten.
  chelpnucpot(job.molecule, job.potentialFactor, npts, x, y, z, pot);
}

void setChelpBlockLimit(std::int64_t words) { blockLimit = words; }

// Sums the blocks in front of the charges: shell table, index table, packed density, bordered
// matrix, right-hand side. For 5 shells, 7 functions and 3 centres that is 3 + 25 + 28 + 16 + 4 =
// 76. The caller has to pass the same ncap as the run uses, or it will look for the charges in the
// wrong place.
std::int64_t chelpChargesOffset(std::int32_t nshell, std::int32_t nbf, std::int32_t ncap) {
  const std::int64_t n = nbf, c = ncap;
  return (nshell / 2 + 1) + (n * n / 2 + 1) + n * (n + 1) / 2 + (c + 1) * (c + 1) + (c + 1);
}

std::int64_t chelpWorkWords(std::int32_t nshell, const ShellRecord* shells, std::int32_t nbf, std::int32_t ncap) {
  const std::int64_t n = nbf, c1 = static_cast<std::int64_t>(ncap) + 1;
  // The same sum as need in ChelpRun::prepare, and the two have to stay equal. For 5 shells, 7
  // functions and 3 centres it is 81, while the charges occupy words 76 to 79. The other bound, 76
  // + 4 + 49 = 129, is then the larger and is returned.
  const std::int64_t need = nshell / 2 + n * n / 2 + n * (n + 1) / 2 + c1 * c1 + 2 * static_cast<std::int64_t>(ncap) + 5;
  bool reduced = false;
  for (std::int32_t s = 0; s < nshell; ++s) reduced = reduced || shells[s].reduced != 0;
  if (!reduced) return std::max(need, chelpChargesOffset(nshell, nbf, ncap) + c1 + n * n);
  std::int32_t nbfCart = 0;
  std::vector<std::int32_t> firstCart(static_cast<std::size_t>(nshell));
  cartesianShellCounts(nshell, shells, nbfCart, firstCart.data());
  const std::int64_t nc = nbfCart;
  return std::max(need + nshell / 2 + 1 + nc * nc / 2 + 1 + nc * (nc + 1) / 2,
                  chelpChargesOffset(nshell, nbf, ncap) + c1 + n * n);
}

// Finds the capacity by placing the centres of every model the mode asks for and keeping the
// largest count. Mode 999 tries models 1 to 6; mode 0 or below tries none and gives natoms.
std::int32_t chelpCapacity(std::int32_t natoms, const std::int32_t* atomicNumbers, const double* coords,
                           const std::int32_t* bonds, std::int32_t mode) {
  std::int64_t bound = 0;
  for (std::int32_t i = 0; i < natoms; ++i) {
    std::int64_t nb = 0;
    for (std::int32_t l = 0; l < natoms && bonds != nullptr; ++l)
      if (l != i && bonds[l + static_cast<std::int64_t>(natoms) * i] > 0) ++nb;
    // Scratch room per atom: 14 centres, or its bonds plus 2 when that is more, so 13 bonds
    // reserve 15. chelpcen checks this bound before each centre and stops the job when it is too
    // small, so a point model that places more centres needs a larger bound here.
    bound += std::max<std::int64_t>(14, nb + 2);
  }
  std::vector<double> xyz(static_cast<std::size_t>(3 * bound));
  std::vector<std::int32_t> kinds(static_cast<std::size_t>(bound));
  std::int32_t most = natoms;
  const std::int32_t from = mode == 999 ? 1 : mode, to = mode == 999 ? 6 : mode;
  for (std::int32_t m = from; m <= to && m > 0; ++m)
    most = std::max(most, chelpcen(natoms, atomicNumbers, coords, static_cast<std::int32_t>(bound), xyz.data(),
                                   kinds.data(), m, bonds));
  return most;
}

namespace {

// One qvchelp, stage by stage. The fit mode, the polarisation and the pass's point model change
// on the way; the outcome keeps them.
class ChelpRun {
 public:
  // The job is held by reference and has to outlive the run; the settings are copied because the
  // stages change them.
  ChelpRun(const ChelpJob& job, const ChelpSettings& settings)
      : job_(job), s_(settings), natoms_(job.molecule.natoms), z_(job.molecule.z), coords_(job.molecule.coords) {}
  ChelpOutcome run();

 private:
  void printHeader() const;
  bool radii();
  bool prepare();
  void points();
  bool potential();
  void fitArrays();
  bool passes();
  void storePass(std::int32_t ncentres);
  void storeCharges();
  ChelpOutcome finish();
  // Electronic part alone, written over v, which needs room for npts_ values. Callers add the
  // nuclear term afterwards.
  void internalPotential(double* v) const {
    chelpelpot(coords_, prepared_.basis, prepared_.density, job_.potentialFactor, npts_, px_.data(), py_.data(),
               pz_.data(), v, job_.pairSelection);
  }

  const ChelpJob& job_;
  ChelpSettings s_;
  ChelpOutcome outcome_;
  const std::int32_t natoms_;
  const std::int32_t* z_;
  const double* coords_;
  std::int32_t pl_ = 0;
  std::int32_t ncap_ = 0;
  std::int64_t c1_ = 0;
  std::vector<double> centres_, atomicMM_;
  std::vector<std::int32_t> kinds_;
  ChelpBox box_{};
  // npmax_ is the room allocated for points, npts_ the number actually placed; loops and the fit
  // go by npts_.
  std::int64_t npmax_ = 0, npts_ = 0;
  std::vector<double> px_, py_, pz_, pot_, weights_;
  // Points into the caller's work array and is not owned here.
  double* charges_ = nullptr;
  PreparedDensity prepared_;
  bool failed_ = false;  // the external route failed and the fit runs on a zero potential
  std::vector<double> design_, left_, fitCharges_;
  std::vector<std::int32_t> mapping_;
  double rms_ = 0.0, prms_ = 0.0;
};

// The stages depend on their order: the box needs the radii, the potential needs the points and
// the Boys tables, and the fit arrays are sized from npts_. CHELP_INFO is stored first, so it is
// there even when a later stage ends the run, and it records the fit mode asked for rather than a
// fallback.
ChelpOutcome ChelpRun::run() {
  printHeader();
  pl_ = statsLevel(s_);
  outcome_.status = 0;
  const double info = chelpInfo(s_, pl_);
  store("CHELP_INFO", 1, 1, 1, &info);
  if (!radii() || !prepare()) return finish();
  points();
  if (!potential()) return finish();
  fitArrays();
  if (passes()) storeCharges();
  return finish();
}

// Copies back the settings as the stages left them. A run that ends in radii, prepare or potential
// therefore still reports the extraCentres asked for, 999 included.
ChelpOutcome ChelpRun::finish() {
  outcome_.fitMode = s_.fitMode;
  outcome_.polarisation = s_.polarisation;
  outcome_.extraCentres = s_.extraCentres;
  return outcome_;
}

void ChelpRun::printHeader() const {
  if (s_.print <= 0) return;
  writeLine("");
  writeLine("  Atomic Charges from Electrostatic Potential");
  writeLine("");
  if (s_.resolution < 0)
    writeLine("  Resolution: 1 /" + fortio::fmtI(-s_.resolution, 2) + "  points per atomic unit");
  else
    writeLine("  Resolution: " + fortio::fmtI(s_.resolution, 3) + "  points per atomic unit");
}

bool ChelpRun::radii() {
  double table[87] = {};
  const std::int32_t asked = 86;
  getVdwRadii(table, &asked);
  // Replaces whatever the table gave for element 86; the value is in angstrom like the rest.
  table[86] = 2.3;
  for (std::int32_t i = 0; i < natoms_; ++i) {
    const std::int32_t Z = z_[i];
    // An atomic number outside 0 to 86 gets radius 0 and so takes the same error path as an
    // element without a radius.
    const double r = Z >= 0 && Z <= 86 ? table[Z] : 0.0;
    if (r == 0.0) {
      writeLine("  Error, no VdW radius available for atomic number" + fortio::fmtI(Z, 3) + " in QVCHELP");
      outcome_.status = -1;
      return false;
    }
    job_.radii[i] = r * kBohrPerAngstrom;
  }
  return true;
}

// Centres, box, point blocks, the work array (shell table, packed-index table, density, fit
// matrix, right-hand side, charges) and the density; false for F shells.
bool ChelpRun::prepare() {
  // The capacity of the passes the options ask for.
  ncap_ = s_.extraCentres > 0 ? chelpCapacity(natoms_, z_, coords_, job_.bonds, s_.extraCentres) : natoms_;
  centres_.resize(static_cast<std::size_t>(3) * ncap_);
  kinds_.resize(static_cast<std::size_t>(ncap_));
  atomicMM_.resize(static_cast<std::size_t>(10) * natoms_);

  // Reads job_.radii, so radii() has to have filled them.
  box_ = chelpbox(natoms_, coords_, job_.radii, s_.resolution, s_.shellRadius);
  npmax_ = box_.npmax();
  // These blocks are not optional: the caller's limit does not apply to them, and a failure stops
  // the job. pot_ has one slot more than the points because the singular-value fits put the total
  // charge there.
  if (!tryBlock(px_, npmax_) || !tryBlock(py_, npmax_) || !tryBlock(pz_, npmax_) || !tryBlock(pot_, npmax_ + 1))
    jobStop(8, "No Memory while calculating ESP charges");
  if (s_.weights > 0 && !tryBlock(weights_, npmax_ + 1)) jobStop(8, "No Memory while calculating ESP charges");

  const std::int64_t nbf = job_.nbf;
  c1_ = ncap_ + 1;
  const std::int64_t need =
      job_.nshell / 2 + nbf * nbf / 2 + nbf * (nbf + 1) / 2 + c1_ * c1_ + 2 * static_cast<std::int64_t>(ncap_) + 5;
  // Has to come before the fill below, which writes need words into the caller's array.
  checkWords(need, job_.workSize);
  std::fill(job_.work, job_.work + need, 0.0);
  charges_ = job_.work + chelpChargesOffset(job_.nshell, job_.nbf, ncap_);

  std::vector<std::int32_t> first(static_cast<std::size_t>(job_.nshell)), count(static_cast<std::size_t>(job_.nshell));
  std::int32_t maxType = 0;
  shellOffsets(job_.nshell, job_.shells, maxType, first.data(), count.data());
  if (maxType >= kShellF) {
    writeLine(freeForm({"Electrostatic charges not implemented for F orbitals"}));
    // At print 1 or below the status stays 0 although the run ends here without charges, so status
    // 0 alone does not show that charges were stored.
    if (s_.print > 1) outcome_.status = -2;
    return false;
  }
  // Skips the shell and index tables, as chelpChargesOffset counts them: 5 shells and 7 functions
  // put the density at word 28.
  double* density = job_.work + (job_.nshell / 2 + 1) + (nbf * nbf / 2 + 1);
  prepared_ = prepareDensity(job_, density, need);
  chelpboys();
  return true;
}

void ChelpRun::points() {
  if (s_.pointShells < 1) {
    npts_ = chelpgrid(natoms_, coords_, job_.radii, s_.within, s_.shellRadius, box_, px_.data(), py_.data(),
                      pz_.data());
    // The grid routine gives no weights, so every point counts equally whatever weight rule was
    // asked for.
    if (s_.weights > 0) std::fill(weights_.begin(), weights_.end(), 1.0);
  } else {
    npts_ = chelpshell(natoms_, coords_, job_.radii, s_.within, s_.shellRadius, box_.dz, npmax_, px_.data(),
                       py_.data(), pz_.data(), s_.weights > 0 ? weights_.data() : nullptr, s_.weights,
                       s_.pointShells);
  }
  if (job_.countPrint > 1) writeLine("  Using " + fortio::fmtI(npts_, 7) + " Points");
  if (job_.countPrint > 2) writeLine("    from a total possible of " + fortio::fmtI(npmax_, 8));
}

// The internal potential, or the potential program's (compared with the internal one when asked);
// false when the external route failed and the run ends there.
bool ChelpRun::potential() {
  const std::int64_t npts = npts_;
  double* x = px_.data();
  double* y = py_.data();
  double* z = pz_.data();
  if (s_.externalPotential < 1) {
    if (s_.polarisation == 1) {
      writeLine(freeForm({"UNIMPLEMENTED: polarization function not implemented"}));
      if (job_.nbf > 800) {
        writeLine(freeForm({"      for systems with more than 800 basis functions"}));
        // Clearing the setting also skips the second message below and shows in the outcome: with
        // 900 functions it comes back as 0, with 100 it stays 1.
        s_.polarisation = 0;
      }
    }
    internalPotential(pot_.data());
    if (s_.polarisation == 1) writeLine(freeForm({"UNIMPLEMENTED: polarization function not implemented"}));
    chelpnucpot(job_.molecule, job_.potentialFactor, npts, x, y, z, pot_.data());
    return true;
  }
  espexchange(npts, x, y, z, pot_.data(), outcome_.status);
  if (outcome_.status != 0) {
    // Setting 1 ends the run here. Higher settings go on with a zero potential, but the error
    // status is kept and reaches the caller.
    if (s_.externalPotential < 2) return false;
    writeLine(freeForm({"DEBUG: charge calc failure, stumble on"}));
    std::fill(pot_.begin(), pot_.end(), 0.0);
    failed_ = true;
  }
  if (s_.externalPotential <= 1) return true;
  writeLine(freeForm({"DEBUG: elpot...", prepared_.reduced ? "T" : "F"}));
  std::vector<double> vint(static_cast<std::size_t>(npmax_));
  internalPotential(vint.data());
  if (s_.externalPotential > 2) {
    writeLine(freeForm({"DEBUG: before nucpot"}));
    // Compares before the nuclear term is added to vint; the comparison further down has it
    // included. The fit goes on using pot_, not vint.
    chelpcmp(npts, x, y, z, pot_.data(), vint.data(), natoms_, coords_);
  }
  chelpnucpot(job_.molecule, job_.potentialFactor, npts, x, y, z, vint.data());
  if (s_.externalPotential > 2) {
    writeLine(freeForm({"DEBUG: final ESP field"}));
    chelpcmp(npts, x, y, z, pot_.data(), vint.data(), natoms_, coords_);
  }
  return true;
}

// The design matrix and its left singular vectors in the fast modes; the small-memory fit when
// they cannot be had.
void ChelpRun::fitArrays() {
  if (s_.fitMode == 2 || s_.fitMode == 3) {
    // One row per point plus one, one column per centre plus one, sized for the largest pass. 5000
    // points and 10 centres take 55011 words for each of the two blocks.
    const std::int64_t words = (npts_ + 1) * c1_;
    if (!tryBlock(design_, words, true) || !tryBlock(left_, words, true)) {
      writeLine(freeForm({"Not enough memory for SVD-fast method"}));
      writeLine(freeForm({"..attempting small(er) memory method."}));
      s_.fitMode = 1;
      // Either block may have been obtained before the other failed. Emptying both makes passes()
      // hand null pointers to the fit, and shrinking asks for the memory back, which clear alone
      // would keep.
      design_.clear();
      design_.shrink_to_fit();
      left_.clear();
      left_.shrink_to_fit();
    }
  }
  fitCharges_.resize(static_cast<std::size_t>(c1_));
  mapping_.resize(static_cast<std::size_t>(c1_));
}

// The fit of each pass (point models 6 to 1 when cycling); false after a failed fit.
bool ChelpRun::passes() {
  const chem::MoleculeSymmetry* group = job_.molecule.symmetry;
  const bool cycling = s_.extraCentres == 999;
  if (cycling) s_.extraCentres = 6;
  for (;;) {
    // Each turn refills the same centre buffers. Asking for 2 runs model 2 and then 0; asking for
    // 999 runs 6 down to 1 and then 0; asking for 0 runs once. The last fit is thus on the atoms
    // alone, and its charges are what storeCharges uses.
    const std::int32_t ncentres =
        chelpcen(natoms_, z_, coords_, ncap_, centres_.data(), kinds_.data(), s_.extraCentres, job_.bonds);
    if (s_.print != 0 || s_.naturalPopulations > 1 || s_.mullikenPopulations > 1) {
      writeLine(freeForm({" "}));
      if (s_.extraCentres != 0)
        writeLine("   Electrostatic Charges From Point Model " + fortio::fmtI(s_.extraCentres, 2));
      else
        writeLine(freeForm({" Atomic Electrostatic Charges (ESP)"}));
      writeLine(freeForm({" "}));
    }
    std::int32_t sym = job_.symFlag;
    if (group == nullptr || group->nops <= 1) sym = 0;
    // Equivalent atoms get equal charges in the plain and the SVD fits; the reduced fit (mode 1)
    // may drop one of a set, which an average would undo.
    if ((sym & 1) != 0 && s_.fitMode == 1) sym = 0;
    if (s_.extraCentres != 0) sym = 0;  // the equivalence table pairs atoms, not extra centres
    ChelpFitInput in;
    in.charge = job_.charge;
    in.n = ncentres;
    in.kinds = kinds_.data();
    in.symFlag = sym;
    in.nops = group != nullptr ? group->nops : 1;
    in.equiv = group != nullptr ? group->atomMaps : nullptr;
    in.settings = s_;
    in.centres = centres_.data();
    in.npts = static_cast<std::int32_t>(npts_);
    in.x = px_.data();
    in.y = py_.data();
    in.z = pz_.data();
    in.pot = pot_.data();
    in.weights = s_.weights > 0 ? weights_.data() : nullptr;
    in.labels = job_.labels;
    in.design = design_.empty() ? nullptr : design_.data();
    in.left = left_.empty() ? nullptr : left_.data();
    ChelpFitOutput out;
    out.charges = fitCharges_.data();
    out.mapping = mapping_.data();
    out.atomicMM = atomicMM_.data();
    out.natoms = natoms_;
    chelpfit(in, out);
    if (out.status != 0) {
      outcome_.status = out.status;
      // The outcome then reports 0 as after a full run, so the status is what tells them apart.
      // Earlier passes have already stored their Q1 properties.
      s_.extraCentres = 0;
      return false;
    }
    chelpstat(ncentres, centres_.data(), in.npts, pot_.data(), px_.data(), py_.data(), pz_.data(),
              fitCharges_.data(), rms_, prms_, pl_);
    // The atoms-only fit leaves before storePass, since its results go under the CHELP names in
    // storeCharges. rms_ and prms_ are overwritten on each pass, so they now belong to this fit.
    if (s_.extraCentres == 0) return true;
    if (!failed_) storePass(ncentres);
    s_.extraCentres = cycling ? s_.extraCentres - 1 : 0;
  }
}

void ChelpRun::storePass(std::int32_t ncentres) {
  const double points = ncentres;
  store("Q1_POINTS", 1, 1, 1, &points);
  store("Q1_COORDS", ncentres, 3, 4, centres_.data());
  store("Q1_CHARGES", ncentres, 1, 4, fitCharges_.data());
  store("Q1_RMS", 1, 1, 1, &rms_);
  store("Q1_PRMS", 1, 1, 1, &prms_);
  store("Q1_ATOMIC_MM", natoms_, 10, 2, atomicMM_.data());
}

// The atoms' charges into the work array and the dictionary, and the extreme charges.
void ChelpRun::storeCharges() {
  // The atoms-only fit ran last, so the first natoms_ entries are the atoms' charges. They reach
  // the work array even after a failed external route, while the dictionary is left without them.
  std::copy(fitCharges_.begin(), fitCharges_.begin() + natoms_, charges_);
  if (!failed_) {
    store("CHELP", natoms_, 1, 20, charges_);
    store("ESPCHARGES", natoms_, 1, 2, charges_);
    store("CHELP_RMS", 1, 1, 1, &rms_);
    store("CHELP_PRMS", 1, 1, 1, &prms_);
  }
  if (s_.qsar != 1) return;
  double qminus = 0.0, qplus = 0.0;
  chelpqext(natoms_, z_, charges_, qminus, qplus);
  if (s_.print > 0) {
    writeLine("");
    writeLine("  Q-minus(elesta) = " + fortio::fmtF(qminus, 8, 4));
    // chelpqext starts its hydrogen maximum at -100, so that value means no hydrogen was found and
    // the line is left out.
    if (qplus != -100.0) writeLine("  Q-plus(elesta)  = " + fortio::fmtF(qplus, 8, 4));
    writeLine(freeForm({" "}));
  }
}

}  // namespace

ChelpOutcome qvchelp(const ChelpJob& job, const ChelpSettings& settings) { return ChelpRun(job, settings).run(); }

}  // namespace qv::esp
