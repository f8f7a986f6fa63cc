// The job's memory limit (preference JobMaxMemoryMB, overridden by the engine rc files) and the
// largest basis whose integral store fits in a word budget.
#include <sys/stat.h>

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

#include "qv/common/named_memory.h"
#include "qv/prefs/prefs.h"

namespace qv::common {

namespace {

// Works out the job's memory limit in 8-byte words and the basis size that a word budget allows.
// readJobMemoryLimit starts from the preference in megabytes, lets up to three rc files replace it
// in turn, and falls back on the caller's default and then on the built-in one. Sums stay 64-bit
// until clampToInt32 narrows them. maxbfnc searches for the basis size, and printMemFactors prints
// its answers for a range of memory sizes.
constexpr std::int64_t kWordsPerMB = 131072;  // 2^20 bytes / 8

std::int32_t clampToInt32(std::int64_t v) {
  if (v > std::numeric_limits<std::int32_t>::max()) return std::numeric_limits<std::int32_t>::max();
  if (v < std::numeric_limits<std::int32_t>::min()) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(v);
}

// Only the line is lowered, so the prefix must be given in lower case. A line shorter than the
// prefix fails at its own NUL and is not read past its end.
bool startsWithNoCase(const char* line, const char* prefix) {
  for (; *prefix != '\0'; ++prefix, ++line)
    if (std::tolower(static_cast<unsigned char>(*line)) != *prefix) return false;
  return true;
}

// The MEMORY word of the $rem block, when the file opens and holds one.
bool rcFileMemory(const std::string& path, std::int64_t& words) {
  std::FILE* f = std::fopen(path.c_str(), "r");
  if (f == nullptr) return false;
  bool found = false, inRem = false;
  char line[1024];
  while (std::fgets(line, sizeof line, f) != nullptr) {
    if (!inRem) {
      // The line that opens the block is used up here, so a MEMORY word on that same line is not
      // seen.
      inRem = startsWithNoCase(line, "$re");
      continue;
    }
    if (startsWithNoCase(line, "$en")) break;
    char word[64];
    long long value = 0;
    // The number must follow the word after white space: "MEMORY 4000" yields two fields, "MEMORY
    // = 4000" only one and is passed over. When the block holds several MEMORY lines, the last one
    // wins.
    if (std::sscanf(line, "%63s %lld", word, &value) == 2) {
      std::string w = word;
      for (char& c : w) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      if (w == "MEMORY") {
        words = value;
        found = true;
      }
    }
  }
  std::fclose(f);
  return found;
}

bool exists(const std::string& path) {
  struct stat st{};
  return ::stat(path.c_str(), &st) == 0;
}

}  // namespace

std::int32_t integerPreference(const char* key) {
  std::string k = key != nullptr ? key : "";
  if (k == "JobMemory") k = "JobMaxMemoryMB";
  else if (k == "JobDisk") k = "JobMaxDiskMB";
  auto v = qv::prefs::getInteger(qv::prefs::kSuiteDomain, k);
  // An absent preference and a stored 0 look the same to the caller.
  return v ? clampToInt32(*v) : 0;
}

std::int32_t readJobMemoryLimit(const std::int32_t* defaultWords) {
  const std::int32_t d = defaultWords != nullptr ? *defaultWords : 0;
  std::int64_t result = 0;
  const std::int32_t mb = integerPreference("JobMemory");
  // 16384 MB times 131072 is 2^31, one more than an int32 holds, so the product is formed in 64
  // bits and clamped at the end to 2147483647.
  if (mb > 0) result = static_cast<std::int64_t>(mb) * kWordsPerMB;

  // Later files override earlier ones; any file overrides the preference.
  std::int64_t words = 0;
  if (const char* kv = std::getenv("KV"))
    if (rcFileMemory(std::string(kv) + "/config/preferences", words)) result = words;
  if (const char* rc = std::getenv("QUOR_KELVORC"))
    if (rcFileMemory(std::string(rc) + "/kelvorc", words)) result = words;
  if (const char* home = std::getenv("HOME")) {
    // The user's own file: ~/.kelvorc, or the one inside ~/.quorvelrc when that is absent.
    std::string dot = std::string(home) + "/.kelvorc";
    // The choice rests on existence alone: a ~/.kelvorc without a MEMORY line still hides the
    // other file.
    std::string path = exists(dot) ? dot : std::string(home) + "/.quorvelrc/kelvorc";
    if (rcFileMemory(path, words)) result = words;
  }

  // A zero or negative MEMORY value in the last file that has one cancels the earlier settings and
  // leads to the defaults.
  if (result > 0) return clampToInt32(result);
  if (d > 0) return d;
  return clampToInt32(static_cast<std::int64_t>(qv::prefs::defaultJobMemoryMB()) * kWordsPerMB);
}

std::int32_t maxbfnc(std::int32_t words) {
  for (std::int64_t n = 10; n <= 200; ++n) {
    const std::int64_t p = n * (n + 1) / 2;
    // For n functions there are p pairs, and the store takes p(p+1)/2 + p words. With 8192 words,
    // n = 15 needs 7380 and fits, n = 16 needs 9452 and does not, so the answer is 15. Budgets
    // below 1595 words, negative ones too, give 9.
    const std::int64_t need = p * (p + 1) / 2 + p;
    if (need > words) return static_cast<std::int32_t>(n - 1);
  }
  // Reached from 202035150 words up; 201 means that the budget outgrew the search.
  return 201;
}

std::int32_t maxBasisFunctions(const std::int32_t* words) { return maxbfnc(*words); }

void printMemFactors() {
  static const char* const kSizes[] = {"  64 Kb", " 128 Kb", " 256 Kb", " 512 Kb", "   1 Mb", "   2 Mb",
                                 "   4 Mb", "   8 Mb", "  16 Mb", "  32 Mb", "  64 Mb", " 128 Mb",
                                 " 256 Mb", " 512 Mb", "   1 Gb", "   2 Gb", "   4 Gb"};
  std::int64_t words = 8192;
  for (const char* size : kSizes) {
    std::printf("%s -> %d \n", size, maxbfnc(clampToInt32(words)));
    words *= 2;
  }
  std::printf("   6 Gb -> %d \n", maxbfnc(805306368));
  std::printf("   7 Gb -> %d \n", maxbfnc(939524096));
  std::printf("   8 Gb -> %d \n", maxbfnc(1073741824));
  // 256 MB less 32 MB leaves 224 MB, turned into words; the rows below work the same way, doubling
  // or halving the 208 MB case.
  std::printf("256-32 ->> %d \n", maxbfnc(224 * 131072));
  std::printf("256-48 ->> %d \n", maxbfnc(208 * 131072));
  std::printf("256-48*2>> %d \n", maxbfnc(416 * 131072));
  std::printf("256-48/2>> %d \n", maxbfnc(104 * 131072));
  std::printf("256-64 ->> %d \n", maxbfnc(192 * 131072));
}

}  // namespace qv::common
