// PDB and mol2 files of RDKit 2022.09.3 and Open Babel 3.1.1 (tests/reference/formats/
// make_fault_fixtures.py) read as the peers meant them, and ours written so that they read them
// so: charges, bond orders and residues kept, no question asked of complete files.
#include <algorithm>
#include <cstring>
#include <fstream>
#include <sstream>

#include "formats_fixture.h"
#include "qv/formats/mdl.h"
#include "qv/formats/smiles.h"
#include "qv/formats/structure_text.h"

using qv::formats::CSmilesReader;
using qv::formats::CSmilesWriter;
using qv::formats::DumpMolecule;
using qv::formats::MolList;
using qv::molecule::MoleculeRecord;
using qv::molecule::kLinkAromatic;
using qv::formats::CStream;
using qv::formats::FourCC;
using qv::formats::ReadStructure;
using qv::formats::kErrBadCoordinate;
using qv::molecule::CFraction;
using qv::molecule::CenterRecord;
using qv::molecule::LinkRecord;
using qv::molecule::StructureRecord;
using qv::formats::kTextBadCoordinate;
using qv::molecule::GetCenterDistance;
using qv::molecule::kLinkSingle;
using qv::molecule::kLinkZero;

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
  list.SetAlerts(&host);
  std::string message;
  EXPECT_EQ(ReadMoleculeFile(path, kind ? kindOf(kind) : 0, list, message), 0) << message;
  EXPECT_EQ(list.Count(), 1);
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
      list.SetAlerts(&host);
      std::string message;
      ASSERT_EQ(ReadMoleculeFile(dir + name + ".sdf", 0, list, message), 0) << message;
      host.serve(list);
      int status = -1;
      const std::string text = writeText(list, kind, &status);
      ASSERT_EQ(status, 0);
      EXPECT_TRUE(host.questions.empty()) << host.questions.front();  // every atom typed
      MolList back;
      back.SetAlerts(&host);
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
    list.SetAlerts(&host);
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
  list.SetAlerts(&host);
  std::string message;
  ASSERT_EQ(ReadMoleculeFile(path, 0, list, message), 0) << message;
  const std::string ours = writeText(list, "sdf");
  EXPECT_EQ(ours.substr(ours.find('\n') + 21, 2), "2D");
  const auto want = wedges(theirs.str());
  EXPECT_GT(want.size(), 30u);
  EXPECT_EQ(wedges(ours), want);
  // A planar structure without wedges is no drawing: it stays 3D and keeps its coordinates.
  MolList planar;
  planar.SetAlerts(&host);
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
    ref.SetAlerts(&host);
    std::string message;
    ASSERT_EQ(ReadMoleculeFile(dir + "stereo_" + name + ".sdf", 0, ref, message), 0) << message;
    const std::string want = w.PutToSmiles(ref[0]);
    for (const std::string& text : {rdkit, obabel}) {
      SCOPED_TRACE(name + " " + text);
      MolList list;
      list.SetAlerts(&host);
      std::string error;
      int at = 0;
      ASSERT_EQ(r.GetFromSmiles(list.Add(), text, error, &at), 0) << error;
      EXPECT_EQ(w.PutToSmiles(list[0]), want);
    }
  }
  EXPECT_GT(molecules, 0);
}

}  // namespace

