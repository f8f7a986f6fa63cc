// The shipped database: every entry decodes and still gets its stored SMILES from our writer,
// InChIs agree with the package's, and the names users look for come out.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <sstream>

#include "namedb_fixture.h"
#include "qv/formats/mdl.h"
#include "qv/formats/stream.h"
#include "qv/testing/child_process.h"

using namespace namedb_test;
using qv::namedb::NameDatabase;

namespace {

NameDatabase& shipped() {
  static NameDatabase* db = [] {
    auto* d = new NameDatabase;
    d->LoadNow(QV_NAMEDB_SHIPPED);
    return d;
  }();
  return *db;
}

TEST(Shipped, EveryEntryDecodesToItsSmiles) {
  NameDatabase& db = shipped();
  ASSERT_TRUE(db.loaded());
  ASSERT_GT(db.clusters().size(), 300u);
  qv::formats::CSmilesWriter writer;
  for (const auto& [key, c] : db.clusters())
    for (const auto& e : c->entries) {
      Molecule m;
      std::string log;
      qv::namedb::QVEntryToQmol(db, *e, &m.m, nullptr, &log);
      ASSERT_GT(m.atoms(), 0) << e->compoundName() << log;
      EXPECT_EQ(writer.PutToSmiles(&m.m), e->smiles) << e->compoundName();
      EXPECT_EQ(e->theory, "3-21G");
    }
}

// The stored SMILES is the package's molecule: Open Babel's InChI of it equals the InChI of the
// CML file, or (where Open Babel misreads ring-closure bond stereo, as in the cyclooctenes) RDKit's
// canonical SMILES of it equals RDKit's of the record with its stereo from 3D.
TEST(Shipped, StoredSmilesIsThePackagesMolecule) {
  // Norbornane's bridgeheads get a configuration from the 3D coordinates that its ring system
  // allows in one form only.
  const std::set<std::string> known = {"Bicyclo[2.2.1]heptane"};
  std::istringstream in(readFile(reference("shipped_inchi.tsv")));
  std::map<std::string, std::vector<std::string>> rows;
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream f(line);
    std::vector<std::string> cols;
    for (std::string c; std::getline(f, c, '\t');) cols.push_back(c);
    cols.resize(6);
    rows[cols[1]] = cols;
  }
  for (const auto& [key, c] : shipped().clusters())
    for (const auto& e : c->entries) {
      ASSERT_TRUE(rows.count(e->smiles)) << e->compoundName();
      const std::vector<std::string>& r = rows[e->smiles];
      const bool same = r[2] == r[3] || (!r[4].empty() && r[4] == r[5]);
      EXPECT_EQ(same, !known.count(e->compoundName())) << e->compoundName() << " " << e->smiles;
    }
}

// The entries whose package data named or drew them wrongly: each name finds its molecule, and the
// molecule (written as chemists write it) finds its name. The SMILES are the molecules' usual ones.
TEST(Shipped, CorrectedEntriesHaveTheirNamesStructures) {
  struct Case {
    const char* name;    // as a user asks for it
    const char* smiles;  // the molecule the name means
    const char* stored;  // the stored name
  };
  const Case cases[] = {
      {"nitrobenzene", "[O-][N+](=O)c1ccccc1", "Nitrobenzene"},
      {"nitromethane", "C[N+](=O)[O-]", "Nitromethane"},
      {"nitroethane", "CC[N+](=O)[O-]", "Nitroethane"},
      {"2-chloro-4-nitroaniline", "Nc1ccc(cc1Cl)[N+](=O)[O-]", "2-Chloro-4-nitroaniline"},
      {"(S)-2-Amino-3-(4-nitrophenyl)propanoic acid", "N[C@@H](Cc1ccc(cc1)[N+](=O)[O-])C(=O)O",
       "(S)-2-Amino-3-(4-nitrophenyl)propanoic acid"},
      {"3-bromophenol", "Oc1cccc(Br)c1", "3-Bromophenol"},
      {"2-bromophenol", "Oc1ccccc1Br", "2-Bromophenol"},
      {"1R-camphor", "CC1(C)[C@@H]2CC[C@@]1(C)C(=O)C2", "(1R,4R)-1,7,7-Trimethylnorbornan-2-one"},
      {"L-ascorbic acid", "OC[C@H](O)[C@H]1OC(=O)C(O)=C1O",
       "(5R)-5-[(1S)-1,2-Dihydroxyethyl]-3,4-dihydroxyfuran-2(5H)-one"},
      {"propane-2-thiol", "CC(C)S", "Propane-2-thiol"},
  };
  NameDatabase& db = shipped();
  qv::formats::CSmilesWriter writer;
  for (const Case& c : cases) {
    const std::string want = canonical(c.smiles);
    EXPECT_EQ(db.NameForSmiles(want), c.stored) << c.smiles;
    const qv::namedb::NameEntry* e = db.EntryNamed(c.name);
    ASSERT_NE(e, nullptr) << c.name;
    EXPECT_EQ(e->compoundName(), c.stored);
    Molecule m;
    std::string log;
    qv::namedb::QVEntryToQmol(db, *e, &m.m, nullptr, &log);
    EXPECT_EQ(writer.PutToSmiles(&m.m), want) << c.name << log;
  }
  // The package's wrong names are not kept beside the right ones.
  for (const char* gone : {"(1R,4S)-1,7,7-Trimethylnorbornan-2-one",
                           "(2R)-2-[(1S)-1,2-Dihydroxyethyl]-4,5-dihydroxyfuran-3-one"})
    EXPECT_EQ(db.EntryNamed(gone), nullptr) << gone;
}

