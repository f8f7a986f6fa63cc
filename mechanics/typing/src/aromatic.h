// The ring passes of the MMFF94 typer (aromatic and small-ring retyping) and its adjustment visits.
#pragma once

#include "qv/typing/mmff_typer.h"

namespace qv::typing {

struct AromaticContext {
  const MmffRuleTables& rules;
  AtomSignature* sig;
  std::int32_t nAtoms;
  mm::BondTable* table;
  const double* coords;
  double aromOopSum;
  const std::vector<TypeProps>& props;
  const std::vector<mm::MmRing>* rings;
  bool ringReport;
  const mm::MmCalcData* calc;
};

void aromaticPasses(const AromaticContext& c);

}  // namespace qv::typing
