// The name database: index files, clusters, the loader and the state word every worker shares.
#include "qv/namedb/database.h"

#include <dirent.h>

#include <algorithm>
#include <chrono>
#include <cstdarg>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "qv/documents/card.h"
#include "qv/formats/smiles.h"
#include "qv/molecule/molecule.h"
#include "qv/namedb/match.h"
#include "qv/posix/posix.h"
#include "regular_file.h"

namespace qv::namedb {

namespace {

// Loads index files into clusters of entries that share one stereo-normalised SMILES key, then
// answers lookups by structure, name and theory, and runs substructure searches and retrievals on
// a worker thread. One state word under mutex_ admits a single job at a time: 0 is idle, 1 is busy
// and a negative value is a stop request that the worker polls with checkStop(). Lookups return
// empty results until loaded_ is set. clusters_ owns the entries, while theories_ and the hit list
// hold plain pointers into it. Progress reaches the caller as posted events, stamped with a search
// number so that late ones can be told apart.
std::string replaceAll(std::string s, const std::string& from, const std::string& to) {
  // Replacing by a text that holds the searched one would never end: nothing is done then.
  if (from.empty() || to.find(from) != std::string::npos) return s;
  for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
    s.replace(at, from.size(), to);
  return s;
}

std::string lower(const std::string& s) {
  std::string out = s;
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

bool equalNoCase(const std::string& a, const std::string& b) { return a.size() == b.size() && lower(a) == lower(b); }

// The attribute lets the compiler check the arguments against the format string; it needs this
// separate declaration.
std::string format(const char* f, ...) __attribute__((format(printf, 1, 2)));
std::string format(const char* f, ...) {
  char buf[2048];
  va_list ap;
  va_start(ap, f);
  // Text beyond 2047 characters is cut off, not written past the buffer.
  std::vsnprintf(buf, sizeof buf, f, ap);
  va_end(ap);
  return buf;
}

// The names of a folder that contain ".qvindex", in sorted order (directory order differs from
// one file system to another); false when the folder cannot be opened.
bool listFolder(const std::string& folder, std::vector<std::string>& names) {
  DIR* d = ::opendir(folder.c_str());
  if (!d) return false;
  while (const dirent* e = ::readdir(d)) names.emplace_back(e->d_name);
  ::closedir(d);
  std::sort(names.begin(), names.end());
  return true;
}

}  // namespace

// ownName is filled only when an entry's name differs from its cluster's, so an empty one means
// that the cluster's name applies.
const std::string& NameEntry::compoundName() const { return ownName.empty() ? cluster->name : ownName; }
double NameEntry::weight() const { return cluster->weight; }

// The theories compare as plain strings, so "3-21G" comes before "6-31G*" and "B3LYP/6-31G*".
bool SortEntriesByTheoryAndEnergy(const NameEntry* a, const NameEntry* b) {
  if (a->theory != b->theory) return a->theory < b->theory;
  return a->energy < b->energy;
}

// Meant for one pushing thread, which is why the relaxed load of its own counter is enough. Chunks
// never move once allocated, so earlier hits stay readable while new ones are added. False means
// that all chunks are full and the hit was not stored.
bool HitList::push(NameCluster* cluster) {
  const size_t n = count_.load(std::memory_order_relaxed);
  const size_t c = n / kChunk;
  if (c >= kChunks) return false;
  if (!chunks_[c]) chunks_[c] = std::make_unique<NameCluster*[]>(kChunk);
  chunks_[c][n % kChunk] = cluster;
  // Release order publishes the chunk and its slot before the new count, so a thread that reads
  // the count with acquire order finds the hits below it filled in.
  count_.store(n + 1, std::memory_order_release);
  return true;
}

// Rewrites the marks so that the first one is always "@", with the others kept relative to it.
// "N[C@@H](C)O" and "N[C@H](C)O" thus get the same key, and mirror images written in the same atom
// order share a cluster. The placeholders "&" and "?" keep the two marks apart during the swap;
// without them a replaced "@" would be replaced again.
std::string StereoFilter(const std::string& smiles) {
  std::string s = replaceAll(smiles, "@@", "&");
  s = replaceAll(s, "@", "?");
  const size_t amp = s.find('&'), q = s.find('?');
  if (amp == std::string::npos && q == std::string::npos) return smiles;
  if (amp == std::string::npos) return replaceAll(s, "?", "@");
  if (q == std::string::npos) return replaceAll(s, "&", "@");
  if (amp < q) return replaceAll(replaceAll(s, "&", "@"), "?", "@@");
  return replaceAll(replaceAll(s, "?", "@"), "&", "@@");
}

// Unrestricted variants are filed under the plain theory name. An empty result tells the loader to
// skip the record.
std::string FilterTheory(const std::string& t) {
  static const char* const kept[] = {"3-21G", "6-31G*", "B3LYP/6-31G*", "EDF1/6-31G*", "MP2/6-31G*"};
  for (const char* k : kept)
    if (t == k) return t;
  if (t == "UB3LYP/6-31G*") return "B3LYP/6-31G*";
  if (t == "UHF/3-21G") return "3-21G";
  if (t == "UHF/6-31G*") return "6-31G*";
  return {};
}

// "(R)-2-butanol" gives "2-butanol". A name stays whole if it does not open with a bracket, if no
// hyphen follows the first closing bracket, or if nothing comes after that hyphen.
std::string WithoutConfiguration(const std::string& name) {
  if (name.empty() || name[0] != '(') return name;
  const size_t close = name.find(')');
  if (close == std::string::npos || close + 2 >= name.size() || name[close + 1] != '-') return name;
  return name.substr(close + 2);
}

NameDatabase::NameDatabase(Poster poster, Logger logger) : poster_(std::move(poster)), logger_(std::move(logger)) {}

NameDatabase::~NameDatabase() {
  // Comes first, so that a build still queued with the dispatcher finds the flag and returns
  // without touching the database.
  alive_->store(false);
  {
    std::unique_lock<std::mutex> lock(mutex_);
    // The request is repeated after each wake-up until the worker has answered by setting the word
    // to 0.
    while (state_ != 0) {
      state_ = -1;
      stopped_.notify_all();  // a retrieval waiting for its build wakes to the stop
      stopped_.wait(lock);
    }
  }
  // Joined with the mutex released: a worker that has cleared the word may still be posting its
  // last event.
  if (worker_.joinable()) worker_.join();
}

void NameDatabase::log(const std::string& text) const {
  if (logger_) logger_(text);
}

int NameDatabase::state() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return state_;
}

int NameDatabase::searchNumber() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return searchNumber_;
}

