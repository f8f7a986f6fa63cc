// Schwarz bounds of every shell pair from the (ab|ab) batches of the pair kernels, a buffer load
// of pairs at a time.
#include <algorithm>
#include <cmath>

#include "qv/scf/direct_fock.h"
#include "qv/scf/fock_tables.h"
#include "qv/eri/quartet_class.h"
#include "qv/rys/schwarz_pairs.h"

using qv::chem::ShellRecord;
using qv::eri::NormRange;
using qv::eri::QuartetGeometry;
using qv::eri::QuartetShell;
using qv::rys::ShellPair;
using qv::rys::pairLL;
using qv::rys::pairSL;
using qv::rys::pairSS;

namespace qv::scf {

namespace {

// The table is symmetric, so either order of the two shell types gives the same class: types 0 and
// 2 give 15 both ways.
std::int32_t pairClass(std::int32_t ta, std::int32_t tb) {
  static const std::int32_t cls[3][3] = {{1, 4, 15}, {4, 6, 18}, {15, 18, 21}};
  return cls[ta][tb];
}

// Writes the batches into buf.buffer back to back, class by class and in list order, with no index
// beside them. schwmax finds each batch again by repeating this walk, so both loops must keep the
// same order and the same classSize steps.
void schwarzb(const FockBuildBasis& fb, const FockBuildBuffers& buf, const std::int32_t* counts) {
  double* pos = buf.buffer;
  const std::int32_t np = fb.nprimTotal;
  for (std::int32_t cls = 1; cls <= 21; ++cls) {
    const QuartetRecord* list = buf.lists + static_cast<std::int64_t>(cls - 1) * buf.maxq;
    for (std::int32_t k = 0; k < counts[cls - 1]; ++k) {
      const std::int32_t a = list[k].a, b = list[k].b;
      const ShellRecord& ra = fb.shells[a - 1];
      const ShellRecord& rb = fb.shells[b - 1];
      const std::int32_t oa = fb.shellPrimOffset[a - 1], ob = fb.shellPrimOffset[b - 1];
      const QuartetShell A{ra.nprim, fb.primExp + oa, fb.coefs + oa,
                           fb.coords + 3 * static_cast<std::int64_t>(ra.atom - 1), oa};
      const QuartetShell B{rb.nprim, fb.primExp + ob, fb.coefs + ob,
                           fb.coords + 3 * static_cast<std::int64_t>(rb.atom - 1), ob};
      if (cls == 1 || cls == 4 || cls == 6) {
        QuartetGeometry g;
        pairGeometry(A.cen, B.cen, A.cen, B.cen, g);
        auto kernel = cls == 1 ? pairSS : cls == 4 ? pairSL : pairLL;
        kernel(pos, {{A, B}, &g}, fb.primPairFactor, np);
      } else {
        // The D kernels take the D shell b first.
        const ShellPair ba{{B, A}, nullptr};
        if (cls == 15)
          pairSD(pos, ba, fb.primPairFactor, np);
        else if (cls == 18)
          pairLD(pos, ba, fb.primPairFactor, np);
        else
          pairDD(pos, ba, fb.primPairFactor, np, a == b ? -1 : 0);
        // Only the classes with a D shell are scaled here, after the kernel has filled the batch.
        // nr.first counts from 1, hence the minus one.
        const NormRange& nr = fb.normrange[cls - 1];
        vmult(classSize[cls], fb.normprod + (nr.first - 1), pos);
      }
      pos += classSize[cls];
    }
  }
}

void schwmax(const FockBuildBasis& fb, const FockBuildBuffers& buf, const std::int32_t* counts,
             double* schwarzQ) {
  const double* pos = buf.buffer;
  const std::int64_t N = fb.nshell;
  for (std::int32_t cls = 1; cls <= 21; ++cls) {
    const QuartetRecord* list = buf.lists + static_cast<std::int64_t>(cls - 1) * buf.maxq;
    for (std::int32_t k = 0; k < counts[cls - 1]; ++k) {
      // The largest magnitude in the batch stands for the whole shell pair. Its square root is the
      // factor in |(ab|cd)| <= Q(ab) Q(cd), so a batch peaking at 0.04 gives 0.2.
      double m = 0.0;
      for (std::int32_t e = 0; e < classSize[cls]; ++e) m = std::max(m, std::fabs(pos[e]));
      const std::int64_t a = list[k].a, b = list[k].b;
      schwarzQ[(a - 1) + (b - 1) * N] = schwarzQ[(b - 1) + (a - 1) * N] = std::sqrt(m);
      pos += classSize[cls];
    }
  }
}

}  // namespace

void pairlist(const FockBuildBasis& fb, FockBuildBuffers& buf, double* schwarzQ) {
  std::int32_t counts[21] = {};
  std::int64_t buffered = 0;
  // schwarzb has to run before schwmax, and counts may be cleared only after both have read it.
  auto flush = [&]() {
    schwarzb(fb, buf, counts);
    schwmax(fb, buf, counts, schwarzQ);
    std::fill(counts, counts + 21, 0);
    buffered = 0;
  };
  for (std::int32_t i = 1; i <= fb.nshell; ++i)
    for (std::int32_t k = i; k <= fb.nshell; ++k) {
      std::int32_t a = i, b = k;
      // The lower type goes first, so in a mixed pair with a D shell b is that shell, as schwarzb
      // assumes. Equal types keep i <= k.
      if (fb.shells[i - 1].type > fb.shells[k - 1].type) std::swap(a, b);
      const std::int32_t cls = pairClass(fb.shells[a - 1].type, fb.shells[b - 1].type);
      QuartetRecord& r = buf.lists[static_cast<std::int64_t>(cls - 1) * buf.maxq + counts[cls - 1]];
      r = {a, b, 0, 0, 0, 0};
      ++counts[cls - 1];
      buffered += classSize[cls];
      // Flushes while a batch of maxBatch values still fits, before the next pair's class is
      // known. With capacity 5000 and maxBatch 1296 that happens once buffered reaches 3704. A
      // full class list also forces a flush, as the next record would land beyond its maxq slots.
      if (buffered + fb.maxBatch >= buf.capacity || counts[cls - 1] == buf.maxq) flush();
    }
  if (buffered > 0) flush();
}

}  // namespace qv::scf
