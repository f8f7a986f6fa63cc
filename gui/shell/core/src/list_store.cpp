/*
 * Turns molecules into package folders on disk and back. Reading collects the folder's .qmol
 * names, ranks them by the order kept in the sheet file and parses each file's INPUT section into
 * keywords, title, charge line and atoms. Saving fills a hidden folder beside the target with the
 * list file, the sheet and one file per molecule, copied or composed afresh, and only then gives
 * it the target's name. Locks on the old package's files are held from before the first write
 * until the save returns. The file-writing helpers report errno values, which writeListPackage
 * turns into status codes.
 */
#include "qv/shell/list_store.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <sstream>

#include "qv/chem/elements.h"
#include "qv/jobs/list_package.h"
#include "qv/jobs/molfile.h"
#include "qv/posix/posix.h"
#include "qv/shell/codes.h"
#include "qv/shell/file_access.h"

namespace qv::inline shell {

namespace {

std::string lower(std::string s) {
  // The unsigned char parameter matters: tolower is undefined for the negative values a plain char
  // can hold.
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
  return s;
}

// Only s is lowered, so tail must be given in lower case.
bool endsWithNoCase(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && lower(s.substr(s.size() - tail.size())) == tail;
}

std::vector<std::string> entries(const std::string& dir) {
  std::vector<std::string> out;
  if (DIR* d = ::opendir(dir.c_str())) {
    while (dirent* e = ::readdir(d))
      if (std::strcmp(e->d_name, ".") && std::strcmp(e->d_name, "..")) out.push_back(e->d_name);
    ::closedir(d);
  }
  // readdir promises no order; sorting makes a package without a sheet order read the same way
  // each time.
  std::sort(out.begin(), out.end());
  return out;
}

// lstat does not follow links, so a symbolic link is not regular here even when it points to a
// file.
bool isRegular(const std::string& p) {
  struct stat st;
  return ::lstat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool firstLineIsSheet(const std::string& path) {
  FILE* f = std::fopen(path.c_str(), "r");
  if (!f) return false;
  char line[1024] = {};
  const bool ok = std::fgets(line, sizeof line, f) && lower(std::string(line).substr(0, 9)) == "multiple=";
  std::fclose(f);
  return ok;
}

// "three.qlst" gives "three", the 5 being the length of ".qlst"; a name without that ending comes
// back whole.
std::string packageStem(const std::string& dir) {
  std::string b = pathLastComponent(dir);
  if (endsWithNoCase(b, ".qlst")) b.resize(b.size() - 5);
  return b;
}

// Atoms of an INPUT body: keyword line, title, charge and multiplicity, then one atom a line
// ("O x y z" or "8 x y z") up to ENDCART.
void parseInput(const std::string& body, StandInMolecule& m) {
  std::istringstream in(body);
  std::string line;
  int n = 0;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    ++n;
    // For an empty or all-blank line find_first_not_of gives npos; min turns that into the line's
    // length, so the keywords become empty instead of substr throwing.
    if (n == 1) m.keywords = line.substr(std::min(line.size(), line.find_first_not_of(' ')));
    else if (n == 2) m.title = line;
    else if (n == 3) m.chargeLine = line;
    else {
      std::istringstream ls(line);
      std::string tag;
      if (!(ls >> tag)) continue;
      if (lower(tag) == "endcart" || lower(tag) == "endinput") break;
      StandInAtom a;
      char* end = nullptr;
      const long z = std::strtol(tag.c_str(), &end, 10);
      // "8" is consumed whole by strtol and taken as the atomic number; "O" leaves end on the
      // letter and goes through the element name lookup.
      a.Z = (end && *end == '\0') ? static_cast<int>(z) : atomName2Num(tag.c_str());
      // A line without three readable numbers after its tag is passed over, and parsing goes on
      // with the next line.
      if (!(ls >> a.x >> a.y >> a.z)) continue;
      if (a.Z > 0 && a.Z < 104) m.atoms.push_back(a);
    }
  }
}

// Gives the quoted names between the two ordering markers, in file order. The text runs from the
// first quote to the last, so a name may itself hold quotes. A missing sheet gives an empty order.
std::vector<std::string> sheetOrder(const std::string& sheet) {
  std::vector<std::string> names;
  FILE* f = std::fopen(sheet.c_str(), "r");
  if (!f) return names;
  char line[1024];
  bool in = false;
  while (std::fgets(line, sizeof line, f)) {
    const std::string l = line;
    if (l.rfind("BEGIN_MOLECULE_ORDERING", 0) == 0) in = true;
    else if (l.rfind("END_MOLECULE_ORDERING", 0) == 0) break;
    else if (in) {
      const auto a = l.find('"'), b = l.rfind('"');
      if (a != std::string::npos && b > a) names.push_back(l.substr(a + 1, b - a - 1));
    }
  }
  std::fclose(f);
  return names;
}

// write may take fewer bytes than asked, so the loop goes on from the offset reached. An
// interrupted call is repeated; a call that takes nothing becomes EIO, which keeps the loop from
// spinning.
int writeAll(int fd, const std::string& bytes) {
  size_t off = 0;
  while (off < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + off, bytes.size() - off);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (n == 0) return EIO;
    off += static_cast<size_t>(n);
  }
  return 0;
}

// O_EXCL makes an existing name an error (EEXIST) instead of overwriting it. The first error is
// the one returned, and the descriptor is closed on either outcome; fsync comes before success is
// reported, so late write errors surface here.
int writeNewFile(const std::string& path, const std::string& bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (fd < 0) return errno;
  int err = writeAll(fd, bytes);
  if (!err && ::fsync(fd) != 0) err = errno;
  if (::close(fd) != 0 && !err) err = errno;
  return err;
}

bool readWhole(const std::string& path, std::string& out) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  out.clear();
  char buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
  const bool ok = !std::ferror(f);
  std::fclose(f);
  return ok;
}

