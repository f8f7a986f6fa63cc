// Standard basis names: the base and suffix tables, the combination rules and the entry buildStandardBasis.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>

#include "basis_internal.h"
#include "qv/basis/basis.h"
#include "qv/basis/basis_print.h"
#include "qv/common/job_stop.h"

using qv::chem::BasisSet;
using qv::common::jobStop;

namespace qv::basis {

namespace {

// Picks the builder in buildStandardBasis and, through accepts, the suffixes a base may carry.
enum Family { kSto3g, k321g, k631g, k6311g };

// One base name and what it fixes: ndiffuse is the number of plus signs, 2 for 6-31++G, and pured
// is the default that a nonzero options[0] replaces with 1.
struct BaseEntry {
  const char* name;
  Family family;
  int ndiffuse;
  int pured;
};
constexpr BaseEntry kBases[] = {
    {"STO-3G", kSto3g, 0, 1},  {"3-21G", k321g, 0, 0},    {"3-21+G", k321g, 1, 0},
    {"3-21++G", k321g, 2, 0},  {"6-31G", k631g, 0, 0},    {"6-31+G", k631g, 1, 0},
    {"6-31++G", k631g, 2, 0},  {"6-311G", k6311g, 0, 1},  {"6-311+G", k6311g, 1, 1},
    {"6-311++G", k6311g, 2, 1},
};

enum Accept { kAll, kOnly321, kPople };  // kPople: the 6-31G and 6-311G families
// What a suffix adds. In addpol, nhp is the number of p sets on H and He, and nd the number of d
// sets from Li on, so (2D,P) has nd 2 and nhp 1. secondRowOnly is handed to bas321 alone.
struct SuffixEntry {
  const char* name;
  int nhp;
  int nd;
  int secondRowOnly;
  Accept accept;
};
constexpr SuffixEntry kSuffixes[] = {
    {"", 0, 0, 0, kAll},           {"*", 0, 1, 0, kAll},          {"(*)", 0, 1, 1, kOnly321},
    {"**", 1, 1, 0, kPople},       {"(D)", 0, 1, 0, kPople},      {"(D,P)", 1, 1, 0, kPople},
    {"(2D)", 0, 2, 0, kPople},     {"(2D,P)", 1, 2, 0, kPople},   {"(2D,2P)", 2, 2, 0, kPople},
    {"(3D)", 0, 3, 0, kPople},     {"(3D,P)", 1, 3, 0, kPople},   {"(3D,2P)", 2, 3, 0, kPople},
    {"(3D,3P)", 3, 3, 0, kPople},
};

// A text as a blank-padded field of width w, cut when longer.
std::string field(std::string_view s, std::size_t w) {
  std::string f(s.substr(0, std::min(s.size(), w)));
  f.resize(w, ' ');
  return f;
}

// A suffix can be in the table and still not fit its base: STO-3G** is refused because kPople
// leaves out kSto3g.
bool accepts(Accept a, Family f) {
  switch (a) {
    case kAll: return true;
    case kOnly321: return f == k321g;
    case kPople: return f == k631g || f == k6311g;
  }
  return false;
}

[[noreturn]] void invalidName(const std::string& name15) {
  basis::printFramed({"    " + name15 + " is not a valid basis set "});
  jobStop(1);
}

// The library entries of a standard name's base and suffix (null where there is none).
void splitStandardName(const std::string& name15, const BaseEntry*& be, const SuffixEntry*& se) {
  // The loop reads 15 characters whatever the name, so name15 must come padded from field.
  std::size_t b = 0;  // last non-blank, 1-based
  for (std::size_t i = 0; i < 15; ++i)
    if (name15[i] != ' ') b = i + 1;
  const std::size_t gpos = name15.find('G');
  // g is the 1-based place of the first G, or 0 without one. For 6-31+G(2D,P), g is 6 and b is 12,
  // which splits the name into 6-31+G and (2D,P). Without a G the base stays empty and matches no
  // entry.
  const std::size_t g = gpos == std::string::npos || gpos >= b ? 0 : gpos + 1;
  std::string base, suffix;
  if (g == b) {
    base = name15.substr(0, b);
  } else {
    base = name15.substr(0, g);
    suffix = name15.substr(g, b - g);
  }
  // Names and table entries are padded to one width before they are compared. The longest entries,
  // 6-311++G and (3D,3P), fill 8 and 7 exactly, so a longer entry would need wider fields, name15
  // included.
  base = field(base, 8);
  suffix = field(suffix, 7);
  be = nullptr;
  se = nullptr;
  for (const BaseEntry& e : kBases)
    if (field(e.name, 8) == base) be = &e;
  for (const SuffixEntry& e : kSuffixes)
    if (field(e.name, 7) == suffix) se = &e;
}

// The base and suffix of a standard name; false when the name is none of them.
bool parseStandardName(const std::string& name15, const BaseEntry*& be, const SuffixEntry*& se) {
  splitStandardName(name15, be, se);
  return be != nullptr && se != nullptr && accepts(se->accept, be->family);
}

}  // namespace

// Answers with a text instead of stopping the job; an empty string means no problem. The name is
// tested before the atoms, and the first atom that fails decides the text.
std::string standardBasisProblem(std::string_view name, std::int32_t natoms,
                                 const std::int32_t* atomicNumbers) {
  std::string upper(name);
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  const std::string name15 = field(upper, 15);
  const BaseEntry* be = nullptr;
  const SuffixEntry* se = nullptr;
  // field has already cut name15, so the length has to be tested on upper.
  if (upper.size() > 15 || !parseStandardName(name15, be, se))
    return "Unknown basis set: " + std::string(name);
  for (std::int32_t a = 0; a < natoms; ++a) {
    const std::int32_t z = atomicNumbers[a];
    if (be->ndiffuse != 0 && z > 18) return "Polarization functions are only supported for atoms H - Ar";
    if (std::string p = familyElementProblem(be->family, z); !p.empty()) return p;
  }
  return "";
}

// The name is compared as given, so its letters must already be upper case. The order of the tests
// decides the message: 6-31+GX with a bromine atom stops at the atom test, before the unknown
// suffix is looked at.
void buildStandardBasis(std::string_view name, const std::int32_t options[2], std::int32_t natoms,
                        const std::int32_t* atomicNumbers, BasisSet& basis) {
  const std::string name15 = field(name, 15);
  const BaseEntry* be = nullptr;
  const SuffixEntry* se = nullptr;
  splitStandardName(name15, be, se);
  if (be == nullptr) invalidName(name15);
  if (be->ndiffuse != 0) {
    for (std::int32_t a = 0; a < natoms; ++a) {
      if (atomicNumbers[a] > 18) {
        basis::printFramed({"  Polarization functions are only supported for atoms H - Ar"});
        jobStop(1);
      }
    }
  }
  if (se == nullptr) invalidName(name15);
  const std::int32_t pured = options[0] != 0 ? 1 : be->pured;
  if (!accepts(se->accept, be->family)) invalidName(name15);

  // addShell appends after these counts, so a record that was used before has to start again from
  // zero.
  basis.nshell = 0;
  basis.nprim = 0;
  const std::int32_t sonly = options[1];
  switch (be->family) {
    case kSto3g: bassto(se->nd, se->nhp, be->ndiffuse, pured, sonly, natoms, atomicNumbers, basis); break;
    case k321g:
      bas321(se->nd, se->nhp, be->ndiffuse, pured, sonly, se->secondRowOnly, natoms, atomicNumbers, basis);
      break;
    case k631g: bas631(se->nd, se->nhp, be->ndiffuse, pured, sonly, natoms, atomicNumbers, basis); break;
    case k6311g: bas6311(se->nd, se->nhp, be->ndiffuse, pured, sonly, natoms, atomicNumbers, basis); break;
  }
  normalizeBasis(basis, false);
  basis.nbf = countFunctions(basis);
}

}  // namespace qv::basis
