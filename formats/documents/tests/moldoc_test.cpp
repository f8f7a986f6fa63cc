// The molecule document: archives, input decks, recognition by content, the molecule file as
// written and read, repair, saving, package folders.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "doc_fixture.h"
#include "molfile_test_util.h"
#include "qv/documents/moldoc.h"
#include "qv/documents/package.h"
#include "qv/formats/molset.h"
#include "qv/formats/smiles.h"
#include "qv/molecule/bond_geometry.h"
#include "qv/molecule/bond_geometry.h"
#include "qv/posix/posix.h"

using qv::documents::AddSuffixToFileName;
using qv::documents::CreateUnixTagFile;
using qv::documents::DirIsQUORVELMolOrList;
using qv::documents::MakeListName;
using qv::documents::MolDoc;
using qv::documents::ResetRepairAll;
using qv::documents::SaveQUORVELList;
using qv::documents::TagFileText;
using qv::documents::atomProps;
using qv::documents::kBareDeck;
using qv::documents::kErrEmptySection;
using qv::documents::kErrExists;
using qv::documents::kErrLocked;
using qv::documents::kErrOutsideFolder;
using qv::documents::molProps;
using qv::formats::DumpMolecule;
using qv::formats::PropinSetup;
using qv::formats::SetMoleculeName;
using qv::formats::kErrBadParam;
using qv::formats::kErrCancelled;
using qv::formats::kErrEnd;
using qv::formats::kErrNothingRead;
using qv::formats::kPropElCharge;
using qv::formats::kPropPopulation;
using qv::formats::kPropThermo;
using qv::molecule::CenterRecord;
using qv::molecule::LinkRecord;
using qv::molecule::MoleculeRecord;
using qv::molecule::kLinkSingle;
using qv::formats::CSmilesReader;
using qv::formats::kErrBadCoordinate;

using namespace qv;
using doctest::ScriptedHost;
using qv::molfile::GetSectionKeyword;
using qv::molfile::kMolNoBeginMarker;
using qv::molfile::kMolSectionAbsent;
using qv::molfile::kSecArchive;
using qv::molfile::kSecInput;
using qv::molfile::kSecOutput;
using qv::molfile::kSecPropIn;
using qv::molfile::kSecVOutput;
namespace fs = std::filesystem;

