// Lists of model molecules read and written through their documents, and the safe save of a
// package: what a molecule holds survives a save and a reopen, a save is refused while a job
// holds a molecule, and saves that fail part-way (file size limit, read-only folder) leave the
// old package byte for byte.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <csignal>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "qv/appcore/codes.h"
#include "qv/appcore/list_store.h"
#include "qv/composer/cmdlist_params.h"
#include "qv/documents/list_doc.h"
#include "qv/documents/moldoc.h"
#include "qv/molecule/lists.h"
#include "qv/molecule/molecule.h"
#include "qv/molfile/molfile.h"
#include "qv/plot/plots.h"
#include "qv/shell/app.h"
#include "qv/shell/list_model.h"
#include "qv/testing/temp_dir.h"

using qv::appcore::PackageKind;
using qv::appcore::examinePackage;
using qv::molecule::CenterRecord;
using qv::molecule::LinkRecord;
using qv::molecule::MoleculeRecord;
using qv::molecule::fourCC;
using qv::molecule::kCenterFrozen;
using qv::molecule::kErrDiskFull;
using qv::molecule::kErrDuplicate;
using qv::molecule::kErrFileBusy;
using qv::molecule::kErrPermission;
using qv::molecule::kLinkDouble;
using qv::plot::NPlot;
using qv::plot::PlotAdd;
using qv::plot::PlotAddCurve;
using qv::plot::PlotAxis;
using qv::plot::PlotAxisNew;
using qv::plot::PlotDelete;
using qv::plot::PlotVectorName;
using qv::plot::WriteNPlotDataToString;

using namespace qv;
using qv::composer::CmdListParams;
using qv::composer::ParseInputForCmdList;
using qv::molfile::MakeSectionBufPOSIX;
using qv::molfile::ParseHeaderRecordPOSIX;
using qv::molfile::WriteHeaderRecordPOSIX;
using qv::molfile::initKeywordArrayPOSIX;
using qv::molfile::kMolHeaderSize;
using qv::molfile::kSecArchive;
using qv::molfile::kSecInput;
using qv::molfile::kSecRetCode;
using qv::molfile::sKeywordArray;

using namespace qv::shell;
namespace fs = std::filesystem;

namespace {

// A molecule of atoms on a line: an oxygen, then hydrogens.
void addMolecule(ListMolecules& l, const std::string& name, int atoms) {
  ASSERT_EQ(l.addEmpty(name.c_str(), "SP HF 3-21G"), 0);
  MoleculeRecord* m = l.molecule(l.count() - 1);
  for (int i = 0; i < atoms; ++i) ASSERT_NE(insertAtom(m, nullptr, i == 0 ? 8 : 1, 0, 0, 0.1 * i, 0.2 * i, 0.3 * i), nullptr);
  l.markChanged(l.count() - 1);
}

void three(ListMolecules& l) {
  addMolecule(l, "water", 3);
  addMolecule(l, "ammonia", 4);
  addMolecule(l, "methane", 5);
}

// Every file of a tree with its bytes.
std::map<std::string, std::string> snapshot(const fs::path& root) {
  std::map<std::string, std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(root))
    if (e.is_regular_file()) out[fs::relative(e.path(), root).string()] = qvtest::readFile(e.path());
  return out;
}

int besides(const qvtest::TempDir& dir, const std::string& pkg) {
  int others = 0;
  for (const auto& e : fs::directory_iterator(dir.path())) others += e.path() != fs::path(pkg);
  return others;
}

const CenterRecord* atom(const ListMolecules& l, int m, int i) { return l.molecule(m)->mainStructure->centers[i]; }

