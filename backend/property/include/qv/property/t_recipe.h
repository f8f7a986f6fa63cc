// The T recipe: a heat of formation at 298 K as a weighted sum of descriptors of the molecule's bond
// classification. The weights and descriptor names of recipe level L are in the parameter file
// "Tscale<L>.qvp"; each descriptor is a property formula over the properties the population
// analysis stored, under the prefix of the bond orders used ("NAT_" unless the file says otherwise).
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace qv::property {

// Reads the parameter file of the level, prints each non-zero term and the sum to the verbose
// stream and sets *sum (kJ/mol). 0 done; 1 the file cannot be opened; 2 a term numbered out of
// sequence. *sum is left alone on failure. Sets USER_MULL_DIFFS when the user and Mulliken bond
// types disagree.
int tRecipeSum(std::int32_t level, double* sum, std::FILE* verbose);
// Same, with the parameter file named.
int tRecipeSum(const std::string& parameterPath, double* sum, std::FILE* verbose);

// The value of one descriptor name under the prefix; 0 when its formula cannot be evaluated.
double tRecipeDescriptor(const std::string& name, const std::string& prefix);

// Adds the value to the job's archive as the ENERGY record of the tag, merged with what the archive
// holds. The merge is built beside the archive and renamed over it, so a failure leaves the old
// archive whole. 0 done; else the errno of the step that failed (reported in the output).
int archiveTRecipeEnergy(double value, double value2, std::int32_t atomCount, const char* tag);

}  // namespace qv::property
