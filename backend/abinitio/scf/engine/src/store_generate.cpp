// Generation of the stored supermatrix (tables, clearing, atoms and atom pairs heaviest first),
// the sign tables of symmetry images, and the closed-shell and exchange conversions.
#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "qv/common/clocks.h"
#include "qv/common/job_stop.h"
#include "qv/common/memest.h"
#include "qv/common/signals.h"
#include "qv/eri/boys_function.h"
#include "qv/fortio/fortio.h"
#include "qv/rys/rys_roots.h"
#include "qv/scf/integral_store.h"
#include "store_classes.h"

using qv::common::checkWorkMemory;
using qv::common::cpuTime;
using qv::eri::buildBoysTables;
using qv::eri::kComponents;
using qv::eri::NormRange;
using qv::rys::spltab1;
using qv::rys::spltab2;

namespace qv::scf {

namespace {

// Words of the normalisation tables (normprod, a free word, normrange, a free word).
constexpr std::int64_t kNormWords = 4541;
// Counts words from 1, so normrange starts at index 4519 of the work array.
constexpr std::int64_t kNormRangeWord = 4520;

// checkWorkMemory takes 32-bit counts, so larger values are capped instead of wrapping negative:
// 3000000000 words are passed as 2147483647.
void checkWords(std::int64_t needed, std::int64_t available) {
  const auto clamp = [](std::int64_t w) {
    return static_cast<std::int32_t>(std::min<std::int64_t>(w, std::numeric_limits<std::int32_t>::max()));
  };
  const std::int32_t need = clamp(needed), have = clamp(available);
  checkWorkMemory(&need, &have);
}

// Cost estimate used only for ordering: the sum of type + 1 over the atom's shells, so types 0, 0,
// 1 give 4. The second range entry is the shell count minus one, which is why the loop includes
// its end and a negative value means no shells.
std::int32_t atomWeight(const StoreBasis& b, std::int32_t atom) {
  const std::int32_t* r = b.atomShellRange + 2 * static_cast<std::int64_t>(atom - 1);
  if (r[1] < 0) return 0;
  std::int32_t w = 0;
  for (std::int32_t s = r[0]; s <= r[0] + r[1]; ++s) w += b.shells[s - 1].type + 1;
  return w;
}

// The exchange sort of the generators: by decreasing weight, ties keep no particular order but
// the same one every run.
template <class Item>
void sortHeaviestFirst(std::vector<Item>& items) {
  for (std::size_t p = 0; p + 1 < items.size(); ++p)
    for (std::size_t q = p + 1; q < items.size(); ++q)
      if (items[p].weight < items[q].weight) std::swap(items[p], items[q]);
}

struct AtomItem {
  std::int32_t atom, weight;
};
struct PairItem {
  std::int32_t a, b, weight;
};

// The target t only points into work, smcol and store, so the tables laid out in work must stay
// untouched until the last pair is packed. With buildTables false, neither the Boys tables nor the
// spltab tables are set up here.
template <class T>
void generate(const IntStoreCtl& ctl, const StoreBasis& basis, const StoreSymmetry& sym, std::int64_t* smcol,
              double* work, std::int64_t words, T* store, bool buildTables) {
  const double t0 = cpuTime();
  if (buildTables) buildBoysTables();
  // Checked before normtab writes into work. The larger need of the sign tables is checked
  // separately below, once it is known that they are wanted.
  checkWords(kNormWords + 1, words);
  StoreTarget<T> t;
  double* normprod = work;
  NormRange* normrange = reinterpret_cast<NormRange*>(work + (kNormRangeWord - 1));
  normtab(normprod, normrange);
  t.normprod = normprod;
  t.normrange = normrange;
  if (sym.explicitImages) {
    checkWords(intstoreWorkWords(true, sym.nops), words);
    double* s1 = work + kNormWords;
    double* s2 = s1 + static_cast<std::int64_t>(kSignBlock) * sym.nops + 1;
    symsign(ctl.pureD, sym.nops, sym.ops, sym.dRotation, s1, s2);
    t.imgsign1 = s1;
    t.imgsign2 = s2;
  }
  if (buildTables && basis.maxType >= 2) {
    spltab1();
    spltab2();
  }
  // Number of packed function pairs, 6 for n = 3. The store holds one triangle of the N by N
  // matrix over these pairs, and the column offsets in smcol must be ready before a packer runs.
  const std::int64_t N = static_cast<std::int64_t>(basis.n) * (basis.n + 1) / 2;
  std::fill(store, store + supermatrixLength(N), T(0));
  smcolTable(N, smcol);
  t.pureD = ctl.pureD;
  t.n = basis.n;
  t.packIndex = basis.packIndex;
  t.smcol = smcol;
  t.N = N;
  t.store = store;

  const std::int32_t natoms = basis.natoms;
  std::vector<AtomItem> atoms;
  for (std::int32_t a = 1; a <= natoms; ++a) atoms.push_back({a, atomWeight(basis, a)});
  sortHeaviestFirst(atoms);
  for (const AtomItem& it : atoms) {
    if constexpr (sizeof(T) == sizeof(double)) {
      if (sym.explicitImages)
        onecbat(it.atom, basis, sym, t);
      else
        onecbatw(it.atom, basis, sym, t);
    } else {
      if (sym.explicitImages)
        onecbatsp(it.atom, basis, sym, t);
      else
        onecbatwsp(it.atom, basis, sym, t);
    }
  }
  // Both orders of each pair are listed, 6 entries for 3 atoms, because multiCentre computes (a a
  // | a b) for the order it is given. It does blocks such as (a a | b b) only when a < b, so they
  // are not computed twice.
  if (natoms >= 2) {
    std::vector<PairItem> pairs;
    std::vector<std::int32_t> weight(natoms + 1, 0);
    // The atom list is already sorted by weight, so the weights are put back under their atom
    // numbers before the pairs are formed.
    for (const AtomItem& it : atoms) weight[it.atom] = it.weight;
    for (std::int32_t a = 1; a <= natoms; ++a)
      for (std::int32_t b = 1; b <= natoms; ++b)
        if (b != a) pairs.push_back({a, b, weight[a] + weight[b]});
    sortHeaviestFirst(pairs);
    // The stop request is polled between pairs, so a pair already started runs to its end first.
    for (const PairItem& p : pairs) {
      // A stop request ends the job here, as the SCF's cycles do: a drug-sized store is minutes
      // of pairs, and an unfinished one must reach no SCF or MP2.
      if (common::softKillRequested() != 0) {
        fortio::writeRecord(6, "");
        fortio::writeRecord(6, "  Integral pass stopped by request (SIGTERM)");
        common::jobStop(14);
      }
      if constexpr (sizeof(T) == sizeof(double)) {
        if (sym.explicitImages)
          multbat(p.a, p.b, basis, sym, t);
        else
          multbatw(p.a, p.b, basis, sym, t);
      } else {
        if (sym.explicitImages)
          multbatsp(p.a, p.b, basis, sym, t);
        else
          multbatwsp(p.a, p.b, basis, sym, t);
      }
    }
  }
  if (ctl.printLevel >= 2)
    fortio::write(6, "(/,3X,'Two-Electron Integral Time (sec) = ',F8.2,/)", {cpuTime() - t0});
}

// Looks up the 1-based pair number in a column-major n by n table. The indices are not ordered
// here, and callers pass both orders, so the table must be filled on both sides of the diagonal.
inline std::int64_t pairIndex(const std::int64_t* packIndex, std::int32_t n, std::int64_t i, std::int64_t j) {
  return packIndex[(i - 1) + (j - 1) * n];
}

// Replaces each (ij|kl) in place by (ij|kl) - ((ik|jl) + (il|jk)) / 4. The three pairings of four
// indices need one another's old values, so they are converted together in one step.
template <class T>
void rhfsuperT(std::int32_t n, std::int64_t N, T* X, const std::int32_t* packRowCol, const std::int64_t* packIndex,
               std::int64_t* smcol) {
  smcolTable(N, smcol);
  const auto at = [&](std::int64_t a, std::int64_t b) -> T& {
    if (a < b) std::swap(a, b);
    return X[a + smcol[b - 1] - 1];
  };
  for (std::int64_t m = N; m >= 1; --m) {
    const std::int32_t i = packRowCol[2 * (m - 1)], d = packRowCol[2 * (m - 1) + 1];
    const std::int64_t e = pairIndex(packIndex, n, d, d);
    // Stopping at the pair (d,d) keeps k1 and k2 no larger than d under triangular packing with i
    // >= d. Each set of three pairings is then met once; a second visit would convert values
    // already converted.
    for (std::int64_t q = e; q >= 1; --q) {
      const std::int32_t k1 = packRowCol[2 * (q - 1)], k2 = packRowCol[2 * (q - 1) + 1];
      T& p0 = at(m, q);
      T& p1 = at(pairIndex(packIndex, n, i, k1), pairIndex(packIndex, n, d, k2));
      T& p2 = at(pairIndex(packIndex, n, i, k2), pairIndex(packIndex, n, d, k1));
      // Copies are taken before any write, since p0, p1 and p2 refer into the store. With o = 0.8
      // and u = v = 0.2 the results are 0.7, -0.05 and -0.05; with all four indices equal, x
      // becomes x / 2.
      const T o = p0, u = p1, v = p2;
      // Where positions coincide the last write holds the right combination.
      p0 = o - (u + v) / T(4);
      p1 = u - (o + v) / T(4);
      p2 = v - (o + u) / T(4);
    }
  }
}

}  // namespace

// Offsets for a lower triangle stored by columns: element (a,b) with a >= b sits at a + smcol[b-1]
// - 1. For N = 3 the offsets are 0, 2, 3, so (2,2) is at index 3 and (3,3) at 5, the last of 6.
void smcolTable(std::int64_t N, std::int64_t* smcol) {
  for (std::int64_t b = 1; b <= N; ++b) smcol[b - 1] = b * (2 * N - b + 1) / 2 - N;
}

// True when every operation only keeps or flips the axes, which symsign needs because it reads
// just the diagonals. A mirror diag(1,1,-1) passes; a quarter turn fails on its off-diagonal
// elements.
bool imagesAreSigns(std::int32_t nops, const double* ops) {
  for (std::int32_t o = 0; o < nops; ++o)
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) {
        const double r = ops[9 * o + i + 3 * j];
        if (i != j && std::fabs(r) > 1.0e-8) return false;
        if (i == j && std::fabs(std::fabs(r) - 1.0) > 1.0e-8) return false;
      }
  return true;
}

