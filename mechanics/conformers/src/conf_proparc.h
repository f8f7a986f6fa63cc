// Conformer records of the property archive: the stored atoms, coordinates and energies of the
// list, and the averaged volume, area, polar area and ovality of its conformers.
#pragma once

#include <cstdint>
#include <vector>

#include "conf_job.h"
#include "conf_search.h"
#include "qv/io/prop_dict.h"

namespace qv::conformers {

// Mean, population standard deviation, mean within three deviations, count outside (all 0 for
// no values); any output may be null.
void robustMeanStats(const std::vector<double>& x, double* mean, double* sigma, double* robustMean,
                     double* outliers);
// Per atom: a heavy atom's count of left-out hydrogens, minus the 1-based parent of a left-out
// hydrogen, 0 otherwise. Mode 1 leaves out hydrogens on carbon, mode 2 on any heavy atom.
std::vector<double> prunedAtoms(const ConfJob& job, int mode);
// Volume, area and polar area (N, O and hydrogens on them) of one geometry with the built-in van
// der Waals radii; 0 when the volume could not be computed.
int conformerShape(const ConfJob& job, const std::vector<double>& xyz, double& volume, double& area,
                   double& polarArea);
void saveConformersInProparc(const std::vector<Conformer>& list, const ConfJob& job, int mode,
                             io::PropDict* dict);

}  // namespace qv::conformers
