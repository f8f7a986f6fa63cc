// Bond matrix from the deck or from radii, and the Ghose-Crippen atom types and LogP.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "capture.h"
#include "qv/property/logp.h"

using qv::property::BondMatrix;
using qv::property::geominfo;
using qv::property::ghosecrippen;
using qv::property::ghosetype;

using namespace qv;

namespace {

// A molecule given by its atoms and bonds (from 1, with their kind).
struct Drawn {
  const char* name;
  std::vector<std::int32_t> z;
  std::vector<std::array<int, 3>> bonds;
};

BondMatrix matrix(const Drawn& m) {
  const std::size_t n = m.z.size();
  BondMatrix b(n * n, 0);
  for (const auto& [i, j, k] : m.bonds) b[(i - 1) * n + (j - 1)] = b[(j - 1) * n + (i - 1)] = k;
  return b;
}

std::vector<int> types(const Drawn& m) {
  BondMatrix b = matrix(m);
  qv::property::pyrroleBondsSingle(static_cast<std::int32_t>(m.z.size()), m.z.data(), b);
  qv::property::ringCarbonylBondsSingle(static_cast<std::int32_t>(m.z.size()), m.z.data(), b);
  std::vector<int> t;
  for (std::int32_t a = 0; a < static_cast<std::int32_t>(m.z.size()); ++a)
    t.push_back(ghosetype(a, static_cast<std::int32_t>(m.z.size()), m.z.data(), b, 0));
  return t;
}

const Drawn kMethane{"methane", {6, 1, 1, 1, 1}, {{1, 2, 1}, {1, 3, 1}, {1, 4, 1}, {1, 5, 1}}};
const Drawn kBenzene{"benzene",
                     {6, 6, 6, 6, 6, 6, 1, 1, 1, 1, 1, 1},
                     {{1, 2, 5}, {2, 3, 5}, {3, 4, 5}, {4, 5, 5}, {5, 6, 5}, {6, 1, 5}, {1, 7, 1}, {2, 8, 1}, {3, 9, 1},
                      {4, 10, 1}, {5, 11, 1}, {6, 12, 1}}};
// CH3-C(=O)-O-H
const Drawn kAceticAcid{"acetic acid",
                        {6, 6, 8, 8, 1, 1, 1, 1},
                        {{1, 2, 1}, {2, 3, 2}, {2, 4, 1}, {4, 8, 1}, {1, 5, 1}, {1, 6, 1}, {1, 7, 1}}};
// C6H5-NO2 with both oxygens terminal and single-bonded
const Drawn kNitrobenzene{"nitrobenzene",
                          {6, 6, 6, 6, 6, 6, 7, 8, 8, 1, 1, 1, 1, 1},
                          {{1, 2, 5}, {2, 3, 5}, {3, 4, 5}, {4, 5, 5}, {5, 6, 5}, {6, 1, 5}, {1, 7, 1}, {7, 8, 1},
                           {7, 9, 1}, {2, 10, 1}, {3, 11, 1}, {4, 12, 1}, {5, 13, 1}, {6, 14, 1}}};
// CH3-OH, CH3-Cl, CH3-NH2, H2O
const Drawn kMethanol{"methanol", {6, 8, 1, 1, 1, 1}, {{1, 2, 1}, {2, 6, 1}, {1, 3, 1}, {1, 4, 1}, {1, 5, 1}}};
const Drawn kChloromethane{"chloromethane", {6, 17, 1, 1, 1}, {{1, 2, 1}, {1, 3, 1}, {1, 4, 1}, {1, 5, 1}}};
const Drawn kMethylamine{"methylamine",
                         {6, 7, 1, 1, 1, 1, 1},
                         {{1, 2, 1}, {1, 3, 1}, {1, 4, 1}, {1, 5, 1}, {2, 6, 1}, {2, 7, 1}}};
const Drawn kWater{"water", {8, 1, 1}, {{1, 2, 1}, {1, 3, 1}}};
// C6H5-N(=O)-O as SD files carry a nitro group (N+, O-)
const Drawn kChargedNitro{"charged nitrobenzene",
                          {6, 6, 6, 6, 6, 6, 7, 8, 8, 1, 1, 1, 1, 1},
                          {{1, 2, 5}, {2, 3, 5}, {3, 4, 5}, {4, 5, 5}, {5, 6, 5}, {6, 1, 5}, {1, 7, 1}, {7, 8, 2},
                           {7, 9, 1}, {2, 10, 1}, {3, 11, 1}, {4, 12, 1}, {5, 13, 1}, {6, 14, 1}}};
// Furan with all ring bonds aromatic, as a SMILES or an aromatic-bond file gives it
const Drawn kFuran{"furan",
                   {8, 6, 6, 6, 6, 1, 1, 1, 1},
                   {{1, 2, 5}, {2, 3, 5}, {3, 4, 5}, {4, 5, 5}, {5, 1, 5}, {2, 6, 1}, {3, 7, 1}, {4, 8, 1}, {5, 9, 1}}};
// Pyrrole the same way: its N and the carbons beside it take the pyrrole types
const Drawn kPyrrole{"pyrrole",
                     {7, 6, 6, 6, 6, 1, 1, 1, 1, 1},
                     {{1, 2, 5}, {2, 3, 5}, {3, 4, 5}, {4, 5, 5}, {5, 1, 5}, {1, 6, 1}, {2, 7, 1}, {3, 8, 1}, {4, 9, 1},
                      {5, 10, 1}}};

}  // namespace

