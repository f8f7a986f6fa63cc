// Exchange files: what a list writes reads back and writes again to the same bytes; hostile and
// damaged files end with their codes.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>

#include "doc_fixture.h"
#include "qv/documents/exchange.h"

using qv::documents::ListDoc;
using qv::documents::MolDoc;
using qv::documents::addChargeProperty;
using qv::documents::atomProps;
using qv::documents::kXNoData;
using qv::documents::kXOrder;
using qv::documents::kXShort;
using qv::documents::kXVersion;
using qv::documents::molProps;
using qv::formats::DumpMolecule;
using qv::formats::SetMoleculeName;
using qv::molecule::EnergyRecord;
using qv::molecule::MoleculeRecord;
using qv::molecule::kCenterShowLabel;
using qv::formats::kErrBadCoordinate;

using namespace qv;
using doctest::ScriptedHost;

namespace {

// Appends v most significant byte first, the byte order of every 32-bit word these tests patch
// into a file. The cast keeps just the low eight bits of each shift, so 0x80000000 becomes the
// bytes 80 00 00 00.
void be32(std::string& s, uint32_t v) {
  for (int i = 3; i >= 0; --i) s += static_cast<char>(v >> (8 * i));
}
// Builds the eight bytes that open a file: the four-letter tag and the version. With the default
// version it equals the start of what ComposeExchangeFile writes, so a test can put another
// version, or another run of records, behind it by cutting bytes at offset 8.
std::string header(int version = 1) {
  std::string s = "Qani";
  be32(s, static_cast<uint32_t>(version));
  return s;
}

// Two waters with every kind of frame data.
void makeList(ListDoc& list) {
  // The name has to be a plain word that differs from the molecule names below, which themselves
  // must differ and not be bare digits. Equal or all-digit names would be replaced on reading, and
  // the byte comparison would fail.
  list.name = "pair";
  for (int k = 0; k < 2; ++k) {
    MolDoc* d = list.Add();
    doctest::makeWater(*d);
    MoleculeRecord* m = d->molecule();
    SetMoleculeName(m, k ? "second" : "first");
    fillLabels(m->mainStructure);
    // The last argument selects the kind of charge: 1 stores it under MULCHARGES, 0 under another
    // kind. The first atom thus has one kind, the second the other and the third none, so the
    // round trip also covers atoms with a missing charge.
    addChargeProperty(m->mainStructure->centers[0], -0.8, 1);
    addChargeProperty(m->mainStructure->centers[1], 0.4, 0);
    EnergyRecord* e = NewEnergy(m);
    e->energy = -75.5 - k;
    SetupEnergyUnits("Hartree-Fock", "RHF", "3-21G", e);
    // Only the second molecule gets a second energy. The pair therefore covers both forms of the
    // record, one value and two, and NewEnergy puts the later one behind the first in the list.
    if (k) {
      EnergyRecord* e2 = NewEnergy(m);
      e2->energy = -75.7;
      SetupEnergyUnits("Hartree-Fock", "RHF", "3-21G", e2);
    }
    d->results.dipole.present = true;
    d->results.dipole.vector[2] = 1.9;
    d->results.vibrations.present = true;
    d->results.vibrations.modeCount = 2;
    // Two modes of three atoms with three components each, 18 floats; the count must agree with
    // modeCount and the atoms of water.
    d->results.vibrations.displacements.assign(2 * 3 * 3, 0.25f);
    // The property arrays come from malloc, calloc and strdup because they are handed to the
    // property table, and nothing here frees them afterwards.
    auto* v = static_cast<double*>(std::malloc(2 * sizeof(double)));
    v[0] = 1600.4;
    // A negative value stands for an imaginary mode. The fraction matters too: the file keeps
    // whole numbers, so -120.4 reads back as -120.
    v[1] = -120.4;
    auto* l = static_cast<char**>(std::calloc(2, sizeof(char*)));
    l[0] = ::strdup(" A1 ");
    l[1] = ::strdup(" B2 ");
    propDeclareValue(molProps(m), "FREQ_VAL", 2, 1, v);
    propDeclareString(molProps(m), "FREQ_LAB", 2, 1, l);
  }
}

TEST(Exchange, WriteReadWriteGivesTheSameBytes) {
  ListDoc list;
  makeList(list);
  std::string first;
  ASSERT_EQ(ComposeExchangeFile(list, first), 0);
  EXPECT_EQ(first.substr(0, 8), header());
  ListDoc back;
  ASSERT_EQ(ReadExchangeData(first, back), 0);
  ASSERT_EQ(back.molecules.size(), 2u);
  EXPECT_EQ(back.name, "pair");
  MoleculeRecord* m = back.molecules[1]->molecule();
  EXPECT_STREQ(m->name, "second");
  EXPECT_EQ(DumpMolecule(m), DumpMolecule(list.molecules[1]->molecule()));
  ASSERT_NE(m->energies, nullptr);
  ASSERT_NE(m->energies->next, nullptr);
  EXPECT_DOUBLE_EQ(m->energies->next->energy, -75.7);
  EXPECT_EQ(back.molecules[0]->molecule()->energies->next, nullptr);  // one energy: NaN second value
  // The charge passes through single precision in the file: -0.8 has no exact float, and the
  // nearest one widened to double is -0.800000011920929.
  EXPECT_DOUBLE_EQ(*propGetValue(*atomProps(m->mainStructure->centers[0]), "MULCHARGES", 1, 1), -0.800000011920929);
  EXPECT_FALSE(propertyExists(*atomProps(m->mainStructure->centers[0]), "ESPCHARGES"));
  EXPECT_DOUBLE_EQ(*propGetValue(*molProps(m), "FREQ_VAL", 2, 1), -120);  // "120 B2 (imaginary)"
  EXPECT_STREQ(propGetString(*molProps(m), "FREQ_LAB", 2, 1), " B2 ");
  EXPECT_TRUE(back.molecules[1]->results.dipole.present);
  // The second write starts from values already rounded by the first, -120 and the float nearest
  // -0.8, and rounding them again changes nothing. That is why the bytes can match although the
  // numbers differ from those in makeList.
  std::string again;
  ASSERT_EQ(ComposeExchangeFile(back, again), 0);
  EXPECT_TRUE(again == first);
}

TEST(Exchange, GarbageBetweenRecordsIsPassedOver) {
  ListDoc list;
  makeList(list);
  std::string bytes;
  ASSERT_EQ(ComposeExchangeFile(list, bytes), 0);
  // Garbage after the comment record and before the first frame.
  const size_t frame = bytes.find(std::string("\xFE\xED\xFA\xCE\0\0\0\x03", 8));
  ASSERT_NE(frame, std::string::npos);
  // The garbage holds FE ED, the first half of a record marker, so a reader that stops at a
  // partial match would go wrong here; all four marker bytes have to agree.
  bytes.insert(frame, "garbage \xFE\xED bytes");
  ListDoc back;
  EXPECT_EQ(ReadExchangeData(bytes, back), 0);
  ASSERT_EQ(back.molecules.size(), 2u);
  EXPECT_EQ(DumpMolecule(back.molecules[0]->molecule()), DumpMolecule(list.molecules[0]->molecule()));
}

TEST(Exchange, DamagedAndHostileFilesEndWithTheirCodes) {
  ListDoc good;
  makeList(good);
  std::string bytes;
  ASSERT_EQ(ComposeExchangeFile(good, bytes), 0);
  // The length 8 is needed because the pattern contains zero bytes; without it the string would
  // end after the four marker bytes and match a record of any id.
  const size_t frameAt = bytes.find(std::string("\xFE\xED\xFA\xCE\0\0\0\x03", 8));
  // The frame record: marker, id, length, then the frame number and the atom count.
  std::string huge = bytes, atoms = bytes;
  huge[frameAt + 12] = '\x7F', huge[frameAt + 13] = huge[frameAt + 14] = huge[frameAt + 15] = '\xFF';  // frame 2^31-1
  atoms[frameAt + 16] = '\x7F', atoms[frameAt + 17] = atoms[frameAt + 18] = atoms[frameAt + 19] = '\xFF';
  std::string badBond = bytes;
  {
    // The word at offset 16 is big-endian, so its low byte is at 16 + 3. Writing 77 there names an
    // atom far beyond the three that the molecule has.
    const size_t bonds = badBond.find(std::string("\xFE\xED\xFA\xCE\0\0\0\x05", 8));
    badBond[bonds + 16 + 3] = 77;  // first bond's first atom
  }
  // Keeps the records between the version and the first frame, so the file is well formed as far
  // as it goes but holds no molecule.
  const std::string infoOnly = header() + bytes.substr(8, frameAt - 8);
  struct Case {
    const char* name;
    std::string bytes;
    int result;
    size_t molecules;
  } cases[] = {
      {"version 2", header(2) + bytes.substr(8), kXVersion, 0},
      {"frame 2^31-1", huge, kXShort, 2},
      {"2^31-1 atoms", atoms, kXShort, 2},
      {"bond to a missing atom", badBond, 0, 2},
      {"only the list records", infoOnly, kXShort, 0},
      {"nothing after the version", header(), kXShort, 0},
  };
  // In the two oversized cases the second frame is undamaged and the list still ends with two
  // molecules, although the result reports the short record.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedHost host;
    ListDoc list;
    list.host = &host;
    list.alerts = &host;
    // A count of 2^31-1 must be checked against the bytes present before it is used for allocating
    // or looping; the time limit catches a reader that works through it. The steady clock is not
    // moved by changes of the system time.
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(ReadExchangeData(c.bytes, list), c.result);
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(1));
    EXPECT_EQ(list.molecules.size(), c.molecules);
    for (const std::string& a : host.alerts) EXPECT_EQ(a.find("Unable to find required data"), std::string::npos);
  }
  ListDoc bad;
  ScriptedHost host;
  ReadExchangeData(badBond, bad);
  // Water has two bonds, so dropping the one that points at atom 77 leaves one, and the rest of
  // the frame is kept.
  EXPECT_EQ(bad.molecules[0]->molecule()->mainStructure->linkCount, 1);  // the bad bond is dropped
}

