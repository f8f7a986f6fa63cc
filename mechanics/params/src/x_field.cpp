// The generic (X) force field: every atom reduced to its element and geometry code; stretches and
// van der Waals pairs from the element defaults, bends, out-of-plane terms and torsions from the
// geometry rules. Tables grow as rows are found, so no size estimate can run short.
#include "fill_stages.h"
#include "qv/common/messages.h"
#include "qv/mm/bond_table.h"
#include "qv/mm/mm_options.h"
#include "qv/mm/x_defaults.h"
#include "qv/nonbonded/pair_list_ops.h"
#include "qv/params/generic_terms.h"
#include "qv/typing/sybyl_typer.h"
#include "qv/typing/type_labels.h"
#include "qv/typing/type_rules.h"
#include "term_rows.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

using qv::common::jobPrintf;
using qv::mm::genericStretch;
using qv::mm::genericVdw;
using qv::mm::isConnc;
using qv::mm::MmCalcData;
using qv::mm::PairList;
using qv::mm::printLevel;
using qv::nonbonded::addPair;
using qv::typing::assignSybylTypes;
using qv::typing::atomLabel;
using qv::typing::labelX;
using qv::typing::sybylToXType;

namespace qv::params {

using namespace detail;  // the walks and rows every builder shares

namespace {

// Stretch constants are divided by this when stored and multiplied by it when printed, so the
// table shows what genericStretch returned. kBendUnit does the same for the bends.
constexpr double kStretchUnit = 143.9325;
constexpr double kBendUnit = 0.043844;
constexpr double kRadPerDeg = 0.01745329252;

// The parameter tables are printed from print level 3 upwards.
bool reports(const std::uint32_t* keyFlags) { return printLevel(*keyFlags) >= 3; }

// Geometry code of every atom from its SYBYL type.
std::vector<std::int32_t> geometryCodes(const MmCalcData* calc) {
  std::vector<std::int32_t> codes(static_cast<std::size_t>(calc->nAtoms), 0);
  // The second bound covers a type array shorter than the atom count; atoms beyond its end keep
  // code 0.
  for (std::int32_t i = 0; i < calc->nAtoms && i < static_cast<std::int32_t>(calc->atomTypes.size()); ++i)
    codes[static_cast<std::size_t>(i)] = sybylToXType(calc->atomTypes[static_cast<std::size_t>(i)]);
  return codes;
}

}  // namespace

// Makes one harmonic stretch row per bond, then the van der Waals table over the elements present.
// The rows have to exist before the angle and torsion builders run, because both walk them to find
// their centres. Returns 0, or 12 when memory runs out.
std::int32_t buildXStretches(const std::uint32_t* keyFlags, const double* xBondTable, const double* coords,
                             MmCalcData* calc) {
  const std::int32_t n = calc->nAtoms;
  const std::vector<std::int32_t> codes = geometryCodes(calc);
  std::vector<std::int32_t> elements;
  try {
    clearStretchRows(calc, n);
    calc->vdwIndex.assign(static_cast<std::size_t>(n), 0);
    for (std::int32_t i = 0; i < n; ++i) {
      for (std::int32_t j : neighbours(calc, i)) {
        // A bond is seen from both of its atoms, and keeping only the higher partner gives it a
        // single row.
        if (j <= i) continue;
        // genericStretch takes atom numbers counted from 1, while the geometry codes are passed as
        // pointers to the entries of the two atoms.
        const std::int32_t ai = i + 1, aj = j + 1, order = isConnc(calc->bondTable, i, j);
        double r0 = 0, k = 0;
        genericStretch(&ai, &aj, calc->elements, &codes[static_cast<std::size_t>(i)],
                       &codes[static_cast<std::size_t>(j)], &order, coords, &r0, &k, xBondTable);
        addStretchRow(calc, i, j, k / kStretchUnit, r0);
      }
    }
    for (std::int32_t i = 0; i < n; ++i) {
      const std::int32_t z = zOf(calc, i);
      const auto it = std::find(elements.begin(), elements.end(), z);
      // The index is taken before push_back, which may move the vector and invalidate the
      // iterator. For a new element the end position is exactly where it will be stored: elements
      // 6, 1, 1, 8 give 0, 1, 1, 2.
      calc->vdwIndex[static_cast<std::size_t>(i)] = static_cast<std::int32_t>(it - elements.begin());
      if (it == elements.end()) elements.push_back(z);
    }
  } catch (const std::bad_alloc&) {
    jobPrintf("Unable to allocate space to read in bond tables\n");
    return 12;
  }
  // All rows are counted in nStretch2 with nStretch at zero. The later builders loop from nStretch
  // to nStretch + nStretch2, so these two counts decide which rows they see.
  calc->nStretch = 0;
  calc->nStretch2 = static_cast<std::int32_t>(calc->stretchK.size());
  const std::size_t m = elements.size();
  try {
    sizeVdwTables(calc, m);
  } catch (const std::bad_alloc&) {
    jobPrintf("Unable to allocate space for VDW tables\n");
    return 12;
  }
  calc->vdwTypeCount = static_cast<std::int32_t>(m);
  const VdwTaper taper(calc);
  bool marked = false;
  for (std::size_t a = 0; a < m; ++a) {
    for (std::size_t b = a; b < m; ++b) {
      const std::int32_t za = elements[a], zb = elements[b];
      // A pair with a dummy element uses a different flag, and the switch fit gets the same one so
      // that it describes the same interaction as the constants.
      const std::int32_t flag = (za == 0 || zb == 0) ? 7 : 1, one = 1;
      double R = 0, eps = 0;
      genericVdw(&za, &zb, &flag, &one, &R, &eps);
      setVdwPair(calc, a, b, m, R, eps);
      if (!taper.on) continue;  // no switching region: the kernels never read the coefficients
      // The fit stands to the left of the || on purpose: once marked is true, the reverse order
      // would skip the call and leave the remaining pairs unfitted.
      marked = fitPairSwitch(calc, a, b, m, R, eps, taper.rOn, taper.rOff, flag, one, 1) || marked;
    }
  }
  noteSwitchRange(marked, calc->verbosity, 1);
  if (reports(keyFlags)) {
    jobPrintf("\nBond-Stretch Terms Used: (Hookian)\n");
    for (std::int32_t r = 0; r < calc->nStretch2; ++r) {
      jobPrintf("%5d : %3d -%3d -> %8.3f * (Rij - %8.4f)^2 ", r + 1, calc->stretchAtoms[2 * r] + 1,
                calc->stretchAtoms[2 * r + 1] + 1, calc->stretchK[r] * kStretchUnit, calc->stretchR0[r]);
      jobPrintf("\n");
    }
    jobPrintf("\nPossible Vdw-Type Pairs:  eps*       Rij* (6-12)\n");
    // Only the upper triangle is listed, but numbered by table position, so the numbers have gaps:
    // with two elements they run 1, 2, 4.
    for (std::size_t a = 0; a < m; ++a)
      for (std::size_t b = a; b < m; ++b)
        jobPrintf("%5d : %3d -%3d => %10.5f , %8.4f A\n", static_cast<int>(a * m + b + 1), elements[a], elements[b],
                  calc->vdwParamB[a * m + b], calc->vdwParamA[a * m + b]);
  }
  return 0;
}

// Walks every stretch row from both ends to collect the bends, and adds at most one out-of-plane
// term per centre on the way. Constants are stored in internal units and converted back for
// printing. Returns 0, or 12 when memory runs out.
std::int32_t buildXAngles(const std::uint32_t* keyFlags, const double* coords, MmCalcData* calc) {
  const std::vector<std::int32_t> codes = geometryCodes(calc);
  const std::int32_t n = calc->nAtoms;
  try {
    const std::vector<std::vector<std::int32_t>> nbr = neighbourLists(calc);
    // Counts only neighbours with a positive atomic number, so dummy atoms do not turn a planar
    // centre into a four-coordinate one.
    auto positiveCount = [&](std::int32_t c) {
      std::int32_t count = 0;
      for (std::int32_t x : nbr[static_cast<std::size_t>(c)]) count += zOf(calc, x) > 0;
      return count;
    };
    clearBendRows(calc);
    // A three-coordinate centre is reached through each of its three angles; this flag lets only
    // the first of them make the out-of-plane term.
    std::vector<char> hasOop(static_cast<std::size_t>(n), 0);
    for (std::int32_t r = calc->nStretch; r < calc->nStretch + calc->nStretch2; ++r) {
      const std::int32_t ends[2][2] = {{calc->stretchAtoms[2 * static_cast<std::size_t>(r)],
                                        calc->stretchAtoms[2 * static_cast<std::size_t>(r) + 1]},
                                       {calc->stretchAtoms[2 * static_cast<std::size_t>(r) + 1],
                                        calc->stretchAtoms[2 * static_cast<std::size_t>(r)]}};
      for (const auto& pair : ends) {
        const std::int32_t end = pair[0], centre = pair[1];
        for (std::int32_t k : nbr[static_cast<std::size_t>(centre)]) {
          // Every angle can be found from either of its two bonds, and requiring k above end keeps
          // one of them. For centre 0 with neighbours 1 and 2, the walk from 1 keeps k = 2 and the
          // walk from 2 rejects k = 1.
          if (k <= end) continue;
          const std::int32_t s = stretchRow(calc, centre, k);
          const double angle = angleDegrees(coords, end, centre, k);
          double theta0 = 0, kb = 0;
          genericBend(&end, &centre, &k, &codes[static_cast<std::size_t>(end)],
                      &codes[static_cast<std::size_t>(centre)], &codes[static_cast<std::size_t>(k)], &angle,
                      &theta0, &kb, keyFlags);
          // A zero constant is no term either (an unclassifiable end atom gives 180 and 0).
          if (theta0 != 0 && kb != 0) {
            // Row layout is the two stretch rows first and then the three atoms with the centre in
            // the middle, which is what the printing below relies on. The parameters go in
            // parallel as angle in radians, then constant.
            for (std::int32_t w : {r, s, end, centre, k}) calc->harmBendAtoms.push_back(w);
            calc->harmBendParams.push_back(theta0 * kRadPerDeg);
            calc->harmBendParams.push_back(kb / kBendUnit);
          }
          // Comes after the bend has been stored: an angle that involves a dummy atom may have a
          // bend but never leads to an out-of-plane term.
          if (zOf(calc, end) <= 0 || zOf(calc, centre) <= 0 || zOf(calc, k) <= 0) continue;
          if (positiveCount(centre) != 3 || hasOop[static_cast<std::size_t>(centre)]) continue;
          std::int32_t l = -1;
          // The centre has exactly three real neighbours and two of them are end and k, so this
          // finds the remaining one.
          for (std::int32_t x : nbr[static_cast<std::size_t>(centre)])
            if (x != end && x != k && zOf(calc, x) > 0) {
              l = x;
              break;
            }
          if (l < 0) continue;
          const std::int32_t t = stretchRow(calc, centre, l);
          if (t < 0) {
            jobPrintf("Unable to find bond connecting '%s' and '%s' in OOP\n", atomLabel(calc, centre),
                      atomLabel(calc, l));
            continue;
          }
          // Sorting the outer atoms makes the stored row independent of which angle reached the
          // centre first. The elements are then read in that order, as the constant is asked for
          // with the same arrangement.
          std::int32_t outer[3] = {end, k, l};
          std::sort(outer, outer + 3);
          const std::int32_t z0 = zOf(calc, outer[0]), zc = zOf(calc, centre), z1 = zOf(calc, outer[1]),
                             z2 = zOf(calc, outer[2]);
          double koop = 0;
          genericOutOfPlane(&z0, &zc, &z1, &z2, &codes[static_cast<std::size_t>(centre)], &koop);
          // Set before the constant is tested, so a centre whose constant is zero is not evaluated
          // again from its other angles.
          hasOop[static_cast<std::size_t>(centre)] = 1;
          if (koop == 0) continue;
          for (std::int32_t w : {outer[0], centre, outer[1], outer[2], r, s, t, 0}) calc->oopAtoms.push_back(w);
          // Half the constant is stored, and the table doubles it again when printing.
          calc->oopK.push_back(0.5 * koop);
          // Each term keeps four parameter slots, which this field leaves at zero but which must
          // stay in step with the rows of oopK.
          for (int q = 0; q < 4; ++q) calc->oopParams.push_back(0.0);
        }
      }
    }
  } catch (const std::bad_alloc&) {
    jobPrintf("Unable to allocate space to read in Angle/Oop tables\n");
    return 12;
  }
  // Two parameters per bend and one constant per out-of-plane term give the row counts, so they
  // cannot drift from the data pushed above.
  calc->nHarmBend = static_cast<std::int32_t>(calc->harmBendParams.size() / 2);
  calc->nOop = static_cast<std::int32_t>(calc->oopK.size());
  calc->oopCap = calc->nOop;
  if (reports(keyFlags)) {
    jobPrintf("\nAngle Terms Used: ");
    jobPrintf("%21s  F2      Angle\n", "k*(theta - theta0)^2");
    for (std::int32_t r = 0; r < calc->nHarmBend; ++r) {
      const std::int32_t* w = &calc->harmBendAtoms[5 * static_cast<std::size_t>(r)];
      jobPrintf("%5d : %3d -%3d -%3d (%3d -%3d ) =>", r + 1, w[2] + 1, w[3] + 1, w[4] + 1, w[0] + 1, w[1] + 1);
      jobPrintf(" %8.4f , %7.3f\n", calc->harmBendParams[2 * r + 1] * kBendUnit, calc->harmBendParams[2 * r] * kDegPerRad);
    }
    jobPrintf("\nOOP Terms Used:  k*dist(j, plane(i,k,l))^2\n");
    for (std::int32_t r = 0; r < calc->nOop; ++r) {
      const std::int32_t* w = &calc->oopAtoms[8 * static_cast<std::size_t>(r)];
      jobPrintf("%5d : %3d -%3d -%3d;%3d => %8.4f *dist(j-plane(i,k,l))^2\n", r + 1, w[0] + 1, w[1] + 1, w[2] + 1,
                w[3] + 1, 2 * calc->oopK[r]);
    }
  }
  return 0;
}

// Takes every stretch row as a central bond, lists the 1-4 pairs and stores the torsions with a
// nonzero barrier. Returns 0, or 12 when the pair list or the tables cannot be allocated.
std::int32_t buildXTorsions(const std::uint32_t* keyFlags, MmCalcData* calc) {
  const std::vector<std::int32_t> codes = geometryCodes(calc);
  PairList* const oneFour = openOneFourPairs(calc);
  if (!oneFour) return 12;
  PairList& pairs = *oneFour;
  try {
    calc->torsionAtoms.clear();
    calc->torsionParams.clear();
    for (std::int32_t r = calc->nStretch; r < calc->nStretch + calc->nStretch2; ++r) {
      const std::int32_t j = calc->stretchAtoms[2 * static_cast<std::size_t>(r)],
                         k = calc->stretchAtoms[2 * static_cast<std::size_t>(r) + 1];
      const std::int32_t order = isConnc(calc->bondTable, j, k);
      for (std::int32_t i : neighbours(calc, j)) {
        if (i == k) continue;
        for (std::int32_t l : neighbours(calc, k)) {
          // Excluding i drops the path around a three-membered ring, where both ends are the same
          // atom.
          if (l == i || l == j) continue;
          // The pair is recorded before the barrier is known, so torsions without a term still
          // contribute one. There is no ring test at this point; the complete list goes through
          // dropJoinedPairs after the last bond.
          if (addPair(&pairs, i, l) != 0) {
            jobPrintf("Could not allocate memory for list of 14 interactions\n");
            return 12;
          }
          // The two bond angles are looked up through calc, since this builder is given no
          // coordinates to measure them from.
          const double angleJ = detail::bendReference(calc, i, j, k, 0),
                       angleK = detail::bendReference(calc, j, k, l, 0);
          std::int32_t period = 0;
          double barrier = 0;
          genericTorsion(&codes[static_cast<std::size_t>(i)], &codes[static_cast<std::size_t>(j)],
                         &codes[static_cast<std::size_t>(k)], &codes[static_cast<std::size_t>(l)], &angleJ,
                         &angleK, &order, &period, &barrier);
          if (barrier == 0) continue;
          // Row 0 is a real stretch row: a missing one is marked -1.
          for (std::int32_t w : {i, j, k, l, stretchRow(calc, i, j), r, stretchRow(calc, k, l), 0})
            calc->torsionAtoms.push_back(w);
          double v[4] = {0, 0, 0, 0};
          // The period chooses the slot: 2 puts the barrier in v[1], and 6, which has no slot,
          // goes to v[2] like any other value outside 1 to 4.
          v[(period >= 1 && period <= 4 ? period : 3) - 1] = barrier;
          calc->torsionParams.insert(calc->torsionParams.end(), v, v + 4);
        }
      }
    }
  } catch (const std::bad_alloc&) {
    jobPrintf("Unable to allocate space to read in Torsion tables\n");
    return 12;
  }
  calc->nTorsion = static_cast<std::int32_t>(calc->torsionParams.size() / 4);
  dropJoinedPairs(calc, &pairs);
  if (reports(keyFlags)) {
    jobPrintf("\nTorsion Terms Used:\n");
    for (std::int32_t r = 0; r < calc->nTorsion; ++r) {
      const std::int32_t* w = &calc->torsionAtoms[8 * static_cast<std::size_t>(r)];
      const double* v = &calc->torsionParams[4 * static_cast<std::size_t>(r)];
      // A row of this field has a single nonzero constant, so the first one found gives both the
      // barrier and the period to print.
      int which = 0;
      for (int q = 0; q < 4 && which == 0; ++q)
        if (v[q] != 0) which = q + 1;
      jobPrintf("%5d: %3d - %3d - %3d - %3d (%3d- %3d- %3d) ==> %8.3f (%d)\n", r + 1, w[0] + 1, w[1] + 1, w[2] + 1,
                w[3] + 1, w[4] + 1, w[5] + 1, w[6] + 1, which ? v[which - 1] : 0.0, which);
    }
    jobPrintf("\n1-4 Charge Interactions:\n");
    // A key packs both atoms as first * stride + second. With a stride of 10, key 37 stands for
    // atoms 3 and 7, printed as 4 and 8.
    for (std::int64_t p = 0; p < pairs.count; ++p)
      jobPrintf("%5d: %3d - %3d \n", static_cast<int>(p + 1), static_cast<int>(pairs.keys[p] / pairs.stride) + 1,
                static_cast<int>(pairs.keys[p] % pairs.stride) + 1);
  }
  return 0;
}

namespace {

// The generic field's stages: XONLY types with the SYBYL typer first (a fallback keeps SYBYL's
// types), the geometry codes label the atoms, then the stretch, bend and torsion builders. The
// field has no charges and leaves the 1-4 factors as they are.
class XFill final : public detail::FieldFill {
 public:
  // The pointers are kept as given and not owned, so the tables, flags and coordinates must
  // outlive the fill object.
  XFill(typing::MmffTypeTable* sybylTyper, const double* xBondTable, const std::uint32_t* keyFlags,
        const double* coords, std::int32_t* notice, MmCalcData* calc)
      : FieldFill(calc, calc->nAtoms, notice, {false, 1.0, 1.0, true, "Error in X", 6}),
        sybylTyper_(sybylTyper),
        xBondTable_(xBondTable),
        keyFlags_(keyFlags),
        coords_(coords) {}