std::int64_t intstoreWorkWords(bool explicitImages, std::int32_t nops) {
  return explicitImages ? kNormWords + 3 + 2 * static_cast<std::int64_t>(kSignBlock) * nops : kNormWords + 1;
}

// Builds, for each operation and class, the factor of every component product. imgsign1 runs the
// last shell's component fastest; imgsign2 runs the first shell's fastest for classes 7 to 21 and
// repeats imgsign1 for classes 1 to 6.
void symsign(std::int32_t pureD, std::int32_t nops, const double* ops, const double* dRotation, double* imgsign1,
             double* imgsign2) {
  const auto types = classShellTypes();  // 81 codes a call: no table kept by the process
  for (std::int32_t o = 0; o < nops; ++o) {
    const double* R = ops + 9 * o;
    const double* T = dRotation + 36 * o;
    // One row of factors per shell type. In type 1 the first component is unchanged and the next
    // three follow the diagonal of R, so diag(1,1,-1) gives 1, 1, 1, -1.
    double f[3][6] = {{1, 1, 1, 1, 1, 1}, {1, R[0], R[4], R[8], 1, 1}, {1, 1, 1, 1, 1, 1}};
    // With pureD set, the five D factors fill slots 1 to 5 from the first five diagonal elements
    // of T, and slot 0 keeps its 1.
    for (int k = 0; k < 6; ++k) {
      if (pureD == 0)
        f[2][k] = T[k + 6 * k];
      else if (k >= 1)
        f[2][k] = T[(k - 1) + 6 * (k - 1)];
    }
    double* s1 = imgsign1 + static_cast<std::int64_t>(o) * kSignBlock;
    double* s2 = imgsign2 + static_cast<std::int64_t>(o) * kSignBlock;
    for (int c = 1; c <= 21; ++c) {
      const auto& t = types[c];
      const int m0 = kComponents[t[0]], m1 = kComponents[t[1]], m2 = kComponents[t[2]], m3 = kComponents[t[3]];
      double* p1 = s1 + kClassSignOffset[c];
      for (int a = 0; a < m0; ++a)
        for (int b = 0; b < m1; ++b)
          for (int x = 0; x < m2; ++x)
            for (int d = 0; d < m3; ++d) *p1++ = f[t[0]][a] * f[t[1]][b] * f[t[2]][x] * f[t[3]][d];
      double* p2 = s2 + kClassSignOffset[c];
      if (c <= 6) {
        // p1 has been advanced past the class block by the loops above, so it serves as the end of
        // the range.
        std::copy(s1 + kClassSignOffset[c], p1, p2);
        continue;
      }
      for (int d = 0; d < m3; ++d)
        for (int x = 0; x < m2; ++x)
          for (int b = 0; b < m1; ++b)
            for (int a = 0; a < m0; ++a) *p2++ = f[t[0]][a] * f[t[1]][b] * f[t[2]][x] * f[t[3]][d];
    }
  }
}

