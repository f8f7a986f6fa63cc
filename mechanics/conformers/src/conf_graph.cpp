/*
 * Edits and queries the bond graph of a job, turns parts of the molecule about an axis, and
 * handles paths and text lines. Graph edits clear the ring entries, and the ring queries perceive
 * them again on demand, so a ring index is good only until the next edit. For a rotation, a marks
 * vector with one value per atom is filled by markBranch, checked by splitsMolecule and then read
 * by rotateMarkedAtoms. The path functions work on the text alone, asking the system only for the
 * current directory.
 */
#include "conf_graph.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <strings.h>
#include <unistd.h>

#include "conf_search.h"

namespace qv::conformers {

namespace {

// The ring queries call this before they read ringEntries; the edit functions clear ringsBuilt to
// bring about a new perception.
void ensureRings(ConfJob& job) {
  if (!job.ringsBuilt) perceiveRings(job);
}

bool holds(const ConfRingFlip& r, int atom) {
  return std::find(r.atoms.begin(), r.atoms.end(), atom) != r.atoms.end();
}

void position(const ConfAtom& a, double* p) { p[0] = a.x, p[1] = a.y, p[2] = a.z; }

}  // namespace

// The pointer leads into job.bonds, so adding or deleting a bond can invalidate it.
const ConfBond* findBond(const ConfJob& job, int a, int b) {
  for (const ConfBond& bond : job.bonds)
    if ((bond.a == a && bond.b == b) || (bond.a == b && bond.b == a)) return &bond;
  return nullptr;
}

int bondIndex(const ConfJob& job, int a, int b) {
  const ConfBond* bond = findBond(job, a, b);
  // The difference from data() is the index, because findBond returns the address of an element of
  // this same vector.
  return bond ? static_cast<int>(bond - job.bonds.data()) : kConfFailed;
}

int heaviestNeighbour(const ConfJob& job, int bond, int atom) {
  int best = -1;
  for (int k = 0; k < static_cast<int>(job.bonds.size()); ++k) {
    // A bond index of -1 excludes nothing, so all bonds of the atom are then considered.
    if (k == bond) continue;
    const ConfBond& b = job.bonds[k];
    if (b.a == b.b || (b.a != atom && b.b != atom)) continue;
    const int other = b.a == atom ? b.b : b.a;
    // The strict comparison keeps the first of equals: neighbours with elements 6, 8, 8 in bond
    // order give the second.
    if (best < 0 || job.atoms[other].element > job.atoms[best].element) best = other;
  }
  return best;
}

// The new bond goes to the end, so the indices held in job.rotors stay valid.
void addBond(ConfJob& job, int a, int b, int type) {
  job.bonds.push_back({a, b, 0, type});
  job.ringsBuilt = false;
  job.ringEntries.clear();
}

void deleteBond(ConfJob& job, int index) {
  if (index < 0 || index >= static_cast<int>(job.bonds.size())) return;
  job.bonds.erase(job.bonds.begin() + index);
  // Rotor indices past the deleted bond move down with it; the deleted one goes.
  std::vector<int> rotors;
  // Deleting bond 3 turns rotors {1, 3, 5} into {1, 4}.
  for (int r : job.rotors)
    if (r != index) rotors.push_back(r > index ? r - 1 : r);
  job.rotors = std::move(rotors);
  job.ringsBuilt = false;
  job.ringEntries.clear();
}

// The atom arrives without bonds and takes the old atom count as its index. Marks vectors made
// earlier are then one entry short and have to be rebuilt.
void appendAtom(ConfJob& job, double x, double y, double z, int atomicNumber) {
  ConfAtom a;
  a.element = atomicNumber;
  a.x = x, a.y = y, a.z = z;
  job.atoms.push_back(a);
  job.ringsBuilt = false;
  job.ringEntries.clear();
}

// Among entries of equal size the first wins: sizes 6, 5, 5 that all hold the atom give index 1.
int smallestRingOf(ConfJob& job, int atom) {
  ensureRings(job);
  int best = -1;
  for (std::size_t e = 0; e < job.ringEntries.size(); ++e)
    if (holds(job.ringEntries[e], atom) &&
        (best < 0 || job.ringEntries[e].atoms.size() < job.ringEntries[best].atoms.size()))
      best = static_cast<int>(e);
  return best;
}

int ringContainingAtom(ConfJob& job, int atom) {
  ensureRings(job);
  for (std::size_t e = 0; e < job.ringEntries.size(); ++e)
    if (holds(job.ringEntries[e], atom)) return static_cast<int>(e);
  return -1;
}

// The match is on the two end atoms being in the entry; the entry's own bonds are not consulted.
// The bond index must be valid.
int ringContainingBond(ConfJob& job, int bond) {
  ensureRings(job);
  const ConfBond& b = job.bonds[bond];
  for (std::size_t e = 0; e < job.ringEntries.size(); ++e)
    if (holds(job.ringEntries[e], b.a) && holds(job.ringEntries[e], b.b)) return static_cast<int>(e);
  return -1;
}

double atomDistance(const ConfAtom& a, const ConfAtom& b) {
  return std::hypot(a.x - b.x, a.y - b.y, a.z - b.z);
}

double bondAngle(const ConfAtom& a, const ConfAtom& b, const ConfAtom& c) {
  const double u[3] = {a.x - b.x, a.y - b.y, a.z - b.z}, v[3] = {c.x - b.x, c.y - b.y, c.z - b.z};
  const double w[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
  // atan2 of |u x v| and u.v needs no normalising and stays accurate near 0 and pi, where acos
  // loses digits. With u = (1,0,0) and v = (0,2,0) it is atan2(2, 0) = pi/2. Coincident atoms give
  // 0 instead of a division by zero.
  return std::atan2(std::sqrt(w[0] * w[0] + w[1] * w[1] + w[2] * w[2]),
                    u[0] * v[0] + u[1] * v[1] + u[2] * v[2]);
}

double torsionAngle(const ConfAtom& a, const ConfAtom& b, const ConfAtom& c, const ConfAtom& d) {
  std::vector<double> xyz(12);
  const ConfAtom* four[4] = {&a, &b, &c, &d};
  // dihedral takes a flat coordinate array, so atom k of the four goes to positions 3k to 3k+2.
  for (int k = 0; k < 4; ++k) position(*four[k], &xyz[3 * k]);
  return dihedral(xyz, 0, 1, 2, 3);
}

// The centroid is the plain mean, not weighted by mass: x values 1 and 3 give 2 and become -1 and
// 1. An empty list gives a zero centroid.
void centreAtoms(std::vector<ConfAtom>& atoms, double centroid[3]) {
  centroid[0] = centroid[1] = centroid[2] = 0;
  if (atoms.empty()) return;
  for (const ConfAtom& a : atoms) centroid[0] += a.x, centroid[1] += a.y, centroid[2] += a.z;
  for (int k = 0; k < 3; ++k) centroid[k] /= static_cast<double>(atoms.size());
  for (ConfAtom& a : atoms) a.x -= centroid[0], a.y -= centroid[1], a.z -= centroid[2];
}

void clearMarks(const ConfJob& job, std::vector<int>& marks) { marks.assign(job.atoms.size(), 0); }

void markBranch(const ConfJob& job, int atom, std::vector<int>& marks) {
  // A start atom already selected or blocked ends the call at once. The marks must have been sized
  // by clearMarks beforehand.
  if (marks[atom] != 0) return;
  const auto adj = bondNeighbours(job);
  std::vector<int> stack{atom};
  marks[atom] = 1;
  while (!stack.empty()) {
    const int x = stack.back();
    stack.pop_back();
    for (int y : adj[x])
      if (marks[y] == 0) {
        // Marking before pushing puts an atom on the stack at most once, which also ends the walk
        // in rings.
        marks[y] = 1;
        stack.push_back(y);
      }
  }
}

// Needs at least one 0 and one 1; blocked atoms (-1) count for neither side.
bool splitsMolecule(const std::vector<int>& marks) {
  return std::find(marks.begin(), marks.end(), 0) != marks.end() &&
         std::find(marks.begin(), marks.end(), 1) != marks.end();
}

// Four atoms with the single bond 0-2 give fragments {0, 1, 0, 2} and the count 3; no atoms give
// 0.
int countFragments(const ConfJob& job, std::vector<int>* fragments) {
  const auto adj = bondNeighbours(job);
  std::vector<int> f(job.atoms.size(), -1);
  int count = 0;
  for (std::size_t i = 0; i < f.size(); ++i) {
    if (f[i] >= 0) continue;
    std::vector<int> stack{static_cast<int>(i)};
    f[i] = count;
    while (!stack.empty()) {
      const int x = stack.back();
      stack.pop_back();
      for (int y : adj[x])
        if (f[y] < 0) {
          f[y] = count;
          stack.push_back(y);
        }
    }
    ++count;
  }
  if (fragments) *fragments = std::move(f);
  return count;
}

int rotateMarkedAtoms(ConfJob& job, const double point[3], const double axisPoint[3], double angle,
                      const std::vector<int>& marks) {
  double e[3] = {axisPoint[0] - point[0], axisPoint[1] - point[1], axisPoint[2] - point[2]};
  const double len = std::sqrt(e[0] * e[0] + e[1] * e[1] + e[2] * e[2]);
  // Coincident points define no axis. Written this way the test also stops a NaN length, before
  // any atom is touched.
  if (!(len > 0)) return 0;
  for (double& v : e) v /= len;
  const double c = std::cos(angle), s = std::sin(angle);
  int moved = 0;
  for (std::size_t i = 0; i < job.atoms.size(); ++i) {
    if (marks[i] != 1) continue;
    ConfAtom& a = job.atoms[i];
    const double r[3] = {a.x - point[0], a.y - point[1], a.z - point[2]};
    const double dot = e[0] * r[0] + e[1] * r[1] + e[2] * r[2];
    const double x[3] = {e[1] * r[2] - e[2] * r[1], e[2] * r[0] - e[0] * r[2], e[0] * r[1] - e[1] * r[0]};
    double n[3];
    // With the axis along z, r = (1,0,0) and a quarter turn, dot is 0 and x is (0,1,0), so n
    // becomes (0,1,0): positive angles follow the right-hand rule.
    for (int k = 0; k < 3; ++k) n[k] = r[k] * c + x[k] * s + e[k] * dot * (1 - c);  // Rodrigues
    const double d2 =
        (n[0] - r[0]) * (n[0] - r[0]) + (n[1] - r[1]) * (n[1] - r[1]) + (n[2] - r[2]) * (n[2] - r[2]);
    // Compares squares, 0.04 being 0.2 squared. Smaller moves are still written to the atoms
    // below, so a result of 0 does not mean unchanged coordinates.
    if (d2 > 0.04) moved = 1;
    a.x = point[0] + n[0], a.y = point[1] + n[1], a.z = point[2] + n[2];
  }
  return moved;
}

int rotateSideAboutAtoms(ConfJob& job, int atomA, int atomB, double angle, const std::vector<int>& marks) {
  double p[3], q[3];
  position(job.atoms[atomA], p);
  position(job.atoms[atomB], q);
  return rotateMarkedAtoms(job, p, q, angle, marks);
}

int rotateBondSide(ConfJob& job, int bond, double angle) {
  const ConfBond b = job.bonds[bond];
  std::vector<int> marks;
  clearMarks(job, marks);
  // Blocking the far atom keeps the walk from crossing the bond itself, so it can get to the other
  // side only by another path.
  marks[b.b] = -1;
  markBranch(job, b.a, marks);
  // Back to 0, so that the far atom counts as unselected in splitsMolecule, which would ignore a
  // -1.
  marks[b.b] = 0;
  // Reaching the far atom means a ring; a lone first atom has nothing to turn but itself.
  const auto adj = bondNeighbours(job);
  bool ring = false;
  for (int y : adj[b.b])
    if (y != b.a && marks[y] == 1) ring = true;
  // In a chain 0-1-2-3, bond 1-2 gives marks {1, 1, 0, 0} and passes; bond 0-1 is refused because
  // atom 0 has one neighbour.
  if (ring || adj[b.a].size() < 2 || adj[b.b].size() < 2 || !splitsMolecule(marks)) return -20;
  return rotateSideAboutAtoms(job, b.a, b.b, angle, marks);
}

// A leading slash or a drive such as "C:" leaves the path as given; others are put behind the
// current directory, or "." when that cannot be read. Segments such as ".." are not resolved.
std::string absolutePath(const std::string& path) {
  std::string out;
  if (!path.empty() &&
      (path[0] == '/' ||
       (path.size() >= 2 && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':'))) {
    out = path;
  } else {
    char buffer[4096];
    const char* cwd = ::getcwd(buffer, sizeof buffer);
    out = std::string(cwd ? cwd : ".") + "/" + path;
  }
  // The length test keeps the root "/" from becoming empty.
  if (out.size() > 1 && out.back() == '/') out.pop_back();
  return out;
}

// The result ends in a slash: "/a/b.inp" gives "/a/", and a bare name gives the current directory.
std::string directoryOfPath(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash != std::string::npos) return path.substr(0, slash + 1);
  char buffer[4096];
  const char* cwd = ::getcwd(buffer, sizeof buffer);
  return std::string(cwd ? cwd : ".") + "/";
}

std::string fileNameOfPath(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string joinPath(const std::string& directory, const std::string& name) {
  return !directory.empty() && directory.back() == '/' ? directory + name : directory + "/" + name;
}

// Unlike directoryOfPath, a bare file name does not bring in the current directory: the sibling
// stays a bare name too.
std::string siblingPath(const std::string& path, const std::string& name) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? name : path.substr(0, slash + 1) + name;
}

// The extension is passed without its dot: "mol.inp" with "out" gives "mol.out", as does "mol".
std::string replaceExtension(const std::string& path, const std::string& extension) {
  const std::size_t dot = path.rfind('.');
  return (dot == std::string::npos ? path : path.substr(0, dot)) + "." + extension;
}

namespace {

// This is a prefix test, not a whole-word one: "END" also matches "ENDCART". The result points
// into the caller's line, so it lasts only as long as that buffer's content.
const char* startsWith(const char* line, const char* word, bool ignoreCase) {
  if (!line || !word) return nullptr;
  while (*line == ' ' || *line == '\t') ++line;
  const std::size_t n = std::strlen(word);
  const bool same = ignoreCase ? strncasecmp(line, word, n) == 0 : std::strncmp(line, word, n) == 0;
  return same ? line : nullptr;
}

// After a match the file stands just behind the found line, so nextLine can go on from there.
int findLine(std::FILE* file, char* buffer, int size, const char* word, bool ignoreCase) {
  std::rewind(file);
  while (std::fgets(buffer, size, file))
    if (startsWith(buffer, word, ignoreCase)) return 1;
  return 0;
}

// The line is consumed even when it does not match; it remains in buffer for the caller to
// examine.
int nextLine(std::FILE* file, char* buffer, int size, const char* word, bool ignoreCase) {
  if (!std::fgets(buffer, size, file)) return -1;
  return startsWith(buffer, word, ignoreCase) ? 1 : 0;
}

}  // namespace

const char* lineStartsWithWord(const char* line, const char* word) { return startsWith(line, word, true); }
const char* lineStartsWithText(const char* line, const char* word) { return startsWith(line, word, false); }
int findLineStartingWith(std::FILE* file, char* buffer, int size, const char* word) {
  return findLine(file, buffer, size, word, true);
}
int findLineStartingWithText(std::FILE* file, char* buffer, int size, const char* word) {
  return findLine(file, buffer, size, word, false);
}
int nextLineStartsWith(std::FILE* file, char* buffer, int size, const char* word) {
  return nextLine(file, buffer, size, word, true);
}
int nextLineStartsWithText(std::FILE* file, char* buffer, int size, const char* word) {
  return nextLine(file, buffer, size, word, false);
}

void upcaseString(std::string& text) {
  // toupper is undefined for negative values other than EOF, hence the cast through unsigned char.
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
}
void downcaseString(std::string& text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

}  // namespace qv::conformers
