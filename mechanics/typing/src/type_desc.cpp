// Line-notation strings of typed fragments: aromatic letters, ring closures, ligand groups,
// branches ordered so that equal structures give equal strings.
#include "type_desc.h"

#include "qv/common/messages.h"
#include "qv/io/prop_dict.h"
#include "qv/mm/mm_molecule.h"
#include "qv/mm/bond_table.h"
#include "qv/typing/type_labels.h"

#include <cctype>
#include <cstring>
#include <new>
#include <string>
#include <vector>

using qv::common::jobPrintf;
using qv::mm::BondEntry;
using qv::mm::BondTable;
using qv::mm::MmCalcData;

namespace qv::typing {

namespace {

constexpr std::size_t kTextLimit = 1023;  // each atom and branch text holds 1024 characters

// Adds only as much of the new piece as still fits and nothing once the limit is reached, so a
// very long text simply ends where the limit falls.
void append(std::string& out, const std::string& more) {
  out.append(more, 0, kTextLimit > out.size() ? kTextLimit - out.size() : 0);
}

// Sort key of a branch text: -1 a ring closure, m a ligand group of m, 0 a plain branch.
int branchKey(const std::string& t) {
  std::size_t p = 0;
  if (!t.empty() && std::strchr("#-.:=", t[0]) && t.size() > 1) p = 1;
  if (p + 1 < t.size() + 1 && t.size() > p + 1 && t[p] == '%' && std::isdigit(static_cast<unsigned char>(t[p + 1]))) return -1;
  if (t.size() > p + 1 && t[p] == 'e' && std::isdigit(static_cast<unsigned char>(t[p + 1]))) {
    std::size_t q = p + 1;
    int m = 0;
    while (q < t.size() && std::isdigit(static_cast<unsigned char>(t[q]))) m = 10 * m + (t[q++] - '0');
    // The brace is what marks a ligand group: "e5{ccccc}" gives 5, while e and a digit without the
    // brace count as a plain branch.
    if (q < t.size() && t[q] == '{') return m;
  }
  return 0;
}

// State shared by one whole walk through references, so each recursive typeName call sees the
// atoms and closures its callers recorded. visited is an ordered list, not a set of flags: an atom
// may stand in it several times, and last() depends on its end.
struct Walk {
  const AtomSignature* sig;
  const std::vector<TypeProps>& props;
  int smiles;
  std::vector<std::int32_t>& visited;
  std::int32_t& visitedCount;
  std::vector<std::int32_t>& marks;
  ClosureTable& closures;

