// Stand-in for builds without the SCF engine: the energy step reports that it cannot run.
#include "energy_step.h"
#include "qv/messages.h"

bool scfEnergyAvailable() { return false; }
bool scfMp2Available() { return false; }
bool scfGradientAvailable() { return false; }

void runHfEnergy(JobRecord&, std::int32_t, double*, std::int32_t, OrbitalArrays&, std::int32_t& jobStatus) {
  OV_printf("\n  The SCF energy is not available in this installation\n\n");
  jobStatus = 1;
}
