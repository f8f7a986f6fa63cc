// The model_dump tool run on small structures: bond orders, aromatic bonds, ring counts, R/S
// labels, weights and fitted mappings against RDKit's; hydrogen bonds, fragments, given bond
// lists, transition codes and the search of the shipped template database.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "qv/testing/temp_dir.h"

namespace {

// One run's outcome: status stays -1 unless the run exits normally, lines holds its standard
// output without the newlines, and of picks records by their first word and strips it, so
// of("bond") turns "bond 1 2 5" into "1 2 5".
struct DumpRun {
  int status = -1;
  std::vector<std::string> lines;
  std::vector<std::string> of(const std::string& kind) const {
    std::vector<std::string> out;
    // The space after the kind is compared too, so "map" does not take "mappings 1", nor
    // "tautomer" the line "tautomers 2".
    for (const std::string& l : lines)
      if (l.compare(0, kind.size() + 1, kind + " ") == 0) out.push_back(l.substr(kind.size() + 1));
    return out;
  }
};

// The tool run on the arguments, each passed as one word.
DumpRun run(const std::vector<std::string>& args) {
  std::string cmd = QV_MODEL_DUMP;
  // Single quotes keep the shell from splitting or expanding an argument, so an argument must not
  // hold a single quote itself.
  for (const std::string& a : args) cmd += " '" + a + "'";
  cmd += " 2>/dev/null";
  DumpRun r;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return r;
  char buf[4096];
  // A line longer than 4095 characters would arrive as several entries, as fgets stops at a full
  // buffer.
  while (std::fgets(buf, sizeof buf, p)) {
    std::string l(buf);
    if (!l.empty() && l.back() == '\n') l.pop_back();
    r.lines.push_back(l);
  }
  const int st = pclose(p);
  // -1 keeps a run that ended abnormally apart from the status 1 the tool returns when it refuses
  // its input.
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return r;
}

DumpRun dump(const std::string& xyz, const std::string& bonds = "") {
  return bonds.empty() ? run({xyz}) : run({xyz, bonds});
}

std::string fixture(const std::string& name) { return std::string(QV_DUMP_FIXTURES) + "/" + name; }

std::string temp(const std::string& name, const std::string& text) {
  // Made on the first call, shared by the tests of this process and removed at its exit. A
  // repeated name overwrites the earlier file, so files needed by one run must have different
  // names.
  static const qvtest::TempDir scratch("qv-model-dump");
  const std::string path = scratch / name;
  std::ofstream(path) << text;
  return path;
}

// What the reference file says of one structure. A bond's key is its two atom numbers, lower
// first, as the test orders the tool's own pairs; order 5 is aromatic. rs maps an atom number to
// its R or S label.
struct Reference {
  std::map<std::tuple<int, int>, int> bonds;
  int rings = 0;
  std::map<int, std::string> rs;
  double weight = 0;
};

// Gathers the "NAME KIND values" lines by name. Other kinds, such as tautomer lines, add no
// values, but their name still gets an entry, and the test then expects no bonds and no rings
// unless other lines fill them in.
std::map<std::string, Reference> references() {
  std::map<std::string, Reference> out;
  std::ifstream in(fixture("rdkit.txt"));
  std::string line;
  while (std::getline(in, line)) {
    // A line with " onto " starts with a query's name, which would otherwise become a structure of
    // its own here.
    if (line.empty() || line[0] == '#' || line.find(" onto ") != std::string::npos) continue;
    std::istringstream s(line);
    std::string name, kind;
    s >> name >> kind;
    Reference& r = out[name];
    if (kind == "bond") {
      int i, j, order;
      s >> i >> j >> order;
      r.bonds[{i, j}] = order;
    } else if (kind == "rings") {
      s >> r.rings;
    } else if (kind == "rs") {
      int i;
      std::string label;
      s >> i >> label;
      r.rs[i] = label;
    } else if (kind == "weight") {
      s >> r.weight;
    }
  }
  return out;
}

TEST(ModelDump, BondsRingsLabelsAndWeightAgreeWithRDKit) {
  const auto refs = references();
  ASSERT_FALSE(refs.empty());
  for (const auto& [name, ref] : refs) {
    SCOPED_TRACE(name);
    const DumpRun r = dump(fixture(name + ".xyz"));
    ASSERT_EQ(r.status, 0);
    std::map<std::tuple<int, int>, int> bonds;
    for (const std::string& b : r.of("bond")) {
      int i, j, type;
      std::istringstream(b) >> i >> j >> type;
      // Lower atom first, whichever end the tool prints first, so that "bond 7 1 1" matches the
      // key {1, 7}.
      bonds[{std::min(i, j), std::max(i, j)}] = type;
    }
    EXPECT_EQ(bonds, ref.bonds);
    // Every aromatic bond is listed again, and only those.
    std::set<std::tuple<int, int>> aromatic, want;
    for (const std::string& b : r.of("aromatic")) {
      int i, j;
      std::istringstream(b) >> i >> j;
      aromatic.insert({std::min(i, j), std::max(i, j)});
    }
    for (const auto& [k, order] : ref.bonds)
      if (order == 5) want.insert(k);
    EXPECT_EQ(aromatic, want);
    EXPECT_EQ(static_cast<int>(r.of("ring").size()), ref.rings);
    std::map<int, std::string> rs;
    for (const std::string& l : r.of("rs")) {
      int i;
      std::string label;
      std::istringstream(l) >> i >> label;
      rs[i] = label;
    }
    EXPECT_EQ(rs, ref.rs);
    ASSERT_EQ(r.of("weight").size(), 1u);
    const int atoms = std::stoi(r.of("atoms").at(0));
    // The tolerance grows with the atom count, as a small difference in an element's weight adds
    // up over the atoms: 12 atoms allow 0.12.
    EXPECT_NEAR(std::stod(r.of("weight")[0]), ref.weight, 0.01 * atoms);
    EXPECT_EQ(r.of("fragment").size(), 1u);
  }
}

// "QUERY onto TARGET match|rmsd VALUE" lines of the reference file.
std::map<std::pair<std::string, std::string>, std::map<std::string, double>> pairs() {
  std::map<std::pair<std::string, std::string>, std::map<std::string, double>> out;
  std::ifstream in(fixture("rdkit.txt"));
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream s(line);
    std::string query, onto, target, kind;
    double value;
    // Other lines can fill these five variables as well: "benzene bond 1 2 5" reads with onto as
    // "bond", so the word itself must be checked. The value is then kept under match or rmsd.
    if (s >> query >> onto >> target >> kind >> value && onto == "onto") out[{query, target}][kind] = value;
  }
  return out;
}

