// The library 6-31G* basis of a molecule with Cartesian d shells (option 0), as the energy job
// builds it, and the integral tables every SCF reads; for the bench programs that run an SCF.
#pragma once

#include <cstdint>
#include <string>

#include "qv/basis/basis.h"
#include "qv/eri/boys_function.h"
#include "qv/rys/rys_roots.h"

namespace qv::bench {

inline const BasisSet& library631gStar(int n, const std::int32_t* z, BasisSetBuffer& buffer) {
  const std::int32_t opts[2] = {0, 0};
  std::string name = "6-31G*";
  name.resize(15, ' ');
  stdbas(name, opts, n, z, buffer.get());
  boysini();
  spltab1();
  spltab2();
  return buffer.get();
}

}  // namespace qv::bench
