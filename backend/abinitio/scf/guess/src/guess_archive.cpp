// The guess from the previous archive: its basis and orbitals, read from channel 11, expanded from a
// semi-empirical wave function when need be, and projected onto the current basis.
#include <algorithm>
#include <cmath>
#include <cstdio>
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
#include "qv/numeric/ssqeig.h"

using qv::chem::kMaxShellPrimitives;
using qv::chem::MoleculeView;
using qv::chem::PrimCoefRecord;
using qv::chem::ShellBasis;
using qv::chem::shellFunctionCount;
using qv::chem::ShellRecord;
using qv::common::checkWorkMemory;
using qv::common::intsPerWord;
using qv::common::jobStop;
using qv::eri::shellOffsets;
using qv::io::ArchiveCounts;
using qv::io::findArchiveSection;
using qv::io::kPrevArcUnit;
using qv::io::openPreviousArchive;
using qv::io::readArchiveValues;

namespace qv::guess {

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

namespace {

// Method code of a semi-empirical archive (as rdsepar takes it) from the basis-name field, or -1.
int semiEmpiricalCode(std::string method) {
  method.resize(15, ' ');
  if (method.compare(0, 5, "MNDOD") == 0) return 3;
  if (method.compare(0, 4, "MNDO") == 0) return 0;
  if (method.compare(0, 4, "PM3D") == 0) return 4;
  if (method.compare(0, 3, "PM3") == 0) return 1;
  if (method.compare(0, 3, "AM1") == 0) return 2;
  return -1;
}

[[noreturn]] void incompatibleAtoms(std::int32_t arcAtoms, std::int32_t natoms) {
  basis::printLine("");
  basis::printLine("  Call from READGUESS");
  basis::printLine(basis::formatString("    System on archive file has %3d atoms", arcAtoms));
  basis::printLine(basis::formatString("    Current System has %3d atoms", natoms));
  basis::printLine("    Archive entry incompatible with current system");
  jobStop(1);
}

// One archive guess: the archive's basis (or the minimal basis of its semi-empirical method) and
// orbitals in work memory, then projected onto the current basis.
class ArchiveGuess {
 public:
  ArchiveGuess(std::int32_t flags, const MoleculeView& mol, const ShellBasis& basis, std::int32_t nalpha,
               std::int32_t nbeta, const GuessWork& work, std::int32_t printLevel)
      : flags_(flags), uhf_((flags & 1) != 0), mol_(mol), basis_(basis), nalpha_(nalpha), nbeta_(nbeta),
        work_(work), printLevel_(printLevel) {}

  // The counts record of the open archive; false when it cannot be read.
  bool readCounts(ArchiveCounts& counts) {
    fortio::rewind(kUnit);
    std::string rec;
    fortio::readRecord(kUnit, rec);
    fortio::readRecord(kUnit, rec);
    if (fortio::readRecord(kUnit, rec) != IoStat::Ok || !parseArchiveCounts(rec, counts)) return false;
    nmo_ = counts.nmo;
    nA_ = counts.nbf;
    nsh_ = counts.nshell;
    np_ = counts.nprim;
    return true;
  }
  std::int32_t archiveFunctions() const { return nA_; }

