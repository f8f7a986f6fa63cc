/*
 * Checks the texts and flags that the molecule pane shows, without any window. Each test builds a
 * molecule in memory, adds energies or properties, and compares the fields of MoleculePaneTexts
 * after a fill. fillEnergyRows needs only the record, while fillMoleculePane also takes facts such
 * as charge, dipole and lock state. A fill can also write to the molecule: the surface results it
 * stores change what a later fill finds, so the order of calls matters.
 */
#include "qv/sheet/molecule_pane.h"

#include <gtest/gtest.h>

#include "molecule_fixture.h"
#include "qv/molecule/molecule.h"

using namespace qv::sheet;

namespace {

qv::molecule::EnergyRecord* record(TestMolecule& t, double hartree, const char* family, const char* method,
                                   const char* basis) {
  qv::molecule::EnergyRecord* e = qv::molecule::NewEnergy(&t.m);
  e->energy = hartree;
  qv::molecule::SetupEnergyUnits(family, method, basis, e);
  return e;
}

bool hasProperty(TestMolecule& t, const char* name) {
  return qv::documents::propGetValue(*qv::documents::molProps(&t.m), name, 1, 1) != nullptr;
}

}  // namespace

TEST(MoleculePane, EnergyRows) {
  TestMolecule none;
  MoleculePaneTexts cleared;
  // Without any energy record the row is inactive but still says that a value is awaited.
  fillEnergyRows(&none.m, cleared);
  EXPECT_FALSE(cleared.energyActive);
  EXPECT_EQ(cleared.energy, "Pending");

  TestMolecule mm;
  record(mm, -0.01, "Molecular Mechanics", "MM", "");
  MoleculePaneTexts t;
  fillEnergyRows(&mm.m, t);
  EXPECT_TRUE(t.energyActive);
  EXPECT_EQ(t.energyCaption, "MM:");
  // Mechanics energies are shown in kJ/mol: -0.01 hartree times about 2625.5 is -26.255, rounded
  // to one decimal. The trailing blank is part of the text.
  EXPECT_EQ(t.energy, "-26.3 kJ/mol ");
  EXPECT_EQ(t.aqueous, "N/A");
  EXPECT_EQ(t.homo, "N/A");
  EXPECT_EQ(t.lumo, "N/A");

  struct Case {
    // The solvation term of -10 kcal/mol is added in the unit of the family: -100 - 10 / 627.51 =
    // -100.015936 hartrees, or -100 × 627.51 - 10 = -62761 kcal/mol.
    const char* family;
    const char* aqueous;
  } cases[] = {{"Hartree-Fock", "-100.015936 hartrees"}, {"Semi-Empirical", "-62761.000000 kcal/mol"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.family);
    TestMolecule q;
    record(q, -1.0, "Molecular Mechanics", "MM", "");  // the second record is the one shown
    record(q, -100.0, c.family, "RHF", "RHF/6-31G*");
    q.property("SOLV_SM54_A", {-10.0});
    q.property("E_HOMO", {-0.5});
    MoleculePaneTexts r;
    fillEnergyRows(&q.m, r);
    EXPECT_EQ(r.energyCaption, "RHF/6-31G*:");
    EXPECT_EQ(r.aqueous, c.aqueous);
    EXPECT_EQ(r.homo, "-13.606 eV");
    // A missing orbital energy leaves the row blank for a quantum method, whereas mechanics shows
    // "N/A".
    EXPECT_EQ(r.lumo, "");
  }
  TestMolecule dry;
  record(dry, -100.0, "Hartree-Fock", "RHF", "");
  MoleculePaneTexts d;
  fillEnergyRows(&dry.m, d);
  EXPECT_EQ(d.aqueous, "Pending");
  // With an empty basis text the caption falls back on the method.
  EXPECT_EQ(d.energyCaption, "RHF:");
  // A finished job that asked for no solvation energy will never bring one.
  for (const bool asked : {false, true}) {
    MoleculePaneFacts facts;
    facts.solvationAsked = asked;
    EXPECT_EQ(fillMoleculePane(&dry.m, facts).aqueous, asked ? "Pending" : "N/A") << asked;
  }
}