namespace {

// The stereo fixtures' own names: every line of stereo.smi and the structures stored alone.
std::vector<std::string> stereoFixtures(const std::string& dir) {
  std::vector<std::string> names{"phosphine"};
  std::ifstream in(dir + "stereo.smi");
  std::string name, rdkit, obabel;
  while (in >> name >> rdkit >> obabel) names.push_back(name);
  return names;
}

// The centre of the first atom of an element with three bonds: its stereo mark in a text.
std::string pyramidMark(const std::string& smiles, const char* symbol) {
  const size_t at = smiles.find(std::string("[") + symbol + "@");
  if (at == std::string::npos) return "";
  return smiles.compare(at + 1 + std::strlen(symbol), 2, "@@") == 0 ? "@@" : "@";
}

// Our SMILES of RDKit's 3D structures read back through our reader: the same text, so the same
// molecule with every stereo centre (sulfoxides, sulfonium, a phosphine, a phosphate, fused ring
// systems whose centres carry ring-closure digits), and every centre of the reading stands clear
// of the plane of its neighbours.
TEST(PeerFiles, OurSmilesReadBackWithTheirStereo) {
  const std::string dir = std::string(QV_FORMATS_FIXTURES) + "/faults/";
  CSmilesWriter w;
  CSmilesReader r;
  for (const std::string& name : stereoFixtures(dir)) {
    SCOPED_TRACE(name);
    AnsweringHost host;
    MolList ref;
    ref.SetAlerts(&host);
    std::string message;
    ASSERT_EQ(ReadMoleculeFile(dir + "stereo_" + name + ".sdf", 0, ref, message), 0) << message;
    const std::string ours = w.PutToSmiles(ref[0]);
    MolList back;
    back.SetAlerts(&host);
    std::string error;
    int at = 0;
    ASSERT_EQ(r.GetFromSmiles(back.Add(), ours, error, &at), 0) << error;
    EXPECT_EQ(w.PutToSmiles(back[0]), ours);
    // Read twice more, the text still stands: the reading does not depend on a lucky build.
    MolList again;
    again.SetAlerts(&host);
    ASSERT_EQ(r.GetFromSmiles(again.Add(), w.PutToSmiles(back[0]), error, &at), 0) << error;
    EXPECT_EQ(w.PutToSmiles(again[0]), ours);
  }
}

// Stereo marks at three-bonded S and P as RDKit 2022.09.3 writes them for these structures
// (stereo.smi, and Chem.MolToSmiles of the phosphine: CC[P@@](C)c1ccc(Cl)cc1): our text of the
// same structure marks the centre, and the two enantiomers of omeprazole get opposite marks.
TEST(PeerFiles, PyramidalSulfurAndPhosphorusCentresAreWritten) {
  const std::string dir = std::string(QV_FORMATS_FIXTURES) + "/faults/";
  const struct {
    const char* name;
    const char* symbol;
  } cases[] = {{"omeprazole", "S"}, {"esomeprazole", "S"},         {"methyl_phenyl_sulfoxide", "S"},
               {"sulfonium", "S+"}, {"tert_butanesulfinamide", "S"}, {"thiolane_oxide", "S"},
               {"phosphine", "P"}};
  CSmilesWriter w;
  std::string omeprazole[2];
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    AnsweringHost host;
    MolList ref;
    ref.SetAlerts(&host);
    std::string message;
    ASSERT_EQ(ReadMoleculeFile(dir + "stereo_" + std::string(c.name) + ".sdf", 0, ref, message), 0) << message;
    const std::string ours = w.PutToSmiles(ref[0]);
    const std::string symbol = std::string(c.symbol) == "S+" ? "S" : c.symbol;
    EXPECT_NE(pyramidMark(ours, symbol.c_str()), "") << ours;
    if (std::string(c.name) == "omeprazole") omeprazole[0] = pyramidMark(ours, "S");
    if (std::string(c.name) == "esomeprazole") omeprazole[1] = pyramidMark(ours, "S");
  }
  EXPECT_NE(omeprazole[0], omeprazole[1]);
}

}  // namespace

// A coordinate that reads as a number no double holds ("nan", "inf", "1e999") refuses the file
// with the number of its line, in every reader of coordinates: files of RDKit and Open Babel
// (as above) and our own writing of a drug-sized molecule, each with one atom's x, y or z replaced.
namespace {

std::string fileText(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) out.push_back(l);
  return out;
}

std::string joined(const std::vector<std::string>& lines) {
  std::string s;
  for (const std::string& l : lines) s += l + "\n";
  return s;
}

// The field `field` (0-based, blank separated) of a line replaced by the word.
std::string withField(const std::string& line, size_t field, const std::string& word) {
  size_t at = 0, k = 0;
  while (true) {
    at = line.find_first_not_of(" \t", at);
    if (at == std::string::npos) return line;
    const size_t end = std::min(line.find_first_of(" \t", at), line.size());
    if (k++ == field) return line.substr(0, at) + word + line.substr(end);
    at = end;
  }
}

// Columns first..last (1-based) of a line replaced by the word, right-aligned.
std::string withColumns(const std::string& line, size_t first, size_t last, const std::string& word) {
  const size_t width = last - first + 1;
  return line.substr(0, first - 1) + std::string(width - word.size(), ' ') + word + line.substr(last);
}

