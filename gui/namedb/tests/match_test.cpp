// Substructure matching against the stored graph-matching oracle, directly and through the
// database's screened scan, and the screening profile.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <sstream>

#include "namedb_fixture.h"

using namespace namedb_test;

namespace {

// Compares the substructure matcher with a table of known answers, first on pairs of molecules and
// then through a database search. A query always goes through the same steps: build it, mark its
// wildcard atoms, prepare it, match it. The database scan puts two cheap screens, element profile
// and weight, ahead of the graph match, so the tests also check that neither screen loses a true
// hit. Search results are read from the hits of the database and from the events it sends.
struct Row {
  std::string query;
  std::vector<int> wild;
  std::string target;
  bool hit;
};

std::vector<Row> oracleRows() {
  std::vector<Row> rows;
  // Each line has four columns separated by tabs: query, wildcard atoms, target and answer.
  std::istringstream in(readFile(reference("substructure.tsv")));
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream f(line);
    Row r;
    std::string wild, hit;
    std::getline(f, r.query, '\t');
    std::getline(f, wild, '\t');
    std::getline(f, r.target, '\t');
    std::getline(f, hit, '\t');
    // The atoms are given as a list with commas, "1,5" becoming {1, 5}. An empty column gives no
    // wildcards; empty pieces are left out because stoi throws on them.
    std::istringstream w(wild);
    for (std::string n; std::getline(w, n, ',');)
      if (!n.empty()) r.wild.push_back(std::stoi(n));
    // Only the exact text "1" is a hit; anything else counts as a miss.
    r.hit = hit == "1";
    rows.push_back(r);
  }
  return rows;
}

TEST(Match, AgreesWithTheGraphOracle) {
  const std::vector<Row> rows = oracleRows();
  // Without a lower bound an empty table would pass, as the loop would check nothing.
  ASSERT_GT(rows.size(), 100u);
  for (const Row& r : rows) {
    Molecule q(r.query), t(r.target);
    // Wildcards are marked before PrepareQuery, so that the preparation sees them.
    wild(q, r.wild);
    qv::namedb::PrepareQuery(&q.m);
    // The target is the first argument and the query the second.
    EXPECT_EQ(qv::namedb::MatchSegment(t.s(), q.s()) == 1, r.hit) << r.query << " in " << r.target;
  }
}

TEST(Match, MatchedAtomsKnowTheirPartners) {
  Molecule q("c1ccccc1"), t("OC(=O)c1ccc(Br)cc1");
  std::vector<int> hs;
  // The hydrogens of the ring become wildcards, so substituents such as the bromine may stand in
  // their places.
  for (int i = 0; i < q.atoms(); ++i)
    if (q.s()->centers[i]->atomicNumber == 1) hs.push_back(i);
  wild(q, hs);
  qv::namedb::PrepareQuery(&q.m);
  ASSERT_EQ(qv::namedb::MatchSegment(t.s(), q.s()), 1);
  int matched = 0;
  for (int i = 0; i < t.atoms(); ++i) {
    const auto* a = t.s()->centers[i];
    if (!a->scratchIndex) continue;
    ++matched;
    EXPECT_EQ(a->atomicNumber, 6);
    // A matched pair points at each other: scratchIndex holds the address of the partner as an
    // integer, and 0 means unmatched. Following it there and back must lead to the same atom.
    EXPECT_EQ(reinterpret_cast<const qv::molecule::CenterRecord*>(a->scratchIndex)->scratchIndex,
              reinterpret_cast<std::intptr_t>(a));
  }
  // Only the six ring carbons carry a partner; the atoms that stand at the wildcards do not.
  EXPECT_EQ(matched, 6);
}

TEST(Match, WildcardCarbonNeedsTheSameBondProfile) {
  // CH3-* matches a methyl on anything, not a CH2.
  Molecule q("C");
  // Atom 1 is one of methane's hydrogens, which leaves a carbon with three hydrogens and one open
  // place.
  wild(q, {1});
  qv::namedb::PrepareQuery(&q.m);
  Molecule ethane("CC"), ring("C1CCCCC1"), chloro("CCl");
  EXPECT_EQ(qv::namedb::MatchSegment(ethane.s(), q.s()), 1);
  EXPECT_EQ(qv::namedb::MatchSegment(chloro.s(), q.s()), 1);
  EXPECT_EQ(qv::namedb::MatchSegment(ring.s(), q.s()), 0);
}

TEST(Match, EmptyQueryMatchesEverything) {
  Molecule q, t("CCO");
  EXPECT_EQ(qv::namedb::MatchSegment(t.s(), q.s()), 1);
}

// Both screens keep every true hit: a query that matches has no profile bit and no weight the
// target lacks.
TEST(Profile, ScreensNeverRejectATrueHit) {
  for (const Row& r : oracleRows()) {
    // Misses are left out because a screen may let them through; the graph match then rejects
    // them.
    if (!r.hit) continue;
    Molecule q(r.query), t(r.target);
    wild(q, r.wild);
    const double w = qv::namedb::PrepareQuery(&q.m);
    const std::uint64_t a = qv::namedb::FragmentProfile(q.s()), b = qv::namedb::FragmentProfile(t.s());
    // The query's bits must be a subset of the target's, since a bit the target lacks would screen
    // it out.
    EXPECT_EQ(a & b, a) << r.query << " in " << r.target;
    // The small margin takes up rounding in the two weight sums.
    EXPECT_LE(w, qv::molecule::MolecularWeight(&t.m) + 0.001) << r.query << " in " << r.target;
  }
}