// Only hits and progress can go stale. Events that end a job count as current even after a stop,
// so the receiver still learns that it ended.
bool NameDatabase::isCurrent(const DatabaseEvent& e) const {
  if (e.kind != DatabaseEvent::kHits && e.kind != DatabaseEvent::kProgress) return true;
  return e.searchNumber == searchNumber();
}

void NameDatabase::requestStop() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (state_ != 0) state_ = -1;
  // The number goes up even when nothing runs, so search events already queued no longer pass
  // isCurrent().
  ++searchNumber_;
  stopped_.notify_all();
}

// Does not ask for a stop: it waits for the job to end by itself and then joins the thread.
void NameDatabase::waitIdle() {
  {
    std::unique_lock<std::mutex> lock(mutex_);
    stopped_.wait(lock, [&] { return state_ == 0; });
  }
  if (worker_.joinable()) worker_.join();
}

// Test and set happen under one lock, so two callers cannot both start a job. A caller that gets
// true must see to it that the word is cleared again.
bool NameDatabase::beginWorker() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (state_ != 0) return false;
  state_ = 1;
  return true;
}

// Called by the worker. A true result has already set the word back to 0 and woken the waiters, so
// the worker must wind up its job.
bool NameDatabase::checkStop() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (state_ >= 0) return false;
  state_ = 0;
  stopped_.notify_all();
  return true;
}

void NameDatabase::finishWorker() {
  std::lock_guard<std::mutex> lock(mutex_);
  state_ = 0;
  stopped_.notify_all();
}

void NameDatabase::startThread(std::function<void()> body) {
  // The previous worker has cleared the state word; it only has its last event to post.
  if (worker_.joinable()) worker_.join();
  worker_ = std::thread(std::move(body));
}

