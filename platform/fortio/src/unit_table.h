// The process-wide table of numbered units, shared by the record readers and writers.
#pragma once

#include "qv/fortio/fortio.h"

#include <cstdio>
#include <string>

namespace qv::fortio::detail {

struct Unit {
  std::FILE* fp = nullptr;
  std::string path;
  OpenSpec spec;
  bool standard = false;   // stdin/stdout: never closed, never positioned
  enum class LastOp { None, Read, Write } last = LastOp::None;
  bool atEnd = false;      // the last read hit end of file
  bool wrote = false;      // a sequential write happened since the last positioning
};

// The open unit, or nullptr.
Unit* findUnit(int unit);
// Make the stream ready for reading or writing: a stdio stream must be positioned between the
// two, and a sequential write truncates what followed it once the unit moves on.
void prepareRead(Unit& u);
void prepareWrite(Unit& u);

}  // namespace qv::fortio::detail