TEST(Exchange, HybridisationsOutsideTheModelReadAsNone) {
  ListDoc good;
  makeList(good);
  std::string bytes;
  ASSERT_EQ(ComposeExchangeFile(good, bytes), 0);
  // The atoms record: marker, id, length, then per atom its atomic number and hybridisation.
  const size_t atomsAt = bytes.find(std::string("\xFE\xED\xFA\xCE\0\0\0\x04", 8));
  ASSERT_NE(atomsAt, std::string::npos);
  // Read as signed numbers, the first two are -2147483648 and -3. With 8 they lie outside the
  // accepted range and become 0, while 7, the largest value kept here, and 1 come through
  // unchanged.
  const struct {
    uint32_t stored;
    int read;
  } cases[] = {{0x80000000u, 0}, {0xFFFFFFFDu, 0}, {8, 0}, {7, 7}, {1, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored);
    std::string b = bytes;
    std::string v;
    be32(v, c.stored);
    // Offset 12 is the first atom's atomic number, so 16 is its hybridisation. The replacement has
    // the same four bytes, which keeps the record lengths right.
    b.replace(atomsAt + 16, 4, v);
    ListDoc list;
    ASSERT_EQ(ReadExchangeData(b, list), 0);
    EXPECT_EQ(list.molecules[0]->molecule()->mainStructure->centers[0]->hybrid, c.read);
    // Composing again shows that the value left in the atom is one the writer can handle.
    std::string again;
    EXPECT_EQ(ComposeExchangeFile(list, again), 0);
  }
}

