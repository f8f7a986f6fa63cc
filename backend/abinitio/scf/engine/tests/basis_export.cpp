// Prints a basis of the built-in library in the Gaussian-94 form psi4 reads (Cartesian or spherical D shells, as the library builds them),
// one block per element, so a reference program can run with exactly our exponents and
// contraction coefficients. Usage: qv_scf_basis_export <basis name> <Z> [<Z> ...]
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "qv/basis/basis.h"
#include "qv/chem/basis_set.h"

namespace {

const char* kSymbols[] = {"X",  "H",  "He", "Li", "Be", "B",  "C",  "N",  "O",  "F",  "Ne", "Na",
                          "Mg", "Al", "Si", "P",  "S",  "Cl", "Ar", "K",  "Ca"};

// Normalisation of a primitive x^l exp(-a r^2) (for d: the xx component), which the record's
// coefficients include and psi4 adds itself.
double primNorm(int l, double a) {
  const double s = std::pow(2.0 * a / M_PI, 0.75);
  if (l == 0) return s;
  if (l == 1) return s * std::sqrt(4.0 * a);
  return s * 4.0 * a / std::sqrt(3.0);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s <basis> <Z> [<Z> ...]\n", argv[0]);
    return 2;
  }
  std::vector<std::int32_t> z;
  for (int i = 2; i < argc; ++i) z.push_back(std::atoi(argv[i]));
  qv::chem::BasisSetBuffer buf(400, 4000);
  const std::int32_t opts[2] = {0, 0};
  std::string name = argv[1];
  name.resize(15, ' ');
  qv::basis::stdbas(name, opts, static_cast<std::int32_t>(z.size()), z.data(), buf.get());
  const qv::chem::BasisSet& b = buf.get();
  std::set<int> done;
  bool pure = false;
  for (std::int32_t s = 1; s <= b.nshell; ++s)
    if (b.shells(s).type == qv::chem::kShellD && b.shells(s).reduced != 0) pure = true;
  std::printf("%s\n****\n", pure ? "spherical" : "cartesian");
  for (std::size_t a = 0; a < z.size(); ++a) {
    if (!done.insert(z[a]).second) continue;
    std::printf("%s 0\n", kSymbols[z[a]]);
    for (std::int32_t s = 1; s <= b.nshell; ++s) {
      const qv::chem::ShellRecord& r = b.shells(s);
      if (r.atom != static_cast<std::int32_t>(a + 1)) continue;
      const char* kind = r.type == 0 ? "S" : r.type == 1 ? (r.reduced ? "P" : "SP") : "D";
      std::printf("%s %d 1.00\n", kind, r.nprim);
      for (std::int32_t p = 0; p < r.nprim; ++p) {
        const double e = b.exponents(r.firstPrim + p);
        const qv::chem::PrimCoefRecord& c = b.coefficients(r.firstPrim + p);
        if (r.type == 0)
          std::printf("  %.17e %.17e\n", e, c.s / primNorm(0, e));
        else if (r.type == 1 && r.reduced)
          std::printf("  %.17e %.17e\n", e, c.p / primNorm(1, e));
        else if (r.type == 1)
          std::printf("  %.17e %.17e %.17e\n", e, c.s / primNorm(0, e), c.p / primNorm(1, e));
        else
          std::printf("  %.17e %.17e\n", e, c.d / primNorm(2, e));
      }
    }
    std::printf("****\n");
  }
  return 0;
}