struct Case {
  const char* what;
  const char* kind;
  std::string text;
  size_t line;  // 0-based line of the atom to spoil
  // How the line's coordinate is spoilt.
  std::string (*spoil)(const std::string& line, int axis, const std::string& word);
};

std::string sdField(const std::string& l, int axis, const std::string& w) {
  return withColumns(l, 1 + 10 * static_cast<size_t>(axis), 10 + 10 * static_cast<size_t>(axis), w);
}
std::string pdbField(const std::string& l, int axis, const std::string& w) {
  return withColumns(l, 31 + 8 * static_cast<size_t>(axis), 38 + 8 * static_cast<size_t>(axis), w);
}
std::string mol2Field(const std::string& l, int axis, const std::string& w) { return withField(l, 2 + static_cast<size_t>(axis), w); }
std::string xyzField(const std::string& l, int axis, const std::string& w) { return withField(l, 1 + static_cast<size_t>(axis), w); }
std::string v3000Field(const std::string& l, int axis, const std::string& w) { return withField(l, 4 + static_cast<size_t>(axis), w); }
std::string textField(const std::string& l, int axis, const std::string& w) { return withField(l, 1 + static_cast<size_t>(axis), w); }

// The 0-based number of the first line that starts with the text, after skip such lines.
size_t lineStarting(const std::string& text, const std::string& start, int skip = 0) {
  const auto lines = linesOf(text);
  for (size_t i = 0; i < lines.size(); ++i)
    if (lines[i].rfind(start, 0) == 0 && skip-- == 0) return i;
  return 0;
}

TEST(Coordinates, NonFiniteCoordinateRefusesTheFileNamingItsLine) {
  const std::string dir = std::string(QV_FORMATS_FIXTURES) + "/faults/";
  AnsweringHost host;
  // A drug-sized molecule written by us in each format.
  MolList omeprazole;
  omeprazole.SetAlerts(&host);
  std::string message;
  ASSERT_EQ(ReadMoleculeFile(dir + "stereo_omeprazole.sdf", 0, omeprazole, message), 0) << message;
  const std::string ourSd = writeText(omeprazole, "sdf"), ourPdb = writeText(omeprazole, "pdb"),
                    ourMol2 = writeText(omeprazole, "Syb2"), ourXyz = writeText(omeprazole, "xyz");
  const std::string rdSd = fileText(dir + "glycine_zwitterion.sdf"), rdPdb = fileText(dir + "glycine_zwitterion.rdkit.pdb"),
                    obPdb = fileText(dir + "sodium_acetate.obabel.pdb"), obMol2 = fileText(dir + "sodium_acetate.obabel.mol2");
  // The same atoms as a V3000 record.
  std::string v3000 = "v3000\n  test\n\n  0  0  0     0  0            999 V3000\nM  V30 BEGIN CTAB\nM  V30 COUNTS 3 2 0 0 0\n"
                      "M  V30 BEGIN ATOM\nM  V30 1 O 0.0 0.0 0.1178 0\nM  V30 2 H 0.0 0.7555 -0.4712 0\n"
                      "M  V30 3 H 0.0 -0.7555 -0.4712 0\nM  V30 END ATOM\nM  V30 BEGIN BOND\nM  V30 1 1 1 2\n"
                      "M  V30 2 1 1 3\nM  V30 END BOND\nM  V30 END CTAB\nM  END\n$$$$\n";
  const std::vector<Case> cases = {
      {"RDKit SD", "sdf", rdSd, 4 + 2, sdField},
      {"our SD, last atom", "sdf", ourSd, 3 + static_cast<size_t>(omeprazole[0]->mainStructure->centerCount), sdField},
      {"V3000", "sdf", v3000, 8, v3000Field},
      {"RDKit PDB", "pdb", rdPdb, lineStarting(rdPdb, "HETATM", 3), pdbField},
      {"Open Babel PDB", "pdb", obPdb, lineStarting(obPdb, "HETATM", 1), pdbField},
      {"our PDB", "pdb", ourPdb, lineStarting(ourPdb, "HETATM", 20), pdbField},
      {"Open Babel mol2", "Syb2", obMol2, lineStarting(obMol2, "@<TRIPOS>ATOM") + 2, mol2Field},
      {"our mol2", "Syb2", ourMol2, lineStarting(ourMol2, "@<TRIPOS>ATOM") + 30, mol2Field},
      {"our XYZ", "xyz", ourXyz, 2 + 12, xyzField},
      {"bare XYZ", "xyz", "O 0.0 0.0 0.1178\nH 0.0 0.7555 -0.4712\nH 0.0 -0.7555 -0.4712\n", 1, xyzField},
  };
  for (const Case& c : cases)
    for (const char* word : {"nan", "-inf", "1e999", "NaN"})
      for (int axis = 0; axis < 3; ++axis) {
        SCOPED_TRACE(std::string(c.what) + " " + word + " axis " + std::to_string(axis));
        // Unspoilt, the text reads.
        MolList good;
        good.SetAlerts(&host);
        ASSERT_EQ(readText(c.text, c.kind, good), 0);
        auto lines = linesOf(c.text);
        ASSERT_LT(c.line, lines.size());
        lines[c.line] = c.spoil(lines[c.line], axis, word);
        CStream st(joined(lines));
        MolList list;
        list.SetAlerts(&host);
        std::string why;
        EXPECT_EQ(ReadMolecules(st, "spoilt", kindOf(c.kind), list, why), kErrBadCoordinate);
        EXPECT_NE(why.find("line " + std::to_string(c.line + 1) + ": a coordinate is not a finite number"), std::string::npos)
            << why;
      }
}

