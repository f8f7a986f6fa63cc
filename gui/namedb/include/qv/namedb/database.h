// The molecule name database: clusters of named molecules keyed by a stereo-filtered SMILES, each
// with its stored calculations (entries), loaded from the ".qvindex" files of a database folder by
// a worker thread. One worker at a time (loader, substructure search or retrieval) runs beside the
// main thread; it reports through an injected event poster and one state word.
#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "qv/namedb/match.h"

namespace qv::molecule {
struct MoleculeRecord;
}

namespace qv::namedb {

inline constexpr unsigned kNameRecordTag = 0xBD000310u;
inline constexpr int kNoIndexFile = -38;
inline constexpr int kStopped = -128;

struct NameCluster;

struct NameEntry {
  std::string ownName;  // empty: the cluster's name
  std::string smiles;   // the record's own SMILES (the cluster keeps the stereo key)
  std::string theory;
  std::uint32_t offset = 0;
  double energy = 0;
  NameCluster* cluster = nullptr;
  std::uint32_t fileIndex = 0;
  std::uint32_t directoryIndex = 0;

  const std::string& compoundName() const;
  double weight() const;
};

struct NameCluster {
  std::string name;
  std::string key;
  std::vector<std::unique_ptr<NameEntry>> entries;
  double weight = 0;
  std::uint64_t profile = 0;
  MatchGraphPtr graph;  // the key's graph, made by the first search that reaches the cluster
};

// Theory first (text order), then the lower energy.
bool SortEntriesByTheoryAndEnergy(const NameEntry* a, const NameEntry* b);

// What workers tell the main thread. Values only: the receiver finds clusters through the hit
// list of the database it owns.
struct DatabaseEvent {
  enum Kind { kLoaded, kHits, kProgress, kSearchDone, kRetrieved, kRetrieveDone } kind;
  int searchNumber = 0;  // kHits and kProgress
  long visited = 0;      // clusters visited (search), entries retrieved (retrieval)
  long first = 0, count = 0;  // kHits: the new range of the hit list
  int status = 0;             // kSearchDone
};

// The hits of a search, at fixed addresses: the worker appends, the main thread reads only the
// ranges an event announced.
class HitList {
 public:
  void clear() { count_.store(0, std::memory_order_release); }
  bool push(NameCluster* cluster);
  NameCluster* at(std::size_t i) const { return chunks_[i / kChunk][i % kChunk]; }
  std::size_t size() const { return count_.load(std::memory_order_acquire); }

 private:
  static constexpr std::size_t kChunk = 4096, kChunks = 512;
  std::array<std::unique_ptr<NameCluster*[]>, kChunks> chunks_;
  std::atomic<std::size_t> count_{0};
};

// SMILES key that ignores absolute configuration and keeps relative configuration.
std::string StereoFilter(const std::string& smiles);
// The accepted theories ("UHF/3-21G" counts as "3-21G" and so on); empty when rejected.
std::string FilterTheory(const std::string& theory);
// A name without its leading configuration in parentheses ("(2S)-Hexan-2-ol" -> "Hexan-2-ol").
std::string WithoutConfiguration(const std::string& name);

class NameDatabase {
 public:
  using Poster = std::function<void(const DatabaseEvent&)>;
  using Logger = std::function<void(const std::string&)>;

  NameDatabase(Poster poster = {}, Logger logger = {});
  // Asks a running worker to stop, waits for it and joins it.
  ~NameDatabase();
  NameDatabase(const NameDatabase&) = delete;
  NameDatabase& operator=(const NameDatabase&) = delete;

  // Starts the loader on the folder when it holds an index file: 0; -38 when it holds none.
  int LoadStandardNames(const std::string& folder);
  // The same in this thread (tools and tests): 0, -38, or -128 after a stop.
  int LoadNow(const std::string& folder);
  bool loaded() const { return loaded_.load(std::memory_order_acquire); }
  // Waits until no worker runs.
  void waitIdle();

  // 1 while a worker runs, -1 while a stop is pending, 0 idle.
  int state() const;
  // A stop request (meaningful only while a worker runs: else the word stays 0); the search
  // number moves on either way.
  void requestStop();
  int searchNumber() const;
  // False for hit and progress events of a search that is no longer the current one.
  bool isCurrent(const DatabaseEvent& event) const;

