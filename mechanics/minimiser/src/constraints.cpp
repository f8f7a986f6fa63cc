// Constraints as penalty terms and frozen groups as switched-off terms, applied to the term
// lists before a minimisation and taken back afterwards.
#include "qv/minimiser/constraints.h"

#include "qv/common/messages.h"
#include "qv/mm/mm_options.h"
#include "qv/minimiser/pair_list_ops.h"

#include <algorithm>
#include <cmath>
#include <new>

using qv::common::jobPrintf;
using qv::mm::CONS_ANGLE;
using qv::mm::CONS_DIHEDRAL;
using qv::mm::CONS_DISTANCE;
using qv::mm::CONS_NOE;
using qv::mm::CONS_PLANE;
using qv::mm::farMultipole;
using qv::mm::ForceField;
using qv::mm::ForceFieldTraits;
using qv::mm::MmCalcData;
using qv::mm::MmConstraint;
using qv::mm::MmMolecule;
using qv::mm::MmPin;
using qv::mm::PairList;
using qv::mm::RUN_CONSTRAIN;
using qv::mm::RUN_USEFROZEN;
using qv::mm::traitsOf;

namespace qv::minimiser {

namespace {

// Constraint angles arrive in degrees and are stored in radians. The inverse factor is applied
// twice to angle force constants, turning a value per square degree into one per square radian: 1
// becomes about 3282.8.
constexpr double kDegToRad = 0.01745329252;
constexpr double kRadToDeg = 57.29577951;

// Value 1 is left out because the undo log uses L_BEND + 1 for the linear-angle block, which
// shares the bend arrays but has its own counter. A new list must not take that number.
enum ListId : std::int32_t { L_BEND = 0, L_COS = 2, L_HARM = 3, L_OOP = 4, L_TORSION = 5, L_STRETCH = 6, L_TCONS = 7 };
// The first word of each undo record. Records differ in length: LOG_NEGATED and LOG_COSTAKEN take
// 2 words, LOG_SIZE 3, the others 4. A new kind must also be entered in recordLength of unsetCons,
// or the log is read out of step.
enum LogKind : std::int32_t { LOG_NEGATED = 1, LOG_ROTATE = 2, LOG_PAIR = 3, LOG_INSERT = 4, LOG_SIZE = 5, LOG_COSTAKEN = 6 };

// One term list: parallel arrays with their per-term strides.
struct Terms {
  // is and ds count the array entries per term, so term t starts at t * is in the atom records and
  // at t * ds[k] in parameter array k. All arrays of a list must move together to keep atoms and
  // parameters matched.
  std::vector<std::int32_t>* ints = nullptr;
  int is = 0;
  std::vector<double>* d[3] = {nullptr, nullptr, nullptr};
  int ds[3] = {0, 0, 0};
  // The number of whole terms that fit in the shortest array. An empty parameter array does not
  // count, so an optional table that was not filled does not make the list look full.
  std::int32_t slots() const {
    std::size_t n = ints && is ? ints->size() / is : 0;
    for (int k = 0; k < 3; ++k)
      if (d[k] && ds[k] && !d[k]->empty()) n = std::min(n, d[k]->size() / ds[k]);
    return static_cast<std::int32_t>(n);
  }
  // Moves one stride-wide record and closes the gap. With terms A B C D, from 1 to 3 gives A C D
  // B, and from 3 to 1 on the result gives A B C D again. That exact inverse is what the undo log
  // relies on.
  template <class V>
  static void rot(V& v, int stride, std::int32_t from, std::int32_t to) {
    // An array too short to hold both positions is left alone, which covers empty optional
    // parameter tables.
    if (!stride || v.size() < static_cast<std::size_t>(std::max(from, to) + 1) * stride) return;
    auto b = v.begin();
    if (from < to) std::rotate(b + from * stride, b + (from + 1) * stride, b + (to + 1) * stride);
    else if (from > to) std::rotate(b + to * stride, b + from * stride, b + (from + 1) * stride);
  }
  // Moves term from to position to; the terms between shift by one.
  void rotate(std::int32_t from, std::int32_t to) const {
    rot(*ints, is, from, to);
    for (int k = 0; k < 3; ++k)
      if (d[k]) rot(*d[k], ds[k], from, to);
  }
  // The atom records and the first parameter array are resized in every case; a later optional
  // array that is empty stays empty, so growing a list does not create a table that was not in
  // use. Added entries start at zero.
  void resizeSlots(std::int32_t n) const {
    ints->resize(static_cast<std::size_t>(n) * is);
    for (int k = 0; k < 3; ++k)
      if (d[k] && (!d[k]->empty() || k == 0)) d[k]->resize(static_cast<std::size_t>(n) * ds[k]);
  }
};

// Maps a list number to its arrays and strides. Any number without a case gets the
// torsion-constraint arrays, so the L_BEND + 1 marker of the undo log has to be turned into L_BEND
// before the call.
Terms terms(MmCalcData& c, std::int32_t id) {
  Terms t;
  switch (id) {
    case L_BEND:
      t.ints = &c.bendAtoms, t.is = 5, t.d[0] = &c.bendParams, t.ds[0] = 4;
      break;
    case L_COS:
      t.ints = &c.cosAngleAtoms, t.is = 5, t.d[0] = &c.cosAngleParams, t.ds[0] = 5;
      break;
    case L_HARM:
      t.ints = &c.harmBendAtoms, t.is = 5, t.d[0] = &c.harmBendParams, t.ds[0] = 2;
      break;
    case L_OOP:
      t.ints = &c.oopAtoms, t.is = 8, t.d[0] = &c.oopK, t.ds[0] = 1, t.d[1] = &c.oopParams, t.ds[1] = 4;
      break;
    case L_TORSION:
      t.ints = &c.torsionAtoms, t.is = 8, t.d[0] = &c.torsionParams, t.ds[0] = 4, t.d[1] = &c.torsionExtra, t.ds[1] = 1;
      break;
    case L_STRETCH:
      t.ints = &c.stretchAtoms, t.is = 2, t.d[0] = &c.stretchK, t.ds[0] = 1, t.d[1] = &c.stretchR0, t.ds[1] = 1;
      break;
    default:
      t.ints = &c.torsionConsAtoms, t.is = 8, t.d[0] = &c.torsionConsParams, t.ds[0] = 4;
  }
  return t;
}

// What both passes share: the calculation data, the group number of each atom and two force-field
// switches. Changes that must be taken back are recorded through log() in the order they are made.
struct Ctx {
  MmCalcData& c;
  const std::int32_t* groups;
  bool harm = false, mm4 = false;
  const char* label(std::int32_t a) const {
    if (c.labels && a >= 0 && a < c.nAtoms) return c.labels + static_cast<std::size_t>(a) * c.labelWidth;
    return "";
  }
  // With no group array, or for an atom index out of range, the answer is 1, the group that
  // rigid() treats as free. An unresolved atom (-1) therefore keeps its term active.
  std::int32_t group(std::int32_t a) const { return groups && a >= 0 && a < c.nAtoms ? groups[a] : 1; }
  // A term is rigid when all its atoms are in one group and that group is neither 1 nor negative.
  // Groups 2,2,2 are rigid; 2,2,3 and 1,1,1 are not.
  bool rigid(std::initializer_list<std::int32_t> atoms) const {
    const std::int32_t g = group(*atoms.begin());
    if (g == 1 || g < 0) return false;
    for (std::int32_t a : atoms)
      if (group(a) != g) return false;
    return true;
  }
  void log(std::initializer_list<std::int32_t> rec) { c.consUndoLog.insert(c.consUndoLog.end(), rec); }
  // Parks term t behind the active ones of a list whose active block is [0, count).
  void drop(std::int32_t list, std::int32_t t, std::int32_t& count) {
    // With count 5 and t 1, terms 2..4 move down to 1..3, the dropped term lands in slot 4 and
    // count becomes 4. The log must hold the positions from before the decrement, since unsetCons
    // rotates between those same two slots.
    terms(c, list).rotate(t, count - 1);
    log({LOG_ROTATE, list, t, count - 1});
    --count;
  }
  // Ligand point p is coded as -1 - p, and its record starts at 32 * p with the atom of the point.
  // Code -3 is point 2, read at index 64. A point outside the table gives -1.
  std::int32_t ligandAtom(std::int32_t code) const {  // an angle record's atom (ligand codes < 0)
    if (code >= 0) return code;
    const std::size_t at = static_cast<std::size_t>(-code - 1) * 32;
    return at < c.ligandMembers.size() ? c.ligandMembers[at] : -1;
  }
  // Finds the stretch between two atoms in either order, looking through the nStretch and
  // nStretch2 blocks. Constraint rows are appended behind these blocks and so are not found. -1
  // means no such bond, or an atom given as a negative code.
  std::int32_t stretchIndex(std::int32_t a, std::int32_t b) const {
    if (a < 0 || b < 0) return -1;
    const std::int32_t n = c.nStretch + c.nStretch2;
    for (std::int32_t t = 0; t < n && 2 * static_cast<std::size_t>(t) + 1 < c.stretchAtoms.size(); ++t) {
      const std::int32_t p = c.stretchAtoms[2 * t], q = c.stretchAtoms[2 * t + 1];
      if ((p == a && q == b) || (p == b && q == a)) return t;
    }
    return -1;
  }
  std::int32_t ligandIndex(std::int32_t atom) const {
    for (std::int32_t p = 0; p < c.nLigandPoints && 32 * static_cast<std::size_t>(p) < c.ligandMembers.size(); ++p)
      if (c.ligandMembers[32 * p] == atom) return p;
    return -1;
  }
};

// A stride of zero or less marks a list not yet set up. Resetting it in other cases would lose the
// pairs it already holds.
void ensurePairList(PairList& l, std::int32_t n) {
  if (l.stride <= 0) pairListReset(l, n);
}

// Takes a copy of the pairs, so that callers can delete from or add to the list while they loop.
std::vector<std::pair<std::int32_t, std::int32_t>> pairsOf(const PairList& l) {
  std::vector<std::pair<std::int32_t, std::int32_t>> out;
  forEachPair(l, [&](std::int32_t a, std::int32_t b) { out.push_back({a, b}); });
  return out;
}

// Switches off the terms whose atoms all lie in one frozen group. Stretches change sign in place,
// other bonded terms are parked behind the active ones, and non-bonded pairs leave their lists.
// The pass runs before the constraints, which then work on the shortened lists.
void frozenPass(Ctx& x, bool multipole) {
  MmCalcData& c = x.c;
  const bool verbose = c.verbosity > 2, totals = c.verbosity > 1;
  std::int32_t n = 0;
  const std::int32_t nS = c.nStretch + c.nStretch2;
  for (std::int32_t t = 0; t < nS; ++t) {
    const std::int32_t a = c.stretchAtoms[2 * t], b = c.stretchAtoms[2 * t + 1];
    if (!x.rigid({a, b})) continue;
    if (verbose) jobPrintf("Zeroing rigid bond force: %4s -%4s\n", x.label(a), x.label(b));
    // Stretches are negated and not moved because angle and torsion records refer to them by
    // index. Only a positive constant is flipped and logged, so one that is already negative or
    // zero keeps its value when the log is undone.
    if (c.stretchK[t] > 0) {
      c.stretchK[t] = -c.stretchK[t];
      x.log({LOG_NEGATED, t});
    }
    ++n;
  }
  if (totals) jobPrintf("Dropped %d rigid bond forces\n", n);
  c.zeroedStretches = n;
  // count refers to the list's own counter in MmCalcData, so the loop bound shrinks with each
  // drop. The result is the number of terms now parked, which later insertions need to find the
  // end of the used slots.
  auto dropRigid = [&](std::int32_t list, const std::vector<std::int32_t>& recs, std::int32_t& count, int stride,
                       const char* line, bool ligand) {
    std::int32_t dropped = 0;
    for (std::int32_t t = 0; t < count;) {
      const std::int32_t* r = recs.data() + static_cast<std::size_t>(t) * stride;
      bool isRigid;
      std::int32_t a, b, cc, dd = -1;
      if (list == L_OOP || list == L_TORSION) {
        a = r[0], b = r[1], cc = r[2], dd = r[3];
        isRigid = x.rigid({a, b, cc, dd});
      } else {
        // Angle records begin with two stretch indices, so their atoms are entries 2 to 4, while
        // torsion and out-of-plane records begin with the atoms. Cosine angles may name a ligand
        // point by a negative code, which has to be resolved before its group can be looked up.
        a = ligand ? x.ligandAtom(r[2]) : r[2];
        b = ligand ? x.ligandAtom(r[3]) : r[3];
        cc = ligand ? x.ligandAtom(r[4]) : r[4];
        isRigid = x.rigid({a, b, cc});
      }
      if (!isRigid) {
        ++t;
        continue;
      }
      if (verbose) {
        if (list == L_OOP) jobPrintf(line, x.label(a), x.label(b), x.label(cc), x.label(dd));
        else if (list == L_TORSION) jobPrintf(line, x.label(a), x.label(b), x.label(cc), x.label(dd));
        else jobPrintf(line, x.label(a), x.label(b), x.label(cc));
      }
      // t stays where it is, because the following term has just moved into this slot and still
      // has to be tested.
      x.drop(list, t, count);
      ++dropped;
    }
    return dropped;
  };
  if (x.harm) {
    c.droppedBends = dropRigid(L_HARM, c.harmBendAtoms, c.nHarmBend, 5, "Dropping rigid angle force: %4s -%4s -%4s\n", false);
    if (totals) jobPrintf("Dropped %d rigid angle forces\n", c.droppedBends);
  } else {
    c.droppedBends = dropRigid(L_BEND, c.bendAtoms, c.nBend, 5, "Dropping rigid angle force: %4s -%4s -%4s\n", false);
    c.droppedCosAngles =
        dropRigid(L_COS, c.cosAngleAtoms, c.nCosAngle, 5, "Dropping rigid angle force: %4s -%4s -%4s\n", true);
    if (totals) jobPrintf("Dropped %d rigid angle forces\n", c.droppedBends + c.droppedCosAngles);
    // Linear angles sit at the top of the bend arrays; the block shrinks from below.
    std::int32_t dropped = 0;
    // The linear block is [bendSlots - nLinear, bendSlots). With bendSlots 10 and nLinear 3 it is
    // 7..9: if 9 is rigid it goes to slot 7, the old 7 and 8 move up to 8 and 9, and nLinear
    // becomes 2. Slot 9 is then tested again with its new term.
    for (std::int32_t s = c.bendSlots - 1; s >= c.bendSlots - c.nLinear;) {
      const std::int32_t* r = c.bendAtoms.data() + 5 * static_cast<std::size_t>(s);
      if (!x.rigid({r[2], r[3], r[4]})) {
        --s;
        continue;
      }
      if (verbose) jobPrintf("Dropping rigid linear angle: %4s -%4s -%4s\n", x.label(r[2]), x.label(r[3]), x.label(r[4]));
      const std::int32_t lowest = c.bendSlots - c.nLinear;
      terms(c, L_BEND).rotate(s, lowest);
      // The list number L_BEND + 1 tells unsetCons to raise nLinear again, not nBend, although the
      // same arrays are rotated.
      x.log({LOG_ROTATE, L_BEND + 1, s, lowest});
      --c.nLinear;
      ++dropped;
      if (s < c.bendSlots - c.nLinear) break;
    }
    c.droppedLinear = dropped;
    if (totals) jobPrintf("Dropped %d rigid linear-angle forces\n", dropped);
  }
  c.droppedOop = dropRigid(L_OOP, c.oopAtoms, c.nOop, 8, "Dropping rigid OOP force: %4s -%4s -%4s; %4s\n", false);
  if (totals) jobPrintf("Dropped %d rigid OOP forces\n", c.droppedOop);
  c.droppedTorsions =
      dropRigid(L_TORSION, c.torsionAtoms, c.nTorsion, 8, "Dropping rigid torsion term: %4s -%4s -%4s -%4s\n", false);
  if (totals) jobPrintf("Dropped %d rigid torsion forces\n", c.droppedTorsions);
  // Non-bonded pairs inside one group.
  std::int32_t pairs = 0;
  // The list is emptied first so that it holds just the pairs this pass removes; unsetCons puts
  // its whole content back into nbLists[0].
  pairListReset(c.ignored14, c.nAtoms);
  // In far-multipole mode the close pairs are held in nbLists[0] and pairs15x, and each has its
  // own list of ignored pairs. Otherwise four range lists are searched.
  if (multipole) {
    for (auto [a, b] : pairsOf(c.nbLists[0]))
      if (x.rigid({a, b})) {
        if (verbose) jobPrintf("Dropping rigid nonbonded term: (%d) %4s -%4s\n", 14, x.label(a), x.label(b));
        pairListAdd(c.ignored14, a, b);
        pairListDel(c.nbLists[0], a, b);
        ++pairs;
      }
    pairListReset(c.ignored15x, c.nAtoms);
    for (auto [a, b] : pairsOf(c.pairs15x))
      if (x.rigid({a, b})) {
        if (verbose) jobPrintf("Dropping rigid nonbonded term: (%d) %4s -%4s\n", 15, x.label(a), x.label(b));
        pairListAdd(c.ignored15x, a, b);
        pairListDel(c.pairs15x, a, b);
        ++pairs;
      }
  } else {
    for (std::int32_t L = 0; L < 4; ++L)
      for (auto [a, b] : pairsOf(c.nbLists[L]))
        if (x.rigid({a, b})) {
          if (verbose) jobPrintf("Dropping rigid nonbonded term: (%d) %4s -%4s\n", L + 1, x.label(a), x.label(b));
          pairListDel(c.nbLists[L], a, b);
          // Pairs of list 0 are kept in ignored14 and come back from there. Those of lists 1 to 3
          // need a log record that names their list.
          if (L == 0) pairListAdd(c.ignored14, a, b);
          else x.log({LOG_PAIR, L, a, b});
          ++pairs;
        }
  }
  if (totals) jobPrintf("Dropped %d nonbonded terms from lists\n        May drop more long range terms\n", pairs);
}

// A positive sigma is itself the force constant; otherwise the fallback is used. For a distance
// the fallback is 500 * (1 - sigma), so 0 gives 500 and -1 gives 1000.
double sigmaConstant(double sigma, double fallback) { return sigma > 0 ? sigma : fallback; }

// Room for one more term at slot s (growing the arrays, logged so unsetCons shrinks them back).
void roomFor(Ctx& x, std::int32_t list, std::int32_t s) {
  // The old size is logged before the list grows. Undoing the log backwards then removes the later
  // changes first and cuts the arrays last.
  const Terms t = terms(x.c, list);
  const std::int32_t have = t.slots();
  if (s < have) return;
  x.log({LOG_SIZE, list, have});
  t.resizeSlots(s + 1);
}

// A constraint term at slot at of a list with a parked block behind it: the parked block moves up.
void insertBeforeParked(Ctx& x, std::int32_t list, std::int32_t at, std::int32_t usedEnd) {
  // With 4 active terms and 2 parked ones in slots 4 and 5, at is 4 and usedEnd is 6: the free
  // slot 6 comes to 4 and the parked terms move to 5 and 6. The active terms below at keep their
  // index, so entries of map stay valid.
  const Terms t = terms(x.c, list);
  if (t.slots() < usedEnd + 1) {
    x.log({LOG_SIZE, list, t.slots()});
    t.resizeSlots(usedEnd + 1);
  }
  t.rotate(usedEnd, at);  // the free slot at usedEnd comes to at
  x.log({LOG_INSERT, list, at, usedEnd});
}

// The constraint rows of one pass, appended after the active terms; map[w] and saved[2w..] keep
// what each constraint overrode.
struct ConstraintRows {
  // For constraint w, map holds the index of the term it replaced, or -1 if there was none. A
  // distance may also give -2, -3 or -4 for a pair taken from nbLists[0], [1] or [2]. saved has
  // two values per constraint.
  Ctx& x;
  MmCalcData& c;
  std::int32_t* map;
  double* saved;
  bool verbose;
  std::int32_t nextStretch;
  std::int32_t parkedHarm;  // harmonic family: parked bends behind the active ones