  bool seen(std::int32_t atom) const {
    for (std::int32_t k = 0; k < visitedCount; ++k)
      if (visited[static_cast<std::size_t>(k)] == atom) return true;
    return false;
  }
  void visit(std::int32_t atom) {
    if (visitedCount < static_cast<std::int32_t>(visited.size())) visited[static_cast<std::size_t>(visitedCount++)] = atom;
  }
  std::int32_t last() const { return visitedCount > 0 ? visited[static_cast<std::size_t>(visitedCount - 1)] : -1; }
};

std::string atomText(const Walk& w, std::int32_t atom, std::int32_t kind) {
  const AtomSignature& s = w.sig[atom];
  if (!s.rule) return "?";
  if (!w.smiles) return std::string(s.rule->name, strnlen(s.rule->name, 8));
  const std::int32_t t = s.rule->type;
  const TypeProps none{};
  const TypeProps& p = t >= 0 && t < static_cast<std::int32_t>(w.props.size()) ? w.props[static_cast<std::size_t>(t)] : none;
  const std::int32_t z = p.atomicNumber;
  if (z == 6 && p.arom) return "c";
  if (z == 7 && p.arom) return "n";
  if (z == 8 && p.arom) return "o";
  // Tested before the bond kind, so a terminal oxygen type reads "=O" whichever bond list led to
  // it and gets no second bond sign.
  if (z == 8 && p.crd == 1) return "=O";
  if (z == 16 && p.arom) return "s";
  if (z == 16 && p.crd == 1) return "=S";
  std::string sym = typingElementSymbol(z);
  if (kind == 2) return "=" + sym;
  if (kind == 3 || kind == 4) return "#" + sym;
  if (kind == 7 && !sym.empty()) sym[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(sym[0])));
  return sym;
}

// Depth 0 means no limit and depth 1 the atom alone; larger depths drop by one per atom and by two
// through a ligand group. In a ring of three carbons A, B, C started at A, C finds A already
// visited, opens closure 1 and is marked. A then reaches C as its own partner and gets just "%1",
// which frees the number. The closure sorts first, so the result is "C%1CC%1".
std::string typeName(Walk& w, std::int32_t atom, std::int32_t depth, std::int32_t groupSize, std::int32_t kind) {
  // The atom the walk came from is the last one visited on entry; the branches written below
  // visit further atoms, and a later partner must not mistake that atom for a ring closure.
  const std::int32_t from = w.last();
  if (w.marks[static_cast<std::size_t>(atom)] != 0) return "%" + std::to_string(dropRingClosure(from, atom, w.closures));
  std::string out = atomText(w, atom, kind);
  if (!w.sig[atom].rule) return out;
  std::vector<std::string> branches;
  const AtomSignature& s = w.sig[atom];
  if (depth != 1) {
    for (std::int32_t k = 0; k < s.nSingle(); ++k) {
      const std::int32_t p = s.single(k) - 1;
      const AtomSignature& g = w.sig[p];
      if (g.element() != 0) continue;
      const std::int32_t m = g.nLigand();
      std::string text = "e" + std::to_string(m) + "{";
      // At depth 2 the group is written with empty braces, such as "e5{}"; at depth 3 its members
      // are written with depth 1, that is without branches.
      if (depth == 0 || depth > 2) {
        w.visit(atom);
        for (std::int32_t j = 0; j < m; ++j) w.visit(g.ligand(j) - 1);
        for (std::int32_t j = 0; j < m; ++j) {
          if (j > 0 && !w.smiles) append(text, ",");
          append(text, typeName(w, g.ligand(j) - 1, depth == 0 ? 0 : depth - 2, m, 7));
        }
      }
      append(text, "}");
      branches.push_back(text);
    }
    static constexpr int kinds[5][2] = {{SW_NSINGLE, 1}, {SW_NDOUBLE, 2}, {SW_NTRIPLE, 3}, {SW_NQUAD, 4}, {SW_NAROM, 5}};
    for (const auto& kd : kinds) {
      const std::int32_t count = s.w[kd[0]];
      for (std::int32_t k = 0; k < count; ++k) {
        const std::int32_t p = s.w[kd[0] + 1 + k] - 1;
        const AtomSignature& g = w.sig[p];
        if (g.element() == 0) continue;
        if (g.element() == 1 && g.counted() == 1) continue;
        if (p == from) continue;
        if (w.seen(p)) {
          // The members of a ligand group were recorded together before the first was written. A
          // partner found among the last groupSize entries is therefore skipped, and that bond
          // gets no closure number.
          if (groupSize != 0) {
            bool recent = false;
            for (std::int32_t q = w.visitedCount - groupSize; q < w.visitedCount; ++q)
              if (q >= 0 && w.visited[static_cast<std::size_t>(q)] == p) recent = true;
            if (recent) continue;
          }
          // A closure the partner opened towards this atom (it had branches of its own, so it was
          // visited) is closed here rather than opened a second time.
          std::int32_t n = dropRingClosure(p, atom, w.closures);
          // 0 means the closure was already written, 99 that the pair is not in the table. Either
          // way a new number is opened, and the mark makes a later arrival at this atom write just
          // the number.
          if (n == 0 || n == 99) {
            n = grabRingClosure(p, atom, w.closures);
            w.marks[static_cast<std::size_t>(atom)] = n;
          }
          branches.push_back("%" + std::to_string(n));
          continue;
        }
        // Recorded again before each branch, because earlier branches have added atoms and the
        // callee takes the last entry as the atom it came from.
        w.visit(atom);
        std::string text = typeName(w, p, depth == 0 ? 0 : depth - 1, 0, kd[1]);
        if (!text.empty()) branches.push_back(text);
      }
    }
  }
  for (std::size_t l = 0; l < branches.size(); ++l)
    for (std::size_t k = l + 1; k < branches.size(); ++k)
      if (cmpBranchText(branches[l].c_str(), branches[k].c_str()) > 0) std::swap(branches[l], branches[k]);
  if (w.smiles) {
    std::size_t b = 0;
    while (b < branches.size() && branchKey(branches[b]) == -1 && branches[b][0] == '%') append(out, branches[b++]);
    for (; b < branches.size(); ++b) {
      const bool lastOne = b + 1 == branches.size();
      // The last branch, which is the longest plain one if there is any, continues the chain
      // without brackets. Inside a ligand group it is bracketed too, because the members follow
      // each other without a separator and the next would read as part of this branch.
      if (!lastOne || groupSize != 0) append(out, "(" + branches[b] + ")");
      else append(out, branches[b]);
    }
  } else if (!branches.empty()) {
    append(out, "(");
    for (std::size_t b = 0; b < branches.size(); ++b) append(out, (b ? "," : "") + branches[b]);
    append(out, ")");
  }
  return out;
}

}  // namespace

