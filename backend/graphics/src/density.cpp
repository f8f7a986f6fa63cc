/*
 * Builds one-electron density matrices from orbital coefficients and appends them by name to the
 * molecule's list. Matrices are packed lower triangles, row by row with the diagonal last in each
 * row, and the coefficients of one orbital lie together. A request names a spin part, changes the
 * occupation of single orbitals, or combines matrices already stored, so those must have been made
 * earlier. The result is collected in a local array and appended at the end, and a refused request
 * leaves the list as it was.
 */
#include "qv/graphics/density.h"

#include <cmath>
#include <new>
#include <vector>

#include "text_util.h"

namespace qv::graphics {

// Adds the products of the first nocc orbitals to P and then multiplies by factor. What P held
// before is scaled too: with 1 in P, coefficients 0.5 and 0.4 and factor 2, the element becomes 2
// * (1 + 0.2) = 2.4. Start from zeros for a plain density.
void accumulateOccupiedDensity(int nocc, int n, float factor, float* P, const float* M) {
  if (n <= 0) return;
  size_t p = 0;
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j <= i; ++j, ++p) {
      float v = P[p];
      for (int k = 0; k < nocc; ++k) v += M[size_t(k) * size_t(n) + size_t(i)] * M[size_t(k) * size_t(n) + size_t(j)];
      P[p] = v * factor;
    }
  }
}

// Here each orbital has its own occupation and what P held is kept unscaled. w needs an entry for
// each orbital up to the smaller of n and orbitals.
void accumulateWeightedDensity(const float* w, int n, int orbitals, float* P, const float* M) {
  if (n <= 0) return;
  const int kmax = std::min(n, orbitals);
  size_t p = 0;
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j <= i; ++j, ++p) {
      float v = P[p];
      for (int k = 0; k < kmax; ++k) {
        const float wk = w[k];
        // An empty orbital is passed over, so its coefficients have no effect on the sum.
        if (wk == 0.0f) continue;
        v += (wk * M[size_t(k) * size_t(n) + size_t(i)]) * M[size_t(k) * size_t(n) + size_t(j)];
      }
      P[p] = v;
    }
  }
}

// The triangle holds each off-diagonal pair once, so such elements count twice. For n = 2 the sum
// is P0 * S0 + 2 * P1 * S1 + P2 * S2.
double packedTrace(const float* P, const double* S, int n) {
  double t = 0;
  size_t p = 0;
  for (int i = 0; i < n; ++i)
    for (int j = 0; j <= i; ++j, ++p) t += (i == j ? 1.0 : 2.0) * double(P[p]) * S[p];
  return t;
}

// Ignores case and returns the first match, so of two matrices with one name the older wins. The
// pointer refers into the molecule's list and should not be kept across makeDensityMatrix, which
// appends to it.
DensityMatrix* findDensityMatrix(GraphMolecule& m, const std::string& name) {
  if (name.empty()) return nullptr;
  for (auto& d : m.densities) {
    if (d.name.empty()) continue;
    if (equalsIgnoreCase(d.name, name)) return &d;
    if (equalsIgnoreCase(name, "potential") && equalsIgnoreCase(d.name, "elpot")) return &d;
  }
  return nullptr;
}

namespace {

// Borrows the arrays of one spin from the molecule, which must outlive it.
struct Spin {
  const std::vector<float>* orbitals;
  const std::vector<float>* postHF;
  int occupied;
};

// Adds the density of one spin: `weights` when given, else `occupied` orbitals times factor.
void addSpin(std::vector<float>& P, const GraphMolecule& m, const Spin& s, float factor, const float* weights,
             bool postHF) {
  const int n = m.basisCount;
  if (s.orbitals->empty()) return;
  // Derived from the array, as fewer orbitals than basis functions may be stored. n must be above
  // 0, which the caller has checked.
  const int orbitals = int(s.orbitals->size() / size_t(n));
  if (weights)
    accumulateWeightedDensity(weights, n, orbitals, P.data(), s.orbitals->data());
  else
    accumulateOccupiedDensity(std::min(s.occupied, orbitals), n, factor, P.data(), s.orbitals->data());
  // Added after the scaling, so the post-HF part is not doubled for a closed shell. An absent
  // part, or one of another size, is left out without an error.
  if (postHF && s.postHF->size() == P.size())
    for (size_t i = 0; i < P.size(); ++i) P[i] += (*s.postHF)[i];
}

bool endsWith(const std::string& s, const char* suffix) {
  const std::string suf(suffix);
  return s.size() >= suf.size() && equalsIgnoreCase(std::string_view(s).substr(s.size() - suf.size()), suf);
}

// Turns an operator into the case number used below; 17 means unknown.
int operatorOf(char c) {
  switch (c) {
    case '+': return 1;
    case '-': return 2;
    case '*': return 3;
    case '/': return 4;
    case 'r': return 5;
    case 'p': return 6;
    default: return 17;
  }
}

}  // namespace