// A frequency job's thermochemistry as the properties back end stores it (kcal/mol, entropy in
// kcal/(mol K)); the rows stay hidden unless all four quantities are there.
TEST(MoleculePane, ThermochemistryRows) {
  // Without a temperature only the bracket in the title goes; without the entropy everything goes,
  // including the title, although the temperature is known. Entropy is scaled by 1000 for display:
  // 0.0451661 becomes 45.166 cal/(mol K).
  struct Case {
    bool temperature, complete;
    const char *title, *zeroPoint, *enthalpy, *entropy, *freeEnergy;
  } cases[] = {
      {true, true, "Thermochemistry (298.15 K)", "14.032 kcal/mol", "16.402 kcal/mol", "45.166 cal/(mol K)",
       "2.936 kcal/mol"},
      {false, true, "Thermochemistry", "14.032 kcal/mol", "16.402 kcal/mol", "45.166 cal/(mol K)", "2.936 kcal/mol"},
      {true, false, "", "", "", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    TestMolecule t;
    t.property("ZEROPOINT", {14.0317});
    t.property("H_TOT", {16.4024});
    if (c.complete) t.property("S_TOT", {0.0451661});
    t.property("G_THERMO", {2.9361});
    if (c.temperature) t.property("THERMO_TEMP", {298.15});
    const MoleculePaneTexts p = fillMoleculePane(&t.m, {});
    EXPECT_EQ(p.thermoShown, c.complete);
    EXPECT_EQ(p.thermoTitle, c.title);
    EXPECT_EQ(p.zeroPoint, c.zeroPoint);
    EXPECT_EQ(p.enthalpy, c.enthalpy);
    EXPECT_EQ(p.entropy, c.entropy);
    EXPECT_EQ(p.freeEnergy, c.freeEnergy);
  }
  TestMolecule none;
  EXPECT_FALSE(fillMoleculePane(&none.m, {}).thermoShown);
}

TEST(MoleculePane, DipoleLockAndSurfaces) {
  TestMolecule t;
  buildEthanethiol(t);
  MoleculePaneFacts f;
  f.hasDipole = true;
  f.dipole = 1.58;
  f.showDipole = true;
  f.formula = "C2H6S";
  MoleculePaneTexts p = fillMoleculePane(&t.m, f);
  EXPECT_EQ(p.dipole, "1.58 debyes");
  EXPECT_TRUE(p.dipoleBoxActive);
  EXPECT_EQ(p.formula, "C2H6S");
  // Neither the facts nor a property supplies a weight, so it is derived from the atoms.
  EXPECT_EQ(p.weight, "62.134");
  EXPECT_FALSE(p.area.empty());
  EXPECT_FALSE(p.volume.empty());
  EXPECT_TRUE(hasProperty(t, "SURF_1"));
  EXPECT_FALSE(hasProperty(t, "VOLUME_1"));  // shown from the same computation, not stored
  // Copied because p is overwritten by the next fill, which must show the same volume although it
  // takes another path now that SURF_1 exists.
  const std::string volume = p.volume;
  p = fillMoleculePane(&t.m, f);
  EXPECT_EQ(p.volume, volume);
  EXPECT_TRUE(hasProperty(t, "VOLUME_1"));  // the next fill computes and keeps it

  // A charged molecule shows no dipole even though the facts still hold one. The box turns
  // inactive but keeps its tick, because showDipole is unchanged.
  f.totalCharge = 1;
  f.lockState = 2;
  p = fillMoleculePane(&t.m, f);
  EXPECT_EQ(p.dipole, "N/A");
  EXPECT_FALSE(p.dipoleBoxActive);
  EXPECT_TRUE(p.dipoleBoxTicked);
  EXPECT_EQ(p.lockTitle, "Run-Locked");
  EXPECT_TRUE(p.lockTicked);
  EXPECT_FALSE(p.lockActive);
  EXPECT_FALSE(p.labelEditable);
  // The changes to f add up, so the charge is still 1 here. State 1 with an owned file leaves the
  // lock switchable, unlike the run lock in state 2.
  f.lockState = 1;
  f.ownsFile = true;
  p = fillMoleculePane(&t.m, f);
  EXPECT_EQ(p.lockTitle, "Read-Only");
  EXPECT_TRUE(p.lockTicked && p.lockActive);

  // 100 atoms: nothing computed.
  TestMolecule big;
  // Atoms sit on a ten by ten grid so that none coincide: i = 37 goes to x = 1.6 × 7 = 11.2 and y
  // = 1.6 × 3 = 4.8.
  for (int i = 0; i < 100; ++i) {
    const std::string label = "C" + std::to_string(i + 1);
    big.atom(label.c_str(), 6, 1.6 * (i % 10), 1.6 * (i / 10), 0);
  }
  p = fillMoleculePane(&big.m, {});
  EXPECT_EQ(p.area, "");
  EXPECT_EQ(p.volume, "");
  // The absent property shows that no area was stored, not merely that its text was left blank.
  EXPECT_FALSE(hasProperty(big, "SURF_1"));

  const LockRefusal r = lockRefusal("Ethanethiol", true);
  EXPECT_EQ(r.message, "\"Ethanethiol\" has been modified since it was last saved, and can't be locked.");
  EXPECT_EQ(r.detail, "You must save this molecule before locking it.");
  // An empty message means that the lock is not refused.
  EXPECT_TRUE(lockRefusal("x", false).message.empty());
}
