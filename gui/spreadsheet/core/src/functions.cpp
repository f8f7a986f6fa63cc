// The "@" functions of the rule language: mathematics, aggregates over the rows, rows and other
// molecules, geometry and charges of labelled atoms, the molecule's stored results, regressions
// and unit constants.
#include <strings.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <string>
#include <iterator>
#include <optional>
#include <string_view>
#include <vector>

#include "eval.h"
#include "qv/documents/properties.h"
#include "qv/molecule/molecule.h"
#include "qv/numeric/vecmat.h"
#include "qv/sheet/vdw.h"

namespace qv::sheet {

using documents::properties;
using molecule::CenterRecord;
using molecule::ConstraintRecord;
using molecule::LinkRecord;
using molecule::MoleculeRecord;
using molecule::PointRecord;

namespace {

// Kept with their stored digits: the trigonometric functions convert with these.
constexpr double d2r = 0.017453293;
// The rounded factor shows in the last digits: ACOS(0) gives about 90.0000008, while ANGLE and
// DIHEDRAL use the fuller factor below.
constexpr double r2d = 57.29578;
constexpr double kRadToDeg = 57.29577951308232;  // ANGLE and DIHEDRAL
// BOLTZDIST turns energies into kJ/mol with this, which together with the 1000 J per kJ in its
// factor leaves the exponent without a unit.
constexpr double kHartreeToKJ = 2625.5;
constexpr double kGasConstant = 8.31504041816;  // J/(mol K), as the populations were always computed
constexpr double kKcalToHartree = 0.0015936001;

// Names are kept in capitals because namedFunction compares them exactly, after functionCall has
// raised the typed name.
struct Constant {
  const char* name;
  double value;
};
constexpr Constant kConstants[] = {
    {"ANGS2AU", 1.889726878},  {"HART2KCAL", 627.51},     {"HART2KJ", 2625.5},
    {"HART2EV", 27.212},       {"KCAL2HART", 0.0015936001}, {"KCAL2KJ", 4.184},
    {"KCAL2EV", 0.043365046},  {"KJ2HART", 0.0003808795}, {"KJ2KCAL", 0.23900574},
    {"KJ2EV", 0.010364495},    {"EV2HART", 0.036748493},  {"EV2KCAL", 23.060047},
    {"EV2KJ", 92.483237},      {"PI", 3.1415926536}};

// What objectByName found, and so which record type its object pointer may be cast to; 0 stands
// for nothing found.
enum Kind { kAtom = 1, kPoint = 2, kBond = 8, kConstraintKind = 112 };

// An object without a label matches no name, not even an empty one.
bool same(const char* a, const std::string& b) { return a && strcasecmp(a, b.c_str()) == 0; }

// The object of the molecule with that label (case ignored): atoms, bonds, points, constraints.
int objectByName(MoleculeRecord* m, const std::string& label, void** object) {
  *object = nullptr;
  if (!m) return 0;
  // The search order settles a shared label: atoms come first, then bonds, points and constraints.
  // A molecule without a main structure can still give points and constraints.
  if (const molecule::StructureRecord* s = m->mainStructure) {
    for (int i = 0; i < s->centerCount; ++i)
      if (CenterRecord* a = s->centers[i]; a && (same(a->shortLabel, label) || same(a->label, label)))
        return *object = a, kAtom;
    for (int i = 0; i < s->linkCount; ++i)
      if (LinkRecord* b = s->links[i]; b && same(b->label, label)) return *object = b, kBond;
  }
  for (int i = 0; i < m->pointCount; ++i)
    if (PointRecord* pt = m->points[i]; pt && same(pt->label, label)) return *object = pt, kPoint;
  for (int i = 0; i < m->constraintCount; ++i)
    if (ConstraintRecord* c = m->constraints[i]; c && same(c->constraintLabel, label))
      return *object = c, kConstraintKind;
  return 0;
}

properties* chainOf(MoleculeRecord* m) { return m ? *documents::molProps(m) : nullptr; }

// Row 1, column 1 of a property; false when absent or not a number.
bool propertyNumber(properties* chain, const char* name, double& out, int row = 1, int column = 1) {
  // out is left alone when the answer is false, so callers can try one property name after another
  // into the same variable.
  const double* v = documents::propGetValue(chain, name, row, column);
  if (!v || std::isinf(*v)) return false;
  out = *v;
  return true;
}


// The calls, each after its name; e is the evaluation, value the result.
struct Calls {
  // Held by reference: the methods move e.p through the rule text, while aggregate and ref also
  // move the row and molecule for a time and must put them back.
  Eval& e;

