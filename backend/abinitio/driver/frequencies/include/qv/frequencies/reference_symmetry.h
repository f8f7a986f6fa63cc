// The point group of the undisplaced geometry as the finite-difference routines take it, and the
// frame of a displaced geometry found again by the symmetry search.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "qv/frequencies/energy_step.h"

namespace qv::frequencies {

// The job's group at the reference geometry (the geometry's own frame). With use false every
// atom is unique and no operation is read.
struct ReferenceSymmetry {
  bool use = false;
  std::string group = "C1 ";  // three characters
  std::int32_t order = 1;
  std::int32_t nop = 1;
  const std::int32_t* NEQA = nullptr;  // 48 per atom
  const double* ops = nullptr;         // 48 slots of nine numbers
};

// Symmetry-unique atoms (1-based, in the order the degree-of-freedom count gives them), or every
// atom in order when symmetry is off. A group the count refuses ends the job with status 15.
std::vector<std::int32_t> uniqueAtoms(std::int32_t n, const ReferenceSymmetry& sym);

// A displaced geometry in the frame of its own group: W, the group, and the frame that takes W's
// vectors back to the reference geometry's axes.
class DisplacedFrame {
 public:
  explicit DisplacedFrame(std::int32_t n);
  // With symmetry: the search (tolerance 1e-5) on X; without: W is a copy of X.
  void prepare(const std::int32_t* elementNumbers, const double* X, bool symmetry);
  // The step geometry of W; the SCF uses the group when asked and the group is not C1.
  StepGeometry geometry(bool useGroup) const;
  // v (count vectors of three) from W's axes to the reference axes, in place.
  void rotback(std::int32_t count, double* v) const;
  std::string label() const { return std::string(group_, 3); }
  std::int32_t order() const { return order_; }
  std::int32_t nop() const { return nop_; }

 private:
  std::int32_t n_;
  std::vector<double> W_, ops_;
  std::vector<std::int32_t> NEQA_;
  double frame_[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  char group_[4] = "C1 ";
  std::int32_t order_ = 1, nop_ = 1;
};

}  // namespace qv::frequencies
