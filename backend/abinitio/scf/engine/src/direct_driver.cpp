// The direct variant: electron counts, shell and symmetry tables, one-electron integrals,
// orthogonaliser, guess, iterations and the final printout, one step each; and the steps the
// stored-integral variants share with it.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>
#include <vector>

#include "qv/common/clocks.h"
#include "qv/fortio/fortio.h"
#include "qv/gradient/hf_gradient.h"
#include "qv/guess/guess.h"
#include "qv/common/job_stop.h"
#include "qv/common/memest.h"
#include "qv/common/messages.h"
#include "qv/common/signals.h"
#include "qv/basis/one_electron.h"
#include "qv/symmetry/orbital_symmetry.h"
#include "qv/scf/scf_dense.h"
#include "qv/scf/scf_driver.h"
#include "qv/scf/scf_iterations.h"
#include "qv/scf/scf_linalg.h"
#include "qv/scf/scf_symmetrise.h"
#include "qv/eri/shell_tables.h"
#include "driver_frame.h"
#include "fock_variants.h"
#include "work_area.h"

using qv::basis::oneIntScratch;
using qv::basis::prepareOneIntCoefficients;
using qv::chem::BasisSet;
using qv::chem::kShellD;
using qv::chem::MoleculeSymmetry;
using qv::chem::MoleculeView;
using qv::chem::PrimCoefRecord;
using qv::chem::shellBasis;
using qv::chem::ShellRecord;
using qv::common::cpuTime;
using qv::common::elapsedTime;
using qv::common::ElectronCounts;
using qv::common::electronCounts;
using qv::common::jobStop;
using qv::eri::atshells;
using qv::eri::cartesianShellCounts;
using qv::eri::kMaxSymOps;
using qv::eri::pairPrimitives;
using qv::eri::shellOffsets;
using qv::eri::symmap;
using qv::eri::symmapNoInverseMessage;
using qv::eri::trimap;
using qv::eri::trindx;
using qv::gradient::GradientOptions;
using qv::gradient::GradientOrbitals;
using qv::gradient::GradientStatus;
using qv::gradient::GradientSymmetry;
using qv::guess::GuessOrbitals;
using qv::guess::huckel;
using qv::guess::mixorb;
using qv::numeric::unpktri;
using qv::scf::coreGuess;
using qv::scf::DirectScfInput;
using qv::scf::formsv;
using qv::scf::gwhguess;
using qv::scf::HfRequest;
using qv::scf::inverseSqrtOverlap;
using qv::scf::ScfGuess;
using qv::scf::ScfResult;
using qv::scf::ScfSettings;
using qv::scf::symmat;
using qv::scf::WorkArea;
using qv::symmetry::getirreps;
using qv::symmetry::prtsymlab;
using qv::symmetry::scfsubgroup;
using qv::symmetry::SymmetryBlocks;

