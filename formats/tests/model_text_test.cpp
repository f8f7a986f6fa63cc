// The structure text serving the model: a clone carries the structure, and the tautomer mode
// reloads its base structure from it.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "formats_fixture.h"
#include "qv/formats/convert.h"
#include "qv/formats/filetype.h"
#include "qv/formats/mdl.h"
#include "qv/formats/pdb.h"
#include "qv/formats/model_text.h"
#include "qv/formats/sybyl.h"
#include "qv/formats/smiles.h"
#include "qv/formats/stream.h"
#include "qv/appcore/workspace.h"
#include "qv/molecule/lists.h"
#include "qv/molecule/tautomers.h"

using qv::formats::AdoptFileName;
using qv::formats::CStream;
using qv::formats::FourCC;
using qv::formats::MolList;
using qv::appcore::Workspace;
using qv::molecule::CenterRecord;
using qv::molecule::DisplaySettings;
using qv::molecule::DocInfo;
using qv::molecule::kCenterFrozen;
using qv::molecule::kListGlobalModel;
using qv::molecule::MoleculeList;
using qv::molecule::MoleculeRecord;
using qv::molecule::openGLX;
using qv::molecule::StatusSink;
using qv::molecule::StructureRecord;
using qv::molecule::ViewerGLX;

using namespace qv;

