// Stored two-electron integrals: the packed supermatrix of all (ij|kl) over function pairs, the
// generators that fill it (per atom and atom pair, with symmetry images or skeleton weights), the
// packers that normalise and scatter each batch, and the conversions to the closed-shell and
// exchange forms that the in-core iterations read.
//
// Store layout (PackedSupermatrix): the N x N symmetric matrix G(IJ, KL) = (ij|kl), N = n(n+1)/2
// pairs with IJ = i(i-1)/2 + j (i >= j), held as its lower triangle column by column; element
// (IJ, KL), IJ >= KL, at IJ + smcol(KL) (1-based). Positions and smcol are 64-bit: N(N+1)/2
// passes 2^31 from about 360 functions. Integrals are over the normalised basis as used (pure D
// as five functions, P-only L shells as three).
#pragma once

#include <cstdint>

#include "qv/chem/basis_set.h"
#include "qv/eri/norm_tables.h"

namespace qv::scf {

// The generator's control record: pure-d flag, print level, the SMALLMEM copy and two zeros.
struct IntStoreCtl {
  std::int32_t pureD = 0;
  std::int32_t printLevel = 1;
  std::int32_t smallMem = 1;
  std::int32_t unused4 = 0, unused5 = 0;
};

// Elements of the store of N pairs.
constexpr std::int64_t supermatrixLength(std::int64_t N) { return N * (N + 1) / 2; }
// smcol(b) = b(2N - b + 1)/2 - N for b = 1..N (smcol[b - 1]).
void smcolTable(std::int64_t N, std::int64_t* smcol);

// The basis and tables of one generation (arrays 1-based through pointers to element 1).
struct StoreBasis {
  std::int32_t natoms = 0;
  std::int32_t n = 0;  // functions as used
  std::int32_t nshell = 0;
  std::int32_t maxType = 0;  // 2 when there are D shells
  const chem::ShellRecord* shells = nullptr;
  const double* coords = nullptr;        // 3 per atom, bohr
  const double* primExp = nullptr;       // pairPrimitives's, from shellPrimOffset
  const chem::PrimCoefRecord* coefs = nullptr;  // pairPrimitives's finished records, likewise
  const std::int32_t* first = nullptr;   // first function of each shell
  const std::int64_t* packIndex = nullptr;       // n x n pair indices
  const std::int32_t* atomShellRange = nullptr;  // 2 per atom (atshells)
  std::int32_t nprimTotal = 0;
  const double* primPairFactor = nullptr;        // nprimTotal x nprimTotal
  const std::int32_t* shellPrimOffset = nullptr;
};

// How symmetry reduces the work. explicitImages: only one atom quartet per orbit is computed and
// its images are scattered with sign tables (valid only when imagesAreSigns holds); skeleton:
// the representative is computed with the orbit size as weight and the store is a skeleton (the
// two-electron matrices built from it must be symmetrised); neither: every quartet.
struct StoreSymmetry {
  bool explicitImages = false;
  bool skeleton = false;
  std::int32_t nops = 1;
  const std::int32_t* atomImage = nullptr;   // 48 x natoms
  const std::int32_t* shellImage = nullptr;  // 48 x nshell
  const double* ops = nullptr;               // 9 per operation
  const double* dRotation = nullptr;         // 36 per operation
};

// True when every operation maps each Cartesian axis onto plus or minus itself: only then is the
// image of a component its sign times the same component, as the sign tables assume.
bool imagesAreSigns(std::int32_t nops, const double* ops);

// Words of the generator's work area: normalisation tables, and the sign tables with images.
std::int64_t intstoreWorkWords(bool explicitImages, std::int32_t nops);

// The generators. work: intstoreWorkWords words (checked with checkWorkMemory); smcol: N entries (out);
// store: N(N+1)/2 elements, cleared and filled. intstore and intstoresp build the Boys and spline
// tables first; intstore0 relies on the job having built them.
void intstore(const IntStoreCtl& ctl, const StoreBasis& basis, const StoreSymmetry& sym, std::int64_t* smcol,
              double* work, std::int64_t words, double* store);
void intstoresp(const IntStoreCtl& ctl, const StoreBasis& basis, const StoreSymmetry& sym, std::int64_t* smcol,
                double* work, std::int64_t words, float* store);
void intstore0(const IntStoreCtl& ctl, const StoreBasis& basis, const StoreSymmetry& sym, std::int64_t* smcol,
               double* work, std::int64_t words, double* store);

// Per-operation component signs of every class block: imgsign1 with the fourth shell fastest,
// imgsign2 with classes 7-21 first shell fastest (the kernels' layouts). 4875 values per operation
// each.
inline constexpr int kSignBlock = 4875;
void symsign(std::int32_t pureD, std::int32_t nops, const double* ops, const double* dRotation, double* imgsign1,
             double* imgsign2);

// In place: G(IJ, KL) -> (ij|kl) - 1/4 (ik|jl) - 1/4 (il|jk). packRowCol: 2 per pair.
void rhfsuper(std::int32_t n, std::int64_t N, double* store, const std::int32_t* packRowCol,
              const std::int64_t* packIndex, std::int64_t* smcol);
void rhfsupersp(std::int32_t n, std::int64_t N, float* store, const std::int32_t* packRowCol,
                const std::int64_t* packIndex, std::int64_t* smcol);
// XK(IJ, KL) = 1/2 (ik|jl) + 1/2 (il|jk) from the Coulomb store.
void xksuper(std::int32_t n, std::int64_t N, const double* store, double* exchange, const std::int64_t* packIndex,
             const std::int32_t* packRowCol, std::int64_t* smcol);

// --- Batch drivers and packers (what the generators call) ------------------------------------

// Where a batch goes: the normalisation tables, the sign tables (explicit images only) and the
// store. Element type double or float.
template <class T>
struct StoreTarget {
  const double* normprod = nullptr;
  const eri::NormRange* normrange = nullptr;  // normrange[c - 1]
  const double* imgsign1 = nullptr;
  const double* imgsign2 = nullptr;
  std::int32_t pureD = 0;
  std::int32_t n = 0;
  const std::int64_t* packIndex = nullptr;
  const std::int64_t* smcol = nullptr;
  std::int64_t N = 0;
  T* store = nullptr;
};

// One-centre drivers (atom a) and multi-centre drivers (ordered atom pair a != b). The explicit-
// image ones read sym.nops, atomImage and shellImage; the skeleton ones weight by orbit size when
// sym.skeleton is set.
void onecbat(std::int32_t a, const StoreBasis& basis, const StoreSymmetry& sym, const StoreTarget<double>& t);
void onecbatw(std::int32_t a, const StoreBasis& basis, const StoreSymmetry& sym, const StoreTarget<double>& t);
void multbat(std::int32_t a, std::int32_t b, const StoreBasis& basis, const StoreSymmetry& sym,
             const StoreTarget<double>& t);
void multbatw(std::int32_t a, std::int32_t b, const StoreBasis& basis, const StoreSymmetry& sym,
              const StoreTarget<double>& t);
void onecbatsp(std::int32_t a, const StoreBasis& basis, const StoreSymmetry& sym, const StoreTarget<float>& t);
void onecbatwsp(std::int32_t a, const StoreBasis& basis, const StoreSymmetry& sym, const StoreTarget<float>& t);
void multbatsp(std::int32_t a, std::int32_t b, const StoreBasis& basis, const StoreSymmetry& sym,
               const StoreTarget<float>& t);
void multbatwsp(std::int32_t a, std::int32_t b, const StoreBasis& basis, const StoreSymmetry& sym,
                const StoreTarget<float>& t);

// The shells of one canonical quartet as the packers read them.
struct PackShells {
  std::int32_t cls = 0;
  std::int32_t s[4] = {0, 0, 0, 0};  // canonical order
  const chem::ShellRecord* shells = nullptr;
  const std::int32_t* first = nullptr;
};
// Packers: batch (modified in place) in the kernels' layout of its class. packsym also scatters
// the images under the operations that move the quartet's shells.
void packsym(double* batch, const PackShells& q, std::int32_t nops, const std::int32_t* shellImage,
             const StoreTarget<double>& t);
void packsymsp(double* batch, const PackShells& q, std::int32_t nops, const std::int32_t* shellImage,
               const StoreTarget<float>& t);
void packbat(double* batch, const PackShells& q, const StoreTarget<double>& t);
void packbatsp(double* batch, const PackShells& q, const StoreTarget<float>& t);

// Steps of the packers. batnorm: batch(x) *= normprod(first + x) over the class's range.
void batnorm(const eri::NormRange& range, const double* normprod, double* batch);
// Cartesian to pure D along every index of extent 6 whose shell is pure (pure[k] for the index
// of extent ext[k]); ext slowest first. A full-pure quartet passes all true.
void purebat(const double* src, const std::int32_t ext[4], const bool pure[4], double* dst);

}  // namespace qv::scf
