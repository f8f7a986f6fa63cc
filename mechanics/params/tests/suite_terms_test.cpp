// Partial charges and the bonded per-term energies of the MMFF94 validation suite, in both bond
// representations, and of its MMFF94s molecules. References: the suite's mol2 charges (4
// decimals) and its per-term energies from MMFF94_bmin.log and MMFF94s_bmin.log, stored in the
// fixtures by tests/reference/mmff94/make_fixtures.py.
#include "../../typing/tests/suite_fixture.h"
#include "mmff_terms.h"
#include "qv/mm/mm_options.h"
#include "qv/params/mmff_params.h"
#include "qv/typing/mmff_typer.h"
#include "qv/typing/rule_tables.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <sstream>

using namespace qv;

namespace {

// The parameter file of the source tree, open for the section readers for the whole test.
ParamFile* openParams() {
  static bool ready = false;
  if (!ready) {
    std::FILE* f = std::fopen(suite::sourcePath("data/params/params.MMFF94").c_str(), "rb");
    if (!f) return nullptr;
    MmffRuleTables& r = mmffRules();
    resetMerckTypes();
    merckParamFile = ParamFile{};
    if (fmerckb0Stream(&merckParamFile, f, r.genTypeMap.data(), r.hTypeMap.data(), 0, 0, 0) != 0) return nullptr;
    merckParamFile.handles[0] = f;
    merckParamFile.loadState = 1;
    ready = true;
  }
  return &merckParamFile;
}

struct Built {
  suite::Typed typed;
  std::int32_t status = 0;
};

// Energies of the suite come with MMFF_CN_TORSION_FIX; the MMFF94s molecules with the variant.
Built build(ParamFile* file, const suite::Molecule& m, bool variant) {
  static int loadedVariant = -1;
  if (loadedVariant != static_cast<int>(variant)) {
    freeFmerckb3();
    freeFmerckb4();
    file->loadState = 1;
    loadedVariant = variant;
  }
  Built b;
  b.typed = suite::type(m.z, m.xyz, m.bonds, 0, suite::ionHints(m));
  MmCalcData& c = *b.typed.calc;
  c.nAtoms = static_cast<std::int32_t>(m.z.size());
  c.elements = const_cast<std::int32_t*>(m.z.data());
  c.atomTypes = b.typed.types;
  c.formalCharges = b.typed.formal;
  c.bondTable = b.typed.table.get();
  std::uint32_t keys = 0, opt = MOD_CNTORSIONFIX | (variant ? MOD_FFVARIANT : 0u);
  c.modelFlags = opt;
  b.status = fmerckb2(file, aProps, &keys, &c);
  if (b.status == 0) b.status = fmerckb3(file, aProps, m.xyz.data(), &keys, &c);
  if (b.status == 0) b.status = fmerckb4(file, aProps, &keys, &opt, &c);
  file->loadState = 2;
  return b;
}

class SuiteTerms : public ::testing::TestWithParam<const char*> {};

TEST_P(SuiteTerms, ChargesAndBondedEnergiesMatchTheSuite) {
  ParamFile* file = openParams();
  ASSERT_NE(file, nullptr);
  const std::vector<suite::Molecule> mols = suite::load(GetParam());
  ASSERT_GT(mols.size(), 200u);
  std::ostringstream bad;
  int failures = 0;
  for (const suite::Molecule& m : mols) {
    Built b = build(file, m, std::string(GetParam()) == "mmff94s");
    std::ostringstream why;
    if (b.status != 0) why << " status " << b.status;
    const MmCalcData& c = *b.typed.calc;
    for (std::size_t i = 0; i < m.z.size() && b.status == 0; ++i)
      if (std::fabs(c.partialCharges[i] - m.charge[i]) > 1e-4)
        why << " q" << i + 1 << " " << c.partialCharges[i] << " not " << m.charge[i];
    const mmfftest::BondedEnergies e = mmfftest::evaluate(c, m.xyz.data());
    auto term = [&](const char* name, double got, double want) {
      if (std::fabs(got - want) > 1e-4) why << " " << name << " " << got << " not " << want;
    };
    term("stretch", e.stretch, m.stretch);
    term("bend", e.bend, m.bend);
    term("stretch-bend", e.stretchBend, m.stretchBend);
    term("oop", e.oop, m.oop);
    term("torsion", e.torsion, m.torsion);
    if (!why.str().empty()) {
      ++failures;
      bad << m.name << ":" << why.str() << "\n";
    }
  }
  EXPECT_EQ(failures, 0) << bad.str();
}

INSTANTIATE_TEST_SUITE_P(BothForms, SuiteTerms, ::testing::Values("hypervalent", "dative", "mmff94s"));

}  // namespace
