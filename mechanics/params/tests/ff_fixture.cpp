/*
 * Builds small molecules with their calculation records, runs the force-field fill on them and
 * collects what it printed. The parameter tables are one process-wide object that the typing suite
 * shares, so whatever a test loads stays loaded until something resets it. Scratch folders named
 * by process id stand in for the installation, and openInstall must run before files are put there
 * and before a fill looks for them.
 */
#include "ff_fixture.h"

#include "../../mm/tests/mm_output.h"
#include "../../typing/tests/suite_fixture.h"
#include "qv/params/fill_ff.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

namespace fftest {

qv::params::ForceFieldTables& tables() {
  static qv::params::ForceFieldTables shared;
  return shared;
}

using namespace qv;
using qv::mm::createMmMolecule;
using qv::mm::MmCalcData;
using qv::mm::MmMolecule;

// The record points into the molecule's arrays, so the molecule must outlive it, and those arrays
// must not be reallocated afterwards. The flags and verbosity are copied: changing them later on
// the molecule alone does not change them here.
std::unique_ptr<MmCalcData> freshCalc(MmMolecule* mol) {
  auto d = std::make_unique<MmCalcData>();
  d->mol = mol;
  d->nAtoms = mol->atomCount;
  d->nCoords = 3 * mol->atomCount;
  d->bondTable = mol->bondTable.get();
  d->typeHints = mol->typeHints.data();
  d->elements = mol->elements.data();
  d->movable = mol->movable.data();
  d->labels = mol->labels.data();
  d->labelWidth = mol->labelWidth;
  d->cutoffs = mol->cutoffs;
  d->runFlags = mol->runFlags;
  d->modelFlags = mol->modelFlags;
  d->verbosity = mol->verbosity;
  return d;
}

Prepared prepare(const std::vector<std::int32_t>& z, const std::vector<double>& xyz,
                 const std::vector<std::array<std::int32_t, 3>>& bonds, const char* keywords) {
  std::int32_t status = 0;
  Prepared p;
  const auto n = static_cast<std::int32_t>(z.size());
  p.mol.reset(createMmMolecule(n, 0, keywords, &status));
  // Atom numbers are 1-based but xyz is 0-based: for water, i = 1 sets atom 2 from xyz[3..5],
  // which is 0.9572, 0, 0. xyz must hold three values per atom.
  for (std::int32_t i = 0; i < n; ++i) setMmAtom(p.mol.get(), i + 1, z[static_cast<std::size_t>(i)], nullptr, nullptr, &xyz[3 * static_cast<std::size_t>(i)], 0);
  for (const auto& b : bonds) setMmBond(p.mol.get(), b[0], b[1], b[2]);
  p.calc = freshCalc(p.mol.get());
  return p;
}

Molecule water() { return {{8, 1, 1}, {0, 0, 0, 0.9572, 0, 0, -0.24, 0.927, 0}, {{1, 2, 1}, {1, 3, 1}}}; }

Molecule ethanol() {
  return {
      {6, 6, 8, 1, 1, 1, 1, 1, 1},
      {-1.232, -0.211, 0.01,  0.258, 0.083,  -0.02, 0.525,  1.472, 0.03,   1.47,  1.611, 0.09,  -1.462, -1.28,
       0.06,   -1.701, 0.246, 0.88,  -1.665, 0.205, -0.905, 0.703, -0.364, -0.93, 0.689, -0.37, 0.87},
      {{1, 2, 1}, {2, 3, 1}, {3, 4, 1}, {1, 5, 1}, {1, 6, 1}, {1, 7, 1}, {2, 8, 1}, {2, 9, 1}}};
}

std::vector<std::string> FillRun::names() const {
  std::vector<std::string> out;
  // Names sit in 8-byte fields, so atom index 2 starts at byte 16. A name filling all eight has no
  // terminator, hence the bounded length.
  for (std::int32_t i = 0; i < p.calc->nAtoms; ++i)
    out.emplace_back(&p.calc->typeNames[8 * static_cast<std::size_t>(i)],
                     strnlen(&p.calc->typeNames[8 * static_cast<std::size_t>(i)], 8));
  return out;
}

FillRun fillPrepared(Prepared p) {
  FillRun r;
  // Moving keeps the record's pointers valid, because the molecule itself stays at its heap
  // address.
  r.p = std::move(p);
  // A negative factor means none was requested; 0 would count as a request and be used.
  r.p.mol->elec14Factor = r.p.mol->vdw14Factor = -1;
  mmtest::CaptureOutput out;
  params::FillFailure why;
  r.rc = params::fillFF(fftest::tables(), r.p.mol.get(), r.p.calc.get(), r.p.mol->coords.data(), &r.notice,
                        &why);
  r.output = out.text();
  r.reason = why.reason;
  return r;
}

void ScratchInstall::openInstall(const char* tag) {
  dir_ = std::filesystem::path(::testing::TempDir()) / (std::string(tag) + "." + std::to_string(getpid()));
  std::filesystem::remove_all(dir_);
  std::filesystem::create_directories(dir_ / "params");
  const char* old = std::getenv("QUOR_EXEC");
  // Copied before setenv, which may invalidate the pointer getenv returned.
  saved_ = old ? old : "";
  setenv("QUOR_EXEC", dir_.c_str(), 1);
}

void ScratchInstall::closeInstall() {
  std::filesystem::remove_all(dir_);
  if (saved_.empty())
    unsetenv("QUOR_EXEC");
  else
    setenv("QUOR_EXEC", saved_.c_str(), 1);
}

void ScratchInstall::installShipped(const char* name) {
  // copy_file throws if the target already exists, so a file can be installed only once per
  // folder.
  std::filesystem::copy_file(suite::sourcePath(std::string("data/params/") + name), dir_ / "params" / name);
}

void ScratchInstall::writeParams(const char* name, const std::string& text) {
  std::ofstream(dir_ / "params" / name) << text;
}

std::string converterOutput(const char* script, const std::string& argument, const std::string& tag) {
  const std::string out = ::testing::TempDir() + "/" + tag + "." + std::to_string(getpid());
  const std::string path = suite::sourcePath(std::string("data/params/") + script);
  const char* argv[] = {"/usr/bin/python3", path.c_str(), argument.c_str(), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW, 0600);
  pid_t pid = 0;
  // Stays -1 when the spawn fails, which does not read as a normal exit, so the result is
  // "converter failed".
  int status = -1;
  // The wait must finish before the output file is read, or the text could be incomplete.
  if (posix_spawn(&pid, argv[0], &actions, nullptr, const_cast<char* const*>(argv), nullptr) == 0 &&
      waitpid(pid, &status, 0) != pid)
    status = -1;
  posix_spawn_file_actions_destroy(&actions);
  std::ifstream made(out);
  std::stringstream a;
  a << made.rdbuf();
  std::remove(out.c_str());
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? a.str() : std::string("converter failed");
}

// A file that cannot be opened yields an empty string, not an error.
std::string shippedText(const char* name) {
  std::ifstream f(suite::sourcePath(std::string("data/params/") + name));
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

}  // namespace fftest

namespace suite {

qv::typing::MmffTypeTable& types() { return fftest::tables().mmff; }

}  // namespace suite