int NameDatabase::LoadStandardNames(const std::string& folder) {
  log(format("searching %s for qvindex files\n", folder.c_str()));
  std::vector<std::string> names;
  const bool opened = listFolder(folder, names);
  if (!opened || std::none_of(names.begin(), names.end(),
                              [](const std::string& n) { return n.find(".qvindex") != std::string::npos; }))
    return kNoIndexFile;
  if (!beginWorker()) return -50;
  // Changed only after beginWorker() succeeded, because a running loader reads this list.
  directories_.assign(1, folder);
  // The copies let the thread post its last event without reading members after the state word is
  // clear.
  Poster post = poster_;
  Logger logger = logger_;
  startThread([this, post, logger] {
    const int st = readFolder(directories_[0]);
    // The state word is clear: from here on only the copies are used.
    if (st == 0) {
      if (post) post(DatabaseEvent{DatabaseEvent::kLoaded});
      if (logger) logger("Finished loading Event returned 0\n");
    }
  });
  return 0;
}

// The same load on the caller's thread: it returns when the files are read, or kStopped, and posts
// no event.
int NameDatabase::LoadNow(const std::string& folder) {
  log(format("searching %s for qvindex files\n", folder.c_str()));
  std::vector<std::string> names;
  if (!listFolder(folder, names) || std::none_of(names.begin(), names.end(), [](const std::string& n) {
        return n.find(".qvindex") != std::string::npos;
      }))
    return kNoIndexFile;
  if (!beginWorker()) return -50;
  directories_.assign(1, folder);
  return readFolder(folder);
}

// The loader's body; the state word is 1 on entry (set by the starter, so a stop requested
// before the thread runs is seen) and 0 on return.
int NameDatabase::readFolder(const std::string&) {
  log("Started loading Qvindex files\n");
  log(format("ReadQvindexFiles: m_directoryArray.size() is %d\n", static_cast<int>(directories_.size())));
  int last = 0;
  bool stopped = false;
  std::vector<std::string> synonymFiles;
  for (size_t d = 0; d < directories_.size() && last == 0; ++d) {
    // A copy and not a reference, since GetFromFile may append to directories_ and move its
    // strings.
    const std::string dir = directories_[d];
    std::vector<std::string> names;
    // A folder that can no longer be opened is passed over and does not fail the load.
    if (!listFolder(dir, names)) continue;
    log(format("ReadQvindexFiles: opened %s\n", dir.c_str()));
    for (const std::string& n : names) {
      if (last != 0) break;
      if (n.find(".qvindex") != std::string::npos) {
        log(format("ReadQvindexFiles: found .qvindex, passing %s to GetFromFile\n", n.c_str()));
        last = GetFromFile(dir, n);
        if (last == kStopped) stopped = true;
      } else if (n.size() > 11 && n.compare(n.size() - 11, 11, ".qvsynonyms") == 0) {
        synonymFiles.push_back(dir + "/" + n);  // read once every cluster is known
      } else if (n.find(".qventry") == std::string::npos) {
        log(format("ReadQvindexFiles: discarded %s\n", n.c_str()));
      }
    }
  }
  if (!stopped)
    for (const std::string& path : synonymFiles) readSynonyms(path);
  // Release order makes the finished maps visible to a thread that sees the flag with acquire
  // order. A stopped load does not set it.
  if (!stopped) loaded_.store(true, std::memory_order_release);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    state_ = 0;
    stopped_.notify_all();
  }
  return stopped ? kStopped : 0;
}

// Each line holds a name, a tab and one synonym. "Aspirin", a tab and "ASA" adds "ASA" under the
// key "aspirin". Lines that are empty, start with "#", or lack either side of the tab are skipped,
// and a repeated synonym is stored once.
void NameDatabase::readSynonyms(const std::string& path) {
  FILE* f = openRegularFile(path);
  if (!f) return;
  char line[1024];
  int added = 0;
  while (std::fgets(line, sizeof line, f)) {
    std::string text(line);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    const size_t tab = text.find('\t');
    if (text.empty() || text[0] == '#' || tab == 0 || tab == std::string::npos || tab + 1 >= text.size()) continue;
    std::vector<std::string>& list = synonyms_[lower(text.substr(0, tab))];
    const std::string synonym = text.substr(tab + 1);
    if (std::find(list.begin(), list.end(), synonym) == list.end()) list.push_back(synonym), ++added;
  }
  std::fclose(f);
  log(format("ReadQvindexFiles: %d synonyms from %s\n", added, path.c_str()));
}

