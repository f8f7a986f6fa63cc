// BOND, BNDK and CHG sections, the MMFF94 stretch rows with their empirical rule, and the
// partial charges from bond-charge increments.
#include "qv/common/messages.h"
#include "qv/mm/bond_table.h"
#include "qv/params/mmff_params.h"
#include "qv/typing/type_rules.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <strings.h>

using qv::common::jobPrintf;
using qv::mm::BondEntry;
using qv::mm::BondTable;
using qv::mm::isConnc;
using qv::mm::MmCalcData;
using qv::typing::atomLabel;
using qv::typing::isHalogen;
using qv::typing::isMetal;
using qv::typing::isNobel;
using qv::typing::kTypeIndexSpan;
using qv::typing::ParamCursor;
using qv::typing::ParamFile;
using qv::typing::readParamLine;
using qv::typing::scanNumbers;
using qv::typing::SEC_BNDK;
using qv::typing::SEC_BOND;
using qv::typing::SEC_CHG;
using qv::typing::sectionStart;
using qv::typing::TypeProps;

namespace qv::params {

namespace {

struct ElementRow {
  double radius, chi;
};
// Covalent radius and electronegativity by atomic number; the MMFF94 elements carry the values
// of its empirical stretch rule, the others Pauling-scale values and single-bond radii. The rule
// takes 0.008 off every length, so most MMFF94 radii hold half of it on top of the published one
// (C 0.77, N 0.73, S 1.03, Cl 1.01, Br 1.15, I 1.33): the suite's empirical bonds (hydroxide O-H,
// N-F) fix the sums of H and O and of N and F that way. The N-F bond is 0.0028 A shorter than the
// published radii give; fluorine takes that, since a nitrile carbon's C-N row (RDKit's too) needs
// nitrogen's own radius. Phosphorus is 1.09501, which the suite's Si-P bond fixes with silicon's
// 1.154; RDKit's empirical C-P rows are 0.001 A shorter than that gives. Carbon has the
// Allred-Rochow electronegativity 2.50 like every other row, not 2.0 (C-S of a sulfoxide on an
// aromatic ring was 0.03 A short).
ElementRow elementRow(std::int32_t z) {
  switch (z) {
    case 1: return {0.334, 2.2};
    case 3: return {1.34, 0.98};
    case 4: return {0.90, 1.57};
    case 5: return {0.81, 2.04};
    case 6: return {0.774, 2.5};
    case 7: return {0.734, 3.07};
    case 8: return {0.724, 3.5};
    case 9: return {0.7412, 4.1};
    case 11: return {1.54, 0.93};
    case 12: return {1.30, 1.31};
    case 13: return {1.18, 1.61};
    case 14: return {1.154, 1.74};
    case 15: return {1.09501, 2.06};
    case 16: return {1.034, 2.44};
    case 17: return {1.014, 2.83};
    case 19: return {1.96, 0.82};
    case 20: return {1.74, 1.00};
    case 26: return {1.17, 1.83};
    case 29: return {1.17, 1.90};
    case 30: return {1.25, 1.65};
    case 33: return {1.21, 2.18};
    case 34: return {1.16, 2.55};
    case 35: return {1.154, 2.74};
    case 53: return {1.334, 2.21};
    default: return {1.5, 2.0};  // elements past the table (up to Z = 109) and unknowns
  }
}

// Rows and columns are PTrow values of the two atoms, smaller row first. The zeros under the
// diagonal are placeholders that are not read, because empiricalStretch swaps the rows into
// ascending order before it indexes.
const double kBadgerA[7][7] = {
    {0.025, 0.3, 0.38, 0.49, 0.51, 0.25, 0.25}, {0, 0.68, 0.74, 0.85, 0.68, 0.97, 0.97},
    {0, 0, 1.18, 1.02, 1.28, 0.84, 0.84},       {0, 0, 0, 1.41, 0.86, 1.14, 1.14},
    {0, 0, 0, 0, 1.62, 1.25, 1.25},             {0, 0, 0, 0, 0, 1.25, 1.25},
    {0, 0, 0, 0, 0, 0, 1.25}};
// Used in place of kBadgerA when the atom of the later row lies in a transition series. The first
// index is the PTrow of the other atom (0 or 1), the second is TranRow minus one.
const double kBadgerB[2][4] = {{0.15, 0.62, 0.97, 0.97}, {1.14, 1.17, 1.17, 1.17}};

// Looks up a type's properties without trusting the number: negative types and types past the
// table get one shared default record, so callers can read fields for dummy or made-up types
// without a check of their own. The reference stays valid as long as props is not resized.
const TypeProps& P(const std::vector<TypeProps>& props, std::int32_t t) {
  static const TypeProps none{};
  return t >= 0 && t < static_cast<std::int32_t>(props.size()) ? props[static_cast<std::size_t>(t)] : none;
}

// Decides whether a single bond between two such types needs its own bond type. Both ends must
// pass before bondMatch or the index choice in readMmffStretchSections treats the bond as a
// special single one.
bool conjugated(const TypeProps& p) { return p.mltb >= 2 || p.arom; }

// Reads one BOND (withR0) or CHG section into rules; 0 or 6 (12 for memory).
std::int32_t readPairSection(ParamCursor in, PairRuleTable& rules, bool bond) {
  // One index per section: for each pairSlot value the position of the first rule in that slot, -1
  // when the section has none. The positions count from the start of the shared rule arrays, not
  // from the start of this section.
  std::vector<std::int32_t> index(static_cast<std::size_t>(kTypeIndexSpan) + 21, -1);
  char line[134];
  double lastKey = -1;
  while (readParamLine(line, 132, in)) {
    if (line[0] == '$' && strncasecmp(line, "$END", 4) == 0) break;
    if (line[0] == '#' || line[0] == '*') continue;
    if (bond && (line[0] == '\n' || line[0] == 0)) continue;
    std::int32_t n[3] = {};
    double v[2] = {};
    // A BOND line carries three integers and two reals (force constant, then length), a CHG line
    // three integers and one real. The unused second real stays 0, so a and b keep the same length
    // in both tables.
    const int got = scanNumbers(line, n, 3, v, bond ? 2 : 1);
    const int bt = n[0], i = n[1], j = n[2];
    const double a = v[0], b = v[1];
    if (got < (bond ? 5 : 4)) {
      jobPrintf(bond ? "Couldn't parse line in BOND section.\n>> %s\n" : "Couldn't parse line in CHG section.\n>> %s\n", line);
      return 6;
    }
    // Joins the two types into one number so that lines compare by first type, then by second.
    // Equal keys pass, which lets one type pair have several rows with different bond types. The
    // order is required: bondMatch starts at the first row of a slot and stops as soon as the
    // first type grows past the one it wants.
    const double key = static_cast<double>(i) * kTypeIndexSpan + j;
    if (key < lastKey) {
      jobPrintf(bond ? "Bond entries in paramater file must be in order.\n>> %s\n"
                     : "Charge entries in paramater file must be in order.\n>> %s\n",
                line);
      return 6;
    }
    lastKey = key;
    const std::int32_t slot = pairSlot(i, j);
    // Keeps the first row of a slot; later rows of the same slot are reached by scanning on from
    // it. The range test covers types for which pairSlot gives a negative or too large slot: their
    // row is still stored, but gets no index entry.
    if (slot >= 0 && slot < static_cast<std::int32_t>(index.size()) && index[static_cast<std::size_t>(slot)] < 0)
      index[static_cast<std::size_t>(slot)] = static_cast<std::int32_t>(rules.bondType.size());
    rules.bondType.push_back(bt);
    rules.types.push_back(i);
    rules.types.push_back(j);
    rules.a.push_back(a);
    rules.b.push_back(b);
  }
  // Added once the section has been read whole. bondMatch goes through the indexes in this order,
  // so a match reached from an earlier section is returned before one from a later section.
  rules.index.push_back(std::move(index));
  return 0;
}

}  // namespace

// Fills the stretch, charge and backup tables from the parameter file and returns 0, or 6 for a
// line that cannot be used. The old contents are dropped first, so reading again replaces rows
// instead of appending to them. After a failure the tables can hold the rows read up to that
// point.
std::int32_t readStretchSections(StretchTables& T, ParamFile* file, std::uint32_t keyFlags, std::uint32_t optFlags) {
  if ((keyFlags & 7u) >= 6) {
    jobPrintf("   Reading in %d bond-stretch rules\n", file->lineCount[SEC_BOND]);
    jobPrintf("   Reading in %d backup stretch rules\n", file->lineCount[SEC_BNDK]);
    jobPrintf("   Reading in %d charge increment rules\n", file->lineCount[SEC_CHG]);
  }
  T.bond.clear();
  T.chg.clear();
  T.bndkZ.clear();
  T.bndkR0.clear();
  T.bndkK.clear();
  // A file object that brings ready-made terms fills the tables itself, and no text is parsed.
  if (file->builtTerms) {
    file->builtTerms->stretch(T, optFlags & 0x4000u);
    T.loaded = true;
    return 0;
  }
  if (!file->text) return 6;
  // Room for every row the type pass counted: no reallocation while the rows are read.
  auto reserve = [](PairRuleTable& t, std::int32_t count) {
    // A negative count reserves nothing. The types array takes twice the count because each rule
    // stores two types.
    const std::size_t n = count > 0 ? static_cast<std::size_t>(count) : 0;
    t.bondType.reserve(n), t.types.reserve(2 * n), t.a.reserve(n), t.b.reserve(n);
  };
  reserve(T.bond, file->lineCount[SEC_BOND]);
  reserve(T.chg, file->lineCount[SEC_CHG]);
  for (std::int32_t s = 0; s < file->sectionCount[SEC_BOND]; ++s)
    if (std::int32_t rc = readPairSection(sectionStart(*file, SEC_BOND, s), T.bond, true)) return rc;
  // Backup rows have no order check and no index. empiricalStretch searches them from the front,
  // so of two rows for the same element pair the earlier one counts.
  for (std::int32_t s = 0; s < file->sectionCount[SEC_BNDK]; ++s) {
    ParamCursor in = sectionStart(*file, SEC_BNDK, s);
    char line[134];
    while (readParamLine(line, 132, in)) {
      if (line[0] == '$' && strncasecmp(line, "$END", 4) == 0) break;
      if (line[0] == '#' || line[0] == '*') continue;
      std::int32_t z[2] = {};
      double rk[2] = {};
      if (scanNumbers(line, z, 2, rk, 2) < 4) {
        jobPrintf("Couldn't parse line in BNDK section.\n>> %s\n", line);
        return 6;
      }
      T.bndkZ.push_back(z[0]);
      T.bndkZ.push_back(z[1]);
      T.bndkR0.push_back(rk[0]);
      T.bndkK.push_back(rk[1]);
    }
  }
  for (std::int32_t s = 0; s < file->sectionCount[SEC_CHG]; ++s)
    if (std::int32_t rc = readPairSection(sectionStart(*file, SEC_CHG, s), T.chg, false)) return rc;
  T.loaded = true;
  return 0;
}

namespace {

// Result of the empirical rule. The source code has two parts: the last two digits tell which
// length rule was used (1 plain, 11 metal or noble gas, 21 negative order), the hundreds where the
// reference constant came from (1 a BNDK row, 2 the Badger-type formula, 3 no row and the constant
// set to zero).
struct Empirical {
  double k, r0;
  std::int32_t source;
};

Empirical empiricalStretch(const StretchTables& T, const std::vector<TypeProps>& props, std::int32_t t,
                           std::int32_t u, std::int32_t o) {
  const TypeProps &pi = P(props, t), &pj = P(props, u);
  const std::int32_t zi = pi.atomicNumber, zj = pj.atomicNumber;
  std::int32_t source = 1;
  const std::int32_t mi = pi.mltb, mj = pj.mltb;
  std::int32_t n = o;
  std::int32_t oe = o;
  if (o != 1) {
    // A bond with type 32 or 72 at either end keeps the single-bond length whatever its order. The
    // incoming order o is left alone, since the force constant is scaled by it at the end.
    if (t == 32 || u == 32 || t == 72 || u == 72) oe = n = 1;
    else if (o < 0) n = 1;
    // The delocalised orders shorten multiple and aromatic bonds only; a link read as single stays so.
    if (n >= 2) {
      // From here n is a shortening class and no longer a bond order: 4 takes off 0.15 and 5 takes
      // off 0.08. The aromatic test comes last and overrides the class chosen from the mltb codes.
      // Two aromatic carbons joined with order 2, neither with pilp set, get 1.548 - 0.15 - 0.008
      // = 1.390.
      if (mi == 1 && mj == 1) n = 4;
      else if ((mi == 1 && mj == 2) || (mi == 2 && mj == 1)) n = 5;
      if (pi.arom && pj.arom && oe != 1) n = (pi.pilp == 0 && pj.pilp == 0) ? 4 : 5;
    }
  }
  double ri = elementRow(zi).radius, rj = elementRow(zj).radius;
  if (zi == 1 && pi.crd > 1) ri *= 1.2;
  if (zj == 1 && pj.crd > 1) rj *= 1.2;
  if (zi < 19 && pi.xValue > 4) ri *= 1.04;
  if (zj < 19 && pj.xValue > 4) rj *= 1.04;
  // S stays the unshortened sum while R takes the bond-order correction. The reference length is
  // built from S and the real length from R, and their ratio is what stiffens a multiple bond.
  const double S = ri + rj;
  double R = S;
  switch (n) {
    case 5: R = S - 0.08; break;
    case 4: R = S - 0.15; break;
    case 3: R = S - 0.34; break;
    case 2: R = S - 0.2; break;
    // A single bond keeps the plain radii: mltb codes at both ends (an aromatic carbon and a
    // sulfoxide sulfur) say what the atoms can do, not that this bond is a multiple one.
    default: break;
  }
  double c, delta;
  const bool metal = isMetal(zi) || isMetal(zj);
  const bool noble = isNobel(zi) || isNobel(zj);
  // Metals are tested before noble gases, so a bond with one of each follows the metal rule. The
  // negative delta makes a metal bond 0.008 longer, where the other branches make theirs 0.008
  // shorter.
  if (metal) {
    c = (isHalogen(zi) || isHalogen(zj)) ? 0.08 : 0.01;
    delta = -0.008;
    source = 11;
  } else if (noble) {
    c = 0.04;
    delta = 0.008;
    source = 11;
  } else {
    delta = 0.008;
    c = (zi == 1 || zj == 1) ? 0.05 : 0.085;
  }
  // The absolute value makes the result independent of atom order and keeps pow away from a
  // negative base, which with the exponent 1.4 would give NaN.
  const double dchi = std::pow(std::fabs(elementRow(zi).chi - elementRow(zj).chi), 1.4);
  double r0 = R - delta - c * dchi;
  double rref = S - c * dchi - delta;
  // A negative order lengthens the bond: by 2 percent down to -3, and below that by 10 percent, or
  // 60 percent with hydrogen. The reference length is not stretched along with it, so the constant
  // drops. With no table row the factor 1.6 leaves about 6 percent of it, since 1.6 to the sixth
  // power is 16.8.
  if (o < 0) {
    source = 21;
    r0 *= o < -3 ? ((zi == 1 || zj == 1) ? 1.6 : 1.1) : 1.02;
  }
  double kref = 0;
  bool fromTable = false;
  for (std::size_t r = 0; r < T.bndkR0.size(); ++r) {
    const std::int32_t a = T.bndkZ[2 * r], b = T.bndkZ[2 * r + 1];
    // The element pair is matched in either order. A hit replaces the reference length as well as
    // the constant, because the two belong together in the scaling below.
    if ((a == zi && b == zj) || (a == zj && b == zi)) {
      kref = T.bndkK[r];
      rref = T.bndkR0[r];
      fromTable = true;
      break;
    }
  }
  if (fromTable) {
    source += 100;
  } else {
    source += 200;
    std::int32_t p1 = PTrow(zi), p2 = PTrow(zj);
    std::int32_t heavy = zj;
    // After the swap p1 is the smaller row, as both Badger tables expect, and heavy is the atom of
    // the later row. When the rows are equal heavy stays zj.
    if (p1 > p2) {
      std::swap(p1, p2);
      heavy = zi;
    }
    const std::int32_t tr = TranRow(heavy);
    // Carbon with iron has p1 = 1 and TranRow 1, so B is 1.14. Carbon with carbon reads
    // kBadgerA[1][1] = 0.68, and the reference constant becomes 1.86 / (1.540 - 0.68)^3, about
    // 2.92.
    const double B = (tr >= 1 && p1 <= 1) ? kBadgerB[p1][tr - 1] : kBadgerA[p1][p2];
    kref = 1.86 / std::pow(rref - B, 3);
  }
  // Zero-order bonds, unknown elements and types below 1 keep their estimated length but exert no
  // force. Without a BNDK row the source rises to the 300 range, which the report marks as a
  // zeroed constant.
  if (o == 0 || zi == 0 || zj == 0 || t < 1 || u < 1) {
    if (!fromTable) source += 100;
    kref = 0;
  }
  // The constant grows with the sixth power of reference length over actual length. For a C=C bond
  // whose ends both have mltb 2, r0 is 1.340 against a reference of 1.540, a factor of about 2.3,
  // and the order then doubles it. Order 5 gets no such multiplier.
  double k = kref * std::pow(rref / r0, 6);
  if (o >= 2 && o <= 4) k *= o;
  return {k, r0, source};
}

}  // namespace

void PairRuleTable::clear() {
  bondType.clear();
  types.clear();
  a.clear();
  b.clear();
  index.clear();
}

// Zero-based period of the element, used as an index into the 7 by 7 Badger table. Zero and
// negative numbers fall into row 0 and so stay inside the table.
std::int32_t PTrow(std::int32_t z) {
  if (z < 3) return 0;
  if (z <= 10) return 1;
  if (z <= 18) return 2;
  if (z <= 36) return 3;
  if (z <= 54) return 4;
  if (z <= 86) return 5;
  return 6;
}

// One-based transition series, or -1 outside them. Callers must test for at least 1 before they
// subtract one for the column of kBadgerB.
std::int32_t TranRow(std::int32_t z) {
  if (z >= 21 && z <= 30) return 1;
  if (z >= 39 && z <= 48) return 2;
  if (z >= 57 && z <= 80) return 3;
  if (z > 88) return 4;
  return -1;
}

double covalentRadius(std::int32_t z) { return elementRow(z).radius; }
double electronegativity(std::int32_t z) { return elementRow(z).chi; }

// Types up to 10 get two slots each, split on whether the second type is above 19; higher types
// share one slot for all partners. So (1, 5) is slot 0, (1, 20) is slot 1, (10, 20) is slot 19 and
// (11, anything) is slot 20. A first type below 1 gives a negative slot, which the callers filter
// out.
std::int32_t pairSlot(std::int32_t i, std::int32_t j) {
  if (i <= 10) return 2 * i - 2 + (j > 19 ? 1 : 0);
  if (i < kTypeIndexSpan) return i + 9;
  return 220;
}

// Returns the row of the first fitting rule, or -1. The pair is put in ascending order first, so
// rules must be written with the smaller type first to be found. The indexes are walked in section
// order, and readPairSection must have kept the rows sorted.
std::int32_t bondMatch(std::int32_t bt, std::int32_t t1, std::int32_t t2, const PairRuleTable& rules,
                       const std::vector<TypeProps>& props) {
  const std::int32_t a = t1 < t2 ? t1 : t2, b = t1 < t2 ? t2 : t1;
  const std::int32_t slot = pairSlot(a, b);
  const TypeProps &pa = P(props, a), &pb = P(props, b);
  const bool bothConj = conjugated(pa) && conjugated(pb);
  const bool anyX5 = pa.xValue == 5 || pb.xValue == 5;
  const std::int32_t nRules = static_cast<std::int32_t>(rules.bondType.size());
  for (const std::vector<std::int32_t>& index : rules.index) {
    if (slot < 0 || slot >= static_cast<std::int32_t>(index.size())) continue;
    const std::int32_t e = index[static_cast<std::size_t>(slot)];
    if (e < 0) continue;
    for (std::int32_t r = e; r < nRules && rules.types[2 * static_cast<std::size_t>(r)] <= a; ++r) {
      if (rules.types[2 * static_cast<std::size_t>(r)] != a || rules.types[2 * static_cast<std::size_t>(r) + 1] != b) continue;
      const std::int32_t rb = rules.bondType[static_cast<std::size_t>(r)];
      // How strictly the bond type must agree depends on the pair. A negative bt takes a rule
      // marked -1 or its own value. Two conjugated types distinguish 1 from the rest, so a bt of 2
      // looks for a rule of type 0. Other pairs take the first rule for their types, unless an end
      // has xValue 5, where the bond type must be equal.
      if (bt < 0) {
        if (rb == -1 || rb == bt) return r;
      } else if (bothConj) {
        if (rb == (bt == 1 ? 1 : 0)) return r;
      } else if (!anyX5) {
        return r;
      } else if (rb == bt) {
        return r;
      }
    }
  }
  return -1;
}

// Finds the stretch row joining two atoms given in either order, or -1. It starts at the first row
// of the lower atom and gives up when the lower atom of a row passes it, so rows must be grouped
// by ascending lower atom, as readMmffStretchSections writes them.
std::int32_t bondRow(std::int32_t a1, std::int32_t a2, const std::int32_t* atoms, std::int32_t nRows, const std::int32_t* first) {
  const std::int32_t lo = a1 < a2 ? a1 : a2, hi = a1 < a2 ? a2 : a1;
  if (lo < 0) return -1;
  std::int32_t r = first[lo];
  if (r < 0) return -1;
  for (; r < nRows; ++r) {
    const std::int32_t x = atoms[2 * r], y = atoms[2 * r + 1];
    const std::int32_t s = x < y ? x : y;
    if (s > lo) break;
    if ((x == lo && y == hi) || (x == hi && y == lo)) return r;
  }
  return -1;
}

// Empties the tables and resets the loaded flag together; with the flag left set, the next
// molecule would be matched against empty tables instead of having the file read again.
void freeMmffStretchSections(MmffTermTables& terms) {
  freeSolventRecords(terms.solvent);
  StretchTables& stretch = terms.stretch;
  stretch.bond.clear();
  stretch.chg.clear();
  stretch.bndkZ.clear();
  stretch.bndkR0.clear();
  stretch.bndkK.clear();
  stretch.loaded = false;
}

namespace {

// Partial charges from the formal charges by bond-charge increments (listed at print level 3 and
// up).
void chargesFromIncrements(const StretchTables& stretchTables, const std::vector<TypeProps>& props,
                           std::uint32_t level, MmCalcData* calc) {
  // Each atom keeps (1 - nb * u) of its formal charge, receives from each counted neighbour that
  // neighbour's fcadj times its formal charge, and loses the bond increment w. This needs the
  // stretch rows to be complete, since the MMFF bond type is looked up through them.
  const std::int32_t n = calc->nAtoms;
  const std::int32_t* z = calc->elements;
  const std::int32_t* type = calc->atomTypes.data();
  const BondTable* table = calc->bondTable;
  if (level >= 3) jobPrintf("\nBond-Charge Increments\n");
  calc->partialCharges.assign(static_cast<std::size_t>(n), 0.0);
  const std::vector<double>& q0 = calc->formalCharges;
  for (std::int32_t i = 0; i < n; ++i) {
    const std::int32_t t = type[i];
    const TypeProps& pt = P(props, t);
    std::int32_t defaults = 0;
    double pi = pt.pbci;
    // A zero pbci counts as missing and is estimated from the electronegativity; for carbon that
    // is -0.25 * 2.5 = -0.625. The defaults counter records such estimates for the clamp below and
    // for the listing.
    if (pi == 0) {
      pi = -0.25 * electronegativity(pt.atomicNumber);
      defaults = 1;
    }
    const double ui = pt.fcadj;
    double sum = 0;
    std::int32_t nb = 0;
    if (z[i] != 0) {
      for (const BondEntry& e : bondEntries(table, i + 1)) {
        const std::int32_t k = e.neighbour - 1;
        // Skipped before nb is raised, so a zero-order bond or an untyped neighbour takes no share
        // of this atom's formal charge.
        if (e.order == 0 || type[k] <= 0) continue;
        nb += 1;
        const TypeProps& pk = P(props, type[k]);
        double p = pk.pbci;
        if (p == 0) {
          p = -0.25 * electronegativity(pk.atomicNumber);
          defaults += 1;
        }
        const std::int32_t row =
            bondRow(i, k, calc->stretchAtoms.data(), calc->nStretch, calc->firstStretchRow.data());
        // A bond without a stretch row falls back to its plain order as the bond type.
        const std::int32_t bt = row >= 0 ? calc->bondTypeMmff[static_cast<std::size_t>(row)] : e.order;
        const std::int32_t rule = bondMatch(bt, t, type[k], stretchTables.chg, props);
        double w;
        if (rule >= 0) {
          w = stretchTables.chg.a[static_cast<std::size_t>(rule)];
          // Rules are written from the lower to the higher type, so the sign turns when this atom
          // has the higher one. A rule value of -0.28 adds 0.28 to the lower-type atom and takes
          // 0.28 from the other.
          if (t > type[k]) w = -w;
          if (e.order < 0) w /= -e.order;
        } else {
          w = p - pi;
          // Estimated increments are capped at 0.2 in size when a type above 99 is involved and a
          // pbci had to be guessed. Adding ten to the counter makes the cap visible in the
          // listing.
          if (w * w > 0.04 && (t > 99 || type[k] > 99) && defaults != 0) {
            defaults += 10;
            w = w >= 0 ? 0.2 : -0.2;
          }
          if (e.order == 5 && (pt.xValue == 5 || pk.xValue == 5)) w *= 0.3;
          if (e.order < 0) w /= -e.order;
        }
        sum += pk.fcadj * q0[static_cast<std::size_t>(k)] - w;
        if (level >= 3) {
          jobPrintf(" %4s - %4s : %7.4f ", atomLabel(calc, i), atomLabel(calc, k), w);
          if (pk.fcadj != 0)
            jobPrintf("%7.4f ", pk.fcadj);
          else
            jobPrintf("%7s ", " ");
          jobPrintf(", q(%3d)= %7.4f ", i + 1, sum);
          if (rule < 0)
            jobPrintf("(%2d)  (%6.4f - %6.4f)\n", defaults, pi, p);
          else
            jobPrintf("\n");
        }
      }
    }
    // An atom with element 0 skipped the neighbour loop, so both sum and nb are 0 and it simply
    // keeps its formal charge.
    calc->partialCharges[static_cast<std::size_t>(i)] = sum + (1 - nb * ui) * q0[static_cast<std::size_t>(i)];
  }
}

// The stretch rows built, with where each came from.
void printStretchTerms(const MmCalcData* calc) {
  jobPrintf("\nBond-Stretch Terms Used: (k*dr^2*( 1 + cs*dr +(7/12)*(cs*dr)^2))\n");
  for (std::int32_t r = 0; r < calc->nStretch; ++r) {
    const std::int32_t src = calc->stretchAux[static_cast<std::size_t>(r)];
    jobPrintf("%5d : %4s -%4s (%2d) -> %8.4f * (Rij - %8.4f)^2 ", r + 1,
              atomLabel(calc, calc->stretchAtoms[2 * r]), atomLabel(calc, calc->stretchAtoms[2 * r + 1]),
              calc->bondTypeMmff[static_cast<std::size_t>(r)], calc->stretchK[static_cast<std::size_t>(r)],
              calc->stretchR0[static_cast<std::size_t>(r)]);
    // Splits the source code again: 0 is a direct rule, 2 a rule found through equivalent types,
    // and 1, 11 and 21 are the empirical variants. A code of 301 prints as a star followed by +0:
    // a plain empirical length with a zeroed constant.
    const std::int32_t units = src % 100, hundreds = src / 100;
    jobPrintf("%s", units == 0    ? "  "
                    : units == 1  ? "* "
                    : units == 2  ? "1 "
                    : units == 11 ? "*u"
                    : units == 21 ? "*3"
                                  : "? ");
    jobPrintf("%s", hundreds <= 1   ? " \n"
                    : hundreds == 2 ? "+\n"
                    : hundreds == 3 ? "+0\n"
                    : hundreds == 4 ? "+l\n"
                                    : "+?\n");
  }
}

}  // namespace

// Reads the tables if needed, builds one stretch row per bond, counts what the later terms will
// need, then runs charges, van der Waals and solvation. Returns 0, or the code of the step that
// failed, 12 also standing for too many bonds. An early return leaves the rows built so far in
// calc.
std::int32_t readMmffStretchSections(ParamFile* file, std::vector<TypeProps>& props, MmffTermTables& terms,
                                     std::uint32_t* keyFlags, MmCalcData* calc) {
  const std::uint32_t level = *keyFlags & 7u;
  StretchTables& stretchTables = terms.stretch;
  if (file->loadState < 2 || !stretchTables.loaded) {
    if (std::int32_t rc = readStretchSections(stretchTables, file, *keyFlags, calc->modelFlags)) return rc;
  }
  const std::int32_t n = calc->nAtoms;
  const std::int32_t* z = calc->elements;
  const std::int32_t* type = calc->atomTypes.data();
  const BondTable* table = calc->bondTable;
  // The vectors could grow further; this limit is enforced on purpose, and passing it ends the
  // build with code 12.
  std::int32_t capacity = calc->termStoreCap > 0 ? calc->termStoreCap : (table ? table->bondCount() + n : n);
  if (capacity < 1) capacity = 1;
  calc->stretchAtoms.clear();
  calc->stretchK.clear();
  calc->stretchR0.clear();
  calc->bondTypeMmff.clear();
  calc->stretchAux.clear();  // source code of each row, for the report
  calc->firstStretchRow.assign(static_cast<std::size_t>(n), -1);
  std::int32_t nBendSb = 0, nOop = 0, nTorsion = 0, extraAngles = 0;
  std::vector<std::vector<std::int32_t>> nbrs(static_cast<std::size_t>(n));
  for (std::int32_t i = 0; i < n; ++i)
    for (const BondEntry& e : bondEntries(table, i + 1)) nbrs[static_cast<std::size_t>(i)].push_back(e.neighbour - 1);
  for (std::int32_t i = 0; i < n; ++i) {
    const TypeProps& pt = P(props, type[i]);
    if (pt.xValue == 5) extraAngles += 10;
    if (pt.xValue == 6) extraAngles += 16;
    std::int32_t real = 0;
    for (std::int32_t k : nbrs[static_cast<std::size_t>(i)]) real += z[k] > 0 && isConnc(table, i, k) > 0;
    if (real == 3) nOop += 1;
    for (std::int32_t j : nbrs[static_cast<std::size_t>(i)]) {
      // Each bond is handled once, from its lower atom. An angle is counted at the bond that holds
      // its lower-numbered end: with centre 0 and ends 1 and 2 it is counted at bond 0-1 and not
      // again at 0-2.
      if (j <= i) continue;
      for (std::int32_t k : nbrs[static_cast<std::size_t>(j)])
        if (k > i) nBendSb += 1, extraAngles += z[k] == 0;
      for (std::int32_t k : nbrs[static_cast<std::size_t>(i)])
        if (k > j) nBendSb += 1, extraAngles += z[k] == 0;
      // Product of the other neighbours on both sides, 3 * 3 = 9 for ethane. In a three-membered
      // ring this also counts the case where both outer atoms are the same, so it is an upper
      // bound.
      nTorsion += static_cast<std::int32_t>((nbrs[static_cast<std::size_t>(j)].size() - 1) * (nbrs[static_cast<std::size_t>(i)].size() - 1));
      const std::int32_t t = type[i], u = type[j];
      const std::int32_t o = isConnc(table, i, j);
      const TypeProps& pu = P(props, u);
      std::int32_t index = 0;
      if (o == 0) {
        if (z[i] > 0 && z[j] > 0) continue;
        index = 1;
      } else if (o == 1) {
        // Chooses the MMFF bond type of a single bond. Between two conjugated types it is 1, as
        // for the link between two aromatic rings, except for the listed type pairs and for an end
        // with coordination 1, which take 0.
        if (!(conjugated(pt) && conjugated(pu))) {
          index = (pt.xValue == 5 || pu.xValue == 5) ? 1 : 0;
        } else {
          const bool zero = (t == 17 && z[j] == 6) || (u == 17 && z[i] == 6) || ((t == 45 || t == 46) && z[j] == 6) ||
                            ((u == 45 || u == 46) && z[i] == 6) || (t == 45 && z[j] != 8) || (u == 45 && z[i] != 8) ||
                            (t == 61 && u != 60) || (u == 61 && t != 60);
          index = zero ? 0 : ((pt.crd == 1 || pu.crd == 1) ? 0 : 1);
        }
      } else if (o >= 2 && o <= 5) {
        index = 0;
      } else if (o == -1) {
        index = 1;
      } else {
        index = o;
      }
      std::int32_t rule = -1, source = 0;
      // Lookups go from specific to general: the -1 rules for a negative order, the rule for the
      // chosen bond type, the same with equivalent types, and last the empirical estimate. The
      // estimate uses the atoms' own types and overwrites the source code 2 set before it.
      if (o < 0) rule = bondMatch(-1, t, u, stretchTables.bond, props);
      if (rule < 0) rule = bondMatch(index, t, u, stretchTables.bond, props);
      if (rule < 0 && (P(props, t).eq[0] != t || pu.eq[0] != u)) {
        rule = bondMatch(index, P(props, t).eq[0], pu.eq[0], stretchTables.bond, props);
        source = 2;
      }
      double k, r0;
      if (rule >= 0) {
        k = stretchTables.bond.a[static_cast<std::size_t>(rule)];
        r0 = stretchTables.bond.b[static_cast<std::size_t>(rule)];
      } else {
        const Empirical e = empiricalStretch(stretchTables, props, t, u, o);
        k = e.k;
        r0 = e.r0;
        source = e.source;
      }
      const std::int32_t row = static_cast<std::int32_t>(calc->stretchK.size());
      // Checked before the first push, so the parallel row arrays keep equal lengths when the
      // build stops here.
      if (row + 1 > capacity) {
        jobPrintf("Warning: Too many bonds: %d > %d\n", row + 1, capacity);
        return 12;
      }
      calc->stretchAtoms.push_back(i);
      calc->stretchAtoms.push_back(j);
      calc->stretchK.push_back(k);
      calc->stretchR0.push_back(r0);
      calc->bondTypeMmff.push_back(index);
      calc->stretchAux.push_back(source);
      if (calc->firstStretchRow[static_cast<std::size_t>(i)] < 0) calc->firstStretchRow[static_cast<std::size_t>(i)] = row;
    }
  }
  // Must be set before the charges are computed, because bondRow uses it as the end of the rows.
  calc->nStretch = static_cast<std::int32_t>(calc->stretchK.size());
  calc->bendSlots = nBendSb;
  calc->oopCap = nOop;
  calc->nTorsion = nTorsion;
  calc->cosAngleCap = extraAngles;
  chargesFromIncrements(stretchTables, props, level, calc);
  if (std::int32_t rc = buildVdwTables(props, calc)) return rc;
  if (std::int32_t rc = assignSolvation(file, props, terms.solvent, *keyFlags, calc)) return rc;
  if (level >= 3) printStretchTerms(calc);
  // With load state 0 the tables serve this one molecule and are dropped; other states keep them
  // for the next call.
  if (file->loadState == 0) freeMmffStretchSections(terms);
  return 0;
}

}  // namespace qv::params
