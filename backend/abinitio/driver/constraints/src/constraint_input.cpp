// The constraint section of the input deck: read as written (the words are not upper-cased),
// checked against the input atoms before they are mapped, converted and shown in a box.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "constraint_units.h"
#include "output_lines.h"
#include "qv/constraints/constraints.h"
#include "qv/exits/hf_exit.h"
#include "qv/fortio/fortio.h"
#include "qv/numeric/vecmat.h"

using qv::exits::hfstopSaid;
using qv::numeric::storeAngle3d;
using qv::numeric::storeDihedrald;

namespace qv::constraints {

namespace fio = qv::fortio;

namespace {

using detail::put;
using detail::putf;

constexpr int kIn = 5;
// Weight of a constraint that gives none, which includes every keyword line. readConstraints
// divides angle and dihedral weights by ten, so they end up at 1.
constexpr double kDefaultWeight = 10.0;

void blankMessage(const char* text) {
  put("");
  put(text);
  put("");
}

// Splits at blanks, commas and tabs. A run of separators counts as one, so "1,,2" gives two items
// and no empty one, and a blank line gives none.
std::vector<std::string> items(std::string_view line) {
  std::vector<std::string> out;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == ',' || line[i] == '\t')) ++i;
    std::size_t j = i;
    while (j < line.size() && line[j] != ' ' && line[j] != ',' && line[j] != '\t') ++j;
    if (j > i) out.emplace_back(line.substr(i, j - i));
    i = j;
  }
  return out;
}

// The whole item must be a number: "12" passes, "12a" and "1.5" fail, and so does a value too
// large for 32 bits. The leading plus is skipped by hand because from_chars rejects it.
bool readInt(const std::string& s, std::int32_t& v) {
  const char* end = s.data() + s.size();
  const char* first = s.data() + (!s.empty() && s[0] == '+' ? 1 : 0);
  auto r = std::from_chars(first, end, v);
  return r.ec == std::errc() && r.ptr == end;
}

// Reals as the free-format read takes them: D exponents too, C locale whatever the process's.
bool readReal(std::string s, double& v) {
  // "1.5D0" becomes "1.5E0". The string is taken by value, so the caller's item keeps its
  // spelling.
  for (char& ch : s)
    if (ch == 'D' || ch == 'd') ch = 'E';
  const char* end = s.data() + s.size();
  const char* first = s.data() + (!s.empty() && s[0] == '+' ? 1 : 0);
  auto r = std::from_chars(first, end, v);
  // from_chars also accepts the words inf and nan; the finite test turns them away.
  return r.ec == std::errc() && r.ptr == end && std::isfinite(v);
}

// One constraint as written, in Angstrom or degrees. The atoms start as input numbers and are
// overwritten with mapped ones in readConstraints; a 0 marks an unused slot.
struct Raw {
  std::int32_t type = 0;
  std::int32_t atoms[4] = {0, 0, 0, 0};
  double value = 0.0;
  double weight = kDefaultWeight;
};

// Ignored lines are reported and skipped, while a single Unreadable line makes readConstraints
// give up on the whole section.
enum class LineKind { Constraint, Ignored, Unreadable };

// Accepts two forms. "1 2 0 0 1.5" lists four atoms, the value and an optional weight; "DIST 1 2
// 1.5" lists only the atoms its word needs and then the value. Only the first 100 characters are
// looked at, and extra items at the end are not read.
LineKind parseLine(std::string_view line, Raw& raw) {
  const std::vector<std::string> w = items(line.substr(0, std::min<std::size_t>(line.size(), 100)));
  if (w.empty()) return LineKind::Unreadable;
  const std::string& first = w[0];
  // A leading minus counts as numeric so that a negative atom number reaches its own message in
  // readConstraints. An item starting with 0 or a plus is treated as a word and the line ends up
  // Ignored.
  const bool numeric = (first[0] >= '1' && first[0] <= '9') || first[0] == '-';
  std::size_t atomCount = 0, next = 1;
  if (numeric) {
    if (w.size() < 5) return LineKind::Unreadable;
    for (int k = 0; k < 4; ++k)
      if (!readInt(w[k], raw.atoms[k])) return LineKind::Unreadable;
    if (!readReal(w[4], raw.value)) return LineKind::Unreadable;
    if (w.size() > 5 && !readReal(w[5], raw.weight)) return LineKind::Unreadable;
    // Zeros in the later slots give the type: 1 2 0 0 is a distance, 1 2 3 0 an angle, 1 2 3 4 a
    // dihedral.
    raw.type = raw.atoms[2] == 0 ? kDistance : (raw.atoms[3] == 0 ? kAngle : kDihedral);
    return LineKind::Constraint;
  }
  // Four capital letters decide, so "DISTANCE" works like "DIST" while "dist" is ignored.
  const std::string word = first.substr(0, 4);
  if (word == "DIST") raw.type = kDistance, atomCount = 2;
  else if (word == "ANGL") raw.type = kAngle, atomCount = 3;
  else if (word == "TORS") raw.type = kDihedral, atomCount = 4;
  else return LineKind::Ignored;
  // The word, its atoms and the value must all be there: four items for DIST, five for ANGL, six
  // for TORS.
  if (w.size() < next + atomCount + 1) return LineKind::Unreadable;
  for (std::size_t k = 0; k < atomCount; ++k)
    if (!readInt(w[next + k], raw.atoms[k])) return LineKind::Unreadable;
  if (!readReal(w[next + atomCount], raw.value)) return LineKind::Unreadable;
  return LineKind::Constraint;
}