// The returned pointer leads into the map, so it is good only as long as the map is not changed.
const std::vector<std::string>* NameDatabase::synonymsOf(const std::string& name) const {
  if (synonyms_.empty()) return nullptr;
  auto it = synonyms_.find(lower(name));
  return it == synonyms_.end() ? nullptr : &it->second;
}

// Reads records until the end marker, a bad record, a failed read or a stop. A file that cannot be
// opened counts as empty and returns 0, so the other index files are still loaded.
int NameDatabase::GetFromFile(const std::string& directory, const std::string& file) {
  uint32_t dirIndex = 0;
  {
    auto it = std::find(directories_.begin(), directories_.end(), directory);
    if (it == directories_.end()) it = directories_.insert(directories_.end(), directory);
    dirIndex = static_cast<uint32_t>(it - directories_.begin());
  }
  const std::string path = directory + "/" + file;
  log(format("GetFromFile: attempting to open %s as a qvindex file\n", path.c_str()));
  FILE* f = openRegularFile(path);
  if (!f) {
    log(format("GetFromFile: Opening %s as a 'rb' qvindex failed (Perm problems ? DB dir needs to be r-x)\n",
               path.c_str()));
    return 0;
  }
  log(format("processing %s\n", path.c_str()));
  documents::card* c = documents::NewCard();
  int read = 0, others = 0, dups = 0, result = 0;
  std::string previousBase;
  uint32_t fileIndex = 0;
  bool haveFile = false;
  while (c) {
    unsigned tag = 0;
    if (!documents::CardRead(c, f, &tag)) break;
    if (tag == documents::kCardEnd) {
      log("GetFromFile: REC_EOF marker read\n");
      break;
    }
    if (tag == documents::kCardBad) {
      log("GetFromFile: breaking on REC_ERROR\n");
      break;
    }
    if (tag != kNameRecordTag) {
      log(format("GetFromFile: unknown record marker %#x read\n", tag));
      ++others;
    } else {
      ++read;
      char* rawName = nullptr;
      std::string smiles, base, theory;
      int offset = 0;
      double weight = 0, energy = 0;
      std::uint64_t profile = 0;
      // The fields have no names in the record: these calls must stay in the order in which they
      // were written. The raw name belongs to the caller and is released with free().
      documents::CardGetWinStringAsMacString(c, &rawName);
      const std::string name = rawName ? rawName : "";
      std::free(rawName);
      documents::CardGetStdString(c, smiles);
      documents::CardGetStdString(c, base);
      documents::CardGetStdString(c, theory);
      documents::CardGetInteger(c, &offset);
      documents::CardGetDouble(c, &weight);
      documents::CardGetDouble(c, &energy);
      documents::CardGetUInteger64(c, &profile);
      // Consecutive records with the same base name share one slot in entryFiles_. haveFile covers
      // a first record whose base name is empty and so equals the initial previousBase.
      if (!haveFile || base != previousBase) {
        entryFiles_.push_back(base);
        fileIndex = static_cast<uint32_t>(entryFiles_.size() - 1);
        previousBase = base;
        haveFile = true;
      }
      const std::string accepted = FilterTheory(theory);
      if (accepted.empty()) continue;
      const std::string key = StereoFilter(smiles);
      auto entry = std::make_unique<NameEntry>();
      entry->smiles = smiles;
      entry->theory = accepted;
      entry->offset = static_cast<uint32_t>(offset);
      entry->energy = energy;
      entry->fileIndex = fileIndex;
      entry->directoryIndex = dirIndex;
      auto found = clusters_.find(key);
      NameEntry* added = nullptr;
      // The first record of a key names the cluster and sets its weight and profile; later ones
      // add only entries.
      if (found == clusters_.end()) {
        auto cluster = std::make_unique<NameCluster>();
        cluster->name = name;
        cluster->key = key;
        cluster->weight = weight;
        cluster->profile = profile;
        entry->cluster = cluster.get();
        // Taken before the move. The entry itself stays at its address when the unique_ptr changes
        // hands, so theories_ can keep this pointer.
        added = entry.get();
        cluster->entries.push_back(std::move(entry));
        clusters_.emplace(key, std::move(cluster));
      } else {
        NameCluster* cluster = found->second.get();
        entry->cluster = cluster;
        if (!equalNoCase(name, cluster->name)) {
          entry->ownName = name;
        } else {
          // Duplicates are judged by the accepted theory and an exactly equal energy. A
          // "UHF/3-21G" record therefore drops out if a "3-21G" entry of the same name and energy
          // is there. An entry with a name of its own is kept without this test.
          const bool dup = std::any_of(cluster->entries.begin(), cluster->entries.end(), [&](const auto& e) {
            return e->theory == accepted && e->energy == energy;
          });
          if (dup) {
            log(format("%s (DISCARD) completely duplicate entry record for %s (E:%f,T:%s) discarded\n", smiles.c_str(),
                       name.c_str(), energy, theory.c_str()));
            ++dups;
            ++discarded_;
            continue;
          }
        }
        added = entry.get();
        cluster->entries.push_back(std::move(entry));
      }
      theories_[accepted].push_back(added);
    }
    if (checkStop()) {
      result = kStopped;
      break;
    }
  }
  documents::DisposeCard(&c);
  entriesRead_ += read;
  if (read == 0)
    log(format("GetFromFile: 0 records read from %s, %d others found (maybe an incompatible index format?)\n",
               path.c_str(), others));
  log(format("Statistics for this file: %d entries read, %d discarded dups, %d others\n", read, dups, others));
  std::fclose(f);
  return result;
}

