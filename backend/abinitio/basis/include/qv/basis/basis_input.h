// The general basis input: a user-written basis read from the file `basis` in the job's working
// directory (channel 50) for the basis name XBASIS.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "qv/chem/basis_set.h"
#include "qv/common/backend_run.h"

namespace qv::basis {

// Line buffer of the basis file: at most 400 kept lines of 80 characters.
inline constexpr int kBasisFileLines = 400;

// Reads the run's job directory's `basis` into buffer (resized to kBasisFileLines), keeping the non-comment lines after
// position first and appending "ENDBAS" when the last kept line does not begin with it. count is
// the number of kept lines (it goes on counting past the buffer, which never overflows). False when
// the file cannot be opened or a read fails. Channel 50 stays open.
bool rdbasf(const common::BackendRun& run, std::vector<std::string>& buffer, std::int32_t first,
            std::int32_t& count);

// Builds the record from the basis file for the molecule's atoms; D shells get the PURED value as
// their reduced flag. workExps / workCoefs hold every primitive read, in file order. Ends the job
// (status 1) on any error of the file, on a shell the integral code cannot hold (more than
// kMaxShellPrimitives primitives, or an L shell with a zero p coefficient), and when the file holds
// more primitives than the work arrays. Counts beyond the record's capacities are returned but not
// stored; job set-up compares them with its limits.
void genbas(const common::BackendRun& run, std::int32_t natoms, const std::int32_t* atomicNumbers,
            std::int32_t pured, chem::BasisSet& basis, farray::F1<double> workExps,
            farray::F1<chem::PrimCoefRecord> workCoefs);

}  // namespace qv::basis
