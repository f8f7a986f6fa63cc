#include "ff_fixture.h"

namespace fftest {

using namespace qv;

std::unique_ptr<MmCalcData> freshCalc(MmMolecule* mol) {
  auto d = std::make_unique<MmCalcData>();
  d->mol = mol;
  d->nAtoms = mol->atomCount;
  d->nCoords = 3 * mol->atomCount;
  d->bondTable = mol->bondTable.get();
  d->typeHints = mol->typeHints.data();
  d->elements = mol->elements.data();
  d->movable = mol->movable.data();
  d->labels = mol->labels.data();
  d->labelWidth = mol->labelWidth;
  d->cutoffs = mol->cutoffs;
  d->runFlags = mol->runFlags;
  d->modelFlags = mol->modelFlags;
  d->verbosity = mol->verbosity;
  return d;
}

Prepared prepare(const std::vector<std::int32_t>& z, const std::vector<double>& xyz,
                 const std::vector<std::array<std::int32_t, 3>>& bonds, const char* keywords) {
  std::int32_t status = 0;
  Prepared p;
  const auto n = static_cast<std::int32_t>(z.size());
  p.mol.reset(createMmMolecule(n, 0, keywords, &status));
  for (std::int32_t i = 0; i < n; ++i) setMmAtom(p.mol.get(), i + 1, z[static_cast<std::size_t>(i)], nullptr, nullptr, &xyz[3 * static_cast<std::size_t>(i)], 0);
  for (const auto& b : bonds) setMmBond(p.mol.get(), b[0], b[1], b[2]);
  p.calc = freshCalc(p.mol.get());
  return p;
}

}  // namespace fftest