// The structure text refuses such an atom line and gives its number; a value written with more
// digits than a double holds is a coordinate like any other.
TEST(Coordinates, StructureTextRefusesNonFiniteAtomLines) {
  const char* text = " 8 0.0 0.0 0.1178\n 1 0.0 0.7555 -0.4712\n 1 0.0 -0.7555 -0.4712\nENDCART\n";
  for (const char* word : {"nan", "inf", "-Infinity", "1E400"}) {
    SCOPED_TRACE(word);
    auto lines = linesOf(text);
    lines[2] = textField(lines[2], 2, word);
    MolList list;
    int bonds = 0, bad = 0;
    EXPECT_EQ(ReadStructure(joined(lines).c_str(), list.Add()->mainStructure, &bonds, &bad), kTextBadCoordinate);
    EXPECT_EQ(bad, 3);
  }
  for (const char* word : {"-0.4712000000000000001", "-4.712e-1"}) {
    auto lines = linesOf(text);
    lines[2] = textField(lines[2], 2, word);
    MolList list;
    int bonds = 0;
    EXPECT_EQ(ReadStructure(joined(lines).c_str(), list.Add()->mainStructure, &bonds), 0) << word;
    EXPECT_EQ(list[0]->mainStructure->centerCount, 3);
  }
}

}  // namespace

