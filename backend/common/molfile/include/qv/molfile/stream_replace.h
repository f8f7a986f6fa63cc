// A new version of a file the caller holds open on a stream (a molecule file, a list file): its
// text is written to out() and put in the file's place only when whole. With the file's name known
// the new file is written beside it, synced and renamed over it, and the caller's stream then reads
// the new file (its lock carried over); a write that fails, a full disk, leaves the file exactly as
// it was. A stream whose file has no name (a temporary), or a file that must stay the same file
// (InPlace: the application knows a running list's file by its identity), is rewritten in place
// from the finished copy, after the room for it is reserved: a disk without that room leaves it
// as it was too.
#pragma once

#include <cstdio>
#include <string>

#include "qv/posix/posix.h"

namespace qv::molfile {

class StreamReplacement {
 public:
  enum Mode { Beside, InPlace };
  explicit StreamReplacement(FILE* target, Mode mode = Beside) : target_(target), mode_(mode) {}
  ~StreamReplacement();
  StreamReplacement(const StreamReplacement&) = delete;
  StreamReplacement& operator=(const StreamReplacement&) = delete;

  // 0, or -38 when no new file could be made (error() says why).
  int begin();
  FILE* out() const { return out_; }
  // Flushes and syncs the new text and puts it in place; the target stream is left at byte 0.
  // 0 or -61 (error() says why); on failure the target file is as it was.
  int commit();
  // The errno value of the first failure (0 when none).
  int error() const { return error_; }
  // Notes a failure of the caller's writes to out(): the errno value now, unless one is noted.
  void noteError() {
    if (error_ == 0) error_ = errno != 0 ? errno : EIO;
  }

 private:
  FILE* target_;
  Mode mode_;
  FILE* out_ = nullptr;
  qv::posix::FileReplacement named_;
  bool replacingNamed_ = false;
  int error_ = 0;
};

}  // namespace qv::molfile
