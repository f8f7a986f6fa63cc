// XYZ, PDB and Sybyl files, file-type detection, and hostile input that every reader must refuse
// or skip without reading past what it was given.
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>

#include "formats_fixture.h"
#include "qv/formats/pdb.h"
#include "qv/formats/sybyl.h"
#include "qv/formats/text.h"
#include "qv/formats/xyz.h"
#include "qv/testing/temp_dir.h"

using qv::formats::CStream;
using qv::formats::DetermineFileType;
using qv::formats::DumpMolecule;
using qv::formats::FourCCText;
using qv::formats::MolList;
using qv::formats::StatusText;
using qv::formats::SybylTyping;
using qv::formats::kErrBadParam;
using qv::formats::kErrCancelled;
using qv::formats::kErrEnd;
using qv::formats::kErrNoMemory;
using qv::formats::kErrNotFound;
using qv::formats::kErrNotOpen;
using qv::formats::kErrNothingRead;
using qv::formats::kErrRead;
using qv::formats::kErrWrite;
using qv::formats::kMaxLine;
using qv::formats::kPdbMaxAtoms;
using qv::formats::sybyl2Xan;
using qv::formats::sybylmne2sybyl;
using qv::molecule::CenterRecord;
using qv::molecule::MoleculeRecord;
using qv::molecule::StructureRecord;
using qv::molecule::kResiduePeptide;

using namespace qv;

