// AMBER terms. Rule sections are read on the first fill after a load (later rules and the variant
// file override earlier ones); every fill then builds the rows of its own molecule.
#include "qv/params/amber_params.h"

#include "fill_stages.h"
#include "qv/common/messages.h"
#include "qv/mm/bond_table.h"
#include "qv/mm/mm_molecule.h"
#include "qv/mm/mm_options.h"
#include "qv/mm/x_defaults.h"
#include "qv/nonbonded/pair_list_ops.h"
#include "qv/params/generic_terms.h"
#include "qv/params/mmff_params.h"
#include "qv/typing/amber_typer.h"
#include "qv/typing/type_rules.h"
#include "term_rows.h"

#include <strings.h>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

using qv::common::jobPrintf;
using qv::io::PropEntry;
using qv::mm::BondEntry;
using qv::mm::genericVdw;
using qv::mm::isConnc;
using qv::mm::MmCalcData;
using qv::mm::MmMolecule;
using qv::mm::PairList;
using qv::mm::printLevel;
using qv::mm::RUN_DEFZERO;
using qv::mm::RUN_EXTENDTYPES;
using qv::mm::RUN_FMISSING;
using qv::mm::RUN_USEFROZEN;
using qv::nonbonded::addPair;
using qv::nonbonded::freePairList;
using qv::nonbonded::initPairList;
using qv::typing::AmberParamFile;
using qv::typing::AmberTables;
using qv::typing::SEC_ANG;
using qv::typing::SEC_BOND;
using qv::typing::SEC_CHG;
using qv::typing::SEC_OOP;
using qv::typing::SEC_PBCI;
using qv::typing::SEC_TOR;
using qv::typing::assignAmberTypes;
using qv::typing::atomLabel;
using qv::typing::closeAmberFiles;
using qv::typing::freeAmberb0;
using qv::typing::getTypeStr;
using qv::typing::kAmberLonePair;
using qv::typing::kAmberTypeRows;
using qv::typing::kAmberWildcard;
using qv::typing::kSectionsPerKind;
using qv::typing::ParamCursor;
using qv::typing::parseAmberTypes;
using qv::typing::readAmberTypeSections;
using qv::typing::readParamLine;
using qv::typing::TypeNameTable;
using qv::typing::TypeProps;

