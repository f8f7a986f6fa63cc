// qv_namedb: the name database from the command line, through the code the application runs.
//   build SDF ENERGIES FOLDER BASE   index and entry files from an SD file and its energies
//   list FOLDER                      name, SMILES, theory and energy of every entry
//   lookup FOLDER SMILES             the name the application shows for that SMILES
//   names FOLDER TEXT [THEORY]       retrieve-by-name: entries whose name contains the text
//   search FOLDER SMILES [--wild all|I,J,...]   substructure search (hydrogens given by index or
//                                    all of them become wildcard open valences)
//   retrieve FOLDER NAME OUT         the stored structure of that name into a molecule file
//   index SMILESFILE FOLDER          an index without entry files from "SMILES name" lines
//                                    (benchmark databases)
//   bench FOLDER                     times of the load, look-ups, name refills and searches
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "qv/formats/convert.h"
#include "qv/formats/mdl.h"
#include "qv/formats/molset.h"
#include "qv/formats/smiles.h"
#include "qv/formats/stream.h"
#include "qv/molecule/molecule.h"
#include "qv/namedb/database.h"
#include "qv/namedb/entry.h"
#include "qv/namedb/match.h"

namespace {

// Returns the exit status as well as printing, so callers can write return usage(). The tool ends
// with 2 for a bad command line, 1 for a failure or no match, and 0 otherwise.
int usage() {
  std::fprintf(stderr,
               "Usage: qv_namedb build SDF ENERGIES FOLDER BASE | list FOLDER | lookup FOLDER SMILES |\n"
               "       names FOLDER TEXT [THEORY] | search FOLDER SMILES [--wild all|I,J,...] |\n"
               "       retrieve FOLDER NAME OUT\n");
  return 2;
}

// Ties setting up and freeing a record to a scope, so the many early returns and continue
// statements below need no cleanup of their own. The functions here take it by reference or pass
// the address of m, which keeps a single owner.
struct Molecule {
  qv::molecule::MoleculeRecord m{};
  Molecule() { qv::molecule::initMolecule(&m, 1); }
  ~Molecule() { qv::molecule::freeMoleculeData(&m); }
};

// Hands back the database's own status, with 0 for success. main turns any other value into exit
// status 1, so the number itself shows only in the message.
int load(qv::namedb::NameDatabase& db, const char* folder) {
  const int st = db.LoadNow(folder);
  if (st != 0) std::fprintf(stderr, "qv_namedb: cannot load %s (%d)\n", folder, st);
  return st;
}

// Joins the SD file and the energies by record position: the first record is 0. Each record either
// gets an entry plus an index record pointing at it, or a "left out" line with the reason. Both
// outputs are collected in memory and written at the end, and left-out records do not change the
// exit status.
int build(const char* sdf, const char* energies, const std::string& folder, const std::string& base) {
  qv::formats::CStream in;
  // The comma expression prints the message and then yields 1 as the return value; the same form
  // is used for the other failures in this program.
  if (in.OpenFile(sdf) != 0) return std::fprintf(stderr, "qv_namedb: cannot read %s\n", sdf), 1;
  qv::formats::MolList list;
  if (qv::formats::ReadSDFileAll(in, list) != 0)
    return std::fprintf(stderr, "qv_namedb: no record in %s\n", sdf), 1;
  std::map<int, double> energy;
  std::map<int, std::string> leftOut;
  std::ifstream e(energies);
  for (std::string line; std::getline(e, line);) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream f(line);
    int index = 0;
    std::string status, value;
    f >> index >> status;
    // Takes the whole rest of the line, so a reason with spaces stays in one piece: "3 failed no
    // convergence" stores "failed: no convergence" under 3, while "7 ok -76.5" stores -76.5 under
    // 7. A later line for the same index and kind replaces the earlier one.
    std::getline(f >> std::ws, value);
    if (status == "ok") energy[index] = std::strtod(value.c_str(), nullptr);
    else leftOut[index] = status + ": " + value;
  }
  std::string entries, index;
  qv::formats::CSmilesWriter writer;
  qv::formats::CSmilesReader reader;
  int written = 0;
  for (int i = 0; i < list.Count(); ++i) {
    qv::molecule::MoleculeRecord* m = list[i];
    const std::string name = m->name ? m->name : "";
    // The energy is looked up first, so an index with both an "ok" line and another status is
    // still written.
    auto it = energy.find(i);
    if (it == energy.end()) {
      std::printf("left out\t%d\t%s\t%s\n", i, name.c_str(),
                  leftOut.count(i) ? leftOut[i].c_str() : "no energy");
      continue;
    }
    const std::string smiles = writer.PutToSmiles(m);
    Molecule parsed;
    std::string error;
    int position = 0;
    // The SMILES has to survive a round trip before it is stored, because a search later works
    // from the text in the index and not from the SD record.
    if (smiles.empty() || reader.GetFromSmiles(&parsed.m, smiles, error, &position) != 0) {
      std::printf("left out\t%d\t%s\tSMILES not read back: %s\n", i, name.c_str(), error.c_str());
      continue;
    }
    qv::molecule::verifyFragments(&parsed.m);
    // Taken from the molecule read back from the SMILES, not from the SD record, so the stored
    // profile describes the same graph that the stored text gives. verifyFragments runs before it
    // here and in indexFromSmiles.
    const std::uint64_t profile = qv::namedb::FragmentProfile(parsed.m.mainStructure);
    int charge = 0, electrons = 0;
    // Sums nuclear charges and formal charges over the SD record's own centers. Only hydrogens
    // present as centers count, so the parity below depends on the record listing them.
    for (int k = 0; k < m->mainStructure->centerCount; ++k) {
      const qv::molecule::CenterRecord* a = m->mainStructure->centers[k];
      electrons += a->atomicNumber;
      if (qv::molecule::CenterHasFormalCharge(a)) charge += qv::molecule::GetCenterFormalChargeNumerator(a);
    }
    qv::namedb::EntryContents contents;
    contents.name = name;
    // An odd electron count means an unpaired electron. CH3 has 6 + 3 = 9, so it is written as UHF
    // with multiplicity 2; NH4+ has 7 + 4 - 1 = 10, so it is RHF with multiplicity 1. An even
    // count is written as a singlet in every case.
    const bool open = (electrons - charge) % 2 != 0;
    contents.keywords = open ? "UHF 3-21G" : "RHF 3-21G";
    contents.charge = charge;
    contents.multiplicity = open ? 2 : 1;
    char text[1024];
    std::snprintf(text, sizeof text,
                  "%s: single point at the stored geometry\n  Model: %s/3-21G\n  E(HF)  = %15.7f a.u.\n", name.c_str(),
                  open ? "UHF" : "RHF", it->second);
    contents.output = text;
    // Must be read before the entry is appended: the current length is the byte where this entry
    // will start. If the first entry takes 900 bytes, the offsets run 0, 900 and so on.
    const std::uint32_t offset = static_cast<std::uint32_t>(entries.size());
    entries += qv::namedb::EncodeEntry(m, contents);
    index += qv::namedb::EncodeNameRecord(name, smiles, base, "3-21G", offset,
                                          qv::molecule::MolecularWeight(m), it->second, profile);
    ++written;
  }
  // Binary mode keeps the file byte for byte equal to the string, which the offsets in the index
  // rely on; text mode may change line ends on some platforms.
  std::ofstream(folder + "/" + base + ".qventry", std::ios::binary) << entries;
  std::ofstream(folder + "/" + base + ".qvindex", std::ios::binary) << index;
  std::printf("written\t%d entries\n", written);
  return 0;
}

