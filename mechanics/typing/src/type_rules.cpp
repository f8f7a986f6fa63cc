// Signatures from the connection table, rule matching and the geometry code.
#include "qv/typing/type_rules.h"

#include "qv/common/messages.h"
#include "qv/mm/bond_table.h"
#include "qv/mm/mm_calc_data.h"

#include <cmath>
#include <cstring>
#include <string>

using qv::common::jobPrintf;
using qv::mm::BondEntry;
using qv::mm::BondTable;
using qv::mm::MmCalcData;

namespace qv::typing {

bool AtomSignature::named(const char* prefix, int n) const {
  return rule && strncasecmp(rule->name, prefix, static_cast<std::size_t>(n)) == 0;
}

// Ignores case and looks at no more than the 8 characters of the name field. The whole name has to
// agree, not just its start as in named().
bool AtomSignature::nameIs(const char* text) const {
  return rule && strncasecmp(rule->name, text, 8) == 0 && (std::strlen(text) >= 8 || rule->name[std::strlen(text)] == 0);
}

// Never returns null: without labels, or for a negative index, the text is empty. The pointer
// stays good until the fourth following call on the same thread reuses its buffer. Labels are
// fixed-width fields, so with width 8 atom 2 starts at character 16.
const char* atomLabel(const MmCalcData* calc, std::int32_t atom) {
  // Four rotating buffers: a message may name a few atoms at once.  // not reentrant
  static thread_local std::string buffers[4];
  static thread_local int next = 0;
  std::string& out = buffers[next];
  next = (next + 1) % 4;
  out.clear();
  if (calc && calc->labels && calc->labelWidth > 0 && atom >= 0) {
    const char* p = calc->labels + static_cast<std::size_t>(atom) * calc->labelWidth;
    out.assign(p, strnlen(p, static_cast<std::size_t>(calc->labelWidth)));
  }
  return out.c_str();
}

// Partners are stored 1-based, hence the - 1 wherever sig is indexed with them. Ligand points and
// lone pairs are stored but not added to SW_COUNTED. When a list is full, the link is neither
// stored nor counted.
void setMapSignatures(std::int32_t nAtoms, const std::int32_t* atomicNumbers, const BondTable* table,
                      AtomSignature* sig, std::int32_t dump, const MmCalcData* calc) {
  for (std::int32_t i = 0; i < nAtoms; ++i) sig[i] = AtomSignature{};
  if (dump) jobPrintf("Dumping Bonding Table\n");
  for (std::int32_t i = 0; i < nAtoms; ++i) {
    AtomSignature& s = sig[i];
    s.w[SW_ELEMENT] = atomicNumbers[i];
    const char* label = atomLabel(calc, i);
    if (dump) jobPrintf(" Atom %-5s : ", label);
    for (const BondEntry& e : bondEntries(table, i + 1)) {
      const std::int32_t j = e.neighbour;
      if (dump) jobPrintf("(%d, %-5s)", e.order, atomLabel(calc, j - 1));
      if (j < 1 || j > nAtoms) continue;
      switch (e.order) {
        case 0: {
          const bool pseudoA = atomicNumbers[i] == 0, pseudoB = atomicNumbers[j - 1] == 0;
          // An order-0 link is stored only between a pseudo atom (atomic number 0) and a real one;
          // a link between two of the same sort is ignored.
          if (pseudoA == pseudoB) break;
          if (s.w[SW_NQUAD] > 0) jobPrintf("!!Warning, Atom %s quad-bond and ligand points\n", label);
          if (s.w[SW_NLIGAND] >= 9) {
            jobPrintf("!!Warning, Atom %s has too many ligand points\n", label);
            break;
          }
          // Ligand points share the SW_QUAD slots with quadruple bonds, which is why an atom with
          // both draws a warning.
          s.w[SW_QUAD + s.w[SW_NLIGAND]] = j;
          s.w[SW_NLIGAND] += 1;
          break;
        }
        case 1:
        case -1:
          if (s.w[SW_NSINGLE] >= 9) {
            jobPrintf("!!Warning, Atom %s has too many sigma bonds", label);
            jobPrintf("           Do you need to use Ligand points and bonds?\n");
            break;
          }
          s.w[SW_SINGLE + s.w[SW_NSINGLE]++] = j;
          s.w[SW_COUNTED] += 1;
          break;
        case 2:
          if (s.w[SW_NDOUBLE] >= 4) {
            jobPrintf("!!Warning, Atom %s has too many double bonds", label);
            break;
          }
          s.w[SW_DOUBLE + s.w[SW_NDOUBLE]++] = j;
          s.w[SW_COUNTED] += 1;
          break;
        case 3:
          if (s.w[SW_NTRIPLE] >= 2) {
            jobPrintf("!!Warning, Atom %s has too many triple bonds", label);
            break;
          }
          s.w[SW_TRIPLE + s.w[SW_NTRIPLE]++] = j;
          s.w[SW_COUNTED] += 1;
          break;
        case 4:
          if (s.w[SW_NLIGAND] > 0) jobPrintf("!!Warning, Atom %s has quad bond & ligand points\n", label);
          if (s.w[SW_NQUAD] >= 9) break;
          s.w[SW_QUAD + s.w[SW_NQUAD]++] = j;
          s.w[SW_COUNTED] += 1;
          break;
        case 5:
          if (s.w[SW_NAROM] >= 4) {
            jobPrintf("!!Warning, Atom %s has too many aromatic/delocalized bonds", label);
            break;
          }
          s.w[SW_AROM + s.w[SW_NAROM]++] = j;
          s.w[SW_COUNTED] += 1;
          break;
        case -100:
          if (s.w[SW_NLONEPAIR] >= 14) {
            jobPrintf("!!Warning, Atom %s has too many lone pairs\n", label);
            break;
          }
          s.w[SW_LONEPAIR + s.w[SW_NLONEPAIR]++] = j;
          break;
        default:
          break;  // eta links
      }
    }
    if (dump) jobPrintf("\n");
  }
}

std::int32_t isMetal(std::int32_t z) {
  if (z <= 11) return 0;
  if ((z >= 14 && z <= 18) || (z >= 33 && z <= 36) || (z >= 52 && z <= 54) || z == 85 || z == 86) return 0;
  return 1;
}

std::int32_t isNobel(std::int32_t z) {
  return z == 2 || z == 10 || z == 18 || z == 36 || z == 54 || z == 86 || z == 118;
}

// Astatine (85) counts here but not under kCodeHalogen in partnerFits, so the two tests are not
// interchangeable.
std::int32_t isHalogen(std::int32_t z) { return z == 9 || z == 17 || z == 35 || z == 53 || z == 85; }

namespace {

bool inMmffa(std::int32_t z) {
  switch (z) {
    case 1: case 6: case 7: case 8: case 9: case 14: case 15: case 16: case 17: case 35: case 53:
      return true;
    default:
      return false;
  }
}

// A positive code is an element, a named negative code a class of elements, and any other negative
// code a type: -t fits a partner whose rule has type t. A partner without a rule fails such a
// code, so it has to be typed first. matchBnds deals with 0 and kCodeMmffa before calling.
bool partnerFits(const AtomSignature& p, std::int32_t code) {
  const std::int32_t z = p.element();
  if (code > 0) return z == code;
  switch (code) {
    case kCodeNonH: return z != 1;
    case kCodeMetal: return isMetal(z) != 0;
    case kCodeOFSCl: return z == 8 || z == 9 || z == 16 || z == 17 || z == 53 || z == 38;
    case kCodeCH: return z == 6 || z == 1;
    case kCodeHalogen: return z == 9 || z == 17 || z == 35 || z == 53;
    // The neighbours that make an AMBER aliphatic hydrogen H1, H2 or H3.
    case kCodeAmberEwg: return z == 7 || z == 8 || z == 16 || z == 9 || z == 17 || z == 35 || z == 53;
    default: return p.rule && p.rule->type == -code;
  }
}

}  // namespace

// A pc of 0 or more asks for exactly that many partners, a negative one for at least that many.
// Each code claims the first free partner it fits, without going back, so order matters: for
// partners O and C, codes 8 then kCodeNonH match, but kCodeNonH then 8 fail because the oxygen is
// already claimed.
std::int32_t matchBnds(const AtomSignature* sig, std::int32_t count, const std::int32_t* partners, std::int32_t pc,
                       const std::int32_t* codes) {
  if (pc >= 0) {
    if (count != pc) return 0;
  } else {
    if (count < -pc) return 0;
    pc = -pc;
  }
  if (pc == 0) return 1;
  bool taken[9] = {};
  const std::int32_t n = count < 9 ? count : 9;
  for (std::int32_t c = 0; c < pc && c < 9; ++c) {
    const std::int32_t code = codes[c];
    // Code 0 accepts whatever is left: three partners with pc = -2 and codes 8, 0 match as soon as
    // one of them is oxygen.
    if (code == 0) return 1;
    if (code == kCodeMmffa) {
      std::int32_t k = 0;
      while (k < n && taken[k]) ++k;
      if (k == n) continue;
      if (!inMmffa(sig[partners[k] - 1].element())) return 0;
      taken[k] = true;
      continue;
    }
    bool found = false;
    for (std::int32_t k = 0; k < n; ++k) {
      if (taken[k] || !partnerFits(sig[partners[k] - 1], code)) continue;
      taken[k] = true;
      found = true;
      break;
    }
    if (!found) return 0;
  }
  return 1;
}

std::int32_t matchAtomPattern(const AtomSignature* sig, const AtomSignature& a, const std::int32_t* p) {
  const std::int32_t e = p[SW_ELEMENT];
  // A negative element asks for an atom already given that type, and the rest of the pattern is
  // ignored.
  if (e < 0) return a.rule && a.rule->type == -e;
  if (e > 0 && e != a.element()) return 0;
  const std::int32_t n = p[SW_COUNTED];
  if (e == 0 && n == 0 && p[SW_NLONEPAIR] == 0 && p[SW_NLIGAND] != 0) return 1;
  static constexpr int kinds[5] = {SW_NSINGLE, SW_NDOUBLE, SW_NTRIPLE, SW_NQUAD, SW_NAROM};
  // A count of 0 or more must agree exactly, and so must the count of each bond kind. A negative
  // one sets a minimum, and with no bond kinds listed it accepts the atom at once, before the
  // ligand, lone-pair and geometry tests.
  if (n >= 0) {
    if (a.counted() != n) return 0;
    for (int k : kinds)
      if (a.w[k] != p[k]) return 0;
  } else {
    if (a.counted() < -n) return 0;
    if (p[SW_NSINGLE] == 0 && p[SW_NDOUBLE] == 0 && p[SW_NTRIPLE] == 0 && p[SW_NQUAD] == 0 && p[SW_NAROM] == 0)
      return 1;
  }
  for (int k : kinds) {
    if (a.w[k] == 0) continue;
    if (!matchBnds(sig, a.w[k], &a.w[k + 1], p[k], &p[k + 1])) return 0;
  }
  if (a.nLigand() > 0 && p[SW_NLIGAND] != 0) {
    if (a.nLigand() != p[SW_NLIGAND]) return 0;
    if (!matchBnds(sig, a.nLigand(), &a.w[SW_QUAD], p[SW_NLIGAND], &p[SW_QUAD])) return 0;
  }
  if (a.w[SW_NLONEPAIR] > 0 && p[SW_NLONEPAIR] != 0) {
    const std::int32_t l = p[SW_NLONEPAIR];
    // A negative value is checked from the other end: the atom must have a single lone-pair link,
    // and the partner on it must have -l of them. With l = -2 that partner must carry two.
    if (l < 0) {
      if (a.w[SW_NLONEPAIR] != 1) return 0;
      if (sig[a.w[SW_LONEPAIR] - 1].w[SW_NLONEPAIR] != -l) return 0;
    } else if (a.w[SW_NLONEPAIR] != l) {
      return 0;
    }
  }
  if (p[SW_GEOMETRY] != 0 && p[SW_GEOMETRY] != a.w[SW_GEOMETRY]) return 0;
  return 1;
}

// Reads on to the end marker, an element value below -399, instead of stopping at the first match.
// The highest priority wins and ties go to the later row: priorities 2, 3, 3 give the third. A
// matching row with a type of 0 or less clears the result and later rows start afresh, except that
// type -1 on a pseudo atom is an ordinary result.
const TypeRule* getTypeMatch(const AtomSignature* sig, const TypeRule* table, std::int32_t first, std::int32_t atom) {
  const TypeRule* result = nullptr;
  const AtomSignature& a = sig[atom];
  for (std::int32_t r = first; r < kRuleTableRows && table[r].pattern[SW_ELEMENT] >= -399; ++r) {
    const TypeRule& row = table[r];
    if (!matchAtomPattern(sig, a, row.pattern)) continue;
    if (row.type <= 0 && !(row.type == -1 && a.element() == 0)) {
      result = nullptr;
    } else if (!result || row.priority >= result->priority) {
      result = &row;
    }
  }
  return result;
}

std::int32_t geometryCodeOf(const AtomSignature* sig, const BondTable* table, const double* x, std::int32_t i) {
  double v[30];
  std::int32_t n = 0;
  for (const BondEntry& e : bondEntries(table, i + 1)) {
    if (sig[e.neighbour - 1].element() == 0) continue;
    // v has room for ten vectors, so an eleventh real neighbour must not be written; ten already
    // give 50.
    if (n == 10) break;
    for (int c = 0; c < 3; ++c) v[3 * n + c] = x[3 * (e.neighbour - 1) + c] - x[3 * i + c];
    ++n;
  }
  return n >= 10 ? 50 : geometryHint(n, v);
}

std::int32_t geometryHint(std::int32_t count, const double* v) {
  if (count > 9) return 50;
  std::int32_t nLinear = 0, nRight = 0;
  double sum = 0;
  for (std::int32_t i = 0; i < count; ++i) {
    for (std::int32_t j = i + 1; j < count; ++j) {
      const double* a = v + 3 * i;
      const double* b = v + 3 * j;
      const double d = a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
      double angle = 0;
      if (d * d >= 1e-6) {
        const double c = d / (std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]) *
                              std::sqrt(b[0] * b[0] + b[1] * b[1] + b[2] * b[2]));
        angle = c < 1 ? std::acos(c) * 57.29577951 : 0;
      }
      if (angle > 169.5) ++nLinear;
      if (angle > 85 && angle < 95) ++nRight;
      sum += angle;
    }
  }
  // The code depends on the number of neighbours, on pairs over 169.5 degrees and on pairs near
  // 90. Three neighbours at 120 degrees sum to 360 and give 3; three at 109.5 sum to 328.5 and
  // give 4. Four with two opposite pairs give 6. Arrangements that fit none of the tests for five
  // or more neighbours give 50.
  switch (count) {
    case 0: return 0;
    case 1: return 1;
    case 2: return nLinear == 1 ? 2 : 4;
    case 3: return (sum >= 345 && sum <= 375) ? 3 : 4;
    case 4: return (nLinear == 2 || nRight > 4) ? 6 : (nLinear == 1 || nRight == 4) ? 5 : 4;
    case 5: return (nRight > 6 || nLinear > 1) ? 6 : nLinear == 1 ? 5 : 50;
    case 6: return (nLinear > 1 || nRight > 4) ? 6 : 50;
    case 7:
    case 8: return (nLinear == 1 && nRight > 9) ? 5 : 50;
    default: return 50;
  }
}

}  // namespace qv::typing
