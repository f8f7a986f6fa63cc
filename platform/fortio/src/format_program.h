// A parsed format string: the edit descriptors in the order they are applied, with groups and
// repeat counts expanded, and the place where the format starts again when it runs out.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace qv::fortio::detail {

enum class Op {
  Int, Fixed, Exp, Dexp, General, Logical, Alpha,  // data edit descriptors
  Skip, TabTo, TabLeft, Slash, Colon, Scale, Literal,
  BlankNull, BlankZero, SignPlus, SignDefault, Ignored
};

struct Edit {
  Op op = Op::Ignored;
  int w = 0, d = 0, e = 0, m = 0;  // Scale keeps k in w; TabTo keeps the column in w
  bool hasW = false, hasD = false, hasM = false;
  std::string text;  // Literal
};

struct FormatProgram {
  std::vector<Edit> edits;
  std::size_t revert = 0;  // first edit of the last outermost group
  bool hasData = false;  // the part from revert to the end holds a data edit descriptor
};

inline bool isData(Op op) { return op <= Op::Alpha; }

// False for a malformed format (or one that expands beyond a sane size).
bool parseFormat(std::string_view fmt, FormatProgram& out);
// Parsed form of fmt from a small per-thread cache; nullptr when fmt is malformed.
const FormatProgram* cachedFormat(std::string_view fmt);

}  // namespace qv::fortio::detail
