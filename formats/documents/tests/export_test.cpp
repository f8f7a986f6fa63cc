// Export: the names the dialog proposes, every kind written into a folder and read back where a
// reader exists, the mol2 charge choice, and the archive of a saved list package.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "doc_fixture.h"
#include "qv/documents/compound_doc.h"
#include "qv/documents/exchange.h"
#include "qv/documents/export.h"
#include "qv/documents/properties.h"
#include "qv/formats/convert.h"
#include "qv/formats/molset.h"
#include "qv/prefs/prefs.h"
#include "qv/testing/env_guard.h"

using qv::documents::ExportBaseName;
using qv::documents::ExportKind;
using qv::documents::ExportOptions;
using qv::documents::ExportTarArchive;
using qv::documents::FindExportKind;
using qv::documents::ListDoc;
using qv::documents::MolDoc;
using qv::documents::ReadExportChargeType;
using qv::documents::StoreExportChargeType;
using qv::documents::addChargeProperty;
using qv::documents::kDiskImageUnavailable;
using qv::documents::kErrNoPath;
using qv::formats::MolList;
using qv::formats::SetMoleculeName;
using qv::formats::kErrBadParam;
using qv::molecule::MoleculeRecord;
using qv::molecule::StructureRecord;

using namespace qv;
namespace fs = std::filesystem;

