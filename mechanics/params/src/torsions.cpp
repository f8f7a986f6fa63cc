// MMFF94 torsion rows, the 1-4 pair list and the representative torsions of one molecule.
#include "fill_stages.h"
#include "pair_codes.h"
#include "qv/common/messages.h"
#include "qv/mm/bond_table.h"
#include "qv/params/mmff_params.h"
#include "qv/typing/type_rules.h"

#include <cmath>
#include <new>

using qv::common::jobPrintf;
using qv::mm::BondEntry;
using qv::mm::BondTable;
using qv::mm::MmCalcData;
using qv::mm::PairList;
using qv::mm::isConnc;
using qv::typing::ParamFile;
using qv::typing::TypeProps;
using qv::typing::atomLabel;

namespace qv::params {

namespace {

// A type outside the table, such as the negative code of an unassigned atom, gets one shared empty
// record instead of an out-of-range read. Callers can then test its fields without checking the
// type first.
const TypeProps& P(const std::vector<TypeProps>& props, std::int32_t t) {
  static const TypeProps none{};
  return t >= 0 && t < static_cast<std::int32_t>(props.size()) ? props[static_cast<std::size_t>(t)] : none;
}

// Level 1 is the type itself, and higher levels step through its equivalence columns: level 2
// reads eq[0], level 3 eq[1] and level 5 eq[3]. A level above 1 for an out-of-range type reads the
// empty record.
std::int32_t eqv(const std::vector<TypeProps>& props, std::int32_t t, int level) {
  return level <= 1 ? t : P(props, t).eq[level - 2];
}

// Twofold factor of one central atom for the empirical rules, which take the geometric mean of the
// two: two carbons give sqrt(2 * 2) = 2, and carbon with sulfur gives sqrt(2 * 1.25) = 1.58.
double U(std::int32_t z) { return z <= 10 ? 2.0 : 1.25; }

// Threefold counterpart of U. Atomic number 0 gives 0, so a central dummy atom makes the whole
// square-root product vanish; an element not listed falls back to 1.2.
double W(std::int32_t z) {
  switch (z) {
    case 0: return 0;
    case 6: return 2.12;
    case 7: return 1.50;
    case 8: return 0.20;
    case 14: return 1.22;
    case 15: return 2.40;
    case 16: return 0.48;
    case 34: case 52: case 84: return 0.6;
    default: return 1.2;
  }
}

// Linear bends are stored from the top of bendAtoms downwards, so with 10 slots and 2 linear bends
// the loop reads rows 9 and 8. Entries 2 to 4 of a row are the atoms with the vertex in the
// middle, and the outer two match in either order.
bool linearAt(const MmCalcData* c, std::int32_t a, std::int32_t v, std::int32_t b) {
  for (std::int32_t s = 0; s < c->nLinear; ++s) {
    const std::int32_t* w = &c->bendAtoms[5 * static_cast<std::size_t>(c->bendSlots - 1 - s)];
    if (w[3] == v && ((w[2] == a && w[4] == b) || (w[2] == b && w[4] == a))) return true;
  }
  return false;
}

// Result of the empirical estimate. A false term means that no torsion row may be made, which
// differs from a true term with zero constants; mark is the letter of the rule that applied, shown
// in the printed table.
struct Rule {
  bool term;
  double v[4];
  char mark;
};

// Estimates the constants when no table row matches. The tests run from the most specific case to
// the general one and the first that fits returns, so their order is part of the result: moving a
// later rule up would capture bonds that belong to an earlier one.
Rule empirical(const MmCalcData* c, const std::vector<TypeProps>& props, std::int32_t i, std::int32_t j, std::int32_t k,
               std::int32_t l, std::int32_t bt) {
  const std::int32_t* t = c->atomTypes.data();
  const TypeProps &pj = P(props, t[j]), &pk = P(props, t[k]);
  const BondTable* table = c->bondTable;
  Rule none{false, {0, 0, 0, 0}, 0};
  // A torsion angle is undefined when three consecutive atoms lie on a line, so both a linear bend
  // on either side and a central type flagged linear end the search.
  if (linearAt(c, i, j, k) || linearAt(c, j, k, l) || pj.linear || pk.linear) return none;
  if (isConnc(table, i, j) <= 0 || isConnc(table, j, k) <= 0 || isConnc(table, k, l) <= 0) return none;
  // Atoms without a positive type, or a central type with xValue 50, get no estimate unless at
  // least one of the two central types is aromatic.
  if (t[i] <= 0 || t[j] <= 0 || t[k] <= 0 || t[l] <= 0 || pj.xValue == 50 || pk.xValue == 50) {
    if (!pj.arom && !pk.arom) return none;
  }
  const std::int32_t zj = pj.atomicNumber, zk = pk.atomicNumber;
  Rule r{true, {0, 0, 0, 0}, 0};
  // Aromatic central bond. Two four-valent carbons without pilp give 0.5 * 6 * 2 = 6 for the
  // twofold constant, while a three-valent atom with pilp next to a four-valent one, both in the
  // first row, gives 0.3 * 3 * 2 = 1.8.
  if (pj.arom && pk.arom && bt == 0) {
    const double beta = (pj.pilp || pk.pilp) ? 0.3 : 0.5;
    const double pi = ((pj.val == 3 && pk.val == 4) || (pj.val == 4 && pk.val == 3)) ? 3 : 6;
    r.v[1] = beta * pi * std::sqrt(U(zj) * U(zk));
    r.mark = 'b';
    return r;
  }
  // The multiple-bond rule is for a double (or aromatic) central bond: two mltb codes alone do
  // not make a single bond such as C(aromatic)-S(=O) one.
  const std::int32_t centralOrder = isConnc(table, j, k);
  const bool multiple = centralOrder == 2 || centralOrder == 4 || centralOrder == 5;
  // With mltb 2 on both sides, two carbons get 6 * 1.0 * 2 = 12; if only one side has 2 and the
  // other some other nonzero code, beta falls to 0.4 and the constant to 4.8.
  if (bt == 0 && multiple && ((pj.mltb == 2 && pk.mltb != 0) || (pk.mltb == 2 && pj.mltb != 0))) {
    const double beta = (pj.mltb == 2 && pk.mltb == 2) ? 1.0 : 0.4;
    r.v[1] = 6 * beta * std::sqrt(U(zj) * U(zk));
    r.mark = 'c';
    return r;
  }
  // Two four-coordinate atoms have 3 * 3 = 9 torsions about their bond, hence the divisor: two
  // carbons give 2.12 / 9 = 0.236 for each.
  if (pj.crd == 4 && pk.crd == 4) {
    r.v[2] = std::sqrt(W(zj) * W(zk)) / 9;
    r.mark = 'd';
    return r;
  }
  // Shared by the two orders of a four-coordinate atom bonded to one with at most three
  // neighbours. Only the second atom decides whether a term exists, since an unsaturated or
  // conjugating partner gives none. A coordination of 1 counts as 2 to keep the divisor off zero.
  // Carbon with a two-coordinate oxygen that passes these tests gives sqrt(2.12 * 0.20) / (3 * 1)
  // = 0.217.
  auto mixed = [&](const TypeProps& other, char mark) -> Rule {
    if (other.crd == 3 && (other.val == 4 || other.val == 34 || other.mltb != 0)) return none;
    if (other.crd == 2 && (other.val == 3 || other.mltb != 0)) return none;
    const std::int32_t cc = other.crd == 1 ? 2 : other.crd;
    Rule q{true, {0, 0, 0, 0}, mark};
    q.v[2] = std::sqrt(W(zj) * W(zk)) / (3 * (cc - 1));
    return q;
  };
  if (pj.crd == 4 && pk.crd <= 3) return mixed(pk, 'e');
  if (pk.crd == 4 && pj.crd <= 3) return mixed(pj, 'f');
  // Pairs of four-coordinate atoms, and four with at most three, have already returned, so a
  // coordination above 3 here involves at least one atom with five or more neighbours. This is the
  // one rule that fills the fourth constant.
  if (pj.xValue == 5 || pj.xValue == 6 || pk.xValue == 5 || pk.xValue == 6 || pj.crd > 3 || pk.crd > 3) {
    const double d = static_cast<double>(pj.crd - 1) * (pk.crd - 1);
    if (d == 0) return none;  // a one-coordinate central atom: no torsion to weigh
    r.v[3] = std::sqrt(W(zj) * W(zk)) / d;
    r.mark = 'x';
    return r;
  }
  const std::int32_t order = isConnc(table, j, k);
  if ((bt == 1 || order == 1) && ((pj.mltb != 0 && (pk.mltb != 0 || pk.pilp != 0)) || (pj.pilp != 0 && pk.mltb != 0))) {
    // Two central atoms that both carry pilp get no term, even though the outer test let them in
    // through their mltb codes.
    if (pj.pilp == 1 && pk.pilp == 1) return none;
    double beta = 0.15;
    if (pj.pilp && pk.mltb) {
      beta = pj.mltb == 1 ? 0.5 : (zj >= 3 && zj <= 9 && zk >= 3 && zk <= 9) ? 0.3 : 0.15;
    } else if (pj.mltb == 1 || pk.mltb == 1) {
      beta = (zj == 6 && zk == 6) ? 0.15 : 0.4;
    }
    r.v[1] = 6 * beta * std::sqrt(U(zj) * U(zk));
    r.mark = 'g';
    return r;
  }
  // Two chalcogens take a negative threefold constant built from 2 for oxygen and 8 for sulfur:
  // O-O gives -2, O-S gives -4 and S-S gives -8.
  if ((zj == 8 || zj == 16) && (zk == 8 || zk == 16)) {
    const double wj = zj == 8 ? 2.0 : 8.0, wk = zk == 8 ? 2.0 : 8.0;
    r.v[2] = -std::sqrt(wj * wk);
  } else {
    // General case, spread over the (cj - 1) * (ck - 1) torsions of the bond. Two three-coordinate
    // nitrogens that get this far have 1.50 / (2 * 2) = 0.375 each. A coordination of 1 is raised
    // to 2 so that neither factor becomes zero.
    const std::int32_t cj = pj.crd == 1 ? 2 : pj.crd, ck = pk.crd == 1 ? 2 : pk.crd;
    r.v[2] = std::sqrt(W(zj) * W(zk)) / ((cj - 1) * (ck - 1));
  }
  r.mark = 'h';
  return r;
}

// The representative torsions of one central bond (rows start..count-1): those between atoms not
// yet covered, away from hydrogen types, and at least the last.
void keepRepresentatives(MmCalcData* calc, const std::int32_t* t, std::vector<char>& covered,
                         std::int32_t start, std::int32_t count) {
  bool copied = false;
  for (std::int32_t s = start; s < count; ++s) {
    const std::int32_t* row = &calc->torsionAtoms[8 * static_cast<std::size_t>(s)];
    // The last clause takes the final row of the bond when nothing before it qualified, so a bond
    // with at least one torsion is always represented. With start equal to count the loop does not
    // run and the bond adds nothing.
    const bool take =
        (t[row[0]] != 5 && t[row[1]] != 5 &&
         (!covered[static_cast<std::size_t>(row[0])] || !covered[static_cast<std::size_t>(row[3])])) ||
        (s == count - 1 && !copied);
    if (!take) continue;
    // nRepTorsion is not reset here, so rows are appended after those already stored, and the
    // array grows when the room set aside is used up.
    const std::size_t at = 8 * static_cast<std::size_t>(calc->nRepTorsion++);
    if (at + 8 > calc->repTorsionRows.size()) calc->repTorsionRows.resize(at + 8, 0);
    for (int w = 0; w < 8; ++w) calc->repTorsionRows[at + static_cast<std::size_t>(w)] = row[w];
    // Covered marks outlive the central bond: a later torsion whose two end atoms have both
    // appeared as ends of kept rows is passed over unless it is needed as its bond's last resort.
    covered[static_cast<std::size_t>(row[0])] = covered[static_cast<std::size_t>(row[3])] = 1;
    copied = true;
  }
}

// The torsion rows built with their marks and sources, the 1-4 pairs (verbosity 4 and up) and the
// ligand points.
void printTorsionTerms(const MmCalcData* calc, std::uint32_t level, const std::vector<char>& marks,
                       const std::vector<std::int32_t>& torType, const PairList& pairs14) {
  if (level >= 3) {
    jobPrintf("\nTorsion Terms Used:\n");
    for (std::int32_t s = 0; s < calc->nTorsion; ++s) {
      const std::int32_t* w = &calc->torsionAtoms[8 * static_cast<std::size_t>(s)];
      const double* v = &calc->torsionParams[4 * static_cast<std::size_t>(s)];
      jobPrintf("%5d: %4s - %4s - %4s - %4s ", s + 1, atomLabel(calc, w[0]), atomLabel(calc, w[1]),
                atomLabel(calc, w[2]), atomLabel(calc, w[3]));
      // Stretch rows are stored from 0 and printed from 1, so an outer bond without a row, stored
      // as -1, shows as 0.
      if (level >= 6) jobPrintf("(%3d- %3d- %3d) ", w[4] + 1, w[5] + 1, w[6] + 1);
      jobPrintf("==> [ %8.3f %8.3f %8.3f %8.3f ]", v[0], v[1], v[2], v[3]);
      if (torType[static_cast<std::size_t>(s)])
        jobPrintf(" [%d] ", torType[static_cast<std::size_t>(s)]);
      else
        jobPrintf("%5s", " ");
      const char m = marks[static_cast<std::size_t>(s)];
      // One char holds two kinds of source: letters are empirical rules, 1 to 4 are the looser
      // table matches, and 0, a match on the full types, prints nothing.
      if (m >= 'a')
        jobPrintf(" %c\n", m);
      else if (m > 0)
        jobPrintf(" %d\n", m);
      else
        jobPrintf("\n");
    }
  }
  if (calc->verbosity > 3) detail::printOneFourPairs(calc, pairs14);
  if (level >= 3 && !calc->ligandK.empty()) {
    jobPrintf("\nLigand Points:\n");
    for (std::size_t g = 0; g < calc->ligandK.size(); ++g) {
      // Each ligand point owns a block of 32 integers: the atom itself, the number of members,
      // then the members, which leaves room for 30.
      const std::int32_t* w = &calc->ligandMembers[32 * g];
      jobPrintf(" %5s : ", atomLabel(calc, w[0]));
      if (calc->ligandK[g] > 0)
        jobPrintf("[%8.3f ] ", calc->ligandK[g]);
      else
        jobPrintf(" %8s   ", "Centered");
      for (std::int32_t m = 0; m < w[1]; ++m) jobPrintf("%5s ", atomLabel(calc, w[2 + m]));
      jobPrintf("\n");
    }
  }
}

}  // namespace

// On entry nTorsion is the row capacity and on success it becomes the number of rows kept. The
// stretch rows, MMFF bond types, ring data and linear bends must be filled beforehand, as they are
// all read here. Returns 0, 12 for a failed allocation or a full table, or the code of the table
// loader.
std::int32_t readMmffTorsionSections(ParamFile* file, std::vector<TypeProps>& props, AngleTorsionTables& rows,
                                     std::uint32_t* keyFlags, std::uint32_t* optFlags, MmCalcData* calc) {
  const std::int32_t n = calc->nAtoms;
  const std::int32_t cap = calc->nTorsion > 0 ? calc->nTorsion : 1;
  std::vector<char> marks;
  std::vector<std::int32_t> torType;
  std::vector<char> covered;
  try {
    calc->torsionAtoms.assign(8 * static_cast<std::size_t>(cap), 0);
    calc->torsionParams.assign(4 * static_cast<std::size_t>(cap), 0.0);
    // Resized rather than assigned, so representative rows that are already there keep their
    // contents; the other arrays start from zero.
    calc->repTorsionRows.resize(8 * (static_cast<std::size_t>(cap) + static_cast<std::size_t>(calc->nRepTorsion)), 0);
    marks.assign(static_cast<std::size_t>(cap), 0);
    torType.assign(static_cast<std::size_t>(cap), 0);
    covered.assign(static_cast<std::size_t>(n), 0);
  } catch (const std::bad_alloc&) {
    jobPrintf("Unable to allocate space to read in Torsion tables\n");
    return 12;
  }
  PairList& pairs14 = calc->nbLists[0];
  initPairCodes(pairs14, n);
  // Rows already loaded are reused only when loadState is 2 or more. At lower states they are read
  // again for each call, and at 0 they are also released at the end.
  if (file->loadState < 2 || !rows.torsionLoaded) {
    if (std::int32_t rc = loadTorsionTables(rows, file, *keyFlags, *optFlags)) return rc;
  }
  const std::int32_t* t = calc->atomTypes.data();
  const BondTable* table = calc->bondTable;
  const std::int32_t* sa = calc->stretchAtoms.data();
  const std::int32_t* first = calc->firstStretchRow.data();
  std::int32_t count = 0;
  // Each stretch row serves once as the central bond j-k, so a torsion is not met again in reverse
  // as l-k-j-i.
  for (std::int32_t r = 0; r < calc->nStretch; ++r) {
    const std::int32_t j = sa[2 * r], k = sa[2 * r + 1];
    const std::int32_t start = count;
    for (const BondEntry& ei : bondEntries(table, j + 1)) {
      const std::int32_t i = ei.neighbour - 1;
      if (i == k) continue;
      const std::int32_t oij = isConnc(table, i, j);
      // A bond code of -1 is let through here, but the empirical estimate demands positive codes,
      // so such a torsion can get its constants only from a table row.
      if (oij == 0 || oij < -1) continue;
      const std::int32_t rij = bondRow(i, j, sa, calc->nStretch, first);
      for (const BondEntry& el : bondEntries(table, k + 1)) {
        const std::int32_t l = el.neighbour - 1;
        // Leaving out l equal to i drops the closed path of a three-membered ring.
        if (l == j || l == i) continue;
        const std::int32_t okl = isConnc(table, k, l);
        if (okl == 0 || okl < -1) continue;
        std::int32_t r3, r4, r5, r6;
        isring456(calc->atomRings.data(), calc->rings, i, j, k, l, &r3, &r4, &r5, &r6);
        // In a four-ring the end atoms are bonded and in a five-ring they share a neighbour, so
        // neither is a 1-4 pair. This comes before every parameter test because the pair must be
        // listed even if the torsion gets no row. A six-ring reaches the same pair along both
        // sides, so addPairCode can be given it twice.
        if (t[j] != -1 && t[k] != -1 && r3 < 0 && r4 < 0 && r5 < 0) addPairCode(pairs14, i, l);
        if (count >= cap) {
          jobPrintf("Too many torsions for the table (%d rows)\n", cap);
          return 12;
        }
        // The row is filled in place but claimed only by the increment of count at the end. A
        // candidate that drops out before that is overwritten by the next one.
        std::int32_t* row = &calc->torsionAtoms[8 * static_cast<std::size_t>(count)];
        row[0] = i, row[1] = j, row[2] = k, row[3] = l;
        row[4] = rij, row[5] = r, row[6] = bondRow(k, l, sa, calc->nStretch, first);
        const std::int32_t bt = calc->bondTypeMmff[static_cast<std::size_t>(r)];
        if (bt < 0) continue;
        // Torsion type: 1 when the central bond has MMFF bond type 1, 2 when only an outer bond
        // has it, otherwise 0. Rings then override this: a four-ring always gives 4, while a
        // five-ring gives 5 only if an atom has type 1 and the type so far is 0, or is 2 with both
        // central mltb codes at least 2.
        std::int32_t TT = 0;
        if (bt == 1) {
          TT = 1;
        } else {
          const bool arm = (rij >= 0 && calc->bondTypeMmff[static_cast<std::size_t>(rij)] == 1) ||
                           (row[6] >= 0 && calc->bondTypeMmff[static_cast<std::size_t>(row[6])] == 1);
          TT = arm ? 2 : 0;
        }
        if (r4 >= 0) {
          TT = 4;
        } else if (r5 >= 0 && TT != 1) {
          const bool anyOne = t[i] == 1 || t[j] == 1 || t[k] == 1 || t[l] == 1;
          const bool bothMltb = P(props, t[j]).mltb >= 2 && P(props, t[k]).mltb >= 2;
          if (anyOne && (TT == 0 || (TT == 2 && bothMltb))) TT = 5;
        }
        // Published MMFF94 treats the C=N+ bond of an amidinium group as torsion type 0 whatever its
        // arms; MMFF_CN_TORSION_FIX is still accepted and changes nothing.
        if (TT == 2 && ((t[j] == 55 && t[k] == 57) || (t[j] == 57 && t[k] == 55)) && isConnc(table, j, k) == 2)
          TT = 0;
        double v[4] = {0, 0, 0, 0};
        std::int32_t found = -1;
        char mark = 0;
        // Search order, one column per attempt: full types, level 2 throughout, one end at level 3
        // with the other at 5, the mirror of that, and both ends at 5. The central atoms never go
        // beyond level 2. The two half-loose attempts share mark 2.
        const int qi[] = {1, 2, 3, 5, 5};
        const int ql[] = {1, 2, 5, 3, 5};
        const int qc[] = {1, 2, 2, 2, 2};
        const char qm[] = {0, 1, 2, 2, 3};
        for (int L = 0; L < 5 && found < 0; ++L) {
          found = torMatch(rows, TT, eqv(props, t[i], qi[L]), eqv(props, t[j], qc[L]),
                           eqv(props, t[k], qc[L]), eqv(props, t[l], ql[L]));
          mark = qm[L];
        }
        // A type 2 torsion has one more chance, the loosest row of type 0, before the empirical
        // rules are tried.
        if (found < 0 && TT == 2) {
          found = torMatch(rows, 0, eqv(props, t[i], 5), eqv(props, t[j], 2), eqv(props, t[k], 2),
                           eqv(props, t[l], 5));
          mark = 4;
        }
        // A four- or five-ring torsion with no ring row goes to the empirical rule, not to the rows
        // of its bond's own type: the suite's ERULE_01/02/04/07 say so (a 0:*-j-k-* default row
        // taken there, as one peer does, is 2-6e-4 kcal/mol off their torsion energies).
        bool term = false;
        if (found >= 0) {
          torsionRowValues(rows, found, v);
          // A matching row whose first three constants are zero still ends the search: the torsion
          // is dropped and the empirical rule is not asked.
          term = v[0] != 0 || v[1] != 0 || v[2] != 0;
        } else {
          const Rule e = empirical(calc, props, i, j, k, l, bt);
          term = e.term;
          for (int q = 0; q < 4; ++q) v[q] = e.v[q];
          mark = e.mark;
        }
        if (!term) continue;
        for (int q = 0; q < 4; ++q) calc->torsionParams[4 * static_cast<std::size_t>(count) + static_cast<std::size_t>(q)] = v[q];
        marks[static_cast<std::size_t>(count)] = mark;
        torType[static_cast<std::size_t>(count)] = TT;
        ++count;
      }
    }
    // Runs only after all torsions of this bond are stored, since the choice has to know which row
    // is the last.
    keepRepresentatives(calc, t, covered, start, count);
  }
  calc->nTorsion = count;
  printTorsionTerms(calc, *keyFlags & 7u, marks, torType, pairs14);
  if (file->loadState == 0) freeMmffTorsionSections(rows);
  return 0;
}

}  // namespace qv::params