// Holds the locks of the old package's files for the length of a save.
struct PackageLocks {
  // Owned descriptors: closing them is what lets the locks go. Pass the struct by reference, since
  // a copy would close the same numbers a second time.
  std::vector<int> fds;
  ~PackageLocks() {
    for (int fd : fds) ::close(fd);
  }
};

// Stops at the first file found locked; descriptors gathered up to then stay in locks and are
// closed when the caller's object goes out of scope.
int lockPackage(const std::string& dir, PackageLocks& locks) {
  for (const std::string& e : entries(dir)) {
    const std::string p = dir + "/" + e;
    if (!isRegular(p)) continue;
    const posix::ExclusiveOpen eo = posix::openExclusive(p, O_RDONLY | O_NONBLOCK | O_NOFOLLOW);
    if (eo.status == posix::OpenStatus::locked) return kErrFileBusy;
    if (eo.status == posix::OpenStatus::ok) locks.fds.push_back(eo.fd);
  }
  return 0;
}

}  // namespace

// The list's own flag covers molecules added or removed, the per-molecule flags cover edits, so
// both have to be looked at.
bool MoleculeList::anyChanged() const {
  if (changed) return true;
  for (const auto& m : molecules)
    if (m.changed) return true;
  return false;
}

bool MoleculeList::hasAtoms() const {
  for (const auto& m : molecules)
    if (!m.atoms.empty()) return true;
  return false;
}

int readMoleculeFile(const std::string& path, StandInMolecule& out) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return statusFromErrno(errno);
  sKeywordArray table;
  int st = ParseHeaderRecordPOSIX(f, table);
  std::string body;
  if (!st) st = MakeSectionBufPOSIX(f, table, kSecInput, body);
  std::fclose(f);
  if (st) return st;
  // out is replaced only after header and INPUT section were read, so a failed read leaves the
  // caller's molecule as it was. The fresh value also starts with changed false, which lets a
  // later save copy the file.
  out = StandInMolecule{};
  out.sourcePath = path;
  ComposeDisplayNameFromFSRef(&path, out.name);
  parseInput(body, out);
  return 0;
}