TEST(Exchange, FramesOrderChargesFirstAndNames) {
  ListDoc src;
  makeList(src);
  std::string bytes;
  ASSERT_EQ(ComposeExchangeFile(src, bytes), 0);
  // Frame 1 renumbered 3: two molecules appended before it, the first without atoms.
  const size_t frameAt = bytes.find(std::string("\xFE\xED\xFA\xCE\0\0\0\x03", 8));
  std::string third = bytes.substr(0, bytes.find(std::string("\xFE\xED\xFA\xCE\0\0\0\x03", 8), frameAt + 1));
  // The frame number is the big-endian word at offsets 12 to 15, so changing its low byte turns 1
  // into 3.
  third[frameAt + 15] = 3;
  {
    ScriptedHost host;
    ListDoc list;
    list.host = &host;
    list.alerts = &host;
    EXPECT_EQ(ReadExchangeData(third, list), 0);
    ASSERT_EQ(list.molecules.size(), 3u);
    EXPECT_EQ(list.molecules[0]->molecule()->mainStructure->centerCount, 0);
    EXPECT_EQ(list.molecules[2]->molecule()->mainStructure->centerCount, 3);
  }
  // Charges moved before the atoms of their frame.
  {
    const size_t atoms = bytes.find(std::string("\xFE\xED\xFA\xCE\0\0\0\x04", 8));
    const size_t charges = bytes.find(std::string("\xFE\xED\xFA\xCE\0\0\0\x07", 8));
    const size_t labels = bytes.find(std::string("\xFE\xED\xFA\xCE\0\0\0\x06", 8));
    // Swaps neighbouring blocks inside the first frame, since each find stops at the first match.
    // The total size is unchanged, so the frame's own length field still fits. The writer puts
    // charges before labels even though their ids are 7 and 6, which is why labels marks the end
    // of the charges.
    std::string moved = bytes.substr(0, atoms) + bytes.substr(charges, labels - charges) + bytes.substr(atoms, charges - atoms) +
                        bytes.substr(labels);
    ScriptedHost host;
    ListDoc list;
    list.host = &host;
    list.alerts = &host;
    // The early charges are refused with an alert and an error code, yet reading goes on and the
    // atoms that follow still arrive.
    EXPECT_EQ(ReadExchangeData(moved, list), kXOrder);
    ASSERT_FALSE(host.alerts.empty());
    EXPECT_EQ(host.alerts[0], "Must read Geometry before reading charges.");
    EXPECT_EQ(list.molecules[0]->molecule()->mainStructure->centerCount, 3);
  }
  // Naming: digits only or all equal give new names; distinct words and "Molecule " keep theirs.
  struct Names {
    std::vector<const char*> in, out;
  } names[] = {{{"1", "2"}, {"Molecule 1", "Molecule 2"}},
               {{"same", "same"}, {"Molecule 1", "Molecule 2"}},
               {{"alpha", "beta"}, {"alpha", "beta"}},
               {{"Molecule 7", "3"}, {"Molecule 7", "3"}}};
  // The choice is made for the list as a whole: "3" stays when it stands beside "Molecule 7",
  // whereas "1" and "2" together are both replaced.
  for (const Names& n : names) {
    ListDoc l;
    makeList(l);
    for (size_t i = 0; i < 2; ++i) SetMoleculeName(l.molecules[i]->molecule(), n.in[i]);
    std::string b;
    ASSERT_EQ(ComposeExchangeFile(l, b), 0);
    ListDoc back;
    ASSERT_EQ(ReadExchangeData(b, back), 0);
    for (size_t i = 0; i < 2; ++i) EXPECT_STREQ(back.molecules[i]->molecule()->name, n.out[i]) << n.in[0];
  }
}