  // Null in a row that has no molecule; objectByName and chainOf both accept that.
  MoleculeRecord* record() const { return e.molecule ? e.molecule->record : nullptr; }

  // (a, b, ...): n names read as names.
  int names(int n, std::vector<std::string>& out) {
    out.assign(static_cast<size_t>(n), std::string());
    if (int st = e.openParen()) return st;
    for (int i = 0; i < n; ++i) {
      if (i > 0)
        if (int st = e.expect(',')) return st;
      // Tested before reading, so a list that breaks off after "(" or "," reports the end of the
      // text and not a bad name.
      if (!*e.p) return kEndOfText;
      if (int st = e.stringLiteral(out[static_cast<size_t>(i)])) return st;
    }
    return e.expect(')');
  }

  // Atoms and points have a position; the label of a bond or constraint gives kNoLabel, as an
  // unknown one does.
  int position(const std::string& label, double xyz[3]) {
    void* object = nullptr;
    switch (objectByName(record(), label, &object)) {
      case kAtom:
        molecule::GetCenterXYZ(static_cast<CenterRecord*>(object), xyz);
        return kOk;
      case kPoint: {
        auto* pt = static_cast<PointRecord*>(object);
        xyz[0] = pt->x, xyz[1] = pt->y, xyz[2] = pt->z;
        return kOk;
      }
      default:
        return kNoLabel;
    }
  }

  // Angles are in degrees both ways: COS(60) takes the cosine of 60 * 0.017453293, about 1.0472,
  // and gives 0.5. Arguments outside a function's range are turned into kDomain before the library
  // call, so no NaN from them gets into the sheet.
  int math(const std::string& name, double& value) {
    double x = 0;
    if (int st = e.func1Arg(x)) return st;
    if (name == "COS") value = std::cos(x * d2r);
    else if (name == "SIN") value = std::sin(x * d2r);
    else if (name == "TAN") value = std::tan(x * d2r);
    else if (name == "ACOS") {
      if (std::fabs(x) > 1) return kDomain;
      value = std::acos(x) * r2d;
    } else if (name == "ASIN") {
      if (std::fabs(x) > 1) return kDomain;
      value = std::asin(x) * r2d;
    } else if (name == "ATAN") value = std::atan(x) * r2d;
    else if (name == "SQRT") {
      if (x < 0) return kDomain;
      value = std::sqrt(x);
    } else if (name == "EXP") {
      value = std::exp(x);
      // An overflowing exponential comes back as infinity, which is above DBL_MAX; EXP(710) ends
      // here.
      if (value > DBL_MAX) return kHuge;
    } else if (name == "LOG") {
      if (x <= 0) return kDomain;
      value = std::log10(x);
    } else if (name == "LN") {
      if (x <= 0) return kDomain;
      // ABS is the one name left, since functionCall sends no others here.
      value = std::log(x);
    } else value = std::fabs(x);
    return kOk;
  }