  // Look-ups: all answer "not found" until the load has finished.
  const NameCluster* LookupSmiles(const std::string& smiles) const;
  // The name shown for a molecule of that SMILES: the entry with exactly that SMILES, else the
  // cluster's name without its configuration; empty when not found.
  std::string NameForSmiles(const std::string& smiles, const NameCluster** cluster = nullptr) const;
  std::size_t GetNumEntriesforTheory(const std::string& theory) const;
  // Entries of the theory, in load order, whose name or one of its synonyms contains text (any
  // case); all for "".
  std::vector<const NameEntry*> FastAddChemNameMatchesToEntryArray(const std::string& text,
                                                                   const std::string& theory) const;
  // The first entry (in key order) of exactly that name or one of its synonyms (any case), the
  // stored name winning; null when none: every name the matches above list retrieves.
  const NameEntry* EntryNamed(const std::string& name) const;
  // The common names of a stored name (any case); null when it has none.
  const std::vector<std::string>* synonymsOf(const std::string& name) const;
  std::vector<std::string> TheoryVector() const;
  std::string GetDirectoryByIndex(std::uint32_t i) const;
  std::string GetFilenameByIndex(std::uint32_t i) const;
  // The entry file of an entry: its base name and ".qventry" inside its directory, resolved; ""
  // when the name leads out of the directory (absolute, "..", a link outside).
  std::string EntryFilePath(const NameEntry& entry) const;
  const std::map<std::string, std::unique_ptr<NameCluster>>& clusters() const { return clusters_; }
  std::size_t clusterCount() const { return loaded() ? clusters_.size() : 0; }
  int entriesRead() const { return entriesRead_; }
  int discardedDuplicates() const { return discarded_; }

  // Substructure search over every cluster: the query is copied; 0 when the worker started,
  // -50 while another worker runs or before the load.
  int SearchDatabase(const molecule::MoleculeRecord* query);
  // The same in this thread; the final status.
  int SearchNow(const molecule::MoleculeRecord* query);
  const HitList& hits() const { return hits_; }

  // Retrieval of entries in a worker: build runs for each entry and must return once the molecule
  // is made (the receiver runs it on its own thread and the worker waits for it).
  using Builder = std::function<void(const NameEntry*)>;
  int Retrieve(std::vector<const NameEntry*> entries, Builder build);
  // The same with each build handed to the main thread through dispatch (which queues the task
  // there and returns); the worker waits for the task, or for a stop. A task still queued when
  // the database is gone does nothing.
  using Dispatcher = std::function<void(std::function<void()>)>;
  int Retrieve(std::vector<const NameEntry*> entries, Builder build, Dispatcher dispatch);

 private:
  friend class LoaderAccess;
  int readFolder(const std::string& folder);
  int GetFromFile(const std::string& directory, const std::string& file);
  // Lines "name<TAB>synonym": common names of a stored name (any case).
  void readSynonyms(const std::string& path);
  int scan(molecule::MoleculeRecord* query, double weight, int number);
  int retrieveEntries(const std::vector<const NameEntry*>& entries, const Builder& build, long* done);
  bool beginWorker();
  // Under the mutex: a pending stop is acknowledged (word to 0); true when there was one.
  bool checkStop();
  void finishWorker();
  void log(const std::string& text) const;
  void startThread(std::function<void()> body);

  Poster poster_;
  Logger logger_;
  std::shared_ptr<std::atomic<bool>> alive_ = std::make_shared<std::atomic<bool>>(true);
  mutable std::mutex mutex_;
  std::condition_variable stopped_;
  int state_ = 0;
  int searchNumber_ = 0;
  std::thread worker_;
  std::atomic<bool> loaded_{false};
  HitList hits_;
  std::vector<std::string> directories_;
  std::vector<std::string> entryFiles_;
  std::map<std::string, std::vector<NameEntry*>> theories_;
  std::map<std::string, std::unique_ptr<NameCluster>> clusters_;
  std::map<std::string, std::vector<std::string>> synonyms_;  // by the lower-case stored name
  int entriesRead_ = 0;
  int discarded_ = 0;
};

}  // namespace qv::namedb