TEST(ModelDump, MappingsAndTheirFitAgainstRDKit) {
  const auto all = pairs();
  ASSERT_EQ(all.size(), 2u);
  for (const auto& [names, ref] : all) {
    SCOPED_TRACE(names.first);
    const DumpRun r = run({fixture(names.second + ".xyz"), "--query", fixture(names.first + ".xyz")});
    ASSERT_EQ(r.status, 0);
    const int mappings = std::stoi(r.of("mappings").at(0));
    EXPECT_EQ(mappings > 0, ref.at("match") == 1);
    EXPECT_EQ(static_cast<int>(r.of("map").size()), mappings);
    if (!mappings) continue;
    // The heavy atoms come in the target's order: one mapping, the identity.
    EXPECT_EQ(r.of("map"), std::vector<std::string>{"1: 1 2 3 4 5"});
    std::istringstream score(r.of("score").at(0));
    int k;
    double s;
    score >> k >> s;
    // The score is expected to be the rmsd divided by the root of the atom count: over five atoms,
    // an rmsd of 0.1 prints as about 0.0447. The factor holds only for queries of five atoms.
    EXPECT_NEAR(s * std::sqrt(5.0), ref.at("rmsd"), 1e-4);
  }
}

TEST(ModelDump, TautomerCandidatesAreRDKitsWithCarbonHydrogensKept) {
  std::map<std::string, std::set<std::string>> want;
  std::ifstream in(fixture("rdkit.txt"));
  for (std::string line; std::getline(in, line);) {
    const size_t at = line.find(" tautomer H on ");
    // Skips the ten characters of " tautomer ", so "NAME tautomer H on 1 4" keeps "H on 1 4", the
    // same form that is cut below from "1: H on 1 4".
    if (at != std::string::npos) want[line.substr(0, at)].insert(line.substr(at + 10));
  }
  ASSERT_EQ(want.size(), 2u);
  for (const auto& [name, candidates] : want) {
    SCOPED_TRACE(name);
    const DumpRun r = run({fixture(name + ".xyz"), "--tautomers"});
    ASSERT_EQ(r.status, 0);
    std::set<std::string> got;
    for (const std::string& t : r.of("tautomer")) got.insert(t.substr(t.find(':') + 2));
    EXPECT_EQ(got, candidates);
    // got merges equal candidates, so the printed total is compared too: a candidate listed twice
    // fails here.
    EXPECT_EQ(r.of("tautomers"), std::vector<std::string>{std::to_string(candidates.size())});
  }
  // Water has donors but no acceptor: no candidate.
  const DumpRun water = run({temp("water.xyz", "3\nw\nO 0 0 0\nH 0.957 0 0\nH -0.240 0.927 0\n"), "--tautomers"});
  EXPECT_EQ(water.of("tautomers"), std::vector<std::string>{"0"});
}

