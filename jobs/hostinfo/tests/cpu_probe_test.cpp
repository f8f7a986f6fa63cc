// Processor identification on injected CPUID leaves, the host description, and qv_arch itself.
#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>
#include <map>
#include <utility>
#include <vector>
#include <string>

#include "qv/e2e/e2e.h"
#include "qv/hostinfo/cpu_probe.h"
#include "qv/hostinfo/host_description.h"

using namespace qv;
using namespace qv::hostinfo;

namespace {

// A processor described by its leaves; leaves not set read as absent.
class FakeLeaves final : public CpuLeafSource {
 public:
  // Keyed by leaf number alone, so a test cannot give two sub-leaves of one leaf different
  // contents.
  std::map<std::uint32_t, CpuidLeaf> leaves;
  // A leaf not in the map zeroes out before returning false, so a caller that ignores the result
  // reads zeros and not registers left from an earlier read.
  bool read(std::uint32_t leaf, std::uint32_t, CpuidLeaf& out) const override {
    auto it = leaves.find(leaf);
    out = it == leaves.end() ? CpuidLeaf{} : it->second;
    return it != leaves.end();
  }
};

// Packs four characters as a CPUID register holds them, the first in the lowest byte: "Genu"
// becomes 0x756E6547. The casts through unsigned char keep a character above 127 from
// sign-extending over the higher bytes. The text must have at least four characters.
std::uint32_t chars(const char* four) {
  return static_cast<std::uint32_t>(static_cast<unsigned char>(four[0])) |
         static_cast<std::uint32_t>(static_cast<unsigned char>(four[1])) << 8 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(four[2])) << 16 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(four[3])) << 24;
}

// Feature bits as leaf 1 reports them in EDX.
constexpr std::uint32_t kMmx = 1u << 23, kSse = 1u << 25, kSse2 = 1u << 26;

// Holds the raw register fields, not the combined family and model: family 25 is written as family
// 15 with extFamily 10. Rows fill it by position, so a new member belongs at the end with a
// default, or existing rows shift.
struct Cpu {
  const char* vendor;  // 12 characters
  int family, model, extFamily, extModel, stepping;
  std::uint32_t edx;
  std::uint32_t ebx = 0;           // leaf 1 EBX (brand index in bits 0-7)
  std::uint32_t extendedEbx = 0;   // 0x80000001 EBX (AMD 12-bit brand id)
};

// Builds the four leaves the tests rely on: vendor, signature and features, highest extended leaf,
// and extended brand.
FakeLeaves leavesOf(const Cpu& c) {
  FakeLeaves f;
  std::string v = c.vendor;
  // The vendor text runs through EBX, EDX, ECX, while the initializer goes EAX, EBX, ECX, EDX;
  // hence characters 8-11 come before 4-7. EAX, the highest standard leaf, is 5, so leaf 1 counts
  // as present.
  f.leaves[0] = CpuidLeaf{5, chars(v.substr(0, 4).c_str()), chars(v.substr(8, 4).c_str()),
                          chars(v.substr(4, 4).c_str())};
  // Fields are not masked, so a model above 15 would spill into the family bits; use extModel for
  // the high part. Penryn (family 6, model 7, extModel 1, stepping 6) gives 0x10676.
  const std::uint32_t eax = static_cast<std::uint32_t>(c.extFamily) << 20 |
                            static_cast<std::uint32_t>(c.extModel) << 16 |
                            static_cast<std::uint32_t>(c.family) << 8 |
                            static_cast<std::uint32_t>(c.model) << 4 |
                            static_cast<std::uint32_t>(c.stepping);
  f.leaves[1] = CpuidLeaf{eax, c.ebx, 0, c.edx};
  // The highest extended leaf must be at least 0x80000001 for the brand leaf set next to count as
  // available.
  f.leaves[0x80000000u] = CpuidLeaf{0x80000008u, 0, 0, 0};
  f.leaves[0x80000001u] = CpuidLeaf{0, c.extendedEbx, 0, 0};
  return f;
}

// An empty code also means that cpuName must return false for the row.
struct NameCase {
  const char* label;
  Cpu cpu;
  const char* name;  // the probe's name line, without its newline
  const char* code;  // "" for none
};

