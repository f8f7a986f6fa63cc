// The MMFF94 fill entry: loading once per process, a missing parameter file, TYPE_ATOMS.
#include "../../mm/tests/mm_output.h"
#include "../../typing/tests/suite_fixture.h"
#include "ff_fixture.h"
#include "qv/mm/mm_molecule.h"
#include "qv/mm/mm_options.h"
#include "qv/params/built_mmff_tables.h"
#include "qv/params/mmff_params.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>

using namespace qv;
using qv::mm::BondTable;
using qv::mm::createMmMolecule;
using qv::mm::MmCalcData;
using qv::mm::MmMolecule;
using qv::mm::MmMoleculePtr;
using qv::mm::MOD_CNTORSIONFIX;
using qv::mm::MOD_TYPEATOMS;
using qv::params::fillMerck;
using qv::params::freeMmffSections;
using qv::typing::ParamFile;
using qv::typing::resetMerckTypes;

namespace {

struct Acetamide {
  std::vector<std::int32_t> z{6, 6, 7, 8, 1, 1, 1, 1, 1};
  std::vector<double> xyz{-1.37, 0.10, 0.07, 0.05, -0.25, -0.22, 0.98, 0.75, 0.03, 0.40, -1.38, -0.65,
                          -1.98, -0.80, 0.10, -1.74, 0.77, -0.71, -1.42, 0.59, 1.05, 1.95, 0.52, -0.13, 0.72, 1.72, 0.28};
  std::vector<std::array<std::int32_t, 3>> bonds{{1, 2, 1}, {2, 3, 1}, {2, 4, 2}, {1, 5, 1},
                                                 {1, 6, 1}, {1, 7, 1}, {3, 8, 1}, {3, 9, 1}};
  std::unique_ptr<BondTable> table = suite::bondTable(9, bonds);
  MmCalcData calc;
  std::vector<std::int32_t> types = std::vector<std::int32_t>(9, 0);
  Acetamide(MmMolecule* mol, std::uint32_t modelFlags) {
    calc.mol = mol;
    calc.nAtoms = 9;
    calc.elements = z.data();
    calc.bondTable = table.get();
    calc.modelFlags = modelFlags;
  }
  std::uint32_t keys = 0;
  std::int32_t fill(std::int32_t* notice) {
    const std::int32_t n = 9;
    const std::int32_t rc = fillMerck(suite::types(), fftest::terms(), &n, z.data(), types.data(),
                                      table.get(), xyz.data(), 0, &keys, notice, &calc);
    calc.atomTypes = types;
    return rc;
  }
};

class FillMerck : public fftest::ScratchInstall {
 protected:
  void SetUp() override {
    suite::types().file = ParamFile{};  // the record of other tests' reads, whose files they own
    freeMmffSections(suite::types(), fftest::terms());
    resetMerckTypes(suite::types());
    openInstall("fill_merck");
    std::int32_t status = 0;
    mol_.reset(createMmMolecule(9, 0, "", &status));
  }
  void TearDown() override {
    freeMmffSections(suite::types(), fftest::terms());
    suite::types().file = ParamFile{};
    closeInstall();
  }
  void installFile() { installShipped("params.MMFF94"); }
  MmMoleculePtr mol_;
};

TEST_F(FillMerck, MissingFileFailsAndLeavesNothingLoaded) {
  Acetamide a(mol_.get(), 0);
  std::int32_t notice = 0;
  mmtest::CaptureOutput out;
  EXPECT_EQ(a.fill(&notice), 6);
  EXPECT_EQ(notice, 1);
  EXPECT_NE(out.text().find("Error opening MMFF94 parameter file\n"), std::string::npos);
  EXPECT_NE(out.text().find("Error finding parameters\n"), std::string::npos);
  EXPECT_EQ(suite::types().file.loadState, 0);
  EXPECT_EQ(suite::types().file.text, nullptr);
  // Installed afterwards, the next fill loads it.
  installFile();
  Acetamide b(mol_.get(), 0);
  EXPECT_EQ(b.fill(&notice), 0);
  EXPECT_EQ(suite::types().file.loadState, 2);
}

// A file that defines no atom type gives no energy: an empty file, or one cut before its type
// sections (here its term sections alone), fails as a missing file does, not with the energy 0
// of atoms that all got extension types and no terms.
TEST_F(FillMerck, FileWithoutAtomTypesFailsAsAMissingOne) {
  installFile();
  std::string whole;
  {
    std::ifstream in(dir_ / "params" / "params.MMFF94");
    whole.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  const std::string termsOnly = whole.substr(whole.find("$BEGIN BOND"));
  for (const std::string& text : {std::string(), std::string("# cut\n"), termsOnly}) {
    SCOPED_TRACE(text.substr(0, 20));
    suite::types().file = ParamFile{};
    freeMmffSections(suite::types(), fftest::terms());
    resetMerckTypes(suite::types());
    std::ofstream(dir_ / "params" / "params.MMFF94", std::ios::trunc) << text;
    Acetamide a(mol_.get(), 0);
    std::int32_t notice = 0;
    mmtest::CaptureOutput out;
    EXPECT_EQ(a.fill(&notice), 6);
    EXPECT_EQ(notice, 1);
    EXPECT_NE(out.text().find("Error finding parameters\n"), std::string::npos);
    EXPECT_NE(suite::types().file.loadState, 2);
  }
}

TEST_F(FillMerck, LoadsOnceAndBuildsEveryTable) {
  installFile();
  Acetamide a(mol_.get(), MOD_CNTORSIONFIX);
  std::int32_t notice = -1;
  ASSERT_EQ(a.fill(&notice), 0);
  EXPECT_EQ(notice, 0);
  EXPECT_EQ(suite::types().file.loadState, 2);
  EXPECT_EQ(suite::types().file.text, nullptr);  // dropped at the end of every fill
  EXPECT_EQ(a.types, (std::vector<std::int32_t>{1, 3, 10, 7, 5, 5, 5, 28, 28}));
  EXPECT_EQ(a.calc.nStretch, 8);
  EXPECT_EQ(a.calc.nBend, 12);
  EXPECT_EQ(a.calc.nOop, 2);
  EXPECT_GT(a.calc.nTorsion, 0);
  EXPECT_EQ(a.calc.partialCharges.size(), 9u);
  EXPECT_DOUBLE_EQ(a.calc.elec14FactorUsed, mol_->elec14Factor < 0 ? 0.75 : mol_->elec14Factor);
  // A second molecule reuses the tables: the file is gone and the fill still succeeds.
  std::filesystem::remove(dir_ / "params" / "params.MMFF94");
  Acetamide b(mol_.get(), MOD_CNTORSIONFIX);
  ASSERT_EQ(b.fill(&notice), 0);
  EXPECT_EQ(b.calc.nBend, 12);
}

TEST_F(FillMerck, OneFourFactorsInForce) {
  installFile();
  mol_->elec14Factor = -1;
  mol_->vdw14Factor = 0;  // a requested 0 is used
  Acetamide a(mol_.get(), 0);
  std::int32_t notice = 0;
  ASSERT_EQ(a.fill(&notice), 0);
  EXPECT_DOUBLE_EQ(a.calc.elec14FactorUsed, 0.75);
  EXPECT_DOUBLE_EQ(a.calc.vdw14FactorUsed, 0.0);
}

// No solvent section ships: a solvent model (SOLVENT= clears the post-solvation) is refused with
// the stretch step's 1; the default post-solvation is dropped without a warning (nothing is wrong).
TEST_F(FillMerck, SolventModelIsRefusedAndPostSolvationDropped) {
  installFile();
  std::int32_t notice = 0;
  {
    mol_->opts.postSolvation = 0;
    Acetamide a(mol_.get(), 1);
    mmtest::CaptureOutput out;
    EXPECT_EQ(a.fill(&notice), 1);
    EXPECT_NE(out.text().find("  Unparameterized atoms in solvation model.\n"), std::string::npos);
    EXPECT_NE(out.text().find("  [Use the IGNORE_WARN keyword to override]\n"), std::string::npos);
    EXPECT_NE(out.text().find("Error finding parameters\n"), std::string::npos);
  }
  {
    mol_->opts.postSolvation = 2;
    Acetamide a(mol_.get(), 0);
    mmtest::CaptureOutput out;
    EXPECT_EQ(a.fill(&notice), 0);
    EXPECT_EQ(out.text().find("Unparameterized atoms"), std::string::npos) << out.text();
    EXPECT_EQ(out.text().find("Solvation calculation ignored"), std::string::npos) << out.text();
    EXPECT_EQ(mol_->opts.postSolvation, 0);
    EXPECT_GT(a.calc.nBend, 0);
  }
}

TEST_F(FillMerck, TypeAtomsBuildsNoTerms) {
  installFile();
  Acetamide a(mol_.get(), MOD_TYPEATOMS);
  std::int32_t notice = 0;
  ASSERT_EQ(a.fill(&notice), 0);
  EXPECT_EQ(a.types[1], 3);
  EXPECT_EQ(a.calc.nStretch, 0);
  EXPECT_TRUE(a.calc.partialCharges.empty());
}

// The tables of the build and of a read of the same file, field by field.
void expectSameTables(const qv::params::MmffTermTables& a, const qv::params::MmffTermTables& b) {
  const auto pairs = [](const qv::params::PairRuleTable& x, const qv::params::PairRuleTable& y) {
    EXPECT_EQ(x.bondType, y.bondType);
    EXPECT_EQ(x.types, y.types);
    EXPECT_EQ(x.a, y.a);
    EXPECT_EQ(x.b, y.b);
    EXPECT_EQ(x.index, y.index);
  };
  pairs(a.stretch.bond, b.stretch.bond);
  pairs(a.stretch.chg, b.stretch.chg);
  EXPECT_EQ(a.stretch.bndkZ, b.stretch.bndkZ);
  EXPECT_EQ(a.stretch.bndkR0, b.stretch.bndkR0);
  EXPECT_EQ(a.stretch.bndkK, b.stretch.bndkK);
  const auto triples = [](const qv::params::TripleTable& x, const qv::params::TripleTable& y) {
    EXPECT_EQ(x.kind, y.kind);
    EXPECT_EQ(x.ijk, y.ijk);
    EXPECT_EQ(x.v, y.v);
    EXPECT_EQ(x.index, y.index);
  };
  const qv::params::AngleTorsionTables &p = a.angleTorsion, &q = b.angleTorsion;
  triples(p.ang, q.ang);
  triples(p.stbn, q.stbn);
  EXPECT_EQ(p.dfsbRows, q.dfsbRows);
  EXPECT_EQ(p.dfsb, q.dfsb);
  EXPECT_EQ(p.oopTypes, q.oopTypes);
  EXPECT_EQ(p.oopK, q.oopK);
  EXPECT_EQ(p.oopIndex, q.oopIndex);
  EXPECT_EQ(p.torKind, q.torKind);
  EXPECT_EQ(p.torTypes, q.torTypes);
  EXPECT_EQ(p.torV, q.torV);
  EXPECT_EQ(p.torIndex, q.torIndex);
}

void expectSameIndex(const ParamFile& a, const ParamFile& b) {
  for (int k = 0; k <= qv::typing::kSectionKinds; ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(a.sectionCount[k], b.sectionCount[k]);
    EXPECT_EQ(a.lineCount[k], b.lineCount[k]);
    for (int s = 0; s < qv::typing::kSectionsPerKind; ++s) EXPECT_EQ(a.positions[k][s], b.positions[k][s]);
  }
  EXPECT_EQ(a.plainLineEnds, b.plainLineEnds);
}

// A fresh load of the installed file with or without the build's tables: the tables, the job
// output (print level 6 names the rows read) and whether the build's tables were taken.
struct Load {
  qv::typing::MmffTypeTable types;
  qv::params::MmffTermTables terms;
  std::string output;
  bool tookBuilt = false;
  std::vector<std::int32_t> atomTypes;
};

class BuiltTables : public FillMerck {
 protected:
  void TearDown() override {
    suite::types().builtTables = nullptr;
    FillMerck::TearDown();
  }
  Load load(std::uint32_t modelFlags, bool built) {
    suite::types().file = ParamFile{};
    freeMmffSections(suite::types(), fftest::terms());
    resetMerckTypes(suite::types());
    suite::types().builtTables = built ? &qv::params::builtMmffTables : nullptr;
    Acetamide a(mol_.get(), modelFlags);
    a.keys = 6;
    std::int32_t notice = 0;
    Load l;
    {
      mmtest::CaptureOutput out;
      EXPECT_EQ(a.fill(&notice), 0);
      l.output = out.text();
    }
    l.types = suite::types();
    l.terms = fftest::terms();
    l.tookBuilt = suite::types().file.builtTerms != nullptr;
    l.atomTypes = a.types;
    return l;
  }
};

// Both force-field variants (MMFF94s takes the C94S rows): the build's tables are the rows a read
// of the shipped file gives, and the job says the same.
TEST_F(BuiltTables, AreWhatReadingTheShippedFileGives) {
  installFile();
  ASSERT_NE(qv::params::builtMmffTables(), nullptr);
  for (const std::uint32_t flags : {0u, 0x4000u}) {
    SCOPED_TRACE(flags);
    const Load read = load(flags, false), built = load(flags, true);
    EXPECT_FALSE(read.tookBuilt);
    EXPECT_TRUE(built.tookBuilt);
    EXPECT_EQ(built.types.props, read.types.props);
    EXPECT_EQ(built.types.lastType, read.types.lastType);
    EXPECT_EQ(built.types.lastTypeInFile, read.types.lastTypeInFile);
    EXPECT_EQ(built.types.rules.firstFileRule, read.types.rules.firstFileRule);
    EXPECT_EQ(built.types.rules.firstFileHRule, read.types.rules.firstFileHRule);
    expectSameIndex(built.types.file, read.types.file);
    expectSameTables(built.terms, read.terms);
    EXPECT_EQ(built.atomTypes, read.atomTypes);
    EXPECT_EQ(built.output, read.output);
    EXPECT_NE(built.output.find("Reading in"), std::string::npos) << built.output;
  }
  // The variants differ in the rows the build keeps apart.
  const qv::typing::BuiltTypeSections* b = qv::params::builtMmffTables();
  qv::params::AngleTorsionTables plain, c94s;
  b->index.builtTerms->torsions(plain, false);
  b->index.builtTerms->torsions(c94s, true);
  EXPECT_NE(plain.torV, c94s.torV);
}

// A user's file that is not the shipped one is read, down to an edit that keeps its length.
TEST_F(BuiltTables, AnyOtherFileIsRead) {
  installFile();
  std::string shipped;
  {
    std::ifstream in(dir_ / "params" / "params.MMFF94", std::ios::binary);
    shipped.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  const std::string row = "0   1    3     4.190     1.492   C94";
  ASSERT_NE(shipped.find(row), std::string::npos);
  struct Case {
    const char* what;
    std::string from, to;
    double kb;  // the CH3-C(=O) stretch row's kb the load holds
  };
  const Case cases[] = {
      {"a BOND row's force constant", row, "0   1    3     4.390     1.492   C94", 4.390},
      {"a comment", "$BEGIN BOND", "#\n$BEGIN BOND", 4.190},
      {"line ends", "\n", "\r\n", 4.190},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string text = shipped;
    for (std::size_t at = text.find(c.from); at != std::string::npos; at = text.find(c.from, at + c.to.size())) {
      text.replace(at, c.from.size(), c.to);
      if (c.from != "\n") break;
    }
    std::ofstream(dir_ / "params" / "params.MMFF94", std::ios::binary | std::ios::trunc) << text;
    const Load l = load(0, true);
    EXPECT_FALSE(l.tookBuilt);
    const qv::params::PairRuleTable& bond = l.terms.stretch.bond;
    std::size_t r = 0;
    while (r < bond.a.size() && !(bond.bondType[r] == 0 && bond.types[2 * r] == 1 && bond.types[2 * r + 1] == 3)) ++r;
    ASSERT_LT(r, bond.a.size());
    EXPECT_DOUBLE_EQ(bond.a[r], c.kb);
  }
}

}  // namespace
