// The shipped database: every entry decodes and still gets its stored SMILES from our writer,
// InChIs agree with the package's, and the names users look for come out.
#include <gtest/gtest.h>

#include <map>
#include <sstream>

#include "namedb_fixture.h"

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

TEST(Shipped, InchiOfOurSmilesMatchesThePackage) {
  std::istringstream in(readFile(reference("shipped_inchi.tsv")));
  std::map<std::string, std::string> ours, theirs;
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream f(line);
    std::string name, smiles, a, b;
    std::getline(f, name, '\t'), std::getline(f, smiles, '\t'), std::getline(f, a, '\t'), std::getline(f, b, '\t');
    ours[smiles] = a, theirs[smiles] = b;
  }
  for (const auto& [key, c] : shipped().clusters())
    for (const auto& e : c->entries) {
      ASSERT_TRUE(ours.count(e->smiles)) << e->compoundName();
      EXPECT_EQ(ours[e->smiles], theirs[e->smiles]) << e->compoundName() << " " << e->smiles;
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
}

}  // namespace
