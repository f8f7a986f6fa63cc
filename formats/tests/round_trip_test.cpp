// The peers' round trip (fixtures/round_trip/, made by tests/reference/formats/peer_round_trip.py):
// 15 molecules (ions and salts, a zwitterion, stereo centres and a stereo double bond, aromatic
// heterocycles, an organotin, a pentapeptide), each as RDKit writes it in SD, PDB, XYZ and SMILES
// and as Open Babel writes it in SD, mol2, PDB, XYZ and SMILES. Each file is read, written in every
// format we write and read back; every heavy atom must come out as the peers read the molecule
// (element, formal charge, hydrogens, valence), the SD bonds in a Kekule form, the mol2 types
// those Open Babel gives, a 3D build from SMILES without two atoms on top of each other, and the
// residues of the files that have them (the peptide's PDB and mol2) kept in our mol2 and PDB.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>

#include "formats_fixture.h"
#include "qv/formats/macromodel.h"

using qv::formats::MolList;
using qv::molecule::CenterRecord;
using qv::molecule::LinkRecord;
using qv::molecule::StructureRecord;

namespace {

const char* const kInputs[] = {"rdkit.sdf", "rdkit.pdb", "rdkit.xyz", "rdkit.smi", "obabel.sdf",
                               "obabel.mol2", "obabel.pdb", "obabel.xyz", "obabel.smi"};
struct Output {
  const char* kind;
  const char* extension;
};
const Output kOutputs[] = {{"sdf ", ".sdf"}, {"Syb2", ".mol2"}, {"pdb ", ".pdb"}, {"xyz ", ".xyz"}, {"Smil", ".smi"}};

struct Expected {
  std::vector<std::string> atoms;  // element:charge:hydrogens:valence per heavy atom
  std::vector<std::string> types;  // Open Babel's mol2 types of the heavy atoms
  std::vector<std::string> residues;  // name:number:chain per heavy atom, for files with residues
};

std::map<std::string, Expected> readExpected(const std::string& path) {
  std::map<std::string, Expected> out;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream f(line);
    std::string name, input, word;
    f >> name >> input;
    Expected& e = out[name + "/" + input];
    std::vector<std::string> words;
    while (f >> word) words.push_back(word);
    if (!words.empty() && words[0] == "types") e.types.assign(words.begin() + 1, words.end());
    else if (!words.empty() && words[0] == "residues") e.residues.assign(words.begin() + 1, words.end());
    else e.atoms = words;
  }
  return out;
}

// The lines of an expected-facts file: the file name, its atoms' facts, and what follows a '|'
// (the bonds), comments and empty lines skipped.
struct FactLine {
  std::string name;
  std::vector<std::string> atoms;
  std::string bonds;
};

std::vector<FactLine> readFactLines(const std::string& path) {
  std::vector<FactLine> out;
  std::ifstream in(path);
  std::string line, word;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    const size_t bar = line.find('|');
    FactLine fact;
    std::istringstream f(line.substr(0, bar));
    f >> fact.name;
    while (f >> word) fact.atoms.push_back(word);
    if (bar != std::string::npos) fact.bonds = line.substr(bar + 1);
    out.push_back(std::move(fact));
  }
  return out;
}

int wholeCharge(const CenterRecord* a) {
  return CenterHasFormalCharge(a) && a->formalCharge.denominator == 1 ? a->formalCharge.numerator : 0;
}

// The heavy atoms as a peer reads them: aromatic bonds in their Kekule form.
std::vector<std::string> factsOf(const qv::molecule::MoleculeRecord* m) {
  const StructureRecord* s = m->mainStructure;
  const std::vector<int> orders = qv::formats::KekuleOrders(s);
  std::vector<int> valence(static_cast<size_t>(s->centerCount), 0), hydrogens(valence);
  for (int i = 0; i < s->linkCount; ++i) {
    const LinkRecord* l = s->links[i];
    const int o = orders[static_cast<size_t>(i)];
    if (o <= 0) continue;
    for (const CenterRecord* end : {l->center1, l->center2}) {
      valence[static_cast<size_t>(end->scratchIndex)] += o;
      if (otherEnd(l, end)->atomicNumber == 1) ++hydrogens[static_cast<size_t>(end->scratchIndex)];
    }
  }
  std::vector<std::string> out;
  for (int i = 0; i < s->centerCount; ++i) {
    const CenterRecord* a = s->centers[i];
    if (a->atomicNumber == 1) continue;
    out.push_back(std::string(qv::molecule::elementSymbol(a->atomicNumber)) + ":" + std::to_string(wholeCharge(a)) + ":" +
                  std::to_string(hydrogens[static_cast<size_t>(i)]) + ":" + std::to_string(valence[static_cast<size_t>(i)]));
  }
  return out;
}

