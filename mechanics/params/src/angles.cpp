// MMFF94 angle, stretch-bend and out-of-plane rows of one molecule.
#include "pair_codes.h"
#include "qv/common/messages.h"
#include "qv/mm/bond_table.h"
#include "qv/numeric/vecmat.h"
#include "qv/params/mmff_params.h"
#include "qv/typing/mmff_typer.h"
#include "qv/typing/type_rules.h"

#include <algorithm>
#include <cmath>
#include <new>

using qv::common::jobPrintf;
using qv::mm::BondEntry;
using qv::mm::BondTable;
using qv::mm::MmCalcData;
using qv::mm::bondEntries;
using qv::numeric::V_Angle3d;
using qv::typing::ParamFile;
using qv::typing::TypeProps;
using qv::typing::atomLabel;
using qv::typing::isMetal;

namespace qv::params {

namespace {

constexpr double kDeg = 57.29577951308232;

// End-atom factor of the empirical bend constant in storeAngle, by atomic number. An element not
// listed gives 0, which makes the whole product 0 and sends storeAngle to its plain fallback.
double Zp(std::int32_t z) {
  switch (z) {
    case 1: return 1.395;
    case 6: return 2.494;
    case 7: return 2.711;
    case 8: return 3.045;
    case 9: return 2.847;
    case 14: return 2.350;
    case 15: return 2.350;
    case 16: return 2.980;
    case 17: return 2.909;
    case 35: return 3.017;
    case 53: return 3.086;
    default: return 0;
  }
}

// Centre-atom factor of the same formula, with the same meaning of 0.
double Cp(std::int32_t z) {
  switch (z) {
    case 5: return 0.704;
    case 6: return 1.016;
    case 7: return 1.113;
    case 8: return 1.337;
    case 14: return 0.811;
    case 15: return 1.068;
    case 16: return 1.249;
    case 17: return 1.078;
    case 33: return 0.825;
    default: return 0;
  }
}

// A type outside the table yields a shared default entry instead of an out-of-range read. It is
// static because angleSite keeps pointers to what is returned here.
const TypeProps& P(const std::vector<TypeProps>& props, std::int32_t t) {
  static const TypeProps none{};
  return t >= 0 && t < static_cast<std::int32_t>(props.size()) ? props[static_cast<std::size_t>(t)] : none;
}

// Equivalent of type t at DEF level 2..5 (level 1 is the type itself).
std::int32_t eqv(const std::vector<TypeProps>& props, std::int32_t t, int level) {
  // Level 2 reads eq[0] and level 5 reads eq[3].
  if (level <= 1) return t;
  return P(props, t).eq[level - 2];
}

// Atoms are numbered from 0 here and from 1 in the bond table.
std::int32_t neighbourCount(const BondTable* table, std::int32_t atom) {
  return static_cast<std::int32_t>(bondEntries(table, atom + 1).size());
}

// CUBIC is the default and also covers bends that end up linear; storeAngle tells those two apart
// by the reference angle.
enum Form { NONE, CUBIC, COSINE };

// Gives the same code, 12, as a failed allocation, so callers pass both on alike.
std::int32_t tableFull(const char* what, std::int32_t capacity) {
  jobPrintf("Too many %s for the table (%d rows)\n", what, capacity);
  return 12;
}

// State shared by the steps that build one molecule's rows. The mark vectors run parallel to the
// tables in calc: angleMark and sbMark by bend slot, oopScore by out-of-plane row. oopDone has one
// entry per atom. props and rows are references and have to outlive the builder.
struct Builder {
  MmCalcData* calc;
  const std::vector<TypeProps>& props;
  const AngleTorsionTables& rows;
  const double* coords;
  std::uint32_t keyFlags;
  std::int32_t cap = 0;
  std::vector<std::int32_t> angleMark, sbMark, oopScore;
  std::vector<char> oopDone;

