// The property pass of a force-field search inside the conformer program: each kept conformer's
// molecule directory gets the molecule file its sub-job would have left, made by the same steps
// run in this process.
#pragma once

#include <string>

#include "conf_job.h"
#include "qv/common/backend_run.h"

namespace qv::mmdriver {
class MmffServices;
}

namespace qv::conformers {

// Whether the job's property pass runs here: a force field of this program (sub-job mode 0) and
// no property input (whose keywords can give the runner further steps: solvation by another
// method, graphics); otherwise every conformer is a sub-job.
bool storesInProcess(const ConfJob& job);

// The keyword line the runner gives every step of a conformer's single point: the task word SOPT
// first, then the deck's other words in their order ("  SOPT MMFF94 LONGVDW "). The deck's
// keyword lines are the first line and its continuation lines.
std::string singlePointStepKeywords(const std::string& deckPath);

// Stores the conformer written to directory (its input and tag file, writeConfInput) as its
// sub-job did: packed into directory/tempMol, unpacked into a working directory (beside it, or in
// scratchRoot when one is given), the job start, the mechanics single point (with field) and the
// properties step run on it, the working directory packed back into tempMol and removed, and the
// molecule file's archive and output copied into the directory. With scratchRoot the molecule file
// is built there too and only its finished text written to directory/tempMol. 0, or the failed
// step's status (its reason in the output).
// The steps run under copies of run (the program's).
int storeConformer(const common::BackendRun& run, mmdriver::MmffServices& field, const std::string& directory,
                   const std::string& scratchRoot = {});

// A private directory (mode 0700) in memory for the working directories of the property pass,
// which are written, read back and removed at once: on a busy disk their creations, renames and
// removals cost more than the steps that run in them. Empty when there is no memory file system
// to be had; the caller removes it.
std::string makeMemoryScratch();

}  // namespace qv::conformers