namespace qv::params {

using namespace detail;  // the walks and rows every builder shares

namespace {

// Bond constants from the BOND section are divided by this when read and multiplied by it when
// printed, so the tables hold the scaled value and the listing shows the file's own. A file
// constant of 310 is kept as about 4.3076.
constexpr double kStretchUnit = 71.96625;
constexpr double kRadPerDeg = 0.01745329252;
constexpr double kDegSquared = 0.0003046174198194834;  // (pi/180)^2
// Applied with kDegSquared to positive angle constants: a file value of 40 becomes 40 *
// 0.00030461742 * 45.616276, about 0.5558. printAmberBends multiplies by the inverse factors and
// shows 40 again, so a change here must be matched there.
constexpr double kBendScale = 45.61627588723656;       // 1 / 0.021922
// The bond constant of a missing rule when the file has fewer than two rules: 5 x that of CT-CT.
constexpr double kDefaultBondK = 310.0 / kStretchUnit;

using BondRule = AmberBondRule;
using PbciRule = AmberPbciRule;
using AngleRule = AmberAngleRule;
using OopRule = AmberOopRule;
using TorsionRule = AmberTorsionRule;

const TypeNameTable* dict(const AmberParameters& amber) { return amber.types.dict.get(); }
AmberParamFile& pfile(AmberParameters& amber) { return amber.types.file; }
std::string typeName(const AmberParameters& amber, std::int32_t t) { return getTypeStr(t, dict(amber)); }
std::int32_t typeOf(const MmCalcData* calc, std::int32_t a) {
  return calc->atomTypes[static_cast<std::size_t>(a)];
}
// Without a movable array no atom counts as held. The builders use this for RUN_USEFROZEN: a term
// whose atoms are all held may lack parameters.
bool held(const MmCalcData* calc, std::int32_t a) { return calc->movable && calc->movable[a] == 0; }

// Strips the line ends of a parameter line, since the messages that quote it add their own
// newline.
std::string shown(const char* line) {
  std::string s(line);
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
  return s;
}

// Calls parse(line) for the data lines of every indexed section of kind (index order, from the
// file that holds it) up to its "$END"; false as soon as parse refuses a line. Without EXTEND a
// "$EXTEND" line ends the section as it ended the index pass.
template <class F>
bool eachSectionLine(AmberParameters& amber, std::int32_t kind, std::uint32_t keyFlags, bool skipBlanks,
                     F parse) {
  // The break statements below leave only the line loop, so reading goes on with the next section
  // of the same kind. A false return makes the reader calling this give code 6 for the whole kind.
  AmberParamFile& f = pfile(amber);
  char line[136];
  for (std::int32_t s = 0; s < f.sectionCount[kind] && s < kSectionsPerKind; ++s) {
    const std::string* text = f.texts[f.fileOf[kind][s]].get();
    // An indexed section whose text is absent or whose position is negative refuses the whole
    // kind. No line is quoted here, as there is none to show.
    if (!text || f.positions[kind][s] < 0) return false;
    ParamCursor in{text, static_cast<std::size_t>(f.positions[kind][s])};
    while (readParamLine(line, 134, in)) {
      const char* p = line;
      if (skipBlanks)
        while (*p == ' ' || *p == '\t') ++p;
      const char c = *p;
      if (c == '#' || c == '*' || (skipBlanks && (c == '!' || c == '\n' || c == 0))) continue;
      // With skipBlanks off, a bare newline is dropped here except in ANG and OOP, where it is
      // handed to parse like a data line.
      if (!skipBlanks && c == '\n' && line[0] == '\n' && kind != SEC_ANG && kind != SEC_OOP) continue;
      if (c == '$') {
        if (strncasecmp(p, "$EXTEND", 7) == 0 && !(keyFlags & RUN_EXTENDTYPES)) break;
        if (strncasecmp(p, "$END", 4) == 0 && strncasecmp(p, "$EXTEND", 7) != 0) break;
        if (kind != SEC_PBCI) continue;
      }
      // parse gets the whole line and not p, so the parsers used with skipBlanks step over leading
      // blanks again themselves. The section number goes along because angle and out-of-plane
      // rules are later chosen by section.
      if (!parse(line, s)) return false;
    }
  }
  return true;
}

// Brings a torsion and its reverse to one key: the smaller inner type comes first, and with equal
// inner types the smaller end does. So 7-3-2-9 becomes 9-2-3-7, and 8-3-3-4 becomes 4-3-3-8. Rules
// and queries must both pass through here, as torMatch compares the four types position by
// position.
void orderTorsion(std::int32_t t[4]) {
  if (t[2] < t[1]) {
    std::swap(t[0], t[3]);
    std::swap(t[1], t[2]);
  } else if (t[1] == t[2] && t[3] < t[0]) {
    std::swap(t[0], t[3]);
  }
}

// Fills the bond and charge-increment rules from the start, in file order. Repeated pairs are all
// kept, because bondMatchA and pbciMatchA search from the end and so let the later row win.
// Returns 6 at the first refused line, leaving the rows read before it.
std::int32_t readBondRules(AmberParameters& amber, std::uint32_t keyFlags) {
  AmberRules& R = amber.rules;
  R.bonds.clear();
  R.pbci.clear();
  const std::int32_t capacity = pfile(amber).lineCount[SEC_PBCI] + 1;
  if (printLevel(keyFlags) >= 6)
    jobPrintf("   Reading in %d bond-stretch rules\n", pfile(amber).lineCount[SEC_BOND]);
  bool ok = eachSectionLine(amber, SEC_BOND, keyFlags, true, [&](const char* line, std::int32_t) {
    std::int32_t a = -999, b = -999, pos = 0;
    double k = 0, r0 = 0;
    const char* p = line;
    while (*p == ' ' || *p == '\t') ++p;
    if (parseAmberTypes(p, dict(amber), &a, &b, nullptr, nullptr, &pos) != 2 ||
        std::sscanf(p + pos, "%lf %lf", &k, &r0) != 2 || a < 1 || b < 1) {
      jobPrintf("Couldn't parse line in BOND section.\n>> %s\n", shown(line).c_str());
      return false;
    }
    // The pair is stored smaller type first, the order bondMatchA searches with.
    R.bonds.push_back({std::min(a, b), std::max(a, b), k / kStretchUnit, r0});
    return true;
  });
  if (!ok) return 6;
  ok = eachSectionLine(amber, SEC_PBCI, keyFlags, true, [&](const char* line, std::int32_t) {
    std::int32_t a = -999, b = -999, pos = 0, kind = 0;
    double delta = 0;
    const char* p = line;
    while (*p == ' ' || *p == '\t') ++p;
    if (parseAmberTypes(p, dict(amber), &a, &b, nullptr, nullptr, &pos) != 2 ||
        std::sscanf(p + pos, "%d %lf", &kind, &delta) != 2 || a < 0 || b < 0) {
      jobPrintf("Couldn't parse line in PBCI section.\n>> %s\n", shown(line).c_str());
      return false;
    }
    if (static_cast<std::int32_t>(R.pbci.size()) >= capacity) {
      jobPrintf("Too manh PBCI lines\n");
      return false;
    }
    // The increment has a direction, so swapping the types flips its sign. A line for types 5 and
    // 2 with 0.1 is stored as 2, 5, -0.1, and pbciMatchA turns it back to 0.1 when asked for 5 and
    // 2.
    if (b < a) {
      std::swap(a, b);
      delta = -delta;
    }
    R.pbci.push_back({kind, a, b, delta});
    return true;
  });
  return ok ? 0 : 6;
}

// Fills the angle and out-of-plane rules, each tagged with its section. The section counts are
// stored too, because angMatchA and matchOopA start from the last section and work back.
std::int32_t readAngleRules(AmberParameters& amber, std::uint32_t keyFlags) {
  AmberRules& R = amber.rules;
  R.angles.clear();
  R.oops.clear();
  R.nAngSecs = pfile(amber).sectionCount[SEC_ANG];
  R.nOopSecs = pfile(amber).sectionCount[SEC_OOP];
  if (printLevel(keyFlags) >= 6) {
    jobPrintf("   Reading in %d angle rules\n", pfile(amber).lineCount[SEC_ANG]);
    jobPrintf("   Reading in %d out-of-plane rules\n", pfile(amber).lineCount[SEC_OOP]);
  }
  std::int32_t lastCentre = -1, lastSection = -1;
  std::vector<std::int32_t> seen;
  bool ok = eachSectionLine(amber, SEC_ANG, keyFlags, false, [&](const char* line, std::int32_t section) {
    std::int32_t a = -999, c = -999, b = -999, pos = 0;
    double k = 0, second = 0;
    if (parseAmberTypes(line, dict(amber), &a, &c, &b, nullptr, &pos) != 3 ||
        std::sscanf(line + pos, "%lf %lf", &k, &second) != 2 || a < 1 || c < 1 || b < 1) {
      jobPrintf("Couldn't parse line in ANG section.\n>> %s\n", shown(line).c_str());
      return false;
    }
    // A row whose third type is the lone pair is dropped before the grouping check below, so it
    // neither starts a group nor breaks one.
    if (b == kAmberLonePair) return true;
    if (section != lastSection) {
      seen.clear();
      lastSection = section;
      lastCentre = -1;
    }
    // Within one section the rows of a central type must stand together. Centres 4, 4, 7, 4 fail
    // at the last row, since 4 is already in seen when the centre changes back. The record is
    // cleared at each new section, so a later section may use the same centre again.
    if (c != lastCentre) {
      if (std::find(seen.begin(), seen.end(), c) != seen.end()) {
        jobPrintf("  All Angle Terms with same Central atom\n");
        jobPrintf("  ..must occur consecutively.\n  ..>%s\n", shown(line).c_str());
        return false;
      }
      seen.push_back(c);
      lastCentre = c;
    }
    // The sign of the constant is kept because it chooses the term: buildAmberAngles turns a
    // negative one into a stretch between the end atoms. Such a value gets only the degree factor
    // and not kBendScale, and the builder undoes exactly that one factor.
    double stored = k * kDegSquared;
    if (stored > 0) stored *= kBendScale;
    R.angles.push_back({std::min(a, b), c, std::max(a, b), section, stored, second});
    return true;
  });
  if (!ok) return 6;
  ok = eachSectionLine(amber, SEC_OOP, keyFlags, false, [&](const char* line, std::int32_t section) {
    std::int32_t t[4] = {-999, -999, -999, -999}, pos = 0;
    double v = 0, phase = 0, period = 0;
    if (parseAmberTypes(line, dict(amber), &t[0], &t[1], &t[2], &t[3], &pos) != 4 ||
        std::sscanf(line + pos, "%lf %lf %lf", &v, &phase, &period) != 3 || t[2] < 1) {
      jobPrintf("Couldn't parse line in OOP section.\n>> %s\n", shown(line).c_str());
      return false;
    }
    // The rule keeps no phase or period, so only lines with a phase of 180 and a period of 2,
    // within a small tolerance, can be represented. Other values stop the load.
    if (phase < 179.99 || phase > 180.01 || period < 1.99 || period > 2.001) {
      jobPrintf("Only imporoper torsion of order 2 and 180 degrees allowed.\n>> %s\n", shown(line).c_str());
      return false;
    }
    // The third type on the line is the centre. The three outer types are sorted, so a rule
    // matches whatever order they were written in; matchOopA sorts its query the same way.
    OopRule r{};
    r.s[0] = t[0], r.s[1] = t[1], r.s[2] = t[3];
    std::sort(r.s, r.s + 3);
    r.c = t[2];
    r.section = section;
    r.twoV = 2 * v;
    R.oops.push_back(r);
    return true;
  });
  return ok ? 0 : 6;
}

// Builds one rule from each run of consecutive lines with the same four types, adding each line's
// term to the coefficient of its periodicity. Slot 0 of v takes lines with periodicity 0, and
// slots 1 to 4 the periodic terms.
std::int32_t readTorsionRules(AmberParameters& amber, std::uint32_t keyFlags) {
  AmberRules& R = amber.rules;
  R.torsions.clear();
  bool previousKept = false;
  const bool ok = eachSectionLine(amber, SEC_TOR, keyFlags, false, [&](const char* line, std::int32_t) {
    if (line[0] == '\n') return true;
    std::int32_t t[4] = {-999, -999, -999, -999}, pos = 0, idivf = 0, pn = 0;
    double pk = 0, phase = 0;
    char tail[4] = {};
    // IDIVF 0 or a periodicity past 4 are outside the format: refused like unparsable lines.
    if (parseAmberTypes(line, dict(amber), &t[0], &t[1], &t[2], &t[3], &pos) != 4 ||
        std::sscanf(line + pos, "%d %lf %lf %d%1[.]", &idivf, &pk, &phase, &pn, tail) < 4 || idivf == 0 ||
        pn > 4 || pn < -4) {
      jobPrintf("Couldn't parse line in TOR section.\n>> %s\n", shown(line).c_str());
      return false;
    }
    // Clearing previousKept ends the current run, so the next kept line opens a new rule even when
    // its types equal those of the last one stored.
    if (t[3] == kAmberLonePair) {
      previousKept = false;
      return true;
    }
    orderTorsion(t);
    // The sign of a coefficient can express a phase of 0 or 180 but nothing between, so
    // intermediate values are refused.
    if (phase > 0 && phase < 179.999) {
      jobPrintf("Torsions offsets of 0 and 180 are not (yet) implemented.\n");
      jobPrintf(">> %s\n", shown(line).c_str());
      return false;
    }
    // Only a directly repeated key adds to the last rule. If the same types return after another
    // rule, a fresh one starts, and torMatch, searching from the end, finds that one alone: the
    // later set replaces the earlier and is not summed with it.
    if (!previousKept || !std::equal(t, t + 4, R.torsions.back().t)) {
      TorsionRule r{};
      std::copy(t, t + 4, r.t);
      R.torsions.push_back(r);
    }
    previousKept = true;
    // The sign of the periodicity is dropped, since runs are recognised by their types. A line
    // with divisor 4, barrier 5.6, phase 180 and periodicity 2 gives 2 * 5.6 / 4 = 2.8, is negated
    // for the phase and again for the two-fold form, and ends as +2.8 in v[2].
    const std::int32_t n = pn < 0 ? -pn : pn;
    double v = 2 * pk / idivf;
    if (phase >= 179.999) v = -v;
    if (n == 2) v = -v;  // the two-fold term is written with 1 - cos 2 phi
    R.torsions.back().v[n] += v;
    return true;
  });
  return ok ? 0 : 6;
}

// Pair parameters of a van der Waals class: R* and epsilon from the type row, or for an X-typed
// atom (type 0) the element defaults of the generic field.
void classParams(const AmberParameters& amber, std::int32_t type, std::int32_t z, double* rStar, double* eps,
                 double* pol) {
  // aPropsA has a row only for types below kAmberTypeRows, so this test also guards the index. Any
  // type outside the range takes the element route below.
  if (type > 0 && type < kAmberTypeRows) {
    const TypeProps& p = amber.types.aPropsA[static_cast<std::size_t>(type)];
    *rStar = p.A;
    *eps = p.G;
    *pol = p.work;
    return;
  }
  double R = 0, e = 0;
  const std::int32_t g = z == 0 ? 7 : 0;
  // The element is paired with itself, so R is the distance for two like atoms and half of it is
  // one atom's share. The polarisability is 0 on this route.
  genericVdw(&z, &z, &g, &g, &R, &e);
  *rStar = 0.5 * R;
  *eps = e;
  *pol = 0;
}

// The bend rows, the Urey-Bradley stretches after the nBonds bond rows and the impropers (with the
// wildcards of their centres) built.
void printAmberBends(const MmCalcData* calc, std::int32_t nBonds,
                     const std::vector<std::int32_t>& wildcards) {
  jobPrintf("\nAngle Terms Used:\n");
  for (std::int32_t r = 0; r < calc->nHarmBend; ++r) {
    const std::int32_t* w = &calc->harmBendAtoms[5 * static_cast<std::size_t>(r)];
    jobPrintf("%5d : %4s-%4s-%4s ->  %8.4f * ( %7.3f - t )^2\n", r + 1, atomLabel(calc, w[2]),
              atomLabel(calc, w[3]), atomLabel(calc, w[4]),
              calc->harmBendParams[2 * r + 1] * kDegPerRad * kDegPerRad * 0.021922,
              calc->harmBendParams[2 * r] / kRadPerDeg);
  }
  // Rows from nBonds on are the 1-3 stretches that buildAmberAngles appended. They are numbered
  // from 1 here, apart from their index in the stretch table.
  std::int32_t number = 0;
  for (std::int32_t r = nBonds; r < calc->nStretch2; ++r)
    jobPrintf("%5d :   %4s-%4s   ->  %7.2f * (Rij - %8.4f)^2\n", ++number,
              atomLabel(calc, calc->stretchAtoms[2 * r]), atomLabel(calc, calc->stretchAtoms[2 * r + 1]),
              calc->stretchK[r] * kStretchUnit, calc->stretchR0[r]);
  if (calc->nOop > 0) jobPrintf("\nOOP Terms Used:\n");
  for (std::int32_t r = 0; r < calc->nOop; ++r) {
    const std::int32_t* w = &calc->oopAtoms[8 * static_cast<std::size_t>(r)];
    jobPrintf("%5d : %4s -%4s -%4s;%4s => %8.4f", r + 1, atomLabel(calc, w[0]), atomLabel(calc, w[1]),
              atomLabel(calc, w[2]), atomLabel(calc, w[3]),
              0.5 * calc->oopParams[4 * static_cast<std::size_t>(r) + 1]);
    // wildcards is indexed by the centre atom, which is the third entry of an out-of-plane row.
    // The three rows of one centre therefore show the same count.
    const std::int32_t wc = wildcards[static_cast<std::size_t>(w[2])];
    if (wc == 0)
      jobPrintf(" \n");
    else
      jobPrintf("  %dX\n", wc);
  }
}

}  // namespace

// Searches from the last rule so that a later line overrides an earlier one for the same pair.
// Both orders of the types give the same row.
std::int32_t bondMatchA(const AmberParameters& amber, std::int32_t t1, std::int32_t t2) {
  const AmberRules& R = amber.rules;
  const std::int32_t a = std::min(t1, t2), b = std::max(t1, t2);
  for (std::int32_t r = static_cast<std::int32_t>(R.bonds.size()) - 1; r >= 0; --r)
    if (R.bonds[static_cast<std::size_t>(r)].t1 == a && R.bonds[static_cast<std::size_t>(r)].t2 == b)
      return r;
  return -1;
}

// Finds the last rule for the pair that fits the bond kind; a rule of kind 0 fits every kind.
// Returns 1 with the increment signed for the order ta, tb, or 0 with out left untouched, so the
// caller must set it beforehand.
std::int32_t pbciMatchA(const AmberParameters& amber, std::int32_t kind, std::int32_t ta, std::int32_t tb,
                        double* out) {
  const AmberRules& R = amber.rules;
  const std::int32_t a = std::min(ta, tb), b = std::max(ta, tb);
  for (std::int32_t r = static_cast<std::int32_t>(R.pbci.size()) - 1; r >= 0; --r) {
    const PbciRule& p = R.pbci[static_cast<std::size_t>(r)];
    if ((p.kind != 0 && p.kind != kind) || p.t1 != a || p.t2 != b) continue;
    *out = ta <= tb ? p.delta : -p.delta;
    return 1;
  }
  return 0;
}

// The last section that has the angle wins, but inside one section it is the first matching row,
// unlike the bond and torsion searches. The ends may be given in either order. Returns the rule's
// index or -1.
std::int32_t angMatchA(const AmberParameters& amber, std::int32_t end1, std::int32_t centre,
                       std::int32_t end2) {
  const AmberRules& R = amber.rules;
  for (std::int32_t s = R.nAngSecs - 1; s >= 0; --s)
    for (std::size_t r = 0; r < R.angles.size(); ++r) {
      const AngleRule& a = R.angles[r];
      if (a.section != s || a.c != centre) continue;
      if ((a.e1 == end1 && a.e2 == end2) || (a.e1 == end2 && a.e2 == end1))
        return static_cast<std::int32_t>(r);
    }
  return -1;
}

// Wildcards get no special treatment here: a wildcard type matches only a rule that holds that
// same type. The caller tries the wildcard combinations itself. Sections are searched last to
// first, and rows inside a section first to last.
std::int32_t matchOopA(const AmberParameters& amber, std::int32_t a, std::int32_t b, std::int32_t centre,
                       std::int32_t d) {
  const AmberRules& R = amber.rules;
  std::int32_t q[3] = {a, b, d};
  std::sort(q, q + 3);
  for (std::int32_t s = R.nOopSecs - 1; s >= 0; --s)
    for (std::size_t r = 0; r < R.oops.size(); ++r) {
      const OopRule& o = R.oops[r];
      if (o.section == s && o.c == centre && std::equal(q, q + 3, o.s)) return static_cast<std::int32_t>(r);
    }
  return -1;
}

// The query is ordered like the stored rules, so a torsion can be asked for from either end. The
// search runs backwards, which gives the later of two rules with the same types.
std::int32_t torMatch(const AmberParameters& amber, std::int32_t i, std::int32_t j, std::int32_t k,
                      std::int32_t l) {
  std::int32_t t[4] = {i, j, k, l};
  orderTorsion(t);
  const AmberRules& R = amber.rules;
  for (std::int32_t r = static_cast<std::int32_t>(R.torsions.size()) - 1; r >= 0; --r)
    if (std::equal(t, t + 4, R.torsions[static_cast<std::size_t>(r)].t)) return r;
  return -1;
}

// The rule must be an index that torMatch returned, as it is not checked. The pointer leads to
// five values inside the rule table and is valid only until the rules are read again or freed.
const double* torsionRuleCoefficients(const AmberParameters& amber, std::int32_t rule) {
  return amber.rules.torsions[static_cast<std::size_t>(rule)].v;
}

// Must run before the angle and torsion builders, which work from the stretch rows and from the
// bondRows count left here. Besides the bonds it sets the charges, the van der Waals classes and
// the combined pair tables. Returns 0, 6 for a bad rule line or a bond without parameters, or 12.
std::int32_t buildAmberStretches(AmberParameters& amber, const std::uint32_t* keyFlags, const double* coords,
                                 MmCalcData* calc) {
  const std::uint32_t p = printLevel(*keyFlags);
  const std::int32_t n = calc->nAtoms;
  // The load state is 1 from loadTables until close ends a successful fill, so the rules are read
  // during that first fill only; at state 2 they are reused.
  if (pfile(amber).loadState < 2) {
    const std::int32_t rc = readBondRules(amber, *keyFlags);
    if (rc != 0) {
      // Only a failed read marks the file as bad. The return of 6 further down, for a bond without
      // a rule, leaves the flag alone, as the file itself was readable.
      amber.types.badFile = rc == 6;
      return rc;
    }
  }
  const AmberRules& R = amber.rules;
  const bool polarisable = calc->mol && mm::traitsOf(calc->mol->opts.forceField).polarisable;
  std::vector<std::int32_t> classType, classZ;
  try {
    clearStretchRows(calc, n);
    calc->partialCharges.assign(static_cast<std::size_t>(n), 0.0);
    if (polarisable) calc->atomPolarizability.assign(static_cast<std::size_t>(n), 0.0);
    for (std::int32_t i = 0; i < n; ++i) {
      for (std::int32_t j : neighbours(calc, i)) {
        // Each bond is seen from both of its atoms; taking only the higher neighbour gives it one
        // row.
        if (j <= i) continue;
        const std::int32_t ti = typeOf(calc, i), tj = typeOf(calc, j);
        const std::int32_t r = bondMatchA(amber, ti, tj);
        double k = 0, r0 = 0;
        if (r >= 0) {
          k = R.bonds[static_cast<std::size_t>(r)].k;
          r0 = R.bonds[static_cast<std::size_t>(r)].r0;
        } else if ((*keyFlags & RUN_FMISSING) ||
                   ((*keyFlags & RUN_USEFROZEN) && held(calc, i) && held(calc, j))) {
          // The substitute constant is five times that of the second bond rule in file order, so
          // reordering the BOND section changes it. The rest length is the present distance, so
          // the term starts without strain.
          k = 5.0 * (R.bonds.size() >= 2 ? R.bonds[1].k : kDefaultBondK);
          double d2 = 0;
          for (int c = 0; c < 3; ++c)
            d2 += (coords[3 * i + c] - coords[3 * j + c]) * (coords[3 * i + c] - coords[3 * j + c]);
          r0 = std::sqrt(d2);
        } else {
          jobPrintf("WARNING: No parameters for bond '%s'-'%s' (%d-%d)a\n",
                    typeName(amber, std::min(ti, tj)).c_str(), typeName(amber, std::max(ti, tj)).c_str(),
                    std::min(ti, tj), std::max(ti, tj));
          return 6;
        }
        addStretchRow(calc, i, j, k, r0);
      }
    }
    // Charges: the type's charge less the increments of its bonds.
    const std::vector<TypeProps>& props = amber.types.aPropsA;
    calc->formalCharges.assign(static_cast<std::size_t>(n), 0.0);
    for (std::int32_t i = 0; i < n; ++i) {
      const std::int32_t t = typeOf(calc, i);
      const TypeProps* row = t > 0 && t < kAmberTypeRows ? &props[static_cast<std::size_t>(t)] : nullptr;
      double sum = 0;
      // Neighbours in the bond table are counted from 1, hence the + 1 and - 1. Atoms with atomic
      // number 0 keep just the type's charge. For a bonded pair of two different types the
      // increments have opposite signs, so what one atom loses the other gains.
      if (zOf(calc, i) != 0)
        for (const BondEntry& e : bondEntries(calc->bondTable, i + 1)) {
          double d = 0;
          if (pbciMatchA(amber, e.order, t, typeOf(calc, e.neighbour - 1), &d)) sum -= d;
        }
      const double q = row ? row->formalCharge : 0;
      calc->partialCharges[static_cast<std::size_t>(i)] = q + sum;
      if (q != 0) calc->formalCharges[static_cast<std::size_t>(i)] = q;
      if (polarisable && row) calc->atomPolarizability[static_cast<std::size_t>(i)] = row->work;
    }
    // Van der Waals classes in order of first occurrence; X-typed atoms by element.
    calc->vdwIndex.assign(static_cast<std::size_t>(n), 0);
    for (std::int32_t i = 0; i < n; ++i) {
      const std::int32_t t = typeOf(calc, i), z = zOf(calc, i);
      // Atoms with a positive type share a class by type alone, the others only if the element
      // agrees too. Types 3, 0 (carbon), 3, 0 (oxygen) give the classes 0, 1, 0, 2, because
      // X-typed atoms take their parameters from the element.
      std::size_t c = 0;
      while (c < classType.size() && !(classType[c] == t && (t > 0 || classZ[c] == z))) ++c;
      if (c == classType.size()) {
        classType.push_back(t);
        classZ.push_back(z);
      }
      calc->vdwIndex[static_cast<std::size_t>(i)] = static_cast<std::int32_t>(c);
    }
    sizeVdwTables(calc, classType.size());
  } catch (const std::bad_alloc&) {
    jobPrintf("Unable to allocate space to read in bond tables\n");
    return 12;
  }
  calc->nStretch = 0;
  calc->nStretch2 = static_cast<std::int32_t>(calc->stretchK.size());
  // Kept because buildAmberAngles appends 1-3 stretches to the same table. The later builders use
  // this count to tell real bonds from those rows.
  amber.bondRows = calc->nStretch2;
  const std::size_t m = classType.size();
  std::vector<double> radius(m), depth(m);
  for (std::size_t c = 0; c < m; ++c) {
    double pol = 0;
    classParams(amber, classType[c], classZ[c], &radius[c], &depth[c], &pol);
  }
  setCombinedVdwPairs(calc, classType, radius, depth);
  if (p >= 3) {
    jobPrintf("\nBond-Stretch Terms Used: k*dr^2\n");
    for (std::int32_t r = 0; r < calc->nStretch2; ++r)
      jobPrintf("%5d : %4s -%4s -> %7.2f * (Rij - %8.4f)^2  \n", r + 1,
                atomLabel(calc, calc->stretchAtoms[2 * r]), atomLabel(calc, calc->stretchAtoms[2 * r + 1]),
                calc->stretchK[r] * kStretchUnit, calc->stretchR0[r]);
    jobPrintf("\nPossible Vdw-Type Pairs:  eps*       Rij*  (6-12)\n");
    // The number shown is the pair's place in the full m x m table, not a running count. With
    // three classes the lines carry 1, 2, 3, 5, 6 and 9.
    for (std::size_t a = 0; a < m; ++a)
      for (std::size_t b = a; b < m; ++b)
        jobPrintf("%5d : %3s -%3s => %10.5f , %8.4f A\n", static_cast<int>(a * m + b + 1),
                  typeName(amber, classType[b]).c_str(), typeName(amber, classType[a]).c_str(),
                  calc->vdwParamB[a * m + b], calc->vdwParamA[a * m + b]);
  }
  return 0;
}

// Walks the bond rows with each end in turn as the centre, and makes a bend or a 1-3 stretch for
// each angle and the improper rows for each three-coordinate centre. Needs the stretch rows of the
// same molecule. Returns 0, 6 for a bad rule line or an angle without a rule, or 12.
std::int32_t buildAmberAngles(AmberParameters& amber, const std::uint32_t* keyFlags, const double* coords,
                              MmCalcData* calc) {
  if (pfile(amber).loadState < 2) {
    const std::int32_t rc = readAngleRules(amber, *keyFlags);
    if (rc != 0) {
      amber.types.badFile = rc == 6;
      return rc;
    }
  }
  const AmberRules& R = amber.rules;
  const std::int32_t n = calc->nAtoms;
  const std::int32_t nBonds = std::min(amber.bondRows, calc->nStretch2);
  std::vector<char> done(static_cast<std::size_t>(n), 0);
  std::vector<std::int32_t> wildcards(static_cast<std::size_t>(n), 0);
  std::vector<char> ureyBradley;
  try {
    // The neighbour lists are gathered once before the loop, which visits the same centre from
    // each of its bonds.
    const std::vector<std::vector<std::int32_t>> nbr = neighbourLists(calc);
    clearBendRows(calc);
    for (std::int32_t row = 0; row < nBonds; ++row) {
      const std::int32_t i = calc->stretchAtoms[2 * static_cast<std::size_t>(row)],
                         j = calc->stretchAtoms[2 * static_cast<std::size_t>(row) + 1];
      const std::int32_t passes[2][2] = {{j, i}, {i, j}};  // centre, first end
      for (const auto& pass : passes) {
        const std::int32_t c = pass[0], e1 = pass[1];
        for (std::int32_t e2 : nbr[static_cast<std::size_t>(c)]) {
          // An angle is reached from both of its bonds, and this keeps only the visit from the
          // lower end. For a centre 0 bonded to 1 and 2, the bond 0-1 yields the angle 1-0-2 and
          // the bond 0-2 yields nothing.
          if (e2 <= e1) continue;
          const std::int32_t s2 = stretchRow(calc, c, e2);
          // The second leg must be a real bond row, because its index is stored in the bend row.
          // Indices from nBonds on belong to 1-3 stretches added earlier in this loop.
          if (s2 < 0 || s2 >= nBonds) continue;
          const std::int32_t t1 = typeOf(calc, e1), tc = typeOf(calc, c), t2 = typeOf(calc, e2);
          const std::int32_t r = angMatchA(amber, t1, tc, t2);
          // A negative constant means a harmonic distance between the two ends, with the rule's
          // second value as the rest length and not as an angle. No bend row is written for such
          // an angle.
          if (r >= 0 && R.angles[static_cast<std::size_t>(r)].k < 0) {
            const AngleRule& a = R.angles[static_cast<std::size_t>(r)];
            calc->stretchAtoms.push_back(e1);
            calc->stretchAtoms.push_back(e2);
            // The factor 3282.8063 is the inverse of kDegSquared, so it restores the file's value
            // before the usual stretch scaling. A file constant of -20 gives 20 / 71.96625, about
            // 0.2779.
            calc->stretchK.push_back(-a.k * 3282.806349658536 / kStretchUnit);
            calc->stretchR0.push_back(a.second);
            ureyBradley.push_back(1);
          } else {
            double theta0 = 0, k = 0;
            if (r >= 0) {
              theta0 = R.angles[static_cast<std::size_t>(r)].second * kRadPerDeg;
              k = R.angles[static_cast<std::size_t>(r)].k;
            } else if ((*keyFlags & RUN_DEFZERO) ||
                       ((*keyFlags & RUN_USEFROZEN) && held(calc, e1) && held(calc, c) && held(calc, e2))) {
              // The row is still written, with the current angle as reference and k left at 0, so
              // the angle stays in the table without adding energy.
              theta0 = angleDegrees(coords, e1, c, e2) * kRadPerDeg;
            } else {
              jobPrintf("Unable to find angle rule for %s-%s-%s (%d,%d,%d)\n", typeName(amber, t1).c_str(),
                        typeName(amber, tc).c_str(), typeName(amber, t2).c_str(), t1, tc, t2);
              return 6;
            }
            // Five integers per bend: the two bond rows, then end, centre, end. The first bond row
            // belongs to e1 and the second to e2, so the order must be kept; the matching
            // parameters are the angle in radians and the constant.
            for (std::int32_t w : {row, s2, e1, c, e2}) calc->harmBendAtoms.push_back(w);
            calc->harmBendParams.push_back(theta0);
            calc->harmBendParams.push_back(k);
          }
          // Impropers at a centre with exactly three real, bonded neighbours, once.
          if (zOf(calc, e1) <= 0 || zOf(calc, c) <= 0 || zOf(calc, e2) <= 0 ||
              done[static_cast<std::size_t>(c)])
            continue;
          std::int32_t real = 0, fourth = -1;
          for (std::int32_t x : nbr[static_cast<std::size_t>(c)]) {
            if (zOf(calc, x) <= 0 || isConnc(calc->bondTable, c, x) <= 0) continue;
            ++real;
            if (fourth < 0 && x != e1 && x != e2) fourth = x;
          }
          // The centre is not marked yet, so a later angle at the same centre repeats the count.
          // Once marked below, it is not looked at again, whether or not a rule is found.
          if (real != 3 || fourth < 0) continue;
          done[static_cast<std::size_t>(c)] = 1;
          const std::int32_t s4 = stretchRow(calc, c, fourth);
          if (s4 < 0 || s4 >= nBonds) {
            jobPrintf("Unable to find bond connecting '%s' and '%s' in OOP\n", atomLabel(calc, c),
                      atomLabel(calc, fourth));
            continue;
          }
          std::int32_t s[3] = {t1, t2, typeOf(calc, fourth)};
          std::sort(s, s + 3);
          const std::int32_t X = kAmberWildcard;
          // The exact types come first, then one wildcard in place of each outer type, then two.
          // Every try searches all sections, so an exact rule in an early section beats a wildcard
          // rule in a later one. Indices 1 to 3 count as one wildcard and 4 to 6 as two.
          const std::int32_t tries[7][3] = {{s[0], s[1], s[2]}, {X, s[1], s[2]}, {X, s[0], s[2]},
                                            {X, s[0], s[1]},    {X, X, s[0]},    {X, X, s[1]},
                                            {X, X, s[2]}};
          std::int32_t hit = -1, wild = 0;
          for (int q = 0; q < 7 && hit < 0; ++q) {
            hit = matchOopA(amber, tries[q][0], tries[q][1], tc, tries[q][2]);
            wild = q == 0 ? 0 : q <= 3 ? 1 : 2;
          }
          // Unlike a missing angle rule, a missing improper rule is no failure: the centre simply
          // gets no rows, as it does when the rule's constant is 0.
          if (hit < 0 || R.oops[static_cast<std::size_t>(hit)].twoV == 0) continue;
          wildcards[static_cast<std::size_t>(c)] = wild;
          std::int32_t at[3] = {e1, e2, fourth};
          std::sort(at, at + 3);
          const std::int32_t P = at[0], Q = at[1], Rr = at[2];
          const std::int32_t rP = stretchRow(calc, c, P), rQ = stretchRow(calc, c, Q),
                             rR = stretchRow(calc, c, Rr);
          const double twoV = R.oops[static_cast<std::size_t>(hit)].twoV;
          // Each outer atom stands once in the fourth place, with the other two following in
          // cyclic order. Outer atoms 4, 7 and 9 give 7-9-c-4, 9-4-c-7 and 4-7-c-9. Places six and
          // seven hold the bond rows of the second and fourth atoms, and all three rows carry the
          // full twoV.
          const std::int32_t rowsOut[3][8] = {
              {Q, Rr, c, P, -1, rR, rP, 0}, {Rr, P, c, Q, -1, rP, rQ, 0}, {P, Q, c, Rr, -1, rQ, rR, 0}};
          for (const auto& w : rowsOut) {
            calc->oopAtoms.insert(calc->oopAtoms.end(), w, w + 8);
            calc->oopK.push_back(0.0);
            for (double v : {0.0, twoV, 0.0, 0.0}) calc->oopParams.push_back(v);
          }
        }
      }
    }
  } catch (const std::bad_alloc&) {
    jobPrintf("Unable to allocate space to store in Angle/Oop tables\n");
    return 12;
  }
  // The stretch count now includes the 1-3 rows, while amber.bondRows still marks where the bonds
  // end.
  calc->nStretch2 = static_cast<std::int32_t>(calc->stretchK.size());
  calc->nHarmBend = static_cast<std::int32_t>(calc->harmBendParams.size() / 2);
  calc->nOop = static_cast<std::int32_t>(calc->oopK.size());
  calc->oopCap = calc->nOop;
  calc->nBend = calc->nLinear = calc->bendSlots = 0;
  calc->nCosAngle = 0;
  if (printLevel(*keyFlags) >= 3) printAmberBends(calc, nBonds, wildcards);
  return 0;
}

// Makes the torsion rows and the 1-4 pair list from the bond rows, each bond serving once as the
// central one. It relies on buildAmberStretches having set bondRows for this molecule. Returns 0,
// 6 for a bad rule line or a torsion without a rule, or 12.
std::int32_t buildAmberTorsions(AmberParameters& amber, const std::uint32_t* keyFlags, MmCalcData* calc) {
  if (pfile(amber).loadState < 2) {
    const std::int32_t rc = readTorsionRules(amber, *keyFlags);
    if (rc != 0) {
      amber.types.badFile = rc == 6;
      return rc;
    }
  }
  const AmberRules& R = amber.rules;
  const std::int32_t n = calc->nAtoms;
  PairList& pairs = calc->nbLists[0];
  // The list may still hold the pairs of an earlier fill, so it is released before it is set up
  // again.
  freePairList(&pairs);
  if (!initPairList(&pairs, n, 16)) {
    jobPrintf("Could not allocate memory for list of 1-4 interactions\n");
    return 12;
  }
  std::vector<char> used(static_cast<std::size_t>(n), 0);
  double constant = 0;
  const std::int32_t nBonds = std::min(amber.bondRows, calc->nStretch2);
  try {
    calc->torsionAtoms.clear();
    calc->torsionParams.clear();
    calc->torsionExtra.clear();
    calc->repTorsionRows.clear();
    calc->nRepTorsion = 0;
    auto linked = [&](std::int32_t x, std::int32_t y) {
      const std::int32_t o = isConnc(calc->bondTable, x, y);
      return o == -1 || o > 0;
    };
    for (std::int32_t row = 0; row < nBonds; ++row) {
      const std::int32_t j = calc->stretchAtoms[2 * static_cast<std::size_t>(row)],
                         k = calc->stretchAtoms[2 * static_cast<std::size_t>(row) + 1];
      const std::size_t firstNew = calc->torsionExtra.size();
      for (std::int32_t i : neighbours(calc, j)) {
        if (i == k || !linked(i, j)) continue;
        for (std::int32_t l : neighbours(calc, k)) {
          // In a three-membered ring a neighbour of k can be the atom i itself, which makes no
          // torsion.
          if (l == j || l == i || !linked(k, l)) continue;
          std::int32_t r3 = -1, r4 = -1, r5 = -1, r6 = -1;
          isring456(calc->atomRings.empty() ? nullptr : calc->atomRings.data(), calc->rings, i, j, k, l, &r3,
                    &r4, &r5, &r6);
          const std::int32_t ti = typeOf(calc, i), tj = typeOf(calc, j), tk = typeOf(calc, k),
                             tl = typeOf(calc, l);
          // Atoms i and l in a common ring of four or five are also joined by a shorter path, so
          // they are no 1-4 pair; in a six-membered ring they are. The pair is added before the
          // rule is looked up, so a torsion with zero coefficients still contributes it.
          if (tj != -1 && tk != -1 && r3 == -1 && r4 == -1 && r5 == -1 && addPair(&pairs, i, l) != 0) {
            jobPrintf("Could not allocate memory for list of 1-4 interactions\n");
            return 12;
          }
          // A rule for all four types takes precedence wherever it stands in the file. Only when
          // there is none is the one with wildcards at both ends tried; a wildcard at a single end
          // is not.
          std::int32_t rule = torMatch(amber, ti, tj, tk, tl);
          if (rule < 0) rule = torMatch(amber, kAmberWildcard, tj, tk, kAmberWildcard);
          double v[5] = {0, 0, 0, 0, 0};
          if (rule >= 0) {
            std::copy(R.torsions[static_cast<std::size_t>(rule)].v,
                      R.torsions[static_cast<std::size_t>(rule)].v + 5, v);
          } else if (!((*keyFlags & RUN_DEFZERO) || ((*keyFlags & RUN_USEFROZEN) && held(calc, i) &&
                                                     held(calc, j) && held(calc, k) && held(calc, l)))) {
            jobPrintf(" Unable to find torsion parameter for %s-%s-%s-%s\n", typeName(amber, ti).c_str(),
                      typeName(amber, tj).c_str(), typeName(amber, tk).c_str(), typeName(amber, tl).c_str());
            return 6;
          }
          // Torsions without a periodic part leave no row, which includes those let through
          // without a rule above. Their v[0] is not added to the constant either.
          if (v[1] == 0 && v[2] == 0 && v[3] == 0 && v[4] == 0) continue;
          constant += v[0];
          // Eight integers per torsion: the four atoms, the rows of the bonds i-j, j-k and k-l,
          // and a 0. The loops below step through the table in eights.
          for (std::int32_t w : {i, j, k, l, stretchRow(calc, i, j), row, stretchRow(calc, k, l), 0})
            calc->torsionAtoms.push_back(w);
          calc->torsionParams.insert(calc->torsionParams.end(), v + 1, v + 5);
          calc->torsionExtra.push_back(0.0);
        }
      }
      // Representative torsions of this bond.
      const std::size_t last = calc->torsionExtra.size();
      if (last == firstNew) continue;
      bool copied = false;
      // Takes rows until both ends have been used. With ends 4 and 5 on one side and 8 and 9 on
      // the other, all unused and the type test passed, 4-8, 4-9 and 5-8 are copied and 5-9 is
      // not. The used marks carry over from bond to bond.
      for (std::size_t t = firstNew; t < last; ++t) {
        const std::int32_t* w = &calc->torsionAtoms[8 * t];
        if (typeOf(calc, w[0]) != 5 && typeOf(calc, j) != 5 &&
            (!used[static_cast<std::size_t>(w[0])] || !used[static_cast<std::size_t>(w[3])])) {
          calc->repTorsionRows.insert(calc->repTorsionRows.end(), w, w + 8);
          used[static_cast<std::size_t>(w[0])] = used[static_cast<std::size_t>(w[3])] = 1;
          copied = true;
        }
      }
      // If the tests above let nothing through, the last row is taken, so each bond with torsion
      // rows has at least one representative.
      if (!copied) {
        const std::int32_t* w = &calc->torsionAtoms[8 * (last - 1)];
        calc->repTorsionRows.insert(calc->repTorsionRows.end(), w, w + 8);
        used[static_cast<std::size_t>(w[0])] = used[static_cast<std::size_t>(w[3])] = 1;
      }
    }
  } catch (const std::bad_alloc&) {
    jobPrintf("Unable to allocate space to read in Torsion tables\n");
    return 12;
  }
  calc->nTorsion = static_cast<std::int32_t>(calc->torsionExtra.size());
  calc->nRepTorsion = static_cast<std::int32_t>(calc->repTorsionRows.size() / 8);
  // The sum of the v[0] terms does not depend on the geometry, so it is kept as one number for the
  // whole molecule.
  calc->ffConstant = constant;
  const std::uint32_t level = printLevel(*keyFlags);
  if (level >= 3) {
    jobPrintf("\nTorsion Terms Used:\n");
    for (std::int32_t r = 0; r < calc->nTorsion; ++r) {
      const std::int32_t* w = &calc->torsionAtoms[8 * static_cast<std::size_t>(r)];
      const double* v = &calc->torsionParams[4 * static_cast<std::size_t>(r)];
      jobPrintf("%5d: %4s - %4s - %4s - %4s ", r + 1, atomLabel(calc, w[0]), atomLabel(calc, w[1]),
                atomLabel(calc, w[2]), atomLabel(calc, w[3]));
      if (level > 5) jobPrintf("(%3d- %3d- %3d) ", w[4] + 1, w[5] + 1, w[6] + 1);
      jobPrintf("==> [ %8.3f %8.3f %8.3f %8.3f ]", v[0], v[1], v[2], v[3]);
      jobPrintf("%5s\n", " ");
    }
  }
  if (level > 3) printOneFourPairs(calc, pairs);
  return 0;
}

// Puts the load state back to 0 and empties the types and the rules together, so the next fill
// reads the files again. The residue library in the same structure is left as it is.
void freeFambers(AmberParameters& amber) {
  AmberTables& T = amber.types;
  closeAmberFiles(&T.file);
  T.file.loadState = 0;
  freeAmberb0(T);
  amber.rules = AmberRules{};
}

namespace {

// AMBER's stages: the parameter files on the first fill, the typer, the stretch, angle and torsion
// builders, the residue library's charges when the file has none, the polarisation arrays.
class AmberFill final : public detail::TypedFill<AmberParameters> {
 public:
  using TypedFill::TypedFill;