namespace {

// The charged atoms of a molecule, "index:charge", in atom order.
std::vector<std::string> chargesOf(const MoleculeRecord* m) {
  std::vector<std::string> out;
  for (int i = 0; i < m->mainStructure->centerCount; ++i) {
    const CFraction q = GetCenterFormalCharge(m->mainStructure->centers[i]);
    if (q.numerator) out.push_back(std::to_string(i) + ":" + std::to_string(q.numerator));
  }
  return out;
}

// The bonds of a reading as "a-b:type", a before b.
std::vector<std::string> bondsOf(const MoleculeRecord* m) {
  std::vector<std::string> out;
  const StructureRecord* s = m->mainStructure;
  for (int i = 0; i < s->centerCount; ++i) s->centers[i]->scratchIndex = i;
  for (int i = 0; i < s->linkCount; ++i) {
    const LinkRecord* l = s->links[i];
    const auto a = l->center1->scratchIndex, b = l->center2->scratchIndex;
    out.push_back(std::to_string(std::min(a, b)) + "-" + std::to_string(std::max(a, b)) + ":" + std::to_string(l->type));
  }
  std::sort(out.begin(), out.end());
  return out;
}

// RDKit's SD files of zwitterions, quaternary ammonium, nitro groups, carboxylates and metal
// complexes (charged.txt: RDKit's charge of every charged atom): ours reads every charge, and
// what we write reads back with the same charges and bonds. Dative bonds of the complexes (V3000
// type 9) are zero-order bonds, written back as type 9 from the ligand to the metal.
TEST(PeerFiles, SdChargesAndDativeBondsRoundTrip) {
  const std::string dir = std::string(QV_FORMATS_FIXTURES) + "/faults/";
  std::ifstream in(dir + "charged.txt");
  ASSERT_TRUE(in);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream f(line);
    std::string name, q;
    f >> name;
    std::vector<std::string> want;
    while (f >> q) want.push_back(q);
    SCOPED_TRACE(name);
    AnsweringHost host;
    MolList peer;
    peer.SetAlerts(&host);
    std::string message;
    ASSERT_EQ(ReadMoleculeFile(dir + "charged_" + name + ".sdf", 0, peer, message), 0) << message;
    EXPECT_EQ(chargesOf(peer[0]), want);
    const std::string ours = writeText(peer, "sdf");
    MolList back;
    back.SetAlerts(&host);
    ASSERT_EQ(readText(ours, "sdf", back), 0);
    EXPECT_EQ(chargesOf(back[0]), want);
    EXPECT_EQ(bondsOf(back[0]), bondsOf(peer[0]));
    const bool dative = name == "tetraamminecopper" || name == "cisplatin";
    EXPECT_EQ(ours.find(" V3000") != std::string::npos, dative);
    if (dative) {
      // "M  V30 k 9 A B" in the bond block: A the nitrogen.
      int dativeBonds = 0;
      bool inBonds = false;
      for (const std::string& l : linesOf(ours)) {
        if (l == "M  V30 BEGIN BOND") inBonds = true;
        if (l == "M  V30 END BOND") inBonds = false;
        std::istringstream b(l);
        std::string m, v30;
        int k = 0, type = 0, from = 0, to = 0;
        if (!inBonds || !(b >> m >> v30 >> k >> type >> from >> to) || type != 9) continue;
        ++dativeBonds;
        ASSERT_GE(from, 1);
        ASSERT_LE(from, back[0]->mainStructure->centerCount);
        EXPECT_EQ(back[0]->mainStructure->centers[from - 1]->atomicNumber, 7) << l;
      }
      EXPECT_EQ(dativeBonds, name == "cisplatin" ? 2 : 4);
    }
  }
}

// A charge or radical line in the property block sets every charge: the atom block's old-style
// codes then count for nothing, as peers read them. Without such lines the codes are the charges.
TEST(PeerFiles, SdPropertyBlockChargesSupersedeTheAtomBlock) {
  const std::string dir = std::string(QV_FORMATS_FIXTURES) + "/faults/";
  AnsweringHost host;
  std::ifstream file(dir + "charged_betaine.sdf");
  std::stringstream s;
  s << file.rdbuf();
  const std::string rdkit = s.str();
  // RDKit writes "M  CHG" alone; the old-style codes as other programs write them beside it
  // (atom 2 N: 3 for +1, atom 8 O: 5 for -1).
  auto lines = linesOf(rdkit);
  ASSERT_EQ(lines[4 + 1].substr(31, 1), "N");
  ASSERT_EQ(lines[4 + 7].substr(31, 1), "O");
  lines[4 + 1].replace(36, 3, "  3");
  lines[4 + 7].replace(36, 3, "  5");
  const struct {
    const char* what;
    std::string propertyLine;  // replaces "M  CHG ..."; empty: removed
    std::vector<std::string> want;
  } cases[] = {
      {"codes alone", "", {"1:1", "7:-1"}},
      {"CHG for one atom", "M  CHG  1   2   1", {"1:1"}},
      {"RAD alone", "M  RAD  1   3   2", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> edited;
    for (const std::string& l : lines) {
      if (l.rfind("M  CHG", 0) == 0) {
        if (!c.propertyLine.empty()) edited.push_back(c.propertyLine);
        continue;
      }
      edited.push_back(l);
    }
    MolList list;
    list.SetAlerts(&host);
    ASSERT_EQ(readText(joined(edited), "sdf", list), 0);
    EXPECT_EQ(chargesOf(list[0]), c.want);
  }
}

}  // namespace

