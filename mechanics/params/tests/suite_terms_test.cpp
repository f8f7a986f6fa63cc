// Partial charges and the bonded per-term energies of the MMFF94 validation suite, in both bond
// representations, and of its MMFF94s molecules. References: the suite's mol2 charges (4
// decimals) and its per-term energies from MMFF94_bmin.log and MMFF94s_bmin.log, stored in the
// fixtures by tests/reference/mmff94/make_fixtures.py.
#include "../../typing/tests/suite_fixture.h"
#include "ff_fixture.h"
#include "mmff_terms.h"
#include "params_fixture.h"
#include "qv/energy/calceg.h"
#include "qv/mm/mm_molecule.h"
#include "qv/mm/mm_options.h"
#include "qv/nonbonded/pair_list_ops.h"
#include "qv/params/mmff_params.h"
#include "qv/typing/mmff_typer.h"
#include "qv/typing/rule_tables.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <deque>
#include <string>
#include <sstream>

using namespace qv;
using qv::energy::energyAndGradient;
using qv::energy::kEnergyComponents;
using qv::mm::E_BEND;
using qv::mm::E_ELEC14;
using qv::mm::E_ELECTOUCH;
using qv::mm::E_OOP;
using qv::mm::E_TOTAL;
using qv::mm::E_VDW14;
using qv::mm::E_VDWTOUCH;
using qv::mm::ForceField;
using qv::mm::MmCalcData;
using qv::mm::MmMolecule;
using qv::mm::MOD_FFVARIANT;
using qv::nonbonded::addPair;
using qv::nonbonded::initPairList;
using qv::nonbonded::isPair;
using qv::params::freeMmffAngleSections;
using qv::params::freeMmffTorsionSections;
using qv::params::readMmffAngleSections;
using qv::params::readMmffStretchSections;
using qv::params::readMmffTorsionSections;
using qv::typing::ParamFile;