void intstore(const IntStoreCtl& ctl, const StoreBasis& basis, const StoreSymmetry& sym, std::int64_t* smcol,
              double* work, std::int64_t words, double* store) {
  generate(ctl, basis, sym, smcol, work, words, store, true);
}

void intstoresp(const IntStoreCtl& ctl, const StoreBasis& basis, const StoreSymmetry& sym, std::int64_t* smcol,
                double* work, std::int64_t words, float* store) {
  generate(ctl, basis, sym, smcol, work, words, store, true);
}

// Skips the Boys and spltab setup, so a caller relies on those tables being in place already; the
// normalisation and sign tables are still rebuilt in work.
void intstore0(const IntStoreCtl& ctl, const StoreBasis& basis, const StoreSymmetry& sym, std::int64_t* smcol,
               double* work, std::int64_t words, double* store) {
  generate(ctl, basis, sym, smcol, work, words, store, false);
}

// Overwrites the integrals, so it must run once per generated store.
void rhfsuper(std::int32_t n, std::int64_t N, double* store, const std::int32_t* packRowCol,
              const std::int64_t* packIndex, std::int64_t* smcol) {
  rhfsuperT(n, N, store, packRowCol, packIndex, smcol);
}

void rhfsupersp(std::int32_t n, std::int64_t N, float* store, const std::int32_t* packRowCol,
                const std::int64_t* packIndex, std::int64_t* smcol) {
  rhfsuperT(n, N, store, packRowCol, packIndex, smcol);
}

