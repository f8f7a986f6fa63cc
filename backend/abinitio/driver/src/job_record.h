// Everything job set-up hands to the job dispatcher, in one record: the counts, options, titles,
// molecule and symmetry arrays, the basis and the job arrays. The dispatcher reads and changes it
// in place; the arrays are named blocks owned by set-up (or the main program).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "job_settings.h"
#include "qv/common/backend_run.h"
#include "qv/chem/basis_set.h"
#include "qv/driver/hf_driver.h"
#include "qv/io/deck_settings.h"

namespace qv::driver {

struct JobRecord {
  common::BackendRun* run = nullptr;  // the program's run, never null once set-up made the record
  std::int32_t natmax = 0;
  std::int32_t inputAtoms = 0;  // molecule lines, dummy atoms included
  std::int32_t n = 0;           // real atoms
  std::int32_t jobType = 1;     // 1 energy, 2 gradient, 3 optimisation
  // With READGEOM: the run of the previous archive, whose end point this job's geometry is.
  std::string previousSearch;
  std::int32_t charge = 0;
  std::int32_t multiplicity = 1;
  io::DeckSettings options;  // the words as the deck and the readers left them
  JobSettings settings;    // what they ask of each stage, typed once by set-up
  std::string idLine;     // program identification line (80 columns)
  std::string title;      // job title (80 columns)
  std::string basisName;  // 15 columns
  MoleculeBlocks* mol = nullptr;
  qmmm::QmmmState* qmmm = nullptr;  // a QM/MM job's state (hf_driver.h), for the loop after each SCF

  // Point group of the working geometry.
  double tolerance = 1.0e-5;
  std::string group = "C1 ";
  std::int32_t order = 1;
  std::int32_t ndof = 0;
  std::int32_t nunique = 0;
  std::int32_t nop = 1;
  double orientation[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  bool useSymmetry = false;
  bool openShell = false;
  bool checkOnly = false;

  std::vector<std::string> labels;  // 8 characters per atom
  qv::chem::BasisSet basis;               // views over "QV2 INFO", "QV2 EXX", "QV2 CXX"

  // Job arrays of set-up.
  std::int32_t* ICTYP = nullptr;
  double* RCON = nullptr;
  double* SIGMA = nullptr;
  std::int32_t* IC1 = nullptr;
  std::int32_t* IC2 = nullptr;
  std::int32_t* IC3 = nullptr;
  std::int32_t* IC4 = nullptr;
  double* WORKA = nullptr;
  double* P2A = nullptr;
  double* P2B = nullptr;
  bool mp2Densities = false;  // P2A / P2B hold MP2 densities of this run
  bool mp2Failed = false;     // the MP2 step gave no energy: no E(MP2) line
  double* IC = nullptr;
  double* IZ = nullptr;
  double* IG = nullptr;
  double* GEO = nullptr;
  double* CGRD = nullptr;
  double* bfTables[3] = {nullptr, nullptr, nullptr};
  double* DXYZ = nullptr;
  double* hessian = nullptr;  // "QV HESS " of an optimisation, hessianSize squared, for the archive
  std::int32_t hessianSize = 0;

  // Results of the dispatcher.
  double energies[2] = {0.0, 0.0};  // E(HF), E(MP2)
  bool archiveWritten = false;      // a checkpoint of this run replaced the archive
  // Every later SCF of the job starts from the orbitals last converged: set once a gradient from
  // energies or an optimisation has run, never under GUESS=ALL.
  bool reuseOrbitals = false;
  std::int32_t nalpha = 0;
  std::int32_t nbeta = 0;
};

// Runs the prepared job: census, memory model, geometry report, the run type, energies,
// orbitals and the archive. Returns to set-up; fatal errors end the process.
void dispatchJob(JobRecord& job, std::int32_t& jobStatus);

// A named block of count 8-byte words; a failed allocation ends the job.
double* grabWords(std::int64_t count, const char* tag);
inline std::int32_t* grabInts(std::int64_t words, const char* tag) {
  return reinterpret_cast<std::int32_t*>(grabWords(words, tag));
}
void freeWords(double*& block);

}  // namespace qv::driver
