// Small POSIX/Linux services that every program of the suite shares: the exclusive open of
// documents, the per-user runtime directory, a tree delete that never follows links, confinement of
// names taken from files to a base directory, and the user's name. GUI-free; no state of its own.
//
// Conventions: functions that can fail return 0 or an errno value (or, for opens, a descriptor of
// -1 with the errno value beside it). Every descriptor they open is close-on-exec, so a child
// process never inherits a lock or a directory handle by accident.
#pragma once

#include <sys/types.h>

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace qv::posix {

// ---- Exclusive open --------------------------------------------------------------------------
// open() followed by flock(LOCK_EX | LOCK_NB). The lock lives as long as the descriptor (or the
// stream made from it); closing releases it. "Locked" means another open file holds the lock.
enum class OpenStatus { ok, locked, failed };

struct ExclusiveOpen {
  int fd = -1;                         // open and locked when status == ok
  OpenStatus status = OpenStatus::failed;
  int error = 0;                       // errno of the failing call (EWOULDBLOCK when locked)
};

ExclusiveOpen openExclusive(const std::string& path, int flags, mode_t mode = 0644);

// The same as a stdio stream; mode is "r", "r+", "w", "w+", "a" or "a+" as for fopen. Returns
// nullptr on failure, with *status (when given) telling a held lock from other failures.
// extraFlags are added to the open (O_NOFOLLOW for the members of a package).
FILE* fopenExclusive(const std::string& path, const char* mode, OpenStatus* status = nullptr,
                     int extraFlags = 0);

// ---- Per-user runtime directory --------------------------------------------------------------
// $QUORVEL_RUNTIME_DIR when set, else $XDG_RUNTIME_DIR/quorvel, else /tmp/quorvel-<uid>. Created
// with mode 0700 when missing. The directory is accepted only when it is a real directory (not a
// link), owned by the effective user and closed to group and others; a directory of ours that is
// open to others is closed (chmod 0700). Returns 0 with the path, or an errno value (EACCES for a
// directory owned by someone else, ELOOP for a link, ENOTDIR for something that is not a directory).
// When /tmp/quorvel-<uid> cannot be accepted (another user made it first, or put a link or a file
// there), this is said once on the standard error stream and the private
// "${XDG_CACHE_HOME:-$HOME/.cache}/quorvel-runtime-<host>" is used instead.
int runtimeDirectory(std::string& path);

// Opens (creating with mode, default 0600) a file inside a directory without following a link in
// the last component. For files in shared places such as the runtime directory.
int openNoFollow(const std::string& path, int flags, mode_t mode = 0600);

// ---- Whole-file replace --------------------------------------------------------------------
// A new version of a file is written to "<path>.XXXXXX" beside it and renamed over it, so a crash
// leaves either the old file or the new one. beginReplace refuses a link where the file is
// (ELOOP) or a device, pipe or socket (EINVAL) and makes the temporary with the old file's permission bits (a new file gets 0666 less
// the umask), so a replace never opens a file wider than it was; a directory in the file's place
// is refused by the rename. commitReplace closes the temporary when it is
// still open, checks again that no link has taken the file's place, and renames; on any failure
// the temporary is removed. Both return 0 or an errno value.
struct FileReplacement {
  std::string target;
  std::string temporary;
  int fd = -1;  // the temporary, open for writing, until committed or abandoned
};
int beginReplace(const std::string& path, FileReplacement& r);
int commitReplace(FileReplacement& r);
void abandonReplace(FileReplacement& r);
// The whole text as the new file (begin, write, commit).
int replaceFile(const std::string& path, std::string_view text);

// The same for a file the caller holds open (and perhaps locked) on fd: beginReplaceOpen makes
// the temporary beside the file fd names (its path read from /proc, checked to be that same file;
// ENOENT when no name leads to it any more). commitReplaceOpen syncs the temporary, locks it
// (flock) so that the new file is never unlocked while the caller holds the old one, renames it
// over and puts it on fd, so that the caller's stream goes on with the new file. Until the rename
// the old file is untouched; on failure the temporary is removed. 0 or an errno value.
int beginReplaceOpen(int fd, FileReplacement& r);
int commitReplaceOpen(int fd, FileReplacement& r);

// Whether name is a temporary of beginReplace for a file named base ("<base>.XXXXXX", six
// letters or digits).
bool isReplaceTemporary(std::string_view name, std::string_view base);
// Removes, in directory dir, the regular files that are temporaries of one of bases (left by a
// writer that was killed). Links and directories of such names stay; nothing is followed.
// Returns how many were removed.
int removeReplaceTemporaries(const std::string& dir, const std::vector<std::string>& bases);

// ---- Tree delete -----------------------------------------------------------------------------
// Removes a directory and everything below it. Entries are examined with lstat semantics: links
// are removed as links, never followed; directories are opened relative to their parent's
// descriptor, so neither the current directory nor a link swapped in during the walk can redirect
// the delete. The first failure stops the walk and is returned; failedPath (when given) receives
// the path at which it happened and failedOp "stat", "open" or "delete". A path that is itself a
// link or not a directory gives ELOOP or ENOTDIR and removes nothing.
int removeTree(const std::string& path, std::string* failedPath = nullptr,
               const char** failedOp = nullptr);

// ---- Tree copy -------------------------------------------------------------------------------
// Copies the directory source, with everything below it, as the new directory destination (which
// must not exist). Walked like removeTree: entries are examined with lstat semantics, links are
// copied as links and never followed, directories are opened relative to their parent. Regular
// files keep their permission bits, directories theirs; devices, pipes and sockets are left out.
// The first failure stops the copy and is returned (an errno value) with failedPath, when given,
// naming where it happened; what was copied until then stays for the caller to remove. A source
// that is itself a link gives ELOOP.
int copyTree(const std::string& source, const std::string& destination, std::string* failedPath = nullptr);

// ---- Path confinement ------------------------------------------------------------------------
// Resolves a relative name from a document (a file name in a list, an info file, ...) inside base.
// Refused (EACCES): empty names, absolute names, any ".." component, and names whose existing part
// resolves, through links, to a place outside base. On success resolved holds the real path (the
// last component may not exist yet). Returns 0 or an errno value.
int confinePath(const std::string& base, const std::string& name, std::string& resolved);

// ---- User ------------------------------------------------------------------------------------
// The login name of the effective user from the password database; the numeric uid as text when
// the database has no entry.
std::string userName();

}  // namespace qv::posix
