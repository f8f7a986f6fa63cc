/*
 * Reopens a molecule's file once its job has ended and rebuilds the document from it.
 * ReloadFinishedMolecule first settles access through ReopenReturningDocPtrFile, then reads the
 * file into a fresh document, adds the job's return code and reason, and replaces the old document
 * last. ReopenedFile owns the descriptor through all this and closes it when it is replaced.
 * Progress and failures go to an optional log callback.
 */
#include "qv/calc/job_reload.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "qv/formats/molset.h"
#include "qv/molfile/molfile.h"
#include "qv/posix/posix.h"

using qv::formats::SetMoleculeName;
using qv::molfile::GetSectionKeyword;
using qv::molfile::MakeSectionBufPOSIX;
using qv::molfile::ParseHeaderRecordPOSIX;
using qv::molfile::kSecRetCode;
using qv::molfile::sKeywordArray;
using qv::molecule::MoleculeRecord;

namespace qv::calc {

ReopenedFile& ReopenedFile::operator=(ReopenedFile&& o) noexcept {
  // Without this test, a self-move would close the descriptor and lose it.
  if (this != &o) {
    close();
    fd_ = o.fd_;
    o.fd_ = -1;
  }
  return *this;
}

// Takes ownership of fd. It must not be the descriptor already held, because that one is closed
// first.
void ReopenedFile::reset(int fd) {
  close();
  fd_ = fd;
}

void ReopenedFile::close() {
  if (fd_ >= 0) ::close(fd_);
  // The value -1 means nothing is held, so a second close does nothing.
  fd_ = -1;
}

namespace {

void note(const ReloadLog& log, const std::string& line) {
  if (log) log(line);
}

int statusOf(int error) { return error == ENOENT || error == ENOTDIR ? kReopenNotFound : kReopenFailed; }

// Refusals that leave the file readable: a lock another process holds, or no right to write.
bool refusedForWriting(const posix::ExclusiveOpen& x) {
  if (x.status == posix::OpenStatus::locked) return true;
  return x.error == EACCES || x.error == EPERM || x.error == EROFS || x.error == ETXTBSY;
}

int openReadOnly(const std::string& path, ReopenedFile& file, const ReloadLog& log) {
  // O_NOFOLLOW makes a symbolic link as the last path component fail, and O_NONBLOCK keeps the
  // open from waiting on a pipe.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) {
    // errno is saved at once, since building the message or logging it could change it.
    const int error = errno;
    note(log, "ReopenReturningDocPtrFile: read-only open of " + path + " failed (errno " + std::to_string(error) +
                  ")\n");
    return statusOf(error);
  }
  file.reset(fd);
  note(log, "ReopenReturningDocPtrFile: opened " + path + " read-only\n");
  return 0;
}

// The return-code section's body, without its end marker line ("" when there is none).
std::string retCodeBody(const std::string& path) {
  FILE* f = std::fopen(path.c_str(), "rbe");
  if (!f) return "";
  sKeywordArray table;
  std::string text;
  if (ParseHeaderRecordPOSIX(f, table) != 0 || MakeSectionBufPOSIX(f, table, kSecRetCode, text) != 0) text.clear();
  std::fclose(f);
  const char* endMarker = GetSectionKeyword(kSecRetCode, false);
  const size_t at = endMarker ? text.rfind(endMarker) : std::string::npos;
  // The marker counts only at the start of a line. With marker M, the text "a\nM\n" becomes "a\n",
  // while "aM" stays whole. Anything after the marker goes too.
  if (at != std::string::npos && (at == 0 || text[at - 1] == '\n')) text.resize(at);
  return text;
}

}  // namespace

// *readOnly is both input and output: it holds the state on entry and changes only after a
// successful open. Writable and submitted documents are tried for writing first, then read-only.
// States other than these and read-only return 0 with file untouched.
int ReopenReturningDocPtrFile(int* readOnly, const std::string& path, ReopenedFile& file, const ReloadLog& log) {
  if (readOnly == nullptr) return kReopenFailed;
  const int state = *readOnly;
  note(log, "ReopenReturningDocPtrFile: " + path + " in state " + std::to_string(state) + "\n");
  if (state == kDocStateReadOnly) return openReadOnly(path, file, log);
  if (state != kDocStateWritable && state != kDocStateSubmitted) {
    note(log, "ReopenReturningDocPtrFile: nothing to reopen in this state\n");
    return 0;
  }
  posix::ExclusiveOpen x = posix::openExclusive(path, O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (x.status == posix::OpenStatus::ok) {
    file.reset(x.fd);
    *readOnly = kDocStateWritable;
    note(log, "ReopenReturningDocPtrFile: opened " + path + " for writing\n");
    return 0;
  }
  // Only a lock or a lack of write permission leads to the read-only attempt. Other errors, such
  // as a missing file, end here.
  if (!refusedForWriting(x)) {
    note(log, "ReopenReturningDocPtrFile: open of " + path + " failed (errno " + std::to_string(x.error) + ")\n");
    return statusOf(x.error);
  }
  note(log, std::string("ReopenReturningDocPtrFile: ") +
                (x.status == posix::OpenStatus::locked ? "file still held by a job" : "file may not be written") +
                ", trying read-only\n");
  if (const int st = openReadOnly(path, file, log)) return st;
  *readOnly = kDocStateReadOnly;
  return 0;
}

// Works on local copies of the state and descriptor, so a failure at any step leaves doc,
// *readOnly and held as they were.
int ReloadFinishedMolecule(std::unique_ptr<documents::MolDoc>& doc, int* readOnly, ReopenedFile& held,
                           const ReloadLog& log) {
  if (!doc || doc->path.empty() || readOnly == nullptr) return kReopenNotFound;
  const std::string path = doc->path;
  int state = *readOnly;
  ReopenedFile file;
  if (const int st = ReopenReturningDocPtrFile(&state, path, file, log)) return st;

  auto fresh = std::make_unique<documents::MolDoc>();
  if (const int st = documents::OpenMolDoc(*fresh, path)) {
    note(log, "JobCleanup: rereading " + path + " failed (" + std::to_string(st) + ")\n");
    return st;
  }
  // The list names its molecules; a reread keeps the name it shows.
  const MoleculeRecord* old = doc->molecule();
  // The name is carried over now because old comes from doc, which is replaced below.
  if (old && old->name && *old->name) SetMoleculeName(fresh->molecule(), old->name);
  NewSetup s = DefaultNewSetup();
  // Starts from the code that OpenMolDoc read, so that value stands when the return-code section
  // is empty or unreadable.
  s.jobReturnCode = fresh->setup.jobRetCode;
  const std::string body = retCodeBody(path);
  if (!body.empty()) GetJobRetCode(&s, body.c_str());
  fresh->setup.jobRetCode = s.jobReturnCode;
  fresh->setup.retReason = s.jobReturnReason;
  fresh->readOnly = state == kDocStateReadOnly;

  doc = std::move(fresh);
  // Closes the descriptor held before. If the state called for no reopening, file is empty and
  // held ends up empty too.
  held = std::move(file);
  *readOnly = state;
  return 0;
}

// The name stays empty when there is no molecule or it has no name.
FinishedMolecule FinishedMoleculeOf(const documents::MolDoc& doc) {
  FinishedMolecule f;
  const MoleculeRecord* m = doc.molecule();
  if (m && m->name) f.name = m->name;
  f.returnCode = doc.setup.jobRetCode;
  f.reason = doc.setup.retReason;
  return f;
}

}  // namespace qv::calc
