// Prints a basis of the built-in library in the Gaussian-94 form psi4 reads (qv_basis's exporter),
// so a reference program can run with exactly our exponents and contraction coefficients.
// Usage: qv_scf_basis_export <basis name> <Z> [<Z> ...]
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "qv/basis/basis.h"
#include "qv/basis/basis_export.h"
#include "qv/chem/basis_set.h"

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
  qv::basis::buildStandardBasis(name, opts, static_cast<std::int32_t>(z.size()), z.data(), buf.get());
  const std::string text = qv::basis::gaussianBasisText(buf.get(), static_cast<std::int32_t>(z.size()), z.data());
  if (text.empty()) {
    std::fprintf(stderr, "%s: an element has no symbol here\n", argv[0]);
    return 1;
  }
  std::fputs(text.c_str(), stdout);
  return 0;
}