// The key is made by the same StereoFilter as in the loader, so either mirror image finds the
// cluster.
const NameCluster* NameDatabase::LookupSmiles(const std::string& smiles) const {
  if (!loaded()) return nullptr;
  const std::string key = StereoFilter(smiles);
  if (key.empty()) return nullptr;
  auto it = clusters_.find(key);
  return it == clusters_.end() ? nullptr : it->second.get();
}

// An exact SMILES match gives that entry's full name. Otherwise the cluster may have been named
// after the other mirror image, so the leading configuration is dropped: "(R)-2-butanol" is
// reported as "2-butanol".
std::string NameDatabase::NameForSmiles(const std::string& smiles, const NameCluster** out) const {
  const NameCluster* c = LookupSmiles(smiles);
  if (out) *out = c;
  if (!c) return {};
  for (const auto& e : c->entries)
    if (e->smiles == smiles) return e->compoundName();
  return WithoutConfiguration(c->name);
}

std::size_t NameDatabase::GetNumEntriesforTheory(const std::string& theory) const {
  if (!loaded()) return 0;
  auto it = theories_.find(theory);
  return it == theories_.end() ? 0 : it->second.size();
}

// An empty text returns every entry of the theory. Otherwise an entry matches if its name or one
// of its synonyms contains the text, without regard to case. An unknown theory gives an empty
// list.
std::vector<const NameEntry*> NameDatabase::FastAddChemNameMatchesToEntryArray(const std::string& text,
                                                                               const std::string& theory) const {
  std::vector<const NameEntry*> out;
  if (!loaded()) return out;
  auto it = theories_.find(theory);
  if (it == theories_.end()) return out;
  out.reserve(it->second.size());
  if (text.empty()) {
    out.assign(it->second.begin(), it->second.end());
    return out;
  }
  // Lowered once here, so the comparison below has to fold only the letters of the name.
  const std::string want = lower(text);
  auto contains = [&](const std::string& n) {
    return std::search(n.begin(), n.end(), want.begin(), want.end(), [](char a, char b) {
             return std::tolower(static_cast<unsigned char>(a)) == b;
           }) != n.end();
  };
  for (const NameEntry* e : it->second) {
    const std::vector<std::string>* other = synonymsOf(e->compoundName());
    if (contains(e->compoundName()) || (other && std::any_of(other->begin(), other->end(), contains)))
      out.push_back(e);
  }
  return out;
}