// The scan parses candidates without coordinates: the same atoms, bonds and bond types.
TEST(Shipped, CandidatesWithoutGeometryHaveTheSameGraph) {
  auto graph = [](const qv::molecule::MoleculeRecord& m) {
    std::string out;
    const auto* s = m.mainStructure;
    for (int i = 0; s && i < s->centerCount; ++i)
      out += std::to_string(s->centers[i]->atomicNumber) + ":" + std::to_string(qv::molecule::GetCenterBondProfile(s->centers[i])) + " ";
    for (int i = 0; s && i < s->linkCount; ++i) out += std::to_string(s->links[i]->type);
    return out;
  };
  for (const auto& [key, c] : shipped().clusters()) {
    Molecule full, bare;
    qv::formats::CSmilesReader a, b;
    b.SetGeometry(false);
    std::string error;
    int position = 0;
    ASSERT_EQ(a.GetFromSmiles(&full.m, key, error, &position), 0) << key;
    ASSERT_EQ(b.GetFromSmiles(&bare.m, key, error, &position), 0) << key;
    EXPECT_EQ(graph(bare.m), graph(full.m)) << key;
  }
}

TEST(Shipped, NamesOfBuiltMolecules) {
  NameDatabase& db = shipped();
  EXPECT_EQ(db.NameForSmiles(canonical("CCO")), "Ethanol");
  const qv::namedb::NameCluster *r = nullptr, *s = nullptr;
  EXPECT_EQ(db.NameForSmiles(canonical("C[C@@H](O)CC"), &r), "(2R)-Butan-2-ol");
  EXPECT_EQ(db.NameForSmiles(canonical("C[C@H](O)CC"), &s), "(2S)-Butan-2-ol");
  EXPECT_EQ(r, s);
  const qv::namedb::NameCluster *cis = nullptr, *trans = nullptr;
  db.NameForSmiles(canonical("N[C@@H]1CCCC[C@H]1N"), &cis);
  db.NameForSmiles(canonical("N[C@@H]1CCCC[C@@H]1N"), &trans);
  ASSERT_NE(cis, nullptr);
  ASSERT_NE(trans, nullptr);
  EXPECT_NE(cis, trans);
  std::vector<std::string> names;
  for (const auto* e : db.FastAddChemNameMatchesToEntryArray("butan-2-ol", "3-21G")) names.push_back(e->compoundName());
  EXPECT_NE(std::find(names.begin(), names.end(), "(2R)-Butan-2-ol"), names.end());
  EXPECT_NE(std::find(names.begin(), names.end(), "(2S)-Butan-2-ol"), names.end());
  EXPECT_FALSE(db.FastAddChemNameMatchesToEntryArray("benz", "3-21G").empty());
  // The common names of the package's file names find the systematically named molecules.
  const std::vector<std::pair<std::string, std::string>> common = {
      {"caffeine", "1,3,7-Trimethylpurine-2,6-dione"}, {"Dimethyl Sulfoxide", "Methylsulfinylmethane"},
      {"ACETONE", "Propanone"}, {"l-alanine", "(2S)-2-Aminopropanoic acid"}};
  for (const auto& [text, want] : common) {
    names.clear();
    for (const auto* e : db.FastAddChemNameMatchesToEntryArray(text, "3-21G")) names.push_back(e->compoundName());
    EXPECT_NE(std::find(names.begin(), names.end(), want), names.end()) << text;
  }
}

