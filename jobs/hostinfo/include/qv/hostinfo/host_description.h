// The machine that runs a job: its model name, clock and processor count, the x86 processor's
// name, and the architecture name of the back-end folder the molecule runner starts from.
#pragma once

#include <string>

#include "qv/hostinfo/cpu_probe.h"

namespace qv::hostinfo {

// The x86 name without its newline ("Intel Core 2", "AMD Athlon 64 3200+") and code, from the
// low family and model bits only. 0, or 1 when the processor has no CPUID leaves (nothing set).
int GetX86CPUName(const CpuLeafSource& leaves, std::string& name, std::string* code);
int GetX86CPUName(std::string& name, std::string* code);

// The back-end folder's name: the code the processor probe reports on this host, or the build's
// own folder name when the probe has none (no CPUID, an ancient processor).
std::string GetMachineCPUName();
// The build's back-end folder name, fixed at configure time.
const char* BuildBackendArchName();

// Inputs of the description, gathered from the system by default and injectable for tests.
struct HostFacts {
  std::string modelName;    // DMI product name, else the host name
  double clockHz = 0.0;     // 0 when unknown
  int processorCount = 1;   // online processors
  std::string processorType;
};
HostFacts gatherHostFacts();

// The first processor's "model name" and "cpu MHz" (in Hz) of a /proc/cpuinfo text; empty and 0
// for what the text does not give.
struct CpuInfoFacts {
  std::string modelName;
  double clockHz = 0.0;
};
CpuInfoFacts parseCpuInfo(const std::string& text);
CpuInfoFacts readCpuInfo();
// "<model name cut at its first digit> 2.00 Ghz[dual processor] <type>".
std::string GetMachineDescription(const HostFacts& facts);
std::string GetMachineDescription();

}  // namespace qv::hostinfo