const NameEntry* NameDatabase::EntryNamed(const std::string& name) const {
  if (!loaded() || name.empty()) return nullptr;
  const std::string want = lower(name);
  for (const auto& [key, c] : clusters_)
    for (const auto& e : c->entries)
      if (lower(e->compoundName()) == want) return e.get();
  // A second pass, so that a real name anywhere in the database wins over a synonym met earlier.
  for (const auto& [key, c] : clusters_)
    for (const auto& e : c->entries)
      if (const std::vector<std::string>* other = synonymsOf(e->compoundName()))
        for (const std::string& s : *other)
          if (lower(s) == want) return e.get();
  return nullptr;
}

std::vector<std::string> NameDatabase::TheoryVector() const {
  std::vector<std::string> out;
  if (!loaded()) return out;
  for (const auto& [t, v] : theories_) out.push_back(t);
  return out;
}

std::string NameDatabase::GetDirectoryByIndex(std::uint32_t i) const {
  return i < directories_.size() ? directories_[i] : std::string();
}
std::string NameDatabase::GetFilenameByIndex(std::uint32_t i) const {
  return i < entryFiles_.size() ? entryFiles_[i] : std::string();
}
// An empty result covers an unknown file index, an empty base name and a path that confinePath()
// refused; callers must test for it.
std::string NameDatabase::EntryFilePath(const NameEntry& e) const {
  // The base name comes from the index file: it may name a file below the folder, never one
  // elsewhere (no absolute name, no "..", no link leading out).
  std::string path;
  const std::string base = GetFilenameByIndex(e.fileIndex);
  if (base.empty() || posix::confinePath(GetDirectoryByIndex(e.directoryIndex), base + ".qventry", path) != 0)
    return {};
  return path;
}

// ---- substructure search -------------------------------------------------------------------

namespace {
// The order of the members matters: ok is initialised by a call that fills m. Do not copy an
// object of this type, since both destructors would release the same molecule.
struct OwnedMolecule {
  molecule::MoleculeRecord m{};
  bool ok = molecule::initMolecule(&m, 1) == 0;
  ~OwnedMolecule() { molecule::freeMoleculeData(&m); }
};
}  // namespace

int NameDatabase::SearchDatabase(const molecule::MoleculeRecord* query) {
  if (!loaded()) return -50;
  // The worker outlives this call, so it gets its own copy of the query. It is shared because a
  // std::function must be copyable.
  auto copy = std::make_shared<OwnedMolecule>();
  if (!copy->ok) return -108;
  if (int st = CopyStructure(query, &copy->m)) return st;
  // All that can fail on the query comes before the state word is taken, so the early returns have
  // nothing to undo.
  const double weight = PrepareQuery(&copy->m);
  int number = 0;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (state_ != 0) return -50;
    state_ = 1;
    // The new number is drawn under the same lock that claims the word, so no other search can
    // come between them.
    number = ++searchNumber_;
  }
  startThread([this, copy, number, weight] { scan(&copy->m, weight, number); });
  return 0;
}

// Runs the scan on the caller's thread and returns its status; the events are posted as in the
// threaded search.
int NameDatabase::SearchNow(const molecule::MoleculeRecord* query) {
  if (!loaded()) return -50;
  OwnedMolecule copy;
  if (!copy.ok) return -108;
  if (int st = CopyStructure(query, &copy.m)) return st;
  const double weight = PrepareQuery(&copy.m);
  int number = 0;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (state_ != 0) return -50;
    state_ = 1;
    number = ++searchNumber_;
  }
  return scan(&copy.m, weight, number);
}