// Benzene as the kit draws it: hydrogens are free valences without an element, the ring is a
// Kekule one. With `wild` its free valences are wildcards.
void drawnBenzene(Molecule& q, bool wildcards) {
  qv::molecule::StructureRecord* s = q.s();
  std::vector<int> hydrogens;
  for (int i = 0; i < s->centerCount; ++i)
    if (s->centers[i]->atomicNumber == 1) hydrogens.push_back(i);
  // Around the ring from the first carbon, double and single in turn.
  qv::molecule::CenterRecord* from = nullptr;
  qv::molecule::CenterRecord* at = s->centers[0];
  for (int k = 0; k < 6; ++k) {
    for (int l = 0; l < at->linkCount; ++l) {
      qv::molecule::LinkRecord* link = at->links[l];
      qv::molecule::CenterRecord* next = qv::molecule::otherEnd(link, at);
      if (next->atomicNumber != 6 || next == from || (k < 5 && next == s->centers[0])) continue;
      link->type = k % 2 == 0 ? qv::molecule::kLinkDouble : qv::molecule::kLinkSingle;
      from = at, at = next;
      break;
    }
  }
  for (int i : hydrogens) {
    s->centers[i]->atomicNumber = 0;
    s->centers[i]->flags |= qv::molecule::kCenterOpenValence;
  }
  if (wildcards) wild(q, hydrogens);
}

std::set<std::string> searchNames(NameDatabase& db, Molecule& q) {
  std::set<std::string> names;
  EXPECT_EQ(db.SearchNow(&q.m), 0);
  for (size_t i = 0; i < db.hits().size(); ++i)
    for (const auto& e : db.hits().at(i)->entries) names.insert(e->compoundName());
  return names;
}

// RDKit's matches (stored) of a benzene ring in the shipped molecules, by name.
std::map<std::string, bool> rdkitRingHits() {
  std::map<std::string, bool> out;
  std::istringstream in(readFile(reference("phenyl_rdkit.tsv")));
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream f(line);
    std::string name, ring;
    std::getline(f, name, '\t');
    std::getline(f, ring, '\t');
    out[name] = ring == "1";
  }
  return out;
}

TEST(Shipped, DrawnBenzeneFindsItselfAndWithWildcardsEveryBenzeneRing) {
  NameDatabase& db = shipped();
  Molecule plain("c1ccccc1");
  drawnBenzene(plain, false);
  EXPECT_EQ(searchNames(db, plain), (std::set<std::string>{"Benzene"}));
  Molecule ring("c1ccccc1");
  drawnBenzene(ring, true);
  const std::set<std::string> ours = searchNames(db, ring);
  std::vector<std::string> missed, extra;
  for (const auto& [name, hit] : rdkitRingHits()) {
    if (hit && !ours.count(name)) missed.push_back(name);
    if (!hit && ours.count(name)) extra.push_back(name);
  }
  // Missed by design: a wildcard's bond is a single one, so the ring's atoms need exactly two
  // aromatic bonds and a single one; the fused atoms of these ring systems have three aromatic
  // bonds.
  EXPECT_EQ(missed, (std::vector<std::string>{"(2R)-2-Amino-3-(1H-indol-3-yl)propanoic acid",
                                              "(2S)-2-Amino-3-(1H-indol-3-yl)propanoic acid",
                                              "(4S)-2-(6-Hydroxy-1,3-benzothiazol-2-yl)-4,5-dihydrothiazole-4-"
                                              "carboxylic acid",
                                              "1,10-Phenanthroline", "1-(1-Benzofuran-2-yl)ethanone", "1H-Indole",
                                              "9H-Carbazole", "Acenaphthene", "Acenaphthene-1,2-dione",
                                              "Acenaphthylene", "Acridine", "Anthracene", "Benzofuran",
                                              "Benzothiophene", "Cinnoline", "Isoquinoline", "Naphthalene",
                                              "Phenanthrene", "Quinazoline", "Quinoline"}));
  EXPECT_EQ(extra, std::vector<std::string>{});
}

// RDKit's entries (stored) holding a benzene ring whose carbons each carry a hydrogen or one
// single bond, by name (a name may come twice), and their number.
std::multiset<std::string> rdkitWildcardRingHits(long* count) {
  std::multiset<std::string> out;
  std::istringstream in(readFile(reference("phenyl_wildcards_rdkit.tsv")));
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream f(line);
    std::string name, smiles, hit;
    std::getline(f, name, '\t');
    std::getline(f, smiles, '\t');
    std::getline(f, hit, '\t');
    if (name == "hits") *count = std::stol(smiles);
    else if (hit == "1") out.insert(name);
  }
  return out;
}

