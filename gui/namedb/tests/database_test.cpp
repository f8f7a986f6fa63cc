// Index files, clusters, theories, names and look-ups of the name database.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "namedb_fixture.h"

using namespace namedb_test;
using qv::namedb::NameCluster;
using qv::namedb::NameDatabase;
using qv::namedb::NameEntry;

namespace {

// Checks the text helpers for stereo keys, theories and display names first, then NameDatabase as
// a whole. A database is filled by LoadNow from a folder, either a stored reference or one written
// by the test, and is then questioned through its clusters, counts, names and look-ups. Records
// whose SMILES reduce to the same stereo key meet in one cluster, which is why mirror images are
// found together but named apart. Look-ups depend on a finished load and give empty answers before
// it. Log lines are collected through the constructor's second argument, where a test needs to see
// why a record or file was dropped.
TEST(StereoKey, MirrorImagesShareTheKeyRelativeConfigurationStays) {
  const struct {
    const char *in, *key;
  } cases[] = {
      {"C[C@@H](N)O", "C[C@H](N)O"},
      {"C[C@H](N)O", "C[C@H](N)O"},
      {"F[C@H](Cl)[C@@H](F)Cl", "F[C@H](Cl)[C@@H](F)Cl"},
      {"F[C@@H](Cl)[C@H](F)Cl", "F[C@H](Cl)[C@@H](F)Cl"},
      {"F[C@H](Cl)[C@H](F)Cl", "F[C@H](Cl)[C@H](F)Cl"},  // the other diastereomer keeps its own key
      {"CCO", "CCO"},
      {"", ""},
  };
  // The first mark of a key is a single @; when the input starts with @@, every mark flips
  // together. F[C@@H](Cl)[C@H](F)Cl thus becomes F[C@H](Cl)[C@@H](F)Cl, while a SMILES that
  // already starts with @ stays as it is.
  for (const auto& c : cases) EXPECT_EQ(qv::namedb::StereoFilter(c.in), c.key) << c.in;
}

TEST(TheoryFilter, AcceptsRenamesAndRejectsExactly) {
  const struct {
    const char *in, *out;
  } cases[] = {{"3-21G", "3-21G"},         {"6-31G*", "6-31G*"},       {"B3LYP/6-31G*", "B3LYP/6-31G*"},
               {"EDF1/6-31G*", "EDF1/6-31G*"}, {"MP2/6-31G*", "MP2/6-31G*"}, {"UB3LYP/6-31G*", "B3LYP/6-31G*"},
               {"UHF/3-21G", "3-21G"},     {"UHF/6-31G*", "6-31G*"},   {"PM3", ""},
               {"3-21g", ""},              {"", ""}};
  // An unrestricted prefix is removed, as UHF/3-21G becomes 3-21G, and a theory that is not
  // accepted gives an empty string. Case counts here: 3-21g is rejected, although the browser's
  // theory options would match it.
  for (const auto& c : cases) EXPECT_EQ(qv::namedb::FilterTheory(c.in), c.out) << c.in;
}

TEST(DisplayName, LeadingConfigurationIsDropped) {
  const struct {
    const char *in, *out;
  } cases[] = {{"(2S)-Hexan-2-ol", "Hexan-2-ol"},
               {"(1R,2S)-Cyclohexane-1,2-diamine", "Cyclohexane-1,2-diamine"},
               {"Ethanol", "Ethanol"},
               {"(E)-", "(E)-"},
               {"(unclosed-name", "(unclosed-name"}};
  // Only a closed group followed by a hyphen and more text is dropped. "(E)-" would leave an empty
  // name, so it is kept whole.
  for (const auto& c : cases) EXPECT_EQ(qv::namedb::WithoutConfiguration(c.in), c.out) << c.in;
}

// One line per entry, so that two databases can be compared as text. The columns are key, shown
// name, own name, theory, offset, weight, energy, profile and file index. Clusters come in the
// order of their keys and not in load order, which is why the first expected line belongs to file
// 2.
std::string listing(const NameDatabase& db) {
  std::string out;
  for (const auto& [key, c] : db.clusters())
    for (const auto& e : c->entries) {
      char line[512];
      // snprintf cuts a line longer than the buffer instead of writing past it, and %g keeps six
      // significant digits.
      std::snprintf(line, sizeof line, "%s|%s|%s|%s|%u|%g|%g|%llu|%u\n", key.c_str(), e->compoundName().c_str(),
                    e->ownName.c_str(), e->theory.c_str(), e->offset, e->weight(), e->energy,
                    static_cast<unsigned long long>(c->profile), e->fileIndex);
      out += line;
    }
  return out;
}

TEST(IndexFile, RecordsBecomeClustersAndEntries) {
  NameDatabase db;
  std::vector<std::string> log;
  NameDatabase logged({}, [&](const std::string& l) { log.push_back(l); });
  ASSERT_EQ(logged.LoadNow(reference("index_le")), 0);
  const NameDatabase& d = logged;
  EXPECT_TRUE(d.loaded());
  // The eight lines listed below plus the two dropped records make the ten.
  EXPECT_EQ(d.entriesRead(), 10);  // PM3 and the duplicate are read, then dropped
  EXPECT_EQ(d.discardedDuplicates(), 1);
  // The own name is filled only where an entry is called something else than its cluster: Ethyl
  // alcohol under Ethanol has one, the two Ethanol entries have none. Both butanols stand under
  // one key because they are mirror images.
  EXPECT_EQ(listing(d),
            "CC|Cut||3-21G|0|0|0|0|2\n"
            "C[C@H](O)CC|(2R)-Butan-2-ol||3-21G|0|74.12|-230|0|2\n"
            "C[C@H](O)CC|(2S)-Butan-2-ol|(2S)-Butan-2-ol|3-21G|0|74.12|-230|0|2\n"
            "OC|Methanol||6-31G*|64|32.04|-115|2|1\n"
            "OCC|Ethanol||3-21G|0|46.069|-152|1|0\n"
            "OCC|Ethanol||3-21G|0|46.069|-152.1|1|0\n"
            "OCC|Ethyl alcohol|Ethyl alcohol|6-31G*|0|46.069|-154|1|0\n"
            "OCCC|Propanol||3-21G|128|60.1|-190|0|2\n");
  EXPECT_EQ(d.TheoryVector(), (std::vector<std::string>{"3-21G", "6-31G*"}));
  // Dropped records do not count: six of the eight listed entries are 3-21G, and PM3 has none
  // although a record of it was read.
  EXPECT_EQ(d.GetNumEntriesforTheory("3-21G"), 6u);
  EXPECT_EQ(d.GetNumEntriesforTheory("PM3"), 0u);
  // A base name that comes back after another one is a new file of the list.
  EXPECT_EQ(d.GetFilenameByIndex(0), "main");
  EXPECT_EQ(d.GetFilenameByIndex(1), "other");
  EXPECT_EQ(d.GetFilenameByIndex(2), "main");
  EXPECT_NE(std::find(log.begin(), log.end(), "GetFromFile: unknown record marker 0xbd000999 read\n"), log.end());
  // Name, theory and energy must all agree for a record to be discarded; the 3-21G ethanol at
  // -152.1 stays beside the one at -152.
  EXPECT_NE(std::find(log.begin(), log.end(),
                      "OCC (DISCARD) completely duplicate entry record for ethanol (E:-152.000000,T:3-21G) discarded\n"),
            log.end());
  // The record with the unknown marker is counted under "others" and not among the ten entries.
  EXPECT_NE(std::find(log.begin(), log.end(), "Statistics for this file: 10 entries read, 1 discarded dups, 1 others\n"),
            log.end());
}

TEST(IndexFile, BigEndianRecordsReadAsLittleEndianOnes) {
  NameDatabase le, be;
  ASSERT_EQ(le.LoadNow(reference("index_le")), 0);
  ASSERT_EQ(be.LoadNow(reference("index_be")), 0);
  // Comparing the whole listing covers the numeric fields too, where a wrong byte order would
  // show.
  EXPECT_EQ(listing(be), listing(le));
}

TEST(IndexFile, EmptyMissingAndDamagedFiles) {
  std::vector<std::string> log;
  NameDatabase empty({}, [&](const std::string& l) { log.push_back(l); });
  // An index without records is a successful load, unlike a folder without an index below.
  ASSERT_EQ(empty.LoadNow(reference("empty")), 0);
  EXPECT_TRUE(empty.loaded());
  EXPECT_TRUE(empty.clusters().empty());
  EXPECT_TRUE(std::any_of(log.begin(), log.end(), [](const std::string& l) {
    return l.find("GetFromFile: 0 records read from") == 0 && l.find("0 others found") != std::string::npos;
  }));

  NameDatabase none;
  // A folder that holds no index and a folder that does not exist give the same status, and
  // neither counts as loaded.
  EXPECT_EQ(none.LoadNow(reference("entries")), qv::namedb::kNoIndexFile);
  EXPECT_EQ(none.LoadNow(reference("no such folder")), qv::namedb::kNoIndexFile);
  EXPECT_FALSE(none.loaded());

  // Each damaged file keeps its good record and ends at the broken one; the load goes on.
  NameDatabase damaged;
  ASSERT_EQ(damaged.LoadNow(reference("damaged")), 0);
  EXPECT_TRUE(damaged.loaded());
  // The assertion has to come before at("O"), which throws when the key is absent.
  ASSERT_EQ(damaged.clusters().size(), 1u);
  const NameCluster& water = *damaged.clusters().at("O");
  EXPECT_EQ(water.entries.size(), 2u);  // "Water" and "Wates" differ in name
  EXPECT_EQ(damaged.entriesRead(), 2);
}

TEST(IndexFile, UnreadableFileIsSkipped) {
  // A link to nothing cannot be opened, whoever runs the test; the next file is still read.
  qvtest::TempDir dir;
  fs::create_symlink(dir.path() / "gone", dir.path() / "a.qvindex");
  writeFile(dir.path() / "b.qvindex", readFile(reference("index_le/names.qvindex")));
  std::vector<std::string> log;
  NameDatabase db({}, [&](const std::string& l) { log.push_back(l); });
  EXPECT_EQ(db.LoadNow(dir.path().string()), 0);
  EXPECT_EQ(db.clusters().size(), 5u);
  // Only the fixed part of the message is compared, since the path of the temporary folder changes
  // from run to run.
  EXPECT_TRUE(std::any_of(log.begin(), log.end(),
                          [](const std::string& l) { return l.find("as a 'rb' qvindex failed") != std::string::npos; }));
}

// A FIFO named like an index file is passed over at once; the regular index beside it is read.
TEST(IndexFile, AFifoIsSkippedWithoutWaiting) {
  qvtest::TempDir dir;
  ASSERT_EQ(::mkfifo((dir.path() / "a.qvindex").c_str(), 0600), 0);
  writeFile(dir.path() / "b.qvindex", readFile(reference("index_le/names.qvindex")));
  NameDatabase db;
  // Starts at a value other than success, so a load that never returned cannot pass for one that
  // gave 0.
  int status = -1;
  // An ordinary open of a FIFO for reading blocks until somebody opens it for writing, and no
  // writer exists here.
  EXPECT_TRUE(
      endsWithoutAWriter(dir.path() / "a.qvindex", [&] { status = db.LoadNow(dir.path().string()); }));
  EXPECT_EQ(status, 0);
  EXPECT_EQ(db.clusters().size(), 5u);
}

// The base name of an index record names an entry file inside the database folder, below it at
// most; names that lead elsewhere give no path, and nothing is read from there.
TEST(IndexFile, EntryFilesStayInsideTheFolder) {
  qvtest::TempDir root;
  // The outside folder is a sibling of the database folder, so the cases with ".." lead to a file
  // that really exists.
  const fs::path folder = root.path() / "db", outside = root.path() / "outside";
  fs::create_directories(folder / "sub");
  fs::create_directories(outside);
  Molecule water("O");
  qv::namedb::EntryContents contents;
  contents.name = "Water";
  const std::string entry = qv::namedb::EncodeEntry(&water.m, contents);
  // All three files hold the same valid entry. A molecule that stays empty therefore means that
  // the path was refused, not that there was nothing to read.
  for (const fs::path& p :
       {folder / "main.qventry", folder / "sub" / "inner.qventry", outside / "secret.qventry"})
    writeFile(p, entry);
  // By its text this path lies inside the folder; only following the link shows that it leads out.
  fs::create_symlink(outside / "secret.qventry", folder / "link.qventry");
  const struct {
    std::string base;
    bool read;
  } cases[] = {
      {"main", true},
      {"sub/inner", true},
      {"../outside/secret", false},
      {"sub/../../outside/secret", false},
      {(outside / "secret").string(), false},
      {"link", false},  // a link inside that leads out
  };
  std::string index;
  // All records share the SMILES "O" and so land in one cluster. The energies run from -75.5 down
  // in steps of 1, and the names differ as well, so none is discarded as a duplicate.
  for (size_t i = 0; i < std::size(cases); ++i)
    index += qv::namedb::EncodeNameRecord("M" + std::to_string(i), "O", cases[i].base, "3-21G", 0, 18.015,
                                          -75.5 - static_cast<double>(i), 0);
  writeFile(folder / "names.qvindex", index);
  NameDatabase db;
  ASSERT_EQ(db.LoadNow(folder.string()), 0);
  const NameCluster& cluster = *db.clusters().at("O");
  ASSERT_EQ(cluster.entries.size(), std::size(cases));
  for (size_t i = 0; i < std::size(cases); ++i) {
    // Entries keep the order of their records, so index i picks the same case in both lists.
    const NameEntry& e = *cluster.entries[i];
    // The base name is kept as the record gives it, even when it leads to no path.
    ASSERT_EQ(db.GetFilenameByIndex(e.fileIndex), cases[i].base);
    EXPECT_EQ(db.EntryFilePath(e).empty(), !cases[i].read) << cases[i].base;
    Molecule m;
    std::string log;
    qv::namedb::QVEntryToQmol(db, e, &m.m, nullptr, &log);
    // Water has three atoms with its hydrogens; a refused path leaves the molecule without atoms.
    EXPECT_EQ(m.atoms(), cases[i].read ? 3 : 0) << cases[i].base << ": " << log;
  }
}

TEST(Lookup, NamesFollowTheRecordsOwnSmiles) {
  NameDatabase db;
  ASSERT_EQ(db.LoadNow(reference("index_le")), 0);
  const NameCluster* r = nullptr;
  // Both SMILES reduce to the key C[C@H](O)CC and reach the same cluster, yet each gets the name
  // stored with its own configuration. The out pointer reports the cluster, which lets the test
  // compare the two.
  EXPECT_EQ(db.NameForSmiles("C[C@@H](O)CC", &r), "(2R)-Butan-2-ol");
  const NameCluster* s = nullptr;
  EXPECT_EQ(db.NameForSmiles("C[C@H](O)CC", &s), "(2S)-Butan-2-ol");
  EXPECT_EQ(r, s);
  EXPECT_EQ(db.NameForSmiles("OCC"), "Ethanol");
  // A SMILES that is not stored gives an empty name and an empty SMILES gives no cluster; neither
  // is an error.
  EXPECT_EQ(db.NameForSmiles("CCCC"), "");
  EXPECT_EQ(db.LookupSmiles(""), nullptr);
  // Retrieve-by-name: any case, in load order, for one theory.
  std::vector<std::string> names;
  for (const NameEntry* e : db.FastAddChemNameMatchesToEntryArray("BUTAN", "3-21G")) names.push_back(e->compoundName());
  EXPECT_EQ(names, (std::vector<std::string>{"(2R)-Butan-2-ol", "(2S)-Butan-2-ol"}));
  // Empty text matches every name, so only the theory limits the result: methanol and ethyl
  // alcohol.
  EXPECT_EQ(db.FastAddChemNameMatchesToEntryArray("", "6-31G*").size(), 2u);
  // The text alone would match ethanol, but no entry has this theory.
  EXPECT_TRUE(db.FastAddChemNameMatchesToEntryArray("eth", "MP2/6-31G*").empty());
}

// A folder's synonyms file lends common names to a stored name (any case); lines that name no
// molecule, have no tab or are comments change nothing.
TEST(Lookup, SynonymsFindTheirClustersInAnyCase) {
  // The process id keeps test programs running at the same time out of each other's folder.
  const fs::path folder = fs::temp_directory_path() / ("namedb_synonyms_" + std::to_string(::getpid()));
  fs::create_directories(folder);
  writeIndex(folder, {"CCO", "Cn1cnc2c1c(=O)n(C)c(=O)n2C"});
  // The first two lines give M1 two common names, one of them written with a lower-case m1. The
  // others must add nothing: one has no tab, M7 names no molecule, and the last has an empty
  // synonym.
  writeFile(folder / "test.qvsynonyms",
            "# common names\nm1\tcaffeine\nM1\tguaranine\nM0\nM7\tcoffee\nM0\t\n");
  NameDatabase db;
  ASSERT_EQ(db.LoadNow(folder.string()), 0);
  struct Case {
    const char* text;
    std::vector<std::string> want;
  };
  // Here part of a name is enough, so GUARAN finds M1 through its synonym, and the stored name is
  // what comes back.
  const std::vector<Case> cases = {{"Caffeine", {"M1"}}, {"GUARAN", {"M1"}}, {"coffee", {}}, {"m0", {"M0"}}};
  for (const Case& c : cases) {
    std::vector<std::string> names;
    for (const NameEntry* e : db.FastAddChemNameMatchesToEntryArray(c.text, "3-21G")) names.push_back(e->compoundName());
    EXPECT_EQ(names, c.want) << c.text;
  }
  // Retrieving takes a whole name, stored or common, in any case.
  const struct {
    const char* name;
    const char* entry;
  } whole[] = {{"guaranine", "M1"}, {"CAFFEINE", "M1"}, {"m0", "M0"}, {"guaran", nullptr}, {"coffee", nullptr}};
  // The same "guaran" that the search above accepts finds nothing here, because it is not a whole
  // name.
  for (const auto& w : whole) {
    const NameEntry* e = db.EntryNamed(w.name);
    // A null entry is turned into "none" first, as a std::string must not be built from a null
    // pointer.
    EXPECT_EQ(e ? e->compoundName() : std::string("none"), w.entry ? w.entry : "none") << w.name;
  }
  fs::remove_all(folder);
}

TEST(Lookup, NothingIsFoundBeforeTheLoadEnds) {
  // No LoadNow is called, so each query must answer with its empty value.
  NameDatabase db;
  EXPECT_EQ(db.LookupSmiles("OCC"), nullptr);
  EXPECT_EQ(db.GetNumEntriesforTheory("3-21G"), 0u);
  EXPECT_TRUE(db.FastAddChemNameMatchesToEntryArray("", "3-21G").empty());
}

TEST(Lookup, MirrorImageOfASingleEnantiomerGetsTheNameWithoutConfiguration) {
  qvtest::TempDir dir;
  writeFile(dir.path() / "h.qvindex",
            qv::namedb::EncodeNameRecord("(2S)-Hexan-2-ol", "O[C@H](CCCC)C", "h", "3-21G", 0, 102.17, -300, 0));
  NameDatabase db;
  ASSERT_EQ(db.LoadNow(dir.path().string()), 0);
  EXPECT_EQ(db.NameForSmiles("O[C@H](CCCC)C"), "(2S)-Hexan-2-ol");
  // The mirror image shares the key and finds the record, but (2S) would be wrong for it, so the
  // name comes without the prefix. In the butanol case both forms were stored and each kept its
  // own.
  EXPECT_EQ(db.NameForSmiles("O[C@@H](CCCC)C"), "Hexan-2-ol");
}

TEST(Entries, SortByTheoryThenEnergy) {
  NameCluster c;
  NameEntry a, b, x;
  a.theory = "6-31G*", a.energy = -76.4;
  b.theory = "3-21G", b.energy = -75.9;
  x.theory = "3-21G", x.energy = -76.0;
  std::vector<const NameEntry*> v{&a, &b, &x};
  std::stable_sort(v.begin(), v.end(), qv::namedb::SortEntriesByTheoryAndEnergy);
  // Theory is compared before energy: a has the lowest energy of all but comes last, as 6-31G*
  // sorts after 3-21G. Within 3-21G, -76.0 precedes -75.9.
  EXPECT_EQ(v, (std::vector<const NameEntry*>{&x, &b, &a}));
}

}  // namespace
