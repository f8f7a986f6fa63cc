// qv_arch: prints the architecture code of this host's back-end folder, or with -v a description
// of the processor, or with -p / -c the processor or core count.
#include <cstdio>
#include <cstring>
#include <string>

#include "qv/hostinfo/cpu_probe.h"

using qv::hostinfo::CpuCounts;
using qv::hostinfo::cpuCounts;
using qv::hostinfo::cpuName;
using qv::hostinfo::hostCpuLeaves;

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i)
    if (!std::strcmp(argv[i], "--help")) {
      std::fputs("Usage: qv_arch [-v] [-n] [-p | -c]\n"
                 "  Prints the architecture code of this host's back-end folder.\n"
                 "  -v describes the processor, -n leaves out the newline,\n"
                 "  -p prints the processor count, -c the core count.\n",
                 stdout);
      return 0;
    }
  bool verbose = false, newline = true, processors = false, cores = false;
  for (int i = 1; i < argc; ++i) {
    const char* a = argv[i];
    if (!std::strcmp(a, "-v") || !std::strcmp(a, "--verbose")) {
      verbose = true;
    } else if (!std::strcmp(a, "-n")) {
      newline = false;
    } else if (!std::strcmp(a, "-p") || !std::strcmp(a, "--processors")) {
      processors = true;
    } else if (!std::strcmp(a, "-c") || !std::strcmp(a, "--cores")) {
      cores = true;
    } else if (!std::strcmp(a, "-nv") || !std::strcmp(a, "-vn")) {
      verbose = true;
      newline = false;
    } else if (a[0] == '-') {
      for (const char* c = a + 1; *c; ++c) {
        if (*c == 'v') verbose = true;
        else if (*c == 'n') newline = false;
        else if (*c == 'p') processors = true;
        else if (*c == 'c') cores = true;
      }
    }
  }
  std::string report;
  if (processors || cores) {
    const CpuCounts counts = cpuCounts(hostCpuLeaves(), verbose, report);
    // The system's own count first, then the verbose notes as diagnostics and the number asked for.
    std::printf("DEBUG: sysNumProcs=%d\n", counts.system);
    std::fflush(stdout);
    std::fputs(report.c_str(), stderr);
    std::printf("%d", processors ? counts.processors : counts.cores);
  } else {
    std::string code;
    cpuName(hostCpuLeaves(), code, verbose, report);
    std::fputs(report.c_str(), stdout);
    std::fputs(code.c_str(), stdout);
  }
  if (newline) std::fputc('\n', stdout);
  return 0;
}
