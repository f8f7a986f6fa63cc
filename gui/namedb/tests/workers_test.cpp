// The one worker at a time: stops and destruction during loading, searching and retrieval, the
// state word, and the search numbers events carry. Run under the thread and address sanitizers.
#include <gtest/gtest.h>

#include <atomic>
#include <deque>
#include <functional>
#include <chrono>
#include <mutex>
#include <thread>

#include "namedb_fixture.h"

using namespace namedb_test;
using qv::namedb::DatabaseEvent;
using qv::namedb::NameDatabase;

namespace {

// Events as a main thread would receive them.
struct Inbox {
  // Guards events: the poster can run on the database's worker thread while the test thread reads.
  std::mutex mutex;
  std::vector<DatabaseEvent> events;
  // The returned callback keeps a bare pointer to this inbox, so the inbox must outlive the
  // database that posts to it. The tests declare the inbox first, which makes it the last to be
  // destroyed.
  NameDatabase::Poster poster() {
    return [this](const DatabaseEvent& e) {
      std::lock_guard<std::mutex> lock(mutex);
      events.push_back(e);
    };
  }
  // Returns a copy and leaves the events in place. A test that starts a second job clears the
  // vector itself, or the old events would be counted again.
  std::vector<DatabaseEvent> take() {
    std::lock_guard<std::mutex> lock(mutex);
    return events;
  }
};

// A large index: many records of a few clusters, so the loader runs for a while.
fs::path bigIndex(const qvtest::TempDir& dir) {
  std::string index;
  // Even numbers are written as CCCC and odd ones as OCC, so the 20000 records share two SMILES,
  // 10000 each.
  for (int i = 0; i < 20000; ++i)
    index += qv::namedb::EncodeNameRecord("N" + std::to_string(i), i % 2 ? "OCC" : "CCCC", "big", "3-21G", 0, 46.0,
                                          -1.0 * i, 0);
  writeFile(dir.path() / "big.qvindex", index);
  return dir.path();
}

std::vector<std::string> manyMolecules() {
  std::vector<std::string> out;
  // Three molecules per length, alkane, alcohol and chloride: n = 1 gives C, CO and CCl, and 40
  // lengths give 120 different molecules.
  for (int n = 1; n <= 40; ++n) {
    out.push_back(std::string(static_cast<size_t>(n), 'C'));
    out.push_back(std::string(static_cast<size_t>(n), 'C') + "O");
    out.push_back(std::string(static_cast<size_t>(n), 'C') + "Cl");
  }
  return out;
}

TEST(Workers, LoaderFinishesAndPostsOnce) {
  qvtest::TempDir dir;
  Inbox inbox;
  NameDatabase db(inbox.poster());
  ASSERT_EQ(db.LoadStandardNames(bigIndex(dir).string()), 0);
  // The load runs on a worker, so its results and events are settled only after this wait.
  db.waitIdle();
  EXPECT_TRUE(db.loaded());
  EXPECT_EQ(db.state(), 0);
  const auto events = inbox.take();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].kind, DatabaseEvent::kLoaded);
  // A folder without an index is reported by the return value itself, with no event to wait for.
  EXPECT_EQ(db.LoadStandardNames(dir.path().string() + "/none"), qv::namedb::kNoIndexFile);
}

TEST(Workers, StopAndDestructionDuringLoading) {
  qvtest::TempDir dir;
  const fs::path folder = bigIndex(dir);
  {
    Inbox inbox;
    NameDatabase db(inbox.poster());
    ASSERT_EQ(db.LoadStandardNames(folder.string()), 0);
    db.requestStop();
    db.waitIdle();
    EXPECT_EQ(db.state(), 0);
    EXPECT_FALSE(db.loaded());  // stopped at its first check point
    // A stopped load posts nothing, unlike a stopped search, which still posts kSearchDone.
    EXPECT_TRUE(inbox.take().empty());
  }
  // The pause grows from 0 to 4 ms so that destruction meets the loader at different points of its
  // work.
  for (int i = 0; i < 5; ++i) {
    Inbox inbox;
    auto db = std::make_unique<NameDatabase>(inbox.poster());
    ASSERT_EQ(db->LoadStandardNames(folder.string()), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(i));
    db.reset();  // waits for the loader's acknowledgement and joins it
  }
}

TEST(Workers, StopWithoutAWorkerLeavesTheWordZero) {
  NameDatabase db;
  const int before = db.searchNumber();
  db.requestStop();
  EXPECT_EQ(db.state(), 0);
  // The number moves on even with no worker running, so events of any earlier search stop being
  // current.
  EXPECT_EQ(db.searchNumber(), before + 1);
}