TEST(Exchange, DisplaySettingsComeOnlyFromTheFileBeingRead) {
  ListDoc src;
  makeList(src);
  // Set on the first molecule alone, yet expected on the second after reading: the file holds one
  // group of settings for the whole list.
  src.molecules[0]->molecule()->mainStructure->display.model = 4;
  src.molecules[0]->molecule()->mainStructure->display.showLabels = 1;
  std::string bytes;
  ASSERT_EQ(ComposeExchangeFile(src, bytes), 0);
  ListDoc first;
  ASSERT_EQ(ReadExchangeData(bytes, first), 0);
  EXPECT_EQ(first.molecules[1]->molecule()->mainStructure->display.model, 4);
  EXPECT_NE(first.molecules[1]->molecule()->mainStructure->centers[0]->flags & kCenterShowLabel, 0u);
  // The same frames without a list record: nothing of the previous file's settings remains.
  const size_t frameAt = bytes.find(std::string("\xFE\xED\xFA\xCE\0\0\0\x03", 8));
  ListDoc second;
  // Cutting from the first frame drops the list's settings. Both reads run in one process, so
  // anything the reader kept from the first would show up in the second as model 4 instead of 0.
  ASSERT_EQ(ReadExchangeData(header() + bytes.substr(frameAt), second), 0);
  EXPECT_EQ(second.molecules[1]->molecule()->mainStructure->display.model, 0);
  EXPECT_EQ(second.molecules[1]->molecule()->mainStructure->centers[0]->flags & kCenterShowLabel, 0u);
}