namespace {

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void twoMolecules(ListDoc& list) {
  list.name = "project";
  doctest::makeWater(*list.Add());
  MolDoc* d = list.Add();
  MoleculeRecord* m = d->molecule();
  insertAtom(m, "C", 6, 4, 0, 0.0, 0.0, 0.0);
  insertAtom(m, "O", 8, 4, 0, 1.43, 0.0, 0.0);
  int n = 0;
  linkSet2(m->mainStructure, &n);
  SetMoleculeName(m, "M0003");
  m->databaseName = strdup("methanol core");
}

TEST(Export, KindsProposeTheirNamesAndTitles) {
  ListDoc list;
  twoMolecules(list);
  struct Case {
    const char* code;
    int current;
    const char* name;
    const char* title;
  } cases[] = {
      {"pdb ", 0, "water.pdb", "Export as PDB"},
      {"pdb ", 1, "methanol core.pdb", "Export as PDB"},  // a default name gives way to the database name
      {"sdf ", 0, "water.sdf", "Export as ISIS/Draw SD"},
      {"xyzj", 0, "project.xyz", "Export as JMol XYZ list"},
      {"PCss", 0, "project.quorvel", "Export as Quorvel for Windows"},
      {"Qani", 1, "project.qxf", "Export as Quorvel Exchange"},
      {"QINP", 0, "water", "Export as Quorvel Molecule Directory"},
      {"tgz ", 0, "project.tgz", "Export as Compressed 'tar' file"},
      {"devi", 0, "project.dmg", "Export as Disk Image"},
      {"PICT", 1, "methanol core.PICT", "Export as PICT"},
      {"Smil", 0, "water.smiles", "Export as Smiles (text file)"},
  };
  for (const Case& c : cases) {
    const ExportKind* k = FindExportKind(c.code);
    ASSERT_NE(k, nullptr) << c.code;
    EXPECT_EQ(ExportProposedName(*k, list, c.current), c.name) << c.code;
    EXPECT_STREQ(k->title, c.title) << c.code;
  }
  EXPECT_EQ(FindExportKind("Xprt"), nullptr);
  // Only "M" and a positive number is a default name.
  struct Base {
    const char* name;
    const char* base;
  } bases[] = {{"M0003", "methanol core"}, {"m12", "methanol core"}, {"M0", "M0"}, {"M3x", "M3x"}, {"M", "M"}, {"Mol1", "Mol1"}};
  MoleculeRecord* m = list.molecules[1]->molecule();
  for (const Base& b : bases) {
    SetMoleculeName(m, b.name);
    EXPECT_EQ(ExportBaseName(m), b.base) << b.name;
  }
}

TEST(Export, EveryKindIsWrittenAndReadsBack) {
  doctest::ScriptedHost host;
  qvtest::TempDir dir("qv-export");
  ListDoc list;
  list.host = &host;
  list.alerts = &host;
  twoMolecules(list);
  const std::string folder = dir.path().string();
  struct Case {
    const char* code;
    const char* name;
    int molecules;  // read back through our readers (a sketch file gives its first), -1 when checked below
  } cases[] = {
      {"xyz ", "w.xyz", 1}, {"pdb ", "w.pdb", 1},   {"Macr", "w.macromodel", 1}, {"Sybl", "w.mol", 1},
      {"sdf ", "l.sdf", 2}, {"skc ", "l.skc", 1},   {"tgf ", "l.tgf", 1},        {"xyzj", "l.xyz", -1},
      {"PCss", "l.quorvel", -1}, {"Qani", "l.qxf", -1}, {"QINP", "wpkg", -1}, {"QLST", "lpkg", -1},
      {"Qstp", "l.qcol", -1}, {"Smil", "l.smiles", -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    ASSERT_EQ(DoExport(c.code, list, 0, folder, c.name), 0);
    const fs::path p = dir.path() / c.name;
    ASSERT_TRUE(fs::exists(p));
    if (c.molecules > 0) {
      MolList back;
      std::string message;
      ASSERT_EQ(ReadMoleculeFile(p.string(), 0, back, message), 0) << message;
      EXPECT_EQ(back.Count(), c.molecules);
      EXPECT_EQ(back[0]->mainStructure->centerCount, 3);
    }
  }
  EXPECT_EQ(list.molecules.size(), 2u) << "the collection export gives the molecules back";
  ListDoc compound;
  compound.host = &host;
  compound.alerts = &host;
  ASSERT_EQ(ReadStructuredStorageFile(compound, (dir.path() / "l.quorvel").string()), 0);
  EXPECT_EQ(compound.molecules.size(), 2u);
  ListDoc exchange;
  exchange.host = &host;
  exchange.alerts = &host;
  ASSERT_EQ(ReadExchangeFile((dir.path() / "l.qxf").string(), exchange), 0);
  EXPECT_EQ(exchange.molecules.size(), 2u);
  EXPECT_TRUE(fs::exists(dir.path() / "wpkg/_quorvel"));
  EXPECT_TRUE(fs::is_directory(dir.path() / "lpkg"));
  const std::string smiles = slurp(dir.path() / "l.smiles");
  EXPECT_NE(smiles.find("\twater\n"), std::string::npos) << smiles;
  EXPECT_NE(smiles.find("\tmethanol core\n"), std::string::npos) << smiles;  // no longer a default name
  EXPECT_EQ(slurp(dir.path() / "l.xyz").substr(0, 2), "3\n");

  // Kinds the application writes, and names that would leave the folder.
  EXPECT_EQ(DoExport("PNGf", list, 0, folder, "v.png"), -1);
  EXPECT_EQ(DoExport("pdb ", list, 0, folder, "../w.pdb"), kErrBadParam);
  EXPECT_FALSE(fs::exists(dir.path().parent_path() / "w.pdb"));
}

TEST(Export, Mol2CarriesTheChargesChosenWhenEveryAtomHasThem) {
  doctest::ScriptedHost host;
  qvtest::TempDir dir("qv-export");
  ListDoc list;
  list.host = &host;
  list.alerts = &host;
  twoMolecules(list);
  StructureRecord* s = list.molecules[0]->molecule()->mainStructure;
  const double mulliken[] = {-0.8, 0.4, 0.4};
  for (int i = 0; i < 3; ++i) addChargeProperty(s->centers[i], mulliken[i], 1);
  struct Case {
    int charges;
    const char* header;
  } cases[] = {{-1, "NO_CHARGES"}, {1, "MULLIKEN_CHARGES"}, {0, "NO_CHARGES"} /* no electrostatic ones */};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.charges);
    ExportOptions o;
    o.charges = c.charges;
    ASSERT_EQ(DoExport("Syb2", list, 0, dir.path().string(), "w.mol2", o), 0);
    const std::string text = slurp(dir.path() / "w.mol2");
    EXPECT_NE(text.find(c.header), std::string::npos) << text;
  }
}