// Makes index records alone: the base "none", offset 0 and energy 0 fill the fields that build
// takes from a real entry. Lines that cannot be read or written back as SMILES are counted as
// skipped and do not stop the run.
int indexFromSmiles(const char* file, const std::string& folder) {
  std::ifstream in(file);
  std::string index;
  qv::formats::CSmilesReader reader;
  qv::formats::CSmilesWriter writer;
  int n = 0, skipped = 0;
  for (std::string line; std::getline(in, line);) {
    std::istringstream f(line);
    std::string smiles, name;
    f >> smiles >> name;
    // Passes over blank lines and a heading line whose first word is SMILES; neither adds to the
    // skipped count.
    if (smiles.empty() || smiles == "SMILES") continue;
    Molecule m;
    std::string error;
    int position = 0;
    if (reader.GetFromSmiles(&m.m, smiles, error, &position) != 0) {
      ++skipped;
      continue;
    }
    qv::molecule::verifyFragments(&m.m);
    const std::string canonical = writer.PutToSmiles(&m.m);
    if (canonical.empty()) {
      ++skipped;
      continue;
    }
    // A line without a name is indexed under its rewritten SMILES, so no record has an empty name.
    index += qv::namedb::EncodeNameRecord(name.empty() ? canonical : name, canonical, "none", "3-21G", 0,
                                          qv::molecule::MolecularWeight(&m.m), 0,
                                          qv::namedb::FragmentProfile(m.m.mainStructure));
    ++n;
  }
  std::ofstream(folder + "/bench.qvindex", std::ios::binary) << index;
  std::printf("written\t%d records\tskipped\t%d\n", n, skipped);
  return 0;
}

