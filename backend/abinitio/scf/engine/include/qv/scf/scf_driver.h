// Entries of the SCF engine: hfenergy (what the job driver calls for one geometry), scfdrv /
// scfdrv0 (centre charges, then the variant by memory model), the direct driver scfdir, and a
// small entry for tools and tests that runs one direct SCF from a basis and a geometry.
// Option records: intOptions and realOptions are the 100-slot IntOptions / RealOptions of the job
// (JobOptions::intOpt and ::realOpt), slot k at index k - 1.
#pragma once

#include <cstdint>
#include <vector>

#include "qv/chem/basis_set.h"
#include "qv/common/electron_counts.h"

namespace qv {

inline constexpr std::int32_t kScfStatusStopped = 14;

// The 36 arguments of hfenergy, scfdrv and scfdrv0, in their order. Arrays point at element 1.
#define QV_HFENERGY_ARGS                                                                        \
  std::int32_t memoryModel, std::int32_t gradRequest, std::int32_t natoms,                       \
      const std::int32_t *atomicNumbers, const double *coords, std::int32_t nbf,                 \
      std::int32_t nshell, const ShellRecord *shells, std::int32_t nprim,                        \
      const double *exponents, const PrimCoefRecord *coefs, std::int32_t symFlag,               \
      const char *pointGroup, const std::int32_t *pgDescriptor, std::int32_t nops,               \
      const std::int32_t *symClass, const double *symOps, std::int32_t charge,                   \
      std::int32_t multiplicity, std::int32_t *intOptions, double *realOptions, void *gradArg,   \
      double *work, std::int32_t workLength, double *energy, double *ealpha, double *calpha,     \
      double *ebeta, double *cbeta, double *chargeArray, double *gradient, std::int32_t &status, \
      void *gradArg2, void *qmmmRecord, std::int32_t ncentres, const double *centreCharges

// symClass: 48 ints per atom, entry (k, i) the atom onto which operation k carries atom i; symOps:
// 9 doubles per operation as the symmetry search gives them. chargeArray: the centre charges,
// then the one-electron work area (14 words per centre). status: 0 converged, -29 not converged,
// 14 stopped by a termination request (nothing of the run is usable).
void hfenergy(QV_HFENERGY_ARGS);
void scfdrv(QV_HFENERGY_ARGS);
void scfdrv0(QV_HFENERGY_ARGS);

// Direct driver: arguments in the order scfdrv passes them.
void scfdir(std::int32_t natoms, const std::int32_t* atomicNumbers, double* centreCharges,
            const double* coords, std::int32_t nbf, std::int32_t nshell, const ShellRecord* shells,
            std::int32_t nprim, const double* exponents, const PrimCoefRecord* coefs,
            std::int32_t symFlag, const char* pointGroup, const std::int32_t* pgDescriptor,
            std::int32_t nops, const std::int32_t* symClass, const double* symOps,
            std::int32_t charge, std::int32_t multiplicity, std::int32_t* intOptions,
            double* realOptions, void* gradArg, double* work, std::int32_t workLength,
            double* energy, double* ealpha, double* calpha, double* ebeta, double* cbeta,
            double* oneElectronWork, double* gradient, std::int32_t& status, void* gradArg2,
            std::int32_t gradRequest, std::int32_t ncentres);

// The QM/MM energy loop lives with the job driver, which installs it here; hfenergy calls it
// when IntOptions slot 60 is set. The record carries what hfenergy hands over.
struct QmmmCall {
  std::int32_t memoryModel, gradRequest, qmmm, printLevel, natoms;
  const double* coords;
  const std::int32_t* atomicNumbers;
  double* energy;
  double* gradient;
  std::int32_t unrestricted, nalpha, nbeta;
  std::int64_t packedSize;
  const std::int32_t* fitInt;  // 100 slots
  const double* fitReal;       // 100 slots
};
using QmmmEnergyLoop = void (*)(const QmmmCall& call, std::int32_t& status);
void setQmmmEnergyLoop(QmmmEnergyLoop loop);

// One direct SCF from a basis and a geometry (bohr), without symmetry unless the group is given.
struct ScfRun {
  double energy = 0.0;  // E(HF)
  std::int32_t status = 0;
  std::vector<double> ealpha, calpha, ebeta, cbeta;
};
struct ScfSymmetry {
  char group[4] = "C1 ";  // as the symmetry search names it
  std::int32_t norder = 1;
  std::int32_t nops = 1;
  std::vector<std::int32_t> neqa;  // 48 per atom
  std::vector<double> ops;         // 9 per operation, 48 slots
};
ScfRun runScf(const BasisSet& basis, std::int32_t natoms, const std::int32_t* atomicNumbers,
              const double* coords, std::int32_t charge, std::int32_t multiplicity,
              std::int32_t* intOptions, double* realOptions, const ScfSymmetry* symmetry = nullptr,
              std::int32_t gradRequest = 1, std::int32_t workWords = 4000000);

}  // namespace qv