namespace {

std::string slurp(const fs::path& p) { return qvtest::readFile(p); }

// An archive text for water: geometry in bohr, then the keyword blocks given.
std::string waterArchive(const std::string& basis, const std::string& tail, int atoms = 3, int state = 0) {
  // The atom count in this line is independent of the geometry below, which has three atoms
  // whatever is passed. A caller can thus make the two disagree with 4, or announce no atoms with
  // 0.
  char third[160];
  std::snprintf(third, sizeof third, "%4d  13   9  12   0   1   5%4d RHF      %-15s NOOPT         C2V", atoms, state,
                basis.c_str());
  return std::string("title one\ntitle two\n") + third +
         "\nGEOMETRY\n  8     0.0000000     0.0000000     0.2225903\n  1     0.0000000     1.4276000    -0.8903000\n"
         "  1     0.0000000    -1.4276000    -0.8903000\n" +
         tail;
}

// Each case reads an archive into a water that already has a structure, so the reader is checked
// against an existing molecule rather than building one.
TEST(Archive, ReadsGeometryEnergiesAndWhatIsPresent) {
  struct Case {
    const char* name;
    std::string basis, tail;
    double energy;
    unsigned contents;
  } cases[] = {
      {"hartree", "3-21G", "ENERGY  \n  -7.5585396070E+01  0.0E+00\n", -75.585396070, 1},
      {"d exponent", "3-21G", "ENERGY  \n  -7.5585396070D+01  0.0D+00\n", -75.585396070, 1},
      {"mechanics kcal", "MMFF", "ENERGY  \n  627.5095\n", 1.00000, 1},
      {"blocks before the energy", "3-21G", "WAVEFUNC    3-21G\n 1 2 3\nHESSIAN  3-21G\n 9\nENERGY  \n -1.5\n", -1.5, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MolDoc doc;
    doctest::makeWater(doc);
    std::string saved;
    ASSERT_EQ(readArchive(doc, waterArchive(c.basis, c.tail).c_str(), saved, 0), 0);
    ASSERT_NE(doc.molecule()->energies, nullptr);
    EXPECT_NEAR(doc.molecule()->energies->energy, c.energy, 5e-6);
    EXPECT_EQ(doc.archiveContents, c.contents);
    // The archive's geometry is in bohr and the molecule's in ångström: 1.4276 / 1.889726878 is
    // 0.755453.
    EXPECT_NEAR(doc.molecule()->mainStructure->centers[1]->y, 1.4276 / 1.889726878, 1e-9);
    EXPECT_NE(saved.find("ENDCART"), std::string::npos);
  }
  MolDoc zero;
  doctest::makeWater(zero);
  std::string saved;
  // An archive that announces no atoms is no error and changes nothing: there is no energy, no
  // contents bit, and the fixture's own coordinate 0.755453 is still there.
  EXPECT_EQ(readArchive(zero, waterArchive("3-21G", "", 0).c_str(), saved, 0), 0);
  EXPECT_EQ(zero.molecule()->energies, nullptr);
  EXPECT_EQ(zero.archiveContents, 0u);
  EXPECT_DOUBLE_EQ(zero.molecule()->mainStructure->centers[1]->y, 0.755453);
  // A text that ends before its third line and a null text have status codes of their own, and
  // neither asks the user anything.
  EXPECT_EQ(readArchive(zero, "one\ntwo\n", saved, 0), 404);
  EXPECT_EQ(readArchive(zero, nullptr, saved, 0), 415);
}

TEST(Archive, ACorruptedArchiveIsKeptOnCancelAndDroppedOnDiscard) {
  // Each text contradicts the molecule in another way: four atoms announced for a water of three,
  // a coordinate that is not a number, and nitrogen where the molecule has oxygen.
  struct Case {
    const char* name;
    std::string text;
  } cases[] = {
      {"atom count", waterArchive("3-21G", "", 4)},
      {"nan", std::string("a\nb\n   3\nGEOMETRY\n  8 nan 0 0\n")},
      {"element", std::string("a\nb\n   3\nGEOMETRY\n  7 0 0 0\n")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    {
      // The script holds the index of the button to press for each question, and asked records the
      // questions, so the size check below shows that the user was asked exactly once.
      ScriptedHost host({1});  // Cancel
      MolDoc doc;
      doc.host = &host;
      doc.list.SetAlerts(&host);
      doctest::makeWater(doc);
      doc.archiveContents = 5;
      std::string saved;
      EXPECT_EQ(readArchive(doc, c.text.c_str(), saved, 0), kErrCancelled);
      EXPECT_EQ(host.asked.size(), 1u);
    }
    {
      ScriptedHost host({0});  // Discard Archive
      MolDoc doc;
      doc.host = &host;
      doc.list.SetAlerts(&host);
      doctest::makeWater(doc);
      // Pretends that the document came from a file with an archive section. Discarding must set
      // this length back to 0, so that the table no longer points at the dropped archive.
      doc.sectionTable[kSecArchive].offset = 400;
      doc.sectionTable[kSecArchive].length = 50;
      std::string saved;
      EXPECT_EQ(readArchive(doc, c.text.c_str(), saved, 0), 0);
      EXPECT_EQ(doc.sectionTable[kSecArchive].length, 0);
      EXPECT_EQ(doc.archiveContents, 0u);
      // The bad geometry must not have been copied in part before the fault was found: the atom
      // count and the fixture's first z are as before.
      EXPECT_EQ(doc.molecule()->mainStructure->centerCount, 3);
      EXPECT_DOUBLE_EQ(doc.molecule()->mainStructure->centers[0]->z, 0.117790);
    }
  }
}

TEST(InputDeck, KeywordLinesJoinAndBondsArePerceived) {
  MolDoc doc;
  // A leading "C" followed by a blank marks a keyword line that goes on, and the marker is
  // dropped. The three lines join with single blanks, and the next line is the title.
  ASSERT_EQ(readInput(doc, "C  SOPT HF\nC  3-21G\n  GUESS=CORE\nwater\n0 1\n  8 0 0 0.1178\n  1 0 0.7555 -0.4712\n"
                           "  1 0 -0.7555 -0.4712\nENDCART\n"),
            0);
  EXPECT_EQ(doc.setup.keywords, "SOPT HF 3-21G GUESS=CORE");
  EXPECT_EQ(doc.title, "water");
  EXPECT_EQ(doc.molecule()->mainStructure->centerCount, 3);
  // The deck lists no bonds, so both O-H links must come from the reader's bond perception.
  EXPECT_EQ(doc.molecule()->mainStructure->linkCount, 2);
  MolDoc cc;
  // Starts with the letter C but has no blank after it, so it is a method name and not a
  // continuation marker. Taking it for one would shift the title and the charge line.
  ASSERT_EQ(readInput(cc, "CCSD 6-31G\nhf\n0 1\n  9 0 0 0\n  1 0 0 0.917\nENDCART\n"), 0);
  EXPECT_EQ(cc.setup.keywords, "CCSD 6-31G");
  EXPECT_EQ(cc.title, "hf");
  MolDoc bad;
  // The charge line must hold numbers. Words there end the reading with a status instead of a
  // default charge.
  EXPECT_EQ(readInput(bad, "HF\nt\nzero one\n"), 412);
}

// Writes text to a file in the directory and opens it as a document.
int openText(const fs::path& dir, const std::string& name, const std::string& text, MolDoc& doc) {
  qvtest::writeFile(dir / name, text);
  return OpenMolDoc(doc, (dir / name).string());
}

TEST(Recognition, ContentDecidesTheReader) {
  qvtest::TempDir dir("qv-docs");
  const std::string pdbAtom = "ATOM      1  O   HOH A   1       0.000   0.000   0.000  1.00  0.00           O\n";
  // Two comment lines and two blank ones put the first record tag on line five, so looking at the
  // first line alone would not recognize the file.
  const std::string mol2 = "# a\n# b\n\n\n@<TRIPOS>MOLECULE\nw\n 1 0 0 0 0\nSMALL\nNO_CHARGES\n\n@<TRIPOS>ATOM\n"
                           "      1 O1          0.0000    0.0000    0.0000 O.3     1  HOH        0.0000\n";
  // All the texts get the same file name "f.txt", so nothing but the content can choose the
  // reader. When none fits, the kind stays "Qmol" and the status is kErrEnd. A deck outside a
  // molecule file is understood but has a status of its own, kBareDeck.
  struct Case {
    const char* name;
    std::string text;
    int status;
    const char* kind;
  } cases[] = {
      {"pdb after remarks", "REMARK one\nREMARK two\n" + pdbAtom, 0, "pdb "},
      {"leading blank is not pdb", " ATOM      1  O\n", kErrEnd, "Qmol"},
      {"mol2 on its fifth line", mol2, 0, "Syb2"},
      {"MOL without a number", "MOL water\n", kErrEnd, "Qmol"},
      {"bare deck", "HF 3-21G\nwater\n0 1\n  8 0 0 0\n  1 0 0.75 -0.47\n  1 0 -0.75 -0.47\nENDCART\n", kBareDeck, "PCin"},
      {"nothing known", "hello\n", kErrEnd, "Qmol"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedHost host;
    MolDoc doc;
    doc.host = &host;
    doc.list.SetAlerts(&host);
    EXPECT_EQ(openText(dir.path(), "f.txt", c.text, doc), c.status);
    // kind is compared as exactly four characters, with the blank in "pdb " counted.
    EXPECT_EQ(std::string(doc.molecule()->kind, 4), c.kind);
    if (c.status == 0) {
      EXPECT_TRUE(doc.savePath.empty());  // a foreign file is never overwritten in its own format
      EXPECT_GT(doc.molecule()->mainStructure->centerCount, 0);
    }
  }
  ScriptedHost host;
  MolDoc deck;
  deck.host = &host;
  deck.list.SetAlerts(&host);
  // Opens the bare deck again to look at deckStatus: the open returns kBareDeck whatever the deck
  // holds, and how reading it went is told by this field.
  openText(dir.path(), "d.txt", cases[4].text, deck);
  EXPECT_EQ(deck.deckStatus, 0);
  EXPECT_EQ(deck.molecule()->mainStructure->linkCount, 2);
  // Element symbols, as the back ends take them and the bundled example is written, read alike;
  // a symbol that names no element is no atom line.
  struct Deck {
    // "cl1" has the wrong case and a number behind it and still counts as chlorine: five atoms and
    // four bonds make chloromethane. "Xx" gives no atom, which shows in deckStatus while the open
    // still returns kBareDeck.
    const char* atoms;
    int status, atoms_, bonds;
  } decks[] = {
      {"O     0.000000     0.000000     0.117790\nH     0.000000     0.755453    -0.471161\n"
       "H     0.000000    -0.755453    -0.471161\n", 0, 3, 2},
      {"  cl1 0 0 0\n  C 0 0 1.76\n  H 0 1.03 2.1\n  H 0.9 -0.5 2.1\n  H -0.9 -0.5 2.1\n", 0, 5, 4},
      {"Xx 0 0 0\n", kErrNothingRead, 0, 0},
  };
  for (const Deck& d : decks) {
    SCOPED_TRACE(d.atoms);
    MolDoc symbols;
    symbols.host = &host;
    symbols.list.SetAlerts(&host);
    EXPECT_EQ(openText(dir.path(), "s.txt", std::string("RHF 6-31G*\nwater\n0 1\n") + d.atoms + "ENDCART\nENDJOB\n",
                       symbols),
              kBareDeck);
    EXPECT_EQ(symbols.deckStatus, d.status);
    // Nothing was read from this deck, so there are no atoms or bonds to count.
    if (d.status) continue;
    EXPECT_EQ(symbols.molecule()->mainStructure->centerCount, d.atoms_);
    EXPECT_EQ(symbols.molecule()->mainStructure->linkCount, d.bonds);
  }
  MolDoc unknown;
  unknown.host = &host;
  unknown.list.SetAlerts(&host);
  openText(dir.path(), "u.txt", "hello\n", unknown);
  // The same host served the decks above, so a count of one also shows that none of them raised an
  // alert, not even the one with the unknown symbol.
  ASSERT_EQ(host.alerts.size(), 1u);
  EXPECT_NE(host.alerts[0].find("could not recognize the contents of \"u.txt\""), std::string::npos);
}

TEST(Recognition, AnSdDrawingOpensAsItsFirstStructureIn3D) {
  // A 2D record (RDKit's layout of F[C@H](Cl)Br, wedge on C-F) followed by a second record.
  const std::string drawing =
      "bromochlorofluoromethane R\n     RDKit          2D\n\n  4  3  0  0  0  0  0  0  0  0999 V2000\n"
      "    1.2990    0.7500    0.0000 F   0  0  0  0  0  0  0  0  0  0  0  0\n"
      "   -0.0000   -0.0000    0.0000 C   0  0  0  0  0  0  0  0  0  0  0  0\n"
      "   -1.2990    0.7500    0.0000 Cl  0  0  0  0  0  0  0  0  0  0  0  0\n"
      "   -0.0000   -1.5000    0.0000 Br  0  0  0  0  0  0  0  0  0  0  0  0\n"
      "  2  1  1  1\n  2  3  1  0\n  2  4  1  0\nM  END\n$$$$\n";
  qvtest::TempDir dir("qv-docs");
  ScriptedHost host;
  MolDoc doc;
  doc.host = &host;
  doc.list.SetAlerts(&host);
  // The record is written twice, and a list count of 1 shows that only the first is taken.
  ASSERT_EQ(openText(dir.path(), "d.sdf", drawing + drawing, doc), 0);
  ASSERT_EQ(doc.list.Count(), 1);
  const MoleculeRecord* m = doc.molecule();
  EXPECT_EQ(std::string(m->kind, 4), "sdf ");
  EXPECT_STREQ(m->name, "bromochlorofluoromethane R");
  // The file has four atoms, and the fifth is the hydrogen on the carbon, which a drawing leaves
  // to be understood.
  ASSERT_EQ(m->mainStructure->centerCount, 5);  // the hydrogen the drawing leaves out
  bool flat = true;
  // Every z in the drawing is zero, so the molecule counts as flat as long as all of them equal
  // the first. One atom out of the plane is enough to show that coordinates in space were made.
  for (int i = 0; i < 5; ++i) flat = flat && m->mainStructure->centers[i]->z == m->mainStructure->centers[0]->z;
  EXPECT_FALSE(flat);
  EXPECT_TRUE(doc.savePath.empty());
  MolDoc bad;
  bad.host = &host;
  bad.list.SetAlerts(&host);
  // This text matches no format, yet the status is kErrNothingRead and not the kErrEnd that an
  // unknown ".txt" file gets above, so the ".sdf" suffix does make a difference here.
  EXPECT_EQ(openText(dir.path(), "b.sdf", "not a molfile\n", bad), kErrNothingRead);
}

TEST(MoleculeFile, SavedWaterReadsBackWithItsJobLineAndSections) {
  qvtest::TempDir dir("qv-docs");
  MolDoc doc;
  doctest::makeWater(doc, "SOPT HF 3-21G");
  doc.setup.charge = 0;
  doc.setup.multiplicity = 1;
  // The text of the cells carries its own end marker. The writer adds the begin line in front, as
  // the search for BEGINCELLS below shows.
  doc.cells = "A1 text\nENDCELLS\n";
  doc.savePath = (dir.path() / "water.qmol").string();
  ASSERT_EQ(SaveMacQuorvelFile(doc), 0);
  EXPECT_EQ(doc.path, doc.savePath);
  const std::string bytes = slurp(dir.path() / "water.qmol");
  // The file opens with a table of section offsets. The input starts at byte 256, directly behind
  // that table.
  EXPECT_EQ(bytes.substr(0, 10), "INPUT=256~");
  EXPECT_NE(bytes.find("BEGININPUT\n  SOPT HF 3-21G \nwater\n0 1\n"), std::string::npos);
  EXPECT_NE(bytes.find("BEGINCELLS\nA1 text\nENDCELLS\n"), std::string::npos);

  MolDoc back;
  ASSERT_EQ(OpenMolDoc(back, doc.path), 0);
  EXPECT_EQ(back.setup.keywords, "SOPT HF 3-21G");
  EXPECT_EQ(back.title, "water");
  EXPECT_EQ(back.cells, doc.cells);
  // Compares the full text dump of both molecules, which covers atoms and bonds without naming
  // single fields.
  EXPECT_EQ(DumpMolecule(back.molecule()), DumpMolecule(doc.molecule()));
  // Saving onto its own file leaves a header whose sections sit where it says.
  back.setup.keywords = "SP HF 6-31G*";
  // The open had set savePath to the file itself, so this overwrites it. The new job line is one
  // character shorter than the old one, 12 against 13, which moves the later sections. The cells
  // read back below are found only if the table was written anew.
  ASSERT_EQ(SaveMacQuorvelFile(back), 0);
  MolDoc again;
  ASSERT_EQ(OpenMolDoc(again, doc.path), 0);
  EXPECT_EQ(again.setup.keywords, "SP HF 6-31G*");
  EXPECT_EQ(again.cells, doc.cells);
  // Under a new name the old file stays as it was.
  const std::string before = slurp(doc.path);
  again.setup.keywords = "SP AM1";
  // savePath alone decides where a save goes. path still names the file that was read, and that
  // one must not be touched.
  again.savePath = (dir.path() / "copy.qmol").string();
  ASSERT_EQ(SaveMacQuorvelFile(again), 0);
  EXPECT_EQ(slurp(dir.path() / "water.qmol"), before);
  EXPECT_NE(slurp(dir.path() / "copy.qmol").find("SP AM1"), std::string::npos);
}

// The last job's return code and reason read back from its molecule file: the reason is what the
// application shows with the molecule, a warning on a result that succeeded among them. A reason
// without a line end has the section's end marker right after it.
TEST(MoleculeFile, TheLastJobsReturnCodeAndReasonReadBack) {
  qvtest::TempDir dir("qv-docs");
  // The first number of the first line is the return code, and the text on the next line is the
  // reason. Only the third case has no line end after its reason, and the end marker must not
  // become part of it.
  const struct {
    const char* retcode;
    int code;
    const char* reason;
  } cases[] = {
      {"    0 0 163 qv_property\nsaddle point: 1 imaginary frequencies\n", 0, "saddle point: 1 imaginary frequencies"},
      {"    0 0 163 qv_abinitio\nSuccessful completion\n", 0, "Successful completion"},
      {"    29 0 163 qv_abinitio\nSCF failed to converge", 29, "SCF failed to converge"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reason);
    const fs::path path = dir.path() / "water.qmol";
    qvtest::writeFile(path, qvtest::moleculeFile({{qv::molfile::kSecInput, " SOPT HF 3-21G\nwater\n0 1\n  8 0.0 0.0 0.1\n"
                                                                "  1 0.0 0.75 -0.47\n  1 0.0 -0.75 -0.47\nENDCART\n"},
                                          {qv::molfile::kSecRetCode, c.retcode}}));
    MolDoc doc;
    ASSERT_EQ(OpenMolDoc(doc, path.string()), 0);
    EXPECT_EQ(doc.setup.jobRetCode, c.code);
    EXPECT_EQ(doc.setup.retReason, c.reason);
  }
}

// The structure's ribbon word (colouring and shown flag) is kept by the molecule file.
TEST(MoleculeFile, TheRibbonWordOfTheStructureReadsBack) {
  qvtest::TempDir dir("qv-docs");
  // Different single bits and combinations, so a reader that kept only some of the bits would
  // fail. The field is a signed int, hence the casts on the way in and out.
  for (const unsigned word : {0x80000u, 0x20001u, 0x10001u, 0x40000u}) {
    MolDoc doc;
    doctest::makeWater(doc, "SP HF 3-21G");
    doc.molecule()->mainStructure->display.modelOptions = static_cast<int>(word);
    doc.savePath = (dir.path() / "ribbons.qmol").string();
    ASSERT_EQ(SaveMacQuorvelFile(doc), 0);
    MolDoc back;
    ASSERT_EQ(OpenMolDoc(back, doc.path), 0);
    EXPECT_EQ(static_cast<unsigned>(back.molecule()->mainStructure->display.modelOptions), word) << std::hex << word;
  }
}

// An edited structure is saved with its open valences and terminal dummies as hydrogens and
// without the builder's rotation bond (its moving side would miss the new atoms); an unedited one
// is saved as it stands. Either way the undo texts end with the save.
TEST(MoleculeFile, AnEditedStructureIsSavedWithItsOpenValencesFilled) {
  qvtest::TempDir dir("qv-docs");
  // Only the lowest three bits count as an edit of the structure. 0x8 is a change of another kind,
  // so the dummy atom is kept as "*" just as with no change at all.
  struct Case {
    unsigned changeFlags;
    const char* element;
  } cases[] = {{0x1, " H "}, {0x4, " H "}, {0x8, " * "}, {0x0, " * "}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.changeFlags);
    MolDoc doc;
    MoleculeRecord* m = doc.molecule();
    CenterRecord* o = insertAtom(m, "O", 8, 4, 0, 0.0, 0.0, 0.0);
    CenterRecord* h = insertAtom(m, "H", 1, 1, 0, 0.96, 0.0, 0.0);
    // The dummy hangs on the oxygen by a single bond and on nothing else, which makes it a
    // terminal one. As the third atom inserted it is also the third in the dump that is searched
    // below.
    CenterRecord* dummy = insertAtom(m, "X", 0, 1, 0, -0.24, 0.93, 0.0);
    LinkRecord* oh = insertLink(m, o, h, kLinkSingle);
    insertLink(m, o, dummy, kLinkSingle);
    SetMoleculeName(m, "hydroxyl");
    doc.setup.keywords = "ENERGY AM1";
    m->changeFlags = c.changeFlags;
    // Fills the rotation lists for the O-H bond before it is made the rotation bond, so that the
    // record is in the state the builder leaves and the save has lists to clear.
    ASSERT_GE(createRotatableList(oh, m->mainStructure, &m->rotatableAtoms, &m->rotatableLinks), 0);
    m->rotationBond = oh;
    oh->rotation = 1;
    // Heap copies rather than literals, as the record's own undo texts would be. Both pointers
    // must be null after the save in every case, edited or not.
    m->undoStructure = strdup("undo");
    m->pendingStructure = strdup("pending");
    doc.savePath = (dir.path() / "oh.qmol").string();
    ASSERT_EQ(SaveMacQuorvelFile(doc), 0);
    const bool edited = c.changeFlags & 0x7;
    // An edited structure loses the bond pointer, the mark on the bond and the atom list together.
    // Keeping one without the others would leave the rotation half set up. An unedited structure
    // keeps all three.
    EXPECT_EQ(m->rotationBond, edited ? nullptr : oh);
    EXPECT_EQ(oh->rotation, edited ? 0 : 1);
    EXPECT_EQ(m->rotatableAtoms == nullptr, edited);
    EXPECT_EQ(m->undoStructure, nullptr);
    EXPECT_EQ(m->pendingStructure, nullptr);
    MolDoc back;
    ASSERT_EQ(OpenMolDoc(back, doc.savePath), 0);
    const std::string dump = DumpMolecule(back.molecule());
    // Finds the dump line that begins with atom number 3. The match starts at the line break, so
    // adding 2 skips the break and the digit, and the three characters from there are the element
    // between its blanks.
    const size_t third = dump.find("\n3 ");
    ASSERT_NE(third, std::string::npos) << dump;
    EXPECT_EQ(dump.substr(third + 2, 3), c.element) << dump;
  }
}

TEST(MoleculeFile, ASaveIsRefusedWhileAnotherProcessHoldsTheFile) {
  qvtest::TempDir dir("qv-docs");
  MolDoc doc;
  doctest::makeWater(doc);
  doc.savePath = (dir.path() / "held.qmol").string();
  ASSERT_EQ(SaveMacQuorvelFile(doc), 0);
  const std::string before = slurp(doc.path);
  // Opening the file for reading is enough to take an exclusive flock, and the lock blocks the
  // save although both are in this process, because each open of the file is a holder of its own.
  const int fd = ::open(doc.path.c_str(), O_RDONLY);
  ASSERT_EQ(::flock(fd, LOCK_EX), 0);  // a runner's lock
  doc.setup.keywords = "SP AM1";
  EXPECT_EQ(SaveMacQuorvelFile(doc), kErrLocked);
  ::close(fd);
  EXPECT_EQ(slurp(doc.path), before);
}

TEST(MoleculeFile, ASaveKilledAtAnyMomentLeavesTheOldOrTheNewFileWhole) {
  qvtest::TempDir dir("qv-docs");
  const std::string path = (dir.path() / "w.qmol").string();
  MolDoc first;
  doctest::makeWater(first, "SP HF STO-3G");
  first.savePath = path;
  ASSERT_EQ(SaveMacQuorvelFile(first), 0);
  const std::string oldBytes = slurp(path);
  // The new version is big enough that the write takes a while.
  MolDoc second;
  doctest::makeWater(second, "SP HF 3-21G");
  // Four million characters of cells make the write long enough for some of the kills below to
  // fall into the middle of it.
  second.cells = std::string(4000000, 'x') + "\nENDCELLS\n";
  second.savePath = path;
  std::string newBytes;
  {
    // The complete new version is first saved in another folder, so its exact bytes are known
    // before any save is interrupted and a partly written file cannot pass for it.
    qvtest::TempDir other("qv-docs");
    second.savePath = (other.path() / "w.qmol").string();
    ASSERT_EQ(SaveMacQuorvelFile(second), 0);
    newBytes = slurp(second.path);
    second.path.clear();
    second.savePath = path;
  }
  int sawOld = 0, sawNew = 0;
  for (int i = 0; i < 50; ++i) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child builds its own document and leaves through _exit, so it neither runs the rest of
    // the test nor cleans up the parent's temporary folder.
    if (child == 0) {
      MolDoc d;
      doctest::makeWater(d, "SP HF 3-21G");
      d.cells = second.cells;
      d.savePath = path;
      ::_exit(SaveMacQuorvelFile(d) == 0 ? 0 : 1);
    }
    ::usleep(static_cast<useconds_t>(200 * i));  // moments spread over the save
    ::kill(child, SIGKILL);
    int st = 0;
    ::waitpid(child, &st, 0);
    // Read only after waitpid has returned, when the killed child can no longer change the file.
    // The delays before the kill run from 0 to 9800 microseconds in steps of 200.
    const std::string now = slurp(path);
    ASSERT_TRUE(now == oldBytes || now == newBytes) << "moment " << i << ": " << now.size() << " bytes";
    (now == oldBytes ? sawOld : sawNew) += 1;
    // Puts the old version back after a save that got through, otherwise every later round would
    // find the new bytes whether its own save had finished or not.
    if (now == newBytes) qvtest::writeFile(path, oldBytes);
  }
  // Only the old version must have been seen: the first kill comes without delay. Whether a save
  // ever finishes in time depends on the machine, so sawNew is not required.
  EXPECT_GT(sawOld, 0);
  // The temporaries of killed saves are left for the next open's clean-up, never under the name.
  for (const auto& e : fs::directory_iterator(dir.path())) EXPECT_TRUE(e.path().filename() == "w.qmol" || qv::posix::isReplaceTemporary(e.path().filename().string(), "w.qmol"));
}

TEST(Repair, ABlankHeaderIsRebuiltAndAStrayEndMarkerIsRefused) {
  qvtest::TempDir dir("qv-docs");
  MolDoc doc;
  doctest::makeWater(doc);
  doc.cells = "A1 x\nENDCELLS\n";
  doc.savePath = (dir.path() / "w.qmol").string();
  ASSERT_EQ(SaveMacQuorvelFile(doc), 0);
  std::string bytes = slurp(doc.path);
  const std::string good = bytes;
  // Blanks the whole table of offsets but leaves byte 256, the line end behind it, so the sections
  // stay where they were and only the way to find them is gone.
  std::fill(bytes.begin(), bytes.begin() + 255, ' ');
  qvtest::writeFile(dir.path() / "blank.qmol", bytes);
  {
    // Called before each open so that an earlier answer about repairing cannot stand in for the
    // question this block expects.
    ResetRepairAll();
    ScriptedHost host({0});  // Repair
    MolDoc r;
    r.host = &host;
    r.list.SetAlerts(&host);
    ASSERT_EQ(OpenMolDoc(r, (dir.path() / "blank.qmol").string()), 0);
    EXPECT_EQ(host.asked.size(), 1u);
    EXPECT_EQ(DumpMolecule(r.molecule()), DumpMolecule(doc.molecule()));
    EXPECT_EQ(r.cells, doc.cells);
    // The repair is written back to the file at once, and since no section had moved, the rebuilt
    // table makes it equal to the good file byte for byte.
    EXPECT_EQ(slurp(dir.path() / "blank.qmol"), good);
  }
  {
    ResetRepairAll();
    ScriptedHost host({1});  // Cancel
    MolDoc r;
    r.host = &host;
    r.list.SetAlerts(&host);
    EXPECT_EQ(OpenMolDoc(r, (dir.path() / "blank.qmol").string()), 0);  // already repaired: no question
    EXPECT_TRUE(host.asked.empty());
  }
  std::string stray = bytes;
  // An end marker without a beginning leaves no clear set of sections to rebuild. Although the
  // host answers Repair, the open ends as cancelled, with one alert and the file unchanged.
  stray += "ENDARCHIVE\n";
  qvtest::writeFile(dir.path() / "stray.qmol", stray);
  {
    ResetRepairAll();
    ScriptedHost host({0});
    MolDoc r;
    r.host = &host;
    r.list.SetAlerts(&host);
    EXPECT_EQ(OpenMolDoc(r, (dir.path() / "stray.qmol").string()), kErrCancelled);
    ASSERT_EQ(host.alerts.size(), 1u);
    EXPECT_NE(host.alerts[0].find("could not be repaired"), std::string::npos);
    EXPECT_EQ(slurp(dir.path() / "stray.qmol"), stray);
  }
  {
    ResetRepairAll();
    ScriptedHost host({1});  // Cancel leaves the file as it was
    MolDoc r;
    r.host = &host;
    r.list.SetAlerts(&host);
    // "blank.qmol" was mended above and would open without a question, so the Cancel case needs a
    // new copy of the blanked bytes.
    qvtest::writeFile(dir.path() / "blank2.qmol", bytes);
    EXPECT_EQ(OpenMolDoc(r, (dir.path() / "blank2.qmol").string()), kErrCancelled);
    EXPECT_EQ(slurp(dir.path() / "blank2.qmol"), bytes);
  }
}

TEST(Package, MoleculeAndListFoldersWithTheirTagFiles) {
  qvtest::TempDir dir("qv-docs");
  MolDoc a, b;
  doctest::makeWater(a);
  doctest::makeWater(b);
  b.title = "second";
  a.cells = "A1 one\nENDCELLS\n";
  b.cells = "A1 two\nENDCELLS\n";
  // Each molecule gets a folder named after its title, which is why b was given another one: both
  // come from the same fixture and would otherwise share "water".
  ASSERT_EQ(SaveQUORVELList({&a, &b}, "MULTIPLE=OFF\n", "pair", dir.path().string()), 0);
  const fs::path list = dir.path() / "pair";
  for (const char* f : {"sheet", "_quorveldir", "water/input", "water/cell", "water/_quorvel", "second/input", "second/_quorvel"})
    EXPECT_TRUE(fs::exists(list / f)) << f;
  EXPECT_EQ(slurp(list / "water/_quorvel"), TagFileText(false));
  EXPECT_EQ(slurp(list / "_quorveldir").size(), 6u * 74u);
  // The name is taken by the list just saved. The one below would lead out of the target folder
  // and is refused as a bad parameter.
  EXPECT_EQ(SaveQUORVELMol(a, "pair", dir.path().string()), kErrExists);
  EXPECT_EQ(SaveQUORVELMol(a, "../escape", dir.path().string()), kErrBadParam);

  MolDoc back;
  // A molecule inside the list is opened through its own folder, and the kind "QINP" tells such a
  // package from a single molecule file.
  ASSERT_EQ(OpenMolDoc(back, (list / "second").string()), 0);
  EXPECT_EQ(std::string(back.molecule()->kind, 4), "QINP");
  EXPECT_EQ(back.title, "second");
  EXPECT_EQ(back.cells, b.cells);
  EXPECT_EQ(DumpMolecule(back.molecule()), DumpMolecule(b.molecule()));

  // The tag file must be recognized in capitals as well, as some file systems change the case of
  // names.
  fs::rename(list / "water/_quorvel", list / "water/_QUORVEL");
  int isPkg = 0, isList = 0;
  ASSERT_EQ(DirIsQUORVELMolOrList((list / "water").string(), &isPkg, &isList), 0);
  EXPECT_EQ(isPkg, 1);
  EXPECT_EQ(isList, 0);
}

TEST(Package, ArchiveAndPropertiesComeBackAndDataNamesStayInTheFolder) {
  qvtest::TempDir dir("qv-docs");
  const fs::path pkg = dir.path() / "w";
  fs::create_directories(pkg);
  // A package keeps each section in a file of its own, and this text has the same layout as the
  // input section of a molecule file. The bare folder counts as a package once the tag file is
  // made below.
  qvtest::writeFile(pkg / "input", "  SP HF 3-21G\nw\n0 1\n  8 0 0 0.1178\n  1 0 0.7555 -0.4712\n  1 0 -0.7555 -0.4712\nENDCART\nENDINPUT\n");
  qvtest::writeFile(pkg / "archive", waterArchive("3-21G", "ENERGY  \n -75.5\n"));
  qvtest::writeFile(pkg / "proparc", "PROP VALUE DIPMOM = 2.5\nMULLIKEN\n-0.8 0.4 0.4\n");
  qvtest::writeFile(pkg / "gr.1", "data");
  qvtest::writeFile(pkg / "output", "the output\n");
  qvtest::writeFile(pkg / "voutput", "the verbose output\r\n");
  qvtest::writeFile(dir.path() / "outside", "data");
  CreateUnixTagFile(pkg.string(), false);
  MolDoc doc;
  ASSERT_EQ(OpenMolDoc(doc, pkg.string()), 0);
  ASSERT_NE(doc.molecule()->energies, nullptr);
  EXPECT_DOUBLE_EQ(doc.molecule()->energies->energy, -75.5);
  EXPECT_DOUBLE_EQ(*propGetValue(*molProps(doc.molecule()), "DIPMOM", 1, 1), 2.5);
  // The first number under MULLIKEN belongs to the first atom, the oxygen, so the charges are
  // handed out in the order of the atoms.
  EXPECT_NEAR(*propGetValue(*atomProps(doc.molecule()->mainStructure->centers[0]), "MULCHARGES", 1, 1), -0.8, 1e-6);
  std::string path;
  long long size = 0;
  // The name resolves to a file in the package, and the size is that of its content, the four
  // bytes of "data".
  EXPECT_EQ(FindQUORVELSurfaceData(doc, "gr.1", path, size), 0);
  EXPECT_EQ(size, 4);
  // A relative way up, an absolute path and an empty name are turned down alike, whether or not a
  // file is there: "../outside" does exist.
  for (const char* name : {"../outside", "/etc/passwd", ""}) EXPECT_EQ(FindQUORVELSurfaceData(doc, name, path, size), kErrOutsideFolder) << name;
  // The name is a plain one inside the package, but the link leads out of it. The place the name
  // finally resolves to must be checked, not only its spelling.
  fs::create_symlink(dir.path() / "outside", pkg / "link");
  EXPECT_EQ(FindQUORVELSurfaceData(doc, "link", path, size), kErrOutsideFolder);
  // Saved as a molecule file, the package's output and verbose output go with it.
  doc.savePath = (dir.path() / "w.qmol").string();
  ASSERT_EQ(SaveMacQuorvelFile(doc), 0);
  const std::string saved = slurp(dir.path() / "w.qmol");
  EXPECT_NE(saved.find(std::string(GetSectionKeyword(kSecOutput, true)) + "\nthe output\n" + GetSectionKeyword(kSecOutput, false)),
            std::string::npos);
  // The file had CR LF at the end of its line, and the saved section has a plain line feed.
  EXPECT_NE(saved.find(std::string(GetSectionKeyword(kSecVOutput, true)) + "\nthe verbose output\n" +
                       GetSectionKeyword(kSecVOutput, false)),
            std::string::npos);
}

TEST(Names, SuffixesAndUntitledLists) {
  EXPECT_EQ(AddSuffixToFileName("benzene.qmol", ".qlst"), "benzene.qlst");
  EXPECT_EQ(AddSuffixToFileName("benzene", ".qlst"), "benzene.qlst");
  // The dot belongs to the folder "a.b" and not to the file name, so the suffix is added at the
  // end and nothing is cut off.
  EXPECT_EQ(AddSuffixToFileName("a.b/c", ".qmol"), "a.b/c.qmol");
  EXPECT_EQ(MakeListName("/x/set.qlst"), "set");
  const std::string first = MakeListName("");
  const std::string second = MakeListName("");
  // The number goes up with each call in the process, so the test takes the first one as it comes,
  // reading it behind the nine characters of "untitled ", and requires the next to be one higher.
  const int n = std::atoi(first.c_str() + 9);
  EXPECT_EQ(first, "untitled " + std::to_string(n));
  EXPECT_EQ(second, "untitled " + std::to_string(n + 1));
}

}  // namespace

namespace {

// The property input of a saved molecule: its keywords for the composer, a search of its
// sections, and the set-up it gives back.
TEST(PropertyInput, KeywordsAndSearchesOfASavedMoleculesSections) {
  qvtest::TempDir dir("qv-docs");
  MolDoc doc;
  doctest::makeWater(doc, "SP HF 3-21G");
  doc.setup.propin.options[0] = kPropElCharge;
  doc.setup.propin.options[2] = kPropThermo | kPropPopulation;
  doc.setup.propin.optionText = "DEFUNITS=KCAL";
  // Gives the second atom, a hydrogen, the mass 2. In the property input this becomes WT=2~2, the
  // atom's number counted from 1 and then its mass.
  doc.molecule()->mainStructure->centers[1]->massNumber = 2;
  doc.savePath = (dir.path() / "water.qmol").string();
  ASSERT_EQ(SaveMacQuorvelFile(doc), 0);

  MolDoc back;
  ASSERT_EQ(OpenMolDoc(back, doc.savePath), 0);
  EXPECT_EQ(back.setup.propin.options[0], kPropElCharge);
  EXPECT_EQ(back.setup.propin.options[2], kPropThermo | kPropPopulation);
  EXPECT_EQ(back.molecule()->mainStructure->centers[1]->massNumber, 2);
  FILE* f = std::fopen(back.path.c_str(), "rb");
  ASSERT_NE(f, nullptr);
  std::string keywords;
  EXPECT_EQ(GetPropinFileKeywords(back, f, keywords), 0);
  // The text has the options first, then the free option text, then the changed masses, and the
  // population keywords last, although population and thermo are set in the same option word.
  EXPECT_EQ(keywords, " ELCHARGE THERMO DEFUNITS=KCAL WT=2~2 POP MULPOP");
  // Our files have no separate property-input section: loading it leaves the set-up alone.
  EXPECT_EQ(loadPropin(back, f), 0);
  EXPECT_EQ(back.setup.propin.options[2], kPropThermo | kPropPopulation);
  EXPECT_EQ(FindKeywordInSection(back, kSecPropIn, "THERMO"), kMolSectionAbsent);  // inside the input
  // A file whose header gives the block as its own section: it is read from there.
  const std::string bytes = slurp(back.path);
  // The block's place is worked out from its markers. The 10 added below is the length of
  // "ENDPROPIN" with its line end, so the section includes its end marker.
  const size_t from = bytes.find("BEGINPROPIN\n"), to = bytes.find("ENDPROPIN\n");
  ASSERT_NE(to, std::string::npos);
  back.sectionTable[kSecPropIn].offset = static_cast<int64_t>(from);
  back.sectionTable[kSecPropIn].length = static_cast<int64_t>(to + 10 - from);
  // Clears what the first open had filled in, the mass included, so that the values checked next
  // can come only from the section just entered in the table.
  back.setup.propin = PropinSetup{};
  back.molecule()->mainStructure->centers[1]->massNumber = 1;
  EXPECT_EQ(loadPropin(back, f), 0);
  EXPECT_EQ(back.setup.propin.options[2], kPropThermo | kPropPopulation);
  EXPECT_EQ(back.setup.propin.optionText, "DEFUNITS=KCAL");
  EXPECT_EQ(back.molecule()->mainStructure->centers[1]->massNumber, 2);
  EXPECT_EQ(GetPropinFileKeywords(back, f, keywords), 0);
  EXPECT_EQ(keywords, " ELCHARGE THERMO DEFUNITS=KCAL WT=2~2 POP MULPOP");
  // The same search gave kMolSectionAbsent before. It now succeeds because the table has an entry
  // for the section, while the file itself has not changed.
  EXPECT_EQ(FindKeywordInSection(back, kSecPropIn, "THERMO"), 0);
  std::fclose(f);

  const struct {
    int section;
    const char* text;
    // Tells two failures apart: a section that is there but lacks the text gives
    // kMolNoBeginMarker, and a section the file does not have gives kMolSectionAbsent.
    int result;
  } searches[] = {{kSecInput, "SP HF 3-21G", 0}, {kSecInput, "WT=2~2", 0}, {kSecInput, "LOGP", kMolNoBeginMarker},
                  {kSecOutput, "THERMO", kMolSectionAbsent}};
  for (const auto& s : searches) EXPECT_EQ(FindKeywordInSection(back, s.section, s.text), s.result) << s.text;

  // Without a molecule file there is nothing to read.
  MolDoc fresh;
  doctest::makeWater(fresh);
  // Filled beforehand to show that the result is emptied even when the call fails, so a caller
  // never goes on with old keywords.
  std::string none = "stale";
  EXPECT_EQ(GetPropinFileKeywords(fresh, nullptr, none), kErrEmptySection);
  EXPECT_EQ(none, "");
  EXPECT_EQ(FindKeywordInSection(fresh, kSecPropIn, "THERMO"), kErrEmptySection);
  // The document still has its path and sections, but a kind other than the molecule file's own
  // means there are no such sections to search.
  std::memcpy(back.molecule()->kind, "pdb ", 4);
  EXPECT_EQ(FindKeywordInSection(back, kSecPropIn, "THERMO"), kErrEmptySection);
}

// A package without a "propin" file, or with an empty one, has no property input; one with the
// block applies it.
TEST(PropertyInput, APackagesPropinFileIsOptional) {
  qvtest::TempDir dir("qv-docs");
  const std::string package = (dir.path() / "w_quorvel").string();
  const struct {
    const char* content;  // null: no file
    unsigned thermo;
  } cases[] = {{nullptr, 0}, {"", 0}, {"C ELCHARGE THERMO \n  WT=1~18 \nENDPROPIN\n", kPropThermo}};
  for (const auto& c : cases) {
    // Removes the folder of the round before, so the case without a file does not find an earlier
    // one.
    std::filesystem::remove_all(package);
    std::filesystem::create_directory(package);
    // The stream is a temporary and closes at the end of the statement, so the text is on disk
    // before it is read.
    if (c.content) std::ofstream(package + "/propin") << c.content;
    MolDoc doc;
    doctest::makeWater(doc);
    // path names the input inside the package, and propin is looked for beside it. No input file
    // exists here, which shows that loading the properties does not need one.
    doc.path = package + "/input";
    EXPECT_EQ(loadQUORVELPropin(doc), 0);
    EXPECT_EQ(doc.setup.propin.options[2] & kPropThermo, c.thermo);
    // WT=1~18 gives the first atom, the oxygen, the mass 18. Without the block it keeps its usual
    // 16.
    EXPECT_EQ(doc.molecule()->mainStructure->centers[0]->massNumber, c.thermo ? 18 : 16);
  }
}

// A molecule file whose INPUT holds an atom line with a coordinate that is not a number is refused
// with the file's line named, not read as the smaller molecule before it.
TEST(MoleculeFile, ANonFiniteCoordinateRefusesTheFileNamingItsLine) {
  qvtest::TempDir dir("qv-docs");
  ScriptedHost host;
  MolDoc doc;
  doc.host = &host;
  doc.list.SetAlerts(&host);
  CSmilesReader reader;
  std::string error;
  int at = 0;
  ASSERT_EQ(reader.GetFromSmiles(doc.molecule(), "COc1ccc2[nH]c(nc2c1)[S@@](=O)Cc1ncc(C)c(OC)c1C", error, &at), 0);
  doc.title = "omeprazole";
  doc.setup.keywords = "OPT PM3";
  doc.savePath = (dir.path() / "omeprazole.qmol").string();
  ASSERT_EQ(SaveMacQuorvelFile(doc), 0);
  std::string bytes = slurp(doc.savePath);
  // The 12th atom: the file's lines are the header, the marker, the job line, the title and the
  // charge line before the atoms.
  size_t line = 0, pos = 0;
  while (line < 16) pos = bytes.find('\n', pos) + 1, ++line;
  const size_t end = bytes.find('\n', pos);
  std::string atom = bytes.substr(pos, end - pos);
  // Steps over leading blanks, the atomic number and the blanks behind it, and so arrives at the
  // first character of the x coordinate.
  const size_t x = atom.find_first_not_of(' ', atom.find_first_of(' ', atom.find_first_not_of(' ')));
  ASSERT_NE(x, std::string::npos);
  for (const char* word : {"nan", "-inf"}) {
    SCOPED_TRACE(word);
    std::string spoilt = atom.substr(0, x) + word + atom.substr(atom.find(' ', x));
    {
      std::ofstream out(doc.savePath, std::ios::binary);
      // The section keeps its length in the header: spoil with a word of the same width.
      spoilt.resize(atom.size(), ' ');
      out << bytes.substr(0, pos) << spoilt << bytes.substr(end);
    }
    // The host is shared by both rounds, so the alert of the first word must not be taken for that
    // of the second.
    host.alerts.clear();
    MolDoc back;
    back.host = &host;
    back.list.SetAlerts(&host);
    EXPECT_EQ(OpenMolDoc(back, doc.savePath), kErrBadCoordinate);
    ASSERT_FALSE(host.alerts.empty());
    EXPECT_NE(host.alerts[0].find("line 17: a coordinate is not a finite number"), std::string::npos) << host.alerts[0];
  }
  // Unspoilt, the file reads whole.
  std::ofstream(doc.savePath, std::ios::binary) << bytes;
  // Shows that the refusals above came from the spoilt word alone: with the original bytes written
  // back, the same file gives the same molecule.
  MolDoc good;
  good.host = &host;
  good.list.SetAlerts(&host);
  ASSERT_EQ(OpenMolDoc(good, doc.savePath), 0);
  EXPECT_EQ(DumpMolecule(good.molecule()), DumpMolecule(doc.molecule()));
}

}  // namespace