TEST(Workers, StoppedSearchAndStaleSearchNumbers) {
  qvtest::TempDir dir;
  writeIndex(dir.path(), manyMolecules());
  Inbox inbox;
  NameDatabase db(inbox.poster());
  ASSERT_EQ(db.LoadNow(dir.path().string()), 0);
  Molecule q("C");
  // Atom 0 is methane's carbon and atoms 1 to 4 are its hydrogens; as wildcards they turn the
  // query into a carbon with four open single bonds.
  wild(q, {1, 2, 3, 4});
  ASSERT_EQ(db.SearchDatabase(&q.m), 0);
  // Read before the stop, because requestStop raises the number and the events of this search
  // carry the old one.
  const int first = db.searchNumber();
  EXPECT_EQ(db.SearchDatabase(&q.m), -50);  // one worker at a time
  db.requestStop();
  db.waitIdle();
  auto events = inbox.take();
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.back().kind, DatabaseEvent::kSearchDone);
  EXPECT_EQ(events.back().status, qv::namedb::kStopped);
  // How many events come before the end depends on how far the search got; the loop also holds
  // when there are none.
  for (const DatabaseEvent& e : events)
    if (e.kind != DatabaseEvent::kSearchDone) {
      EXPECT_EQ(e.searchNumber, first);
      EXPECT_FALSE(db.isCurrent(e));  // the stop moved the number on
    }
  // Cleared without the lock, which is sound only because waitIdle has returned and no worker is
  // left to post.
  inbox.events.clear();
  ASSERT_EQ(db.SearchDatabase(&q.m), 0);
  db.waitIdle();
  events = inbox.take();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_TRUE(db.isCurrent(events[0]));
  EXPECT_EQ(events[0].searchNumber, db.searchNumber());
  EXPECT_EQ(events[1].status, 0);
  EXPECT_EQ(events[0].count, static_cast<long>(db.hits().size()));
  // Hits are clusters, and the 120 molecules have different SMILES, so each counts once.
  EXPECT_EQ(db.hits().size(), manyMolecules().size());  // every chain has a CH3-*
}

TEST(Workers, DestructionDuringSearch) {
  qvtest::TempDir dir;
  writeIndex(dir.path(), manyMolecules());
  for (int i = 0; i < 3; ++i) {
    Inbox inbox;
    auto db = std::make_unique<NameDatabase>(inbox.poster());
    ASSERT_EQ(db->LoadNow(dir.path().string()), 0);
    Molecule q("C");
    wild(q, {1, 2, 3, 4});
    ASSERT_EQ(db->SearchDatabase(&q.m), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(2 * i));
    db.reset();
  }
}

TEST(Workers, RetrievalStopsAfterTheEntryBeingBuilt) {
  qvtest::TempDir dir;
  writeIndex(dir.path(), {"C", "CC", "CCC", "CCCC", "CCCCC"});
  Inbox inbox;
  NameDatabase db(inbox.poster());
  ASSERT_EQ(db.LoadNow(dir.path().string()), 0);
  std::vector<const qv::namedb::NameEntry*> five;
  // The database keeps ownership of the entries; these pointers are valid only while it lives.
  for (const auto& [k, c] : db.clusters()) five.push_back(c->entries[0].get());
  std::atomic<int> built{0};
  ASSERT_EQ(db.Retrieve(five,
                        [&](const qv::namedb::NameEntry*) {
                          // The stop comes from inside the second build. That build still
                          // completes, and the third entry is never started.
                          if (++built == 2) db.requestStop();
                        }),
            0);
  db.waitIdle();
  EXPECT_EQ(built.load(), 2);
  const auto events = inbox.take();
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[0].kind, DatabaseEvent::kRetrieved);
  // The second event carries 1, the entries finished before it, while the end event carries the
  // total of 2.
  EXPECT_EQ(events[1].visited, 1);
  EXPECT_EQ(events[2].kind, DatabaseEvent::kRetrieveDone);
  EXPECT_EQ(events[2].visited, 2);
  EXPECT_EQ(db.state(), 0);

  // Nothing selected: the end at once, no worker.
  inbox.events.clear();
  EXPECT_EQ(db.Retrieve({}, {}), 0);
  // No waitIdle is needed, since the end event is posted before Retrieve returns.
  ASSERT_EQ(inbox.take().size(), 1u);
  EXPECT_EQ(inbox.take()[0].visited, 0);
}

