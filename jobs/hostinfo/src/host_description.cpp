// The host description and the back-end folder name.
#include "qv/hostinfo/host_description.h"

#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <utility>

namespace qv::hostinfo {

#ifndef QV_BACKEND_ARCH
// Takes effect only if the build defines no folder name; GetMachineCPUName then returns this text
// when the probe yields no code.
#define QV_BACKEND_ARCH "unknown"
#endif

namespace qv_hostinfo_detail {
// Defined in cpu_probe.cpp and not declared in the shared header, so the signature and namespace
// here must be kept in step with that definition or linking fails.
std::pair<std::string, std::string> nameAndCode(const CpuFacts& f, bool probeRules);
}

// On a result of 1 neither name nor code is written, so the caller's old values remain. The code
// pointer may be null.
int GetX86CPUName(const CpuLeafSource& leaves, std::string& name, std::string* code) {
  const CpuFacts f = readCpuFacts(leaves, false);
  if (f.maxLeaf == 0) return 1;
  auto [n, c] = qv_hostinfo_detail::nameAndCode(f, false);
  name = n;
  if (code) *code = c;
  return 0;
}

int GetX86CPUName(std::string& name, std::string* code) {
  return GetX86CPUName(hostCpuLeaves(), name, code);
}

const char* BuildBackendArchName() { return QV_BACKEND_ARCH; }

std::string GetMachineCPUName() {
  std::string code, ignored;
  if (cpuName(hostCpuLeaves(), code, false, ignored)) return code;
  return BuildBackendArchName();
}

namespace {

// A file that can't be opened yields an empty string, which gatherHostFacts takes as the signal to
// try its next source.
std::string firstLine(const char* path) {
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);
  while (!line.empty() && std::isspace(static_cast<unsigned char>(line.back()))) line.pop_back();
  return line;
}

std::string trimmed(const std::string& s) {
  const size_t b = s.find_first_not_of(" \t");
  if (b == std::string::npos) return {};
  const size_t e = s.find_last_not_of(" \t\r");
  return s.substr(b, e - b + 1);
}

}  // namespace

CpuInfoFacts parseCpuInfo(const std::string& text) {
  CpuInfoFacts facts;
  bool haveName = false, haveClock = false;
  size_t at = 0;
  while (at < text.size() && !(haveName && haveClock)) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(at, end - at);
    at = end + 1;
    // Blank lines before the first useful key are passed over; once a name or clock has been
    // found, a blank line ends the search.
    if (trimmed(line).empty() && (haveName || haveClock)) break;  // the first processor's block only
    const size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    const std::string key = trimmed(line.substr(0, colon));
    const std::string value = trimmed(line.substr(colon + 1));
    if (key == "model name" && !haveName) {
      facts.modelName = value;
      haveName = true;
    } else if (key == "cpu MHz" && !haveClock) {
      char* stop = nullptr;
      const double mhz = std::strtod(value.c_str(), &stop);
      // The clock is set only if strtod consumed something and the value is positive: "2400.000"
      // becomes 2.4e9 Hz. haveClock is set either way, so a later "cpu MHz" line can't replace an
      // unusable first one.
      if (stop != value.c_str() && mhz > 0.0) facts.clockHz = mhz * 1e6;
      haveClock = true;
    }
  }
  return facts;
}

CpuInfoFacts readCpuInfo() {
  std::ifstream in("/proc/cpuinfo");
  std::string text, line;
  // The first processor's block is enough; a machine with many processors has a long file.
  while (std::getline(in, line) && text.size() < 64 * 1024) {
    text += line;
    text += '\n';
    // The size test lets a lone empty line at the start pass, as it would otherwise end the
    // reading before any data.
    if (line.find_first_not_of(" \t\r") == std::string::npos && text.size() > 1) break;
  }
  return parseCpuInfo(text);
}

HostFacts gatherHostFacts() {
  HostFacts facts;
  facts.modelName = firstLine("/sys/class/dmi/id/product_name");
  if (facts.modelName.empty()) {
    char host[256] = {};
    // The length passed is one short of the zeroed buffer, so the host name stays terminated even
    // if it is cut.
    if (gethostname(host, sizeof host - 1) == 0) facts.modelName = host;
  }
  // cpufreq gives kHz; machines without it (virtual ones) leave the clock unknown.
  const std::string khz = firstLine("/sys/devices/system/cpu/cpu0/cpufreq/cpuinfo_max_freq");
  if (!khz.empty()) facts.clockHz = std::strtod(khz.c_str(), nullptr) * 1000.0;
  // The clock reported by /proc/cpuinfo is the fallback; if that is missing too, the value stays 0
  // and the description omits the clock.
  if (facts.clockHz <= 0.0) facts.clockHz = readCpuInfo().clockHz;
  const long online = sysconf(_SC_NPROCESSORS_ONLN);
  facts.processorCount = online > 0 ? static_cast<int>(online) : 1;
  std::string name;
  facts.processorType = GetX86CPUName(name, nullptr) == 0 ? name : BuildBackendArchName();
  return facts;
}

std::string GetMachineDescription(const HostFacts& facts) {
  std::string text = facts.modelName;
  for (size_t i = 0; i < text.size(); ++i) {
    if (std::isdigit(static_cast<unsigned char>(text[i]))) {
      text.resize(i);
      break;
    }
  }
  char piece[64];
  if (facts.clockHz > 1e9) {
    std::snprintf(piece, sizeof piece, " %.2lf Ghz", facts.clockHz / 1e9);
    text += piece;
  } else if (facts.clockHz > 0.0) {
    // Printed without decimals, so 8e8 Hz gives " 800 Mhz"; exactly 1e9 Hz also lands here, as "
    // 1000 Mhz".
    std::snprintf(piece, sizeof piece, " %3.lf Mhz", facts.clockHz / 1e6);
    text += piece;
  }
  switch (facts.processorCount) {
    case 0:
    case 1: break;
    case 2: text += "[dual processor]"; break;
    case 4: text += "[quad processor]"; break;
    case 8: text += "[eight processor]"; break;
    default:
      // Counts without a word of their own are printed as a number, for example "[6 processor]".
      std::snprintf(piece, sizeof piece, "[%d processor]", facts.processorCount);
      text += piece;
  }
  text += " ";
  text += facts.processorType;
  return text;
}

std::string GetMachineDescription() { return GetMachineDescription(gatherHostFacts()); }

}  // namespace qv::hostinfo