// A linear water dimer: the donor's H1 points at the acceptor's O, 1.94 A away.
const char* kWaterDimer =
    "6\nwater dimer\n"
    "O 0.000 0.000 0.000\nH 0.957 0.000 0.000\nH -0.240 0.927 0.000\n"
    "O 2.900 0.000 0.000\nH 3.140 0.600 0.700\nH 3.140 0.600 -0.700\n";

TEST(ModelDump, HydrogenBondsAndFragmentsOfAWaterDimer) {
  const DumpRun r = dump(temp("water2.xyz", kWaterDimer));
  ASSERT_EQ(r.status, 0);
  EXPECT_EQ(r.of("hbond"), std::vector<std::string>{"2 4"});
  // The hydrogen bond does not join the two molecules into one fragment.
  EXPECT_EQ(r.of("fragment"), (std::vector<std::string>{"1: 1 2 3", "2: 4 5 6"}));
  EXPECT_TRUE(r.of("ring").empty());
  // Pulled 1 A further apart there is no hydrogen bond.
  const DumpRun far = dump(temp("water2far.xyz",
                            "6\nx\nO 0 0 0\nH 0.957 0 0\nH -0.240 0.927 0\n"
                            "O 3.900 0 0\nH 4.140 0.600 0.700\nH 4.140 0.600 -0.700\n"));
  ASSERT_EQ(far.status, 0);
  EXPECT_TRUE(far.of("hbond").empty());
}

TEST(ModelDump, AGivenKekuleBondListBecomesAromatic) {
  // Benzene's own coordinates with alternating single and double bonds typed by hand.
  std::string bonds = "1 2 2\n2 3 1\n3 4 2\n4 5 1\n5 6 2\n6 1 1\n";
  // Carbon i carries hydrogen i + 6, from 1-7 to 6-12, which relies on the fixture listing its
  // carbons first.
  for (int i = 1; i <= 6; ++i) bonds += std::to_string(i) + " " + std::to_string(i + 6) + " 1\n";
  const DumpRun r = dump(fixture("benzene.xyz"), temp("benzene.bonds", bonds));
  ASSERT_EQ(r.status, 0);
  EXPECT_EQ(r.of("aromatic").size(), 6u);
  ASSERT_EQ(r.of("ring").size(), 1u);
  std::istringstream ring(r.of("ring")[0]);
  std::string size;
  ring >> size;
  std::set<int> members;
  for (int a; ring >> a;) members.insert(a);
  EXPECT_EQ(size, "6:");
  EXPECT_EQ(members, (std::set<int>{1, 2, 3, 4, 5, 6}));
  // A bond list without the ring's bonds leaves six fragments.
  std::string spokes;
  for (int i = 1; i <= 6; ++i) spokes += std::to_string(i) + " " + std::to_string(i + 6) + " 1\n";
  const DumpRun open = dump(fixture("benzene.xyz"), temp("spokes.bonds", spokes));
  EXPECT_EQ(open.of("fragment").size(), 6u);
  EXPECT_TRUE(open.of("aromatic").empty());
}

