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
#define QV_BACKEND_ARCH "unknown"
#endif

namespace qv_hostinfo_detail {
std::pair<std::string, std::string> nameAndCode(const CpuFacts& f, bool probeRules);
}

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

std::string firstLine(const char* path) {
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);
  while (!line.empty() && std::isspace(static_cast<unsigned char>(line.back()))) line.pop_back();
  return line;
}

}  // namespace

HostFacts gatherHostFacts() {
  HostFacts facts;
  facts.modelName = firstLine("/sys/class/dmi/id/product_name");
  if (facts.modelName.empty()) {
    char host[256] = {};
    if (gethostname(host, sizeof host - 1) == 0) facts.modelName = host;
  }
  // cpufreq gives kHz; machines without it (virtual ones) leave the clock unknown.
  const std::string khz = firstLine("/sys/devices/system/cpu/cpu0/cpufreq/cpuinfo_max_freq");
  if (!khz.empty()) facts.clockHz = std::strtod(khz.c_str(), nullptr) * 1000.0;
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
      std::snprintf(piece, sizeof piece, "[%d processor]", facts.processorCount);
      text += piece;
  }
  text += " ";
  text += facts.processorType;
  return text;
}

std::string GetMachineDescription() { return GetMachineDescription(gatherHostFacts()); }

}  // namespace qv::hostinfo