TEST(CpuProbe, NamesAndCodesFollowTheVendorTables) {
  // Brand values hold a class above a number. The leaf 1 form keeps the number in the low 5 bits,
  // so (4 << 5) | 10 is 138; the 12-bit form keeps it in the low 6, so (36 << 6) | 53 is 2357,
  // read back as FX-53. The last row shows that an unrecognised vendor gets P2 even with SSE2.
  const NameCase cases[] = {
      {"Core 2 Penryn, extended model 1", {"GenuineIntel", 6, 7, 0, 1, 6, kMmx | kSse | kSse2},
       "Intel Core 2", "P4"},
      {"Pentium M without SSE2", {"GenuineIntel", 6, 9, 0, 0, 5, kMmx | kSse},
       "Intel Pentium M", "P2"},
      {"Pentium M with SSE2", {"GenuineIntel", 6, 13, 0, 0, 5, kMmx | kSse | kSse2},
       "Intel Pentium M", "P4"},
      {"Pentium III", {"GenuineIntel", 6, 8, 0, 0, 1, kMmx | kSse}, "Intel Pentium III", "P2"},
      {"Xeon without SSE2", {"GenuineIntel", 15, 2, 0, 0, 1, kMmx | kSse, 11},
       "Intel Xeon", "P2"},
      {"Pentium 4 M", {"GenuineIntel", 15, 2, 0, 0, 1, kMmx | kSse | kSse2, 14},
       "Intel Pentium 4 M", "P4"},
      {"family above 15 (extended family 1)", {"GenuineIntel", 15, 0, 1, 0, 0, kSse2},
       "Unknown Future Intel Processor", "P4"},
      {"ancient Intel", {"GenuineIntel", 5, 2, 0, 0, 0, kMmx},
       "Unsupported Ancient Intel Processor", ""},
      {"Athlon 64 model 4", {"AuthenticAMD", 15, 4, 0, 0, 0, kSse2}, "AMD Athlon 64", "P4"},
      {"Athlon XP Barton", {"AuthenticAMD", 6, 10, 0, 0, 0, kMmx | kSse},
       "AMD Athlon XP/MP/XP-M (Barton)", "P2"},
      {"brand class 4 from leaf 1", {"AuthenticAMD", 15, 12, 0, 0, 0, kSse2, (4u << 5) | 10},
       "AMD Athlon 64 3200+", "P4"},
      {"unknown brand class 6 from leaf 1", {"AuthenticAMD", 15, 1, 0, 0, 0, kSse2, (6u << 5) | 5},
       "AMD Athlon 64/Opteron Unknown", "P4"},
      {"brand class 0 from leaf 1", {"AuthenticAMD", 15, 1, 0, 0, 0, kSse2, 3},
       "AMD Enginerring Sample 3", "P4"},
      {"12-bit brand class 16", {"AuthenticAMD", 15, 1, 0, 0, 0, kSse2, 0, (16u << 6) | 2},
       "AMD Opteron 242", "P4"},
      {"12-bit brand class 23", {"AuthenticAMD", 15, 1, 0, 0, 0, kSse2, 0, (23u << 6) | 0},
       "AMD Opteron 838 EE", "P4"},
      {"12-bit brand class 36", {"AuthenticAMD", 15, 1, 0, 0, 0, kSse2, 0, (36u << 6) | 53},
       "AMD Athlon 64 FX-53", "P4"},
      {"no brand at all", {"AuthenticAMD", 15, 1, 0, 0, 0, kSse2}, "AMD Enginerring Sample 0",
       "P4"},
      {"AMD family 25 (extended family 10)", {"AuthenticAMD", 15, 1, 10, 1, 1, kSse2},
       "Unknown Future AMD Processor", "P4"},
      {"another vendor", {"CentaurHauls", 6, 9, 0, 0, 0, kSse2}, "Unknown Processor", "P2"},
  };
  for (const NameCase& c : cases) {
    SCOPED_TRACE(c.label);
    const FakeLeaves leaves = leavesOf(c.cpu);
    std::string code, report;
    // The result must be true exactly when a code was found. This call also fills code and report
    // for the checks below, so it has to come first.
    EXPECT_EQ(cpuName(leaves, code, true, report), *c.code != '\0');
    EXPECT_EQ(code, c.code);
    // The name is the fourth verbose line.
    size_t pos = 0;
    // Each pass moves just past one newline, skipping the vendor, extensions and family lines. If
    // a newline is missing, npos + 1 wraps to 0, so a short report ends in a mismatch and not in
    // an out-of-range substr.
    for (int line = 0; line < 3; ++line) pos = report.find('\n', pos) + 1;
    // Comparing through to the end of the report also proves that nothing follows the name.
    EXPECT_EQ(report.substr(pos), std::string(c.name) + "\n");
  }
}

