// Prints the geometry an energy job of qv_abinitio computes on for an .xyz file: the real atoms in
// bohr (the reader's angstrom factor), in the symmetry frame and cleaned to the point group the
// job finds at its default tolerance, as the job set-up does. bench/scf_vs_psi4 hands it to psi4,
// so that both programs work on the same nuclei.
//   qv_job_geometry molecule.xyz [NOSYMTRY]   -> "GROUP g", then "ATOM Z x y z" per atom
#include <cstdio>
#include <cstring>
#include <vector>

#include "qv/io/geometry.h"
#include "qv/symmetry/symmetry.h"
#include "scf_bench_setup.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: qv_job_geometry MOLECULE.xyz [NOSYMTRY]\n");
    return 2;
  }
  const bool useSymmetry = !(argc > 2 && std::strcmp(argv[2], "NOSYMTRY") == 0);
  std::vector<std::int32_t> z;
  std::vector<double> input;
  if (!qv::bench::readXyz(argv[1], qv::io::kBohrPerAngstrom, z, input)) return 1;
  const int n = static_cast<int>(z.size());
  namespace sym = qv::symmetry;
  char group[4] = "C1 ";
  int order = 1, nop = 1, ndof = 0, nunique = 0, status = 0;
  std::vector<double> ops(9 * sym::kMaxOps), frame(9), working(3 * static_cast<std::size_t>(n));
  std::vector<int> neqa(static_cast<std::size_t>(n) * sym::kMaxOps), unique(static_cast<std::size_t>(n)),
      pairs(static_cast<std::size_t>(n) * n);
  double tolerance = 1.0e-5;  // the job's default (no SYMTHRSH)
  sym::symtry(n, z.data(), input.data(), working.data(),
              {group, &order, &nop, ops.data(), neqa.data(), frame.data()}, tolerance, useSymmetry ? 1 : 0,
              0);
  sym::mmnumdof(n, nop, group, order, ndof, nunique, unique.data(), neqa.data(), pairs.data(), status);
  if (status != 0) return 1;
  if (std::strncmp(group, "C1", 2) == 0) {
    working = input;  // a C1 job keeps the input frame
  } else if (useSymmetry) {
    std::vector<int> work(static_cast<std::size_t>(sym::kMaxOps + 3 * n));
    sym::tidysym(n, nunique, unique.data(), nop, neqa.data(), ops.data(), work.data(), working.data(),
                 tolerance);
  }
  // Without symmetry the job keeps the search's frame, uncleaned.
  std::printf("GROUP %.3s\n", useSymmetry ? group : "C1 ");
  for (int i = 0; i < n; ++i)
    std::printf("ATOM %d %.17g %.17g %.17g\n", z[static_cast<std::size_t>(i)], working[3 * i],
                working[3 * i + 1], working[3 * i + 2]);
  return 0;
}