// Returns 0, 2 when memory runs out, or 17 for a request that does not fit the molecule.
int makeDensityMatrix(const std::string& nameIn, const char* specification, GraphMolecule& m, bool postHF,
                      const Transitions* transitions) {
  std::string name = nameIn;
  const int n = m.basisCount;
  // Without a basis the matrix is still stored, as a single zero.
  const size_t size = n > 0 ? size_t(n) * size_t(n + 1) / 2 : 1;
  std::vector<float> P;
  try {
    P.assign(size, 0.0f);
  } catch (const std::bad_alloc&) {
    return 2;
  }
  const Spin alpha{&m.alphaOrbitals, &m.postHFAlpha, m.alphaCount};
  const Spin beta{&m.betaOrbitals, &m.postHFBeta, m.betaCount};

  if (n > 0) {
    std::vector<float> wa, wb;
    if (transitions) {
      wa.assign(size_t(n), 0.0f);
      wb.assign(size_t(n), 0.0f);
      const float full = m.unrestricted ? 1.0f : 2.0f;
      for (int k = 0; k < std::min(m.alphaCount, n); ++k) wa[size_t(k)] = full;
      if (m.unrestricted)
        for (int k = 0; k < std::min(m.betaCount, n); ++k) wb[size_t(k)] = 1.0f;
      auto inRange = [&](int k) { return k >= 1 && k <= n; };
      // Ten slots for each kind of change; 0 marks an unused slot and orbitals count from 1.
      // Additions must go to empty orbitals, removals to occupied ones. With 5 closed-shell pairs,
      // removing 5 and adding 6 turns the weights 2 and 0 into 1 and 1.
      for (int i = 0; i < 10; ++i) {
        if (int k = transitions->alphaAdd[size_t(i)]; k) {
          if (!inRange(k) || k <= m.alphaCount) return 17;
          wa[size_t(k - 1)] += 1.0f;
        }
        if (int k = transitions->betaAdd[size_t(i)]; k) {
          if (!inRange(k) || k <= m.betaCount || !m.unrestricted) return 17;
          wb[size_t(k - 1)] += 1.0f;
        }
        if (int k = transitions->alphaRemove[size_t(i)]; k) {
          if (!inRange(k) || k > m.alphaCount) return 17;
          wa[size_t(k - 1)] -= 1.0f;
        }
        if (int k = transitions->betaRemove[size_t(i)]; k) {
          if (!inRange(k) || k > m.betaCount || !m.unrestricted) return 17;
          wb[size_t(k - 1)] -= 1.0f;
        }
      }
      // Checked after all the changes, because repeated removals add up: taking an orbital out
      // three times leaves 2 - 3 = -1.
      for (int k = 0; k < std::min(m.alphaCount, n); ++k) {
        const float w = wa[size_t(k)];
        if (!(w == 0.0f || w == 1.0f || (!m.unrestricted && w == 2.0f))) return 17;
      }
      if (m.unrestricted)
        for (int k = 0; k < std::min(m.betaCount, n); ++k) {
          const float w = wb[size_t(k)];
          if (!(w == 0.0f || w == 1.0f)) return 17;
        }
    }
    // A null pointer tells addSpin to use the occupied count instead.
    const float* wA = transitions ? wa.data() : nullptr;
    const float* wB = transitions ? wb.data() : nullptr;

    std::string spinName;
    bool expression = false;
    if (specification) {
      const std::string spec(specification);
      const size_t eq = spec.find('=');
      if (eq != std::string::npos) {
        std::vector<std::string> words;
        const std::string rest = spec.substr(eq + 1);
        size_t i = 0;
        // Splits at the dots and drops empty pieces: "=alpha.-.beta" gives alpha, - and beta.
        while (i <= rest.size()) {
          const size_t j = std::min(rest.find('.', i), rest.size());
          if (j > i) words.push_back(rest.substr(i, j - i));
          i = j + 1;
        }
        // Operands and operators alternate, beginning and ending with an operand, so the number of
        // words must be odd.
        if (words.empty() || words.size() % 2 == 0) return 17;
        if (words.size() >= 3) {
          expression = true;
          const DensityMatrix* first = findDensityMatrix(m, words[0]);
          if (!first || first->values.size() != size) return 17;
          P = first->values;
          // Works from left to right, element by element and without precedence: 1 + 2 * 3 gives
          // 9.
          for (size_t w = 1; w + 1 < words.size(); w += 2) {
            const int op = operatorOf(words[w][0]);
            const DensityMatrix* other = findDensityMatrix(m, words[w + 1]);
            if (!other || other->values.size() != size) return 17;
            if (op == 17) return 17;
            for (size_t e = 0; e < size; ++e) {
              const float o = other->values[e];
              switch (op) {
                case 1: P[e] += o; break;
                case 2: P[e] -= o; break;
                case 3: P[e] *= o; break;
                // A zero or NaN divisor gives 0, so the division brings in no infinities from
                // empty elements.
                case 4: P[e] = (o != 0.0f && !std::isnan(o)) ? P[e] / o : 0.0f; break;
                default: break;  // correlation operators leave the matrix as it is
              }
            }
          }
        } else {
          spinName = words[0];
        }
      } else {
        spinName = "total";
      }
      if (!expression) {
        // A one-word specification takes the post-HF part when it names it or the request asks.
        const bool withPostHF = postHF || endsWith(spinName, "_mp2");
        // Cuts the four characters of the suffix, so "Total_MP2" is treated as "total" with the
        // post-HF part.
        const std::string base = toLower(endsWith(spinName, "_mp2") ? spinName.substr(0, spinName.size() - 4) : spinName);
        if (m.unrestricted) {
          if (base == "alpha") {
            addSpin(P, m, alpha, 1.0f, wA, withPostHF);
          } else if (base == "beta") {
            addSpin(P, m, beta, 1.0f, wB, withPostHF);
          } else if (base == "total" || base == "spin") {
            // Beta is built apart so that it can be added for the total or subtracted for the spin
            // density.
            std::vector<float> scratch(size, 0.0f);
            addSpin(P, m, alpha, 1.0f, wA, withPostHF);
            addSpin(scratch, m, beta, 1.0f, wB, withPostHF);
            const float sign = base == "total" ? 1.0f : -1.0f;
            for (size_t e = 0; e < size; ++e) P[e] = P[e] + sign * scratch[e];
          }
        } else {
          // A closed shell has no separate beta orbitals, so no other part can be asked for.
          if (base != "total") return 17;
          addSpin(P, m, alpha, 2.0f, wA, withPostHF);
        }
      }
    } else if (m.unrestricted) {
      const std::string lower = toLower(name);
      if (lower == "alpha") {
        addSpin(P, m, alpha, 1.0f, nullptr, postHF);
      } else if (lower == "beta") {
        addSpin(P, m, beta, 1.0f, nullptr, postHF);
      } else if (lower == "total" || lower == "spin") {
        std::vector<float> scratch(size, 0.0f);
        addSpin(P, m, alpha, 1.0f, nullptr, postHF);
        addSpin(scratch, m, beta, 1.0f, nullptr, postHF);
        const float sign = lower == "total" ? 1.0f : -1.0f;
        for (size_t e = 0; e < size; ++e) P[e] = P[e] + sign * scratch[e];
      }
      // The suffix keeps the post-HF matrix apart from the plain one, which findDensityMatrix
      // would otherwise return first.
      if (postHF && (lower == "alpha" || lower == "beta" || lower == "total" || lower == "spin")) name = lower + "_mp2";
    } else {
      addSpin(P, m, alpha, 2.0f, nullptr, postHF);
      if (postHF) name = "total_mp2";
    }
  }
  // Appending may move the list's elements, so pointers from findDensityMatrix end here.
  m.densities.push_back(DensityMatrix{name, std::move(P)});
  return 0;
}

}  // namespace qv::graphics
