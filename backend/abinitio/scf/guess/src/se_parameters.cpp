// Slater exponents of the semi-empirical methods, read from their parameter files.
#include <cctype>
#include <cstdio>
#include <cstring>

#include "qv/guess/guess.h"
#include "qv/common/messages.h"
#include "qv/common/logical_files.h"
#include "qv/text/text_helpers.h"

using qv::common::genericStdout;
using qv::common::jobPrintf;
using qv::common::openCascadingFile;
using qv::text::gFGETS;

namespace qv::guess {

SeParameters& seParameters() {
  static SeParameters p{};  // process-wide; not reentrant
  return p;
}

// The range test comes before the index, so z = 0 or z = 111 gives 0 and never reaches the table.
// A 1 means that rdparfile has accepted a zd entry for z: "zd 1.1" after "atnum 16" sets
// dflag[15].
std::int32_t hasdorb(std::int32_t z) { return z >= 1 && z <= 110 ? seParameters().dflag[z - 1] : 0; }

// Works in place: the count strlen + 1 moves the terminator too, and memmove allows the overlap.
// Lower-casing here is what lets rdparfile compare keywords with plain strcmp, so "  ATNUM 6"
// arrives as "atnum 6".
void parline(char* line) {
  std::size_t lead = 0;
  while (line[lead] == ' ' || line[lead] == '\t') ++lead;
  if (lead > 0) std::memmove(line, line + lead, std::strlen(line + lead) + 1);
  for (char* c = line; *c != '\0'; ++c) *c = static_cast<char>(std::tolower(static_cast<unsigned char>(*c)));
  std::size_t n = std::strlen(line);
  while (n > 1 && line[n - 1] == ' ') line[--n] = '\0';
}

namespace {
bool dAllowed(std::int32_t z) { return (z >= 11 && z <= 18) || (z >= 21 && z <= 36) || (z >= 39 && z <= 54); }
}  // namespace

// Entries belong to the element of the last atnum line; before the first one cur is 1, so they go
// to hydrogen. Only values found in the file are written, so the arrays keep whatever they held
// before, and values stored ahead of a bad line stay although the result is 1.
std::int32_t rdparfile(const char* logicalName, double* zs, double* zp, double* zd) {
  std::FILE* f = openCascadingFile(logicalName);
  if (f == nullptr) {
    jobPrintf("Unable to find '%s' parameter file'\n", logicalName);
    return 1;
  }
  char line[132];
  std::int32_t cur = 1;
  std::int32_t result = 0;
  while (gFGETS(line, sizeof line, f) != nullptr) {
    line[std::strcspn(line, "\r\n")] = '\0';
    parline(line);
    char key[132], value[132];
    const int nw = std::sscanf(line, "%131s %131s", key, value);
    if (nw < 1) continue;
    if (key[0] == '#' || key[0] == ';') continue;
    if (nw == 1) {
      genericStdout("Error reading parameter file entry line \n");
      result = 1;
      break;
    }
    const char* k = key[0] == '$' ? key + 1 : key;
    if (std::strcmp(k, "atnum") == 0) {
      int a = 0;
      if (std::sscanf(value, "%d", &a) != 1 || a < 1 || a > 110) {
        genericStdout("Invalid atomic number\n");
        result = 1;
        break;
      }
      cur = a;
    } else if (std::strcmp(k, "zs") == 0 || std::strcmp(k, "zp") == 0 || std::strcmp(k, "zd") == 0) {
      double v = 0.0;
      if (std::sscanf(value, "%lf", &v) != 1) {
        genericStdout(k[1] == 's' ? "Invalid zs value\n" : k[1] == 'p' ? "Invalid zp value\n" : "Invalid zd value\n");
        result = 1;
        break;
      }
      if (k[1] == 's') {
        zs[cur - 1] = v;
      } else if (k[1] == 'p') {
        zp[cur - 1] = v;
      } else if (dAllowed(cur)) {  // no d shell is counted for other elements: ignore the entry
        zd[cur - 1] = v;
        seParameters().dflag[cur - 1] = 1;
      }
    }
  }
  std::fclose(f);
  return result;
}

// Codes 3 and 4 read the base file first and then lay the D file over it: an element missing from
// the second file keeps its base exponents. The code must be 0 to 4, as it indexes kBase
// unchecked.
void rdsepar(std::int32_t code, double* zs, double* zp, double* zd, std::int32_t& fail) {
  static const char* const kBase[5] = {"MNDO", "PM3", "AM1", "MNDO", "PM3"};
  fail = rdparfile(kBase[code], zs, zp, zd);
  if (code == 3) fail = rdparfile("MNDOD", zs, zp, zd);
  if (code == 4) fail = rdparfile("PM3D", zs, zp, zd);
}

}  // namespace qv::guess