  // The minimal basis of the method and the semi-empirical orbitals expanded into it.
  bool fromSemiEmpirical(int code, GuessOrbitals& out) {
    const bool dMethod = code >= 3;
    SeParameters& sp = seParameters();
    std::int32_t rf = 0;
    rdsepar(code, sp.zs, sp.zp, sp.zd, rf);
    if (rf != 0) {
      basis::printLine(fortio::listDirected({"Error Reading Semi-Empirical parameter file"}));
      jobStop(1);
    }
    const std::int32_t nse = minimalBasisCounts(dMethod);
    if (badCounts(nse, false)) return countsMisfit();
    const std::int64_t seWords = static_cast<std::int64_t>(nse) * nse * (uhf_ ? 2 : 1);
    double* seA = carve(seWords);
    double* seB = uhf_ ? seA + static_cast<std::int64_t>(nse) * nse : seA;
    rdarcwf(flags_, nse, nmo_, seA, seB, out.ealpha, out.ebeta);
    stotab();
    std::int32_t sf = 0;
    sebasis(mol_.natoms, mol_.z, 3, sp, stocoef(), stoalpha(), arcShells_, arcExps_, arcCoefs_, dMethod ? 1 : 0, sf);
    if (sf != 0) return false;
    firstFunctions();
    // The semi-empirical orbitals are turned before the transformation that reads the overlap of
    // the current frame. Their rows are the valence functions alone, each atom's last seFunctions
    // of the minimal basis just built: turned by the minimal basis's numbers, the rows taken for
    // x, y, z were off by the core functions before them, and benzene's PM3 guess in its
    // symmetry frame started 17 hartree high (11 cycles, 8 without symmetry).
    std::vector<std::int32_t> seRow;
    seRow.reserve(static_cast<std::size_t>(nA_));
    for (std::int32_t a = 0, j = 0; a < mol_.natoms; ++a) {
      const MinimalBasisSize size = minimalBasisSize(mol_.z[a], dMethod);
      for (std::int32_t f = 0; f < size.functions; ++f)
        seRow.push_back(f < size.functions - size.seFunctions ? -1 : j++);
    }
    alignToCurrentFrame(seA, nse, uhf_ ? seB : nullptr, &seRow);
    std::vector<double> sS(static_cast<std::size_t>(nA_) * nA_), eig(nA_), xs(static_cast<std::size_t>(nA_) * nA_);
    return semotrn(mol_, archiveBasis(), nse, {sS.data(), eig.data(), xs.data()}, flags_, 1, seA, seB, ca_, cb_,
                   dMethod ? 1 : 0) == 0;
  }

  // The archive's own basis, energy and orbitals.
  bool fromArchiveBasis(GuessOrbitals& out) {
    if (badCounts(nA_, true)) return countsMisfit();
    carve(0);
    std::int32_t bf = 0;
    rdarcbs(mol_.natoms, nsh_, nA_, np_, arcShells_, arcExps_, arcCoefs_, printLevel_, bf);
    if (bf != 0) {
      nonexistent(printLevel_);
      return false;
    }
    if (!basisConsistent(mol_.natoms, nsh_, np_, nA_, arcShells_)) {
      if (printLevel_ >= 2) basis::printFramed({"  Archive basis does not match its counts; using the core guess"});
      return false;
    }
    if (!findArchiveSection(kUnit, "ENERGY")) {
      if (printLevel_ >= 2) basis::printFramed({"  ***ERROR***  Basis set not found in Archive"});
      nonexistent(printLevel_);
      return false;
    }
    double e2[2] = {0.0, 0.0};
    readArchiveValues(kUnit, e2);
    out.energy = e2[0];
    rdarcwf(flags_, nA_, nmo_, ca_, cb_, out.ealpha, out.ebeta);
    firstFunctions();
    alignToCurrentFrame(ca_, nA_, uhf_ ? cb_ : nullptr);
    return true;
  }

  // The orbitals copied (gradient mode, identical bases) or projected onto the current basis;
  // false after the message when the projection fails.
  bool finish(const double* S, double* scratch, GuessOrbitals& out, std::int32_t mode) {
    const std::int32_t n = basis_.nbf;
    if (mode & 1) {
      if (nA_ != n) jobStop(1, "Basis sets not identical in GRADIENT call");
      std::memcpy(out.alpha, ca_, sizeof(double) * static_cast<std::size_t>(n) * n);
      if (uhf_) std::memcpy(out.beta, cb_, sizeof(double) * static_cast<std::size_t>(n) * n);
      return true;
    }
    projovl(mol_, basis_, archiveBasis(), w_);
    if (uhf_) std::memcpy(w2_, w_, sizeof(double) * static_cast<std::size_t>(nA_) * n);
    std::int32_t pf = 0;
    projmo(nalpha_, n, nA_, ca_, w_, S, scratch, scratch, out.alpha, pf);
    if (pf == 0 && uhf_) projmo(nbeta_, n, nA_, cb_, w2_, S, scratch, scratch, out.beta, pf);
    if (pf != 0) {
      basis::printLine(fortio::listDirected({"Error projecting wavefunction"}));
      return false;
    }
    return true;
  }

