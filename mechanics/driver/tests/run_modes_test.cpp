#include "qv/minimiser/run_modes.h"

#include "qv/common/signals.h"
#include "qv/mmdriver/mm_driver.h"
#include "qv/mmdriver/mm_entry.h"
#include "qv/mmdriver/mmff_services.h"
#include "qv/minimiser/min_progress.h"
#include "qv/minimiser/min_variables.h"
#include "qv/minimiser/minimiser.h"
#include "qv/minimiser/sparse_hessian.h"
#include "qv/mm/mm_sanity.h"
#include "qv/mm/mm_services.h"
#include "qv/mm/read_keys.h"

#include <gtest/gtest.h>

#include <sys/ipc.h>
#include <sys/shm.h>
#include <unistd.h>

#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

using namespace qv;
using qv::mmdriver::destroy_hold;
using qv::mmdriver::doMinimize;
using qv::mmdriver::finishMmMinimize;
using qv::mmdriver::interruptMmMinimizer;
using qv::mmdriver::MmffServices;
using qv::mmdriver::startMmMinimize;
using qv::minimiser::addHessBlock;
using qv::minimiser::attachSharedSegment;
using qv::minimiser::clearHessValues;
using qv::minimiser::copyToShared;
using qv::minimiser::finishSharedRun;
using qv::minimiser::grabSharedMolecule;
using qv::minimiser::interruptMinimizerThread;
using qv::minimiser::leaveSharedSegment;
using qv::minimiser::minimisePass;
using qv::minimiser::MM_create_shared_mem;
using qv::minimiser::MM_destroy_shared;
using qv::minimiser::MM_set_soft_kill;
using qv::minimiser::MM_SetMinimizeCB;
using qv::minimiser::releaseSharedMolecule;
using qv::minimiser::segmentSize;
using qv::minimiser::startSharedRun;
using qv::mm::checkMmSanity;
using qv::mm::CONS_DISTANCE;
using qv::mm::createMmMolecule;
using qv::mm::MmCalcData;
using qv::mm::MmForceFieldServices;
using qv::mm::MmMolecule;
using qv::mm::MmMoleculePtr;
using qv::mm::mmSoftKillSignal;
using qv::mm::RUN_UNROTATE;
using qv::mm::setMmCons;

namespace {

MmMoleculePtr threeAtoms(const char* keys = "OPT NOSYMTRY") {
  std::int32_t status = 0;
  MmMoleculePtr mol(createMmMolecule(3, 2, "", &status));
  const double xyz[3][3] = {{0, 0, 0}, {0.96, 0, 0}, {-0.24, 0.93, 0}};
  for (int i = 0; i < 3; ++i) setMmAtom(mol.get(), i + 1, i == 0 ? 8 : 1, nullptr, nullptr, xyz[i], 0);
  setMmBond(mol.get(), 1, 2, 1);
  setMmBond(mol.get(), 1, 3, 1);
  setMmKeys(mol.get(), keys);
  return mol;
}

// A separable quadratic force field whose second and later evaluations wait until the test
// opens the gate, so a threaded run can be caught mid-way without timing assumptions.
struct GatedServices : MmForceFieldServices {
  std::mutex m;
  std::condition_variable cv;
  bool open = false;
  int calls = 0;
  std::int32_t fillFF(MmMolecule*, MmCalcData*, std::int32_t* extended) override {
    *extended = 0;
    return 0;
  }
  std::int32_t energyAndGradient(std::int32_t nVar, const double* x, double* comps, double* g,
                                 std::int32_t request, MmCalcData* d) override {
    {
      std::unique_lock<std::mutex> lock(m);
      ++calls;
      if (calls > 1) cv.wait(lock, [&] { return open; });
    }
    double e = 0;
    for (int i = 0; i < nVar; ++i) {
      e += (i + 1) * (x[i] - 0.1 * i) * (x[i] - 0.1 * i);
      if (g) g[i] = 2 * (i + 1) * (x[i] - 0.1 * i);
    }
    comps[0] = e;
    if ((request & 2) && d && !d->hessRowStart.empty()) {
      clearHessValues(*d);
      for (int a = 0; 3 * a < nVar; ++a) {
        double h[9] = {};
        for (int r = 0; r < 3; ++r) h[4 * r] = 2.0 * (3 * a + r + 1);
        addHessBlock(*d, a, a, h);
      }
    }
    return 0;
  }
  std::int32_t minimiseTruncatedNewton(std::int32_t nVar, double* x, std::int32_t maxCycles,
                                       MmCalcData* d) override {
    return minimisePass(nVar, x, maxCycles, d,
                        [this](std::int32_t nv, const double* xv, double* c, double* g, std::int32_t r,
                               MmCalcData* cd) { return energyAndGradient(nv, xv, c, g, r, cd); });
  }
  void release() {
    std::lock_guard<std::mutex> lock(m);
    open = true;
    cv.notify_all();
  }
};

}  // namespace