// The steady clock never runs backwards, so a change of the system time cannot distort a
// measurement.
double seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// A query from SMILES whose hydrogens on the listed heavy atoms (or all, for -1) are wildcards.
void makeQuery(Molecule& q, const char* smiles, std::vector<int> heavy) {
  qv::formats::CSmilesReader reader;
  std::string error;
  int position = 0;
  reader.GetFromSmiles(&q.m, smiles, error, &position);
  qv::molecule::StructureRecord* s = q.m.mainStructure;
  for (int i = 0; i < s->centerCount; ++i) {
    qv::molecule::CenterRecord* a = s->centers[i];
    // Only a hydrogen with exactly one link has a single neighbour to test, and links[0] is then
    // that neighbour.
    if (a->atomicNumber != 1 || a->linkCount != 1) continue;
    const qv::molecule::CenterRecord* to = qv::molecule::otherEnd(a->links[0], a);
    int heavyIndex = -1;
    for (int k = 0; k < s->centerCount; ++k)
      if (s->centers[k] == to) heavyIndex = k;
    // An empty list selects all such hydrogens. Otherwise the hydrogen is chosen by the index of
    // the atom it sits on, not by its own.
    if (heavy.empty() || std::find(heavy.begin(), heavy.end(), heavyIndex) != heavy.end())
      a->flags |= qv::molecule::kCenterOpenValence | qv::molecule::kCenterSearch;
  }
  // Comes after the flags are set, the same order the search command follows before SearchNow.
  qv::molecule::verifyFragments(&q.m);
}