  // With an argument, its expression is evaluated once for each molecule row; without one, the
  // values of the rule's own column are gathered. Both ways fill values, from which the result is
  // then formed.
  int aggregate(const std::string& name, double& value) {
    e.atomic = false;
    std::vector<double> values;
    // enterRow changes the evaluation's row and molecule, so both are noted here and put back
    // after the loops.
    const int savedRow = e.row;
    RowMolecule* savedMolecule = e.molecule;
    const int n = e.source.moleculeCount();
    int st = kOk;
    if (*e.p == '(') {
      // The argument's extent first, so reading goes on behind it whichever row fails.
      const char* start = e.p;
      const char* close = nullptr;
      int depth = 0;
      bool quoted = false;
      // Parentheses inside quotes don't count. For (2*(3+1)) the depth runs 1, 2, 1, 0, and close
      // is the last character.
      for (const char* q = start; *q; ++q) {
        if (*q == '"') quoted = !quoted;
        else if (!quoted && *q == '(') ++depth;
        else if (!quoted && *q == ')' && --depth == 0) {
          close = q;
          break;
        }
      }
      // No row has been entered yet, so there is nothing to put back.
      if (!close) return kEndOfText;
      for (int r = 1; r <= n && st == kOk; ++r) {
        e.enterRow(r);
        // Every row reads the same text again from its opening parenthesis.
        e.p = start;
        double v = 0;
        int s = e.func1Arg(v);
        // Rows that are pending or have no rule are left out and don't fail the whole: with 2,
        // pending and 4, NUM is 2 and AVG is 3. Any other failure ends the loop and becomes the
        // result.
        if (s == kPending || s == kEmptyRule) continue;
        if (s) st = s;
        else values.push_back(v);
      }
      e.p = close + 1;
    } else {
      // The bare form reads the column the rule stands in, so its value depends on where it is
      // evaluated.
      e.dependsOnContext();
      // A copy, so that each row is asked for the same title whatever the evaluations do to e.
      const std::string title = e.columnTitle;
      for (int r = 1; r <= n && st == kOk; ++r) {
        e.enterRow(r);
        double v = 0;
        // A value the source can already pass on is used first; the column is evaluated for that
        // row only when there is none.
        int s = e.source.passValue(r, title, e.column, v) ? kOk : e.columnValue(title, v);
        if (s == kPending || s == kEmptyRule) continue;
        if (s) st = s;
        else values.push_back(v);
      }
    }
    // Done before the status is looked at, so that a failing row doesn't leave the rest of the
    // rule evaluating in that row.
    e.row = savedRow;
    e.molecule = savedMolecule;
    if (st) return st;
    const size_t k = values.size();
    double sum = 0;
    for (double v : values) sum += v;
    if (name == "SUM") value = sum;
    else if (name == "NUM") value = static_cast<double>(k);
    else if (name == "AVG") {
      // With no values SUM and NUM give 0, but a mean would divide by zero.
      if (k == 0) return kDomain;
      value = sum / static_cast<double>(k);
    } else if (name == "STDEV") {
      // The sample deviation divides by k - 1 and so needs two values. For 2, 4 and 6 the mean is
      // 4, the squares add up to 8, and the square root of 8 / 2 is 2.
      if (k < 2) return kDomain;
      const double mean = sum / static_cast<double>(k);
      double squares = 0;
      for (double v : values) squares += (v - mean) * (v - mean);
      value = std::sqrt(squares / static_cast<double>(k - 1));
    } else {
      // On an empty vector max_element and min_element return the end, which must not be read.
      if (k == 0) return kDomain;
      value = name == "MAX" ? *std::max_element(values.begin(), values.end())
                            : *std::min_element(values.begin(), values.end());
    }
    return kOk;
  }

  // Rows count from 1 and 0 means not found; of several molecules with the same name the lowest
  // row wins. REF and LASTRC ask for the exact name, ROW ignores case.
  int rowOf(const std::string& name, bool exact) {
    for (int r = 1; r <= e.source.moleculeCount(); ++r)
      if (RowMolecule* m = e.source.moleculeAt(r))
        if (exact ? m->name == name : strcasecmp(m->name.c_str(), name.c_str()) == 0) return r;
    return 0;
  }

  int rowFunction(double& value) {
    e.atomic = false;
    // The bare form is the row under evaluation, which inside an aggregate or REF is the row
    // entered there.
    if (*e.p != '(') {
      value = e.row;
      return kOk;
    }
    std::vector<std::string> name;
    if (int st = names(1, name)) return st;
    const int r = rowOf(name[0], false);
    if (!r) return kDomain;
    value = r;
    return kOk;
  }

  // The first argument picks the row, by quoted name or by number; the second is then evaluated as
  // if the rule stood in that row.
  int ref(double& value) {
    e.atomic = false;
    if (int st = e.openParen()) return st;
    int target = 0;
    if (*e.p == '"') {
      std::string name;
      if (int st = e.stringLiteral(name)) return st;
      target = rowOf(name, true);
      if (!target) return kDomain;
    } else {
      double r = 0;
      if (int st = e.expression(r)) return st;
      // Fractions are cut off, so 2.9 means row 2 and 0.5 becomes 0 and is refused. The test is
      // written as a negation so that a NaN fails it too, before the cast to int.
      const double cut = std::trunc(r);
      if (!(cut >= 1 && cut <= e.source.moleculeCount())) return kDomain;
      target = static_cast<int>(cut);
    }
    if (int st = e.expect(',')) return st;
    const int savedRow = e.row;
    RowMolecule* savedMolecule = e.molecule;
    // Entered only after the first argument and the comma are read, so a row number given as an
    // expression is worked out in the calling row.
    e.enterRow(target);
    int st = e.expression(value);
    // Put back on failure as well, before st is returned.
    e.row = savedRow;
    e.molecule = savedMolecule;
    if (st) return st;
    return e.expect(')');
  }

