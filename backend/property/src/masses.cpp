// Masses: built-in tables and the MASS parameter file.
#include "qv/property/masses.h"
#include "qv/property/prop_stop.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "qv/common/messages.h"

using qv::common::genericStdout;

namespace qv::property {

namespace {
#include "mass_tables.inc"
// Supplies atomic masses from built-in tables or from a parameter file laid over them. MassTables
// keeps a default mass per atomic number, a flat list of isotope records and firstRecord, which
// holds an element's starting position counted from 1, with 0 for not indexed. atommasses starts
// from the default and lets findIsotope replace it. runMassTables builds the shared copy on first
// use, and a file that cannot be opened leaves the built-in values standing.
constexpr std::size_t kTableSize = 122;
constexpr std::size_t kRecordCapacity = 3002;
}  // namespace

MassTables builtinMasses() {
  MassTables t;
  t.defaults.assign(kTableSize, 0.0);
  for (std::size_t z = 1; z < std::size(kDefaultMass); ++z) t.defaults[z] = kDefaultMass[z];
  t.records.assign(std::begin(kBuiltinIsotopes), std::end(kBuiltinIsotopes));
  t.firstRecord.assign(kTableSize, 0);
  return t;
}

// A line "0 6 C 12.011" sets the default of element 6 and opens its records; "1 12 12.0 13
// 13.00335" then adds two isotopes. Defaults of unlisted elements survive, but the isotope list is
// replaced as a whole.
bool readmassfile(const std::string& path, MassTables& t) {
  std::FILE* f = std::fopen(path.c_str(), "r");
  if (!f) return false;
  std::vector<IsotopeRecord> records;
  std::int32_t element = 0;  // of the last kind-0 line; 0 before the first
  char line[512];
  while (std::fgets(line, sizeof line, f)) {
    if (line[0] == '#' || line[0] == '!') continue;
    int kind = 0, used = 0;
    if (std::sscanf(line, "%d%n", &kind, &used) != 1) continue;
    const char* rest = line + used;
    if (kind == 0) {
      int z = 0;
      double m = 0.0;
      char sym[16];
      const int got = std::sscanf(rest, "%d %15s %lf", &z, sym, &m);
      if (got >= 1 && (z < 1 || z > 104)) {
        char b[64];
        std::snprintf(b, sizeof b, "Bad atomic number %d in mass file\n", z);
        genericStdout(b);
        break;
      }
      if (got != 3) {  // no mass to go by: refused
        // Forgetting the element keeps the isotope lines that follow from being filed under the
        // previous one.
        element = 0;
        continue;
      }
      element = z;
      t.defaults[static_cast<std::size_t>(z)] = m;
      t.firstRecord[static_cast<std::size_t>(z)] = static_cast<std::int32_t>(records.size()) + 1;
    } else if (kind == 1) {
      if (element == 0) continue;  // isotopes before any element: refused
      const char* p = rest;
      for (int pair = 0; pair < 8; ++pair) {
        int a = 0, n = 0;
        double m = 0.0;
        if (std::sscanf(p, "%d %lf%n", &a, &m, &n) != 2) break;
        p += n;
        if (records.size() + 1 >= kRecordCapacity) break;  // the table keeps room for its closing record
        records.push_back({element, a, m});
      }
    }
  }
  std::fclose(f);
  // This closing record stops the unindexed walk in findIsotope.
  records.push_back({999, 999, 0.0});
  t.records = std::move(records);
  return true;
}

// The records of an element must be contiguous, because the search ends at the first one of
// another element. The result points into t.records and is valid only while that list is
// unchanged.
const IsotopeRecord* findIsotope(const MassTables& t, std::int32_t z, std::int32_t massNumber) {
  const std::size_t e = static_cast<std::size_t>(z);
  std::size_t k = e < t.firstRecord.size() && t.firstRecord[e] > 0 ? static_cast<std::size_t>(t.firstRecord[e] - 1) : 0;
  // Without a file the records are not indexed: walk to the element's first record.
  if (e >= t.firstRecord.size() || t.firstRecord[e] == 0)
    while (k < t.records.size() && t.records[k].element != z && t.records[k].element != 999) ++k;
  for (; k < t.records.size() && t.records[k].element == z; ++k)
    if (t.records[k].massNumber == massNumber) return &t.records[k];
  return nullptr;
}

void atommasses(const MassTables& t, std::int32_t natoms, const std::int32_t* z, const std::int32_t* isotopes,
                double* masses, std::int32_t avgMass) {
  for (std::int32_t i = 0; i < natoms; ++i) {
    const std::size_t e = static_cast<std::size_t>(z[i]);
    masses[i] = e < t.defaults.size() ? t.defaults[e] : 0.0;
    const std::int32_t a = isotopes ? isotopes[i] : 0;
    // With avgMass set, an atom without a chosen isotope is looked up under mass number 0; if
    // there is no such record, the default stays.
    if (a == 0 && avgMass == 0) continue;
    if (const IsotopeRecord* r = findIsotope(t, z[i], a)) masses[i] = r->mass;
  }
}

const MassTables& runMassTables() {
  static MassTables tables = [] {  // process-wide, loaded once
    MassTables t = builtinMasses();
    const std::string path = logicalPath("MASS");
    if (!path.empty()) readmassfile(path, t);
    return t;
  }();
  return tables;
}

}  // namespace qv::property
