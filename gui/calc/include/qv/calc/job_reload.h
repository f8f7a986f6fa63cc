// A molecule document brought back after its job: its file reopened by the document's read-only
// state, then read again whole, so the energies, results and return code the job left become the
// model molecule's. Qt-free; the application swaps the reloaded document in for the old one and
// redraws what shows it.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "qv/calc/jobrec.h"
#include "qv/documents/moldoc.h"

namespace qv::calc {

// Read-only states of a document: writable, read-only, submitted (its file is a job's).
inline constexpr int kDocStateWritable = 0, kDocStateReadOnly = 1, kDocStateSubmitted = 2;
// Statuses of the reopen: the file is gone, or could not be opened for another reason.
inline constexpr int kReopenNotFound = -43, kReopenFailed = -36;

// The document's open file after a reopen: locked for this process when writable. Closing
// releases the lock.
class ReopenedFile {
 public:
  ReopenedFile() = default;
  ReopenedFile(const ReopenedFile&) = delete;
  ReopenedFile& operator=(const ReopenedFile&) = delete;
  ReopenedFile(ReopenedFile&& o) noexcept : fd_(o.fd_) { o.fd_ = -1; }
  ReopenedFile& operator=(ReopenedFile&& o) noexcept;
  ~ReopenedFile() { close(); }
  int fd() const { return fd_; }
  void reset(int fd);
  void close();

 private:
  int fd_ = -1;
};

using ReloadLog = std::function<void(const std::string& line)>;

// Reopens the file of a document whose job has ended. States 0 and 2: exclusive read-write; when
// that is refused (a runner still holds the lock, or the file may not be written) read-only, and
// the state becomes 1; a writable reopen makes it 0. State 1: read-only. Any other state opens
// nothing. 0, or kReopenNotFound / kReopenFailed, with the state unchanged on failure. Every step
// is logged (lines begin "ReopenReturningDocPtrFile").
int ReopenReturningDocPtrFile(int* readOnly, const std::string& path, ReopenedFile& file,
                              const ReloadLog& log = {});

// Reads a finished molecule's file again into a fresh document that replaces doc: the molecule,
// its energies, results, set-up and the return code with its reason. The file is reopened first
// (see above) and stays open in held. On failure doc, the state and held are left as they were,
// so the molecule shown is never an empty one. 0 or the failing status.
int ReloadFinishedMolecule(std::unique_ptr<documents::MolDoc>& doc, int* readOnly, ReopenedFile& held,
                           const ReloadLog& log = {});

// The molecule's name, return code and reason, as the end of its list job reports them.
FinishedMolecule FinishedMoleculeOf(const documents::MolDoc& doc);

}  // namespace qv::calc