  // Constraint stretches follow directly after both stretch blocks; no parked terms lie in
  // between, since frozen stretches stay in place. Atoms are stored lower index first.
  void appendStretch(std::int32_t a, std::int32_t b, double k, double r0) {
    roomFor(x, L_STRETCH, nextStretch);
    c.stretchAtoms[2 * nextStretch] = std::min(a, b);
    c.stretchAtoms[2 * nextStretch + 1] = std::max(a, b);
    c.stretchK[nextStretch] = k;
    c.stretchR0[nextStretch] = r0;
    ++nextStretch;
    ++c.nConsStretch;
  }
  // Where a constraint acts on a ligand point (element 0), the force constant of that point is
  // made active. This does not apply to the harmonic-bend force fields.
  void ligandsOn(std::initializer_list<std::int32_t> atoms) {
    if (x.harm) return;
    for (std::int32_t a : atoms)
      if (a >= 0 && a < c.nAtoms && c.elements && c.elements[a] == 0) useLig(&c, a);
  }

  // An existing bond gives up its own force constant to the constraint. Without a bond, the pair
  // is moved from its non-bonded list to shortRangePairs, and the code in map records where it
  // came from.
  void distance(std::int32_t w, const MmConstraint& k, std::int32_t a, std::int32_t b, double sigma) {
    if (verbose)
      jobPrintf("    Bond length: %4s -%4s %13s r= %8.3f  sigma = %7.2f\n", x.label(a), x.label(b), "",
                k.value, sigma);
    if (a > b) std::swap(a, b);
    const std::int32_t t = x.stretchIndex(a, b);
    if (t >= 0) {
      if (verbose) jobPrintf("%22s Overriding previous bond stretch term\n", "");
      saved[2 * w] = c.stretchK[t];
      saved[2 * w + 1] = c.stretchR0[t];
      // The constant is zeroed but the row stays, so stretch indices held by other records remain
      // valid.
      c.stretchK[t] = 0;
      map[w] = t;
      if (!x.harm) {
        if (c.elements && c.elements[a] == 0) negateEtaBonds(a, b, &c);
        if (c.elements && c.elements[b] == 0) negateEtaBonds(b, a, &c);
      }
    } else {
      for (std::int32_t L = 0; L < 3; ++L)
        if (pairListHas(c.nbLists[L], a, b)) {
          pairListDel(c.nbLists[L], a, b);
          ensurePairList(c.shortRangePairs, c.nAtoms);
          pairListAdd(c.shortRangePairs, a, b);
          map[w] = -2 - L;
          break;
        }
    }
    appendStretch(a, b, sigmaConstant(sigma, 500 * (1 - sigma)), k.value);
    ligandsOn({a, b});
  }
  // An upper bound on the distance. It is stored as a stretch with a negative reference length,
  // which sets it apart from a fixed distance. It overrides no other term, so its map entry stays
  // -1.
  void noe(const MmConstraint& k, std::int32_t a, std::int32_t b, double sigma) {
    if (verbose)
      jobPrintf("    Bond length: %4s -%4s %13s r< %8.3f  sigma = %7.2f\n", x.label(a), x.label(b), "",
                k.value, sigma);
    appendStretch(a, b, sigmaConstant(sigma, 500 * (1 - sigma)), -k.value);
    ligandsOn({a, b});
  }
  void angle(std::int32_t w, const MmConstraint& k, std::int32_t a, std::int32_t b, std::int32_t cc,
             double sigma) {
    if (verbose)
      jobPrintf("    Bond angle : %4s -%4s -%4s %7sth= %8.3f  sigma = %7.2f\n", x.label(a), x.label(b),
                x.label(cc), "", k.value, sigma);
    // The angle is the same read from either end, so the ends are put in ascending order; the
    // searches below still accept both directions.
    if (cc < a) std::swap(a, cc);
    const double theta0 = k.value * kDegToRad;
    if (x.harm) {
      // The new row goes after the active bends and earlier angle constraints but before the
      // parked bends, so the active rows stay in one block. nHarmBend itself is not raised;
      // nAngleCons counts the added rows.
      const std::int32_t slot = c.nHarmBend + c.nAngleCons;
      insertBeforeParked(x, L_HARM, slot, c.nHarmBend + c.nAngleCons + parkedHarm);
      std::int32_t rec[5] = {x.stretchIndex(a, b), x.stretchIndex(b, cc), a, b, cc};
      for (std::int32_t t = 0; t < c.nHarmBend; ++t) {
        const std::int32_t* r = c.harmBendAtoms.data() + 5 * static_cast<std::size_t>(t);
        if (r[3] == b && ((r[2] == a && r[4] == cc) || (r[2] == cc && r[4] == a))) {
          if (verbose) jobPrintf("%22s Overriding previous angle bend term\n", "");
          map[w] = t;
          saved[2 * w] = c.harmBendParams[2 * t + 1];
          c.harmBendParams[2 * t + 1] = 0;
          // The record of the replaced term is reused with its stretch indices and atom order. The
          // pointer r is taken after the insertion, which may have moved the array.
          std::copy(r, r + 5, rec);
          break;
        }
      }
      std::copy(rec, rec + 5, c.harmBendAtoms.begin() + 5 * static_cast<std::ptrdiff_t>(slot));
      c.harmBendParams[2 * slot] = theta0;
      c.harmBendParams[2 * slot + 1] = sigmaConstant(sigma, 10 * (1 - sigma)) * kRadToDeg * kRadToDeg;
    } else {
      const std::int32_t slot = c.cosAngleConsStart + c.nAngleCons;
      roomFor(x, L_COS, slot);
      std::int32_t rec[5] = {x.stretchIndex(a, b), x.stretchIndex(b, cc), a, b, cc};
      bool found = false;
      // Ordinary bends are searched first and cosine angles second. Both kinds store a plain index
      // in map, so a cosine match needs the extra log record below.
      for (std::int32_t t = 0; t < c.nBend && !found; ++t) {
        const std::int32_t* r = c.bendAtoms.data() + 5 * static_cast<std::size_t>(t);
        if (r[3] == b && ((r[2] == a && r[4] == cc) || (r[2] == cc && r[4] == a))) {
          if (verbose) jobPrintf("%22s Overriding previous angle bend term\n", "");
          map[w] = t;
          saved[2 * w] = c.bendParams[4 * t + 1];
          c.bendParams[4 * t + 1] = 0;
          std::copy(r, r + 5, rec);
          found = true;
        }
      }
      if (!found) {
        std::int32_t ea = a, ec = cc;
        // Cosine-angle records name a ligand point by its code, not by its atom, so the ends are
        // translated before the search. An end given as a code has no stretch index and gets -1.
        if (c.elements && c.elements[a] == 0 && x.ligandIndex(a) >= 0) ea = -1 - x.ligandIndex(a);
        if (c.elements && c.elements[cc] == 0 && x.ligandIndex(cc) >= 0) ec = -1 - x.ligandIndex(cc);
        rec[0] = ea < 0 ? -1 : x.stretchIndex(ea, b);
        rec[1] = ec < 0 ? -1 : x.stretchIndex(b, ec);
        rec[2] = ea;
        rec[4] = ec;
        for (std::int32_t t = 0; t < c.nCosAngle && !found; ++t) {
          const std::int32_t* r = c.cosAngleAtoms.data() + 5 * static_cast<std::size_t>(t);
          if (r[3] == b && ((r[2] == ea && r[4] == ec) || (r[2] == ec && r[4] == ea))) {
            if (verbose) jobPrintf("%22s Overriding previous angle bend term\n", "");
            map[w] = t;
            saved[2 * w] = std::fabs(c.cosAngleParams[5 * t]);
            // The term is switched off by a negative sign, while its magnitude goes to saved for
            // the restore. LOG_COSTAKEN then tells unsetCons that map[w] is an index into
            // cosAngleParams.
            c.cosAngleParams[5 * t] = -std::fabs(c.cosAngleParams[5 * t]);
            x.log({LOG_COSTAKEN, w});
            std::copy(r, r + 5, rec);
            found = true;
          }
        }
      }
      std::copy(rec, rec + 5, c.cosAngleAtoms.begin() + 5 * static_cast<std::ptrdiff_t>(slot));
      double* p = c.cosAngleParams.data() + 5 * static_cast<std::size_t>(slot);
      const double s = std::fabs(std::sin(theta0));
      // As coefficients of 1, cos th and cos 2th, the three values give zero at the target angle.
      // For 120 degrees they are 0.5, 0.667 and 0.333, and 0.5 - 0.333 - 0.167 = 0. Close to 0 or
      // 180 degrees the division by s * s would blow up, so 1 - cos 2th is used, which is zero at
      // both.
      if (s >= 0.01) {
        const double t = 1 / (4 * s * s), co = std::cos(theta0);
        p[1] = (2 * co * co + 1) * t;
        p[2] = -4 * t * co;
        p[3] = t;
      } else {
        p[1] = 1, p[2] = 0, p[3] = -1;
      }
      p[4] = 0;
      // With sigma 0 this is 5 * 3282.8 * 0.01, about 164.1.
      p[0] = sigmaConstant(sigma, 5 * (1 - sigma)) * kRadToDeg * kRadToDeg * 0.01;
    }
    ++c.nAngleCons;
  }
  void dihedral(std::int32_t w, const MmConstraint& k, std::int32_t a, std::int32_t b, std::int32_t cc,
                std::int32_t dd, double sigma) {
    // A dihedral keeps its value when read backwards, so it is turned until the lower middle atom
    // comes second: 7-5-3-1 becomes 1-3-5-7. The search below compares in this one direction.
    if (b > cc) {
      std::swap(a, dd);
      std::swap(b, cc);
    }
    if (verbose)
      jobPrintf("    Dihedral   : %4s -%4s -%4s -%4s %1sth= %8.3f  sigma = %7.2f\n", x.label(a), x.label(b),
                x.label(cc), x.label(dd), "", k.value, sigma);
    std::int32_t* slot = c.torsionConsAtoms.data() + 8 * static_cast<std::size_t>(c.nTorsionCons);
    bool found = false;
    for (std::int32_t t = 0; t < c.nTorsion; ++t) {
      const std::int32_t* r = c.torsionAtoms.data() + 8 * static_cast<std::size_t>(t);
      if (r[0] == a && r[1] == b && r[2] == cc && r[3] == dd) {
        if (verbose) jobPrintf("%22s Overriding previous torsion term\n", "");
        map[w] = t;
        // The record must be copied before the drop, because the rotation puts another term where
        // r points. The old torsion needs no saved value: undoing the LOG_ROTATE record brings it
        // back.
        std::copy(r, r + 8, slot);
        x.drop(L_TORSION, t, c.nTorsion);
        found = true;
        break;
      }
    }
    if (!found) {
      const std::int32_t rec[8] = {a,
                                   b,
                                   cc,
                                   dd,
                                   x.mm4 ? -1 : x.stretchIndex(a, b),
                                   x.mm4 ? -1 : x.stretchIndex(b, cc),
                                   x.mm4 ? -1 : x.stretchIndex(cc, dd),
                                   -1};
      std::copy(rec, rec + 8, slot);
    }
    const double phi0 = k.value * kDegToRad;
    double kk;
    // Between -0.99 and 0 the size of sigma scales the constant: -0.5 gives 250. At 0 it is 500
    // and at -1 it is 1000, as for distances.
    if (sigma > 0)
      kk = sigma;
    else if (sigma < 0 && sigma > -0.99)
      kk = 500 * -sigma;
    else
      kk = 500 * (1 - sigma);
    double* p = c.torsionConsParams.data() + 4 * static_cast<std::size_t>(c.nTorsionCons);
    // The cosine and sine of the target are stored along with the angle and the force constant.
    p[0] = phi0, p[1] = std::cos(phi0), p[2] = std::sin(phi0), p[3] = kk;
    ++c.nTorsionCons;
    ligandsOn({a, b, cc, dd});
  }
  // 0, or 12 when the out-of-plane table has no room.
  std::int32_t plane(std::int32_t w, const MmConstraint& k, std::int32_t a, std::int32_t b, std::int32_t cc,
                     std::int32_t dd, double sigma) {
    if (verbose)
      jobPrintf("    Planar     : %4s -%4s -%4s -%4s %1s r= %8.3f  sigma = %7.2f\n", x.label(a), x.label(b),
                x.label(cc), x.label(dd), "", k.value, sigma);
    const double kk = sigmaConstant(sigma, 10 * (1 - sigma));
    bool found = false;
    for (std::int32_t t = 0; t < c.nOop; ++t) {
      const std::int32_t* r = c.oopAtoms.data() + 8 * static_cast<std::size_t>(t);
      // The central atom must match exactly, while the three outer atoms may come in any order, so
      // both sets are sorted before they are compared.
      std::int32_t outer[3] = {r[0], r[2], r[3]}, want[3] = {a, cc, dd};
      std::sort(outer, outer + 3);
      std::sort(want, want + 3);
      if (r[1] == b && std::equal(outer, outer + 3, want)) {
        if (verbose) jobPrintf("%22s Overriding previous torsion term\n", "");
        map[w] = t;
        if (static_cast<std::size_t>(t) < c.oopK.size()) {
          // An existing term keeps its row and just gets the new constant. Its old one goes to
          // saved, under the same size check that unsetCons makes.
          saved[2 * w] = c.oopK[t];
          c.oopK[t] = kk;
        }
        found = true;
        break;
      }
    }
    if (!found) {
      // Parked terms still take up room, so they count against oopCap along with the active ones.
      const std::int32_t used = c.nOop + c.droppedOop;
      if (used >= c.oopCap) {
        jobPrintf("WARNING: too many planar constraints\n");
        return 12;
      }
      insertBeforeParked(x, L_OOP, c.nOop, used);
      const std::int32_t rec[8] = {
          a, b, cc, dd, x.stretchIndex(a, b), x.stretchIndex(b, cc), x.stretchIndex(b, dd), -1};
      std::copy(rec, rec + 8, c.oopAtoms.begin() + 8 * static_cast<std::ptrdiff_t>(c.nOop));
      if (c.oopK.size() > static_cast<std::size_t>(c.nOop)) c.oopK[c.nOop] = kk;
      // Unlike the angle constraints, a new planar row counts as a normal active term. Later
      // constraints in this pass can therefore match it, and undoing its LOG_INSERT record lowers
      // nOop again.
      ++c.nOop;
    }
    ligandsOn({a, b, cc, dd});
    return 0;
  }
};

std::int32_t constraintPass(Ctx& x, std::int32_t count, const MmConstraint* cons, std::int32_t* map, double* saved) {
  MmCalcData& c = x.c;
  const bool verbose = c.verbosity > 2;
  if (verbose) jobPrintf("\nMinimization performed under the following constraints:\n");
  std::int32_t nA = 0, nD = 0;
  // The rows are counted first so that the torsion-constraint arrays get their full size at once
  // and pointers into them stay valid during the pass. One spare row keeps them non-empty when
  // there are no dihedrals.
  for (std::int32_t w = 0; w < count; ++w) {
    nA += cons[w].type == CONS_ANGLE;
    nD += cons[w].type == CONS_DIHEDRAL;
  }
  try {
    c.torsionConsAtoms.assign(8 * static_cast<std::size_t>(nD + 1), -1);
    c.torsionConsParams.assign(4 * static_cast<std::size_t>(nD + 1), 0.0);
  } catch (const std::bad_alloc&) {
    jobPrintf("Unable to allocate space to store constraints\n");
    return 12;
  }
  c.nConsStretch = 0;
  c.nAngleCons = 0;
  c.nTorsionCons = 0;
  ConstraintRows rows{x, c, map, saved, verbose, c.nStretch + c.nStretch2, c.droppedBends};
  for (std::int32_t w = 0; w < count; ++w) {
    const MmConstraint& k = cons[w];
    // Preset to "nothing overridden" for every type, including those that the switch ignores.
    map[w] = -1;
    const double sigma = k.value2;
    // Constraints number their atoms from 1, the term lists from 0.
    std::int32_t a = k.a - 1, b = k.b - 1, cc = k.c - 1, dd = k.d - 1;
    switch (k.type) {
      case CONS_DISTANCE: rows.distance(w, k, a, b, sigma); break;
      case CONS_NOE: rows.noe(k, a, b, sigma); break;
      case CONS_ANGLE: rows.angle(w, k, a, b, cc, sigma); break;
      case CONS_DIHEDRAL: rows.dihedral(w, k, a, b, cc, dd, sigma); break;
      case CONS_PLANE:
        if (rows.plane(w, k, a, b, cc, dd, sigma) != 0) return 12;
        break;
      default:
        break;
    }
  }
  if (MmMolecule* mol = c.mol)
    for (std::int32_t p = 0; p < mol->pinCount && p < static_cast<std::int32_t>(mol->pins.size()); ++p) {
      MmPin& pin = mol->pins[p];
      // The constant in use goes to spare1 and the input in spare2 stays untouched, so the pass
      // can be repeated. Input 0 gives 500.
      pin.spare1 = pin.spare2 > 0 ? pin.spare2 : 500 * (1 - pin.spare2);
      const std::int32_t atom = p < static_cast<std::int32_t>(mol->pinAtoms.size()) ? mol->pinAtoms[p] : -1;
      if (verbose)
        jobPrintf("    Pinned atom: %4s  %4s %13s r< %8.3f  sigma = %7.2f\n", x.label(atom), "", "", pin.radius, pin.spare1);
    }
  return 0;
}

}  // namespace

// Turns on the ligand point that belongs to this atom: a negative constant becomes positive, zero
// becomes 9.5 and a positive one is kept. An atom that is no ligand point changes nothing.
void useLig(MmCalcData* cd, std::int32_t atom) {
  for (std::int32_t p = 0; p < cd->nLigandPoints && 32 * static_cast<std::size_t>(p) < cd->ligandMembers.size(); ++p) {
    if (cd->ligandMembers[32 * p] != atom) continue;
    if (static_cast<std::size_t>(p) >= cd->ligandK.size()) return;
    double& k = cd->ligandK[p];
    if (k < 0) k = -k;
    else if (k == 0) k = 9.5;
    return;
  }
}

// When a constraint holds a ligand point to partner, the stretches from partner to the single
// members of that ligand are switched off by their sign. Each flip is logged, and flipped or
// zeroed ones are skipped, so a second call does not turn them on again.
void negateEtaBonds(std::int32_t ligAtom, std::int32_t partner, MmCalcData* cd) {
  for (std::int32_t p = 0; p < cd->nLigandPoints && 32 * static_cast<std::size_t>(p) < cd->ligandMembers.size(); ++p) {
    const std::int32_t* e = cd->ligandMembers.data() + 32 * static_cast<std::size_t>(p);
    if (e[0] != ligAtom) continue;
    // A ligand record has 32 entries: the atom of the point, the member count and up to 30
    // members. The cap keeps the search inside the record.
    const std::int32_t members = std::min(e[1], 30);
    const std::int32_t n = cd->nStretch + cd->nStretch2;
    for (std::int32_t t = 0; t < n; ++t) {
      const std::int32_t a = cd->stretchAtoms[2 * t], b = cd->stretchAtoms[2 * t + 1];
      const std::int32_t other = a == partner ? b : b == partner ? a : -1;
      if (other < 0 || std::find(e + 2, e + 2 + members, other) == e + 2 + members) continue;
      if (cd->stretchK[t] > 0) {
        cd->stretchK[t] = -cd->stretchK[t];
        cd->consUndoLog.insert(cd->consUndoLog.end(), {LOG_NEGATED, t});
      }
    }
    return;
  }
}

// Applies frozen groups and constraints as the run flags ask; returns 0, or 12 when memory or the
// out-of-plane table runs out. Null runFlags means the flags in cd. Since the undo log and drop
// counters are cleared at the start, an earlier call has to be undone with unsetCons before the
// next one.
std::int32_t fixCons(MmCalcData* cd, const std::int32_t* count, const MmConstraint* cons, std::int32_t* consTermMap,
                     double* consSaved, const std::uint32_t* runFlags, const std::int32_t* groups) {
  MmCalcData& c = *cd;
  const ForceFieldTraits& ff = traitsOf(c.mol ? c.mol->opts.forceField : ForceField::none);
  Ctx x{c, groups};
  x.harm = ff.harmonicBends;
  x.mm4 = ff.mm4;
  const bool multipole = farMultipole(c.modelFlags) != 0 && c.cutoffs.cutElecOn < 2e16;
  c.consUndoLog.clear();
  // Must be taken before the frozen pass lowers nCosAngle. The constraint rows then start behind
  // the parked cosine angles and do not overwrite them.
  if (!x.harm) c.cosAngleConsStart = c.nCosAngle;
  c.droppedBends = c.droppedLinear = c.droppedTorsions = c.droppedOop = c.zeroedStretches = c.droppedCosAngles = 0;
  c.nConsStretch = c.nAngleCons = c.nTorsionCons = 0;
  const std::uint32_t flags = runFlags ? *runFlags : c.runFlags;
  const std::int32_t n = count ? *count : 0;
  if (!(flags & RUN_USEFROZEN) && n == 0 && !(flags & RUN_CONSTRAIN)) return 0;
  // Has to come before the constraints: they use the drop counts to find free slots, and their map
  // entries refer to the lists as they are after the drops.
  if (flags & RUN_USEFROZEN) frozenPass(x, multipole);
  const std::int32_t pins = c.mol ? c.mol->pinCount : 0;
  if ((flags & RUN_CONSTRAIN) && (n > 0 || pins > 0)) {
    const std::int32_t s = constraintPass(x, n, cons, consTermMap, consSaved);
    if (s != 0) return s;
  } else {
    c.torsionConsAtoms.clear();
    c.torsionConsParams.clear();
  }
  return 0;
}

// Takes back what fixCons did and needs the same constraints, map and saved values. Overwritten
// parameters are restored first, then the log is undone backwards, then the ignored pairs return
// to their lists.
std::int32_t unsetCons(MmCalcData* cd, const std::int32_t* count, const MmConstraint* cons,
                       const std::int32_t* consTermMap, const double* consSaved, const double*) {
  MmCalcData& c = *cd;
  const bool harm = traitsOf(c.mol ? c.mol->opts.forceField : ForceField::none).harmonicBends;
  const std::int32_t n = count ? *count : 0;
  std::vector<std::int32_t>& L = c.consUndoLog;
  auto recordLength = [](std::int32_t kind) { return kind == LOG_NEGATED || kind == LOG_COSTAKEN ? 2 : kind == LOG_SIZE ? 3 : 4; };
  // Which angle constraints took over a cosine-angle term (the others took over an MMFF bend).
  std::vector<char> tookCosine(static_cast<std::size_t>(std::max(n, 0)), 0);
  for (std::size_t p = 0; p < L.size(); p += recordLength(L[p]))
    if (L[p] == LOG_COSTAKEN && L[p + 1] < n) tookCosine[L[p + 1]] = 1;
  // Values go back before anything is moved, because the map entries refer to the layout after the
  // drops. A frozen stretch of 300 was saved as -300: it is written back as -300 here, and its
  // LOG_NEGATED record then makes it 300.
  for (std::int32_t i = 0; i < n; ++i) {
    const MmConstraint& k = cons[i];
    const std::int32_t v = consTermMap[i];
    if (v < 0) {
      // The code gives the source list as -v - 2, so -3 returns the pair to nbLists[1].
      if (k.type == CONS_DISTANCE && v <= -2 && v >= -4) {
        const std::int32_t a = k.a - 1, b = k.b - 1;
        pairListDel(c.shortRangePairs, a, b);
        ensurePairList(c.nbLists[-v - 2], c.nAtoms);
        pairListAdd(c.nbLists[-v - 2], a, b);
      }
      continue;
    }
    switch (k.type) {
      case CONS_DISTANCE:
        c.stretchK[v] = consSaved[2 * i];
        c.stretchR0[v] = consSaved[2 * i + 1];
        break;
      case CONS_ANGLE:
        if (harm) {
          c.harmBendParams[2 * v + 1] = consSaved[2 * i];
        } else if (tookCosine[i]) {
          c.cosAngleParams[5 * v] = consSaved[2 * i];
        } else {
          c.bendParams[4 * v + 1] = consSaved[2 * i];
        }
        break;
      case CONS_PLANE:
        if (static_cast<std::size_t>(v) < c.oopK.size()) c.oopK[v] = consSaved[2 * i];
        break;
      default:
        break;
    }
  }
  // Structural changes, newest first.
  std::vector<std::pair<std::size_t, std::int32_t>> recs;  // (start, kind)
  // Records have different lengths and can be walked only forwards, so their starts are collected
  // first and then visited in reverse.
  for (std::size_t p = 0; p < L.size(); p += recordLength(L[p])) recs.push_back({p, L[p]});
  for (auto it = recs.rbegin(); it != recs.rend(); ++it) {
    const std::int32_t* r = L.data() + it->first;
    switch (it->second) {
      case LOG_NEGATED:
        c.stretchK[r[1]] = -c.stretchK[r[1]];
        break;
      case LOG_ROTATE: {
        const std::int32_t list = r[1];
        // Swapped arguments make this the inverse of the logged move. The counter of the list then
        // takes the term in again.
        terms(c, list == L_BEND + 1 ? L_BEND : list).rotate(r[3], r[2]);
        if (list == L_BEND) ++c.nBend;
        else if (list == L_BEND + 1) ++c.nLinear;
        else if (list == L_COS) ++c.nCosAngle;
        else if (list == L_HARM) ++c.nHarmBend;
        else if (list == L_OOP) ++c.nOop;
        else if (list == L_TORSION) ++c.nTorsion;
        break;
      }
      case LOG_PAIR:
        pairListAdd(c.nbLists[r[1]], r[2], r[3]);
        break;
      case LOG_INSERT:
        // Sends the constraint row back to the end of the used slots and lets the parked terms
        // move down, so that the older rotate records meet the positions they were logged with.
        terms(c, r[1]).rotate(r[2], r[3]);
        if (r[1] == L_OOP) --c.nOop;
        break;
      case LOG_SIZE:
        // Reached after later insertions have been undone, so the entries cut off are the added
        // ones at the end.
        terms(c, r[1]).resizeSlots(r[2]);
        break;
    }
  }
  L.clear();
  c.nConsStretch = 0;
  c.nAngleCons = 0;
  c.nTorsionCons = 0;
  if (MmMolecule* mol = c.mol)
    for (MmPin& pin : mol->pins) pin.spare1 = 0;
  // Returns the pairs that the frozen pass set aside, which have no log record. Setting count to
  // zero afterwards prevents a second call from adding them again.
  for (auto [a, b] : pairsOf(c.ignored14)) pairListAdd(c.nbLists[0], a, b);
  c.ignored14.count = 0;
  if (c.ignored15x.count > 0) {
    for (auto [a, b] : pairsOf(c.ignored15x)) pairListAdd(c.pairs15x, a, b);
    c.ignored15x.count = 0;
  }
  c.droppedBends = c.droppedLinear = c.droppedTorsions = c.droppedOop = c.zeroedStretches = c.droppedCosAngles = 0;
  c.torsionConsAtoms.clear();
  c.torsionConsParams.clear();
  return 0;
}

}  // namespace qv::minimiser