  std::int32_t loadTables() override {
    AmberTables& T = tables_.types;
    // This replaces the whole table set, the file record included, so it has to come before the
    // load state is looked at.
    if (T.generalRules.empty()) T = typing::builtInAmberTables();
    AmberParamFile& file = T.file;
    T.badFile = T.missingFile = false;
    if (file.loadState == 2) closeAmberFiles(&file);
    if (file.loadState != 0) return 0;
    // State 1 means a load in progress: it makes the builders read their rule sections during this
    // fill. close() later raises it to 2 or, after a failure, drops the tables.
    file.loadState = 1;
    const MmMolecule* mol = calc_->mol;
    const PropEntry* dictHead = mol && mol->propDict && *mol->propDict ? mol->propDict->get() : nullptr;
    const std::int32_t rc = readAmberTypeSections(T, *atoms_.keyFlags, calc_->modelFlags, dictHead,
                                                  mol ? mol->opts.amberVariant : "");
    if (rc == 0) return 0;
    jobPrintf("Error finding parameters\n");
    // A file that would not open is missing, not bad.
    const bool variant = mol && mol->opts.amberVariant[0];
    // The first text belongs to the main file and the second to the variant, which counts only
    // when the molecule names one. A failure with all wanted texts present is therefore a fault in
    // their content.
    T.missingFile = rc == 6 && (!file.texts[0] || (variant && !file.texts[1]));
    T.badFile = rc == 6 && !T.missingFile;
    *notice_ = 1;
    return rc == 12 ? 12 : 6;
  }

