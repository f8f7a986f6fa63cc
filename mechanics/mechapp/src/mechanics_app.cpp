// Deck, previous archive and implied ligand points of the mechanics back end.
#include "qv/mechapp/mechanics_app.h"

#include "qv/common/messages.h"
#include "qv/mmdriver/mmff_services.h"
#include "qv/mm/mm_deck.h"
#include "qv/mm/mm_molecule.h"
#include "qv/mm/read_keys.h"
#include "qv/text/text_helpers.h"

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cctype>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <system_error>
#include <thread>
#include <vector>

using qv::common::jobPrintf;

using qv::mm::add_bondType_;
using qv::mm::bondOrderAt;
using qv::mm::BondTable;
using qv::mm::connectedAtoms;
using qv::mm::createMmMolecule;
using qv::mm::kMaxConnected;
using qv::mm::MM_at_label;
using qv::mm::MmMolecule;
using qv::mm::readMmInput;
using qv::mm::setMmKeys;
using qv::text::gFGETS;

namespace qv::mechapp {

namespace {

// Only the text is raised to capitals, so the prefix must be given in capitals. A text shorter
// than the prefix fails at its terminator and is not read past it.
bool startsNoCase(const char* text, const char* prefix) {
  for (; *prefix; ++prefix, ++text)
    if (std::toupper(static_cast<unsigned char>(*text)) != *prefix) return false;
  return true;
}

// Strips line ends and trailing blanks, but not tabs.
void chomp(char* line) {
  std::size_t n = std::strlen(line);
  while (n > 0 && (line[n - 1] == '\n' || line[n - 1] == '\r' || line[n - 1] == ' ')) line[--n] = 0;
}

// After a keyword line "C" followed by a non-letter, another keyword line follows.
bool continues(const char* line) {
  return line[0] == 'C' && !std::isalpha(static_cast<unsigned char>(line[1]));
}

}  // namespace

// Everything up to sodium (11) is no metal here, lithium included, while aluminium (13) and
// germanium (32) count as metals.
bool isMetal(std::int32_t z) {
  if (z <= 11) return false;
  return !((z >= 14 && z <= 18) || (z >= 33 && z <= 36) || (z >= 52 && z <= 54) || z == 85 || z == 86);
}

bool asksPostSolvation(const std::string& keywords) {
  // The added blanks let MMFFAQ match as a whole word at either end of the text and give the last
  // value a blank to end at.
  std::string u = " " + keywords + " ";
  for (char& c : u) c = c == '\t' ? ' ' : static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (u.find(" MMFFAQ ") != std::string::npos) return true;
  for (std::size_t at = u.find("POSTSOLVENT="); at != std::string::npos;
       at = u.find("POSTSOLVENT=", at + 1)) {
    // 12 is the length of POSTSOLVENT= itself. Any value other than NONE decides at once, so NONE
    // followed later by SM50R still gives true.
    const std::size_t v = at + 12, end = u.find(' ', v);
    if (u.compare(v, end - v, "NONE") != 0) return true;
  }
  return false;
}

// Reads the deck twice: the first pass counts lines to size the molecule, the second goes back to
// the start and fills it, so the file must be seekable. After a failure past the creation of the
// molecule, deck.mol is still set, and the caller has to free it then too.
MechDeck readMechDeck(std::FILE* file, const char* baseKeywords) {
  MechDeck deck;
  const long start = std::ftell(file);
  char line[260];
  // Count header lines, the atom estimate and the constraints.
  int header = 0, estimate = 0, constraints = 0;
  // The first line always counts as a header line, and each one that starts with C and a
  // non-letter brings in the next. "C SOPT" followed by "PRINTLEV=1" makes two.
  if (gFGETS(line, sizeof line, file)) {
    header = 1;
    while (continues(line) && gFGETS(line, sizeof line, file)) ++header;
  }
  int block = 0;  // 0 atoms, 1 after atoms, 2 ligand, 3 constraints
  int lineNo = 0;
  while (gFGETS(line, sizeof line, file) && !startsNoCase(line, "#ENDMOLE")) {
    ++lineNo;
    if (block == 0) {
      if (startsNoCase(line, "END")) {
        block = 1;
        continue;
      }
      const int z = std::atoi(line);
      // The title and the charge line count one each, so the estimate is two above the atoms. An
      // element above 20 counts five, which leaves four spare places for implied ligand points.
      // Water gives 5, and so a molecule created for 4; a lone iron atom gives 7 and 6. The lineNo
      // test keeps a number in the title from counting as an element.
      estimate += (lineNo > 2 && z > 20) ? 5 : 1;
    } else if (block == 2 || block == 3) {
      if (startsNoCase(line, "END"))
        block = 1;
      else if (block == 2)
        ++estimate;
      else
        ++constraints;
    } else if (startsNoCase(line, "LIGAND")) {
      block = 2;
    } else if (startsNoCase(line, "CONSTRAIN") || startsNoCase(line, "BEGINCONS")) {
      block = 3;
    }
  }
  // Two are the title and the charge line alone, so fewer than 3 means there is no atom line.
  if (estimate < 3) {
    jobPrintf("  Nothing to read in Input File\n");
    deck.status = 1;
    return deck;
  }
  // A deck cut short (or one whose atoms nothing closes) must not run on the atoms it kept.
  if (block == 0) {
    jobPrintf("Error in input file, line %d: the deck ends before the END line that closes the atom lines\n",
              header + lineNo);
    deck.status = 1;
    return deck;
  }
  std::fseek(file, start, SEEK_SET);
  std::int32_t status = 0;
  deck.mol = createMmMolecule(estimate - 1, constraints, baseKeywords, &status);
  if (!deck.mol || status != 0) {
    jobPrintf("ERROR reading input file\n");
    // No molecule without a status is reported as 12, out of memory.
    deck.status = status ? status : 12;
    return deck;
  }
  MmMolecule* mol = deck.mol;
  for (int h = 0; h < header; ++h) {
    if (!gFGETS(line, sizeof line, file)) break;
    chomp(line);
    // Added before the line is applied, so a rejected line is in the collected keywords too.
    deck.keywords += std::string(line) + " ";
    // A rejected keyword is reported as such (4, "Invalid option"), not as a bad deck.
    if (const std::int32_t s = setMmKeys(mol, line)) {
      jobPrintf("ERROR reading input file\n");
      deck.status = s;
      return deck;
    }
  }
  if (!gFGETS(line, sizeof line, file)) {
    jobPrintf("Missing Title Line\n");
    deck.status = 1;
    return deck;
  }
  chomp(line);
  deck.title.assign(line, std::min<std::size_t>(std::strlen(line), 80));
  int charge = 0, multiplicity = 1;
  if (!gFGETS(line, 134, file) || std::sscanf(line, "%d %d", &charge, &multiplicity) != 2) {
    jobPrintf("Missing multiplicity line\n");
    deck.status = 1;
    return deck;
  }
  mol->charge = charge;
  mol->multiplicity = multiplicity;
  deck.chargeLine = header + 2;
  mol->firstDeckLine = header + 3;
  const std::int32_t s =
      readMmInput(file, estimate - 2 > 0 ? estimate - 2 : 0, nullptr, mol, qv::mmdriver::readCentreLine);
  if (s != 0) {
    jobPrintf(s > 0 ? "Error loading atom information in input file\n" : "Atom information was incomplete\n");
    jobPrintf("ERROR reading input file\n");
    // A negative result means incomplete atom data and becomes 1, the status for a bad input file.
    deck.status = s > 0 ? s : 1;
    return deck;
  }
  if (const MoleculeProblem bad = moleculeProblem(mol); !bad.why.empty()) {
    // An atom's line is found through inputOrder, not from its index; a problem with the charge or
    // multiplicity has atom -1 and names the charge line.
    jobPrintf("Error in input file, line %d: %s\n", bad.atom < 0 ? deck.chargeLine : mol->firstDeckLine + mol->inputOrder[bad.atom],
              bad.why.c_str());
    deck.status = 1;
    return deck;
  }
  addImpliedLigandPoints(mol);
  return deck;
}

// Returns the first problem found: multiplicity, then charge, then coinciding atoms. Centres with
// element 0 or below add no nuclear charge and may lie on top of an atom.
MoleculeProblem moleculeProblem(const MmMolecule* mol) {
  char text[160];
  if (mol->multiplicity < 1) {
    std::snprintf(text, sizeof text, "the multiplicity %d is impossible", mol->multiplicity);
    return {-1, text};
  }
  // More electrons taken or added than the nuclei hold is no molecule (64 bits: no wrap).
  std::int64_t nuclear = 0;
  for (std::int32_t i = 0; i < mol->atomCount; ++i) nuclear += std::max(mol->elements[i], 0);
  // The limit holds for both signs. Water has a nuclear charge of 10, so charges from -10 to 10
  // pass and 11 or -11 do not.
  if (std::llabs(static_cast<long long>(mol->charge)) > nuclear) {
    std::snprintf(text, sizeof text, "the charge %d is impossible for atoms of nuclear charge %lld", mol->charge,
                  static_cast<long long>(nuclear));
    return {-1, text};
  }
  // Two atoms in one place: every energy term between them is infinite or no number.
  constexpr double kCoincident = 0.1;  // Angstrom
  for (std::int32_t i = 0; i < mol->atomCount; ++i) {
    // The pair loop grows with the square of the atom count, so a stop request is looked for every
    // 256 atoms.
    if ((i & 255) == 0) qv::mm::stopSetupIfAsked();
    if (mol->elements[i] <= 0) continue;
    for (std::int32_t j = 0; j < i; ++j) {
      if (mol->elements[j] <= 0) continue;
      double d2 = 0;
      for (int x = 0; x < 3; ++x) {
        const double d = mol->coords[3 * i + x] - mol->coords[3 * j + x];
        d2 += d * d;
      }
      if (d2 < kCoincident * kCoincident) {
        std::snprintf(text, sizeof text, "atoms %d and %d are in the same place", j + 1, i + 1);
        // The later atom of the pair is reported, counted from 0, while the text counts from 1.
        return {i, text};
      }
    }
  }
  return {};
}

// For each metal, collects neighbours that are singly bonded to it and multiply bonded to each
// other, and puts one point at their centroid. Two doubly bonded carbons that both bind the metal
// give a point at their midpoint. n is fixed on entry, so the points added here are not searched
// themselves.
std::int32_t addImpliedLigandPoints(MmMolecule* mol) {
  BondTable* t = mol->bondTable.get();
  const std::int32_t n = mol->atomCount;
  std::int32_t added = 0;
  auto allowed = [&](std::int32_t z) {
    // Nitrogen (7) and sulfur (16) are taken out of ranges that would let them in, which leaves
    // 1-6, 8, 13-15 and 31-34.
    return z != 7 && z != 16 && ((z >= 1 && z <= 8) || (z >= 13 && z <= 16) || (z >= 31 && z <= 34));
  };
  for (std::int32_t i = 1; i <= n; ++i) {
    if (!isMetal(mol->elements[i - 1])) continue;
    std::int32_t list[kMaxConnected], count = 0;
    connectedAtoms(t, &i, &count, list);
    // The marks start afresh for each metal, so a group that bridges two metals gets a point for
    // each.
    std::vector<char> seen(static_cast<std::size_t>(n) + 1, 0);
    for (std::int32_t k = 0; k < count; ++k) {
      std::int32_t h = list[k];
      if (h > n || seen[h] || bondOrderAt(t, &i, &h) != 1) continue;
      std::vector<std::int32_t> group;
      std::vector<std::int32_t> stack{h};
      while (!stack.empty()) {
        std::int32_t x = stack.back();
        stack.pop_back();
        // An atom can be on the stack twice, so seen is tested again when it is taken off. Each
        // member must itself be singly bonded to this metal, so the walk ends at the part of a pi
        // system that the metal does not bind.
        if (seen[x] || !allowed(mol->elements[x - 1]) || bondOrderAt(t, &i, &x) != 1) continue;
        seen[x] = 1;
        group.push_back(x);
        std::int32_t next[kMaxConnected], nc = 0;
        connectedAtoms(t, &x, &nc, next);
        for (std::int32_t m = 0; m < nc; ++m) {
          std::int32_t y = next[m];
          if (y != i && y <= n && !seen[y] && bondOrderAt(t, &x, &y) > 1) stack.push_back(y);
        }
      }
      seen[h] = 1;
      // A single atom is an ordinary ligand and keeps its bond to the metal.
      if (group.size() < 2) continue;
      const std::int32_t p = mol->atomCount;  // 0-based index of the new point
      // The arrays were sized from the deck's estimate and are not grown here. When they are full,
      // the points already added stay with their bonds.
      if (p >= mol->atomCapacity) {
        jobPrintf("Unable to add implied ligand point\n");
        return added;
      }
      // Element 0 marks a point, which is how the metal search, moleculeProblem and
      // readPrevArchive pass over it.
      mol->elements[p] = 0;
      mol->typeHints[p] = -7;
      double c[3] = {0, 0, 0};
      for (std::int32_t g : group)
        for (int x = 0; x < 3; ++x) c[x] += mol->coords[3 * (g - 1) + x] / static_cast<double>(group.size());
      std::copy(c, c + 3, mol->coords.begin() + 3 * p);
      std::snprintf(mol->label(p), mol->labelWidth, "%s%d", MM_at_label[0], p + 1);
      mol->atomCount = p + 1;
      std::int32_t point = p + 1, one = 1, zero = 0;
      add_bondType_(t, &i, &point, &one);
      for (std::int32_t g : group) {
        // The metal keeps one real bond, to the point. The links of order 0 hold the group to
        // both, but neighbours() does not count them as ring bonds, so the point closes no small
        // rings.
        add_bondType_(t, &point, &g, &zero);
        add_bondType_(t, &i, &g, &zero);
      }
      ++added;
    }
  }
  return added;
}

// Takes over coordinates from an earlier archive: three header lines, the third with the atom
// count, one more line, then the coordinate block and any GEOMETRY2 blocks. Returns 15 when a
// coordinate is not finite; the rows read before it have then already replaced the molecule's
// coordinates.
std::int32_t readPrevArchive(const char* path, MmMolecule* mol) {
  std::FILE* f = std::fopen(path, "r");
  if (!f) return 1;
  std::int32_t expected = 0;
  // Only centres with a positive element are expected in the archive. A molecule that has none is
  // compared by its full count.
  for (std::int32_t i = 0; i < mol->atomCount; ++i) expected += mol->elements[i] > 0;
  if (expected == 0) expected = mol->atomCount;
  jobPrintf(" Reading coordinates from previous archive\n");
  char line[260];
  for (int k = 0; k < 3; ++k)
    if (!gFGETS(line, sizeof line, f)) {
      std::fclose(f);
      // The status names the header line that was missing: 11, 12 or 13, and 14 below for the
      // fourth.
      return 11 + k;
    }
  int count = 0;
  if (std::sscanf(line, "%d", &count) == 1) {
    if (count == 0) {
      std::fclose(f);
      return 4;
    }
    if (count != expected) {
      jobPrintf("Old Archive inconsistent: %d != %d (%d) \n'%s'\n", count, expected, mol->atomCount, path);
      std::fclose(f);
      return 3;
    }
  }
  if (!gFGETS(line, sizeof line, f)) {
    std::fclose(f);
    return 14;
  }
  bool broken = false;
  auto readBlock = [&]() {
    // Each block starts again at the first atom, so a later GEOMETRY2 block replaces the
    // coordinates of an earlier one.
    std::int32_t atom = -1;
    while (gFGETS(line, sizeof line, f) && !startsNoCase(line, "END")) {
      int z = 0;
      double x, y, w;
      // A line that is not an element and three numbers ends the block without an error.
      if (std::sscanf(line, " %d %lf %lf %lf", &z, &x, &y, &w) != 4) return;
      // A coordinate that is no number would go on into every energy and the archive.
      if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(w)) {
        jobPrintf("Old Archive holds a coordinate that is not a finite number\n (%s)> %s\n", path, line);
        broken = true;
        return;
      }
      // Steps over centres without a positive element, which have no row. With elements 26, 0, 6
      // the second row belongs to the third centre.
      do ++atom;
      while (atom < mol->atomCount && mol->elements[atom] <= 0);
      if (atom >= mol->atomCount) return;
      if (z != mol->elements[atom]) {
        jobPrintf("Archive and Input file do not match at entry %d. [%d!=%d]\n", atom + 1, z,
                  mol->elements[atom]);
        jobPrintf(" (%s)> %s\n", path, line);
        // A mismatch ends this block only; broken stays false, so later GEOMETRY2 blocks are still
        // read.
        return;
      }
      // The archive is in bohr and the molecule in Angstrom, so 2 in the file becomes about 1.058.
      const double bohr = 0.529177249;
      mol->coords[3 * atom] = x * bohr;
      mol->coords[3 * atom + 1] = y * bohr;
      mol->coords[3 * atom + 2] = w * bohr;
    }
  };
  readBlock();
  while (!broken && gFGETS(line, sizeof line, f))
    if (startsNoCase(line, "GEOMETRY2")) readBlock();
  std::fclose(f);
  return broken ? 15 : 0;
}

