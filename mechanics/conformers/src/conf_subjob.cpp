/*
 * Runs one conformer's calculation in a separate process and exchanges data with it through a
 * molecule directory. A call writes the input deck there, with an archive beside it when a
 * starting Hessian is given, spawns the helper program with the runner's command line, waits for
 * it, and then reads geometry, energy and optional Hessian or gradient back from the archive.
 * runSubJobForEnergy chains these steps, which have to come in that order because writing the deck
 * first removes the old directory. Energies and coordinates are converted from archive units to
 * kcal/mol and angstrom on reading. The last progress text and the stop flag set by the signal
 * handler are kept for the whole process.
 */
#include "conf_subjob.h"

#include <fcntl.h>
#include <spawn.h>
#include <strings.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <tuple>

#include "qv/chem/elements.h"
#include "qv/common/logical_files.h"
#include "qv/common/messages.h"
#include "qv/io/prop_archive.h"
#include "qv/io/prop_dict.h"
#include "qv/mm/mm_archive.h"
#include "qv/mm/mm_options.h"
#include "qv/common/signals.h"
#include "qv/posix/posix.h"
#include "qv/text/text_helpers.h"

using qv::chem::elementSymbols;
using qv::common::jobPrintf;
using qv::common::logicalFilePath;
using qv::common::onSigterm;
using qv::io::PropDict;
using qv::mm::RUN_FREQMODE_MASK;
using qv::mm::writeMechanicsArchive;
using qv::text::gFGETS;

// Handed to posix_spawn so that a child starts with this process's environment.
extern char** environ;