namespace {

// A workspace's main view (its documents copy structures through the structure text) with a list.
struct ListInMainView {
  Workspace ws;
  ViewerGLX* glx = ws.mainView();
  DocInfo* document = nullptr;
  MoleculeList* list = nullptr;
  ListInMainView() {
    EXPECT_EQ(NewListDocument(&document, glx->pools), 0);
    list = static_cast<MoleculeList*>(document->content);
  }
  ~ListInMainView() { ws.services().documents->disposeDocument(document); }
};

MoleculeRecord* fromSmiles(MolList& mols, const char* smiles) {
  CStream st(std::string(smiles) + " x\n");
  EXPECT_EQ(ReadSmilesFile(mols, st), 0);
  return mols.Count() ? mols[0] : nullptr;
}

int hydrogensOn(MoleculeRecord* m, int z) {
  for (int i = 0; i < m->mainStructure->centerCount; ++i)
    if (m->mainStructure->centers[i]->atomicNumber == z) return CountNeighborHydrogens(m->mainStructure->centers[i]);
  return -1;
}

TEST(ModelStructureText, CloneCarriesAtomsBondsAndFrozenAtoms) {
  ListInMainView w;
  MolList mols;
  MoleculeRecord* source = fromSmiles(mols, "CC(=O)N");
  ASSERT_NE(source, nullptr);
  source->mainStructure->centers[0]->flags |= kCenterFrozen;
  MoleculeRecord* copy = nullptr;
  ASSERT_EQ(w.ws.cloneMolecule(source, w.list, &copy, 1), 0);
  EXPECT_STREQ(copy->name, "M1");
  ASSERT_EQ(copy->mainStructure->centerCount, source->mainStructure->centerCount);
  EXPECT_EQ(copy->mainStructure->linkCount, source->mainStructure->linkCount);
  for (int i = 0; i < source->mainStructure->centerCount; ++i) {
    const CenterRecord* a = source->mainStructure->centers[i];
    const CenterRecord* b = copy->mainStructure->centers[i];
    EXPECT_EQ(a->atomicNumber, b->atomicNumber);
    EXPECT_NEAR(a->x, b->x, 1e-6);
    EXPECT_EQ(a->flags & kCenterFrozen, b->flags & kCenterFrozen);
  }
}

// Names that SD and mol2 files give are made unique in the list they are read for.
TEST(NamesFromFiles, AreMadeUniqueInTheListTheyAreReadFor) {
  const std::string atoms = "  3  2  0  0  0  0  0  0  0  0999 V2000\n"
                            "    0.0000    0.0000    0.1173 O   0  0  0  0  0  0  0  0  0  0  0  0\n"
                            "    0.0000    0.7572   -0.4692 H   0  0  0  0  0  0  0  0  0  0  0  0\n"
                            "    0.0000   -0.7572   -0.4692 H   0  0  0  0  0  0  0  0  0  0  0  0\n"
                            "  1  2  1  0\n  1  3  1  0\nM  END\n$$$$\n";
  auto sd = [&](const char* name) { return std::string(name) + "\n  test\n\n" + atoms; };
  auto mol2 = [](const char* name) {
    return std::string("@<TRIPOS>MOLECULE\n") + name + "\n 3 2 0 0 0\nSMALL\nNO_CHARGES\n\n@<TRIPOS>ATOM\n"
           "1 O 0.0 0.0 0.1173 O.3 1 HOH 0.0\n2 H1 0.0 0.7572 -0.4692 H 1 HOH 0.0\n"
           "3 H2 0.0 -0.7572 -0.4692 H 1 HOH 0.0\n@<TRIPOS>BOND\n1 1 2 1\n2 1 3 1\n";
  };
  ListInMainView w;
  MoleculeRecord* own = w.ws.newListMolecule(w.list, w.glx, nullptr);
  ASSERT_NE(own, nullptr);
  MoleculeCopyName(own, "Benzene");
  ASSERT_TRUE(reserveLabel(&w.list->labels, "Benzene"));
  const struct {
    const char* kind;
    const char* name;
    bool intoList;
    const char* expected;
  } cases[] = {
      {"sdf ", "Benzene", false, "Benzene"},       // no list: the file's name as it is
      {"sdf ", "Benzene", true, "Benzene copy"},   // taken in the list
      {"sdf ", "Water", true, "Water"},            // free
      {"sdf ", "Benzene", true, nullptr},          // "Benzene copy" is reserved now: the next M name
      {"Syb2", "Benzene", true, nullptr},
      {"Syb2", "Toluene", true, "Toluene"},
      {"Syb2", "Toluene", false, "Toluene"},
  };
  for (const auto& c : cases) {
    MolList mols;
    if (c.intoList) mols.SetTargetList(w.list);
    const bool isSd = std::string(c.kind) == "sdf ";
    CStream st(isSd ? sd(c.name) : mol2(c.name));
    if (isSd) {
      ASSERT_EQ(ReadMDL(mols, st, FourCC("sdf ")), 1) << c.name;
    } else {
      std::string message;
      ASSERT_EQ(ReadMolecules(st, "w.mol2", FourCC("Syb2"), mols, message), 0) << message;
    }
    ASSERT_NE(mols[0]->name, nullptr) << c.kind << c.name;
    const std::string got = mols[0]->name;
    if (c.expected) {
      EXPECT_EQ(got, c.expected) << c.kind << c.name << c.intoList;
    } else {
      // Past the copies the next free default name is used.
      EXPECT_EQ(got.rfind('M', 0), 0u) << got;
      EXPECT_EQ(got.find_first_not_of("0123456789", 1), std::string::npos) << got;
    }
  }
  // A mol2 read into a molecule of the list finds the list through its view.
  CStream st(mol2("Benzene"));
  EXPECT_EQ(ReadSybylMol2File(own, st), 0);
  EXPECT_STREQ(own->name, "Benzene");  // its own name: nothing to change
  MoleculeRecord* other = w.ws.newListMolecule(w.list, w.glx, nullptr);
  ASSERT_NE(other, nullptr);
  CStream again(mol2("Water"));
  EXPECT_EQ(ReadSybylMol2File(other, again), 0);
  EXPECT_STREQ(other->name, "Water copy");
  EXPECT_STREQ(other->nameString, "Water copy");
}

// What reading a SMILES file asks and shows: a scripted answer per question and the progress
// messages recorded.
struct SmilesFileHost final : StatusSink, qvtest::FakeServices {
  std::vector<int> answers;
  std::vector<std::string> questions, details, alerts, progress;
  int lastDone = -1, lastMaximum = -1;
  void alert(const char* text, int, int) override { alerts.emplace_back(text); }
  int threeButtonQuestion(const char* text, const char* informative, const char*, const char*, const char*) override {
    questions.emplace_back(text);
    details.emplace_back(informative);
    if (answers.empty()) return 1;
    const int a = answers.front();
    answers.erase(answers.begin());
    return a;
  }
  void listProgress(MoleculeList*, const char* message, int done, int maximum) override {
    progress.emplace_back(message);
    lastDone = done, lastMaximum = maximum;
  }
};

// The reader asks only about entries it cannot parse; whether to minimise what it read is the
// caller's (the application asks before it reads, the converter has --minimise).
TEST(SmilesFileReading, QuestionsOnProblemsOnly) {
  const std::string text = "SMILES Name\nCCO ethanol\nX bad\nC1CC open\nc1ccccc1 benzene\n";
  const struct {
    std::vector<int> answers;  // one per problem asked
    int status, molecules, questions;
    const char* summary;  // the last alert, or null for none
  } cases[] = {
      {{1, 2}, 0, 2, 2, "2 SMILES entries had problems, and were skipped."},  // Skip, then Skip All
      {{1, 1}, 0, 2, 2, nullptr},                                               // Skip twice
      {{3}, formats::kErrCancelled, 1, 1, nullptr},                             // Cancel at the first problem
  };
  for (const auto& c : cases) {
    SmilesFileHost host;
    host.answers = c.answers;
    MolList list;
    list.SetAlerts(&host);
    list.SetStatus(&host);
    CStream st(text);
    EXPECT_EQ(ReadSmilesFile(list, st), c.status);
    EXPECT_EQ(list.Count(), c.molecules);
    ASSERT_EQ(static_cast<int>(host.questions.size()), c.questions);
    EXPECT_EQ(host.questions[0], "There were problems parsing the SMILES string for bad:");
    EXPECT_EQ(host.details[0].rfind("X\nPosition [", 0), 0u) << host.details[0];
    if (c.summary) {
      ASSERT_FALSE(host.alerts.empty());
      EXPECT_EQ(host.alerts.back(), c.summary);
    } else {
      EXPECT_TRUE(host.alerts.empty()) << host.alerts.front();
    }
    if (c.status == 0) {
      EXPECT_EQ(host.progress.front(), "Reading item \"ethanol\"");
      EXPECT_EQ(host.lastDone, 4);
      EXPECT_EQ(host.lastMaximum, 5);
    }
  }
  // Past a thousand lines nothing is asked: the file is refused with its count.
  SmilesFileHost host;
  std::string many;
  for (int i = 0; i < 1001; ++i) many += "C\n";
  MolList list;
  list.SetAlerts(&host);
  CStream st(many);
  EXPECT_EQ(ReadSmilesFile(list, st), formats::kErrCancelled);
  EXPECT_TRUE(host.questions.empty());
  ASSERT_EQ(host.alerts.size(), 1u);
  EXPECT_EQ(host.alerts[0],
            "This SMILES file contains 1001 entries, which is too large for a practical list. Please use a text "
            "editor to limit it to less than 1000 entries.");
}

// Read for a list, an entry whose name the list already holds gets the next "M" name.
TEST(SmilesFileReading, NamesTakenInTheListGiveWayToDefaultNames) {
  ListInMainView w;
  ASSERT_TRUE(reserveLabel(&w.list->labels, "ethanol"));
  MolList list;
  list.SetTargetList(w.list);
  CStream st("CCO ethanol\nc1ccccc1 benzene\nC\n");
  ASSERT_EQ(ReadSmilesFile(list, st), 0);
  ASSERT_EQ(list.Count(), 3);
  const std::string first = list[0]->name;
  EXPECT_EQ(first.rfind('M', 0), 0u) << first;
  EXPECT_STREQ(list[1]->name, "benzene");
  EXPECT_STREQ(list[2]->name, "C");  // no name: the SMILES itself
  EXPECT_STREQ(list[1]->nameString, "benzene");
  EXPECT_FALSE(reserveLabel(&w.list->labels, "benzene"));
}

std::string pdbAtom(const char* record, int serial, const char* name, const char* residue, int seq, double x,
                    const char* element) {
  char line[100];
  std::snprintf(line, sizeof line, "%-6s%5d %-4s %3s A%4d    %8.3f%8.3f%8.3f  1.00  0.00          %2s\n", record, serial,
                name, residue, seq, x, 0.0, 0.0, element);
  return line;
}

// A file with hetero groups opens on them: everything else hidden but for ribbons, hydrogens
// off, the groups' atoms as balls and spokes, in every model. Names of models are reserved in the
// list the file is read for, and the read reports its progress through the file.
TEST(PdbReading, HeteroGroupsOpenShownAndModelsAreNamedInTheirList) {
  std::string model;
  model += pdbAtom("ATOM", 1, "N", "ALA", 1, 0.0, "N");
  model += pdbAtom("ATOM", 2, "CA", "ALA", 1, 1.46, "C");
  model += pdbAtom("HETATM", 3, "C1", "LIG", 501, 6.0, "C");
  model += pdbAtom("HETATM", 4, "O1", "LIG", 501, 7.2, "O");
  const std::string het = "HET    LIG  A 501       2\n";
  const std::string twoModels = het + "MODEL        1\n" + model + "ENDMDL\nMODEL        2\n" + model + "ENDMDL\nEND\n";
  const struct {
    std::string text;
    bool global;
    bool hetero;
  } cases[] = {{twoModels, false, true}, {twoModels, true, true}, {"MODEL        1\n" + model + "ENDMDL\n", false, false}};
  for (const auto& c : cases) {
    ListInMainView w;
    SmilesFileHost host;  // records the progress; answers every question with its default
    ASSERT_TRUE(reserveLabel(&w.list->labels, "x.2"));
    if (c.global) w.list->globalFlags |= kListGlobalModel;
    else w.list->globalFlags &= ~kListGlobalModel;
    MolList list;
    list.SetAlerts(&host);
    list.SetTargetList(w.list);
    list.SetStatus(&host);
    CStream st(c.text);
    ASSERT_EQ(ReadPDB(list, st, "x"), 0);
    ASSERT_EQ(list.Count(), c.hetero ? 2 : 1);
    EXPECT_STREQ(list[0]->name, "x.1");
    for (int k = 0; k < list.Count(); ++k) {
      SCOPED_TRACE(k);
      const StructureRecord* s = list[k]->mainStructure;
      MolList plain;  // a new molecule's display
      plain.SetAlerts(&host);
      const DisplaySettings fresh = plain.Add()->mainStructure->display;
      EXPECT_EQ(s->display.model, c.hetero ? 5 : fresh.model);
      EXPECT_EQ(s->display.showHydrogens, c.hetero ? 0 : fresh.showHydrogens);
      EXPECT_EQ(s->display.modelOptions, c.hetero && (k == 0 || c.global) ? 0x20001 : fresh.modelOptions);
      for (int i = 0; i < s->centerCount; ++i) {
        const bool inGroup = s->centers[i]->residue && std::string(s->centers[i]->residue->name) == "LIG";
        EXPECT_EQ(s->centers[i]->model, c.hetero && inGroup ? 3 : -1) << i;
      }
    }
    if (c.hetero) {
      // "x.2" was taken in the list: the second model gets the next free name on the base name.
      const std::string second = list[1]->name;
      EXPECT_NE(second, "x.2");
      EXPECT_EQ(second.rfind('x', 0), 0u) << second;
      EXPECT_NE(std::find(host.progress.begin(), host.progress.end(), "Reading \"" + second + "\""), host.progress.end());
    }
    ASSERT_FALSE(host.progress.empty());
    EXPECT_EQ(host.progress.front(), "PDB File");
    EXPECT_NE(std::find(host.progress.begin(), host.progress.end(), "Reading \"x.1\""), host.progress.end());
    EXPECT_EQ(host.lastDone, host.lastMaximum);
    EXPECT_EQ(host.lastMaximum, static_cast<int>(c.text.size()));
  }
}

// A name whose copy names a file of the list folder is not taken; the molecule keeps its own.
TEST(NamesFromFiles, ANameMetByAFileInTheListFolderIsNotTaken) {
  ListInMainView w;
  char dir[] = "/tmp/qvsdnameXXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  w.list->tempListDir = strdup(dir);
  const std::string item = std::string(dir) + "/Water copy";
  std::ofstream(item) << "x";
  ASSERT_TRUE(reserveLabel(&w.list->labels, "Water"));
  MolList mols;
  mols.SetTargetList(w.list);
  CStream st("Water\n  test\n\n  1  0  0  0  0  0  0  0  0  0999 V2000\n"
             "    0.0000    0.0000    0.0000 O   0  0  0  0  0  0  0  0  0  0  0  0\nM  END\n$$$$\n");
  ASSERT_EQ(ReadMDL(mols, st, FourCC("sdf ")), 1);
  EXPECT_EQ(mols[0]->name, nullptr);
  EXPECT_EQ(AdoptFileName(mols[0], "Water", w.list), -48);
  unlink(item.c_str());
  rmdir(dir);
}

TEST(ModelStructureText, HydroxypyridineTautomerIsPyridone) {
  ListInMainView w;
  MolList mols;
  MoleculeRecord* source = fromSmiles(mols, "Oc1ccccn1");
  ASSERT_NE(source, nullptr);
  MoleculeRecord* m = nullptr;
  ASSERT_EQ(w.ws.cloneMolecule(source, w.list, &m, 1), 0);
  ASSERT_EQ(IsTautomer(m), 1);
  TautomerNext(m);
  EXPECT_EQ(m->tautomerCursor[0], 1);
  EXPECT_EQ(hydrogensOn(m, 7), 1);
  EXPECT_EQ(hydrogensOn(m, 8), 0);
  TautomerNext(m);
  EXPECT_EQ(m->tautomerCursor[0], 0);
  EXPECT_EQ(hydrogensOn(m, 8), 1) << "the base structure, reloaded from its text";
  EXPECT_EQ(hydrogensOn(m, 7), 0);
}

}  // namespace