// Methane's H1 passing to a hydroxyl's O, and F- approaching CH3Cl from behind.
const char* kHydrogenTransfer =
    "7\nht\nC 0 0 0\nH 1.09 0 0\nO 2.6 0.2 0\nH -0.36 1.03 0\nH -0.36 -0.51 0.89\nH -0.36 -0.51 -0.89\n"
    "H 3.0 1.1 0.1\n";
const char* kSN2 = "6\nsn2\nC 0 0 0\nF -3.0 0 0\nCl 1.78 0 0\nH -0.36 1.0 0\nH -0.36 -0.5 0.87\nH -0.36 -0.5 -0.87\n";

TEST(ModelDump, TransitionCodesAndTheShippedTemplateSearch) {
  struct Case {
    const char* label;
    const char* xyz;
    const char* arrow;
    // The element numbers of the two bonds, closed by 0. In these cases the lower element leads
    // each pair and the pairs are in ascending order: 1,3,2,1 on kSN2 moves C-Cl onto F-C, written
    // 6 9 6 17 0. So the hydrogen transfer drawn in either direction expects one code.
    const char* code;
    const char* reaction;
  } cases[] = {
      {"hydrogen transfer", kHydrogenTransfer, "1,2,2,3", "1 6 1 8 0", "No Match"},
      {"the same arrow drawn back", kHydrogenTransfer, "3,2,2,1", "1 6 1 8 0", "No Match"},
      {"SN2", kSN2, "1,3,2,1", "6 9 6 17 0", "SN2 F- + CH3Cl (Exact)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const DumpRun r = run({temp("arrow.xyz", c.xyz), "--arrow", c.arrow, "--db", QV_TS_DB});
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(r.of("code"), std::vector<std::string>{c.code});
    EXPECT_EQ(r.of("reaction"), std::vector<std::string>{c.reaction});
  }
  // Without arrows there is no code and no search.
  const DumpRun plain = run({temp("plain.xyz", kSN2), "--db", QV_TS_DB});
  EXPECT_TRUE(plain.of("code").empty());
  EXPECT_TRUE(plain.of("reaction").empty());
}

TEST(ModelDump, UnreadableInputIsRefusedWithAStatus) {
  // A valid file, so that in the cases using it only the other arguments can cause the refusal.
  const std::string h2 = temp("h2.xyz", "2\nx\nH 0 0 0\nH 0.74 0 0\n");
  struct Case {
    const char* label;
    std::vector<std::string> args;
  } cases[] = {
      {"missing file", {"/nonexistent/x.xyz"}},
      {"no count", {temp("nocount.xyz", "water\nO 0 0 0\n")}},
      {"short atom list", {temp("short.xyz", "3\nx\nO 0 0 0\nH 1 0 0\n")}},
      {"unknown element", {temp("elem.xyz", "1\nx\nXq 0 0 0\n")}},
      {"bond past the atoms", {h2, temp("far.bonds", "1 3 1\n")}},
      {"bond to itself", {h2, temp("self.bonds", "1 1 1\n")}},
      {"arrow past the atoms", {h2, "--arrow", "1,2,2,9"}},
      {"arrow of three atoms", {h2, "--arrow", "1,2,2"}},
      {"arrow with a negative atom", {h2, "--arrow", "1,2,-2,1"}},
      {"query bonds without a query", {h2, "--query-bonds", temp("q.bonds", "1 2 1\n")}},
      {"three files", {h2, h2, h2}},
      {"unknown option", {h2, "--frobnicate"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const DumpRun r = run(c.args);
    EXPECT_EQ(r.status, 1);
    // The tool makes these checks before its first record, so a refused run prints nothing on
    // standard output.
    EXPECT_TRUE(r.lines.empty());
  }
}

}  // namespace