  std::int32_t typeAtoms() override { return typeWith(assignAmberTypes, false); }

  std::int32_t buildStretches() override {
    return said(buildAmberStretches(tables_, atoms_.keyFlags, atoms_.coords, calc_),
                "Error finding parameters");
  }
  std::int32_t buildBends() override {
    return said(buildAmberAngles(tables_, atoms_.keyFlags, atoms_.coords, calc_),
                "Error finding angle parameters");
  }
  std::int32_t buildTorsions() override {
    return said(buildAmberTorsions(tables_, atoms_.keyFlags, calc_), "Error finding torsion parameters");
  }

  std::int32_t assignCharges() override {
    const AmberParamFile& file = tables_.types.file;
    // Either section in the file means buildAmberStretches has already set the charges from it,
    // and those are left alone.
    if (file.lineCount[SEC_CHG] != 0 || file.lineCount[SEC_PBCI] != 0) return 0;
    // The file has no type charges; a molecule that names its residues takes the library's.
    std::vector<double> charges;
    std::string why;
    if (calc_->mol && amberResidueCharges(tables_.library, *calc_->mol, calc_->bondTable, &charges, &why)) {
      double net = 0;
      for (double q : charges) net += q;
      // Replaces every charge that buildAmberStretches set, so the library must be consulted after
      // the stretch stage.
      calc_->partialCharges = charges;
      jobPrintf(" AMBER charges from the residue library (%d residues, net charge %.4f)\n",
                static_cast<int>(calc_->mol->residues.size()), net);
    } else {
      if (!why.empty()) jobPrintf(" No AMBER residue charges: %s\n", why.c_str());
      // A deck that names its residues means them to carry charges: zeros would pass for a
      // result, so they are taken only when asked for.
      const bool named = calc_->mol && !calc_->mol->residues.empty();
      // With residues named, missing charges stop the fill with 6 unless MOD_IGNOREWARN is set. A
      // molecule without residues goes on with zero charges and the message below.
      if (named && !(calc_->modelFlags & mm::MOD_IGNOREWARN)) {
        jobPrintf(" Atoms without an AMBER charge: no calculation is done\n");
        jobPrintf("  [Use the IGNORE_WARN keyword to run with every charge 0]\n");
        return 6;
      }
      jobPrintf(" The AMBER parameter file carries no partial charges: every atom has charge 0\n");
    }
    return 0;
  }