TEST(GhoseCrippen, AtomTypesOfDrawnMolecules) {
  struct Case {
    const Drawn* m;
    std::vector<int> want;
  };
  const std::vector<Case> cases = {
      {&kMethane, {1, 46, 46, 46, 46}},
      {&kBenzene, {24, 24, 24, 24, 24, 24, 47, 47, 47, 47, 47, 47}},
      {&kAceticAcid, {1, 40, 58, 57, 51, 51, 51, 50}},
      {&kNitrobenzene, {26, 24, 24, 24, 24, 24, 76, 61, 61, 47, 47, 47, 47, 47}},
      {&kMethanol, {5, 56, 47, 47, 47, 50}},
      {&kChloromethane, {5, 86, 47, 47, 47}},
      {&kMethylamine, {5, 66, 47, 47, 47, 50, 50}},
      {&kWater, {59, 50, 50}},
      {&kChargedNitro, {26, 24, 24, 24, 24, 24, 76, 61, 61, 47, 47, 47, 47, 47}},
      {&kFuran, {60, 33, 24, 24, 33, 48, 47, 47, 48}},
      {&kPyrrole, {73, 33, 24, 24, 33, 50, 48, 47, 47, 48}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.m->name);
    EXPECT_EQ(types(*c.m), c.want);
  }
}

TEST(GhoseCrippen, TheSumAndTheAtomsThatStopIt) {
  double logp = 99.0;
  ASSERT_EQ(ghosecrippen(5, kMethane.z.data(), matrix(kMethane), logp, 0, {}), 0);
  EXPECT_NEAR(logp, -0.6037 + 4 * 0.4234, 1e-12);
  ASSERT_EQ(ghosecrippen(12, kBenzene.z.data(), matrix(kBenzene), logp, 0, {}), 0);
  EXPECT_NEAR(logp, 6 * -0.022 + 6 * 0.361, 1e-12);
  // Boron has no types; an atom without bonds has none either.
  const Drawn borane{"borane", {5, 1, 1, 1}, {{1, 2, 1}, {1, 3, 1}, {1, 4, 1}}};
  const Drawn apart{"apart", {6, 1, 1, 1, 1, 8}, {{1, 2, 1}, {1, 3, 1}, {1, 4, 1}, {1, 5, 1}}};
  for (const Drawn* m : {&borane, &apart}) {
    SCOPED_TRACE(m->name);
    OutputCapture cap;
    logp = 99.0;
    EXPECT_EQ(ghosecrippen(static_cast<std::int32_t>(m->z.size()), m->z.data(), matrix(*m), logp, 3,
                           {"B1", "H2", "H3", "H4", "H5", "O6"}),
              4);
    EXPECT_EQ(logp, 99.0);
    EXPECT_NE(cap.text().find("for Ghose/Crippen analysis"), std::string::npos) << cap.text();
  }
}

