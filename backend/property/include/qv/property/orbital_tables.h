// The orbital tables of the properties back end: symmetry labels of the orbitals, the full
// coefficient table and the short list of orbital energies with HOMO, LUMO and SOMO marks.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "qv/property/job_archive.h"
#include "qv/property/vibrations.h"

namespace qv::property {

// Labels (three characters) of nbf orbitals (coefficients by columns): the symmetry library's pgsetup.
std::vector<std::string> mosymlab(const ArchiveBasis& basis, std::int32_t nbf, const PropPointGroup& group,
                                  const std::vector<double>& coefs);
// 12-character labels of the basis functions.
std::vector<std::string> aolabels(const ArchiveBasis& basis, const std::vector<std::string>& atomLabels);
// The full table; unitsFlag < 0: energies in hartree.
void moprint(std::int32_t nbf, const double* energies, const double* coefs, const std::vector<std::string>& aoLabels,
             const std::vector<std::string>& symLabels, std::int32_t unitsFlag, std::int32_t withCoefs,
             std::int32_t norb);
// The short list: extra orbitals beyond the highest occupied one (negative: all).
void orbtable(bool open, std::int32_t nalpha, std::int32_t nbeta, std::int32_t norb, std::int32_t extra,
              const double* alphaE, const double* betaE, const std::vector<std::string>& alphaLabels,
              const std::vector<std::string>& betaLabels, std::int32_t unitsFlag);

// Electrons a method or basis treats for element z (core potentials and semi-empirical valence
// shells; all electrons for any other name).
std::int32_t nvalence(const std::string& name, std::int32_t z);
// An n x n matrix in blocks of five columns, full (by columns) or a packed lower triangle; values of
// magnitude up to 1e-6 print as 0 unless all is set.
void prtmat(const double* m, std::int32_t n, bool full, bool all);

}  // namespace qv::property