  std::int32_t typeAtoms() override {
    // Without a typer the atom types already in calc are used. Only code 12 stops the fill; any
    // other result counts as a fallback and goes on.
    if (sybylTyper_ && assignSybylTypes(*sybylTyper_, &nAtoms_, calc_->elements, calc_->bondTable, keyFlags_,
                                        calc_->atomTypes.data(), calc_->typeNames.data(), calc_) == 12)
      return 12;
    // Must follow the typing, since the codes are derived from the atom types it writes.
    const std::vector<std::int32_t> codes = geometryCodes(calc_);
    // The labels are the generic field's own, whatever the typer named.
    std::fill(calc_->typeNames.begin(), calc_->typeNames.end(), 0);
    // Without an element array no labels can be made, and the names stay blank.
    if (calc_->elements) labelX(nAtoms_, codes.data(), calc_->elements, calc_->typeNames.data());
    return 0;
  }

  // Every failure of the builder, memory included, leaves here as code 6.
  std::int32_t buildStretches() override {
    if (buildXStretches(keyFlags_, xBondTable_, coords_, calc_) != 0) {
      jobPrintf("Error in X\n");
      return 6;
    }
    // These counts belong to bend kinds that this field does not build, and clearing them keeps
    // rows of an earlier setup from being used. Its own bends are counted in nHarmBend.
    calc_->nStretch = 0;
    calc_->nBend = calc_->nLinear = calc_->bendSlots = 0;
    calc_->nCosAngle = 0;
    return 0;
  }
  std::int32_t buildBends() override { return failed(buildXAngles(keyFlags_, coords_, calc_)); }
  std::int32_t buildTorsions() override { return failed(buildXTorsions(keyFlags_, calc_)); }

 private:
  // Folds any builder failure into code 6 with a general message; the builder has already printed
  // the specific one.
  static std::int32_t failed(std::int32_t rc) {
    if (rc == 0) return 0;
    jobPrintf("Error finding parameters\n");
    return 6;
  }

  typing::MmffTypeTable* sybylTyper_;
  const double* xBondTable_;
  const std::uint32_t* keyFlags_;
  const double* coords_;
};

}  // namespace

std::int32_t fillX(const double* xBondTable, const std::uint32_t* keyFlags, const double* coords,
                   MmCalcData* calc, typing::MmffTypeTable* sybylTyper) {
  // Declared before the fill object, which holds its address, so it remains valid for as long as
  // the object does.
  std::int32_t notice = 0;  // the generic field has no notices of its own
  XFill fill(sybylTyper, xBondTable, keyFlags, coords, &notice, calc);
  return detail::runFill(fill);
}

}  // namespace qv::params
