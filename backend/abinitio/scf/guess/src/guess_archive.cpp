// The guess from the previous archive: its basis and orbitals, read from channel 11, expanded from a
// semi-empirical wave function when need be, and projected onto the current basis.
#include <algorithm>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "qv/basis/basis_print.h"
#include "qv/io/archive_file.h"
#include "qv/fortio/fortio.h"
#include "qv/guess/guess.h"
#include "qv/common/job_stop.h"
#include "qv/common/memest.h"
#include "qv/eri/shell_tables.h"

namespace qv {

namespace {

constexpr int kUnit = kPrevArcUnit;
using fortio::IoStat;

void nonexistent(std::int32_t printLevel) {
  if (printLevel >= 2) basis::printFramed({"  Trying to read from nonexistent archive"});
}

[[noreturn]] void wavefunctionError(const std::string& what) {
  basis::printLine(what);
  jobStop(1);
}

// nmo energies, then nmo orbitals of m coefficients; the read-error texts carry their numbers.
void readOrbitals(std::int32_t m, std::int32_t nmo, double* c, double* e, const char* tagE, const char* tagC) {
  if (!readArchiveValues(kUnit, std::span<double>(e, nmo)))
    wavefunctionError(fortio::listDirected({std::string("  Error reading in wavefunction. (") + tagE + ")", nmo + 1}));
  for (std::int32_t i = nmo; i < m; ++i) e[i] = 0.0;
  for (std::int32_t i = 1; i <= nmo; ++i)
    if (!readArchiveValues(kUnit, std::span<double>(c + static_cast<std::int64_t>(m) * (i - 1), m)))
      wavefunctionError(
          fortio::listDirected({std::string("  Error reading in wavefunction. (") + tagC + ")", m + 1, i}));
}

// Consistency of a basis read from the archive with its own counts.
bool basisConsistent(std::int32_t natoms, std::int32_t nsh, std::int32_t np, std::int32_t nA, const ShellRecord* sh) {
  std::int32_t nbf = 0;
  for (std::int32_t s = 0; s < nsh; ++s) {
    const ShellRecord& r = sh[s];
    if (r.type < 0 || r.type > 2 || r.nprim < 1 || r.nprim > kMaxShellPrimitives || r.firstPrim < 1 ||
        static_cast<std::int64_t>(r.firstPrim) + r.nprim - 1 > np || r.atom < 1 || r.atom > natoms ||
        (r.reduced != 0 && r.reduced != 1))
      return false;
    nbf += shellFunctionCount(r);
  }
  return nbf == nA;
}

}  // namespace

void rdarcbs(std::int32_t /*natoms*/, std::int32_t nshell, std::int32_t /*nbf*/, std::int32_t nprim,
             ShellRecord* shells, double* exps, PrimCoefRecord* coefs, std::int32_t printLevel, std::int32_t& fail) {
  fail = 0;
  if (!findArchiveSection(kUnit, "BASIS   ")) {
    if (printLevel >= 2) basis::printFramed({"  ***ERROR***  Basis set not found in Archive"});
    fail = 1;
    return;
  }
  for (std::int32_t s = 0; s < nshell; ++s) {
    std::int32_t v[6] = {0, 0, 0, 0, 0, 0};
    if (fortio::read(kUnit, "(6I4)", {&v[0], &v[1], &v[2], &v[3], &v[4], &v[5]}) != IoStat::Ok) {
      fail = 1;
      return;
    }
    shells[s] = ShellRecord{v[0], v[1], v[2], v[3], v[4]};
  }
  for (std::int32_t k = 0; k < nprim; ++k) {
    double c[4] = {0, 0, 0, 0};
    if (!readArchiveValues(kUnit, std::span<double>(&exps[k], 1)) || !readArchiveValues(kUnit, c)) {
      fail = 1;
      return;
    }
    coefs[k] = PrimCoefRecord{c[0], c[1], c[2], c[3]};
  }
}

void rdarcwf(std::int32_t flags, std::int32_t m, std::int32_t nmo, double* alpha, double* beta, double* ealpha,
             double* ebeta) {
  if (!findArchiveSection(kUnit, "WAVEFUNC")) {
    basis::printFramed({"  Wavefunction not found on archive"});
    jobStop(1);
  }
  readOrbitals(m, nmo, alpha, ealpha, "1", "2");
  if ((flags & 1) == 0) return;
  // The beta orbitals must follow the alpha ones at once: the next record, not a search.
  std::string rec;
  const bool read = fortio::readRecord(kUnit, rec) == IoStat::Ok;
  rec.resize(std::max<std::size_t>(rec.size(), 8), ' ');
  if (!read || rec.compare(0, 8, "BETA    ") != 0) {
    basis::printLine("  No Beta MOs found on archive - using Alpha MOs instead");
    std::memcpy(beta, alpha, sizeof(double) * static_cast<std::size_t>(m) * m);
    return;
  }
  readOrbitals(m, nmo, beta, ebeta, "3b", "4b");
}

void readguess(std::int32_t flags, std::int32_t natoms, const std::int32_t* z, const double* coords, std::int32_t nalpha,
               std::int32_t nbeta, std::int32_t nshell, std::int32_t n, const std::int32_t* first,
               const ShellRecord* shells, const double* exps, const PrimCoefRecord* coefs, const double* S,
               double* scratch, double* alpha, double* beta, double* ealpha, double* ebeta, double& energy,
               std::int32_t memWords, double* mem, std::int32_t printLevel, std::int32_t& fail, std::int32_t mode) {
  const bool uhf = (flags & 1) != 0;
  if (printLevel >= 2) {
    basis::printLine("");
    basis::printLine("  Guess from Archive");
  }
  fail = 0;
  if (!openPreviousArchive()) {
    nonexistent(printLevel);
    fail = 1;
    return;
  }
  auto failClosed = [&]() {
    fortio::close(kUnit);
    fail = 1;
  };
  fortio::rewind(kUnit);
  std::string rec;
  fortio::readRecord(kUnit, rec);
  fortio::readRecord(kUnit, rec);
  ArchiveCounts counts;
  if (fortio::readRecord(kUnit, rec) != IoStat::Ok || !parseArchiveCounts(rec, counts)) {
    nonexistent(printLevel);
    return failClosed();
  }
  // The 15-character field after the method word: semi-empirical archives name their method there.
  std::string method = counts.basisName;
  const std::int32_t arcAtoms = counts.natoms, nmo = counts.nmo;
  std::int32_t nA = counts.nbf, nsh = counts.nshell, np = counts.nprim;
  if (arcAtoms != natoms) {
    basis::printLine("");
    basis::printLine("  Call from READGUESS");
    basis::printLine(basis::cfmt("    System on archive file has %3d atoms", arcAtoms));
    basis::printLine(basis::cfmt("    Current System has %3d atoms", natoms));
    basis::printLine("    Archive entry incompatible with current system");
    jobStop(1);
  }
  if (nA > n) {
    basis::printLine(fortio::listDirected({"Cannot project a large basis set onto a small basis set"}));
    return failClosed();
  }
  method.resize(15, ' ');
  int code = -1;
  if (method.compare(0, 5, "MNDOD") == 0) code = 3;
  else if (method.compare(0, 4, "MNDO") == 0) code = 0;
  else if (method.compare(0, 4, "PM3D") == 0) code = 4;
  else if (method.compare(0, 3, "PM3") == 0) code = 1;
  else if (method.compare(0, 3, "AM1") == 0) code = 2;

  // Counts are checked before anything is carved from them.
  auto badCounts = [&](std::int32_t limit, bool archiveBasis) {
    // Every shell has a function and at most kMaxShellPrimitives primitives, so no honest archive
    // carries more; larger counts fall back instead of sizing work memory from them.
    return nsh < 0 || np < 0 || nA < 0 ||
           (archiveBasis && (nsh > nA || np > static_cast<std::int64_t>(kMaxShellPrimitives) * nsh)) ||
           nmo < 0 || nmo > limit || nalpha < 0 || nbeta < 0 || nalpha > nA || (uhf && nbeta > nA) || nalpha > n ||
           nbeta > n;
  };
  const std::int32_t iw = intsperword();
  std::vector<std::int32_t> arcFirst;
  ShellRecord* arcShells = nullptr;
  double* arcExps = nullptr;
  PrimCoefRecord* arcCoefs = nullptr;
  double *ca = nullptr, *cb = nullptr, *w = nullptr, *w2 = nullptr;
  auto carve = [&](std::int64_t extra) {
    const std::int64_t words = (nsh + 1) / iw + (5LL * nsh + 1) / iw + 1 + 5LL * np + 2LL * nA * nA +
                               static_cast<std::int64_t>(nA) * n * (uhf ? 2 : 1) + extra;
    const std::int32_t need = words > 2147483647LL ? 2147483647 : static_cast<std::int32_t>(words);
    memchk(&need, &memWords);
    std::memset(mem, 0, sizeof(double) * static_cast<std::size_t>(words));
    double* p = mem + (nsh + 1) / iw;  // first-function indices are kept in arcFirst
    arcShells = reinterpret_cast<ShellRecord*>(p);
    p += (5LL * nsh + 1) / iw + 1;
    arcCoefs = reinterpret_cast<PrimCoefRecord*>(p);
    p += 4LL * np;
    arcExps = p;
    p += np;
    ca = p;
    p += static_cast<std::int64_t>(nA) * nA;
    cb = p;
    p += static_cast<std::int64_t>(nA) * nA;
    w = p;
    p += static_cast<std::int64_t>(nA) * n;
    w2 = uhf ? p : nullptr;
    return p + (uhf ? static_cast<std::int64_t>(nA) * n : 0);
  };

  if (code >= 0) {
    const bool dMethod = code >= 3;
    SeParameters& sp = seParameters();
    std::int32_t rf = 0;
    rdsepar(code, sp.zs, sp.zp, sp.zd, rf);
    if (rf != 0) {
      basis::printLine(fortio::listDirected({"Error Reading Semi-Empirical parameter file"}));
      jobStop(1);
    }
    std::int32_t nse = 0;
    nsh = 0;
    nA = 0;
    np = 0;
    for (std::int32_t a = 0; a < natoms; ++a) {
      if (z[a] > 54) {
        basis::printFramed({"  Use of SE MOs from archive not possible for this system"});
        jobStop(1);
      }
      const MinimalBasisSize s = minimalBasisSize(z[a], dMethod);
      nsh += s.shells;
      nA += s.functions;
      np += s.primitives;
      nse += s.seFunctions;
    }
    if (n < nA) {
      basis::printLine("");
      basis::printLine("  Problem in READGUESS");
      basis::printLine(basis::cfmt("    Current basis has %3d functions", n));
      basis::printLine(basis::cfmt("    minimal basis has %3d functions", nA));
      basis::printLine("    Basis \"expansion\" not possible");
      jobStop(1);
    }
    if (badCounts(nse, false)) {
      if (printLevel >= 2) basis::printFramed({"  Archive counts do not fit the current job; using the core guess"});
      return failClosed();
    }
    const std::int64_t seWords = static_cast<std::int64_t>(nse) * nse * (uhf ? 2 : 1);
    double* seArea = carve(seWords);
    double* seA = seArea;
    double* seB = uhf ? seArea + static_cast<std::int64_t>(nse) * nse : seArea;
    rdarcwf(flags, nse, nmo, seA, seB, ealpha, ebeta);
    stotab();
    std::int32_t sf = 0;
    sebasis(natoms, z, 3, sp.zs, sp.zp, sp.zd, stocoef(), stoalpha(), arcShells, arcExps, arcCoefs, dMethod ? 1 : 0, sf);
    if (sf != 0) return failClosed();
    arcFirst.assign(nsh + 1, 0);
    std::vector<std::int32_t> count(nsh + 1);
    std::int32_t maxType = 0;
    shloff(nsh, arcShells, maxType, arcFirst.data(), count.data());
    std::vector<double> sS(static_cast<std::size_t>(nA) * nA), eig(nA), xs(static_cast<std::size_t>(nA) * nA);
    if (semotrn(natoms, z, coords, nsh, arcShells, arcFirst.data(), arcExps, arcCoefs, nA, nse, sS.data(), eig.data(),
                xs.data(), flags, 1, seA, seB, ca, cb, dMethod ? 1 : 0) != 0)
      return failClosed();
  } else {
    if (badCounts(nA, true)) {
      if (printLevel >= 2) basis::printFramed({"  Archive counts do not fit the current job; using the core guess"});
      return failClosed();
    }
    carve(0);
    std::int32_t bf = 0;
    rdarcbs(natoms, nsh, nA, np, arcShells, arcExps, arcCoefs, printLevel, bf);
    if (bf != 0) {
      nonexistent(printLevel);
      return failClosed();
    }
    if (!basisConsistent(natoms, nsh, np, nA, arcShells)) {
      if (printLevel >= 2) basis::printFramed({"  Archive basis does not match its counts; using the core guess"});
      return failClosed();
    }
    if (!findArchiveSection(kUnit, "ENERGY")) {
      if (printLevel >= 2) basis::printFramed({"  ***ERROR***  Basis set not found in Archive"});
      nonexistent(printLevel);
      return failClosed();
    }
    double e2[2] = {0.0, 0.0};
    readArchiveValues(kUnit, e2);
    energy = e2[0];
    rdarcwf(flags, nA, nmo, ca, cb, ealpha, ebeta);
    arcFirst.assign(nsh + 1, 0);
    std::vector<std::int32_t> count(nsh + 1);
    std::int32_t maxType = 0;
    shloff(nsh, arcShells, maxType, arcFirst.data(), count.data());
  }
  fortio::close(kUnit);

  if (mode & 1) {
    if (nA != n) jobStop(1, "Basis sets not identical in GRADIENT call");
    std::memcpy(alpha, ca, sizeof(double) * static_cast<std::size_t>(n) * n);
    if (uhf) std::memcpy(beta, cb, sizeof(double) * static_cast<std::size_t>(n) * n);
    return;
  }
  projovl(natoms, z, coords, nshell, nsh, shells, arcShells, first, arcFirst.data(), exps, arcExps, coefs, arcCoefs,
          n, nA, w);
  if (uhf) std::memcpy(w2, w, sizeof(double) * static_cast<std::size_t>(nA) * n);
  std::int32_t pf = 0;
  projmo(nalpha, n, nA, ca, w, S, scratch, scratch, alpha, pf);
  if (pf == 0 && uhf) projmo(nbeta, n, nA, cb, w2, S, scratch, scratch, beta, pf);
  if (pf != 0) {
    basis::printLine(fortio::listDirected({"Error projecting wavefunction"}));
    fail = 1;
  }
}

}  // namespace qv
