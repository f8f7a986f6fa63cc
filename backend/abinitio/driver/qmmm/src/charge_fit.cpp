// The QM/MM charge fit's settings as the fit program's option words.
#include "qv/qmmm/charge_fit.h"

#include <algorithm>

namespace qv::qmmm {

void chargeFitWords(const ChargeFitSettings& s, std::int32_t intWords[100], double realWords[100]) {
  std::fill(intWords, intWords + 100, 0);
  std::fill(realWords, realWords + 100, 0.0);
  auto I = [&](int k) -> std::int32_t& { return intWords[k - 1]; };
  auto R = [&](int k) -> double& { return realWords[k - 1]; };
  I(1) = s.noSymmetry ? 1 : 0;
  I(43) = s.weights;
  I(44) = s.extraCentres;
  I(45) = s.pointShells;
  I(46) = s.resolution;
  I(47) = s.polarization;
  I(48) = s.fitMode;
  I(49) = s.potential;
  I(50) = s.printLevel;
  I(77) = s.qsar;
  R(45) = s.within;
  R(48) = s.svdThreshold;
  R(49) = s.shellRadius;
}

}  // namespace qv::qmmm
