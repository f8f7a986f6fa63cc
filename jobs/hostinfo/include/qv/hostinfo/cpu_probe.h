// Processor identification from CPUID: the architecture code of the back-end folder ("P4", "P2"),
// the processor's name, its extensions and counts. The leaves come from a CpuLeafSource, so
// tests can hand in the leaves of any processor; the host's source asks the instruction itself.
#pragma once

#include <cstdint>
#include <string>

namespace qv::hostinfo {

struct CpuidLeaf {
  std::uint32_t eax = 0, ebx = 0, ecx = 0, edx = 0;
};

class CpuLeafSource {
 public:
  virtual ~CpuLeafSource() = default;
  // false when the processor has no such leaf (the leaf is then all zero).
  virtual bool read(std::uint32_t leaf, std::uint32_t subLeaf, CpuidLeaf& out) const = 0;
};

// The running processor (CPUID on x86; no leaves elsewhere).
const CpuLeafSource& hostCpuLeaves();

// What the leaves say, decoded once for the probe and the host description.
struct CpuFacts {
  std::uint32_t maxLeaf = 0;
  std::uint32_t maxExtendedLeaf = 0;
  std::string vendor;  // 12 characters of leaf 0
  bool intel = false, amd = false;
  int family = 0;      // with the extended fields when asked for
  int model = 0;
  int stepping = 0;
  int brandIndex = 0;  // leaf 1 EBX bits 0-7
  std::uint32_t leaf1Ebx = 0;
  int brandId12 = 0;   // AMD extended leaf EBX bits 0-11
  bool mmx = false, sse = false, sse2 = false, sse3 = false;
  bool em64t = false, amd3dNow = false, amd3dNowExt = false;
};
CpuFacts readCpuFacts(const CpuLeafSource& leaves, bool extendedFamilyModel);

// The probe's name routine. code receives "P4", "P2" or stays empty (an unsupported ancient
// processor, or none without leaves). With verbose, the vendor, extension, family and name lines
// are appended to report, each ended by a newline. Returns true when a code was produced.
bool cpuName(const CpuLeafSource& leaves, std::string& code, bool verbose, std::string& report);

// Counts of logical processors, cores and processor packages of the host. Verbose notes go to
// report.
struct CpuCounts {
  int logical = 1, cores = 1, processors = 1;
  int system = 1;  // the processors the system reports online
};
CpuCounts cpuCounts(const CpuLeafSource& leaves, bool verbose, std::string& report);

}  // namespace qv::hostinfo