  const std::int32_t* type() const { return calc->atomTypes.data(); }
};

// Adds a cosine row from row = {r, rjk, i, j, k}, the constant and the reference angle in radians.
// Returns 0, or the code of a failed growth.
std::int32_t storeCosine(Builder& b, const std::int32_t* row, double ka, double theta0) {
  MmCalcData* c = b.calc;
  // Grown before the row is counted and before a pointer into the parameters is taken, since
  // resizing may move them.
  if (c->nCosAngle >= c->cosAngleCap) {
    if (std::int32_t rc = getUFFangSpace(16, c)) return rc;
  }
  const std::size_t r = static_cast<std::size_t>(c->nCosAngle++);
  double h = 1;
  for (int w = 0; w < 5; ++w) c->cosAngleAtoms[5 * r + w] = row[w];
  for (int end : {2, 4}) {
    const std::int32_t atom = row[end];
    // An end with element 0 can stand for a ligand group; real atoms keep their own index.
    if (c->elements[atom] != 0) continue;
    const std::int32_t nRows = static_cast<std::int32_t>(c->ligandK.size());
    for (std::int32_t g = 0; g < nRows; ++g) {
      if (c->ligandMembers[32 * static_cast<std::size_t>(g)] != atom) continue;
      // Group g is stored as -(g + 1), so group 0 becomes -1 and cannot be confused with atom 0.
      // printAngleTerms undoes this with -a - 1.
      c->cosAngleAtoms[5 * r + static_cast<std::size_t>(end)] = -(g + 1);
      h *= c->ligandMembers[32 * static_cast<std::size_t>(g) + 1];
    }
  }
  double* p = &c->cosAngleParams[5 * r];
  // The constant is shared out over the group sizes multiplied into h: entries of 5 and 2 at the
  // two ends divide ka by 10.
  p[0] = ka / h;
  const double s = std::fabs(std::sin(theta0));
  // General case: the coefficients place the minimum, with energy zero, at theta0. For 120 degrees
  // sin^2 is 0.75, so C2 = 1/3, C1 = 2/3 and C0 = 0.5. A sine near zero would make the division
  // blow up and is handled apart.
  if (theta0 >= -0.5 && s >= 0.01) {
    p[3] = 1 / (4 * s * s);
    p[2] = -4 * p[3] * std::cos(theta0);
    p[1] = p[3] * (2 * std::cos(theta0) * std::cos(theta0) + 1);
    p[4] = 0;
  } else if (theta0 >= -0.5) {
    // Close to 0 or 180 degrees the term becomes 1 - cos(2*theta), which is zero at both.
    p[1] = 1, p[2] = 0, p[3] = -1, p[4] = 0;
  } else {
    // Reached by the -90 degree marker, about -1.57 in radians. Only C3 is used, with an eighth of
    // the constant: 0.8 becomes 0.1.
    p[1] = p[2] = p[3] = 0;
    p[4] = 1;
    p[0] *= 0.125;
  }
  return 0;
}

// Fills entries 2 and 3 of a bend slot that storeAngle has already claimed. The constants come
// from an STBN row, else from a DFSB row, else from a default; where none applies both stay 0.
void stretchBend(Builder& b, std::int32_t slot, std::int32_t S, std::int32_t i, std::int32_t j, std::int32_t k,
                 std::int32_t btij, std::int32_t btjk) {
  const std::int32_t* t = b.type();
  const TypeProps& pj = P(b.props, t[j]);
  std::int32_t sbt = 0;
  // Turns the angle type into a stretch-bend type. Where just one bond has type 1, the result also
  // tells which: S = 1 gives 1 if it is i-j and 2 if it is j-k, and S = 5 gives 6 or 7 in the same
  // way.
  switch (S) {
    case 1: sbt = btij == 1 ? 1 : 2; break;
    case 2: sbt = 3; break;
    case 3: sbt = 5; break;
    case 4: sbt = 4; break;
    case 5: sbt = btjk == 1 ? 7 : btij == 1 ? 6 : 0; break;
    case 6: sbt = 8; break;
    case 7: sbt = btjk == 1 ? 10 : btij == 1 ? 9 : 0; break;
    case 8: sbt = 11; break;
    case 9: sbt = 12; break;
    default: sbt = 0;
  }
  double kij = 0, kji = 0;
  std::int32_t mark = -1;
  const bool star = pj.chargeCode == -33;
  std::int32_t row = -1;
  if (!star) {
    // Tried from specific to general: the actual end types, then ends of 0, then ends of 0 under
    // kind -1.
    row = sAngMatch(b.rows, sbt, t[i], t[j], t[k]);
    if (row < 0) row = sAngMatch(b.rows, sbt, 0, t[j], 0);
    if (row < 0) row = sAngMatch(b.rows, -1, 0, t[j], 0);
  }
  if (row >= 0) {
    mark = 0;
    double a, c;
    stretchBendRowValues(b.rows, row, &a, &c);
    // Rows list the smaller end type first, so the two values are crossed when i has the larger
    // one.
    if (t[i] < t[k]) kij = a, kji = c;
    else kij = c, kji = a;
    // Equal end types took the crossed branch above. That suits type 2, which was looked up as
    // type 1, but type 1 itself has to be turned back: a row of 0.2 and 0.3 gives kij = 0.2 for
    // type 1 and 0.3 for type 2.
    if (sbt == 1 && t[i] == t[k]) std::swap(kij, kji);
  } else {
    const std::int32_t* z = b.calc->elements;
    const std::int32_t zi = P(b.props, t[i]).atomicNumber, zj = pj.atomicNumber, zk = P(b.props, t[k]).atomicNumber;
    std::int32_t d = -1;
    if (!star && S != 9) d = dfsbMatch(b.rows, PTrow(zi), PTrow(zj), PTrow(zk));
    if (d >= 0) {
      double a, c;
      dfsbRowValues(b.rows, d, &a, &c);
      // DFSB rows are ordered by periodic row, so the comparison is between PTrow values and not
      // atom types.
      if (PTrow(zi) < PTrow(zk)) kij = a, kji = c;
      else kij = c, kji = a;
    } else if (z[i] != 0 && z[j] != 0 && z[k] != 0 && S != 9 && !star) {
      kij = kji = 0.25;
      if (pj.xValue != 0) {
        mark = -2;
        if (pj.atomicNumber < 1) kij = kji = 0.02;
      }
    }
  }
  double* p = &b.calc->bendParams[4 * static_cast<std::size_t>(slot)];
  p[2] = kij;
  p[3] = kji;
  b.sbMark[static_cast<std::size_t>(slot)] = mark;
}

// False only when the row would not fit the table.
bool outOfPlane(Builder& b, std::int32_t i, std::int32_t j, std::int32_t k) {
  MmCalcData* c = b.calc;
  const std::int32_t* z = c->elements;
  // A centre with three neighbours takes part in up to three bends but gets one out-of-plane row;
  // oopDone stops the later bends from adding it again.
  if (z[i] < 1 || z[j] < 1 || z[k] < 1 || b.oopDone[static_cast<std::size_t>(j)]) return true;
  std::int32_t nbr[3], n = 0;
  for (const BondEntry& e : bondEntries(c->bondTable, j + 1)) {
    if (z[e.neighbour - 1] < 1 || e.order < 1) continue;
    // Counting goes on past three while storing stops, so a fourth neighbour is noticed without
    // overrunning nbr.
    if (n < 3) nbr[n] = e.neighbour - 1;
    ++n;
  }
  if (n != 3) return true;
  // Set before the search, so a centre for which no row fits is not searched again.
  b.oopDone[static_cast<std::size_t>(j)] = 1;
  std::int32_t l = -1;
  for (std::int32_t q : nbr)
    if (q != i && q != k) {
      l = q;
      break;
    }
  if (l < 0) return true;
  const std::int32_t rjl = bondRow(j, l, c->stretchAtoms.data(), c->nStretch, c->firstStretchRow.data());
  if (rjl < 0) {
    jobPrintf("Unable to find bond connecting '%s' and '%s' in OOP\n", atomLabel(c, j), atomLabel(c, l));
    return true;
  }
  const std::int32_t* t = b.type();
  std::int32_t best = 32767, bestPoints = 0, bestRow = -1;
  // Level 0 compares the types themselves; levels 1 to 3 use equivalents 2 to 4 for the outer
  // atoms and equivalent 2 for the centre.
  for (int level = 0; level < 4; ++level) {
    const int outer = level == 0 ? 1 : level + 1;
    const int centre = level == 0 ? 1 : 2;
    std::int32_t o[3] = {eqv(b.props, t[i], outer), eqv(b.props, t[k], outer), eqv(b.props, t[l], outer)};
    // Sorted so that the outer atoms can be compared position by position with the file's rows.
    std::sort(o, o + 3);
    const std::int32_t cc = eqv(b.props, t[j], centre);
    if (oopHasCentre(b.rows, cc)) {
      const std::int32_t rows = oopRowCount(b.rows);
      for (std::int32_t r = 0; r < rows; ++r) {
        std::int32_t w[4];
        double koop;
        oopRowValues(b.rows, r, w, &koop);
        // Rows ascend by centre, so nothing further on can fit.
        if (w[1] > cc) break;
        if (w[1] != cc) continue;
        std::int32_t points = 0;
        // A 0 in the row is a wildcard. Three exact non-zero types earn 2 + 1 + 1 = 4 points,
        // while a row of wildcards earns 1.
        if (w[0] == o[0]) points += o[0] == 0 ? 1 : 2;
        else if (w[0] == 0) points += 1;
        else continue;
        if (w[2] == o[1]) points += o[1] != 0;
        else if (w[2] != 0) continue;
        if (w[3] == o[2]) points += o[2] != 0;
        else if (w[3] != 0) continue;
        // Lower is better, and each level costs 4: a full match at level 0 scores 0, a wildcard
        // row there scores 3, and a full match at level 1 scores 4.
        const std::int32_t score = 4 * level + 4 - points;
        // A full match displaces a partial one even at a worse score, so a full match at level 2
        // (8) beats a level 0 wildcard (3).
        if (score < best || (bestPoints < 4 && points == 4)) {
          best = score;
          bestPoints = points;
          bestRow = r;
        }
      }
    }
    if (bestRow >= 0 && bestPoints == 4) break;
  }
  if (bestRow < 0) return true;
  std::int32_t w[4];
  double koop;
  oopRowValues(b.rows, bestRow, w, &koop);
  // A row with a zero constant means no term for this centre, and no table space is spent on it.
  if (koop == 0) return true;
  if (c->nOop >= c->oopCap) return false;
  // Outer atoms are stored in ascending index, so the row does not depend on which bend reached
  // the centre first.
  std::int32_t outerAtoms[3] = {i, k, l};
  std::sort(outerAtoms, outerAtoms + 3);
  const std::size_t r = static_cast<std::size_t>(c->nOop++);
  std::int32_t* row = &c->oopAtoms[8 * r];
  row[0] = outerAtoms[0];
  row[1] = j;
  row[2] = outerAtoms[1];
  row[3] = outerAtoms[2];
  for (int q = 0; q < 3; ++q)
    row[4 + q] = bondRow(j, outerAtoms[q], c->stretchAtoms.data(), c->nStretch, c->firstStretchRow.data());
  c->oopK[r] = koop;
  b.oopScore[r] = best;
  return true;
}

// The angle, linear, cosine and out-of-plane rows built, with their marks (print level 3 and up).
void printAngleTerms(const Builder& b) {
  const MmCalcData* calc = b.calc;
  jobPrintf("\nAngle Terms Used:");
  if (calc->nBend > 0) jobPrintf("%21s    F2      Angle        aKij     aKji\n", " k*th'^2*(1+th'/0.007)");
  for (std::int32_t s = 0; s < calc->nBend; ++s) {
    const std::int32_t* w = &calc->bendAtoms[5 * static_cast<std::size_t>(s)];
    const double* p = &calc->bendParams[4 * static_cast<std::size_t>(s)];
    jobPrintf("%5d : %4s -%4s -%4s [%2d-%2d] ) =>", s + 1, atomLabel(calc, w[2]), atomLabel(calc, w[3]),
              atomLabel(calc, w[4]), w[0] + 1, w[1] + 1);
    jobPrintf(" %8.4f , %7.3f, ", p[1], p[0] * kDeg);
    // A blank stands for an exact row, a digit for the equivalence level used, x for an extension
    // or special rule and * for a value worked out without a row.
    const std::int32_t m = b.angleMark[static_cast<std::size_t>(s)];
    if (m == 0)
      jobPrintf(" ");
    else if (m == -2)
      jobPrintf("x");
    else if (m == -1)
      jobPrintf("*");
    else
      jobPrintf("%d", m);
    jobPrintf(" %8.4f  %8.4f ", p[2], p[3]);
    const std::int32_t sm = b.sbMark[static_cast<std::size_t>(s)];
    jobPrintf("%s", sm == 0 ? " \n" : sm == -2 ? "x\n" : "*\n");
  }
  if (calc->nLinear > 0) {
    jobPrintf("\nLinear Angle Terms Used: k*(1+cos(theta))\n");
    for (std::int32_t s = 0; s < calc->nLinear; ++s) {
      // Linear rows fill the bend table from its end downwards, so with 10 slots the first one is
      // printed as number 10.
      const std::int32_t slot = b.cap - 1 - s;
      const std::int32_t* w = &calc->bendAtoms[5 * static_cast<std::size_t>(slot)];
      jobPrintf("%5d : %4s -%4s -%4s (%3d -%3d ) => %8.4f , %6.2f ", slot + 1, atomLabel(calc, w[2]),
                atomLabel(calc, w[3]), atomLabel(calc, w[4]), w[0] + 1, w[1] + 1,
                calc->bendParams[4 * static_cast<std::size_t>(slot) + 1], 180.0);
      const std::int32_t m = b.angleMark[static_cast<std::size_t>(slot)];
      if (m == 0)
        jobPrintf("\n");
      else if (m == -2)
        jobPrintf("x\n");
      else if (m == -1)
        jobPrintf("*\n");
      else
        jobPrintf("%d\n", m);
    }
  }
  if (calc->nCosAngle > 0) {
    jobPrintf("\nTerms of Form U: k*(C0 + C1*cos(theta) + C2*cos(2*theta)) + C3*cos^2(2*theta)\n");
    for (std::int32_t s = 0; s < calc->nCosAngle; ++s) {
      const std::int32_t* w = &calc->cosAngleAtoms[5 * static_cast<std::size_t>(s)];
      const double* p = &calc->cosAngleParams[5 * static_cast<std::size_t>(s)];
      // A negative end is a ligand group; its label is that of the atom in the group's first
      // entry.
      auto end = [&](std::int32_t a) {
        return a >= 0 ? atomLabel(calc, a)
                      : atomLabel(calc, calc->ligandMembers[32 * static_cast<std::size_t>(-a - 1)]);
      };
      jobPrintf("%5d : %4s -%4s -%4s => %8.4f , %6.2f %6.2f %6.2f %6.2f", s + 1, end(w[2]),
                atomLabel(calc, w[3]), end(w[4]), p[0], p[1], p[2], p[3], p[4]);
      // Recovers the reference angle from C1 = -4 * C2 * cos(theta0): 2/3 and 1/3 give a cosine of
      // -0.5, hence 120 degrees. A row with C3 alone takes the negative value, which selects the
      // 90/180 text.
      const double ref = p[3] != 0 ? 180 * std::acos(-p[2] / (4 * p[3])) / M_PI : p[4] != 0 ? -180 : 180;
      if (ref > 0)
        jobPrintf(" (%6.2f)\n", ref);
      else
        jobPrintf(" (90/180)\n");
    }
  }
  if (calc->nOop > 0) {
    jobPrintf("\nOOP Terms Used:\n");
    for (std::int32_t s = 0; s < calc->nOop; ++s) {
      const std::int32_t* w = &calc->oopAtoms[8 * static_cast<std::size_t>(s)];
      jobPrintf("%5d : %4s -%4s -%4s;%4s => %8.4f *<wilson-angle>^2 ", s + 1, atomLabel(calc, w[0]),
                atomLabel(calc, w[1]), atomLabel(calc, w[2]), atomLabel(calc, w[3]),
                calc->oopK[static_cast<std::size_t>(s)]);
      if (b.oopScore[static_cast<std::size_t>(s)])
        jobPrintf("%d\n", b.oopScore[static_cast<std::size_t>(s)]);
      else
        jobPrintf(" \n");
    }
  }
}

}  // namespace

// Adds room for n more cosine rows, keeping those already there. The capacity is raised after both
// arrays have grown, so a failure part way leaves it no larger than either of them. Returns 0 or
// 12.
std::int32_t getUFFangSpace(std::int32_t n, MmCalcData* calc) {
  const std::int32_t have = calc->cosAngleCap;
  const std::int32_t total = have + n;
  if (total == 0) return 0;
  try {
    calc->cosAngleAtoms.resize(5 * static_cast<std::size_t>(total), 0);
    calc->cosAngleParams.resize(5 * static_cast<std::size_t>(total), 0.0);
  } catch (const std::bad_alloc&) {
    jobPrintf("Unable to allocate space to store in angle tables\n");
    return 12;
  }
  calc->cosAngleCap = total;
  return 0;
}

namespace {

// A bend i-j-k over stretch rows r (i-j) and rjk (j-k), with what decides its parameters.
struct AngleSite {
  // Kept as one record because the bend and cosine tables take these five numbers as they stand.
  std::int32_t row[5];  // r, rjk, i, j, k
  std::int32_t r, rjk, i, j, k;
  std::int32_t btij, btjk;
  // Sum of the two bond types (0 to 2), changed to 3 to 8 in 3- and 4-rings; 9 when a bond type is
  // unknown.
  std::int32_t S;         // the angle type
  std::int32_t ringSize;  // of the smallest ring holding all three, else 0
  const TypeProps *pi, *pj, *pk;
};

// What a bend gets: its constant and reference angle (degrees), its form, the row that fitted
// and its mark.
struct AngleValues {
  // theta0 = -90 together with COSINE is a marker, not an angle. A ka left at 0 asks storeAngle
  // for the empirical constant, except where a close row gave the 0.
  double ka = 0, theta0 = 0;
  Form form = CUBIC;
  std::int32_t found = -1, mark = 0;
};

// Sizes the bend and out-of-plane tables and empties the lists the bends fill: 0 or 12.
std::int32_t prepareAngleRows(Builder& b) {
  MmCalcData* calc = b.calc;
  const std::int32_t n = calc->nAtoms;
  // At least one slot is allocated, so the table is never empty, even for a molecule without
  // bends.
  b.cap = calc->bendSlots > 0 ? calc->bendSlots : 1;
  const std::int32_t oopCap = calc->oopCap > 0 ? calc->oopCap : 1;
  try {
    calc->bendAtoms.assign(5 * static_cast<std::size_t>(b.cap), 0);
    calc->bendParams.assign(4 * static_cast<std::size_t>(b.cap), 0.0);
    calc->oopAtoms.assign(8 * static_cast<std::size_t>(oopCap), 0);
    calc->oopK.assign(static_cast<std::size_t>(oopCap), 0.0);
    b.angleMark.assign(static_cast<std::size_t>(b.cap), 0);
    b.sbMark.assign(static_cast<std::size_t>(b.cap), 0);
    b.oopScore.assign(static_cast<std::size_t>(oopCap), 0);
    b.oopDone.assign(static_cast<std::size_t>(n), 0);
  } catch (const std::bad_alloc&) {
    jobPrintf("Unable to allocate space to store in Angle/Oop tables\n");
    return 12;
  }
  // Written back only after every allocation has succeeded.
  calc->bendSlots = b.cap;
  calc->oopCap = oopCap;
  calc->nBend = calc->nLinear = calc->nOop = 0;
  calc->cosAngleCap = 0;
  calc->cosAngleAtoms.clear();
  calc->cosAngleParams.clear();
  // With a capacity of 0 this allocates nothing; storeCosine makes room when the first cosine row
  // arrives.
  if (std::int32_t rc = getUFFangSpace(0, calc)) return rc;
  calc->nCosAngle = 0;
  initPairCodes(calc->exclPairs13, n);
  initPairCodes(calc->exclPairsX50, n);
  return 0;
}

// The site of i-j-k: its angle type from the bond types, with the types of 3- and 4-rings. False
// for a bend in such a ring with a bond of unknown type (no bend).
bool angleSite(const Builder& b, std::int32_t r, std::int32_t rjk, std::int32_t i, std::int32_t j,
               std::int32_t k, AngleSite& s) {
  const MmCalcData* calc = b.calc;
  const std::int32_t* t = b.type();
  s = AngleSite{{r, rjk, i, j, k}, r, rjk, i, j, k, 0, 0, 0, 0, nullptr, nullptr, nullptr};
  s.btij = calc->bondTypeMmff[static_cast<std::size_t>(r)];
  s.btjk = calc->bondTypeMmff[static_cast<std::size_t>(rjk)];
  s.S = (s.btij < 0 || s.btjk < 0) ? 9 : s.btij + s.btjk;
  const std::int32_t ring = isring(calc->atomRings.data(), calc->rings, i, j, k);
  s.ringSize = ring >= 0 ? calc->rings[static_cast<std::size_t>(ring)].atomCount : 0;
  // For bond type sums of 0, 1 and 2, a 3-ring gives types 3, 5 and 6 and a 4-ring gives 4, 7 and
  // 8.
  if (s.ringSize == 3 || s.ringSize == 4) {
    if (s.S == 9) return false;
    s.S = s.ringSize == 3 ? (s.S == 0 ? 3 : s.S == 1 ? 5 : 6) : (s.S == 0 ? 4 : s.S == 1 ? 7 : 8);
  }
  // These point into props or at the shared default entry, so props must not be resized while a
  // site is in use.
  s.pi = &P(b.props, t[i]);
  s.pj = &P(b.props, t[j]);
  s.pk = &P(b.props, t[k]);
  return true;
}

// The file's row by the equivalence levels of the three types, the level giving the mark.
void matchAngleRow(const Builder& b, const AngleSite& s, AngleValues& v) {
  const std::int32_t* t = b.type();
  // Levels for i, j and k, from the types themselves to the most general. The centre stops at
  // level 2, and the two lopsided steps share mark 4 because either end may be the one that gives
  // way.
  static const int levels[][3] = {{1, 1, 1}, {2, 2, 2}, {3, 2, 3}, {4, 2, 4},
                                  {4, 2, 5}, {5, 2, 4}, {5, 2, 5}};
  static const int levelMark[] = {0, 1, 2, 3, 4, 4, 5};
  // The loop ends at the first fit, leaving its mark in place; with no fit the leftover mark is
  // replaced by missingAngle.
  for (int L = 0; L < 7 && v.found < 0; ++L) {
    v.found = angMatch(b.rows, s.S, eqv(b.props, t[s.i], levels[L][0]), eqv(b.props, t[s.j], levels[L][1]),
                       eqv(b.props, t[s.k], levels[L][2]));
    v.mark = levelMark[L];
  }
  if (v.found < 0) return;
  const AngleRow a = angleRowValues(b.rows, v.found);
  v.ka = a.ka;
  v.theta0 = a.theta0;
  // A negative angle in the file selects the cosine form: -109.5 becomes 109.5, while a value from
  // -5 up to 0 becomes the -90 marker.
  if (v.theta0 < 0) {
    v.form = COSINE;
    v.theta0 = v.theta0 < -5 ? -v.theta0 : -90;
  }
}

// MMFF94's rules for a bend at a type of the file that no row fits: the reference angle from the
// centre's neighbours and rings, with the metal and linear cases. False: no bend.
bool ruleAngle(const Builder& b, const AngleSite& s, AngleValues& v) {
  const MmCalcData* calc = b.calc;
  const TypeProps &pi = *s.pi, &pj = *s.pj, &pk = *s.pk;
  // A bond without a stretch constant carries no bend either.
  if (calc->stretchK[static_cast<std::size_t>(s.r)] == 0 ||
      calc->stretchK[static_cast<std::size_t>(s.rjk)] == 0)
    return false;
  // The number of neighbours picks a starting angle, which the ring and special cases below may
  // replace. With two neighbours, a non-linear centre gets 105 for oxygen, 120 for other elements
  // below atomic number 11 and 95 for the rest.
  const std::int32_t nb = neighbourCount(calc->bondTable, s.j);
  const std::int32_t zj = pj.atomicNumber;
  if (nb == 4)
    v.theta0 = 109.45;
  else if (nb == 2)
    v.theta0 = pj.linear ? 180 : zj == 8 ? 105 : zj < 11 ? 120 : 95;
  else if (nb == 3)
    v.theta0 = (pj.mltb == 0 && pj.val == 3) ? (zj == 7 ? 107 : 92) : 120;
  else
    v.theta0 = 120;
  // In a small ring, three atoms with charge code -33 get a reference angle of 0, which storeAngle
  // turns into a 1-3 exclusion instead of a bend.
  const bool allStar = pi.chargeCode == -33 && pj.chargeCode == -33 && pk.chargeCode == -33;
  if (s.ringSize == 4)
    v.theta0 = allStar ? 0 : 90;
  else if (s.ringSize == 3)
    v.theta0 = allStar ? 0 : 60;
  else if (pj.chargeCode == -33 && s.S == 1)
    v.theta0 = 180, v.ka = 0.0375;
  // The linear, aromatic and metal cases below are for centres with charge code 1 and at least two
  // neighbours.
  if (pj.chargeCode != 1 || nb < 2) return true;
  const bool metals = isMetal(pi.atomicNumber) && isMetal(pk.atomicNumber);
  if (s.ringSize == 0) {
    if (pj.linear && !metals) {
      v.theta0 = 180;
      v.mark = -2;
    } else if (nb >= 3 && pj.arom) {
      v.form = COSINE, v.theta0 = 130, v.ka = 0.15, v.mark = -2;
    }
  } else if ((s.ringSize == 3 || s.ringSize == 4) && nb >= 3 && metals) {
    // Looks for a row whose two ends are -1000; without one, fixed cosine values are used.
    const std::int32_t m = angMatch(b.rows, s.S, -1000, b.type()[s.j], -1000);
    if (m >= 0) {
      v.ka = angleRowValues(b.rows, m).ka;
      v.theta0 = angleRowValues(b.rows, m).theta0;
    } else {
      v.form = COSINE, v.theta0 = 100, v.ka = s.ringSize == 3 ? 0.15 : 0.675;
    }
    v.mark = -2;
  }
  return true;
}

// The reference angle of a centre of extension value 5 from its coordination and the angle type.
void fiveValueAngle(const AngleSite& s, double measured, AngleValues& v, bool* term, MmCalcData* calc) {
  const TypeProps &pi = *s.pi, &pj = *s.pj, &pk = *s.pk;
  const std::int32_t S = s.S;
  if (pj.crd == 5) {
    v.theta0 = S == 0 ? 120 : S == 1 ? 90 : S == 2 ? 180 : 109;
  } else if (pj.crd == 4) {
    if (S == 0)
      v.theta0 = 105;
    else if (S == 2)
      v.theta0 = 175;
    else if (S != 1)
      v.theta0 = 109;
    else if (pj.atomicNumber >= 38 || (pi.atomicNumber < 10 && pk.atomicNumber < 10))
      v.theta0 = 85;
    else if (pj.atomicNumber == 37 || (pi.atomicNumber >= 10 && pk.atomicNumber >= 10))
      v.theta0 = 95;
    else
      v.theta0 = 88.5;
  } else if (pj.crd < 4) {
    v.form = COSINE, v.theta0 = -90;
  } else {
    // Spreads crd - 2 neighbours evenly round a circle: seven-coordination gives 72 degrees. Since
    // crd is at least 6 here, the divisor is at least 4.
    const double bb = 360.0 / (pj.crd - 2);
    if (S == 0) {
      // Well beyond one step, i and k are not next to each other in that ring, so the pair is
      // excluded instead of bent. For a step of 72 the limit is 108 degrees.
      if (measured > 1.5 * bb) {
        addPairCode(calc->exclPairs13, s.i, s.k);
        *term = false;
      }
      v.theta0 = bb;
    } else {
      v.theta0 = S == 1 ? 90 : S == 2 ? 180 : 100;
    }
  }
}

// The extension rules for a bend at an X type (none with DEFZERO; the measured angle with
// FMISSING; else by the centre's extension value). False: no bend.
bool extensionAngle(const Builder& b, const AngleSite& s, AngleValues& v) {
  MmCalcData* calc = b.calc;
  const TypeProps& pj = *s.pj;
  if (b.keyFlags & 0x400u) return false;
  v.mark = -2;
  const double* x = b.coords;
  const double measured = V_Angle3d(x + 3 * s.i, x + 3 * s.j, x + 3 * s.k) * kDeg;
  // Takes precedence over the extension values: the present geometry becomes the reference, with a
  // constant of 4.0.
  if (b.keyFlags & 0x1000u) {
    v.theta0 = measured, v.ka = 4.0;
    return true;
  }
  bool term = true;
  switch (pj.xValue) {
    case 2: v.theta0 = 180; break;
    case 3: v.theta0 = 120; break;
    case 4: v.theta0 = 109.471; break;
    case 5: fiveValueAngle(s, measured, v, &term, calc); break;
    case 6: v.form = COSINE, v.theta0 = -90; break;
    case 50:
      // Without bit 0x40 the pair goes to its own exclusion list and gets no bend.
      if (!(b.keyFlags & 0x40u)) {
        addPairCode(calc->exclPairsX50, s.i, s.k);
        term = false;
      } else {
        // Snaps the measured angle to a regular one where it is close: 172 becomes 180 and 95
        // becomes 90, while 110 stays.
        v.theta0 = measured >= 170 ? 180 : (measured > 80 && measured < 100) ? 90 : measured;
        v.ka = 4.0;
      }
      break;
    default:
      jobPrintf("WARNING: unknown x-atom type %d.  Corrupted input file?\n", pj.xValue);
      v.theta0 = 120;
  }
  return term;
}

// The parameters of a bend no row fits; an unknown angle type leaves the pair to the 1-3
// exclusions. False: no bend.
bool missingAngle(const Builder& b, const AngleSite& s, AngleValues& v) {
  // Stands for the plain rule; ruleAngle and extensionAngle overwrite it with -2 in their special
  // cases.
  v.mark = -1;
  if (s.pj->atomicNumber == 0) return false;
  if (s.S == 9) {
    addPairCode(b.calc->exclPairs13, s.i, s.k);
    return false;
  }
  return s.pj->xValue == 0 ? ruleAngle(b, s, v) : extensionAngle(b, s, v);
}

// Stores the bend as a cosine, linear or harmonic row (a harmonic one with its stretch-bend) and
// its out-of-plane row. A reference angle within a degree of zero leaves the pair to the 1-3
// exclusions; a missing constant comes from the empirical formula; a dummy end bonded once
// makes a cosine term, an unbonded one none. 0, or the code of a table that is full.
std::int32_t storeAngle(Builder& b, const AngleSite& s, AngleValues& v) {
  MmCalcData* calc = b.calc;
  const TypeProps &pi = *s.pi, &pj = *s.pj, &pk = *s.pk;
  // Such an angle would put a near zero th in the divisor of the empirical formula below.
  if (!(v.form == COSINE && v.theta0 == -90) && v.theta0 * v.theta0 <= 1) {
    addPairCode(calc->exclPairs13, s.i, s.k);
    return 0;
  }
  const double th = v.theta0 * 0.01745329252;
  double ka = v.ka;
  // A zero constant from a row at mark 0 to 3 is kept as it is; it is filled in only for marks 4
  // and 5 or where no row was found.
  if (ka == 0 && (v.found < 0 || v.mark >= 4)) {
    double beta = s.ringSize == 4 ? 1.4875 : s.ringSize == 3 ? 0.0875 : 1.75;
    const std::int32_t tr = TranRow(pj.atomicNumber);
    // Softens bends at centres with a TranRow of 1 or more: row 1 scales 1.75 by 0.38, giving
    // 0.665.
    if (tr >= 1) beta *= 0.4 - 0.02 * tr;
    const double r1 = calc->stretchR0[static_cast<std::size_t>(s.r)],
                 r2 = calc->stretchR0[static_cast<std::size_t>(s.rjk)];
    const double d = (r1 - r2) * (r1 - r2) / ((r1 + r2) * (r1 + r2));
    // For three carbons, both bonds 1.5 long and 109.45 degrees, d is 0 and the result is 1.75 *
    // 2.494 * 2.494 * 1.016 / (3.649 * 3.0), about 1.01.
    ka = beta * Zp(pi.atomicNumber) * Zp(pk.atomicNumber) * Cp(pj.atomicNumber) * std::exp(-2 * d) /
         (th * th * (r1 + r2));
    // Reached when an element has no Zp or Cp factor; in the plain case this gives 1.3125.
    if (ka == 0) ka = beta * 0.75;
  }
  Form form = v.form;
  if (pi.atomicNumber == 0 || pk.atomicNumber == 0) {
    const std::int32_t end = pi.atomicNumber == 0 ? s.i : s.k;
    const std::int32_t o = isConnc(calc->bondTable, end, s.j);
    // Leaves before the out-of-plane step as well, so a later bend at this centre may still add
    // that row.
    if (o == 0) return 0;
    if (o == 1) form = COSINE;
  }
  const std::int32_t* row = s.row;
  if (form == COSINE) {
    if (std::int32_t rc = storeCosine(b, row, ka, th)) return rc;
  } else if (th >= 3.1384510609362035) {
    if (calc->nBend + calc->nLinear >= b.cap) return tableFull("angles", b.cap);
    // Harmonic rows grow up from slot 0 and linear rows down from the last slot, so the test on
    // their sum keeps them from meeting. With 10 slots the first linear row takes slot 9.
    const std::size_t slot = static_cast<std::size_t>(b.cap - 1 - calc->nLinear++);
    for (int w = 0; w < 5; ++w) calc->bendAtoms[5 * slot + static_cast<std::size_t>(w)] = row[w];
    calc->bendParams[4 * slot] = th;
    calc->bendParams[4 * slot + 1] = ka;
    b.angleMark[slot] = v.mark;
  } else {
    if (calc->nBend + calc->nLinear >= b.cap) return tableFull("angles", b.cap);
    const std::int32_t slot = calc->nBend++;
    for (int w = 0; w < 5; ++w)
      calc->bendAtoms[5 * static_cast<std::size_t>(slot) + static_cast<std::size_t>(w)] = row[w];
    calc->bendParams[4 * static_cast<std::size_t>(slot)] = th;
    calc->bendParams[4 * static_cast<std::size_t>(slot) + 1] = ka;
    b.angleMark[static_cast<std::size_t>(slot)] = v.mark;
    // Called after the slot is claimed, because it writes the slot's last two parameters and its
    // mark.
    stretchBend(b, slot, s.S, s.i, s.j, s.k, s.btij, s.btjk);
  }
  if (!outOfPlane(b, s.i, s.j, s.k)) return tableFull("out-of-plane terms", calc->oopCap);
  return 0;
}

}  // namespace

// Builds every bend of one molecule from its stretch rows, so those, the bond types and the bond
// table have to be ready. Each bend passes through angleSite, matchAngleRow, missingAngle if no
// row fitted, and storeAngle. Returns 0 or the first error code; rows stored before an error
// remain in calc.
std::int32_t readMmffAngleSections(ParamFile* file, std::vector<TypeProps>& props, AngleTorsionTables& tables,
                                   const double* coords, std::uint32_t* keyFlags, MmCalcData* calc) {
  Builder b{calc, props, tables, coords, *keyFlags, 0, {}, {}, {}, {}};
  if (std::int32_t rc = prepareAngleRows(b)) return rc;
  // The tables outlive the call, so a later molecule can use them without another read.
  if (file->loadState < 2 || !tables.angleLoaded) {
    if (std::int32_t rc = loadAngleTables(tables, file, *keyFlags, calc->modelFlags)) return rc;
  }
  const std::int32_t* sa = calc->stretchAtoms.data();
  for (std::int32_t r = 0; r < calc->nStretch; ++r) {
    // Each stretch row is taken in both directions, so that either of its atoms serves as the
    // centre j.
    for (int pass = 0; pass < 2; ++pass) {
      const std::int32_t i = pass == 0 ? sa[2 * r] : sa[2 * r + 1];
      const std::int32_t j = pass == 0 ? sa[2 * r + 1] : sa[2 * r];
      for (const BondEntry& e : bondEntries(calc->bondTable, j + 1)) {
        const std::int32_t k = e.neighbour - 1;
        // Keeps i < k. The same bend is met again from its other bond with the ends exchanged and
        // is dropped there; this also rules out k being i itself.
        if (k <= i) continue;
        const std::int32_t rjk = bondRow(j, k, sa, calc->nStretch, calc->firstStretchRow.data());
        if (rjk < 0) continue;
        AngleSite s;
        if (!angleSite(b, r, rjk, i, j, k, s)) continue;
        AngleValues v;
        matchAngleRow(b, s, v);
        // missingAngle is consulted only when no row fitted, and its false means this bend gets no
        // row at all.
        if (v.found < 0 && !missingAngle(b, s, v)) continue;
        if (std::int32_t rc = storeAngle(b, s, v)) return rc;
      }
    }
  }
  if ((*keyFlags & 7u) >= 3) printAngleTerms(b);
  // In load state 0 the tables are not kept between molecules.
  if (file->loadState == 0) freeMmffAngleSections(tables);
  return 0;
}

}  // namespace qv::params