// A freed slot keeps its pair until it is taken again, which is how dropRingClosure can tell a
// closure already written (0) from a pair it does not hold (99).
std::int32_t grabRingClosure(std::int32_t a, std::int32_t b, ClosureTable& c) {
  for (std::int32_t i = 0; i < 32; ++i) {
    if (c.inUse & (1u << i)) continue;
    c.inUse |= 1u << i;
    c.pairs[i][0] = a;
    c.pairs[i][1] = b;
    return i + 1;
  }
  return 99;
}

std::int32_t dropRingClosure(std::int32_t a, std::int32_t b, ClosureTable& c) {
  for (std::int32_t i = 0; i < 32; ++i) {
    const bool same = (c.pairs[i][0] == a && c.pairs[i][1] == b) || (c.pairs[i][0] == b && c.pairs[i][1] == a);
    if (!same) continue;
    if (!(c.inUse & (1u << i))) return 0;
    c.inUse &= ~(1u << i);
    return i + 1;
  }
  return 99;
}

// For example "%2" comes before "e5{}" (keys -1 and 5), "e5{}" before "e6{}", "e6{}" before "C"
// (key 0), "C" before "=O" by length, and "=O" before "CC" because '=' sorts below 'C'.
int cmpBranchText(const char* x, const char* y) {
  const int kx = branchKey(x), ky = branchKey(y);
  if (kx != 0) {
    if (ky == 0 || ky != kx) return (ky != 0 && kx >= ky) ? 1 : -1;
    return std::strcmp(x, y);
  }
  if (ky != 0) return 1;
  const std::size_t lx = std::strlen(x), ly = std::strlen(y);
  if (lx != ly) return lx < ly ? -1 : 1;
  return std::strcmp(x, y);
}

// Both arrays are scratch space from the caller, and marks must cover every atom index. visited
// needs no clearing, since the count of valid entries starts at 0.
std::string getTypeDesc(const AtomSignature* sig, const std::vector<TypeProps>& props, std::int32_t atom, std::int32_t depth,
                        int smilesMode, std::vector<std::int32_t>& visited, std::vector<std::int32_t>& marks) {
  ClosureTable closures;
  std::int32_t count = 0;
  for (std::int32_t& m : marks) m = 0;
  Walk w{sig, props, smilesMode, visited, count, marks, closures};
  return typeName(w, atom, depth, 0, 0);
}

std::int32_t writeTypeDescriptions(std::int32_t nAtoms, const AtomSignature* sig, const BondTable* table,
                                   const std::vector<TypeProps>& props, const std::vector<std::int32_t>& fragmentTable,
                                   const std::vector<std::int32_t>& fragmentAtoms, MmCalcData* calc) {
  // Values come in pairs and the last pair is not a fragment, so six values give two fragments; an
  // empty table gives -1 and returns at the next check.
  const auto count = static_cast<std::int32_t>(fragmentTable.size() / 2) - 1;
  if (count < 1 || fragmentAtoms.size() < static_cast<std::size_t>(nAtoms)) return 0;
  std::vector<std::int32_t> visited, marks;
  try {
    visited.assign(static_cast<std::size_t>(nAtoms) + 2, 0);
    marks.assign(static_cast<std::size_t>(nAtoms) + 2, 0);
  } catch (const std::bad_alloc&) {
    jobPrintf("Unable to allocate memory for SMILE conversion\n");
    return 12;
  }
  auto neighbour = [&](std::int32_t a) {
    const AtomSignature& s = sig[a];
    return s.nSingle() ? s.single(0) - 1 : s.nDouble() ? s.dbl(0) - 1 : s.nTriple() ? s.triple(0) - 1 : a;
  };
  for (std::int32_t f = 0; f < count; ++f) {
    std::int32_t a = fragmentAtoms[static_cast<std::size_t>(fragmentTable[2 * static_cast<std::size_t>(f)])];
    if (sig[a].counted() == 1) a = neighbour(a);
    // The start moves off a terminal atom, then up to two steps along atoms with two counted bonds
    // without turning back. For water started at the oxygen, the first step lands on a hydrogen
    // and ends the loop, and the last test returns to the oxygen.
    std::int32_t from = -1;
    for (int step = 0; step < 2 && sig[a].counted() == 2; ++step) {
      std::int32_t next = -1;
      for (const BondEntry& e : bondEntries(table, a + 1))
        if (e.neighbour - 1 != from && e.order != 0 && sig[e.neighbour - 1].element() != 0) {
          next = e.neighbour - 1;
          break;
        }
      if (next < 0) break;
      from = a;
      a = next;
    }
    if (sig[a].counted() == 1) a = neighbour(a);
    const std::string text = getTypeDesc(sig, props, a, 0, 1, visited, marks);
    jobPrintf(" SMILE(qv) code      : %s\n", text.c_str());
    if (calc && calc->mol && calc->mol->propDict) addToPropArc(calc->mol->propDict, "SMILE_QV", 1, 1, 6, nullptr, text.c_str());
  }
  return 0;
}

}  // namespace qv::typing