// The residue of each heavy atom as name:number:chain; "-" for an atom outside every residue.
std::vector<std::string> residuesOf(const qv::molecule::MoleculeRecord* m) {
  const StructureRecord* s = m->mainStructure;
  std::vector<std::string> out;
  for (int i = 0; i < s->centerCount; ++i) {
    const CenterRecord* a = s->centers[i];
    if (a->atomicNumber == 1) continue;
    const qv::molecule::ResidueRecord* r = a->residue;
    if (!r) {
      out.push_back("-");
      continue;
    }
    const std::string chain = r->chain && r->chain->label[0] != '~' ? r->chain->label : "";
    out.push_back(std::string(r->name ? r->name : "") + ":" + std::to_string(r->seqNo) + ":" + chain);
  }
  return out;
}

std::vector<std::string> sorted(std::vector<std::string> v) {
  std::sort(v.begin(), v.end());
  return v;
}

// The mol2 types of the heavy atoms, in the file's order.
std::vector<std::string> mol2Types(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  std::string line;
  bool atoms = false;
  while (std::getline(in, line)) {
    if (line.rfind("@<TRIPOS>", 0) == 0) {
      atoms = line.rfind("@<TRIPOS>ATOM", 0) == 0;
      continue;
    }
    std::istringstream f(line);
    std::string field[6];
    if (!atoms || !(f >> field[0] >> field[1] >> field[2] >> field[3] >> field[4] >> field[5])) continue;
    if (field[5] != "H") out.push_back(field[5]);
  }
  return out;
}

// The bond types of a V2000 block.
std::vector<int> sdBondTypes(const std::string& text) {
  std::istringstream in(text);
  std::string line;
  for (int i = 0; i < 4 && std::getline(in, line);) ++i;
  const int atoms = std::stoi(line.substr(0, 3)), bonds = std::stoi(line.substr(3, 3));
  for (int i = 0; i < atoms; ++i) std::getline(in, line);
  std::vector<int> out;
  for (int i = 0; i < bonds && std::getline(in, line); ++i) out.push_back(std::stoi(line.substr(6, 3)));
  return out;
}

// Non-bonded pairs as close as the peers' bonding by distance takes for bonded (covalent radii and
// 0.45 A).
int clashes(const StructureRecord* s) {
  int n = 0;
  for (int i = 0; i < s->centerCount; ++i)
    for (int j = i + 1; j < s->centerCount; ++j) {
      const CenterRecord *a = s->centers[i], *b = s->centers[j];
      const double d = std::hypot(a->x - b->x, a->y - b->y, a->z - b->z);
      const double limit =
          qv::molecule::covalentRadius(a->atomicNumber) + qv::molecule::covalentRadius(b->atomicNumber) + 0.45;
      n += d < limit && !GetLink(a, b);
    }
  return n;
}