 private:
  // Sizes of the minimal basis of the atoms (into nsh_, nA_, np_); returns the semi-empirical
  // function count. Stops when an atom has no parameters or the current basis is smaller.
  std::int32_t minimalBasisCounts(bool dMethod) {
    std::int32_t nse = 0;
    nsh_ = 0;
    nA_ = 0;
    np_ = 0;
    for (std::int32_t a = 0; a < mol_.natoms; ++a) {
      if (mol_.z[a] > 54) {
        basis::printFramed({"  Use of SE MOs from archive not possible for this system"});
        jobStop(1);
      }
      const MinimalBasisSize s = minimalBasisSize(mol_.z[a], dMethod);
      nsh_ += s.shells;
      nA_ += s.functions;
      np_ += s.primitives;
      nse += s.seFunctions;
    }
    if (basis_.nbf < nA_) {
      basis::printLine("");
      basis::printLine("  Problem in READGUESS");
      basis::printLine(basis::formatString("    Current basis has %3d functions", basis_.nbf));
      basis::printLine(basis::formatString("    minimal basis has %3d functions", nA_));
      basis::printLine("    Basis \"expansion\" not possible");
      jobStop(1);
    }
    return nse;
  }

  // Counts are checked before anything is carved from them.
  bool badCounts(std::int32_t limit, bool archiveBasis) const {
    const std::int32_t n = basis_.nbf;
    // Every shell has a function and at most kMaxShellPrimitives primitives, so no honest archive
    // carries more; larger counts fall back instead of sizing work memory from them.
    return nsh_ < 0 || np_ < 0 || nA_ < 0 ||
           (archiveBasis && (nsh_ > nA_ || np_ > static_cast<std::int64_t>(kMaxShellPrimitives) * nsh_)) ||
           nmo_ < 0 || nmo_ > limit || nalpha_ < 0 || nbeta_ < 0 || nalpha_ > nA_ || (uhf_ && nbeta_ > nA_) ||
           nalpha_ > n || nbeta_ > n;
  }
  bool countsMisfit() const {
    if (printLevel_ >= 2) basis::printFramed({"  Archive counts do not fit the current job; using the core guess"});
    return false;
  }

  // The archive basis and orbitals, the projection matrices and extra words from work memory;
  // returns the extra words.
  double* carve(std::int64_t extra) {
    const std::int32_t n = basis_.nbf, iw = intsPerWord();
    const std::int64_t words = (nsh_ + 1) / iw + (5LL * nsh_ + 1) / iw + 1 + 5LL * np_ + 2LL * nA_ * nA_ +
                               static_cast<std::int64_t>(nA_) * n * (uhf_ ? 2 : 1) + extra;
    const std::int32_t need = words > 2147483647LL ? 2147483647 : static_cast<std::int32_t>(words);
    checkWorkMemory(&need, &work_.words);
    std::memset(work_.mem, 0, sizeof(double) * static_cast<std::size_t>(words));
    double* p = work_.mem + (nsh_ + 1) / iw;  // first-function indices are kept in arcFirst_
    arcShells_ = reinterpret_cast<ShellRecord*>(p);
    p += (5LL * nsh_ + 1) / iw + 1;
    arcCoefs_ = reinterpret_cast<PrimCoefRecord*>(p);
    p += 4LL * np_;
    arcExps_ = p;
    p += np_;
    ca_ = p;
    p += static_cast<std::int64_t>(nA_) * nA_;
    cb_ = p;
    p += static_cast<std::int64_t>(nA_) * nA_;
    w_ = p;
    p += static_cast<std::int64_t>(nA_) * n;
    w2_ = uhf_ ? p : nullptr;
    return p + (uhf_ ? static_cast<std::int64_t>(nA_) * n : 0);
  }

  void firstFunctions() {
    arcFirst_.assign(nsh_ + 1, 0);
    std::vector<std::int32_t> count(nsh_ + 1);
    std::int32_t maxType = 0;
    shellOffsets(nsh_, arcShells_, maxType, arcFirst_.data(), count.data());
  }
  ShellBasis archiveBasis() const { return {nsh_, arcShells_, arcFirst_.data(), arcExps_, arcCoefs_, nA_}; }

