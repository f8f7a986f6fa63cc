/*
 * Opens, creates, renames and re-modes document files, turning failures into status codes. Both
 * open functions check the rights first, open a descriptor, confirm it is a regular file and wrap
 * it in a stdio stream; the document's earlier stream is closed only after that, so a failed open
 * leaves the document as it was. They then compare the file's time with the one the document
 * recorded last and record the new state. The writable open goes through the exclusive open, and
 * its busy and write-permission codes are the ones ReadOnlyDialogTexts has special wording for.
 * The path helpers at the end work on strings alone.
 */
#include "qv/appcore/file_access.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>

#include "qv/posix/posix.h"

using qv::molecule::DocInfo;
using qv::molecule::FSRef;
using qv::molecule::kErrAccessDenied;
using qv::molecule::kErrBadFileRef;
using qv::molecule::kErrBadName;
using qv::molecule::kErrDuplicate;
using qv::molecule::kErrFileBusy;
using qv::molecule::kErrFileNotFound;
using qv::molecule::kErrMemory;
using qv::molecule::kErrNotOpen;
using qv::molecule::kErrPermission;
using qv::molecule::kErrWritePermission;
using qv::molecule::statusFromErrno;

namespace qv::appcore {

namespace {

void recordState(DocInfo* doc, const struct stat& st) {
  RecordDocFileState(doc, st.st_mtim.tv_sec, st.st_mtim.tv_nsec, st.st_size);
}

// Only the modification time decides, to the nanosecond; the size is recorded but plays no part
// here.
int changedSince(const DocInfo* doc, const struct stat& st) {
  return (doc->fileModSeconds != st.st_mtim.tv_sec || doc->fileModNanoseconds != st.st_mtim.tv_nsec)
             ? 1
             : 0;
}

}  // namespace

int NewFSRefPtr(const FSRef* src, std::unique_ptr<FSRef>* dst) {
  if (!src || !dst) return kErrBadFileRef;
  // The caller may pass the very reference that dst holds, as when a document reopens its own
  // file. Replacing it would free the object src points at and leave the caller's pointer
  // dangling.
  if (dst->get() == src) return 0;
  *dst = std::make_unique<FSRef>(*src);
  return 0;
}

int OpenDocFileReadOnly(DocInfo* doc, const FSRef* ref, int* changed) {
  if (changed) *changed = 0;
  if (!doc || !ref) return kErrBadFileRef;
  // A missing file gets its own code; every other refusal counts as a lack of permission.
  if (::access(ref->c_str(), R_OK) != 0) return errno == ENOENT ? kErrFileNotFound : kErrPermission;
  {
    struct stat pre;
    // A file with no read bit at all, such as mode 0200, is refused even when access() succeeded,
    // as it can for root. If stat fails here, the open below reports the failure.
    if (::stat(ref->c_str(), &pre) == 0 && (pre.st_mode & 0444) == 0) return kErrPermission;
  }
  const int fd = ::open(ref->c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return kErrNotOpen;
  struct stat st;
  // Checked on the descriptor, so the answer is about the file really opened. A directory opens
  // well enough for reading and is turned away here.
  FILE* f = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) ? ::fdopen(fd, "r") : nullptr;
  // fdopen takes over the descriptor only when it succeeds; on this path it is still ours to
  // close.
  if (!f) {
    ::close(fd);
    return kErrNotOpen;
  }
  if (doc->file) std::fclose(doc->file);
  doc->file = f;
  NewFSRefPtr(ref, &doc->openFileRef);
  // The comparison must come before recordState, which overwrites the old time it needs.
  if (changed) *changed = changedSince(doc, st);
  recordState(doc, st);
  return 0;
}

int OpenDocFile(DocInfo* doc, const FSRef* ref, int* changed) {
  if (changed) *changed = 0;
  if (!doc || !ref) return kErrBadFileRef;
  struct stat pre;
  if (::stat(ref->c_str(), &pre) != 0) return kErrFileNotFound;
  // The mode bits count even for a user the kernel lets through: a protected file stays protected.
  if (::access(ref->c_str(), R_OK) != 0 || (pre.st_mode & 0444) == 0) return kErrPermission;
  // Tested after the read rights, so this code means the file can be read but not written, which
  // is when a read-only open still makes sense.
  if (::access(ref->c_str(), W_OK) != 0 || (pre.st_mode & 0222) == 0) return kErrWritePermission;
  const posix::ExclusiveOpen eo = posix::openExclusive(*ref, O_RDWR | O_NONBLOCK);
  if (eo.status == posix::OpenStatus::locked) return kErrFileBusy;
  // Anything but a directory is reported as busy, which ErrIsPermissionRelated accepts.
  if (eo.status != posix::OpenStatus::ok) return eo.error == EISDIR ? kErrNotOpen : kErrFileBusy;
  struct stat st;
  FILE* f = ::fstat(eo.fd, &st) == 0 && S_ISREG(st.st_mode) ? ::fdopen(eo.fd, "r+") : nullptr;
  if (!f) {
    ::close(eo.fd);
    return kErrFileBusy;
  }
  if (doc->file) std::fclose(doc->file);
  doc->file = f;
  NewFSRefPtr(ref, &doc->openFileRef);
  // Set only by this function; a read-only open leaves the earlier writable reference alone.
  NewFSRefPtr(ref, &doc->writableFileRef);
  if (changed) *changed = changedSince(doc, st);
  recordState(doc, st);
  return 0;
}

int CreateFileFSRef(const FSRef& folder, const std::string& name, FSRef* out) {
  if (name.empty() || name.find('/') != std::string::npos || name == "." || name == "..")
    return kErrBadName;
  const std::string path = folder + "/" + name;
  // O_EXCL makes an existing name fail, even a dangling link, instead of emptying a file. The
  // umask narrows the 0666.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
  if (fd < 0) return statusFromErrno(errno);
  ::close(fd);
  if (out) *out = path;
  return 0;
}

bool ErrIsPermissionRelated(int status) {
  return status == kErrAccessDenied || status == kErrWritePermission || status == kErrPermission ||
         status == kErrFileBusy || status == kErrDuplicate;
}

// Ownership by the effective user is the test, so root too gets kErrPermission for another user's
// file.
int HaveChmodAccess(const FSRef* ref) {
  if (!ref) return kErrBadFileRef;
  struct stat st;
  if (::stat(ref->c_str(), &st) != 0) return statusFromErrno(errno);
  return st.st_uid == ::geteuid() ? 0 : kErrPermission;
}

int SetFileReadOnly(const FSRef* ref, bool readOnly) {
  if (!ref) return kErrBadFileRef;
  struct stat st;
  if (::stat(ref->c_str(), &st) != 0) return errno;
  if (st.st_uid != ::geteuid()) return kErrPermission;
  mode_t mode;
  if (readOnly) {
    // Clears the write bits and also any set-id or sticky bit: 0644 becomes 0444.
    mode = st.st_mode & 0555;
  } else {
    // The mask is read by setting it and putting it straight back; one thread at start-up.
    const mode_t mask = ::umask(022);
    ::umask(mask);
    // Adds the write bits the umask permits: 0444 with mask 022 gains 0200 and becomes 0644; with
    // mask 002 it becomes 0664.
    mode = (st.st_mode & 0777) | (0222 & ~mask);
  }
  return ::chmod(ref->c_str(), mode) == 0 ? 0 : kErrWritePermission;
}

AlertTexts ReadOnlyDialogTexts(int status, const std::string& name) {
  if (status == kErrFileBusy || status == kErrDuplicate)
    return {"The document \"" + name + "\" is currently in use.", "Would you like to open it read-only?"};
  if (status == kErrWritePermission)
    return {"\"" + name + "\" is read-only.", "Would you like to open it anyway?"};
  return {"Quorvel KN encountered an error [" + std::to_string(status) + "] while trying to access \"" +
              name + "\".",
          "Would you like to try to open it anyway?"};
}

int RenameExistingFile(FSRef* ref, const std::string& newName) {
  if (!ref) return kErrBadFileRef;
  if (newName.empty() || newName.find('/') != std::string::npos) return kErrBadName;
  const std::string target = pathParent(*ref) + "/" + newName;
  // rename() replaces a file already standing at the target name. The reference follows only on
  // success.
  if (::rename(ref->c_str(), target.c_str()) != 0) return statusFromErrno(errno);
  *ref = target;
  return 0;
}

// Looks for a free name, so kErrFileNotFound is the good result: out then holds a name nothing
// uses. For "a" and ".qmol" the tries are a.qmol, a_0.qmol, a_1.qmol and so on to a_999.qmol, then
// kErrDuplicate.
int AlterDupLongName(const FSRef& folder, const std::string& base, const std::string& suffix,
                     std::string& out) {
  for (int i = -1; i < 1000; ++i) {
    out = i < 0 ? base + suffix : base + "_" + std::to_string(i) + suffix;
    if (out.empty() || out.find('/') != std::string::npos || out.size() > 255) return kErrBadName;
    struct stat st;
    // lstat, so a dangling link counts as a taken name.
    if (::lstat((folder + "/" + out).c_str(), &st) != 0)
      return errno == ENOENT ? kErrFileNotFound : statusFromErrno(errno);
  }
  return kErrDuplicate;
}

int ComposeDisplayNameFromFSRef(const FSRef* ref, std::string& out) {
  if (!ref) return kErrBadFileRef;
  static const char* const known[] = {"qlst", "qmol", "qxf", "qcol", "pdb", "mol", "mol2",
                                      "macromodel", "mac", "quorvel", "skc", "tgf", "smiles", "xyz",
                                      "sdf", "sd"};  // SD files as chemistry toolkits name them
  std::string name = pathLastComponent(*ref);
  const auto dot = name.rfind('.');
  // A leading dot starts a hidden name, not an extension: ".pdb" stays whole, while "water.PDB"
  // becomes "water" and "notes.txt" keeps its unknown ending.
  if (dot != std::string::npos && dot > 0) {
    std::string ext = name.substr(dot + 1);
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    for (const char* k : known)
      if (ext == k) {
        name.resize(dot);
        break;
      }
  }
  // Happens for an empty path or "/"; out is left untouched.
  if (name.empty()) return kErrMemory;
  out = name;
  return 0;
}

// "/a/b/" gives "b", and "/" gives an empty string.
std::string pathLastComponent(const std::string& path) {
  std::string p = path;
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  const auto slash = p.rfind('/');
  return slash == std::string::npos ? p : p.substr(slash + 1);
}

// "/a/b/" gives "/a", "/a" gives "/", and a bare "a" gives ".".
std::string pathParent(const std::string& path) {
  std::string p = path;
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  const auto slash = p.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : p.substr(0, slash);
}

int GetAppTempArea(std::string& path) {
  std::string rt;
  if (int err = posix::runtimeDirectory(rt)) return statusFromErrno(err);
  path = rt + "/QuorvelFE";
  if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return statusFromErrno(errno);
  struct stat st;
  // An entry that was already there may be a link, a file or another user's directory, so it is
  // looked at without following links. path is set by now even if this check fails; use it only
  // when the result is 0.
  if (::lstat(path.c_str(), &st) != 0) return statusFromErrno(errno);
  if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) return kErrPermission;
  return 0;
}

}  // namespace qv::appcore