TEST(PeerRoundTrip, EveryFileWrittenInEveryFormatReadsAsThePeersReadTheMolecule) {
  const std::string dir = std::string(QV_FORMATS_FIXTURES) + "/round_trip/";
  const auto expected = readExpected(dir + "expected.txt");
  ASSERT_FALSE(expected.empty());
  std::vector<std::string> wrong;
  for (const auto& [key, want] : expected) {
    const std::string input = key.substr(key.find('/') + 1);
    const bool fromSmiles = input.size() > 4 && input.compare(input.size() - 4, 4, ".smi") == 0;
    AnsweringHost host;
    host.answer = 3;  // "Add Bonds" as qv_molconv answers; no hydrogens added
    host.answerOnly = "bonds";
    MolList list;
    list.SetAlerts(&host);
    std::string message;
    if (qv::formats::ReadMoleculeFile(dir + key, 0, list, message) != 0 || list.Count() != 1) {
      wrong.push_back(key + ": not read: " + message);
      continue;
    }
    // Bonds perceived from an XYZ file may put a charge on an equivalent atom (either oxygen of a
    // carboxylate).
    const bool perceived = input.size() > 4 && input.compare(input.size() - 4, 4, ".xyz") == 0;
    if (perceived ? sorted(factsOf(list[0])) != sorted(want.atoms) : factsOf(list[0]) != want.atoms)
      wrong.push_back(key + ": read otherwise");
    if (fromSmiles && clashes(list[0]->mainStructure)) wrong.push_back(key + ": the 3D build has clashes");
    if (!want.residues.empty() && residuesOf(list[0]) != want.residues) wrong.push_back(key + ": residues read otherwise");
    for (const Output& out : kOutputs) {
      const std::string cell = key + " -> " + out.extension;
      int status = 0;
      const std::string text = writeText(list, out.kind, &status);
      if (status != 0) {
        wrong.push_back(cell + ": not written");
        continue;
      }
      MolList back;
      back.SetAlerts(&host);
      if (readText(text, out.kind, back, std::string("ours") + out.extension) != 0 || back.Count() != 1) {
        wrong.push_back(cell + ": not read back");
        continue;
      }
      // A SMILES comes back in its own order; an XYZ's perceived bonds may put a charge on an
      // equivalent atom (either nitrogen of an imidazolium).
      const bool reordered = std::string(out.extension) == ".smi" || std::string(out.extension) == ".xyz" || perceived;
      const std::vector<std::string> got = factsOf(back[0]);
      if (reordered ? sorted(got) != sorted(want.atoms) : got != want.atoms) wrong.push_back(cell + ": read back otherwise");
      const bool keepsResidues = std::string(out.extension) == ".mol2" || std::string(out.extension) == ".pdb";
      if (keepsResidues && !want.residues.empty() && residuesOf(back[0]) != want.residues)
        wrong.push_back(cell + ": residues read back otherwise");
      if (std::string(out.extension) == ".sdf")
        for (int t : sdBondTypes(text))
          if (t < 1 || t > 3) wrong.push_back(cell + ": bond type " + std::to_string(t));
      if (std::string(out.extension) == ".mol2") {
        const std::vector<std::string> types = mol2Types(text);
        if (fromSmiles ? sorted(types) != sorted(want.types) : types != want.types) {
          std::string t;
          for (const std::string& w : types) t += " " + w;
          wrong.push_back(cell + ": types" + t);
        }
      }
    }
  }
  std::string all;
  for (const std::string& w : wrong) all += w + "\n";
  EXPECT_TRUE(wrong.empty()) << all;
}

}  // namespace

// XYZ files hold no bond orders and no charges: the ions and conjugated molecules of xyz_ions/
// (RDKit's 3D structures) read as their SMILES says, every heavy atom with its charge, hydrogens
// and a valence its element has (carbons laid in rings of equal bonds, phenolate and N-oxide
// oxygens, sulfate, phosphate, azide, ammonium and amidinium nitrogens).
TEST(PeerRoundTrip, IonsAndConjugatedMoleculesFromXyzGetTheirBondsAndCharges) {
  const std::string dir = std::string(QV_FORMATS_FIXTURES) + "/round_trip/xyz_ions/";
  const std::vector<FactLine> facts = readFactLines(dir + "expected.txt");
  ASSERT_FALSE(facts.empty()) << dir;
  for (const auto& [name, want, bonds] : facts) {
    SCOPED_TRACE(name);
    AnsweringHost host;
    MolList list;
    list.SetAlerts(&host);
    std::string message;
    ASSERT_EQ(qv::formats::ReadMoleculeFile(dir + name + ".xyz", 0, list, message), 0) << message;
    ASSERT_EQ(list.Count(), 1);
    // An equivalent atom may carry the charge (either oxygen of a carboxylate): compared as a set.
    EXPECT_EQ(sorted(factsOf(list[0])), sorted(want));
  }
}

// Drug-sized molecules from XYZ, as RDKit and Open Babel write them (xyz_drugs/, made by
// tests/reference/formats/xyz_drugs.py): penams, a cephem, a clavam, an epoxide-bridged quaternary
// tropane, sulfonamides, acids, carboxylates and a potassium salt. Every heavy atom has the charge,
// hydrogens and valence of the SMILES, and the bonds outside aromatic rings the order of the SMILES
// where Open Babel's own perception agrees (a squeezed beta-lactam's C...C diagonal was taken for a
// bond, a five-valent carbon; a thiophene's C-S for C=S; the potassium bonded to all it touched).
TEST(PeerRoundTrip, DrugsFromXyzGetTheBondOrdersAndChargesOfTheirSmiles) {
  const std::string dir = std::string(QV_FORMATS_FIXTURES) + "/round_trip/xyz_drugs/";
  const std::vector<FactLine> facts = readFactLines(dir + "expected.txt");
  ASSERT_FALSE(facts.empty()) << dir;
  for (const auto& [name, want, bonds] : facts) {
    SCOPED_TRACE(name);
    ASSERT_FALSE(bonds.empty()) << "no bonds after '|'";
    std::istringstream bondsText(bonds);
    std::string word;
    AnsweringHost host;
    MolList list;
    list.SetAlerts(&host);
    std::string message;
    ASSERT_EQ(qv::formats::ReadMoleculeFile(dir + name, 0, list, message), 0) << message;
    ASSERT_EQ(list.Count(), 1);
    // Either oxygen of a carboxylate may carry the charge: the atoms compared as a set.
    EXPECT_EQ(sorted(factsOf(list[0])), sorted(want));
    const StructureRecord* s = list[0]->mainStructure;
    std::vector<CenterRecord*> heavy;
    for (int i = 0; i < s->centerCount; ++i)
      if (s->centers[i]->atomicNumber != 1) heavy.push_back(s->centers[i]);
    const std::vector<int> orders = qv::formats::KekuleOrders(s);
    while (bondsText >> word) {
      size_t i = 0, j = 0;
      int order = 0;
      ASSERT_EQ(std::sscanf(word.c_str(), "%zu-%zu:%d", &i, &j, &order), 3) << word;
      ASSERT_LT(std::max(i, j), heavy.size()) << word;
      const LinkRecord* l = qv::molecule::GetLink(heavy[i], heavy[j]);
      int got = 0;
      for (int k = 0; l && k < s->linkCount; ++k)
        if (s->links[k] == l) got = orders[static_cast<size_t>(k)];
      EXPECT_EQ(got, order) << word;
    }
  }
}

