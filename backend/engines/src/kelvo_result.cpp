/*
 * Carries a step to psi4 and back: requestJson writes the request as JSON, readDriverResult checks
 * the reply against that same request, basisFromShells rebuilds our basis from the reported
 * shells, and mapOrbitals moves the orbitals into our function order and normalisation. The later
 * steps lean on the earlier checks: mapOrbitals indexes by shell offsets and takes roots of
 * overlaps that readDriverResult has verified. archivedHessian stands apart and reads a Hessian
 * back from the text of an earlier archive. Failures are reported by returning false, and output
 * arguments may then be partly filled.
 */
#include "kelvo_result.h"

#include <cmath>
#include <cstdlib>
#include <nlohmann/json.hpp>

#include <sstream>

#include "qv/basis/basis.h"
#include "qv/io/archive_file.h"

namespace qv::engines {

using nlohmann::json;

// Keys for optional settings are left out when they are empty, so the receiver has to treat a
// missing key as not requested.
std::string requestJson(const DriverRequest& r) {
  json j;
  j["natoms"] = r.natoms;
  j["z"] = r.z;
  j["bohr"] = r.bohr;
  j["charge"] = r.charge;
  j["multiplicity"] = r.multiplicity;
  j["reference"] = r.reference;
  j["method"] = r.method;
  j["basis"] = {{"name", r.basisName}, {"text", r.basisText}, {"pure", r.pure}};
  j["task"] = r.task;
  j["frequencies"] = r.frequencies;
  // Written only for a saddle search; an ordinary optimisation carries no opt_type at all.
  if (r.transitionState) j["opt_type"] = "ts";
  j["step"] = r.step;
  j["freeze_core"] = r.freezeCore;
  if (!r.mp2Type.empty()) j["mp2_type"] = r.mp2Type;
  j["gradient_by_energies"] = r.gradientByEnergies;
  j["frozen_atoms"] = r.frozenAtoms;
  if (!r.startHessian.empty()) j["start_hessian"] = r.startHessian;
  // gn_optimise has a meaning only beside a recipe, so the two keys appear together or not at all.
  if (!r.recipe.empty()) {
    j["recipe"] = r.recipe;
    j["gn_optimise"] = r.recipeOptimise;
  }
  if (!r.masses.empty()) j["masses"] = r.masses;
  if (!r.fixedDistances.empty()) j["fixed_distance"] = r.fixedDistances;
  if (!r.fixedBends.empty()) j["fixed_bend"] = r.fixedBends;
  if (!r.fixedDihedrals.empty()) j["fixed_dihedral"] = r.fixedDihedrals;
  j["memory_bytes"] = r.memoryBytes;
  return j.dump(1);
}

namespace {

// A list of exactly n finite numbers.
bool numbers(const json& j, const char* key, std::size_t n, std::vector<double>& out, std::string& why) {
  // contains() has to come first: operator[] on a const json object must not be used with a key
  // that is absent.
  if (!j.contains(key) || !j[key].is_array()) {
    why = std::string("no ") + key;
    return false;
  }
  const json& a = j[key];
  // The length is checked before any value is read, so callers may index the result up to n
  // without further tests.
  if (a.size() != n) {
    why = std::string(key) + " has " + std::to_string(a.size()) + " values where " + std::to_string(n) + " belong";
    return false;
  }
  out.clear();
  for (const json& v : a) {
    // null and strings are not numbers here, so a value the writer could not express as a number
    // is refused instead of becoming zero.
    if (!v.is_number() || !std::isfinite(v.get<double>())) {
      why = std::string(key) + " holds a value that is no number";
      return false;
    }
    out.push_back(v.get<double>());
  }
  return true;
}

bool number(const json& j, const char* key, double& out, std::string& why) {
  if (!j.contains(key) || !j[key].is_number() || !std::isfinite(j[key].get<double>())) {
    why = std::string("no finite ") + key;
    return false;
  }
  out = j[key].get<double>();
  return true;
}

bool integer(const json& j, const char* key, int& out, std::string& why) {
  // A whole number written as 3.0 is a floating-point value in JSON and is refused.
  if (!j.contains(key) || !j[key].is_number_integer()) {
    why = std::string("no ") + key;
    return false;
  }
  out = j[key].get<int>();
  return true;
}

bool spin(const json& j, const char* key, int nbf, int nmo, SpinOrbitals& s, std::string& why) {
  if (!j.contains(key) || !j[key].is_object()) {
    why = std::string("no ") + key + " orbitals";
    return false;
  }
  // There is one energy per orbital and nbf coefficients per orbital, stored one orbital after
  // another. With 7 functions and 7 orbitals, 49 coefficients must be there.
  return numbers(j[key], "energies", static_cast<std::size_t>(nmo), s.energies, why) &&
         numbers(j[key], "coefficients", static_cast<std::size_t>(nmo) * nbf, s.coefficients, why);
}

}  // namespace

// Needs a fresh out: shells, path points and recipe energies are appended, and hasBeta is only
// ever set to true. The request decides which parts of the reply are required.
bool readDriverResult(const std::string& text, const DriverRequest& r, DriverResult& out, std::string& why) {
  json j;
  // A reply cut off while it was being written fails to parse and ends here, as does an empty one,
  // which gets its own message.
  try {
    j = json::parse(text);
  } catch (const json::exception&) {
    why = text.empty() ? "no result" : "the result is not complete";
    return false;
  }
  if (!j.is_object()) {
    why = "the result is not complete";
    return false;
  }
  // A refusal is a valid reply: the function returns true with the other fields unread, so the
  // caller must look at refusal before using any of them.
  if (j.contains("refusal") && j["refusal"].is_string()) {
    out.refusal = j["refusal"].get<std::string>();
    return true;
  }
  int natoms = 0;
  if (!integer(j, "natoms", natoms, why)) return false;
  if (natoms != r.natoms) {
    why = "the result is for another molecule";
    return false;
  }
  // Sizes the per-atom arrays: 3 atoms give 9 coordinates, a Hessian of 81 values and 27 dipole
  // derivatives.
  const std::size_t n3 = 3 * static_cast<std::size_t>(natoms);
  if (!integer(j, "nbf", out.nbf, why) || !integer(j, "nmo", out.nmo, why)) return false;
  // Fewer orbitals than functions is allowed, more is not. Both counts must be known and positive
  // before the arrays below are sized from them.
  if (out.nbf <= 0 || out.nmo <= 0 || out.nmo > out.nbf) {
    why = "the orbital counts do not agree";
    return false;
  }
  if (!number(j, "energy", out.energy, why) || !number(j, "scf_energy", out.scfEnergy, why) ||
      !numbers(j, "bohr", n3, out.bohr, why) || !numbers(j, "dipole", 3, out.dipole, why) ||
      !numbers(j, "overlap_diagonal", static_cast<std::size_t>(out.nbf), out.overlapDiagonal, why) ||
      !spin(j, "alpha", out.nbf, out.nmo, out.alpha, why))
    return false;
  // mapOrbitals multiplies by the square root of these values, so a zero would wipe out a
  // function's coefficients and a negative one would give NaN.
  for (double s : out.overlapDiagonal)
    if (!(s > 0)) {
      why = "a basis function has no norm";
      return false;
    }
  // Restricted open-shell references count as open too, so their replies must carry beta orbitals
  // as well.
  const bool open = r.reference == "uhf" || r.reference == "uks" || r.reference == "rohf" || r.reference == "roks";
  if (open) {
    if (!spin(j, "beta", out.nbf, out.nmo, out.beta, why)) return false;
    out.hasBeta = true;
  }
  if (r.frequencies && (!numbers(j, "hessian", n3 * n3, out.hessian, why) ||
                        !numbers(j, "dipole_derivatives", n3 * 3, out.dipoleDerivatives, why)))
    return false;
  if (r.task == "irc") {
    // The path run must deliver a Hessian even when no frequencies were requested.
    if (!numbers(j, "hessian", n3 * n3, out.hessian, why)) return false;
    // Three points are the least that can hold a saddle with one point on either side; with
    // exactly three, only index 1 passes the test after the loop.
    if (!j.contains("irc_points") || !j["irc_points"].is_array() || j["irc_points"].size() < 3 ||
        !integer(j, "irc_saddle", out.saddle, why)) {
      why = "no reaction path";
      return false;
    }
    for (const json& p : j["irc_points"]) {
      // Each point has the same array sizes as the main result and needs beta orbitals under the
      // same condition.
      DriverResult::PathPoint point;
      if (!p.is_object() || !numbers(p, "bohr", n3, point.bohr, why) || !number(p, "energy", point.energy, why) ||
          !number(p, "scf_energy", point.scfEnergy, why) || !spin(p, "alpha", out.nbf, out.nmo, point.alpha, why) ||
          (open && !spin(p, "beta", out.nbf, out.nmo, point.beta, why)))
        return false;
      out.path.push_back(std::move(point));
    }
    // The saddle lies inside the path: both ways lead somewhere.
    if (out.saddle <= 0 || out.saddle >= static_cast<int>(out.path.size()) - 1) {
      why = "the reaction path does not lead down both ways";
      return false;
    }
  }
  if (r.task == "gn") {
    if (!j.contains("gn") || !j["gn"].is_object() || !j["gn"].contains("energies") || !j["gn"]["energies"].is_object()) {
      why = "no recipe energies";
      return false;
    }
    const json& e = j["gn"]["energies"];
    std::vector<const char*> names = {"hf", "mp2", "mp4", "qcisd(t)", "mp2+", "mp4+", "mp2 2df", "mp4 2df"};
    // G2 needs one energy more than G1, nine in place of eight. They are stored in the order of
    // this list, whatever their order in the reply.
    if (r.recipe == "G2") names.push_back("mp2 large");
    for (const char* name : names) {
      double v = 0;
      if (!number(e, name, v, why)) return false;
      out.recipeEnergies.emplace_back(name, v);
    }
    if (r.recipeOptimise) {
      const json& g = j["gn"];
      // 3n - 6 vibrations, 3n - 5 for a line.
      const std::size_t count = g.contains("frequencies") && g["frequencies"].is_array() ? g["frequencies"].size() : 0;
      // Three atoms must give 3 or 4 frequencies. The 6 and 5 are added to count because
      // subtracting them from the unsigned n3 would wrap round for a single atom, where n3 is 3.
      // Either count is accepted, as the shape of the molecule is not examined.
      if ((count + 6 != n3 && count + 5 != n3) || !numbers(g, "frequencies", count, out.recipeFrequencies, why)) {
        why = "no HF/6-31G(d) frequencies for the recipe";
        return false;
      }
    }
  }
  if (!j.contains("shells") || !j["shells"].is_array()) {
    why = "no shells";
    return false;
  }
  // Running total of functions. Each shell must begin exactly where the previous one ended, which
  // rules out gaps, overlaps and a changed order.
  int next = 0;
  for (const json& s : j["shells"]) {
    DriverShell d;
    if (!s.is_object() || !integer(s, "center", d.center, why) || !integer(s, "l", d.l, why) ||
        !integer(s, "first", d.first, why) || !integer(s, "n", d.count, why) || !s.contains("pure") ||
        !s["pure"].is_boolean())
      return false;
    d.pure = s["pure"].get<bool>();
    if (!s.contains("exponents") || !s["exponents"].is_array()) {
      why = "a shell has no exponents";
      return false;
    }
    const std::size_t np = s["exponents"].size();
    if (np == 0 || !numbers(s, "exponents", np, d.exponents, why) || !numbers(s, "coefficients", np, d.coefficients, why))
      return false;
    // For a d shell this is 5 pure or 6 Cartesian functions; for p it is 3 either way.
    const int expected = d.pure ? 2 * d.l + 1 : (d.l + 1) * (d.l + 2) / 2;
    if (d.center < 0 || d.center >= natoms || d.l < 0 || d.first != next || d.count != expected) {
      why = "the shells do not describe the functions";
      return false;
    }
    next += d.count;
    out.shells.push_back(std::move(d));
  }
  // Together with the check on first, this proves that the shells cover every function once, which
  // mapOrbitals relies on when it fills its table of places.
  if (next != out.nbf) {
    why = "the shells do not describe the functions";
    return false;
  }
  return true;
}

// Adds one of our shells for each reported shell, in the same order, which is what lets
// mapOrbitals compare the two lists position by position. The counts are reset first, so earlier
// contents are replaced.
bool basisFromShells(const std::vector<DriverShell>& shells, chem::BasisSet& basis, std::string& why) {
  basis.nshell = 0;
  basis.nprim = 0;
  basis.nbf = 0;
  for (const DriverShell& s : shells) {
    if (s.l > 2) {
      why = "the basis has shells above d";
      return false;
    }
    const int n = static_cast<int>(s.exponents.size());
    // Room is checked before each shell is added, for the shell itself and for all its primitives.
    if (basis.nshell + 1 > basis.maxShells || basis.nprim + n > basis.maxPrims) {
      why = "the basis is too large";
      return false;
    }
    const std::vector<double>& c = s.coefficients;
    const std::int32_t type = s.l == 0 ? chem::kShellS : s.l == 1 ? chem::kShellL : chem::kShellD;
    // A p shell is stored as an L shell marked reduced, which mapOrbitals reads as having no s
    // part. For a d shell the same mark means the five pure functions.
    const std::int32_t reduced = s.l == 1 ? 1 : (s.l == 2 && s.pure ? 1 : 0);
    // Atoms count from 0 in the reply and from 1 in our basis. The one set of contraction
    // coefficients is passed for all three coefficient arguments.
    basis::addShell(type, s.center + 1, reduced, 1.0, n, s.exponents.data(), c.data(), c.data(), c.data(),
                    basis);
  }
  // Normalising and counting wait until every shell is in place, since both work on the whole
  // basis.
  basis::normalizeBasis(basis, false);
  basis.nbf = basis::countFunctions(basis);
  return true;
}

namespace {

// Our place within a shell of each of psi4's components.
int ourComponent(int l, bool pure, int psi4Component) {
  // Each table is indexed by psi4's component and gives ours: entry 0 is psi4's z, which is our
  // third function, hence 2.
  static const int kPPure[3] = {2, 0, 1};            // psi4 z x y -> our x y z
  static const int kDCartesian[6] = {0, 3, 4, 1, 5, 2};  // psi4 xx xy xz yy yz zz -> xx yy zz xy xz yz
  static const int kDPure[5] = {0, 3, 4, 1, 2};      // psi4 0 1c 1s 2c 2s -> z2 x2-y2 xy xz yz
  // Expects l from 0 to 2, since anything above 1 uses the d tables; mapOrbitals ensures this by
  // matching l against our own shells first.
  if (l == 0) return 0;
  if (l == 1) return pure ? kPPure[psi4Component] : psi4Component;
  return pure ? kDPure[psi4Component] : kDCartesian[psi4Component];
}

// One s, p or d block of our basis, with atom and first counted from 0 to compare directly with
// the reported shells.
struct OurShell {
  int atom, l, first;
  bool pure;
};

}  // namespace

// Builds a table from psi4's function index to ours, then rescales and moves every coefficient. in
// and out must be different objects, because out is zeroed before in is read.
bool mapOrbitals(const DriverResult& r, const chem::BasisSet& basis, const SpinOrbitals& in, SpinOrbitals& out,
                 std::string& why) {
  // Our shells with an L shell as its s and p parts, and the first function of each.
  std::vector<OurShell> ours;
  int f = 0;
  for (std::int32_t s = 1; s <= basis.nshell; ++s) {
    const chem::ShellRecord& rec = basis.shells(s);
    const int atom = rec.atom - 1;
    if (rec.type == chem::kShellS) {
      ours.push_back({atom, 0, f, false});
      f += 1;
    } else if (rec.type == chem::kShellL) {
      // An unreduced L shell becomes two entries, as psi4 lists s and p separately. Starting at
      // function 1, the s part takes 1, the p part 2 to 4, and the next shell begins at 5.
      if (rec.reduced == 0) ours.push_back({atom, 0, f++, false});
      ours.push_back({atom, 1, f, false});
      f += 3;
    } else if (rec.type == chem::kShellD) {
      ours.push_back({atom, 2, f, rec.reduced != 0});
      f += rec.reduced != 0 ? 5 : 6;
    } else {
      why = "the basis has shells above d";
      return false;
    }
  }
  // Equal shell counts are needed before the loop below may index both lists with the same k.
  if (f != r.nbf || ours.size() != r.shells.size()) {
    why = "psi4's basis is not the archived one";
    return false;
  }
  // Where each of psi4's functions goes, and its norm.
  std::vector<int> place(static_cast<std::size_t>(r.nbf));
  for (std::size_t k = 0; k < ours.size(); ++k) {
    const OurShell& o = ours[k];
    const DriverShell& p = r.shells[k];
    // psi4's pure p is a Cartesian p in another order; a pure d must be pure here too.
    if (o.atom != p.center || o.l != p.l || (o.l == 2 && o.pure != p.pure)) {
      why = "psi4's basis is not the archived one";
      return false;
    }
    // For a pure p shell starting at 2 in both orders, psi4's function 2 (z) goes to 4, 3 (x) to 2
    // and 4 (y) to 3.
    for (int c = 0; c < p.count; ++c)
      place[static_cast<std::size_t>(p.first + c)] = o.first + ourComponent(p.l, p.pure, c);
  }
  const std::size_t nbf = static_cast<std::size_t>(r.nbf);
  // Only the functions within an orbital are reordered, not the orbitals, so the energies carry
  // over unchanged.
  out.energies = in.energies;
  // Our functions have unit norm, so a coefficient grows by the root of psi4's overlap: with a
  // diagonal of 4 it doubles and the orbital stays the same. The norm is looked up by psi4's index
  // i, before the move.
  out.coefficients.assign(in.coefficients.size(), 0.0);
  for (std::size_t m = 0; m < static_cast<std::size_t>(r.nmo); ++m)
    for (std::size_t i = 0; i < nbf; ++i)
      out.coefficients[m * nbf + static_cast<std::size_t>(place[i])] =
          in.coefficients[m * nbf + i] * std::sqrt(r.overlapDiagonal[i]);
  return true;
}

bool archivedHessian(const std::string& text, int natoms, std::vector<double>& hessian, std::string& label,
                     std::string& why) {
  std::istringstream in(text);
  std::string line;
  io::ArchiveCounts counts;
  // The counts stand on the third line, so the first two are read and dropped.
  for (int k = 0; k < 3; ++k) std::getline(in, line);
  if (!in || !io::parseArchiveCounts(line, counts)) {
    why = "the previous archive is truncated";
    return false;
  }
  // A partial Hessian would look complete by its size, so the progress count has to be tested
  // before the matrix is looked for.
  if (counts.progress > 0) {
    why = "the previous archive holds the partial Hessian of an unfinished frequency run";
    return false;
  }
  while (std::getline(in, line) && line.compare(0, 7, "HESSIAN") != 0) {
  }
  if (!in) {
    why = "the previous archive holds no Hessian";
    return false;
  }
  // The label starts at the eleventh column. If only blanks follow, find_last_not_of gives npos,
  // adding 1 wraps to 0, and the label ends up empty.
  label = line.size() > 10 ? line.substr(10) : std::string();
  label.erase(label.find_last_not_of(' ') + 1);
  const int n = 3 * natoms;
  // The line after the heading holds the dimension, 9 for three atoms. Text that is no number
  // reads as 0 and fails the comparison too.
  if (!std::getline(in, line) || std::atoi(line.c_str()) != n) {
    why = "the previous archive's Hessian is not one of " + std::to_string(natoms) + " atoms";
    return false;
  }
  hessian.assign(static_cast<std::size_t>(n) * n, 0.0);
  // Row i of the lower triangle (i + 1 values, four 19-column fields to a line) starts a line.
  for (int i = 0; i < n; ++i) {
    int j = 0;
    // Row 4 has five values, so it takes four from one line and the fifth from the next; row 5
    // then starts on a new line.
    while (j <= i) {
      if (!std::getline(in, line)) {
        why = "the previous archive's Hessian is truncated";
        return false;
      }
      // j <= i is tested as well as the line's length, so anything after the row's last value is
      // ignored.
      for (std::size_t p = 0; j <= i && p < line.size(); p += 19, ++j) {
        const std::string field = line.substr(p, 19);
        char* end = nullptr;
        const double v = std::strtod(field.c_str(), &end);
        // strtod leaves end at the start when it finds no number, which tells a blank or garbled
        // field from a real zero.
        if (end == field.c_str() || !std::isfinite(v)) {
          why = "the previous archive's Hessian holds a value that is no number";
          return false;
        }
        // Fills both halves of the square matrix: for n = 9, row 3 and column 1 go to positions 28
        // and 12.
        hessian[static_cast<std::size_t>(i) * n + j] = hessian[static_cast<std::size_t>(j) * n + i] = v;
      }
    }
  }
  return true;
}

}  // namespace qv::engines