  int lastReturnCode(double& value) {
    // Without a parenthesis functionCall has already made sure of e.molecule. With one it may be
    // null, so the branch below relies on the name alone.
    if (*e.p != '(') {
      value = e.molecule->lastReturnCode;
      return kOk;
    }
    if (int st = e.openParen()) return st;
    std::string name;
    if (int st = e.symbol(name)) return st;
    if (int st = e.expect(')')) return st;
    const int r = rowOf(name, true);
    if (!r) return kDomain;
    // rowOf returns only rows whose molecule is not null, so the pointer can be followed.
    value = e.source.moleculeAt(r)->lastReturnCode;
    return kOk;
  }

  // The share of the row's molecule among all molecule rows at temperature t, in kelvin. The
  // lowest energy and the sum are the same for every row, so they are worked out once and kept in
  // the source.
  int boltzmann(double& value) {
    double t = 298.15;
    if (*e.p == '(') {
      if (int st = e.func1Arg(t)) return st;
      if (!(t > 0)) return kDomain;
    }
    // About 0.4034 per kJ/mol at 298.15 K. A molecule 10 kJ/mol above the lowest weighs
    // exp(-4.034), about 0.0177, so of two such molecules it holds about 1.7 percent.
    const double factor = 1000 / (t * kGasConstant);
    const double own = molecule::GetMolEnergy(e.molecule->record, 0) * kHartreeToKJ;
    int status = kOk;
    double lowest = 2147483647.0, total = 0;
    // Sums already kept for this temperature spare another pass over the rows; they bring their
    // status with them.
    if (!e.source.populationSums(t, status, lowest, total)) {
      const int n = e.source.moleculeCount();
      std::vector<double> energies;
      for (int r = 1; r <= n && status == kOk; ++r) {
        RowMolecule* m = e.source.moleculeAt(r);
        // One row without a finite energy makes the whole distribution pending, since each share
        // depends on the sum over all rows.
        const double energy = m && m->record ? molecule::GetMolEnergy(m->record, 0) : INFINITY;
        if (!std::isfinite(energy)) status = kPending;
        else energies.push_back(energy * kHartreeToKJ);
      }
      if (status == kOk) {
        // Weights are taken relative to the lowest energy, which keeps the exponents at or below
        // zero. Absolute energies reach large negative kJ/mol values, and their exponentials would
        // overflow.
        for (double v : energies) lowest = std::min(lowest, v);
        for (double v : energies) total += std::exp(factor * (lowest - v));
      }
      // A failed pass is kept as well, so other rows get the same status without repeating it.
      e.source.keepPopulationSums(t, status, lowest, total);
    }
    if (status) return status;
    value = std::exp(factor * (lowest - own)) / total;
    return kOk;
  }

  int geometry(const std::string& name, double& value) {
    std::vector<std::string> labels;
    if (name == "DISTANCE" || name == "ANGLE" || name == "DIHEDRAL") {
      // The number of labels each function reads: two for a distance, three for an angle, four for
      // a dihedral.
      const int n = name == "DISTANCE" ? 2 : name == "ANGLE" ? 3 : 4;
      if (int st = names(n, labels)) return st;
      double xyz[4][3];
      for (int i = 0; i < n; ++i)
        if (int st = position(labels[static_cast<size_t>(i)], xyz[i])) return st;
      // The labels' order is the order of the points, so it matters for the angle and the
      // dihedral. Those two are converted from radians to degrees.
      if (n == 2) value = numeric::V_Distd(xyz[0], xyz[1]);
      else if (n == 3) value = numeric::V_Angle3d(xyz[0], xyz[1], xyz[2]) * kRadToDeg;
      else value = numeric::V_Dihedrald(xyz[0], xyz[1], xyz[2], xyz[3]) * kRadToDeg;
      return kOk;
    }
    if (int st = names(1, labels)) return st;
    void* object = nullptr;
    // objectByName stops at its first match, so a bond that shares its label with an atom is found
    // as the atom and gives kNoLabel below.
    const int kind = objectByName(record(), labels[0], &object);
    if (name == "LENGTH") {
      if (kind != kBond) return kNoLabel;
      // LENGTH returns the length stored with the bond; it is not measured from the atoms'
      // coordinates.
      value = static_cast<double>(static_cast<LinkRecord*>(object)->length);
    } else {
      if (kind != kConstraintKind) return kNoLabel;
      value = static_cast<ConstraintRecord*>(object)->value;
    }
    return kOk;
  }