TEST(BondMatrix, FromRadiiAndFromTheDeck) {
  // Water with the oxygen last, bohr.
  const std::vector<std::int32_t> z = {1, 1, 8};
  const std::vector<double> r = {0.0, 1.43, -0.89, 0.0, -1.43, -0.89, 0.0, 0.0, 0.22};
  {
    OutputCapture cap;
    const BondMatrix b = geominfo(3, z.data(), r.data(), {}, 2, 7, 1.2);
    EXPECT_EQ(b, (BondMatrix{0, 0, 1, 0, 0, 1, 1, 1, 0}));
    EXPECT_NE(cap.text().find("Geometry information (nearest neighbor)"), std::string::npos);
    EXPECT_NE(cap.text().find("    1-   3 0.9579"), std::string::npos) << cap.text();
    EXPECT_NE(cap.text().find("    1-   3-   2"), std::string::npos);
  }
  const std::vector<std::string> deck = {"MMFF94", "title", "0 1", "HESSIAN", "    1   13   13", "    1    3    1",
                                         "    2    3    2", "ENDHESSIAN"};
  EXPECT_EQ(geominfo(3, z.data(), r.data(), deck, 0, 0, 1.2), (BondMatrix{0, 0, 1, 0, 0, 2, 1, 2, 0}));
  // A malformed entry keeps what was read before it; no section gives no bonds.
  std::vector<std::string> bad = deck;
  bad[6] = "    x    3    2";
  EXPECT_EQ(geominfo(3, z.data(), r.data(), bad, 0, 0, 1.2), (BondMatrix{0, 0, 1, 0, 0, 0, 1, 0, 0}));
  EXPECT_EQ(geominfo(3, z.data(), r.data(), {"MMFF94", "t", "0 1"}, 0, 0, 1.2), BondMatrix(9, 0));
}

namespace {
struct TypedMolecule {
  const char* smiles;
  std::vector<std::int32_t> z;
  std::vector<std::array<int, 3>> bonds;
  std::vector<int> types;  // -1: untyped
  double logp;             // 0 when some atom is untyped
  std::vector<std::array<int, 3>> kekule;  // the bonds as a Kekule structure (RDKit's)
  double wildmanCrippen;                   // RDKit's Crippen.MolLogP, another atom-type model
};
const std::vector<TypedMolecule> kTyped = {
#include "ghose_crippen_reference.inc"
};

// The reference LogP from these bonds, or status 4 where the reference leaves an atom untyped.
void expectReferenceLogP(const TypedMolecule& m, const BondMatrix& bonds) {
  double logp = 0.0;
  const std::int32_t status = ghosecrippen(static_cast<std::int32_t>(m.z.size()), m.z.data(), bonds, logp, 0, {});
  const bool typed = std::find(m.types.begin(), m.types.end(), -1) == m.types.end();
  EXPECT_EQ(status, typed ? 0 : 4);
  if (typed) {
    EXPECT_NEAR(logp, m.logp, 1e-4);
  }
}

}  // namespace

TEST(GhoseCrippen, AgreesWithASeparateReadingOfTheRulesOnRDKitMolecules) {
  for (const TypedMolecule& m : kTyped) {
    SCOPED_TRACE(m.smiles);
    const Drawn d{m.smiles, m.z, m.bonds};
    EXPECT_EQ(types(d), m.types);
    expectReferenceLogP(m, matrix(d));
  }
}