int NameDatabase::scan(molecule::MoleculeRecord* query, double W, int number) {
  Poster post = poster_;
  Logger logger = logger_;
  const std::uint64_t P = FragmentProfile(query->mainStructure);
  OwnedMolecule target;
  hits_.clear();
  int status = target.ok ? 0 : -108;
  long visited = 0, reported = 0, fresh = 0;
  auto last = std::chrono::steady_clock::now();
  auto report = [&] {
    DatabaseEvent e{fresh > 0 ? DatabaseEvent::kHits : DatabaseEvent::kProgress};
    e.searchNumber = number;
    e.visited = visited;
    // Each batch names its place in the hit list: after 5 reported hits, 3 fresh ones give first =
    // 5 and count = 3. Without fresh hits the same event serves as a progress report.
    e.first = reported;
    e.count = fresh;
    reported += fresh;
    fresh = 0;
    if (post) post(e);
  };
  formats::CSmilesReader reader;
  reader.SetGeometry(false);  // the match needs the graph only
  for (auto it = clusters_.begin(); it != clusters_.end() && status == 0; ++it) {
    NameCluster* c = it->second.get();
    // Two cheap tests come before the graph match. The query may not be heavier than the cluster,
    // with 0.001 allowed for rounding, and every bit of its profile must be set in the cluster's.
    // P = 0101 passes against 0111 but not against 0011.
    if (W <= c->weight + 0.001 && (c->profile & P) == P) {
      // The graph is built at the first search that gets this far and kept in the cluster, so
      // later searches skip the parsing. A key that cannot be read ends the scan with the reader's
      // status.
      if (!c->graph) {
        std::string error;
        int position = 0;
        status = reader.GetFromSmiles(&target.m, c->key, error, &position);
        if (status == 0) {
          molecule::verifyFragments(&target.m);
          c->graph = MakeMatchGraph(target.m.mainStructure);
        }
      }
      if (c->graph && MatchSegment(*c->graph, query->mainStructure) && hits_.push(c)) ++fresh;
    }
    const auto now = std::chrono::steady_clock::now();
    if (now - last > std::chrono::milliseconds(1000)) {
      report();
      last = now;
    }
    if (checkStop()) status = kStopped;
    ++visited;
  }
  // Sends the hits found since the last timed report, while the state word still keeps the next
  // job out.
  report();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    state_ = 0;
    stopped_.notify_all();
  }
  // The state word is clear: only the copies and locals from here on.
  DatabaseEvent done{DatabaseEvent::kSearchDone};
  done.status = status;
  done.visited = visited;
  if (post) post(done);
  if (logger) logger("Finished search Event returned 0\n");
  return status;
}

// ---- retrieval -------------------------------------------------------------------------------

int NameDatabase::Retrieve(std::vector<const NameEntry*> entries, Builder build) {
  Poster post = poster_;
  if (entries.empty()) {
    DatabaseEvent e{DatabaseEvent::kRetrieveDone};
    if (post) post(e);
    return 0;
  }
  if (!beginWorker()) return -50;
  startThread([this, entries = std::move(entries), build = std::move(build), post] {
    long done = 0;
    retrieveEntries(entries, build, &done);
    DatabaseEvent e{DatabaseEvent::kRetrieveDone};
    e.visited = done;
    if (post) post(e);
  });
  return 0;
}

int NameDatabase::Retrieve(std::vector<const NameEntry*> entries, Builder build, Dispatcher dispatch) {
  if (!dispatch) return Retrieve(std::move(entries), std::move(build));
  auto alive = alive_;
  // Each build runs where dispatch sends it; the worker waits until it is done or a stop comes.
  Builder onMain = [this, alive, build, dispatch](const NameEntry* e) {
    // Shared with the closure, because a stop may release the worker before the closure has run.
    auto done = std::make_shared<bool>(false);
    dispatch([this, alive, build, e, done] {
      if (!alive->load()) return;
      if (build) build(e);
      // Locked only after the build, so the builder itself may call methods that take the mutex.
      std::lock_guard<std::mutex> lock(mutex_);
      *done = true;
      stopped_.notify_all();
    });
    std::unique_lock<std::mutex> lock(mutex_);
    // The predicate is tested before waiting, so a dispatcher that runs the closure at once does
    // not block the worker.
    stopped_.wait(lock, [&] { return *done || state_ < 0; });
  };
  return Retrieve(std::move(entries), std::move(onMain));
}

// The stop is polled after each build, so an entry once begun is still counted and reported. The
// visited value is the index of the entry, from 0, while done ends up as their number.
int NameDatabase::retrieveEntries(const std::vector<const NameEntry*>& entries, const Builder& build, long* done) {
  Poster post = poster_;
  bool stop = false;
  for (size_t i = 0; i < entries.size() && !stop; ++i) {
    if (build) build(entries[i]);
    ++*done;
    DatabaseEvent e{DatabaseEvent::kRetrieved};
    e.visited = static_cast<long>(i);
    if (post) post(e);
    stop = checkStop();
  }
  finishWorker();
  return stop ? kStopped : 0;
}

}  // namespace qv::namedb
