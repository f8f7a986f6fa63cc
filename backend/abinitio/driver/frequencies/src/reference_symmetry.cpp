// Unique atoms of the reference geometry and the frame of a displaced one.
#include "qv/frequencies/reference_symmetry.h"

#include <algorithm>
#include <cmath>

#include "qv/common/job_stop.h"
#include "qv/frequencies/numfreq.h"
#include "qv/symmetry/symmetry.h"

using qv::common::jobStop;
using qv::symmetry::kMaxOps;
using qv::symmetry::mmnumdof;
using qv::symmetry::symtry;

namespace qv::frequencies {

std::vector<std::int32_t> uniqueAtoms(std::int32_t n, const ReferenceSymmetry& sym) {
  std::vector<std::int32_t> unique(static_cast<std::size_t>(n));
  if (!sym.use || sym.nop <= 1) {
    for (std::int32_t a = 0; a < n; ++a) unique[a] = a + 1;
    return unique;
  }
  std::vector<int> work(static_cast<std::size_t>(n) * n + 1, 0);
  int ndof = 0, nunique = 0, status = 0;
  mmnumdof(n, sym.nop, sym.group.c_str(), sym.order, ndof, nunique, unique.data(), sym.NEQA, work.data(), status);
  if (status != 0) jobStop(status);
  unique.resize(static_cast<std::size_t>(nunique));
  return unique;
}

DisplacedFrame::DisplacedFrame(std::int32_t n)
    : n_(n), W_(3 * static_cast<std::size_t>(n)), ops_(9 * static_cast<std::size_t>(kMaxOps), 0.0),
      NEQA_(static_cast<std::size_t>(kMaxOps) * n, 0) {}

void DisplacedFrame::prepare(const std::int32_t* elementNumbers, const double* X, bool symmetry) {
  if (!symmetry) {
    std::copy(X, X + 3 * n_, W_.begin());
    std::copy_n("C1 ", 4, group_);
    order_ = nop_ = 1;
    std::fill(std::begin(frame_), std::end(frame_), 0.0);
    frame_[0] = frame_[4] = frame_[8] = 1.0;
    return;
  }
  double tol = 1.0e-5;
  symtry(n_, elementNumbers, X, W_.data(), {group_, &order_, &nop_, ops_.data(), NEQA_.data(), frame_}, tol, 1, 0);
  group_[3] = '\0';
  // The SCF of a displaced point starts from the reference's orbitals, which are in the
  // reference frame: a point the symmetry search turns would start from turned orbitals (an
  // open shell then lands on an excited state). Such a point runs in the reference frame, in C1.
  bool turned = false;
  for (int k = 0; k < 9; ++k) turned = turned || std::fabs(frame_[k] - (k % 4 == 0 ? 1.0 : 0.0)) > 1.0e-12;
  if (turned) prepare(elementNumbers, X, false);
}

StepGeometry DisplacedFrame::geometry(bool useGroup) const {
  const bool use = useGroup && std::string_view(group_, 3) != "C1 " && nop_ > 1;
  return {W_.data(), use, {group_, order_, nop_, NEQA_.data(), ops_.data()}};
}

void DisplacedFrame::rotback(std::int32_t count, double* v) const { frequencies::rotback(count, frame_, v); }

void rotback(std::int32_t count, const double* T, double* V) {
  for (std::int32_t k = 0; k < count; ++k) {
    double* v = V + 3 * k;
    double out[3];
    for (int b = 0; b < 3; ++b) out[b] = T[3 * b] * v[0] + T[3 * b + 1] * v[1] + T[3 * b + 2] * v[2];
    std::copy(out, out + 3, v);
  }
}

}  // namespace qv::frequencies
