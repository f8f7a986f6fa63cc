// Run modes: the minimiser thread with cooperative cancellation, publication of progress, and the
// shared segment of a child run.
#include "qv/minimiser/run_modes.h"

#include "qv/common/messages.h"
#include "qv/common/signals.h"
#include "qv/minimiser/min_progress.h"
#include "qv/minimiser/min_variables.h"
#include "qv/mm/mm_sanity.h"

#include <spawn.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <type_traits>

using qv::common::clearSoftKill;
using qv::common::jobPrintf;
using qv::common::onSoftKillSignal;
using qv::mm::BondTable;
using qv::mm::checkMmSanity;
using qv::mm::E_SOLVATION;
using qv::mm::MmCalcData;
using qv::mm::MmConstraint;
using qv::mm::MmCutoffs;
using qv::mm::MmMolecule;
using qv::mm::MmOptions;
using qv::mm::RUN_UNROTATE;
using qv::mm::solvModel;
using qv::mm::stopMmRun;
using qv::mm::variablesToCartesian;

extern char** environ;

namespace qv::minimiser {

namespace {

std::atomic<std::int32_t> gShmMode{0};
std::mutex gCallbackLock;
MmMinimizeCallback MinimizeCB;

// Thrown at a publication once the caller asked a threaded run to stop; caught by the thread.
struct RunCancelled {};

static_assert(std::is_trivially_copyable_v<MmOptions> && std::is_trivially_copyable_v<MmCutoffs>);

// The segment's header, at offset 0.
struct MmSharedBlock {
  std::uint32_t magic, version;
  std::int32_t recordBytes, dataOffset, segmentBytes;
  std::int32_t key, id;
  std::int32_t atomCount, bondTableWords, consCapacity, consCount, hasExtra;
  std::int32_t runStatus, publishedStep, result, charge, multiplicity, pinCount;
  std::uint32_t runFlags, modelFlags;
  double publishedEnergy, publishedGradNorm, currentEnergy, gradNorm;
  MmOptions opts;
  MmCutoffs cutoffs;
};
static_assert(sizeof(MmSharedBlock) <= kSegmentRecordBytes);

struct Areas {
  std::size_t coords, published, elements, types, extra, table, movable, constraints, end;
};

Areas areasFor(std::int64_t n, std::int64_t tableWords, std::int64_t cons) {
  Areas a;
  a.coords = kSegmentDataOffset;
  a.published = a.coords + 24 * n;
  a.elements = a.published + 24 * n;
  a.types = a.elements + 4 * n;
  a.extra = a.types + 4 * n;
  a.table = a.extra + 24 * n;
  a.movable = a.table + 4 * tableWords;
  a.constraints = a.movable + 4 * n;
  a.end = a.constraints + 36 * cons;
  return a;
}

void putConstraint(unsigned char* p, const MmConstraint& c) {
  const std::int32_t ints[5] = {c.type, c.a, c.b, c.c, c.d};
  std::memcpy(p, ints, 20);
  std::memcpy(p + 20, &c.value, 8);
  std::memcpy(p + 28, &c.value2, 8);
}

MmConstraint getConstraint(const unsigned char* p) {
  std::int32_t ints[5];
  std::memcpy(ints, p, 20);
  MmConstraint c;
  c.type = ints[0], c.a = ints[1], c.b = ints[2], c.c = ints[3], c.d = ints[4];
  std::memcpy(&c.value, p + 20, 8);
  std::memcpy(&c.value2, p + 28, 8);
  return c;
}

void removeSegment(MmMolecule* mol, void* at) {
  if (at && ::shmdt(at) != 0) std::fprintf(stderr, "shmdt error: %s", std::strerror(errno));
  if (mol->shmId >= 0 && ::shmctl(mol->shmId, IPC_RMID, nullptr) != 0)
    std::fprintf(stderr, "shmctl error: %s", std::strerror(errno));
  mol->shmId = -1;
}

// The child's attachment (one per child process).
unsigned char* MM_glbl_FF = nullptr;

void publishTo(double* target, const double* xyz, MmMolecule* mol, MmCalcData* cd) {
  const std::int32_t n = mol->atomCount;
  std::vector<double> cart(xyz, xyz + 3 * static_cast<std::size_t>(n));
  if (cd && !cd->coordDefA.empty() && cd->nVar > 0) {
    // Reduced variables: rebuild every atom first, then reorder.
    std::vector<double> vars(xyz, xyz + cd->nVar);
    if (cd->cartScratch.size() >= cart.size()) std::copy(cd->cartScratch.begin(), cd->cartScratch.begin() + cart.size(), cart.begin());
    variablesToCartesian(cd->nVar, vars.data(), n, cart.data(), cd);
  }
  const std::vector<std::int32_t>& order = mol->inputOrder;
  for (std::int32_t a = 0; a < n; ++a) {
    const std::int32_t to = static_cast<std::size_t>(a) < order.size() && order[a] >= 0 && order[a] < n ? order[a] : a;
    double p[3] = {cart[3 * a], cart[3 * a + 1], cart[3 * a + 2]};
    if (mol->runFlags & RUN_UNROTATE) {
      const double* R = mol->orientation;
      for (int r = 0; r < 3; ++r) target[3 * to + r] = R[3 * r] * p[0] + R[3 * r + 1] * p[1] + R[3 * r + 2] * p[2] + mol->centreShift[r];
    } else {
      std::copy(p, p + 3, target + 3 * to);
    }
  }
}

}  // namespace

void MM_SetMinimizeCB(MmMinimizeCallback callback) {
  std::lock_guard<std::mutex> lock(gCallbackLock);
  MinimizeCB = std::move(callback);
}

std::int32_t sharedRunMode() { return gShmMode.load(); }

void MM_set_soft_kill(int sig) {
  if (sig == 0) clearSoftKill();
  else onSoftKillSignal(sig);
}

void grabSharedMolecule(MmMolecule* mol) {
  switch (mol->runMode) {
    case 2: mol->publishLock.lock(); break;
    case 0: case 1: case 4: case 5: case 6: case 8: break;
    default: jobPrintf("WARNING: unknown shared-memory method (wait_to_write)\n");
  }
}

void releaseSharedMolecule(MmMolecule* mol) {
  switch (mol->runMode) {
    case 2: mol->publishLock.unlock(); break;
    case 0: case 1: case 4: case 5: case 6: case 8: break;
    default: jobPrintf("WARNING: unknown shared-memory method (release_sm)\n");
  }
}

void copyToShared(const double* xyz, const double* energy, const double* gradNorm, std::int32_t step, MmMolecule* mol,
                  MmCalcData* cd) {
  grabSharedMolecule(mol);
  const std::int32_t n = mol->atomCount;
  double* target = nullptr;
  if (mol->runMode == 1 && MM_glbl_FF) {
    auto* h = reinterpret_cast<MmSharedBlock*>(MM_glbl_FF);
    target = reinterpret_cast<double*>(MM_glbl_FF + areasFor(h->atomCount, h->bondTableWords, h->consCapacity).published);
    if (energy) h->publishedEnergy = *energy;
    if (gradNorm) h->publishedGradNorm = *gradNorm;
    h->publishedStep = step;
  } else if (mol->runMode == 2 || mol->runMode == 4 || mol->runMode == 5 || mol->runMode == 6 || mol->runMode == 8) {
    if (mol->publishedCoords.size() < 3 * static_cast<std::size_t>(n)) mol->publishedCoords.resize(3 * static_cast<std::size_t>(n));
    target = mol->publishedCoords.data();
  }
  if (energy) mol->publishedEnergy = *energy;
  if (gradNorm) mol->publishedGradNorm = *gradNorm;
  mol->publishedStep = step;
  mol->stepCount = step;
  if (cd && solvModel(cd->modelFlags) != 0) mol->auxResult = cd->energy[E_SOLVATION];
  if (target && xyz) publishTo(target, xyz, mol, cd);
  const bool cancel = mol->runMode == 2 && mol->cancelRequest.load() != 0;
  releaseSharedMolecule(mol);
  if (cancel) throw RunCancelled{};
}

void update_shared_(const double* x, double energy, double gMax, std::int32_t step, MmCalcData* cd) {
  if (!cd || !cd->mol) return;
  MmMolecule* mol = cd->mol;
  copyToShared(x, &energy, &gMax, step, mol, cd);
  MmMinimizeCallback cb;
  {
    std::lock_guard<std::mutex> lock(gCallbackLock);
    cb = MinimizeCB;
  }
  if (cb) cb(mol->publishedCoords.empty() ? nullptr : mol->publishedCoords.data(), &mol->publishedEnergy,
             &mol->publishedGradNorm, &mol->publishedStep);
}

namespace {

void minimize_thread_fn(MmMolecule* mol, MmRunFn run) {
  {
    std::lock_guard<std::mutex> lock(mol->publishLock);
    mol->runStatus = 1;
  }
  std::int32_t result = 14;
  bool cancelled = false;
  try {
    result = run(mol);
    cancelled = mol->cancelRequest.load() != 0;
  } catch (const RunCancelled&) {
    cancelled = true;
  } catch (const std::bad_alloc&) {
    result = 12;
  }
  std::lock_guard<std::mutex> lock(mol->publishLock);
  mol->runStatus = cancelled ? 4 : 3;
  mol->runResult = cancelled ? 14 : result;
}

}  // namespace

std::int32_t interruptMinimizerThread(MmMolecule* mol) {
  mol->cancelRequest.store(1);
  return mol->runMode;
}

std::int32_t segmentSize(std::int32_t nAtoms, std::int32_t bondTableWords, std::int32_t consCapacity) {
  const std::int64_t data = static_cast<std::int64_t>(consCapacity) * 36 + static_cast<std::int64_t>(bondTableWords) * 4 +
                            static_cast<std::int64_t>(nAtoms) * 84;
  return static_cast<std::int32_t>((data & ~std::int64_t{7}) + kSegmentDataOffset + 32);
}

std::int32_t MM_create_shared_mem(MmMolecule* mol) {
  if (mol->consCount != 0 && mol->consCapacity == 0) mol->consCapacity = mol->consCount;
  const std::int32_t n = mol->atomCount;
  const std::int32_t tableWords = mol->bondTable ? static_cast<std::int32_t>(mol->bondTable->words.size()) : 0;
  const std::int32_t size = segmentSize(n, tableWords, mol->consCapacity);
  std::int32_t key = static_cast<std::int32_t>(static_cast<std::uint32_t>(::getpid()) * 100001u);
  int id = -1, tries = 0;
  for (; tries <= 10; ++tries, ++key) {
    id = ::shmget(key, static_cast<std::size_t>(size), IPC_CREAT | IPC_EXCL | 0600);
    if (id >= 0 || errno != EEXIST) break;
  }
  if (id < 0) {
    jobPrintf("Error Creating shared memory segment\n");
    jobPrintf(".....key = %d, size = %d, try %d\n", key, size, tries);
    jobPrintf("....error='%s'\n", std::strerror(errno));
    return 16;
  }
  mol->shmId = id;
  void* at = ::shmat(id, nullptr, 0);
  if (at == reinterpret_cast<void*>(-1)) {
    jobPrintf("WARNING: error in getting shared-memory segment\n");
    jobPrintf("shmat() server: %s\n", std::strerror(errno));
    removeSegment(mol, nullptr);
    return 16;
  }
  auto* base = static_cast<unsigned char*>(at);
  std::memset(base, 0, static_cast<std::size_t>(size));
  MmSharedBlock h{};
  h.magic = kSegmentMagic, h.version = kSegmentVersion, h.recordBytes = kSegmentRecordBytes;
  h.dataOffset = kSegmentDataOffset, h.segmentBytes = size, h.key = key, h.id = id;
  h.atomCount = n, h.bondTableWords = tableWords, h.consCapacity = mol->consCapacity, h.consCount = mol->consCount;
  h.hasExtra = !mol->extraVectors.empty();
  h.runStatus = 0, h.publishedStep = 0, h.charge = mol->charge, h.multiplicity = mol->multiplicity;
  h.runFlags = mol->runFlags, h.modelFlags = mol->modelFlags, h.opts = mol->opts, h.cutoffs = mol->cutoffs;
  std::memcpy(base, &h, sizeof h);
  const Areas A = areasFor(n, tableWords, mol->consCapacity);
  auto put = [&](std::size_t off, const void* src, std::size_t bytes, std::size_t have) {
    if (src && have >= bytes) std::memcpy(base + off, src, bytes);
  };
  const std::size_t nn = static_cast<std::size_t>(n);
  put(A.coords, mol->coords.data(), 24 * nn, mol->coords.size() * 8);
  put(A.published, mol->coords.data(), 24 * nn, mol->coords.size() * 8);
  put(A.elements, mol->elements.data(), 4 * nn, mol->elements.size() * 4);
  put(A.types, mol->typeHints.data(), 4 * nn, mol->typeHints.size() * 4);
  put(A.extra, mol->extraVectors.data(), 24 * nn, mol->extraVectors.size() * 8);
  if (mol->bondTable) put(A.table, mol->bondTable->words.data(), 4 * static_cast<std::size_t>(tableWords), 4 * mol->bondTable->words.size());
  put(A.movable, mol->movable.data(), 4 * nn, mol->movable.size() * 4);
  for (std::int32_t c = 0; c < mol->consCount && c < static_cast<std::int32_t>(mol->constraints.size()); ++c)
    putConstraint(base + A.constraints + 36 * static_cast<std::size_t>(c), mol->constraints[c]);
  mol->shmKey = key;
  mol->shmSize = size;
  mol->shmDataOffset = kSegmentDataOffset;
  mol->recordSize = kSegmentRecordBytes;
  if (::shmdt(at) != 0) std::fprintf(stderr, "shmdt error: %s", std::strerror(errno));
  return 0;
}

std::int32_t launch_shm(MmMolecule* mol, pid_t* pidOut) {
  const char* dir = std::getenv("QUOR_MECHANICS");
  if (!dir) {
    jobPrintf("QUOR_MECHANICS environment variable not defined\n");
    removeSegment(mol, nullptr);
    return 16;
  }
  const std::string path = std::string(dir) + "/qv_mechanics";
  if (::access(path.c_str(), X_OK) != 0) {
    std::fprintf(stderr, "Cannot access '%s'\n", path.c_str());
    removeSegment(mol, nullptr);
    jobPrintf("%s is not executable\n", path.c_str());
    return 16;
  }
  const std::string key = std::to_string(mol->shmKey), size = std::to_string(mol->shmSize);
  char* argv[] = {const_cast<char*>(path.c_str()), const_cast<char*>("-SM"), const_cast<char*>(key.c_str()),
                  const_cast<char*>(size.c_str()), nullptr};
  pid_t pid = -1;
  if (::posix_spawn(&pid, path.c_str(), nullptr, nullptr, argv, environ) != 0) {
    jobPrintf("Unable to fork minimizer\n");
    removeSegment(mol, nullptr);
    return 16;
  }
  if (pidOut) *pidOut = pid;
  return 0;
}

std::int32_t attachSharedSegment(std::int32_t key, std::int32_t size, MmMolecule* out) {
  const int id = ::shmget(key, 0, 0);
  if (id < 0) {
    jobPrintf("WARNING: error in getting shared-memory segment\n");
    return 16;
  }
  shmid_ds info{};
  if (::shmctl(id, IPC_STAT, &info) != 0 || info.shm_segsz < sizeof(MmSharedBlock) ||
      static_cast<std::int64_t>(info.shm_segsz) < size) {
    jobPrintf("ERROR: shared buffer size missmatch [%d != %d]\n", size, static_cast<int>(info.shm_segsz));
    return 16;
  }
  void* at = ::shmat(id, nullptr, 0);
  if (at == reinterpret_cast<void*>(-1)) {
    jobPrintf("WARNING: error in getting shared-memory segment\n");
    return 16;
  }
  auto* base = static_cast<unsigned char*>(at);
  MmSharedBlock h;
  std::memcpy(&h, base, sizeof h);
  const std::int64_t real = static_cast<std::int64_t>(info.shm_segsz);
  bool ok = h.magic == kSegmentMagic && h.version == kSegmentVersion && h.recordBytes == kSegmentRecordBytes &&
            h.dataOffset == kSegmentDataOffset && h.atomCount >= 0 && h.atomCount <= 1000000 && h.bondTableWords >= 0 &&
            h.consCapacity >= 0 && h.consCount >= 0 && h.consCount <= h.consCapacity && h.segmentBytes == real;
  if (ok) ok = static_cast<std::int64_t>(areasFor(h.atomCount, h.bondTableWords, h.consCapacity).end) <= real;
  if (!ok) {
    if (h.recordBytes != kSegmentRecordBytes)
      jobPrintf("ERROR: shared buffer size missmatch [%d != %d]\n", h.recordBytes, kSegmentRecordBytes);
    else jobPrintf("ERROR: shared buffer layout or counts do not fit the segment\n");
    ::shmdt(at);
    return 16;
  }
  const Areas A = areasFor(h.atomCount, h.bondTableWords, h.consCapacity);
  const std::size_t n = static_cast<std::size_t>(h.atomCount);
  out->atomCount = out->atomCapacity = h.atomCount;
  out->runFlags = h.runFlags, out->modelFlags = h.modelFlags, out->opts = h.opts, out->cutoffs = h.cutoffs;
  out->charge = h.charge, out->multiplicity = h.multiplicity;
  auto get = [&](auto& v, std::size_t off, std::size_t count) {
    using T = typename std::decay_t<decltype(v)>::value_type;
    v.resize(count);
    if (count) std::memcpy(v.data(), base + off, count * sizeof(T));
  };
  get(out->coords, A.coords, 3 * n);
  get(out->elements, A.elements, n);
  get(out->typeHints, A.types, n);
  if (h.hasExtra) get(out->extraVectors, A.extra, 3 * n);
  out->bondTable = std::make_unique<BondTable>();
  get(out->bondTable->words, A.table, static_cast<std::size_t>(h.bondTableWords));
  out->bondTableSize = h.bondTableWords;
  get(out->movable, A.movable, n);
  out->constraints.clear();
  for (std::int32_t c = 0; c < h.consCount; ++c) out->constraints.push_back(getConstraint(base + A.constraints + 36 * static_cast<std::size_t>(c)));
  out->consCount = h.consCount;
  out->consCapacity = h.consCapacity;
  out->shmKey = key, out->shmId = id, out->shmSize = static_cast<std::int32_t>(real), out->shmDataOffset = kSegmentDataOffset;
  out->recordSize = kSegmentRecordBytes;
  out->runMode = 1;
  out->runStatus = 1;
  out->publishedStep = 0;
  reinterpret_cast<MmSharedBlock*>(base)->runStatus = 1;
  MM_glbl_FF = base;
  gShmMode.store(1);
  return 0;
}

void leaveSharedSegment(MmMolecule* mol, std::int32_t result) {
  if (sharedRunMode() != 1 || !MM_glbl_FF) return;
  auto* h = reinterpret_cast<MmSharedBlock*>(MM_glbl_FF);
  const Areas A = areasFor(h->atomCount, h->bondTableWords, h->consCapacity);
  if (mol->coords.size() >= 3 * static_cast<std::size_t>(h->atomCount))
    std::memcpy(MM_glbl_FF + A.coords, mol->coords.data(), 24 * static_cast<std::size_t>(h->atomCount));
  h->currentEnergy = mol->currentEnergy;
  h->gradNorm = mol->gradNorm;
  h->result = result;
  h->runStatus = 3;
  ::shmdt(MM_glbl_FF);
  MM_glbl_FF = nullptr;
}

std::int32_t startSharedRun(std::int32_t mode, MmMolecule* mol, pid_t* pidOut, const MmRunFn& run) {
  mol->runMode = mode;
  checkMmSanity(mol);
  switch (mode) {
    case 0: case 4: case 5: case 6: case 7: case 8:
      gShmMode.store(mode);
      return 0;
    case 1: {
      std::int32_t s = MM_create_shared_mem(mol);
      pid_t pid = -1;
      if (s == 0) s = launch_shm(mol, &pid);
      if (s != 0) return s;
      mol->childPid = pid;
      if (pidOut) *pidOut = pid;
      mol->childCoords.clear();
      gShmMode.store(1);
      return 0;
    }
    case 2:
      if (!run) return 16;
      mol->cancelRequest.store(0);
      mol->publishedStep = -1;
      mol->runStatus = 0;
      try {
        mol->minimizerThread = std::thread(minimize_thread_fn, mol, run);
      } catch (const std::system_error& e) {
        jobPrintf("Warning Error createing threads in minimizer (err=%d)\n", e.code().value());
        return 16;
      }
      gShmMode.store(2);
      return 0;
    default:
      jobPrintf("WARNING: unknown shared-memory method %d (init_shared)\n", mode);
      return 16;
  }
}

std::int32_t finishSharedRun(MmMolecule* mol) {
  switch (mol->runMode) {
    case 1: {
      // The child's status, then its results; the segment goes in every case.
      std::int32_t status = 16;
      if (mol->childPid > 0) {
        int st = 0;
        while (::waitpid(mol->childPid, &st, 0) < 0 && errno == EINTR) {
        }
        mol->childPid = -1;
      }
      const int id = mol->shmId;
      if (id >= 0) {
        void* at = ::shmat(id, nullptr, SHM_RDONLY);
        if (at != reinterpret_cast<void*>(-1)) {
          const auto* base = static_cast<const unsigned char*>(at);
          MmSharedBlock h;
          std::memcpy(&h, base, sizeof h);
          if (h.magic == kSegmentMagic && h.atomCount == mol->atomCount && h.runStatus == 3) {
            const Areas A = areasFor(h.atomCount, h.bondTableWords, h.consCapacity);
            if (mol->coords.size() >= 3 * static_cast<std::size_t>(h.atomCount))
              std::memcpy(mol->coords.data(), base + A.coords, 24 * static_cast<std::size_t>(h.atomCount));
            mol->currentEnergy = h.currentEnergy;
            mol->gradNorm = h.gradNorm;
            mol->runResult = h.result;
            status = 0;
          } else {
            mol->runResult = 16;
            status = 0;
          }
          ::shmdt(at);
        }
      }
      removeSegment(mol, nullptr);
      mol->runStatus = 3;
      return status;
    }
    case 2:
      if (mol->minimizerThread.joinable()) mol->minimizerThread.join();
      else jobPrintf("WARNING: termination of minimzation thread failed\n");
      return 0;
    case 0: case 4: case 5: case 6: case 8:
      return 0;
    default:
      jobPrintf("WARNING: unknown shared-memory method %d (finished_shared)\n", mol->runMode);
      return 16;
  }
}

void MM_destroy_shared(MmMolecule* mol) {
  switch (mol->runMode) {
    case 1:
      if (mol->childPid > 0)
        stopMmRun(mol);
      else
        removeSegment(mol, nullptr);
      break;
    case 2: stopMmRun(mol); break;
    case 0: case 4: case 5: case 6: case 8:
      break;
    default:
      jobPrintf("WARNING: unknown shared-memory method (destroy_shared)\n");
  }
}

}  // namespace qv::minimiser
