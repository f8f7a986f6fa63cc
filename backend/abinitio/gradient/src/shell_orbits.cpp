// Orbits of shell pairs and quartets under the point group (see shell_orbits.h).
#include "shell_orbits.h"

#include <utility>

#include "qv/eri/shell_tables.h"

using qv::eri::kMaxSymOps;

namespace qv::gradient {

ShellOrbits::ShellOrbits(const std::vector<GradShell>& shells, std::int32_t natom, const GradientOptions& o)
    : ns_(static_cast<std::int64_t>(shells.size())) {
  const GradientSymmetry* g = o.symmetry;
  // Returning here leaves nops_ at 1, which on() reports as off, and natom_ at 0.
  if (g == nullptr || g->nops <= 1 || o.partialFlag == 1) return;
  nops_ = g->nops;
  // Only the pointer is kept, so the caller's matrices must outlive this object.
  ops_ = g->ops;
  image_.assign(static_cast<std::size_t>(nops_) * ns_, 0);
  atomImage_.assign(static_cast<std::size_t>(nops_) * natom, -1);
  for (std::int64_t s = 0; s < ns_; ++s)
    for (std::int32_t k = 0; k < nops_; ++k) {
      // The input numbers shells from 1 with the operation running fastest; image_ counts from 0
      // with the shell running fastest.
      const std::int32_t t = g->shellImage[k + kMaxSymOps * s] - 1;
      image_[k * ns_ + s] = t;
      atomImage_[static_cast<std::size_t>(k) * natom + shells[s].atom] = shells[t].atom;
    }
  natom_ = natom;
}

// max(s n + t, t n + s): the pair's key whichever way round it is met.
std::uint64_t ShellOrbits::pairKey(std::int64_t s, std::int64_t t) const {
  // With ns_ = 10, (2, 5) and (5, 2) both give 52.
  if (s < t) std::swap(s, t);
  return static_cast<std::uint64_t>(s) * static_cast<std::uint64_t>(ns_) + static_cast<std::uint64_t>(t);
}

// The canonical form: each pair larger shell first, the larger pair first; 64-bit, as four shell
// numbers of up to 16 bits each need.
std::uint64_t ShellOrbits::quartetKey(std::int64_t i, std::int64_t j, std::int64_t k, std::int64_t l) const {
  if (i < j) std::swap(i, j);
  if (k < l) std::swap(k, l);
  // With ns_ = 10, (1 3|5 2) becomes (3 1|5 2), then (5 2|3 1), key 5231.
  if (k > i || (k == i && l > j)) {
    std::swap(i, k);
    std::swap(j, l);
  }
  const std::uint64_t n = static_cast<std::uint64_t>(ns_);
  return ((static_cast<std::uint64_t>(i) * n + static_cast<std::uint64_t>(j)) * n + static_cast<std::uint64_t>(k)) * n +
         static_cast<std::uint64_t>(l);
}

// Compares the pair's key with that of each image: a larger one means another pair represents the
// orbit. The operations must include the identity, so that stab is at least 1. If 2 of 4
// operations keep the pair, its orbit has 2 pairs and the weight is 1/2; the 4 copies made by
// complete() then count each pair once.
double ShellOrbits::pairWeight(std::int64_t i, std::int64_t j) const {
  if (!on()) return 1.0;
  const std::uint64_t own = pairKey(i, j);
  int stab = 0;
  for (std::int32_t r = 0; r < nops_; ++r) {
    const std::uint64_t im = pairKey(image_[r * ns_ + i], image_[r * ns_ + j]);
    if (im > own) return 0.0;
    if (im == own) ++stab;
  }
  return 1.0 / stab;
}

double ShellOrbits::quartetWeight(std::int64_t i, std::int64_t j, std::int64_t k, std::int64_t l) const {
  if (!on()) return 1.0;
  const std::uint64_t own = quartetKey(i, j, k, l);
  int stab = 0;
  for (std::int32_t r = 0; r < nops_; ++r) {
    const std::int64_t o = r * ns_;
    // One operation moves all four shells together.
    const std::uint64_t im = quartetKey(image_[o + i], image_[o + j], image_[o + k], image_[o + l]);
    if (im > own) return 0.0;
    if (im == own) ++stab;
  }
  return 1.0 / stab;
}

// Adds, for each operation, the row-major 3 x 3 matrix times atom a's vector to the image atom b.
// The input is read again for every operation, so grad must not share its storage. With symmetry
// off natom_ is 0 and nothing is added.
void ShellOrbits::complete(const std::vector<double>& reduced, double* grad) const {
  for (std::int32_t r = 0; r < nops_; ++r) {
    const double* m = ops_ + 9 * r;
    for (std::int32_t a = 0; a < natom_; ++a) {
      const std::int32_t b = atomImage_[static_cast<std::size_t>(r) * natom_ + a];
      const double* v = &reduced[3 * static_cast<std::size_t>(a)];
      grad[3 * b] += m[0] * v[0] + m[1] * v[1] + m[2] * v[2];
      grad[3 * b + 1] += m[3] * v[0] + m[4] * v[1] + m[5] * v[2];
      grad[3 * b + 2] += m[6] * v[0] + m[7] * v[1] + m[8] * v[2];
    }
  }
}

}  // namespace qv::gradient
