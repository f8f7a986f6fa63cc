// The MP2 step and scfmp2.
#include "qv/mp2/mp2_stage.h"

#include "mp2_frame.h"

#include <algorithm>
#include <new>
#include <vector>

#include "qv/common/clocks.h"
#include "qv/common/electron_counts.h"
#include "qv/common/memest.h"
#include "qv/eri/shell_tables.h"
#include "qv/fortio/fortio.h"
#include "qv/mp2/incore_mp2.h"
#include "qv/mp2/store_mix.h"
#include "qv/scf/integral_store.h"

using qv::chem::BasisSet;
using qv::chem::kShellD;
using qv::chem::shellFunctionCount;
using qv::common::cpuTime;
using qv::common::elapsedTime;
using qv::common::ElectronCounts;
using qv::common::electronCounts;
using qv::eri::atshells;
using qv::eri::nfrozen;
using qv::eri::shlfun;
using qv::eri::trimap;
using qv::scf::HfRequest;
using qv::scf::IntStoreCtl;
using qv::scf::intstoreWorkWords;
using qv::scf::KeptStore;
using qv::scf::kScfStatusStopped;
using qv::scf::rhfsuper;
using qv::scf::ScfResult;
using qv::scf::StoreBasis;
using qv::scf::StoreSymmetry;
using qv::scf::supermatrixLength;