TEST(ListPackage, RoundTripKeepsOrderNamesAtomsAndWhatTheModelHolds) {
  qvtest::TempDir dir;
  const std::string pkg = dir / "three.qlst";
  ListMolecules l;
  three(l);
  // What the old list kept only in the shown model: a frozen atom, an isotope, a double bond.
  MoleculeRecord* water = l.molecule(0);
  water->mainStructure->centers[0]->flags |= kCenterFrozen;
  water->mainStructure->centers[2]->massNumber = 2;
  LinkRecord* oh = insertLink(water, water->mainStructure->centers[0], water->mainStructure->centers[1], kLinkDouble);
  ASSERT_NE(oh, nullptr);
  // The list's own flags: calculations global, models not; not coupled.
  l.record()->globalFlags = molecule::kListGlobalCalc;
  l.record()->coupled = 0;
  ASSERT_EQ(writeListPackage(l, pkg), 0);
  EXPECT_FALSE(l.anyChanged());
  std::string listFile;
  EXPECT_EQ(examinePackage(pkg, listFile), PackageKind::list);
  EXPECT_EQ(listFile, pkg + "/three");
  EXPECT_EQ(listFileOfPackage(pkg), listFile);
  EXPECT_TRUE(fs::exists(pkg + "/Contents/Info.plist"));
  EXPECT_EQ(l.document(0)->path, pkg + "/water.qmol");
  ListMolecules back;
  ASSERT_EQ(readPackageInto(back, pkg), 0);
  ASSERT_EQ(back.count(), 3);
  EXPECT_EQ(moleculeName(back.molecule(0)), "water");
  EXPECT_EQ(moleculeName(back.molecule(1)), "ammonia");
  EXPECT_EQ(moleculeName(back.molecule(2)), "methane");
  ASSERT_EQ(atomCount(back.molecule(2)), 5);
  EXPECT_EQ(atom(back, 2, 0)->atomicNumber, 8);
  EXPECT_NEAR(atom(back, 2, 4)->z, 1.2, 1e-6);
  EXPECT_EQ(back.document(0)->setup.keywords, "SP HF 3-21G");
  EXPECT_FALSE(back.anyChanged());
  EXPECT_EQ(back.record()->globalFlags, molecule::kListGlobalCalc);
  EXPECT_EQ(back.record()->coupled, 0);
  EXPECT_NE(atom(back, 0, 0)->flags & kCenterFrozen, 0);
  EXPECT_EQ(atom(back, 0, 1)->flags & kCenterFrozen, 0);
  EXPECT_EQ(atom(back, 0, 2)->massNumber, 2);
  const LinkRecord* again = GetLink(atom(back, 0, 0), atom(back, 0, 1));
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->type, kLinkDouble);
  // Saved again where it was read from: the same package.
  const auto before = snapshot(pkg);
  ASSERT_EQ(writeListPackage(back, pkg), 0);
  EXPECT_EQ(snapshot(pkg), before);
  EXPECT_EQ(besides(dir, pkg), 0);
}

TEST(ListPackage, PlotsAreReadIntoTheListAndWrittenFromIt) {
  qvtest::TempDir dir;
  const std::string pkg = dir / "plots.qlst";
  ListMolecules l;
  three(l);
  NPlot* p = PlotAdd(l.record());
  ASSERT_NE(p, nullptr);
  SetQVString(&p->xAxis->data.name, "Molecule");
  PlotAxis* y = PlotAxisNew(&p->colorHints);
  SetQVString(&y->data.name, "Energy");
  ASSERT_NE(PlotAddCurve(p, y), nullptr);
  NPlot* q = PlotAdd(l.record());
  SetQVString(&q->xAxis->data.name, "FREQ_VAL");
  q->quadrant = 1;
  // A regression block is not the plots' and goes on as it is.
  const std::string regression = "BEGIN_REGRESSION\nsomething the regression owns\nEND_REGRESSION\n";
  l.docs().sheet.plots = {regression};
  ASSERT_EQ(writeListPackage(l, pkg), 0);
  const std::string sheet = qvtest::readFile(pkg + "/sheet");
  std::string plots;
  WriteNPlotDataToString(l.record(), plots);
  EXPECT_NE(sheet.find(plots + regression), std::string::npos);

  ListMolecules back;
  ASSERT_EQ(readPackageInto(back, pkg), 0);
  ASSERT_EQ(back.record()->plotCount, 2);
  const NPlot* r = back.record()->plots[0];
  ASSERT_EQ(r->curveCount, 1);
  EXPECT_STREQ(PlotVectorName(&r->curves[0]->axis->data), "Energy");
  EXPECT_EQ(back.record()->plots[1]->quadrant, 1);
  // A plot deleted after reading is gone from the next save; the rest is byte for byte.
  PlotDelete(back.record()->plots[1]);
  back.markListChanged();
  ASSERT_EQ(writeListPackage(back, pkg), 0);
  std::string one;
  WriteNPlotDataToString(back.record(), one);
  const std::string again = qvtest::readFile(pkg + "/sheet");
  EXPECT_EQ(again.find("FREQ_VAL"), std::string::npos);
  EXPECT_NE(again.find(one + regression), std::string::npos);
}

