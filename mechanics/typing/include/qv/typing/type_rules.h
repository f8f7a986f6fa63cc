// Per-atom bonding signatures and the type rules every rule-based typer matches against them.
// A signature is 53 words laid out as below; a rule carries a pattern of the same layout, word
// for word. Partner entries of a signature are 1-based atom numbers.
#pragma once

#include <cstdint>

namespace qv::mm {
struct BondTable;
struct MmCalcData;
}  // namespace qv::mm

namespace qv::typing {

inline constexpr int kSigWords = 53;
// Signature and pattern words.
enum SigWord : int {
  SW_ELEMENT = 0, SW_COUNTED = 1, SW_NSINGLE = 2, SW_SINGLE = 3, SW_NDOUBLE = 12, SW_DOUBLE = 13,
  SW_NTRIPLE = 17, SW_TRIPLE = 18, SW_NQUAD = 20, SW_QUAD = 21, SW_NAROM = 30, SW_AROM = 31,
  SW_NLIGAND = 35, SW_NLONEPAIR = 36, SW_LONEPAIR = 37, SW_GEOMETRY = 52
};
// Partner codes and row markers.
inline constexpr std::int32_t kCodeNonH = -999, kCodeMetal = -1000, kCodeLigand = -1001, kCodeMmffa = -1002,
                              kCodeOFSCl = -1003, kCodeCH = -1004, kCodeHalogen = -1005,
                              kCodeAmberEwg = -1006;  // N, O, S or a halogen
inline constexpr std::int32_t kRowStop = -500, kRowStage0 = -32768, kRowStage1 = -32769, kRowStage2 = -32770,
                              kRowTableEnd = -40000;
inline constexpr int kRuleTableRows = 400;

struct TypeRule {
  char name[8] = {};
  std::int32_t type = 0;
  std::int32_t pattern[kSigWords] = {};
  std::int32_t priority = 0;
};

struct AtomSignature {
  std::int32_t w[kSigWords] = {};
  const TypeRule* rule = nullptr;  // the rule assigned so far (word 51)

  std::int32_t element() const { return w[SW_ELEMENT]; }
  std::int32_t counted() const { return w[SW_COUNTED]; }
  std::int32_t nSingle() const { return w[SW_NSINGLE]; }
  std::int32_t single(int k) const { return w[SW_SINGLE + k]; }  // 1-based atom
  std::int32_t nDouble() const { return w[SW_NDOUBLE]; }
  std::int32_t dbl(int k) const { return w[SW_DOUBLE + k]; }
  std::int32_t nTriple() const { return w[SW_NTRIPLE]; }
  std::int32_t triple(int k) const { return w[SW_TRIPLE + k]; }
  std::int32_t nQuad() const { return w[SW_NQUAD]; }
  std::int32_t nArom() const { return w[SW_NAROM]; }
  std::int32_t arom(int k) const { return w[SW_AROM + k]; }
  std::int32_t nLigand() const { return w[SW_NLIGAND]; }
  std::int32_t ligand(int k) const { return w[SW_QUAD + k]; }
  std::int32_t type() const { return rule ? rule->type : 0; }
  bool named(const char* prefix, int n) const;  // the rule's name begins with prefix (n chars)
  bool nameIs(const char* text) const;          // the rule's whole name equals text
};

void setMapSignatures(std::int32_t nAtoms, const std::int32_t* atomicNumbers, const mm::BondTable* table,
                      AtomSignature* signatures, std::int32_t dump, const mm::MmCalcData* calc);
std::int32_t matchAtomPattern(const AtomSignature* signatures, const AtomSignature& atom,
                              const std::int32_t* pattern);
std::int32_t matchBnds(const AtomSignature* signatures, std::int32_t count, const std::int32_t* partners,
                       std::int32_t patternCount, const std::int32_t* codes);
// The winning rule of table (rows from first) for the 0-based atom, or null.
const TypeRule* getTypeMatch(const AtomSignature* signatures, const TypeRule* table, std::int32_t first,
                             std::int32_t atom);
std::int32_t isMetal(std::int32_t z);
std::int32_t isNobel(std::int32_t z);
std::int32_t isHalogen(std::int32_t z);
// Geometry code of an atom from count vectors (3 doubles each) to its neighbours.
std::int32_t geometryHint(std::int32_t count, const double* vectors);
// Geometry code of a 0-based atom from the vectors to its first ten real neighbours (50 past them).
std::int32_t geometryCodeOf(const AtomSignature* signatures, const mm::BondTable* table, const double* coords,
                            std::int32_t atom);

// Label of atom i (0-based) from the calculation's label view, or "" without one.
const char* atomLabel(const mm::MmCalcData* calc, std::int32_t atom);

}  // namespace qv::typing