namespace {

struct TautomerSet {
  const char* smiles;
  std::vector<std::vector<int>> hydrogens;  // per tautomer, H counts of the heavy atoms in order
};
const std::vector<TautomerSet> kTautomerSets = {
#include "tautomer_sets.inc"
};

std::vector<int> heavyHydrogens(MoleculeRecord* m) {
  std::vector<int> out;
  for (int i = 0; i < m->mainStructure->centerCount; ++i)
    if (m->mainStructure->centers[i]->atomicNumber > 1) out.push_back(CountNeighborHydrogens(m->mainStructure->centers[i]));
  return out;
}

TEST(ModelStructureText, TautomerCandidatesAreRDKitsWithCarbonHydrogensKept) {
  for (const TautomerSet& t : kTautomerSets) {
    ListInMainView w;
    MolList mols;
    MoleculeRecord* source = fromSmiles(mols, t.smiles);
    ASSERT_NE(source, nullptr) << t.smiles;
    MoleculeRecord* m = nullptr;
    ASSERT_EQ(w.ws.cloneMolecule(source, w.list, &m, 1), 0);
    std::set<std::vector<int>> ours{heavyHydrogens(m)};
    ASSERT_EQ(IsTautomer(m), 1) << t.smiles;
    for (int step = 0; step < 64; ++step) {
      TautomerNext(m);
      if (m->tautomerCursor[0] == 0 && m->tautomerCursor[1] == 0) break;
      ours.insert(heavyHydrogens(m));
    }
    EXPECT_EQ(ours, std::set<std::vector<int>>(t.hydrogens.begin(), t.hydrogens.end())) << t.smiles;
  }
}

}  // namespace
