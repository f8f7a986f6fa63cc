// The force field a mechanics calculation runs on: MMFF94 and the other fields' typing and terms
// (params::fillFF), the energy dispatcher and the truncated-Newton minimiser, behind the driver's
// MmForceFieldServices. The caller owns one object per run (or per process, so a run's X types
// keep their numbers from molecule to molecule) and passes it to the driver.
#pragma once

#include "qv/mm/mm_services.h"
#include "qv/params/fill_ff.h"

#include <cstdint>
#include <string>

namespace qv::mm {
struct MmMolecule;
struct MmCalcData;
}  // namespace qv::mm

namespace qv::mmdriver {

// One centre line of a BEGINCFD (own centres) or BEGINPHARM (template, templ true) block: type
// name, x, y, z, then optional id (-1), radius (0), weight (0), flag (1), "{" atom numbers from 1
// "}" with its mode (0) and value (0), the form the mechanics input writer puts out. 0, or 1 when
// the line is refused (with a message). The deck reader's alignment-centre reader.
std::int32_t readCentreLine(mm::MmMolecule* mol, bool templ, const char* line);

class MmffServices final : public mm::MmForceFieldServices {
 public:
  MmffServices();
  std::int32_t fillFF(mm::MmMolecule* mol, mm::MmCalcData* d, std::int32_t* extended) override;
  std::int32_t resortPairs(mm::MmMolecule* mol, mm::MmCalcData* d) override;
  std::int32_t energyAndGradient(std::int32_t nVar, const double* x, double* components, double* gradient,
                                 std::int32_t request, mm::MmCalcData* d) override;
  std::int32_t minimiseTruncatedNewton(std::int32_t nVar, double* x, std::int32_t maxCycles,
                                       mm::MmCalcData* d) override;
  std::int32_t analyticHessian(mm::MmMolecule* mol, mm::MmCalcData* d, bool full, double* dense) override;
  void printStepLine(std::int32_t level, std::int32_t cycle, double energy, double gMax, double gRms,
                     std::uint32_t units) override;
  std::int32_t fixConstraints(mm::MmMolecule* mol, mm::MmCalcData* d) override;
  std::int32_t unsetConstraints(mm::MmMolecule* mol, mm::MmCalcData* d) override;
  bool frozenInteraction(mm::MmCalcData& d, const double* xyz, double* elec, double* vdw) override;
  bool hasTypeProperties() const override { return true; }
  double typeVdwRadius(std::int32_t type) const override;
  std::int32_t atomLonePairs(const mm::MmCalcData& d, std::int32_t atom) const override;
  std::int32_t lastMerckTypeInFile() const override { return tables_.mmff.lastTypeInFile; }
  std::int32_t alignToTemplate(mm::MmMolecule* mol, double factor, double* score,
                               std::int32_t printLevel) override;

  // Why the last fill failed ("" after a fill that succeeded or before any): the end of a pass
  // that stopped for it reports this rather than a generic parameter-file message.
  const std::string& lastFillFailureReason() const { return failureReason_; }
  // With it, when a parameter file was not found, the line naming the folder looked in (else "").
  const std::string& lastFillFailureFolder() const { return failureFolder_; }
  // The deck line of the molecule's charge: an MMFF94 typing whose formal charges add up to
  // another charge ends the job, naming that line (0: the charge is not checked).
  void setDeckChargeLine(std::int32_t line) { deckChargeLine_ = line; }
  // The next MMFF94 fill reads its parameter file again (the installation's folder has changed).
  void forgetMmffTables();

 private:
  params::ForceFieldTables tables_;  // read on the first fill, kept for the fills after it
  std::string failureReason_, failureFolder_;
  std::int32_t deckChargeLine_ = 0;
};

}  // namespace qv::mmdriver
