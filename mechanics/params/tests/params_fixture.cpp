/*
 * Clears the type and bonded-term tables the tests share, then reads the type sections from disk
 * again, so nothing from an earlier test carries over.
 */
#include "params_fixture.h"
#include "ff_fixture.h"

#include "../../typing/tests/suite_fixture.h"
#include "qv/params/mmff_params.h"
#include "qv/typing/rule_tables.h"

#include <cstdio>

using namespace qv;
using qv::params::freeMmffAngleSections;
using qv::params::freeMmffStretchSections;
using qv::params::freeMmffTorsionSections;
using qv::typing::MmffRuleTables;
using qv::typing::ParamFile;
using qv::typing::readMmffTypeSectionsFrom;
using qv::typing::resetMerckTypes;

ParamFile* shippedParams() {
  std::FILE* f = std::fopen(suite::sourcePath("data/params/params.MMFF94").c_str(), "rb");
  // A file that cannot be opened leaves the shared tables as they were; a failed read further down
  // does not.
  if (!f) return nullptr;
  qv::typing::MmffTypeTable& types = suite::types();
  resetMerckTypes(types);
  // Going back to load state 1 goes with emptying these tables, as when build() switches variant.
  freeMmffStretchSections(fftest::terms());
  freeMmffAngleSections(fftest::rows());
  freeMmffTorsionSections(fftest::rows());
  types.file = ParamFile{};
  MmffRuleTables& r = suite::types().rules;
  const std::int32_t rc = readMmffTypeSectionsFrom(types, f, r.genTypeMap.data(), r.hTypeMap.data(), 0, 0, 0);
  std::fclose(f);  // the section readers use the text the call kept
  if (rc != 0) return nullptr;
  types.file.loadState = 1;
  // Points into the shared table, so the next call resets the same object.
  return &types.file;
}