int bench(const char* folder) {
  auto t0 = std::chrono::steady_clock::now();
  qv::namedb::NameDatabase db;
  if (db.LoadNow(folder) != 0) return 1;
  std::printf("load\t%.6f\tclusters\t%zu\n", seconds(t0), db.clusters().size());
  std::vector<std::string> keys;
  for (const auto& [k, c] : db.clusters()) keys.push_back(k);
  qv::formats::CSmilesWriter writer;
  t0 = std::chrono::steady_clock::now();
  size_t found = 0;
  // At most 2000 look-ups, spread evenly over the keys: with 10000 keys, i * 10000 / 2000 picks 0,
  // 5, 10 and so on. With fewer keys than that, each is looked up once.
  const size_t n = std::min<size_t>(keys.size(), 2000);
  for (size_t i = 0; i < n; ++i) found += !db.NameForSmiles(keys[i * keys.size() / n]).empty();
  std::printf("lookup\t%.9f\tfound\t%zu/%zu\n", seconds(t0) / static_cast<double>(n), found, n);
  for (const char* text : {"", "ol", "benz"}) {
    t0 = std::chrono::steady_clock::now();
    size_t count = 0;
    for (int r = 0; r < 20; ++r) {
      // The sort belongs to the timed work, since a refill is measured as matching plus ordering
      // by name without regard to case. The printed time is the mean of 20 rounds.
      auto v = db.FastAddChemNameMatchesToEntryArray(text, "3-21G");
      std::stable_sort(v.begin(), v.end(),
                       [](const qv::namedb::NameEntry* a, const qv::namedb::NameEntry* b) {
                         return strcasecmp(a->compoundName().c_str(), b->compoundName().c_str()) < 0;
                       });
      count = v.size();
    }
    std::printf("refill \"%s\"\t%.6f\trows\t%zu\n", text, seconds(t0) / 20, count);
  }
  // The numbers are atom positions in the SMILES with hydrogens not counted: in the last query the
  // ring is 0 to 5, the first oxygen 6 and the acid carbon 7. Leaving out 6 keeps the hydroxyl
  // hydrogen a real one.
  const struct {
    const char* name;
    const char* smiles;
    std::vector<int> heavy;
  } queries[] = {{"benzene ring", "c1ccccc1", {}},
                 {"carboxylic acid, wildcard on C", "OC=O", {1}},
                 {"ring and acid, two fragments", "c1ccccc1.OC=O", {0, 1, 2, 3, 4, 5, 7}}};
  // The first pass also parses each candidate that passes the screen, once; the second matches
  // the kept graphs, as a search after the first does.
  for (const char* pass : {"first search", "search"})
    for (const auto& q : queries) {
      Molecule m;
      makeQuery(m, q.smiles, q.heavy);
      // Restarted after makeQuery, so reading the query is not part of the search time.
      t0 = std::chrono::steady_clock::now();
      db.SearchNow(&m.m);
      std::printf("%s %s\t%.6f\thits\t%zu\n", pass, q.name, seconds(t0), db.hits().size());
    }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // Every command needs at least one argument, and argv[2] is used below without another check.
  if (argc < 3) return usage();
  const std::string cmd = argv[1];
  if (cmd == "build") return argc == 6 ? build(argv[2], argv[3], argv[4], argv[5]) : usage();
  if (cmd == "index") return argc == 4 ? indexFromSmiles(argv[2], argv[3]) : usage();
  if (cmd == "bench") return bench(argv[2]);
  // The commands from here on share one loaded database. build and index only write files and
  // bench times its own load, so those three are handled before this point.
  qv::namedb::NameDatabase db;
  if (load(db, argv[2]) != 0) return 1;
  if (cmd == "list") {
    for (const auto& [key, c] : db.clusters())
      for (const auto& e : c->entries)
        std::printf("%s\t%s\t%s\t%.7f\n", e->compoundName().c_str(), e->smiles.c_str(), e->theory.c_str(), e->energy);
    return 0;
  }
  if (cmd == "lookup" && argc == 4) {
    // As the application names a molecule: built from the text, written by our writer.
    Molecule m;
    std::string error;
    int position = 0;
    qv::formats::CSmilesReader reader;
    if (reader.GetFromSmiles(&m.m, argv[3], error, &position) != 0)
      return std::fprintf(stderr, "qv_namedb: %s\n", error.c_str()), 1;
    qv::formats::CSmilesWriter writer;
    // The index holds text produced by this writer, so the typed SMILES must go through it too;
    // another spelling of the same molecule might otherwise miss its key.
    const std::string name = db.NameForSmiles(writer.PutToSmiles(&m.m));
    if (name.empty()) return std::puts("No Match"), 1;
    std::puts(name.c_str());
    return 0;
  }
  if (cmd == "names" && argc >= 4) {
    for (const qv::namedb::NameEntry* e :
         db.FastAddChemNameMatchesToEntryArray(argv[3], argc > 4 ? argv[4] : "3-21G"))
      std::printf("%s\n", e->compoundName().c_str());
    return 0;
  }
  if (cmd == "search" && argc >= 4) {
    Molecule q;
    std::string error;
    int position = 0;
    qv::formats::CSmilesReader reader;
    if (reader.GetFromSmiles(&q.m, argv[3], error, &position) != 0)
      return std::fprintf(stderr, "qv_namedb: %s\n", error.c_str()), 1;
    if (argc == 6 && std::strcmp(argv[4], "--wild") == 0) {
      qv::molecule::StructureRecord* s = q.m.mainStructure;
      const bool all = std::strcmp(argv[5], "all") == 0;
      std::vector<int> wanted;
      for (const char* p = argv[5]; !all && *p;) {
        wanted.push_back(static_cast<int>(std::strtol(p, const_cast<char**>(&p), 10)));
        if (*p == ',') ++p;
      }
      for (int i = 0; i < s->centerCount; ++i) {
        // Here an index names the center to be flagged itself, unlike makeQuery, where it names
        // the neighbour of the hydrogen.
        const bool listed = std::find(wanted.begin(), wanted.end(), i) != wanted.end();
        if ((all && s->centers[i]->atomicNumber == 1) || listed)
          s->centers[i]->flags |= qv::molecule::kCenterOpenValence | qv::molecule::kCenterSearch;
      }
    }
    qv::molecule::verifyFragments(&q.m);
    const int st = db.SearchNow(&q.m);
    for (size_t i = 0; i < db.hits().size(); ++i) std::printf("%s\n", db.hits().at(i)->name.c_str());
    // A search that runs but finds nothing still exits with 0; only a nonzero search status gives
    // 1.
    return st == 0 ? 0 : 1;
  }
  if (cmd == "retrieve" && argc == 5) {
    const qv::namedb::NameEntry* e = db.EntryNamed(argv[3]);
    if (!e) return std::puts("No Match"), 1;
    qv::formats::MolList out;
    qv::molecule::MoleculeRecord* m = out.Add();
    qv::namedb::EntryContents contents;
    std::string log;
    qv::namedb::QVEntryToQmol(db, *e, m, &contents, &log);
    // Success is judged by the structure that arrived: without any center the log is printed as
    // the reason and nothing is written.
    if (!m->mainStructure || m->mainStructure->centerCount == 0)
      return std::fprintf(stderr, "qv_namedb: %s", log.c_str()), std::puts("No Match"), 1;
    qv::formats::SetMoleculeName(m, e->compoundName().c_str());
    std::string message;
    const int st = qv::formats::WriteMoleculeFile(argv[4], 0, out, message);
    if (st != 0) return std::fprintf(stderr, "qv_namedb: %s\n", message.c_str()), 1;
    // The stored output text goes to standard output only once the molecule file has been written.
    std::fputs(contents.output.c_str(), stdout);
    return 0;
  }
  // Reached by an unknown command or a wrong argument count, but only after the folder has loaded;
  // a folder that cannot be loaded ends with 1 before this.
  return usage();
}