TEST(CpuProbe, VerboseReportOfAPentiumMWithoutSse2) {
  const FakeLeaves leaves = leavesOf({"GenuineIntel", 6, 9, 0, 0, 5, kMmx | kSse});
  std::string code, report;
  cpuName(leaves, code, true, report);
  // With both brand fields zero the family line has no brandid column; the next test covers the
  // form that has one.
  EXPECT_EQ(report,
            "GenuineIntel\nExtensions Supported - MMX SSE\nfamily,model,stepping=6,9,5\n"
            "Intel Pentium M\n");
  EXPECT_EQ(code, "P2");
}

TEST(CpuProbe, VerboseFamilyLineShowsTheBrandField) {
  std::string code, report;
  cpuName(leavesOf({"GenuineIntel", 15, 2, 0, 0, 9, kSse2, 0x0E}), code, true, report);
  EXPECT_NE(report.find("brandid,family,model,stepping=0Eh,15,2,9\n"), std::string::npos);
  // Emptied so that the second search cannot be met by text from the first call.
  report.clear();
  cpuName(leavesOf({"AuthenticAMD", 15, 1, 0, 0, 2, kSse2, 0, 0x905}), code, true, report);
  EXPECT_NE(report.find("brandid,family,model,stepping=905h,15,1,2\n"), std::string::npos);
}

TEST(CpuProbe, AProcessorWithoutLeavesGivesNothing) {
  FakeLeaves none;
  // The vendor is valid but the highest leaf is 0, so the failure comes from the absence of leaf 1
  // and not from an unknown vendor.
  none.leaves[0] = CpuidLeaf{0, chars("Genu"), chars("ntel"), chars("ineI")};
  // Starts non-empty to show that cpuName clears the code even when it fails.
  std::string code = "xx", report;
  EXPECT_FALSE(cpuName(none, code, true, report));
  EXPECT_EQ(code, "");
  EXPECT_EQ(report, "");
  std::string name = "kept";
  // Unlike cpuName, which clears its code, a failing GetX86CPUName leaves the name as it was; the
  // null code pointer is accepted here.
  EXPECT_EQ(GetX86CPUName(none, name, nullptr), 1);
  EXPECT_EQ(name, "kept");
}

// These results differ on purpose from cpuName's: signature 0x10676 is a Core 2 there and a
// Pentium III here, and an ancient Intel processor has no code there but P2 here. Making both
// share one decoder would break these rows.
TEST(HostDescription, X86NameUsesTheLowFamilyAndModelBitsOnly) {
  struct Case {
    Cpu cpu;
    const char* name;
    const char* code;
  } cases[] = {
      // Penryn: only model 7 is seen.
      {{"GenuineIntel", 6, 7, 0, 1, 6, kSse2}, "Intel Pentium III", "P2"},
      {{"GenuineIntel", 6, 15, 0, 0, 6, kSse2}, "Intel Core 2", "P4"},
      // Family 15 is always P4 here, with or without SSE2.
      {{"GenuineIntel", 15, 2, 0, 0, 1, kSse, 11}, "Intel Xeon", "P4"},
      {{"GenuineIntel", 4, 2, 0, 0, 0, 0}, "Unsupported Ancient Intel Processor", "P2"},
      {{"AuthenticAMD", 5, 2, 0, 0, 0, 0}, "Unsupported Ancient AMD Processor", "P2"},
      // AMD family 25 is seen as family 15, model 1: decoded by its brand.
      {{"AuthenticAMD", 15, 1, 10, 1, 1, kSse2, 0, (4u << 6) | 10}, "AMD Athlon 64 3200+",
       "P4"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string name, code;
    // Stops at the first failure, since name and code mean nothing unless the call returned 0.
    ASSERT_EQ(GetX86CPUName(leavesOf(c.cpu), name, &code), 0);
    EXPECT_EQ(name, c.name);
    EXPECT_EQ(code, c.code);
  }
}

// A count of 1 adds nothing, 2, 4 and 8 are spelled out, and 6 stays a digit. A clock of 0 drops
// out together with its blank, giving "vm-host T".
TEST(HostDescription, ModelClockCountAndTypeRunTogether) {
  struct Case {
    HostFacts facts;
    const char* text;
  } cases[] = {
      {{"PowerMac7,3", 2.0e9, 2, "G5"}, "PowerMac 2.00 Ghz[dual processor] G5"},
      {{"Box", 800e6, 1, "Intel Core"}, "Box 800 Mhz Intel Core"},
      {{"Server", 2.5e9, 6, "P"}, "Server 2.50 Ghz[6 processor] P"},
      {{"Quad", 3.0e9, 4, "T"}, "Quad 3.00 Ghz[quad processor] T"},
      {{"Eight", 3.0e9, 8, "T"}, "Eight 3.00 Ghz[eight processor] T"},
      {{"vm-host", 0.0, 1, "T"}, "vm-host T"},
  };
  for (const Case& c : cases) EXPECT_EQ(GetMachineDescription(c.facts), c.text);
}

// Takes the first processor's vendor, skipping the colon and the blank after it. Empty when the
// file cannot be read or has no such line, as on some non-x86 machines; the caller then skips its
// comparison.
std::string procCpuinfoVendor() {
  std::ifstream in("/proc/cpuinfo");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("vendor_id", 0) == 0) return line.substr(line.find(':') + 2);
  return "";
}