TEST(RunModes, UnknownModeIsRefused) {
  MmMoleculePtr mol = threeAtoms();
  EXPECT_EQ(startSharedRun(3, mol.get(), nullptr), 16);
}

TEST(RunModes, PublicationByMode) {
  MmMoleculePtr mol = threeAtoms();
  const double xyz[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  const double e = -3.5, g = 0.25;
  mol->runMode = 0;
  copyToShared(xyz, &e, &g, 7, mol.get(), nullptr);
  EXPECT_EQ(mol->publishedEnergy, e);
  EXPECT_EQ(mol->publishedStep, 7);
  EXPECT_TRUE(mol->publishedCoords.empty());
  // Mode 6: coordinates in the caller's order, in the caller's frame.
  mol->runMode = 6;
  mol->inputOrder = {2, 0, 1};
  copyToShared(xyz, &e, &g, 8, mol.get(), nullptr);
  EXPECT_EQ(mol->publishedCoords, (std::vector<double>{4, 5, 6, 7, 8, 9, 1, 2, 3}));
  mol->inputOrder.clear();
  mol->runFlags |= RUN_UNROTATE;
  const double swapXY[9] = {0, 1, 0, 1, 0, 0, 0, 0, 1};
  std::memcpy(mol->orientation, swapXY, sizeof swapXY);
  mol->centreShift[0] = 1;
  copyToShared(xyz, &e, &g, 9, mol.get(), nullptr);
  EXPECT_EQ(std::vector<double>(mol->publishedCoords.begin(), mol->publishedCoords.begin() + 3),
            (std::vector<double>{3, 1, 3}));
}

TEST(RunModes, ReducedVariablesArePublishedAsCartesianInInputOrder) {
  MmMoleculePtr mol = threeAtoms();
  mol->runMode = 6;
  mol->inputOrder = {1, 2, 0};
  MmCalcData d;
  d.mol = mol.get();
  d.nAtoms = 3;
  // Atom 2 is terminal on atom 0 and comes first among the variables.
  d.coordDefA = {~0, 2, 1, 0, 0, -1, 0, 1, -1};
  d.coordDefB = {1, -4, 1, 1, -4, 2, 2, 0, 0};
  d.nVar = 9;
  const double vars[9] = {7, 8, 9, 1, 2, 3, 4, 5, 6};
  const double e = 0, g = 0;
  copyToShared(vars, &e, &g, 1, mol.get(), &d);
  // Cartesian: atom0 (1,2,3), atom1 (4,5,6), atom2 (7,8,9); then atom i goes to slot inputOrder[i].
  EXPECT_EQ(mol->publishedCoords, (std::vector<double>{7, 8, 9, 1, 2, 3, 4, 5, 6}));
}

TEST(RunModes, SoftKillWordTakesTheSignal) {
  MM_set_soft_kill(SIGUSR1);
  EXPECT_EQ(mmSoftKillSignal(), SIGUSR1);
  MM_set_soft_kill(0);
  EXPECT_EQ(mmSoftKillSignal(), 0);
}

TEST(RunModes, ThreadPublishesAndStopsWhenAsked) {
  GatedServices services;
  MmMoleculePtr mol = threeAtoms("OPT NOSYMTRY OPTCYCLE=50");
  ASSERT_EQ(checkMmSanity(mol.get()), 0);
  int callbacks = 0;
  MM_SetMinimizeCB([&](double*, double*, double*, std::int32_t*) { return ++callbacks; });
  // A thread needs the calculation to run.
  EXPECT_EQ(startSharedRun(2, mol.get(), nullptr), 16);
  ASSERT_EQ(startSharedRun(2, mol.get(), nullptr, [&](MmMolecule* m) { return doMinimize(services, m); }), 0);
  // Wait for the first publication (the start point), then ask the run to stop.
  for (;;) {
    grabSharedMolecule(mol.get());
    const bool published = mol->publishedStep >= 0 && mol->runStatus == 1;
    releaseSharedMolecule(mol.get());
    if (published) break;
    std::this_thread::yield();
  }
  EXPECT_EQ(interruptMinimizerThread(mol.get()), 2);
  services.release();
  EXPECT_EQ(finishSharedRun(mol.get()), 0);
  EXPECT_EQ(mol->runStatus, 4);
  EXPECT_EQ(mol->runResult, 14);
  EXPECT_GE(callbacks, 1);
  MM_SetMinimizeCB(nullptr);
}

TEST(RunModes, ThreadRunsToTheEndWithoutInterruption) {
  GatedServices services;
  services.open = true;
  MmMoleculePtr mol = threeAtoms("OPT NOSYMTRY OPTCYCLE=50");
  ASSERT_EQ(checkMmSanity(mol.get()), 0);
  ASSERT_EQ(startSharedRun(2, mol.get(), nullptr, [&](MmMolecule* m) { return doMinimize(services, m); }), 0);
  EXPECT_EQ(finishSharedRun(mol.get()), 0);
  EXPECT_EQ(mol->runStatus, 3);
  EXPECT_EQ(mol->runResult, 0);
  EXPECT_NEAR(mol->coords[3], 0.3, 1e-4);  // minimum of the quadratic at 0.1 i
}

// The driver's entry points: the caller polls the published fields it was handed, may stop the
// run holding the publication lock, and finishes it.
TEST(RunModes, EntryPointsRunAThreadTheCallerMayStop) {
  for (const bool stop : {true, false}) {
    SCOPED_TRACE(stop ? "stopped" : "to the end");
    GatedServices services;
    MmMoleculePtr mol = threeAtoms("OPT NOSYMTRY OPTCYCLE=50");
    ASSERT_EQ(checkMmSanity(mol.get()), 0);
    std::int32_t *step = nullptr, *status = nullptr;
    double *energy = nullptr, *coords = nullptr;
    ASSERT_EQ(
        startMmMinimize(services, mol.get(), 2, &step, &status, &energy, nullptr, &coords, nullptr, nullptr),
        0);
    ASSERT_EQ(step, &mol->publishedStep);
    ASSERT_EQ(status, &mol->runStatus);
    ASSERT_NE(coords, nullptr);
    for (;;) {
      grabSharedMolecule(mol.get());
      const bool published = *step >= 0 && *status == 1;
      if (published && stop) {
        EXPECT_EQ(interruptMmMinimizer(mol.get()), 0);
      }
      releaseSharedMolecule(mol.get());
      if (published) break;
      std::this_thread::yield();
    }
    services.release();
    EXPECT_EQ(finishMmMinimize(mol.get()), stop ? 14 : 0);
    EXPECT_EQ(mol->runStatus, stop ? 4 : 3);
    if (!stop) {
      EXPECT_NEAR(mol->coords[3], 0.3, 1e-4);
    }
  }
  // Outside mode 2 an interruption does nothing and names the mode.
  MmMoleculePtr idle = threeAtoms();
  idle->runMode = 8;
  EXPECT_EQ(interruptMmMinimizer(idle.get()), 8);
}

// Releasing a molecule whose thread still runs stops the run before its data are freed.
TEST(RunModes, ReleasingAMoleculeStopsItsThreadFirst) {
  GatedServices services;
  MmMoleculePtr mol = threeAtoms("OPT NOSYMTRY OPTCYCLE=50");
  ASSERT_EQ(checkMmSanity(mol.get()), 0);
  ASSERT_EQ(
      startMmMinimize(services, mol.get(), 2, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr),
      0);
  std::thread releaser([&] { destroy_hold(mol.get()); });
  // Open the gate only once the release has asked the run to stop.
  while (mol->cancelRequest.load() == 0) std::this_thread::yield();
  services.release();
  releaser.join();
  EXPECT_FALSE(mol->minimizerThread.joinable());
  EXPECT_EQ(mol->runStatus, 4);
  EXPECT_EQ(mol->runResult, 14);
  EXPECT_EQ(mol->calcData, nullptr);
}

TEST(RunModes, SegmentSizeFollowsTheLayout) {
  EXPECT_EQ(segmentSize(10, 992, 0), 8696);
  EXPECT_EQ(segmentSize(10, 992, 1), ((3968 + 840 + 36) / 8) * 8 + 3888);
}

TEST(RunModes, SharedSegmentIsPrivateCopiesTheMoleculeAndIsRemoved) {
  MmMoleculePtr mol = threeAtoms();
  setMmCons(mol.get(), 1, 2, 0, 0, 1.1, CONS_DISTANCE);
  mol->runMode = 1;
  ASSERT_EQ(MM_create_shared_mem(mol.get()), 0);
  const int id = mol->shmId;
  shmid_ds info{};
  ASSERT_EQ(shmctl(id, IPC_STAT, &info), 0);
  EXPECT_EQ(info.shm_perm.mode & 0777, 0600);
  EXPECT_EQ(static_cast<int>(info.shm_segsz), mol->shmSize);
  // The child's side, in this process: the molecule comes back whole.
  MmMolecule child;
  ASSERT_EQ(attachSharedSegment(mol->shmKey, mol->shmSize, &child), 0);
  EXPECT_EQ(child.atomCount, 3);
  EXPECT_EQ(child.coords, std::vector<double>(mol->coords.begin(), mol->coords.begin() + 9));
  EXPECT_EQ(child.elements, std::vector<std::int32_t>(mol->elements.begin(), mol->elements.begin() + 3));
  EXPECT_EQ(child.bondTable->words, mol->bondTable->words);
  ASSERT_EQ(child.consCount, 1);
  EXPECT_EQ(child.constraints[0].value, 1.1);
  EXPECT_EQ(child.runFlags, mol->runFlags);
  EXPECT_EQ(child.opts.maxOptCycles, mol->opts.maxOptCycles);
  child.coords[0] = 0.5;
  child.currentEnergy = -1.25;
  leaveSharedSegment(&child, 0);
  // The parent reads the results and the segment is gone.
  EXPECT_EQ(finishSharedRun(mol.get()), 0);
  EXPECT_EQ(mol->coords[0], 0.5);
  EXPECT_EQ(mol->currentEnergy, -1.25);
  EXPECT_LT(shmctl(id, IPC_STAT, &info), 0);
}

// The child's molecule, attached from the segment, is freed without taking the segment with it:
// the parent still reads its results.
TEST(RunModes, FreeingTheAttachedMoleculeLeavesTheSegment) {
  MmMoleculePtr mol = threeAtoms();
  mol->runMode = 1;
  ASSERT_EQ(MM_create_shared_mem(mol.get()), 0);
  {
    MmMoleculePtr child(new MmMolecule);
    ASSERT_EQ(attachSharedSegment(mol->shmKey, mol->shmSize, child.get()), 0);
    child->currentEnergy = -2.5;
    leaveSharedSegment(child.get(), 0);
  }
  shmid_ds info{};
  EXPECT_EQ(shmctl(mol->shmId, IPC_STAT, &info), 0);
  EXPECT_EQ(finishSharedRun(mol.get()), 0);
  EXPECT_EQ(mol->currentEnergy, -2.5);
}

TEST(RunModes, ForgedCountsAreRefusedByTheChild) {
  MmMoleculePtr mol = threeAtoms();
  mol->runMode = 1;
  ASSERT_EQ(MM_create_shared_mem(mol.get()), 0);
  void* at = shmat(mol->shmId, nullptr, 0);
  ASSERT_NE(at, reinterpret_cast<void*>(-1));
  struct Forgery {
    std::size_t offset;
    std::int32_t value;
  };
  // Header words: magic, version, record bytes, data offset, segment bytes, key, id, atom count,
  // table words.
  const Forgery forgeries[] = {{7 * 4, 100000}, {8 * 4, 1 << 28}, {1 * 4, 99}, {2 * 4, 4096}};
  for (const Forgery& f : forgeries) {
    std::int32_t saved;
    std::memcpy(&saved, static_cast<char*>(at) + f.offset, 4);
    std::memcpy(static_cast<char*>(at) + f.offset, &f.value, 4);
    MmMolecule child;
    EXPECT_EQ(attachSharedSegment(mol->shmKey, mol->shmSize, &child), 16) << f.offset;
    std::memcpy(static_cast<char*>(at) + f.offset, &saved, 4);
  }
  shmdt(at);
  MM_destroy_shared(mol.get());
  shmid_ds info{};
  EXPECT_LT(shmctl(mol->shmKey == 0 ? -1 : shmget(mol->shmKey, 0, 0), IPC_STAT, &info), 0);
}

TEST(RunModes, ChildModeWithoutAnInstallationLeavesNoSegment) {
  MmMoleculePtr mol = threeAtoms();
  const char* saved = std::getenv("QUOR_MECHANICS");
  const std::string keep = saved ? saved : "";
  unsetenv("QUOR_MECHANICS");
  EXPECT_EQ(startSharedRun(1, mol.get(), nullptr), 16);
  EXPECT_LT(shmget(mol->shmKey, 0, 0), 0);
  setenv("QUOR_MECHANICS", "/nonexistent-dir", 1);
  EXPECT_EQ(startSharedRun(1, mol.get(), nullptr), 16);
  EXPECT_LT(shmget(mol->shmKey, 0, 0), 0);
  if (saved)
    setenv("QUOR_MECHANICS", keep.c_str(), 1);
  else
    unsetenv("QUOR_MECHANICS");
}

TEST(RunModes, ChildProcessRunsOnTheSegmentAndIsReaped) {
  const char* root = std::getenv("QV_BUILD_ROOT");
  ASSERT_NE(root, nullptr);
  const std::string dir = std::string(root) + "/SharedSupport/" + QV_TEST_ARCH;
  const char* saved = std::getenv("QUOR_MECHANICS");
  const std::string keep = saved ? saved : "";
  setenv("QUOR_MECHANICS", dir.c_str(), 1);
  // The child writes its output and return code in its working directory: a scratch one.
  char scratch[] = "/tmp/qv_child_run_XXXXXX";
  ASSERT_NE(mkdtemp(scratch), nullptr);
  char* here = getcwd(nullptr, 0);
  ASSERT_EQ(chdir(scratch), 0);
  // The child's status comes back through the segment: a force field whose parameters the
  // installation lacks (an AMBER variant file that is not there) ends its run with 6 (PURE: no
  // fallback), MMFF94 completes.
  const struct {
    const char* keys;
    std::int32_t status;
  } runs[] = {{"AMBER99=QQ PURE OPT NOSYMTRY", 6}, {"MMFF94 OPT NOSYMTRY", 0}};
  for (const auto& run : runs) {
    SCOPED_TRACE(run.keys);
    MmMoleculePtr mol = threeAtoms(run.keys);
    ASSERT_EQ(checkMmSanity(mol.get()), 0);
    pid_t pid = -1;
    ASSERT_EQ(startSharedRun(1, mol.get(), &pid), 0);
    EXPECT_GT(pid, 0);
    const std::int32_t key = mol->shmKey;
    EXPECT_EQ(finishSharedRun(mol.get()), 0);
    // The run ends with the child's status, and the segment and the child are gone.
    EXPECT_EQ(mol->runResult, run.status);
    EXPECT_LT(shmget(key, 0, 0), 0);
    EXPECT_EQ(mol->childPid, -1);
  }
  // Through the driver's entry points: the child runs, finishing reaps it and removes the
  // segment; a child that cannot start gives -1 and leaves no segment.
  MmffServices field;
  {
    MmMoleculePtr mol = threeAtoms("MMFF94 OPT NOSYMTRY");
    ASSERT_EQ(checkMmSanity(mol.get()), 0);
    std::int32_t* status = nullptr;
    ASSERT_EQ(
        startMmMinimize(field, mol.get(), 1, nullptr, &status, nullptr, nullptr, nullptr, nullptr, nullptr),
        0);
    const std::int32_t key = mol->shmKey;
    EXPECT_EQ(finishMmMinimize(mol.get()), 0);
    EXPECT_EQ(mol->runResult, 0);
    EXPECT_EQ(*status, 3);
    EXPECT_LT(shmget(key, 0, 0), 0);
    EXPECT_EQ(mol->childPid, -1);
  }
  {
    MmMoleculePtr mol = threeAtoms("MMFF94 OPT NOSYMTRY");
    setenv("QUOR_MECHANICS", "/nonexistent-dir", 1);
    EXPECT_EQ(
        startMmMinimize(field, mol.get(), 1, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr),
        -1);
    EXPECT_LT(shmget(mol->shmKey, 0, 0), 0);
  }
  ASSERT_EQ(chdir(here), 0);
  std::free(here);
  for (const char* f : {"output", "ret_code", "archive"}) unlink((std::string(scratch) + "/" + f).c_str());
  rmdir(scratch);
  if (saved)
    setenv("QUOR_MECHANICS", keep.c_str(), 1);
  else
    unsetenv("QUOR_MECHANICS");
}