// Every hydrogen of the drawn benzene a wildcard: each of its carbons takes a hydrogen or one
// single bond to anything, so the substituted benzenes come out, and exactly the entries RDKit
// finds with that rule.
TEST(Shipped, BenzeneWithEveryValenceAWildcardFindsTheEntriesRDKitFinds) {
  NameDatabase& db = shipped();
  Molecule ring("c1ccccc1");
  drawnBenzene(ring, true);
  ASSERT_EQ(db.SearchNow(&ring.m), 0);
  std::multiset<std::string> ours;
  for (size_t i = 0; i < db.hits().size(); ++i)
    for (const auto& e : db.hits().at(i)->entries) ours.insert(e->compoundName());
  long count = 0;
  const std::multiset<std::string> rdkit = rdkitWildcardRingHits(&count);
  EXPECT_EQ(ours, rdkit);
  EXPECT_EQ(static_cast<long>(ours.size()), count);
  for (const char* name : {"Toluene", "Phenol", "Benzene", "Nitrobenzene"}) EXPECT_EQ(ours.count(name), 1u) << name;
}

}  // namespace

namespace {

qvtest::RunResult tool(std::vector<std::string> args) {
  qvtest::RunOptions o;
  o.args = std::move(args);
  o.timeout = std::chrono::seconds(60);
  return qvtest::run(QV_NAMEDB_TOOL, o);
}

// The tool runs the application's code without it: names, retrieve-by-name, search, retrieval.
TEST(Tool, LooksUpSearchesAndRetrievesHeadless) {
  const std::string db = QV_NAMEDB_SHIPPED;
  EXPECT_EQ(tool({"lookup", db, "CCO"}).out, "Ethanol\n");
  EXPECT_EQ(tool({"lookup", db, "C[C@@H](O)CC"}).out, "(2R)-Butan-2-ol\n");
  const qvtest::RunResult none = tool({"lookup", db, "CCCCCCCCCCCCCCCCCCCCCCCCCCCCCC"});
  EXPECT_EQ(none.out, "No Match\n");
  EXPECT_EQ(none.exitStatus, 1);
  const std::string names = tool({"names", db, "benz"}).out;
  EXPECT_NE(names.find("Benzene\n"), std::string::npos);
  const std::string hits = tool({"search", db, "c1ccccc1", "--wild", "all"}).out;
  EXPECT_NE(hits.find("Toluene\n"), std::string::npos);
  EXPECT_EQ(hits.find("Cyclohexane\n"), std::string::npos);
  qvtest::TempDir dir;
  const std::string out = dir / "ethanol.sdf";
  const qvtest::RunResult r = tool({"retrieve", db, "ethanol", out});
  EXPECT_EQ(r.exitStatus, 0) << r.err;
  EXPECT_NE(r.out.find("single point at the stored geometry"), std::string::npos);
  const std::string sd = readFile(out);
  EXPECT_EQ(sd.rfind("Ethanol\n", 0), 0u) << sd.substr(0, 40);
  EXPECT_EQ(tool({"retrieve", db, "no such name", out}).out, "No Match\n");
}

// Nitrobenzene as chemists write it, in any order, is found; retrieved, it keeps its charges.
TEST(Tool, ChargeSeparatedNitroFindsAndRetrievesNitrobenzene) {
  const std::string db = QV_NAMEDB_SHIPPED;
  for (const char* smiles : {"[O-][N+](=O)c1ccccc1", "O=[N+]([O-])c1ccccc1", "c1ccc(cc1)[N+]([O-])=O"})
    EXPECT_EQ(tool({"lookup", db, smiles}).out, "Nitrobenzene\n") << smiles;
  qvtest::TempDir dir;
  const std::string out = dir / "nitrobenzene.sdf";
  const qvtest::RunResult r = tool({"retrieve", db, "Nitrobenzene", out});
  ASSERT_EQ(r.exitStatus, 0) << r.err;
  qv::formats::CStream in;
  ASSERT_EQ(in.OpenFile(out.c_str()), 0);
  qv::formats::MolList list;
  ASSERT_EQ(qv::formats::ReadSDFileAll(in, list), 0);
  ASSERT_EQ(list.Count(), 1);
  EXPECT_EQ(qv::formats::CSmilesWriter().PutToSmiles(list[0]), canonical("[O-][N+](=O)c1ccccc1"));
}

}  // namespace