// The job programs take the keywords from the second column and atoms by atomic number.
TEST(ListPackage, WrittenMoleculesReadAsTheJobProgramsReadThem) {
  qvtest::TempDir dir;
  const std::string pkg = dir / "three.qlst";
  ListMolecules l;
  three(l);
  l.document(0)->setup.keywords = "SOPT HF 3-21G GUESS=CORE";
  l.document(0)->setup.charge = 1;
  l.document(0)->setup.multiplicity = 2;
  ASSERT_EQ(writeListPackage(l, pkg), 0);
  FILE* f = std::fopen((pkg + "/water.qmol").c_str(), "rb");
  ASSERT_NE(f, nullptr);
  sKeywordArray table;
  std::string text;
  ASSERT_EQ(ParseHeaderRecordPOSIX(f, table), 0);
  ASSERT_EQ(MakeSectionBufPOSIX(f, table, kSecInput, text), 0);
  std::fclose(f);
  if (text.rfind("BEGIN", 0) == 0) text.erase(0, text.find('\n') + 1);
  CmdListParams p;
  ASSERT_EQ(ParseInputForCmdList(text, p, true), 0);
  EXPECT_EQ(p.currentKeywords, "SOPT HF 3-21G GUESS=CORE");
  EXPECT_EQ(p.charge, 1);
  EXPECT_EQ(p.multiplicity, 2);
  EXPECT_EQ(p.atomCounts[8], 1);
  EXPECT_EQ(p.atomCounts[1], 2);
  ListMolecules back;
  ASSERT_EQ(readPackageInto(back, pkg), 0);
  EXPECT_EQ(back.document(0)->setup.keywords, "SOPT HF 3-21G GUESS=CORE");
  EXPECT_EQ(atomCount(back.molecule(0)), 3);
}

// A molecule file of the given sections (index, text with its markers) in that order.
std::string moleculeFileOf(const std::vector<std::pair<int, std::string>>& sections) {
  sKeywordArray table;
  initKeywordArrayPOSIX(table);
  int64_t at = kMolHeaderSize;
  std::string body;
  for (const auto& [i, text] : sections) {
    table[i].offset = at;
    table[i].length = static_cast<int64_t>(text.size());
    at += table[i].length;
    body += text;
  }
  FILE* f = std::tmpfile();
  EXPECT_EQ(WriteHeaderRecordPOSIX(f, table), 0);
  std::rewind(f);
  std::string header(kMolHeaderSize, ' ');
  EXPECT_EQ(std::fread(header.data(), 1, kMolHeaderSize, f), static_cast<size_t>(kMolHeaderSize));
  std::fclose(f);
  return header + body;
}