  int atomValue(const std::string& name, double& value) {
    std::vector<std::string> labels;
    if (int st = names(1, labels)) return st;
    void* object = nullptr;
    if (objectByName(record(), labels[0], &object) != kAtom) return kNoLabel;
    auto* atom = static_cast<CenterRecord*>(object);
    properties* chain = *documents::atomProps(atom);
    // The index into sChargeTokens picks the kind of charge; the remaining name, CHEMSHIFT, reads
    // "NMR_SHIFTS".
    const char* property = name == "ELECTROSTATIC" ? documents::sChargeTokens[0]
                           : name == "MULLIKEN"    ? documents::sChargeTokens[1]
                           : name == "NATURAL"     ? documents::sChargeTokens[2]
                                                   : "NMR_SHIFTS";
    // A known atom without the number is pending; an unknown label has already returned kNoLabel.
    return propertyNumber(chain, property, value) ? kOk : kPending;
  }

  // Adds up areas over a comma-separated list of elements, each given as an atomic number or a
  // symbol, with a ":" behind it to set the hydrogens flag. (7:,8) adds the area of element 7 with
  // the flag to that of element 8 without it. At least one element is needed: an empty list gives
  // kBadFormula.
  int polarArea(double& value) {
    if (int st = e.openParen()) return st;
    value = 0;
    for (;;) {
      // Tested on every round, so text that ends after a comma is reported as ended and not as a
      // bad formula.
      if (!*e.p) return kEndOfText;
      int z = 0;
      // The first character decides how the item is read; a digit or "+" means a number.
      if (*e.p == '+' || (*e.p >= '0' && *e.p <= '9')) {
        long n = 0;
        if (int st = e.integerLiteral(n)) return st;
        if (n < 1 || n > 103) return kDomain;
        z = static_cast<int>(n);
      } else if ((*e.p >= 'A' && *e.p <= 'Z') || (*e.p >= 'a' && *e.p <= 'z') || *e.p == '"') {
        std::string symbol;
        if (int st = e.symbol(symbol)) return st;
        // Symbols of three or more characters are refused before the element lookup.
        if (symbol.size() >= 3) return kNoElement;
        z = molecule::CenterElementToAtomicNumber(symbol.c_str());
        if (z == 0) return kNoElement;
      } else {
        return kBadFormula;
      }
      const bool hydrogens = *e.p == ':';
      if (hydrogens) ++e.p;
      double area = 0;
      // One element without an area abandons the whole sum.
      if (!molecule::MoleculeGetPolarCPKArea(record(), z, &area, hydrogens ? 1 : 0)) return kPending;
      value += area;
      if (!*e.p) return kEndOfText;
      if (*e.p == ')') {
        ++e.p;
        return kOk;
      }
      if (*e.p != ',') return kBadFormula;
      ++e.p;
    }
  }

  int energy(double& value) {
    // 0 is what plain ENERGY passes on. It can't be written as an argument, where only 1 and 2 are
    // accepted.
    int selector = 0;
    if (*e.p == '(') {
      if (int st = e.openParen()) return st;
      long n = 0;
      if (int st = e.integerLiteral(n)) return st;
      if (int st = e.expect(')')) return st;
      if (n != 1 && n != 2) return kDomain;
      selector = static_cast<int>(n);
    }
    value = molecule::GetMolEnergy(record(), selector);
    // An energy that is infinite or NaN means there is none yet.
    return std::isfinite(value) ? kOk : kPending;
  }