namespace qv::conformers {

// Builds the runner's command line. The monitor key is passed only when a monitor port exists too,
// and -r only with a nonempty arch, while the molecule file and the progress text are in every
// command.
std::vector<std::string> subJobArguments(const std::string& programDir, const std::string& tempMol,
                                         const std::string& monitorKey, bool monitorPort,
                                         const std::string& progress, const std::string& arch) {
  std::vector<std::string> argv = {programDir + "/Stepwell", tempMol};
  if (!monitorKey.empty() && monitorPort) {
    argv.emplace_back("-h");
    argv.push_back(monitorKey);
  }
  argv.emplace_back("-d");
  argv.push_back(progress);
  if (!arch.empty()) {
    argv.emplace_back("-r");
    argv.push_back(arch);
  }
  return argv;
}

// The empty output path leaves the child on this process's own standard output and error.
int runSubJobProcess(const std::vector<std::string>& argv) { return runSubJobProcess(argv, std::string()); }

// Starts argv[0], which has to be a path because posix_spawn does not search PATH, and blocks
// until it ends. Returns 0 for exit code 0, -33 for exit codes 2 and 13, and -10 for everything
// else: an empty argv, a failed spawn or wait, another exit code or death by a signal.
int runSubJobProcess(const std::vector<std::string>& argv, const std::string& outputPath) {
  if (argv.empty()) return -10;
  std::vector<char*> args;
  // The pointers refer to the strings in argv, which outlive the spawn; the const_cast only meets
  // the C signature. The null pushed afterwards ends the list for the child.
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  ::posix_spawn_file_actions_init(&actions);
  // Descriptor 1 is opened on the file before 2 is duplicated from it. In the other order standard
  // error would still go where standard output pointed before.
  if (!outputPath.empty()) {
    ::posix_spawn_file_actions_addopen(&actions, 1, outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::posix_spawn_file_actions_adddup2(&actions, 1, 2);
  }
  pid_t pid = -1;
  const int spawned = ::posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
  ::posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return -10;
  int status = 0;
  // A signal handled in this process can interrupt the wait, so EINTR repeats it; giving up there
  // would leave the child running and unreaped.
  while (::waitpid(pid, &status, 0) < 0)
    if (errno != EINTR) return -10;
  if (WIFSIGNALED(status)) {
    jobPrintf("ALERT: uncaught signal #%d\n", WTERMSIG(status));
    return -10;
  }
  if (!WIFEXITED(status)) return -10;
  const int code = WEXITSTATUS(status);
  if (code == 0) return 0;
  return code == 2 || code == 13 ? -33 : -10;
}

// Pads the key to 62 characters and appends the DESC2 field. An empty key takes twelve ":0000"
// groups (60 characters) and then "00"; one of 58 characters has no room for a group and takes
// four zeros. A key of 62 or more is left as it is.
std::string progressPayload(const std::string& monitorKey, const std::string& text) {
  std::string key = monitorKey;
  while (key.size() + 5 <= 62) key += ":0000";
  if (key.size() < 62) key.append(62 - key.size(), '0');
  return key + "DESC2=\"" + text + "\"\n";
}

namespace {

constexpr double kBohr = 1.889726878;       // bohr per A
constexpr double kHartreeArchive = 627.51;  // kcal/mol per hartree in archives
constexpr std::size_t kKeywordLine = 200;   // characters of keyword text per written line

// The latest progress text. runSubJob passes it to each new runner, and reportSubJobProgress
// replaces it, or sends it again when called without a text.
std::string gProgress = "Initializing.";

// The buffer starts zeroed, so the result is an empty string if the lookup writes nothing into it.
std::string logicalPath(const char* name) {
  char path[4096] = {};
  std::int32_t length = 0;
  logicalFilePath(name, path, &length, 0, 0);
  return path;
}

// A variable set to the empty string counts as unset, so callers need only one test.
const char* env(const char* name) {
  const char* v = std::getenv(name);
  return v && *v ? v : nullptr;
}

// QUOR_EXEC wins over QUOR_ROOT. An empty result means neither is set, and both callers then start
// no process.
std::string programDirectory() {
  if (const char* e = env("QUOR_EXEC")) return e;
  if (const char* r = env("QUOR_ROOT")) return r;
  return std::string();
}

}  // namespace

// Finds whole words by framing text and word with blanks, after turning line breaks and tabs into
// blanks. "OPT" is therefore not found in "SOPT MMFF94", because the framed " OPT " does not occur
// there. Case matters.
bool holdsWord(const std::string& text, const char* word) {
  const std::string framed = std::string(" ") + word + " ";
  std::string t = " " + text + " ";
  for (char& c : t)
    if (c == '\n' || c == '\t' || c == '\r') c = ' ';
  return t.find(framed) != std::string::npos;
}

namespace {

// Overwrites each whole-word occurrence with as many blanks, so the text keeps its length and its
// line breaks.
void removeWord(std::string& text, const char* word) {
  const std::size_t n = std::strlen(word);
  // The position moves past every match, replaced or not, so a match inside a longer word cannot
  // stall the loop. Removing CONFANAL from "SCONFANAL CONFANAL" skips the match at 1, which
  // follows an S, and blanks the one at 10.
  for (std::size_t at = 0; (at = text.find(word, at)) != std::string::npos;) {
    const bool startOk = at == 0 || std::isspace(static_cast<unsigned char>(text[at - 1]));
    const bool endOk = at + n == text.size() || std::isspace(static_cast<unsigned char>(text[at + n]));
    if (startOk && endOk) text.replace(at, n, std::string(n, ' '));
    at += n;
  }
}

// The keyword text as lines of the input file: every line but the last a continuation line
// ("C" and a blank); long lines are broken at blanks so that no line is cut when read.
std::vector<std::string> keywordLines(const std::string& text) {
  std::vector<std::string> pieces;
  std::size_t start = 0;
  // The test includes start == size, so an empty text still gives one piece, and with it one
  // keyword line in the deck.
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    // The break falls on the last blank at or before position 200, and that blank opens the next
    // piece. When the only such blank is the leading one, cutting at 0 would make no progress, so
    // the line is split at exactly 200 characters.
    while (line.size() > kKeywordLine) {
      std::size_t cut = line.rfind(' ', kKeywordLine);
      if (cut == std::string::npos || cut == 0) cut = kKeywordLine;
      pieces.push_back(line.substr(0, cut));
      line = line.substr(cut);
    }
    pieces.push_back(line);
    start = end + 1;
  }
  // Blank pieces at the end, such as the one after a final newline, are dropped so that the last
  // line with words is the one without a continuation mark. One piece is kept even if it is blank.
  while (pieces.size() > 1 && pieces.back().find_first_not_of(" \t\r") == std::string::npos)
    pieces.pop_back();
  // The "C " mark says that another keyword line follows, as singlePointStepKeywords reads it. The
  // last line has to begin otherwise, or the title line after it would be taken for keywords.
  std::vector<std::string> lines;
  for (std::size_t i = 0; i < pieces.size(); ++i)
    lines.push_back((i + 1 < pieces.size() ? "C " : "  ") + pieces[i]);
  return lines;
}

}  // namespace

// Turns the search's keywords into those of a single sub-job: the words that ask for a conformer
// search are blanked, NO_PROPARC is added, and the task word is appended unless already there. For
// example "CONFANAL MMFF94" with noOpt unset ends in "MMFF94 NO_PROPARC OPT".
std::string subJobKeywords(const ConfJob& job) {
  std::string text = job.keywordText;
  removeWord(text, job.equilibrium ? "SCONFANAL" : "CONFANAL");
  removeWord(text, "CONFANAL");
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  text += " NO_PROPARC";
  const char* task = job.noOpt ? "SOPT" : "OPT";
  if (!holdsWord(text, task)) text += std::string(" ") + task;
  return text;
}

// Writes the archive under a temporary name and renames it into place, so that path holds either
// its former content or a complete new file. Returns 1, or kConfFailed with the temporary file
// removed if writing or renaming failed.
int writeArchiveFile(const ConfJob& job, const std::string& path, const std::vector<double>& xyz,
                     double energy, const std::vector<double>* hessian) {
  const std::string temporary = path + ".tmp";
  // O_NOFOLLOW makes the open fail when the temporary name is a symbolic link, instead of
  // truncating the link's target.
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
  std::FILE* f = fd >= 0 ? ::fdopen(fd, "w") : nullptr;
  if (!f) {
    if (fd >= 0) ::close(fd);
    jobPrintf("Unable to write the archive '%s': %s\n", path.c_str(), std::strerror(errno));
    return kConfFailed;
  }
  std::vector<std::int32_t> elements;
  for (const ConfAtom& a : job.atoms) elements.push_back(a.element);
  std::string title = job.title;
  while (!title.empty() && (title.back() == '\n' || title.back() == '\r')) title.pop_back();
  // A full matrix has (3n)^2 = 9n^2 values, 81 for three atoms. With any other size the archive is
  // written without a Hessian, and the run flag stays 0 to match.
  const bool withHessian = hessian && hessian->size() == 9 * elements.size() * elements.size();
  writeMechanicsArchive(
      f, static_cast<std::int32_t>(elements.size()), elements.data(), xyz.data(),
      {.runFlags = withHessian ? static_cast<std::uint32_t>(RUN_FREQMODE_MASK) : 0u,
       .energy = energy,
       .hessian = withHessian ? hessian->data() : nullptr,
       .title = "QUORVEL KESTRIN CONFORMER (SEARCH) PROGRAM:  MAC/P4             build 126   ",
       .line2 = title.c_str(),
       .pointGroup = "C1"});
  // The data has to reach the disk before the rename; otherwise a crash could leave the final name
  // on an incomplete file.
  const bool written = std::fflush(f) == 0 && ::fsync(::fileno(f)) == 0;
  std::fclose(f);
  if (!written || std::rename(temporary.c_str(), path.c_str()) != 0) {
    jobPrintf("Unable to write the archive '%s': %s\n", path.c_str(), std::strerror(errno));
    std::remove(temporary.c_str());
    return kConfFailed;
  }
  return 1;
}

namespace {

// A constraint row: with a force constant the four atoms and both numbers, else DIST, ANGL or TORS
// by the atoms it names.
template <class Constraint>
void writeConstraintRow(std::FILE* f, const Constraint& c, double target) {
  // Atom indices count from 0 in memory and from 1 in the deck. A negative k marks a distance and
  // a negative l an angle, but a nonzero force constant is tested first and prints all four
  // columns, an index of -1 appearing as 0.
  if (c.extra != 0)
    std::fprintf(f, "%4d %4d %4d %4d %10.6lf %7.2lf\n", c.i + 1, c.j + 1, c.k + 1, c.l + 1, target, c.extra);
  else if (c.k < 0)
    std::fprintf(f, "  DIST %3d %3d          %10.6lf\n", c.i + 1, c.j + 1, target);
  else if (c.l < 0)
    std::fprintf(f, "  ANGL %3d %3d %3d      %10.6lf\n", c.i + 1, c.j + 1, c.k + 1, target);
  else
    std::fprintf(f, "  TORS %3d %3d %3d %3d  %10.6lf\n", c.i + 1, c.j + 1, c.k + 1, c.l + 1, target);
}

// The deck's constraints, the search's own (with their current targets) and the NOE restraints.
void writeConstraintSection(std::FILE* f, const ConfJob& job, const std::vector<DynamicConstraint>* cons,
                            const std::vector<double>* targets) {
  // The search's constraints count only when both lists are given, since a row needs its current
  // target. The loop below tests this flag before it dereferences either pointer and stops at the
  // shorter list.
  const bool anyConstraint = cons && targets && !cons->empty();
  if (!anyConstraint && job.noes.empty() && job.constraints.empty()) return;
  std::fprintf(f, "BEGINCONSTRAINTS\n");
  for (const ConfConstraint& c : job.constraints) writeConstraintRow(f, c, c.target);
  for (std::size_t k = 0; anyConstraint && k < cons->size() && k < targets->size(); ++k)
    writeConstraintRow(f, (*cons)[k], (*targets)[k]);
  for (const NoeRestraint& r : job.noes)
    std::fprintf(f, " NOE1  %5d %5d     %f\n", r.a + 1, r.b + 1, r.lower);
  std::fprintf(f, "ENDCONSTRAINTS\n");
}

}  // namespace

// Creates the directory afresh with its tag file and input deck. Coordinates come from xyz (3 per
// job atom, dummies included) or, when that is null, from the job; a positive index replaces the
// title by "Molecule" and the number. Returns 1 or kConfFailed.
int writeConfInput(const ConfJob& job, const std::string& directory, const std::string& keywords,
                   const std::vector<double>* xyz, int index, const std::vector<DynamicConstraint>* cons,
                   const std::vector<double>* targets, const std::vector<double>* hessian, double energy) {
  struct stat st {};
  // An earlier run's directory is removed first, so that its archive cannot be read later as this
  // run's result. lstat looks at the name itself and so also notices a dangling symbolic link.
  if (::lstat(directory.c_str(), &st) == 0) qv::posix::removeTree(directory);
  if (::mkdir(directory.c_str(), 0755) != 0 && errno != EEXIST) {
    confError(("Unable to write molecule directory '" + directory + "'").c_str());
    return kConfFailed;
  }
  const std::string tag = directory + "/_quorvel";
  const int fd = ::open(tag.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) {
    // errno is saved before confError, whose own output could change it.
    const int error = errno;
    confError("Unable to write _quorvel");
    jobPrintf("Unable to write '%s' %d '%s'\n", tag.c_str(), error, std::strerror(error));
    return kConfFailed;
  }
  ::close(fd);
  const std::string inputPath = directory + "/input";
  std::FILE* f = std::fopen(inputPath.c_str(), "we");
  if (!f) {
    confError(("Unable to write molecule " + directory).c_str());
    return kConfFailed;
  }
  for (const std::string& line : keywordLines(keywords)) std::fprintf(f, "%s\n", line.c_str());
  // Title and charge each take exactly one line of the deck, so they are cut at the first line
  // break; an extra line would shift everything read after it.
  std::string title = job.title.substr(0, job.title.find_first_of("\r\n"));
  if (index > 0) title = "Molecule" + std::to_string(index);
  std::fprintf(f, "%s\n", title.c_str());
  std::fprintf(f, "%s\n", job.chargeLine.substr(0, job.chargeLine.find_first_of("\r\n")).c_str());
  const std::size_t n = job.atoms.size();
  for (std::size_t i = 0; i < n; ++i) {
    const double* p = xyz ? &(*xyz)[3 * i] : nullptr;
    const ConfAtom& a = job.atoms[i];
    std::fprintf(f, "%2d\t%12.9lf\t%12.9lf\t%12.9lf\n", a.element, p ? p[0] : a.x, p ? p[1] : a.y,
                 p ? p[2] : a.z);
  }
  std::fprintf(f, "ENDCART\n");
  std::fprintf(f, "ATOMLABELS\n");
  // Counts atoms per element to label those without a name: C, C, O become C1, C2, O1. Named atoms
  // are counted too, so an unnamed carbon after a named one is C2. Elements outside 0 to 199 share
  // slot 0.
  std::vector<int> perElement(200, 0);
  for (const ConfAtom& a : job.atoms) {
    const int z = a.element >= 0 && a.element < 200 ? a.element : 0;
    ++perElement[z];
    const std::string label =
        a.label.empty() ? std::string(z < 115 ? elementSymbols[z] : "X") + std::to_string(perElement[z])
                        : a.label;
    std::fprintf(f, "\"%s\"\n", label.c_str());
  }
  std::fprintf(f, "ENDATOMLABELS\n");
  if (!job.connectivity) jobPrintf("Sybyl types not set correctly\n");
  // The block holds the atom types, twelve to a line, and then the bonds with 1-based atoms and
  // their type.
  std::fprintf(f, "HESSIAN\n");
  for (std::size_t i = 0; i < n; ++i) {
    std::fprintf(f, "%4d ", job.atoms[i].type);
    // The line ends after every twelfth type and after the last, once even when both coincide: 14
    // atoms give lines of 12 and 2, 12 atoms a single line.
    if ((i + 1) % 12 == 0 || i + 1 == n) std::fprintf(f, "\n");
  }
  for (const ConfBond& b : job.bonds) std::fprintf(f, "%4d %4d %4d\n", b.a + 1, b.b + 1, b.type);
  std::fprintf(f, "ENDHESS\n");
  writeConstraintSection(f, job, cons, targets);
  bool anyFrozen = false;
  for (const ConfAtom& a : job.atoms) anyFrozen = anyFrozen || a.frozen != 0;
  if (anyFrozen) {
    std::fprintf(f, "FROZEN\n");
    // The number of frozen atoms is not known beforehand, so the rows are broken by a count of
    // those written, and the newline after the loop is added only to an unfilled row.
    int written = 0;
    for (std::size_t i = 0; i < n; ++i)
      if (job.atoms[i].frozen != 0) {
        std::fprintf(f, "%4d ", static_cast<int>(i + 1));
        if (++written % 12 == 0) std::fprintf(f, "\n");
      }
    if (written % 12 != 0) std::fprintf(f, "\n");
    std::fprintf(f, "ENDFROZEN\n");
  }
  for (const auto& [header, entries, end] :
       {std::tuple{"NAMES", &job.names, "ENDNAMES"}, std::tuple{"COMMENTS", &job.comments, "ENDCOMMENTS"}}) {
    if (entries->empty()) continue;
    std::fprintf(f, "%s\n", header);
    for (const std::string& e : *entries) std::fprintf(f, "\"%s\"\n", e.c_str());
    std::fprintf(f, "%s\n", end);
  }
  if (!job.substructureAtoms.empty() || !job.substructureBonds.empty()) {
    // Blanks in a name become '#' so that it stays one word on its row.
    auto hashed = [](std::string name) {
      for (char& c : name)
        if (c == ' ') c = '#';
      return name;
    };
    std::fprintf(f, "SUBSTRUCTURE\n");
    for (const SubstructureName& a : job.substructureAtoms)
      std::fprintf(f, "%4d %s\n", a.index + 1, hashed(a.name).c_str());
    for (const SubstructureName& k : job.substructureBonds) {
      // The name belongs to a position in the bond list but is written with the bond's two atoms;
      // a position outside the list has no atoms to name and is skipped.
      if (k.index < 0 || k.index >= static_cast<int>(job.bonds.size())) continue;
      const ConfBond& b = job.bonds[k.index];
      std::fprintf(f, "%4d %4d %s\n", b.a + 1, b.b + 1, hashed(k.name).c_str());
    }
    std::fprintf(f, "ENDSUBSTRUCTURE\n");
  }
  if (!job.suboptLines.empty()) {
    std::fprintf(f, "SUBOPT\n");
    // Stored lines may or may not carry their newline; one is added only where it is lacking, so
    // no blank lines arise.
    for (const std::string& l : job.suboptLines)
      std::fprintf(f, "%s%s", l.c_str(), !l.empty() && l.back() == '\n' ? "" : "\n");
    std::fprintf(f, "ENDSUBOPT\n");
  }
  std::fprintf(f, "BEGINPROPIN\n");
  for (const std::string& l : job.propinLines)
    std::fprintf(f, "%s%s", l.c_str(), !l.empty() && l.back() == '\n' ? "" : "\n");
  std::fprintf(f, "ENDPROPIN\n");
  std::fclose(f);
  // A starting Hessian travels in an archive beside the deck, together with the same geometry the
  // deck holds. A null pointer or a vector of another size, such as the empty one before a first
  // run, leaves the directory without an archive.
  if (hessian && hessian->size() == 9 * n * n) {
    std::vector<double> geometry;
    if (xyz)
      geometry = *xyz;
    else
      for (const ConfAtom& a : job.atoms) geometry.insert(geometry.end(), {a.x, a.y, a.z});
    if (writeArchiveFile(job, directory + "/archive", geometry, energy, hessian) != 1) return kConfFailed;
  }
  return 1;
}

int readPreviousArchive(const ConfJob& job, const std::string& directory, std::vector<double>& xyz,
                        double& energy) {
  return readArchiveFile(job, directory + "/archive", xyz, energy);
}

namespace {

// The product of kHartreeArchive and kBohr squared, about 627.51 x 3.5711.
constexpr double kHessianKcalAngstrom = 2240.8808191739627;  // hartree/bohr^2 to kcal/mol/A^2

// The archive's HESSIAN block: label, dimension, then its lower triangle row by row in lines of
// up to five values, to a line beginning "END".
int readArchiveHessian(const ConfJob& job, std::FILE* f, ArchiveExtras& extras) {
  char line[256];
  std::rewind(f);
  bool found = false;
  while (!found && gFGETS(line, sizeof line, f)) found = std::strncmp(line, "HESSIAN", 7) == 0;
  if (!found) return 0;
  char label[64] = {};
  std::sscanf(line, "%*s %63s", label);
  extras.hessianLabel = label;
  int d = 0;
  if (!gFGETS(line, sizeof line, f) || std::sscanf(line, "%d", &d) != 1) return 0;
  const int dimension = 3 * static_cast<int>(job.atoms.size());
  if (d != dimension) {
    jobPrintf(" Warning:  external/internal archive inconsitent %d %d\n", d, dimension);
    return 1;
  }
  std::vector<double> h(static_cast<std::size_t>(d) * static_cast<std::size_t>(d), 0.0);
  // Row and column run on across line breaks, so the triangle need not start a new line for each
  // row. For dimension 3 the six values go to (0,0), (1,0), (1,1), (2,0), (2,1), (2,2), and each
  // is mirrored to the other side.
  int row = 0, column = 0;
  while (row < d && gFGETS(line, sizeof line, f)) {
    if (strncasecmp(line, "END", 3) == 0) break;
    // Fortran writes exponents with D, at which sscanf would stop, so they become E first.
    for (char* c = line; *c; ++c)
      if (*c == 'D' || *c == 'd') *c = 'E';
    double v[5];
    const int got = std::sscanf(line, "%lf %lf %lf %lf %lf", &v[0], &v[1], &v[2], &v[3], &v[4]);
    if (got < 1) break;
    for (int k = 0; k < got && row < d; ++k) {
      const double value = v[k] * kHessianKcalAngstrom;
      h[static_cast<std::size_t>(row) * d + column] = value;
      h[static_cast<std::size_t>(column) * d + row] = value;
      if (++column > row) {
        ++row;
        column = 0;
      }
    }
  }
  extras.hessian = std::move(h);
  return 1;
}

// GRADIENT rows by job atom (1-based, dummy atoms included); the real atoms' components are kept.
void readArchiveGradient(const ConfJob& job, const std::string& proparcPath, ArchiveExtras& extras) {
  std::FILE* f = std::fopen(proparcPath.c_str(), "re");
  if (!f) return;
  PropDict dict;
  std::int32_t records = 0;
  initPropArc(f, &dict, &records, nullptr);
  std::fclose(f);
  std::int32_t isText = 0, columns = 0, cls = 0;
  if (propGetCount("GRADIENT", &isText, &columns, &cls, dict.get()) <= 0) return;
  std::vector<double> g;
  for (std::size_t i = 0; i < job.atoms.size(); ++i) {
    if (job.atoms[i].element == 0) continue;
    for (int k = 1; k <= 3; ++k) {
      const void* v = propDGetValue("GRADIENT", &isText, static_cast<std::int32_t>(i + 1), k, 1, dict.get());
      if (!v || isText) return;  // rows for every atom of the job, or no gradient at all
      g.push_back(*static_cast<const double*>(v));
    }
  }
  extras.gradient = std::move(g);
}

}  // namespace

int readArchiveFile(const ConfJob& job, const std::string& path, std::vector<double>& xyz, double& energy) {
  return readArchiveFile(job, path, xyz, energy, nullptr, "");
}

// Returns 1 when geometry and energy were read and, if wanted, a Hessian block was there;
// otherwise 0. The energy is kNoEnergy until its line has been read. Coordinates are stored atom
// by atom, so those read before a mismatch stay in xyz even when the result is 0.
int readArchiveFile(const ConfJob& job, const std::string& path, std::vector<double>& xyz, double& energy,
                    ArchiveExtras* extras, const std::string& proparcPath) {
  energy = kNoEnergy;
  std::FILE* f = std::fopen(path.c_str(), "rbe");
  if (!f) return 0;
  char line[256];
  std::string third;
  for (int k = 0; k < 3 && gFGETS(line, sizeof line, f); ++k)
    if (k == 2) third = line;
  // The labels are compared in upper case, and by their beginnings only.
  for (char& c : third) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  char first[32] = {}, second[32] = {};
  // The labels are taken from offset 32 of the third line; the length test keeps that offset
  // inside the string.
  if (third.size() > 32) std::sscanf(third.c_str() + 32, "%31s %31s", first, second);
  if (extras) {
    extras->labels[0] = first;
    extras->labels[1] = second;
  }
  // The labels decide the energy unit: with MECH or one of the semiempirical names the number is
  // taken as kcal/mol, with any other label as hartree, so that -1.0 becomes -627.51.
  const bool hartree = !(std::strncmp(first, "MECH", 4) == 0 || std::strncmp(second, "AM1", 3) == 0 ||
                         std::strncmp(second, "RM1", 3) == 0 || std::strncmp(second, "PM3", 3) == 0 ||
                         std::strncmp(second, "MNDO", 4) == 0);
  // Searches from the top each time, so the blocks may come in any order, and leaves the file just
  // after the line found, ready for the block's first row.
  auto seek = [&](const char* word) {
    std::rewind(f);
    while (gFGETS(line, sizeof line, f))
      if (std::strncmp(line, word, std::strlen(word)) == 0) return true;
    return false;
  };
  int result = 0;
  if (seek("GEOMETRY")) {
    bool complete = true;
    int read = 0;
    // Dummy atoms have no row in the archive and keep what xyz holds. An array of the wrong size
    // is therefore filled from the job first, which also makes the indexing below valid.
    if (xyz.size() != 3 * job.atoms.size()) {
      xyz.clear();
      for (const ConfAtom& a : job.atoms) xyz.insert(xyz.end(), {a.x, a.y, a.z});
    }
    for (std::size_t i = 0; i < job.atoms.size() && complete; ++i) {
      if (job.atoms[i].element == 0) continue;
      int z = 0;
      double x = 0, y = 0, w = 0;
      if (!gFGETS(line, sizeof line, f) || std::sscanf(line, "%d%lf%lf%lf", &z, &x, &y, &w) != 4) {
        // An archive whose geometry block has no rows at all fails silently; only one that breaks
        // off after some atoms is worth a warning.
        if (read > 0) confWarning("Incomplete archive file");
        complete = false;
      } else if (z != job.atoms[i].element) {
        char message[160];
        std::snprintf(message, sizeof message,
                      "Atom type in archive: %4d does not match\t\t\t         type in input file: %4d", z,
                      job.atoms[i].element);
        confWarning(message);
        complete = false;
      } else {
        xyz[3 * i] = x / kBohr;
        xyz[3 * i + 1] = y / kBohr;
        xyz[3 * i + 2] = w / kBohr;
        ++read;
      }
    }
    if (complete && seek("ENERGY") && gFGETS(line, sizeof line, f)) {
      for (char* c = line; *c; ++c)
        if (*c == 'D' || *c == 'd') *c = 'E';
      double e1 = 0, e2 = 0;
      if (std::sscanf(line, "%lf %lf", &e1, &e2) >= 1) {
        if (hartree) {
          e1 *= kHartreeArchive;
          e2 *= kHartreeArchive;
        }
        // The second number replaces the first only when its magnitude, after the conversion, is
        // at least 1e8. It is 0 when the line has just one number, and the first is then used.
        energy = (e2 >= 1e8 || e2 <= -1e8) ? e2 : e1;
        result = 1;
      }
    }
    // The Hessian comes only after a valid energy. If its block is missing the result falls back
    // to 0, which also skips the gradient below, though the energy already read stays set.
    if (complete && extras && extras->wantHessian && result == 1)
      result = readArchiveHessian(job, f, *extras);
  }
  std::fclose(f);
  if (result == 1 && extras && extras->wantGradient && !proparcPath.empty())
    readArchiveGradient(job, proparcPath, *extras);
  return result;
}

// Starts qv_subjob with "run", the directory and, after these, the complete command line of the
// runner. Returns runSubJobProcess's codes, or kConfFailed when the program directory is unknown.
int runSubJob(const std::string& directory) {
  const std::string programDir = programDirectory();
  if (programDir.empty()) {
    jobPrintf("Cannot find QUOR_EXEC\n");
    return kConfFailed;
  }
  const char* key = env("QUORVEL_MACX_JOB_HEADER");
  std::vector<std::string> argv = {programDir + "/qv_subjob", "run", directory};
  const std::vector<std::string> runner = subJobArguments(programDir, directory + "/tempMol", key ? key : "",
                                                          env("QV_MONITOR_PORT_STR") != nullptr, gProgress,
                                                          env("QUOR_ARCH") ? env("QUOR_ARCH") : "");
  argv.insert(argv.end(), runner.begin(), runner.end());
  // The log lies next to the directory, not in it. It is copied only after the child has ended, so
  // its text appears in one piece in this program's output.
  const std::string log = directory + ".log";
  const int result = runSubJobProcess(argv, log);
  // What the packing and unpacking had to say goes to this program's output.
  if (std::FILE* f = std::fopen(log.c_str(), "re")) {
    char line[1024];
    while (std::fgets(line, sizeof line, f)) jobPrintf("%s", line);
    std::fclose(f);
  }
  std::remove(log.c_str());
  return result;
}

// Writes the deck, runs the sub-job and, in modes 0 and 1, reads the results back. On entry energy
// belongs to the starting Hessian; on return it is the new energy or kNoEnergy. The archive is
// read whatever the sub-job's status, which is returned unchanged, so callers have to look at
// both.
int runSubJobForEnergy(const ConfJob& job, const std::string& directory, int mode,
                       const std::string& keywords, std::vector<double>& xyz, double& energy,
                       const std::vector<DynamicConstraint>* cons, const std::vector<double>* targets,
                       std::vector<double>* hessian) {
  // Kept before the reset because the starting archive is written with this energy.
  const double before = energy;
  energy = kNoEnergy;
  if (writeConfInput(job, directory, keywords, &xyz, 0, cons, targets, hessian, before) != 1)
    return kConfFailed;
  const int result = runSubJob(directory);
  if (mode == 0 || mode == 1) {
    if (hessian) {
      ArchiveExtras extras;
      extras.wantHessian = true;
      readArchiveFile(job, directory + "/archive", xyz, energy, &extras, "");
      // Only a Hessian the sub-job left is taken: an empty one would seed the next run with zeros.
      if (extras.hessian.size() == 9 * job.atoms.size() * job.atoms.size())
        *hessian = std::move(extras.hessian);
    } else {
      readPreviousArchive(job, directory, xyz, energy);
    }
    // An energy of magnitude 1e-15 or less becomes -1e-24, so that a result is never exactly zero.
    if (energy * energy <= 1e-30) energy = -1e-24;
  }
  return result;
}

namespace {
// A volatile sig_atomic_t is the type the language lets a signal handler write while normal code
// reads it.
volatile sig_atomic_t gConfStop = 0;
}  // namespace

// The flag is set before the shared handler runs, so the request is recorded whatever that handler
// does.
void onConfSigterm(int sig) {
  gConfStop = 1;
  onSigterm(sig);
}

bool confStopRequested() { return gConfStop != 0; }

// Does nothing without a monitor port. It waits for the helper process to end and ignores its
// result, so a failed update does not disturb the search.
void reportSubJobProgress(const char* text) {
  const char* port = env("QV_MONITOR_PORT_STR");
  if (!port) return;
  if (text && *text) gProgress = text;
  const std::string programDir = programDirectory();
  if (programDir.empty()) return;
  const char* key = env("QUORVEL_MACX_JOB_HEADER");
  runSubJobProcess({programDir + "/qv_subjob", "updfld", port, progressPayload(key ? key : "", gProgress)});
}

std::string jobSubdirectory(const std::string& name) {
  std::string base = logicalPath("BASE");
  // An empty base becomes "." so that back() has a character to look at and the name stays
  // relative. With "./" the result for "x" is "./x".
  if (base.empty() || base == "./") base = ".";
  if (base.back() != '/') base += '/';
  return base + name;
}

std::string scratchDirectory() { return jobSubdirectory("qv_conf_scratch"); }

}  // namespace qv::conformers