std::string sectionOf(const std::string& path, int index) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return "";
  sKeywordArray table;
  std::string text;
  if (ParseHeaderRecordPOSIX(f, table) != 0 || MakeSectionBufPOSIX(f, table, index, text) != 0) text = "<none>";
  std::fclose(f);
  return text;
}

// An unchanged molecule's file goes on whole, with the archive and results of earlier jobs; a
// changed set-up is written into its molecule's input.
TEST(ListPackage, AnUnchangedMoleculeKeepsItsFileWhole) {
  qvtest::TempDir dir;
  const std::string pkg = dir / "two.qlst";
  {
    ListMolecules l;
    addMolecule(l, "water", 3);
    addMolecule(l, "ammonia", 4);
    ASSERT_EQ(writeListPackage(l, pkg), 0);
  }
  const std::string archive = "BEGINARCHIVE\nQUORVEL ARCHIVE\nwater\nENERGY\n-75.585\nENDARCHIVE\n";
  const std::string retcode = "BEGINRETCODE\n    0 0 163 qv_abinitio\nSuccessful completion\nENDRETCODE\n";
  const std::string input = "BEGININPUT\n SOPT HF 3-21G\nwater\n0 1\n  8 0 0 0\n  1 0 0.76 -0.47\n  1 0 -0.76 -0.47\n"
                            "ENDCART\nENDINPUT\n";
  qvtest::writeFile(pkg + "/water.qmol", moleculeFileOf({{kSecInput, input}, {kSecArchive, archive}, {kSecRetCode, retcode}}));
  const std::string waterBefore = qvtest::readFile(pkg + "/water.qmol");
  ListMolecules back;
  ASSERT_EQ(readPackageInto(back, pkg), 0);
  ASSERT_EQ(moleculeName(back.molecule(1)), "ammonia");
  back.document(1)->setup.keywords = "SOPT HF 6-31G*";
  back.markChanged(1);
  ASSERT_EQ(writeListPackage(back, pkg), 0);
  EXPECT_EQ(qvtest::readFile(pkg + "/water.qmol"), waterBefore);
  EXPECT_NE(sectionOf(pkg + "/water.qmol", kSecArchive).find("-75.585"), std::string::npos);
  EXPECT_NE(sectionOf(pkg + "/ammonia.qmol", kSecInput).find("SOPT HF 6-31G*"), std::string::npos);
  ListMolecules again;
  ASSERT_EQ(readPackageInto(again, pkg), 0);
  EXPECT_EQ(again.document(1)->setup.keywords, "SOPT HF 6-31G*");
  EXPECT_EQ(atomCount(again.molecule(1)), 4);
  EXPECT_EQ(atomCount(again.molecule(0)), 3);  // the sheet keeps the order they were saved in
}

