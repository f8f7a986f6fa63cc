// The QM/MM energy loop over the real SCF and charge fit, with the mechanics stand-in holding the
// configurations: its keys and iterations, where the fitted charges go, the field the SCF sees,
// the statistics, saved configurations, the stored properties and its failures.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "qmmm_test_region.h"
#include "qv/common/backend_run.h"
#include "qv/io/prop_dict.h"
#include "qv/qmmm/charge_fit.h"
#include "qv/testing/job_capture.h"
#include "qv/testing/temp_dir.h"

using qv::chem::MoleculeView;
using qv::io::findProp;
using qv::io::PropEntry;
using qv::qmmm::QmmmCall;
using qv::qmmm::qmmmEnergy;
using qv::scf::HfRequest;
using qv::scf::ScfConvergence;
using qv::scf::ScfConvergenceKind;
using qv::scf::ScfResult;

using namespace qv;
using namespace qmmm_test;
using qv::chem::BasisSet;
using qv::chem::ShellRecord;
using qv::chem::kShellF;
using qv::farray::F1;

namespace {

// Turns a stored property into one number: the first element if the entry holds a list, otherwise
// its scalar. A missing property gives NaN, which fails every near, equal or less-than check, so
// an absent key cannot pass as a plausible energy.
double prop(const char* name) {
  const PropEntry* e = findProp(name, nullptr);
  return e == nullptr ? std::nan("") : (e->values.empty() ? e->value : e->values[0]);
}

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The search resumes one character after each hit, so overlapping matches count too: "aa" occurs
// twice in "aaa".
std::int32_t count(const std::string& text, const std::string& part) {
  std::int32_t n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// Runs the energy with the loop of mode q; the loop's messages.
std::string runLoop(Region& r, std::int32_t q) {
  // The capture must be open before the SCF starts, because the loop reports from inside it.
  // Status and energy stay in r, where the tests read them after this returns.
  qvtest::MessageCapture capture;
  scf_test::printedBy([&] { r.scf(q); });
  return capture.text();
}

// Default surroundings: one water 3 A along x, well inside the outer radius of 20 used when a test
// sets none. The last argument is the group number by which the loop keeps or drops atoms
// together.
const Configuration kNear = waterAt(3.0, 0.0, 0.0, 1);

// The loop called as the SCF driver calls it: region r's three atoms with its options, basis b,
// its work space and orbitals, energy[0] the vacuum energy; the status and the messages.
struct LoopCall {
  std::int32_t status = 0;
  std::string messages;
};
// Goes round Region::scf so that a test can hand in a changed basis or its own starting energies.
// A Loop must already exist, since runningLoop() is dereferenced, and r.o is copied here, so
// options have to be set before the call.
LoopCall callLoop(Region& r, const BasisSet& b, double* energy) {
  HfRequest request;
  request.settings = r.o;
  const MoleculeView mol{3, r.m.z.data(), r.m.xyz.data()};
  ScfResult result{energy[0], r.ea.data(), r.ca.data(), r.eb.data(), r.cb.data(), r.grad.data(), 0, {}};
  // The values are positional and must follow the field order of QmmmCall. 5 and 5 split the ten
  // electrons of a neutral water. The packed size is the lower triangle with its diagonal, widened
  // to 64 bits before the product.
  const QmmmCall call{1,
                      1,
                      1,
                      1,
                      3,
                      mol,
                      energy,
                      r.grad.data(),
                      0,
                      5,
                      5,
                      static_cast<std::int64_t>(b.nbf) * (b.nbf + 1) / 2,
                      &request,
                      &b,
                      r.work.data(),
                      static_cast<std::int32_t>(r.work.size()),
                      &result};
  qvtest::MessageCapture capture;
  std::int32_t status = 0;
  scf_test::printedBy([&] { qmmmEnergy(*r.run, *runningLoop(), call, status); });
  return {status, capture.text()};
}

// What the job's energy step hands the loop after the region's SCF: the mode, the print level,
// the electron counts of the request and the packed size of the basis.
TEST(QmmmEnergy, TheCallCarriesTheModeAndTheCountsOfTheRequest) {
  // Both rows share ten electrons: singlet 5 + 5, triplet 6 + 4, where the difference of 2 is the
  // multiplicity less one. The open-shell flag is expected as -1, not 1.
  const struct {
    std::int32_t mode, multiplicity, nalpha, nbeta, unrestricted;
  } cases[] = {{2, 1, 5, 5, 0}, {-5, 3, 6, 4, -1}};
  for (const auto& c : cases) {
    Region r("STO-3G");
    HfRequest request;
    request.settings = r.o;
    request.settings.printLevel = 3;
    request.multiplicity = c.multiplicity;
    const MoleculeView mol{3, r.m.z.data(), r.m.xyz.data()};
    ScfResult result{0.0, r.ea.data(), r.ca.data(), r.eb.data(), r.cb.data(), r.grad.data(), 0, {}};
    double energy[2] = {-74.9, 0.0};
    const QmmmCall call = qv::qmmm::qmmmCall(c.mode, request, mol, r.basis.get(), r.work.data(),
                                             static_cast<std::int32_t>(r.work.size()), result, energy);
    EXPECT_EQ(call.qmmm, c.mode);
    EXPECT_EQ(call.printLevel, 3);
    EXPECT_EQ(call.pointModel, 3);
    EXPECT_EQ(call.molecule.natoms, 3);
    EXPECT_EQ(call.nalpha, c.nalpha);
    EXPECT_EQ(call.nbeta, c.nbeta);
    EXPECT_EQ(call.unrestricted, c.unrestricted);
    // STO-3G gives water 7 functions (5 on oxygen, 1 on each hydrogen), so the packed size is 7 *
    // 8 / 2 = 28.
    EXPECT_EQ(call.packedSize, 28);
    // These compare addresses, not contents: the call has to refer to the caller's own arrays and
    // records, so that what the loop writes through it reaches the caller.
    EXPECT_EQ(call.molecule.coords, r.m.xyz.data());
    EXPECT_EQ(call.energy, energy);
    EXPECT_EQ(call.request, &request);
    EXPECT_EQ(call.result, &result);
  }
}

TEST(QmmmEnergy, KeysAndIterationsFollowTheQmmmValue) {
  // modeKeys is the one key string that the mode adds for the whole molecule; a null pointer means
  // that the mode adds no call at all, as for 3.
  struct Case {
    std::int32_t q, iterations;
    const char* modeKeys;
  };
  const Case cases[] = {{-10, 7, "TRACK_NB_FROZEN_E OPT PRINTLEV=2 IGNORE_WARN "},
                        {-2, 1, "TRACK_NB_FROZEN_E OPT PRINTLEV=2 IGNORE_WARN "},
                        {1, 1, "TRACK_NB_FROZEN_E SOPT"},
                        {2, 1, "TRACK_NB_FROZEN_E OPT"},
                        {3, 1, nullptr},
                        {5, 2, "TRACK_NB_FROZEN_E DYNAMICS NO_SHAKE NVTCOLDTERM PBC MULTISTEP=3 FARMPM=1"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.q);
    Region r;
    Loop loop(scriptAround({kNear}));
    // Neither number is a default, so they can be recognised further on: 300 has to come back as
    // OPTCYCLE=300, and 40 in the count of steps.
    loop.state.preEqSteps = 300;
    loop.state.eqSteps = 40;
    const std::string out = runLoop(r, c.q);
    ASSERT_EQ(r.status, 0) << out;
    EXPECT_TRUE(contains(out, "DEBUG: mxHFiters = " + std::to_string(c.iterations) + "\n"));
    // The list is compared whole and in order, so an extra, missing or swapped key call fails even
    // when the final settings would be the same.
    std::vector<std::string> want = {"PRINTLEV=0 SOPT"};
    if (c.modeKeys != nullptr) want.push_back(c.modeKeys);
    want.insert(want.end(), {"TRACK_NB_FROZEN_E ", "OPTCYCLE=300"});
    // The default outer radius 20 gives 20 - 2 = 18 in the first iteration and 20 + 1 = 21 in the
    // second. Mode -10 runs seven iterations and still expects just these two strings, so later
    // iterations must not set the cutoff again.
    if (c.iterations >= 2) want.push_back(" FARELECT=4.0e32 FARELECT2=18.000000\n");
    if (c.iterations >= 2) want.push_back(" FARELECT=4.0e32 FARELECT2=21.000000\n");
    EXPECT_EQ(loop.fake.whole().keys, want);
    EXPECT_EQ(loop.fake.whole().runs, c.iterations);
    // Equilibration runs between iterations, not after the last: seven iterations give 40 * 6 =
    // 240 steps, a single one gives 0.
    EXPECT_EQ(loop.fake.whole().steps, 40 * (c.iterations - 1));
    // The quantum molecule is independent of the mode: the same two key strings and a single run,
    // however many iterations the whole molecule goes through.
    EXPECT_EQ(loop.fake.quantum().keys, (std::vector<std::string>{"PRINTLEV=0 SOPT", "PRINTLEV=3 PRINTCOORDS"}));
    EXPECT_EQ(loop.fake.quantum().runs, 1);
    EXPECT_EQ(count(out, " Time for HF recalc "), c.iterations);
  }
}

TEST(QmmmEnergy, FittedChargesGoOnTheHydrogensAndFourteenSlotsAfterEachHeavyAtom) {
  Region r;
  Loop loop(scriptAround({kNear}));
  runLoop(r, 1);
  ASSERT_EQ(r.status, 0);
  const PropEntry* sites = findProp("Q1_COORDS", nullptr);
  const PropEntry* charges = findProp("Q1_CHARGES", nullptr);
  ASSERT_NE(sites, nullptr);
  ASSERT_NE(charges, nullptr);
  // 14 sites for the oxygen plus one for each hydrogen. The fitted list has no entry for the
  // oxygen nucleus itself, so its indices run one behind the slots of the mechanics molecule.
  ASSERT_EQ(charges->count, 16);
  const FakeMolecule& w = loop.fake.whole();
  // Scales the region's coordinates to those held by the mechanics molecule. The comparisons below
  // are exact, so a rounded constant or a product grouped differently would fail in the last
  // digits.
  const double k = 0.5291769937761905;
  // Oxygen: 0 on the atom, the sites 1 to 14 at offsets 1 to 14.
  for (int d = 0; d < 3; ++d) EXPECT_EQ(w.xyz[d], r.m.xyz[d] * k);
  EXPECT_EQ(w.charge[0], 0.0);
  for (int s = 1; s <= 14; ++s) {
    // Slot s takes fitted entry s - 1: slot 1 reads values 0 to 2 and slot 14 reads values 39 to
    // 41.
    for (int d = 0; d < 3; ++d) EXPECT_EQ(w.xyz[3 * s + d], sites->values[3 * (s - 1) + d] * k) << s;
    EXPECT_EQ(w.charge[s], charges->values[s - 1]);
  }
  // Each hydrogen: its one charge on itself.
  for (int h = 0; h < 2; ++h) {
    // The hydrogens sit in slots 15 and 16, after the oxygen's block of 15, while their fitted
    // charges are entries 14 and 15.
    for (int d = 0; d < 3; ++d) EXPECT_EQ(w.xyz[3 * (15 + h) + d], r.m.xyz[3 * (1 + h) + d] * k);
    EXPECT_EQ(w.charge[15 + h], charges->values[14 + h]);
  }
  // The region fills 1 + 14 + 2 = 17 slots. Everything from slot 17 on is solvent and must not be
  // marked as changed by the charge update.
  for (std::size_t s = 0; s < w.modified.size(); ++s) EXPECT_EQ(w.modified[s], s < 17 ? 1 : 0) << s;
  // The fitted charges of a neutral region sum to 0.
  double sum = 0.0;
  for (double q : charges->values) sum += q;
  EXPECT_NEAR(sum, 0.0, 1e-6);
}

TEST(QmmmEnergy, GroupsAreSwitchedBetweenTheRadiiAndAGroupAtTheOuterRadiusStays) {
  // Ri 4 A, Ro 9 A: a water inside, one between, an ion exactly at Ro on the x axis (its
  // nearest nucleus is the oxygen at the origin), one just beyond.
  Configuration c = waterAt(3.0, 0.0, 0.0, 1);
  // A group number of its own matters here: the switching factor belongs to a group, so these
  // three atoms are scaled together and separately from the first water.
  const Configuration between = waterAt(0.0, 0.0, 6.5, 2);
  c.insert(c.end(), between.begin(), between.end());
  c.push_back({9.0, 0.0, 0.0, 1.0, 3, 0});
  c.push_back({-9.0001, 0.0, 0.0, -1.0, 4, 0});
  Region r;
  Loop loop(scriptAround({c}, {}, 4.0, 9.0));
  loop.state.uncertainty = true;
  const std::string out = runLoop(r, 1);
  ASSERT_EQ(r.status, 0) << out;
  // 3 + 3 + 1: both waters and the ion at exactly 9 A are kept, and the ion at 9.0001 A is
  // dropped.
  EXPECT_TRUE(contains(out, "DEBUG: kept 7 atoms in solvent\n")) << out;
  const double e1 = prop("QM_SOLV_E");

  std::vector<double> xyz, q;
  expectedField(r.m.xyz, c, 4.0, 9.0, 1.0, xyz, q);
  ASSERT_EQ(q.size(), 7u);
  // Indices follow the configuration: 0 to 2 the inner water, 3 to 5 the one between, 6 the ion.
  // At the outer radius the factor has reached 0, so the ion still counts as kept but adds no
  // field.
  EXPECT_EQ(q[6], 0.0);
  // The full charge of this oxygen is -0.834. A magnitude strictly between 0 and that shows a
  // factor inside (0, 1), so the test really covers the switching zone.
  EXPECT_GT(std::fabs(q[3]), 0.0);
  EXPECT_LT(std::fabs(q[3]), 0.834);
  // The reference is a plain SCF without the loop, in the point charges worked out by the test
  // helper. Agreement in energy checks positions, charges and units together.
  Region ref;
  const double want = ref.scf(0, xyz, q);
  ASSERT_EQ(ref.status, 0);
  EXPECT_NEAR(e1, want, 1e-9);
}

TEST(QmmmEnergy, WithoutASwitchingZoneTheCutIsHardAtTheOuterRadius) {
  // QMMM=5: the first iteration cuts at F2 - 2 = 18 A, the second at F2 + 1 = 21 A, both with
  // the inner radius 4e32 above them.
  Configuration c = waterAt(3.0, 0.0, 0.0, 1);
  // 19.5 A lies between the two cuts, so this water is dropped at 18 and kept at 21. That is what
  // changes the count from 3 to 6.
  const Configuration far = waterAt(0.0, 19.5, 0.0, 2);
  c.insert(c.end(), far.begin(), far.end());
  Region r;
  Loop loop(scriptAround({c}, {}, 0.0, 20.0));
  loop.state.uncertainty = true;
  const std::string out = runLoop(r, 5);
  ASSERT_EQ(r.status, 0) << out;
  const std::size_t first = out.find("DEBUG: kept 3 atoms in solvent\n");
  ASSERT_NE(first, std::string::npos) << out;
  // Searching on from the first hit also checks the order: the smaller cut has to come before the
  // larger one.
  EXPECT_NE(out.find("DEBUG: kept 6 atoms in solvent\n", first), std::string::npos) << out;
  // With the inner radius above the outer there is no switching interval to divide by. A factor
  // computed regardless could print as nan; the far water has to carry its whole charge instead.
  EXPECT_EQ(out.find("nan"), std::string::npos);

  std::vector<double> xyz, q;
  // Only the 21 A cut enters the reference, because the stored field energy is that of the last
  // iteration.
  expectedField(r.m.xyz, c, 4.0e32, 21.0, 1.0, xyz, q);
  ASSERT_EQ(q.size(), 6u);
  EXPECT_EQ(q[3], -0.834);
  Region ref;
  EXPECT_NEAR(prop("QM_SOLV_E"), ref.scf(0, xyz, q), 1e-9);
}

TEST(QmmmEnergy, OneConfigurationHasNoUncertainty) {
  Region r;
  // Each pair holds the energy of a configuration and its van der Waals part. The electrostatic
  // part is the difference, so -3.0 and 1.0 must print as E(eq) = -3 - 1 = -4.
  Loop loop(scriptAround({kNear}, {{-3.0, 1.0}}));
  loop.state.uncertainty = true;
  const std::string out = runLoop(r, 1);
  ASSERT_EQ(r.status, 0);
  EXPECT_TRUE(contains(out, "Calculating uncertainity in energy 1 calculation\n"));
  EXPECT_TRUE(contains(out, " +- 0.000000 (s = 0.000000) [1]\n")) << out;
  EXPECT_TRUE(contains(out, " Es(avg)= ")) << out;
  EXPECT_TRUE(contains(out, "  E(eq) =     -4.000000000 \n")) << out;
  EXPECT_TRUE(contains(out, "  E(Vd) =      1.000000000 \n")) << out;
  // With a single configuration the average over configurations and the energy in the averaged
  // field describe the same SCF, so they must agree.
  EXPECT_NEAR(prop("QM_SOLV_Eavg"), prop("QM_SOLV_E"), 1e-9);
  // Equal configurations: the mean of the squares may round below the squared mean.
  Region same;
  Loop three(scriptAround({kNear, kNear, kNear}));
  three.state.uncertainty = true;
  const std::string again = runLoop(same, 1);
  EXPECT_TRUE(contains(again, " +- 0.000000 (s = 0.000000) [3]\n")) << again;
}

TEST(QmmmEnergy, AveragedFieldWeighsEachConfigurationByOneOverC) {
  const std::vector<Configuration> configs = {waterAt(3.0, 0.0, 0.0, 1), waterAt(0.0, 0.0, 3.2, 1),
                                              waterAt(-3.1, 0.0, 0.0, 1)};
  Region r;
  // The van der Waals mean is (0.5 + 1.5 + 1.0) / 3 = 1.0. The energies average to (-2 - 4 - 3) /
  // 3 = -3, which leaves -3 - 1 = -4 for the electrostatic part.
  Loop loop(scriptAround(configs, {{-2.0, 0.5}, {-4.0, 1.5}, {-3.0, 1.0}}));
  runLoop(r, 1);
  ASSERT_EQ(r.status, 0);
  std::vector<double> xyz, q;
  // expectedField appends, so the three calls build one list of nine charges, each at a third of
  // its strength. The loop has to match one SCF in this combined field, not the mean of three
  // separate energies.
  for (const Configuration& c : configs) expectedField(r.m.xyz, c, 0.0, 20.0, 1.0 / 3.0, xyz, q);
  Region ref;
  EXPECT_NEAR(prop("QM_SOLV_E"), ref.scf(0, xyz, q), 1e-9);
  EXPECT_DOUBLE_EQ(prop("QM_MM_VDW_E"), 1.0);
  EXPECT_DOUBLE_EQ(prop("QM_MM_EQ_E"), -4.0);
}

// psi4 1.3.2: RHF, our 6-31G* (Cartesian d), c1, pk, e/d_convergence 1e-12/1e-10; tests/reference/qmmm/psi4_qmmm_field.py
constexpr double kPsi4Vacuum = -76.010503823799;
// The field lowers the energy by about 0.00098 hartree, roughly 100000 times the tolerance of
// 1e-8, so a field that was left out or scaled wrongly cannot pass.
constexpr double kPsi4Field = -76.011484647462;

TEST(QmmmEnergy, FieldOfTwoSwitchedConfigurationsAgreesWithPsi4) {
  // The first argument is taken by value, so each configuration is built on a copy and the calls
  // can be nested.
  auto with = [](Configuration a, const Configuration& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  // Both configurations mix full and switched groups. The ion of the first is at exactly 9 A and
  // adds nothing, while that of the second, at 7 A, is partly on.
  const std::vector<Configuration> configs = {
      with(with(waterAt(3.0, 0.0, 0.0, 1), waterAt(0.0, 0.0, 6.5, 2)), {{9.0, 0.0, 0.0, 1.0, 3, 0}}),
      with(with(waterAt(0.0, 3.1, 0.5, 1), waterAt(-5.0, 0.0, 1.0, 2)), {{0.0, -7.0, 0.0, 1.0, 3, 0}})};
  Region r;
  Loop loop(scriptAround(configs, {}, 4.0, 9.0));
  runLoop(r, 1);
  ASSERT_EQ(r.status, 0);
  EXPECT_NEAR(prop("QM_VAC_E"), kPsi4Vacuum, 1e-8);
  EXPECT_NEAR(prop("QM_SOLV_E"), kPsi4Field, 1e-8);
}

TEST(QmmmEnergy, PropertiesAndTheFinalEnergyComeFromTheVacuumFieldAndMechanicsEnergies) {
  Region r;
  FakeScript s = scriptAround({kNear, waterAt(3.3, 0.0, 0.0, 1)}, {{-2.0, 0.5}, {-3.0, 1.5}});
  // The two molecules get different energies of opposite sign, so swapping them or adding them
  // instead of subtracting would show in the final energy.
  s.wholeEnergy = -12.5;
  s.quantumEnergy = 2.25;
  Loop loop(s);
  r.o.printLevel = 2;
  const std::string out = runLoop(r, 1);
  ASSERT_EQ(r.status, 0);
  Region vacuum;
  const double e0 = vacuum.scf(0);
  const double e1 = prop("QM_SOLV_E");
  EXPECT_NEAR(prop("QM_VAC_E"), e0, 1e-9);
  EXPECT_LT(e1, e0);
  EXPECT_DOUBLE_EQ(prop("QM_MM_SOLV_E1"), (e1 - prop("QM_VAC_E")) * 627.5095602);
  // No uncertainty was asked for, so the average is stored as 0. The second solvation energy is
  // still formed as average minus vacuum, which leaves minus the vacuum energy in kcal/mol, as the
  // next check expects.
  EXPECT_DOUBLE_EQ(prop("QM_SOLV_Eavg"), 0.0);
  EXPECT_DOUBLE_EQ(prop("QM_MM_SOLV_E2"), -prop("QM_VAC_E") * 627.5095602);
  EXPECT_DOUBLE_EQ(prop("QM_MM_VDW_E"), 1.0);
  // The mean energy is (-2 - 3) / 2 = -2.5, and taking off the van der Waals mean of 1.0 gives
  // -3.5.
  EXPECT_DOUBLE_EQ(prop("QM_MM_EQ_E"), -3.5);
  // The final energy starts from the vacuum value, not from the one in the field. The mechanics
  // part is -12.5 - 2.25 = -14.75 kcal/mol, about -0.0235 hartree.
  EXPECT_DOUBLE_EQ(r.energy, prop("QM_VAC_E") + (-12.5 - 2.25) * 0.0015936012188902426);
  EXPECT_TRUE(contains(out, " Eqm1(small) = ")) << out;
  // The samples 0.5 and 1.5 each lie 0.5 from their mean. The electrostatic values are -2 - 0.5 =
  // -2.5 and -3 - 1.5 = -4.5, each 1.0 from -3.5, which gives the spread in the next line.
  EXPECT_TRUE(contains(out, " Evdw(sm-sl) =       1.00000000  +-       0.50000000 kcal/mol \n")) << out;
  EXPECT_TRUE(contains(out, " EEq(sm-sl)  =      -3.50000000  +-       1.00000000 kcal/mol \n")) << out;
}

TEST(QmmmEnergy, SavedConfigurationsBecomeNumberedMoleculeDirectories) {
  struct Case {
    std::int32_t saveCount;
    std::vector<std::int32_t> configurations;  // 1-based, in directory order
  };
  // Saving n of 10 takes evenly spaced configurations ending with the last: n = 2 takes 5 and 10.
  // Asking for 12 saves the 10 there are, although the message still quotes 12.
  const Case cases[] = {{1, {10}}, {2, {5, 10}}, {10, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}}, {12, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.saveCount);
    qvtest::TempDir dir("qv-qmmm-save");
    // The loop's run, not the active one: the directories go below its job directory.
    qv::common::BackendRun run;
    std::snprintf(run.paths.jobDirectory, sizeof run.paths.jobDirectory, "%s", dir.path().c_str());
    std::vector<Configuration> configs;
    for (int j = 1; j <= 10; ++j) {
      Configuration one = waterAt(3.0, 0.0, 0.0, 1);
      // Its x coordinate of 10 + j marks the configuration, so the saved file itself shows which
      // one was written.
      one.push_back({10.0 + j, 0.0, 0.0, 0.0, 2, 1});  // kept with the region when saved
      configs.push_back(one);
    }
    Region r;
    r.run = &run;
    Loop loop(scriptAround(configs));
    loop.state.saveCount = c.saveCount;
    loop.state.savePrefix = "conf";
    const std::string out = runLoop(r, 1);
    ASSERT_EQ(r.status, 0) << out;
    EXPECT_TRUE(contains(out, " Extracting " + std::to_string(c.saveCount) + " of 10 configurations for later viewing\n"));
    for (std::size_t k = 0; k < c.configurations.size(); ++k) {
      char name[32];
      // Directories are numbered in the order of saving, not by configuration: with two saved,
      // conf.0001 holds configuration 5, whose flagged atom is at x = 15.
      std::snprintf(name, sizeof name, "conf.%04zu", k + 1);
      const std::filesystem::path mol = dir.path() / name;
      EXPECT_EQ(qvtest::readFile(mol / "MOLTAG"), "Quorvel molecule directory\n") << name;
      const std::string input = qvtest::readFile(mol / "input");
      EXPECT_EQ(input.rfind("SOPT MMFF94 PARTIAL SKIPCALCULATION\n Reoreded Qm-Mm system\n", 0), 0u) << input;
      // The quantum atoms (not their sites) and the flagged atom, numbered in order.
      char flagged[64];
      // The first number counts the atoms written, the second is the slot in the whole molecule:
      // the region has slots 0 to 16, the water 17 to 19, the flagged atom 20. Likewise the
      // hydrogens are 1 and 2 in the file but 15 and 16 in the molecule.
      std::snprintf(flagged, sizeof flagged, "3 20 %.6f 0.000000 0.000000\n", 10.0 + c.configurations[k]);
      EXPECT_TRUE(contains(input, flagged)) << input;
      EXPECT_TRUE(contains(input, "0 0 ")) << input;
      EXPECT_TRUE(contains(input, "1 15 ")) << input;
      EXPECT_TRUE(contains(input, "2 16 ")) << input;
      // Two heading lines and four atoms leave no room in seven lines for the 14 charge sites or
      // the unflagged water.
      EXPECT_EQ(count(input, "\n"), 7) << input;
    }
    char next[32];
    std::snprintf(next, sizeof next, "conf.%04zu", c.configurations.size() + 1);
    EXPECT_FALSE(std::filesystem::exists(dir.path() / next));
  }
}

TEST(QmmmEnergy, AFitThatLeavesNoSitesIsAnInternalConsistencyError) {
  // A basis with an f shell: the fit stores no sites and returns 0.
  Region r("STO-3G");
  // The vacuum SCF has to finish before the basis is altered, because its orbitals and energy are
  // what the loop is then given.
  r.scf(0);
  ASSERT_EQ(r.status, 0);
  // A reference into the region's own basis: retyping its last shell below changes what the fit
  // sees, while the orbitals still come from the unaltered basis.
  BasisSet& b = r.basis.buf->get();
  std::vector<ShellRecord> shells(b.shells.data(), b.shells.data() + b.nshell);
  shells.back().type = kShellF;
  b.shells = F1<ShellRecord>(shells.data(), static_cast<std::int64_t>(shells.size()));
  Loop loop(scriptAround({kNear}));
  double energy[2] = {r.energy, 0.0};
  const LoopCall run = callLoop(r, b, energy);
  EXPECT_EQ(run.status, 1);
  EXPECT_TRUE(contains(run.messages, "Internal Consistency error")) << run.messages;
  EXPECT_EQ(findProp("Q1_COORDS", nullptr), nullptr);
  // The failure has to come before any mechanics: no sites are stored, the whole molecule is not
  // run and the vacuum energy is left as it was.
  EXPECT_EQ(loop.fake.whole().runs, 0);
  EXPECT_EQ(energy[0], r.energy);
}

TEST(QmmmEnergy, AnScfFailureInTheFieldIsTheJobStatus) {
  Region r;
  Loop loop(scriptAround({kNear}));
  // GUESS=ALL with one cycle: the vacuum SCF is allowed to finish first, then one cycle only.
  r.o.guessAll = true;
  Region vacuum;
  vacuum.scf(0);
  // The converged vacuum orbitals become the starting guess of r. They come from a separate
  // Region, so the one-cycle limit set next does not touch the SCF that produced them.
  r.ea = vacuum.ea, r.ca = vacuum.ca;
  r.o.maxCycles = 1;
  // One cycle from the vacuum orbitals cannot bring the density change in the field down to 1e-12,
  // so the SCF is certain to end unconverged.
  r.o.converge = ScfConvergence{ScfConvergenceKind::rmsDensity, 1e-12};
  double energy[2] = {vacuum.energy, 0.0};
  const LoopCall run = callLoop(r, r.basis.get(), energy);
  EXPECT_EQ(run.status, -29);
  EXPECT_TRUE(contains(run.messages, "Error generating polarized wavefunction -29\n")) << run.messages;
  EXPECT_EQ(energy[0], vacuum.energy);
}

TEST(QmmmEnergy, AFailedMechanicsStepIsAGeneralFailureWhateverItsCode) {
  // Two unrelated codes must both end as status 1; the original code survives only in the message.
  for (const std::int32_t code : {99, 6}) {
    SCOPED_TRACE(code);
    Region r;
    FakeScript s = scriptAround({kNear});
    s.failures["startMmMinimize2"] = code;
    Loop loop(s);
    const std::string out = runLoop(r, 1);
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(contains(out, "The mechanics step of the QM/MM loop failed (" + std::to_string(code) + ")")) << out;
  }
}

TEST(QmmmEnergy, APointListBeyondMemoryEndsWithStatusEight) {
  Region r;
  FakeScript s = scriptAround({kNear});
  // Three atoms in each of 2^30 configurations make 3221225472, and the reported count is 3 more.
  // That is beyond a signed 32-bit integer, so the size has to be formed in 64 bits for the
  // message to be right.
  s.runs[0].configurations = 1 << 30;  // never read: the list is asked for first
  Loop loop(s);
  qvtest::MessageCapture capture;
  const scf_test::Printed p = scf_test::printedBy([&] { r.scf(1); });
  // Running out of memory stops the job instead of returning, so the status is read from printedBy
  // and not from the region.
  EXPECT_EQ(p.stopStatus, 8);
  EXPECT_TRUE(contains(capture.text(), "Out of memory (3221225475)\n")) << capture.text();
}

// The fit of every iteration gets the library settings of its own record, with no print of the
// populations or of the fit.
TEST(QmmmEnergy, ChargeFitSettingsAreTheFitLibrarysSettings) {
  const qv::esp::ChelpSettings c = qv::qmmm::chelpSettings(qv::qmmm::ChargeFitSettings{});
  const std::pair<const char*, std::int32_t> integers[] = {{"naturalPopulations", c.naturalPopulations},
                                                           {"mullikenPopulations", c.mullikenPopulations},
                                                           {"print", c.print},
                                                           {"weights", c.weights},
                                                           {"extraCentres", c.extraCentres},
                                                           {"pointShells", c.pointShells},
                                                           {"resolution", c.resolution},
                                                           {"polarisation", c.polarisation},
                                                           {"fitMode", c.fitMode},
                                                           {"externalPotential", c.externalPotential},
                                                           {"printLevel", c.printLevel},
                                                           {"qsar", c.qsar}};
  // Matched to the names above by position, so a new setting has to be inserted at the same place
  // in both lists. The name is printed on a mismatch to show which entry is meant.
  const std::int32_t expected[] = {0, 0, 0, 0, 3, 3, 1, 0, 2, -1, 3, 0};
  for (std::size_t k = 0; k < std::size(expected); ++k)
    EXPECT_EQ(integers[k].second, expected[k]) << integers[k].first;
  EXPECT_EQ(c.within, 0.025);
  EXPECT_EQ(c.svdThreshold, 1.0e-5);
  EXPECT_EQ(c.shellRadius, 20.0);
}

}  // namespace
