// MMFF94 term parameters: the stretch, charge-increment, angle, stretch-bend, out-of-plane and
// torsion sections of the parameter file, the term builders that fill a calculation record from
// them (with MMFF94's empirical rules where the file has no row) and the fill entry.
// The term tables belong to their caller (one set per loaded file) and are filled once per load.
#pragma once

#include "qv/mm/mm_calc_data.h"
#include "qv/typing/param_file.h"

#include <cstdint>
#include <vector>

namespace qv::mm {
struct MmMolecule;
}

namespace qv::params {

// Periodic-table row (0 for Z < 3 .. 6 above 86) and transition-metal row (1..4, else -1).
std::int32_t PTrow(std::int32_t z);
std::int32_t TranRow(std::int32_t z);
double covalentRadius(std::int32_t z);
double electronegativity(std::int32_t z);

// Rule tables of the BOND and CHG sections: rows sorted by type pair, an index per section.
struct PairRuleTable {
  std::vector<std::int32_t> bondType;
  std::vector<std::int32_t> types;  // 2 per rule, smaller first
  std::vector<double> a, b;         // BOND: kb, r0; CHG: bci
  std::vector<std::vector<std::int32_t>> index;  // per section, kTypeIndexSpan + 21 entries
  void clear();
};
std::int32_t pairSlot(std::int32_t i, std::int32_t j);
std::int32_t bondMatch(std::int32_t bondType, std::int32_t t1, std::int32_t t2, const PairRuleTable& rules,
                       const std::vector<typing::TypeProps>& props);
// Stretch row of the bond a1-a2 (0-based, either order), or -1.
std::int32_t bondRow(std::int32_t a1, std::int32_t a2, const std::int32_t* stretchAtoms, std::int32_t nRows,
                     const std::int32_t* firstStretchRow);

// Smallest ring holding three atoms, or -1; rings of up to 6 sizes 3..6 holding an atom, bond,
// angle or torsion (b, c, d may be -1); see the builders for what each mode writes.
std::int32_t isring(const std::int32_t* atomRings, const std::vector<mm::MmRing>& rings, std::int32_t a,
                    std::int32_t b, std::int32_t c);
std::int32_t isring456(const std::int32_t* atomRings, const std::vector<mm::MmRing>& rings, std::int32_t a,
                       std::int32_t b, std::int32_t c, std::int32_t d, std::int32_t* r3, std::int32_t* r4,
                       std::int32_t* r5, std::int32_t* r6);

// Tables of the BOND, BNDK and CHG sections.
struct StretchTables {
  PairRuleTable bond, chg;
  std::vector<std::int32_t> bndkZ;  // 2 per rule
  std::vector<double> bndkR0, bndkK;
  bool loaded = false;
};

// Rows of one ANG or STBN section family, sorted by central type, with the index per section.
struct TripleTable {
  std::vector<std::int32_t> kind, ijk;
  std::vector<double> v;  // 2 per row
  std::vector<std::vector<std::int32_t>> index;
  void clear() { kind.clear(), ijk.clear(), v.clear(), index.clear(); }
  std::int32_t rows() const { return static_cast<std::int32_t>(kind.size()); }
};

// Tables of the ANG, STBN, DFSB, OOP and TOR sections.
struct AngleTorsionTables {
  TripleTable ang, stbn;
  std::vector<std::int32_t> dfsbRows;
  std::vector<double> dfsb;
  std::vector<std::int32_t> oopTypes;
  std::vector<double> oopK;
  std::vector<std::vector<std::int32_t>> oopIndex;
  std::vector<std::int32_t> torKind, torTypes;
  std::vector<double> torV;
  std::vector<std::vector<std::int32_t>> torIndex;
  bool angleLoaded = false, torsionLoaded = false;
};

inline constexpr int kSolvParams = 10;
// One row of the selected solvent section.
struct SolventRecord {
  std::int32_t key = 0;
  char name[8] = {};
  double v[kSolvParams] = {};
};
struct SolventTables {
  std::vector<SolventRecord> rows;
  bool loaded = false;
};

// The term sections of one MMFF94 load, read by the fill that loads the file and kept for the
// fills after it.
struct MmffTermTables {
  StretchTables stretch;
  AngleTorsionTables angleTorsion;
  SolventTables solvent;
};

// The combined minimum-energy distance and well depth of two MMFF94 types (donor-acceptor
// pairs scaled, pseudo-atoms shrunk); pass the same row twice for a like pair.
struct VdwPair {
  double R, eps;
};
VdwPair mmffVdwPair(const typing::TypeProps& a, const typing::TypeProps& b);
// Distinct types of the molecule (vdwIndex per atom) and the n x n tables of R* (vdwParamA),
// eps (vdwParamB) and three smoothing coefficients per pair (vdwParamC, left 0 here: the
// smoothing fit needs the nonbonded pair kernels); 0 or 12.
std::int32_t buildVdwTables(const std::vector<typing::TypeProps>& props, mm::MmCalcData* calc);

// Per-atom solvation parameters (kSolvParams per atom in solvParams) from the solvent section of
// the selected method; 0, 1 (unparameterised atoms refuse the model), 6 or 12.
std::int32_t readSolventSections(SolventTables& solvent, typing::ParamFile* file, std::int32_t method);
std::int32_t assignSolvation(typing::ParamFile* file, const std::vector<typing::TypeProps>& props,
                             SolventTables& solvent, std::uint32_t keyFlags, mm::MmCalcData* calc);
void freeSolventRecords(SolventTables& solvent);

// Stretch rows, partial charges, van der Waals tables and solvation parameters (and size
// estimates for the later builders): 0, 1 (solvation refused), 6, 12.
std::int32_t readMmffStretchSections(typing::ParamFile* file, std::vector<typing::TypeProps>& props,
                                     MmffTermTables& terms, std::uint32_t* keyFlags, mm::MmCalcData* calc);
void freeMmffStretchSections(MmffTermTables& terms);

// The BOND, BNDK and CHG tables, loaded from the open file (optFlags: the variant of the tables
// the build may hold, the same rows for both).
std::int32_t readStretchSections(StretchTables& tables, typing::ParamFile* file, std::uint32_t keyFlags,
                                 std::uint32_t optFlags);
// Angle-family tables (ANG, STBN, DFSB, OOP) and the torsion table, loaded from the open file.
std::int32_t loadAngleTables(AngleTorsionTables& tables, typing::ParamFile* file, std::uint32_t keyFlags,
                             std::uint32_t optFlags);
std::int32_t loadTorsionTables(AngleTorsionTables& tables, typing::ParamFile* file, std::uint32_t keyFlags,
                               std::uint32_t optFlags);
std::int32_t angMatch(const AngleTorsionTables& tables, std::int32_t t, std::int32_t a, std::int32_t j,
                      std::int32_t c);
std::int32_t sAngMatch(const AngleTorsionTables& tables, std::int32_t t, std::int32_t a, std::int32_t j,
                       std::int32_t c);
std::int32_t dfsbMatch(const AngleTorsionTables& tables, std::int32_t ri, std::int32_t rj, std::int32_t rk);
std::int32_t torMatch(const AngleTorsionTables& tables, std::int32_t t, std::int32_t ti, std::int32_t tj,
                      std::int32_t tk, std::int32_t tl);
struct AngleRow {
  double ka, theta0;
};
AngleRow angleRowValues(const AngleTorsionTables& tables, std::int32_t row);
void stretchBendRowValues(const AngleTorsionTables& tables, std::int32_t row, double* kijk, double* kkji);
void dfsbRowValues(const AngleTorsionTables& tables, std::int32_t row, double* fijk, double* fkji);
void torsionRowValues(const AngleTorsionTables& tables, std::int32_t row, double* v);  // V1, V2, V3
std::int32_t oopRowCount(const AngleTorsionTables& tables);
void oopRowValues(const AngleTorsionTables& tables, std::int32_t row, std::int32_t* types,
                  double* koop);  // types i, j, k, l
bool oopHasCentre(const AngleTorsionTables& tables, std::int32_t centre);
void freeMmffAngleSections(AngleTorsionTables& tables);
void freeMmffTorsionSections(AngleTorsionTables& tables);

// Angles, stretch-bends and out-of-plane rows (0, 6, 12); torsions and 1-4 pairs (0, 6, 12).
std::int32_t readMmffAngleSections(typing::ParamFile* file, std::vector<typing::TypeProps>& props,
                                   AngleTorsionTables& tables, const double* coords, std::uint32_t* keyFlags,
                                   mm::MmCalcData* calc);
std::int32_t readMmffTorsionSections(typing::ParamFile* file, std::vector<typing::TypeProps>& props,
                                     AngleTorsionTables& tables, std::uint32_t* keyFlags,
                                     std::uint32_t* optFlags, mm::MmCalcData* calc);
std::int32_t getUFFangSpace(std::int32_t n, mm::MmCalcData* calc);

// The MMFF94 fill entry: 0, 6 or 12; extensionNotice 1 when atoms were typed outside the set.
// The type sections are read into types on its first fill (or the first after a failed load).
std::int32_t fillMerck(typing::MmffTypeTable& types, MmffTermTables& terms, const std::int32_t* nAtoms,
                       const std::int32_t* atomNumber, std::int32_t* atomType, mm::BondTable* table,
                       const double* coords, double aromOopSum, std::uint32_t* keyFlags,
                       std::int32_t* extensionNotice, mm::MmCalcData* calc);
// Forgets the term sections and types' load; the next fill reads the file again.
void freeMmffSections(typing::MmffTypeTable& types, MmffTermTables& terms);

// Lone pairs of an atom (0-based) from its MMFF94 type: 0 with the count, 1 without a molecule,
// 2 (count 0) when the molecule has no calculation record or is not typed with MMFF94.
// The rows of types the atom's type is looked up in.
std::int32_t getAtomLPcount(const typing::MmffTypeTable& types, const mm::MmMolecule* mol, std::int32_t atom,
                            std::int32_t* out);

}  // namespace qv::params
