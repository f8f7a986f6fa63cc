// Orbital labels and tables.
#include "qv/property/orbital_tables.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "qv/common/messages.h"
#include "qv/symmetry/orbital_symmetry.h"

using qv::common::jobPrintf;

namespace qv::property {

namespace {
// Builds labels for basis functions and orbitals, prints orbital and matrix tables and counts
// valence electrons. mosymlab and aolabels walk the shell table, five integers per shell with the
// type in slot 0, the atom counted from 1 in slot 3 and the variant in slot 4. Their strings go to
// moprint and orbtable, which match them to rows and columns by position alone and print blanks
// where a list is too short. This constant converts hartree to electronvolts.
constexpr double kEv = 27.2113961;

// Variant 0 means Cartesian functions, where type 1 is a combined S and P shell of 1 + 3 = 4.
// Other variants give the pure counts 3, 5, 7 and 9.
int functionsOf(std::int32_t type, std::int32_t variant) {
  switch (type) {
    case 0: return 1;
    case 1: return variant == 0 ? 4 : 3;
    case 2: return variant == 0 ? 6 : 5;
    case 3: return variant == 0 ? 10 : 7;
    case 4: return variant == 0 ? 15 : 9;
    default: return 0;
  }
}
}  // namespace

std::vector<std::string> mosymlab(const ArchiveBasis& b, std::int32_t nbf, const PropPointGroup& g,
                                  const std::vector<double>& coefs) {
  std::vector<std::string> out(static_cast<std::size_t>(nbf), "???");
  // Labels need s, p and d shells only.
  for (std::int32_t s = 0; s < b.nshell; ++s)
    if (b.shells[static_cast<std::size_t>(5 * s)] > 2) return out;
  std::int32_t natoms = 0;
  for (std::int32_t s = 0; s < b.nshell; ++s) natoms = std::max(natoms, b.shells[static_cast<std::size_t>(5 * s + 3)]);
  // Atoms without basis functions do not show up in the shells, so the size of the symmetry table
  // can raise the count.
  natoms = std::max<std::int32_t>(natoms, static_cast<std::int32_t>(g.NEQA.size() / qv::symmetry::kMaxOps));
  std::vector<int> first(3 * static_cast<std::size_t>(natoms) + 3, 0);
  std::vector<int> imat(static_cast<std::size_t>(nbf) * static_cast<std::size_t>(std::max(g.nop, 1)), 0);
  std::vector<char> labels(3 * static_cast<std::size_t>(nbf) + 1, ' ');
  qv::symmetry::pgsetup(nbf, b.nshell, b.shells.data(), g.nop, g.name.c_str(), g.order, g.NEQA.data(), g.ops.data(), first.data(),
              imat.data(), coefs.data(), labels.data());
  // The labels come back as one run of three characters per orbital with no terminators between
  // them.
  for (std::int32_t i = 0; i < nbf; ++i) out[static_cast<std::size_t>(i)].assign(labels.data() + 3 * i, 3);
  return out;
}

// Returns one 12-character label per basis function, in shell order, which has to be the row order
// of the coefficients given to moprint.
std::vector<std::string> aolabels(const ArchiveBasis& b, const std::vector<std::string>& atomLabels) {
  static const char* const cart[5][15] = {
      {"S"},
      {"S", "PX", "PY", "PZ"},
      {"DXX", "DYY", "DZZ", "DXY", "DXZ", "DYZ"},
      {"FXXX", "FYYY", "FZZZ", "FXYY", "FXXY", "FXXZ", "FXZZ", "FYZZ", "FYYZ", "FXYZ"},
      {"GX4", "GX3Y", "GX2Y2", "GY3X", "GY4", "GX3Z", "GX2YZ", "GXY2Z", "GY3Z", "GX2Z2", "GXYZ2", "GY2Z2", "GXZ3", "GYZ3", "GZ4"}};
  static const char* const pure[5][9] = {{"S"},
                                         {"PX", "PY", "PZ"},
                                         {"DZ**2", "DXX-YY", "DXY", "DXZ", "DYZ"},
                                         {"F0", "F+1", "F-1", "F+2", "F-2", "F+3", "F-3"},
                                         {"GX4", "GX3Y", "GX2Y2", "GY3X", "GY4", "GX3Z", "GX2YZ", "GXY2Z", "GY3Z"}};
  std::vector<std::string> out;
  for (std::int32_t s = 0; s < b.nshell; ++s) {
    const std::int32_t type = b.shells[static_cast<std::size_t>(5 * s)];
    const std::int32_t atom = b.shells[static_cast<std::size_t>(5 * s + 3)];
    const std::int32_t variant = b.shells[static_cast<std::size_t>(5 * s + 4)];
    if (type < 0 || type > 4) continue;
    std::string lab = atom >= 1 && static_cast<std::size_t>(atom) <= atomLabels.size() ? atomLabels[static_cast<std::size_t>(atom - 1)] : "";
    lab.resize(8, ' ');
    for (int f = 0; f < functionsOf(type, variant); ++f) {
      const std::string comp = variant == 0 || type == 0 ? cart[type][f] : pure[type][f];
      // An atom label of up to six characters leaves six for the function: "C1" and "DXY" give "C1
      // DXY". A longer one takes eight and the function name is cut to four, as in "CARBON12FXXX".
      std::string t = lab[6] == ' ' ? lab.substr(0, 6) + comp.substr(0, 6) : lab + comp.substr(0, 4);
      t.resize(12, ' ');
      out.push_back(t);
    }
  }
  return out;
}

// Prints five orbitals per block. A negative unitsFlag says the energies are in hartree, otherwise
// in electronvolts, and both units are shown: -0.5 hartree also appears as -13.60570.
void moprint(std::int32_t nbf, const double* e, const double* c, const std::vector<std::string>& ao,
             const std::vector<std::string>& sym, std::int32_t unitsFlag, std::int32_t withCoefs, std::int32_t norb) {
  for (std::int32_t first = 0; first < norb; first += 5) {
    const std::int32_t last = std::min(norb, first + 5);
    jobPrintf("\n  MO:             ");
    for (std::int32_t j = first; j < last; ++j) jobPrintf("    %3d    ", j + 1);
    jobPrintf("\n  Eigenvalues:   ");
    for (std::int32_t j = first; j < last; ++j) jobPrintf(" %10.5f", unitsFlag < 0 ? e[j] : e[j] / kEv);
    jobPrintf("\n         (ev):   ");
    for (std::int32_t j = first; j < last; ++j) jobPrintf(" %10.5f", unitsFlag < 0 ? e[j] * kEv : e[j]);
    jobPrintf("\n \n                   ");
    for (std::int32_t j = first; j < last; ++j)
      jobPrintf("    %3s    ", static_cast<std::size_t>(j) < sym.size() ? sym[static_cast<std::size_t>(j)].c_str() : "   ");
    jobPrintf("\n");
    // Without coefficients a block ends after its heading lines.
    if (withCoefs < 1) continue;
    for (std::int32_t l = 0; l < nbf; ++l) {
      jobPrintf(" %3d %12.12s", l + 1, static_cast<std::size_t>(l) < ao.size() ? ao[static_cast<std::size_t>(l)].c_str() : "");
      for (std::int32_t j = first; j < last; ++j) jobPrintf(" %10.5f", c[l + static_cast<std::int64_t>(nbf) * j]);
      jobPrintf("\n");
    }
  }
}

void orbtable(bool open, std::int32_t na, std::int32_t nb, std::int32_t norb, std::int32_t extra, const double* ea,
              const double* eb, const std::vector<std::string>& la, const std::vector<std::string>& lb,
              std::int32_t unitsFlag) {
  std::int32_t count = norb;
  // A non-negative extra limits the table to the occupied orbitals plus that many: 5 occupied and
  // extra 5 give 10 rows, or norb if that is less. A negative extra lists all norb.
  if (extra >= 0) count = std::min(norb, (open && nb > na ? nb : na) + extra);
  // The flag is read differently from moprint: here values up to 1 mean hartree input, and larger
  // ones electronvolts.
  const double f = unitsFlag <= 1 ? kEv : 1.0;
  auto lab = [](const std::vector<std::string>& v, std::int32_t k) {
    return static_cast<std::size_t>(k) < v.size() ? v[static_cast<std::size_t>(k)] : std::string("   ");
  };
  jobPrintf(" \n");
  if (open) {
    jobPrintf(" %-5s   %-18s%-18s\n", " ", "  Alpha Spin ", "    Beta Spin ");
    jobPrintf(" %-5s   %-5s%-12s%-5s%-12s\n", "Orb.", "Symm.", "     Energy ", " ", "     Energy ");
    jobPrintf(" %-5s   %-5s%-12s%-5s%-12s\n", " #  ", "Label", "      (ev)  ", " ", "      (ev)  ");
  } else {
    jobPrintf(" %-5s   %-5s%-12s\n", "Orb. ", "Symm.", "   Energy ");
    jobPrintf(" %-5s   %-5s%-12s\n", "  #  ", "Label", "    (ev)  ");
  }
  for (std::int32_t k = 1; k <= count; ++k) {
    const char* mark = "        ";
    if (na == nb) {
      if (k == na) mark = " HOMO   ";
      if (k == na + 1) mark = " LUMO   ";
    } else {
      // With na = 6 and nb = 4, rows 5 and 6 are marked SOMO and row 7 LUMO; no row is marked
      // HOMO.
      if (k > nb && k <= na) mark = " SOMO   ";
      if (k == na + 1) mark = " LUMO   ";
    }
    if (!open) {
      jobPrintf(" %5d     %3.3s %12.4f %8s\n", k, lab(la, k - 1).c_str(), ea[k - 1] * f, mark);
    } else {
      const std::string a = lab(la, k - 1), b = lab(lb, k - 1);
      // The beta label is printed only where it differs from the alpha one.
      jobPrintf(" %5d     %3.3s %12.4f    %12.4f %3.3s%8s\n", k, a.c_str(), ea[k - 1] * f, eb[k - 1] * f,
                b == a ? "   " : b.c_str(), mark);
    }
  }
  jobPrintf(" \n");
}

namespace {
struct Band {
  int from, to, minus;  // value z - minus for from <= z <= to; minus < 0: the value -minus
};
// The first band containing z decides, and 0 comes back when none does. A band {19, 29, 18} gives
// 26 - 18 = 8 for iron, while {58, 71, -3} gives 3 throughout.
int byBands(const std::vector<Band>& bands, int z) {
  for (const Band& b : bands)
    if (z >= b.from && z <= b.to) return b.minus < 0 ? -b.minus : z - b.minus;
  return 0;
}
bool begins(const std::string& s, const char* p) { return s.rfind(p, 0) == 0; }
}  // namespace

// The start of the basis name picks the table. A name that matches none is taken as all-electron
// and returns z itself.
std::int32_t nvalence(const std::string& name, std::int32_t z) {
  // Zinc falls in the band that subtracts 28 and counts 2 electrons here, against 12 in the table
  // below.
  static const std::vector<Band> semi = {{1, 2, 0},   {3, 10, 2},  {11, 18, 10}, {19, 29, 18}, {30, 36, 28}, {37, 47, 36},
                                         {48, 54, 46}, {55, 57, 54}, {58, 71, -3}, {72, 79, 68}, {80, 86, 78}};
  static const std::vector<Band> cep = {{1, 2, 0},   {3, 10, 2},  {11, 18, 10}, {19, 30, 18}, {31, 36, 28}, {37, 48, 36},
                                        {49, 54, 46}, {55, 57, 54}, {58, 71, -3}, {72, 80, 68}, {81, 86, 78}};
  static const std::vector<Band> lanl2 = {{1, 2, 0},    {3, 10, 2},   {11, 29, 10}, {30, 30, -12}, {31, 47, 28},
                                          {48, 48, -12}, {49, 57, 46}, {58, 71, -11}, {72, 79, 60},  {80, 80, -12},
                                          {81, 86, 78}};
  // Nothing is removed up to argon, and iron keeps 26 - 10 = 16 electrons, where the LAV table
  // leaves 8.
  static const std::vector<Band> lacv = {{1, 18, 0},   {19, 29, 10},  {30, 30, -12}, {31, 47, 28},  {48, 48, -12},
                                         {49, 57, 46}, {58, 71, -11}, {72, 79, 60},  {80, 80, -12}, {81, 86, 78}};
  static const std::vector<Band> lav = {{1, 10, 0},   {11, 18, 10}, {19, 30, 18}, {31, 36, 28}, {37, 48, 36},
                                        {49, 54, 46}, {55, 57, 54}, {58, 71, -3}, {72, 80, 68}, {81, 86, 78}};
  if (begins(name, "AM1") || begins(name, "RM1") || begins(name, "PM3") || begins(name, "MNDO")) {
    // Must come before the table lookup, since the PM3 prefix also matches PM3D and would give
    // zinc 2.
    if (begins(name, "PM3D") && z == 30) return 12;
    return byBands(semi, z);
  }
  if (begins(name, "CEP-") || begins(name, "SEC") || begins(name, "SHC") || begins(name, "LANL1MB") ||
      begins(name, "LANL1DZ"))
    return byBands(cep, z);
  if (begins(name, "LANL2MB") || begins(name, "LANL2DZ")) return byBands(lanl2, z);
  if (begins(name, "LACV")) return byBands(lacv, z);
  if (begins(name, "LAV")) return byBands(lav, z);
  return z;
}

// With full set, m is a column-major square; otherwise it is a lower triangle packed by rows.
// Unless all is set, magnitudes up to 1e-6 print as zero.
void prtmat(const double* m, std::int32_t n, bool full, bool all) {
  auto at = [&](std::int32_t i, std::int32_t j) {  // from 0
    // The packed index holds only for j <= i: row 2, column 1 from zero is element 3 + 1 = 4. The
    // column loop below stops at the diagonal to respect this.
    const double v = full ? m[i + static_cast<std::int64_t>(n) * j] : m[static_cast<std::int64_t>(i) * (i + 1) / 2 + j];
    return all || std::fabs(v) > 1e-6 ? v : 0.0;
  };
  for (std::int32_t first = 0; first < n; first += 5) {
    const std::int32_t last = std::min(n, first + 5);
    jobPrintf("%12s", "");
    for (std::int32_t j = first; j < last; ++j) jobPrintf(j + 1 < last ? "%3d%12s" : "%3d", j + 1, "");
    jobPrintf("\n\n");
    // In a packed matrix the rows above the block's first column have nothing to show in it.
    for (std::int32_t i = full ? 0 : first; i < n; ++i) {
      jobPrintf(" %3d  ", i + 1);
      for (std::int32_t j = first; j < (full ? last : std::min(i + 1, last)); ++j) jobPrintf("%14.6E", at(i, j));
      jobPrintf("\n");
    }
    jobPrintf("\n");
  }
}

}  // namespace qv::property
