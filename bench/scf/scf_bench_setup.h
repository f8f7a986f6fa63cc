// What the bench programs that run an SCF share: the molecule of an .xyz file, and the library
// 6-31G* basis with Cartesian d shells (option 0), as the energy job builds it, with the integral
// tables every SCF reads.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "qv/basis/basis.h"
#include "qv/chem/elements.h"
#include "qv/eri/boys_function.h"
#include "qv/rys/rys_roots.h"

namespace qv::bench {

// Atomic numbers and coordinates (angstrom times bohrPerAngstrom) of an .xyz file; false, after a
// message on stderr, when it cannot be read or its atom lines do not match its count.
inline bool readXyz(const char* path, double bohrPerAngstrom, std::vector<std::int32_t>& z,
                    std::vector<double>& xyz) {
  std::ifstream in(path);
  std::string line;
  if (!std::getline(in, line)) {
    std::fprintf(stderr, "%s: cannot read\n", path);
    return false;
  }
  const int n = std::atoi(line.c_str());
  std::getline(in, line);
  z.clear();
  xyz.clear();
  for (int i = 0; i < n && std::getline(in, line); ++i) {
    std::istringstream a(line);
    std::string sym;
    double x = 0.0, y = 0.0, w = 0.0;
    if (!(a >> sym >> x >> y >> w) || chem::atomName2Num(sym.c_str()) <= 0) {
      std::fprintf(stderr, "%s: bad atom line %d\n", path, i + 3);
      return false;
    }
    z.push_back(chem::atomName2Num(sym.c_str()));
    for (double c : {x, y, w}) xyz.push_back(c * bohrPerAngstrom);
  }
  if (n <= 0 || static_cast<int>(z.size()) != n) {
    std::fprintf(stderr, "%s: %d atoms announced, %zu found\n", path, n, z.size());
    return false;
  }
  return true;
}

inline const chem::BasisSet& library631gStar(int n, const std::int32_t* z, chem::BasisSetBuffer& buffer) {
  const std::int32_t opts[2] = {0, 0};
  std::string name = "6-31G*";
  name.resize(15, ' ');
  basis::buildStandardBasis(name, opts, n, z, buffer.get());
  eri::buildBoysTables();
  rys::spltab1();
  rys::spltab2();
  return buffer.get();
}

}  // namespace qv::bench
