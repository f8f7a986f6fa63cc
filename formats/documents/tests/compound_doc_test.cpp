// Compound documents: export then read of every record kind, the layout other readers see,
// documents made by another writer, the reader's refusals and repairs, the section service and
// the Graphics storage.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>

#include "compound_doc_sample.h"
#include "compound_sample.h"
#include "doc_fixture.h"
#include "qv/documents/card.h"
#include "qv/documents/compound_doc.h"
#include "qv/documents/css_stream.h"
#include "qv/documents/surfaces_doc.h"
#include "qv/formats/molset.h"
#include "qv/prefs/prefs.h"
#include "qv/surfaces/entities.h"
#include "qv/surfaces/meshfile.h"
#include "qv/surfaces/requests.h"
#include "qv/surfaces/sections.h"

using qv::documents::card;
using qv::documents::CSSFile;
using qv::documents::CSSStream;
using qv::documents::GraphicEntity;
using qv::documents::kCardLittle;
using qv::documents::kCssBadSection;
using qv::documents::kCssDamagedCard;
using qv::documents::kCssEmptyGeometry;
using qv::documents::kCssNoFile;
using qv::documents::kCssNoMolecules;
using qv::documents::kCssNoReference;
using qv::documents::kCssNoStream;
using qv::documents::kCssNotCompound;
using qv::documents::kCssNotOpened;
using qv::documents::ListDoc;
using qv::documents::MolDoc;
using qv::documents::MolGraphics;
using qv::documents::NewCard;
using qv::documents::PCStructuredStorageGetSectionData;
using qv::documents::PCStructuredStorageMakeSectionString;
using qv::formats::DumpMolecule;
using qv::molecule::CenterRecord;
using qv::molecule::ConstraintRecord;
using qv::molecule::MoleculeRecord;
using qv::molecule::NucleotideRecord;
using qv::molecule::PeptideRecord;
using qv::molecule::StructureRecord;
using qv::molecule::TransitionRecord;

using namespace qv;
using qv::molfile::kSecArchive;
using qv::molfile::kSecOutput;
using qv::molfile::kSecPropArc;
using qv::molfile::kSecPropIn;
using qv::molfile::kSecVOutput;
namespace fs = std::filesystem;

