// Aromatic ring perception and ring retyping, and the AROM sections of the parameter file.
#include "aromatic.h"

#include "qv/common/messages.h"
#include "qv/mm/bond_table.h"
#include "qv/numeric/vecmat.h"
#include "qv/typing/rule_tables.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <strings.h>

using qv::common::jobPrintf;
using qv::mm::BondEntry;
using qv::mm::BondTable;
using qv::mm::MmRing;
using qv::numeric::V_Angle3d;

namespace qv::typing {

std::int32_t readAromSections(MmffRuleTables& t, ParamFile* pf) {
  return readAromSections(t, pf, t.genTypeMap.data(), t.finalBlockStart);
}

std::int32_t readAromSections(MmffRuleTables& t, ParamFile* pf, const TypeRule* typeRules,
                              std::int32_t first) {
  std::int32_t count = 0;
  while (count < kAromRows && t.aromD[static_cast<std::size_t>(count)].ringSize >= 0) ++count;
  const std::int32_t builtIn = count;
  if (!pf->text) return 0;
  char line[134];
  for (std::int32_t s = 0; s < pf->sectionCount[SEC_AROM] && s < kSectionsPerKind; ++s) {
    ParamCursor in = sectionStart(*pf, SEC_AROM, s);
    while (readParamLine(line, 132, in)) {
      if (line[0] == '#' || line[0] == '*') continue;
      if (line[0] == '$') {
        if (strncasecmp(line, "$END", 4) == 0) break;
        continue;
      }
      std::stringstream ss(line);
      std::string pattern, name;
      std::int32_t v[6] = {};
      ss >> pattern >> name;
      int got = pattern.empty() ? 0 : name.empty() ? 1 : 2;
      for (int k = 0; k < 6 && (ss >> v[k]); ++k) ++got;
      if (got < 5) {
        jobPrintf("Couldn't parse line in AROM section.\n>> %s\n", line);
        return 6;
      }
      const TypeRule* rule = nullptr;
      for (std::int32_t r = first; r < kRuleTableRows; ++r)
        if (std::strncmp(typeRules[r].name, name.c_str(), 8) == 0) {
          rule = &typeRules[r];
          break;
        }
      if (!rule) {
        jobPrintf("Couldn't not find type \"%s\" in SYMB section.", name.c_str());
        jobPrintf("Parsing line in AROM section.\n>> %s\n", line);
        return 6;
      }
      if (count >= kAromRows - 1) {
        jobPrintf("Too many aromatic type descriptors\n");
        jobPrintf("  %d built in, now have %d.\n>> %s\n", builtIn, count + 1, line);
        return 6;
      }
      AromDescriptor& d = t.aromD[static_cast<std::size_t>(count++)];
      d = AromDescriptor{};
      std::strncpy(d.pattern, pattern.c_str(), 11);
      d.rule = *rule;
      d.element = v[0];
      d.ringSize = v[1];
      d.position = v[2];
      d.cation = v[3];
      d.anion = v[4];
      d.extra = v[5];
    }
  }
  if (count < kAromRows) t.aromD[static_cast<std::size_t>(count)].ringSize = -1;
  return 0;
}

namespace {

const TypeProps& propsOf(const std::vector<TypeProps>& props, const AtomSignature& s) {
  static const TypeProps none{};
  const std::int32_t t = s.type();
  if (t <= 0 || t >= static_cast<std::int32_t>(props.size())) return none;
  return props[static_cast<std::size_t>(t)];
}

bool inRing(const MmRing& r, std::int32_t atom0) {
  for (std::int32_t a : r.atoms)
    if (a == atom0) return true;
  return false;
}

// The pattern of a descriptor against a rule name: up to 5 characters, '*' accepts the rest.
bool patternFits(const char* pattern, const char* name) {
  for (int k = 0; k < 5; ++k) {
    const char p = pattern[k];
    const char c = k < 8 ? name[k] : 0;
    if (p == '*') return true;
    if (p == 0) return c == 0;
    if (p != c) return false;
  }
  return true;
}

bool accept(AtomSignature& s, const TypeRule* r) {
  if (!r) return false;
  if (s.rule && r->priority < s.rule->priority) return false;
  s.rule = r;
  return true;
}

void setOrder(BondTable* table, std::int32_t a0, std::int32_t b0, std::int32_t order) {
  const std::int32_t a = a0 + 1, b = b0 + 1;
  add_bondType_(table, &a, &b, &order);
}

// Runs one ring; true when a member's rule changed by the aromatic, CE4R or cation retyping.
bool ringPass(const AromaticContext& c, const MmRing& ring, std::int32_t ringNumber) {
  AtomSignature* sig = c.sig;
  const std::int32_t n = ring.atomCount;
  const std::vector<std::int32_t>& m = ring.atoms;
  std::int32_t contin = 0, delocA = 0, nc3 = 0, nn2 = 0, nn3 = 0, nLps = 0, nPiEs = 0, carbocation = 0;
  std::int32_t LPatom = -1, usedN3 = 0, nCNN = 0, lastN3 = -1, nStar = 0, ligRun = 0, lastLig = 0;
  double fcharg = 0;
  for (std::int32_t i = 0; i < n; ++i) {
    const AtomSignature& a = sig[m[static_cast<std::size_t>(i)]];
    const TypeProps& P = propsOf(c.props, a);
    const std::int32_t t = a.type();
    if (a.nLigand() > 0) {
      if (a.ligand(0) == lastLig) {
        ligRun += 1;
      } else {
        ligRun = 1;
        lastLig = a.ligand(0);
      }
    }
    if (P.chargeCode == -33) nStar += 1;
    if (t == 57 || t == 80) {
      carbocation = 1;
    } else if (P.formalCharge >= 100) {
      fcharg += t == 76 ? -0.5 : 0.5;
    } else {
      fcharg += P.formalCharge;
    }
    if (P.mltb == 2 && P.arom == 0 && a.nDouble() == 1) {
      const std::int32_t partner = a.dbl(0) - 1;
      if (inRing(ring, partner)) {
        if (c.aromOopSum != 0 && a.counted() != 2) {
          std::int32_t nb[3], k = 0;
          bool three = true;
          const std::int32_t self = m[static_cast<std::size_t>(i)];
          for (const BondEntry& e : bondEntries(c.table, self + 1)) {
            if (sig[e.neighbour - 1].element() == 0) continue;
            if (k == 3) {
              three = false;
              break;
            }
            nb[k++] = e.neighbour - 1;
          }
          if (three && k == 3) {
            const double* x = c.coords;
            const double deg = 180.0 / M_PI;
            const double sum = (V_Angle3d(x + 3 * nb[0], x + 3 * self, x + 3 * nb[1]) +
                                V_Angle3d(x + 3 * nb[1], x + 3 * self, x + 3 * nb[2]) +
                                V_Angle3d(x + 3 * nb[2], x + 3 * self, x + 3 * nb[0])) * deg;
            if (sum >= 360 - c.aromOopSum && sum <= 360 + c.aromOopSum) nPiEs += 1;
            else contin -= 1;
          } else {
            contin -= 1;
          }
        } else {
          nPiEs += 1;
        }
      } else {
        contin -= 1;
      }
    } else if (P.mltb >= 2 || P.arom || P.val == 34) {
      nPiEs += 1;
    }
    if (P.pilp && P.mltb && P.arom) nPiEs += 1;
    const bool donor = (P.crd == 2 && (P.atomicNumber == 8 || P.atomicNumber == 16 || t == 62)) ||
                       (P.atomicNumber == 7 && P.crd == 3 && a.nSingle() == 3);
    if (donor) {
      nLps += 1;
      if (LPatom < 0 || a.element() == 8 || a.element() == 16) LPatom = i;
    } else if (P.chargeCode == 1) {
      LPatom = i;
    }
    if (P.atomicNumber == 7 && P.chargeCode == 0 && P.crd == 3 && t != 67) {
      lastN3 = i;
      nn3 += 1;
    }
    if (a.counted() < P.val || P.arom || P.pilp) contin += 1;
    if (P.atomicNumber == 6 && P.crd == 3) {
      nc3 += 1;
      if (a.nameIs("CNN+")) nCNN += 1;
    }
    if (P.atomicNumber == 7 && P.crd == 2) nn2 += 1;
    if (P.atomicNumber == 7 && P.crd == 3 && P.arom && (a.nSingle() == 3 || a.nArom() == 2)) usedN3 = 1;
    if (a.nArom() >= 2) {
      std::int32_t inside = 0;
      const std::int32_t look = a.nArom() >= 3 ? 3 : 2;
      for (std::int32_t k = 0; k < look; ++k) inside += inRing(ring, a.arom(k) - 1);
      if (inside >= 2) delocA += 1;
    }
  }
  if (LPatom < 0 && lastN3 >= 0 && nn3 == 1) LPatom = lastN3;
  else if (carbocation && nn3 >= 2) LPatom = -1;
  if (n == 5 && delocA == 5) {
    if ((nc3 == 1 && nn2 == 4) || (nc3 == 2 && nn2 == 3)) {
      if (nPiEs == 5) {
        fcharg = -1;
        nLps = 1;
        LPatom = -1;
        nPiEs = 4;
        carbocation = 0;
      } else {
        carbocation = 0;
      }
    } else if (nc3 == 1 || nc3 == 2) {
      carbocation = 0;
    } else if (!(nc3 == 3 && nn3 == 2)) {
      carbocation = 0;
    }
  }
  if (c.ringReport) {
    jobPrintf("Ring %3d: rsize = %d\n", ringNumber + 1, n);
    jobPrintf("          contin= %d\n", contin);
    jobPrintf("          delocA= %d\n", delocA);
    jobPrintf("          nc3   = %d\n", nc3);
    jobPrintf("          nn2   = %d\n", nn2);
    jobPrintf("          nn3   = %d\n", nn3);
    jobPrintf("          nLps  = %d\n", nLps);
    jobPrintf("          nPiEs = %d\n", nPiEs);
    jobPrintf("          fcharg= %f\n", fcharg);
    jobPrintf("    carbocation?= %d\n", carbocation);
    if (LPatom >= 0) jobPrintf("          LPatom= %4s\n", atomLabel(c.calc, m[static_cast<std::size_t>(LPatom)]));
    if (usedN3) jobPrintf("          usedN3\n");
  }
  enum { NONE, HUECKEL, SMALL } test = NONE;
  switch (n) {
    case 5: test = nPiEs < 3 ? NONE : contin == 5 ? HUECKEL : NONE; break;
    case 6:
      if (usedN3) test = NONE;
      else if (nPiEs <= 4 && (nc3 == 4 || nLps == 2)) test = NONE;
      else test = contin == 6 ? HUECKEL : NONE;
      break;
    case 3:
      if (nStar == 3) {
        setOrder(c.table, m[0], m[1], -1);
        setOrder(c.table, m[0], m[2], -1);
        setOrder(c.table, m[2], m[1], -1);
        test = SMALL;
      } else {
        test = contin == 3 ? HUECKEL : SMALL;
      }
      break;
    case 4: test = contin == 4 ? HUECKEL : SMALL; break;
    default: test = contin == n ? HUECKEL : NONE;
  }
  bool changed = false;
  const MmffRuleTables& tables = c.rules;
  if (test == HUECKEL) {
    const std::int32_t q = static_cast<std::int32_t>(std::lround(fcharg));
    std::int32_t cation = 0, anion = 0, pyrrole = 0;
    if (n == 5) {
      cation = (nc3 == 3 && nn3 == 2 && nCNN == 1) || carbocation;
      anion = q <= -1 && nn2 >= 2;
      pyrrole = nc3 == 4 && nn3 == 1;
    }
    const std::int32_t qn = q < 0 ? q : 0;
    const std::int32_t total = nPiEs + 2 * nLps - qn;
    int verdict = 0;  // 1 aromatic, -1 antiaromatic
    for (std::int32_t hn = 6; hn <= total && verdict == 0; hn += 4) {
      for (std::int32_t k = 0; k <= nLps && verdict == 0; ++k) {
        const std::int32_t e = nPiEs + 2 * k;
        if (hn == e || hn == e - qn || hn == e - nn2 || (hn == e - 1 && (fcharg > 0 || cation))) verdict = 1;
        else if (e == hn + 2) verdict = -1;
      }
    }
    const bool process = pyrrole || (delocA == n && n >= 5) || cation || (verdict == 1 && n != 8);
    if (process) {
      if (c.ringReport) {
        jobPrintf(verdict == -1 ? "    Ring %2d is antiaromatic: (" : "    Ring %2d is aromatic: (", ringNumber + 1);
        for (std::int32_t a : m) jobPrintf(" %4s ", atomLabel(c.calc, a));
        jobPrintf(")\n");
      }
      if (lastN3 >= 0) {
        if (LPatom < 0 && nn3 == 1) {
          LPatom = lastN3;
        } else if (LPatom >= 0 && sig[m[static_cast<std::size_t>(LPatom)]].element() == 7) {
          if (sig[m[static_cast<std::size_t>(LPatom)]].counted() == 3 && nn3 == 2) cation = 1;
          else LPatom = lastN3;
        }
      }
      for (std::int32_t i = 0; i < n; ++i) {
        AtomSignature& a = sig[m[static_cast<std::size_t>(i)]];
        if (!a.rule) continue;
        const std::int32_t t = a.type();
        const std::int32_t z = propsOf(c.props, a).atomicNumber;
        std::int32_t position = 0;
        if (n == 5) {
          if (LPatom >= 0) {
            const std::int32_t d = std::abs(i - LPatom);
            position = (d < 5 - d ? d : 5 - d) + 1;
          } else {
            position = (pyrrole && z == 7) ? 1 : 4;
          }
        }
        if (t == 65 || t == 66) continue;
        const AromDescriptor* found = nullptr;
        for (std::size_t r = 0; r < tables.aromD.size() && tables.aromD[r].ringSize >= 0; ++r) {
          const AromDescriptor& d = tables.aromD[r];
          if (d.ringSize != n || d.element != z) continue;
          if (n == 5 && d.position != position && d.position != 0) continue;
          const std::int32_t dt = d.rule.type;
          const std::int32_t dcrd = dt > 0 && dt < static_cast<std::int32_t>(c.props.size()) ? c.props[static_cast<std::size_t>(dt)].crd : -1;
          if (propsOf(c.props, a).crd != dcrd) continue;
          if (d.cation != cation || d.anion != anion) continue;
          if (!(d.extra == 0 || (d.extra == 1 && nc3 == 5) || (d.extra == 2 && ligRun == n))) continue;
          if (!patternFits(d.pattern, a.rule->name)) continue;
          found = &d;
        }
        if (!found) continue;
        setOrder(c.table, m[static_cast<std::size_t>(i)], m[static_cast<std::size_t>((i + 1) % n)], 5);
        setOrder(c.table, m[static_cast<std::size_t>(i)], m[static_cast<std::size_t>((i + n - 1) % n)], 5);
        if (found->rule.priority >= a.rule->priority) {
          if (c.ringReport)
            jobPrintf(" aromatic atom %4s from %4.8s to %4.8s\n", atomLabel(c.calc, m[static_cast<std::size_t>(i)]), a.rule->name,
                      found->rule.name);
          if (a.rule != &found->rule) changed = true;
          a.rule = &found->rule;
        }
      }
    }
    return changed;
  }
  if (test != SMALL) return false;
  if (n == 4) {
    for (std::int32_t i = 0; i < n; ++i) {
      AtomSignature& a = sig[m[static_cast<std::size_t>(i)]];
      if (!a.rule) continue;
      const std::int32_t t = a.type();
      if (t == 1) {
        accept(a, &tables.stCrings[0]);
      } else if ((t == 2 || t == 3) && contin < 4 && a.nDouble() > 0 && sig[a.dbl(0) - 1].element() == 6) {
        if (a.rule != &tables.stCrings[2]) changed = true;
        a.rule = &tables.stCrings[2];
      }
    }
  } else if (n == 3) {
    std::int32_t k143 = 0, kCation = 0, kOther = 0;
    for (std::int32_t i = 0; i < n; ++i) {
      AtomSignature& a = sig[m[static_cast<std::size_t>(i)]];
      if (!a.rule) continue;
      const std::int32_t t = a.type();
      if (t == 143 || t == 173) k143 += 1;
      if (a.element() == 6) {
        if (t >= 170 && t <= 172) kCation += 1;
        else kOther += 1;
      }
      if (t == 1 || t == 20) accept(a, &tables.stCrings[1]);
    }
    if (kCation >= 1 && kCation + kOther + k143 == 3) {
      for (std::int32_t i = 0; i < n; ++i) {
        AtomSignature& a = sig[m[static_cast<std::size_t>(i)]];
        if (!a.rule) continue;
        const TypeRule* to = nullptr;
        if (a.type() == 22) to = &tables.stCrings[3];
        else if (a.type() == 2) to = &tables.stCrings[4];
        if (to && to->priority >= a.rule->priority) {
          if (c.ringReport)
            jobPrintf(" carbocation atom %4s from %4.8s to %4.8s\n", atomLabel(c.calc, m[static_cast<std::size_t>(i)]), a.rule->name,
                      to->name);
          changed = true;
          a.rule = to;
        }
      }
    }
  }
  return changed;
}

bool hasAromaticProp(const std::vector<TypeProps>& props, const AtomSignature& s) { return propsOf(props, s).arom != 0; }

// One adjustment visit; true when a carbon became C=N+.
bool adjustVisit(const AromaticContext& c) {
  AtomSignature* sig = c.sig;
  const MmffRuleTables& tables = c.rules;
  const std::vector<TypeRule>& st8 = tables.st8;
  bool again = false;
  for (std::int32_t i = 0; i < c.nAtoms; ++i) {
    AtomSignature& a = sig[i];
    if (!a.rule) continue;
    const std::int32_t t = a.type();
    auto S = [&](std::int32_t atom1) -> AtomSignature& { return sig[atom1 - 1]; };
    if (a.element() == 7) {
      if (t == 8 && a.nSingle() == 3) {
        for (std::int32_t k = 0; k < 3; ++k) {
          const AtomSignature& p = S(a.single(k));
          if (p.rule && p.rule->pattern[SW_ELEMENT] == 7 && hasAromaticProp(c.props, p) && p.type() != 39) {
            a.rule = &st8[2];
            break;
          }
        }
      } else if (t == 10 && a.nSingle() == 3 && !a.named("NN", 2) && !a.nameIs("NC=O") && !a.nameIs("NC=S")) {
        bool aromatic = false, carbonyl = false;
        for (std::int32_t k = 0; k < 3; ++k) {
          const AtomSignature& p = S(a.single(k));
          if (hasAromaticProp(c.props, p)) aromatic = true;
          if (p.element() == 6 && (p.nameIs("C=O") || p.nameIs("C=S") || p.nameIs("CONN"))) carbonyl = true;
        }
        if (aromatic && !carbonyl) accept(a, &st8[1]);
      } else if (t == 55 && a.nameIs("NCN+")) {
        if (a.nSingle() == 3) {
          for (std::int32_t k = 0; k < 3; ++k)
            if (S(a.single(k)).nameIs("CB+")) {
              a.rule = &st8[0];
              break;
            }
        } else if (a.nSingle() == 2 && a.nDouble() == 1) {
          const bool has57 = S(a.single(0)).type() == 57 || S(a.single(1)).type() == 57 || S(a.dbl(0)).type() == 57;
          if (!has57 && S(a.dbl(0)).element() == 6) a.rule = &st8[7];
        }
      } else if (t == 56 && a.nameIs("NGD+") && a.nSingle() == 3) {
        bool cgd = false;
        for (std::int32_t k = 0; k < 3; ++k) cgd = cgd || S(a.single(k)).nameIs("CGD+");
        if (!cgd) accept(a, &st8[0]);
      } else if (t == 58) {
        bool found = false;
        if (a.nDouble() >= 1 && S(a.dbl(0)).type() == 32) found = true;
        if (a.nDouble() == 2 && S(a.dbl(1)).type() == 32) found = true;
        for (std::int32_t k = 0; k < a.nSingle(); ++k) found = found || S(a.single(k)).type() == 32;
        if (a.nArom() == 3)
          for (std::int32_t k = 0; k < 3; ++k) found = found || S(a.arom(k)).type() == 32;
        if (found) a.rule = &st8[3];
      }
    } else if (a.element() == 6 && t == 57) {
      std::int32_t count = 0;
      auto is5556 = [&](std::int32_t p) { const std::int32_t u = S(p).type(); return u == 55 || u == 56; };
      for (std::int32_t k = 0; k < a.nSingle(); ++k) count += is5556(a.single(k));
      if (a.nDouble() == 1) count += is5556(a.dbl(0));
      for (std::int32_t k = 0; k < a.nArom(); ++k) count += is5556(a.arom(k));
      if (count <= 1) {
        a.rule = &st8[8];
        again = true;
      }
    }
  }
  return again;
}

}  // namespace

void aromaticPasses(const AromaticContext& c) {
  for (int pass = 0; pass < 2; ++pass) {
    bool changed = false;
    for (std::size_t r = 0; r < c.rings->size(); ++r)
      changed = ringPass(c, (*c.rings)[r], static_cast<std::int32_t>(r)) || changed;
    if (!changed) break;
  }
  if (adjustVisit(c)) adjustVisit(c);
}

}  // namespace qv::typing
