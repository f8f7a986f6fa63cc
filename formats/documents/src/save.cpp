// Opening a molecule document from its file and saving it back.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "qv/documents/moldoc.h"
#include "qv/documents/package.h"
#include "qv/formats/filetype.h"
#include "qv/molecule/bond_geometry.h"
#include "qv/posix/posix.h"

using qv::formats::DetermineFileType;
using qv::formats::FourCCText;
using qv::formats::SetMoleculeName;
using qv::formats::kErrEnd;
using qv::formats::kErrNoMemory;
using qv::formats::kErrNotFound;
using qv::formats::kErrNotOpen;
using qv::formats::kErrWrite;
using qv::molfile::ParseHeaderRecordPOSIX;
using qv::molfile::kSecArchive;
using qv::molfile::kSecPropArc;
using qv::molecule::MoleculeRecord;

namespace qv::documents {
namespace {

int gUntitled = 0;  // process-wide: the "untitled %d" counter

// stat follows symbolic links, so a link to a folder counts as a folder. A path that cannot be
// examined counts as none.
bool isDir(const std::string& p) {
  struct stat st;
  return ::stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Trailing slashes are dropped first: "/a/b/" gives "b". The path "/" gives an empty string, which
// callers must expect.
std::string lastComponent(std::string p) {
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  const size_t s = p.find_last_of('/');
  return s == std::string::npos ? p : p.substr(s + 1);
}

}  // namespace

std::string DocumentStatusText(int status) {
  switch (status) {
    case kErrMissing: return "a part of it is missing";
    case kErrNoPath: return "no such folder";
    case kErrExists: return "it exists already";
    case kErrLocked: return "it is locked";
    case kErrEmptySection: return "a section of it is empty";
    case kErrNullText: return "a text of it is empty";
    default: return formats::StatusText(status);
  }
}

// A path can be a package folder, the "input" file inside one, or a plain molecule file. The first
// two are read as package input, the last by its detected type. The document's paths are set
// before the content is read, so they stay changed when reading then fails.
int OpenMolDoc(MolDoc& doc, const std::string& path) {
  MoleculeRecord* m = doc.molecule();
  if (!m) return kErrNoMemory;
  std::string file = path;
  bool package = false;
  if (isDir(path)) {
    int isPkg = 0, isList = 0;
    if (int e = DirIsQUORVELMolOrList(path, &isPkg, &isList)) return e == ENOENT ? kErrNotFound : kErrNotOpen;
    if (!isPkg || isList) return kErrEnd;
    file = path + "/input";
    package = true;
  } else if (lastComponent(path) == "input") {
    int isPkg = 0;
    // A bare "input" has no folder part and is looked up in the current directory. If the check
    // fails, or the folder is no package, the file is opened as a plain one.
    const std::string folder = path.find('/') == std::string::npos ? "." : path.substr(0, path.find_last_of('/'));
    package = DirIsQUORVELMolOrList(folder, &isPkg) == 0 && isPkg;
  }
  FILE* f = std::fopen(file.c_str(), "rbe");
  if (!f) return kErrNotFound;
  doc.path = file;
  // With an empty savePath, SaveMacQuorvelFile falls back to doc.path as its target.
  doc.savePath = package ? std::string() : file;
  int r;
  if (package) {
    int isInput = 0;
    r = MightBeQuorvelInput(doc, f, kKindPackage, &isInput);
    if (r == 0 && !isInput) r = kErrEnd;
  } else {
    const std::uint32_t kind = DetermineFileType(file);
    // An unrecognised type is given to ProcessDataFile as the native kind, and its result decides
    // whether the file opens.
    const std::string k = kind ? FourCCText(kind) : std::string(kKindQmol);
    std::memcpy(m->kind, k.c_str(), 4);
    r = ProcessDataFile(doc, f);
  }
  std::fclose(f);
  // A name read from the file wins. Otherwise the last path component is used without its
  // extension: "water.qmol" gives "water", while ".water" keeps its leading dot. A package opened
  // by its folder takes the folder's name.
  if (r == 0 && !doc.molecule()->name) {
    std::string n = lastComponent(package ? path : file);
    const size_t dot = n.find_last_of('.');
    if (dot != std::string::npos && dot > 0) n.resize(dot);
    SetMoleculeName(doc.molecule(), n.c_str());
  }
  return r;
}

// The new content goes to a temporary file that replaces the target only after writing, flushing
// and syncing have succeeded, so a failed write leaves the old file in place. Path, kind and
// change flags are updated after the replacement and keep their old values on an earlier return.
int SaveMacQuorvelFile(MolDoc& doc) {
  MoleculeRecord* m = doc.molecule();
  if (!m) return kErrMissing;
  const std::string target = doc.savePath.empty() ? doc.path : doc.savePath;
  if (target.empty()) return kErrNoPath;
  // An edited structure is saved with its open valences filled.
  // The builder's rotation bond and its moving side would not cover the new hydrogens.
  if (m->changeFlags & 0x7) {
    addHydrogens(m->mainStructure, 0);
    noBondRotate(&m->rotatableAtoms, &m->rotatableLinks, &m->rotationBond);
  }
  // The target's lock for the whole save: a runner with the file queued holds it.
  posix::ExclusiveOpen lock = posix::openExclusive(target, O_RDONLY | O_NOFOLLOW | O_NONBLOCK);
  if (lock.status == posix::OpenStatus::locked) return kErrLocked;
  // ENOENT is accepted because a first save has no target to lock yet.
  if (lock.status == posix::OpenStatus::failed && lock.error != ENOENT) return kErrNotOpen;
  // The destructor closes the lock's descriptor on every way out of the function, after the
  // replacement and the re-reading of the header. A negative descriptor means nothing was opened.
  struct Unlock {
    int fd;
    ~Unlock() {
      if (fd >= 0) ::close(fd);
    }
  } unlock{lock.fd};
  FILE* old = nullptr;
  // The writer receives the previous file next to the new one, so it is opened before the
  // replacement starts. A package has its two archives brought into the cache instead, except
  // those already marked invalid.
  if (!doc.path.empty() && std::memcmp(m->kind, kKindQmol, 4) == 0) {
    old = std::fopen(doc.path.c_str(), "rbe");
    if (!old) return kErrNotOpen;
  } else if (std::memcmp(m->kind, kKindPackage, 4) == 0 && !doc.path.empty()) {
    std::string p;
    if (!doc.compDataInvalid && MakeQUORVELSectionFilename(doc.path, kSecArchive, p) == 0) MakeCachedDBDataSection(doc, p, kSecArchive);
    if (!doc.propDataInvalid && MakeQUORVELSectionFilename(doc.path, kSecPropArc, p) == 0) MakeCachedDBDataSection(doc, p, kSecPropArc);
  }
  posix::FileReplacement rep;
  if (posix::beginReplace(target, rep) != 0) {
    if (old) std::fclose(old);
    return kErrNotOpen;
  }
  FILE* out = ::fdopen(rep.fd, "w+b");
  if (!out) {
    posix::abandonReplace(rep);
    if (old) std::fclose(old);
    return kErrNotOpen;
  }
  // The descriptor belongs to the stream from here on and is closed by fclose. Clearing it keeps
  // the replacement record from naming a closed descriptor; for the same reason a failed write
  // below removes the temporary file directly.
  rep.fd = -1;
  int r = WriteQmolFile(doc, old, out);
  if (old) std::fclose(old);
  // fflush must come before fsync: fsync sees only what has left the stream's own buffer.
  if (r == 0 && (std::fflush(out) != 0 || ::fsync(::fileno(out)) != 0)) r = kErrWrite;
  std::fclose(out);
  if (r != 0) {
    ::unlink(rep.temporary.c_str());
    return r;
  }
  if (posix::commitReplace(rep) != 0) return kErrWrite;
  doc.path = target;
  doc.savePath = target;
  m->changeFlags = 0;
  std::memcpy(m->kind, kKindQmol, 4);
  // The saved file is the molecule's state now: no undo back past it, no compound storage.
  for (char** t : {&m->undoStructure, &m->pendingStructure}) {
    std::free(*t);
    *t = nullptr;
  }
  doc.storagePath.clear();
  FILE* f = std::fopen(target.c_str(), "rbe");
  if (!f) return kErrNotOpen;
  // Section offsets differ in the new file, and later section reads go through this table, so it
  // is rebuilt from what was just written. The document becomes writable only if that succeeds.
  r = ParseHeaderRecordPOSIX(f, doc.sectionTable);
  std::fclose(f);
  if (r == 0) doc.readOnly = false;
  return r;
}

// With suffix ".out", "a/b.qmol" gives "a/b.out" and "a.b/c" gives "a.b/c.out", since a dot in a
// folder name is no extension. A name that begins with its only dot, as "a/.hid", is kept whole.
std::string AddSuffixToFileName(const std::string& name, const std::string& suffix) {
  const size_t dot = name.find_last_of('.');
  const size_t slash = name.find_last_of('/');
  std::string base = (dot != std::string::npos && dot > 0 && (slash == std::string::npos || dot > slash + 1)) ? name.substr(0, dot) : name;
  return base + suffix;
}

std::string MakeListName(const std::string& path) {
  if (!path.empty()) {
    std::string n = lastComponent(path);
    const size_t dot = n.find_last_of('.');
    if (dot != std::string::npos && dot > 0) n.resize(dot);
    if (!n.empty()) return n;
  }
  // The counter moves only when no name can be taken from the path, so the numbers run on without
  // gaps: "untitled 1", "untitled 2". The path "/" ends up here too.
  return "untitled " + std::to_string(++gUntitled);
}

}  // namespace qv::documents
