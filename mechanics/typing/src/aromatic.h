// The ring passes of the MMFF94 typer (aromatic and small-ring retyping) and its adjustment visits.
#pragma once

#include "qv/typing/mmff_typer.h"

namespace qv::inline typing {

struct AromaticContext {
  AtomSignature* sig;
  std::int32_t nAtoms;
  BondTable* table;
  const double* coords;
  double aromOopSum;
  const std::vector<TypeProps>& props;
  const std::vector<MmRing>* rings;
  bool ringReport;
  const MmCalcData* calc;
};

void aromaticPasses(const AromaticContext& c);

}  // namespace qv::inline typing
