// Back-end sub-jobs of the conformer program: the molecule runner started with an argument
// vector (no shell), its exit mapped to the program's results, and the monitor's progress text.
#pragma once

#include <string>
#include <vector>

#include "conf_job.h"

namespace qv::conformers {

// The runner's command line for a packed molecule: runner, tempMol path, "-h" and the monitor
// key when there is one and a monitor port, "-d" and the progress text, "-r" and the architecture
// when given.
std::vector<std::string> subJobArguments(const std::string& programDir, const std::string& tempMol,
                                         const std::string& monitorKey, bool monitorPort,
                                         const std::string& progress, const std::string& arch);
// Starts argv[0] with posix_spawn and waits (again after an interruption). 0 for exit 0, -33 for
// exit 2 or 13 (the run did not converge), -10 for any other exit, a signal, or a program that
// cannot be started.
int runSubJobProcess(const std::vector<std::string>& argv);
// The same with the child's standard output (and error) sent to a file when outputPath is given.
int runSubJobProcess(const std::vector<std::string>& argv, const std::string& outputPath);
// The UPDFLD payload that replaces the step's DESC2 text: the key padded with ":0000" groups to
// exactly 62 characters (a longer key stays whole), then DESC2="text" and a newline.
std::string progressPayload(const std::string& monitorKey, const std::string& text);

// Whether a blank-delimited word stands in the text.
bool holdsWord(const std::string& text, const char* word);
// The keyword text of a sub-job: the job's without its conformer task word, with NO_PROPARC and
// OPT (SOPT under NOOPT) unless the text has them.
std::string subJobKeywords(const ConfJob& job);
// Writes a molecule directory for one geometry (xyz, 3 per atom; the job's own when null): the
// directory made afresh, its tag file and an input file this program reads back. The keyword
// text is written whole, in continuation lines. An index above 0 names the title "Molecule<i>".
// 1, or kConfFailed when the directory, its tag file or its input file cannot be made.
// Constraints (the atoms of cons held at targets: A or degrees) go to a BEGINCONSTRAINTS section.
// A Hessian of 3n x 3n values goes with the geometry and energy into the directory's archive.
int writeConfInput(const ConfJob& job, const std::string& directory, const std::string& keywords,
                   const std::vector<double>* xyz, int index,
                   const std::vector<DynamicConstraint>* cons = nullptr,
                   const std::vector<double>* targets = nullptr, const std::vector<double>* hessian = nullptr,
                   double energy = 0);
// Writes the mechanics archive of one geometry (xyz, 3 per atom) by a temporary renamed over
// path, with the Hessian (kcal/mol/A^2, 3n x 3n) when one of that size is given. 1, or
// kConfFailed with a message.
int writeArchiveFile(const ConfJob& job, const std::string& path, const std::vector<double>& xyz,
                     double energy, const std::vector<double>* hessian = nullptr);
// Geometry (to A) and energy (to kcal/mol, unless a mechanics or semi-empirical archive) from
// a molecule directory's archive. 1 read to the end, 0 no archive or stopped early; the energy
// is 1e38 until the energy line is read.
int readPreviousArchive(const ConfJob& job, const std::string& directory, std::vector<double>& xyz,
                        double& energy);
// The same on an archive file; atoms the archive does not reach keep the coordinates of xyz (the
// job's when xyz has another size).
int readArchiveFile(const ConfJob& job, const std::string& path, std::vector<double>& xyz, double& energy);

// What an archive holds beyond geometry and energy, read when asked for: the two method words of
// its third line, the Hessian (kcal/mol/A^2, 3n x 3n, filled from the archive's lower triangle)
// and, from a property archive, the gradient (3 per atom with an atomic number other than 0).
struct ArchiveExtras {
  bool wantHessian = false;
  bool wantGradient = false;
  std::string labels[2];
  std::string hessianLabel;
  std::vector<double> hessian;   // left as it was when the archive's dimension does not fit
  std::vector<double> gradient;  // empty when the property archive has no GRADIENT
};
// With a Hessian asked for, the result is 0 when the archive has none or no readable dimension;
// a dimension other than 3n prints the inconsistency warning and keeps the Hessian as it was.
int readArchiveFile(const ConfJob& job, const std::string& path, std::vector<double>& xyz, double& energy,
                    ArchiveExtras* extras, const std::string& proparcPath);
// Runs the molecule runner on a molecule directory through qv_subjob (no shell): 0, -33 when the
// runner ended with exit code 2 or 13, kConfFailed otherwise.
int runSubJob(const std::string& directory);
// Mode 0 or 1: writes the directory, runs it and reads geometry and energy back (an energy
// whose square is at most 1e-30 becomes -1e-24); other modes do not read back. With a Hessian
// given, one already held goes into the sub-job's archive (with the energy passed in), and the
// Hessian the sub-job's archive holds replaces it afterwards.
int runSubJobForEnergy(const ConfJob& job, const std::string& directory, int mode,
                       const std::string& keywords, std::vector<double>& xyz, double& energy,
                       const std::vector<DynamicConstraint>* cons = nullptr,
                       const std::vector<double>* targets = nullptr, std::vector<double>* hessian = nullptr);
// Replaces the DESC2 text of this step's monitor record (nothing without a monitor port).
void reportSubJobProgress(const char* text);
// The SIGTERM handler of the program: latches a stop request of the search (the mechanics runs
// take the back end's own request for their own stop and clear it) and passes the signal on.
void onConfSigterm(int sig);
bool confStopRequested();
// The sub-job directory of trial minimisations: the job directory's "qv_conf_scratch".
std::string scratchDirectory();
// The job directory with a name appended ("<base>/<name>").
std::string jobSubdirectory(const std::string& name);

}  // namespace qv::conformers