// PDB files without CONECT records bond their small molecules by distance, as an XYZ file does:
// RDKit's PDB files of three of the drugs (xyz_drugs/*.pdb, made by
// tests/reference/formats/xyz_drugs_pdb.py from the XYZ files, CONECT lines dropped, the charges
// in columns 79-80 kept) get the bonds of the XYZ file and every heavy atom the charge, hydrogens
// and valence of the SMILES (a squeezed beta-lactam's diagonal, the potassium bonded to its
// carboxylate, a thiophene's C=S were read before).
TEST(PeerRoundTrip, DrugsFromPdbWithoutConectGetTheBondsOfTheirXyzFiles) {
  const std::string dir = std::string(QV_FORMATS_FIXTURES) + "/round_trip/xyz_drugs/";
  std::map<std::string, std::vector<std::string>> expected;
  for (const FactLine& fact : readFactLines(dir + "expected.txt")) expected[fact.name] = fact.atoms;
  ASSERT_FALSE(expected.empty()) << dir;
  // Every bond as i-j:order over all atoms (both files keep one order), aromatic ones in their
  // Kekule form; a carboxylate's two oxygens as one.
  auto bondsOf = [](const qv::molecule::MoleculeRecord* m) {
    const StructureRecord* s = m->mainStructure;
    const std::vector<int> orders = qv::formats::KekuleOrders(s);
    auto equivalentOxygen = [](const CenterRecord* o, const CenterRecord* c) {
      if (o->atomicNumber != 8 || o->linkCount != 1) return false;
      int ends = 0;
      for (int k = 0; k < c->linkCount; ++k) {
        const CenterRecord* e = otherEnd(c->links[k], c);
        ends += e->atomicNumber == 8 && e->linkCount == 1;
      }
      return ends > 1 && c->atomicNumber == 6;
    };
    std::vector<std::string> out;
    for (int k = 0; k < s->linkCount; ++k) {
      const LinkRecord* l = s->links[k];
      const bool either = equivalentOxygen(l->center1, l->center2) || equivalentOxygen(l->center2, l->center1);
      const auto [i, j] = std::minmax(l->center1->scratchIndex, l->center2->scratchIndex);
      out.push_back(std::to_string(i) + "-" + std::to_string(j) + ":" +
                    (either ? std::string("CO2") : std::to_string(orders[static_cast<size_t>(k)])));
    }
    return sorted(out);
  };
  for (const char* name : {"penicillin_G.rdkit", "penicillin_G.obabel", "penicillin_G_potassium.rdkit",
                           "penicillin_G_potassium.obabel", "tiotropium.rdkit", "tiotropium.obabel"}) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(expected.count(std::string(name) + ".xyz"));
    AnsweringHost host;
    host.answer = 3;  // "Add Bonds"
    host.answerOnly = "bonds";
    MolList pdb, xyz;
    pdb.SetAlerts(&host);
    xyz.SetAlerts(&host);
    std::string message;
    ASSERT_EQ(qv::formats::ReadMoleculeFile(dir + name + ".pdb", 0, pdb, message), 0) << message;
    ASSERT_EQ(qv::formats::ReadMoleculeFile(dir + name + ".xyz", 0, xyz, message), 0) << message;
    ASSERT_EQ(pdb.Count(), 1);
    ASSERT_EQ(xyz.Count(), 1);
    EXPECT_EQ(sorted(factsOf(pdb[0])), sorted(expected[std::string(name) + ".xyz"]));
    EXPECT_EQ(bondsOf(pdb[0]), bondsOf(xyz[0]));
  }
}
