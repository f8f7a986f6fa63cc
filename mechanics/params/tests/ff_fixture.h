// A molecule record with its calculation record as the driver builds them, for fill-entry tests;
// the scratch installation those tests read parameter files from; the converter check of the
// shipped files.
#pragma once

#include "qv/mm/mm_calc_data.h"
#include "qv/mm/mm_molecule.h"
#include "qv/params/fill_ff.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace fftest {

// The parameter tables the fill tests share, as the services of a run keep theirs (the MMFF94
// type tests of this program use the same).
qv::params::ForceFieldTables& tables();
// Its MMFF94 term sections and their angle and torsion rows.
inline qv::params::MmffTermTables& terms() { return tables().mmffTerms; }
inline qv::params::AngleTorsionTables& rows() { return tables().mmffTerms.angleTorsion; }

struct Prepared {
  qv::mm::MmMoleculePtr mol;
  std::unique_ptr<qv::mm::MmCalcData> calc;
};

// Atoms (elements, coordinates), bonds (1-based atoms, order) and a keyword line.
Prepared prepare(const std::vector<std::int32_t>& z, const std::vector<double>& xyz,
                 const std::vector<std::array<std::int32_t, 3>>& bonds, const char* keywords);
// A fresh calculation record for the molecule (views of its arrays).
std::unique_ptr<qv::mm::MmCalcData> freshCalc(qv::mm::MmMolecule* mol);

// Atoms, coordinates and 1-based bonds (atom, atom, order) of a small test molecule.
struct Molecule {
  std::vector<std::int32_t> z;
  std::vector<double> xyz;
  std::vector<std::array<std::int32_t, 3>> bonds;
};
Molecule water();
Molecule ethanol();

// One pass of the fill entry: its status, notice and printed output.
struct FillRun {
  Prepared p;
  std::int32_t rc = -1, notice = -1;
  std::string output;
  std::string reason;  // why the fill failed
  // The type names the fill left in the calculation record, one per atom.
  std::vector<std::string> names() const;
};
// Fills p with the force field's own 1-4 factors, capturing what it prints.
FillRun fillPrepared(Prepared p);

// A test whose installation (QUOR_EXEC) is a fresh folder with an empty params/, one per process
// because ctest runs the tests side by side. Fixtures call openInstall and closeInstall from their
// own SetUp and TearDown, around what they reset.
class ScratchInstall : public ::testing::Test {
 protected:
  void openInstall(const char* tag);
  // Removes the folder and puts QUOR_EXEC back as it was.
  void closeInstall();
  // Copies a file of data/params into the installation.
  void installShipped(const char* name);
  void writeParams(const char* name, const std::string& text);
  std::filesystem::path dir_;
  std::string saved_;
};

// The text a converter script of data/params writes for its one argument, or "converter failed".
std::string converterOutput(const char* script, const std::string& argument, const std::string& tag);
// The text of a shipped file of data/params.
std::string shippedText(const char* name);

}  // namespace fftest
