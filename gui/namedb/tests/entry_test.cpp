// Decoding stored calculations from entry files, damaged ones included, and the writer's round trip.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <limits>

#include "namedb_fixture.h"
#include "qv/documents/moldoc.h"
#include "qv/documents/properties.h"
#include "qv/formats/molset.h"
#include "qv/molfile/molfile.h"

using namespace namedb_test;
using qv::namedb::EntryContents;

namespace {

// Decodes stored entries into a molecule, its texts and a log, and checks what survives when the
// bytes are damaged, cut or in the other byte order. Reference files go through this struct, which
// decodes on construction; entries built by the tests go through EncodeEntry and DecodeEntryBytes.
// A refused or damaged entry mostly shows as a molecule without atoms and a line in the log while
// the status stays 0, so tests look at the atoms and the log, not at the status alone. Applying an
// entry to a document is a second step after decoding.
struct Decoded {
  Molecule m;
  EntryContents contents;
  std::string log;
  int status = 0;
  // The offset is where the entry starts in its file; 0 takes the first one.
  explicit Decoded(const std::string& file, std::uint32_t offset = 0) {
    status = qv::namedb::DecodeEntryFile(reference("entries/" + file + ".qventry"), offset, &m.m, &contents, &log);
  }
  // An entry that gave no molecule may have no main structure, which counts as no bonds.
  int bonds() const { return m.m.mainStructure ? m.m.mainStructure->linkCount : 0; }
};

TEST(Entry, WaterDecodesInEitherByteOrder) {
  // The third file has something to skip ahead of its structure block and must still give the same
  // result as the other two.
  Decoded le("water_le"), be("water_be"), skipped("skipped_then_block");
  for (Decoded* d : {&le, &be, &skipped}) {
    EXPECT_EQ(d->status, 0);
    EXPECT_EQ(d->m.atoms(), 3);
    EXPECT_EQ(d->bonds(), 2);  // the bond to atom 7 does not resolve
    // The last two bytes are one accented letter in UTF-8, so the name is not plain ASCII.
    EXPECT_EQ(d->contents.name, "Wasser \xc3\xa9");
    EXPECT_EQ(d->contents.keywords, "RHF 3-21G");
    EXPECT_EQ(d->contents.multiplicity, 1);
    EXPECT_EQ(d->contents.output,
              "water: single point at the stored geometry\n  E(HF)  =     -75.5854720 a.u.\nENDOUTPUT\n");
  }
  // The dump compares the molecules as a whole, beyond the few fields looked at one by one.
  EXPECT_EQ(qv::formats::DumpMolecule(&be.m.m), qv::formats::DumpMolecule(&le.m.m));
  EXPECT_EQ(le.m.m.mainStructure->centers[0]->atomicNumber, 8);
  EXPECT_DOUBLE_EQ(le.m.m.mainStructure->centers[1]->y, 0.757);
}

TEST(Entry, PartsAndEdgeCases) {
  Decoded end("end_only");
  // An entry with nothing but its end is valid: status 0 and no atoms.
  EXPECT_EQ(end.status, 0);
  EXPECT_EQ(end.m.atoms(), 0);

  Decoded bare("no_geometry");
  // Name and keywords do not depend on the geometry and are decoded without it.
  EXPECT_EQ(bare.m.atoms(), 0);
  EXPECT_EQ(bare.contents.name, "Wasser \xc3\xa9");
  EXPECT_EQ(bare.contents.keywords, "RHF 3-21G");

  Decoded cut("cut_atom");
  ASSERT_EQ(cut.m.atoms(), 3);
  // The last atom's data stops before its charge, which keeps the unset mark. Atom 1 was read in
  // full and has a true 0, so unset and neutral stay distinguishable.
  EXPECT_EQ(cut.m.m.mainStructure->centers[2]->formalCharge.numerator, qv::molecule::kUnsetCharge);
  EXPECT_EQ(cut.m.m.mainStructure->centers[1]->formalCharge.numerator, 0);

  Decoded lower("lower_case_output");
  EXPECT_EQ(lower.m.atoms(), 3);
  // An output part that is not recognised leaves the text empty and does not spoil the molecule.
  EXPECT_EQ(lower.contents.output, "");

  Decoded angle("angle_steps");
  ASSERT_EQ(angle.m.m.constraintCount, 1);
  EXPECT_EQ(angle.m.m.constraints[0]->constraintKind, 0x102);
}

// Residues (name, chain, class, number, atoms, peptide slots N CA C O) and arrows (label, ends)
// by atom index.
std::string residuesAndArrows(const qv::molecule::MoleculeRecord& m) {
  const qv::molecule::StructureRecord* s = m.mainStructure;
  // Turns an atom pointer into its position, so that two separately decoded molecules can be
  // compared as text. A null pointer, or an atom outside the main structure, gives "-", and so
  // does a molecule without a structure.
  auto index = [&](const qv::molecule::CenterRecord* a) {
    for (int i = 0; s && i < s->centerCount; ++i)
      if (s->centers[i] == a) return std::to_string(i);
    return std::string("-");
  };
  std::string out;
  for (int i = 0; i < m.residueCount; ++i) {
    const qv::molecule::ResidueRecord* r = m.residues[i];
    out += std::string(r->name ? r->name : "?") + " chain " + std::to_string(r->chain ? r->chain->number : -1) +
           " class " + std::to_string(r->secondaryStructure) + " no " + std::to_string(r->seqNo) + " atoms";
    for (int k = 0; k < r->atomCount; ++k) out += " " + index(r->atoms[k]);
    // The record pointer is untyped, so the kind has to be checked before the cast.
    if (r->kind == qv::molecule::kResiduePeptide) {
      const auto* p = static_cast<const qv::molecule::PeptideRecord*>(r->record);
      out += " | code " + std::to_string(p->code) + " N " + index(p->atomN) + " CA " + index(p->atomCA) + " C " +
             index(p->atomC) + " O " + index(p->atomO);
    }
    out += "\n";
  }
  // Arrows form a linked list, unlike the residues, which are an array with a count.
  for (const qv::molecule::TransitionRecord* t = m.transitions; t; t = t->next)
    out += std::string(t->label ? t->label : "?") + ": " + std::to_string(t->sourceKind) + " " + index(t->source1) +
           " " + index(t->source2) + " -> " + std::to_string(t->destKind) + " " + index(t->dest1) + " " +
           index(t->dest2) + (t->complete ? " complete" : "") + "\n";
  return out;
}

TEST(Entry, ResiduesAndArrowsDecodeAndRoundTrip) {
  Decoded le("dipeptide_le"), be("dipeptide_be");
  ASSERT_EQ(le.status, 0);
  ASSERT_EQ(le.m.atoms(), 9);
  // Looked up by name, so the expected text does not depend on how the residue codes are numbered.
  const int gly = qv::molecule::PepNameToCode("GLY");
  // A class past 3 and a chain past 26 read as 0; references past the atoms resolve to nothing;
  // the arrow to bond 3 ends on its two atoms, and an unnamed arrow takes the next free name.
  const std::string expected =
      "GLY1 chain 2 class 1 no 1 atoms 0 1 2 3 | code " + std::to_string(gly) + " N 0 CA 1 C 2 O 3\n"
      "GLY2 chain 2 class 0 no 2 atoms 4 5 6 7 8 | code " + std::to_string(gly) + " N 4 CA 5 C 6 O 7\n"
      "GLY3 chain 0 class 0 no 7 atoms | code " + std::to_string(gly) + " N - CA - C - O -\n"
      "Transition 1: 0 - - -> 0 - -\n"
      "Push: 1 0 - -> 8 2 4 complete\n";
  EXPECT_EQ(residuesAndArrows(le.m.m), expected);
  EXPECT_EQ(residuesAndArrows(be.m.m), expected);
  const qv::molecule::ChainRecord* chain = le.m.m.residues[0]->chain;
  // Pointers are compared: both residues must hang on one shared chain record, not on two with
  // equal numbers.
  EXPECT_EQ(chain, le.m.m.residues[1]->chain);
  // Residues 1 and 2 are in this chain, so the next free number has to be past 2.
  EXPECT_GE(chain->nextSeqNo, 3);

  // The text expected is that of the first decode. What did not resolve there has already become
  // 0, "-" or a given name, and writing and reading again must not change it further, in either
  // byte order.
  for (bool big : {false, true}) {
    Molecule back;
    ASSERT_EQ(qv::namedb::DecodeEntryBytes(qv::namedb::EncodeEntry(&le.m.m, le.contents, big), &back.m, nullptr), 0);
    EXPECT_EQ(residuesAndArrows(back.m), expected) << (big ? "big" : "little");
  }
}

// A stored calculation's archive and property archive (water RHF/3-21G with Mulliken charges, from
// qv_abinitio and qv_property) come back into the document: energies, charges on the atoms, the
// dipole, and the texts as its sections.
TEST(Entry, StoredArchivesComeBackIntoTheDocument) {
  Molecule water("O");
  EntryContents in;
  in.name = "Water";
  in.keywords = "RHF 3-21G";
  in.output = "  E(HF)  =     -75.5854091 a.u.\n";
  in.output2 = "verbose\n";
  in.archive = readFile(reference("water_321g/archive"));
  const std::string proparc = readFile(reference("water_321g/proparc"));
  // The inner find gives the first line break, the outer one the second, and the text after that
  // is kept. The decoder puts a header of its own in front, which is checked below.
  in.propertyArchive = proparc.substr(proparc.find('\n', proparc.find('\n') + 1) + 1);  // without its header
  qv::documents::MolDoc doc;
  EntryContents back;
  // Decodes straight into the document's molecule, so the atoms exist before the archives are
  // applied and the charges have somewhere to go.
  ASSERT_EQ(qv::namedb::DecodeEntryBytes(qv::namedb::EncodeEntry(&water.m, in, true), doc.molecule(), &back), 0);
  EXPECT_EQ(back.propertyArchive.rfind("Quorvel Properties Archive (database extract)\n\n", 0), 0u);
  ASSERT_EQ(qv::namedb::ApplyEntryToDocument(doc, back), 0);
  EXPECT_EQ(doc.setup.keywords, "RHF 3-21G");
  // The closing line is not part of what was stored under output; it is there after the round
  // trip.
  EXPECT_EQ(doc.cachedSections[qv::molfile::kSecOutput], in.output + "ENDOUTPUT\n");
  EXPECT_EQ(doc.cachedSections[qv::molfile::kSecVOutput], "verbose\nENDVOUTPUT\n");
  ASSERT_TRUE(doc.cachedSections[qv::molfile::kSecArchive]);
  EXPECT_NE(doc.archiveContents & 2u, 0u) << "the wave function was read";
  qv::molecule::MoleculeRecord* m = doc.molecule();
  ASSERT_EQ(m->mainStructure->centerCount, 3);
  const double* e = qv::documents::propGetValueArray(*qv::documents::molProps(m), "E_KCAL");
  ASSERT_NE(e, nullptr);
  // The same energy as in the output text, in another unit: -75.5854091 a.u. at about 627.51
  // kcal/mol each is about -47430.57.
  EXPECT_NEAR(*e, -47430.56682, 1e-5);
  EXPECT_TRUE(doc.results.dipole.present);
  EXPECT_NEAR(doc.results.dipole.magnitude, 2.435744047, 1e-6);
  double sum = 0;
  for (int i = 0; i < 3; ++i) {
    const double* q = qv::documents::propGetValueArray(*qv::documents::atomProps(m->mainStructure->centers[i]), "MULCHARGES");
    // The value is read through the pointer on the next line, so a null has to end the test here.
    ASSERT_NE(q, nullptr) << "atom " << i;
    sum += *q;
  }
  // Water is neutral, so the charges of its three atoms must cancel.
  EXPECT_NEAR(sum, 0.0, 1e-6);
}

TEST(Entry, DamagedEntriesGiveEmptyMoleculesWithoutCrashing) {
  // Status 0 comes back for each of these files as well; what tells them from a good entry is the
  // empty molecule and the log.
  for (const char* f : {"bad_element", "bad_zlib", "oversize", "short_declared", "packed_past_record"}) {
    Decoded d(f);
    EXPECT_EQ(d.status, 0) << f;
    EXPECT_EQ(d.m.atoms(), 0) << f;
    EXPECT_FALSE(d.log.empty()) << f;
  }
  Molecule m;
  // Contents and log may both be null, even when the file does not exist.
  qv::namedb::DecodeEntryFile(reference("entries/none.qventry"), 0, &m.m, nullptr);
  EXPECT_EQ(m.atoms(), 0);
}

// An entry that gives no molecule says why: a record whose length is none, an entry without its
// structure block, a file that does not open.
TEST(Entry, EntriesThatGiveNoMoleculeSayWhy) {
  Molecule water("O");
  const std::string bytes = qv::namedb::EncodeEntry(&water.m, EntryContents{});
  // The cases below cut the bytes at position 8, and substr throws when the text is shorter than
  // that.
  ASSERT_GT(bytes.size(), 8u);
  // Bytes 4 to 7 hold the length of the first record. The two values put there read the same in
  // either byte order, so the result does not hang on which one the writer used.
  const struct {
    const char* what;
    std::string bytes;
    const char* reason;
  } cases[] = {
      {"a first record of length 0", bytes.substr(0, 4) + std::string(4, '\0') + bytes.substr(8), "damaged"},
      {"a first record of length 2^32-1", bytes.substr(0, 4) + std::string(4, '\xff') + bytes.substr(8), "damaged"},
      {"nothing", "", "no structure"},
  };
  for (const auto& c : cases) {
    Molecule out;
    std::string log;
    qv::namedb::DecodeEntryBytes(c.bytes, &out.m, nullptr, &log);
    EXPECT_EQ(out.atoms(), 0) << c.what;
    EXPECT_NE(log.find(c.reason), std::string::npos) << c.what << ": " << log;
  }
  Molecule out;
  std::string log;
  qv::namedb::DecodeEntryFile("/nonexistent/main.qventry", 0, &out.m, nullptr, &log);
  // The message carries both the path and the system's own reason.
  EXPECT_NE(log.find("/nonexistent/main.qventry: No such file or directory"), std::string::npos) << log;
  // Without this the check after the next call could pass on the text of the previous one.
  log.clear();
  qv::namedb::DecodeEntryFile("", 0, &out.m, nullptr, &log);
  EXPECT_FALSE(log.empty());
}

// Coordinates that are no finite numbers refuse the entry, as atomic numbers outside the table do.
TEST(Entry, CoordinatesThatAreNoNumbersRefuseTheEntry) {
  const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
  // The cases touch every atom and axis at least once and use NaN and infinity with both signs.
  const struct {
    int atom, axis;
    double value;
  } cases[] = {{0, 0, nan}, {1, 1, -nan}, {2, 2, inf}, {0, 1, -inf}};
  for (const auto& c : cases) {
    // A new molecule for each case, so one bad coordinate cannot carry over into the next.
    Molecule m("O");
    ASSERT_EQ(m.atoms(), 3);
    qv::molecule::CenterRecord* a = m.s()->centers[c.atom];
    (c.axis == 0 ? a->x : c.axis == 1 ? a->y : a->z) = c.value;
    Molecule out;
    std::string log;
    // The writer stores the value as it is, and the refusal comes from the decoder, which still
    // returns 0.
    EXPECT_EQ(
        qv::namedb::DecodeEntryBytes(qv::namedb::EncodeEntry(&m.m, EntryContents{}), &out.m, nullptr, &log),
        0);
    EXPECT_EQ(out.atoms(), 0) << c.atom << " " << c.axis << " " << c.value;
    EXPECT_EQ(log, "entry refused: a coordinate that is no number\n");
  }
}

// An entry holds at most the atoms a SMILES of the index names; one more refuses it, whether
// the atoms are bonded or apart.
TEST(Entry, AtomsPastWhatTheIndexCanNameRefuseTheEntry) {
  // Taken from the SMILES writer, so the test follows that limit if it changes.
  constexpr int kMost = qv::formats::CSmilesWriter::kMaxAtoms;
  const struct {
    int atoms;
    bool bonded;
    bool decoded;
  } cases[] = {{kMost, false, true},
               {kMost + 1, false, false},
               {kMost, true, true},
               {kMost + 1, true, false},
               {20 * kMost, false, false}};
  for (const auto& c : cases) {
    Molecule m;
    qv::molecule::CenterRecord* last = nullptr;
    for (int i = 0; i < c.atoms; ++i) {
      qv::molecule::CenterRecord* a = qv::molecule::insertAtom(&m.m, nullptr, 6, 4, 0, 1.5 * i, 0, 0);
      // Each atom is linked to the one before it, giving a single chain with one bond fewer than
      // atoms. Without the links every atom is a fragment of its own, so the limit must hold for
      // the sum over fragments.
      if (c.bonded && last) qv::molecule::insertLink(&m.m, last, a, 1);
      last = a;
    }
    Molecule out;
    std::string log;
    EXPECT_EQ(
        qv::namedb::DecodeEntryBytes(qv::namedb::EncodeEntry(&m.m, EntryContents{}), &out.m, nullptr, &log),
        0);
    // A refused entry gives no atoms at all; it is not cut down to the limit.
    EXPECT_EQ(out.atoms(), c.decoded ? c.atoms : 0) << c.atoms << (c.bonded ? " bonded" : " apart");
    EXPECT_EQ(log, c.decoded ? "" : "entry refused: more atoms than a SMILES of the index can name\n");
  }
}

// An entry file that is a FIFO is not opened: the look-up does not wait for a writer.
TEST(Entry, AFifoIsNoEntryFile) {
  qvtest::TempDir dir;
  const fs::path fifo = dir.path() / "main.qventry";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  Molecule m;
  std::string log;
  // As with the index files, an ordinary open would wait here for a writer that never comes.
  EXPECT_TRUE(
      endsWithoutAWriter(fifo, [&] { qv::namedb::DecodeEntryFile(fifo.string(), 0, &m.m, nullptr, &log); }));
  EXPECT_EQ(m.atoms(), 0);
  EXPECT_NE(log.find("cannot be opened"), std::string::npos);
}

TEST(Entry, EntryAtItsOffset) {
  // The offset is stored as decimal text, and stoi stops at the first character that is no digit,
  // such as a line end.
  const int offset = std::stoi(readFile(reference("entries/two.offset")));
  Decoded first("two", 0), second("two", static_cast<std::uint32_t>(offset));
  // Three atoms and not six: decoding from 0 stops at the end of the first entry, although a
  // second one follows.
  EXPECT_EQ(first.m.atoms(), 3);
  EXPECT_EQ(second.m.atoms(), 3);
  EXPECT_EQ(qv::formats::DumpMolecule(&second.m.m), qv::formats::DumpMolecule(&first.m.m));
}

TEST(Entry, WriterRoundTripsRealMolecules) {
  // Between them the molecules have fused aromatic rings, formal charges and a phosphorus centre.
  for (const char* smiles : {"CN(C)CCCN1c2ccccc2Sc3ccc(Cl)cc13", "[NH3+]CC(=O)[O-]", "COP(=O)(O)OC"}) {
    Molecule m(smiles);
    EntryContents in;
    in.name = "Caf\xc3\xa9 test";
    in.keywords = "RHF 3-21G";
    in.charge = 0;
    in.output = "line\n";
    for (bool big : {false, true}) {
      const std::string bytes = qv::namedb::EncodeEntry(&m.m, in, big);
      Molecule out;
      EntryContents back;
      ASSERT_EQ(qv::namedb::DecodeEntryBytes(bytes, &out.m, &back), 0);
      // Atoms and bonds must come back in full, and the SMILES below must not change either, since
      // the index finds molecules by it.
      EXPECT_EQ(qv::formats::DumpMolecule(&out.m), qv::formats::DumpMolecule(&m.m)) << smiles;
      EXPECT_EQ(back.name, in.name);
      EXPECT_EQ(back.output, "line\nENDOUTPUT\n");
      qv::formats::CSmilesWriter w;
      EXPECT_EQ(w.PutToSmiles(&out.m), w.PutToSmiles(&m.m));
    }
  }
}

}  // namespace