namespace qv::mp2 {

namespace {

// Printed wherever a stage ends with a negative status, next to setting the correlation energy to
// zero. It gives no amounts.
void shortageLine() {
  fortio::writeRecord(6, "");
  fortio::writeRecord(6, "  ***ERROR*** Not enough memory to carry out MP2 request");
  fortio::writeRecord(6, "");
}

// Rewrites the coefficients of C, nbf rows per orbital, over the full Cartesian functions by
// handing shlfun the first Cartesian row of each shell. The result is ncart x nbf, which the
// direct drivers need because their integral pass works in Cartesians. With one pure D shell, five
// rows go in and six come out, so ncart can exceed nbf.
std::vector<double> cartesianOrbitals(const BasisSet& basis, const CartesianTables& t, const double* C) {
  std::vector<double> out(static_cast<std::size_t>(t.ncart) * basis.nbf, 0.0);
  std::vector<std::int32_t> rows(basis.nbf);
  shlfun(basis.nshell, basis.shells.data(), basis.nbf, C, rows.data(), t.ncart, t.firstCart.data(), out.data());
  return out;
}

// Slot r of both arrays belongs to labels[r]. scfmp2 relies on this order when it puts the MP2
// times in slot 3 and adds them to the total in slot 4.
void timingTable(const double cpu[5], const double wall[5]) {
  static const char* labels[5] = {" ONEE     ", " TWOE     ", " SCF      ", " MP2      ", " Total    "};
  fortio::writeRecord(6, "");
  fortio::writeRecord(6, "   Routine    Cputime (secs)   Elapsed Time (secs)");
  fortio::writeRecord(6, "   -------    --------------   -------------------");
  fortio::writeRecord(6, "");
  for (int r = 0; r < 5; ++r) fortio::write(6, "(3X,A,F9.2,10X,F9.2)", {labels[r], cpu[r], wall[r]});
  fortio::writeRecord(6, "");
}

// The store generated again with the SCF's generator and layout (every quartet, whatever the
// symmetry), in a block of its own beside the work.
void regeneratedStore(const Mp2Request& mp2, const chem::MoleculeView& molecule, const BasisSet& basis,
                      IncoreMp2Input& in, const std::int32_t* packRowCol, double* work, std::int64_t words,
                      double* first, double* second, Mp2Outcome& out) {
  // With n = 3 functions there are K = 6 pairs; the store holds a packed triangle over pairs, so
  // its length grows roughly with the fourth power of n.
  const std::int32_t n = basis.nbf;
  const std::int64_t K = static_cast<std::int64_t>(n) * (n + 1) / 2, storeWords = supermatrixLength(K);
  std::vector<double> store;
  // The store is allocated only when the work already holds mp2drv's passes, so a run that cannot
  // proceed never claims the large block. An empty vector afterwards marks either kind of
  // shortage.
  if (words >= mp2drvWords(in)) {
    try {
      store.resize(static_cast<std::size_t>(storeWords));
    } catch (const std::bad_alloc&) {
      store.clear();
    }
  }
  in.store = {true, K, store.data()};
  // When the work was large enough, it was the allocation that failed, and mp2drv is told it has 0
  // words so that it still ends in a shortage. Otherwise it gets the true count. Work is null in
  // both cases.
  if (store.empty()) {
    // The passes or the store do not fit: mp2drv states the need and runs nothing.
    mp2drv(in, nullptr, words >= mp2drvWords(in) ? 0 : words, out.correlation, first, second, out.status);
  } else {
    const CartesianTables t = cartesianTables(molecule, basis);
    std::vector<std::int32_t> atomShellRange(2 * static_cast<std::size_t>(molecule.natoms));
    atshells(molecule.natoms, basis.nshell, basis.shells.data(), atomShellRange.data());
    // sb holds plain pointers into t, basis, in and atomShellRange, so these must stay alive and
    // must not be resized until intstore returns.
    StoreBasis sb;
    sb.natoms = molecule.natoms;
    sb.n = n;
    sb.nshell = basis.nshell;
    sb.maxType = t.maxType;
    sb.shells = basis.shells.data();
    sb.coords = molecule.coords;
    sb.primExp = t.primExp.data();
    sb.coefs = t.coefs.data();
    sb.first = t.first.data();
    sb.packIndex = in.packIndex;
    sb.atomShellRange = atomShellRange.data();
    sb.nprimTotal = basis.nprim;
    sb.primPairFactor = t.primPairFactor.data();
    sb.shellPrimOffset = t.shellPrimOffset.data();
    IntStoreCtl ctl;
    // A single reduced D shell is enough to select pure D for the whole store, because ctl has one
    // switch for all shells; scfmp2 has already made the D shells uniform.
    for (std::int32_t s = 1; s <= basis.nshell; ++s)
      if (basis.shells(s).type == kShellD && basis.shells(s).reduced != 0) ctl.pureD = 1;
    ctl.printLevel = mp2.printLevel;
    // Shared by the three calls below: intstore, rhfsuper and mix3tri all address the store
    // through the same smcol.
    std::vector<std::int64_t> smcol(K);
    std::vector<double> storeWork(intstoreWorkWords(false, 1));
    intstore(ctl, sb, StoreSymmetry{}, smcol.data(), storeWork.data(), static_cast<std::int64_t>(storeWork.size()),
             store.data());
    // The order matters. rhfsuper mixes the integrals for the closed-shell Fock build and mix3tri
    // undoes that, so mp2drv reads plain integrals, as it does on the kept-store path.
    rhfsuper(n, K, store.data(), packRowCol, in.packIndex, smcol.data());
    mix3tri(n, K, store.data(), packRowCol, in.packIndex, smcol.data());
    mp2drv(in, work, words, out.correlation, first, second, out.status);
  }
}

// The in-core route: the store the in-core SCF iterates on (every quartet, whatever the symmetry:
// a skeleton store would not serve the MP2; then mixed for the closed-shell Fock build), mixed
// back by mix3tri, and mp2drv in the work words. The SCF's own store when it kept one for this
// basis, else the same store made again. The store lies beside the work, as the SCF's does: the
// SCF has already found room for it. mode 1 energy, 2 energy and densities.
Mp2Outcome incoreRoute(std::int32_t mode, const Mp2Request& mp2, const chem::MoleculeView& molecule,
                       const BasisSet& basis, const ElectronCounts& ec, const ScfResult& result, double* work,
                       std::int64_t words, double* first, double* second) {
  Mp2Outcome out;
  const std::int32_t n = basis.nbf;
  const std::int64_t K = static_cast<std::int64_t>(n) * (n + 1) / 2;
  // trimap fills both directions of the pair numbering: packIndex is a full n x n table from two
  // functions to their pair, packRowCol has two entries per pair. For n = 3 that is 9 and 12
  // entries.
  std::vector<std::int64_t> packIndex(static_cast<std::size_t>(n) * n);
  std::vector<std::int32_t> packRowCol(2 * static_cast<std::size_t>(K));
  trimap(n, K, packIndex.data(), packRowCol.data());
  IncoreMp2Input in;
  in.mode = mode;
  in.printLevel = mp2.printLevel;
  in.openShell = ec.unrestricted != 0;
  in.nfc = mp2.allElectrons ? 0 : nfrozen(molecule.natoms, molecule.z);
  in.nalpha = ec.nalpha;
  // A closed-shell run passes nbeta = 0 and openShell false, although the beta pointers are filled
  // in either way.
  in.nbeta = in.openShell ? ec.nbeta : 0;
  in.n = n;
  in.alpha = {result.calpha, result.ealpha};
  in.beta = {result.cbeta, result.ebeta};
  in.packIndex = packIndex.data();
  KeptStore* kept = mp2.keptStore;
  // The function count must match as well, since a store for another number of functions would
  // have a different pair layout.
  if (kept != nullptr && kept->held() && kept->functions() == n) {
    // The SCF's own store: no second generation.
    in.store = {true, K, kept->data()};
    // Tested before the unmixing, so a run that is too short of work leaves the kept store and its
    // flag as they were.
    if (words < mp2drvWords(in)) {
      mp2drv(in, nullptr, words, out.correlation, first, second, out.status);
    } else {
      // Clearing the flag along with the unmixing keeps the two in step: a second pass over the
      // same store would otherwise unmix plain integrals.
      if (kept->mixed) {
        std::vector<std::int64_t> smcol(K);
        mix3tri(n, K, kept->data(), packRowCol.data(), packIndex.data(), smcol.data());
        kept->mixed = false;
      }
      mp2drv(in, work, words, out.correlation, first, second, out.status);
    }
  } else {
    regeneratedStore(mp2, molecule, basis, in, packRowCol.data(), work, words, first, second, out);
  }
  // A negative status means shortage and zeroes the correlation energy; any other status from
  // mp2drv is folded to 0, so callers of this route see only negative or 0.
  if (out.status < 0) {
    out.correlation = 0.0;
    shortageLine();
  } else {
    out.status = 0;
  }
  return out;
}

}  // namespace

// Counts Cartesian functions by shell type, ignoring reduced shells, and takes one nc x nbf
// orbital block off the step's estimate. mp2Stage subtracts the orbitals itself, once or twice
// depending on spin, so leaving the block in would count it double.
std::int64_t mp2TableWords(const BasisSet& basis) {
  std::int64_t nc = 0;
  for (std::int32_t s = 1; s <= basis.nshell; ++s) nc += chem::kShellCount[basis.shells(s).type];
  return common::mp2StepWords(nc, basis.nbf, basis.nprim, basis.nshell, false) - nc * basis.nbf;
}

Mp2Outcome mp2Stage(const Mp2Request& mp2, const chem::MoleculeView& molecule, const BasisSet& basis,
                    std::int32_t charge, std::int32_t multiplicity, std::int32_t scfKind,
                    const ScfResult& result, double* work, std::int64_t words) {
  Mp2Outcome out;
  const ElectronCounts ec = electronCounts(molecule.natoms, molecule.z, charge, multiplicity, scfKind);
  if (mp2.incore()) return incoreRoute(1, mp2, molecule, basis, ec, result, work, words, nullptr, nullptr);
  const std::int32_t nfrz = mp2.allElectrons ? 0 : nfrozen(molecule.natoms, molecule.z);
  const CartesianTables t = cartesianTables(molecule, basis);
  const Mp2Basis mb = t.basis(basis, molecule.coords);
  const std::vector<double> Ca = cartesianOrbitals(basis, t, result.calpha);
  // The job memory beyond the work, the Cartesian orbitals of both spins and the step's tables
  // (pair map, primitive pairs, pair weights, shell-pair tables).
  const std::int64_t orbitalWords = static_cast<std::int64_t>(Ca.size()) * (ec.unrestricted != 0 ? 2 : 1);
  // The fourth value is the job memory left for arrays outside the work, clamped at zero. With
  // 1000 job words, 600 of work, 200 of orbitals and 300 of tables the difference is -100, and the
  // drivers are told 0.
  const Mp2Control control{
      mp2.printLevel, mp2.byteLimit, mp2.arraysInWork,
      std::max<std::int64_t>(mp2.jobMemoryWords - words - orbitalWords - mp2TableWords(basis), 0), mp2.threads};
  // The beta orbitals are converted only here, but orbitalWords has already reserved room for
  // them.
  if (ec.unrestricted != 0) {
    const std::vector<double> Cb = cartesianOrbitals(basis, t, result.cbeta);
    dump2(mb, nfrz, ec.nalpha, ec.nbeta, basis.nbf, words, work, control, {Ca.data(), result.ealpha},
          {Cb.data(), result.ebeta}, out.correlation, out.status);
  } else {
    drmp2(mb, nfrz, ec.nalpha, basis.nbf, words, work, control, {Ca.data(), result.ealpha}, out.correlation,
          out.status);
  }
  // Positive statuses go back to the caller unchanged here, unlike in the in-core route and
  // mp2DensityStage, which turn them into 0.
  if (out.status < 0) {
    out.correlation = 0.0;
    shortageLine();
  }
  return out;
}

Mp2Outcome mp2DensityStage(const Mp2Request& mp2, const chem::MoleculeView& molecule, const BasisSet& basis,
                           std::int32_t charge, std::int32_t multiplicity, std::int32_t scfKind,
                           const ScfResult& result, double* work, std::int64_t words, double* first,
                           double* second) {
  Mp2Outcome out;
  const ElectronCounts ec = electronCounts(molecule.natoms, molecule.z, charge, multiplicity, scfKind);
  if (mp2.incore()) return incoreRoute(2, mp2, molecule, basis, ec, result, work, words, first, second);
  // Past this check Cartesian and basis functions coincide, which is why the code below can use
  // the SCF orbitals without conversion and t.pairMap as the pair index. Status 1 is positive, so
  // the refusal is not reported as a memory shortage, and first and second are not touched.
  for (std::int32_t s = 1; s <= basis.nshell; ++s)
    if (basis.shells(s).reduced != 0) {
      fortio::writeRecord(6, "");
      fortio::writeRecord(6, "  MP2 densities of pure D or P-only shells are not available in this installation");
      fortio::writeRecord(6, "");
      out.status = 1;
      return out;
    }
  const CartesianTables t = cartesianTables(molecule, basis);
  // For n = 10 functions, o = 55 pairs and the store takes 1540 words. It occupies the front of
  // work; whatever follows is scratch.
  const std::int64_t n = basis.nbf, o = n * (n + 1) / 2, storeWords = o * (o + 1) / 2;
  IncoreMp2Input in;
  in.mode = 2;
  in.printLevel = mp2.printLevel;
  in.openShell = ec.unrestricted != 0;
  in.nfc = mp2.allElectrons ? 0 : nfrozen(molecule.natoms, molecule.z);
  in.nalpha = ec.nalpha;
  in.nbeta = in.openShell ? ec.nbeta : 0;
  in.n = basis.nbf;
  in.alpha = {result.calpha, result.ealpha};
  in.beta = {result.cbeta, result.ebeta};
  in.packIndex = t.pairMap.data();
  in.store = {true, o, work};
  const Mp2Basis mb = t.basis(basis, molecule.coords);
  // The subtraction makes usable < need true exactly when rest is below the larger of the two
  // needs. With need 5000, 22000 for building the store and rest 20000, usable is 3000 and the run
  // is refused, although mp2drv alone would have fitted.
  const std::int64_t rest = words - storeWords, need = mp2drvWords(in);
  // Building the store needs room of its own beside it; a shortfall there counts as mp2drv's.
  const std::int64_t usable = rest - std::max<std::int64_t>(integralStoreWords(mb) - need, 0);
  // rest is negative when the store alone exceeds the work, hence the clamp to 0 in the call.
  if (usable < need) {
    // Too small for the store and the passes: mp2drv states the need and runs nothing.
    mp2drv(in, nullptr, std::max<std::int64_t>(usable, 0), out.correlation, first, second, out.status);
  } else {
    // Both calls use the same words behind the store as scratch, one after the other, so
    // integralStore must have finished the store before mp2drv starts.
    integralStore(mb, work + storeWords, rest, work, mp2.threads);
    mp2drv(in, work + storeWords, rest, out.correlation, first, second, out.status);
  }
  if (out.status < 0) {
    out.correlation = 0.0;
    shortageLine();
  } else {
    out.status = 0;
  }
  return out;
}

std::int32_t scfmp2(HfRequest& request, const Mp2Request& mp2, const chem::MoleculeView& molecule,
                    BasisSet& basis, double* work, std::int32_t workLength, common::BackendRun& run,
                    ScfResult& result, double energies[2]) {
  // One pure D shell makes every D shell pure.
  bool pure = false;
  // This changes the caller's basis in place and must come before the SCF, because nbf sizes
  // everything that follows. Two D shells with only one marked pure count 6 + 5 = 11 functions
  // before and 10 after.
  for (std::int32_t s = 1; s <= basis.nshell; ++s)
    if (basis.shells(s).type == kShellD && basis.shells(s).reduced != 0) pure = true;
  if (pure) {
    std::int32_t nbf = 0;
    for (std::int32_t s = 1; s <= basis.nshell; ++s) {
      if (basis.shells(s).type == kShellD) basis.shells(s).reduced = 1;
      nbf += shellFunctionCount(basis.shells(s));
    }
    basis.nbf = nbf;
  }
  const std::int32_t printLevel = request.settings.printLevel;
  // Holds back the SCF's final report while runScf runs; the flag is set to true again afterwards.
  request.finalReport = false;
  request.settings.correlated = request.settings.correlated || mp2.level != 0;
  Mp2Request asked = mp2;
  asked.memoryModel = request.memoryModel;
  // The in-core SCF's store goes on to the in-core MP2 instead of being made again.
  KeptStore kept;
  // kept is local to this function, so the caller's pointer is put back right after runScf;
  // leaving &kept in the request would dangle after return.
  KeptStore* const callerStore = request.keepStore;
  if (mp2.level != 0 && asked.incore()) {
    request.keepStore = &kept;
    asked.keptStore = &kept;
  }
  // Cleared so that the test after the SCF sees only a failure of this run.
  result.failure = nullptr;
  qv::scf::runScf({request, molecule, basis, result, {work, workLength}}, run);
  request.keepStore = callerStore;
  request.finalReport = true;
  // A stopped SCF returns before either energy is written.
  if (result.status == kScfStatusStopped) return result.status;
  energies[0] = result.energy;
  // An SCF that could not start (its store beyond the job memory) left no orbitals to correlate.
  if (result.failure != nullptr) {
    energies[1] = energies[0];
    return result.status;
  }
  double cpu[5], wall[5];
  // Works on copies, so adding the MP2 times leaves request.timing with the SCF's own figures.
  std::copy(request.timing.cpu, request.timing.cpu + 5, cpu);
  std::copy(request.timing.wall, request.timing.wall + 5, wall);
  cpu[3] = wall[3] = 0.0;
  std::int32_t mp2Status = 0;
  if (mp2.level != 0) {
    const double c0 = cpuTime(), w0 = elapsedTime();
    const Mp2Outcome o = mp2Stage(asked, molecule, basis, request.charge, request.multiplicity,
                                  request.settings.scfKind, result, work, workLength);
    // After a shortage the correlation is 0, so this equals the SCF energy; the negative status is
    // what tells the two cases apart, and it also suppresses the E(MP2) line below.
    energies[1] = result.energy + o.correlation;
    mp2Status = o.status;
    cpu[3] = cpuTime() - c0;
    wall[3] = elapsedTime() - w0;
    // The total from the SCF does not yet include MP2: 12.0 s there and 3.5 s here print as 15.5.
    cpu[4] += cpu[3];
    wall[4] += wall[3];
  }
  if (printLevel > 1) {
    fortio::writeRecord(6, "");
    fortio::write(6, "(2X,'E(HF) = ',F17.9)", {energies[0]});
    if (mp2.level != 0 && mp2Status >= 0) fortio::write(6, "(2X,'E(MP2) = ',F17.9)", {energies[1]});
  }
  if (printLevel >= 2) timingTable(cpu, wall);
  // A negative MP2 status takes precedence. Otherwise a negative SCF status, which did not keep
  // the MP2 from running, is returned as -29, and everything else as 0.
  if (mp2Status < 0) return mp2Status;
  return result.status < 0 ? -29 : 0;
}

}  // namespace qv::mp2
