// ISIS sketch files: the coded sketch (SKC, little-endian byte records) and its text form (TGF,
// one keyword line per record). Reading resizes the drawing so that one bond has its standard
// length; writing places each molecule on the sketch page as it is oriented.
#pragma once

#include <string>

#include "qv/formats/molset.h"
#include "qv/formats/stream.h"

namespace qv::formats {

class CMDLskc {
 public:
  int dimension = 2;  // 3 once a z-coordinate record is read
  static int GetCode(const std::string& keyword);
  // The first sketch into a new molecule of the list: true when read to its end record. A
  // failed read leaves no molecule behind (and so no bond holding object numbers).
  bool ReadSKCfile(CStream& stream, MolList& list);
  bool ReadTGFfile(CStream& stream, MolList& list);
  void WriteSKCList(CStream& stream, const MolList& list);
  void WriteTGFList(CStream& stream, const MolList& list);
  // Scales the drawing so that its reference bond has the standard length.
  static void AutoScale(molecule::StructureRecord* structure);
};

}  // namespace qv::formats
