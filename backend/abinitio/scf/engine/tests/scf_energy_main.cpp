// One direct SCF energy of a molecule from an XYZ file (angstrom), for the benchmark script
// bench/scf_vs_psi4 (not a test). Usage: qv_scf_energy <basis> <file.xyz> [charge] [multiplicity]
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "scf_test_support.h"

namespace {

// Matches the symbol exactly, including case: "C" sits at index 5 and gives 6, while "c" or an
// element beyond argon gives 0, which main rejects.
int atomicNumber(const std::string& s) {
  static const char* sym[] = {"H", "He", "Li", "Be", "B", "C", "N", "O", "F", "Ne",
                              "Na", "Mg", "Al", "Si", "P", "S", "Cl", "Ar"};
  for (int z = 1; z <= 18; ++z)
    if (s == sym[z - 1]) return z;
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s <basis> <file.xyz> [charge] [multiplicity]\n", argv[0]);
    return 2;
  }
  std::ifstream in(argv[2]);
  int natoms = 0;
  std::string line;
  // A file that cannot be opened fails in getline, and atoi turns non-numeric text into 0, so both
  // end here.
  if (!std::getline(in, line) || (natoms = std::atoi(line.c_str())) <= 0) {
    std::fprintf(stderr, "%s: not an XYZ file\n", argv[2]);
    return 2;
  }
  // The second line of an XYZ file is free text, so it is read and dropped.
  std::getline(in, line);
  qv::scf_test::Molecule m;
  const double bohr = 1.0 / 0.52917721092;
  for (int a = 0; a < natoms && std::getline(in, line); ++a) {
    std::istringstream f(line);
    std::string s;
    double x, y, z;
    f >> s >> x >> y >> z;
    const int Z = atomicNumber(s);
    // A missing or malformed coordinate sets the stream's fail state; columns after z are ignored.
    if (!f || Z == 0) {
      std::fprintf(stderr, "%s: bad atom line: %s\n", argv[2], line.c_str());
      return 2;
    }
    m.z.push_back(Z);
    m.xyz.insert(m.xyz.end(), {x * bohr, y * bohr, z * bohr});
  }
  const int charge = argc > 3 ? std::atoi(argv[3]) : 0;
  const int mult = argc > 4 ? std::atoi(argv[4]) : 1;
  const qv::scf_test::Basis b = qv::scf_test::basisFor(m, argv[1]);
  qv::scf_test::Options o(mult, 0.0, 1);
  // The nullptr runs the molecule without its point group.
  const qv::ScfRun r = qv::scf_test::run(m, b, charge, mult, o, nullptr, 20000000);
  std::printf("E(HF) = %.10f status %d functions %d\n", r.energy, r.status, b.get().nbf);
  // Exit status 1 means the SCF failed, 2 bad input.
  return r.status == 0 ? 0 : 1;
}