TEST(Workers, DestructionDuringRetrieval) {
  qvtest::TempDir dir;
  writeIndex(dir.path(), {"C", "CC", "CCC"});
  Inbox inbox;
  auto db = std::make_unique<NameDatabase>(inbox.poster());
  ASSERT_EQ(db->LoadNow(dir.path().string()), 0);
  std::vector<const qv::namedb::NameEntry*> all;
  for (const auto& [k, c] : db->clusters()) all.push_back(c->entries[0].get());
  std::atomic<int> built{0};
  ASSERT_EQ(db->Retrieve(all,
                         [&](const qv::namedb::NameEntry*) {
                           ++built;
                           std::this_thread::sleep_for(std::chrono::milliseconds(20));
                         }),
            0);
  // Destruction must finish the worker before returning, because the callback holds a reference to
  // the local counter.
  db.reset();
  // One build is expected even when the stop arrives at once; the upper bound allows for a slow
  // test thread that lets all three finish.
  EXPECT_GE(built.load(), 1);
  EXPECT_LE(built.load(), 3);
}

// A main thread's queue: tasks run when the test pumps it.
struct MainQueue {
  std::mutex mutex;
  std::deque<std::function<void()>> tasks;
  NameDatabase::Dispatcher dispatcher() {
    // Called on the worker thread, it only queues the task. The queue must outlive the database,
    // as it is captured by pointer.
    return [this](std::function<void()> t) {
      std::lock_guard<std::mutex> lock(mutex);
      tasks.push_back(std::move(t));
    };
  }
  bool empty() {
    std::lock_guard<std::mutex> lock(mutex);
    return tasks.empty();
  }
  bool runOne() {
    std::function<void()> t;
    {
      std::lock_guard<std::mutex> lock(mutex);
      if (tasks.empty()) return false;
      // The task is moved out and the lock released before it runs; otherwise a worker queueing
      // its next build would block for as long as the task takes.
      t = std::move(tasks.front());
      tasks.pop_front();
    }
    t();
    return true;
  }
};

TEST(Workers, RetrievalBuildsOnTheMainThreadWhileTheWorkerWaits) {
  qvtest::TempDir dir;
  writeIndex(dir.path(), {"C", "CC", "CCC"});
  Inbox inbox;
  MainQueue main;
  NameDatabase db(inbox.poster());
  ASSERT_EQ(db.LoadNow(dir.path().string()), 0);
  std::vector<const qv::namedb::NameEntry*> all;
  for (const auto& [k, c] : db.clusters()) all.push_back(c->entries[0].get());
  // Needs no lock, since the builds run on the test thread, which also reads it.
  std::vector<std::thread::id> builtOn;
  ASSERT_EQ(db.Retrieve(all, [&](const qv::namedb::NameEntry*) { builtOn.push_back(std::this_thread::get_id()); },
                        main.dispatcher()),
            0);
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // The test thread has to pump here before calling waitIdle: the worker waits for each queued
  // build, and nobody else would run it.
  while (db.state() != 0 && std::chrono::steady_clock::now() < until)
    if (!main.runOne()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  db.waitIdle();
  ASSERT_EQ(builtOn.size(), 3u);
  for (const auto& id : builtOn) EXPECT_EQ(id, std::this_thread::get_id());
  const auto events = inbox.take();
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.back().kind, DatabaseEvent::kRetrieveDone);
  EXPECT_EQ(events.back().visited, 3);
}

TEST(Workers, DestructionWhileABuildWaitsInTheMainQueue) {
  qvtest::TempDir dir;
  writeIndex(dir.path(), {"C", "CC"});
  MainQueue main;
  // The counter and the queue live outside the inner scope because the queued task is run after
  // the database is destroyed.
  int built = 0;
  {
    NameDatabase db;
    ASSERT_EQ(db.LoadNow(dir.path().string()), 0);
    std::vector<const qv::namedb::NameEntry*> all;
    for (const auto& [k, c] : db.clusters()) all.push_back(c->entries[0].get());
    ASSERT_EQ(db.Retrieve(all, [&](const qv::namedb::NameEntry*) { ++built; }, main.dispatcher()), 0);
    // Waits until a build is really queued, then leaves the scope without pumping, so the worker
    // is still waiting when destruction begins.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (main.empty() && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }  // the worker gives up waiting on the stop; the destructor returns
  // Runs what is left in the queue. The entries died with the database, so a leftover task must
  // return without calling the build callback.
  while (main.runOne()) {
  }
  EXPECT_EQ(built, 0);  // the queued build found the database gone
}

}  // namespace
