// The mechanics back end and its pieces: its deck reader (header, title, charge and
// multiplicity, atom estimate), the previous-archive reader, implied ligand points of metal
// complexes and the exit messages.
#pragma once

#include "qv/common/backend_run.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "qv/posix/posix.h"

namespace qv::mm {
struct MmMolecule;
}
namespace qv::mmdriver {
class MmffServices;
}

namespace qv::mechapp {

struct MechDeck {
  mm::MmMolecule* mol = nullptr;  // owned by the caller (freeMmMolecule)
  std::string title;
  std::string keywords;  // the deck's keyword lines, one after the other
  std::int32_t status = 0;
  std::int32_t chargeLine = 0;  // deck line of the charge and multiplicity
};

// Whether keyword text asks for a post-solvation term itself (POSTSOLVENT= other than NONE, or
// MMFFAQ): every molecule starts with one by default, which is no request.
bool asksPostSolvation(const std::string& keywords);

// The keywords a single deck runs with before its own (a list gives its own instead).
inline constexpr const char* kDeckBaseKeywords = " DO_PROPARC PRINTLEV=1 ";
// Reads one molecule from the deck file positioned at its first keyword line.
MechDeck readMechDeck(std::FILE* file, const char* baseKeywords);
// Element numbers above 11 except the non-metals.
bool isMetal(std::int32_t z);
// Ligand points at the centroids of pi-bonded groups around metals; the number added.
// Why the deck's molecule cannot be computed (a multiplicity below 1, a charge past the nuclear
// charge, two atoms in one place; why empty: none), and the atom (from 0) it is found at, -1 for
// the charge line.
struct MoleculeProblem {
  std::int32_t atom = -1;
  std::string why;
};
MoleculeProblem moleculeProblem(const mm::MmMolecule* mol);
std::int32_t addImpliedLigandPoints(mm::MmMolecule* mol);
// 0, 1 no file, 3 atom count mismatch, 4 no atoms in the archive, 11..14 truncated header.
std::int32_t readPrevArchive(const char* path, mm::MmMolecule* mol);
const char* mechExitMessage(std::int32_t status);

// How a run's result files are published: made durable, or, in a working directory that its
// caller reads and removes (nothing there has to outlive a crash), only renamed into place.
enum class ResultFiles { Durable, Scratch };

// Publishes result files written to temporaries (posix::beginReplace, descriptors still open) as
// one step: every temporary is synced at the same time (sync, ::fsync unless a test gives
// another, one thread per file; the writeback of all is started first), and only when all are
// durable is each renamed over its file, in order, so a crash leaves every file either old or
// whole and new. Scratch files are renamed in order without a sync. The list is empty
// afterwards; 0 or the errno of the first file whose sync or rename failed (a failed sync renames
// nothing).
int publishTogether(std::vector<posix::FileReplacement>& files, ResultFiles how = ResultFiles::Durable,
                    int (*sync)(int) = nullptr);

// Runs qv_mechanics on its command line; ends through the back-end exit with the run's status.
int runMechanicsProgram(qv::common::BackendRun& run, int argc, char** argv);
// The same run of the one deck of the job directory the logical files name (INPUT, PREVARC,
// PROPARC, ARCHIVE) with the caller's force field, inside the caller's process: the output goes
// to the caller's sink, nothing ends the process; its result files are published as `results`
// says (the DUMP_XTRA decks into run's job directory). Returns the status qv_mechanics would end
// with and its reason.
int runMechanicsDeck(const qv::common::BackendRun& run, mmdriver::MmffServices& field, std::string& reason,
                     ResultFiles results = ResultFiles::Durable);

}  // namespace qv::mechapp