namespace {

// The build step's check of names against structures, on the rows it writes (what OPSIN, Open
// Babel and RDKit said): a name that does not give its stored structure fails it unless
// data/README.md lists it, and a listed name that gives its structure fails it too.
qvtest::RunResult nameCheck(const std::string& tsv, const std::string& readme) {
  qvtest::RunOptions o;
  o.args = {QV_NAMEDB_SCRIPT, "check", tsv, readme};
  o.timeout = std::chrono::seconds(60);
  return qvtest::run(QV_PYTHON, o);
}

TEST(NameCheck, FailsOnAMismatchTheReadmeDoesNotList) {
  const std::string butanolR = "InChI=1S/C4H10O/c1-3-4(2)5/h4-5H,3H2,1-2H3/t4-/m1/s1";
  const std::string butanolS = "InChI=1S/C4H10O/c1-3-4(2)5/h4-5H,3H2,1-2H3/t4-/m0/s1";
  const std::string butanol = "InChI=1S/C4H10O/c1-3-4(2)5/h4-5H,3H2,1-2H3";
  const std::string bromo3 = "InChI=1S/C6H5BrO/c7-5-2-1-3-6(8)4-5/h1-4,8H";
  const std::string bromo2 = "InChI=1S/C6H5BrO/c7-5-3-1-2-4-6(5)8/h1-4,8H";
  const std::string nitro = "InChI=1S/C6H5NO2/c8-7(9)6-4-2-1-3-5-6/h1-5H";
  auto row = [](const std::string& name, const std::string& named, const std::string& inchi,
                const std::string& nameInchi, const char* sound = "1") {
    return "name\t" + name + "\tSMILES\t" + named + "\t" + inchi + "\t" + nameInchi + "\t" + sound + "\n";
  };
  const std::string good = row("Phenol", "Oc1ccccc1", "InChI=1S/C6H6O/c7-6-4-2-1-3-5-6/h1-5,7H",
                               "InChI=1S/C6H6O/c7-6-4-2-1-3-5-6/h1-5,7H") +
                           row("Butan-2-ol", "CC(O)CC", butanolR, butanol);
  auto listing = [](const std::string& rows) {
    return "# data\n\n### Names the check does not confirm\n\n| name | reason | why |\n|---|---|---|\n" + rows +
           "\n## Next\n\n| `Elsewhere` | another structure | not this table |\n";
  };
  struct Case {
    const char* what;
    std::string rows, listed;
    int status;
    std::string said;
  };
  const Case cases[] = {
      {"names that give their structures", good, "", 0, ""},
      {"a name of another isomer", good + row("2-Bromophenol", "Oc1ccccc1Br", bromo3, bromo2), "", 1,
       "not listed in "},
      {"the same, listed", good + row("2-Bromophenol", "Oc1ccccc1Br", bromo3, bromo2),
       "| `2-Bromophenol` | another structure | the package's name |\n", 0, ""},
      {"a name of the other enantiomer", good + row("(2S)-Butan-2-ol", "C[C@H](O)CC", butanolR, butanolS), "", 1,
       "(2S)-Butan-2-ol (another structure)"},
      {"a stored structure with a radical", good + row("Nitrobenzene", "[O-][N+](=O)c1ccccc1", nitro, nitro, "0"), "",
       1, "Nitrobenzene (structure not read as written)"},
      {"a name OPSIN does not read", good + row("Proprane-1-thiol", "", "InChI=1S/C3H8S/c1-2-3-4/h4H,2-3H2,1H3", ""),
       "", 1, "Proprane-1-thiol (no structure from the name)"},
      {"a listed name that now gives its structure", good, "| `Phenol` | another structure | stale |\n", 1,
       "but not found: Phenol (another structure)"},
  };
  for (const Case& c : cases) {
    qvtest::TempDir dir;
    writeFile(dir / "name_check.tsv", "# what the programs said\n" + c.rows);
    writeFile(dir / "README.md", listing(c.listed));
    const qvtest::RunResult r = nameCheck(dir / "name_check.tsv", dir / "README.md");
    EXPECT_EQ(r.exitStatus, c.status) << c.what << "\n" << r.out << r.err;
    if (!c.said.empty()) {
      EXPECT_NE(r.out.find(c.said), std::string::npos) << c.what << "\n" << r.out << r.err;
    }
    if (c.status == 0) {
      EXPECT_EQ(r.out, "") << c.what;
    }
  }
}

// The shipped database passed the check as it was built: the stored rows and the README's table agree.
TEST(NameCheck, ShippedNamesPassWithTheReadmesList) {
  const qvtest::RunResult r = nameCheck(reference("name_check.tsv"), QV_SOURCE_README);
  EXPECT_EQ(r.exitStatus, 0) << r.out << r.err;
}

}  // namespace
