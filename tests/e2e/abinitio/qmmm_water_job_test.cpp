// The shipped qv_abinitio on a QM/MM job over the mechanics library: RHF/6-31G* water among
// eight MMFF94 waters, QMATOMS=3 QMMM=1.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "abinitio_job.h"
#include "qv/mm/mm_deck.h"
#include "qv/mm/mm_molecule.h"

namespace {

using namespace abinitio_e2e;

// psi4 1.3.2: RHF, our 6-31G* (Cartesian d), c1, pk, e/d_convergence 1e-12/1e-10; RDKit MMFF94 charges;
// tests/reference/qmmm/psi4_qmmm_water.py
constexpr double kPsi4WaterVacuum = -76.0104815691;
constexpr double kPsi4WaterInWaters = -76.0149425912;

double propValue(const Job& job, const std::string& name) {
  const std::string text = readFile(job.file("proparc"));
  const std::string key = "PROP VALUE " + name + " = ";
  const std::size_t at = text.find(key);
  return at == std::string::npos ? std::nan("") : std::stod(text.substr(at + key.size()));
}

// The values of the lines that begin with start, in order.
std::vector<double> valuesAfter(const Job& job, const std::string& start) {
  std::vector<double> v;
  for (const std::string& line : job.output)
    if (line.rfind(start, 0) == 0) v.push_back(std::stod(line.substr(start.size())));
  return v;
}

TEST(QmmmWaterJob, FieldOfTheMmffWatersAgreesWithPsi4AndTheVacuumWithThePlainJob) {
  const Job job = runJob("qmmm_water");
  expectEnd(job, 0, "Successful completion");
  const Job plain = runJob("qmmm_water_vacuum");
  expectEnd(plain, 0, "Successful completion");
  // The first SCF of the QM/MM job is the plain one (both print E(HF) to nine decimals).
  const std::vector<double> scf = valuesAfter(job, "  E(HF) = "), alone = valuesAfter(plain, "  E(HF) = ");
  ASSERT_GE(scf.size(), 2u);
  ASSERT_EQ(alone.size(), 1u);
  EXPECT_NEAR(scf[0], alone[0], 1e-9);
  EXPECT_NEAR(propValue(job, "QM_VAC_E"), alone[0], 1e-8);  // the property archive keeps ten digits
  EXPECT_NEAR(alone[0], kPsi4WaterVacuum, 1e-8);
  EXPECT_NEAR(propValue(job, "QM_SOLV_E"), kPsi4WaterInWaters, 1e-6);
  EXPECT_NEAR(scf.back(), kPsi4WaterInWaters, 1e-6);
}

TEST(QmmmWaterJob, FinalEnergyFollowsFromTheMechanicsReport) {
  const Job job = runJob("qmmm_water");
  expectEnd(job, 0, "Successful completion");
  // The mechanics reports (kJ/mol): whole system and region at the set-up, region and whole
  // system in the loop.
  const std::vector<double> totals = valuesAfter(job, "    Totals      ");
  ASSERT_EQ(totals.size(), 4u);
  const double mechanics = (totals[3] - totals[2]) / 4.184;  // kcal/mol
  const std::vector<double> final = valuesAfter(job, "  E(HF)  = ");
  ASSERT_EQ(final.size(), 1u);
  EXPECT_NEAR(final[0], propValue(job, "QM_VAC_E") + mechanics * 0.0015936012188902426, 2e-7);
  // The MM waters' strain and their nonbonded terms (FARMPM=1 grid) nearly cancel here; the part
  // must be there and finite.
  EXPECT_TRUE(std::isfinite(mechanics));
  EXPECT_GT(std::fabs(mechanics), 1e-3);
}

TEST(QmmmWaterJob, SavedConfigurationIsAMoleculeDirectoryTheMechanicsDeckReaderTakes) {
  const Job job = runJob("qmmm_water_saved");
  expectEnd(job, 0, "Successful completion");
  const fs::path dir = job.dir.path / "conf.0001";
  EXPECT_EQ(readFile(dir / "MOLTAG"), "Quorvel molecule directory\n");
  EXPECT_FALSE(fs::exists(job.dir.path / "conf.0002"));  // one configuration per run
  std::FILE* f = std::fopen((dir / "input").c_str(), "r");
  ASSERT_NE(f, nullptr);
  char line[256];
  for (int k = 0; k < 3; ++k) ASSERT_NE(std::fgets(line, sizeof line, f), nullptr);
  std::int32_t status = 0;
  qv::mm::MmMoleculePtr mol(qv::mm::createMmMolecule(40, 0, "SOPT MMFF94", &status));
  ASSERT_EQ(status, 0);
  EXPECT_EQ(qv::mm::readMmInput(f, 40, nullptr, mol.get()), 0);
  std::fclose(f);
  // The surroundings and the quantum water, without its charge sites.
  EXPECT_EQ(mol->atomCount, 27);
}

}  // namespace