// Runs the built program as a separate process, with a limit of 30 seconds.
qv::e2e::RunResult runArch(std::vector<std::string> args) {
  qv::e2e::RunOptions o;
  o.args = std::move(args);
  o.timeout = std::chrono::seconds(30);
  return qv::e2e::run(QV_ARCH_PROGRAM, o);
}

TEST(QvArch, PrintsTheBackEndFolderCodeAndAgreesWithTheKernel) {
  const auto plain = runArch({});
  ASSERT_TRUE(plain.exited);
  EXPECT_EQ(plain.exitStatus, 0);
  std::string code, ignored;
  // The expected code is computed in-process on the same machine, so the test holds on whatever
  // processor runs it.
  cpuName(hostCpuLeaves(), code, false, ignored);
  EXPECT_EQ(plain.out, code + "\n");
  if (!code.empty()) {
    EXPECT_EQ(GetMachineCPUName(), code);
  }

  const auto noNewline = runArch({"-n"});
  EXPECT_EQ(noNewline.out, code);

  const auto verbose = runArch({"-v"});
  const auto joined = runArch({"-vn"});
  const auto apart = runArch({"-n", "-v"});
  EXPECT_EQ(joined.out, apart.out);
  // -n removes the final newline and nothing else from the verbose report.
  EXPECT_EQ(verbose.out, joined.out + "\n");
  const std::string vendor = procCpuinfoVendor();
  if (!vendor.empty()) {
    EXPECT_EQ(verbose.out.substr(0, verbose.out.find('\n')), vendor);
  }

  // -p and -c: the system's count on a DEBUG line, then the number asked for.
  const int online = static_cast<int>(sysconf(_SC_NPROCESSORS_ONLN));
  const std::string debug = "DEBUG: sysNumProcs=" + std::to_string(online) + "\n";
  for (const char* option : {"-c", "-p", "--cores"}) {
    const auto counted = runArch({option});
    // Must stop the test on a mismatch: the substr below throws when the output is shorter than
    // the debug line.
    ASSERT_EQ(counted.out.rfind(debug, 0), 0u) << option << ": " << counted.out;
    const std::string number = counted.out.substr(debug.size());
    // Calling back() on an empty string is undefined, so this check has to end the test first.
    ASSERT_FALSE(number.empty()) << option;
    EXPECT_EQ(number.back(), '\n') << option;
    const int count = std::stoi(number);
    EXPECT_GE(count, 1) << option;
    // Only bounds are checked, because the number printed depends on the machine.
    EXPECT_LE(count, online) << option;
  }
}

}  // namespace

// The first processor's values win over later ones, and a missing or unreadable clock becomes 0.0,
// the value GetMachineDescription leaves out of its text.
TEST(HostDescription, ProcessorNameAndClockFromCpuInfo) {
  const struct {
    const char* text;
    const char* name;
    double hz;
  } cases[] = {
      {"processor\t: 0\nvendor_id\t: AuthenticAMD\nmodel name\t: AMD EPYC\ncpu MHz\t\t: 1996.248\n\n"
       "processor\t: 1\nmodel name\t: Other\ncpu MHz\t\t: 3000.000\n",
       "AMD EPYC", 1996.248e6},
      // Machines that give no clock (some ARM and virtual ones) or an unreadable one.
      {"processor\t: 0\nmodel name\t: ARMv8 Processor rev 1 (v8l)\n", "ARMv8 Processor rev 1 (v8l)", 0.0},
      {"model name : X\ncpu MHz : unknown\n", "X", 0.0},
      {"", "", 0.0},
  };
  for (const auto& c : cases) {
    const CpuInfoFacts f = parseCpuInfo(c.text);
    EXPECT_EQ(f.modelName, c.name) << c.text;
    // The file gives megahertz, so 1996.248 becomes 1996248000 Hz; the 1 Hz tolerance absorbs
    // floating-point rounding.
    EXPECT_NEAR(f.clockHz, c.hz, 1.0) << c.text;
  }
}