  // HOMO, LUMO and their beta forms: the named value, or an orbital counted from the HOMO.
  int orbital(const std::string& name, double& value) {
    // HOMO and LUMO have four letters, so a longer name is one of the beta forms.
    const bool beta = name.size() > 4;
    const bool lumo = name[0] == 'L';
    properties* chain = chainOf(record());
    if (*e.p != '(') {
      const char* property = lumo ? (beta ? "E_LUMO_BETA" : "E_LUMO") : (beta ? "E_HOMO_BETA" : "E_HOMO");
      return propertyNumber(chain, property, value) ? kOk : kPending;
    }
    double n = 0;
    if (int st = e.func1Arg(n)) return st;
    double homo = 0;
    if (!propertyNumber(chain, beta ? "HOMO_N_BETA" : "HOMO_N", homo)) return kPending;
    // The HOMO's number is the row of its energy. If it is 5, HOMO(-1) reads row 4, LUMO(0) reads
    // row 6 and LUMO(1) row 7.
    const double row = std::trunc(n) + std::trunc(homo) + (lumo ? 1 : 0);
    // The sum is kept as a double until it is known to fit an int; orbitals below the first are
    // pending.
    if (!(row >= 1 && row <= 2147483647.0)) return kPending;
    return propertyNumber(chain, beta ? "MO_ENERGY_BETA" : "MO_ENERGY", value, static_cast<int>(row)) ? kOk
                                                                                                  : kPending;
  }

  // Takes the stored CPK number first, then one measured earlier, and measures the molecule only
  // when both are missing.
  int cpk(bool area, double& value) {
    properties* chain = chainOf(record());
    if (propertyNumber(chain, area ? "CPKAREA" : "CPKVOLUME", value)) return kOk;
    if (propertyNumber(chain, area ? "SURF_1" : "VOLUME_1", value)) return kOk;
    double volume = 0, surface = 0;
    if (!checkSurfaceAreaVolume(record(), &volume, &surface)) return kPending;
    value = area ? surface : volume;
    // The number is allocated on its own and handed to the molecule's properties, so it isn't
    // freed here. The next call then finds it by the second lookup above. If the allocation fails,
    // the value is still returned but not kept.
    auto* stored = static_cast<double*>(std::malloc(sizeof(double)));
    if (stored) {
      *stored = value;
      documents::propDeclareValue(documents::molProps(record()), area ? "SURF_1" : "VOLUME_1", 1, 1, stored);
    }
    return kOk;
  }

  // Both numbers are measured together and one is picked; a failure status from the source is
  // passed on unchanged.
  int surface(bool area, double& value) {
    std::vector<std::string> labels;
    if (int st = names(1, labels)) return st;
    double a = 0, v = 0;
    if (int st = e.source.measureSurface(record(), labels[0], &a, &v)) return st;
    value = area ? a : v;
    return kOk;
  }

  int property(double& value) {
    if (int st = e.openParen()) return st;
    std::string name;
    if (int st = e.stringLiteral(name)) return st;
    properties* chain = chainOf(record());
    // Row and column count from 1, and either may be left out.
    double row = 1, column = 1;
    if (*e.p == ',') {
      ++e.p;
      const char* item = e.p;
      std::string label;
      void* object = nullptr;
      // An atom's label is tried first. It switches to that atom's properties and leaves row at 1,
      // so a number after it is the column: ("X",3,2) reads row 3, column 2 of the molecule, while
      // a label in place of the 3 reads row 1, column 2 of the atom.
      if (e.stringLiteral(label) == kOk && objectByName(record(), label, &object) == kAtom) {
        chain = *documents::atomProps(static_cast<CenterRecord*>(object));
      } else {
        // The failed attempt may have moved e.p, so reading starts again at the item.
        e.p = item;
        if (int st = e.numericLiteral(row)) return st;
      }
      if (*e.p == ',') {
        ++e.p;
        if (int st = e.numericLiteral(column)) return st;
      }
    }
    if (int st = e.expect(')')) return st;
    // No properties at all is pending; properties without the one asked for give kNoLabel below.
    if (!chain) return kPending;
    row = std::trunc(row), column = std::trunc(column);
    // Checked before the casts to int, which are undefined for values out of range.
    if (!(row >= 1 && row <= 2147483647.0 && column >= 1 && column <= 2147483647.0)) return kNoLabel;
    return propertyNumber(chain, name.c_str(), value, static_cast<int>(row), static_cast<int>(column)) ? kOk
                                                                                                   : kNoLabel;
  }

