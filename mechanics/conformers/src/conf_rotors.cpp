// Rotatable bonds: functional-group labels, the candidate bonds and their fold values, and the
// reduction that drops rotors whose positions are equivalent.
#include "conf_graph.h"
#include "conf_job.h"
#include "conf_search.h"
#include "conf_stereo.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

namespace qv::conformers {
namespace {

// Bond indices per atom rather than neighbour atoms, so that bondInRing can leave out one
// particular bond. The table is rebuilt on each bondInRing call, so a loop that tests every bond
// takes time quadratic in the size of the molecule.
std::vector<std::vector<int>> bondsAt(const ConfJob& job) {
  std::vector<std::vector<int>> at(job.atoms.size());
  for (int b = 0; b < static_cast<int>(job.bonds.size()); ++b) {
    at[job.bonds[b].a].push_back(b);
    at[job.bonds[b].b].push_back(b);
  }
  return at;
}

int other(const ConfBond& b, int atom) { return b.a == atom ? b.b : b.a; }

}  // namespace

bool bondInRing(const ConfJob& job, int bond) {
  // In a ring when its far end is reachable from its near end without crossing it.
  const auto at = bondsAt(job);
  const int start = job.bonds[bond].a, goal = job.bonds[bond].b;
  std::vector<char> seen(job.atoms.size(), 0);
  std::vector<int> stack{start};
  seen[start] = 1;
  while (!stack.empty()) {
    const int x = stack.back();
    stack.pop_back();
    for (int b : at[x]) {
      // The bond is skipped by index, not by its atoms: if the table lists the same pair twice,
      // the second entry still reaches the goal and the bond counts as a ring bond.
      if (b == bond) continue;
      const int y = other(job.bonds[b], x);
      if (y == goal) return true;
      if (!seen[y]) {
        seen[y] = 1;
        stack.push_back(y);
      }
    }
  }
  return false;
}

namespace {

// Adjacency is copied when the graph is built, while elements, bond types and folds are read
// through the reference. The job must therefore outlive the graph, and bonds added later are not
// seen, but changes to folds are.
struct Graph {
  const ConfJob& job;
  std::vector<std::vector<int>> nb;     // neighbours in bond-table order
  std::vector<std::vector<int>> bonds;  // the bonds of each atom, same order
  explicit Graph(const ConfJob& j) : job(j), nb(j.atoms.size()), bonds(j.atoms.size()) {
    for (int b = 0; b < static_cast<int>(j.bonds.size()); ++b) {
      const ConfBond& bond = j.bonds[b];
      // A bond from an atom to itself would add two to its degree and upset the neighbour counts
      // that the group tests rely on.
      if (bond.a == bond.b) continue;
      nb[bond.a].push_back(bond.b);
      nb[bond.b].push_back(bond.a);
      bonds[bond.a].push_back(b);
      bonds[bond.b].push_back(b);
    }
  }
  int z(int atom) const { return job.atoms[atom].element; }
  int degree(int atom) const { return static_cast<int>(nb[atom].size()); }
  // Returns 0 when the atoms are not bonded, which no caller's comparison with 1, 2 or 3 can
  // match.
  int order(int a, int b) const {
    for (int k : bonds[a]) {
      const ConfBond& bond = job.bonds[k];
      if ((bond.a == a && bond.b == b) || (bond.a == b && bond.b == a)) return bond.type;
    }
    return 0;
  }
  int notSingle(int atom) const {
    int m = 0;
    for (int k : bonds[atom]) m += job.bonds[k].type != 1;
    return m;
  }
};

// C(=X)-N(H) with X a terminal O or S, each end carrying exactly one more single bond.
bool amideBond(const Graph& g, int c, int n) {
  if (g.z(c) != 6 || g.z(n) != 7 || g.degree(c) != 3 || g.degree(n) != 3) return false;
  int terminalDouble = 0, otherSingle = 0;
  for (int y : g.nb[c]) {
    if (y == n) continue;
    const int o = g.order(c, y);
    if (o == 2 && (g.z(y) == 8 || g.z(y) == 16) && g.degree(y) == 1)
      ++terminalDouble;
    else if (o == 1)
      ++otherSingle;
  }
  if (terminalDouble != 1 || otherSingle != 1) return false;
  int hydrogen = 0, single = 0;
  for (int y : g.nb[n]) {
    if (y == c || g.order(n, y) != 1) continue;
    ++single;
    hydrogen += g.z(y) == 1 && g.degree(y) == 1;
  }
  return single == 2 && hydrogen >= 1;
}

// C(=O)-O-R: the carbon with a terminal double-bonded O and one more single bond, the oxygen with
// one more single bond.
bool esterBond(const Graph& g, int c, int o) {
  if (g.z(c) != 6 || g.z(o) != 8 || g.degree(c) != 3 || g.degree(o) != 2) return false;
  int terminalDouble = 0, otherSingle = 0;
  for (int y : g.nb[c]) {
    if (y == o) continue;
    const int k = g.order(c, y);
    if (k == 2 && g.z(y) == 8 && g.degree(y) == 1)
      ++terminalDouble;
    else if (k == 1)
      ++otherSingle;
  }
  int oxygenSingle = 0;
  for (int y : g.nb[o])
    if (y != c && g.order(o, y) == 1) ++oxygenSingle;
  return terminalDouble == 1 && otherSingle == 1 && oxygenSingle == 1;
}

double angleAt(const ConfJob& job, int a, int b, int c) {
  const ConfAtom &A = job.atoms[a], &B = job.atoms[b], &C = job.atoms[c];
  const double u[3] = {A.x - B.x, A.y - B.y, A.z - B.z}, v[3] = {C.x - B.x, C.y - B.y, C.z - B.z};
  const double w[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
  // The arctangent of cross over dot product stays accurate near 180 degrees, where an arccosine
  // loses precision; linearEnd tests exactly there. Coincident atoms give 0, hence not linear.
  return std::atan2(std::sqrt(w[0] * w[0] + w[1] * w[1] + w[2] * w[2]),
                    u[0] * v[0] + u[1] * v[1] + u[2] * v[2]);
}

double torsionOf(const ConfJob& job, int a, int b, int c, int d) {
  std::vector<double> xyz;
  for (int i : {a, b, c, d}) xyz.insert(xyz.end(), {job.atoms[i].x, job.atoms[i].y, job.atoms[i].z});
  return dihedral(xyz, 0, 1, 2, 3);
}

bool labelIn(const std::string& label, std::initializer_list<const char*> set) {
  for (const char* s : set)
    if (label == s) return true;
  return false;
}

}  // namespace

// Labels are built in passes, each reading what earlier ones wrote: terminal atoms, then small
// groups, then groups made of those, then chains. Moving a test to an earlier pass would make it
// count labels that are not set yet. Atoms matching nothing keep an empty label.
std::vector<std::string> labelFunctionalGroups(ConfJob& job) {
  if (!job.ringsBuilt) perceiveRings(job);
  describeRings(job);
  const Graph g(job);
  const int n = static_cast<int>(job.atoms.size());
  std::vector<std::string> label(n);
  auto count = [&](int atom, const char* what) {
    int c = 0;
    for (int y : g.nb[atom]) c += label[y] == what;
    return c;
  };
  for (int i = 0; i < n; ++i) {
    if (g.degree(i) != 1) continue;
    if (g.z(i) == 1)
      label[i] = "Ht";
    else if (g.z(i) == 9)
      label[i] = "Ft";
    else if (g.z(i) == 17)
      label[i] = "Clt";
  }
  // Bond order is not consulted for "=O": a terminal oxygen gets it even when singly bonded, so
  // both oxygens of a carboxylate carry it and the next pass finds "COO-" by counting two.
  for (int i = 0; i < n; ++i) {
    const int z = g.z(i), d = g.degree(i);
    if (z == 6 && d == 4 && count(i, "Ht") == 3)
      label[i] = "Me";
    else if (z == 6 && d == 4 && count(i, "Ft") == 3)
      label[i] = "CF3";
    else if (z == 6 && d == 4 && count(i, "Clt") == 3)
      label[i] = "CCl3";
    else if (z == 7 && d == 3 && count(i, "Ht") == 2)
      label[i] = "NH2";
    else if (z == 8 && d == 2 && count(i, "Ht") == 1)
      label[i] = "OH";
    else if (z == 8 && d == 1 && label[g.nb[i][0]] != "Ht")
      label[i] = "=O";
  }
  // This pass may replace a label: the oxygen of methanol is "OH" after the previous pass and
  // becomes "OMe" here, because one neighbour is "Me".
  for (int i = 0; i < n; ++i) {
    const int z = g.z(i), d = g.degree(i);
    if (z == 6 && d == 3 && count(i, "OH") == 1 && count(i, "=O") == 1)
      label[i] = "COOH";
    else if (z == 6 && d == 3 && count(i, "=O") == 2)
      label[i] = "COO-";
    else if (z == 6 && d == 4 && count(i, "Ht") == 2 && count(i, "Me") == 1)
      label[i] = "Et";
    else if (z == 6 && d == 4 && count(i, "Ht") == 0 && count(i, "Me") == 3)
      label[i] = "tBut";
    else if (z == 8 && d == 2 && count(i, "Me") >= 1)
      label[i] = "OMe";
  }
  // Chains grow inward from their ends, one CH2 at a time, until a pass adds nothing. In hexane
  // the carbons start as Me, Et, blank, blank, Et, Me; the first blank visited sees one alkyl
  // neighbour and becomes "Cnl", the other then sees two and stays blank. Where two growths meet,
  // the result depends on atom order.
  for (bool grew = true; grew;) {
    grew = false;
    for (int i = 0; i < n; ++i) {
      if (!label[i].empty() || g.z(i) != 6 || g.degree(i) != 4 || count(i, "Ht") != 2) continue;
      int alkyl = 0;
      for (int y : g.nb[i]) alkyl += labelIn(label[y], {"Me", "Et", "tBut", "Cnl"});
      if (alkyl != 1) continue;
      label[i] = "Cnl";
      grew = true;
    }
  }
  for (int i = 0; i < n; ++i)
    if (label[i].empty() && g.z(i) == 7 && g.notSingle(i) > 0) label[i] = "Npl";
  return label;
}

// Each end gets its own value and the larger normally wins: a flat three-bonded end (2) joined to
// a four-bonded carbon (4 - 1 = 3) gives 3. Amides are settled first as 2. The bond's stored folds
// are not read.
int bondFoldValue(const ConfJob& job, int bondIndex) {
  const Graph g(job);
  int levelA = 0, levelB = 0;
  bool findBoa = false;
  selectionLevels(job, levelA, levelB, findBoa);
  const ConfBond& bond = job.bonds[bondIndex];
  if (amideBond(g, bond.a, bond.b) || amideBond(g, bond.b, bond.a)) return 2;
  int value[2];
  bool conjugated = false;
  const int ends[2] = {bond.a, bond.b};
  for (int e = 0; e < 2; ++e) {
    const int x = ends[e], n = g.degree(x), m = g.notSingle(x);
    if (n != 3) {
      value[e] = n > 2 ? n - 1 : 3;
    } else if (m == 0) {
      // Pyramidal when the torsion of its three neighbours and itself is 5 degrees or more from flat.
      double t = std::fabs(torsionOf(job, g.nb[x][0], g.nb[x][1], g.nb[x][2], x));
      // Flat can show as a torsion near 0 or near 180 degrees, so the angle is folded into 0 to
      // 90: 177 degrees becomes 3, which is under the limit and gives 2.
      if (t > std::numbers::pi / 2) t = std::numbers::pi - t;
      value[e] = t >= 0.08726646259971647 ? 3 : 2;
    } else {
      value[e] = 2;
      int heavy = 0;
      for (int y : g.nb[x])
        if (y != ends[1 - e] && (g.z(y) == 6 || g.z(y) == 7)) ++heavy;
      conjugated = conjugated || m > 1 || (levelA > 0 && bond.type == 1 && heavy == 2);
    }
  }
  // With both the level and the selection rule on, a conjugated end overrides the maximum: the 2
  // and 3 of a flat end on a tetrahedral carbon give 2 instead of 3.
  if (levelA > 0 && job.selectionRule > 0 && conjugated && (value[0] == 2 || value[1] == 2)) return 2;
  return std::max(value[0], value[1]);
}

namespace {

// Candidates and their folds: single bonds between non-terminal atoms outside rings, less the
// forms the levels leave fixed.
void markCandidateRotors(ConfJob& job, const Graph& g, int levelA, int levelB) {
  const int n = static_cast<int>(job.atoms.size());
  std::vector<int> ringAtom(n, 0);
  for (const ConfRingFlip& r : job.ringEntries) ringAtom[r.atoms[0]] = 1;
  // Complements bondInRing, which follows the bonds themselves and so also finds a ring that has
  // no entry in the ring list.
  auto shareRing = [&](int a, int b) {
    for (const ConfRingFlip& r : job.ringEntries)
      if (std::find(r.atoms.begin(), r.atoms.end(), a) != r.atoms.end() &&
          std::find(r.atoms.begin(), r.atoms.end(), b) != r.atoms.end())
        return true;
    return false;
  };
  // Holds for OH and NH2 ends as well as methyl. These are fixed only from levelB 1, whereas
  // methylEnd applies at every level.
  auto hydrogenOnly = [&](int x, int partner) {
    for (int y : g.nb[x])
      if (y != partner && !(g.z(y) == 1 && g.order(x, y) == 1)) return false;
    return true;
  };
  auto methylEnd = [&](int x, int partner) {
    return g.z(x) == 6 && g.degree(x) == 4 && hydrogenOnly(x, partner);
  };
  // Turning about a bond to a linear atom moves nothing off the axis. Carbon is judged by its bond
  // types; otherwise the angle decides, within 0.05 radians: 178 degrees is 0.035 away and linear,
  // 176 is 0.070 away and not.
  auto linearEnd = [&](int x) {
    if (g.degree(x) != 2) return false;
    const int o1 = g.order(x, g.nb[x][0]), o2 = g.order(x, g.nb[x][1]);
    if (g.z(x) == 6 && ((o1 == 1 && o2 == 3) || (o1 == 3 && o2 == 1) || (o1 == 2 && o2 == 2))) return true;
    return std::fabs(angleAt(job, g.nb[x][0], x, g.nb[x][1]) - std::numbers::pi) < 0.05;
  };
  // Neighbours are pooled over both ends if both are nitrogen. For C-NO2 the nitrogen adds two
  // terminal oxygens and the bond matches; in an N-nitroamine the amine nitrogen's own
  // substituents raise the count above two and it does not.
  auto nitroLike = [&](int a, int b) {
    int others = 0;
    bool allTerminalOxygen = true, anyNitrogen = false;
    for (int x : {a, b}) {
      if (g.z(x) != 7) continue;
      anyNitrogen = true;
      for (int y : g.nb[x]) {
        if (y == a || y == b) continue;
        ++others;
        allTerminalOxygen = allTerminalOxygen && g.z(y) == 8 && g.degree(y) == 1;
      }
    }
    return anyNitrogen && others == 2 && allTerminalOxygen;
  };
  for (int b = 0; b < static_cast<int>(job.bonds.size()); ++b) {
    ConfBond& bond = job.bonds[b];
    // Cleared before any test, so a bond rejected below never keeps a fold value from the input or
    // an earlier call.
    bond.folds = 0;
    const int x = bond.a, y = bond.b;
    if (x == y) continue;
    if ((ringAtom[x] && ringAtom[y] && shareRing(x, y)) || bondInRing(job, b)) continue;
    if (g.z(x) == 0 || g.z(y) == 0 || g.degree(x) < 2 || g.degree(y) < 2 || bond.type != 1) continue;
    if (nitroLike(x, y)) continue;
    if (levelA < 1 && (amideBond(g, x, y) || amideBond(g, y, x))) continue;
    if (levelA != 3 && (esterBond(g, x, y) || esterBond(g, y, x))) continue;
    if (levelB >= 1 && (hydrogenOnly(x, y) || hydrogenOnly(y, x))) continue;
    if (methylEnd(x, y) || methylEnd(y, x)) continue;
    if (linearEnd(x) || linearEnd(y)) continue;
    bond.folds = bondFoldValue(job, b);
  }
}

}  // namespace

int selectTorsions(ConfJob& job) {
  int levelA = 0, levelB = 0;
  bool findBoa = false;
  selectionLevels(job, levelA, levelB, findBoa);
  // Must precede the candidate marking and ringBits: labelling perceives and describes the rings,
  // and both read those entries.
  const std::vector<std::string> label = labelFunctionalGroups(job);
  const Graph g(job);
  markCandidateRotors(job, g, levelA, levelB);
  auto ringBits = [&](int atom) {
    const int e = smallestRingOf(job, atom);
    return e < 0 ? 0u : job.ringEntries[e].bits;
  };
  // An end whose v other neighbours rank equal, with nothing rotatable beyond them, repeats
  // itself every 1/v turn: the bond's positions are all the same conformer.
  auto symmetricEnd = [&](int x, int partner, int v) {
    std::vector<int> others;
    for (int y : g.nb[x])
      if (y != partner) others.push_back(y);
    // The fold value must match the number of other neighbours: a threefold bond needs three equal
    // ones, a twofold bond two.
    if (static_cast<int>(others.size()) != v) return false;
    for (int y : others)
      for (int k : g.bonds[y]) {
        const ConfBond& beyond = job.bonds[k];
        // The bond back to x is the one that joins y to this end, not something beyond it.
        if ((beyond.a == x || beyond.b == x)) continue;
        if (beyond.folds > 0) return false;
      }
    if (ringBits(x) & 0x02) return false;
    return rankNeighbours(job, others, {}, x) == 1;
  };
  auto aromatic = [&](int atom) { return (ringBits(atom) & 0x01) != 0; };
  // Repeats because dropping one rotor can free another. In X-C(CF3)3 the outer bond is held while
  // the C-CF3 bonds still have folds; once their label drops them, the three groups can rank equal
  // and the outer bond goes too. Folds only fall to 0 here, so the loop ends.
  for (bool dropped = true; dropped;) {
    dropped = false;
    for (ConfBond& bond : job.bonds) {
      const int v = bond.folds;
      if (v <= 0) continue;
      const int x = bond.a, y = bond.b;
      const std::string &lx = label[x], &ly = label[y];
      bool drop = symmetricEnd(x, y, v) || symmetricEnd(y, x, v) || labelIn(lx, {"Me", "CF3", "tBut"}) ||
                  labelIn(ly, {"Me", "CF3", "tBut"});
      // At this level bonds are also dropped whose positions do differ: twofold bonds from an
      // aromatic ring to small groups, bonds to carboxyl groups, and the inner bonds of alkyl
      // chains. In a butyl chain both the Cnl-Cnl and the Cnl-Et bonds go.
      if (!drop && levelB >= 2) {
        auto polarEnd = [&](const std::string& l) { return labelIn(l, {"OMe", "Et", "COO-", "COOH"}); };
        auto alkyl = [&](const std::string& l) { return labelIn(l, {"Me", "Et", "Cnl"}); };
        drop =
            (v == 2 && ((aromatic(x) && polarEnd(ly)) || (aromatic(y) && polarEnd(lx)))) ||
            (v == 2 && ((aromatic(x) && symmetricEnd(y, x, 3)) || (aromatic(y) && symmetricEnd(x, y, 3)))) ||
            labelIn(lx, {"COO-", "COOH"}) || labelIn(ly, {"COO-", "COOH"}) || (lx == "Cnl" && alkyl(ly)) ||
            (ly == "Cnl" && alkyl(lx));
      }
      if (drop) {
        bond.folds = 0;
        dropped = true;
      }
    }
  }
  if (levelA >= 2) {
    // Of two substituent rotors at opposite positions of a benzene ring only one is kept.
    for (ConfBond& bond : job.bonds) {
      if (bond.folds != 2) continue;
      for (int end : {bond.a, bond.b}) {
        const int e = smallestRingOf(job, end);
        if (e < 0) continue;
        const ConfRingFlip& r = job.ringEntries[e];
        if ((r.bits & 0x11) != 0x11) continue;
        // Picks the index of the opposite position: an end found at subPos[0] looks at entry 1,
        // and the reverse. -1 means the end is neither of the two.
        const int at = r.subPos[0] == end ? 1 : (r.subPos[1] == end ? 0 : -1);
        if (at < 0 || r.subPos[at] < 0 || r.subAtom[at] < 0) continue;
        // Clearing takes effect at once, so when both rotors are twofold the one earlier in the
        // bond table is dropped and the later one, finding no partner, stays. A partner with
        // another fold value is never cleared itself but still removes this one.
        for (const ConfBond& other : job.bonds)
          if (&other != &bond && other.folds > 0 &&
              ((other.a == r.subPos[at] && other.b == r.subAtom[at]) ||
               (other.b == r.subPos[at] && other.a == r.subAtom[at])))
            bond.folds = 0;
      }
    }
  }
  // Runs after the reductions on purpose of their tests: symmetricEnd compares the fold value with
  // the neighbour count, and the ring step takes only bonds that were twofold before this change.
  if (levelB >= 2)
    for (ConfBond& bond : job.bonds)
      if (bond.folds == 3 && (g.z(bond.a) == 7 || g.z(bond.b) == 7)) bond.folds = 2;
  // Rebuilt from the final folds, in bond-table order, so the list holds exactly the bonds with a
  // positive fold value and may be empty.
  job.rotors.clear();
  for (int b = 0; b < static_cast<int>(job.bonds.size()); ++b)
    if (job.bonds[b].folds > 0) job.rotors.push_back(b);
  return 1;
}

}  // namespace qv::conformers
