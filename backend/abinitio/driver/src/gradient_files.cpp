// KVGRAD and JBGRAD.
#include "gradient_files.h"

#include <cstdio>
#include <string>

#include "qv/fortio/fortio.h"
#include "qv/exits/hf_exit.h"
#include "qv/common/logical_files.h"
#include "qv/common/messages.h"

using qv::common::jobPrintf;
using qv::common::logicalFilePath;
using qv::exits::hfexits;

namespace qv::driver {

namespace fio = qv::fortio;

namespace {

// Resolves both logical names to paths, opens the two files, then walks the atoms once, sending
// the same three numbers to the binary and the text file so both keep one atom order. A failed
// open or binary write is reported in the job's output and ends the job, so the caller gets
// control back only after both files are closed.
constexpr int kKvGradUnit = 77;
constexpr int kJbGradUnit = 78;

[[noreturn]] void internalFileError() {
  const std::int32_t status = 1;
  hfexits(&status, "Internal file error", -1);
}

std::string path(const char* logical) {
  char p[2048] = "";
  std::int32_t length = 0;
  logicalFilePath(logical, p, &length, -1, -1);
  return p;
}

// Takes the spec by value, so setting noFollow here leaves the caller's copy unchanged.
void openOrStop(int unit, const std::string& name, fio::OpenSpec spec) {
  spec.noFollow = true;
  if (fio::open(unit, name, spec) == 0) return;
  jobPrintf("%s\n", fio::listDirected({"Error opening temporary gradient file", name}).c_str());
  internalFileError();
}

}  // namespace

void writeGradientFiles(std::int32_t natoms, const double* gradient, double energy) {
  const std::string kv = path("KVGRAD");
  const std::string jb = path("JBGRAD");
  fio::OpenSpec direct;
  direct.status = fio::Status::Replace;
  direct.access = fio::Access::Direct;
  direct.form = fio::Form::Unformatted;
  // One record is three 8-byte doubles, 3 x 8 = 24 bytes.
  direct.recl = 24;
  // The text file first: one left from an earlier job stops this one before KVGRAD exists.
  fio::OpenSpec text;
  text.status = fio::Status::New;
  openOrStop(kJbGradUnit, jb, text);
  openOrStop(kKvGradUnit, kv, direct);

  char line[128];
  fio::writeRecord(kJbGradUnit, "$energy");
  std::snprintf(line, sizeof line, "          %20.14f", energy);
  fio::writeRecord(kJbGradUnit, line);
  fio::writeRecord(kJbGradUnit, "$gradient");
  for (std::int32_t j = 1; j <= natoms; ++j) {
    // Records count from 1 but the array from 0: atom 2 takes gradient[3] to gradient[5] and goes
    // to record 2.
    const double* g = gradient + 3 * (j - 1);
    if (const int err = fio::writeDirect(kKvGradUnit, j, g); err != 0) {
      jobPrintf("%s\n", fio::listDirected({"Error writing temporary gradient file.  err=", err}).c_str());
      internalFileError();
    }
    std::snprintf(line, sizeof line, "          %20.14f%20.14f%20.14f", g[0], g[1], g[2]);
    fio::writeRecord(kJbGradUnit, line);
  }
  fio::close(kKvGradUnit);
  // Reached only after the loop has passed each atom, since a failed KVGRAD write ends the job
  // there.
  fio::writeRecord(kJbGradUnit, "$end");
  fio::close(kJbGradUnit);
}

}  // namespace qv::driver
