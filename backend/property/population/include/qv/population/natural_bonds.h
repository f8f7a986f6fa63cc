// Natural bond orbitals of one density in the NAO basis: the Lewis-structure search with falling
// occupancy thresholds, natural hybrids and their polarization, the NAO-to-NBO transformation and
// the report with its NBO bond orders. Matrices are column-major; NAOs, NBOs and atoms 1-based
// inside the records. Not reentrant: the search remembers its last centre count per process.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qv::population {

struct NboLabel {
  std::int32_t centres = 0;  // 1, 2 or 3
  std::int32_t kind = 0;     // 0 Lewis, 1 non-Lewis (antibond or Rydberg)
  std::int32_t serial = 0;
  std::int32_t atom[3] = {0, 0, 0};
};
// "LP ", "BD ", "3C ", "RYD", "BD*", "3C*" (cores carry "LP ").
std::string nboLabelText(const NboLabel& l);

struct NboInput {
  std::int32_t natoms = 0, n = 0;
  const double* D = nullptr;               // NAO density, n x n (restored on return)
  const std::int32_t* naoAtoms = nullptr;  // atoms of the NAOs, contiguous and in order
  const std::int32_t* naoLabels = nullptr;
  const std::int32_t* rydberg = nullptr;   // 1 for a Rydberg NAO
  const std::vector<std::string>* atomLabels = nullptr;
  std::int32_t spinSet = 0, threeCentre = 0, oneCentre = 0;
  std::int32_t printLevel = 0, ignoreWarnings = 0;
};

struct NboResult {
  std::vector<double> U;         // NAO-to-NBO, n x n, NBOs in search order
  std::vector<NboLabel> labels;
  std::vector<double> occupancy;
  std::vector<double> bondOrders;  // natoms x natoms: (atom 2, atom 1) of every Lewis BD
  double lewis = 0.0, nonLewis = 0.0;  // the report's totals
  std::int32_t status = 0;       // 0, 33 (best guess), 99 (occupancy out of range)
  std::string message;           // what a status other than 0 printed, on one line: the run's exit reason
};

NboResult nbodrv(const NboInput& in);

}  // namespace qv::population