namespace {

const char* kWater = "3\nwater\nO 0.000 0.000 0.117\nH 0.000 0.757 -0.467\nH 0.000 -0.757 -0.467\n";

TEST(Xyz, LayoutsAndAtomLines) {
  struct Case {
    std::string text;
    int status, molecules, atomsFirst, bondsFirst;
  };
  const std::vector<Case> cases = {
      {kWater, 0, 1, 3, 2},
      {std::string(kWater) + "3\nwater 2\nO 5 0 0.117\nH 5 0.757 -0.467\nH 5 -0.757 -0.467\n", 0, 2, 3, 2},
      {"C 0.0 0.0 0.0\nO 1.2 0 0\n", 0, 1, 2, 1},                   // bare list
      {"1\nnumber\n8 0 0 0\n", 0, 1, 1, 0},                          // atomic number for the element
      {"3\nshort\n8 0 0 0\n", kErrEnd, 1, 1, 0},                     // count past the lines: refused
      {"12\none of twelve\nC 0 0 0\n", kErrEnd, 1, 1, 0},
      {std::string(kWater) + "3\ncut\nO 5 0 0\n", kErrEnd, 2, 3, 2},  // a cut last frame too
      {"2\n\n200 0 0 0\nXx 0 0 0\n", kErrNothingRead, 1, 0, 0},       // neither line is an atom
      {"   \n", kErrEnd, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    MolList list;
    EXPECT_EQ(readText(c.text, "xyz", list), c.status);
    ASSERT_EQ(list.Count(), c.molecules);
    if (!c.molecules) continue;
    EXPECT_EQ(list[0]->mainStructure->centerCount, c.atomsFirst);
    EXPECT_EQ(list[0]->mainStructure->linkCount, c.bondsFirst);
  }
}

TEST(Xyz, FailuresSayWhyInWords) {
  struct Case {
    std::string text;
    const char* words;
  };
  const std::vector<Case> cases = {
      {"12\none of twelve\nC 0 0 0\n", "could not be read as xyz: the file ends before the structure it announces is complete."},
      {"2\n\n200 0 0 0\nXx 0 0 0\n", "could not be read as xyz: no atoms were found in it."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    MolList list;
    CStream st(c.text);
    std::string message;
    EXPECT_NE(ReadMolecules(st, "f.xyz", 0, list, message), 0);
    EXPECT_NE(message.find(c.words), std::string::npos) << message;
  }
  MolList list;
  std::string message;
  EXPECT_EQ(ReadMoleculeFile("/nonexistent/f.xyz", 0, list, message), kErrNotFound);
  EXPECT_EQ(message, "\"/nonexistent/f.xyz\" could not be opened: no such file.");
  for (int status : {kErrNoMemory, kErrBadParam, kErrRead, kErrWrite, kErrNotOpen})
    EXPECT_EQ(StatusText(status).find("status"), std::string::npos) << status;
}

TEST(Xyz, WriterGivesCountAndCommentAndLeavesOutDummies) {
  MolList list;
  ASSERT_EQ(readText(kWater, "xyz", list), 0);
  insertAtom(list[0], nullptr, 0, 7, 0, 9, 9, 9);
  int dropped = -1;
  CStream st;
  WriteXYZ(st, list[0], &dropped);
  EXPECT_EQ(dropped, 1);
  EXPECT_EQ(st.Text(), "3\nwater\nO        0.000000      0.000000      0.117000\n"
                       "H        0.000000      0.757000     -0.467000\nH        0.000000     -0.757000     -0.467000\n");
}

const char* kPdbTwoModels =
    "HEADER    TEST\n"
    "MODEL        1\n"
    "ATOM      5  N   GLY A   1       0.000   0.000   0.000  1.00  0.00           N\n"
    "ATOM      2  CA  GLY A   1       1.450   0.000   0.000  1.00  0.00           C\n"
    "ATOM      9  CA BGLY A   1       1.450   0.300   0.000  0.50  0.00           C\n"
    "HETATM    7  O   HOH     2       5.000   5.000   5.000  1.00  0.00           O\n"
    "ENDMDL\n"
    "MODEL        2\n"
    "ATOM      5  N   GLY A   1       0.000   0.000   1.000  1.00  0.00           N\n"
    "ATOM      2  CA  GLY A   1       1.450   0.000   1.000  1.00  0.00           C\n"
    "ENDMDL\n"
    "CONECT    5    2\n"
    "CONECT    7    5\n"
    "END\n";

TEST(Pdb, ModelsSerialsConectAndResidues) {
  AnsweringHost host;
  MolList list;
  list.SetAlerts(&host);
  ASSERT_EQ(readText(kPdbTwoModels, "pdb", list, "dir/prot.pdb"), 0);
  ASSERT_EQ(list.Count(), 2);
  EXPECT_STREQ(list[0]->name, "prot.1");
  EXPECT_STREQ(list[1]->name, "prot.2");
  // Serials do not ascend: the map still finds the N (5) and CA (2) of each model.
  for (int k = 0; k < 2; ++k) {
    SCOPED_TRACE(k);
    const StructureRecord* s = list[k]->mainStructure;
    ASSERT_EQ(s->centerCount, k == 0 ? 3 : 2);  // the 'B' location is skipped
    EXPECT_TRUE(isBonded(s->centers[0], s->centers[1]));
    EXPECT_EQ(s->centers[0]->atomicNumber, 7);
    ASSERT_NE(s->centers[0]->residue, nullptr);
    EXPECT_EQ(s->centers[0]->residue, s->centers[1]->residue);
    EXPECT_EQ(s->centers[0]->residue->kind, kResiduePeptide);
  }
  const CenterRecord* water = atomOf(list, 0, 2);
  EXPECT_STREQ(water->residue->chain->label, "~");
  EXPECT_TRUE(isBonded(water, atomOf(list, 0, 0)));  // CONECT 7 5 only where both serials exist
  ASSERT_EQ(host.alerts.size(), 1u);
  EXPECT_EQ(host.alerts[0], "PDB Alternate locations are not supported.");
}

// Each model of an ensemble is a molecule of its own, however its MODEL records are written (or
// left out between ENDMDL records): never one molecule of every model stacked, bonded across.
TEST(Pdb, EachModelIsAMoleculeWhateverItsModelRecords) {
  // Anisole: a ring, its hydrogens, the methoxy group.
  const struct {
    const char* element;
    double x, y, z;
  } atoms[] = {{"C", 1.39, 0, 0},      {"C", 0.695, 1.204, 0},  {"C", -0.695, 1.204, 0}, {"C", -1.39, 0, 0},
               {"C", -0.695, -1.204, 0}, {"C", 0.695, -1.204, 0}, {"H", 1.235, 2.139, 0}, {"H", -1.235, 2.139, 0},
               {"H", -2.47, 0, 0},     {"H", -1.235, -2.139, 0}, {"H", 1.235, -2.139, 0}, {"O", 2.75, 0, 0},
               {"C", 3.45, 1.21, 0},   {"H", 4.48, 0.9, 0},     {"H", 3.25, 1.8, 0.89},  {"H", 3.25, 1.8, -0.89}};
  const struct {
    const char* form;
    const char* model;  // printf form of the MODEL record, null for none
  } forms[] = {{"standard", "MODEL     %4d"}, {"no serial", "MODEL"}, {"short", "MODEL %d"}, {"ENDMDL only", nullptr}};
  for (const int models : {10, 2000})
    for (const auto& f : forms) {
      SCOPED_TRACE(std::string(f.form) + " x" + std::to_string(models));
      std::string text;
      char line[96];
      for (int m = 1; m <= models; ++m) {
        if (f.model) std::snprintf(line, sizeof line, f.model, m), text += line, text += '\n';
        for (int i = 0; i < 16; ++i) {
          // Each model a little apart from the others, as the models of an ensemble are.
          std::snprintf(line, sizeof line, "HETATM%5d %-4s UNL     1    %8.3f%8.3f%8.3f  1.00  0.00          %2s\n", i + 1,
                        (atoms[i].element + std::to_string(i + 1)).c_str(), atoms[i].x + 0.0001 * (m % 97),
                        atoms[i].y, atoms[i].z + 0.0002 * (m % 89), atoms[i].element);
          text += line;
        }
        text += "ENDMDL\n";
      }
      text += "END\n";
      AnsweringHost host;
      host.answer = 3;  // "Add Bonds": the bonds come from the geometry
      MolList list;
      list.SetAlerts(&host);
      ASSERT_EQ(readText(text, "pdb", list, "dir/anisole.pdb"), 0);
      ASSERT_EQ(list.Count(), models);
      for (int m = 0; m < models; ++m) {
        ASSERT_EQ(list[m]->mainStructure->centerCount, 16) << m;
        ASSERT_EQ(list[m]->mainStructure->linkCount, 16) << m;
      }
      EXPECT_STREQ(list[1]->name, "anisole.2");
      EXPECT_STREQ(list[models - 1]->name, ("anisole." + std::to_string(models)).c_str());
    }
}

TEST(Pdb, SeqresDbrefHelixAndTheirReplayForLaterModels) {
  const std::string atoms =
      "ATOM      1  N   ALA A   5       0.000   0.000   0.000\nATOM      2  CA  ALA A   5       1.450   0.000   0.000\n"
      "ATOM      3  N   GLY A   6       2.500   1.000   0.000\n";
  const std::string seqres = "SEQRES   1 A    2  ALA GLY\n";
  const std::string helix = "HELIX    1   1 ALA A    5  GLY A    6  1\n";
  struct Case {
    const char* what;
    std::string text;
    int residues, removed;
  };
  const std::vector<Case> cases = {
      {"SEQRES from 1, atoms from 5", seqres + atoms, 2, 2},
      {"DBREF starts the chain at 5", "DBREF  1ABC A    5    6  UNP\n" + seqres + atoms, 2, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    AnsweringHost host;
    MolList list;
    list.SetAlerts(&host);
    ASSERT_EQ(readText(c.text, "pdb", list, "p.pdb"), 0);
    EXPECT_EQ(list[0]->residueCount, c.residues);
    // Skipped residues are a remark said once, never a modal alert.
    const std::vector<std::string> said = c.removed ? std::vector<std::string>{std::to_string(c.removed) + " SEQRES residues without ATOMs skipped."}
                                                    : std::vector<std::string>{};
    EXPECT_EQ(host.notices, said);
    EXPECT_TRUE(host.alerts.empty()) << host.alerts.front();
  }
  // Two models: the header records are replayed for the second, so its residues are typed and in a helix.
  AnsweringHost host;
  MolList list;
  list.SetAlerts(&host);
  ASSERT_EQ(readText("DBREF  1ABC A    5    6  UNP\n" + seqres + helix + "MODEL        1\n" + atoms + "ENDMDL\nMODEL        2\n" + atoms + "ENDMDL\n",
                     "pdb", list, "p.pdb"),
            0);
  ASSERT_EQ(list.Count(), 2);
  for (int k = 0; k < 2; ++k) {
    SCOPED_TRACE(k);
    ASSERT_EQ(list[k]->residueCount, 2);
    EXPECT_EQ(list[k]->residues[0]->secondaryStructure, 1);
    EXPECT_EQ(list[k]->residues[0]->kind, kResiduePeptide);
    EXPECT_EQ(atomOf(list, k, 0)->residue, list[k]->residues[0]);
  }
}

// HELIX, SHEET and TURN records of a file without SEQRES reach the residues the ATOM records make,
// by chain and number: an RDKit file of two chains that both number from 1, the same atoms as our
// writer writes them, and an old file with a blank chain.
TEST(Pdb, SecondaryStructureReachesTheResiduesOfAFileWithoutSeqres) {
  std::ifstream in(std::string(QV_FORMATS_FIXTURES) + "/secondary/two_chains_no_seqres.pdb");
  ASSERT_TRUE(in);
  const std::string rdkit((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::string records = rdkit.substr(0, rdkit.find("\nATOM") + 1);
  // chain, number: 1 helix, 2 sheet, 3 turn, 0 none
  const std::map<std::pair<std::string, int>, int> want = {
      {{"A", 1}, 1}, {{"A", 2}, 1}, {{"A", 3}, 1}, {{"A", 4}, 1}, {{"A", 5}, 1}, {{"A", 6}, 0},
      {{"A", 7}, 0}, {{"A", 8}, 2}, {{"A", 9}, 2}, {{"B", 1}, 2}, {{"B", 2}, 2}, {{"B", 3}, 2},
      {{"B", 4}, 2}, {{"B", 5}, 3}, {{"B", 6}, 3}, {{"B", 7}, 3}};
  auto secondaryOf = [](const MoleculeRecord* m) {
    std::map<std::pair<std::string, int>, int> got;
    for (int i = 0; i < m->residueCount; ++i) {
      const qv::molecule::ResidueRecord* r = m->residues[i];
      got[{r->chain ? r->chain->label : "?", r->seqNo}] = r->secondaryStructure;
    }
    return got;
  };
  AnsweringHost host;
  MolList list;
  list.SetAlerts(&host);
  ASSERT_EQ(readText(rdkit, "pdb", list, "two_chains_no_seqres.pdb"), 0);
  ASSERT_EQ(list.Count(), 1);
  EXPECT_EQ(secondaryOf(list[0]), want);
  // Our writer's file of the same molecule, the records put before its atoms.
  const std::string ours = writeText(list, "pdb");
  ASSERT_EQ(ours.find("HELIX"), std::string::npos);
  MolList again;
  again.SetAlerts(&host);
  ASSERT_EQ(readText(records + ours, "pdb", again, "ours.pdb"), 0);
  ASSERT_EQ(again.Count(), 1);
  EXPECT_EQ(secondaryOf(again[0]), want);
  // A blank chain identifier in the records and the atoms.
  MolList blank;
  blank.SetAlerts(&host);
  ASSERT_EQ(readText("HELIX    1   1 GLY      1  GLY      2  1\n"
                     "ATOM      1  CA  GLY     1       0.000   0.000   0.000\n"
                     "ATOM      2  CA  GLY     2       3.800   0.000   0.000\n"
                     "ATOM      3  CA  GLY     3       7.600   0.000   0.000\n",
                     "pdb", blank, "blank.pdb"),
            0);
  ASSERT_EQ(blank[0]->residueCount, 3);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(blank[0]->residues[i]->secondaryStructure, i < 2 ? 1 : 0) << i;
}

TEST(Pdb, ElementsFromColumnsAndNames) {
  struct Case {
    const char* line;
    int z;
  };
  const Case cases[] = {
      {"ATOM      1  CA  ALA A   1       0.000   0.000   0.000", 6},
      {"ATOM      1 1HB  ALA A   1       0.000   0.000   0.000", 1},
      {"HETATM    1 CA   CA  A   1       0.000   0.000   0.000", 20},
      {"HETATM    1 FE   HEM A   1       0.000   0.000   0.000  1.00  0.00          FE", 26},
      {"HETATM    1  X1  UNK A   1       0.000   0.000   0.000  1.00  0.00           S", 16},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    MolList list;
    ASSERT_EQ(readText(std::string(c.line) + "\n", "pdb", list), 0);
    EXPECT_EQ(atomOf(list, 0, 0)->atomicNumber, c.z);
  }
}

TEST(Pdb, MissingBondsAskOnceAndAddOnlyWhenAsked) {
  const std::string text =
      "ATOM      1  C1  ETH A   1       0.000   0.000   0.000\nATOM      2  C2  ETH A   1       1.530   0.000   0.000\n"
      "MODEL        2\nATOM      1  C1  ETH A   1       0.000   0.000   0.000\nATOM      2  C2  ETH A   1       1.530   0.000   0.000\n";
  for (int answer : {1, 3}) {
    AnsweringHost host;
    host.answer = answer;
    host.answerOnly = "bonds";
    MolList list;
    list.SetAlerts(&host);
    ASSERT_EQ(readText(text, "pdb", list), 0);
    ASSERT_FALSE(host.questions.empty());
    EXPECT_NE(host.questions[0].find("Some bonds in"), std::string::npos);
    EXPECT_EQ(std::count_if(host.questions.begin(), host.questions.end(),
                            [](const std::string& q) { return q.find("bonds") != std::string::npos; }),
              1);
    for (int k = 0; k < list.Count(); ++k) EXPECT_EQ(list[k]->mainStructure->linkCount, answer == 3 ? 1 : 0);
  }
}

// The questions go to the alerts the reading list was given, and to nothing else: two lists read
// side by side ask their own, and a list given none takes the default ("Don't Add Bonds").
TEST(Pdb, EachListAsksItsOwnAlertsAndAListWithoutAnyTakesTheDefault) {
  const std::string text =
      "ATOM      1  C1  ETH A   1       0.000   0.000   0.000\nATOM      2  C2  ETH A   1       1.530   "
      "0.000   0.000\n";
  AnsweringHost adding, other;
  adding.answer = 3;
  adding.answerOnly = "bonds";
  MolList asked, silent;
  asked.SetAlerts(&adding);
  ASSERT_EQ(readText(text, "pdb", asked), 0);
  ASSERT_EQ(readText(text, "pdb", silent), 0);
  EXPECT_EQ(asked[0]->mainStructure->linkCount, 1);
  EXPECT_EQ(silent[0]->mainStructure->linkCount, 0);
  ASSERT_FALSE(adding.questions.empty());
  EXPECT_NE(adding.questions[0].find("Some bonds in"), std::string::npos);
  EXPECT_TRUE(other.questions.empty());
  EXPECT_TRUE(other.alerts.empty());
}

TEST(Pdb, WriterConectLinesAndLimit) {
  MolList list;
  MoleculeRecord* m = list.Add();
  CenterRecord* s = insertAtom(m, nullptr, 16, 0, 0, 0, 0, 0);
  for (int i = 0; i < 6; ++i) insertLink(m, s, insertAtom(m, nullptr, 9, 0, 0, i % 3 == 0, i % 3 == 1, i % 3 == 2), 1);
  int status = -1;
  const std::string text = writeText(list, "pdb", &status);
  EXPECT_EQ(status, 0);
  EXPECT_NE(text.find("CONECT    1    2    3    4    5\nCONECT    1    6    7\n"), std::string::npos);
  MolList back;
  ASSERT_EQ(readText(text, "pdb", back), 0);
  EXPECT_EQ(back[0]->mainStructure->linkCount, 6);
  MolList big;
  MoleculeRecord* b = big.Add();
  for (int i = 0; i <= kPdbMaxAtoms; ++i) insertAtom(b, nullptr, 6, 0, 0, i, 0, 0);
  EXPECT_EQ(writeText(big, "pdb", &status), "");
  EXPECT_EQ(status, kErrBadParam);
}

TEST(Sybyl, TypeTextsAndBondKinds) {
  struct Case {
    const char* text;
    int index;
  };
  const Case types[] = {{"c.ar", 3}, {"C.3", 1}, {"N.am", 28}, {"Fe", 34 + 26}, {"C.cat", 34 + 6}, {"Du", 26}, {"", 0},
                        {"Qq", 0}};
  for (const Case& c : types) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(sybylmne2sybyl(c.text), c.index);
  }
  EXPECT_EQ(sybyl2Xan(34 + 6), 6);
  EXPECT_EQ(sybyl2Xan(34 + 200), 0);  // past the element table: a dummy, never an index into it
  EXPECT_EQ(sybyl2Xan(33), 0);
  const std::string mol2 =
      "@<TRIPOS>MOLECULE\nm\n6 5\nSMALL\nNO_CHARGES\n\n@<TRIPOS>ATOM\n"
      "1 C1 0 0 0 C.3\n2 C2 1.5 0 0 C.2\n3 O3 2 1 0 O.2\n4 N4 2 -1 0 N.am\n5 C5 3 -1 0 c.ar\n6 X6 4 -1 0 C.3\n"
      "@<TRIPOS>BOND\n1 1 2 1\n2 2 3 2\n3 2 4 am\n4 4 5 ar\n5 5 6 nc\n6 5 9 1\n";
  MolList list;
  ASSERT_EQ(readText(mol2, "Syb2", list), 0);
  const StructureRecord* s = list[0]->mainStructure;
  ASSERT_EQ(s->centerCount, 6);
  ASSERT_EQ(s->linkCount, 4);  // "nc" makes none, the bond to atom 9 is skipped
  EXPECT_EQ(s->links[2]->type, 1);
  EXPECT_EQ(s->links[3]->type, 5);
}

TEST(Sybyl, WriterTypesAmidesAndAsksAboutUntypedItems) {
  // Formamide-like: N with three single bonds next to a carbonyl carbon.
  MolList list;
  MoleculeRecord* m = list.Add();
  CenterRecord* c = insertAtom(m, nullptr, 6, 3, 0, 0, 0, 0);
  CenterRecord* o = insertAtom(m, nullptr, 8, 3, 0, 1.2, 0, 0);
  CenterRecord* n = insertAtom(m, nullptr, 7, 3, 0, -0.7, 1.1, 0);
  CenterRecord* h = insertAtom(m, nullptr, 1, 1, 0, -0.7, -1, 0);
  insertLink(m, c, o, 2);
  insertLink(m, n, c, 1);  // nitrogen listed first
  insertLink(m, c, h, 1);
  insertLink(m, n, insertAtom(m, nullptr, 1, 1, 0, -1.7, 1.1, 0), 1);
  insertLink(m, n, insertAtom(m, nullptr, 1, 1, 0, -0.2, 2.0, 0), 1);
  SybylTyping t;
  EXPECT_EQ(xtosybyl(m, t), 0);
  EXPECT_EQ(t.atomTypes[0], 2);
  EXPECT_EQ(t.atomTypes[2], 28);
  EXPECT_EQ(t.bondTypes[1], 4);
  // An iron atom has no Sybyl type: the host is asked; Cancel writes nothing.
  insertAtom(m, nullptr, 26, 0, 0, 5, 5, 5);
  for (int answer : {3, 1}) {
    AnsweringHost host;
    host.answer = answer;
    host.serve(list);
    int status = 0;
    const std::string text = writeText(list, "Syb2", &status);
    ASSERT_EQ(host.questions.size(), 1u);
    EXPECT_EQ(host.questions[0], "This molecule contains 1 atom which is not recognized by the SybylMol format.");
    EXPECT_EQ(status, answer == 3 ? kErrCancelled : 0);
    EXPECT_EQ(text.empty(), answer == 3);
    if (answer == 1) {
      EXPECT_NE(text.find("   Fe7 "), std::string::npos);
      EXPECT_NE(text.find("NO_CHARGES"), std::string::npos);
      MolList back;
      back.SetAlerts(&host);
      ASSERT_EQ(readText(text, "Syb2", back), 0);
      EXPECT_EQ(DumpMolecule(back[0]), DumpMolecule(list[0]));
    }
  }
}

// A sulfonamide's, a sulfone's and a sulfoxide's sulfur and a phosphate's phosphorus made from
// SMILES are written as S.O2, S.O and P.3, as Open Babel writes them: the sulfonyl sulfur was
// typed linear and the sulfoxide's planar, both written as a bare "S", the phosphorus of four
// bonds as "P".
TEST(Sybyl, WriterTypesSulfonylAndPhosphateCentres) {
  const struct {
    const char* smiles;
    const char* type;
  } cases[] = {{"NS(=O)(=O)c1cc2c(cc1Cl)NCNS2(=O)=O", " S.O2 "},
               {"CS(=O)(=O)C", " S.O2 "},
               {"CS(=O)C", " S.O "},
               {"COP(=O)(O)O", " P.3 "},
               {"CP(C)C", " P.3 "}};
  // From SMILES, and from the SD file of that molecule, whose reader deduces the hybrids from the
  // bonds and the geometry.
  for (const auto& c : cases) {
    for (const bool fromSd : {false, true}) {
      SCOPED_TRACE(std::string(c.smiles) + (fromSd ? " via SD" : ""));
      MolList smiles, sd;
      ASSERT_EQ(readText(std::string(c.smiles) + "\n", "Smil", smiles), 0);
      if (fromSd) {
        ASSERT_EQ(readText(writeText(smiles, "sdf"), "sdf", sd), 0);
      }
      const MolList& list = fromSd ? sd : smiles;
      int status = 0;
      const std::string text = writeText(list, "Syb2", &status);
      EXPECT_EQ(status, 0);
      const std::string atoms = text.substr(text.find("@<TRIPOS>ATOM"), text.find("@<TRIPOS>BOND") - text.find("@<TRIPOS>ATOM"));
      const std::string z = std::string(c.type).substr(1, 1);
      for (std::size_t at = atoms.find("\n"); at != std::string::npos; at = atoms.find("\n", at + 1)) {
        const std::string line = atoms.substr(at + 1, atoms.find("\n", at + 1) - at - 1);
        std::istringstream w(line);
        std::string id, name, x, y, zc, type;
        if (!(w >> id >> name >> x >> y >> zc >> type) || name.rfind(z, 0) != 0 || (name.size() > 1 && std::isalpha(static_cast<unsigned char>(name[1])))) continue;
        EXPECT_EQ(" " + type + " ", c.type) << line;
      }
    }
  }
}

// Each atom's residue as name:number:chain, "-" outside every residue.
std::string residuesOf(const MoleculeRecord* m) {
  std::string out;
  const StructureRecord* s = m->mainStructure;
  for (int i = 0; i < s->centerCount; ++i) {
    const qv::molecule::ResidueRecord* r = s->centers[i]->residue;
    if (!out.empty()) out += ' ';
    out += r ? std::string(r->name) + ":" + std::to_string(r->seqNo) + ":" + (r->chain ? r->chain->label : "") : "-";
  }
  return out;
}

// Residues come from the SUBSTRUCTURE section (name, number, chain) or, without one, from the
// atoms' substructure names where they are residue names ("TYR1", as Open Babel writes them); a
// substructure named after the molecule or a placeholder is none.
TEST(Sybyl, ResiduesFromSubstructuresAndTheAtomsSubstructureNames) {
  const std::string head = "@<TRIPOS>MOLECULE\nCID2244\n3 1\nSMALL\nNO_CHARGES\n\n@<TRIPOS>ATOM\n";
  const std::string bond = "@<TRIPOS>BOND\n1 1 2 1\n";
  const struct {
    const char* what;
    std::string atoms, tail, residues;
  } cases[] = {
      {"section with chains and a water",
       "1 N 0 0 0 N.3 1 ALA5\n2 CA 1.4 0 0 C.3 1 ALA5\n3 O 5 0 0 O.3 2 HOH101\n",
       "@<TRIPOS>SUBSTRUCTURE\n1 ALA5 1 RESIDUE 1 B ALA 1\n2 HOH101 3 GROUP 0 **** HOH 0\n",
       "ALA:5:B ALA:5:B HOH:101:~"},
      {"atom names only", "1 N 0 0 0 N.3 1 TYR1\n2 CA 1.4 0 0 C.3 1 TYR1\n3 N 5 0 0 N.3 2 ALA-2\n", "",
       "TYR:1: TYR:1: ALA:-2:"},
      {"named after the molecule", "1 C1 0 0 0 C.3 1 CID2244\n2 C2 1.4 0 0 C.3 1 CID2244\n3 O3 5 0 0 O.3 1 CID2244\n",
       "", "- - -"},
      {"placeholders", "1 C1 0 0 0 C.3 1 <0>\n2 C2 1.4 0 0 C.3 1 ****\n3 O3 5 0 0 O.3 1 ****\n",
       "@<TRIPOS>SUBSTRUCTURE\n1 **** 1 TEMP 0 **** **** 0 ROOT\n", "- - -"},
      {"no substructure fields", "1 C1 0 0 0 C.3\n2 C2 1.4 0 0 C.3\n3 O3 5 0 0 O.3\n", "", "- - -"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    MolList list;
    ASSERT_EQ(readText(head + c.atoms + bond + c.tail, "Syb2", list), 0);
    EXPECT_EQ(residuesOf(list[0]), c.residues);
  }
  // The backbone atoms take their slots by their names.
  MolList list;
  ASSERT_EQ(readText(head + cases[0].atoms + bond + cases[0].tail, "Syb2", list), 0);
  const qv::molecule::ResidueRecord* ala = atomOf(list, 0, 0)->residue;
  ASSERT_EQ(ala->kind, kResiduePeptide);
  EXPECT_EQ(static_cast<const qv::molecule::PeptideRecord*>(ala->record)->atomCA, atomOf(list, 0, 1));
}

// A PDB's residues, chains and waters, and its atom names, come back from our mol2; a molecule
// without residues keeps the one substructure named after it.
TEST(Sybyl, WriterKeepsResiduesChainsAndAtomNames) {
  const std::string pdb =
      "ATOM      1  N   GLY A   7       0.000   0.000   0.000  1.00  0.00           N\n"
      "ATOM      2  CA  GLY A   7       1.450   0.000   0.000  1.00  0.00           C\n"
      "ATOM      3  N   SER B  12       6.000   0.000   0.000  1.00  0.00           N\n"
      "ATOM      4  CA  SER B  12       7.450   0.000   0.000  1.00  0.00           C\n"
      "HETATM    5  O   HOH   301       3.000   4.000   0.000  1.00  0.00           O\n"
      "CONECT    1    2\nCONECT    3    4\nEND\n";
  AnsweringHost host;
  MolList list;
  list.SetAlerts(&host);
  ASSERT_EQ(readText(pdb, "pdb", list, "two.pdb"), 0);
  const std::string want = residuesOf(list[0]);
  EXPECT_EQ(want, "GLY:7:A GLY:7:A SER:12:B SER:12:B HOH:301:~");
  int status = 0;
  const std::string text = writeText(list, "Syb2", &status);
  ASSERT_EQ(status, 0);
  EXPECT_NE(text.find(" CA "), std::string::npos) << text;
  MolList back;
  back.SetAlerts(&host);
  ASSERT_EQ(readText(text, "Syb2", back), 0);
  EXPECT_EQ(residuesOf(back[0]), want) << text;
  EXPECT_STREQ(atomOf(back, 0, 3)->shortLabel, "CA");
  const std::string again = writeText(back, "pdb", &status);
  EXPECT_NE(again.find("ATOM      4  CA  SER B  12"), std::string::npos) << again;

  MolList plain;
  ASSERT_EQ(readText("CCO ethanol\n", "Smil", plain), 0);
  const std::string small = writeText(plain, "Syb2", &status);
  EXPECT_EQ(small.find("@<TRIPOS>SUBSTRUCTURE"), std::string::npos);
  EXPECT_NE(small.find(" 1  ethanol\n"), std::string::npos) << small;
}

TEST(FileType, ExtensionsNamesAndContent) {
  struct Case {
    const char* name;
    std::string text;
    const char* kind;
  };
  const std::vector<Case> cases = {
      {"a.MOL", "x\ny\nz\n  1  0  0  0  0  0  0  0  0  0999 V2000\n", "sdf "},
      {"a.mol", "   3 MOL benzene\n", "Sybl"},
      {"a.mol", "MOL without number\n", "    "},
      {"deck", "HF 6-31G* OPT\ntitle\nATOM  x\n", "pdb "},
      {"a.xyz", "Qani\n", "xyz "},
      {"_QuorvelDir", "", "QLST"},
      {"runoutput", "", "TEXT"},
      {"output", "HF STO-3G\nx\n", "QINP"},
      {"a.smi", "CCO ethanol\n", "Smil"},
      {"a.can", "", "Smil"},
      {"a.mmd", "", "Macr"},
      {"a.mmod", "", "Macr"},
      {"b", "#\n@<TRIPOS>MOLECULE\n", "Syb2"},
      {"b", "nothing here\n", "    "},
  };
  const qvtest::TempDir scratch("qv-filetype");
  const std::string dir = scratch.path().string() + "/";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CStream st(c.text);
    ASSERT_EQ(st.CommitToFile(dir + c.name), 0);
    const std::uint32_t k = DetermineFileType(dir + c.name);
    EXPECT_EQ(k == 0 ? std::string("    ") : FourCCText(k), c.kind);
  }
}

TEST(HostileInput, LongLinesFailAndMessagesNameTheFile) {
  const std::string longLine(kMaxLine + 1, 'C');
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"sdf ", "t\n\n\n" + longLine + "\n"},
      {"xyz ", "1\n" + longLine + "\nC 0 0 0\n"},
      {"pdb ", longLine + "\n"},
      {"Syb2", "@<TRIPOS>MOLECULE\n" + longLine + "\n"},
      {"Sybl", "   1 MOL " + longLine + "\n"},
  };
  for (const auto& [kind, text] : cases) {
    SCOPED_TRACE(kind);
    MolList list;
    CStream st(text);
    std::string message;
    const int status = ReadMolecules(st, "/some/where/evil.file", kindOf(kind), list, message);
    EXPECT_NE(status, 0);
    EXPECT_NE(message.find("/some/where/evil.file"), std::string::npos) << message;
  }
}

TEST(HostileInput, GarbageFailsEveryReader) {
  const std::string garbage = "\x01\x02 garbage \xff\n)(*&^\n\n12 13 14\n";
  for (const char* kind : {"sdf ", "xyz ", "pdb ", "Syb2", "Sybl"}) {
    SCOPED_TRACE(kind);
    MolList list;
    EXPECT_NE(readText(garbage, kind, list), 0);
  }
}


// A mol2 charge attribute is a formal charge only within what a structure file can hold: a huge
// one leaves the atom neutral (it overflowed the valence arithmetic of the typing before).
TEST(HostileInput, Mol2ChargeAttributesOutOfRangeAreNoCharges) {
  const struct {
    const char* value;
    int charge;
  } cases[] = {{"1", 1}, {"-2", -2}, {"2147483647", 0}, {"-2147483648", 0}, {"16", 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    const std::string mol2 = std::string("@<TRIPOS>MOLECULE\nm\n2 1\nSMALL\nNO_CHARGES\n\n@<TRIPOS>ATOM\n") +
                             "1 N1 0 0 0 N.3\n2 C2 1.5 0 0 C.3\n@<TRIPOS>BOND\n1 1 2 1\n" +
                             "@<TRIPOS>UNITY_ATOM_ATTR\n1 1\ncharge " + c.value + "\n";
    MolList list;
    ASSERT_EQ(readText(mol2, "Syb2", list), 0);
    const CenterRecord* n = list[0]->mainStructure->centers[0];
    EXPECT_EQ(CenterHasFormalCharge(n) ? n->formalCharge.numerator : 0, c.charge);
  }
}

}  // namespace

// A coordinate a field cannot hold is refused with the atom named, never written past its field
// or as whatever the formatting buffer held; what fits, up to the field's edge, is written.
TEST(HostileInput, CoordinatesTooLargeForTheirFieldsAreRefusedNamingTheAtom) {
  const struct {
    const char* kind;
    double x;
    bool fits;
  } cases[] = {
      {"pdb ", 9999.999, true},  {"pdb ", -999.999, true},  {"pdb ", 10000, false},     {"pdb ", -1000, false},
      {"pdb ", 1e61, false},     {"sdf ", 99999.9999, true}, {"sdf ", -9999.9999, true}, {"sdf ", 1e5, false},
      {"sdf ", 1e60, false},     {"xyz ", 9.9e7, true},     {"xyz ", 1e60, false},     {"Syb2", 1e60, false},
      {"Sybl", 1e60, false},     {"Macr", -1e60, false},    {"xyzj", 1e300, false},    {"skc ", 1e60, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.kind) + " " + std::to_string(c.x));
    MolList list;
    ASSERT_EQ(readText("3\nwater\nO 0 0 0.117\nH 0 0.757 -0.467\nH 0 -0.757 -0.467\n", "xyz ", list), 0);
    atomOf(list, 0, 1)->y = c.x;
    const qvtest::TempDir dir("qv-huge");
    const std::string path = dir / "out.file";
    std::string message;
    const int status = WriteMoleculeFile(path, kindOf(c.kind), list, message);
    if (c.fits) {
      ASSERT_EQ(status, 0) << message;
      MolList back;
      ASSERT_EQ(ReadMoleculeFile(path, kindOf(c.kind), back, message), 0) << message;
      ASSERT_EQ(back[0]->mainStructure->centerCount, 3);
      EXPECT_NEAR(atomOf(back, 0, 1)->y, c.x, 1e-3);
      continue;
    }
    EXPECT_EQ(status, qv::formats::kErrCoordinateTooLarge);
    EXPECT_NE(message.find("atom 2 (H"), std::string::npos) << message;
    EXPECT_NE(message.find("y = "), std::string::npos) << message;
    EXPECT_FALSE(std::ifstream(path).good()) << "nothing is written under the name";
  }
  // The number itself, whole, wherever it is printed in a free field.
  std::string s;
  qv::formats::AppendFixed(s, 1e60, 13, 6);
  EXPECT_EQ(s, "999999999999999949387135297074018866963645011013410073083904.000000");
  s.clear();
  qv::formats::AppendFixed(s, -1.7976931348623157e308, 0, 4);
  EXPECT_EQ(s.size(), 1 + 309 + 5u);
  EXPECT_EQ(s.find_first_not_of("-0123456789."), std::string::npos);
}