// A list molecule's own document writes it to its file in the list's folder, named after the
// molecule: renamed with it (never over another file), a new file for Save As.
TEST(ListPackage, AMoleculesDocumentWritesItsFileNamedAfterIt) {
  connectWorkspace();
  qvtest::TempDir dir;
  const std::string pkg = dir / "three.qlst";
  ListMolecules l;
  three(l);
  ASSERT_EQ(writeListPackage(l, pkg), 0);
  MoleculeRecord* water = l.molecule(0);
  molecule::DocInfo* d = molecule::moleculeDocument(water);
  ASSERT_NE(d, nullptr);
  ASSERT_TRUE(d->Write);
  auto reopened = [](const std::string& path) {
    auto doc = std::make_unique<documents::MolDoc>();
    EXPECT_EQ(documents::OpenMolDoc(*doc, path), 0) << path;
    return doc;
  };
  water->mainStructure->centers[1]->x = 0.75;
  d->dirty = 1;
  ASSERT_EQ(d->Write(d), 0);
  EXPECT_EQ(d->dirty, 0);
  ASSERT_TRUE(d->fileRef);
  EXPECT_EQ(*d->fileRef, (pkg + "/water.qmol"));
  EXPECT_DOUBLE_EQ(reopened(pkg + "/water.qmol")->molecule()->mainStructure->centers[1]->x, 0.75);
  // Renamed: the file follows the name.
  MoleculeCopyName(water, "oxidane");
  ASSERT_EQ(d->Write(d), 0);
  EXPECT_FALSE(fs::exists(pkg + "/water.qmol"));
  EXPECT_TRUE(fs::exists(pkg + "/oxidane.qmol"));
  ASSERT_TRUE(d->fileRef);
  EXPECT_EQ(*d->fileRef, (pkg + "/oxidane.qmol"));
  EXPECT_EQ(l.document(0)->path, pkg + "/oxidane.qmol");
  // A name another molecule's file has is refused; both files stay as they were.
  const std::string ammonia = qvtest::readFile(pkg + "/ammonia.qmol");
  MoleculeCopyName(water, "ammonia");
  EXPECT_EQ(d->Write(d), kErrDuplicate);
  EXPECT_EQ(qvtest::readFile(pkg + "/ammonia.qmol"), ammonia);
  EXPECT_TRUE(fs::exists(pkg + "/oxidane.qmol"));
  // Save As makes a new file of the name and leaves the old one.
  MoleculeCopyName(water, "hydroxyl");
  d->saveAction = static_cast<int>(fourCC("svas"));
  ASSERT_EQ(d->Write(d), 0);
  d->saveAction = 0;
  EXPECT_TRUE(fs::exists(pkg + "/oxidane.qmol"));
  EXPECT_EQ(atomCount(reopened(pkg + "/hydroxyl.qmol")->molecule()), 3);
  ASSERT_TRUE(d->fileRef);
  EXPECT_EQ(*d->fileRef, (pkg + "/hydroxyl.qmol"));
}

TEST(ListPackage, ASaveIsRefusedWhileAJobHoldsAMolecule) {
  qvtest::TempDir dir;
  const std::string pkg = dir / "three.qlst";
  ListMolecules l;
  three(l);
  ASSERT_EQ(writeListPackage(l, pkg), 0);
  const auto before = snapshot(pkg);
  const int held = ::open((pkg + "/ammonia.qmol").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
  l.remove(2);
  l.markListChanged();
  EXPECT_EQ(writeListPackage(l, pkg), kErrFileBusy);
  EXPECT_EQ(snapshot(pkg), before);
  EXPECT_TRUE(l.anyChanged());
  ::close(held);
  EXPECT_EQ(writeListPackage(l, pkg), 0);
  EXPECT_FALSE(fs::exists(pkg + "/methane.qmol"));
  EXPECT_EQ(besides(dir, pkg), 0);
}

TEST(ListPackage, AWriteCutShortByTheFileSizeLimitKeepsTheOldPackage) {
  qvtest::TempDir dir;
  const std::string pkg = dir / "three.qlst";
  ListMolecules l;
  three(l);
  ASSERT_EQ(writeListPackage(l, pkg), 0);
  const auto before = snapshot(pkg);
  MoleculeRecord* big = l.molecule(1);
  for (int i = 0; i < 4000; ++i) ASSERT_NE(insertAtom(big, nullptr, 1, 0, 0, 0.1 * i, 0, 0), nullptr);  // ~200 kB
  l.markChanged(1);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::signal(SIGXFSZ, SIG_IGN);
    struct rlimit lim = {65536, 65536};
    ::setrlimit(RLIMIT_FSIZE, &lim);
    ::_exit(-writeListPackage(l, pkg) & 0xFF);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), (-kErrDiskFull) & 0xFF);  // EFBIG
  EXPECT_EQ(snapshot(pkg), before);
  EXPECT_EQ(besides(dir, pkg), 0);
}

