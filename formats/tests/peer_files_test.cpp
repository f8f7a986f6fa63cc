// PDB and mol2 files of RDKit 2022.09.3 and Open Babel 3.1.1 (tests/reference/formats/
// make_fault_fixtures.py) read as the peers meant them, and ours written so that they read them
// so: charges, bond orders and residues kept, no question asked of complete files.
#include <fstream>
#include <sstream>

#include "formats_fixture.h"
#include "qv/formats/smiles.h"

using qv::formats::CSmilesReader;
using qv::formats::CSmilesWriter;
using qv::formats::DumpMolecule;
using qv::formats::MolList;
using qv::molecule::MoleculeRecord;
using qv::molecule::kLinkAromatic;

using namespace qv;

namespace {

const char* kMolecules[] = {"acetic_acid",         "sodium_acetate", "pyridinium_chloride", "glycine_zwitterion",
                            "nitromethane",        "tetramethylammonium", "methyl_acetate"};

struct Reading {
  std::vector<std::string> atoms;  // element and charge
  std::vector<std::array<int, 3>> bonds;
  std::vector<std::string> residues;
};

Reading readingOf(const MoleculeRecord* m) {
  Reading r;
  std::istringstream in(DumpMolecule(m));
  std::string line;
  std::getline(in, line);
  while (std::getline(in, line) && line.rfind("bonds", 0) != 0) {
    std::istringstream f(line);
    std::string idx, element, x, y, z, q, iso, res;
    f >> idx >> element >> x >> y >> z >> q >> iso >> res;
    r.atoms.push_back(element + " " + q);
    r.residues.push_back(res);
  }
  std::array<int, 3> b{};
  while (in >> b[0] >> b[1] >> b[2]) r.bonds.push_back(b);
  return r;
}

Reading readFile(const std::string& path, AnsweringHost& host, const char* kind = nullptr) {
  MolList list;
  std::string message;
  EXPECT_EQ(ReadMoleculeFile(path, kind ? kindOf(kind) : 0, list, message), 0) << message;
  EXPECT_EQ(list.Count(), 1);
  (void)host;
  return list.Count() ? readingOf(list[0]) : Reading{};
}

// The same atoms and charges, the same bonds; an aromatic bond of the file stands for either
// Kekule order.
void expectSame(const Reading& got, const Reading& want) {
  EXPECT_EQ(got.atoms, want.atoms);
  ASSERT_EQ(got.bonds.size(), want.bonds.size());
  for (size_t i = 0; i < got.bonds.size(); ++i) {
    EXPECT_EQ(got.bonds[i][0], want.bonds[i][0]);
    EXPECT_EQ(got.bonds[i][1], want.bonds[i][1]);
    if (got.bonds[i][2] != kLinkAromatic && want.bonds[i][2] != kLinkAromatic) {
      EXPECT_EQ(got.bonds[i][2], want.bonds[i][2]) << got.bonds[i][0] << "-" << got.bonds[i][1];
    }
  }
}

TEST(PeerFiles, PdbAndMol2ReadWithTheirChargesAndOrdersAndNoQuestions) {
  const std::string dir = std::string(QV_FORMATS_FIXTURES) + "/faults/";
  for (const char* name : kMolecules) {
    AnsweringHost sdHost;
    const Reading want = readFile(dir + name + ".sdf", sdHost);
    for (const char* file : {".rdkit.pdb", ".obabel.pdb", ".obabel.mol2"}) {
      SCOPED_TRACE(std::string(name) + file);
      AnsweringHost host;
      const Reading got = readFile(dir + name + file, host);
      expectSame(got, want);
      EXPECT_TRUE(host.questions.empty()) << host.questions.front();
    }
  }
}

TEST(PeerFiles, OursWrittenReadsBackAsWritten) {
  const std::string dir = std::string(QV_FORMATS_FIXTURES) + "/faults/";
  for (const char* name : kMolecules) {
    for (const char* kind : {"pdb", "Syb2"}) {
      SCOPED_TRACE(std::string(name) + " " + kind);
      AnsweringHost host;
      MolList list;
      std::string message;
      ASSERT_EQ(ReadMoleculeFile(dir + name + ".sdf", 0, list, message), 0) << message;
      int status = -1;
      const std::string text = writeText(list, kind, &status);
      ASSERT_EQ(status, 0);
      EXPECT_TRUE(host.questions.empty()) << host.questions.front();  // every atom typed
      MolList back;
      ASSERT_EQ(readText(text, kind, back), 0);
      expectSame(readingOf(back[0]), readingOf(list[0]));
      EXPECT_TRUE(host.questions.empty()) << host.questions.back();
    }
  }
}

TEST(PeerFiles, WrittenRecordsAsThePeersWriteThem) {
  const std::string dir = std::string(QV_FORMATS_FIXTURES) + "/faults/";
  struct Case {
    const char* file;
    const char* kind;
    std::vector<std::string> lines;  // each found in the output
  };
  const std::vector<Case> cases = {
      // Residues, chain, atom names and charges of a PDB input; the charge in columns 79-80.
      {"glycine_zwitterion.obabel.pdb", "pdb",
       {"ATOM      1  N   GLY A   1      -1.066   0.349  -0.123  1.00  0.00           N1+\n",
        "ATOM      5  OXT GLY A   1       2.488  -0.727   0.113  1.00  0.00           O1-\n"}},
      // C=O listed twice on the lines of both atoms.
      {"acetic_acid.sdf", "pdb", {"CONECT    2    1    3    3    4\n", "CONECT    3    2    2\n"}},
      {"sodium_acetate.sdf", "pdb", {"Na1+\n"}},
      // The ether oxygen is O.3, the carboxylate oxygens O.co2, the ammonium nitrogen N.4 with its charge.
      {"methyl_acetate.sdf", "Syb2", {" O.3 ", " O.2 "}},
      {"sodium_acetate.sdf", "Syb2", {" O.co2 ", "@<TRIPOS>UNITY_ATOM_ATTR\n", "charge 1\n"}},
      {"tetramethylammonium.sdf", "Syb2", {" N.4 ", "charge 1\n"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    AnsweringHost host;
    MolList list;
    std::string message;
    ASSERT_EQ(ReadMoleculeFile(dir + c.file, 0, list, message), 0) << message;
    const std::string text = writeText(list, c.kind);
    for (const std::string& l : c.lines) EXPECT_NE(text.find(l), std::string::npos) << l << "\n" << text;
  }
}

// A drawn strand of DNA (RDKit's 2D SD file): its stereo is in the wedges, which must come
// back on the same bonds, with the header saying 2D, or every sugar centre is lost.
TEST(PeerFiles, DrawingKeepsItsWedges) {
  const std::string path = std::string(QV_FORMATS_FIXTURES) + "/faults/dna_2d.sdf";
  auto wedges = [](const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    std::string line;
    for (int k = 0; k < 3 && std::getline(in, line); ++k) {
    }
    std::getline(in, line);
    const int atoms = std::stoi(line.substr(0, 3)), bonds = std::stoi(line.substr(3, 3));
    for (int k = 0; k < atoms && std::getline(in, line); ++k) {
    }
    for (int k = 0; k < bonds && std::getline(in, line); ++k)
      if (line.size() >= 12 && line.substr(9, 3) != "  0") out.push_back(line.substr(0, 12));
    return out;
  };
  std::ifstream f(path);
  std::stringstream theirs;
  theirs << f.rdbuf();
  AnsweringHost host;
  MolList list;
  std::string message;
  ASSERT_EQ(ReadMoleculeFile(path, 0, list, message), 0) << message;
  const std::string ours = writeText(list, "sdf");
  EXPECT_EQ(ours.substr(ours.find('\n') + 21, 2), "2D");
  const auto want = wedges(theirs.str());
  EXPECT_GT(want.size(), 30u);
  EXPECT_EQ(wedges(ours), want);
  // A planar structure without wedges is no drawing: it stays 3D and keeps its coordinates.
  MolList planar;
  MoleculeRecord* m = planar.Add();
  insertLink(m, insertAtom(m, nullptr, 8, 0, 0, 0, 0, 0), insertAtom(m, nullptr, 1, 0, 0, 0.96, 0, 0), 1);
  const std::string text = writeText(planar, "sdf");
  EXPECT_EQ(text.substr(text.find('\n') + 21, 2), "3D");
}

// SMILES of RDKit and of Open Babel (fixtures/faults/stereo.smi) read with the stereo they
// write: our canonical text of each reading, which takes its stereo from our 3D geometry, is our
// text of RDKit's 3D structure of the molecule.
TEST(PeerFiles, SmilesKeepTheirStereo) {
  const std::string dir = std::string(QV_FORMATS_FIXTURES) + "/faults/";
  std::ifstream in(dir + "stereo.smi");
  ASSERT_TRUE(in);
  std::string name, rdkit, obabel;
  int molecules = 0;
  CSmilesWriter w;
  CSmilesReader r;
  while (in >> name >> rdkit >> obabel) {
    ++molecules;
    AnsweringHost host;
    MolList ref;
    std::string message;
    ASSERT_EQ(ReadMoleculeFile(dir + "stereo_" + name + ".sdf", 0, ref, message), 0) << message;
    const std::string want = w.PutToSmiles(ref[0]);
    for (const std::string& text : {rdkit, obabel}) {
      SCOPED_TRACE(name + " " + text);
      MolList list;
      std::string error;
      int at = 0;
      ASSERT_EQ(r.GetFromSmiles(list.Add(), text, error, &at), 0) << error;
      EXPECT_EQ(w.PutToSmiles(list[0]), want);
    }
  }
  EXPECT_GT(molecules, 0);
}

}  // namespace