namespace qv::scf_frame {

namespace {

// Asks for the character table of the group, then has prtsymlab build the symmetry-adapted
// functions and their blocks. Each early return hands back the record as default-constructed, and
// orthogonaliser then works over the whole basis.
Adaptation adaptBasis(bool off, const char* group, std::int32_t norder, std::int32_t pureD, std::int32_t nshell,
                      std::int32_t n, std::int32_t maxType, std::int32_t nops, const std::int32_t* shellImage,
                      const double* ops, const double* dRotation, const std::int32_t* first,
                      const std::int32_t* count) {
  Adaptation a;
  // off is the run's memory of an earlier numerical failure; pure d shells are not adapted either.
  if (off || pureD != 0) return a;
  std::int32_t status = 0, nrep = 0, ncol = 0, complexPairs = 0;
  std::vector<char> labels(3 * kMaxSymOps + 1, ' ');
  std::vector<double> table(static_cast<std::size_t>(kMaxSymOps) * kMaxSymOps, 0.0);
  getirreps(group, norder, status, nrep, ncol, complexPairs, labels.data(), table.data());
  if (status != 1) return a;
  // The D transformations as prtsymlab reads them: T(b, c) at 6(b-1) + (c-1).
  std::vector<double> dm(36 * static_cast<std::size_t>(nops));
  // dRotation holds T(b, c) at b + 6c, so each 6 x 6 block is transposed on the way: the element b
  // = 0, c = 1 moves from place 6 to place 1.
  for (std::int32_t g = 0; g < nops; ++g)
    for (int b = 0; b < 6; ++b)
      for (int c = 0; c < 6; ++c) dm[36 * g + 6 * b + c] = dRotation[36 * g + b + 6 * c];
  // Sized by n because there cannot be more non-empty blocks than basis functions.
  a.count.assign(n, 0);
  a.dims.assign(n, 0);
  a.U.assign(static_cast<std::size_t>(n) * n, 0.0);
  std::vector<char> blockLabels(3 * static_cast<std::size_t>(n) + 1, ' ');
  // blocks points into the vectors of a, which are therefore filled in place and must not be
  // resized before the call; only the number of blocks has to be copied back.
  SymmetryBlocks blocks{0, a.count.data(), a.dims.data(), blockLabels.data(), a.U.data()};
  a.on = prtsymlab({pureD, nshell, n, maxType, first, count}, {nops, shellImage, ops, dm.data()},
                   {table.data(), nrep, ncol, complexPairs, labels.data()}, blocks);
  a.nblocks = blocks.nblocks;
  return a;
}

}  // namespace

// cpu and wall must hold at least rows entries, in the order of the labels.
void printTiming(const char* const* labels, int rows, const double* cpu, const double* wall) {
  fortio::writeRecord(6, "");
  fortio::writeRecord(6, "   Routine    Cputime (secs)   Elapsed Time (secs)");
  fortio::writeRecord(6, "   -------    --------------   -------------------");
  fortio::writeRecord(6, "");
  for (int r = 0; r < rows; ++r) fortio::write(6, "(3X,A,F9.2,10X,F9.2)", {labels[r], cpu[r], wall[r]});
  fortio::writeRecord(6, "");
}

// The callers go on as if the check had passed, so they rely on jobStop not returning.
void stopWithError(const std::string& line) {
  fortio::writeRecord(6, "");
  fortio::writeRecord(6, line);
  fortio::writeRecord(6, "");
  jobStop(1);
}

// Occupations of the run; the densities are sized by the basis, so occupied orbitals beyond it
// would overrun them.
ElectronCounts occupations(const HfRequest& request, const MoleculeView& molecule, std::int32_t n) {
  // Two checks follow: the split into alpha and beta must add up to the electron count (ten
  // electrons cannot be split into two numbers that differ by one), and electronCountProblem
  // compares the counts with the basis size n.
  const ElectronCounts ec = electronCounts(molecule.natoms, molecule.z, request.charge, request.multiplicity,
                                           request.settings.scfKind);
  if (ec.unrestricted != 0 && ec.nalpha + ec.nbeta != ec.electrons)
    stopWithError("  ***ERROR*** Spin Multiplicity inconsistent with the number of electrons");
  if (const std::string problem = electronCountProblem(ec, request.multiplicity, n); !problem.empty())
    stopWithError("  ***ERROR*** " + problem);
  return ec;
}

namespace {

// Lays out the tables of the shells in the work area. The record holds plain pointers into that
// area, so it is usable only as long as the job's memory is.
ShellTables shellTables(WorkArea& cv, const BasisSet& basis, std::int32_t natoms) {
  const std::int32_t n = basis.nbf, nshell = basis.nshell;
  const ShellRecord* shells = basis.shells.data();
  ShellTables t;
  // A single reduced shell of whatever type makes the run pure; pureD is set only by d shells,
  // since the one-electron and symmetry routines ask for that alone.
  for (std::int32_t s = 0; s < nshell; ++s)
    if (shells[s].reduced != 0) {
      t.pure = true;
      if (shells[s].type == kShellD) t.pureD = 1;
    }
  // Computed in 64 bits, as n(n + 1) leaves the 32-bit range from n = 46341 on.
  const std::int64_t K = static_cast<std::int64_t>(n) * (n + 1) / 2;
  t.first = cv.ints<std::int32_t>(nshell);
  t.count = cv.ints<std::int32_t>(nshell);
  shellOffsets(nshell, shells, t.maxType, t.first, t.count);
  t.packIndex = cv.ints<std::int64_t>(static_cast<std::int64_t>(n) * n);
  t.packRowCol = cv.ints<std::int32_t>(2 * K);
  trimap(n, K, t.packIndex, t.packRowCol);
  // Without reduced shells the Cartesian numbering is the basis numbering, so both names share one
  // table; code that writes through one of them would change the other.
  t.nc = n;
  t.firstCart = t.first;
  t.packIndexCart = t.packIndex;
  // With reduced shells the Cartesian functions get their own count, offsets and packed index,
  // because the two numberings no longer agree.
  if (t.pure) {
    t.firstCart = cv.ints<std::int32_t>(nshell);
    cartesianShellCounts(nshell, shells, t.nc, t.firstCart);
    t.packIndexCart = cv.ints<std::int64_t>(static_cast<std::int64_t>(t.nc) * t.nc);
    trindx(t.nc, t.packIndexCart);
  }
  t.atomShellRange = cv.ints<std::int32_t>(2 * static_cast<std::int64_t>(natoms));
  atshells(natoms, nshell, shells, t.atomShellRange);
  return t;
}

// Starts from tables in which nothing moves and fills in the real operations only if a finite
// group of more than one remains. Each early return therefore leaves tables that can be read as a
// run without symmetry.
SymmetryTables symmetryTables(WorkArea& cv, const HfRequest& request, const MoleculeView& molecule,
                              const BasisSet& basis, const ShellTables& st) {
  const std::int32_t nshell = basis.nshell, natoms = molecule.natoms;
  SymmetryTables t;
  t.shellImage = cv.ints<std::int32_t>(kMaxSymOps * static_cast<std::int64_t>(nshell));
  t.invOp = cv.ints<std::int32_t>(kMaxSymOps);
  t.ops = cv.doubles(9 * kMaxSymOps);
  t.dRotation = cv.doubles(36 * kMaxSymOps);
  // Every operation maps every shell to itself until symmap says otherwise. Shell and operation
  // numbers count from 1, and the operation index runs fastest: shell 3 fills the kMaxSymOps
  // places from 2 * kMaxSymOps on.
  for (std::int32_t s = 1; s <= nshell; ++s)
    for (std::int32_t k = 1; k <= kMaxSymOps; ++k) t.shellImage[(k - 1) + kMaxSymOps * (s - 1)] = s;
  // The identity is its own inverse.
  t.invOp[0] = 1;
  t.atomImage = cv.ints<std::int32_t>(kMaxSymOps * static_cast<std::int64_t>(natoms));
  for (std::int32_t a = 1; a <= natoms; ++a)
    for (std::int32_t k = 1; k <= kMaxSymOps; ++k) t.atomImage[(k - 1) + kMaxSymOps * (a - 1)] = a;
  if (!request.useSymmetry || molecule.symmetry == nullptr || molecule.symmetry->nops <= 1) return t;
  const MoleculeSymmetry& g = *molecule.symmetry;
  // The search's lists of linear molecules are no groups: the SCF works in a finite subgroup.
  std::int32_t nops = 1;
  // Only scratch for the subgroup: symmap turns these lists into the tables that stay in the work
  // area.
  std::vector<std::int32_t> maps(kMaxSymOps * static_cast<std::size_t>(natoms));
  std::vector<double> operations(9 * kMaxSymOps);
  if (!scfsubgroup(g.pointGroup, g.order, g.nops, natoms, g.atomMaps, g.operations, t.group, t.order, nops,
                   maps.data(), operations.data()))
    fortio::writeRecord(6, "  The symmetry operations do not form a group: the SCF runs without symmetry");
  // Only the identity is left, for which the tables above are already right.
  if (nops <= 1) return t;
  // Set together with symmetrise: the one-electron matrices are then averaged, while
  // directIterations and gradientStep leave the group aside.
  t.abelian = request.settings.abelian;
  t.symmetrise = true;
  t.nsym = nops;
  std::int32_t* symWork = cv.ints<std::int32_t>(natoms + 1);
  // Tests the area before symmap writes into the tables reserved from it.
  cv.check();
  const std::int32_t bad = symmap(st.pureD, natoms, nops, maps.data(), operations.data(), nshell, basis.shells.data(),
                                  {t.atomImage, t.shellImage, t.invOp, t.ops, t.dRotation, symWork});
  // A non-zero result goes into the message about an operation without an inverse. Without
  // inverses symmat could not average, so the job ends here.
  if (bad != 0) {
    // The text comes with leading characters that are cut by position, one for the output record
    // and three for the stop message; a changed prefix in symmapNoInverseMessage must be followed
    // here.
    const std::string msg = symmapNoInverseMessage(bad);
    fortio::writeRecord(6, "");
    fortio::writeRecord(6, msg.substr(1));
    jobStop(1, msg.substr(3).c_str());
  }
  return t;
}

// Reserves and fills the primitive tables of the Fock build. coefOne is only reserved here;
// oneElectron fills it before the one-electron integrals need it.
PrimitivePairs primitivePairs(WorkArea& cv, const MoleculeView& molecule, const BasisSet& basis) {
  const std::int32_t nprim = basis.nprim;
  PrimitivePairs p;
  p.primExp = cv.doubles(nprim);
  // Needed by pairPrimitives alone, so it is not kept in the record, though its space in the work
  // area stays taken.
  std::int32_t* primAtom = cv.ints<std::int32_t>(nprim);
  // A full square over the primitives: 1000 of them take a million doubles, widened before the
  // product so that it cannot overflow.
  p.primPairFactor = cv.doubles(static_cast<std::int64_t>(nprim) * nprim);
  p.shellPrimOffset = cv.ints<std::int32_t>(basis.nshell);
  p.coefKernel = cv.ints<PrimCoefRecord>(nprim);
  p.coefOne = cv.ints<PrimCoefRecord>(nprim);
  cv.check();
  pairPrimitives(basis.nshell, basis.shells.data(), nprim, basis.exponents.data(), basis.coefficients.data(),
                 molecule.natoms, molecule.coords, nprim,
                 {p.primExp, primAtom, p.primPairFactor, p.shellPrimOffset, p.coefKernel});
  return p;
}

// Computes the overlap S and the core Hamiltonian H, averages both over the group if there is one,
// and reserves the square work matrices that the orthogonaliser and the guess use afterwards. w is
// the caller's scratch, apart from the work area.
OneElectron oneElectron(WorkArea& cv, const MoleculeView& molecule, const BasisSet& basis,
                        const ShellTables& st, const SymmetryTables& sy, const PrimitivePairs& pp,
                        std::int32_t ncentres, const double* centreCharges, double* w) {
  const std::int32_t n = basis.nbf, nshell = basis.nshell;
  const std::int64_t K = static_cast<std::int64_t>(n) * (n + 1) / 2;
  OneElectron o;
  o.S = cv.doubles(K);
  o.H = cv.doubles(K);
  o.Scopy = cv.doubles(K);
  o.X = cv.doubles(static_cast<std::int64_t>(n) * n);
  o.W = cv.doubles(static_cast<std::int64_t>(n) * n);
  o.W2 = cv.doubles(static_cast<std::int64_t>(n) * n);
  o.eig = cv.doubles(n);
  // Work of symmat only, which needs a packed matrix as large as the one it averages.
  double* symD = cv.doubles(K);
  cv.check();
  prepareOneIntCoefficients(basis.nprim, basis.coefficients.data(), pp.coefOne);
  const std::int32_t m = ncentres;
  // w serves two types: 13 doubles for each centre, then an integer list in the same buffer. With
  // three centres the list begins at w + 39, so w must be longer than 13 m doubles.
  std::int32_t* list = reinterpret_cast<std::int32_t*>(w + 13 * static_cast<std::int64_t>(m));
  oneint(st.pureD, {m, centreCharges, molecule.coords},
         {nshell, basis.shells.data(), st.first, basis.exponents.data(), pp.coefOne, n}, st.packIndex,
         {sy.symmetrise ? 1 : 0, sy.nsym, sy.shellImage}, o.S, o.H, oneIntScratch(w, m, list));
  // The same flag and operations went to oneint above, so the integral step and this averaging
  // belong together and must be switched together.
  if (sy.symmetrise) {
    symmat(o.S, symD, n, st.packIndex, nshell, sy.nsym, sy.shellImage, sy.invOp, sy.ops, sy.dRotation, st.first,
           st.count);
    symmat(o.H, symD, n, st.packIndex, nshell, sy.nsym, sy.shellImage, sy.invOp, sy.ops, sy.dRotation, st.first,
           st.count);
  }
  // Copied after the averaging, so that both hold the same matrix: the orthogonaliser reads S, the
  // guess and the iterations read Scopy.
  std::copy(o.S, o.S + K, o.Scopy);
  return o;
}

// The orthogonalising matrix X: over the symmetry-adapted functions when they exist, else
// over the whole basis. A numerical failure of the adapted one holds for the run's later SCFs.
Adaptation orthogonaliser(const BasisSet& basis, const ShellTables& st, const SymmetryTables& sy,
                          const OneElectron& o, std::int32_t printLevel, common::ScfRunState& state) {
  const std::int32_t n = basis.nbf;
  Adaptation adapt;
  if (sy.symmetrise)
    adapt = adaptBasis(state.adaptationOff, sy.group, sy.order, st.pureD, basis.nshell, n,
                       st.maxType, sy.nsym, sy.shellImage, sy.ops, sy.dRotation, st.first, st.count);
  // Stays zero unless a routine finds the overlap too close to singular; formsv reports this per
  // symmetry block, which still leaves the whole-basis route below.
  std::int32_t flag = 0;
  if (adapt.on) {
    formsv(n, o.S, o.W, o.W2, o.eig, adapt.nblocks, adapt.count.data(), adapt.dims.data(), adapt.U.data(), o.X,
           flag);
    if (flag != 0) {
      if (printLevel >= 2) fortio::writeRecord(6, " Numerical instability in FORMSV");
      // Kept in the run's state, not in this call: the next SCF passes it to adaptBasis, which
      // then returns at once.
      state.adaptationOff = true;
      // Sends this call into the whole-basis branch, which builds X anew over what formsv left,
      // and makes the later steps pass no block tables.
      adapt.on = false;
    }
  }
  // Reached without symmetry, without an adapted basis, or after formsv has failed.
  if (!adapt.on) {
    inverseSqrtOverlap(n, o.S, o.X, o.W, o.eig, flag);
    if (flag != 0) {
      // A (nearly) singular overlap would give infinite or meaningless orbitals in every cycle.
      fortio::writeRecord(6, "  The overlap matrix is singular: the basis functions are linearly dependent");
      fortio::writeRecord(6, "");
      jobStop(1);
    }
  }
  return adapt;
}

}  // namespace

// Starting orbitals: the previous archive's, core or Hueckel, then the requested swaps; none
// when the settings keep the caller's orbitals.
void initialGuess(WorkArea& cv, ScfSettings& settings, const MoleculeView& molecule, const BasisSet& basis,
                  const Frame& f, const ElectronCounts& ec, ScfResult& r, const char* coreLine) {
  if (settings.keepOrbitals) return;
  const ShellTables& st = f.st;
  const OneElectron& o = f.o;
  const Adaptation& adapt = f.adapt;
  const std::int32_t n = basis.nbf, printLevel = settings.printLevel;
  const bool uhf = ec.unrestricted != 0;
  // A restricted run has no beta orbitals of its own, so the guess and the mixing see a beta count
  // of zero.
  const std::int32_t na = ec.nalpha, nb = uhf ? ec.nbeta : 0;
  const std::int32_t adapted = adapt.on ? 1 : 0;
  // These point into the vectors of f.adapt, so the frame must outlive their use; null goes with
  // adapted = 0.
  const std::int32_t* blockA = adapt.on ? adapt.count.data() : nullptr;
  const std::int32_t* blockB = adapt.on ? adapt.dims.data() : nullptr;
  if (settings.guess == ScfGuess::read) {
    // readguess receives the overlap as a full square in W, and what remains of the work area as
    // scratch.
    unpktri(n, o.Scopy, o.W);
    cv.check();
    std::int32_t fail = 0;
    // The routine takes a 32-bit length, so a larger rest is capped and not wrapped: 3,000,000,000
    // words are passed as 2,147,483,647.
    const std::int32_t left =
        static_cast<std::int32_t>(std::min<std::int64_t>(cv.left(), std::numeric_limits<std::int32_t>::max()));
    GuessOrbitals guessed{r.calpha, r.cbeta, r.ealpha, r.ebeta};
    readguess(ec.unrestricted, {molecule.natoms, molecule.z, molecule.coords}, shellBasis(basis, st.first),
              na, nb, o.W, o.W2, guessed, {left, cv.next()}, printLevel, fail, 0);
    // A failed read is not an error. It changes the caller's settings, so the branches below see
    // core in place of read, and a later SCF using the same record does not try to read again.
    if (fail != 0) {
      if (printLevel >= 2) fortio::writeRecord(6, coreLine);
      settings.guess = ScfGuess::core;
      settings.readFailed = true;
    }
  }
  // From the bare core Hamiltonian an open shell often settles in an excited state (NO2 2B1,
  // 0.09 hartree above 2A1; NH2 alike): without orbitals to read it starts from the GWH matrix.
  if (settings.guess == ScfGuess::core && uhf && settings.readFailed)
    gwhguess(n, o.H, o.Scopy, o.X, r.calpha, r.ealpha, o.W, adapted, adapt.nblocks, blockA, blockB, o.W2,
             printLevel);
  else if (settings.guess == ScfGuess::core)
    coreGuess(n, o.H, o.X, r.calpha, r.ealpha, o.W, adapted, adapt.nblocks, blockA, blockB, o.W2, printLevel);
  else if (settings.guess == ScfGuess::huckel)
    huckel(molecule.natoms, molecule.z, n, settings.huckelParameters, o.Scopy, o.X, o.W, r.calpha, r.ealpha,
           {adapted, adapt.nblocks, blockA, blockB}, o.W2, printLevel);
  // The guess routines above fill the alpha set only, so beta starts as its copy; a successful
  // read has been given both sets. The test looks at the guess after a possible fallback, so a
  // failed read is copied as well.
  if (uhf && settings.guess != ScfGuess::read) {
    std::copy(r.calpha, r.calpha + static_cast<std::int64_t>(n) * n, r.cbeta);
    std::copy(r.ealpha, r.ealpha + n, r.ebeta);
  }
  // Comes after the copy, since before it a change to the alpha orbitals would be carried into
  // beta too.
  if (settings.orbitalMix > 0) mixorb(ec.unrestricted, settings.orbitalMix, na, nb, n, printLevel, r.calpha, r.cbeta);
}

// Needs a print level above 3 and a printer registered in the run's state; a null printer means
// silence, not an error.
void printInitialOrbitals(const common::ScfRunState& state, std::int32_t printLevel, std::int32_t n,
                          const ElectronCounts& ec, bool uhf, const ScfResult& r) {
  const auto print = state.orbitalPrinter;
  if (printLevel <= 3 || print == nullptr) return;
  fortio::writeRecord(6, " Initial Guess Molecular Orbitals:");
  print(ec.nalpha, n, r.calpha);
  if (!uhf) return;
  fortio::writeRecord(6, " Initial Beta Molecular Orbitals:");
  print(ec.nbeta, n, r.cbeta);
}

// Gathers the frame into one input record and runs the unrestricted or restricted iterations in
// what is left of the work area. It returns their raw status, which settleIterations translates;
// Eelec is the electronic part only, without the nuclear repulsion.
std::int32_t directIterations(WorkArea& cv, const ScfSettings& settings, int threads,
                              const MoleculeView& molecule, const BasisSet& basis, const Frame& f,
                              const ElectronCounts& ec, ScfResult& r, double& Eelec) {
  const ShellTables& st = f.st;
  const SymmetryTables& sy = f.sy;
  const PrimitivePairs& pp = f.pp;
  const OneElectron& o = f.o;
  const Adaptation& adapt = f.adapt;
  // The abelian flag keeps the one-electron symmetrisation only: the iterations then build the
  // full Fock matrix.
  const bool fockSym = sy.symmetrise && !sy.abelian;
  // Mostly borrowed pointers into the frame, the basis and the molecule, all of which must stay in
  // place until the iterations return.
  DirectScfInput in;
  in.threads = threads;
  in.natoms = molecule.natoms;
  in.nshell = basis.nshell;
  in.n = basis.nbf;
  in.ncart = st.nc;
  // option and nsym both follow fockSym and must agree: 1 with the group's order, or 0 with a
  // single operation.
  in.option = fockSym ? 1 : 0;
  in.adapted = adapt.on ? 1 : 0;
  in.nblocks = adapt.nblocks;
  in.blockA = adapt.on ? adapt.count.data() : nullptr;
  in.blockB = adapt.on ? adapt.dims.data() : nullptr;
  in.shells = basis.shells.data();
  in.packIndex = st.packIndex;
  in.packIndexCart = st.packIndexCart;
  in.firstRed = st.first;
  in.firstCart = st.firstCart;
  in.shellCount = st.count;
  in.coords = molecule.coords;
  in.primExp = pp.primExp;
  in.primPairFactor = pp.primPairFactor;
  in.shellPrimOffset = pp.shellPrimOffset;
  in.coefs = pp.coefKernel;
  in.nprimTotal = basis.nprim;
  in.maxType = st.maxType;
  in.H = o.H;
  in.X = o.X;
  // The averaged copy, the same matrix the guess was made with.
  in.S = o.Scopy;
  in.nsym = fockSym ? sy.nsym : 1;
  // More than 1 in one case only: the abelian flag is set, so the Fock matrix is built in full,
  // and the basis is adapted. The iterations then learn the order of the group although nsym says
  // 1.
  in.fullBuildGroup = sy.symmetrise && !fockSym && adapt.on ? sy.nsym : 1;
  in.shellImage = sy.shellImage;
  in.invOp = sy.invOp;
  in.ops = sy.ops;
  in.dRotation = sy.dRotation;
  // Last test before the rest of the area is handed over as bare pointer and length.
  cv.check();
  const std::int32_t free =
      static_cast<std::int32_t>(std::min<std::int64_t>(cv.left(), std::numeric_limits<std::int32_t>::max()));
  std::int32_t status = 0;
  // Cleared here because drhf has no such output: a restricted run reports 0 and not the value of
  // an earlier run.
  r.spinSquared = 0.0;
  if (ec.unrestricted != 0)
    duhf(settings, in, ec.nalpha, ec.nbeta, cv.next(), free, {r.calpha, r.ealpha}, {r.cbeta, r.ebeta}, Eelec,
         status, r.spinSquared);
  else
    drhf(settings, in, ec.nalpha, cv.next(), free, {r.calpha, r.ealpha}, Eelec, status);
  return status;
}

// True means the driver may go on, either because no gradient was asked for in this step or
// because it succeeded. On failure the reason is printed and r.status is set.
bool gradientStep(const HfRequest& request, const MoleculeView& molecule, const BasisSet& basis,
                  const Frame& f, const ElectronCounts& ec, ScfResult& r, double& cpu, double& wall) {
  if (request.gradRequest != 2 || r.gradient == nullptr) return true;
  const double c0 = cpuTime(), w0 = elapsedTime();
  const GradientOrbitals orbitals{ec.unrestricted != 0 ? -1 : 0, ec.nalpha, ec.nbeta, r.calpha, r.ealpha, r.cbeta,
                                  r.ebeta};
  // A skeleton SCF's density is totally symmetric: symmetry-unique quartets suffice.
  const GradientSymmetry group{f.sy.nsym, f.sy.shellImage, f.sy.ops};
  // The same condition as fockSym in directIterations. With the abelian flag the iterations used
  // the full Fock matrix, so the density need not have the group's symmetry and all quartets are
  // wanted. If one condition changes, the other must follow.
  const bool useGroup = f.sy.symmetrise && !f.sy.abelian;
  // The last entry is polled by the gradient so that a requested stop can end it early. group is
  // passed by address, which is enough as the options do not outlive this call.
  const GradientOptions options{request.partialFlag, request.atomActive, request.exchRatio,
                                useGroup ? &group : nullptr, [] { return common::softKillRequested() != 0; }};
  const GradientStatus g = gradopt(molecule, basis, orbitals, options, r.gradient);
  // Added before the status is looked at, so a failed gradient's time is counted too.
  cpu += cpuTime() - c0;
  wall += elapsedTime() - w0;
  if (g.ok()) return true;
  fortio::writeRecord(6, "");
  fortio::writeRecord(6, "  " + g.message);
  fortio::writeRecord(6, "");
  // A stopped gradient is a stopped SCF step: nothing of it is used.
  r.status = g.code == gradient::kGradientStopped ? scf::kScfStatusStopped : 1;
  return false;
}

// A requested stop is tested first, so that it keeps its own status whatever its sign. Other
// negative results become -29, and zero or above counts as success.
bool settleIterations(std::int32_t iterStatus, ScfResult& r) {
  r.status = iterStatus == scf::kScfStoppedByRequest ? scf::kScfStatusStopped : iterStatus < 0 ? -29 : 0;
  return r.status == 0;
}

namespace {

// The last row is the total of the rows before it. It is cleared first, so the function can run
// again after a row has grown. At least one row is needed: with none, size() - 1 would wrap round
// to a huge index.
void sumStages(const DriverEnd& end) {
  const std::size_t last = end.cpu.size() - 1;
  end.cpu[last] = end.wall[last] = 0.0;
  for (std::size_t r = 0; r < last; ++r) {
    end.cpu[last] += end.cpu[r];
    end.wall[last] += end.wall[r];
  }
}

// The arrays in timing must have room for as many rows as the driver has; null means that the
// caller wants no times.
void keepTiming(const DriverEnd& end) {
  if (end.timing == nullptr) return;
  std::copy(end.cpu.begin(), end.cpu.end(), end.timing->cpu);
  std::copy(end.wall.begin(), end.wall.end(), end.timing->wall);
}

void printEnergy(double E) {
  fortio::writeRecord(6, "");
  fortio::write(6, "(2X,'E(HF) = ',F17.9)", {E});
}

}  // namespace

// Common end of the drivers: times, status, gradient and printout in this order. False means that
// the iterations or the gradient did not complete, and r.status says which kind of end it was.
bool finishDriver(const HfRequest& request, const MoleculeView& molecule, const BasisSet& basis,
                  const Frame& f, const ElectronCounts& ec, ScfResult& r, std::int32_t iterStatus,
                  const DriverEnd& end) {
  const std::int32_t printLevel = request.settings.printLevel;
  // Done before the status is examined, so the caller has the times of a failed run as well.
  sumStages(end);
  keepTiming(end);
  if (!settleIterations(iterStatus, r)) return false;
  // energyBeforeGradient picks one of two places for the energy line, so it is printed once at
  // most. In this early place it appears even if the gradient then fails or no report is wanted.
  if (end.energyBeforeGradient && printLevel > 1) printEnergy(r.energy);
  if (!gradientStep(request, molecule, basis, f, ec, r, end.cpu[end.gradientRow], end.wall[end.gradientRow]))
    return false;
  // Repeated because gradientStep has added to its row since the first sum; without it the total
  // would lack the gradient.
  sumStages(end);
  keepTiming(end);
  if (!end.report) return true;
  if (!end.energyBeforeGradient && printLevel > 1) printEnergy(r.energy);
  if (printLevel >= 2)
    printTiming(end.labels.data(), static_cast<int>(end.labels.size()), end.cpu.data(), end.wall.data());
  return true;
}

// The order is fixed by the data: the symmetry tables need the shell tables, the integrals need
// both and the space for coefOne, and the orthogonaliser needs the finished overlap. Each step
// takes its memory after that of the step before.
Frame setUp(WorkArea& cv, const HfRequest& request, const MoleculeView& molecule, const BasisSet& basis,
            const double* centreCharges, double* oneElectronWork, common::ScfRunState& state) {
  Frame f;
  f.st = shellTables(cv, basis, molecule.natoms);
  f.sy = symmetryTables(cv, request, molecule, basis, f.st);
  f.pp = primitivePairs(cv, molecule, basis);
  f.o = oneElectron(cv, molecule, basis, f.st, f.sy, f.pp, request.ncentres, centreCharges, oneElectronWork);
  f.adapt = orthogonaliser(basis, f.st, f.sy, f.o, request.settings.printLevel, state);
  return f;
}

// Opening steps of a driver. The threshold is settled and the electron counts are checked before
// the work area is touched, so an impossible multiplicity stops the job before any integral is
// computed.
Start start(const scf::variants::Job& job) {
  job.result.convergence = scfConvergence(job.settings, job.request.gradRequest);
  const ElectronCounts ec = occupations(job.request, job.molecule, job.n);
  WorkArea cv(job.work.words, job.work.length);
  Frame f = setUp(cv, job.request, job.molecule, job.basis, job.centreCharges, job.centreWork, job.run.scf);
  // cv goes along with its position, so that the guess and the iterations take their scratch
  // behind the tables. The frame is moved, and its pointers into the job's memory stay valid.
  return {ec, cv, std::move(f)};
}

// ncentres may exceed natoms; the further centres then count as charges outside the molecule.
double nuclearEnergy(const scf::variants::Job& job) {
  return scf::nuclearRepulsion(job.molecule.natoms, job.request.ncentres, job.centreCharges, job.molecule.coords);
}


}  // namespace qv::scf_frame

