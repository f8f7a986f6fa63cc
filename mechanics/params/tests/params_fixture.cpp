#include "params_fixture.h"

#include "../../typing/tests/suite_fixture.h"
#include "qv/params/mmff_params.h"
#include "qv/typing/rule_tables.h"

#include <cstdio>

using namespace qv;
using qv::params::freeMmffAngleSections;
using qv::params::freeMmffStretchSections;
using qv::params::freeMmffTorsionSections;
using qv::typing::merckParamFile;
using qv::typing::mmffRules;
using qv::typing::MmffRuleTables;
using qv::typing::ParamFile;
using qv::typing::readMmffTypeSectionsFrom;
using qv::typing::resetMerckTypes;

ParamFile* shippedParams() {
  static std::FILE* f = nullptr;  // kept open for every reader of the test
  if (!f) f = std::fopen(suite::sourcePath("data/params/params.MMFF94").c_str(), "rb");
  if (!f) return nullptr;
  std::rewind(f);
  resetMerckTypes();
  freeMmffStretchSections();
  freeMmffAngleSections();
  freeMmffTorsionSections();
  merckParamFile = ParamFile{};
  MmffRuleTables& r = mmffRules();
  if (readMmffTypeSectionsFrom(&merckParamFile, f, r.genTypeMap.data(), r.hTypeMap.data(), 0, 0, 0) != 0)
    return nullptr;
  merckParamFile.handles[0] = f;
  merckParamFile.loadState = 1;
  return &merckParamFile;
}
