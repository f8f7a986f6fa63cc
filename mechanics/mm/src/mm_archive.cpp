// The MECH archive record and the formula text.
#include "qv/mm/mm_archive.h"

#include "qv/mm/mm_molecule.h"
#include "qv/text/text_helpers.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

namespace qv::mm {

namespace {

constexpr double kBohrPerAngstrom = 1.8897259885789233;
constexpr double kHartreeBohr2PerKcalAngstrom2 = 4.4625351458523377e-4;
// A Hessian element carries two inverse lengths and a gradient only one, so one bohr factor is
// multiplied back: 4.46254e-4 * 1.88973 = 8.43298e-4.
constexpr double kHartreeBohrPerKcalAngstrom = kHartreeBohr2PerKcalAngstrom2 * kBohrPerAngstrom;

// Returns exactly eight characters, since the header has a fixed-width field for it: the first
// word of the name, cut or padded with blanks. A null or empty name, or X alone, counts as MMFF.
std::string methodWord(const char* ffName) {
  if (!ffName || !ffName[0] || std::strcmp(ffName, "X") == 0) return "MMFF    ";
  while (*ffName && std::isspace(static_cast<unsigned char>(*ffName))) ++ffName;
  std::string w;
  for (int i = 0; i < 8 && ffName[i] && ffName[i] != ' '; ++i) w += ffName[i];
  w.resize(8, ' ');
  return w;
}

}  // namespace

// Writes the title lines, header, geometry in bohr and energy, then the Hessian and gradient if
// asked for, and last a more precise geometry. Atoms with z of 0 or less are left out of every
// section. Returns the number of atoms written, or the status when that is not zero.
std::int32_t writeMechanicsArchive(std::FILE* f, std::int32_t n, const std::int32_t* z, const double* xyz,
                                   const MechanicsRecord& record) {
  const std::uint32_t flags = record.runFlags;
  const double* hessian = record.hessian;
  const char* pointGroup = record.pointGroup;
  const char* title = record.title;
  const char* line2 = record.line2;
  const char* ffName = record.ffName;
  const std::int32_t status = record.status;
  const std::string method = methodWord(ffName);
  const char* opt = !(flags & RUN_OPTIMIZE) ? "NOOPT   " : (flags & RUN_CONSTRAIN) ? "XOPT    " : "OPT     ";
  // A frequency run without a Hessian is written as an ordinary record, without the FREQ word. The
  // gradient is written only along with a Hessian.
  const bool freq = (flags & RUN_FREQMODE_MASK) && hessian;
  char group[4] = "   ";
  // A name that is empty or starts with a blank leaves the field as three blanks. Otherwise up to
  // three characters are kept and all but the first put in upper case, so C2v becomes C2V.
  if (pointGroup && static_cast<unsigned char>(pointGroup[0]) >= '!') {
    for (int i = 0; i < 3 && pointGroup[i]; ++i)
      group[i] = i == 0 ? pointGroup[0] : static_cast<char>(std::toupper(static_cast<unsigned char>(pointGroup[i])));
  }
  std::int32_t m = 0;
  // m counts the atoms that are written and sizes the blocks, while the arrays are still indexed
  // by all n atoms.
  for (std::int32_t i = 0; i < n; ++i) m += z[i] > 0;
  std::fprintf(f, "%.72s\n", title ? title : "");
  std::fprintf(f, "%s\n", line2 ? line2 : "");
  std::fprintf(f, "%4d%4d%4d%4d%4d%4d%4d%4d %-8s %-15s %8s %4s %3s\n", m, 0, 0, 0, record.headerInt, 1, 0,
               status, "MECH", method.c_str(), opt, freq ? "FREQ" : "", group);
  // Geometry lines "%3d" and three coordinates "%W.Pf" (each preceded by gap), without printf's
  // cost on every double.
  std::string line;
  auto geometry = [&](int width, int precision, const char* gap) {
    for (std::int32_t i = 0; i < n; ++i) {
      if (z[i] <= 0) continue;
      char number[16];
      const int digits = std::snprintf(number, sizeof number, "%3d", z[i]);
      line.assign(number, static_cast<std::size_t>(digits));
      // The gap is appended to the line before the number is added to it. A coordinate of 1 A is
      // written as 1.8897260 in the first geometry block.
      for (int k = 0; k < 3; ++k) qv::text::appendFixed(line += gap, xyz[3 * i + k] * kBohrPerAngstrom, width, precision);
      line += '\n';
      std::fwrite(line.data(), 1, line.size(), f);
    }
  };
  std::fprintf(f, "GEOMETRY\n");
  geometry(14, 7, "");
  std::fprintf(f, "ENERGY  \n");
  std::fprintf(f, "%19.10f           0.0\n", record.energy);
  if (freq) {
    std::fprintf(f, "HESSIAN  %s\n", method.c_str());
    std::fprintf(f, "%4d\n", 3 * m);
    const std::int32_t N = 3 * n;
    for (std::int32_t r = 0; r < N; ++r) {
      if (z[r / 3] <= 0) continue;
      int onLine = 0;
      // Only the lower triangle with the diagonal is written, and every matrix row starts on a new
      // line.
      for (std::int32_t c = 0; c <= r; ++c) {
        if (z[c / 3] <= 0) continue;
        // The break comes before a fifth value rather than after the fourth, so a row of exactly
        // four values is not followed by an empty line.
        if (onLine == 4) {
          std::fprintf(f, "\n");
          onLine = 0;
        }
        line.clear();
        // N spans the skipped atoms too, so the stride is 3n even though the block announces 3m.
        qv::text::appendExp(line, hessian[static_cast<std::size_t>(c) * N + r] * kHartreeBohr2PerKcalAngstrom2, 19, 10);
        std::fwrite(line.data(), 1, line.size(), f);
        ++onLine;
      }
      std::fprintf(f, "\n");
    }
    if (record.gradient != nullptr) {
      std::fprintf(f, "GRADIENT  %s\n", method.c_str());
      std::fprintf(f, "%4d\n", 3 * m);
      // Here the count runs on across atoms, and the whole block is built in memory and written at
      // once.
      int onLine = 0;
      line.clear();
      for (std::int32_t c = 0; c < N; ++c) {
        if (z[c / 3] <= 0) continue;
        if (onLine == 4) {
          line += '\n';
          onLine = 0;
        }
        qv::text::appendExp(line, record.gradient[c] * kHartreeBohrPerKcalAngstrom, 19, 10);
        ++onLine;
      }
      line += '\n';
      std::fwrite(line.data(), 1, line.size(), f);
    }
  }
  // A record with a nonzero status ends here, without the second geometry.
  if (status != 0) return status;
  std::fprintf(f, "GEOMETRY2 \n");
  // The same coordinates again with 14 decimals, for readers that need more than the 7 above.
  geometry(23, 14, " ");
  return m;
}

// Passes its arguments on as a record; the gradient and status are not set, so they keep the
// default values of MechanicsRecord.
std::int32_t write_mm(std::FILE* f, std::int32_t n, const std::int32_t* z, const double* xyz, std::uint32_t flags,
                      double energy, std::int32_t headerInt, const double* hessian, const char* title,
                      const char* line2, const char* pointGroup, const char* ffName) {
  return writeMechanicsArchive(f, n, z, xyz,
                               {.runFlags = flags,
                                .energy = energy,
                                .headerInt = headerInt,
                                .hessian = hessian,
                                .title = title,
                                .line2 = line2,
                                .pointGroup = pointGroup,
                                .ffName = ffName});
}

// Builds a formula with carbon first, hydrogen next and the other elements by symbol, so ethanol
// gives C2 H6 O. Atomic numbers outside 0 to 127 are not counted, and only 1 to 108 can appear in
// the text.
void hillFormula(const std::int32_t* nAtoms, const std::int32_t* z, char* out, std::int32_t* outLen,
                 std::int32_t width) {
  int counts[128] = {};
  for (std::int32_t i = 0; i < *nAtoms; ++i)
    if (z[i] >= 0 && z[i] < 128) ++counts[z[i]];
  std::string text;
  auto add = [&](const char* symbol, int count) {
    text += symbol;
    if (count > 1) text += std::to_string(count);
  };
  if (counts[6]) add("C", counts[6]);
  if (counts[6] && counts[1]) text += ' ';
  if (counts[1]) add("H", counts[1]);
  std::vector<bool> done(109, false);
  for (;;) {
    int best = -1;
    // Each pass picks the alphabetically first symbol not yet used; carbon and hydrogen are left
    // out because they are already in the text.
    for (int e = 2; e <= 108; ++e)
      if (e != 6 && counts[e] > 0 && !done[e] && (best < 0 || std::strcmp(MM_at_label[e], MM_at_label[best]) < 0)) best = e;
    if (best < 0) break;
    done[best] = true;
    text += ' ';
    add(MM_at_label[best], counts[best]);
  }
  std::string buffer = text;
  std::int32_t L = std::min<std::int32_t>(static_cast<std::int32_t>(buffer.size()), width - 1);
  // Text longer than width - 3 is cut and ends in dots: at width 10, twelve characters become the
  // first five plus three dots.
  if (L > width - 3 && width >= 5) {
    buffer.resize(std::max<std::size_t>(buffer.size(), static_cast<std::size_t>(width)));
    buffer.replace(width - 5, 3, "...");
    buffer.resize(width - 2);
  }
  // Without carbon and hydrogen the text begins with its separator, as in " Cl Na", and that blank
  // is dropped.
  if (!buffer.empty() && buffer[0] == ' ') buffer.erase(0, 1);
  // At most width - 2 characters and the terminator are written, so a buffer of width bytes is
  // enough; for a width of 2 or less only the terminator is written.
  const std::size_t keep = std::min<std::size_t>(buffer.size(), width > 2 ? width - 2 : 0);
  std::memcpy(out, buffer.data(), keep);
  out[keep] = 0;
  *outLen = L;
}

}  // namespace qv::mm