// Reads the unconverted integrals, so it belongs before rhfsuper on the same store. exchange must
// be a separate array, because later elements still read positions that would already have been
// overwritten.
void xksuper(std::int32_t n, std::int64_t N, const double* store, double* exchange, const std::int64_t* packIndex,
             const std::int32_t* packRowCol, std::int64_t* smcol) {
  smcolTable(N, smcol);
  const auto G = [&](std::int64_t a, std::int64_t b) {
    if (a < b) std::swap(a, b);
    return store[a + smcol[b - 1] - 1];
  };
  for (std::int64_t IJ = 1; IJ <= N; ++IJ) {
    const std::int32_t i = packRowCol[2 * (IJ - 1)], j = packRowCol[2 * (IJ - 1) + 1];
    for (std::int64_t KL = 1; KL <= IJ; ++KL) {
      const std::int32_t k = packRowCol[2 * (KL - 1)], l = packRowCol[2 * (KL - 1) + 1];
      // KL never exceeds IJ, so this index needs no swap, unlike the reads through G. With all
      // four indices equal the two terms coincide and the value is the integral itself.
      exchange[IJ + smcol[KL - 1] - 1] =
          0.5 * (G(pairIndex(packIndex, n, i, k), pairIndex(packIndex, n, j, l)) +
                 G(pairIndex(packIndex, n, j, k), pairIndex(packIndex, n, i, l)));
    }
  }
}

}  // namespace qv::scf
