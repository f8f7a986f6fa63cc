// The merge of a current and a previous archive into a third stream.
#include "qv/io/archive_merge.h"

#include <cctype>
#include <cstdio>
#include <string>

#include "qv/text/text_helpers.h"

namespace qv::io {

namespace {

// Merges two archives line by line: titles first, then one counts line made from both, then the
// sections of the current archive, then those of the previous one that are still lacking. Either
// input may be null, but both must be read in step through their first three lines so that each
// stands at its first section afterwards. The table of seen keywords, filled while the current
// archive is copied, decides what the second pass leaves out. An energy that comes without a
// geometry is held back until its place in the previous archive is reached.
bool readLine(std::FILE* f, std::string& line, int limit = 130) {
  line.clear();
  if (f == nullptr) return false;
  std::string buffer(static_cast<size_t>(limit) + 2, '\0');
  if (qv::text::gFGETS(buffer.data(), limit + 2, f) == nullptr) return false;
  line = buffer.c_str();
  return true;
}

// Columns count from 1 and both ends are included: 29 to 32 gives the four characters from index
// 28. A line too short to reach the first column gives an empty string.
std::string column(const std::string& s, size_t from, size_t to) {
  if (s.size() < from) return {};
  return s.substr(from - 1, to - from + 1);
}

bool isSectionLine(const std::string& l) { return !l.empty() && std::isupper(static_cast<unsigned char>(l[0])); }

std::string keywordOf(const std::string& l) {
  for (const char* k : {"GEOMETRY", "HESSIAN", "BASIS", "ENERGY", "WAVEFUNC", "BETA", "MP2DENS", "GRADIENT"})
    if (l.rfind(k, 0) == 0) return k;
  return "";
}

}  // namespace

// Returns 0 when merged, 1 without an output stream and 107 when both inputs are null or one ends
// within its first three lines; the output may then already hold title lines.
int MergeArchiveStreams(std::FILE* a, std::FILE* p, std::FILE* t) {
  if (t == nullptr) return 1;
  if (a == nullptr && p == nullptr) return 107;
  std::string l;
  for (int i = 0; i < 2; ++i) {
    if (a) {
      if (!readLine(a, l)) return 107;
      std::fputs(l.c_str(), t);
    }
    if (p) {
      if (!readLine(p, l)) return 107;
      if (!a) std::fputs(l.c_str(), t);
    }
  }
  std::string a3, p3;
  if (a && !readLine(a, a3)) return 107;
  if (p && !readLine(p, p3)) return 107;
  int first = 0, second = 0;
  const bool twoInts = std::sscanf(a3.c_str(), "%d %d", &first, &second) == 2;
  std::string merged;
  // The second number is the count of basis functions. Below 1, the previous counts line is taken,
  // keeping only the current progress field (columns 29 to 32) when it is not 0.
  if (!twoInts || second < 1) {
    merged = p3.empty() ? a3 : p3;
    if (column(a3, 29, 32) != "   0" && a3.size() >= 33 && merged.size() >= 33)
      merged.replace(28, 5, a3.substr(28, 5));
  } else {
    merged = a3;
    bool eol = !merged.empty() && merged.back() == '\n';
    if (eol) merged.pop_back();
    // Index 58 is where the job label starts: 32 columns of counts, 8 of method and 15 of basis
    // name, with three blanks between, make 58.
    const size_t w = merged.find_first_not_of(' ', 58);
    const bool noopt = w != std::string::npos && merged.compare(w, 5, "NOOPT") == 0;
    // Padding to 79 lets the replacements below work on a short line; the newline was taken off
    // first so that it ends up last again.
    if (merged.size() < 79) merged.resize(79, ' ');
    if (noopt) {
      if (column(merged, 68, 71) == "    " && p3.size() >= 71 && column(p3, 68, 71) == "FREQ")
        merged.replace(67, 4, "FREQ");
      if (column(merged, 64, 66) == "   " && p3.size() >= 66 && column(p3, 64, 66) != "   ")
        merged.replace(63, 3, p3.substr(63, 3));
    }
    merged += "\n";
  }
  std::fputs(merged.c_str(), t);

  // Sections of the current archive.
  // A GRADIENT section belongs to the HESSIAN before it: one archive's never follows another's.
  bool seen[8] = {};
  const char* names[8] = {"GEOMETRY", "HESSIAN", "BASIS", "ENERGY", "WAVEFUNC", "BETA", "MP2DENS", "GRADIENT"};
  auto idx = [&](const std::string& k) {
    for (int i = 0; i < 8; ++i)
      if (k == names[i]) return i;
    return -1;
  };
  std::string heldEnergy;
  if (a && first >= 1) {
    bool copy = false;
    while (readLine(a, l)) {
      if (isSectionLine(l)) {
        copy = false;
        const std::string k = keywordOf(l);
        if (k == "ENERGY" && !seen[0]) {
          std::string next;
          readLine(a, next, 132);
          heldEnergy = l + next;
          continue;
        }
        // A current MP2 density is left out when no wave function came before it.
        if (k == "MP2DENS" && !seen[4]) continue;
        if (!k.empty()) {
          copy = true;
          seen[idx(k)] = true;
        }
      }
      if (copy) std::fputs(l.c_str(), t);
    }
  }
  // Sections of the previous archive that the current one lacks.
  if (p) {
    bool copy = true;
    while (readLine(p, l)) {
      if (isSectionLine(l)) {
        copy = true;
        const std::string k = keywordOf(l);
        if (k == "ENERGY" && !heldEnergy.empty()) {
          std::fputs(heldEnergy.c_str(), t);
          // Clearing it keeps the same energy from being written again after the loop.
          heldEnergy.clear();
          seen[3] = true;
          copy = false;
        } else if (!k.empty() && (seen[idx(k)] || (k == "GRADIENT" && seen[1]))) {
          copy = false;
        }
      }
      if (copy) std::fputs(l.c_str(), t);
    }
  }
  if (!heldEnergy.empty()) std::fputs(heldEnergy.c_str(), t);
  return 0;
}

}  // namespace qv::io
