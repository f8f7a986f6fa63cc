// The MMFF94 validation-suite fixtures (tests/reference/mmff94/make_fixtures.py) and helpers that
// turn one molecule into a connection table and a calculation record.
#pragma once

#include "qv/mm/bond_table.h"
#include "qv/mm/mm_calc_data.h"
#include "qv/typing/param_file.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace suite {

// A torsion row of the reference program: its force field (0 MMFF94, 1 MMFF94s), atoms from 1,
// torsion type and V1 V2 V3.
struct TorsionRow {
  int variant = 0;
  std::array<std::int32_t, 4> atoms{};
  int type = 0;
  std::array<double, 3> v{};
};

struct Molecule {
  std::string name;
  std::vector<std::int32_t> z;
  std::vector<double> xyz;
  std::vector<double> charge, formal;
  std::vector<std::int32_t> refType;  // 0: no reference type
  std::vector<std::array<std::int32_t, 3>> bonds;
  double stretch = 0, bend = 0, stretchBend = 0, oop = 0, torsion = 0;
  // Suite only: nonbonded energies and the total; a starred molecule's total is the reference
  // program's double-precision one and its electrostatic energy is not comparable.
  double vdw = 0, elec = 0, total = 0;
  bool starred = false;
  // Further references of the new molecules: RDKit MMFF94s and Open Babel per-term energies.
  std::array<double, 5> variantTerms{}, obTerms{};
  // Beta-lactams only: RDKit's torsion rows.
  std::vector<TorsionRow> torsions;
};

// "hypervalent", "dative", "mmff94s" (the suite), "new" (new_molecules.txt), "sulfoxides"
// (ring_sulfoxides.txt), "amidines" (amidine_groups.txt), "lactams" (beta_lactams.txt),
// "phosphorus" (phosphorus_bonds.txt) or "ethers" (aryl_ethers.txt).
std::vector<Molecule> load(const std::string& form);
std::string sourcePath(const std::string& relative);

// Type hints for unbonded iron and copper ions from their charges (-1000 - type), else empty.
std::vector<std::int32_t> ionHints(const Molecule& m);

std::unique_ptr<qv::mm::BondTable> bondTable(std::int32_t nAtoms,
                                             const std::vector<std::array<std::int32_t, 3>>& bonds);

// The MMFF94 type table the tests of this program share, kept from test to test as a run keeps
// its own (the fill tests' tables hold it where they are linked in).
qv::typing::MmffTypeTable& types();

// Loads params.MMFF94 of the source tree into types() afresh; true on success.
bool loadTypeSections();
// Reads the type sections of the stream into types()'s rows afresh (with resetRows) or over them,
// and the stream's index and text into file; types()'s own load of its file stays as it was.
std::int32_t readTypeSections(std::FILE* stream, qv::typing::ParamFile* file, std::uint32_t optFlags = 0,
                              bool resetRows = true);

// assignMmffTypes on types(), without reading its file's AROM sections again.
std::int32_t assignTypes(const std::int32_t* nAtoms, const std::int32_t* atomNumber, qv::mm::BondTable* table,
                         const std::uint32_t* keyFlags, const double* coords, const double* aromOopSum,
                         std::int32_t* atomType, char* atomTypeName, double* atomChargeFF,
                         qv::mm::MmCalcData* calc);

struct Typed {
  std::int32_t status = 0;
  std::vector<std::int32_t> types;
  std::vector<double> formal;
  std::vector<char> names;
  std::unique_ptr<qv::mm::BondTable> table;
  std::unique_ptr<qv::mm::MmCalcData> calc;
};
Typed type(const std::vector<std::int32_t>& z, const std::vector<double>& xyz,
           const std::vector<std::array<std::int32_t, 3>>& bonds, double aromOopSum = 0,
           const std::vector<std::int32_t>& hints = {});

}  // namespace suite
