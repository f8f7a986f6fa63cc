/*
 * Turns a finished basis record into text by walking the atoms and letting the first atom of each
 * element stand for that element. That atom's shells are written one primitive per line, each
 * coefficient divided by primNorm for its angular momentum. One header word, chosen through
 * hasPureD, holds for the whole text.
 */
#include "qv/basis/basis_export.h"

#include <cmath>
#include <cstdio>
#include <set>

namespace qv::basis {

namespace {

const char* const kSymbols[] = {"X",  "H",  "He", "Li", "Be", "B",  "C",  "N",  "O",  "F",  "Ne", "Na", "Mg",
                                "Al", "Si", "P",  "S",  "Cl", "Ar", "K",  "Ca", "Sc", "Ti", "V",  "Cr", "Mn",
                                "Fe", "Co", "Ni", "Cu", "Zn", "Ga", "Ge", "As", "Se", "Br", "Kr"};
constexpr int kLastSymbol = 36;

// Normalisation of a primitive x^l exp(-a r^2) (for d: the xx component), which the record's
// coefficients include and psi4 adds itself.
double primNorm(int l, double a) {
  const double s = std::pow(2.0 * a / M_PI, 0.75);
  if (l == 0) return s;
  if (l == 1) return s * std::sqrt(4.0 * a);
  // For xx the factor is (2a/pi)^0.75 * 4a / sqrt(3); the 3 is the double factorial (2l-1)!! at l
  // = 2.
  return s * 4.0 * a / std::sqrt(3.0);
}

void append(std::string& out, const char* format, double a, double b, double c = 0.0, bool three = false) {
  char line[128];
  if (three) std::snprintf(line, sizeof line, format, a, b, c);
  else std::snprintf(line, sizeof line, format, a, b);
  out += line;
}

}  // namespace

bool hasPureD(const chem::BasisSet& b) {
  for (std::int32_t s = 1; s <= b.nshell; ++s)
    if (b.shells(s).type == chem::kShellD && b.shells(s).reduced != 0) return true;
  return false;
}

std::string gaussianBasisText(const chem::BasisSet& b, std::int32_t natoms, const std::int32_t* z) {
  std::string out = hasPureD(b) ? "spherical\n****\n" : "cartesian\n****\n";
  std::set<int> done;
  for (std::int32_t a = 0; a < natoms; ++a) {
    if (z[a] < 1 || z[a] > kLastSymbol) return {};
    // The insert fails for an element already written, so water given as 8, 1, 1 yields one O
    // block and one H block.
    if (!done.insert(z[a]).second) continue;
    out += std::string(kSymbols[z[a]]) + " 0\n";
    for (std::int32_t s = 1; s <= b.nshell; ++s) {
      const chem::ShellRecord& r = b.shells(s);
      if (r.atom != a + 1) continue;
      const char* kind = r.type == 0 ? "S" : r.type == 1 ? (r.reduced ? "P" : "SP") : "D";
      out += std::string(kind) + " " + std::to_string(r.nprim) + " 1.00\n";
      for (std::int32_t p = 0; p < r.nprim; ++p) {
        const double e = b.exponents(r.firstPrim + p);
        const chem::PrimCoefRecord& c = b.coefficients(r.firstPrim + p);
        // Seventeen digits after the point are enough for a double to be read back unchanged. Only
        // a full L shell needs the third column, for its p coefficient.
        if (r.type == 0) append(out, "  %.17e %.17e\n", e, c.s / primNorm(0, e));
        else if (r.type == 1 && r.reduced) append(out, "  %.17e %.17e\n", e, c.p / primNorm(1, e));
        else if (r.type == 1) append(out, "  %.17e %.17e %.17e\n", e, c.s / primNorm(0, e), c.p / primNorm(1, e), true);
        else append(out, "  %.17e %.17e\n", e, c.d / primNorm(2, e));
      }
    }
    out += "****\n";
  }
  return out;
}

}  // namespace qv::basis
