// End-to-end test harness: job directories made from fixture trees, built programs run by path
// with an argument vector (no shell), and what they printed, returned and left behind.
#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "qv/testing/child_process.h"
#include "qv/testing/temp_dir.h"

namespace qv::e2e {

namespace fs = std::filesystem;

// ---- Where things are -----------------------------------------------------------------------

// The build tree's <root> (bin/, SharedSupport/<arch>/): $QV_BUILD_ROOT, which every test gets
// from qv_add_gtest, else the tree this harness was built in.
fs::path buildRoot();
// The source tree: $QV_SOURCE_ROOT, else the tree this harness was built from.
fs::path sourceRoot();
// <root>/bin/<name>.
fs::path programPath(std::string_view name);
// The executable <root>/SharedSupport/<arch>/<name>, the build's folder first, this machine's, then the
// other folders in name order; an empty path when there is none.
fs::path backendPath(std::string_view name);

// ---- Directories and files ------------------------------------------------------------------

// Scratch directories (removed with all they hold, links never followed) are the shared test one.
using qvtest::TempDir;

// A job directory: a copy of a fixture tree, keeping the fixture folder's own name (so a
// "<name>.qmol_Fld" stays one) inside a TempDir.
struct JobDir {
  TempDir root;
  fs::path path;  // root.path() / fixture folder name
};

// Copies the fixture folder (relative paths are taken from sourceRoot(), e.g.
// "tests/fixtures/water") into a new job directory. Throws std::runtime_error when the fixture
// is not a directory.
JobDir makeJobDir(const fs::path& fixture);

// The whole file; throws std::runtime_error when it cannot be read.
std::string readFile(const fs::path& file);
// Creates or replaces the file (and its missing parent folders); throws on failure.
void writeFile(const fs::path& file, std::string_view text);
// Every entry below dir that is not a directory, as paths relative to dir ("a/b.txt"), sorted.
std::vector<std::string> listFiles(const fs::path& dir);

// ---- What a program printed ----------------------------------------------------------------

// The text split at newlines (no line for a final newline).
std::vector<std::string> linesOf(const std::string& text);
// True when one of the lines is exactly the line (hasLine), or starts with the text.
bool hasLine(const std::vector<std::string>& lines, std::string_view line);
bool hasLineStarting(const std::vector<std::string>& lines, std::string_view start);

// ---- Running a program ----------------------------------------------------------------------

// Programs run as the shared test support runs them: posix_spawn with an argument vector, a
// process group of their own, output collected, time-out and scheduled signal.
using qvtest::run;
using qvtest::RunOptions;
using qvtest::RunResult;

// Environment entries that keep a back end off this user's settings: HOME, the preference and
// configuration folders below home, and the ab initio engine's own settings files pointed at
// nothing.
std::vector<std::pair<std::string, std::string>> isolatedHome(const fs::path& home);

// ---- Molecule lists ----------------------------------------------------------------------------

// A molecule file as the application writes it: the INPUT section of a keyword line, the name,
// and body (the charge line and the atoms by atomic number), then ENDCART.
std::string listMoleculeFile(const std::string& keywords, const std::string& name, const std::string& body);
// The first energy of an archive's ENERGY section (0 when it has none).
double archiveEnergy(const std::string& archiveText);
// The energy of a direct run (qv_startbackend, then qv_abinitio) of the same deck.
double directEnergy(const std::string& keywords, const std::string& name, const std::string& body);

}  // namespace qv::e2e