  // The polarisable codes' field and dipole arrays.
  std::int32_t finish() override {
    const mm::ForceFieldTraits& ff =
        mm::traitsOf(calc_->mol ? calc_->mol->opts.forceField : mm::ForceField::none);
    if (!ff.amber || !ff.polarisable) return 0;
    try {
      const std::size_t m = 3 * static_cast<std::size_t>(nAtoms_);
      // m is three values per atom, so ten atoms give 150, 90, 60 and 60 entries. All are zeroed
      // on every fill, which clears what an earlier one left.
      calc_->mpFieldA.assign(5 * m, 0.0);
      calc_->ffWork1.assign(3 * m, 0.0);
      calc_->ffWork2.assign(2 * m, 0.0);
      calc_->mpFieldB.assign(2 * m, 0.0);
    } catch (const std::bad_alloc&) {
      jobPrintf("Unable to allocate space for polarization model\n");
      return 12;
    }
    return 0;
  }

  std::int32_t close(std::int32_t rc) override {
    AmberParamFile& file = tables_.types.file;
    closeAmberFiles(&file);
    // Only a first fill that succeeded as a whole makes the tables reusable. If it fails at any
    // stage, even over a single missing parameter, the tables are dropped and the files are read
    // again. A failure at state 2 keeps them.
    if (rc == 0 && file.loadState == 1) file.loadState = 2;
    // A load that failed part-way leaves no tables a later fill could take for complete.
    if (rc != 0 && file.loadState == 1) freeFambers(tables_);
    return rc;
  }

 private:
  // Adds the stage's line only for code 6; for code 12 the builders print their own memory
  // message.
  static std::int32_t said(std::int32_t rc, const char* line) {
    if (rc == 6) jobPrintf("%s\n", line);
    return rc;
  }
};

}  // namespace

std::int32_t fillAmber(typing::MmffTypeTable& mmff, AmberParameters& amber, const std::int32_t* nAtoms,
                       const std::int32_t* atomNumber, std::int32_t* atomType, const double* coords,
                       std::uint32_t* keyFlags, std::int32_t* notice, MmCalcData* calc) {
  return detail::runTypedFill<AmberFill>(
      {true, 0.8333333333333334, 0.5, false, "Unable to create memory for Amber Charges", 12}, mmff, amber, nAtoms,
      atomNumber, atomType, coords, keyFlags, notice, calc);
}

}  // namespace qv::params
