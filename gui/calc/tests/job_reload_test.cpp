// A molecule document brought back after its job: the reopen by read-only state, and the reread
// that gives the model molecule the energy and return code the job left.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "qv/calc/job_reload.h"
#include "qv/posix/posix.h"
#include "qv/testing/temp_dir.h"

using qv::documents::MolDoc;
using qv::formats::SetMoleculeName;
using qv::molecule::MoleculeRecord;

using namespace qv;
using qv::molfile::kSecArchive;
using qv::molfile::kSecInput;
using qv::molfile::kSecRetCode;

using namespace qv::calc;
namespace fs = std::filesystem;

namespace {

// kKeys and kMarks run in parallel: one index, such as kSecInput, picks the header key and the
// BEGIN and END mark of the same section. Keep both in the same order; the texts may differ, as
// ISOD= and ISODATA do.
const char* const kKeys[] = {"INPUT=", "ARCHIVE=", "PROPARC=", "PROPIN=", "MOLSTATE=", "VIBSTATE=",
                             "OUTPUT=", "CELLS=", "ISOD=", "ISOE=", "RETCODE=", "VOUT="};
const char* const kMarks[] = {"INPUT", "ARCHIVE", "PROPARC", "PROPIN", "MOLSTATE", "VIBSTATE",
                              "OUTPUT", "CELLS", "ISODATA", "ISOENTITY", "RETCODE", "VOUTPUT"};

// A molecule file with the given section bodies (index, body), header offsets computed.
std::string moleculeFile(const std::vector<std::pair<int, std::string>>& sections) {
  std::string body;
  // Sections that are not given keep offset 0 and length 0.
  long long offset[12] = {}, length[12] = {};
  for (const auto& [i, text] : sections) {
    const std::string s = std::string("BEGIN") + kMarks[i] + "\n" + text + "END" + kMarks[i] + "\n";
    // Offsets count from the start of the file, so the first section given sits at 256, right
    // behind the header, and the next at 256 plus the length of the first. The length includes the
    // BEGIN and END lines.
    offset[i] = 256 + static_cast<long long>(body.size());
    length[i] = static_cast<long long>(s.size());
    body += s;
  }
  std::string header;
  for (int i = 0; i < 12; ++i)
    header += std::string(kKeys[i]) + std::to_string(offset[i]) + "~" + std::to_string(length[i]) + "~";
  // Padding to 255 characters plus the newline makes the 256 bytes that the offsets above assume.
  header.resize(255, ' ');
  return header + "\n" + body;
}

const char kInput[] = " SOPT HF 3-21G\nwater\n0 1\n  8 0.000000 0.000000 0.117790\n"
                      "  1 0.000000 0.755453 -0.471161\n  1 0.000000 -0.755453 -0.471161\nENDCART\n";

// What an energy job leaves: the archive with its energy and the return code with its reason.
std::string finishedFile(double energy, const std::string& retCode) {
  // The third archive line, after the title and an empty line. The geometry below it repeats
  // kInput in bohr: 0.117790 angstrom times about 1.8897 gives 0.2225903.
  char third[160];
  std::snprintf(third, sizeof third, "%4d  13   9  12   0   1   5%4d RHF      %-15s NOOPT         C2V", 3, 0,
                "3-21G");
  char e[64];
  // Ten decimals in exponent form: -75.5853960702 is written as -7.5585396070E+01 and loses about
  // 2e-10.
  std::snprintf(e, sizeof e, "  %.10E  0.0E+00\n", energy);
  const std::string archive = std::string("water\n\n") + third +
                              "\nGEOMETRY\n  8     0.0000000     0.0000000     0.2225903\n"
                              "  1     0.0000000     1.4276000    -0.8903000\n"
                              "  1     0.0000000    -1.4276000    -0.8903000\nENERGY  \n" +
                              e;
  return moleculeFile({{kSecInput, kInput}, {kSecArchive, archive}, {kSecRetCode, retCode}});
}

// Replaces the whole file. The temporary stream closes at the end of the statement, so the text is
// written out before the next call opens the file, and binary mode keeps the computed offsets
// exact.
void write(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }

}  // namespace

