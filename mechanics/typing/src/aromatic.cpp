// Aromatic ring perception and ring retyping, and the AROM sections of the parameter file.
#include "aromatic.h"

#include "qv/common/messages.h"
#include "qv/mm/bond_table.h"
#include "qv/numeric/vecmat.h"
#include "qv/typing/rule_tables.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <strings.h>

using qv::common::jobPrintf;
using qv::mm::BondEntry;
using qv::mm::BondTable;
using qv::mm::MmRing;
using qv::numeric::V_Angle3d;

namespace qv::typing {

std::int32_t readAromSections(MmffRuleTables& t, ParamFile* pf) {
  return readAromSections(t, pf, t.genTypeMap.data(), t.finalBlockStart);
}

// Appends the file's AROM rows behind the descriptors already in t.aromD and returns 0, or 6 after
// printing the offending line. Rule names are looked up in typeRules from row first on, so a
// caller can pass another force field's table, as the CHARMM typer does.
std::int32_t readAromSections(MmffRuleTables& t, ParamFile* pf, const TypeRule* typeRules,
                              std::int32_t first) {
  // A row with a negative ringSize ends the descriptor table, so count becomes the index where the
  // first new row goes.
  std::int32_t count = 0;
  while (count < kAromRows && t.aromD[static_cast<std::size_t>(count)].ringSize >= 0) ++count;
  const std::int32_t builtIn = count;
  if (!pf->text) return 0;
  char line[134];
  for (std::int32_t s = 0; s < pf->sectionCount[SEC_AROM] && s < kSectionsPerKind; ++s) {
    ParamCursor in = sectionStart(*pf, SEC_AROM, s);
    while (readParamLine(line, 132, in)) {
      if (line[0] == '#' || line[0] == '*') continue;
      if (line[0] == '$') {
        // $END closes this section only; the outer loop goes on to the next one. Other lines
        // starting with $ are skipped.
        if (strncasecmp(line, "$END", 4) == 0) break;
        continue;
      }
      std::stringstream ss(line);
      std::string pattern, name;
      // Zeroed because trailing numbers may be left out of a line; cation, anion and extra then
      // stay 0.
      std::int32_t v[6] = {};
      ss >> pattern >> name;
      // got counts the two words and then the integers read. Five is the least accepted: pattern,
      // name, element, ring size and position. A line such as "C* NAME 6 5 2" gives 2 + 3 = 5 and
      // passes.
      int got = pattern.empty() ? 0 : name.empty() ? 1 : 2;
      for (int k = 0; k < 6 && (ss >> v[k]); ++k) ++got;
      if (got < 5) {
        jobPrintf("Couldn't parse line in AROM section.\n>> %s\n", line);
        return 6;
      }
      const TypeRule* rule = nullptr;
      // The first row whose name agrees within eight characters wins. Rows before first are not
      // searched, so a name found only there is reported as unknown.
      for (std::int32_t r = first; r < kRuleTableRows; ++r)
        if (std::strncmp(typeRules[r].name, name.c_str(), 8) == 0) {
          rule = &typeRules[r];
          break;
        }
      if (!rule) {
        jobPrintf("Couldn't not find type \"%s\" in SYMB section.", name.c_str());
        jobPrintf("Parsing line in AROM section.\n>> %s\n", line);
        return 6;
      }
      // One row is held back for the end marker: an append happens only while count is at most
      // kAromRows - 2, which leaves room for the -1 written after the loops.
      if (count >= kAromRows - 1) {
        jobPrintf("Too many aromatic type descriptors\n");
        jobPrintf("  %d built in, now have %d.\n>> %s\n", builtIn, count + 1, line);
        return 6;
      }
      AromDescriptor& d = t.aromD[static_cast<std::size_t>(count++)];
      d = AromDescriptor{};
      std::strncpy(d.pattern, pattern.c_str(), 11);
      // The rule is copied into the descriptor. Retyped atoms later point at this copy, so aromD
      // must not be moved or refilled while signatures are in use.
      d.rule = *rule;
      d.element = v[0];
      d.ringSize = v[1];
      d.position = v[2];
      d.cation = v[3];
      d.anion = v[4];
      d.extra = v[5];
    }
  }
  // Puts the end marker behind the last row; both the count at the top of this function and
  // aromaticDescriptor stop there.
  if (count < kAromRows) t.aromD[static_cast<std::size_t>(count)].ringSize = -1;
  return 0;
}

namespace {

// A type that is zero, negative or beyond the table yields one shared default row, so callers can
// read properties without checking the type first.
const TypeProps& propsOf(const std::vector<TypeProps>& props, const AtomSignature& s) {
  static const TypeProps none{};
  const std::int32_t t = s.type();
  if (t <= 0 || t >= static_cast<std::int32_t>(props.size())) return none;
  return props[static_cast<std::size_t>(t)];
}

// Takes a 0-based atom. Partner numbers from dbl(), arom() and single() are 1-based, so callers
// subtract one before asking.
bool inRing(const MmRing& r, std::int32_t atom0) {
  for (std::int32_t a : r.atoms)
    if (a == atom0) return true;
  return false;
}

// The pattern of a descriptor against a rule name: up to 5 characters, '*' accepts the rest.
bool patternFits(const char* pattern, const char* name) {
  // With pattern "C*" the name "CB" fits at the star. With pattern "CB" the name "CBX" does not,
  // because the pattern ends at k = 2 while the name goes on.
  for (int k = 0; k < 5; ++k) {
    const char p = pattern[k];
    const char c = k < 8 ? name[k] : 0;
    if (p == '*') return true;
    if (p == 0) return c == 0;
    if (p != c) return false;
  }
  // Five equal characters are enough, so whatever follows the fifth in either string has no say.
  return true;
}

// Gives the atom rule r unless r is null or has a lower priority than the rule it holds. On a tie
// the newcomer wins, so the order of calls matters between equal priorities.
bool accept(AtomSignature& s, const TypeRule* r) {
  if (!r) return false;
  if (s.rule && r->priority < s.rule->priority) return false;
  s.rule = r;
  return true;
}

void setOrder(BondTable* table, std::int32_t a0, std::int32_t b0, std::int32_t order) {
  // The bond table counts atoms from 1 and the call takes addresses, hence the shifted local
  // copies.
  const std::int32_t a = a0 + 1, b = b0 + 1;
  add_bondType_(table, &a, &b, &order);
}

// What one ring's members add up to for the aromaticity rules.
struct RingCounts {
  // contin reaches the ring size only when no member breaks the conjugation; ringTest compares the
  // two. nc3, nn2 and nn3 count three-coordinated carbons and two- and three-coordinated
  // nitrogens.
  std::int32_t contin = 0, delocA = 0, nc3 = 0, nn2 = 0, nn3 = 0, nLps = 0, nPiEs = 0, carbocation = 0;
  // LPatom and lastN3 are places within the ring, 0 to n - 1, not atom numbers; -1 means none.
  std::int32_t LPatom = -1, usedN3 = 0, nCNN = 0, lastN3 = -1, nStar = 0, ligRun = 0, lastLig = 0;
  double fcharg = 0;
};

// A member whose double bond stays in the ring gives a pi electron when the ring is flat enough
// at it (with AROMOOPSUM set, the angles at a three-connected member sum to 360 within it);
// otherwise, or with the double bond outside the ring, the ring's continuity drops.
void countRingDouble(const AromaticContext& c, const MmRing& ring, std::int32_t self, const AtomSignature& a,
                     RingCounts& k) {
  AtomSignature* sig = c.sig;
  if (!inRing(ring, a.dbl(0) - 1)) {
    // Takes back the point that countRingMember adds to contin for an unsaturated member, so such
    // a member nets zero and contin stays below the ring size.
    k.contin -= 1;
    return;
  }
  // A tolerance of zero switches the flatness test off, and a member with two neighbours has no
  // three angles to add up.
  if (c.aromOopSum == 0 || a.counted() == 2) {
    k.nPiEs += 1;
    return;
  }
  std::int32_t nb[3], count = 0;
  bool three = true;
  for (const BondEntry& e : bondEntries(c.table, self + 1)) {
    // Partners with element 0 are left out of the three neighbours whose angles are summed.
    if (sig[e.neighbour - 1].element() == 0) continue;
    if (count == 3) {
      // A fourth neighbour means the member is not three-connected; the loop stops before nb would
      // be overrun.
      three = false;
      break;
    }
    nb[count++] = e.neighbour - 1;
  }
  if (!three || count != 3) {
    k.contin -= 1;
    return;
  }
  const double* x = c.coords;
  const double deg = 180.0 / M_PI;
  // The three angles around the member add up to 360 degrees when it is flat. At a tolerance of
  // 10, three angles of 120 pass, while three tetrahedral angles of 109.5 give 328.5 and fail.
  const double sum = (V_Angle3d(x + 3 * nb[0], x + 3 * self, x + 3 * nb[1]) +
                      V_Angle3d(x + 3 * nb[1], x + 3 * self, x + 3 * nb[2]) +
                      V_Angle3d(x + 3 * nb[2], x + 3 * self, x + 3 * nb[0])) *
                     deg;
  if (sum >= 360 - c.aromOopSum && sum <= 360 + c.aromOopSum)
    k.nPiEs += 1;
  else
    k.contin -= 1;
}

// One member's share: charges, pi electrons, lone pairs, the lone-pair atom, nitrogen and carbon
// counts and the delocalisation.
void countRingMember(const AromaticContext& c, const MmRing& ring, std::int32_t i, RingCounts& k) {
  const std::int32_t self = ring.atoms[static_cast<std::size_t>(i)];
  const AtomSignature& a = c.sig[self];
  const TypeProps& P = propsOf(c.props, a);
  const std::int32_t t = a.type();
  // ligRun grows while successive members share the same first ligand. It equals the ring size
  // only when the whole ring sits on one ligand, which descriptors with extra 2 ask for.
  if (a.nLigand() > 0) {
    if (a.ligand(0) == k.lastLig) {
      k.ligRun += 1;
    } else {
      k.ligRun = 1;
      k.lastLig = a.ligand(0);
    }
  }
  if (P.chargeCode == -33) k.nStar += 1;
  // These two types flag a carbocation and leave fcharg alone; the flag is what later selects the
  // cation descriptors.
  if (t == 57 || t == 80) {
    k.carbocation = 1;
  } else if (P.formalCharge >= 100) {
    // A table charge of 100 or more is not used as a number. It counts as half a unit, negative
    // for type 76, so two such members bring the ring to -1.
    k.fcharg += t == 76 ? -0.5 : 0.5;
  } else {
    k.fcharg += P.formalCharge;
  }
  if (P.mltb == 2 && P.arom == 0 && a.nDouble() == 1)
    countRingDouble(c, ring, self, a, k);
  else if (P.mltb >= 2 || P.arom || P.val == 34)
    k.nPiEs += 1;
  // Comes on top of the electron just counted for an aromatic type, so a member with all three
  // properties gives two.
  if (P.pilp && P.mltb && P.arom) k.nPiEs += 1;
  const bool donor = (P.crd == 2 && (P.atomicNumber == 8 || P.atomicNumber == 16 || t == 62)) ||
                     (P.atomicNumber == 7 && P.crd == 3 && a.nSingle() == 3);
  if (donor) {
    k.nLps += 1;
    // The first donor is kept unless a later one is oxygen or sulfur, which takes the place over;
    // among several of those the last wins.
    if (k.LPatom < 0 || a.element() == 8 || a.element() == 16) k.LPatom = i;
  } else if (P.chargeCode == 1) {
    k.LPatom = i;
  }
  if (P.atomicNumber == 7 && P.chargeCode == 0 && P.crd == 3 && t != 67) {
    k.lastN3 = i;
    k.nn3 += 1;
  }
  // A member continues the conjugation when it has fewer neighbours than its valence, or its type
  // is aromatic or has a pi lone pair.
  if (a.counted() < P.val || P.arom || P.pilp) k.contin += 1;
  if (P.atomicNumber == 6 && P.crd == 3) {
    k.nc3 += 1;
    if (a.nameIs("CNN+")) k.nCNN += 1;
  }
  if (P.atomicNumber == 7 && P.crd == 2) k.nn2 += 1;
  // Only the six-ring case of ringTest reads this flag, and it turns the ring down.
  if (P.atomicNumber == 7 && P.crd == 3 && P.arom && (a.nSingle() == 3 || a.nArom() == 2)) k.usedN3 = 1;
  if (a.nArom() >= 2) {
    std::int32_t inside = 0;
    // Counts the member as delocalised when two of its aromatic partners lie in this ring. A
    // fusion atom with three aromatic partners has all three looked at, so the one outside does
    // not hide the two inside.
    const std::int32_t look = a.nArom() >= 3 ? 3 : 2;
    for (std::int32_t q = 0; q < look; ++q) inside += inRing(ring, a.arom(q) - 1);
    if (inside >= 2) k.delocA += 1;
  }
}

// The counts of a ring, with the lone-pair atom settled and a fully delocalised five-ring's
// anion or carbocation decided.
RingCounts countRing(const AromaticContext& c, const MmRing& ring) {
  RingCounts k;
  const std::int32_t n = ring.atomCount;
  // Members are visited in ring order; ligRun and the choice of LPatom depend on it.
  for (std::int32_t i = 0; i < n; ++i) countRingMember(c, ring, i, k);
  // With no lone-pair atom yet, a sole neutral three-coordinated nitrogen takes the place. A
  // carbocation ring with two or more such nitrogens has none singled out.
  if (k.LPatom < 0 && k.lastN3 >= 0 && k.nn3 == 1)
    k.LPatom = k.lastN3;
  else if (k.carbocation && k.nn3 >= 2)
    k.LPatom = -1;
  if (n == 5 && k.delocA == 5) {
    if ((k.nc3 == 1 && k.nn2 == 4) || (k.nc3 == 2 && k.nn2 == 3)) {
      // Five pi electrons on a ring of four nitrogens and a carbon, or three and two, are restated
      // as four plus one lone pair at charge -1. The count in retypeAromaticRing then finds 4 + 2
      // = 6.
      if (k.nPiEs == 5) {
        k.fcharg = -1;
        k.nLps = 1;
        k.LPatom = -1;
        k.nPiEs = 4;
      }
      k.carbocation = 0;
    } else if (k.nc3 == 1 || k.nc3 == 2 || !(k.nc3 == 3 && k.nn3 == 2)) {
      // Among fully delocalised five-rings, the carbocation flag survives only with three carbons
      // and two neutral three-coordinated nitrogens.
      k.carbocation = 0;
    }
  }
  return k;
}

void printRingCounts(const AromaticContext& c, const MmRing& ring, std::int32_t ringNumber,
                     const RingCounts& k) {
  jobPrintf("Ring %3d: rsize = %d\n", ringNumber + 1, ring.atomCount);
  jobPrintf("          contin= %d\n", k.contin);
  jobPrintf("          delocA= %d\n", k.delocA);
  jobPrintf("          nc3   = %d\n", k.nc3);
  jobPrintf("          nn2   = %d\n", k.nn2);
  jobPrintf("          nn3   = %d\n", k.nn3);
  jobPrintf("          nLps  = %d\n", k.nLps);
  jobPrintf("          nPiEs = %d\n", k.nPiEs);
  jobPrintf("          fcharg= %f\n", k.fcharg);
  jobPrintf("    carbocation?= %d\n", k.carbocation);
  // LPatom is a place in the ring, so it goes through ring.atoms to reach the atom whose label is
  // printed.
  if (k.LPatom >= 0)
    jobPrintf("          LPatom= %4s\n", atomLabel(c.calc, ring.atoms[static_cast<std::size_t>(k.LPatom)]));
  if (k.usedN3) jobPrintf("          usedN3\n");
}

enum class RingTest { none, hueckel, small };

// Which rule a ring goes to: Hueckel's count, the small-ring retyping, or none. A three-ring of
// three star atoms has its bonds marked on the way.
RingTest ringTest(const AromaticContext& c, const MmRing& ring, const RingCounts& k) {
  const std::int32_t n = ring.atomCount;
  const std::vector<std::int32_t>& m = ring.atoms;
  switch (n) {
    // A five-ring needs at least three pi electrons besides full continuity; the fifth member may
    // bring a lone pair instead.
    case 5: return k.nPiEs < 3 ? RingTest::none : k.contin == 5 ? RingTest::hueckel : RingTest::none;
    case 6:
      if (k.usedN3) return RingTest::none;
      // Keeps out rings such as 1,4-dioxin: four pi electrons plus one of its two oxygen pairs
      // would make six and pass the later count.
      if (k.nPiEs <= 4 && (k.nc3 == 4 || k.nLps == 2)) return RingTest::none;
      return k.contin == 6 ? RingTest::hueckel : RingTest::none;
    case 3:
      // Tested before continuity, so a ring of three star atoms goes to the small-ring retyping
      // even when contin is 3.
      if (k.nStar == 3) {
        setOrder(c.table, m[0], m[1], -1);
        setOrder(c.table, m[0], m[2], -1);
        setOrder(c.table, m[2], m[1], -1);
        return RingTest::small;
      }
      // Three- and four-rings that are not fully conjugated still need strained-ring types, so
      // they get small rather than none.
      return k.contin == 3 ? RingTest::hueckel : RingTest::small;
    case 4: return k.contin == 4 ? RingTest::hueckel : RingTest::small;
    default: return k.contin == n ? RingTest::hueckel : RingTest::none;
  }
}

// The last aromatic descriptor that fits member a (its element, coordination, ring size and
// place, the ring's charge and the rule's name), or null.
const AromDescriptor* aromaticDescriptor(const AromaticContext& c, const AtomSignature& a, std::int32_t n,
                                         std::int32_t position, std::int32_t cation, std::int32_t anion,
                                         const RingCounts& k) {
  const MmffRuleTables& tables = c.rules;
  const std::int32_t z = propsOf(c.props, a).atomicNumber;
  const AromDescriptor* found = nullptr;
  // The scan does not stop at a match. Rows read from a parameter file lie behind the built-in
  // ones and so win over them when both fit.
  for (std::size_t r = 0; r < tables.aromD.size() && tables.aromD[r].ringSize >= 0; ++r) {
    const AromDescriptor& d = tables.aromD[r];
    if (d.ringSize != n || d.element != z) continue;
    // Place matters only in five-rings, and a descriptor with position 0 accepts any place.
    if (n == 5 && d.position != position && d.position != 0) continue;
    const std::int32_t dt = d.rule.type;
    const std::int32_t dcrd = dt > 0 && dt < static_cast<std::int32_t>(c.props.size())
                                  ? c.props[static_cast<std::size_t>(dt)].crd
                                  : -1;
    // Coordination comes from the property row of the descriptor's own type; a type outside that
    // table gives -1.
    if (propsOf(c.props, a).crd != dcrd) continue;
    if (d.cation != cation || d.anion != anion) continue;
    // extra 0 asks for nothing more, 1 for five three-coordinated carbons in the ring, and 2 for
    // one ligand shared by all members.
    if (!(d.extra == 0 || (d.extra == 1 && k.nc3 == 5) || (d.extra == 2 && k.ligRun == n))) continue;
    if (!patternFits(d.pattern, a.rule->name)) continue;
    found = &d;
  }
  return found;
}

// A ring that passes Hueckel's count (or is a pyrrole, delocalised or a cation): its bonds become
// aromatic and its members take the aromatic descriptors' rules. True when a rule changed.
bool retypeAromaticRing(const AromaticContext& c, const MmRing& ring, std::int32_t ringNumber, RingCounts k) {
  AtomSignature* sig = c.sig;
  const std::int32_t n = ring.atomCount;
  const std::vector<std::int32_t>& m = ring.atoms;
  // lround takes halves away from zero, so a single type 76 member at -0.5 already makes the ring
  // charge -1.
  const std::int32_t q = static_cast<std::int32_t>(std::lround(k.fcharg));
  std::int32_t cation = 0, anion = 0, pyrrole = 0;
  if (n == 5) {
    // These three flags are worked out for five-rings only; other sizes start with all of them at
    // 0 and so skip the shortcuts they give below.
    cation = (k.nc3 == 3 && k.nn3 == 2 && k.nCNN == 1) || k.carbocation;
    anion = q <= -1 && k.nn2 >= 2;
    pyrrole = k.nc3 == 4 && k.nn3 == 1;
  }
  // Only a negative charge is kept, so subtracting qn adds that many electrons. A charge of -1
  // turns 5 into 6.
  const std::int32_t qn = q < 0 ? q : 0;
  const std::int32_t total = k.nPiEs + 2 * k.nLps - qn;
  int verdict = 0;  // 1 aromatic, -1 antiaromatic
  // Tries 6, 10, 14 and so on against the pi electrons plus 0 to nLps lone pairs. Benzene matches
  // 6 at once. Furan has 4, then 6 with its oxygen pair. Eight pi electrons without pairs equal 6
  // + 2 and give the antiaromatic verdict.
  for (std::int32_t hn = 6; hn <= total && verdict == 0; hn += 4) {
    for (std::int32_t l = 0; l <= k.nLps && verdict == 0; ++l) {
      const std::int32_t e = k.nPiEs + 2 * l;
      // Besides the plain count, a match may include the negative charge, leave out one electron
      // per two-coordinated nitrogen, or drop one electron in a positively charged ring.
      if (hn == e || hn == e - qn || hn == e - k.nn2 || (hn == e - 1 && (k.fcharg > 0 || cation)))
        verdict = 1;
      else if (e == hn + 2)
        verdict = -1;
    }
  }
  // Pyrroles, cations and fully delocalised rings of five or more pass whatever the count says; an
  // eight-ring cannot pass on the count alone.
  if (!(pyrrole || (k.delocA == n && n >= 5) || cation || (verdict == 1 && n != 8))) return false;
  if (c.ringReport) {
    jobPrintf(verdict == -1 ? "    Ring %2d is antiaromatic: (" : "    Ring %2d is aromatic: (",
              ringNumber + 1);
    for (std::int32_t a : m) jobPrintf(" %4s ", atomLabel(c.calc, a));
    jobPrintf(")\n");
  }
  std::int32_t LPatom = k.LPatom;
  // Settles the atom from which places are measured. A three-connected nitrogen in a ring with two
  // neutral three-coordinated nitrogens marks a cation; any other nitrogen gives way to the last
  // such one.
  if (k.lastN3 >= 0) {
    if (LPatom < 0 && k.nn3 == 1) {
      LPatom = k.lastN3;
    } else if (LPatom >= 0 && sig[m[static_cast<std::size_t>(LPatom)]].element() == 7) {
      if (sig[m[static_cast<std::size_t>(LPatom)]].counted() == 3 && k.nn3 == 2)
        cation = 1;
      else
        LPatom = k.lastN3;
    }
  }
  bool changed = false;
  for (std::int32_t i = 0; i < n; ++i) {
    AtomSignature& a = sig[m[static_cast<std::size_t>(i)]];
    if (!a.rule) continue;
    const std::int32_t t = a.type();
    const std::int32_t z = propsOf(c.props, a).atomicNumber;
    std::int32_t position = 0;
    if (n == 5) {
      if (LPatom >= 0) {
        // Steps to the lone-pair atom along the shorter way round, plus one. With LPatom 0, member
        // 4 is min(4, 1) + 1 = 2 and member 2 is min(2, 3) + 1 = 3.
        const std::int32_t d = std::abs(i - LPatom);
        position = (d < 5 - d ? d : 5 - d) + 1;
      } else {
        // Without a lone-pair atom there is nothing to measure from, so place 4 stands for
        // undecided, except for the nitrogen of a pyrrole.
        position = (pyrrole && z == 7) ? 1 : 4;
      }
    }
    // Members of these two types keep their rule and mark no bonds themselves, though a retyped
    // neighbour may still mark the shared one.
    if (t == 65 || t == 66) continue;
    const AromDescriptor* found = aromaticDescriptor(c, a, n, position, cation, anion, k);
    if (!found) continue;
    // Marks both ring bonds of the member, wrapping at the ends: for member 0 of five, (0 + 4) % 5
    // is 4. This happens even when the priority test below keeps the old rule.
    setOrder(c.table, m[static_cast<std::size_t>(i)], m[static_cast<std::size_t>((i + 1) % n)], 5);
    setOrder(c.table, m[static_cast<std::size_t>(i)], m[static_cast<std::size_t>((i + n - 1) % n)], 5);
    if (found->rule.priority >= a.rule->priority) {
      if (c.ringReport)
        jobPrintf(" aromatic atom %4s from %4.8s to %4.8s\n",
                  atomLabel(c.calc, m[static_cast<std::size_t>(i)]), a.rule->name, found->rule.name);
      // Only a different rule counts as a change; otherwise a ring that is already settled would
      // call for another pass.
      if (a.rule != &found->rule) changed = true;
      a.rule = &found->rule;
    }
  }
  return changed;
}

// The strained-ring types of a four-ring's carbons. True when a rule changed.
bool retypeFourRing(const AromaticContext& c, const MmRing& ring, const RingCounts& k) {
  AtomSignature* sig = c.sig;
  const MmffRuleTables& tables = c.rules;
  bool changed = false;
  for (std::int32_t i = 0; i < ring.atomCount; ++i) {
    AtomSignature& a = sig[ring.atoms[static_cast<std::size_t>(i)]];
    if (!a.rule) continue;
    const std::int32_t t = a.type();
    if (t == 1) {
      // Not recorded in changed, so this retyping alone does not bring on a second pass.
      accept(a, &tables.stCrings[0]);
    } else if ((t == 2 || t == 3) && k.contin < 4 && a.nDouble() > 0 && sig[a.dbl(0) - 1].element() == 6) {
      // Compared before the assignment, so the second pass reports nothing new. Unlike the branch
      // above, no priority is weighed here.
      if (a.rule != &tables.stCrings[2]) changed = true;
      a.rule = &tables.stCrings[2];
    }
  }
  return changed;
}

// The strained-ring types of a three-ring's carbons, and a cyclopropenyl cation's. True when a
// rule changed by the cation retyping.
bool retypeThreeRing(const AromaticContext& c, const MmRing& ring) {
  AtomSignature* sig = c.sig;
  const MmffRuleTables& tables = c.rules;
  const std::vector<std::int32_t>& m = ring.atoms;
  const std::int32_t n = ring.atomCount;
  std::int32_t k143 = 0, kCation = 0, kOther = 0;
  for (std::int32_t i = 0; i < n; ++i) {
    AtomSignature& a = sig[m[static_cast<std::size_t>(i)]];
    if (!a.rule) continue;
    const std::int32_t t = a.type();
    if (t == 143 || t == 173) k143 += 1;
    if (a.element() == 6) {
      if (t >= 170 && t <= 172)
        kCation += 1;
      else
        kOther += 1;
    }
    // Runs after the tallies, which used the type the member came in with. The outcome does not
    // enter the return value.
    if (t == 1 || t == 20) accept(a, &tables.stCrings[1]);
  }
  // Goes on only when a member has a type from 170 to 172 and the tallies add up to three.
  if (kCation < 1 || kCation + kOther + k143 != 3) return false;
  bool changed = false;
  for (std::int32_t i = 0; i < n; ++i) {
    AtomSignature& a = sig[m[static_cast<std::size_t>(i)]];
    if (!a.rule) continue;
    const TypeRule* to = nullptr;
    if (a.type() == 22)
      to = &tables.stCrings[3];
    else if (a.type() == 2)
      to = &tables.stCrings[4];
    // The cation's rule replaces one of equal or lower priority, the same test as in accept,
    // written out so that the change can be reported.
    if (to && to->priority >= a.rule->priority) {
      if (c.ringReport)
        jobPrintf(" carbocation atom %4s from %4.8s to %4.8s\n",
                  atomLabel(c.calc, m[static_cast<std::size_t>(i)]), a.rule->name, to->name);
      changed = true;
      a.rule = to;
    }
  }
  return changed;
}

// Runs one ring; true when a member's rule changed by the aromatic, CE4R or cation retyping.
bool ringPass(const AromaticContext& c, const MmRing& ring, std::int32_t ringNumber) {
  // Counted anew on each call, because a ring handled earlier may have retyped atoms that this one
  // shares.
  const RingCounts k = countRing(c, ring);
  if (c.ringReport) printRingCounts(c, ring, ringNumber, k);
  switch (ringTest(c, ring, k)) {
    case RingTest::hueckel: return retypeAromaticRing(c, ring, ringNumber, k);
    case RingTest::small:
      if (ring.atomCount == 4) return retypeFourRing(c, ring, k);
      if (ring.atomCount == 3) return retypeThreeRing(c, ring);
      return false;
    default: return false;
  }
}

bool hasAromaticProp(const std::vector<TypeProps>& props, const AtomSignature& s) { return propsOf(props, s).arom != 0; }

// One adjustment visit; true when a carbon became C=N+.
bool adjustVisit(const AromaticContext& c) {
  AtomSignature* sig = c.sig;
  const MmffRuleTables& tables = c.rules;
  const std::vector<TypeRule>& st8 = tables.st8;
  bool again = false;
  for (std::int32_t i = 0; i < c.nAtoms; ++i) {
    AtomSignature& a = sig[i];
    if (!a.rule) continue;
    const std::int32_t t = a.type();
    // Partner lists hold 1-based atom numbers; S turns one into its signature.
    auto S = [&](std::int32_t atom1) -> AtomSignature& { return sig[atom1 - 1]; };
    if (a.element() == 7) {
      if (t == 8 && a.nSingle() == 3) {
        for (std::int32_t k = 0; k < 3; ++k) {
          const AtomSignature& p = S(a.single(k));
          // The neighbour must be an aromatic nitrogen of a type other than 39. One among the
          // three is enough.
          if (p.rule && p.rule->pattern[SW_ELEMENT] == 7 && hasAromaticProp(c.props, p) && p.type() != 39) {
            a.rule = &st8[2];
            break;
          }
        }
      } else if (t == 10 && a.nSingle() == 3 && !a.named("NN", 2) && !a.nameIs("NC=O") && !a.nameIs("NC=S")) {
        bool aromatic = false, carbonyl = false;
        for (std::int32_t k = 0; k < 3; ++k) {
          const AtomSignature& p = S(a.single(k));
          if (hasAromaticProp(c.props, p)) aromatic = true;
          if (p.element() == 6 && (p.nameIs("C=O") || p.nameIs("C=S") || p.nameIs("CONN"))) carbonyl = true;
        }
        // A carbonyl, thiocarbonyl or CONN carbon next to the nitrogen rules this out even when an
        // aromatic neighbour is present.
        if (aromatic && !carbonyl) accept(a, &st8[1]);
      } else if (t == 55 && a.nameIs("NCN+")) {
        if (a.nSingle() == 3) {
          for (std::int32_t k = 0; k < 3; ++k)
            if (S(a.single(k)).nameIs("CB+")) {
              a.rule = &st8[0];
              break;
            }
        } else if (a.nSingle() == 2 && a.nDouble() == 1) {
          // The other way to draw the group, with a double bond on the nitrogen. It is retyped
          // only when no partner has type 57, so the result depends on the carbons' current types.
          const bool has57 = S(a.single(0)).type() == 57 || S(a.single(1)).type() == 57 || S(a.dbl(0)).type() == 57;
          if (!has57 && S(a.dbl(0)).element() == 6) a.rule = &st8[7];
        }
      } else if (t == 56 && a.nameIs("NGD+") && a.nSingle() == 3) {
        bool cgd = false;
        // A single CGD+ neighbour is enough to keep the nitrogen as it is.
        for (std::int32_t k = 0; k < 3; ++k) cgd = cgd || S(a.single(k)).nameIs("CGD+");
        if (!cgd) accept(a, &st8[0]);
      } else if (t == 58) {
        bool found = false;
        if (a.nDouble() >= 1 && S(a.dbl(0)).type() == 32) found = true;
        if (a.nDouble() == 2 && S(a.dbl(1)).type() == 32) found = true;
        // A partner of type 32 is looked for across double, single and aromatic bonds; one hit by
        // any route is enough.
        for (std::int32_t k = 0; k < a.nSingle(); ++k) found = found || S(a.single(k)).type() == 32;
        if (a.nArom() == 3)
          for (std::int32_t k = 0; k < 3; ++k) found = found || S(a.arom(k)).type() == 32;
        if (found) a.rule = &st8[3];
      }
    } else if (a.element() == 6 && t == 57) {
      std::int32_t count = 0;
      auto is5556 = [&](std::int32_t p) { const std::int32_t u = S(p).type(); return u == 55 || u == 56; };
      for (std::int32_t k = 0; k < a.nSingle(); ++k) count += is5556(a.single(k));
      if (a.nDouble() == 1) count += is5556(a.dbl(0));
      for (std::int32_t k = 0; k < a.nArom(); ++k) count += is5556(a.arom(k));
      // A type 57 carbon needs at least two partners of type 55 or 56. With one or none it gets
      // another rule.
      if (count <= 1) {
        a.rule = &st8[8];
        // Nitrogens visited earlier in this loop still saw the carbon as type 57, so the caller
        // must run the visit again.
        again = true;
      }
    }
  }
  return again;
}

}  // namespace

void aromaticPasses(const AromaticContext& c) {
  // Two passes at most, the second only after a change, since new types in one ring can alter the
  // counts of a ring fused to it.
  for (int pass = 0; pass < 2; ++pass) {
    bool changed = false;
    // ringPass stands left of the || so that it runs for each ring; with changed first, the rings
    // after the first change would be skipped.
    for (std::size_t r = 0; r < c.rings->size(); ++r)
      changed = ringPass(c, (*c.rings)[r], static_cast<std::int32_t>(r)) || changed;
    if (!changed) break;
  }
  // Must follow the ring passes, because it looks at the aromatic types they assign. The second
  // visit's result is ignored, so there are at most two.
  if (adjustVisit(c)) adjustVisit(c);
}

}  // namespace qv::typing