 public:
  // The archive's geometry (bohr), kept when it has a record for every atom.
  // Read before the orbitals, which are read from just after the counts record on.
  void readGeometry() {
    arcXyz_.clear();
    fortio::rewind(kUnit);
    if (!findArchiveSection(kUnit, "GEOMETRY")) return restoreAfterCounts();
    std::vector<double> xyz;
    for (std::int32_t a = 0; a < mol_.natoms; ++a) {
      std::string rec;
      int z = 0;
      double x = 0.0, y = 0.0, w = 0.0;
      if (fortio::readRecord(kUnit, rec) != IoStat::Ok || std::sscanf(rec.c_str(), "%d %lf %lf %lf", &z, &x, &y, &w) != 4)
        return restoreAfterCounts();
      xyz.insert(xyz.end(), {x, y, w});
    }
    arcXyz_ = std::move(xyz);
    restoreAfterCounts();
  }

 private:
  void restoreAfterCounts() {
    fortio::rewind(kUnit);
    std::string rec;
    for (int k = 0; k < 3; ++k) fortio::readRecord(kUnit, rec);
  }

  // The orbitals of an archive written in another frame of the same molecule (a symmetric job
  // turns the molecule into its symmetry frame; the semi-empirical step keeps the deck's), turned
  // with it: their p functions pointed the wrong way, and benzene's 6-31G* step from the PM3
  // guess took 42 cycles from a first density 8.5 off (8 now, as without symmetry). The rotation is the best
  // orthogonal fit of the archive's atoms onto the current ones; nothing is turned when the fit
  // leaves an atom 0.1 bohr off (another geometry), when it is the identity, for a linear
  // molecule, or when the archive has d shells.
  // The columns of Ca and Cb (leading dimension ld) turned; their rows are the archive basis's
  // functions, or those that rowOf maps them to (-1: none).
  void alignToCurrentFrame(double* Ca, std::int32_t ld, double* Cb,
                           const std::vector<std::int32_t>* rowOf = nullptr) {
    const std::int32_t na = mol_.natoms;
    if (arcXyz_.size() != 3 * static_cast<std::size_t>(na) || na < 3) return;
    for (std::int32_t k = 0; k < nsh_; ++k)
      if (arcShells_[k].type >= chem::kShellD) return;
    double ca[3] = {0, 0, 0}, cb[3] = {0, 0, 0};
    for (std::int32_t a = 0; a < na; ++a)
      for (int i = 0; i < 3; ++i) {
        ca[i] += arcXyz_[3 * a + i] / na;
        cb[i] += mol_.coords[3 * a + i] / na;
      }
    // M = sum (b - cb)(a - ca)^T; the fit R = U V^T of M = U s V^T, from the eigenvectors of M^T M.
    double M[3][3] = {};
    for (std::int32_t a = 0; a < na; ++a)
      for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
          M[i][j] += (mol_.coords[3 * a + i] - cb[i]) * (arcXyz_[3 * a + j] - ca[j]);
    double MtM[9], sig2[3];
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) {
        double t = 0.0;
        for (int k = 0; k < 3; ++k) t += M[k][i] * M[k][j];
        MtM[i + 3 * j] = t;
      }
    numeric::ssqeig_ab(3, MtM, sig2);  // ascending; eigenvectors in the columns
    if (!(sig2[2] > 0.0) || !(sig2[1] > 1e-12 * sig2[2])) return;
    double V[3][3], U[3][3];  // V[k] and U[k]: the k-th right and left singular vectors
    for (int k = 0; k < 3; ++k)
      for (int i = 0; i < 3; ++i) V[k][i] = MtM[i + 3 * k];
    auto cross = [](const double* x, const double* y, double* z) {
      z[0] = x[1] * y[2] - x[2] * y[1];
      z[1] = x[2] * y[0] - x[0] * y[2];
      z[2] = x[0] * y[1] - x[1] * y[0];
    };
    for (int k = 1; k < 3; ++k) {
      const double sk = std::sqrt(sig2[k]);
      for (int i = 0; i < 3; ++i) U[k][i] = (M[i][0] * V[k][0] + M[i][1] * V[k][1] + M[i][2] * V[k][2]) / sk;
    }
    if (sig2[0] > 1e-12 * sig2[2]) {
      const double s0 = std::sqrt(sig2[0]);
      for (int i = 0; i < 3; ++i) U[0][i] = (M[i][0] * V[0][0] + M[i][1] * V[0][1] + M[i][2] * V[0][2]) / s0;
    } else {
      // A planar molecule: the normal follows the plane, as a proper rotation.
      cross(V[1], V[2], V[0]);
      cross(U[1], U[2], U[0]);
    }
    double R[3][3];
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) R[i][j] = U[0][i] * V[0][j] + U[1][i] * V[1][j] + U[2][i] * V[2][j];
    double worst = 0.0, offIdentity = 0.0;
    for (std::int32_t a = 0; a < na; ++a) {
      double d2 = 0.0;
      for (int i = 0; i < 3; ++i) {
        double t = cb[i] - mol_.coords[3 * a + i];
        for (int j = 0; j < 3; ++j) t += R[i][j] * (arcXyz_[3 * a + j] - ca[j]);
        d2 += t * t;
      }
      worst = std::max(worst, d2);
    }
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) offIdentity = std::max(offIdentity, std::fabs(R[i][j] - (i == j ? 1.0 : 0.0)));
    if (!(worst < 0.01) || offIdentity < 1e-4) return;
    for (double* C : {Ca, Cb}) {
      if (C == nullptr) continue;
      for (std::int32_t k = 0; k < nsh_; ++k) {
        const ShellRecord& sh = arcShells_[k];
        if (sh.type != chem::kShellL) continue;
        std::int64_t p = arcFirst_[k] - 1 + (sh.reduced != 0 ? 0 : 1);  // x, y, z after the s
        if (rowOf != nullptr) {
          p = (*rowOf)[static_cast<std::size_t>(p)];
          if (p < 0) continue;  // a core shell: its orbitals are the functions themselves
        }
        for (std::int64_t c = 0; c < ld; ++c) {
          double* x = C + c * ld + p;
          const double v[3] = {x[0], x[1], x[2]};
          for (int i = 0; i < 3; ++i) x[i] = R[i][0] * v[0] + R[i][1] * v[1] + R[i][2] * v[2];
        }
      }
    }
  }

  std::vector<double> arcXyz_;
  const std::int32_t flags_;
  const bool uhf_;
  const MoleculeView& mol_;
  const ShellBasis& basis_;
  const std::int32_t nalpha_, nbeta_;
  GuessWork work_;
  const std::int32_t printLevel_;
  std::int32_t nmo_ = 0, nA_ = 0, nsh_ = 0, np_ = 0;
  std::vector<std::int32_t> arcFirst_;
  ShellRecord* arcShells_ = nullptr;
  double* arcExps_ = nullptr;
  PrimCoefRecord* arcCoefs_ = nullptr;
  double *ca_ = nullptr, *cb_ = nullptr, *w_ = nullptr, *w2_ = nullptr;
};

}  // namespace

void readguess(std::int32_t flags, const MoleculeView& mol, const ShellBasis& basis, std::int32_t nalpha,
               std::int32_t nbeta, const double* S, double* scratch, GuessOrbitals& out, const GuessWork& work,
               std::int32_t printLevel, std::int32_t& fail, std::int32_t mode) {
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
  ArchiveGuess g(flags, mol, basis, nalpha, nbeta, work, printLevel);
  ArchiveCounts counts;
  if (!g.readCounts(counts)) {
    nonexistent(printLevel);
    return failClosed();
  }
  if (counts.natoms != mol.natoms) incompatibleAtoms(counts.natoms, mol.natoms);
  if (g.archiveFunctions() > basis.nbf) {
    basis::printLine(fortio::listDirected({"Cannot project a large basis set onto a small basis set"}));
    return failClosed();
  }
  // The 15-character field after the method word: semi-empirical archives name their method there.
  const int code = semiEmpiricalCode(counts.basisName);
  g.readGeometry();
  if (!(code >= 0 ? g.fromSemiEmpirical(code, out) : g.fromArchiveBasis(out))) return failClosed();
  fortio::close(kUnit);
  if (!g.finish(S, scratch, out, mode)) fail = 1;
}

}  // namespace qv::guess