TEST(ReopenReturningDocPtrFile, TheStateDecidesHowTheFileIsOpened) {
  qvtest::TempDir dir;
  const fs::path file = dir.path() / "water.qmol";
  write(file, moleculeFile({{kSecInput, kInput}}));
  struct Case {
    const char* name;
    // The state goes in and may come back changed: submitted turns writable when the lock is free
    // and read-only when a runner holds it. A missing file leaves it as it was, and state 5
    // returns 0 without opening anything.
    int state;
    bool heldByAJob;
    bool missing;
    int status, stateAfter;
    bool opened, lockedByUs;
  } cases[] = {
      {"submitted, free", kDocStateSubmitted, false, false, 0, kDocStateWritable, true, true},
      {"writable, free", kDocStateWritable, false, false, 0, kDocStateWritable, true, true},
      {"submitted, a runner still holds it", kDocStateSubmitted, true, false, 0, kDocStateReadOnly, true, false},
      {"read-only", kDocStateReadOnly, false, false, 0, kDocStateReadOnly, true, false},
      {"another state", 5, false, false, 0, 5, false, false},
      {"submitted, file gone", kDocStateSubmitted, false, true, kReopenNotFound, kDocStateSubmitted, false, false},
      {"read-only, file gone", kDocStateReadOnly, false, true, kReopenNotFound, kDocStateReadOnly, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = c.missing ? (dir.path() / "gone.qmol").string() : file.string();
    posix::ExclusiveOpen job;
    // The lock is taken before the reopen and held through it, to play the part of a running job.
    if (c.heldByAJob) job = posix::openExclusive(path, O_RDWR);
    std::vector<std::string> log;
    int state = c.state;
    ReopenedFile f;
    EXPECT_EQ(ReopenReturningDocPtrFile(&state, path, f, [&](const std::string& l) { log.push_back(l); }), c.status);
    EXPECT_EQ(state, c.stateAfter);
    EXPECT_EQ(f.fd() >= 0, c.opened);
    // The job's descriptor goes first, so a lock found below can belong to f and nothing else.
    if (job.fd >= 0) ::close(job.fd);
    // While the document holds its writable file, nobody else gets the lock.
    posix::ExclusiveOpen other = posix::openExclusive(file.string(), O_RDONLY);
    // This probes the real file even in the cases of a missing path, where it must be free. A
    // read-only reopen has a descriptor but holds no lock.
    EXPECT_EQ(other.status == posix::OpenStatus::locked, c.lockedByUs);
    if (other.fd >= 0) ::close(other.fd);
    ASSERT_FALSE(log.empty());
    // A result of 0 means that the line starts with the function's name.
    for (const std::string& l : log) EXPECT_EQ(l.rfind("ReopenReturningDocPtrFile", 0), 0u) << l;
  }
}

TEST(ReloadFinishedMolecule, TheModelMoleculeTakesTheEnergyAndReturnCodeTheJobLeft) {
  qvtest::TempDir dir;
  const fs::path file = dir.path() / "water.qmol";
  write(file, moleculeFile({{kSecInput, kInput}}));
  auto doc = std::make_unique<MolDoc>();
  ASSERT_EQ(OpenMolDoc(*doc, file.string()), 0);
  // Differs from the title "water" in the file, so the name check at the end shows that a reload
  // keeps the name from the list.
  SetMoleculeName(doc->molecule(), "water in the list");
  // The file has only its input section so far; an energy seen later must come from the reread.
  ASSERT_EQ(doc->molecule()->energies, nullptr);

  struct Case {
    const char* name;
    double energy;
    // The first number of the first line is the code and the second line is the reason. A reason
    // of 200 characters comes back cut to 131, and a lone code line gives an empty one.
    std::string retCode;
    int code;
    std::string reason;
  } cases[] = {
      {"success", -75.5853960702, "    0 0\nSuccessful completion\n", 0, "Successful completion"},
      {"failure with a long reason", -75.25, "  109 1\n" + std::string(200, 'r') + "\n", 109, std::string(131, 'r')},
      {"code line only", -74.0, "3\n", 3, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    write(file, finishedFile(c.energy, c.retCode));
    int state = kDocStateSubmitted;
    ReopenedFile held;
    ASSERT_EQ(ReloadFinishedMolecule(doc, &state, held), 0);
    EXPECT_EQ(state, kDocStateWritable);
    EXPECT_GE(held.fd(), 0);
    EXPECT_FALSE(doc->readOnly);
    // Fetched again after the reload, which may have put another document into doc; a pointer from
    // before must not be used.
    const MoleculeRecord* m = doc->molecule();
    ASSERT_NE(m, nullptr);
    ASSERT_NE(m->energies, nullptr);
    // The tolerance covers the digits lost when finishedFile writes the energy with ten decimals.
    EXPECT_NEAR(m->energies->energy, c.energy, 1e-9);
    ASSERT_NE(m->mainStructure, nullptr);
    EXPECT_EQ(m->mainStructure->centerCount, 3);
    const FinishedMolecule f = FinishedMoleculeOf(*doc);
    EXPECT_EQ(f.name, "water in the list");
    EXPECT_EQ(f.returnCode, c.code);
    EXPECT_EQ(f.reason, c.reason);
  }
}

TEST(ReloadFinishedMolecule, AFileThatCannotBeReadLeavesTheMoleculeAsItWas) {
  qvtest::TempDir dir;
  const fs::path file = dir.path() / "water.qmol";
  // Starts from a finished file, so that the document has an energy which a failed reload could
  // lose.
  write(file, finishedFile(-75.5, "0\n"));
  auto doc = std::make_unique<MolDoc>();
  ASSERT_EQ(OpenMolDoc(*doc, file.string()), 0);
  // Kept for comparing addresses; a failed reload must leave the same document object in doc.
  const MolDoc* before = doc.get();
  ASSERT_NE(doc->molecule()->energies, nullptr);
  struct Case {
    const char* name;
    bool remove;
  } cases[] = {{"file removed", true}, {"file held by a job and emptied", false}};
  // The order matters little to the document but not to the file: the first case deletes it and
  // the second creates it again, empty, before locking it.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    posix::ExclusiveOpen job;
    if (c.remove) {
      fs::remove(file);
    } else {
      write(file, "");
      job = posix::openExclusive(file.string(), O_RDWR);
    }
    int state = kDocStateSubmitted;
    ReopenedFile held;
    EXPECT_NE(ReloadFinishedMolecule(doc, &state, held), 0);
    EXPECT_EQ(doc.get(), before);
    // With the lock held, a reopen alone would turn the state read-only, as the table of the
    // reopen test shows. The failed reread has to leave it submitted and keep no descriptor.
    EXPECT_EQ(state, kDocStateSubmitted);
    EXPECT_LT(held.fd(), 0);
    ASSERT_NE(doc->molecule()->energies, nullptr);
    // An exact comparison works here because -75.5 survives the ten-decimal text unchanged.
    EXPECT_DOUBLE_EQ(doc->molecule()->energies->energy, -75.5);
    if (job.fd >= 0) ::close(job.fd);
  }
}