namespace {

// QV_COMPOUND_REFERENCE comes from the build as a macro. The directory must hold
// peers_read_our_document.txt, the listing of names, sizes and checksums, and gsf_document.ole.gz,
// the packed peer document.
const fs::path kReference = QV_COMPOUND_REFERENCE;

// Goes down the storage tree and adds to out as it goes: first the streams of path with their
// bytes, then the storages one by one, calling itself for each. The map sorts the names, so the
// order in which the file lists them does not reach the comparisons built on it.
void walk(CSSFile& f, const std::string& path, std::map<std::string, std::string>& out) {
  std::vector<std::string> storages, streams;
  f.StorageList(path, storages);
  f.StreamList(path, streams);
  // The root is already "/", and adding another slash would give names such as "//Document". Below
  // the root the separator has to be added: "/Molecules" becomes "/Molecules/".
  const std::string prefix = path == "/" ? "/" : path + "/";
  // Indexing the map makes the entry before the stream is read, so an empty stream is still
  // present under its name, with an empty string. A test can therefore tell a stream that is there
  // without bytes from one that is absent.
  for (const std::string& s : streams) ProcessStructuredStorageSection(f, prefix + s, out[prefix + s]);
  for (const std::string& s : storages) {
    // The closing slash keeps a storage's key apart from a stream's and records storages that hold
    // nothing. The tests look for "/Molecules/" in this form.
    out[prefix + s + "/"] = "";
    walk(f, prefix + s, out);
  }
}
// Every storage (ending in "/") and stream of the file with its bytes.
std::map<std::string, std::string> contents(const fs::path& p) {
  std::map<std::string, std::string> out;
  CSSFile f;
  // A file that does not open gives an empty map, with no failure raised here. The callers notice
  // it when they look up the names they expect.
  if (f.Open(p.string(), "r") == 1) walk(f, "/", out);
  return out;
}

using cssample::gunzip;

// An atom by its position in the structure.
std::string at(const CenterRecord* a) {
  // A missing atom gives "-", and an atom that is not among the centers of its molecule's main
  // structure gives "?". Using positions in place of addresses lets two documents holding separate
  // copies of the same molecule give equal texts.
  if (!a) return "-";
  const StructureRecord* s = a->molecule->mainStructure;
  // The search compares addresses, not contents, so two atoms with the same element and
  // coordinates still get their own positions.
  for (int i = 0; i < s->centerCount; ++i)
    if (s->centers[i] == a) return "#" + std::to_string(i);
  return "?";
}

// Writes the constraints as one line each, in stored order, so a changed order shows up as a
// difference as well as a changed value. It is compared as a whole string, and a failing test then
// prints both lists.
std::string constraintsOf(const MoleculeRecord* m) {
  std::string s;
  char b[160];
  for (int i = 0; i < m->constraintCount; ++i) {
    const ConstraintRecord* k = m->constraints[i];
    // Four decimals let values through that differ only by rounding, and differences too small to
    // change the printed digits do not show. snprintf cuts a text that would pass the 160 bytes of
    // b; the atoms are added to the string afterwards and are not bound by that size.
    std::snprintf(b, sizeof b, "%s kind %#x value %.4f end %.4f steps %d second %.4f atoms", k->constraintLabel, k->constraintKind, k->value,
                  k->endValue, k->steps, k->forceConstant);
    s += b;
    // The loop covers the whole atom array of the constraint. A constraint on fewer atoms leaves
    // null slots, which are skipped, so a distance between the first two atoms ends in "atoms #0
    // #1".
    for (const CenterRecord* a : k->constraintAtoms)
      if (a) s += " " + at(a);
    s += "\n";
  }
  return s;
}

// Writes the transitions by following the linked list from m->transitions, so the text also
// depends on the order of the links. The second atom at either end may be null and then reads "-":
// a line can look like "#0,-/1 -> #2,#3/2".
std::string arrowsOf(const MoleculeRecord* m) {
  std::string s;
  auto name = at;
  for (const TransitionRecord* t = m->transitions; t; t = t->next)
    s += name(t->source1) + "," + name(t->source2) + "/" + std::to_string(t->sourceKind) + " -> " + name(t->dest1) + "," +
         name(t->dest2) + "/" + std::to_string(t->destKind) + "\n";
  return s;
}

// Gathers points, planes, residues, per-atom settings and bonds into one text, to be compared
// beside DumpMolecule, constraintsOf and arrowsOf. A record kind that the reader loses leaves its
// lines out, and the strings differ.
std::string extrasOf(const MoleculeRecord* m) {
  std::string s;
  // Of a point, the label and the number of anchors go into the text, not which atoms the anchors
  // are; the planes below are treated the same way.
  for (int i = 0; i < m->pointCount; ++i) s += "point " + std::string(m->points[i]->label) + " " + std::to_string(m->points[i]->anchorCount) + "\n";
  for (int i = 0; i < m->planeCount; ++i) s += "plane " + std::string(m->planes[i]->label) + " " + std::to_string(m->planes[i]->anchorCount) + "\n";
  for (int i = 0; i < m->peptideCount; ++i) {
    const PeptideRecord* p = m->peptides[i];
    // The residue and its chain are followed without a null check, so a peptide must have both.
    // The four backbone atoms are written without separators, as in "#0#1#2#3", with "-" for one
    // that is missing.
    s += "peptide " + std::string(p->residue->name) + " code " + std::to_string(p->code) + " chain " + std::to_string(p->residue->chain->number) +
         " no " + std::to_string(p->residue->seqNo) + " ss " + std::to_string(p->residue->secondaryStructure) + " ribbon " +
         std::to_string(p->residue->ribbonDisplay) + " atoms " + std::to_string(p->residue->atomCount) + " " + at(p->atomN) + at(p->atomCA) + at(p->atomC) +
         at(p->atomO) + "\n";
  }
  for (int i = 0; i < m->nucleotideCount; ++i) {
    const NucleotideRecord* n = m->nucleotides[i];
    // For the phosphorus it counts only whether the record has one: a missing atomP gives " -".
    // Which atom it is does not enter the text.
    s += "nucleotide " + std::string(n->residue->name) + " code " + std::to_string(n->code) + " no " + std::to_string(n->residue->seqNo) +
         (n->atomP ? " P" : " -") + "\n";
  }
  const StructureRecord* st = m->mainStructure;
  for (int i = 0; i < st->centerCount; ++i) {
    const CenterRecord* a = st->centers[i];
    // The mask 0x1A keeps the bits 0x02, 0x08 and 0x10, so the other flag bits may differ between
    // the written and the read atom without failing the test. Flags of 0x13, for example, are
    // written as 18, which is 0x12.
    s += at(a) + " model " + std::to_string(a->model) + " flags " + std::to_string(a->flags & 0x1A) +
         " hybrid " + std::to_string(a->hybrid) + "\n";
  }
  for (int i = 0; i < st->linkCount; ++i)
    s += "bond " + std::string(st->links[i]->label) + " type " + std::to_string(st->links[i]->type) + " stereo " + std::to_string(st->links[i]->stereo) + "\n";
  return s;
}

// The sample list exported into a directory of its own. The members depend on their order: path is
// built from dir, and on destruction list and path go before dir. The list stays available after
// the export, so tests can compare against it or change it and export once more.
struct Exported {
  qvtest::TempDir dir{"qv-cdoc"};
  fs::path path = dir.path() / "list.qvd";
  ListDoc list;
  Exported() {
    cdsample::fill(list);
    // EXPECT is used because the ASSERT macros return from the function they stand in, which a
    // constructor does not allow. A failed export is therefore reported and the test goes on to
    // its own checks.
    EXPECT_EQ(PCQuorvelExport(path.string(), list), 0);
  }
};

// Two comparisons complement each other here. The first holds the records read back against the
// source list, field by field; the second exports what was read and compares the streams, which
// also catches stored data that the field checks do not name.
TEST(CompoundDocument, ExportThenReadGivesBackEveryRecordAndASecondExportTheSameBytes) {
  doctest::ScriptedHost host;
  Exported e;
  ListDoc back;
  back.host = &host;
  back.alerts = &host;
  ASSERT_EQ(ReadStructuredStorageFile(back, e.path.string()), 0);
  // This has to stop the test on failure, since the loop below indexes both lists up to 2.
  ASSERT_EQ(back.molecules.size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const MoleculeRecord* a = e.list.molecules[i]->molecule();
    const MoleculeRecord* b = back.molecules[i]->molecule();
    EXPECT_STREQ(b->name, a->name);
    // The kind is taken as four bytes with an explicit length, so the check does not depend on a
    // terminator after them.
    EXPECT_EQ(std::string(b->kind, 4), "PCss");
    // The storages are numbered from zero with four digits in list order: the second molecule
    // reads back from "/Molecules/M0001". Building the name by appending one digit to "M000" works
    // for up to ten molecules.
    EXPECT_EQ(back.molecules[i]->storagePath, "/Molecules/M000" + std::to_string(i));
    // Both sides go through the same dump, so a difference points at the export or the read and
    // not at the way the text is formed.
    EXPECT_EQ(DumpMolecule(b), DumpMolecule(a));
    EXPECT_EQ(constraintsOf(b), constraintsOf(a));
    EXPECT_EQ(arrowsOf(b), arrowsOf(a));
    EXPECT_EQ(extrasOf(b), extrasOf(a));
    EXPECT_EQ(back.molecules[i]->setup.keywords, e.list.molecules[i]->setup.keywords);
    EXPECT_EQ(back.molecules[i]->setup.charge, e.list.molecules[i]->setup.charge);
    EXPECT_EQ(back.molecules[i]->setup.multiplicity, e.list.molecules[i]->setup.multiplicity);
    EXPECT_EQ(b->mainStructure->display.model, a->mainStructure->display.model);
  }
  // Cached sections are looked at one by one because the molecules differ in them: the first
  // carries an archive and an output, the second a property archive, and the third must come back
  // without an archive.
  EXPECT_EQ(back.molecules[0]->cachedSections[kSecArchive], e.list.molecules[0]->cachedSections[kSecArchive]);
  EXPECT_EQ(back.molecules[0]->cachedSections[kSecOutput], e.list.molecules[0]->cachedSections[kSecOutput]);
  EXPECT_EQ(back.molecules[1]->cachedSections[kSecPropArc], e.list.molecules[1]->cachedSections[kSecPropArc]);
  EXPECT_FALSE(back.molecules[2]->cachedSections[kSecArchive]) << "stale results are not exported";
  ASSERT_EQ(back.molecules[0]->ruleCells.size(), 1u);
  EXPECT_EQ(back.molecules[0]->ruleCells[0].rule, "=Energy(water)");
  ASSERT_EQ(back.sheet.columnTitles.size(), 2u);
  EXPECT_EQ(back.sheet.columnTitles[1].name, "Dipole");
  EXPECT_EQ(back.sheet.calcLabels[1].rule, "=Row()");
  EXPECT_EQ(back.sheet.chartCards, e.list.sheet.chartCards);
  EXPECT_FALSE(back.sheet.coupled);
  EXPECT_EQ(back.sheet.globals, 0x5u);

  // The reader keeps what the writer stores: a second export is the same file.
  const fs::path again = e.dir.path() / "again.qvd";
  ASSERT_EQ(PCQuorvelExport(again.string(), back), 0);
  const auto first = contents(e.path), second = contents(again);
  // Equal sizes together with the lookup of each first name in the second map prove that both
  // files hold the same names. The comparison covers storages and stream bytes; where the streams
  // lie inside the two files does not matter.
  EXPECT_EQ(first.size(), second.size());
  for (const auto& [name, bytes] : first) {
    ASSERT_TRUE(second.count(name)) << name;
    EXPECT_EQ(second.at(name), bytes) << name;
  }
}

// The stored command lists carry the job memory (AVAILRAM=), whose default follows the machine:
// the documents are written with a job memory of 96 MB set as the preference.
class FixedJobMemory {
 public:
  // The process number in the name keeps test processes running at the same time out of each
  // other's preferences. The order matters: the directory and the variable come first, then the
  // cache is reset so that values read earlier no longer count, and then the preference is set.
  FixedJobMemory() : dir_(std::filesystem::temp_directory_path() / ("qv_docmem_" + std::to_string(::getpid()))) {
    std::filesystem::create_directories(dir_);
    setenv("QUORVEL_PREFS_DIR", dir_.c_str(), 1);
    qv::prefs::resetCache();
    qv::prefs::setValue(qv::prefs::kSuiteDomain, "JobMaxMemoryMB", qv::prefs::Value(std::int32_t{96}));
    qv::prefs::synchronize(qv::prefs::kSuiteDomain);
  }
  // The cache is reset after the variable is gone, so the 96 MB do not carry over into tests that
  // run later in the same process. The directory goes last, when the variable no longer points to
  // it.
  ~FixedJobMemory() {
    unsetenv("QUORVEL_PREFS_DIR");
    qv::prefs::resetCache();
    std::filesystem::remove_all(dir_);
  }

