// Bond and atom classes of one bond-order matrix, with their element-pair statistics.
#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "qv/chem/elements.h"
#include "qv/common/messages.h"
#include "qv/io/prop_dict.h"
#include "qv/population/population.h"

using qv::chem::atomName2Num;
using qv::chem::getAtomLabel;
using qv::common::jobPrintf;
using qv::io::addAtomPairProperty;
using qv::io::addProperty;

namespace qv::population {

namespace {

// Turns one matrix of bond orders into a class code per atom pair and derives the remaining
// results from those codes. bondClassOf maps an order to a code by fixed thresholds; bondclass
// writes the codes into a symmetric table and adds distances and orders to the statistics of the
// listed element pairs. That table must be complete before the second half runs, because neighbour
// counts, atom types and bond types are read from it and not from the orders. Results leave as
// properties under the caller's prefix.
struct BondPairStats {
  const char* first;
  const char* second;
  std::int32_t z1 = 0, z2 = 0;
  // Slot 0 counts the pairs with codes 1 to 4 and slots 1 to 4 split that count by code; slots 6
  // to 17 are running sums of powers of the distance R and the order b.
  double slot[18] = {};
};

// Hydrogen stands second and other pairs run in rising atomic number, matching how bondclass
// orders za and zb before its lookup. A pair entered the other way round would not be found.
constexpr const char* kPairs[24][2] = {{"H", "H"},  {"C", "H"},  {"N", "H"},  {"O", "H"},  {"S", "H"},  {"F", "H"},
                                       {"Cl", "H"}, {"Br", "H"}, {"C", "C"},  {"C", "N"},  {"C", "O"},  {"C", "S"},
                                       {"C", "F"},  {"C", "Cl"}, {"C", "Br"}, {"N", "N"},  {"N", "O"},  {"N", "S"},
                                       {"N", "F"},  {"N", "Cl"}, {"N", "Br"}, {"O", "O"},  {"O", "S"},  {"S", "S"}};

constexpr double kAngstromPerBohr = 0.529177249;

std::string symbolOf(std::int32_t z) {
  // A number outside 0 to 114, or one without a label, gives X and the number, so 120 becomes X120
  // and a type key cannot be empty.
  const char* s = z >= 0 && z <= 114 ? getAtomLabel(z, nullptr) : nullptr;
  return s != nullptr && *s != '\0' ? std::string(s) : "X" + std::to_string(z);
}

}  // namespace

std::int32_t bondClassOf(double b, std::int32_t za, std::int32_t zb, const char** name) {
  const char* n = "";
  std::int32_t code = 0;
  // Tests run from the highest threshold down: 1.5 between two carbons misses 1.7 and gets code 4.
  // Without hydrogen, orders from 0.05 to just under 0.45 stay code 0 with an empty name; with
  // hydrogen they give 6. NaN fails this test and is code 0.
  if (b >= 0.05) {
    if (za == 1 || zb == 1) {
      code = b > 0.6 ? 1 : 6;
      n = b > 0.6 ? "sing-H" : "Hbond";
    } else if (b >= 2.3) {
      code = 3, n = "triple";
    } else if (b >= 1.7) {
      code = 2, n = "double";
    } else if (b >= 1.25) {
      code = 4, n = "deloc";
    } else if (b >= 0.45) {
      code = 1, n = "single";
    }
  }
  if (name != nullptr) *name = n;
  return code;
}

void bondclass(const std::string& prefix, const double* B, const double* coords, std::int32_t natoms,
               const std::int32_t* atomicNumbers, const std::int32_t* printLevel,
               const std::vector<std::string>& labels) {
  const std::string P = prefix.substr(0, 63);
  const std::int64_t n = natoms;
  const double threshold = 0.025;
  const std::int32_t format = 1;
  addAtomPairProperty((P + "BONDORDER").c_str(), B, &natoms, &threshold, &format, 0);
  std::vector<BondPairStats> table;  // per call: the element-pair table is reset every time
  for (const auto& p : kPairs) {
    BondPairStats r{p[0], p[1]};
    r.z1 = atomName2Num(p[0]);
    r.z2 = atomName2Num(p[1]);
    table.push_back(r);
  }
  std::vector<unsigned char> cls(static_cast<std::size_t>(n * n), 0);
  double atomClass[37] = {};
  for (std::int64_t a = 0; a < n; ++a) {
    const std::int32_t z = atomicNumbers[a];
    // Elements 1 to 36 have their own cells, those from 37 on share the last one, and numbers
    // below 1 are not counted.
    if (z >= 1) atomClass[z >= 37 ? 36 : z - 1] += 1.0;
  }
  const std::int32_t level = printLevel != nullptr ? *printLevel : 0;
  for (std::int64_t i = 0; i < n; ++i)
    for (std::int64_t j = i + 1; j < n; ++j) {
      const double b = B[i * n + j];
      if (!(b >= 0.05)) continue;
      std::int32_t za = atomicNumbers[i], zb = atomicNumbers[j];
      // Only the local atomic numbers change places, so labels and cls still follow i and j.
      // Oxygen-carbon (8, 6) becomes (6, 8), and hydrogen-nitrogen (1, 7) becomes (7, 1).
      if (za == 1 && zb != 1) std::swap(za, zb);
      else if (zb != 1 && za > zb) std::swap(za, zb);
      BondPairStats* rec = nullptr;
      for (BondPairStats& r : table)
        if (r.z1 == za && r.z2 == zb) rec = &r;
      double r2 = 0.0;
      for (int c = 0; c < 3; ++c) r2 += (coords[3 * i + c] - coords[3 * j + c]) * (coords[3 * i + c] - coords[3 * j + c]);
      const double R = std::sqrt(r2) * kAngstromPerBohr;
      const char* name = "";
      const std::int32_t code = bondClassOf(b, za, zb, &name);
      if (code == 0) continue;
      if (rec != nullptr) {
        // Code 6 must not be used as an index here, because slot 6 is the sum of R.
        if (code != 6) {
          rec->slot[0] += 1.0;
          rec->slot[code] += 1.0;  // 1 single, 2 double, 3 triple, 4 deloc
        }
        const double add[12] = {R, R * R, 1 / R, b, b * b, 1 / b, b * b * b, b * b * b * b, b * b * b * b * b,
                                1 / (R * R), 1 / (R * R * R), 1 / (R * R * R * R)};
        for (int k = 0; k < 12; ++k) rec->slot[6 + k] += add[k];
      }
      if (level != 0) {
        const std::string li = labels[static_cast<std::size_t>(i)].substr(0, 8);
        const std::string lj = labels[static_cast<std::size_t>(j)].substr(0, 8);
        jobPrintf("     %s %s : %8.3f %11.4f [%s]\n", li.c_str(), lj.c_str(), b, R, name);
      }
      cls[static_cast<std::size_t>(i * n + j)] = cls[static_cast<std::size_t>(j * n + i)] = static_cast<unsigned char>(code);
    }
  addProperty((P + "ATOMCLASS").c_str(), 37, 1, 4, atomClass, "X");
  for (const BondPairStats& r : table)
    if (r.slot[0] != 0.0)
      addProperty((P + "BONDCLASS_" + r.first + "_" + r.second).c_str(), 18, 1, 4, r.slot, "X");

  // Atom types from the bonded neighbours; a terminal oxygen makes its bond count as double.
  auto bonded = [&](std::int64_t i, std::int64_t j) {
    // Hydrogen bonds do not count as neighbours, so a water oxygen keeps degree 2 however many it
    // accepts.
    const unsigned char c = cls[static_cast<std::size_t>(i * n + j)];
    return c != 0 && c != 6;
  };
  std::vector<int> degree(static_cast<std::size_t>(n), 0);
  for (std::int64_t i = 0; i < n; ++i)
    for (std::int64_t j = 0; j < n; ++j)
      if (i != j && bonded(i, j)) ++degree[i];
  auto terminalO = [&](std::int64_t k) { return atomicNumbers[k] == 8 && degree[k] == 1; };
  std::vector<std::string> type(static_cast<std::size_t>(n));
  std::map<std::string, int> atomTypes, bondTypes;
  for (std::int64_t i = 0; i < n; ++i) {
    int bonds = 0, dbl = 0, tpl = 0, deloc = 0, termO = 0;
    for (std::int64_t j = 0; j < n; ++j) {
      if (j == i || !bonded(i, j)) continue;
      ++bonds;
      const unsigned char c = cls[static_cast<std::size_t>(i * n + j)];
      if (terminalO(j)) {
        ++termO;
        ++dbl;
        // Leaving here keeps the bond's own class out of the counts: a nitro N-O of order 1.5
        // raises dbl, not deloc.
        continue;
      }
      if (c == 2) ++dbl;
      if (c == 3) ++tpl;
      if (c == 4) ++deloc;
    }
    const std::int32_t z = atomicNumbers[i];
    std::string t;
    if (z == 6) {
      // The order of the tests decides. A benzene carbon has three bonds, two of them deloc, and
      // becomes Cx; the carbon of CO2 has dbl equal to bonds and becomes C22.
      t = bonds >= 4 ? "C3" : tpl > 0 ? "C1" : dbl == bonds ? "C22" : deloc > 0 ? "Cx" : "C2";
    } else if (z == 7) {
      // Exactly two terminal oxygens on three bonds make NO2; with three of them, as in nitrate,
      // dbl is 3 and the result is N2.
      t = bonds == 3 && termO == 2 ? "NO2" : tpl > 0 ? "N1" : deloc > 0 && termO == 0 ? "Nx" : dbl > 0 ? "N2" : "N3";
    } else if (z == 16 && termO > 0) {
      t = "SO2";
    } else {
      t = symbolOf(z);
    }
    type[i] = t;
    ++atomTypes[t];
  }
  static constexpr const char* kSymbols[5] = {"", "s", "d", "t", "a"};
  for (std::int64_t i = 0; i < n; ++i)
    for (std::int64_t j = i + 1; j < n; ++j) {
      if (!bonded(i, j)) continue;
      const unsigned char c = cls[static_cast<std::size_t>(i * n + j)];
      std::string sym = c <= 4 ? kSymbols[c] : "";
      auto notHC = [&](std::int64_t k) { return atomicNumbers[k] != 1 && atomicNumbers[k] != 6; };
      // A terminal oxygen on hydrogen or carbon keeps the symbol of its class, so a C-O bond of
      // order 1.5 is written a although the carbon's type counted it as double.
      if ((terminalO(i) && notHC(j)) || (terminalO(j) && notHC(i))) sym = "d";
      std::string a = type[i], b = type[j];
      if (b < a) std::swap(a, b);
      // Puts hydrogen last, as in N3_H_s. The test looks at the first letter only, so symbols such
      // as Hg move behind as well.
      if (!a.empty() && a[0] == 'H') std::swap(a, b);
      ++bondTypes[a + "_" + b + "_" + sym];
    }
  auto store = [&](const std::string& name, const std::map<std::string, int>& m) {
    if (m.empty()) return;
    std::vector<std::string> texts;
    for (const auto& [k, v] : m) texts.push_back(k), texts.push_back(std::to_string(v));
    // Pointers are taken only once texts is full, since a later push_back could move the strings
    // and leave them dangling. Names and counts alternate: water gives H, 2, O, 1.
    std::vector<const char*> ptrs;
    for (const std::string& s : texts) ptrs.push_back(s.c_str());
    addProperty(name.c_str(), static_cast<std::int32_t>(m.size()), 2, 11, nullptr, ptrs.data());
  };
  store(P + "ZRATOMTYPES", atomTypes);
  store(P + "ZRBONDTYPES", bondTypes);
}

}  // namespace qv::population