// A file's Kekule structure (alternating single and double bonds, as SD files from RDKit and Open
// Babel carry) gives the aromatic types and the LogP of the aromatic bonds.
TEST(GhoseCrippen, KekuleStructuresTypeTheirRingsAsAromatic) {
  for (const TypedMolecule& m : kTyped) {
    SCOPED_TRACE(m.smiles);
    const Drawn kekule{m.smiles, m.z, m.kekule};
    BondMatrix b = matrix(kekule);
    qv::property::aromaticFromKekule(static_cast<std::int32_t>(m.z.size()), m.z.data(), b);
    EXPECT_EQ(b, matrix(Drawn{m.smiles, m.z, m.bonds}));
    expectReferenceLogP(m, matrix(kekule));
  }
}

// RDKit's Crippen LogP is Wildman and Crippen's later model (other types, other contributions), so
// the two differ by design; a typing fault (a nitro oxygen taken for a carbonyl one, a ring oxygen
// left untyped, a xanthine's urea carbon or a diarylamine's ring carbon without a type) shows as a
// gap of more than a unit, or as a molecule that fails.
TEST(GhoseCrippen, DrugsCloseToRDKitsCrippenLogP) {
  const std::vector<std::string> drugs = {
      "CC(=O)CC(c1ccccc1)c1c(O)c2ccccc2oc1=O",
      "Cc1ncc([N+](=O)[O-])n1CCO",
      "Cc1cc(NS(=O)(=O)c2ccc(N)cc2)no1",
      "NS(=O)(=O)c1cc(C(=O)O)c(NCc2ccco2)cc1Cl",
      "O=C1CN(/N=C/c2ccc([N+](=O)[O-])o2)C(=O)N1",
      "COC(=O)[C@H](c1ccccc1Cl)N1CCc2sccc2C1",
      "OC(=O)c1cn(C2CC2)c2cc(N3CCNCC3)c(F)cc2c1=O",
      "Brc1ccc2NC(=O)CN=C(c3ccccn3)c2c1",
      "OC(Cn1cncn1)(Cn1cncn1)c1ccc(F)cc1F",
      "CC(=O)OCC[N+](C)(C)C",
      "Cn1cnc2c1c(=O)n(C)c(=O)n2C",
      "Cn1c2nc[nH]c2c(=O)n(C)c1=O",
      "O=c1[nH]cc(F)c(=O)[nH]1",
      "Nc1nc2n(COCCO)cnc2c(=O)[nH]1",
      "Cc1ccc(NC(=O)c2ccc(CN3CCN(C)CC3)cc2)cc1Nc1nccc(n1)-c1cccnc1",
      "OC(=O)Cc1ccccc1Nc1c(Cl)cccc1Cl",
      "CCC1(c2ccccc2)C(=O)NC(=O)NC1=O",
      "CN(C)C(=N)N=C(N)N",
      "NC(N)=Nc1nc(CSCC/C(N)=N/S(N)(=O)=O)cs1",
      "Clc1ccccc1C(c1ccccc1)(c1ccccc1)n1ccnc1",
      "NC(=O)N1c2ccccc2C=Cc2ccccc21"};
  for (const std::string& smiles : drugs) {
    SCOPED_TRACE(smiles);
    const auto m = std::find_if(kTyped.begin(), kTyped.end(), [&](const TypedMolecule& t) { return t.smiles == smiles; });
    ASSERT_NE(m, kTyped.end());
    const Drawn d{m->smiles, m->z, m->bonds};
    double logp = 0.0;
    ASSERT_EQ(ghosecrippen(static_cast<std::int32_t>(m->z.size()), m->z.data(), matrix(d), logp, 0, {}), 0);
    EXPECT_NEAR(logp, m->wildmanCrippen, 1.2);
  }
}
