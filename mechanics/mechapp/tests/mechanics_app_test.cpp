// The mechanics back end's deck reader, implied ligand points and previous-archive reader.
#include "qv/mechapp/mechanics_app.h"

#include "qv/common/messages.h"
#include "qv/mm/mm_molecule.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <unistd.h>
#include <vector>


using namespace qv;
using qv::mechapp::asksPostSolvation;
using qv::mechapp::MechDeck;
using qv::mechapp::mechExitMessage;
using qv::mechapp::readMechDeck;
using qv::mechapp::readPrevArchive;
using qv::mm::bondOrderAt;
using qv::mm::freeMmMolecule;
using qv::mm::MmMoleculePtr;
using qv::mm::RUN_OPTIMIZE;
using qv::mm::RUN_PROPARC;

namespace {

// Shared between collect, which receives only the text, and the tests; read empties it, so it
// holds the messages of the latest deck alone.
std::string gText;
void collect(const char* t) { gText += t; }

// Runs one deck from memory through readMechDeck with its output captured. The molecule in the
// result is the caller's to free, also when the status is not 0.
MechDeck read(const std::string& text) {
  gText.clear();
  qv::common::activeRun().output.sink = &collect;
  // The stream reads the string's own bytes, so text must outlive it; mode "r" never writes, which
  // makes the const_cast harmless.
  std::FILE* f = fmemopen(const_cast<char*>(text.data()), text.size(), "r");
  // The second argument adds run words the deck itself lacks: RUN_PROPARC in the first test comes
  // from here, RUN_OPTIMIZE from the deck's OPT.
  MechDeck d = readMechDeck(f, " DO_PROPARC PRINTLEV=1 ");
  std::fclose(f);
  qv::common::activeRun().output.sink = nullptr;
  return d;
}

const char* kWater =
    "MMFF94 OPT\nWater\n0 1\nO 0 0 0.1178\nH 0 0.7555 -0.4712\nH 0 -0.7555 -0.4712\nEND\nBONDS\n1 2 1\n1 3 "
    "1\nEND\n";

TEST(MechanicsDeck, ReadsHeaderTitleChargeAndAtoms) {
  // A line holding just "C" ahead of the keyword line must not shift the rest: the title is still
  // "Water".
  MechDeck d = read(std::string("C\n") + kWater);
  ASSERT_EQ(d.status, 0) << gText;
  MmMoleculePtr m(d.mol);
  EXPECT_EQ(d.title, "Water");
  EXPECT_EQ(m->atomCount, 3);
  EXPECT_EQ(m->opts.forceField, qv::mm::ForceField::mmff94);
  EXPECT_TRUE(m->runFlags & RUN_OPTIMIZE);
  EXPECT_TRUE(m->runFlags & RUN_PROPARC);
}

TEST(MechanicsDeck, RefusesDecksWithoutAtomsOrMultiplicity) {
  MechDeck none = read("OPT\n");
  EXPECT_EQ(none.status, 1);
  EXPECT_NE(gText.find("  Nothing to read in Input File\n"), std::string::npos);
  // The "0 1" line is left out, so an atom line follows the title directly.
  MechDeck noCharge = read("OPT\nWater\nO 0 0 0\nH 0 1 0\nH 1 0 0\nH 1 1 0\nEND\n");
  MmMoleculePtr keep(noCharge.mol);
  EXPECT_EQ(noCharge.status, 1);
  EXPECT_NE(gText.find("Missing multiplicity line\n"), std::string::npos);
  MechDeck bad = read("OPT NOSUCHKEY\nWater\n0 1\nO 0 0 0\nH 0 1 0\nH 1 0 0\nEND\n");
  MmMoleculePtr keep2(bad.mol);
  EXPECT_NE(bad.status, 0);
}

TEST(MechanicsDeck, FerroceneGetsTwoRingCentres) {
  std::string deck = "MMFF94\nFerrocene\n0 1\n26 0 0 0\n";
  for (int ring = 0; ring < 2; ++ring)
    for (int k = 0; k < 5; ++k) {
      const double a = 2 * M_PI * k / 5;
      char line[96];
      // Six decimals put each coordinate off by at most 5e-7, so a ring's mean stays within the
      // 1e-6 allowed below.
      std::snprintf(line, sizeof line, "6 %.6f %.6f %.6f\n", 1.2 * std::cos(a), 1.2 * std::sin(a),
                    ring ? -1.65 : 1.65);
      deck += line;
    }
  deck += "END\nBONDS\n";
  for (int ring = 0; ring < 2; ++ring)
    for (int k = 0; k < 5; ++k) {
      // Deck atoms count from 1: iron is 1, the rings are 2..6 and 7..11. The modulo closes each
      // ring: ring 1, k 4 gives c = 11, next = 7.
      const int c = 2 + 5 * ring + k, next = 2 + 5 * ring + (k + 1) % 5;
      deck += "1 " + std::to_string(c) + " 1\n" + std::to_string(c) + " " + std::to_string(next) + " 5\n";
    }
  deck += "END\n";
  MechDeck d = read(deck);
  ASSERT_EQ(d.status, 0) << gText;
  MmMoleculePtr m(d.mol);
  // Eleven atoms in the deck plus one centre per ring.
  ASSERT_EQ(m->atomCount, 13);
  // Indices 11 and 12 count from 0, while bondOrderAt takes numbers counted from 1, hence p + 1.
  for (int p : {11, 12}) {
    EXPECT_EQ(m->elements[p], 0);
    EXPECT_NEAR(m->coords[3 * p], 0.0, 1e-6);
    // The absolute value leaves open which ring's centre comes first.
    EXPECT_NEAR(std::fabs(m->coords[3 * p + 2]), 1.65, 1e-6);
    std::int32_t fe = 1, point = p + 1;
    EXPECT_EQ(bondOrderAt(m->bondTable.get(), &fe, &point), 1);
  }
  // The deck's iron-carbon bonds must be gone, replaced by the iron's bonds to the two centres.
  std::int32_t fe = 1, carbon = 2;
  EXPECT_EQ(bondOrderAt(m->bondTable.get(), &fe, &carbon), 0);
  EXPECT_STREQ(m->label(11), "Du12");
}

TEST(MechanicsDeck, PreviousArchiveCoordinatesInBohrAndTheSecondGeometry) {
  MechDeck d = read(kWater);
  MmMoleculePtr m(d.mol);
  const auto path = std::filesystem::temp_directory_path() / ("qv_prevarc_" + std::to_string(::getpid()));
  // The stream is a temporary, closed and flushed at the end of the statement, before the archive
  // is read. The second block lists two of the three atoms, so the third keeps its first-block
  // position.
  std::ofstream(path) << "title\ntitle\n 3 0 0\nheader\n 8 0 0 1\n 1 0 1 0\n 1 0 -1 "
                         "0\nEND\nmore\nGEOMETRY2\n 8 0 0 2\n 1 0 2 0\nEND\n";
  EXPECT_EQ(readPrevArchive(path.c_str(), m.get()), 0);
  // The oxygen's z is 1 in the first block and 2 in GEOMETRY2; the later one wins, giving 2 *
  // 0.529177249 = 1.058354498.
  EXPECT_NEAR(m->coords[2], 2 * 0.529177249, 1e-12);
  EXPECT_NEAR(m->coords[4], 2 * 0.529177249, 1e-12);
  EXPECT_NEAR(m->coords[7], -0.529177249, 1e-12);  // not in the second block
  // Four atoms against the molecule's three gives 3; a count of zero gives 4, and a file that
  // cannot be opened gives 1.
  std::ofstream(path) << "title\ntitle\n 4 0 0\nheader\n";
  EXPECT_EQ(readPrevArchive(path.c_str(), m.get()), 3);
  std::ofstream(path) << "title\ntitle\n 0 0 0\nheader\n";
  EXPECT_EQ(readPrevArchive(path.c_str(), m.get()), 4);
  std::filesystem::remove(path);
  EXPECT_EQ(readPrevArchive(path.c_str(), m.get()), 1);
}

TEST(MechanicsDeck, ExitMessages) {
  EXPECT_STREQ(mechExitMessage(0), "Successful completion");
  EXPECT_STREQ(mechExitMessage(6), "Bad paramater file, check installation.");
  EXPECT_STREQ(mechExitMessage(14), "Stopped on request");
  EXPECT_STREQ(mechExitMessage(5), "Error Occurred, see output for details");
}

// Every molecule starts with the default post-solvation term; only the deck's own words ask for it.
TEST(MechanicsApp, PostSolvationIsAskedForOnlyByItsWords) {
  // The rows fix the matching rules: case is ignored, a tab separates words, a longer word such as
  // MMFFAQX does not match, and NONE does not cancel a later request.
  const std::pair<const char*, bool> cases[] = {
      {"MMFF94 OPT", false},
      {"MMFF94 OPT POSTSOLVENT=SM50R", true},
      {"mmff94 opt postsolvent=sm50r", true},
      {"MMFF94 OPT POSTSOLVENT=NONE", false},
      {"MMFF94 POSTSOLVENT=NONE POSTSOLVENT=SASA_FG", true},
      {"MMFFAQ OPT", true},
      {"MMFF94 OPT\tMMFFAQ", true},
      {"MMFFAQX OPT", false},
  };
  for (const auto& [keywords, asks] : cases) EXPECT_EQ(asksPostSolvation(keywords), asks) << keywords;
  const MechDeck d = read("MMFF94 OPT POSTSOLVENT=SM50R\ntitle\n0 1\nC 0 0 0\nEND\n");
  EXPECT_TRUE(asksPostSolvation(d.keywords)) << d.keywords;
  if (d.mol) freeMmMolecule(d.mol);
}

// A job's result files appear only after their syncs, which run at the same time (each sees the
// other under way) and each find every file complete in its temporary and none published yet;
// afterwards each holds its new text and no temporary is left. When a sync fails nothing is
// published: an existing file keeps its old text. Scratch files are published without a sync.
std::filesystem::path gResultDir;
// Atomic because the two syncs of a job update it concurrently.
std::atomic<int> gSyncs{0};
std::atomic<bool> gSyncSawOnlyTemporaries{true};
std::mutex gSyncMutex;
std::condition_variable gSyncEntered;
bool gSyncsOverlapped = true;

// Waits (at most 30 s) for the other sync of the pair to begin: syncs one after the other never meet.
int pairedSync(int fd);

int recordingSync(int) {
  ++gSyncs;
  const auto text = [](const std::filesystem::path& p) {
    std::ifstream in(p);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  bool complete = true, published = false;
  int temporaries = 0;
  for (const auto& e : std::filesystem::directory_iterator(gResultDir)) {
    const std::string name = e.path().filename().string();
    // The published names contain no dot, so a dot marks a temporary, and the part before it gives
    // the text expected: "archive.<suffix>" must hold "new archive".
    if (name.find('.') != std::string::npos) {
      ++temporaries;
      complete = complete && text(e.path()) == "new " + name.substr(0, name.find('.')) + "\n";
    } else {
      // An old file under its final name is legitimate here; only text beginning with "new" means
      // something was published too early.
      published = published || text(e.path()).rfind("new", 0) == 0;
    }
  }
  if (!(complete && !published && temporaries == 2)) gSyncSawOnlyTemporaries = false;
  return 0;
}

int pairedSync(int fd) {
  recordingSync(fd);
  // The count is raised before this lock is taken and the notification is sent under it, so a sync
  // that saw 1 is already waiting when the second notifies; no wake-up is lost.
  std::unique_lock<std::mutex> lock(gSyncMutex);
  gSyncEntered.notify_all();
  if (!gSyncEntered.wait_for(lock, std::chrono::seconds(30), [] { return gSyncs >= 2; })) gSyncsOverlapped = false;
  return 0;
}

// The sync of the archive's temporary fails.
int failingSync(int fd) {
  // Counts and meets its partner first, so the failing case still checks that both syncs overlap.
  pairedSync(fd);
  // readlink adds no terminator; the zeroed buffer and the byte held back supply it.
  char link[64], target[4096] = {};
  // A sync receives only a descriptor, so the file's name is recovered through its /proc link.
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  const ssize_t n = ::readlink(link, target, sizeof target - 1);
  if (n > 0 && std::string(target).find("/archive.") != std::string::npos) {
    errno = EIO;
    return -1;
  }
  return 0;
}

TEST(MechanicsApp, ResultFilesArePublishedOnlyWhenAllAreSynced) {
  using qv::mechapp::ResultFiles;
  struct Case {
    bool existing;
    ResultFiles how;
    int (*sync)(int);
    int result;
    int syncs;
  };
  // The last row pairs Scratch with the failing sync: result 0 and 0 syncs show that it was never
  // called.
  const Case cases[] = {{false, ResultFiles::Durable, &pairedSync, 0, 2},
                        {true, ResultFiles::Durable, &pairedSync, 0, 2},
                        {true, ResultFiles::Durable, &failingSync, EIO, 2},
                        {true, ResultFiles::Scratch, &failingSync, 0, 0}};
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(n);
    gResultDir = std::filesystem::path(::testing::TempDir()) / ("results" + std::to_string(n++));
    // Leftovers of an earlier run would upset the counts of temporaries and final files.
    std::filesystem::remove_all(gResultDir);
    std::filesystem::create_directories(gResultDir);
    std::vector<qv::posix::FileReplacement> files;
    for (const char* name : {"proparc", "archive"}) {
      const std::string path = (gResultDir / name).string();
      if (c.existing) std::ofstream(path) << "old " << name << "\n";
      qv::posix::FileReplacement r;
      ASSERT_EQ(qv::posix::beginReplace(path, r), 0);
      const std::string text = std::string("new ") + name + "\n";
      // Written straight to the descriptor without buffering, so recordingSync sees the full text
      // when it opens the temporary by name.
      ASSERT_EQ(::write(r.fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
      files.push_back(std::move(r));
    }
    gSyncs = 0;
    gSyncSawOnlyTemporaries = true;
    gSyncsOverlapped = true;
    EXPECT_EQ(qv::mechapp::publishTogether(files, c.how, c.sync), c.result);
    EXPECT_EQ(gSyncs.load(), c.syncs);
    EXPECT_TRUE(gSyncSawOnlyTemporaries.load());
    EXPECT_TRUE(gSyncsOverlapped);
    EXPECT_TRUE(files.empty());
    int left = 0;
    for (const auto& e : std::filesystem::directory_iterator(gResultDir)) {
      std::ifstream in(e.path());
      const std::string text(std::istreambuf_iterator<char>(in), {});
      // A leftover temporary fails here too, since its name, suffix included, is part of the
      // expected text.
      EXPECT_EQ(text, (c.result == 0 ? "new " : "old ") + e.path().filename().string() + "\n") << e.path();
      ++left;
    }
    EXPECT_EQ(left, 2);
  }
}

}  // namespace
