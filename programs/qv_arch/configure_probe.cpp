// Run once at configure time: the code printed names the build's back-end folder, so the folder
// is the one qv_arch reports on the build host.
#include <cstdio>
#include <string>

#include "qv/hostinfo/cpu_probe.h"

using qv::hostinfo::cpuName;
using qv::hostinfo::hostCpuLeaves;

int main() {
  std::string code, report;
  cpuName(hostCpuLeaves(), code, false, report);
  std::fputs(code.c_str(), stdout);
  return 0;
}