const char* mechExitMessage(std::int32_t status) {
  switch (status) {
    case 0: return "Successful completion";
    case 1: return "Bad input file, see output.";
    case 2: return "Optimization ran out of cycles.";
    case 3: return "Bad Output File.";
    case 4: return "Invalid option, see output file.";
    case 6: return "Bad paramater file, check installation.";
    case 12: return "Out of Memory.";
    case 14: return "Stopped on request";
    case 22: return "Feature Not Yet Implemented, see output.";
    default: return "Error Occurred, see output for details";
  }
}

int publishTogether(std::vector<posix::FileReplacement>& files, ResultFiles how, int (*sync)(int)) {
  if (how == ResultFiles::Scratch) {
    int err = 0;
    // One failed rename does not stop the rest; the first error is the one returned.
    for (posix::FileReplacement& f : files)
      if (const int e = posix::commitReplace(f); e != 0 && err == 0) err = e;
    files.clear();
    return err;
  }
  // The writeback of every temporary starts at once, and the syncs run side by side (one thread
  // each but the first), so the job waits for one disk flush, not one per file: on a busy disk a
  // second sync after the first took a third of a small job's time.
  for (const posix::FileReplacement& f : files)
    if (f.fd >= 0) ::sync_file_range(f.fd, 0, 0, SYNC_FILE_RANGE_WRITE);
  std::vector<int> errors(files.size(), 0);
  auto syncOne = [&](std::size_t i) {
    const int fd = files[i].fd;
    // errno belongs to the thread that made the call, so it is read here and not after the join.
    // Each thread writes only its own element of the presized list, so no lock is needed.
    if (fd >= 0 && (sync ? sync(fd) : ::fsync(fd)) != 0) errors[i] = errno != 0 ? errno : EIO;
  };
  std::vector<std::thread> others;
  {
    // The helpers take no signal: the job's handlers run in its own thread.
    sigset_t all, old;
    sigfillset(&all);
    // A new thread inherits the mask of its creator, so signals are blocked before the threads
    // start and restored once all exist.
    pthread_sigmask(SIG_SETMASK, &all, &old);
    // Starts at 1 because the calling thread syncs file 0 itself.
    for (std::size_t i = 1; i < files.size(); ++i) {
      try {
        others.emplace_back(syncOne, i);
      } catch (const std::system_error&) {
        syncOne(i);  // no thread to be had: this one in turn
      }
    }
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
  }
  if (!files.empty()) syncOne(0);
  // The errors may be read only after every helper has ended; the helpers also use this function's
  // locals by reference.
  for (std::thread& t : others) t.join();
  int err = 0;
  // Taken in list order, so the result does not depend on which sync failed first in time.
  for (const int e : errors)
    if (e != 0 && err == 0) err = e;
  // Nothing unsynced is published; once synced, each file is renamed on its own.
  const bool durable = err == 0;
  for (posix::FileReplacement& f : files) {
    // durable was settled before the loop, so a failed rename does not make the later files be
    // given up.
    if (!durable) {
      posix::abandonReplace(f);
    } else if (const int e = posix::commitReplace(f); e != 0 && err == 0) {
      err = e;
    }
  }
  files.clear();
  return err;
}

}  // namespace qv::mechapp
