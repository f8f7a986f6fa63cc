// CPUID decoding shared by the processor probe and the host description.
#include "qv/hostinfo/cpu_probe.h"

#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <set>
#include <string>
#include <utility>

#if defined(__i386__) || defined(__x86_64__)
#include <cpuid.h>

namespace qv::hostinfo {

#endif

namespace {

// Holds no data, so a single shared instance serves all callers. On processors other than x86 each
// read fails, which readCpuFacts turns into maxLeaf 0.
class HostLeaves final : public CpuLeafSource {
 public:
  bool read(std::uint32_t leaf, std::uint32_t subLeaf, CpuidLeaf& out) const override {
    // Cleared before the query because readCpuFacts and cpuCounts ignore the result of some reads
    // and rely on a missing leaf decoding as zeros.
    out = CpuidLeaf{};
#if defined(__i386__) || defined(__x86_64__)
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (__get_cpuid_count(leaf, subLeaf, &a, &b, &c, &d) == 0) return false;
    out = CpuidLeaf{a, b, c, d};
    return true;
#else
    (void)leaf;
    (void)subLeaf;
    return false;
#endif
  }
};

// Unpacks the register lowest byte first, the order in which CPUID stores its text: 0x756E6547
// gives "Genu".
std::string regText(std::uint32_t r) {
  std::string s;
  for (int i = 0; i < 4; ++i) s += static_cast<char>((r >> (8 * i)) & 0xFF);
  return s;
}

// The format may consume at most one int, since nothing else is passed; a longer result is cut to
// the buffer.
std::string fmt(const char* format, int a) {
  char buffer[128];
  std::snprintf(buffer, sizeof buffer, format, a);
  return buffer;
}

// Names of the AMD family-15 processors other than models 4 and 5, from the brand fields.
std::string amdBrandName(const CpuFacts& f) {
  // nn is the model number part and cls the product class. A nonzero 8-bit brand index takes
  // precedence and has only three class bits, so classes above 7 can come only from the 12-bit
  // field.
  int nn = 0, cls = 0;
  if (f.brandIndex != 0) {
    nn = static_cast<int>(f.leaf1Ebx & 0x1F);
    cls = static_cast<int>((f.leaf1Ebx >> 5) & 0x7);
  } else if (f.brandId12 == 0) {
    return "AMD Enginerring Sample 0";
  } else {
    nn = f.brandId12 & 0x3F;
    cls = (f.brandId12 >> 6) & 0x3F;
  }
  // Opteron numbers rise in steps of two: nn = 3 gives 44, and class 12 prints it as "AMD Opteron
  // 144". The Athlon classes use 22 + nn instead, so a brand index of 0x8A (nn = 10, class 4)
  // gives "AMD Athlon 64 3200+".
  const int opteron = 38 + 2 * nn;
  switch (cls) {
    case 0: return fmt("AMD Enginerring Sample %d", nn);
    case 4: return fmt("AMD Athlon 64 %.2d00+", 22 + nn);
    case 8:
    case 9: return fmt("Mobile AMD Athlon 64 %.2d00+", 22 + nn);
    case 12: return fmt("AMD Opteron 1%.2d", opteron);
    case 14: return fmt("AMD Opteron 1%.2d HE", opteron);
    case 15: return fmt("AMD Opteron 1%.2d EE", opteron);
    case 16: return fmt("AMD Opteron 2%.2d", opteron);
    case 18: return fmt("AMD Opteron 2%.2d HE", opteron);
    case 19: return fmt("AMD Opteron 2%.2d EE", opteron);
    case 20: return fmt("AMD Opteron 8%.2d", opteron);
    case 22: return fmt("AMD Opteron 8%.2d HE", opteron);
    case 23: return fmt("AMD Opteron 8%.2d EE", opteron);
    case 36: return fmt("AMD Athlon 64 FX-%.2d", nn);
    default: return "AMD Athlon 64/Opteron Unknown";
  }
}

}  // namespace

const CpuLeafSource& hostCpuLeaves() {
  static const HostLeaves leaves;
  return leaves;
}

// Decodes in dependency order: leaf 0 bounds the basic leaves and names the vendor, and the vendor
// decides how the extended leaf is read. Whatever isn't reached keeps its default, so callers test
// maxLeaf == 0 before using the family or model.
CpuFacts readCpuFacts(const CpuLeafSource& leaves, bool extendedFamilyModel) {
  CpuFacts f;
  CpuidLeaf l0;
  if (!leaves.read(0, 0, l0)) return f;
  f.maxLeaf = l0.eax;
  // The vendor text is spread over EBX, EDX, ECX in that order, not in register order; swapping
  // them would make both vendor comparisons fail.
  f.vendor = regText(l0.ebx) + regText(l0.edx) + regText(l0.ecx);
  f.intel = strcasecmp(f.vendor.c_str(), "GenuineIntel") == 0;
  f.amd = strcasecmp(f.vendor.c_str(), "AuthenticAMD") == 0;
  if (f.maxLeaf == 0) return f;
  CpuidLeaf l1;
  leaves.read(1, 0, l1);
  const int baseFamily = static_cast<int>((l1.eax >> 8) & 0xF);
  const int baseModel = static_cast<int>((l1.eax >> 4) & 0xF);
  if (extendedFamilyModel) {
    // The extended family is placed above the four base bits, not added to them: base 15 with
    // extension 1 gives 0x1F = 31. The tables in nameAndCode compare against numbers built this
    // way.
    f.family = ((static_cast<int>((l1.eax >> 20) & 0xFF) << 4) | baseFamily) & 0xFFF;
    // For EAX = 0x10676 the base model is 7 and the extension 1, giving 0x17 = 23; without the
    // extended fields the same processor has model 7.
    f.model = ((static_cast<int>((l1.eax >> 16) & 0xF) << 4) | baseModel) & 0xFF;
  } else {
    f.family = baseFamily;
    f.model = baseModel;
  }
  f.stepping = static_cast<int>(l1.eax & 0xF);
  f.leaf1Ebx = l1.ebx;
  f.brandIndex = static_cast<int>(l1.ebx & 0xFF);
  f.mmx = (l1.edx >> 23) & 1;
  f.sse = (l1.edx >> 25) & 1;
  f.sse2 = (l1.edx >> 26) & 1;
  f.sse3 = l1.ecx & 1;
  CpuidLeaf e0;
  leaves.read(0x80000000u, 0, e0);
  f.maxExtendedLeaf = e0.eax;
  // Leaf 0x80000000 returns the highest extended leaf, so a value above it means that 0x80000001
  // exists. The vendor test matters because the bits below are kept only for the vendor they are
  // decoded for.
  if (f.maxExtendedLeaf > 0x80000000u) {
    CpuidLeaf e1;
    leaves.read(0x80000001u, 0, e1);
    if (f.intel) {
      f.em64t = (e1.edx >> 29) & 1;
    } else if (f.amd) {
      f.amd3dNow = (e1.edx >> 31) & 1;
      f.amd3dNowExt = (e1.edx >> 30) & 1;
      f.brandId12 = static_cast<int>(e1.ebx & 0xFFF);
    }
  }
  return f;
}

namespace qv_hostinfo_detail {

// Name and code by the vendor tables; probeRules selects the probe's variants (see the x86 name).
std::pair<std::string, std::string> nameAndCode(const CpuFacts& f, bool probeRules) {
  // The code follows SSE2 support where a family spans processors with and without it; other
  // entries fix the code themselves. An empty code, possible only under the probe's rules, marks
  // an unsupported processor.
  const std::string sse2Code = f.sse2 ? "P4" : "P2";
  if (f.intel) {
    const int m = f.model;
    if (f.family <= 5)
      return {"Unsupported Ancient Intel Processor", probeRules ? "" : "P2"};
    if (f.family == 6) {
      if (m == 1) return {"Intel Pentium Pro", "P2"};
      if (m == 3 || m == 5 || m == 6) return {"Intel Pentium II", "P2"};
      if (m == 7 || m == 8 || m == 10 || m == 11) return {"Intel Pentium III", "P2"};
      if (m == 9 || m == 13) return {"Intel Pentium M", sse2Code};
      if (m == 14) return {"Intel Core", sse2Code};
      // Extended models can exceed 15, so the probe accepts anything above 14. Without the
      // extended fields the model has four bits, and 15 is the only value left above 14.
      if (probeRules ? m > 14 : m == 15) return {"Intel Core 2", "P4"};
      return {"Intel Pentium ???", "P2"};
    }
    if (f.family == 15) {
      // The two callers differ here: the probe derives the family-15 code from SSE2, while the x86
      // name reports P4 regardless.
      const std::string code = probeRules ? sse2Code : "P4";
      switch (f.brandIndex) {
        case 11: return {"Intel Xeon", code};
        case 12: return {"Intel Xeon MP", code};
        case 14: return {"Intel Pentium 4 M", code};
        default: return {"Intel Pentium 4", code};
      }
    }
    return {"Unknown Future Intel Processor", "P4"};
  }
  if (f.amd) {
    if (f.family <= 5) return {"Unsupported Ancient AMD Processor", probeRules ? "" : "P2"};
    if (f.family == 6) {
      switch (f.model) {
        case 1: return {"AMD Athlon (K7)", "P2"};
        case 2: return {"AMD Athlon (K75)", "P2"};
        case 3: return {"AMD Duron (Spitfire)", "P2"};
        case 4: return {"AMD Athlon (Thunderbird)", "P2"};
        case 6: return {"AMD Athlon XP/MP/4 (Palomino)", "P2"};
        case 7: return {"AMD Duron (Morgan)", "P2"};
        case 8: return {"AMD Athlon XP/MP (Thoroughbred)", "P2"};
        case 10: return {"AMD Athlon XP/MP/XP-M (Barton)", "P2"};
        default: return {"AMD Athlon (unknown)", "P2"};
      }
    }
    if (f.family == 15) {
      if (f.model == 4) return {"AMD Athlon 64", "P4"};
      if (f.model == 5) return {"AMD Opteron", "P4"};
      return {amdBrandName(f), "P4"};
    }
    return {"Unknown Future AMD Processor", "P4"};
  }
  return {"Unknown Processor", "P2"};
}

}  // namespace qv_hostinfo_detail

bool cpuName(const CpuLeafSource& leaves, std::string& code, bool verbose, std::string& report) {
  code.clear();
  const CpuFacts f = readCpuFacts(leaves, true);
  // Without leaves the code stays empty and the report is untouched, even when verbose.
  if (f.maxLeaf == 0) return false;
  if (verbose) {
    report += f.vendor + "\n";
    report += "Extensions Supported -";
    if (f.mmx) report += " MMX";
    if (f.sse) report += " SSE";
    if (f.sse2) report += " SSE2";
    if (f.sse3) report += " SSE3";
    if (f.em64t) report += " EM64T";
    if (f.amd3dNow) report += " 3DNow";
    if (f.amd3dNowExt) report += " 3DNowExt";
    report += "\n";
    char line[128];
    // The brand is printed from the same field amdBrandName would prefer: the 8-bit index as two
    // hex digits, else the 12-bit one as three, else no brand at all.
    if (f.brandIndex != 0)
      std::snprintf(line, sizeof line, "brandid,family,model,stepping=%.2Xh,%d,%d,%d\n",
                    static_cast<unsigned>(f.brandIndex), f.family, f.model, f.stepping);
    else if (f.brandId12 != 0)
      std::snprintf(line, sizeof line, "brandid,family,model,stepping=%.3Xh,%d,%d,%d\n",
                    static_cast<unsigned>(f.brandId12), f.family, f.model, f.stepping);
    else
      std::snprintf(line, sizeof line, "family,model,stepping=%d,%d,%d\n", f.family, f.model,
                    f.stepping);
    report += line;
  }
  auto [name, c] = qv_hostinfo_detail::nameAndCode(f, true);
  if (verbose) report += name + "\n";
  code = c;
  // An ancient processor ends here with false although its name may already be in the report, so a
  // false result doesn't mean an empty report.
  return !code.empty();
}

namespace {

// Packages and cores from the kernel's topology files: distinct package ids, and distinct
// (package, core) pairs among the online processors.
void topologyCounts(int logical, int& cores, int& packages) {
  std::set<std::string> packageIds;
  // Core ids may repeat in different packages, so the package id is part of the key: two packages
  // with cores 0 to 3 each count as eight cores, not four.
  std::set<std::pair<std::string, std::string>> coreIds;
  for (int cpu = 0; cpu < 4096 && static_cast<int>(coreIds.size()) <= logical; ++cpu) {
    const std::string base = "/sys/devices/system/cpu/cpu" + std::to_string(cpu) + "/topology/";
    std::ifstream p(base + "physical_package_id"), c(base + "core_id");
    std::string pid, cid;
    if (!(p >> pid) || !(c >> cid)) {
      // A gap in the numbering below the online count is skipped; from that count on, the first
      // unreadable entry ends the scan.
      if (cpu >= logical) break;
      continue;
    }
    packageIds.insert(pid);
    coreIds.insert({pid, cid});
  }
  // The outputs are written only when something was read. cpuCounts passes zeros and takes a
  // remaining zero as the sign to use its fallback.
  if (!packageIds.empty()) packages = static_cast<int>(packageIds.size());
  if (!coreIds.empty()) cores = static_cast<int>(coreIds.size());
}

}  // namespace

CpuCounts cpuCounts(const CpuLeafSource& leaves, bool verbose, std::string& report) {
  CpuCounts counts;
  const long online = sysconf(_SC_NPROCESSORS_ONLN);
  // sysconf returns -1 on failure; one processor is then assumed, so later divisions and counts
  // start from a positive number.
  const int system = online > 0 ? static_cast<int>(online) : 1;
  const CpuFacts f = readCpuFacts(leaves, true);
  char line[160];
  counts.system = system;
  // For other vendors the leaves aren't interpreted, and each count is simply the number of online
  // processors.
  if (!f.intel && !f.amd) {
    counts = {system, system, system, system};
    if (verbose) {
      report += "  warning, cpu is not intel or amd.\n";
      std::snprintf(line, sizeof line, "  cpu count: logical = %d; cores = %d; processors = %d;\n",
                    counts.logical, counts.cores, counts.processors);
      report += line;
    }
    return counts;
  }
  if (system == 1) {
    if (verbose) report += "  cpu count: logical = 1; cores = 1; processors = 1;\n";
    return counts;
  }
  // Per-package ratios from the leaves, as the processor reports them.
  CpuidLeaf l1;
  leaves.read(1, 0, l1);
  // Bit 28 of leaf 1 EDX tells whether the logical count in EBX is meaningful; if it is clear,
  // both ratios stay 1.
  const bool hyperThreading = f.maxLeaf > 0 && ((l1.edx >> 28) & 1);
  int logicalPerPackage = 1, coresPerPackage = 1;
  if (hyperThreading) {
    if (f.intel) {
      logicalPerPackage = static_cast<int>((l1.ebx >> 16) & 0xFF);
      if (f.maxLeaf > 3) {
        CpuidLeaf l4;
        leaves.read(4, 0, l4);
        // The field stores the count minus one, so 3 means four cores.
        coresPerPackage = static_cast<int>((l4.eax >> 26) & 0x3F) + 1;
      }
    } else {
      // AMD: logical processors per package from leaf 1, cores from extended leaf 8.
      logicalPerPackage = static_cast<int>((l1.ebx >> 16) & 0xFF);
      if (f.maxExtendedLeaf >= 0x80000008u) {
        CpuidLeaf e8;
        leaves.read(0x80000008u, 0, e8);
        coresPerPackage = static_cast<int>(e8.ecx & 0xFF) + 1;
      }
    }
    // A zero in the logical field is raised to 1, and the divisor used below can't be zero.
    if (logicalPerPackage < 1) logicalPerPackage = 1;
    if (coresPerPackage < 1) coresPerPackage = 1;
  }
  // The counts themselves: the online processors, and packages and cores from the kernel.
  counts.logical = system;
  int cores = 0, packages = 0;
  topologyCounts(system, cores, packages);
  // Used only if the kernel gave no cores. With 8 logical and 4 cores per package there are 2
  // threads per core, so 8 online processors give 4 cores. The lower bound of 1 covers a core
  // field larger than the logical one, where integer division gives 0.
  const int threadsPerCore = std::max(1, logicalPerPackage / coresPerPackage);
  counts.cores = cores > 0 ? cores : std::max(1, system / threadsPerCore);
  counts.processors = packages > 0 ? packages : 1;
  if (verbose) {
    std::snprintf(line, sizeof line, "  logical/physical = %d\n  cores/physical = %d\n  logical/core = %d\n",
                  logicalPerPackage, coresPerPackage, logicalPerPackage / coresPerPackage);
    report += line;
    std::snprintf(line, sizeof line, "  cpu count: logical = %d; cores = %d; processors = %d;\n",
                  counts.logical, counts.cores, counts.processors);
    report += line;
  }
  return counts;
}

}  // namespace qv::hostinfo