TEST(Exchange, AListWithoutAtomsIsNotSaved) {
  ScriptedHost host;
  ListDoc empty;
  empty.host = &host;
  empty.alerts = &host;
  std::string b;
  EXPECT_EQ(ComposeExchangeFile(empty, b), kXNoData);
  // A molecule without atoms counts as no data, the same as no molecule at all. Each attempt gives
  // one alert and leaves the output string empty.
  empty.Add();
  EXPECT_EQ(ComposeExchangeFile(empty, b), kXNoData);
  EXPECT_TRUE(b.empty());
  EXPECT_EQ(host.alerts.size(), 2u);
}

// A frame whose atom holds a coordinate that is not a number refuses the file and names the frame
// and the atom; the frame is not read as a molecule at some other place.
TEST(Exchange, ANonFiniteCoordinateRefusesTheFile) {
  ListDoc good;
  makeList(good);
  std::string bytes;
  ASSERT_EQ(ComposeExchangeFile(good, bytes), 0);
  // The second frame's atoms record: per atom its atomic number, hybridisation, then x, y, z.
  const std::string atoms("\xFE\xED\xFA\xCE\0\0\0\x04", 8);
  // Starting one byte after the first match finds the atoms record of the second frame.
  const size_t second = bytes.find(atoms, bytes.find(atoms) + 1);
  ASSERT_NE(second, std::string::npos);
  for (const double bad : {std::nan(""), -HUGE_VAL}) {
    // An atom takes 32 bytes: two 4-byte words and three 8-byte doubles. With the 12-byte record
    // head, two atoms passed over and 8 bytes of the third, its x is at 12 + 64 + 8 = 84, y at 92
    // and z at 100.
    for (int axis = 0; axis < 3; ++axis) {
      SCOPED_TRACE(axis);
      std::string b = bytes;
      uint64_t v;
      // Copies the bit pattern, since converting a NaN or an infinity to an integer by value is
      // undefined. The high half is then written first to match the file's byte order.
      std::memcpy(&v, &bad, 8);
      std::string word;
      be32(word, static_cast<uint32_t>(v >> 32));
      be32(word, static_cast<uint32_t>(v));
      // Atom 3 of frame 2.
      b.replace(second + 12 + 2 * 32 + 8 + 8 * static_cast<size_t>(axis), 8, word);
      ScriptedHost host;
      ListDoc list;
      list.host = &host;
      list.alerts = &host;
      EXPECT_EQ(ReadExchangeData(b, list), kErrBadCoordinate);
      ASSERT_FALSE(host.alerts.empty());
      // The message counts frames and atoms from 1 and is the same for all three axes.
      EXPECT_EQ(host.alerts[0], "Frame 2, atom 3: a coordinate is not a finite number.");
    }
  }
}

}  // namespace
