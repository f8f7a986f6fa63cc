/*
 * Answers basis-set questions about a molecule: how many functions a shell holds, where each shell
 * starts, what charge an atom keeps beside its effective core, and which sign an orbital should
 * carry. Shell order is the shared rule: shellFirstFunctions and fixMOSigns both walk m.shells in
 * sequence and add up function counts, so a shell's place in the list decides which coefficients
 * belong to it.
 */
#include "qv/graphics/molecule.h"

#include <cmath>
#include <cstring>

namespace qv::graphics {

int shellFunctionCount(const ShellRecord& s) {
  // Form 0 counts the s function with a p shell (4) and the Cartesian d and f sets (6, 10); other
  // forms give 3, 5 and 7. An unknown type adds nothing to the running index.
  switch (s.shellType) {
    case 0: return 1;
    case 1: return s.shellForm == 0 ? 4 : 3;
    case 2: return s.shellForm == 0 ? 6 : 5;
    case 3: return s.shellForm == 0 ? 10 : 7;
    default: return 0;
  }
}

std::vector<int32_t> shellFirstFunctions(const GraphMolecule& m, int32_t* total) {
  std::vector<int32_t> first;
  first.reserve(m.shells.size());
  int32_t f = 0;
  for (const auto& s : m.shells) {
    first.push_back(f);
    f += shellFunctionCount(s);
  }
  if (total) *total = f;
  return first;
}

namespace {

enum Column { kSemi, kSmallCore, kLanl2, kLacv, kLav, kAllElectron };

Column columnOf(const std::string& w) {
  auto begins = [&](const char* p) { return w.compare(0, std::strlen(p), p) == 0; };
  if (begins("AM1") || begins("PM3") || begins("MNDO")) return kSemi;
  if (begins("CEP-") || begins("SHC") || begins("SEC") || begins("LANL1MB") || begins("LANL1DZ"))
    return kSmallCore;
  if (begins("LANL2MB") || begins("LANL2DZ")) return kLanl2;
  if (begins("LACV")) return kLacv;
  if (begins("LAV")) return kLav;
  return kAllElectron;
}

}  // namespace

int32_t coreCharge(const std::string& word, int32_t z) {
  if (z <= 0) return 0;
  const Column c = columnOf(word);
  if (c == kAllElectron) return z;
  if (c == kSemi && z == 30 && word.compare(0, 4, "PM3D") == 0) return 12;
  // Rows of the table: [first Z, last Z] and the value per column (negative: Z minus it).
  struct Row {
    int lo, hi;
    int v[5];  // semi, small core, LANL2, LACV, LAV; >= 0 a constant, < 0 Z + v
  };
  static const Row rows[] = {
      {1, 2, {-0, -0, -0, -0, -0}},        {3, 10, {-2, -2, -2, -0, -0}},
      {11, 18, {-10, -10, -10, -0, -10}},  {19, 29, {-18, -18, -10, -10, -18}},
      {30, 30, {2, 12, 12, 12, 12}},       {31, 36, {-28, -28, -28, -28, -28}},
      {37, 47, {-36, -36, -28, -28, -36}}, {48, 48, {2, 12, 12, 12, 12}},
      {49, 54, {-46, -46, -46, -46, -46}}, {55, 57, {-54, -54, -46, -46, -54}},
      {58, 71, {3, 3, 11, 11, 3}},         {72, 79, {-68, -68, -60, -60, -68}},
      {80, 80, {2, 12, 12, 12, 12}},       {81, 86, {-78, -78, -78, -78, -78}},
  };
  for (const auto& r : rows) {
    if (z < r.lo || z > r.hi) continue;
    const int v = r.v[c];
    // The constant rows are those with a single Z or the lanthanides.
    const bool constant = (r.lo == r.hi) || r.lo == 58;
    return constant ? v : z + v;
  }
  return z;
}

// An orbital's overall sign is arbitrary, so a fixed rule picks it: the first s coefficient of at
// least 1e-5 in size on a non-hydrogen atom becomes positive.
void fixMOSigns(const GraphMolecule& m, std::vector<float>& orbitals) {
  const int n = m.basisCount;
  if (n <= 0 || m.shells.empty()) return;
  const size_t count = std::min<size_t>(size_t(std::max(m.orbitalCount, 0)), orbitals.size() / size_t(n));
  for (size_t k = 0; k < count; ++k) {
    float* c = orbitals.data() + k * size_t(n);
    int f = 0;  // 0-based running function
    int remembered = -1;
    bool decided = false;
    for (const auto& s : m.shells) {
      const int a = s.shellAtom - 1;
      const int z = (a >= 0 && a < m.atoms.natoms) ? m.atoms.z[size_t(a)] : 0;
      if (z == 1 || a == remembered || s.shellType != 0) {
        f += s.shellType == 0 ? 1 : shellFunctionCount(s);
        continue;
      }
      if (f >= n) break;
      const float v = c[f];
      if (v <= -1e-5f) {
        for (int i = 0; i < n; ++i) c[i] *= -1.0f;
        decided = true;
        break;
      }
      if (v >= 1e-5f) {
        decided = true;
        break;
      }
      // This atom's first s coefficient is near zero, so its directly following s shells are
      // passed over too.
      remembered = a;
      f += 1;
    }
    if (decided) continue;
    // No s function decided. The first coefficient within 0.01 of the largest magnitude does, so
    // near-equal values do not swap the choice.
    float largest = 0;
    for (int i = 0; i < n; ++i) largest = std::max(largest, std::fabs(c[i]));
    for (int i = 0; i < n; ++i) {
      if (std::fabs(c[i]) >= largest - 0.01f) {
        if (c[i] < 0)
          for (int j = 0; j < n; ++j) c[j] *= -1.0f;
        break;
      }
    }
  }
}

}  // namespace qv::graphics