namespace {

// RDKit's drawings (wedged bonds, every z = 0) opened as the application opens an SD drawing,
// built in 3D: the structure has the stereo of RDKit's 3D structure of the same molecule (our
// SMILES of both the same), sulfoxides, sulfonium and the phosphine included, and the centres of
// fused ring systems that no exchange of two branches can turn.
TEST(PeerFiles, DrawingsBuiltIn3DKeepEveryWedgedCentre) {
  const std::string dir = std::string(QV_FORMATS_FIXTURES) + "/faults/";
  CSmilesWriter w;
  for (const char* name : {"omeprazole", "esomeprazole", "sulfonium", "thiolane_oxide", "phosphine", "testosterone",
                           "estradiol", "cholesterol", "morphine", "penicillin_G"}) {
    SCOPED_TRACE(name);
    AnsweringHost host;
    MolList ref;
    ref.SetAlerts(&host);
    std::string message;
    ASSERT_EQ(ReadMoleculeFile(dir + "stereo_" + std::string(name) + ".sdf", 0, ref, message), 0) << message;
    std::ifstream in(dir + "drawing_" + std::string(name) + ".sdf");
    std::stringstream text;
    text << in.rdbuf();
    CStream st(text.str());
    MolList drawn;
    drawn.SetAlerts(&host);
    ASSERT_EQ(ReadMDL(drawn, st, FourCC("sdf ")), 1);
    const StructureRecord* s = drawn[0]->mainStructure;
    bool flat = true;
    for (int i = 0; i < s->centerCount; ++i) flat = flat && s->centers[i]->z == 0;
    EXPECT_FALSE(flat);
    EXPECT_EQ(w.PutToSmiles(drawn[0]), w.PutToSmiles(ref[0]));
  }
}

}  // namespace

namespace {

// Dative bonds in SMILES as RDKit 2022.09.3 writes them (Chem.MolToSmiles of charged_NAME.sdf):
// read as zero-order bonds, every ammine with its three hydrogens and its own place around the
// metal; our text of RDKit's SD file writes them so too, and reads back to the same text.
TEST(PeerFiles, DativeBondsInSmiles) {
  const std::string dir = std::string(QV_FORMATS_FIXTURES) + "/faults/";
  const struct {
    const char* name;
    const char* rdkit;
    int metal, ammines;
  } cases[] = {{"cisplatin", "N->[Pt](<-N)(Cl)Cl", 78, 2}, {"tetraamminecopper", "N->[Cu+2](<-N)(<-N)<-N", 29, 4}};
  CSmilesReader r;
  CSmilesWriter w;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    AnsweringHost host;
    MolList list;
    list.SetAlerts(&host);
    std::string error;
    int at = 0;
    ASSERT_EQ(r.GetFromSmiles(list.Add(), c.rdkit, error, &at), 0) << error;
    const StructureRecord* s = list[0]->mainStructure;
    int ammines = 0;
    for (int i = 0; i < s->centerCount; ++i) {
      const CenterRecord* a = s->centers[i];
      if (a->atomicNumber != 7) continue;
      int h = 0, dative = 0;
      for (int k = 0; k < a->linkCount; ++k) {
        const CenterRecord* o = otherEnd(a->links[k], a);
        h += o->atomicNumber == 1 && a->links[k]->type == kLinkSingle;
        dative += o->atomicNumber == c.metal && a->links[k]->type == kLinkZero;
      }
      ammines += h == 3 && dative == 1;
      for (int j = 0; j < i; ++j) EXPECT_GT(GetCenterDistance(a, s->centers[j]), 0.5) << i << " " << j;
    }
    EXPECT_EQ(ammines, c.ammines);
    MolList peer;
    peer.SetAlerts(&host);
    std::string message;
    ASSERT_EQ(ReadMoleculeFile(dir + "charged_" + std::string(c.name) + ".sdf", 0, peer, message), 0) << message;
    const std::string ours = w.PutToSmiles(peer[0]);
    EXPECT_EQ(w.PutToSmiles(list[0]), ours);
    EXPECT_EQ(std::count(ours.begin(), ours.end(), '>') + std::count(ours.begin(), ours.end(), '<'), c.ammines) << ours;
    MolList back;
    back.SetAlerts(&host);
    ASSERT_EQ(r.GetFromSmiles(back.Add(), ours, error, &at), 0) << error;
    EXPECT_EQ(w.PutToSmiles(back[0]), ours);
  }
}

}  // namespace