namespace {

int loadedVariant = 0;  // the variant the angle and torsion tables were last read for

struct Built {
  suite::Typed typed;
  std::int32_t status = 0;
};

// The default keywords: published MMFF94, or MMFF94s for the suite's variant molecules.
Built build(ParamFile* file, const suite::Molecule& m, bool variant) {
  if (file->loadState == 2 && loadedVariant != static_cast<int>(variant)) {
    freeMmffAngleSections(fftest::rows());
    freeMmffTorsionSections(fftest::rows());
    file->loadState = 1;
  }
  loadedVariant = variant;
  Built b;
  b.typed = suite::type(m.z, m.xyz, m.bonds, 0, suite::ionHints(m));
  MmCalcData& c = *b.typed.calc;
  c.nAtoms = static_cast<std::int32_t>(m.z.size());
  c.elements = const_cast<std::int32_t*>(m.z.data());
  c.atomTypes = b.typed.types;
  c.formalCharges = b.typed.formal;
  c.bondTable = b.typed.table.get();
  std::uint32_t keys = 0, opt = variant ? MOD_FFVARIANT : 0u;
  c.modelFlags = opt;
  b.status = readMmffStretchSections(file, suite::types().props, fftest::terms(), &keys, &c);
  if (b.status == 0)
    b.status = readMmffAngleSections(file, suite::types().props, fftest::rows(), m.xyz.data(), &keys, &c);
  if (b.status == 0)
    b.status = readMmffTorsionSections(file, suite::types().props, fftest::rows(), &keys, &opt, &c);
  file->loadState = 2;
  return b;
}

// What differs, one line for each molecule with a difference.
struct Differences {
  std::ostringstream lines;
  int count = 0;
  void add(const suite::Molecule& m, const std::ostringstream& why) {
    if (why.str().empty()) return;
    ++count;
    lines << m.name << ":" << why.str() << "\n";
  }
  void expectNone() const { EXPECT_EQ(count, 0) << lines.str(); }
};

// Every molecule of a suite form built with the shipped file and handed to check, which writes
// what differs into why (a failed build is written there first).
template <class Check>
void forEachSuiteMolecule(const char* form, Check check) {
  ParamFile* file = shippedParams();
  ASSERT_NE(file, nullptr);
  const std::vector<suite::Molecule> mols = suite::load(form);
  ASSERT_GT(mols.size(), 200u);
  Differences differences;
  for (const suite::Molecule& m : mols) {
    Built b = build(file, m, std::string(form) == "mmff94s");
    std::ostringstream why;
    if (b.status != 0) why << " status " << b.status;
    check(m, b, why);
    differences.add(m, why);
  }
  differences.expectNone();
}

class SuiteTerms : public ::testing::TestWithParam<const char*> {};

TEST_P(SuiteTerms, ChargesAndBondedEnergiesMatchTheSuite) {
  forEachSuiteMolecule(GetParam(), [&](const suite::Molecule& m, Built& b, std::ostringstream& why) {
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
  });
}

// Bond counts between atoms (breadth first over the fixture's bonds); 3 or more for unconnected.
std::vector<int> separations(const suite::Molecule& m) {
  const int n = static_cast<int>(m.z.size());
  std::vector<std::vector<int>> adj(static_cast<std::size_t>(n));
  for (const auto& b : m.bonds) {
    adj[static_cast<std::size_t>(b[0] - 1)].push_back(b[1] - 1);
    adj[static_cast<std::size_t>(b[1] - 1)].push_back(b[0] - 1);
  }
  std::vector<int> d(static_cast<std::size_t>(n) * n, 3);
  for (int s = 0; s < n; ++s) {
    std::deque<std::pair<int, int>> q{{s, 0}};
    d[static_cast<std::size_t>(s) * n + s] = 0;
    while (!q.empty()) {
      const auto [a, k] = q.front();
      q.pop_front();
      if (k == 2) continue;
      for (int b : adj[static_cast<std::size_t>(a)])
        if (d[static_cast<std::size_t>(s) * n + b] > k + 1) {
          d[static_cast<std::size_t>(s) * n + b] = k + 1;
          q.emplace_back(b, k + 1);
        }
    }
  }
  return d;
}

// The whole record through the energy library, at the .mmd coordinates with no cut-offs like the
// suite: pairs one or two bonds apart excluded, the fill's 1-4 list, every other pair in the
// touching list. Van der Waals and electrostatic energies are compared with the log directly. The
// library's bend and out-of-plane terms keep the force field's written constants (0.021922175 and
// the bend's cubic factor) where the suite's energies carry 143.9325/2*(pi/180)^2, so the total is
// the library's with those two components swapped for the exact-unit sums of the same rows, the
// ones checked per term against the log above. A starred molecule's log
// charges are single precision: its total is compared with the double-precision total and its
// electrostatic energy only through it.
struct Nonbonded {
  double vdw = 0, elec = 0, total = 0;
};

Nonbonded nonbondedOf(const suite::Molecule& m, Built& b) {
  MmCalcData& c = *b.typed.calc;
  const std::int32_t n = c.nAtoms;
  MmMolecule mol;
  mol.opts.forceField = ForceField::mmff94;
  mol.atomCount = n;
  c.mol = &mol;
  for (std::size_t l = 1; l < std::size(c.nbLists); ++l) initPairList(&c.nbLists[l], n, 0);
  for (auto& l : c.movedPairs) initPairList(&l, n, 0);
  initPairList(&c.shortRangePairs, n, 0);
  const std::vector<int> sep = separations(m);
  for (int i = 0; i < n; ++i)
    for (int j = i + 1; j < n; ++j) {
      if (sep[static_cast<std::size_t>(i) * n + j] < 3) addPair(&c.shortRangePairs, i, j);
      else if (!isPair(&c.nbLists[0], i, j)) addPair(&c.nbLists[1], i, j);
    }
  c.reuseMark = 1;
  c.cutoffs.cutVdwOn = c.cutoffs.cutVdwOff = 1e30;
  c.cutoffs.cutElecOn = c.cutoffs.cutElecOff = 1e33;
  double e[kEnergyComponents] = {};
  std::int32_t changed = 0, flags = 0, n3 = 3 * n;
  if (b.status == 0)
    energyAndGradient(&n3, m.xyz.data(), e, nullptr, nullptr, nullptr, nullptr, &flags, &changed, &c);
  const mmfftest::BondedEnergies exact = mmfftest::evaluate(c, m.xyz.data());
  c.mol = nullptr;
  return {e[E_VDW14] + e[E_VDWTOUCH], e[E_ELEC14] + e[E_ELECTOUCH], e[E_TOTAL] - e[E_BEND] - e[E_OOP] + exact.bend + exact.oop};
}

class SuiteTotals : public ::testing::TestWithParam<const char*> {};

TEST_P(SuiteTotals, NonbondedAndTotalEnergiesMatchTheSuite) {
  forEachSuiteMolecule(GetParam(), [&](const suite::Molecule& m, Built& b, std::ostringstream& why) {
    const Nonbonded nb = nonbondedOf(m, b);
    auto term = [&](const char* name, double got, double want) {
      if (!(std::fabs(got - want) <= 1e-4)) why << " " << name << " " << got << " not " << want;
    };
    term("vdw", nb.vdw, m.vdw);
    if (!m.starred) term("electrostatic", nb.elec, m.elec);
    term("total", nb.total, m.total);
  });
}

INSTANTIATE_TEST_SUITE_P(BothForms, SuiteTotals, ::testing::Values("hypervalent", "dative", "mmff94s"));

// 50 molecules of chemical-structures-data at RDKit's coordinates: types and charges against
// RDKit, per-term energies against RDKit MMFF94 and MMFF94s (1e-4) and Open Babel (1e-3); all
// three from tests/reference/mmff94/make_new_molecules.py (RDKit, Open Babel 3.1 obenergy).
TEST(NewMolecules, TermsMatchRdkitAndOpenBabel) {
  ParamFile* file = shippedParams();
  ASSERT_NE(file, nullptr);
  const std::vector<suite::Molecule> mols = suite::load("new");
  ASSERT_EQ(mols.size(), 50u);
  Differences differences;
  for (const suite::Molecule& m : mols) {
    std::ostringstream why;
    for (int variant = 0; variant < 2; ++variant) {
      Built b = build(file, m, variant == 1);
      if (b.status != 0) why << " status " << b.status;
      const MmCalcData& c = *b.typed.calc;
      if (variant == 0) {
        for (std::size_t i = 0; i < m.z.size(); ++i) {
          if (b.typed.types[i] != m.refType[i]) why << " type" << i + 1 << " " << b.typed.types[i] << " not " << m.refType[i];
          if (b.status == 0 && std::fabs(c.partialCharges[i] - m.charge[i]) > 1e-4)
            why << " q" << i + 1 << " " << c.partialCharges[i] << " not " << m.charge[i];
        }
      }
      const mmfftest::BondedEnergies e = mmfftest::evaluate(c, m.xyz.data());
      const double got[5] = {e.stretch, e.bend, e.stretchBend, e.oop, e.torsion};
      const double rdkit[5] = {m.stretch, m.bend, m.stretchBend, m.oop, m.torsion};
      static const char* names[5] = {"stretch", "bend", "stretch-bend", "oop", "torsion"};
      for (int k = 0; k < 5; ++k) {
        const double want = variant ? m.variantTerms[static_cast<std::size_t>(k)] : rdkit[k];
        if (std::fabs(got[k] - want) > 1e-4) why << (variant ? " 94s " : " ") << names[k] << " " << got[k] << " not " << want;
        // Open Babel is a second opinion: its bends are compared in its own units; another term
        // is compared only where Open Babel agrees with RDKit (its stretch-bends of the
        // cyclooctatetraene tub do not).
        const double ob = k == 1 ? e.bendOpenBabel : got[k];
        const bool peersAgree = k == 1 || std::fabs(rdkit[k] - m.obTerms[static_cast<std::size_t>(k)]) <= 1e-3;
        if (!variant && peersAgree && std::fabs(ob - m.obTerms[static_cast<std::size_t>(k)]) > 1e-3)
          why << " obenergy " << names[k] << " " << ob << " not " << m.obTerms[static_cast<std::size_t>(k)];
      }
    }
    differences.add(m, why);
  }
  differences.expectNone();
}

namespace {

// Whether a stretch row of the empirical rule has an atom of element z at an end.
bool hasEmpiricalRowWith(const MmCalcData& c, std::int32_t z) {
  for (std::size_t r = 0; r < c.stretchAux.size(); ++r) {
    const std::int32_t source = c.stretchAux[r] % 100;
    const bool empirical = source == 1 || source == 11 || source == 21;
    if (empirical && (c.elements[c.stretchAtoms[2 * r]] == z || c.elements[c.stretchAtoms[2 * r + 1]] == z))
      return true;
  }
  return false;
}

// Types, charges, every bonded term (MMFF94 and MMFF94s) and the nonbonded terms of a fixture set
// against its RDKit references, 1e-4 kcal/mol. In a molecule with an empirical stretch row at an
// atom of element lengthsOff, the terms that row's length reaches (stretch, bend, stretch-bend)
// are not compared.
void expectEveryTermMatchesRdkit(const std::string& set, std::size_t least, std::int32_t lengthsOff = 0) {
  ParamFile* file = shippedParams();
  ASSERT_NE(file, nullptr);
  const std::vector<suite::Molecule> mols = suite::load(set);
  ASSERT_GE(mols.size(), least);
  Differences differences;
  for (const suite::Molecule& m : mols) {
    std::ostringstream why;
    auto term = [&](const std::string& name, double got, double want) {
      if (!(std::fabs(got - want) <= 1e-4)) why << " " << name << " " << got << " not " << want;
    };
    for (int variant = 0; variant < 2; ++variant) {
      Built b = build(file, m, variant == 1);
      if (b.status != 0) why << " status " << b.status;
      const MmCalcData& c = *b.typed.calc;
      if (variant == 0)
        for (std::size_t i = 0; i < m.z.size(); ++i) {
          if (b.typed.types[i] != m.refType[i]) why << " type" << i + 1 << " " << b.typed.types[i] << " not " << m.refType[i];
          if (b.status == 0) term("q" + std::to_string(i + 1), c.partialCharges[i], m.charge[i]);
        }
      const mmfftest::BondedEnergies e = mmfftest::evaluate(c, m.xyz.data());
      const double got[5] = {e.stretch, e.bend, e.stretchBend, e.oop, e.torsion};
      const double rdkit[5] = {m.stretch, m.bend, m.stretchBend, m.oop, m.torsion};
      static const char* names[5] = {"stretch", "bend", "stretch-bend", "oop", "torsion"};
      const bool lengthOff = lengthsOff != 0 && b.status == 0 && hasEmpiricalRowWith(c, lengthsOff);
      for (int k = lengthOff ? 3 : 0; k < 5; ++k)
        term(std::string(variant ? "94s " : "") + names[k], got[k], variant ? m.variantTerms[static_cast<std::size_t>(k)] : rdkit[k]);
      if (variant == 0) {
        const Nonbonded nb = nonbondedOf(m, b);
        term("vdw", nb.vdw, m.vdw);
        term("electrostatic", nb.elec, m.elec);
      }
    }
    differences.add(m, why);
  }
  differences.expectNone();
}

}  // namespace


// Sulfoxides on the carbons of five-membered aromatic rings (types 63 and 64 bonded to 17, whose
// C-S single bond has no BOND or TOR row): omeprazole and six small ones at RDKit's coordinates.
// Types, charges, every bonded term and the nonbonded terms against RDKit MMFF94 (MMFF94s for
// the variant's), 1e-4 kcal/mol; references from tests/reference/mmff94/make_ring_sulfoxides.py.
// The C-S length comes from the empirical stretch rule, and through it the stretch-bend and the
// force constants of the bends at that bond.
TEST(RingSulfoxides, EveryTermMatchesRdkit) { expectEveryTermMatchesRdkit("sulfoxides", 6); }

// Aryl ethers (propranolol, sulpiride, tiapride, fluoxetine, guaifenesin, diphenyl ether, anisole)
// at RDKit's MMFF94s minima: types, charges, every bonded term in both forms (sulpiride's and
// tiapride's out-of-plane and torsion terms differ between them) and the nonbonded terms against
// RDKit, 1e-4 kcal/mol; references from tests/reference/mmff94/make_aryl_ethers.py.
TEST(ArylEthers, EveryTermMatchesRdkit) { expectEveryTermMatchesRdkit("ethers", 7); }

// Carbon-phosphorus single bonds with no BOND row (fosfomycin's three-ring carbon, an alkyne
// carbon), whose length comes from the empirical stretch rule, and vinylphosphonic acid, whose C-P
// bond has a row; references from tests/reference/mmff94/make_phosphorus_bonds.py. RDKit's
// empirical C-P length is 0.001 A shorter than the rule's (phosphorus 1.09501, which the
// validation suite's Si-P bond holds), so where such a bond is, the stretch, bend and stretch-bend
// it reaches are not compared; types, charges, out-of-plane, torsion and nonbonded terms are.
TEST(PhosphorusBonds, TermsBesideEmpiricalLengthsMatchRdkit) {
  expectEveryTermMatchesRdkit("phosphorus", 6, 15);
}

// Cyanamides (on amidine, guanidine, amide, thioamide, aryl, sulfonyl and hydrazone nitrogens),
// nitro-enamines, guanidines, amidines, imidazoles in both tautomers and nitriles, drug-sized
// ones among them (cimetidine in three forms, famotidine, ranitidine, pinacidil), at RDKit's
// coordinates: types, charges, every term and the energy library's total against RDKit MMFF94
// (the bonded terms against MMFF94s too), 1e-4 kcal/mol; references from
// tests/reference/mmff94/make_amidine_groups.py.
// A nitrile carbon on a pyrrole, guanidinium or hydrazine nitrogen has an empirical-rule stretch
// row whose length also sets the stretch-bend and the bends there: it checks nitrogen's radius
// apart from fluorine's, which the suite's N-F bond (ERULE_06) fixes only as a sum.
TEST(AmidineGroups, EveryTermMatchesRdkit) {
  ParamFile* file = shippedParams();
  ASSERT_NE(file, nullptr);
  const std::vector<suite::Molecule> mols = suite::load("amidines");
  ASSERT_GE(mols.size(), 40u);
  Differences differences;
  for (const suite::Molecule& m : mols) {
    std::ostringstream why;
    auto term = [&](const std::string& name, double got, double want) {
      if (!(std::fabs(got - want) <= 1e-4)) why << " " << name << " " << got << " not " << want;
    };
    for (int variant = 0; variant < 2; ++variant) {
      Built b = build(file, m, variant == 1);
      if (b.status != 0) why << " status " << b.status;
      const MmCalcData& c = *b.typed.calc;
      if (variant == 0)
        for (std::size_t i = 0; i < m.z.size(); ++i) {
          if (b.typed.types[i] != m.refType[i]) why << " type" << i + 1 << " " << b.typed.types[i] << " not " << m.refType[i];
          if (b.status == 0) term("q" + std::to_string(i + 1), c.partialCharges[i], m.charge[i]);
        }
      const mmfftest::BondedEnergies e = mmfftest::evaluate(c, m.xyz.data());
      const double got[5] = {e.stretch, e.bend, e.stretchBend, e.oop, e.torsion};
      const double rdkit[5] = {m.stretch, m.bend, m.stretchBend, m.oop, m.torsion};
      static const char* names[5] = {"stretch", "bend", "stretch-bend", "oop", "torsion"};
      for (int k = 0; k < 5; ++k)
        term(std::string(variant ? "94s " : "") + names[k], got[k], variant ? m.variantTerms[static_cast<std::size_t>(k)] : rdkit[k]);
      if (variant == 0) {
        const Nonbonded nb = nonbondedOf(m, b);
        term("vdw", nb.vdw, m.vdw);
        term("electrostatic", nb.elec, m.elec);
        term("total", nb.total, m.total);
      }
    }
    differences.add(m, why);
  }
  differences.expectNone();
}

// Beta-lactams: penams (penicillin G, amoxicillin, the bare ring), a cephem (cephalexin), an
// oxapenam (clavulanic acid), a penam sulfone (sulbactam) and azetidin-2-one, at RDKit's
// coordinates: types, charges, every term and each torsion row against RDKit MMFF94 (the bonded
// terms and the rows against MMFF94s too), 1e-4 kcal/mol; references from
// tests/reference/mmff94/make_beta_lactams.py.
// One rule is published MMFF94's and not RDKit's: a five-ring torsion (type 5) with no type-5 row
// takes the empirical rule, as the suite's ERULE_01/02/04/07 do (their torsion energies to 1e-6,
// 2-3e-4 kcal/mol off with the other choice), where RDKit takes the bond's type-0 default row,
// the same rule rounded to three decimals (the thiazolidine's C-S-C-N: 0.336 for 0.33625). Such
// rows are checked to that rounding, and the energies with RDKit's values put in them.
TEST(BetaLactams, EveryTermAndTorsionRowMatchRdkit) {
  ParamFile* file = shippedParams();
  ASSERT_NE(file, nullptr);
  const std::vector<suite::Molecule> mols = suite::load("lactams");
  ASSERT_GE(mols.size(), 7u);
  Differences differences;
  int roundedRows = 0;
  for (const suite::Molecule& m : mols) {
    std::ostringstream why;
    auto term = [&](const std::string& name, double got, double want) {
      if (!(std::fabs(got - want) <= 1e-4)) why << " " << name << " " << got << " not " << want;
    };
    for (int variant = 0; variant < 2; ++variant) {
      const std::string form = variant ? "94s " : "";
      Built b = build(file, m, variant == 1);
      if (b.status != 0) why << " status " << b.status;
      MmCalcData& c = *b.typed.calc;
      if (variant == 0)
        for (std::size_t i = 0; i < m.z.size(); ++i) {
          if (b.typed.types[i] != m.refType[i])
            why << " type" << i + 1 << " " << b.typed.types[i] << " not " << m.refType[i];
          if (b.status == 0) term("q" + std::to_string(i + 1), c.partialCharges[i], m.charge[i]);
        }
      const mmfftest::BondedEnergies e = mmfftest::evaluate(c, m.xyz.data());
      const double got[4] = {e.stretch, e.bend, e.stretchBend, e.oop};
      const double rdkit[4] = {m.stretch, m.bend, m.stretchBend, m.oop};
      static const char* names[4] = {"stretch", "bend", "stretch-bend", "oop"};
      for (int k = 0; k < 4; ++k)
        term(form + names[k], got[k], variant ? m.variantTerms[static_cast<std::size_t>(k)] : rdkit[k]);
      // Our rows against RDKit's, each way; rows of zeros are left out of ours.
      std::vector<char> matched(m.torsions.size(), 0);
      for (std::int32_t s = 0; s < c.nTorsion; ++s) {
        const std::int32_t* w = &c.torsionAtoms[8 * static_cast<std::size_t>(s)];
        double* v = &c.torsionParams[4 * static_cast<std::size_t>(s)];
        std::size_t r = 0;
        for (; r < m.torsions.size(); ++r) {
          const suite::TorsionRow& t = m.torsions[r];
          const bool same = (t.atoms[0] == w[0] + 1 && t.atoms[1] == w[1] + 1 && t.atoms[2] == w[2] + 1 &&
                             t.atoms[3] == w[3] + 1) ||
                            (t.atoms[0] == w[3] + 1 && t.atoms[1] == w[2] + 1 && t.atoms[2] == w[1] + 1 &&
                             t.atoms[3] == w[0] + 1);
          if (t.variant == variant && same) break;
        }
        const std::string row = form + "torsion " + std::to_string(w[0] + 1) + "-" +
                                std::to_string(w[1] + 1) + "-" + std::to_string(w[2] + 1) + "-" +
                                std::to_string(w[3] + 1);
        if (r == m.torsions.size()) {
          why << " " << row << " not RDKit's";
          continue;
        }
        matched[r] = 1;
        const suite::TorsionRow& t = m.torsions[r];
        double off = 0;
        for (int q = 0; q < 3; ++q) off = std::max(off, std::fabs(v[q] - t.v[static_cast<std::size_t>(q)]));
        if (off > (t.type == 5 ? 5e-4 : 1e-6))
          why << " " << row << " V " << v[0] << " " << v[1] << " " << v[2] << " not " << t.v[0] << " "
              << t.v[1] << " " << t.v[2];
        if (off > 1e-6) ++roundedRows;
        for (int q = 0; q < 3; ++q) v[q] = t.v[static_cast<std::size_t>(q)];
      }
      for (std::size_t r = 0; r < m.torsions.size(); ++r) {
        const suite::TorsionRow& t = m.torsions[r];
        if (t.variant == variant && !matched[r] && (t.v[0] != 0 || t.v[1] != 0 || t.v[2] != 0))
          why << " " << form << "RDKit's torsion " << t.atoms[0] << "-" << t.atoms[1] << "-" << t.atoms[2]
              << "-" << t.atoms[3] << " missing";
      }
      term(form + "torsion with RDKit's rows", mmfftest::evaluate(c, m.xyz.data()).torsion,
           variant ? m.variantTerms[4] : m.torsion);
      if (variant == 0) {
        const Nonbonded nb = nonbondedOf(m, b);
        term("vdw", nb.vdw, m.vdw);
        term("electrostatic", nb.elec, m.elec);
        term("total with RDKit's rows", nb.total, m.total);
      }
    }
    differences.add(m, why);
  }
  differences.expectNone();
  // The thiazolidine's C-S-C-N of the three penams in both forms.
  EXPECT_EQ(roundedRows, 6);
}

INSTANTIATE_TEST_SUITE_P(BothForms, SuiteTerms, ::testing::Values("hypervalent", "dative", "mmff94s"));

}  // namespace