  // A named number; a failure text under the name gives "Failed!" where asked.
  int stored(const char* name, double& value, bool failureText = false) {
    properties* chain = chainOf(record());
    if (propertyNumber(chain, name, value)) return kOk;
    // Looked for only once no number was found, so a number wins over a failure text.
    if (failureText && documents::propGetString(chain, name, 1, 1)) return kFailed;
    return kPending;
  }

  // Both functions read a name, so a malformed argument fails for FIT too.
  int regression(bool fitted, double& value) {
    std::vector<std::string> labels;
    if (int st = names(1, labels)) return st;
    if (!fitted) {
      value = 0;  // FIT has always been 0; kept as it is
      return kOk;
    }
    const int st = e.source.fittedValue(labels[0], e.row, value);
    if (st == kRecursive) e.dependsOnContext();  // asked again while its fit reads the columns
    return st;
  }
};

// The order carries meaning: the values index kFunctionNames, functionCall asks for a molecule
// from fLastrc onwards, and fConstant must stay last because it is also the number of functions. A
// new function goes on its proper side of fLastrc, with its name at the same place below.
enum Fn {
  fCos, fSin, fTan, fAcos, fAsin, fAtan, fSqrt, fExp, fLog, fLn, fAbs,
  fSum, fStdev, fAvg, fNum, fMax, fMin, fRow, fCol, fRef, fFit,
  // the functions of the row's own molecule: in a custom row they have none
  fLastrc, fBoltzdist, fDistance, fLength, fAngle, fDihedral, fConstraint, fElectrostatic, fMulliken,
  fNatural, fChemshift, fParea, fEnergy, fWeight, fHomo, fLumo, fHomobeta, fLumobeta, fDipole,
  fCpkarea, fCpkvolume, fSarea, fSvolume, fProp, fEnergyaq, fAm1aq, fAm1hd, fAm1oct, fAm1sm2,
  fEntropy, fFreeenergy, fZeropoint, fLogpc, fLogph, fLogpv, fFitval,
  fConstant
};

// constant has a meaning only when fn is fConstant.
struct Named {
  Fn fn;
  double constant;
};

// The functions' names in capitals, in the order of Fn.
constexpr std::string_view kFunctionNames[] = {
    "COS", "SIN", "TAN", "ACOS", "ASIN", "ATAN", "SQRT", "EXP", "LOG", "LN", "ABS",
    "SUM", "STDEV", "AVG", "NUM", "MAX", "MIN", "ROW", "COL", "REF", "FIT",
    "LASTRC", "BOLTZDIST", "DISTANCE", "LENGTH", "ANGLE", "DIHEDRAL", "CONSTRAINT",
    "ELECTROSTATIC", "MULLIKEN", "NATURAL", "CHEMSHIFT", "PAREA", "ENERGY", "WEIGHT",
    "HOMO", "LUMO", "HOMOBETA", "LUMOBETA", "DIPOLE", "CPKAREA", "CPKVOLUME", "SAREA",
    "SVOLUME", "PROP", "ENERGYAQ", "AM1AQ", "AM1HD", "AM1OCT", "AM1SM2", "ENTROPY",
    "FREEENERGY", "ZEROPOINT", "LOGPC", "LOGPH", "LOGPV", "FITVAL"};
// This catches a missing or extra name but not two names swapped.
static_assert(std::size(kFunctionNames) == fConstant);

// The function or constant of a name in capitals.
std::optional<Named> namedFunction(std::string_view name) {
  // The index is the Fn value: "ACOS" stands at index 3, which is fAcos. Functions are searched
  // before constants and would win over one of the same name.
  for (size_t i = 0; i < std::size(kFunctionNames); ++i)
    if (kFunctionNames[i] == name) return Named{static_cast<Fn>(i), 0};
  for (const Constant& c : kConstants)
    if (name == c.name) return Named{fConstant, c.value};
  return std::nullopt;
}

}  // namespace

// Reads a name, finds its function or constant, and leaves the arguments to the method that
// handles it, with p standing right behind the name. The return value is a status; value counts
// only with kOk.
int Eval::functionCall(double& value) {
  std::string name;
  if (int st = stringLiteral(name)) return st;
  // Names may be typed in either case. Only a to z are raised, so the result doesn't depend on the
  // locale.
  for (char& c : name) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
  const std::optional<Named> found = namedFunction(name);
  // An unknown name that ends the text may be unfinished, so it is reported as the end of the
  // text.
  if (!found) return *p ? kNoFunction : kEndOfText;
  const Fn fn = found->fn;
  // Constants take no argument and no molecule, so they are done before the molecule is asked for.
  if (fn == fConstant) {
    value = found->constant;
    return kOk;
  }
  // LASTRC with a name reads another row's molecule; every other one of these needs the row's own.
  const bool needsMolecule = fn >= fLastrc && !(fn == fLastrc && *p == '(');
  // This is what lets the cases and methods below follow molecule->record without a test of their
  // own.
  if (needsMolecule && (!molecule || !molecule->record)) return kNotAvailable;
  Calls calls{*this};
  switch (fn) {
    case fCos: case fSin: case fTan: case fAcos: case fAsin: case fAtan: case fSqrt: case fExp: case fLog:
    case fLn: case fAbs:
      return calls.math(name, value);
    case fSum: case fStdev: case fAvg: case fNum: case fMax: case fMin:
      return calls.aggregate(name, value);
    case fRow: return calls.rowFunction(value);
    case fCol:
      // COL, like ROW, REF and the aggregates, clears atomic; the column number also depends on
      // where the rule stands.
      atomic = false;
      dependsOnContext();
      value = column;
      return kOk;
    case fRef: return calls.ref(value);
    case fLastrc: return calls.lastReturnCode(value);
    case fBoltzdist: return calls.boltzmann(value);
    case fDistance: case fAngle: case fDihedral: case fLength: case fConstraint:
      return calls.geometry(name, value);
    case fElectrostatic: case fMulliken: case fNatural: case fChemshift:
      return calls.atomValue(name, value);
    case fParea: return calls.polarArea(value);
    case fEnergy: return calls.energy(value);
    case fWeight:
      // A stored weight goes before the computed one.
      if (propertyNumber(chainOf(molecule->record), "WEIGHT", value)) return kOk;
      value = molecule::MolecularWeight(molecule->record);
      return kOk;
    case fHomo: case fLumo: case fHomobeta: case fLumobeta:
      return calls.orbital(name, value);
    case fDipole: {
      value = 0;
      if (!molecule->hasDipole) return kPending;
      const double* d = molecule->dipole;
      // The length of the vector: components 1, 2 and 2 give 3.
      value = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
      return kOk;
    }
    case fCpkarea: case fCpkvolume: return calls.cpk(fn == fCpkarea, value);
    case fSarea: case fSvolume: return calls.surface(fn == fSarea, value);
    case fProp: return calls.property(value);
    case fEnergyaq:
      // The first stored number wins and the second is the fallback. It is converted from kcal/mol
      // to hartree, so -10 gives -0.015936; the molecule's own energy is not added.
      if (calls.stored("SOLV_SM54_A", value) != kOk && calls.stored("SOLV_SM54_P", value) != kOk) return kPending;
      value *= kKcalToHartree;
      return kOk;
    case fAm1aq: return calls.stored("SOLV_AM1_AQ", value);
    case fAm1hd: return calls.stored("SOLV_AM1_HD", value);
    case fAm1oct: return calls.stored("SOLV_AM1_OCT", value);
    case fAm1sm2: return calls.stored("SOLV_SM2", value);
    case fEntropy: {
      double t = 0, r = 0, v = 0;
      // All three parts are needed; one missing part makes the sum pending. kOk is zero, so a
      // nonzero status here is a failure.
      if (calls.stored("S_TRAN", t) || calls.stored("S_ROT", r) || calls.stored("S_VIB", v)) return kPending;
      value = t + r + v;
      return kOk;
    }
    case fFreeenergy: return calls.stored("G_THERMO", value);
    case fZeropoint: return calls.stored("ZEROPOINT", value);
    // The three LOGP functions ask for the failure text, so a calculation that failed shows as
    // such and not as pending.
    case fLogpc: return calls.stored("LOGP_GC", value, true);
    case fLogph: return calls.stored("LOGP_DIXON", value, true);
    case fLogpv: return calls.stored("LOGP_V", value, true);
    case fFit: case fFitval: return calls.regression(fn == fFitval, value);
    case fConstant: break;
  }
  return kNoFunction;
}

}  // namespace qv::sheet
