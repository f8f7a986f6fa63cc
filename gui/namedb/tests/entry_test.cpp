// Decoding stored calculations from entry files, damaged ones included, and the writer's round trip.
#include <gtest/gtest.h>

#include "namedb_fixture.h"
#include "qv/formats/molset.h"

using namespace namedb_test;
using qv::namedb::EntryContents;

namespace {

struct Decoded {
  Molecule m;
  EntryContents contents;
  std::string log;
  int status = 0;
  explicit Decoded(const std::string& file, std::uint32_t offset = 0) {
    status = qv::namedb::DecodeEntryFile(reference("entries/" + file + ".qventry"), offset, &m.m, &contents, &log);
  }
  int bonds() const { return m.m.mainStructure ? m.m.mainStructure->linkCount : 0; }
};

TEST(Entry, WaterDecodesInEitherByteOrder) {
  Decoded le("water_le"), be("water_be"), skipped("skipped_then_block");
  for (Decoded* d : {&le, &be, &skipped}) {
    EXPECT_EQ(d->status, 0);
    EXPECT_EQ(d->m.atoms(), 3);
    EXPECT_EQ(d->bonds(), 2);  // the bond to atom 7 does not resolve
    EXPECT_EQ(d->contents.name, "Wasser \xc3\xa9");
    EXPECT_EQ(d->contents.keywords, "RHF 3-21G");
    EXPECT_EQ(d->contents.multiplicity, 1);
    EXPECT_EQ(d->contents.output,
              "water: single point at the stored geometry\n  E(HF)  =     -75.5854720 a.u.\nENDOUTPUT\n");
  }
  EXPECT_EQ(qv::formats::DumpMolecule(&be.m.m), qv::formats::DumpMolecule(&le.m.m));
  EXPECT_EQ(le.m.m.mainStructure->centers[0]->atomicNumber, 8);
  EXPECT_DOUBLE_EQ(le.m.m.mainStructure->centers[1]->y, 0.757);
}

TEST(Entry, PartsAndEdgeCases) {
  Decoded end("end_only");
  EXPECT_EQ(end.status, 0);
  EXPECT_EQ(end.m.atoms(), 0);

  Decoded bare("no_geometry");
  EXPECT_EQ(bare.m.atoms(), 0);
  EXPECT_EQ(bare.contents.name, "Wasser \xc3\xa9");
  EXPECT_EQ(bare.contents.keywords, "RHF 3-21G");

  Decoded cut("cut_atom");
  ASSERT_EQ(cut.m.atoms(), 3);
  EXPECT_EQ(cut.m.m.mainStructure->centers[2]->formalCharge.numerator, qv::molecule::kUnsetCharge);
  EXPECT_EQ(cut.m.m.mainStructure->centers[1]->formalCharge.numerator, 0);

  Decoded lower("lower_case_output");
  EXPECT_EQ(lower.m.atoms(), 3);
  EXPECT_EQ(lower.contents.output, "");

  Decoded angle("angle_steps");
  ASSERT_EQ(angle.m.m.constraintCount, 1);
  EXPECT_EQ(angle.m.m.constraints[0]->constraintKind, 0x102);
}

TEST(Entry, DamagedEntriesGiveEmptyMoleculesWithoutCrashing) {
  for (const char* f : {"bad_element", "bad_zlib", "oversize", "short_declared", "packed_past_record"}) {
    Decoded d(f);
    EXPECT_EQ(d.status, 0) << f;
    EXPECT_EQ(d.m.atoms(), 0) << f;
    EXPECT_FALSE(d.log.empty()) << f;
  }
  Molecule m;
  qv::namedb::DecodeEntryFile(reference("entries/none.qventry"), 0, &m.m, nullptr);
  EXPECT_EQ(m.atoms(), 0);
}

TEST(Entry, EntryAtItsOffset) {
  const int offset = std::stoi(readFile(reference("entries/two.offset")));
  Decoded first("two", 0), second("two", static_cast<std::uint32_t>(offset));
  EXPECT_EQ(first.m.atoms(), 3);
  EXPECT_EQ(second.m.atoms(), 3);
  EXPECT_EQ(qv::formats::DumpMolecule(&second.m.m), qv::formats::DumpMolecule(&first.m.m));
}

TEST(Entry, WriterRoundTripsRealMolecules) {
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
      EXPECT_EQ(qv::formats::DumpMolecule(&out.m), qv::formats::DumpMolecule(&m.m)) << smiles;
      EXPECT_EQ(back.name, in.name);
      EXPECT_EQ(back.output, "line\nENDOUTPUT\n");
      qv::formats::CSmilesWriter w;
      EXPECT_EQ(w.PutToSmiles(&out.m), w.PutToSmiles(&m.m));
    }
  }
}

}  // namespace
