// Packing of stored-integral batches: normalisation of the D classes, the pure-D transform, and
// the scatter of a batch (and of its symmetry images) into the supermatrix.
#include <algorithm>
#include <cstring>

#include "qv/eri/eri_convention.h"
#include "qv/scf/integral_store.h"
#include "store_classes.h"

using qv::chem::ShellRecord;
using qv::chem::kShellD;
using qv::eri::NormRange;
using qv::eri::kClassBlockSize;
using qv::eri::kComponents;
using qv::eri::kMaxSymOps;

namespace qv::scf {

namespace {

// The batch of one quartet as the scatter walks it: extents and shells slowest first.
struct BatchShape {
  std::int32_t ext[4];
  std::int32_t shell[4];  // 1-based shell numbers
};

// Fixes the index order that the later steps share: class 7 with shells 1, 2, 3, 4 gives shell =
// 4, 3, 2, 1, so the first canonical shell ends up as the fastest index.
BatchShape shapeOf(std::int32_t cls, const std::int32_t s[4], const ShellRecord* shells) {
  BatchShape b{};
  // Classes 1-6: the fourth canonical shell fastest; 7-21: the first fastest.
  for (int k = 0; k < 4; ++k) b.shell[k] = cls <= 6 ? s[k] : s[3 - k];
  for (int k = 0; k < 4; ++k) b.ext[k] = kComponents[shells[b.shell[k] - 1].type];
  return b;
}

// Takes 1-based function numbers and returns a 1-based packed position from an n x n table. Images
// arrive with their shells in whatever order the operation gives, so the table has to answer for i
// < j as well as i > j.
std::int64_t pairOf(const std::int64_t* packIndex, std::int32_t n, std::int64_t i, std::int64_t j) {
  return packIndex[(i - 1) + (j - 1) * n];
}

// Writes every kept component of the batch at its place in the store. shell: the shells whose
// reduced flags and first functions place the values (the quartet's own or its image).
template <class T>
void smscatT(const double* src, const BatchShape& b, const std::int32_t shell[4], const ShellRecord* shells,
             const std::int32_t* first, const StoreTarget<T>& t) {
  std::int32_t r[4], f[4];
  for (int k = 0; k < 4; ++k) {
    r[k] = shells[shell[k] - 1].reduced;
    f[k] = first[shell[k] - 1];
  }
  // x counts all source components, kept or dropped, which is why it advances in the loop header
  // and a continue does not disturb it.
  std::int64_t x = 0;
  for (std::int32_t e0 = 0; e0 < b.ext[0]; ++e0)
    for (std::int32_t e1 = 0; e1 < b.ext[1]; ++e1) {
      // The reduced count drops leading components: with r = 1 and four components, e = 0 is left
      // out and e = 1 lands on the shell's first function.
      const bool keep01 = e0 >= r[0] && e1 >= r[1];
      const std::int64_t IJ = keep01 ? pairOf(t.packIndex, t.n, f[0] + e0 - r[0], f[1] + e1 - r[1]) : 0;
      for (std::int32_t e2 = 0; e2 < b.ext[2]; ++e2)
        for (std::int32_t e3 = 0; e3 < b.ext[3]; ++e3, ++x) {
          if (!keep01 || e2 < r[2] || e3 < r[3]) continue;
          const std::int64_t KL = pairOf(t.packIndex, t.n, f[2] + e2 - r[2], f[3] + e3 - r[3]);
          // Only the triangle with hi >= lo is stored; smcol gives the offset of column lo, and
          // the sum is 1-based.
          const std::int64_t hi = std::max(IJ, KL), lo = std::min(IJ, KL);
          // Assigned, not added: when shells coincide, several components reach the same place,
          // and a sum would count the integral repeatedly.
          t.store[hi + t.smcol[lo - 1] - 1] = static_cast<T>(src[x]);
        }
    }
}

// The unrolled scatters of packbat: the first pair (two S shells) fixed, the last shell's (or
// last two shells') components in turn, nothing reduced.
void scatLast(const double* batch, std::int64_t IJ, std::int64_t firstK, std::int32_t nk, std::int64_t firstL,
              std::int32_t nl, const StoreTarget<double>& t) {
  std::int64_t x = 0;
  for (std::int32_t k = 0; k < nk; ++k)
    for (std::int32_t l = 0; l < nl; ++l, ++x) {
      const std::int64_t KL = pairOf(t.packIndex, t.n, firstK + k, firstL + l);
      const std::int64_t hi = std::max(IJ, KL), lo = std::min(IJ, KL);
      t.store[hi + t.smcol[lo - 1] - 1] = batch[x];
    }
}

void scatssss(const double* batch, const std::int32_t f[4], const StoreTarget<double>& t) {
  scatLast(batch, pairOf(t.packIndex, t.n, f[0], f[1]), f[2], 1, f[3], 1, t);
}
void scatsssl(const double* batch, const std::int32_t f[4], const StoreTarget<double>& t) {
  scatLast(batch, pairOf(t.packIndex, t.n, f[0], f[1]), f[2], 1, f[3], 4, t);
}
void scatssll(const double* batch, const std::int32_t f[4], const StoreTarget<double>& t) {
  scatLast(batch, pairOf(t.packIndex, t.n, f[0], f[1]), f[2], 4, f[3], 4, t);
}
// Class 7 comes first shell fastest: the D shell is the slowest index.
void scatsssd(const double* batch, const std::int32_t f[4], const StoreTarget<double>& t) {
  scatLast(batch, pairOf(t.packIndex, t.n, f[0], f[1]), f[3], 6, f[2], 1, t);
}

bool anyPureD(const PackShells& q) {
  for (const std::int32_t s : q.s) {
    const ShellRecord& r = q.shells[s - 1];
    if (r.type == kShellD && r.reduced != 0) return true;
  }
  return false;
}

// Normalisation and, for pure D shells, the transform: the batch in the basis as used.
void normalise(double* batch, double* staging, const PackShells& q, const double* normprod,
               const NormRange* normrange) {
  if (q.cls < 7) return;
  // This scales the caller's batch in place, so one batch must pass through here only once.
  batnorm(normrange[q.cls - 1], normprod, batch);
  if (!anyPureD(q)) return;
  const BatchShape b = shapeOf(q.cls, q.s, q.shells);
  bool pure[4];
  for (int k = 0; k < 4; ++k) {
    const ShellRecord& r = q.shells[b.shell[k] - 1];
    pure[k] = r.type == kShellD && r.reduced != 0;
  }
  const std::int32_t size = kClassBlockSize[q.cls];
  // purebat reads one array and writes another, so the batch goes to staging and its transformed
  // form comes back into batch.
  std::copy(batch, batch + size, staging);
  purebat(staging, b.ext, pure, batch);
}

template <class T>
void packsymT(double* batch, const PackShells& q, std::int32_t nops, const std::int32_t* shellImage,
              const StoreTarget<T>& t) {
  // 6^4 = 1296 values, a batch of four six-component shells. After normalise it is free again and
  // holds the signed image batches.
  double staging[1296];
  normalise(batch, staging, q, t.normprod, t.normrange);
  const BatchShape b = shapeOf(q.cls, q.s, q.shells);
  smscatT(batch, b, b.shell, q.shells, q.first, t);
  const std::int32_t size = kClassBlockSize[q.cls];
  const double* signs = q.cls <= 6 ? t.imgsign1 : t.imgsign2;
  for (std::int32_t o = 2; o <= nops; ++o) {
    std::int32_t img[4];
    bool moved = false;
    for (int k = 0; k < 4; ++k) {
      img[k] = shellImage[(o - 1) + kMaxSymOps * (b.shell[k] - 1)];
      moved = moved || img[k] != b.shell[k];
    }
    // An operation that keeps all four shells in place would only write the same positions again.
    if (!moved) continue;
    const double* sign = signs + static_cast<std::int64_t>(o - 1) * kSignBlock + kClassSignOffset[q.cls];
    for (std::int32_t x = 0; x < size; ++x) staging[x] = batch[x] * sign[x];
    // The extents stay those of the original quartet, so an image shell must have as many
    // components as its source; its own reduced count and first function decide the places.
    smscatT(staging, b, img, q.shells, q.first, t);
  }
}

}  // namespace

// The range is 1-based and inclusive: first = 5, last = 8 scales four values by normprod[4] to
// normprod[7]. A last below first changes nothing.
void batnorm(const NormRange& range, const double* normprod, double* batch) {
  const double* f = normprod + (range.first - 1);
  const std::int32_t m = range.last - range.first + 1;
  for (std::int32_t x = 0; x < m; ++x) batch[x] *= f[x];
}

void purebat(const double* src, const std::int32_t ext[4], const bool pure[4], double* dst) {
  const std::int64_t size = static_cast<std::int64_t>(ext[0]) * ext[1] * ext[2] * ext[3];
  std::copy(src, src + size, dst);
  const std::int64_t stride[4] = {static_cast<std::int64_t>(ext[1]) * ext[2] * ext[3],
                                  static_cast<std::int64_t>(ext[2]) * ext[3], ext[3], 1};
  for (int k = 0; k < 4; ++k) {
    if (ext[k] != 6 || !pure[k]) continue;
    // For ext = 6, 1, 6, 1 the first index has s = 6 and outer = 1, the third s = 1 and outer = 6.
    const std::int64_t s = stride[k], outer = size / (6 * s);
    for (std::int64_t o = 0; o < outer; ++o)
      for (std::int64_t in = 0; in < s; ++in) {
        double* v = dst + o * 6 * s + in;
        const double xx = v[0], yy = v[s], zz = v[2 * s];
        // The sum xx + yy + zz sits first, where a reduced count of 1 makes the scatter drop it;
        // xx = yy = zz = 1 gives 3, 0, 0. The other three components stay as they are.
        v[0] = xx + yy + zz;
        v[s] = zz - 0.5 * xx - 0.5 * yy;
        v[2 * s] = 0.86602540378444 * (xx - yy);
      }
  }
}

void packsym(double* batch, const PackShells& q, std::int32_t nops, const std::int32_t* shellImage,
             const StoreTarget<double>& t) {
  packsymT(batch, q, nops, shellImage, t);
}

void packsymsp(double* batch, const PackShells& q, std::int32_t nops, const std::int32_t* shellImage,
               const StoreTarget<float>& t) {
  packsymT(batch, q, nops, shellImage, t);
}

void packbat(double* batch, const PackShells& q, const StoreTarget<double>& t) {
  const ShellRecord* sh = q.shells;
  const std::int32_t f[4] = {q.first[q.s[0] - 1], q.first[q.s[1] - 1], q.first[q.s[2] - 1], q.first[q.s[3] - 1]};
  const BatchShape b = shapeOf(q.cls, q.s, sh);
  switch (q.cls) {
    case 1:
      scatssss(batch, f, t);
      return;
    case 2:
      // scatsssl writes all four components, so a reduced last shell has to take the general
      // scatter.
      if (sh[q.s[3] - 1].reduced == 0) return scatsssl(batch, f, t);
      break;
    case 3:
      if (sh[q.s[2] - 1].reduced == 0 && sh[q.s[3] - 1].reduced == 0) return scatssll(batch, f, t);
      break;
    default:
      break;
  }
  if (q.cls < 7) return smscatT(batch, b, b.shell, sh, q.first, t);
  double staging[1296];
  normalise(batch, staging, q, t.normprod, t.normrange);
  // Tested after normalise, since the unrolled path also needs the scaled values; a pure D shell
  // drops components and needs smscatT.
  if (q.cls == 7 && !anyPureD(q)) return scatsssd(batch, f, t);
  smscatT(batch, b, b.shell, sh, q.first, t);
}

void packbatsp(double* batch, const PackShells& q, const StoreTarget<float>& t) {
  const BatchShape b = shapeOf(q.cls, q.s, q.shells);
  double staging[1296];
  normalise(batch, staging, q, t.normprod, t.normrange);
  smscatT(batch, b, b.shell, q.shells, q.first, t);
}

}  // namespace qv::scf
