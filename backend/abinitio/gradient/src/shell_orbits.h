// Symmetry-unique shell pairs and quartets of the gradient: of every set of pairs (or quartets) the
// point group's operations map onto each other only the one of largest key is computed, weighted
// by 1 / (the number of operations that map it onto itself); the rotated copies of the reduced sum
// over the group then make the whole gradient.
#pragma once

#include <cstdint>
#include <vector>

#include "gradient_shells.h"
#include "qv/gradient/hf_gradient.h"

namespace qv::gradient {

class ShellOrbits {
 public:
  // Off (every pair and quartet, weight 1) without a group, with one operation or with PARTIAL.
  ShellOrbits(const std::vector<GradShell>& shells, std::int32_t natom, const GradientOptions& options);
  bool on() const { return nops_ > 1; }
  // 0 when the pair (i, j) is not the representative of its orbit, else 1 / (its stabiliser's order).
  double pairWeight(std::int64_t i, std::int64_t j) const;
  // The same for the quartet (ij|kl).
  double quartetWeight(std::int64_t i, std::int64_t j, std::int64_t k, std::int64_t l) const;
  // grad += sum over the operations of the rotated reduced gradient.
  void complete(const std::vector<double>& reduced, double* grad) const;

 private:
  std::uint64_t pairKey(std::int64_t s, std::int64_t t) const;
  std::uint64_t quartetKey(std::int64_t i, std::int64_t j, std::int64_t k, std::int64_t l) const;

  std::int64_t ns_;
  std::int32_t nops_ = 1, natom_ = 0;
  const double* ops_ = nullptr;
  std::vector<std::int64_t> image_;
  std::vector<std::int32_t> atomImage_;
};

}  // namespace qv::gradient