// The header has to begin in the first column, as the comparison takes the first ten characters
// without skipping blanks.
bool isStart(const std::string& r) {
  const std::string_view h = std::string_view(r).substr(0, 10);
  return h == "CONSTRAINT" || h == "BEGINCONST";
}
bool isEnd(const std::string& r) { return std::string_view(r).substr(0, 6) == "ENDCON"; }

const double* atom(const double* coords, std::int32_t i) { return coords + 3 * (i - 1); }

// Collinear a-b-c leaves the dihedral through them undefined.
bool collinear(const double* coords, std::int32_t a, std::int32_t b, std::int32_t c) {
  // Only the angle is used; the derivatives go to a scratch vector just long enough for the
  // highest atom number. An angle near 0 and one near pi both have a vanishing sine, so both count
  // as collinear.
  double value = 0.0;
  std::vector<double> scratch(static_cast<std::size_t>(3 * std::max({a, b, c})));
  angleDerivatives(static_cast<std::int32_t>(scratch.size()), a, b, c, coords, value, scratch.data());
  return std::abs(std::sin(value)) < kLinearSine;
}

}  // namespace

// Returns 0 on success and also when there are no constraints, with count then 0; returns 1 after
// printing a message. The table is written only once all lines have passed their checks, so an
// error leaves it untouched. Its arrays need room for maxCount entries, and coords must be in
// Bohr.
std::int32_t readConstraints(std::int32_t n, std::int32_t maxCount, std::int32_t inputAtoms,
                             const std::int32_t* map, const double* coords, std::int32_t& count,
                             const ConstraintTable& t, bool& nearLinear) {
  count = 0;
  nearLinear = false;
  fio::rewind(kIn);
  std::string record;
  bool started = false;
  // Reading stops at the first header; a later constraint section is not looked at.
  while (fio::readRecord(kIn, record) == fio::IoStat::Ok)
    if (isStart(record)) {
      started = true;
      break;
    }
  if (!started) {
    blankMessage("  No constraints found");
    return 0;
  }
  std::vector<std::string> lines;
  bool ended = false;
  while (fio::readRecord(kIn, record) == fio::IoStat::Ok) {
    if (isEnd(record)) {
      ended = true;
      break;
    }
    lines.push_back(record);
  }
  // The file ran out before the end marker, so the lines collected may be incomplete and are not
  // used.
  if (!ended) {
    blankMessage("  Problem reading constraints in READCON");
    return 1;
  }
  // All lines between the markers count towards the limit, including those that would be ignored
  // later.
  if (static_cast<std::int64_t>(lines.size()) > maxCount) {
    char text[64];
    std::snprintf(text, sizeof text, "  Too many constraints. Maximum allowed is %3d", maxCount);
    blankMessage(text);
    return 1;
  }
  if (lines.empty()) {
    blankMessage("  No constraints found");
    return 0;
  }

  std::vector<Raw> read;
  for (const std::string& line : lines) {
    Raw raw;
    switch (parseLine(line, raw)) {
      case LineKind::Unreadable:
        blankMessage("  Problem reading constraints in READCON");
        return 1;
      case LineKind::Ignored:
        // An ignored line has at least one item, so the search for its first character succeeds.
        put(fio::listDirected({"Ignore ", std::string_view(line).substr(line.find_first_not_of(" \t,"), 4),
                               " constraint"}));
        continue;
      case LineKind::Constraint:
        break;
    }
    for (std::int32_t a : raw.atoms)
      if (a < 0) {
        blankMessage("  Constraints on Ligand Points not implemented");
        return 1;
      }
    read.push_back(raw);
  }

  // Every number must be an input atom before it is mapped, and map to a real atom.
  auto incompatible = [] {
    put("");
    put(fio::listDirected({"Incompatible constraints.  Check input"}));
    put("");
    return 1;
  };
  const int atomsOf[4] = {0, 2, 3, 4};
  for (Raw& raw : read) {
    const int used = atomsOf[raw.type];
    // A zero is skipped only in slots the type does not use. A non-zero number left there, as the
    // 4 in 1 2 0 4, must still be a valid atom.
    for (int k = 0; k < 4; ++k) {
      std::int32_t& a = raw.atoms[k];
      if (k >= used && a == 0) continue;
      if (a < 1 || a > inputAtoms) return incompatible();
      a = map[a - 1];
      if (a < 1 || a > n) return incompatible();
    }
    // Comparing after the mapping also catches two input numbers that lead to the same atom, which
    // would give a zero length or an undefined angle.
    for (int k = 0; k < used; ++k)
      for (int l = k + 1; l < used; ++l)
        if (raw.atoms[k] == raw.atoms[l]) return incompatible();
    // Distances and angles cannot be negative; a dihedral target may be, as its sign gives the
    // sense of rotation.
    if (raw.type != kDihedral && raw.value < 0.0) return incompatible();
  }
  for (const Raw& raw : read)
    if (raw.type == kDihedral && (collinear(coords, raw.atoms[0], raw.atoms[1], raw.atoms[2]) ||
                                  collinear(coords, raw.atoms[1], raw.atoms[2], raw.atoms[3]))) {
      char text[96];
      std::snprintf(text, sizeof text, "  Dihedral %d-%d-%d-%d has collinear atoms: it cannot be constrained",
                    raw.atoms[0], raw.atoms[1], raw.atoms[2], raw.atoms[3]);
      blankMessage(text);
      return 1;
    }

  put("");
  put("**********************************************************");
  put("*  Optimization is subject to the following Constraints  *");
  put("*                 (angstroms and degrees)                *");
  put("*                                                        *");
  // Each target is printed in input units, then stored in Bohr or radians to match the coordinates
  // and the computed values. The current value goes the other way for printing.
  for (std::size_t i = 0; i < read.size(); ++i) {
    const Raw& raw = read[i];
    const std::int32_t* at = raw.atoms;
    double target = raw.value;
    double weight = raw.weight;
    double current = 0.0;
    if (raw.type == kDistance) {
      putf("*  Distance  %4d%4d               set to  %10.5f   *", at[0], at[1], target);
      target *= kBohrPerAngstrom;
      const double* p = atom(coords, at[0]);
      const double* q = atom(coords, at[1]);
      current = std::sqrt((p[0] - q[0]) * (p[0] - q[0]) + (p[1] - q[1]) * (p[1] - q[1]) +
                          (p[2] - q[2]) * (p[2] - q[2]));
      putf("*                                currently  %10.5f   *", current / kBohrPerAngstrom);
    } else if (raw.type == kAngle) {
      putf("*  Angle     %4d%4d%4d           set to  %8.3f     *", at[0], at[1], at[2], target);
      // constrainedMethod answers a near-linear flag with the penalty method unless the option
      // names a method.
      if (target > 175.0) nearLinear = true;
      target *= kRadiansPerDegree;
      storeAngle3d(atom(coords, at[0]), atom(coords, at[1]), atom(coords, at[2]), &current);
      putf("*                                currently  %8.3f     *", current / kRadiansPerDegree);
      weight /= 10.0;
    } else {
      putf("*  Dihedral  %4d%4d%4d%4d       set to  %7.2f      *", at[0], at[1], at[2], at[3], target);
      // Brings the target into the -180 to 180 degrees that dihedralDerivatives produces: 350
      // becomes -10, 370 becomes 10 and -200 becomes 160. The box has already shown the number as
      // the user wrote it.
      if (target > 360.0) target -= 360.0;
      if (target > 180.0) target -= 360.0;
      if (target < -180.0) target += 360.0;
      // Catches dihedrals within 16 degrees of 0 or 180 after the wrap, so an input of 350 counts
      // as 10 degrees away.
      if (std::abs(target) > 164.0 || std::abs(target) < 16.0) nearLinear = true;
      target *= kRadiansPerDegree;
      storeDihedrald(atom(coords, at[0]), atom(coords, at[1]), atom(coords, at[2]), atom(coords, at[3]),
                     &current);
      putf("*                                currently  %7.2f      *", current / kRadiansPerDegree);
      weight /= 10.0;
    }
    t.type[i] = raw.type;
    t.a[i] = at[0];
    t.b[i] = at[1];
    t.c[i] = at[2];
    t.d[i] = at[3];
    t.target[i] = target;
    t.weight[i] = weight;
  }
  put("*                                                        *");
  put("**********************************************************");
  count = static_cast<std::int32_t>(read.size());
  // One near-linear target affects the whole table: any weight that is not positive, for instance
  // a 0 written in the input, is replaced by a default for its type. Positive weights stay as they
  // are.
  if (nearLinear)
    for (std::int32_t i = 0; i < count; ++i)
      if (!(t.weight[i] > 0.0))
        t.weight[i] = t.type[i] == kDistance ? 10.0 : (t.type[i] == kAngle ? 100.0 : kNearLinearDihedralWeight);
  return 0;
}

// Variant for callers that cannot go on without valid constraints: the reason has been printed by
// readConstraints, and a non-zero status is handed on to hfstopSaid.
void readcon(std::int32_t n, std::int32_t maxCount, std::int32_t inputAtoms, const std::int32_t* map,
             const double* coords, std::int32_t& count, const ConstraintTable& table, bool& nearLinear) {
  std::int32_t status = readConstraints(n, maxCount, inputAtoms, map, coords, count, table, nearLinear);
  if (status != 0) hfstopSaid(status);
}

}  // namespace qv::constraints
