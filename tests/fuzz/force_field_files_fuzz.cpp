// Fuzzes the AMBER and CHARMM parameter-file readers and term builders. Input: a first byte that
// picks the force field (even AMBER, odd CHARMM), then the parameter file's text; every input is
// a fresh load, and an ethane molecule is typed and parameterised from it.
#include "fuzz_job_dir.h"
#include "qv/mm/mm_molecule.h"
#include "qv/params/amber_params.h"
#include "qv/params/charmm_params.h"
#include "qv/params/fill_ff.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

using qv::mm::createMmMolecule;
using qv::mm::freeMmMolecule;
using qv::mm::MmCalcData;
using qv::mm::MmMolecule;
using qv::mm::setMmAtom;
using qv::mm::setMmBond;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  static const std::string exec = [] {
    const std::string dir = fuzzJobDir() + "exec";
    std::filesystem::create_directories(dir + "/params");
    setenv("QUOR_EXEC", dir.c_str(), 1);
    return dir;
  }();
  const bool amber = (data[0] & 1) == 0;
  fuzzWriteFile(exec + (amber ? "/params/params.AMBER99" : "/params/params.CHARMM"), data + 1, size - 1);
  static params::ForceFieldTables tables;  // the X types of earlier inputs stay, as in a long run
  params::freeFambers(tables.amber);
  params::freeCharmms(tables.charmm);
  std::int32_t status = 0;
  MmMolecule* mol = createMmMolecule(8, 0, amber ? "AMBER99 PURE" : "CHARMM PURE", &status);
  if (!mol) return 0;
  static const double xyz[8][3] = {
      {0, 0, 0},        {1.53, 0, 0},       {-0.36, 1.03, 0},   {-0.36, -0.51, 0.89}, {-0.36, -0.51, -0.89},
      {1.89, -1.03, 0}, {1.89, 0.51, 0.89}, {1.89, 0.51, -0.89}};
  for (std::int32_t i = 0; i < 8; ++i) setMmAtom(mol, i + 1, i < 2 ? 6 : 1, nullptr, nullptr, xyz[i], 0);
  for (std::int32_t b : {2, 3, 4, 5}) setMmBond(mol, 1, b, 1);
  for (std::int32_t b : {6, 7, 8}) setMmBond(mol, 2, b, 1);
  setMmBond(mol, 1, 2, 1);
  MmCalcData calc;
  calc.mol = mol;
  calc.nAtoms = mol->atomCount;
  calc.nCoords = 3 * mol->atomCount;
  calc.bondTable = mol->bondTable.get();
  calc.typeHints = mol->typeHints.data();
  calc.elements = mol->elements.data();
  calc.movable = mol->movable.data();
  calc.labels = mol->labels.data();
  calc.labelWidth = mol->labelWidth;
  calc.cutoffs = mol->cutoffs;
  calc.runFlags = mol->runFlags;
  calc.modelFlags = mol->modelFlags;
  std::int32_t notice = 0;
  try {
    params::fillFF(tables, mol, &calc, mol->coords.data(), &notice);
  } catch (const FuzzStopped&) {
  }
  freeMmMolecule(mol);
  return 0;
}
