// The formula evaluator: a recursive-descent grammar over the text at `cursor`, with the function
// table and the property and atom functions. Numbers are read and printed in the C locale so that
// a comma-decimal LC_NUMERIC never changes what a formula means or how its value reads.
#include "qv/formula/formula.h"

#include <algorithm>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <limits>
#include <locale.h>
#include <new>

#include "qv/numeric/vecmat.h"

using qv::io::PropEntry;
using qv::numeric::V_Angle3d;
using qv::numeric::V_Dihedrald;
using qv::numeric::V_Distd;

namespace qv::formula {
namespace {

constexpr double kD2r = 0.017453293;  // short on purpose: results depend on these digits
// The trigonometric functions use the two short factors above, the geometry functions use
// kRad2Deg. So @ACOS(0) prints 90.0000008, and merging the constants would change printed results.
constexpr double kR2d = 57.29578;
constexpr double kRad2Deg = 57.29577951308232;
constexpr double kBohr2Angstrom = 0.529177249;
constexpr double kKcalToHartree = 0.0015936012188902426;

// Created on first use and then shared by numericLiteral for reading and printValue for printing.
locale_t cLocale() {
  static const locale_t loc = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  return loc;
}

// Prints with "%#.9g" in the C locale, whatever the process or thread locale says.
void printValue(char* out, std::size_t size, double value) {
  // uselocale changes the calling thread only, and the old locale is put back afterwards. The #
  // flag keeps trailing zeros, so 2 prints as 2.00000000. The longest output, such as
  // -1.23456789e-100, has 16 characters and just fits kResultTextSize with its NUL.
  const locale_t old = uselocale(cLocale());
  std::snprintf(out, size, "%#.9g", value);
  uselocale(old);
}

// Plain ASCII ranges are used instead of the ctype functions, whose answers depend on the locale.
bool isLetter(char ch) { return (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z'); }
bool isDigit(char ch) { return ch >= '0' && ch <= '9'; }
bool isSpace(char ch) {
  return ch == ' ' || ch == '\t' || ch == '\n' || ch == '\v' || ch == '\f' || ch == '\r';
}
char upper(char ch) { return ch >= 'a' && ch <= 'z' ? static_cast<char>(ch - 'a' + 'A') : ch; }
// Ignores case but compares lengths first, so LOG does not match LOGPC and the order of the table
// does not matter for names that share a beginning.
bool sameName(const std::string& a, const char* b) {
  const std::size_t n = std::strlen(b);
  if (a.size() != n) return false;
  for (std::size_t i = 0; i < n; ++i)
    if (upper(a[i]) != upper(b[i])) return false;
  return true;
}

// Truncates toward zero into an index; false for values no table can have.
bool toIndex(double x, std::int32_t* out) {
  // 2.9 becomes 2 and -0.5 becomes 0. The range is tested before the cast because converting an
  // out-of-range double to an integer is undefined; NaN and infinity fail the isfinite test.
  const double tx = std::trunc(x);
  if (!std::isfinite(tx) || tx < std::numeric_limits<std::int32_t>::min() ||
      tx > std::numeric_limits<std::int32_t>::max())
    return false;
  *out = static_cast<std::int32_t>(tx);
  return true;
}

void writeText(char* out, const char* text) {
  if (out != nullptr) std::snprintf(out, kResultTextSize, "%s", text);
}

// The function names, in the order they are tried.
enum Fn {
  // The order carries meaning for functionCall: everything up to kAbs takes one argument in
  // parentheses, and everything from kHart2Kcal to kPi is a constant. A new function has to go
  // into the right group.
  kCos, kSin, kTan, kAcos, kAsin, kAtan, kSqrt, kExp, kLog, kLn, kAbs, kSum, kStdev, kAvg, kFit,
  kEnergy, kDistance, kAngle, kDihedral, kDih360, kElectrostatic, kMulliken, kNatural, kWeight,
  kRow, kCol, kNum, kMax, kMin, kHomo, kLumo, kHomoBeta, kLumoBeta, kDipole, kCpkArea, kCpkVolume,
  kSArea, kSVolume, kProp, kRef, kSm54a, kSm54p, kEnergyAq, kAm1Aq, kAm1Hd, kAm1Oct, kAm1Sm2,
  kEntropy, kFreeEnergy, kZeroPoint, kLogPc, kLogPh, kLogPv, kHart2Kcal, kHart2Kj, kHart2Ev,
  kKcal2Hart, kKcal2Kj, kKcal2Ev, kKj2Hart, kKj2Kcal, kKj2Ev, kEv2Hart, kEv2Kcal, kEv2Kj, kPi,
  kFnCount
};
// Runs parallel to Fn, so both must change together. A string too few would leave a null at the
// end, which strlen in sameName cannot take.
constexpr const char* kFnNames[kFnCount] = {
    "COS", "SIN", "TAN", "ACOS", "ASIN", "ATAN", "SQRT", "EXP", "LOG", "LN", "ABS", "SUM", "STDEV",
    "AVG", "FIT", "ENERGY", "DISTANCE", "ANGLE", "DIHEDRAL", "DIH360", "ELECTROSTATIC", "MULLIKEN",
    "NATURAL", "WEIGHT", "ROW", "COL", "NUM", "MAX", "MIN", "HOMO", "LUMO", "HOMOBETA", "LUMOBETA",
    "DIPOLE", "CPKAREA", "CPKVOLUME", "SAREA", "SVOLUME", "PROP", "REF", "SM54A", "SM54P",
    "ENERGYAQ", "AM1AQ", "AM1HD", "AM1OCT", "AM1SM2", "ENTROPY", "FREEENERGY", "ZEROPOINT", "LOGPC",
    "LOGPH", "LOGPV", "HART2KCAL", "HART2KJ", "HART2EV", "KCAL2HART", "KCAL2KJ", "KCAL2EV",
    "KJ2HART", "KJ2KCAL", "KJ2EV", "EV2HART", "EV2KCAL", "EV2KJ", "PI"};
// Indexed by fn - kHart2Kcal, in enum order. Conversions come in both directions, for example
// KCAL2KJ is 4.184 and KJ2KCAL its reciprocal 0.239; change such a pair together.
constexpr double kConstants[kPi - kHart2Kcal + 1] = {
    627.5095602,          2625.4999998768003,   27.2113961,          0.0015936012188902426,
    4.184,                0.043364113992665196, 0.0003808798324307463, 0.2390057361376673,
    0.010364271986774663, 0.03674930886769165,  23.060542645219144,  96.48531042759691,
    3.141592653589793};

}  // namespace

const char* formulaResultText(std::int32_t code) {
  // Indexed by code, so the order follows FormulaCode. Slot 0 only keeps the numbering aligned.
  static constexpr const char* kTexts[] = {nullptr,     "Bad formula",  "Bad formula", "Function?",
                                           "Pending",   "Label?",       " ",           "Recursive!",
                                           "Domain!",   "Huge!",        "Bad Number!", "Failed!",
                                           "Not Displayed", "N/A"};
  return code >= 1 && code <= 13 ? kTexts[code] : nullptr;
}

BD_formula::BD_formula(const FormulaAtoms* atoms, FormulaVariant v) : variant(v) {
  // Without atoms the evaluator still works: atom labels fail with kFormulaLabel, ENERGY is 0 and
  // look-ups go to the global dictionary.
  if (atoms == nullptr) return;
  properties = variant == FormulaVariant::Properties ? nullptr : atoms->properties;
  coordinates = atoms->coordinates;
  // Missing coordinates or labels count as no atoms at all. getXYZ relies on this: once a label
  // has been found, the coordinates are known to exist.
  atomCount = atoms->coordinates != nullptr && atoms->labels != nullptr && atoms->count > 0 ? atoms->count : 0;
  energy = variant == FormulaVariant::Properties ? atoms->energy : 0.0;
  distanceFactor = atoms->unit == CoordUnit::Bohr ? kBohr2Angstrom : 1.0;
  // Every field starts as eight blanks, so a label that ends early is already padded. A row of
  // width 12 holding C1 and a NUL becomes C1 followed by six blanks.
  atomLabels.assign(static_cast<std::size_t>(atomCount) * 8, ' ');
  const std::size_t width = atoms->layout == LabelLayout::Padded8 ? 8 : static_cast<std::size_t>(std::max(atoms->labelWidth, 1));
  for (std::int32_t i = 0; i < atomCount; ++i) {
    const char* row = atoms->labels + static_cast<std::size_t>(i) * width;
    char* field = atomLabels.data() + static_cast<std::size_t>(i) * 8;
    if (atoms->layout == LabelLayout::Padded8) {
      std::memcpy(field, row, 8);
    } else {
      // The width test keeps a label without a NUL from running into the next atom's row.
      for (std::size_t j = 0; j < 8 && j < width && row[j] != '\0'; ++j) field[j] = row[j];
    }
  }
}

// ---------------------------------------------------------------- evaluation of one text

int BD_formula::formulaParse(const std::string& formula, char* resultText, const char*, double* value) {
  // Any failure found while parsing leaves the caller's value at 0.
  if (value != nullptr) *value = 0.0;
  clearFormulaStack();
  double local = 0.0;
  int code = subFormulaParse(formula, &local);
  if (code == 0) {
    // Stored before the checks, so the caller receives the infinity or NaN together with its code:
    // =1/0 gives infinity, kFormulaHuge and the text Huge!.
    if (value != nullptr) *value = local;
    if (std::isnan(local)) {
      code = kFormulaNaN;
    } else if (std::isinf(local)) {
      code = kFormulaHuge;
    } else {
      if (resultText != nullptr) printValue(resultText, kResultTextSize, local);
      return 0;
    }
  }
  if (const char* t = formulaResultText(code)) writeText(resultText, t);
  return code;
}

int BD_formula::subFormulaParse(const std::string& formula, double* value) {
  // The evaluator may be reused, and a formula that failed leaves the cursor somewhere in its
  // text, so all parsing state is set afresh.
  text = formula;
  cursor = 0;
  depth = 0;
  *value = 0.0;
  if (text.empty() || text == "=") return kFormulaEmpty;
  if (text[0] != '=') return kFormulaBad;
  ++cursor;
  if (int code = e(value)) return code;
  // The whole text must be used up. In =1) the grammar stops after the 1, and the leftover
  // parenthesis makes the formula bad.
  return atEnd() ? 0 : kFormulaBad;
}

// ---------------------------------------------------------------- grammar

int BD_formula::e(double* v) {
  // The top level is depth 1; each parenthesis or argument list below it adds one.
  if (depth > kMaxNesting) return kFormulaBad;
  // The count drops again on success and on failure alike. With the limit of 200 the 200th nested
  // parenthesis still passes and the 201st is refused.
  ++depth;
  int code = r(v);
  if (code == 0) code = s(v);
  --depth;
  return code;
}
// Each of these six rules reads its left operand with the next tighter rule, then passes the
// running value to a partner that loops over the operators of its own level. For =1+2*3, a gets 1
// from t; g sees the plus and calls t again, which reads 2 and lets h multiply by 3, giving 7.
int BD_formula::r(double* v) { int code = p(v); return code != 0 ? code : q(v); }
int BD_formula::p(double* v) { int code = c(v); return code != 0 ? code : d(v); }
int BD_formula::c(double* v) { int code = a(v); return code != 0 ? code : b(v); }
int BD_formula::a(double* v) { int code = t(v); return code != 0 ? code : g(v); }
int BD_formula::t(double* v) { int code = f(v); return code != 0 ? code : h(v); }
int BD_formula::f(double* v) { int code = u(v); return code != 0 ? code : m(v); }

// Both sides are evaluated even when the left one settles the answer, so an error on the right
// still fails the formula. Any nonzero value counts as true and the result is 1 or 0.
int BD_formula::s(double* v) {
  while (at() == '|' && !atEnd()) {
    ++cursor;
    if (atEnd()) return kFormulaShort;
    double rhs = 0.0;
    if (int code = r(&rhs)) return code;
    *v = (*v != 0.0 || rhs != 0.0) ? 1.0 : 0.0;
  }
  return 0;
}

int BD_formula::q(double* v) {
  while (at() == '&' && !atEnd()) {
    ++cursor;
    if (atEnd()) return kFormulaShort;
    double rhs = 0.0;
    if (int code = p(&rhs)) return code;
    *v = (*v != 0.0 && rhs != 0.0) ? 1.0 : 0.0;
  }
  return 0;
}

int BD_formula::d(double* v) {
  while (!atEnd() && (at() == '=' || at() == '!')) {
    const char op = at();
    ++cursor;
    if (atEnd()) return kFormulaShort;
    // Equality is written with two signs, so =1=2 is a bad formula. The comparison is exact:
    // =0.1+0.2==0.3 gives 0 because of rounding.
    if (at() != '=') return kFormulaBad;
    ++cursor;
    if (atEnd()) return kFormulaShort;
    double rhs = 0.0;
    if (int code = c(&rhs)) return code;
    *v = (op == '=' ? *v == rhs : *v != rhs) ? 1.0 : 0.0;
  }
  return 0;
}

int BD_formula::b(double* v) {
  // Chains run from the left on the 1 or 0 of the step before: =3>2>1 first gives 1 and then tests
  // 1>1, which is 0.
  while (!atEnd() && (at() == '<' || at() == '>')) {
    const char op = at();
    ++cursor;
    const bool orEqual = !atEnd() && at() == '=';
    if (orEqual) ++cursor;
    if (atEnd()) return kFormulaShort;
    double rhs = 0.0;
    if (int code = a(&rhs)) return code;
    const bool holds = op == '<' ? (orEqual ? *v <= rhs : *v < rhs) : (orEqual ? *v >= rhs : *v > rhs);
    *v = holds ? 1.0 : 0.0;
  }
  return 0;
}

int BD_formula::g(double* v) {
  while (!atEnd() && (at() == '+' || at() == '-')) {
    const char op = at();
    ++cursor;
    if (atEnd()) return kFormulaShort;
    double rhs = 0.0;
    // The right operand is read one level tighter, so subtraction groups from the left: =5-3-1 is
    // 1, not 3.
    if (int code = t(&rhs)) return code;
    *v = op == '+' ? *v + rhs : *v - rhs;
  }
  return 0;
}

int BD_formula::h(double* v) {
  while (!atEnd() && (at() == '*' || at() == '/')) {
    const char op = at();
    ++cursor;
    if (atEnd()) return kFormulaShort;
    double rhs = 0.0;
    // A zero divisor is not an error at this point. The infinity or NaN travels on and
    // formulaParse names it if it is still the result: Huge! for =1/0, Bad Number! for =0/0.
    if (int code = f(&rhs)) return code;
    *v = op == '*' ? *v * rhs : *v / rhs;
  }
  return 0;
}

int BD_formula::m(double* v) {
  while (!atEnd() && at() == '^') {
    ++cursor;
    if (atEnd()) return kFormulaShort;
    double rhs = 0.0;
    // Powers group from the left, so =2^3^2 is 64 and not 512. Reading the exponent with u allows
    // a minus sign, as in =2^-1.
    if (int code = u(&rhs)) return code;
    *v = std::pow(*v, rhs);
  }
  return 0;
}

int BD_formula::u(double* v) {
  if (atEnd() || at() != '-') return k(v);
  ++cursor;
  if (atEnd()) return kFormulaShort;
  // The minus is applied before any power, because m runs only after u has returned: =-2^2 is 4.
  if (int code = k(v)) return code;
  // The application flips the sign; the other builds subtract from zero, so -0 is +0 there.
  *v = variant == FormulaVariant::Application ? -*v : 0.0 - *v;
  return 0;
}

int BD_formula::k(double* v) {
  if (atEnd()) return kFormulaShort;
  const char ch = at();
  if (ch == '@') {
    ++cursor;
    if (atEnd()) return kFormulaShort;
    return functionCall(v);
  }
  // After the minus taken by u, a second sign still belongs to the number, so =--2 gives 2. A
  // third one fails in numericLiteral.
  if (ch == '.' || ch == '-' || ch == '+' || isDigit(ch)) return numericLiteral(v);
  if (isLetter(ch) || ch == '"') {
    std::string label;
    if (int code = stringLiteral(&label)) return code;
    // A bare or quoted name has no value of its own: =C1 ends with kFormulaLabel once the name has
    // been read. The label is popped again, so the stack is left as it was.
    if (pushFormulaStack(label) != 0) return kFormulaRecursive;
    popFormulaStack();
    return kFormulaLabel;
  }
  if (ch == '(') {
    ++cursor;
    if (atEnd()) return kFormulaShort;
    if (int code = e(v)) return code;
    if (atEnd()) return kFormulaShort;
    if (at() != ')') return kFormulaBad;
    ++cursor;
    return 0;
  }
  return kFormulaBad;
}

int BD_formula::numericLiteral(double* v) {
  const char* start = text.c_str() + cursor;
  char* end = nullptr;
  const double x = strtod_l(start, &end, cLocale());
  // strtod_l decides how far the number reaches, including an exponent. Something like 1e999 comes
  // back as infinity and is reported at the end as Huge!.
  if (end != start) {
    cursor += static_cast<std::size_t>(end - start);
    *v = x;
    return 0;
  }
  // A sign alone at the end, as in =+, is a text that stops too early; a sign followed by
  // something else is a bad character.
  if (!atEnd() && (at() == '+' || at() == '-')) {
    ++cursor;
    return atEnd() ? kFormulaShort : kFormulaBad;
  }
  return kFormulaBad;
}

int BD_formula::stringLiteral(std::string* token, std::size_t maxLength) {
  token->clear();
  if (!atEnd() && at() == '"') {
    // A quoted token may hold blanks and punctuation but no quote, since there is no escape. If
    // the closing quote is missing, the cursor goes to the end and the text counts as too short.
    const std::size_t close = text.find('"', cursor + 1);
    if (close == std::string::npos) {
      cursor = text.size();
      return kFormulaShort;
    }
    if (close - cursor - 1 > maxLength) return kFormulaBad;
    token->assign(text, cursor + 1, close - cursor - 1);
    cursor = close + 1;
    return 0;
  }
  // At the end of the text at() gives a NUL, so a missing token is reported as bad, not short.
  // Callers that want the short code test atEnd first, as open and separator do.
  if (!isLetter(at())) return kFormulaBad;
  std::size_t end = cursor + 1;
  while (end < text.size() && (isLetter(text[end]) || isDigit(text[end]) || text[end] == '_')) ++end;
  if (end - cursor > maxLength) return kFormulaBad;
  token->assign(text, cursor, end - cursor);
  cursor = end;
  return 0;
}

void BD_formula::clearFormulaStack() { formulaStack.clear(); }

int BD_formula::pushFormulaStack(const std::string& label) {
  // A name already on the stack would mean that a formula refers back to itself. Nothing is pushed
  // in that case, so the caller must not pop.
  for (const std::string& onStack : formulaStack)
    if (onStack == label) return kFormulaRecursive;
  formulaStack.push_back(label);
  return 0;
}

void BD_formula::popFormulaStack() {
  if (!formulaStack.empty()) formulaStack.pop_back();
}

int BD_formula::open() {
  if (atEnd()) return kFormulaShort;
  if (at() != '(') return kFormulaBad;
  ++cursor;
  // Something has to follow an opening parenthesis or a comma, so a text ending there is too
  // short. close has no such test because its parenthesis may be the last character.
  return atEnd() ? kFormulaShort : 0;
}

int BD_formula::separator() {
  if (atEnd()) return kFormulaShort;
  if (at() != ',') return kFormulaBad;
  ++cursor;
  return atEnd() ? kFormulaShort : 0;
}

int BD_formula::close() {
  if (atEnd()) return kFormulaShort;
  if (at() != ')') return kFormulaBad;
  ++cursor;
  return 0;
}

int BD_formula::func1Arg(double* v) {
  if (int code = open()) return code;
  if (int code = e(v)) return code;
  return close();
}

// ---------------------------------------------------------------- property look-ups

const double* BD_formula::propGetValue(const char* name, std::int32_t row, std::int32_t column) const {
  const PropEntry* head = properties != nullptr ? properties->get() : nullptr;
  // A null head passed on would select the global dictionary, so a molecule whose own dictionary
  // is empty must stop here or it would pick up properties that are not its own.
  if (properties != nullptr && head == nullptr) return nullptr;  // the molecule's own, empty
  std::int32_t isText = 0;
  const void* found = propDGetValue(name, &isText, row, column, 1, head);
  // A text entry counts as missing for callers that want a number. The pointer is borrowed from
  // the dictionary and is read at once by the callers below.
  return found != nullptr && isText == 0 ? static_cast<const double*>(found) : nullptr;
}

const char* BD_formula::propGetString(const char* name, std::int32_t row, std::int32_t column) const {
  const PropEntry* head = properties != nullptr ? properties->get() : nullptr;
  if (properties != nullptr && head == nullptr) return nullptr;
  std::int32_t isText = 0;
  const void* found = propDGetValue(name, &isText, row, column, 1, head);
  return found != nullptr && isText == 1 ? static_cast<const char*>(found) : nullptr;
}

int BD_formula::plainLookup(const char* key, double* v) {
  const double* found = propGetValue(key, 1, 1);
  if (found == nullptr) return kFormulaPending;
  *v = *found;
  return 0;
}

int BD_formula::logpLookup(const char* key, double* v) {
  if (plainLookup(key, v) == 0) return 0;
  // A text stored where the number belongs gives Failed!; no entry at all gives Pending.
  return propGetString(key, 1, 1) != nullptr ? kFormulaFailed : kFormulaPending;
}

int BD_formula::funcLOGPV(double* v) { return logpLookup("LOGP_V", v); }
int BD_formula::funcLOGPH(double* v) { return logpLookup("LOGP_DIXON", v); }
int BD_formula::funcLOGPC(double* v) { return logpLookup("LOGP_GC", v); }
int BD_formula::funcZEROPOINT(double* v) { return plainLookup("ZEROPOINT", v); }
int BD_formula::funcFREEENERGY(double* v) { return plainLookup("G_THERMO", v); }
int BD_formula::funcAM1SM2(double* v) { return plainLookup("SOLV_SM2", v); }
int BD_formula::funcAM1OCT(double* v) { return plainLookup("SOLV_AM1_OCT", v); }
int BD_formula::funcAM1HD(double* v) { return plainLookup("SOLV_AM1_HD", v); }
int BD_formula::funcAM1AQ(double* v) { return plainLookup("SOLV_AM1_AQ", v); }
int BD_formula::funcSM54P(double* v) { return plainLookup("SOLV_SM54_P", v); }
int BD_formula::funcSM54A(double* v) { return plainLookup("SOLV_SM54_A", v); }
int BD_formula::funcCPKVOLUME(double* v) { return plainLookup("CPKVOLUME", v); }
int BD_formula::funcCPKAREA(double* v) { return plainLookup("CPKAREA", v); }

int BD_formula::funcENTROPY(double* v) {
  double sum = 0.0;
  for (const char* key : {"S_TRAN", "S_ROT", "S_VIB"}) {
    const double* found = propGetValue(key, 1, 1);
    // All three parts are required; a partial sum is not returned, and v stays untouched.
    if (found == nullptr) return kFormulaPending;
    sum += *found;
  }
  *v = sum;
  return 0;
}

int BD_formula::funcENERGYAQ(double* v) {
  const double* found = propGetValue("SOLV_SM54_A", 1, 1);
  // The A entry is preferred and the P entry is used only when A is absent. The factor is 1 /
  // 627.5095602, so a stored -6.275095602 comes out as -0.01.
  if (found == nullptr) found = propGetValue("SOLV_SM54_P", 1, 1);
  if (found == nullptr) return kFormulaPending;
  *v = *found * kKcalToHartree;
  return 0;
}

int BD_formula::orbital(const char* single, const char* homoN, const char* energies, bool lumo, double* v) {
  // Without parentheses the single stored energy is used, so @HOMO and @HOMO(0) read different
  // dictionary entries.
  if (atEnd() || at() != '(') return plainLookup(single, v);
  ++cursor;
  if (atEnd()) return kFormulaShort;
  double offset = 0.0;
  if (int code = e(&offset)) return code;
  if (int code = close()) return code;
  const double* n = propGetValue(homoN, 1, 1);
  if (n == nullptr) return kFormulaPending;
  // In doubles, so that no stored count or offset can overflow the orbital number.
  const double number = std::trunc(offset) + std::trunc(lumo ? *n + 1.0 : *n);
  std::int32_t row = 0;
  // With a stored count of 5, @HOMO(-1) reads row 4, @LUMO(0) row 6 and @LUMO(1) row 7. Rows start
  // at 1; a number below that or outside the integer range is reported as pending, like a row the
  // table lacks.
  if (!toIndex(number, &row) || row < 1) return kFormulaPending;
  const double* energy = propGetValue(energies, row, 1);
  if (energy == nullptr) return kFormulaPending;
  *v = *energy;
  return 0;
}

int BD_formula::funcHOMO(double* v) { return orbital("E_HOMO", "HOMO_N", "MO_ENERGY", false, v); }
int BD_formula::funcLUMO(double* v) { return orbital("E_LUMO", "HOMO_N", "MO_ENERGY", true, v); }
int BD_formula::funcHOMOBETA(double* v) {
  return orbital("E_HOMO_BETA", "HOMO_N_BETA", "MO_ENERGY_BETA", false, v);
}
int BD_formula::funcLUMOBETA(double* v) {
  return orbital("E_LUMO_BETA", "HOMO_N_BETA", "MO_ENERGY_BETA", true, v);
}

// ---------------------------------------------------------------- atom-argument functions

bool BD_formula::indexByName(const std::string& token, std::int32_t* index) const {
  const std::size_t n = token.size();
  if (atomCount < 1 || n > 8) return false;
  for (std::int32_t i = 0; i < atomCount; ++i) {
    const char* field = atomLabels.data() + static_cast<std::size_t>(i) * 8;
    if (std::memcmp(field, token.data(), n) != 0) continue;
    // The token must fill the label up to its padding, so C1 does not match C10. The n == 8 test
    // comes first because field[8] already lies outside this label. Case matters, and the first of
    // several equal labels wins.
    if (n == 8 || isSpace(field[n])) {
      *index = i;
      return true;
    }
  }
  return false;
}

int BD_formula::getXYZ(double point[3]) {
  std::string token;
  if (int code = stringLiteral(&token)) return code;
  std::int32_t index = 0;
  if (!indexByName(token, &index)) return kFormulaLabel;
  // The coordinates are copied in the molecule's own unit; funcDISTANCE converts its result, while
  // angles do not depend on the unit.
  std::memcpy(point, coordinates + 3 * static_cast<std::size_t>(index), 3 * sizeof(double));
  return 0;
}

int BD_formula::getAtomCharge(const char* type, double* v) {
  std::string token;
  if (int code = stringLiteral(&token)) return code;
  std::int32_t index = 0;
  if (!indexByName(token, &index)) return kFormulaLabel;
  const char* key = nullptr;
  if (strncasecmp(type, "Ele", 3) == 0) key = "ESPCHARGES";
  else if (strncasecmp(type, "Mul", 3) == 0) key = "MULCHARGES";
  else if (strncasecmp(type, "Nat", 3) == 0) key = "NATCHARGES";
  else return kFormulaLabel;
  // Dictionary rows count from 1, atom indices from 0.
  const double* found = propGetValue(key, index + 1, 1);
  if (found == nullptr) return kFormulaPending;
  *v = *found;
  return 0;
}

int BD_formula::funcMULLIKEN(double* v) {
  if (int code = open()) return code;
  if (int code = getAtomCharge("Mul", v)) return code;
  return close();
}
int BD_formula::funcNATURAL(double* v) {
  if (int code = open()) return code;
  if (int code = getAtomCharge("Nat", v)) return code;
  return close();
}
int BD_formula::funcELECTROSTATIC(double* v) {
  if (int code = open()) return code;
  if (int code = getAtomCharge("Ele", v)) return code;
  return close();
}

int BD_formula::funcANGLE(double* v) {
  double x[3][3];
  if (int code = open()) return code;
  for (int i = 0; i < 3; ++i) {
    if (i > 0)
      if (int code = separator()) return code;
    if (int code = getXYZ(x[i])) return code;
  }
  if (int code = close()) return code;
  *v = V_Angle3d(x[0], x[1], x[2]) * kRad2Deg;
  return 0;
}

int BD_formula::funcDIHEDRAL(double* v) {
  double x[4][3];
  if (int code = open()) return code;
  for (int i = 0; i < 4; ++i) {
    if (i > 0)
      if (int code = separator()) return code;
    if (int code = getXYZ(x[i])) return code;
  }
  if (int code = close()) return code;
  *v = V_Dihedrald(x[0], x[1], x[2], x[3]) * kRad2Deg;
  return 0;
}

int BD_formula::funcDIHEDRAL360(double* v) {
  if (int code = funcDIHEDRAL(v)) return code;
  // Negative angles move up by a full turn, so -60 becomes 300; zero and positive angles stay as
  // they are.
  if (*v < 0.0) *v += 360.0;
  return 0;
}

int BD_formula::funcDISTANCE(double* v) {
  double x[2][3];
  if (int code = open()) return code;
  if (int code = getXYZ(x[0])) return code;
  if (int code = separator()) return code;
  if (int code = getXYZ(x[1])) return code;
  // The factor is applied to the finished length: atoms 2 bohr apart give 1.058354498 angstrom.
  if (int code = close()) return code;
  *v = V_Distd(x[0], x[1]) * distanceFactor;
  return 0;
}

int BD_formula::funcPROP(double* v) {
  *v = 0.0;
  if (int code = open()) return code;
  std::string name;
  if (int code = stringLiteral(&name)) return code;
  // Row and column default to 1, so @PROP(X), @PROP(X,1) and @PROP(X,1,1) read the same entry.
  double row = 1.0, column = 1.0;
  // A row or column that is a token naming an atom is that atom's number; otherwise a number.
  auto index = [&](double* out, bool atomsAllowed) -> int {
    // Remembered so that a token naming no atom can be read again as a number. If C1 is the third
    // atom, it stands for row 3.
    const std::size_t start = cursor;
    if (atomsAllowed && (isLetter(at()) || at() == '"')) {
      std::string token;
      const int code = stringLiteral(&token, kMaxRowTokenLength);
      // The first character is known to be a letter or a quote, so this code can only mean a token
      // over the length limit.
      if (code == kFormulaBad) return kFormulaBad;  // longer than a row token may be
      std::int32_t atom = 0;
      if (code == 0 && indexByName(token, &atom)) {
        *out = atom + 1;
        return 0;
      }
      cursor = start;
    }
    return numericLiteral(out);
  };
  if (atEnd()) return kFormulaShort;
  if (at() == ',') {
    ++cursor;
    if (atEnd()) return kFormulaShort;
    if (int code = index(&row, true)) return code;
    if (atEnd()) return kFormulaShort;
    if (at() == ',') {
      ++cursor;
      if (atEnd()) return kFormulaShort;
      if (int code = index(&column, variant == FormulaVariant::Properties)) return code;
      if (atEnd()) return kFormulaShort;
      if (at() != ')') return kFormulaBad;
    } else if (at() != ')') {
      return kFormulaBad;
    }
  } else if (at() != ')') {
    return kFormulaBad;
  }
  std::int32_t rowIndex = 0, columnIndex = 0;
  const double* found = nullptr;
  // Fractions are cut off, so row 2.7 reads row 2. Values beyond the integer range skip the
  // look-up and end like a missing entry, with Label? instead of the Pending of plainLookup.
  if (toIndex(row, &rowIndex) && toIndex(column, &columnIndex))
    found = propGetValue(name.c_str(), rowIndex, columnIndex);
  if (found == nullptr) return kFormulaLabel;
  *v = *found;
  // Each path to this line has already seen the closing parenthesis, so it only needs to be
  // stepped over.
  ++cursor;
  return 0;
}

int BD_formula::funcFIT(double* v) {
  *v = 0.0;
  if (int code = open()) return code;
  std::string token;
  if (int code = stringLiteral(&token)) return code;
  return close();
}

// ---------------------------------------------------------------- function table

int BD_formula::functionCall(double* v) {
  std::string name;
  // The whole run of letters, digits and underscores is taken before the table is searched, so
  // @LOGPC is not read as LOG followed by PC.
  if (int code = stringLiteral(&name, kMaxNameLength)) return code;
  int fn = 0;
  while (fn < kFnCount && !sameName(name, kFnNames[fn])) ++fn;
  // An unknown name at the very end may be one still being written, so =@CO is too short, whereas
  // =@CO(1) gives Function?.
  if (fn == kFnCount) return atEnd() ? kFormulaShort : kFormulaFunction;
  // Constants take no parentheses: =2*@PI is complete, and a parenthesis after the name would be
  // left over and make the formula bad.
  if (fn >= kHart2Kcal) {
    *v = kConstants[fn - kHart2Kcal];
    return 0;
  }
  if (fn <= kAbs) {
    double x = 0.0;
    if (int code = func1Arg(&x)) return code;
    switch (fn) {
      case kCos: *v = std::cos(kD2r * x); return 0;
      case kSin: *v = std::sin(kD2r * x); return 0;
      case kTan: *v = std::tan(kD2r * x); return 0;
      case kAcos: if (std::fabs(x) > 1.0) return kFormulaDomain; *v = kR2d * std::acos(x); return 0;
      case kAsin: if (std::fabs(x) > 1.0) return kFormulaDomain; *v = kR2d * std::asin(x); return 0;
      case kAtan: *v = kR2d * std::atan(x); return 0;
      case kSqrt: if (x < 0.0) return kFormulaDomain; *v = std::sqrt(x); return 0;
      case kAbs: *v = std::fabs(x); return 0;
      case kExp: *v = std::exp(x); break;
      // Written as a negated test so that NaN is refused as well; a plain x <= 0 would let it
      // through.
      case kLog: if (!(x > 0.0)) return kFormulaDomain; *v = std::log10(x); break;
      default: if (!(x > 0.0)) return kFormulaDomain; *v = std::log(x); break;
    }
    // Only EXP, LOG and LN arrive here, since the other cases return directly. @EXP(1000)
    // overflows and gives Huge! at once, even inside a larger expression.
    return *v == std::numeric_limits<double>::infinity() ? kFormulaHuge : 0;
  }
  switch (fn) {
    // Arguments of these names are not read: the nonzero code ends the formula, so the cursor
    // position no longer matters.
    case kSum: case kStdev: case kAvg: case kMax: case kMin: case kDipole: return kFormulaPending;
    case kRef: return kFormulaShort;
    case kNum: case kSArea: case kSVolume: case kRow: case kCol: return kFormulaDomain;
    // WEIGHT and ENERGY, like the constants, are written without parentheses.
    case kWeight: *v = 0.0; return 0;
    case kEnergy: *v = energy; return 0;
    case kFit: return funcFIT(v);
    case kDistance: return funcDISTANCE(v);
    case kAngle: return funcANGLE(v);
    case kDihedral: return funcDIHEDRAL(v);
    case kDih360: return funcDIHEDRAL360(v);
    case kElectrostatic: return funcELECTROSTATIC(v);
    case kMulliken: return funcMULLIKEN(v);
    case kNatural: return funcNATURAL(v);
    case kHomo: return funcHOMO(v);
    case kLumo: return funcLUMO(v);
    case kHomoBeta: return funcHOMOBETA(v);
    case kLumoBeta: return funcLUMOBETA(v);
    case kCpkArea: return funcCPKAREA(v);
    case kCpkVolume: return funcCPKVOLUME(v);
    case kProp: return funcPROP(v);
    case kSm54a: return funcSM54A(v);
    case kSm54p: return funcSM54P(v);
    case kEnergyAq: return funcENERGYAQ(v);
    case kAm1Aq: return funcAM1AQ(v);
    case kAm1Hd: return funcAM1HD(v);
    case kAm1Oct: return funcAM1OCT(v);
    case kAm1Sm2: return funcAM1SM2(v);
    case kEntropy: return funcENTROPY(v);
    case kFreeEnergy: return funcFREEENERGY(v);
    case kZeroPoint: return funcZEROPOINT(v);
    case kLogPc: return funcLOGPC(v);
    case kLogPh: return funcLOGPH(v);
    // Only kLogPv is meant to arrive here. A new enum entry without its own case would silently
    // return the LOGP_V property.
    default: return funcLOGPV(v);
  }
}

// ---------------------------------------------------------------- entries

namespace {

// The evaluators shared by calls without a molecule, one per build; made on first use.
std::unique_ptr<BD_formula>& sharedEvaluator(FormulaVariant variant) {
  // One slot per FormulaVariant value, so a further variant needs a larger array. A shared
  // evaluator keeps its text and cursor as members and can serve only one call at a time.
  static std::unique_ptr<BD_formula> shared[3];
  return shared[static_cast<int>(variant)];
}

std::string entryText(const char* formula) {
  if (formula == nullptr) formula = "";
  // Text that already starts with = is taken whole; other text is cut to kMaxPlainFormula
  // characters and given the sign. A null pointer becomes a lone =, which ends as kFormulaEmpty.
  if (formula[0] == '=') return formula;
  std::string copy = "=";
  copy.append(formula, strnlen(formula, kMaxPlainFormula));
  return copy;
}

// view points into the two vectors beside it, so it must be set again each time they are refilled.
struct PropertyAtoms {
  std::vector<double> coordinates;
  std::vector<char> labels;
  FormulaAtoms view;
};
PropertyAtoms& propertyAtoms() {
  static PropertyAtoms atoms;
  return atoms;
}

}  // namespace

int BDformulaParse2(const char* formula, char* resultText, const char* thirdText, double* value,
                    const FormulaAtoms* molecule, FormulaVariant variant) {
  try {
    const std::string text = entryText(formula);
    if (molecule != nullptr) {
      // A call with a molecule gets an evaluator of its own and leaves the shared one untouched.
      BD_formula evaluator(molecule, variant);
      return evaluator.formulaParse(text, resultText, thirdText, value);
    }
    std::unique_ptr<BD_formula>& shared = sharedEvaluator(variant);
    if (!shared) shared = std::make_unique<BD_formula>(nullptr, variant);
    return shared->formulaParse(text, resultText, thirdText, value);
  } catch (const std::bad_alloc&) {
    // Only running out of memory is turned into a code; any other exception passes to the caller.
    writeText(resultText, variant == FormulaVariant::Mechanics ? "Init Error" : "Bad formula");
    return kFormulaBad;
  }
}

void setPropertyFormulaAtoms(std::int32_t count, const double* bohrCoordinates, const char* labels8,
                             double energy) {
  PropertyAtoms& atoms = propertyAtoms();
  // If either array is missing, n is 0 and both vectors end up empty, which leaves only the energy
  // usable.
  const std::size_t n = count > 0 && bohrCoordinates != nullptr && labels8 != nullptr ? static_cast<std::size_t>(count) : 0;
  atoms.coordinates.assign(bohrCoordinates, bohrCoordinates + 3 * n);
  atoms.labels.assign(labels8, labels8 + 8 * n);
  atoms.view = FormulaAtoms{};
  atoms.view.count = static_cast<std::int32_t>(n);
  atoms.view.coordinates = atoms.coordinates.data();
  atoms.view.unit = CoordUnit::Bohr;
  atoms.view.labels = atoms.labels.data();
  atoms.view.energy = energy;
  // The evaluator copied labels and energy when it was built, so new atoms need a new evaluator.
  // It keeps a pointer to the coordinates, which live on in the static PropertyAtoms.
  sharedEvaluator(FormulaVariant::Properties) =
      std::make_unique<BD_formula>(&atoms.view, FormulaVariant::Properties);
}

int propertyFormulaParse(const char* formula, char* resultText, double* value) {
  try {
    std::unique_ptr<BD_formula>& shared = sharedEvaluator(FormulaVariant::Properties);
    // If no atoms have been handed over yet, formulas still evaluate, but atom labels fail and
    // ENERGY is 0.
    if (!shared) shared = std::make_unique<BD_formula>(nullptr, FormulaVariant::Properties);
    return shared->formulaParse(entryText(formula), resultText, nullptr, value);
  } catch (const std::bad_alloc&) {
    writeText(resultText, "Bad formula");
    return kFormulaBad;
  }
}

FormulaResult evaluateFormula(std::string_view formula, const FormulaAtoms* molecule, FormulaVariant variant) {
  FormulaResult out;
  char text[kResultTextSize] = {};
  // A string_view need not end in a NUL, which the entries below require.
  const std::string copy(formula);
  out.code = variant == FormulaVariant::Properties && molecule == nullptr
                 ? propertyFormulaParse(copy.c_str(), text, &out.value)
                 : BDformulaParse2(copy.c_str(), text, nullptr, &out.value, molecule, variant);
  out.text = text;
  return out;
}

}  // namespace qv::formula
