// We read theirs: every stored fixture (Open Babel 3.1.1 and RDKit 2022.09.3 outputs, made by
// tests/reference/formats/make_fixtures.py) read by our readers gives the peer's own reading of
// it: elements and bonds exact (orders where the format has them), charges and isotopes exact,
// coordinates within half the last printed digit.
#include <fstream>
#include <sstream>

#include "formats_fixture.h"

using qv::formats::DumpMolecule;
using qv::formats::MolList;

using namespace qv;

namespace {

struct Atom {
  std::string element;
  double xyz[3];
  std::string charge, iso;
};
struct Dump {
  std::vector<Atom> atoms;
  std::vector<std::array<int, 3>> bonds;
};

std::vector<Dump> parseDumps(const std::string& text) {
  std::vector<Dump> out;
  std::istringstream in(text);
  std::string word;
  while (in >> word) {
    if (word != "atoms") break;
    Dump d;
    int n;
    in >> n;
    std::string line;
    std::getline(in, line);
    for (int i = 0; i < n && std::getline(in, line); ++i) {
      std::istringstream f(line);
      Atom a;
      int idx;
      f >> idx >> a.element >> a.xyz[0] >> a.xyz[1] >> a.xyz[2];
      std::string field;
      while (f >> field) {
        if (field.rfind("q=", 0) == 0) a.charge = field.substr(2);
        if (field.rfind("iso=", 0) == 0) a.iso = field.substr(4);
      }
      d.atoms.push_back(a);
    }
    in >> word >> n;
    for (int i = 0; i < n; ++i) {
      std::array<int, 3> b{};
      in >> b[0] >> b[1] >> b[2];
      d.bonds.push_back(b);
    }
    out.push_back(std::move(d));
  }
  return out;
}

std::string slurp(const std::string& path) {
  std::ifstream f(path);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

// Each molecule read equal to the peer's reading of it (flags: O bond orders, Q charges, I isotopes).
void expectSameReading(const std::vector<Dump>& mine, const std::vector<Dump>& theirs, double tol,
                       const std::string& flags) {
  ASSERT_EQ(mine.size(), theirs.size());
  const bool orders = flags.find('O') != std::string::npos;
  for (size_t m = 0; m < mine.size(); ++m) {
    SCOPED_TRACE(m);
    const Dump &a = mine[m], &b = theirs[m];
    ASSERT_EQ(a.atoms.size(), b.atoms.size());
    for (size_t i = 0; i < a.atoms.size(); ++i) {
      EXPECT_EQ(a.atoms[i].element, b.atoms[i].element) << i + 1;
      for (int c = 0; c < 3; ++c) EXPECT_NEAR(a.atoms[i].xyz[c], b.atoms[i].xyz[c], tol + 1e-9) << i + 1;
      if (flags.find('Q') != std::string::npos) {
        EXPECT_EQ(a.atoms[i].charge, b.atoms[i].charge) << i + 1;
      }
      if (flags.find('I') != std::string::npos) {
        EXPECT_EQ(a.atoms[i].iso, b.atoms[i].iso) << i + 1;
      }
    }
    ASSERT_EQ(a.bonds.size(), b.bonds.size());
    for (size_t i = 0; i < a.bonds.size(); ++i) {
      EXPECT_EQ(a.bonds[i][0], b.bonds[i][0]);
      EXPECT_EQ(a.bonds[i][1], b.bonds[i][1]);
      if (orders) {
        EXPECT_EQ(a.bonds[i][2], b.bonds[i][2]) << a.bonds[i][0] << "-" << a.bonds[i][1];
      }
    }
  }
}

TEST(PeerFixtures, OurReadingEqualsThePeers) {
  const std::string dir = QV_FORMATS_FIXTURES;
  std::ifstream manifest(dir + "/MANIFEST");
  ASSERT_TRUE(manifest) << dir;
  AnsweringHost host;
  host.answer = 3;  // "Add Bonds": the peers perceive missing bonds too, but add no hydrogens
  host.answerOnly = "bonds";
  std::string line;
  int files = 0;
  while (std::getline(manifest, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream f(line);
    std::string rel, kind, flags;
    double tol;
    f >> rel >> kind >> tol >> flags;
    SCOPED_TRACE(rel);
    ++files;
    const char* k = kind == "sdf" ? "sdf " : kind == "mol2" ? "Syb2" : kind == "pdb" ? "pdb " : kind == "mmd" ? "Macr" : "xyz ";
    MolList list;
    list.SetAlerts(&host);
    std::string message;
    ASSERT_EQ(ReadMoleculeFile(dir + "/" + rel, kindOf(k), list, message), 0) << message;
    std::string ours;
    for (int i = 0; i < list.Count(); ++i) ours += DumpMolecule(list[i]);
    expectSameReading(parseDumps(ours), parseDumps(slurp(dir + "/" + rel + ".dump")), tol, flags);
  }
  EXPECT_GT(files, 0);
}

// Writers put many molecules in one file as one record after another: Open Babel's mol2 (MOLECULE
// records) and MacroModel files (title lines with their atom counts), RDKit's PDB files (each
// molecule closed by END, its CONECT serials from 1). Read, each record is a molecule of its own,
// the peer's reading of it, in order. A list made from such a file used to keep the first mol2
// molecule and drop the rest without a word, and to read the MacroModel and PDB records as one
// molecule, the later records' bonds on the wrong atoms.
TEST(PeerFixtures, EveryRecordOfAFileOfManyMoleculesIsRead) {
  struct Case {
    const char* writer;
    const char* extension;
    const char* kind;
    double tolerance;  // the fixtures' own: the digits each format prints
  };
  const Case cases[] = {
      {"obabel", ".mol2", "Syb2", 0.00005},
      {"obabel", ".mmd", "Macr", 0.0000005},
      {"rdkit", ".pdb", "pdb ", 0.0005},
  };
  const std::string dir = QV_FORMATS_FIXTURES;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.writer) + c.extension);
    std::string many, dumps;
    for (const char* m : {"m00", "m01", "m02", "m03", "m04"}) {
      many += slurp(dir + "/" + c.writer + "/" + m + c.extension);
      dumps += slurp(dir + "/" + c.writer + "/" + m + c.extension + ".dump");
    }
    AnsweringHost host;
    MolList list;
    list.SetAlerts(&host);
    std::string message;
    qv::formats::CStream st(many);
    ASSERT_EQ(qv::formats::ReadMolecules(st, std::string("five") + c.extension, kindOf(c.kind), list, message), 0)
        << message;
    std::string ours;
    for (int i = 0; i < list.Count(); ++i) ours += DumpMolecule(list[i]);
    expectSameReading(parseDumps(ours), parseDumps(dumps), c.tolerance, "O");
    ASSERT_EQ(list.Count(), 5);
  }
}

}  // namespace
