// Hours, minutes and seconds of the timing lines ("%3d:%02d:%04.1f").
#pragma once

namespace qv::common {

void splitTime(double t, int& hours, int& minutes, double& seconds);

}  // namespace qv::common
