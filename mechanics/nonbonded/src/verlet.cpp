/*
 * Builds neighbour lists as rows packed end to end: the partners of row a run from
 * partners[start[a]] up to, not including, partners[start[a + 1]]. The builders measure through
 * squaredImage, compare with a squared cut-off, and return 0, or 12 when memory runs out, leaving
 * the rows half built. The two atom builders file a pair once, under its lower atom, leave out
 * excluded pairs and finish through closeAtomRows.
 */
#include "qv/nonbonded/verlet.h"

#include "qv/common/messages.h"
#include "qv/mm/mm_molecule.h"
#include "qv/nonbonded/pair_list_ops.h"

#include <algorithm>
#include <new>
#include <vector>

using qv::common::jobPrintf;
using qv::mm::MOD_BOUNDARY_MASK;
using qv::mm::MmCalcData;
using qv::mm::MmMolecule;
using qv::mm::PairList;
using qv::mm::getField;

namespace qv::nonbonded {

namespace {

// One fold per periodic axis.
double squaredImage(const MmCalcData* cd, const double* a, const double* b) {
  const MmMolecule* mol = cd->mol;
  const bool periodic = mol && getField(cd->modelFlags, MOD_BOUNDARY_MASK) == 1;
  double s = 0;
  for (int c = 0; c < 3; ++c) {
    double d = a[c] - b[c];
    if (periodic && mol->periodicAxes[c] == 1) {
      const double L = mol->boxSize[c];
      // A single shift reaches the nearest image only while the raw difference is at most 1.5 box
      // lengths. With L = 10, 7 becomes -3, while exactly 5 stays 5, whose square equals that of
      // -5.
      if (d > 0.5 * L) d -= L;
      else if (d < -0.5 * L) d += L;
    }
    s += d * d;
  }
  return s;
}

// The per-atom rows end where the partners end (the last atom has none), and at print level 5
// and above every row is listed.
void closeAtomRows(const MmCalcData* cd, std::int32_t n, VerletRows* out) {
  const auto total = static_cast<std::int64_t>(out->partners.size());
  // The builders' loops stop before the last atom, so its row start is set here, equal to the end:
  // for n = 3, start[2] = start[3] = total.
  if (n >= 1) out->start[n - 1] = total;
  out->start[std::max(n, 1)] = total;
  if (cd->verbosity >= 5)
    for (std::int32_t a = 0; a + 1 < n; ++a)
      for (std::int64_t k = out->start[a]; k < out->start[a + 1]; ++k)
        jobPrintf("%d %d %lld\n", a, out->partners[k], static_cast<long long>(k));
}

}  // namespace

std::int32_t verletlist1(const MmCalcData* cd, const double* x, double skin, VerletRows* out) {
  const std::int32_t n = cd->nAtoms;
  const double c = cd->cutoffs.cutVdwOff + skin;
  if (cd->verbosity > 4) jobPrintf("Update the list: Cutoff %12.5f\n", c);
  const PairList& excl = cd->shortRangePairs;
  try {
    out->start.assign(static_cast<std::size_t>(std::max(n, 1)) + 1, 0);
    out->partners.clear();
    std::int64_t cursor = 0;
    for (std::int32_t a = 0; a + 1 < n; ++a) {
      out->start[a] = static_cast<std::int64_t>(out->partners.size());
      for (std::int32_t b = a + 1; b < n; ++b) {
        // Keys rise through the two loops, so one forward-moving cursor meets the exclusions
        // without a search. This needs excl.keys in ascending order, lower atom first, and a
        // stride of at least n. With stride 4 and exclusions 0-1 and 2-3 (keys 1 and 11), the
        // cursor leaves key 1 at pair 0-2 and waits at 11 until pair 2-3.
        const std::int64_t key = static_cast<std::int64_t>(a) * excl.stride + b;
        while (cursor < excl.count && excl.keys[cursor] < key) ++cursor;
        if (cursor < excl.count && excl.keys[cursor] == key) continue;
        if (squaredImage(cd, x + 3 * a, x + 3 * b) <= c * c) out->partners.push_back(b);
      }
    }
  } catch (const std::bad_alloc&) {
    return 12;
  }
  closeAtomRows(cd, n, out);
  return 0;
}

std::int32_t verletlist(const MmCalcData* cd, const double* centres, std::int32_t groups, double skin,
                        VerletRows* out) {
  const double c = cd->cutoffs.cutVdwOff + skin;
  if (cd->verbosity > 3) jobPrintf("Update the list: Cutoff %12.5f\n", c);
  try {
    out->start.assign(static_cast<std::size_t>(groups) + 1, 0);
    out->partners.clear();
    for (std::int32_t f = 0; f < groups; ++f) {
      out->start[f] = static_cast<std::int64_t>(out->partners.size());
      // Starting at f makes each group its own first partner, at distance 0. Two groups out of
      // range give start = 0, 1, 2; in range, 0, 2, 3.
      for (std::int32_t g = f; g < groups; ++g)
        if (squaredImage(cd, centres + 3 * f, centres + 3 * g) <= c * c) out->partners.push_back(g);
    }
  } catch (const std::bad_alloc&) {
    return 12;
  }
  out->start[groups] = static_cast<std::int64_t>(out->partners.size());
  if (cd->verbosity >= 2) {
    jobPrintf("***DEBUG*** Here is the list from verletlist() [group i j]\n");
    for (std::int32_t f = 0; f < groups; ++f)
      for (std::int64_t k = out->start[f]; k < out->start[f + 1]; ++k)
        jobPrintf("%d %d %lld\n", f, out->partners[k], static_cast<long long>(k));
  }
  return 0;
}

std::int32_t verletlist1_new(const MmCalcData* cd, const double* x, VerletRows* out) {
  const std::int32_t n = cd->nAtoms;
  const double c = cd->cutoffs.cutVdwOff;
  if (cd->verbosity > 4) jobPrintf("Update the list: Cutoff %12.5f\n", c);
  const PairList& excl = cd->shortRangePairs;
  const MmMolecule* mol = cd->mol;
  // The molecule's fragments (consecutive atoms), or every atom a fragment of its own.
  std::vector<std::int32_t> first, last;
  if (mol && mol->fragmentCount > 0 && static_cast<std::int32_t>(mol->fragmentLast.size()) >= mol->fragmentCount) {
    first.assign(mol->fragmentFirst.begin(), mol->fragmentFirst.begin() + mol->fragmentCount);
    last.assign(mol->fragmentLast.begin(), mol->fragmentLast.begin() + mol->fragmentCount);
  } else {
    for (std::int32_t a = 0; a < n; ++a) first.push_back(a), last.push_back(a);
  }
  // Fragments are walked twice below, so keys do not rise steadily as the cursor in verletlist1
  // needs; pairs are looked up instead.
  auto excluded = [&](std::int32_t a, std::int32_t b) { return excl.count > 0 && isPair(&excl, a, b) != 0; };
  try {
    out->start.assign(static_cast<std::size_t>(std::max(n, 1)) + 1, 0);
    out->partners.clear();
    for (std::int32_t a = 0; a + 1 < n; ++a) {
      out->start[a] = static_cast<std::int64_t>(out->partners.size());
      for (std::size_t f = 0; f < first.size(); ++f) {
        if (last[f] <= a) continue;
        // A fragment starting at or below a is scanned from a + 1: an atom is never its own partner.
        const std::int32_t e = first[f] > a ? first[f] : a + 1;
        bool inRange = false;
        // An excluded atom cannot bring its fragment in. With a = 0 and fragment 3 to 5, atom 4
        // alone within c lists 3, 4 and 5.
        for (std::int32_t b = e; b <= last[f] && !inRange; ++b)
          inRange = !excluded(a, b) && squaredImage(cd, x + 3 * a, x + 3 * b) <= c * c;
        if (!inRange) continue;
        // The whole range goes in, except pairs the nonbonded terms must never see.
        for (std::int32_t b = e; b <= last[f]; ++b)
          if (!excluded(a, b)) out->partners.push_back(b);
      }
    }
  } catch (const std::bad_alloc&) {
    return 12;
  }
  closeAtomRows(cd, n, out);
  return 0;
}

}  // namespace qv::nonbonded