namespace qv::scf::variants {

using namespace scf_frame;

// Runs the whole direct SCF in two timed stages, the set-up and then everything from the guess to
// the last iteration, and leaves the gradient and the printout to finishDriver.
void direct(const Job& job) {
  // Rows as in kLabels: set-up, two-electron, SCF, gradient, total. Row 1 stays zero here, because
  // the direct variant has no separate two-electron stage; rows 3 and 4 are filled by
  // finishDriver.
  double cpu[5] = {}, wall[5] = {};
  double c0 = cpuTime(), w0 = elapsedTime();
  Start s = start(job);
  const ElectronCounts& ec = s.ec;
  const Frame& f = s.f;
  cpu[0] = cpuTime() - c0;
  wall[0] = elapsedTime() - w0;
  c0 = cpuTime();
  w0 = elapsedTime();

  ScfResult& result = job.result;
  // Given the job's own settings and not a copy, so that a fallback from a failed read is
  // remembered beyond this run.
  initialGuess(s.cv, job.settings, job.molecule, job.basis, f, ec, result,
               " Initial Wavfunction failed. Using core guess");
  printInitialOrbitals(job.run.scf, job.printLevel, job.n, ec, ec.unrestricted != 0, result);
  const double Enuc = nuclearEnergy(job);
  if (job.printLevel > 1) fortio::write(6, "(2X,'Nuclear Repulsion Energy = ',F17.9)", {Enuc});

  // Copied only after the guess, so that it includes a fallback made there. The threshold is then
  // set in the copy alone: the job's record keeps converge as the user gave it, and another step
  // can still choose its own default.
  ScfSettings run = job.settings;
  run.converge = result.convergence;
  double Eelec = 0.0;
  const std::int32_t iterStatus =
      directIterations(s.cv, run, job.run.threads(), job.molecule, job.basis, f, ec, result, Eelec);
  // Stored whatever the status; finishDriver decides from iterStatus whether it is printed.
  result.energy = Eelec + Enuc;
  cpu[2] = cpuTime() - c0;
  wall[2] = elapsedTime() - w0;
  static const char* const kLabels[5] = {" ONEE     ", " TWOE     ", " SCF      ", " GRAD     ", " Total    "};
  // The gradient time goes to row 3, and the energy is printed after the gradient.
  finishDriver(job.request, job.molecule, job.basis, f, ec, result, iterStatus,
               {cpu, wall, kLabels, 3, false, job.request.finalReport, &job.request.timing});
}

}  // namespace qv::scf::variants
