// The direct SCF driver: electron counts, tables, one-electron integrals, orthogonaliser, guess,
// iterations and the final printout.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "qv/common/clocks.h"
#include "qv/fortio/fortio.h"
#include "qv/guess/guess.h"
#include "qv/common/job_stop.h"
#include "qv/common/memest.h"
#include "qv/common/messages.h"
#include "qv/basis/one_electron.h"
#include "qv/symmetry/orbital_symmetry.h"
#include "qv/scf/scf_dense.h"
#include "qv/scf/scf_driver.h"
#include "qv/scf/scf_iterations.h"
#include "qv/scf/scf_linalg.h"
#include "qv/scf/scf_symmetrise.h"
#include "qv/eri/shell_tables.h"
#include "work_area.h"

namespace qv {

namespace {

// Each driver's control records (static storage of the driver).
ScfIterOpts gOpts;
ScfIterTols gTols;
// The threshold this driver last wrote into RealOptions slot 9: a value equal to it is the
// driver's own default from an earlier call, not a CONVERGE= / ENERGY= of the user.
double gLastDefault = -1.0;

// Set when formsv fails: no later SCF of the process builds symmetry-adapted orbitals.
bool gAdaptationOff = false;

// Symmetry-adapted basis functions and their blocks, when the group has representation tables
// and the D shells are Cartesian.
struct Adaptation {
  bool on = false;
  std::int32_t nblocks = 0;
  std::vector<std::int32_t> count, dims;
  std::vector<double> U;
};

Adaptation adaptBasis(const char* group, std::int32_t norder, std::int32_t pureD, std::int32_t nshell,
                      std::int32_t n, std::int32_t maxType, std::int32_t nops, const std::int32_t* shellImage,
                      const double* ops, const double* dRotation, const std::int32_t* first,
                      const std::int32_t* count) {
  Adaptation a;
  if (gAdaptationOff || pureD != 0) return a;
  std::int32_t status = 0, nrep = 0, ncol = 0, complexPairs = 0;
  std::vector<char> labels(3 * kMaxSymOps + 1, ' ');
  std::vector<double> table(static_cast<std::size_t>(kMaxSymOps) * kMaxSymOps, 0.0);
  getirreps(group, norder, status, nrep, ncol, complexPairs, labels.data(), table.data());
  if (status != 1) return a;
  // The D transformations as prtsymlab reads them: T(b, c) at 6(b-1) + (c-1).
  std::vector<double> dm(36 * static_cast<std::size_t>(nops));
  for (std::int32_t g = 0; g < nops; ++g)
    for (int b = 0; b < 6; ++b)
      for (int c = 0; c < 6; ++c) dm[36 * g + 6 * b + c] = dRotation[36 * g + b + 6 * c];
  a.count.assign(n, 0);
  a.dims.assign(n, 0);
  a.U.assign(static_cast<std::size_t>(n) * n, 0.0);
  std::vector<char> blockLabels(3 * static_cast<std::size_t>(n) + 1, ' ');
  a.on = prtsymlab(pureD, nshell, n, maxType, nops, shellImage, ops, dm.data(), first, count, table.data(),
                   nrep, ncol, complexPairs, labels.data(), a.nblocks, a.count.data(), a.dims.data(),
                   blockLabels.data(), a.U.data());
  return a;
}

void printTiming(const double cpu[5], const double wall[5]) {
  static const char* labels[5] = {" ONEE     ", " TWOE     ", " SCF      ", " GRAD     ", " Total    "};
  fortio::writeRecord(6, "");
  fortio::writeRecord(6, "   Routine    Cputime (secs)   Elapsed Time (secs)");
  fortio::writeRecord(6, "   -------    --------------   -------------------");
  fortio::writeRecord(6, "");
  for (int r = 0; r < 5; ++r) fortio::write(6, "(3X,A,F9.2,10X,F9.2)", {labels[r], cpu[r], wall[r]});
  fortio::writeRecord(6, "");
}

}  // namespace

void scfdir(std::int32_t natoms, const std::int32_t* atomicNumbers, double* centreCharges,
            const double* coords, std::int32_t nbf, std::int32_t nshell, const ShellRecord* shells,
            std::int32_t nprim, const double* exponents, const PrimCoefRecord* coefs,
            std::int32_t symFlag, const char* pointGroup, const std::int32_t* pgDescriptor,
            std::int32_t nops, const std::int32_t* symClass, const double* symOps,
            std::int32_t charge, std::int32_t multiplicity, std::int32_t* intOptions,
            double* realOptions, void* /*gradArg*/, double* work, std::int32_t workLength,
            double* energy, double* ealpha, double* calpha, double* ebeta, double* cbeta,
            double* oneElectronWork, double* /*gradient*/, std::int32_t& status,
            void* /*gradArg2*/, std::int32_t gradRequest, std::int32_t ncentres) {
  auto I = [&](int k) -> std::int32_t& { return intOptions[k - 1]; };
  auto Rl = [&](int k) -> double& { return realOptions[k - 1]; };
  // 1.
  const std::int32_t printLevel = I(50);
  double cpu[5] = {}, wall[5] = {};
  double c0 = qvtim_(), w0 = elaptime_();
  double Eelec = 0.0;
  // 2. Convergence: the RMS density threshold of the job kind, unless the user gave one.
  const double def = gradRequest == 1 ? 5.0e-6 : 1.0e-7;
  const bool userGiven = (I(9) == 1 || I(9) == 2) && Rl(9) > 0.0 && Rl(9) != gLastDefault;
  if (!userGiven) {
    I(9) = 1;
    Rl(9) = def;
    gLastDefault = def;
  }
  // 3. Electron counts.
  const std::int32_t n = nbf;
  const ElectronCounts ec = electronCounts(natoms, atomicNumbers, charge, multiplicity, I(5));
  const bool uhf = ec.unrestricted != 0;
  const std::int32_t na = ec.nalpha, nb = uhf ? ec.nbeta : 0;
  if (uhf && na + nb != ec.electrons) {
    fortio::writeRecord(6, "");
    fortio::writeRecord(6, "  ***ERROR*** Spin Multiplicity inconsistent with the number of electrons");
    fortio::writeRecord(6, "");
    jobStop(1);
  }
  // The densities are sized by the basis: occupied orbitals beyond it would overrun them.
  if (const std::string problem = electronCountProblem(ec, multiplicity, n); !problem.empty()) {
    fortio::writeRecord(6, "");
    fortio::writeRecord(6, "  ***ERROR*** " + problem);
    fortio::writeRecord(6, "");
    jobStop(1);
  }
  // 4. Pure functions.
  bool pure = false;
  std::int32_t pureD = 0;
  for (std::int32_t s = 0; s < nshell; ++s)
    if (shells[s].reduced != 0) {
      pure = true;
      if (shells[s].type == kShellD) pureD = 1;
    }
  // 5. Shell tables.
  WorkArea cv(work, workLength);
  const std::int64_t K = static_cast<std::int64_t>(n) * (n + 1) / 2;
  std::int32_t* first = cv.ints<std::int32_t>(nshell);
  std::int32_t* count = cv.ints<std::int32_t>(nshell);
  std::int32_t maxType = 0;
  shloff(nshell, shells, maxType, first, count);
  std::int64_t* packIndex = cv.ints<std::int64_t>(static_cast<std::int64_t>(n) * n);
  std::int32_t* packRowCol = cv.ints<std::int32_t>(2 * K);
  trimap(n, K, packIndex, packRowCol);
  std::int32_t nc = n;
  std::int32_t* firstCart = first;
  std::int64_t* packIndexCart = packIndex;
  if (pure) {
    firstCart = cv.ints<std::int32_t>(nshell);
    shlcnt(nshell, shells, nc, firstCart);
    packIndexCart = cv.ints<std::int64_t>(static_cast<std::int64_t>(nc) * nc);
    trindx(nc, packIndexCart);
  }
  std::int32_t* atomShellRange = cv.ints<std::int32_t>(2 * static_cast<std::int64_t>(natoms));
  atshells(natoms, nshell, shells, atomShellRange);
  // 6. Symmetry tables. The skeleton Fock build and the symmetrisation of its increment are one
  // switch: a skeleton matrix is never used unsymmetrised.
  const bool useSym = (symFlag & 1) != 0 && nops > 1;
  bool symmetrise = false;
  std::int32_t nsym = 1;
  std::int32_t* shellImage = cv.ints<std::int32_t>(kMaxSymOps * static_cast<std::int64_t>(nshell));
  std::int32_t* invOp = cv.ints<std::int32_t>(kMaxSymOps);
  double* opsCopy = cv.doubles(9 * kMaxSymOps);
  double* dRotation = cv.doubles(36 * kMaxSymOps);
  for (std::int32_t s = 1; s <= nshell; ++s)
    for (std::int32_t g = 1; g <= kMaxSymOps; ++g) shellImage[(g - 1) + kMaxSymOps * (s - 1)] = s;
  invOp[0] = 1;
  bool abelian = false;
  if (useSym) {
    abelian = I(3) >= 1;
    symmetrise = true;
    nsym = nops;
    std::int32_t* atomImage = cv.ints<std::int32_t>(kMaxSymOps * static_cast<std::int64_t>(natoms));
    std::int32_t* symWork = cv.ints<std::int32_t>(natoms + 1);
    cv.check();
    const std::int32_t bad = symmap(pureD, natoms, nops, symClass, symOps, nshell, shells, atomImage,
                                    shellImage, invOp, opsCopy, dRotation, symWork);
    if (bad != 0) {
      const std::string msg = symmapNoInverseMessage(bad);
      fortio::writeRecord(6, "");
      fortio::writeRecord(6, msg.substr(1));
      jobStop(1);
    }
  }
  // 7. Primitive-pair data.
  double* primExp = cv.doubles(nprim);
  std::int32_t* primAtom = cv.ints<std::int32_t>(nprim);
  double* primPairFactor = cv.doubles(static_cast<std::int64_t>(nprim) * nprim);
  std::int32_t* shellPrimOffset = cv.ints<std::int32_t>(nshell);
  PrimCoefRecord* coefKernel = cv.ints<PrimCoefRecord>(nprim);
  PrimCoefRecord* coefOne = cv.ints<PrimCoefRecord>(nprim);
  // 8.
  cv.check();
  pairprm(nshell, shells, nprim, exponents, coefs, natoms, coords, nprim, primExp, primAtom,
          primPairFactor, shellPrimOffset, coefKernel);
  // 9, 10. One-electron integrals over all centres.
  double* S = cv.doubles(K);
  double* H = cv.doubles(K);
  double* Scopy = cv.doubles(K);
  double* X = cv.doubles(static_cast<std::int64_t>(n) * n);
  double* W = cv.doubles(static_cast<std::int64_t>(n) * n);
  double* W2 = cv.doubles(static_cast<std::int64_t>(n) * n);
  double* eig = cv.doubles(n);
  double* symD = cv.doubles(K);
  cv.check();
  prepareOneIntCoefficients(nprim, coefs, coefOne);
  {
    const std::int32_t m = ncentres;
    double* w = oneElectronWork;
    std::int32_t* list = reinterpret_cast<std::int32_t*>(w + 13 * static_cast<std::int64_t>(m));
    oneint(pureD, m, centreCharges, coords, nshell, shells, first, exponents, &coefOne[0].s, n,
           packIndex, symmetrise ? 1 : 0, nsym, shellImage, S, H, w, w + m, w + 2 * m, w + 3 * m,
           w + 4 * m, w + 5 * m, w + 6 * m, w + 7 * m, w + 8 * m, list);
  }
  if (symmetrise) {
    symmat(S, symD, n, packIndex, nshell, nsym, shellImage, invOp, opsCopy, dRotation, first, count);
    symmat(H, symD, n, packIndex, nshell, nsym, shellImage, invOp, opsCopy, dRotation, first, count);
  }
  // 11, 12. Orthogonaliser: over the symmetry-adapted functions when they exist.
  std::copy(S, S + K, Scopy);
  Adaptation adapt;
  if (symmetrise)
    adapt = adaptBasis(pointGroup, pgDescriptor != nullptr ? *pgDescriptor : 1, pureD, nshell, n, maxType, nsym,
                       shellImage, opsCopy, dRotation, first, count);
  std::int32_t flag = 0;
  if (adapt.on) {
    formsv(n, S, W, W2, eig, adapt.nblocks, adapt.count.data(), adapt.dims.data(), adapt.U.data(), X, flag);
    if (flag != 0) {
      if (printLevel >= 2) fortio::writeRecord(6, " Numerical instability in FORMSV");
      gAdaptationOff = true;
      adapt.on = false;
    }
  }
  if (!adapt.on) {
    formv(n, S, X, W, eig, flag);
    if (flag != 0) {
      // A (nearly) singular overlap would give infinite or meaningless orbitals in every cycle.
      fortio::writeRecord(6, "  The overlap matrix is singular: the basis functions are linearly dependent");
      fortio::writeRecord(6, "");
      jobStop(1);
    }
  }
  const std::int32_t adapted = adapt.on ? 1 : 0;
  const std::int32_t* blockA = adapt.on ? adapt.count.data() : nullptr;
  const std::int32_t* blockB = adapt.on ? adapt.dims.data() : nullptr;
  // 13. The abelian flag keeps the one-electron symmetrisation only: the iterations then build
  // the full Fock matrix.
  const bool fockSym = symmetrise && !abelian;
  // 14.
  cpu[0] = qvtim_() - c0;
  wall[0] = elaptime_() - w0;
  c0 = qvtim_();
  w0 = elaptime_();
  // 15. Initial guess.
  if (I(7) != 1) {
    if (I(21) == 4) {
      unpktri(n, Scopy, W);
      cv.check();
      std::int32_t fail = 0;
      double guessEnergy = 0.0;
      const std::int32_t left = static_cast<std::int32_t>(
          std::min<std::int64_t>(cv.left(), std::numeric_limits<std::int32_t>::max()));
      readguess(ec.unrestricted, natoms, atomicNumbers, coords, na, uhf ? nb : 0, nshell, n, first, shells,
                exponents, coefs, W, W2, calpha, cbeta, ealpha, ebeta, guessEnergy, left, cv.next(),
                printLevel, fail, 0);
      if (fail != 0) {
        if (printLevel >= 2) fortio::writeRecord(6, " Initial Wavfunction failed. Using core guess");
        I(21) = 1;
      }
    }
    if (I(21) == 1)
      coreguess(n, H, X, calpha, ealpha, W, adapted, adapt.nblocks, blockA, blockB, W2, printLevel);
    else if (I(21) == 2)
      huckel(natoms, atomicNumbers, n, I(34), Scopy, X, W, calpha, ealpha, adapted, adapt.nblocks, blockA,
             blockB, W2, printLevel);
    if (uhf && (I(21) == 1 || I(21) == 2)) {
      std::copy(calpha, calpha + static_cast<std::int64_t>(n) * n, cbeta);
      std::copy(ealpha, ealpha + n, ebeta);
    }
    if (I(37) > 0) mixorb(ec.unrestricted, I(37), na, nb, n, printLevel, calpha, cbeta);
  }
  // 17. Nuclear repulsion.
  const double Enuc = nucrep(natoms, ncentres, centreCharges, coords);
  if (printLevel > 1) fortio::write(6, "(2X,'Nuclear Repulsion Energy = ',F17.9)", {Enuc});
  // 18.
  gOpts(1) = I(10);
  gOpts(2) = I(9);
  gOpts(3) = I(8);
  gOpts(4) = I(15);
  gOpts(5) = I(50);
  gTols(1) = Rl(10);
  gTols(2) = Rl(9);
  gTols(7) = I(36) == 1 ? Rl(36) : 1.0;
  // 19.
  DirectScfInput in;
  in.natoms = natoms;
  in.nshell = nshell;
  in.n = n;
  in.ncart = nc;
  in.option = fockSym ? 1 : 0;
  in.adapted = adapted;
  in.nblocks = adapt.nblocks;
  in.blockA = blockA;
  in.blockB = blockB;
  in.shells = shells;
  in.packIndex = packIndex;
  in.packIndexCart = packIndexCart;
  in.firstRed = first;
  in.firstCart = firstCart;
  in.shellCount = count;
  in.coords = coords;
  in.primExp = primExp;
  in.primPairFactor = primPairFactor;
  in.shellPrimOffset = shellPrimOffset;
  in.coefs = coefKernel;
  in.nprimTotal = nprim;
  in.maxType = maxType;
  in.H = H;
  in.X = X;
  in.S = Scopy;
  in.nsym = fockSym ? nsym : 1;
  in.shellImage = shellImage;
  in.invOp = invOp;
  in.ops = opsCopy;
  in.dRotation = dRotation;
  cv.check();
  const std::int32_t free = static_cast<std::int32_t>(std::min<std::int64_t>(
      cv.left(), std::numeric_limits<std::int32_t>::max()));
  std::int32_t iterStatus = 0;
  double s2 = 0.0;
  if (uhf)
    duhf(gOpts, gTols, in, na, nb, cv.next(), free, calpha, ealpha, cbeta, ebeta, Eelec,
         iterStatus, s2);
  else
    drhf(gOpts, gTols, in, na, cv.next(), free, calpha, ealpha, Eelec, iterStatus);
  // 20.
  energy[0] = Eelec + Enuc;
  cpu[2] = qvtim_() - c0;
  wall[2] = elaptime_() - w0;
  if (iterStatus == kScfStoppedByRequest) {
    status = kScfStatusStopped;
    return;
  }
  // 21.
  if (iterStatus < 0) {
    status = -29;
    return;
  }
  // 22.
  status = 0;
  if (printLevel > 1) {
    fortio::writeRecord(6, "");
    fortio::write(6, "(2X,'E(HF) = ',F17.9)", {energy[0]});
  }
  // 24.
  for (int r = 0; r < 4; ++r) {
    cpu[4] += cpu[r];
    wall[4] += wall[r];
  }
  if (printLevel >= 2) printTiming(cpu, wall);
}

}  // namespace qv
