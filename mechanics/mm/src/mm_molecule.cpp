// Creating, filling and freeing a mechanics molecule.
#include "qv/mm/mm_molecule.h"

#include "qv/chem/elements.h"
#include "qv/common/messages.h"
#include "qv/io/prop_dict.h"
#include "qv/mm/read_keys.h"
#include "qv/mm/x_defaults.h"
#include "qv/text/text_helpers.h"

#include <sys/shm.h>
#include <sys/wait.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <new>

using qv::chem::elementSymbols;
using qv::common::jobPrintf;
using qv::io::PropEntry;
using qv::text::strcpysqz;

namespace qv::mm {

// Builds a force-field molecule from keywords, atoms, bonds and constraints, changes it between
// runs, and frees it together with a run that is still going. createMmMolecule allocates, then
// initMmMolecule sets defaults, reads keywords and sizes the per-atom arrays; callers then enter
// atoms, bonds and constraints by one-based number. With a freeze range set, the first valid bond
// moves those atoms to the end of the arrays. From then on atomOrder turns an input number into a
// slot and inputOrder turns it back. setMmAtom writes by number without that map, so atoms have to
// go in before bonds.
std::int32_t MmMolecule_Count = 0;
// Counts the setMmKeys calls that found a PRIVATEIO keyword, over all molecules; it is used in the
// debug line printed there.
std::int32_t MM_it_cnt = 0;
// While this is null, privateIO drops its text.
std::FILE* tmpFile = nullptr;

namespace {

// The element symbols with the three unnamed elements spelled as their numbers.
struct AtomLabels {
  // Indices 0 to 114, each cell holding up to three characters and a terminating zero.
  char cells[115][4];
  AtomLabels() {
    for (int z = 0; z < 112; ++z) std::memcpy(cells[z], elementSymbols[z], 4);
    std::memcpy(cells[112], "112", 4);
    std::memcpy(cells[113], "113", 4);
    std::memcpy(cells[114], "114", 4);
  }
};
const AtomLabels kAtomLabels;

// An element outside 0 to 114 gives "?", so a bad number still yields a printable label and does
// not read past the table.
const char* symbolOf(std::int32_t z) { return (z >= 0 && z < 115) ? kAtomLabels.cells[z] : "?"; }

bool printing(const MmMolecule* mol) { return printLevel(mol->runFlags) != 0; }

template <typename T>
void rotateSlots(std::vector<T>& v, std::size_t width, std::size_t from, std::size_t to) {
  // Optional arrays such as velocities may be empty or too short; they are left alone so that one
  // call sequence serves every array.
  if (v.size() < (to + 1) * width) return;
  // A left rotation by one slot: the entry at from lands on to and those between move down by one.
  // With from 1 and to 3, a b c d becomes a c d b.
  std::rotate(v.begin() + static_cast<std::ptrdiff_t>(from * width),
              v.begin() + static_cast<std::ptrdiff_t>((from + 1) * width),
              v.begin() + static_cast<std::ptrdiff_t>((to + 1) * width));
}

}  // namespace

const char (&MM_at_label)[115][4] = kAtomLabels.cells;

void loadElementLabel(char* buffer, std::int32_t element, std::int32_t number) {
  // The buffer must have room for kLabelWidth bytes, as snprintf is given that limit. Element 112
  // as atom 3 gives "1123", element 200 as atom 5 gives "?5".
  std::snprintf(buffer, kLabelWidth, "%s%d", symbolOf(element), number);
}

void loadElementLabels(char* buffer, std::int32_t width, std::int32_t count, const std::int32_t* elements) {
  for (std::int32_t i = 0; i < count; ++i) {
    char text[kLabelWidth];
    loadElementLabel(text, elements[i], i + 1);
    char* slot = buffer + static_cast<std::size_t>(i) * width;
    // Clearing the slot first and copying at most width - 1 characters keeps each label terminated
    // even when it is cut short; width must be at least 1.
    std::memset(slot, 0, width);
    std::strncpy(slot, text, width - 1);
  }
}

MmMolecule* createMmMolecule(std::int32_t maxAtoms, std::int32_t maxConstraints, const char* keywordLine,
                             std::int32_t* statusOut) {
  MmMolecule* mol = new (std::nothrow) MmMolecule;
  // On this path statusOut is not written, so the null result is the only sign of failure.
  if (!mol) return nullptr;
  mol->serial = MmMolecule_Count + 1;
  MmMolecule_Count = mol->serial;
  // The molecule is returned even when this reports an error. The caller still owns it, has to
  // look at the status, and releases it with freeMmMolecule.
  initMmMolecule(mol, maxAtoms, maxConstraints, keywordLine, statusOut);
  return mol;
}

void initMmMolecule(MmMolecule* mol, std::int32_t maxAtoms, std::int32_t maxConstraints, const char* keywordLine,
                    std::int32_t* statusOut) {
  std::int32_t scratch = 0;
  if (!statusOut) statusOut = &scratch;
  *statusOut = 0;
  // Defaults come first because init_FF clears both flag words and the options, which would wipe
  // out anything the keywords had set.
  init_FF(mol);
  mol->elec14Factor = mol->vdw14Factor = -1;
  std::int32_t a = 0;
  if (keywordLine && keywordLine[0]) a = setMmKeys(mol, keywordLine);
  // The status of these two fixed settings is dropped; only the caller's keyword line decides the
  // status reported at the end.
  setMmKeys(mol, "DEFUNITS=KJ");
  setMmKeys(mol, "POSTSOLVENT=SM50R");
  // Tested after the keywords, since they can set the flag. Room for added hydrogens is made here,
  // before any array is sized: 10 atoms give 25 + 11 = 36, then 90 + 10 = 100.
  if (addHydrogens(mol->modelFlags) != 0) {
    maxAtoms = static_cast<std::int32_t>((static_cast<std::int32_t>(maxAtoms * 2.5) + 11) * 2.5) + 10;
  }
  if (maxAtoms < 0) maxAtoms = 0;
  mol->labelWidth = kLabelWidth;
  mol->bondCount = 0;
  mol->bondCapacity = 10 * maxAtoms;
  try {
    const std::size_t n = static_cast<std::size_t>(maxAtoms);
    addAllocR(n * (3 * sizeof(double) + 5 * sizeof(std::int32_t) + 8 + 10 * sizeof(MmBondRecord)) +
              (n + 1) * kLabelWidth);
    mol->coords.assign(3 * n, 0.0);
    mol->typeHints.assign(n, 1);
    mol->elements.assign(n, 0);
    // A null table is turned into bad_alloc so that it shares the one failure path with the
    // vectors.
    mol->bondTable = mallocBondTable(maxAtoms, 4, 2.0f);
    if (!mol->bondTable) throw std::bad_alloc();
    mol->movable.assign(n, 1);
    mol->groupFirst.assign(n, 0);
    mol->groupLast.assign(n, 0);
    mol->cellTable.assign(n, 0);
    mol->bonds.reserve(10 * n);
    mol->atomBonds.assign(n, {});
    mol->labels.assign((n + 1) * kLabelWidth, 0);
  } catch (const std::bad_alloc&) {
    jobPrintf("Unable to allocate memory (1) (maxAtoms=%d)\n", maxAtoms);
    *statusOut = 12;
    mol->setupStatus = 12;
    return;
  }
  mol->bondTableSize = mol->bondTable->sizeWords();
  const std::uint32_t scheme = minScheme(mol->runFlags);
  // Constraints were asked for, by flag or by scheme 2, but there is no room for any. The flag is
  // cleared and setup goes on.
  if ((mol->runFlags & RUN_CONSTRAIN || scheme == 2) && maxConstraints == 0) {
    if (printing(mol)) jobPrintf("CONSTRAINT keyword encountered but no data found- ignoring\n");
    mol->runFlags &= ~RUN_CONSTRAIN;
  } else if (maxConstraints > 0) {
    try {
      mol->constraints.assign(static_cast<std::size_t>(maxConstraints), MmConstraint{});
    } catch (const std::bad_alloc&) {
      jobPrintf("Unable to allocate memory (constraints)\n");
      *statusOut = 12;
      return;
    }
    mol->consCapacity = maxConstraints;
    mol->consCount = 0;
  }
  mol->atomCount = 0;
  // Later range checks compare atom numbers with this value, so it is set only once the arrays
  // have that many slots.
  mol->atomCapacity = maxAtoms;
  *statusOut = a;
  mol->setupStatus = a;
}

void stopMmRun(MmMolecule* mol) {
  // Only the side that started a run ends it: a molecule attached from a segment (the child's
  // side) leaves the segment to the parent that reads it back.
  if (mol->runMode == 2 && mol->minimizerThread.joinable()) {
    // The request only asks the thread to stop; join then waits until it really has, so nobody is
    // using the molecule afterwards.
    mol->cancelRequest.store(1);
    mol->minimizerThread.join();
  } else if (mol->runMode == 1 && mol->childPid > 0) {
    ::kill(mol->childPid, SIGTERM);
    int st = 0;
    // A signal can interrupt the wait, so it is repeated until the child is reaped or a real error
    // comes back.
    while (::waitpid(mol->childPid, &st, 0) < 0 && errno == EINTR) {
    }
    // With the pid and segment id reset, a second call finds nothing to stop and cannot signal a
    // reused process id.
    mol->childPid = -1;
    if (mol->shmId >= 0 && ::shmctl(mol->shmId, IPC_RMID, nullptr) != 0)
      std::fprintf(stderr, "shmctl error: %s", std::strerror(errno));
    mol->shmId = -1;
  }
}

void freeMmMolecule(MmMolecule* mol) {
  if (!mol) return;
  // A thread still running is stopped, a child still running ends and its segment goes.
  stopMmRun(mol);
  // stopMmRun joins only in run mode 2. Destroying a std::thread that is still joinable ends the
  // program, so any other one is joined here.
  if (mol->minimizerThread.joinable()) mol->minimizerThread.join();
  // The callback gets the molecule itself, so it has to run before the delete.
  if (mol->releaseAlignment && (mol->centres || mol->templateCentres || mol->pharmMatcher))
    mol->releaseAlignment(mol);
  delete mol;
}

std::int32_t setMmAtom(MmMolecule* mol, std::int32_t number, std::int32_t element, const char* label,
                       const char* hint, const double* xyz, std::int32_t frozenCode) {
  if (number > mol->atomCapacity) {
    if (printing(mol)) jobPrintf("Atom count exceeded %d >= %d (%d)\n", number, mol->atomCapacity, mol->atomCount);
    return 1;
  }
  if (number < 1) {
    if (printing(mol)) jobPrintf("bad atom id %d\n", number);
    return 1;
  }
  // This is the highest number seen, not the number of calls: entering atom 5 first makes the
  // count 5, and slots 0 to 3 keep element 0 until they are filled.
  mol->atomCount = std::max(mol->atomCount, number);
  const std::int32_t i = number - 1;
  mol->elements[i] = element;
  if (xyz) std::copy(xyz, xyz + 3, mol->coords.begin() + 3 * i);
  // The stored sense is the reverse of the argument: code 1 stores 0 for a fixed atom, code 0
  // keeps the present value, and other codes are stored as given.
  if (frozenCode == 1)
    mol->movable[i] = 0;
  else if (frozenCode != 0)
    mol->movable[i] = frozenCode;
  char* slot = mol->label(i);
  if (!label || !label[0]) {
    // A null label keeps a name already in the slot, while an empty string always replaces it with
    // the generated one.
    if (label || slot[0] == 0 || slot[0] == ' ') {
      std::memset(slot, 0, mol->labelWidth);
      loadElementLabel(slot, element, number);
    }
  } else {
    std::memset(slot, 0, mol->labelWidth);
    strcpysqz(slot, label, mol->labelWidth - 1);
  }
  if (hint && hint[0])
    addAtomTypeHint(i, hint, &mol->hintList, &mol->hintCount, &mol->hintCapacity, mol->typeHints.data());
  return 0;
}

std::int32_t modMmAtom(MmMolecule* mol, std::int32_t number, std::int32_t offset, const double* xyz,
                       const double* charge) {
  if (number < 1 || number > mol->atomCount) return 1;
  std::int32_t index = number - 1;
  if (!mol->atomOrder.empty()) {
    // Once atoms have been moved, the input number has to be looked up; a negative entry means
    // that this number has no slot.
    index = mol->atomOrder[number - 1];
    if (index < 0) return 1;
  }
  // The offset is added after the lookup, so it counts storage slots and not input numbers. The
  // sum is therefore checked again.
  index += offset;
  if (index < 0 || index >= mol->atomCapacity) return 1;
  if (xyz && !mol->coords.empty()) std::copy(xyz, xyz + 3, mol->coords.begin() + 3 * index);
  if (charge && mol->calcData && static_cast<std::size_t>(index) < mol->calcData->partialCharges.size())
    mol->calcData->partialCharges[index] = *charge;
  return 0;
}

std::int32_t getMmAtom(const MmMolecule* mol, std::int32_t index, double* xyzOut) {
  // The index is a zero-based slot, not an input number. Out of range, xyzOut stays as it was and
  // the index is still returned.
  if (index >= 0 && index < mol->atomCapacity) std::copy_n(mol->coords.begin() + 3 * index, 3, xyzOut);
  return index;
}

void moveAtomSlot(MmMolecule* mol, std::int32_t from, std::int32_t to) {
  if (from >= to || from < 0 || to >= mol->atomCapacity) return;
  const auto f = static_cast<std::size_t>(from), t = static_cast<std::size_t>(to);
  // Every per-atom array has to turn by the same step, or coordinates, elements and labels would
  // belong to different atoms. A new per-atom array needs a line here as well.
  rotateSlots(mol->coords, 3, f, t);
  rotateSlots(mol->elements, 1, f, t);
  rotateSlots(mol->typeHints, 1, f, t);
  rotateSlots(mol->movable, 1, f, t);
  rotateSlots(mol->labels, static_cast<std::size_t>(mol->labelWidth), f, t);
  rotateSlots(mol->extraVectors, 3, f, t);
  rotateSlots(mol->velocities, 3, f, t);
  rotateSlots(mol->auxGradient, 3, f, t);
  rotateSlots(mol->savedElements, 1, f, t);
  rotateSlots(mol->isomerPrint, 1, f, t);
  rotateSlots(mol->inputOrder, 1, f, t);
  // inputOrder has just been rotated with the atoms, so only the slots from f to t need their
  // atomOrder entry written again to keep the two maps inverse.
  for (std::size_t k = f; k <= t && k < mol->inputOrder.size(); ++k) {
    const std::int32_t input = mol->inputOrder[k];
    if (input >= 0 && static_cast<std::size_t>(input) < mol->atomOrder.size())
      mol->atomOrder[input] = static_cast<std::int32_t>(k);
  }
}

void remapFrozenAts(MmMolecule* mol) {
  const std::int32_t first = mol->opts.freezeFirst, last = std::min(mol->opts.freezeLast, mol->atomCount);
  std::int32_t target = mol->atomCount - 1;
  // Working down from the last frozen atom keeps lower slots in place and the frozen atoms in
  // order. With five atoms and range 2 to 3, slots 0 1 2 3 4 become 0 1 3 4 2, then 0 3 4 1 2.
  for (std::int32_t i = last - 1; i >= first - 1 && i >= 0; --i, --target) {
    moveAtomSlot(mol, i, target);
    mol->movable[target] = 0;
  }
}

std::int32_t setMmBond(MmMolecule* mol, std::int32_t a, std::int32_t b, std::int32_t order) {
  if (a > b) std::swap(a, b);
  // Both ends are checked before anything is written: a bad number must not touch a slot.
  if (a < 1 || b > mol->atomCapacity) {
    if (printing(mol)) jobPrintf("bad atom id %d\n", a < 1 ? a : b);
    return 999;
  }
  if (!mol->atomsReordered && mol->opts.freezeFirst > 0) {
    try {
      const std::size_t n = static_cast<std::size_t>(mol->atomCapacity) + 1;
      if (mol->atomOrder.empty()) {
        mol->atomOrder.resize(n);
        mol->inputOrder.resize(n);
        // Both maps start as the identity, which moveAtomSlot then updates with each move.
        for (std::size_t k = 0; k < n; ++k) mol->atomOrder[k] = mol->inputOrder[k] = static_cast<std::int32_t>(k);
      }
    } catch (const std::bad_alloc&) {
      return 1;
    }
    jobPrintf("DEBUG: calling remapFrozenAts from setMMbond\n");
    remapFrozenAts(mol);
  }
  // Set whether or not atoms were moved, so later bonds skip the reordering and use the finished
  // maps.
  mol->atomsReordered = true;
  if (!mol->atomOrder.empty()) {
    a = mol->atomOrder[a - 1] + 1;
    b = mol->atomOrder[b - 1] + 1;
    // A deck line that made no atom maps to 0.
    if (a < 1 || b < 1 || a > mol->atomCapacity || b > mol->atomCapacity) {
      if (printing(mol)) jobPrintf("bad atom id %d\n", a < 1 ? a : b);
      return 999;
    }
  }
  if (mol->bondCount < mol->bondCapacity) {
    // Bond records hold zero-based slots, while the bond table below takes one-based numbers;
    // atomBonds lists the record's index under both ends.
    mol->bonds.push_back({mol->bondCount, a - 1, b - 1, order});
    mol->atomBonds[a - 1].push_back(mol->bondCount);
    mol->atomBonds[b - 1].push_back(mol->bondCount);
    ++mol->bondCount;
  } else {
    jobPrintf("Internal error: too many bonds (a)\n");
  }
  // A bond of order 0 or less between two real elements stays out of the bond table. One with a
  // dummy end (element 0) goes in, where the dummy's element is later worked out from its links.
  if (order <= 0 && mol->elements[a - 1] != 0 && mol->elements[b - 1] != 0) return 0;
  return add_bondType_(mol->bondTable.get(), &a, &b, &order);
}

std::int32_t delMmBond(MmMolecule* mol, std::int32_t a, std::int32_t b) {
  return del_bond_(mol->bondTable.get(), &a, &b);
}

std::int32_t resetMmCons(MmMolecule* mol, std::int32_t count) {
  // The records stay in place and only the count moves: 0 lets setMmCons fill the array from the
  // start, and a count above the capacity is cut to it.
  mol->consCount = std::clamp(count, 0, mol->consCapacity);
  mol->thawConsCount = 0;
  mol->opts.thawCount = 0;
  return 0;
}

namespace {

// Atom positions a constraint of the kind uses.
int usedPositions(std::int32_t type) {
  switch (type) {
    case CONS_ANGLE: return 3;
    case CONS_DIHEDRAL:
    case CONS_PLANE: return 4;
    default: return 2;
  }
}

}  // namespace

std::int32_t setMmCons(MmMolecule* mol, std::int32_t a, std::int32_t b, std::int32_t c, std::int32_t d,
                       double value, std::int32_t type) {
  if (mol->consCount >= mol->consCapacity || mol->constraints.empty()) {
    jobPrintf("  Too many constraints.  Badly formed input\n");
    return 1;
  }
  // Without a given kind, the last nonzero atom decides: 4, 5, 6, 0 is an angle and 4, 5, 0, 0 a
  // distance.
  if (type <= 0) type = d != 0 ? CONS_DIHEDRAL : (c != 0 ? CONS_ANGLE : CONS_DISTANCE);
  const std::int32_t atoms[4] = {a, b, c, d};
  const int used = usedPositions(type);
  for (int k = 0; k < 4; ++k) {
    const bool inRange = atoms[k] >= 0 && atoms[k] <= mol->atomCount;
    // An atom 0 where the kind needs an atom would be read as index -1 by the constraint terms.
    if (!inRange || (k < used && atoms[k] == 0)) {
      jobPrintf("  Bad atom number %d in constraint %d\n", atoms[k], mol->consCount + 1);
      return 1;
    }
  }
  if (type == CONS_DIHEDRAL) {
    // Brings the angle into one turn and snaps values near 0 and 180: -180 becomes 180, 190
    // becomes -170, 179.997 becomes 180 and 359.998 becomes 0. It shifts by one turn at most.
    if (value <= -179.9999) value += 360.0;
    if (value >= 180.005) value -= 360.0;
    if (value > 179.995) value = 180.0;
    if (value > -0.005 && value < 0.005) value = 0.0;
  }
  MmConstraint& r = mol->constraints[mol->consCount];
  r = {type, a, b, c, d, value, 0.0};
  ++mol->consCount;
  return 0;
}

std::int32_t setMmKeys(MmMolecule* mol, const char* text) {
  if (!text || !text[0]) return 0;
  for (const char* p = std::strstr(text, "PRIVATEIO"); p; p = std::strstr(p + 1, "PRIVATEIO")) {
    // The word counts only at the start of the text or after white space, not as the tail of a
    // longer word.
    if (p != text && !std::isspace(static_cast<unsigned char>(p[-1]))) continue;
    ++MM_it_cnt;
    if (mol->serial != 0) jobPrintf("\n\n\n+++++++++++++++++++++++++++++++++++++++++++++++\n");
    // This inner call ends at once, as its text holds no PRIVATEIO.
    if (printLevel(mol->runFlags) == 0) setMmKeys(mol, "PRINTLEV=2");
    jobPrintf("DEBUG: turning on debugging noise!! (%d %d)\n", MM_it_cnt, mol->serial);
    jobPrintf("DEBUG: curstate %d (%d), %d (%d)\n", mol->atomCount, mol->atomCapacity, mol->consCount,
              mol->consCapacity);
    break;
  }
  // In a builder dynamics job with no atoms yet, a lone "PRINT=" plus one digit is skipped and
  // reported as success.
  if ((mol->runFlags & RUN_BUILDER) && (mol->modelFlags & MOD_DYNAMICS) && mol->atomCount == 0 &&
      std::strlen(text) == 7 && std::strncmp(text, "PRINT=", 6) == 0 && std::isdigit(static_cast<unsigned char>(text[6])))
    return 0;
  ++mol->keyLineCount;
  std::int32_t cycles = 0;
  const std::int32_t status = readKeys(text, &mol->opts, &mol->runFlags, &mol->modelFlags, &mol->cutoffs,
                                       &mol->opts.initialEnergy, &cycles, &mol->hintList, &mol->hintCount,
                                       &mol->hintCapacity, mol);
  if (cycles != 0) {
    mol->maxCycles = cycles;
  } else if (mol->maxCycles <= 0 && mol->atomCapacity != 0) {
    std::int64_t m = mol->opts.maxOptCycles;
    const std::int64_t cap = mol->atomCapacity;
    // A low limit grows with the capacity: 100 atoms and a limit of 25 give 1200 + 10000 = 11200,
    // or 33600 for a builder run. The sum is done in 64 bits and capped before it is narrowed.
    if (m < 12 * cap) m = 12 * cap + cap * cap;
    if (mol->runFlags & RUN_BUILDER) m *= 3;
    mol->maxCycles = static_cast<std::int32_t>(std::min<std::int64_t>(m, INT32_MAX));
  }
  return status;
}

std::int32_t setMMpropDict(MmMolecule* mol, std::unique_ptr<PropEntry>* dict) {
  // Only the address of the caller's unique_ptr is kept, so that object must outlive its use
  // through the molecule.
  mol->propDict = dict;
  return 0;
}

void privateIO(const char* text) {
  if (!tmpFile || !text) return;
  std::fputs(text, tmpFile);
  // Flushed on each call so that the text has left the program's buffer even if the run then dies.
  std::fflush(tmpFile);
}

}  // namespace qv::mm
