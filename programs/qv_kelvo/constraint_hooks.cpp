// The ab initio driver's constraint section reader and final report for the psi4 engine. They
// print on unit 6 and through the messages, which are not the engine's output here: both go to
// a file of the job directory first, in order, and are handed back.
#include "constraint_hooks.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "qv/common/backend_run.h"
#include "qv/constraints/constraints.h"
#include "qv/common/messages.h"
#include "qv/engines/common/engine_start.h"
#include "qv/engines/common/outside_program.h"
#include "qv/fortio/fortio.h"

namespace qv::kelvo {

namespace {

namespace fio = qv::fortio;
using engines::KelvoConstraint;

// Bohr in one angstrom; reportConstraints divides by it, so 3.7794519771578466 bohr becomes 2
// angstrom.
constexpr double kBohrPerAngstrom = 1.8897259885789233;

// Runs body with unit 6 on a fresh file of the job directory; the lines it wrote.
template <class Body>
std::string unit6Lines(Body body) {
  std::string folder = qv::common::activeRun().paths.jobDirectory;
  // An empty job directory means the current one, and a missing final slash is added because the
  // file name is appended directly.
  if (folder.empty()) folder = "./";
  if (folder.back() != '/') folder += '/';
  std::string path = folder + "kelvo_lines.XXXXXX";
  // mkstemp writes the chosen name over the X's, so it needs a writable buffer ending in NUL.
  std::vector<char> name(path.begin(), path.end());
  name.push_back('\0');
  const int fd = ::mkstemp(name.data());
  // Without a temporary file body still runs, since callers need the results it leaves in their
  // variables; just the captured text is lost.
  if (fd < 0) {
    body();
    return {};
  }
  ::close(fd);
  path = name.data();
  fio::OpenSpec spec;
  spec.status = fio::Status::Replace;
  spec.noFollow = true;
  const bool captured = fio::open(6, path, spec) == 0;
  // Messages now go to unit 6 as well, which keeps them in sequence with the lines body writes
  // there itself.
  if (captured) qv::common::activeRun().output.sink = &qv::common::fortOutputCB;
  body();
  if (captured) {
    // The sink leaves unit 6 before the unit is closed, so no message can reach a closed unit. It
    // is set to engineOutput, whatever it was before.
    qv::common::activeRun().output.sink = &engines::common::engineOutput;
    fio::close(6);
  }
  // Read after the close, when the lines are all in the file, and before the unlink takes the name
  // away.
  std::string text = captured ? engines::common::readNoFollow(path) : std::string();
  ::unlink(path.c_str());
  return text;
}

// Parallel arrays, one entry per constraint. The view holds bare pointers into these vectors, so
// the Table must outlive it and must not be resized meanwhile.
struct Table {
  std::vector<std::int32_t> type, a, b, c, d;
  std::vector<double> target, weight;
  explicit Table(std::size_t room) : type(room), a(room), b(room), c(room), d(room), target(room), weight(room) {}
  constraints::ConstraintTable view() {
    return {type.data(), target.data(), weight.data(), a.data(), b.data(), c.data(), d.data()};
  }
};

}  // namespace

// On false, out is empty but printed still holds what the section reader wrote, so the caller can
// show why it failed.
bool readConstraints(const std::string& input, int natoms, int inputAtoms, const std::int32_t* map, const double* bohr,
                     std::vector<KelvoConstraint>& out, std::string& printed) {
  out.clear();
  // The same natoms + 6 is passed to the reader as its limit; three atoms give nine entries. Both
  // must change together.
  const std::size_t room = static_cast<std::size_t>(natoms) + 6;
  Table t(room);
  // Status starts as a failure, so an input file that cannot be opened returns false without the
  // reader having run.
  std::int32_t count = 0, status = 1;
  bool nearLinear = false;
  printed = unit6Lines([&] {
    fio::OpenSpec spec;
    spec.status = fio::Status::Old;
    spec.readOnly = true;
    spec.noFollow = true;
    if (fio::open(5, input, spec) != 0) return;
    auto table = t.view();
    status = constraints::readConstraints(natoms, natoms + 6, inputAtoms, map, bohr, count, table, nearLinear);
    fio::close(5);
  });
  if (status != 0) return false;
  for (std::int32_t k = 0; k < count; ++k) {
    KelvoConstraint c;
    // Type, atoms and target are copied; the weight is not, and reportConstraints leaves its own
    // weights at zero.
    c.type = t.type[static_cast<std::size_t>(k)];
    c.atoms[0] = t.a[static_cast<std::size_t>(k)];
    c.atoms[1] = t.b[static_cast<std::size_t>(k)];
    c.atoms[2] = t.c[static_cast<std::size_t>(k)];
    c.atoms[3] = t.d[static_cast<std::size_t>(k)];
    c.target = t.target[static_cast<std::size_t>(k)];
    out.push_back(c);
  }
  return true;
}

std::string reportConstraints(int natoms, const std::vector<KelvoConstraint>& constraints, const double* bohr) {
  // The extra entry keeps the vectors from being empty when there are no constraints, so data()
  // gives real storage.
  Table t(constraints.size() + 1);
  for (std::size_t k = 0; k < constraints.size(); ++k) {
    t.type[k] = constraints[k].type;
    t.a[k] = constraints[k].atoms[0];
    t.b[k] = constraints[k].atoms[1];
    t.c[k] = constraints[k].atoms[2];
    t.d[k] = constraints[k].atoms[3];
    t.target[k] = constraints[k].target;
  }
  // The conversion works on a copy; the caller's coordinates stay in bohr.
  std::vector<double> angstrom(bohr, bohr + 3 * natoms);
  for (double& v : angstrom) v /= kBohrPerAngstrom;
  std::vector<double> scratch(static_cast<std::size_t>(natoms) * natoms);
  return unit6Lines([&] {
    constraints::confinal(natoms, static_cast<std::int32_t>(constraints.size()), t.view(), angstrom.data(),
                          scratch.data());
  });
}

}  // namespace qv::kelvo