TEST(Profile, ElementClassBits) {
  Molecule b("BC(N)(O)F"), cl("ClCBr"), methane("C");
  const std::uint64_t pb = qv::namedb::FragmentProfile(b.s()), pc = qv::namedb::FragmentProfile(cl.s());
  // The shift binds tighter than &, so this tests a single bit.
  for (int bit : {58, 59, 60, 61}) EXPECT_TRUE(pb >> bit & 1) << bit;
  EXPECT_FALSE(pb >> 62 & 1);
  EXPECT_TRUE(pc >> 62 & 1);
  EXPECT_TRUE(pc >> 63 & 1);
  // The six bits from 58 up stay clear for a molecule of only carbon and hydrogen.
  EXPECT_EQ(qv::namedb::FragmentProfile(methane.s()) >> 58, 0u);
}

// The screened scan over a database of the oracle's targets finds exactly the oracle's hits, the
// first time (parsing its candidates) and again (on the graphs it kept).
TEST(Search, ScreenedScanFindsTheOracleHits) {
  const std::vector<Row> rows = oracleRows();
  std::vector<std::string> targets;
  // Targets repeat in the table, but each may be written once only, or the cluster count below
  // would not agree.
  for (const Row& r : rows)
    if (std::find(targets.begin(), targets.end(), r.target) == targets.end()) targets.push_back(r.target);
  qvtest::TempDir dir;
  writeIndex(dir.path(), targets);
  std::vector<qv::namedb::DatabaseEvent> events;
  qv::namedb::NameDatabase db([&](const qv::namedb::DatabaseEvent& e) { events.push_back(e); });
  ASSERT_EQ(db.LoadNow(dir.path().string()), 0);
  ASSERT_EQ(db.clusters().size(), targets.size());
  using Query = std::pair<std::string, std::vector<int>>;
  // The wildcards are part of the map's key, as the same SMILES with others is a different query.
  std::map<Query, std::set<std::string>> want;
  for (const Row& r : rows) {
    // Indexing creates the set even for a miss, so queries without any hit are searched too and
    // must come back empty.
    std::set<std::string>& hits = want[Query(r.query, r.wild)];
    // Brought into the form of a cluster key, so that it can be compared with the hits.
    if (r.hit) hits.insert(qv::namedb::StereoFilter(canonical(r.target)));
  }
  // The second pass matches only the graphs the first one kept.
  for (int pass = 0; pass < 2; ++pass) {
    for (const auto& [query, expected] : want) {
      Molecule q(query.first);
      wild(q, query.second);
      // Drops the events of the load and of earlier searches, so that the counts below belong to
      // this search.
      events.clear();
      ASSERT_EQ(db.SearchNow(&q.m), 0) << query.first;
      std::set<std::string> got;
      for (size_t i = 0; i < db.hits().size(); ++i) got.insert(db.hits().at(i)->key);
      EXPECT_EQ(got, expected) << query.first << " pass " << pass;
      // Finished within a second: one report at the end and the finished event.
      ASSERT_EQ(events.size(), 2u);
      EXPECT_EQ(events[0].kind,
                got.empty() ? qv::namedb::DatabaseEvent::kProgress : qv::namedb::DatabaseEvent::kHits);
      EXPECT_EQ(events[0].count, static_cast<long>(got.size()));
      EXPECT_EQ(events[1].kind, qv::namedb::DatabaseEvent::kSearchDone);
      // Clusters that a screen rejects count as visited too.
      EXPECT_EQ(events[1].visited, static_cast<long>(targets.size()));
    }
  }
}

TEST(Search, HeavierQueryFindsNothingAndVisitsAll) {
  qvtest::TempDir dir;
  writeIndex(dir.path(), {"CCO", "c1ccccc1", "CC(=O)O"});
  std::vector<qv::namedb::DatabaseEvent> events;
  qv::namedb::NameDatabase db([&](const qv::namedb::DatabaseEvent& e) { events.push_back(e); });
  ASSERT_EQ(db.LoadNow(dir.path().string()), 0);
  // Sixteen carbons weigh about 226, while benzene, the heaviest target, weighs about 78, so the
  // weight alone rules out all three.
  Molecule q("CCCCCCCCCCCCCCCC");
  ASSERT_EQ(db.SearchNow(&q.m), 0);
  EXPECT_EQ(db.hits().size(), 0u);
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].kind, qv::namedb::DatabaseEvent::kProgress);
  EXPECT_EQ(events[1].visited, 3);
}

TEST(Search, UnreadableStoredSmilesEndsTheScanWithTheReadersStatus) {
  qvtest::TempDir dir;
  // The branch in C(C is never closed. Loading accepts it all the same, and the fault appears only
  // when the scan parses the SMILES.
  writeFile(dir.path() / "x.qvindex", qv::namedb::EncodeNameRecord("Broken", "C(C", "x", "3-21G", 0, 100, -1, 0) +
                                          qv::namedb::EncodeNameRecord("Fine", "CCCC", "x", "3-21G", 0, 58, -1, 0));
  std::vector<qv::namedb::DatabaseEvent> events;
  qv::namedb::NameDatabase db([&](const qv::namedb::DatabaseEvent& e) { events.push_back(e); });
  ASSERT_EQ(db.LoadNow(dir.path().string()), 0);
  // An empty query passes both screens and matches everything, so the broken record cannot be
  // skipped.
  Molecule q;
  EXPECT_NE(db.SearchNow(&q.m), 0);
  ASSERT_FALSE(events.empty());
  EXPECT_NE(events.back().status, 0);
  // The broken record is reached first and ends the scan, so the good one after it is not visited.
  EXPECT_EQ(events.back().visited, 1);
}

}  // namespace