 private:
  std::filesystem::path dir_;
};

TEST(CompoundDocument, TheFileHasTheLayoutAndCardBytesOtherReadersRead) {
  // Must stand before Exported, whose constructor already writes the command lists. Being declared
  // first, it is also destroyed last.
  const FixedJobMemory memory;
  // The comparisons below are against fixed bytes, so a change to the sample list or to the writer
  // shows up here even when reading back still works.
  Exported e;
  const auto c = contents(e.path);
  for (const char* p : {"/Document", "/Molecules/", "/Sheet/Titles", "/Sheet/Labels", "/Charts/Plots", "/Molecules/M0000/Molecule",
                        "/Molecules/M0000/Geometry", "/Molecules/M0000/Calculations", "/Molecules/M0000/Input",
                        "/Molecules/M0000/Archive", "/Molecules/M0000/Output", "/Molecules/M0000/Rules",
                        "/Molecules/M0000/Graphics/Graphic1", "/Molecules/M0000/Graphics/StaticGraphic1",
                        "/Molecules/M0000/Graphics/MetaGraphic2", "/Molecules/M0000/Graphics/MetaGraphic3",
                        "/Molecules/M0001/PropertyArchive", "/Molecules/M0002/Geometry"})
    EXPECT_TRUE(c.count(p)) << p;
  // The third molecule still has its Geometry stream, checked above, but its archive is stale and
  // gets no stream at all, not even an empty one.
  EXPECT_FALSE(c.count("/Molecules/M0002/Archive"));
  // Little-endian settings card: coupled 0, surfaces 0, calculation 1, model 1.
  const unsigned char settings[] = {0x40, 0x01, 0x00, 0xBD, 0x10, 0, 0, 0, 0, 0, 0, 0, 1, 0, 1, 0};
  // A card starts with a four-byte tag and a four-byte length that counts the header too. Here the
  // tag is 0xBD000140 and the length 0x10: 8 header bytes and four shorts of 2 bytes make 16. The
  // string needs the explicit size because the bytes contain zeros.
  EXPECT_EQ(c.at("/Document"), std::string(reinterpret_cast<const char*>(settings), sizeof settings));
  // The calculation stream: an empty start card, the set-up card and the end card.
  const std::string& calc = c.at("/Molecules/M0000/Calculations");
  // The pieces carry explicit lengths since they hold NUL bytes, at which a plain literal would
  // end. The middle card's length of 0x20 checks out: 8 header bytes, 13 of keywords, 3 after them
  // and 8 more make 32. The cards around it have length 8, a header with no content.
  const std::string want = std::string("\xE0\x01\x00\xBD\x08\0\0\0", 8) + std::string("\xB0\x00\x00\xBD\x20\0\0\0", 8) + "SOPT HF 3-21G" +
                           std::string("\0 \0", 3) + std::string("\0\0\0\0\1\0\0\0", 8) + std::string("\xA0\x02\x00\xBD\x08\0\0\0", 8);
  EXPECT_EQ(calc, want);
  // The 23 characters are the 13 of the keywords, CR LF, the 5 of the name, CR LF and the first
  // character of the third line. What follows is not compared here.
  EXPECT_EQ(c.at("/Molecules/M0000/Input").substr(0, 23), "SOPT HF 3-21G\r\nwater\r\n0");
  EXPECT_EQ(c.at("/Molecules/M0000/Archive"), "water archive line 1\r\nline 2\r\nline 3\r\n");
  // The composer's command list for the set-up, in CR LF lines.
  const std::string& commands = c.at("/Molecules/M0001/Commands");
  EXPECT_NE(commands.find("AM1"), std::string::npos) << commands;
  // Visits the line feeds in turn and stops the test at the first one that has no carriage return
  // before it. The search restarts at k + 1, as searching from k would find the same line feed
  // again.
  for (size_t k = commands.find('\n'); k != std::string::npos; k = commands.find('\n', k + 1)) ASSERT_EQ(commands[k - 1], '\r');

  // What olefile 0.46 read from the same list written by qv_cssfile docsample.
  std::ifstream peers(kReference / "peers_read_our_document.txt");
  // The lines of the listing give a stream name without its leading slash, a size in decimal and a
  // CRC-32 in hexadecimal. Since it fixes exact contents, any wanted change to the exported bytes
  // needs a listing made anew.
  std::string line;
  int checked = 0;
  while (std::getline(peers, line)) {
    if (line.empty() || line[0] == '#') continue;
    char name[256];
    unsigned long size = 0, crc = 0;
    // The width 255 leaves room in name for the terminator. Three converted fields are required,
    // so a malformed line stops the test and does not get compared with the zeros set above.
    ASSERT_EQ(std::sscanf(line.c_str(), "%255s %lu %lx", name, &size, &crc), 3) << line;
    const std::string p = std::string("/") + name;
    ASSERT_TRUE(c.count(p)) << p;
    const std::string& b = c.at(p);
    EXPECT_EQ(b.size(), size) << p;
    // The checksum finds a changed byte in a stream whose size stayed the same.
    EXPECT_EQ(crc32(0, reinterpret_cast<const Bytef*>(b.data()), static_cast<uInt>(b.size())), crc) << p;
    ++checked;
  }
  // A listing that cannot be opened gives no lines, and the loop above would then pass without
  // having compared anything.
  EXPECT_GT(checked, 0) << "the peer listing is missing";
}

// A document made by gsf 1.14.50 from card streams the reference script composed: its own
// directory order (names without case), its ordering of storages, cards the other edition fills
// (atom cards ending after the coordinates, a three-short settings card).
TEST(CompoundDocument, ADocumentOfAnotherWriterReadsBack) {
  doctest::ScriptedHost host;
  qvtest::TempDir dir("qv-cdoc");
  const fs::path p = dir.path() / "peer.qvd";
  {
    // The inner block ends the stream's life before the document is read, so the bytes are flushed
    // and the file is closed by then.
    std::ofstream out(p, std::ios::binary);
    out << gunzip(kReference / "gsf_document.ole.gz");
  }
  ListDoc list;
  list.host = &host;
  list.alerts = &host;
  ASSERT_EQ(ReadStructuredStorageFile(list, p.string()), 0);
  ASSERT_EQ(list.molecules.size(), 3u);
  // Settings of three shorts: the model flag follows the coupling flag.
  EXPECT_TRUE(list.sheet.coupled);
  EXPECT_EQ(list.sheet.globals, 0x6u);
  const MoleculeRecord* w = list.molecules[0]->molecule();
  EXPECT_STREQ(w->name, "water") << "the ':' and '/' of 'wa:t/er' are dropped";
  // The lambda gives the expected water molecule. Its document is static because the molecule is
  // used after the lambda has returned and would otherwise be gone with its owner; the test for
  // centers builds it once.
  EXPECT_EQ(DumpMolecule(w), DumpMolecule([] {
              static MolDoc d;
              if (!d.molecule()->mainStructure->centerCount) doctest::makeWater(d);
              return d.molecule();
            }()));
  // The peer's atom cards end after the coordinates, so they store no model. The reader gives -1
  // in that case, and the atom counts as having no formal charge.
  EXPECT_EQ(w->mainStructure->centers[0]->model, -1);
  EXPECT_FALSE(CenterHasFormalCharge(w->mainStructure->centers[0]));
  EXPECT_EQ(list.molecules[0]->setup.keywords, "OPT B3LYP 6-31G*");
  ASSERT_EQ(list.sheet.columnTitles.size(), 1u);
  EXPECT_EQ(list.sheet.columnTitles[0].rule, "=Energy(water)") << "a rule naming the old name follows the new one";
  // A storage without Geometry is built from its Input text.
  const MoleculeRecord* in = list.molecules[1]->molecule();
  // The three atoms and the keywords checked next both come from the Input stream, as this storage
  // has no Geometry to take them from.
  EXPECT_EQ(in->mainStructure->centerCount, 3);
  EXPECT_EQ(list.molecules[1]->setup.keywords, "ENERGY AM1");
  EXPECT_STREQ(in->name, "M1") << "a second molecule of the same name takes the next M label";
  // A storage without a Molecule stream is named by its position.
  EXPECT_STREQ(list.molecules[2]->molecule()->name, "Molecule003");
  // Two molecules carried the shown mark.
  EXPECT_TRUE(list.sheet.multiple);
}

// Handmade documents: damaged cards, references to atoms that do not exist, empty lists, files
// that are not compound files.
struct Handmade {
  qvtest::TempDir dir{"qv-cdoc"};
  fs::path path = dir.path() / "h.qvd";
  CSSFile f;
  // The single card buffer of the fixture. CardStart begins a new card in it, so one card has to
  // be finished with CardWriteTo before the next is started.
  card* c = NewCard();
  // The byte order is set before any card is composed. It also fixes where the low byte of a
  // length lies, on which the tests that overwrite lengths rely.
  Handmade() {
    c->byteOrder = kCardLittle;
    EXPECT_EQ(f.Open(path.string(), "w"), 1);
  }
  ~Handmade() { DisposeCard(&c); }
  // The file has to be open for writing, so all puts come before f.Close(). The function returns
  // void because ASSERT_TRUE needs that, and an empty text still creates the stream.
  void put(const std::string& stream, const std::string& bytes) {
    CSSStream s;
    ASSERT_TRUE(s.fopen(stream, "wb", &f));
    if (!bytes.empty()) s.WriteBinary(bytes.data(), bytes.size());
  }
  // Composes an atom card in the order the reader expects: label, an integer, five shorts
  // beginning with the atomic number, then x, y and z. The card ends with the coordinates, like
  // those of the peer document, and y and z are zero.
  std::string atomCard(const char* label, int z, double x) {
    std::string out;
    CardStart(c, 0xBD000010u);
    CardPutText(c, label);
    CardPutInteger(c, 0);
    for (short s : {static_cast<short>(z), short(0), short(0), short(0), short(0)}) CardPutShort(c, s);
    CardPutDouble(c, x);
    CardPutDouble(c, 0);
    CardPutDouble(c, 0);
    CardWriteTo(c, out);
    return out;
  }
  // The atoms are given as positions counted from zero in the order of the atom cards. Nothing
  // checks them here, so that a test can also ask for a bond to an atom that does not exist.
  std::string bondCard(int a, int b) {
    std::string out;
    CardStart(c, 0xBD000020u);
    CardPutText(c, "");
    CardPutPCReference(c, 0x01, a);
    CardPutPCReference(c, 0x01, b);
    CardPutShort(c, 1);
    CardWriteTo(c, out);
    return out;
  }
};

TEST(CompoundDocument, DamagedAndHostileDocumentsOpenWhatTheyCan) {
  doctest::ScriptedHost host;
  {
    Handmade h;
    // A Molecules storage without children is a valid empty list and reads with result 0. Without
    // the storage itself the read fails with kCssNoMolecules, as a later block shows.
    h.f.CreateStorage("/Molecules");
    h.f.Close();
    ListDoc list;
    list.host = &host;
    list.alerts = &host;
    EXPECT_EQ(ReadStructuredStorageFile(list, h.path.string()), 0);
    ASSERT_EQ(list.molecules.size(), 1u) << "an empty list keeps its first, empty molecule";
    EXPECT_EQ(list.molecules[0]->molecule()->mainStructure->centerCount, 0);
  }
  {
    Handmade h;
    // Bonds to atoms that do not exist are dropped; a damaged card (length past the data) ends
    // the stream: the atom after it is not read.
    std::string geo = h.atomCard("C1", 6, 0) + h.atomCard("C2", 6, 1.5) + h.bondCard(0, 1) + h.bondCard(0, 7) + h.bondCard(-3, 1);
    std::string bad = h.atomCard("X", 6, 3);
    // Byte 4 is the lowest byte of the little-endian length. Setting it to 0xF0 declares 240
    // bytes, more than this card and the atom after it have together.
    bad[4] = static_cast<char>(0xF0);
    geo += bad + h.atomCard("C3", 6, 4.5);
    h.put("/Molecules/a/Geometry", geo);
    h.put("/Molecules/b/Geometry", "");  // empty: kept as an empty molecule with its error
    h.f.Close();
    ListDoc list;
    list.host = &host;
    list.alerts = &host;
    // A damaged stream and an empty one do not make the whole read fail. The result stays 0, and
    // the trouble is kept with the molecule it belongs to, in deckStatus.
    EXPECT_EQ(ReadStructuredStorageFile(list, h.path.string()), 0);
    ASSERT_EQ(list.molecules.size(), 2u);
    const StructureRecord* s = list.molecules[0]->molecule()->mainStructure;
    EXPECT_EQ(s->centerCount, 2);
    EXPECT_EQ(s->linkCount, 1);
    EXPECT_EQ(list.molecules[1]->deckStatus, kCssEmptyGeometry);
  }
  {
    // Declared card lengths below the 8 header bytes, or past the data: the card is refused, the
    // molecule keeps the atoms before it and says so.
    struct Case {
      const char* what;
      std::uint32_t length;
      int before;
    };
    // The lengths 4 and 7 are shorter than the header that holds them, 0 would leave a reader
    // standing on the same card, and 0x7000 points 28672 bytes on. The number of good atoms before
    // the card varies, so it is also tested as the first card of a stream.
    for (const Case& k : {Case{"length 4, first card", 4, 0}, Case{"length 0, third card", 0, 2},
                          Case{"length 7, second card", 7, 1}, Case{"length past the data", 0x7000, 1}}) {
      SCOPED_TRACE(k.what);
      // The host is shared by all cases, and without clearing it the count of one alert below
      // would fail from the second case on.
      host.alerts.clear();
      Handmade h;
      std::string geo;
      for (int i = 0; i < k.before; ++i) geo += h.atomCard("C", 6, 1.5 * i);
      std::string bad = h.atomCard("X", 6, 3);
      // Writes the length byte by byte from the lowest, which matches the card's order whatever
      // the machine's own is. For 0x7000 the bytes are 00 70 00 00.
      for (int b = 0; b < 4; ++b) bad[4 + b] = static_cast<char>((k.length >> (8 * b)) & 0xFF);
      // A good atom follows the damaged card. It must not be found again by searching ahead, so
      // the expected count is exactly k.before.
      geo += bad + h.atomCard("C9", 6, 4.5);
      h.put("/Molecules/a/Geometry", geo);
      h.f.Close();
      ListDoc list;
      list.host = &host;
      list.alerts = &host;
      EXPECT_EQ(ReadStructuredStorageFile(list, h.path.string()), 0);
      ASSERT_EQ(list.molecules.size(), 1u);
      EXPECT_EQ(list.molecules[0]->molecule()->mainStructure->centerCount, k.before);
      EXPECT_EQ(list.molecules[0]->deckStatus, kCssDamagedCard);
      ASSERT_EQ(host.alerts.size(), 1u);
      EXPECT_NE(host.alerts[0].find("damaged card"), std::string::npos) << host.alerts[0];
    }
  }
  {
    Handmade h;
    // This is a proper compound file with a stream in it, so the refusal comes from the absent
    // Molecules storage and not from the file format.
    h.put("/Other", "x");
    h.f.Close();
    ListDoc list;
    list.host = &host;
    list.alerts = &host;
    EXPECT_EQ(ReadStructuredStorageFile(list, h.path.string()), kCssNoMolecules);
  }
  qvtest::TempDir dir("qv-cdoc");
  const fs::path text = dir.path() / "plain.txt";
  // The temporary stream closes at the end of this statement, so the text is on disk before the
  // reader opens the file.
  std::ofstream(text) << "not a compound file, but long enough to be read as one\n";
  ListDoc list;
  list.host = &host;
  list.alerts = &host;
  EXPECT_EQ(ReadStructuredStorageFile(list, text.string()), kCssNotCompound);
  // A path that does not exist is told apart from a file that opens but has the wrong format. The
  // section service has a code of its own for a missing file, kCssNoFile.
  EXPECT_EQ(ReadStructuredStorageFile(list, (dir.path() / "missing").string()), kCssNotOpened);
}

TEST(CompoundDocument, SectionServiceGivesMoleculeFileSections) {
  Exported e;
  const std::string file = e.path.string(), m0 = "/Molecules/M0000";
  struct Case {
    int section;
    std::string path;
    int result;
    std::string text;
  } cases[] = {
      {kSecArchive, m0, 0, "water archive line 1\nline 2\nline 3\nENDARCHIVE\n"},
      {kSecOutput, m0, 0, "the output\nENDOUTPUT\n"},
      {kSecVOutput, m0, kCssNoStream, ""},
      {kSecPropIn, m0, kCssNoStream, ""},
      {12, m0, kCssBadSection, ""},
      {kSecArchive, "", kCssBadSection, ""},
  };
  // The text starts empty for each case, so the empty strings expected with an error code show
  // that a refused request added nothing.
  for (const Case& c : cases) {
    std::string text;
    EXPECT_EQ(PCStructuredStorageMakeSectionString(file, c.path, c.section, text), c.result) << c.section;
    EXPECT_EQ(text, c.text) << c.section;
  }
  std::string text;
  // An empty file name and a name without a file give different codes, although the section and
  // the storage path would be valid in both calls.
  EXPECT_EQ(PCStructuredStorageGetSectionData("", m0, kSecArchive, text), kCssNoReference);
  EXPECT_EQ(PCStructuredStorageGetSectionData((e.dir.path() / "none").string(), m0, kSecArchive, text), kCssNoFile);
}

TEST(CompoundDocument, GraphicsComeBackAsWrittenAndStaleDataArePending) {
  doctest::ScriptedHost host;
  Exported e;
  const auto c = contents(e.path);
  const std::string& g1 = c.at("/Molecules/M0000/Graphics/Graphic1");
  EXPECT_EQ(g1.substr(0, 10), "mo_marchPC");
  // The request text starts at byte 30 and ends with a NUL: 30 characters of request, a space, the
  // 9 of "Completed" and the terminator make the 41. The data begin at byte 150, which is where
  // the next check cuts.
  EXPECT_EQ(g1.substr(30, 41), std::string("surface=homo resolution=medium Completed\0", 41));
  EXPECT_EQ(g1.substr(150), "HOMO-DATA") << "the back end's 60-byte header is dropped";
  EXPECT_EQ(c.at("/Molecules/M0000/Graphics/Graphic2").substr(0, 10), "volume  PC");
  EXPECT_EQ(c.at("/Molecules/M0000/Graphics/StaticGraphic1").substr(0, 38), std::string("*** Static Surface Graphics Annex ***\0", 38));

  ListDoc back;
  back.host = &host;
  back.alerts = &host;
  ASSERT_EQ(ReadStructuredStorageFile(back, e.path.string()), 0);
  const MolGraphics& g = back.molecules[0]->graphics;
  ASSERT_EQ(g.data.size(), 3u);
  // The state word at the end of the stored text is taken off the request and becomes the status:
  // "Completed" reads as 3 here and "Pending" as 2 at the end of this test.
  EXPECT_EQ(g.data[0].request, "surface=homo resolution=medium");
  EXPECT_EQ(g.data[0].status, 3);
  EXPECT_EQ(g.data[0].stream, "/Molecules/M0000/Graphics/Graphic1");
  // The length covers header and data: 150 bytes plus the 9 of "HOMO-DATA".
  EXPECT_EQ(g.data[0].length, 159);
  // The request names no value, and the record then holds NaN, which has to be tested with isnan
  // because it equals nothing, itself included. The isovalue of 0.05 is found on the entity below.
  EXPECT_TRUE(std::isnan(g.data[0].isovalue));
  EXPECT_TRUE(g.data[1].volume);
  // The dependent surface's own record: its text cut at "dependent", its isovalue.
  EXPECT_EQ(g.data[2].request, "surface=density property=potential resolution=medium");
  EXPECT_DOUBLE_EQ(g.data[2].isovalue, 0.002);
  ASSERT_EQ(g.entities.size(), 3u);
  EXPECT_EQ(g.entities[0].kind, 1);
  EXPECT_EQ(g.entities[0].label, "HOMO");
  EXPECT_DOUBLE_EQ(g.entities[0].isovalue, 0.05);
  EXPECT_EQ(g.entities[1].kind, 2);
  // Hosts are indexes into g.data. The dependent surface has its own record at 2 and takes its
  // values from the volume at 1, in that order.
  EXPECT_EQ(g.entities[1].hosts, (std::vector<int>{2, 1})) << "its own record, then the density volume";
  EXPECT_TRUE(g.entities[1].swapped);
  EXPECT_TRUE(g.entities[1].range);
  EXPECT_DOUBLE_EQ(g.entities[1].rangeMax, 0.1);
  EXPECT_EQ(g.entities[1].displayMode, 0x40000003);
  EXPECT_EQ(g.entities[2].kind, 3);
  EXPECT_EQ(g.entities[2].text, "slice=density resolution=medium");
  EXPECT_EQ(g.entities[2].sliceSettings[3], 7);
  EXPECT_DOUBLE_EQ(g.entities[2].sliceReal, 0.5);
  for (const GraphicEntity& x : g.entities) EXPECT_FALSE(x.shown) << "exported entities wait for the user";

  // Computed data out of date: headers alone, pending.
  e.list.molecules[0]->compDataInvalid = true;
  const fs::path stale = e.dir.path() / "stale.qvd";
  ASSERT_EQ(PCQuorvelExport(stale.string(), e.list), 0);
  const std::string pending = contents(stale).at("/Molecules/M0000/Graphics/Graphic1");
  // 150 bytes is the header alone. The 9 data bytes are gone, while the request stays readable for
  // whoever computes it again.
  EXPECT_EQ(pending.size(), 150u);
  EXPECT_NE(pending.find("resolution=medium Pending"), std::string::npos);
  ListDoc again;
  again.host = &host;
  again.alerts = &host;
  ASSERT_EQ(ReadStructuredStorageFile(again, stale.string()), 0);
  EXPECT_EQ(again.molecules[0]->graphics.data[0].status, 2);
}

// Another writer's Graphics storage with our stored water files as its data streams (their PC
// form is the streams' layout): an ESP surface, the HOMO and a slice of the density, all shown.
void putWaterGraphics(Handmade& h) {
  auto stored = [](const char* name) {
    std::ifstream in(std::string(QV_SURFACE_REFERENCE) + "/" + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  // Puts a request text into the header of a stored file without moving its data. The text is
  // padded with NULs to 120 bytes and replaces bytes 30 to 149: the homo text has 52 characters
  // and gets 68 NULs. It must stay under 120 characters, so that a NUL is left after it. The size
  // check also catches a reference file that could not be read, which gives an empty string.
  auto titled = [](std::string bytes, const std::string& text) {
    EXPECT_GT(bytes.size(), 150u);
    std::string title(120, '\0');
    title.replace(0, text.size(), text);
    return bytes.replace(30, 120, title);
  };
  struct Card {
    const char* label;
    const char* description;
    short mode, propertyDisplay;
    bool range;
    double low, high;
    bool swapped;
    double isovalue;
    bool slice;
  };
  // Composes the cards of one entity behind one another: label, description and display settings,
  // then swap and isovalue, and for a slice its four settings and a real number. The puts follow
  // the field order of the cards, so they cannot be rearranged. The first boolean is the shown
  // mark, set for all three entities.
  auto cards = [&](const Card& k) {
    std::string out;
    CardStart(h.c, 0xBD0000D0u);
    CardPutText(h.c, k.label);
    CardPutText(h.c, k.description);
    CardPutBoolean(h.c, 1);
    CardPutShort(h.c, k.mode);
    CardPutShort(h.c, k.propertyDisplay);
    CardPutBoolean(h.c, k.range);
    CardPutDouble(h.c, k.low);
    CardPutDouble(h.c, k.high);
    CardWriteTo(h.c, out);
    CardStart(h.c, 0xBD0000E0u);
    CardPutBoolean(h.c, k.swapped);
    CardPutDouble(h.c, k.isovalue);
    CardWriteTo(h.c, out);
    if (k.slice) {
      CardStart(h.c, 0xBD0000F0u);
      for (short v : {1, 2, 3, 4}) CardPutShort(h.c, v);
      CardPutDouble(h.c, 0.25);
      CardWriteTo(h.c, out);
    }
    return out;
  };
  // The explicit length keeps the closing NUL in the string. The annex stands before the cards in
  // the StaticGraphic streams, while the MetaGraphic stream starts with its first card.
  const std::string annex("*** Static Surface Graphics Annex ***\0", 38);
  const std::string g = "/Molecules/m/Graphics/";
  h.put("/Molecules/m/Geometry", h.atomCard("O1", 8, 0));
  h.put(g + "Graphic1", titled(stored("water_density_pc.su"),
                               "surface=density property=potential value=0.002 resolution=medium Completed"));
  h.put(g + "StaticGraphic1",
        annex + cards({"ESP", "surface=density property=potential value=0.002 resolution=medium Completed", 4,
                       1, true, -40, 40, false, 0.002, false}));
  h.put(g + "Graphic2",
        titled(stored("water_homo_pc.mo"), "surface=homo value=0.032 resolution=medium Completed"));
  // The empty label and the swap mark are deliberate inputs: the reader has to supply a label
  // itself, and the mark has to arrive as the "SWAP=" item of the description.
  h.put(g + "StaticGraphic2", annex + cards({"", "surface=homo value=0.032 resolution=medium Completed", 3,
                                             -1, false, 0, 0, true, 0.032, false}));
  // The density volume is the source of the slice described in MetaGraphic3, whose description
  // finds it through "property=density".
  h.put(g + "Graphic3", titled(stored("water_density_pc.vol"), "volume=density resolution=medium Completed"));
  h.put(g + "MetaGraphic3", cards({"Cut", "slice=Slice property=density resolution=medium Dependent", 3, 0,
                                   false, 0, 0, false, 0, true}));
  h.f.Close();
}

// Another writer's Graphics storage with our stored water files as its data streams (their PC
// form is the streams' layout): its surfaces, volume and slice become the document's own; those
// marked shown are read from their streams and take the label, style, range and swap of their
// cards.
TEST(CompoundDocument, GraphicsBecomeTheDocumentsSurfacesShownFromTheirStreams) {
  doctest::ScriptedHost host;
  Handmade h;
  putWaterGraphics(h);

  ListDoc list;
  list.host = &host;
  list.alerts = &host;
  ASSERT_EQ(ReadStructuredStorageFile(list, h.path.string()), 0);
  MolDoc& d = *list.molecules[0];
  // The three data streams and three card streams make three entities in all; the volume is a host
  // of the slice and does not become an entity of its own.
  ASSERT_EQ(d.surfaces.entities.size(), 3u);
  const surfaces::Entity& esp = *d.surfaces.entities[0];
  EXPECT_EQ(esp.label, "ESP");
  EXPECT_EQ(esp.displayState, 1);
  EXPECT_EQ(esp.mapState, 1);
  EXPECT_EQ(esp.displayMode, surfaces::kModeSeeThrough);
  // Without this check a surface that was not made would crash the test at the next line.
  ASSERT_NE(esp.firstSurface(), nullptr);
  EXPECT_EQ(esp.firstSurface()->mesh[0].vertices.size(), 12948u);  // the stored file's, read from its stream
  EXPECT_FLOAT_EQ(esp.firstSurface()->rangeLow, -40);
  EXPECT_FLOAT_EQ(esp.firstSurface()->rangeHigh, 40);
  const surfaces::Entity& homo = *d.surfaces.entities[1];
  EXPECT_EQ(homo.displayState, 1);
  EXPECT_EQ(surfaces::descriptionValue(homo.description, "SWAP=").value_or(""), "1");
  EXPECT_EQ(homo.firstSurface()->mesh[0].vertices.size(), 4944u);
  // An orbital has two meshes, and both are looked at because a reader that stopped after the
  // first would leave the second empty.
  EXPECT_EQ(homo.firstSurface()->mesh[1].vertices.size(), 4944u);
  EXPECT_FALSE(homo.label.empty());  // a label of its own stem when the card has none
  const surfaces::Entity& cut = *d.surfaces.entities[2];
  EXPECT_EQ(cut.kind, surfaces::kSlice);
  EXPECT_EQ(cut.label, "Cut");
  EXPECT_EQ(cut.displayState, 1);
  // Checked as one condition before the hosts are used: the slice comes first and the volume it
  // cuts second, and the order is relied on below.
  ASSERT_TRUE(cut.hosts.size() == 2 && cut.hosts[0].slice && cut.hosts[1].volume);
  EXPECT_TRUE(cut.hosts[0].slice->grid.complete());
  // The card's range flag is off, so the slice takes its lower limit from the volume's smallest
  // value and not from the zeros that the card holds.
  EXPECT_EQ(cut.hosts[0].slice->grid.rangeLow, cut.hosts[1].volume->minValue);
  EXPECT_EQ(cut.hosts[1].volume->divisions[0], 28);
}

// What the user does to a compound document's surfaces after reading it is what the next export
// holds: a surface asked for since comes along pending, a deleted one stays out, the slice keeps
// the settings its writer gave it, and the others keep the data of their streams.
TEST(CompoundDocument, SurfacesChangedAfterReadingAreWhatTheExportHolds) {
  doctest::ScriptedHost host;
  Handmade h;
  putWaterGraphics(h);
  ListDoc list;
  list.host = &host;
  list.alerts = &host;
  ASSERT_EQ(ReadStructuredStorageFile(list, h.path.string()), 0);
  MolDoc& d = *list.molecules[0];
  ASSERT_EQ(d.surfaces.entities.size(), 3u);
  ASSERT_NE(qv::documents::AddSurfaceRequest(d, "surface=LUMO resolution=medium"), nullptr);
  // The new request was added at the end, so index 1 is still the HOMO. The removal happens before
  // the export and touches the document, not the first file, whose HOMO streams are still there.
  surfaces::removeEntity(d.surfaces, d.surfaces.entities[1].get());  // the HOMO
  const fs::path out = h.dir.path() / "again.qvd";
  // The export goes to a new file beside the first one, which is still needed as the source of the
  // surface data.
  ASSERT_EQ(PCQuorvelExport(out.string(), list), 0);

  ListDoc back;
  back.host = &host;
  back.alerts = &host;
  ASSERT_EQ(ReadStructuredStorageFile(back, out.string()), 0);
  MolDoc& b = *back.molecules[0];
  std::vector<std::string> types;
  for (const auto& e : b.surfaces.entities)
    types.push_back(surfaces::descriptionValue(e->description, "TYPE=").value_or(""));
  // The LUMO was added after the slice but reads back before it, since surfaces come ahead of
  // slices in the document read.
  EXPECT_EQ(types, (std::vector<std::string>{"density", "LUMO", "slice"}));
  surfaces::Entity& esp = *b.surfaces.entities[0];
  EXPECT_EQ(esp.label, "ESP");
  // Exported entities come back hidden and without their data loaded. Toggling shows the surface
  // and reads its stream, so the vertices can be counted only after this call.
  ASSERT_EQ(qv::documents::ToggleSurfaceEntity(b, esp), 0);
  EXPECT_EQ(esp.firstSurface()->mesh[0].vertices.size(), 12948u)
      << "the data came along from the first file's stream";
  EXPECT_EQ(b.surfaces.entities[1]->displayState, -1) << "asked for, not computed yet";
  EXPECT_EQ(b.surfaces.entities[1]->firstSurface()->status, surfaces::kStatusPending);
  surfaces::Entity& cut = *b.surfaces.entities[2];
  EXPECT_EQ(cut.label, "Cut");
  ASSERT_EQ(qv::documents::ToggleSurfaceEntity(b, cut), 0);
  EXPECT_EQ(cut.hosts[1].volume->divisions[0], 28);
  const GraphicEntity& slice = b.graphics.entities.back();
  ASSERT_EQ(slice.kind, 3);
  // The shorts written were 1, 2, 3 and 4, so index 3 gives 4. With the real value 0.25 this shows
  // that the slice card went through a read, an export and a second read.
  EXPECT_EQ(slice.sliceSettings[3], 4);
  EXPECT_DOUBLE_EQ(slice.sliceReal, 0.25);

  // Every surface deleted: nothing of the first file's comes back.
  while (!b.surfaces.entities.empty()) surfaces::removeEntity(b.surfaces, b.surfaces.entities.back().get());
  const fs::path none = h.dir.path() / "none.qvd";
  ASSERT_EQ(PCQuorvelExport(none.string(), back), 0);
  ListDoc empty;
  empty.host = &host;
  empty.alerts = &host;
  ASSERT_EQ(ReadStructuredStorageFile(empty, none.string()), 0);
  EXPECT_TRUE(empty.molecules[0]->surfaces.entities.empty());
}

// A compound document saved as a molecule file takes its surfaces' data from its streams: the
// data section written with the document's streams as the source reads back into the meshes the
// job wrote, none pending. (Our back end's water package, exported and read back, is the compound
// document.)
TEST(CompoundDocument, SavedAsAMoleculeFileItsSurfacesComeWithTheirData) {
  doctest::ScriptedHost host;
  qvtest::TempDir dir{"qv-cdoc-qmol"};
  ListDoc first;
  first.host = &host;
  first.alerts = &host;
  first.molecules.push_back(std::make_unique<MolDoc>());
  MolDoc& package = *first.molecules[0];
  // The package read here serves twice: it is exported into the compound document, and later its
  // own meshes are the reference for what comes out of the molecule file.
  ASSERT_EQ(qv::documents::OpenMolDoc(package, std::string(QV_SURFACE_REFERENCE) + "/backend_water"), 0);
  ASSERT_EQ(package.surfaces.entities.size(), 2u);
  const fs::path compound = dir.path() / "water.qvd";
  ASSERT_EQ(PCQuorvelExport(compound.string(), first), 0);
  ListDoc list;
  list.host = &host;
  list.alerts = &host;
  ASSERT_EQ(ReadStructuredStorageFile(list, compound.string()), 0);
  MolDoc& d = *list.molecules[0];
  ASSERT_EQ(d.surfaces.entities.size(), 2u);

  const fs::path qmol = dir.path() / "water.qmol";
  // Opened for writing and reading, because the section is read back through the same FILE and the
  // meshes are loaded from it later.
  FILE* out = std::fopen(qmol.c_str(), "w+b");
  ASSERT_NE(out, nullptr);
  int64_t at = 0, length = 0;
  // Gives the writer a file for a stream name by way of the document. It holds d by reference, so
  // the list must stay alive while the section is written.
  const auto opener = [&d](const std::string& name) { return qv::documents::OpenNamedSurfaceData(d, name); };
  // The writer reports where the section begins in at, and the reader below is given that
  // position. The offset must be passed on unchanged, as the file position has moved by then.
  EXPECT_EQ(surfaces::writeDataSection(d.surfaces, nullptr, out, true, at, length, opener), 0);
  const std::string entities = surfaces::writeEntitySection(d.surfaces);
  surfaces::SurfaceSet q;
  EXPECT_EQ(surfaces::readDataSection(q, out, at), 0);
  // The reader takes the text after the section's first line, so everything up to the first line
  // feed is cut off. The data section is read before, into the same set.
  ASSERT_EQ(surfaces::readEntitySection(q, entities.substr(entities.find('\n') + 1)), 0);
  ASSERT_EQ(q.entities.size(), 2u);
  for (const auto& s : q.surfaces) EXPECT_EQ(s->status, surfaces::kStatusCompleted) << s->request;
  for (const auto& v : q.volumes) EXPECT_EQ(v->status, surfaces::kStatusCompleted) << v->request;
  surfaces::DataSource src;
  // Loading happens on demand from this file, which is why out stays open until the comparison is
  // finished.
  src.molFile = out;
  for (int i : {0, 1}) {
    SCOPED_TRACE(i);
    surfaces::Entity& saved = *q.entities[size_t(i)];
    surfaces::Entity& job = *package.surfaces.entities[size_t(i)];
    ASSERT_EQ(surfaces::loadEntityData(q, saved, src, nullptr), 0);
    ASSERT_EQ(qv::documents::ToggleSurfaceEntity(package, job), 0);
    for (int m : {0, 1}) {
      const auto& a = saved.firstSurface()->mesh[m].vertices;
      const auto& b = job.firstSurface()->mesh[m].vertices;
      // Equal sizes have to be certain before the bytes are compared, or memcmp would read past
      // the end of the shorter mesh.
      ASSERT_EQ(a.size(), b.size());
      // An empty mesh has no storage; memcmp must not be handed its null pointer.
      if (!a.empty()) {
        EXPECT_EQ(std::memcmp(a.data(), b.data(), a.size() * sizeof(surfaces::Point)), 0);
      }
    }
  }
  // The loop also accepts two empty meshes as equal. These two checks make sure that real vertices
  // were compared for both the density and the HOMO.
  EXPECT_FALSE(q.entities[0]->firstSurface()->mesh[0].vertices.empty());
  EXPECT_FALSE(q.entities[1]->firstSurface()->mesh[1].vertices.empty());
  std::fclose(out);

  // Without the streams to take them from, the records go pending.
  FILE* bare = std::tmpfile();
  ASSERT_NE(bare, nullptr);
  EXPECT_EQ(surfaces::writeDataSection(d.surfaces, nullptr, bare, true, at, length,
                                       [](const std::string&) -> FILE* { return nullptr; }),
            0);
  surfaces::SurfaceSet none;
  EXPECT_EQ(surfaces::readDataSection(none, bare, at), 0);
  for (const auto& s : none.surfaces) EXPECT_EQ(s->status, surfaces::kStatusPending);
  std::fclose(bare);
}

// A full save whose set-up reruns the calculation (our water package has an archive but no
// property archive, so the job starts again from the archive's wave function) leaves the surfaces'
// data out of the file, as results the job computes again, and keeps every entity with its
// requests pending, so the rerun brings them back.
TEST(CompoundDocument, AFullSaveWhoseJobRerunsKeepsTheSurfacesAsPendingRequests) {
  doctest::ScriptedHost host;
  qvtest::TempDir dir{"qv-cdoc-rerun"};
  ListDoc first;
  first.host = &host;
  first.alerts = &host;
  first.molecules.push_back(std::make_unique<MolDoc>());
  ASSERT_EQ(
      qv::documents::OpenMolDoc(*first.molecules[0], std::string(QV_SURFACE_REFERENCE) + "/backend_water"),
      0);
  const fs::path compound = dir.path() / "water.qvd";
  ASSERT_EQ(PCQuorvelExport(compound.string(), first), 0);
  ListDoc list;
  list.host = &host;
  list.alerts = &host;
  ASSERT_EQ(ReadStructuredStorageFile(list, compound.string()), 0);
  MolDoc& d = *list.molecules[0];
  ASSERT_EQ(d.surfaces.entities.size(), 2u);
  // The descriptions are copied before saving, so the saved text is compared with what the
  // document held then, whatever the save does to the entities.
  const std::vector<std::string> descriptions = {d.surfaces.entities[0]->description,
                                                 d.surfaces.entities[1]->description};

  const fs::path qmol = dir.path() / "water.qmol";
  FILE* out = std::fopen(qmol.c_str(), "w+b");
  ASSERT_NE(out, nullptr);
  ASSERT_EQ(qv::documents::WriteQmolFile(d, nullptr, out), 0);
  // Closing flushes the file before it is read again through another stream.
  std::fclose(out);
  std::ifstream in(qmol, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const size_t data = text.find("BEGINISODATA\n");
  ASSERT_NE(data, std::string::npos);
  // Takes the text from the opening marker up to, but not including, the closing one. Comparing it
  // whole shows that the two request lines are all the section holds, with no mesh bytes between
  // them.
  EXPECT_EQ(text.substr(data, text.find("ENDISODATA\n", data) - data),
            "BEGINISODATA\n"
            "surface=density property=potential value=0.002 resolution=medium pending~0\n"
            "surface=homo value=0.032 resolution=medium pending~0\n");
  for (const std::string& description : descriptions) EXPECT_NE(text.find(description), std::string::npos);

  MolDoc back;
  back.host = &host;
  back.list.SetAlerts(&host);
  ASSERT_EQ(qv::documents::OpenMolDoc(back, qmol.string()), 0);
  ASSERT_EQ(back.surfaces.entities.size(), 2u);
  for (const auto& e : back.surfaces.entities) {
    SCOPED_TRACE(e->description);
    // The state -1 marks an entity whose data are not there yet; a computed one that is merely
    // hidden has 0, as the package test shows.
    EXPECT_EQ(e->displayState, -1);
    ASSERT_FALSE(e->hosts.empty());
    EXPECT_EQ(e->hosts[0].status, surfaces::kStatusPending);
  }
  // What the next job is asked for.
  EXPECT_EQ(surfaces::composeRequestList(back.surfaces, true),
            "surface=density property=potential value=0.002 resolution=medium  pending\ngr_request.1\n"
            "surface=homo value=0.032 resolution=medium  pending\ngr_request.2\n");
}

// A package's surfaces exported into a compound document: their data go into the Graphics
// storage and come back with the label, range and swap given them, waiting to be shown; a
// surface whose file is missing comes back pending.
TEST(CompoundDocument, APackagesSurfacesGoIntoTheGraphicsStorageWithTheirData) {
  doctest::ScriptedHost host;
  qvtest::TempDir dir{"qv-cdoc-surfaces"};
  ListDoc list;
  list.host = &host;
  list.alerts = &host;
  list.molecules.push_back(std::make_unique<MolDoc>());
  MolDoc& doc = *list.molecules[0];
  ASSERT_EQ(qv::documents::OpenMolDoc(doc, std::string(QV_SURFACE_REFERENCE) + "/water_package"), 0);
  // The package has a density, a HOMO and a LUMO, in this order; the indexes below and the stream
  // numbers 1 to 3 follow it.
  ASSERT_EQ(doc.surfaces.entities.size(), 3u);
  surfaces::Entity& density = *doc.surfaces.entities[0];
  // The label is set on the entity and also as an item of its description, as the range and the
  // swap mark are. After the export the reader has to bring them back from the cards.
  surfaces::setEntityLabel(doc.surfaces, density, "ESP", false);
  surfaces::setEntityItem(density, "LABEL=", "ESP");
  surfaces::setRangeItem(density, -40, 40);
  surfaces::setEntityItem(*doc.surfaces.entities[1], "SWAP=", "1");
  const fs::path out = dir.path() / "water.qvd";
  ASSERT_EQ(PCQuorvelExport(out.string(), list), 0);
  const auto c = contents(out);
  EXPECT_EQ(c.at("/Molecules/M0000/Graphics/Graphic1").substr(0, 10), "su_marchPC");
  EXPECT_EQ(c.at("/Molecules/M0000/Graphics/Graphic2").substr(0, 10), "mo_marchPC");
  EXPECT_EQ(c.at("/Molecules/M0000/Graphics/Graphic3").size(), 150u);  // LUMO: no file, pending

  ListDoc back;
  back.host = &host;
  back.alerts = &host;
  ASSERT_EQ(ReadStructuredStorageFile(back, out.string()), 0);
  MolDoc& d = *back.molecules[0];
  ASSERT_EQ(d.surfaces.entities.size(), 3u);
  surfaces::Entity& esp = *d.surfaces.entities[0];
  EXPECT_EQ(esp.label, "ESP");
  // Zero means hidden but available. The toggle that follows turns it on and loads the mesh, and
  // the LUMO without data stays pending.
  EXPECT_EQ(esp.displayState, 0);  // exported entities wait for the user
  ASSERT_EQ(qv::documents::ToggleSurfaceEntity(d, esp), 0);
  EXPECT_EQ(esp.firstSurface()->mesh[0].vertices.size(), 12948u);
  // The surface carries one property value per vertex, so the count must be that of the mesh.
  EXPECT_EQ(esp.firstSurface()->values.size(), 12948u);
  EXPECT_FLOAT_EQ(esp.firstSurface()->rangeLow, -40);
  surfaces::Entity& homo = *d.surfaces.entities[1];
  EXPECT_EQ(surfaces::descriptionValue(homo.description, "SWAP=").value_or(""), "1");
  ASSERT_EQ(qv::documents::ToggleSurfaceEntity(d, homo), 0);
  EXPECT_EQ(homo.firstSurface()->mesh[1].vertices.size(), 4944u);
  EXPECT_EQ(d.surfaces.entities[2]->status(), surfaces::kStatusPending);
}

// Description streams of another writer: the word "dependent" decides, a slice needs a
// property and gets "med" without a resolution, volumes are matched without case.
TEST(CompoundDocument, DescriptionsOfAnotherWriterBecomeEntitiesOrNothing) {
  doctest::ScriptedHost host;
  Handmade h;
  // Composes the description cards of a MetaGraphic stream. The first card stops after the range
  // flag, without the two range limits that putWaterGraphics writes even when the flag is off, so
  // the reader has to accept it in this shorter form.
  auto meta = [&](const std::string& description, bool slice) {
    std::string out;
    CardStart(h.c, 0xBD0000D0u);
    CardPutText(h.c, "lab\xE9l");
    CardPutText(h.c, description.c_str());
    CardPutBoolean(h.c, 1);
    CardPutShort(h.c, 0);
    CardPutShort(h.c, -1);
    CardPutBoolean(h.c, 0);
    CardWriteTo(h.c, out);
    CardStart(h.c, 0xBD0000E0u);
    CardPutBoolean(h.c, 0);
    CardPutDouble(h.c, 0.002);
    CardWriteTo(h.c, out);
    if (slice) {
      CardStart(h.c, 0xBD0000F0u);
      for (short v : {1, 2, 3, 4}) CardPutShort(h.c, v);
      CardPutDouble(h.c, 0.25);
      CardWriteTo(h.c, out);
    }
    return out;
  };
  std::string volume(150, '\0');
  volume.replace(0, 10, "volume  PC");
  // The bars, the capitals and the state word are there to be dealt with by the reader: the
  // request kept below is "VOLUME=Density resolution=MEDIUM", with the capitals unchanged.
  const std::string request = "|VOLUME=Density| resolution=MEDIUM Completed";
  volume.replace(30, request.size(), request);
  h.put("/Molecules/m/Geometry", h.atomCard("C1", 6, 0));
  h.put("/Molecules/m/Graphics/Graphic1", volume + "DATA");
  h.put("/Molecules/m/Graphics/MetaGraphic1", meta("[surface=density] [property=potential] value=0.002 resolution=medium Dependent", false));
  // No "dependent" in the description, so nothing is made of it. The fourth stream has the word
  // but names no property, which leaves the first and the third as the two entities.
  h.put("/Molecules/m/Graphics/MetaGraphic2", meta("surface=density resolution=medium", false));
  h.put("/Molecules/m/Graphics/MetaGraphic3", meta("slice=Slice property=density Dependent", true));
  h.put("/Molecules/m/Graphics/MetaGraphic4", meta("slice=Slice resolution=fine Dependent", true));
  h.f.Close();
  ListDoc list;
  list.host = &host;
  list.alerts = &host;
  ASSERT_EQ(ReadStructuredStorageFile(list, h.path.string()), 0);
  const MolGraphics& g = list.molecules[0]->graphics;
  ASSERT_EQ(g.entities.size(), 2u) << "no 'dependent', or a slice without a property, adds nothing";
  const GraphicEntity& dep = g.entities[0];
  EXPECT_EQ(dep.kind, 2);
  // The square brackets and the word "Dependent" are gone from the request, and the value stays in
  // it.
  EXPECT_EQ(g.data[static_cast<size_t>(dep.hosts[0])].request, "surface=density property=potential value=0.002 resolution=medium");
  ASSERT_EQ(dep.hosts.size(), 2u);
  EXPECT_EQ(dep.hosts[1], 0) << "the volume named by the surface value, compared without case";
  // The letter is the single byte E9 in the stream and the two bytes C3 A9 after reading, so the
  // label is turned into UTF-8.
  EXPECT_EQ(dep.label, "lab\xC3\xA9l") << "a meta label is Windows Latin-1";
  EXPECT_TRUE(dep.shown);
  const GraphicEntity& slice = g.entities[1];
  EXPECT_EQ(slice.kind, 3);
  // The value of the property takes the place of "Slice" as what is cut, and the resolution is the
  // one filled in by the reader.
  EXPECT_EQ(slice.text, "slice=density resolution=med");
  EXPECT_EQ(slice.sliceSettings[2], 3);
  EXPECT_DOUBLE_EQ(slice.sliceReal, 0.25);
  EXPECT_EQ(g.data[0].request, "VOLUME=Density resolution=MEDIUM");
}

TEST(CompoundDocument, AnExportReplacesTheFileWithTheUsersPermissions) {
  Exported e;
  struct stat st {};
  ASSERT_EQ(::stat(e.path.c_str(), &st), 0);
  // The mask can be read only by setting another, so it is set to 0 and put back at once. With a
  // mask of 022 the expected permissions are 0644.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask);
  // The appended bytes change the old file's size and end. The export then has to give a file that
  // reads like the first one, whatever stood there before.
  std::ofstream(e.path, std::ios::app) << "old bytes";
  ASSERT_EQ(PCQuorvelExport(e.path.string(), e.list), 0);
  // This list has neither a host nor an alert receiver, unlike the others that are read into, and
  // the read has to work without them.
  ListDoc back;
  EXPECT_EQ(ReadStructuredStorageFile(back, e.path.string()), 0) << "the old file was replaced whole";
  EXPECT_EQ(back.molecules.size(), 3u);
  std::vector<std::string> left;
  for (const auto& x : fs::directory_iterator(e.dir.path())) left.push_back(x.path().filename().string());
  // The directory belongs to this test alone, so anything the export had left beside the document
  // would appear as a second name.
  EXPECT_EQ(left, std::vector<std::string>{"list.qvd"}) << "no temporary is left beside it";
}

}  // namespace
