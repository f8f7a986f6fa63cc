// Running qv_abinitio on a fixture's job directory in the end-to-end tests, and what the tests
// read back: output and ret_code lines, the end of a job, the gradient file.
#pragma once

#include <gtest/gtest.h>

#include <sys/types.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "qv/e2e/e2e.h"

namespace abinitio_e2e {

namespace fs = std::filesystem;
using namespace qv::e2e;

inline fs::path fixture(const std::string& name) { return fs::path("tests/e2e/abinitio") / (name + ".qmol_Fld"); }

struct Job {
  JobDir dir;
  RunResult result;
  std::vector<std::string> output;
  std::vector<std::string> retCode;

  fs::path file(const char* name) const { return dir.path / name; }
  bool has(const char* name) const { return fs::exists(file(name)); }
  void collect() {
    if (has("output")) output = linesOf(readFile(file("output")));
    if (has("ret_code")) retCode = linesOf(readFile(file("ret_code")));
  }
};

inline RunOptions jobOptions(const Job& job) {
  RunOptions options;
  options.args = {(job.dir.path / "input").string()};
  // No preference or rc file of the user may change the job's memory.
  options.env = isolatedHome(job.dir.root.path());
  options.env.push_back({"ASAN_OPTIONS", "allocator_may_return_null=1:max_allocation_size_mb=1024"});
  // A hang ends here; the longest job (a saddle search with its frequencies) takes 40 s under the
  // sanitizers alone and three times that on a loaded machine.
  options.timeout = std::chrono::seconds(400);
  return options;
}

inline Job runJob(const std::string& name) {
  Job job{makeJobDir(fixture(name)), {}, {}, {}};
  job.result = run(backendPath("qv_abinitio"), jobOptions(job));
  job.collect();
  return job;
}

// The two lines of ret_code for a status and reason.
inline std::vector<std::string> retCodeOf(int status, const std::string& reason) {
  char first[64];
  std::snprintf(first, sizeof first, " %4d 0 163 qv_abinitio", status);
  return {first, reason};
}

// Every end leaves the reason, the run times and the CPU time record.
inline void expectEnd(const Job& job, int status, const std::string& reason) {
  ASSERT_TRUE(job.result.started) << job.result.spawnError;
  ASSERT_TRUE(job.result.exited) << "signal " << job.result.termSignal;
  EXPECT_EQ(job.result.exitStatus, status);
  EXPECT_EQ(job.retCode, retCodeOf(status, reason));
  EXPECT_TRUE(hasLine(job.output, "  Reason for exit: " + reason));
  EXPECT_TRUE(hasLineStarting(job.output, "  HF Program CPU Time : "));
  EXPECT_TRUE(hasLineStarting(job.output, "  HF Program Wall Time: "));
  ASSERT_TRUE(job.has("proparc"));
  EXPECT_NE(readFile(job.file("proparc")).find("\n PROP VALUE BE_TIME_HF_MIN = "), std::string::npos);
}

inline const std::string kGeneralFailure = "No error text returned (see output file for details)";

// A printed refusal as the return-code file carries it: blanks at the ends dropped, runs of blanks
// made one.
inline std::string refusalOf(std::string_view printed) {
  std::string out;
  bool blank = false;
  for (char c : printed) {
    if (c == ' ') {
      blank = !out.empty();
      continue;
    }
    if (blank) out += ' ';
    blank = false;
    out += c;
  }
  return out;
}

inline std::vector<double> gradqvValues(const Job& job) {
  std::vector<double> v;
  const auto lines = linesOf(readFile(job.file("GRADqv")));
  for (std::size_t k = 3; k + 1 < lines.size(); ++k) {
    std::istringstream in(lines[k]);
    for (double x; in >> x;) v.push_back(x);
  }
  return v;
}

// The process whose argument vector holds arg.
inline pid_t processWithArgument(const std::string& arg) {
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream in(entry.path() / "cmdline", std::ios::binary);
    std::string cmdline((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::size_t start = 0;
    while (start < cmdline.size()) {
      const std::size_t end = cmdline.find('\0', start);
      if (cmdline.compare(start, (end == std::string::npos ? cmdline.size() : end) - start, arg) == 0)
        return static_cast<pid_t>(std::stol(name));
      if (end == std::string::npos) break;
      start = end + 1;
    }
  }
  return 0;
}

}  // namespace abinitio_e2e