// Each atom carries its charge of the chosen kind twice; atoms without one, and every atom when no
// kind is chosen or the molecule has none of it, carry 0.
TEST(Export, MacroModelCarriesEachAtomsChargeOfTheChosenKind) {
  doctest::ScriptedHost host;
  qvtest::TempDir dir("qv-export");
  ListDoc list;
  list.host = &host;
  list.alerts = &host;
  twoMolecules(list);
  StructureRecord* s = list.molecules[0]->molecule()->mainStructure;
  addChargeProperty(s->centers[0], -0.8, 1);
  addChargeProperty(s->centers[1], 0.4, 1);
  struct Case {
    int charges;
    std::vector<std::string> fields;  // the two charge fields of each atom line
  } cases[] = {
      {1, {" -0.80000 -0.80000", "  0.40000  0.40000", "  0.00000  0.00000"}},
      {-1, {"  0.00000  0.00000", "  0.00000  0.00000", "  0.00000  0.00000"}},
      {2, {"  0.00000  0.00000", "  0.00000  0.00000", "  0.00000  0.00000"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.charges);
    ExportOptions o;
    o.charges = c.charges;
    ASSERT_EQ(DoExport("Macr", list, 0, dir.path().string(), "w.macromodel", o), 0);
    std::istringstream in(slurp(dir.path() / "w.macromodel"));
    std::string line;
    std::getline(in, line);  // title
    std::vector<std::string> fields;
    while (std::getline(in, line)) {
      ASSERT_GE(line.size(), 28u);
      fields.push_back(line.substr(line.size() - 28, 18));
    }
    EXPECT_EQ(fields, c.fields);
  }
}

// A molecule under a default name is renamed before its SMILES line: its name-database name,
// numbered when another molecule has that name, else the list's name and a number. Other names
// stay, and a molecule without SMILES gets no line and keeps its name.
TEST(Export, SmilesTextGivesDefaultNamedMoleculesTheirNames) {
  doctest::ScriptedHost host;
  qvtest::TempDir dir("qv-export");
  ListDoc list;
  list.host = &host;
  list.alerts = &host;
  list.name = "project";
  struct Mol {
    const char* name;
    const char* databaseName;
    bool atoms;
    const char* becomes;  // null: no line
  } mols[] = {
      {"M0003", "ethanol", true, "ethanol"},
      {"M4", "ethanol", true, "ethanol1"},  // the first took the name
      {"m12", nullptr, true, "project.2"},  // project.1 is taken below
      {"project.1", nullptr, true, "project.1"},
      {"M0", "ethanol", true, "M0"},
      {"M7a", "ethanol", true, "M7a"},
      {"M9", "ethanol", false, nullptr},
  };
  for (const Mol& c : mols) {
    MoleculeRecord* m = list.Add()->molecule();
    if (c.atoms) {
      insertAtom(m, "C", 6, 4, 0, 0.0, 0.0, 0.0);
      insertAtom(m, "O", 8, 4, 0, 1.43, 0.0, 0.0);
      int n = 0;
      linkSet2(m->mainStructure, &n);
    }
    SetMoleculeName(m, c.name);
    if (c.databaseName) m->databaseName = strdup(c.databaseName);
  }
  ASSERT_EQ(DoExport("Smil", list, 0, dir.path().string(), "l.smiles"), 0);
  std::istringstream in(slurp(dir.path() / "l.smiles"));
  std::vector<std::string> names;
  for (std::string line; std::getline(in, line);) names.push_back(line.substr(line.find('\t') + 1));
  std::vector<std::string> expected, after;
  for (size_t i = 0; i < std::size(mols); ++i) {
    if (mols[i].becomes) expected.emplace_back(mols[i].becomes);
    after.emplace_back(list.molecules[i]->molecule()->name);
  }
  EXPECT_EQ(names, expected);
  expected.emplace_back("M9");
  EXPECT_EQ(after, expected);
}

TEST(Export, ASavedListPackageBecomesACompressedArchive) {
  qvtest::TempDir dir("qv-export");
  ListDoc list;
  twoMolecules(list);
  // A package whose name begins with "-" stays a name to tar.
  const fs::path package = dir.path() / "-odd list.qlst";
  fs::create_directories(package);
  std::ofstream(package / "sheet") << "MULTIPLE=NO\n";
  EXPECT_EQ(DoExport("tgz ", list, 0, dir.path().string(), "l.tgz"), kErrNoPath) << "a list never saved has no package";
  list.path = package.string();
  ASSERT_EQ(DoExport("tgz ", list, 0, dir.path().string(), "l.tgz"), 0);
  const fs::path out = dir.path() / "unpacked";
  fs::create_directories(out);
  const std::string cmd = "tar -C '" + out.string() + "' -xzf '" + (dir.path() / "l.tgz").string() + "'";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  EXPECT_EQ(slurp(out / "-odd list.qlst" / "sheet"), "MULTIPLE=NO\n");
  EXPECT_NE(ExportTarArchive((dir.path() / "missing").string(), (dir.path() / "m.tgz").string()), 0);
}

// The disk image: the package is copied into a private temporary folder named after the list,
// the maker runs on it, and the temporary folder goes whatever happened. This installation's
// maker says it cannot make disk images, so the export fails and no file appears.
TEST(Export, ADiskImageIsMadeFromACopyOfTheSavedPackage) {
  qvtest::TempDir dir("qv-export-devi");
  qvtest::EnvGuard guard("QUORVEL_RUNTIME_DIR");
  const fs::path runtime = dir.path() / "run";
  ::setenv("QUORVEL_RUNTIME_DIR", runtime.c_str(), 1);
  ListDoc list;
  twoMolecules(list);
  const fs::path package = dir.path() / "project.qlst";
  fs::create_directories(package / "Contents");
  std::ofstream(package / "sheet") << "MULTIPLE=NO\n";
  std::ofstream(dir.path() / "secret") << "outside";
  fs::create_symlink(dir.path() / "secret", package / "link");
  ExportOptions o;
  o.diskImageTool = QV_DISKIMAGE_PROGRAM;
  EXPECT_EQ(DoExport("devi", list, 0, dir.path().string(), "project.dmg", o), kErrNoPath) << "never saved";
  list.path = package.string();
  EXPECT_EQ(DoExport("devi", list, 0, dir.path().string(), "project.dmg", o), kDiskImageUnavailable);
  EXPECT_FALSE(fs::exists(dir.path() / "project.dmg"));
  EXPECT_TRUE(fs::is_empty(runtime)) << "the temporary folder is removed";

  // A maker that lists what it was given: "create -srcfolder <list folder>/ <image>", the
  // folder holding the package, its link still a link.
  const fs::path probe = dir.path() / "probe";
  std::ofstream(probe) << "#!/bin/sh\n[ \"$1 $2\" = \"create -srcfolder\" ] || exit 3\n"
                          "cd \"$3\" && { basename \"$3\"; find . | sort; readlink project.qlst/link; } > \"$4\"\n";
  fs::permissions(probe, fs::perms::owner_all);
  o.diskImageTool = probe.string();
  ASSERT_EQ(DoExport("devi", list, 0, dir.path().string(), "listing", o), 0);
  EXPECT_EQ(slurp(dir.path() / "listing"), "project\n.\n./project.qlst\n./project.qlst/Contents\n./project.qlst/link\n"
                                           "./project.qlst/sheet\n" + (dir.path() / "secret").string() + "\n");
  EXPECT_TRUE(fs::is_empty(runtime));
  // A list name that is no file name names the folder after the package; a maker that is not
  // there fails like one that cannot start.
  list.name = "a/b";
  ASSERT_EQ(DoExport("devi", list, 0, dir.path().string(), "listing", o), 0);
  EXPECT_EQ(slurp(dir.path() / "listing").substr(0, 8), "project\n");
  o.diskImageTool = (dir.path() / "missing").string();
  EXPECT_EQ(DoExport("devi", list, 0, dir.path().string(), "x.dmg", o), 127 << 8);
  EXPECT_TRUE(fs::is_empty(runtime));
}

}  // namespace

namespace {

// The dialog's charge choice outlives the export: absent, it is 0 and stored; a stored choice
// comes back, also to a process that reads the file afresh; one the pop-up cannot show is 0.
TEST(Export, TheChargeChoiceIsKeptAsAPreference) {
  qvtest::TempDir dir("qv-export-prefs");
  qvtest::EnvGuard guard("QUORVEL_PREFS_DIR");
  ::setenv("QUORVEL_PREFS_DIR", dir.path().c_str(), 1);
  qv::prefs::resetCache();
  EXPECT_EQ(ReadExportChargeType(), 0);
  qv::prefs::resetCache();
  EXPECT_EQ(qv::prefs::getInteger(qv::prefs::kAppDomain, "ExportChargeType"), 0);
  StoreExportChargeType(2);
  EXPECT_EQ(ReadExportChargeType(), 2);
  qv::prefs::resetCache();
  EXPECT_EQ(ReadExportChargeType(), 2);
  StoreExportChargeType(7);
  EXPECT_EQ(ReadExportChargeType(), 0);
  qv::prefs::resetCache();
  EXPECT_EQ(qv::prefs::getInteger(qv::prefs::kAppDomain, "ExportChargeType"), 0);
  qv::prefs::resetCache();
}

}  // namespace