PackageKind examinePackage(const std::string& dir, std::string& listFile) {
  listFile.clear();
  struct stat st;
  if (::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return PackageKind::notList;
  const std::string stem = packageStem(dir);
  bool molecules = false;
  for (const std::string& e : entries(dir)) {
    const std::string p = dir + "/" + e;
    if (endsWithNoCase(e, ".qmol") && isRegular(p)) molecules = true;
  }
  // The list file named after the package is tried before "listoutput"; for "three.qlst" that is
  // "three". The sheet is looked at only when neither exists.
  for (const std::string& name : {stem, std::string("listoutput")})
    if (isRegular(dir + "/" + name)) {
      listFile = dir + "/" + name;
      return PackageKind::list;
    }
  if (isRegular(dir + "/sheet") && firstLineIsSheet(dir + "/sheet")) {
    listFile = dir + "/sheet";
    return PackageKind::list;
  }
  // Reached only without a list file or a matching sheet, so molecule files in a ".qlst" folder
  // now mean a damaged package.
  if (endsWithNoCase(pathLastComponent(dir), ".qlst") && molecules) return PackageKind::damaged;
  return PackageKind::notList;
}

// Stops at the first molecule file that fails and returns its status; out then holds the molecules
// read before it.
int readListPackage(const std::string& dir, MoleculeList& out) {
  out = MoleculeList{};
  out.packagePath = dir;
  std::vector<std::string> files;
  for (const std::string& e : entries(dir))
    if (endsWithNoCase(e, ".qmol") && isRegular(dir + "/" + e)) files.push_back(e);
  const std::vector<std::string> order = sheetOrder(dir + "/sheet");
  if (!order.empty()) {
    // A file's rank is its place in the sheet; unlisted files share the rank order.size() and go
    // last. With the order water, ammonia and the files ammonia, extra, water, the ranks are 1, 2,
    // 0, giving water, ammonia, extra. The stable sort keeps unlisted files alphabetical.
    auto rank = [&](const std::string& f) {
      const std::string stem = f.substr(0, f.size() - 5);
      const auto it = std::find(order.begin(), order.end(), stem);
      return it == order.end() ? order.size() : static_cast<size_t>(it - order.begin());
    };
    std::stable_sort(files.begin(), files.end(), [&](const auto& a, const auto& b) { return rank(a) < rank(b); });
  }
  for (const std::string& f : files) {
    StandInMolecule m;
    if (int st = readMoleculeFile(dir + "/" + f, m)) return st;
    out.molecules.push_back(std::move(m));
  }
  return 0;
}

std::string composeMoleculeFile(const StandInMolecule& m, const std::string* previous) {
  // As the job programs read it: keywords from the second column (a "C" in the first would
  // continue them on the next line), atoms by atomic number.
  std::string body = " " + m.keywords + "\n" + (m.title.empty() ? m.name : m.title) + "\n" + m.chargeLine + "\n";
  char line[128];
  for (const StandInAtom& a : m.atoms) {
    // Coordinates are kept to six decimals, so composing a file rounds them; Z goes first because
    // parseInput takes a numeric tag as the atomic number.
    std::snprintf(line, sizeof line, "%3d %12.6f %12.6f %12.6f\n", a.Z, a.x, a.y, a.z);
    body += line;
  }
  body += "ENDCART\n";
  std::vector<std::string> texts(kMolSectionCount);
  texts[kSecInput] =
      std::string(GetSectionKeyword(kSecInput, true)) + "\n" + body + GetSectionKeyword(kSecInput, false) + "\n";
  // The molecule's other sections (archives, outputs, results) go on with its new input.
  if (previous && !previous->empty())
    if (FILE* f = ::fmemopen(const_cast<char*>(previous->data()), previous->size(), "rb")) {
      sKeywordArray old;
      if (ParseHeaderRecordPOSIX(f, old) == 0)
        for (int i = 0; i < kMolSectionCount; ++i) {
          std::string t;
          // The old INPUT is skipped because the new one already stands in texts; an entry without
          // a positive offset and length has no section to carry over.
          if (i == kSecInput || old[i].offset <= 0 || old[i].length <= 0) continue;
          if (MakeSectionBufPOSIX(f, old, i, t) != 0 || t.empty()) continue;
          // The reader gives the text after the begin marker, through the end marker.
          if (t.rfind(GetSectionKeyword(i, true), 0) != 0) t = std::string(GetSectionKeyword(i, true)) + "\n" + t;
          if (t.back() != '\n') t += '\n';
          const std::string end = std::string(GetSectionKeyword(i, false)) + "\n";
          // The end marker is added only when the text does not already finish with it, so
          // repeated saves do not pile up markers.
          if (t.size() < end.size() || t.compare(t.size() - end.size(), end.size(), end) != 0) t += end;
          texts[static_cast<size_t>(i)] = std::move(t);
        }
      std::fclose(f);
    }
  sKeywordArray table;
  initKeywordArrayPOSIX(table);
  // Sections lie back to back after the header in index order. Sections of 100 and 50 bytes start
  // at kMolHeaderSize and kMolHeaderSize + 100. The final loop appends texts in that same order,
  // which the offsets depend on.
  int64_t offset = kMolHeaderSize;
  for (int i = 0; i < kMolSectionCount; ++i) {
    if (texts[static_cast<size_t>(i)].empty()) continue;
    table[i].offset = offset;
    table[i].length = static_cast<int64_t>(texts[static_cast<size_t>(i)].size());
    offset += table[i].length;
  }
  std::string header;
  if (FILE* f = std::tmpfile()) {
    if (WriteHeaderRecordPOSIX(f, table) == 0) {
      std::rewind(f);
      char buf[kMolHeaderSize + 1];
      const size_t n = std::fread(buf, 1, kMolHeaderSize, f);
      header.assign(buf, n);
    }
    std::fclose(f);
  }
  for (const std::string& t : texts) header += t;
  return header;
}

// The list is const: changed flags, source paths and packagePath are not updated by a save and
// stay the caller's business.
int writeListPackage(const MoleculeList& list, const std::string& target) {
  const std::string parent = pathParent(target), name = pathLastComponent(target);
  if (name.empty() || name == "." || name == "..") return kErrBadName;
  struct stat st;
  const bool exists = ::lstat(target.c_str(), &st) == 0;
  // lstat was used, so a symbolic link at the target is refused too; only a real directory is
  // replaced.
  if (exists && !S_ISDIR(st.st_mode)) return kErrDuplicate;
  PackageLocks locks;
  if (exists)
    if (int s = lockPackage(target, locks)) return s;

  // The working folder shares the target's parent, since rename cannot move a folder across file
  // systems.
  std::string tmpl = parent + "/." + name + ".XXXXXX";
  if (!::mkdtemp(tmpl.data())) return statusFromErrno(errno);
  const std::string temp = tmpl;
  // The status is worked out from errno before this runs, so the clean-up cannot disturb it.
  auto fail = [&](int status) {
    posix::removeTree(temp);
    return status;
  };
  if (int err = WriteListPackageData(temp.c_str())) return fail(statusFromErrno(err));
  const std::string stem = packageStem(target);
  if (int err = writeNewFile(temp + "/" + stem, "BEGINOUTPUT\nENDOUTPUT\n")) return fail(statusFromErrno(err));
  std::string sheet = "MULTIPLE=" + std::string(list.multiple ? "ON" : "OFF") +
                      "\nANIMATE=OFF\nGLOBALCALC=ON\nGLOBALSURF=ON\nGLOBALMODEL=ON\nDECOUPLE=NO\n";
  sheet += "BEGIN_MOLECULE_ORDERING\n";
  std::map<std::string, int> used;
  std::vector<std::string> fileNames;
  for (const StandInMolecule& m : list.molecules) {
    std::string stemName = m.name.empty() ? "Untitled" : m.name;
    std::replace(stemName.begin(), stemName.end(), '/', '_');
    if (stemName == "." || stemName == "..") stemName = "Untitled";
    std::string fn = stemName;
    // The count before the increment picks the suffix: two molecules named "water" become "water"
    // and "water_1".
    if (int k = used[stemName]++) fn += "_" + std::to_string(k);
    fileNames.push_back(fn);
    sheet += "\"" + fn + "\"\n";
  }
  sheet += "END_MOLECULE_ORDERING\n";
  if (int err = writeNewFile(temp + "/sheet", sheet)) return fail(statusFromErrno(err));
  for (size_t i = 0; i < list.molecules.size(); ++i) {
    const StandInMolecule& m = list.molecules[i];
    std::string bytes;
    // An unchanged molecule keeps its file as it is; a changed one its sections other than the
    // input (archives, results), so a changed set-up can still reuse them.
    std::string previous;
    // The source may lie in the package being replaced, so it has to be read before the exchange.
    // A source that cannot be read leaves previous empty, and the file is then composed from the
    // molecule's fields.
    if (m.sourcePath.empty() || !readWhole(m.sourcePath, previous)) previous.clear();
    if (m.changed || previous.empty()) bytes = composeMoleculeFile(m, &previous);
    else bytes = std::move(previous);
    if (int err = writeNewFile(temp + "/" + fileNames[i] + ".qmol", bytes)) return fail(statusFromErrno(err));
  }
  if (exists) {
    if (::renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, target.c_str(), RENAME_EXCHANGE) == 0) {
      posix::removeTree(temp);  // it holds the old package now
      return 0;
    }
    // Only these two errors lead to the two-step way; any other ends the save with the old package
    // still in place.
    if (errno != EINVAL && errno != ENOSYS) return fail(statusFromErrno(errno));
    // A file system without the exchange: move the old package aside, then the new one in.
    std::string aside = parent + "/." + name + ".old.XXXXXX";
    if (!::mkdtemp(aside.data())) return fail(statusFromErrno(errno));
    // rename may replace an empty directory, which is why the folder mkdtemp just made can serve
    // as the destination.
    if (::rename(target.c_str(), aside.c_str()) != 0) {
      const int e = errno;
      ::rmdir(aside.c_str());
      return fail(statusFromErrno(e));
    }
    if (::rename(temp.c_str(), target.c_str()) != 0) {
      // errno is kept before the old package is moved back, because that second rename may change
      // it.
      const int e = errno;
      ::rename(aside.c_str(), target.c_str());
      return fail(statusFromErrno(e));
    }
    posix::removeTree(aside);
  } else if (::rename(temp.c_str(), target.c_str()) != 0) {
    return fail(statusFromErrno(errno));
  }
  return 0;
}

}  // namespace qv::inline shell