TEST(ListPackage, AReadOnlyFolderKeepsTheOldPackage) {
  if (::geteuid() == 0) GTEST_SKIP() << "permissions do not bind the superuser";
  qvtest::TempDir dir;
  const std::string pkg = dir / "three.qlst";
  ListMolecules l;
  three(l);
  ASSERT_EQ(writeListPackage(l, pkg), 0);
  const auto before = snapshot(pkg);
  ::chmod(dir.path().c_str(), 0555);
  l.remove(2);
  const int st = writeListPackage(l, pkg);
  ::chmod(dir.path().c_str(), 0755);
  EXPECT_EQ(st, kErrPermission);
  EXPECT_EQ(snapshot(pkg), before);
  // The documents still name the files of the old package.
  EXPECT_EQ(l.document(0)->path, pkg + "/water.qmol");
}

}  // namespace

// A package with a molecule file that does not open opens on the others, and a save of it keeps
// that file byte for byte beside the molecules saved.
TEST(ListPackage, ADamagedMemberStaysThroughOpenAndSave) {
  qvtest::TempDir dir;
  const std::string pkg = dir / "three.qlst";
  ListMolecules l;
  three(l);
  ASSERT_EQ(writeListPackage(l, pkg), 0);
  const std::string damaged = pkg + "/ammonia.qmol";
  const std::string bytes = qvtest::readFile(damaged).substr(0, 200);
  qvtest::writeFile(damaged, bytes);
  ListMolecules back;
  ASSERT_EQ(readPackageInto(back, pkg), 0);
  ASSERT_EQ(back.count(), 2);
  EXPECT_EQ(moleculeName(back.molecule(0)), "water");
  EXPECT_EQ(moleculeName(back.molecule(1)), "methane");
  addMolecule(back, "ammonia", 4);  // a new molecule of the damaged one's name
  ASSERT_EQ(writeListPackage(back, pkg), 0);
  EXPECT_EQ(qvtest::readFile(damaged), bytes);
  ListMolecules again;
  ASSERT_EQ(readPackageInto(again, pkg), 0);
  EXPECT_EQ(again.count(), 3);
}

// Each model of a PDB file is a molecule of the list it opens as, its bonds its own.
TEST(ListPackage, EachModelOfAPdbFileIsAMolecule) {
  qvtest::TempDir dir;
  const std::string pdb = dir / "ethanol.pdb";
  std::string text;
  constexpr int kModels = 10;
  for (int m = 1; m <= kModels; ++m) {
    char line[100];
    std::snprintf(line, sizeof line, "MODEL     %4d\n", m);
    text += line;
    const double shift = 0.01 * m;  // each model a little moved, as an ensemble's are
    const struct {
      const char* name;
      double x, y, z;
      const char* element;
    } atoms[] = {{"C1", 0, 0, 0, "C"}, {"C2", 1.52, 0, 0, "C"}, {"O1", 2.0, 1.35, 0, "O"}};
    for (int i = 0; i < 3; ++i) {
      std::snprintf(line, sizeof line, "HETATM%5d %-4s ETH     1    %8.3f%8.3f%8.3f  1.00  0.00          %2s\n", i + 1,
                    atoms[i].name, atoms[i].x + shift, atoms[i].y, atoms[i].z, atoms[i].element);
      text += line;
    }
    text += "ENDMDL\n";
  }
  text += "CONECT    1    2\nCONECT    2    3\nEND\n";
  qvtest::writeFile(pdb, text);
  ListMolecules l;
  ASSERT_EQ(readMoleculeFileInto(l, pdb), 0);
  ASSERT_EQ(l.count(), kModels);
  for (int m = 0; m < kModels; ++m) {
    EXPECT_EQ(atomCount(l.molecule(m)), 3) << m;
    EXPECT_EQ(l.molecule(m)->mainStructure->linkCount, 2) << m;
    EXPECT_NEAR(atom(l, m, 0)->x, 0.01 * (m + 1), 1e-6);
  }
  EXPECT_EQ(moleculeName(l.molecule(1)), "ethanol.2");
}
