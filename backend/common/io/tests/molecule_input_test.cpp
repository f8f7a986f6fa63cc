// Molecule input: atoms of the deck (dummy atoms, symbols, numbers, symbolic coordinates), the
// geometry of a previous archive, ATOMLABELS and FROZEN read from the input file, the
// multiplicity check, and every malformed deck ending with its message and status 1.
#include "io_fixture.h"

#include <string_view>

#include "qv/io/molecule_input.h"

using qv::io::clrlabels;
using qv::io::DeckHeader;
using qv::io::DeckSettings;
using qv::io::kOptionWordCapacity;
using qv::io::MoleculeArrays;
using qv::io::OptionWord;
using qv::io::peekpg;
using qv::io::rdfrozen;
using qv::io::rdlabels;

using namespace qv;

using iotest::IoTest;
using iotest::stopOf;

namespace {

struct Molecule {
  std::vector<std::int32_t> Z = std::vector<std::int32_t>(20, -7);
  std::vector<double> xyz = std::vector<double>(60, 0.0);
  std::vector<std::int32_t> map = std::vector<std::int32_t>(20, 0);
  MoleculeArrays arrays() {
    return {qv::farray::F1<std::int32_t>(Z.data(), static_cast<std::int64_t>(Z.size())),
            qv::farray::F1<double>(xyz.data(), static_cast<std::int64_t>(xyz.size())),
            qv::farray::F1<std::int32_t>(map.data(), static_cast<std::int64_t>(map.size()))};
  }
  std::string title, basis, group;
  std::int32_t jobType = 0, charge = 0, mult = 0, natoms = 0, fromArchive = 0, inputs = 0, line = 1;
  DeckSettings o;
  qv::io::DeckRequest request;
  qv::io::DeckFacts facts;
};

Molecule read(const std::vector<std::string>& lines, Molecule m = {}) {
  const std::vector<std::string> deck = iotest::deckOf(lines);
  MoleculeArrays a = m.arrays();
  m.line = 1;
  DeckHeader h;
  rdmolin(deck, static_cast<std::int32_t>(deck.size()), m.line, m.o, a, h);
  m.title = h.title;
  m.jobType = h.jobType;
  m.charge = h.charge;
  m.mult = h.multiplicity;
  m.natoms = h.natoms;
  m.basis = h.basisName;
  m.group = h.previousGroup;
  m.fromArchive = h.fromArchive;
  m.inputs = h.inputAtoms;
  m.request = h.request;
  m.facts = h.facts;
  return m;
}

TEST_F(IoTest, DeckAtomsWithDummiesSymbolsAndNumbers) {
  const Molecule m = read({"RHF", "Water with a dummy", "0 1", "O 0 0 0", "X 1 1 1", "H 0.96 0 0",
                           "h1 -0.24,0.93 0 extra words", "ENDCART"});
  EXPECT_EQ(m.natoms, 3);
  EXPECT_EQ(m.inputs, 4);
  EXPECT_EQ((std::vector<std::int32_t>(m.Z.begin(), m.Z.begin() + 3)), (std::vector<std::int32_t>{8, 1, 1}));
  EXPECT_EQ((std::vector<std::int32_t>(m.map.begin(), m.map.begin() + 4)), (std::vector<std::int32_t>{1, -1, 2, 3}));
  EXPECT_DOUBLE_EQ(m.xyz[3], 0.96);
  EXPECT_DOUBLE_EQ(m.xyz[6], -0.24);
  EXPECT_DOUBLE_EQ(m.xyz[7], 0.93);
  EXPECT_EQ(m.line, 9);
  EXPECT_EQ(m.group, "NO ");  // default GUESS looks for a previous archive; there is none
  EXPECT_EQ(m.fromArchive, 1);
  EXPECT_FALSE(m.facts.coordinatesInBohr);
  EXPECT_EQ(m.title.substr(0, 18), "WATER WITH A DUMMY");
  EXPECT_EQ(m.title.size(), 80u);
  EXPECT_EQ(out(), "\n  " + std::string(m.title, 0, 75) + "\n");

  const Molecule s = read({"RHF UNITS=AU", "t", "-1 2", "CL1 0 0 0", "C1 1 0 0", "CA 0 1 0", "8 0 0 1",
                           "- 5 5 5", "0 5 5 5", "H C4-H TETRA 0.", "ENDCART"});
  EXPECT_EQ(s.natoms, 5);
  EXPECT_EQ((std::vector<std::int32_t>(s.Z.begin(), s.Z.begin() + 5)), (std::vector<std::int32_t>{17, 6, 20, 8, 1}));
  EXPECT_EQ((std::vector<std::int32_t>(s.map.begin(), s.map.begin() + 7)),
            (std::vector<std::int32_t>{1, 2, 3, 4, -1, -1, 5}));
  EXPECT_DOUBLE_EQ(s.xyz[12], 1.090000033378601);
  EXPECT_DOUBLE_EQ(s.xyz[13], 109.47122192382812);
  EXPECT_EQ(s.charge, -1);
  EXPECT_EQ(s.mult, 2);
  EXPECT_EQ(s.o.units, 1);
  EXPECT_FALSE(s.facts.coordinatesInBohr);  // the deck's own coordinates, in the deck's units
}

TEST_F(IoTest, MultiplicityOfMp2JobsAskForNumericalGradients) {
  const Molecule triplet = read({"UMP2=FU", "t", "0 3", "O 0 0 0", "ENDCART"});
  EXPECT_TRUE(triplet.facts.numericalGradient);
  EXPECT_EQ(triplet.o.numericalGradient, false);  // the words stay as the deck gave them
  EXPECT_FALSE(read({"UMP2=FU", "t", "0 1", "O 0 0 0", "ENDCART"}).facts.numericalGradient);
  EXPECT_FALSE(read({"UHF", "t", "0 3", "O 0 0 0", "ENDCART"}).facts.numericalGradient);
}

TEST_F(IoTest, MalformedDecksEndWithTheirMessages) {
  const struct {
    std::vector<std::string> lines;
    const char* message;
  } cases[] = {
      {{"RHF", "t", "0 1", "C 0 0", "ENDCART"}, "\n  Unable to find coordinate number   3 on line   1\n\n"},
      {{"RHF", "t", "0 1", "O 0 0 0", "H 1 0 0"}, "\n  Unable to find Z-matrix or Cartesian input\n\n"},
      {{"RHF", "t", "0 1", "ENDCART"}, "\n  Unable to find Z-matrix or Cartesian input\n\n"},
      {{"RHF", "t", "0 1", "X 0 0 0", "ENDCART"}, "\n  Unable to find Z-matrix or Cartesian input\n\n"},
      {{"RHF", "t", "0 1", "O 0 0 0", "", "ENDCART"}, "\n  Unable to find atomic number on line   2\n\n"},
      {{"RHF", "t", "0 1", "O 0 0 0", "QQ 0 0 0", "ENDCART"},
       "\n  Unable to identify atom type QQ in atomic symbol QQ   ( 2)\n"},
      {{"RHF", "t", "0 1", "O 0 0 0", "DU 0 0 0", "ENDCART"}, " Dummy atom (           2 ) not supported.\n"},
      {{"RHF", "t", "0 1", "120 0 0 0", "ENDCART"}, "\n  Atomic number 120 on line   1 is not supported\n\n"},
      {{"RHF", "t", "", "O 0 0 0", "ENDCART"},
       "\n  Charge and spin multiplicity are not on the line following the title\n\n"},
      {{"RHF", "t", "0", "O 0 0 0", "ENDCART"},
       "\n  Charge and spin multiplicity are not on the line following the title\n\n"},
      {{"RHF", "t"}, "\n  Charge and spin multiplicity are not on the line following the title\n\n"},
      {{"RHF", "t", "0 1", "O 0.0.0 0 0", "ENDCART"},
       "\n  Error while attempting to convert \"0.0.0\" to a floating point number \n\n"},
      {{"RHF", "t", "ZERO 1", "O 0 0 0", "ENDCART"}, "\n  Error while attempting to convert \"ZERO\" to an integer\n\n"},
      {{"C RHF"}, "\n  Unable to locate end of keyword input\n\n"},
      {{"OPTIMIZE", "t", "0 1", "O 0 0 0", "ENDCART"}, "\n  Unrecognizable keyword: OPTIMIZE            \n\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    iotest::captured().clear();
    EXPECT_EQ(stopOf([&] { read(c.lines); }).status, 1);
    const std::string o = out();
    ASSERT_GE(o.size(), std::strlen(c.message));
    EXPECT_EQ(o.substr(o.size() - std::strlen(c.message)), c.message);
  }
}

TEST_F(IoTest, MoreAtomsThanTheArraysHoldStopBeforeAnythingIsStored) {
  Molecule small;
  small.Z.assign(2, -7);
  small.xyz.assign(6, 0.0);
  small.map.assign(3, 0);
  EXPECT_EQ(stopOf([&] { read({"RHF", "t", "0 1", "H 0 0 0", "H 1 0 0", "X 0 1 0", "H 0 0 1", "ENDCART"}, small); })
                .status,
            1);
  EXPECT_NE(out().find("Too many atoms for job: 4 (room for 3)"), std::string::npos) << out();
  iotest::captured().clear();
  small.map.assign(4, 0);
  EXPECT_EQ(stopOf([&] { read({"RHF", "t", "0 1", "H 0 0 0", "X 0 1 0", "H 0 0 1", "H 1 1 1", "ENDCART"}, small); })
                .status,
            1);
  EXPECT_NE(out().find("Too many atoms for job: 3 (room for 2)"), std::string::npos) << out();
}

// A previous archive with the geometry of water (bohr).
std::string waterArchive(const char* group = "C2V") {
  return std::string("  FIRST TITLE\n  SECOND TITLE\n") + "   3   7   5  15   0   1   7   0" + " RHF     " +
         " STO-3G         " + " NOOPT   " + "     " + " " + group + "\nGEOMETRY\n  8     0.0000000     0.0000000     0.2217732\n"
                 "  1     0.0000000     1.4308249    -0.8870930\n  1     0.0000000    -1.4308249    -0.8870930\n";
}

TEST_F(IoTest, GeometryComesFromThePreviousArchiveInBohr) {
  write("fort.11", waterArchive());
  const Molecule m = read({"HF", "t", "0 1", "O 9 9 9", "X 0 0 0", "H 9 9 9", "H 9 9 9", "ENDCART"});
  EXPECT_EQ(m.natoms, 3);
  EXPECT_TRUE(m.facts.coordinatesInBohr);
  EXPECT_EQ(m.o.units, 0);
  EXPECT_EQ(m.o.readGeometry, false);
  EXPECT_EQ(m.fromArchive, 1);
  EXPECT_EQ(m.group, "C2V");
  EXPECT_DOUBLE_EQ(m.xyz[2], 0.2217732);
  EXPECT_DOUBLE_EQ(m.xyz[4], 1.4308249);
  EXPECT_EQ((std::vector<std::int32_t>(m.map.begin(), m.map.begin() + 4)), (std::vector<std::int32_t>{1, -1, 2, 3}));
  // Guess from the deck: the archive is not read unless an optimisation finds a point group.
  const Molecule d = read({"GUESS=CORE", "t", "0 1", "O 0 0 0", "H 0 0 1", "ENDCART"});
  EXPECT_EQ(d.natoms, 2);
  EXPECT_EQ(d.fromArchive, 0);
  const Molecule opt = read({"GUESS=CORE OPT", "t", "0 1", "O 0 0 0", "H 0 0 1", "H 0 1 0", "ENDCART"});
  // The archive's Hessian when it has one, else the guess: not HESS=READ, which stops without one.
  EXPECT_TRUE(opt.facts.archiveHessian);
  EXPECT_EQ(opt.o.hessian, 0);
  EXPECT_FALSE(m.facts.archiveHessian);  // an energy job
  // HESS= or TSOPT keep their own start.
  EXPECT_FALSE(
      read({"OPT HESS=FD", "t", "0 1", "O 0 0 0", "H 0 0 1", "H 0 1 0", "ENDCART"}).facts.archiveHessian);
  EXPECT_FALSE(read({"TSOPT", "t", "0 1", "O 0 0 0", "H 0 0 1", "H 0 1 0", "ENDCART"}).facts.archiveHessian);
  EXPECT_EQ(opt.fromArchive, 1);
  EXPECT_DOUBLE_EQ(opt.xyz[4], 1.4308249);

  write("fort.11", waterArchive("   "));
  std::string g;
  peekpg(g);
  EXPECT_EQ(g, "C1 ");
  write("fort.11", "only one line\n");
  peekpg(g);
  EXPECT_EQ(g, "NO ");
}

TEST_F(IoTest, ArchiveGeometryThatDoesNotMatchOrReadStops) {
  write("fort.11", waterArchive());
  EXPECT_EQ(stopOf([&] { read({"HF", "t", "0 1", "O 0 0 0", "H 1 0 0", "ENDCART"}); }).status, 1);
  EXPECT_NE(out().find(" input and prev. archive are inconsistent           3           2\n"), std::string::npos)
      << out();
  std::string broken = waterArchive();
  broken.replace(broken.find("  1     0.0000000     1.4308249"), 5, "  X  ");
  write("fort.11", broken);
  iotest::captured().clear();
  EXPECT_EQ(stopOf([&] { read({"HF", "t", "0 1", "O 0 0 0", "H 1 0 0", "H 0 1 0", "ENDCART"}); }).status, 1);
  EXPECT_NE(out().find("\n  Unable to read the geometry of the previous archive\n\n"), std::string::npos);
  std::string many = waterArchive();
  many.replace(0, many.find('\n', many.find('\n') + 1) + 5, "t1\nt2\n  50");
  write("fort.11", many);
  iotest::captured().clear();
  EXPECT_EQ(stopOf([&] { read({"HF", "t", "0 1", "O 0 0 0", "ENDCART"}); }).status, 1);
  EXPECT_NE(out().find("Too many atoms for job: 50 (room for 20)"), std::string::npos) << out();
}

TEST_F(IoTest, CoordinatesThatAreNoNumberOrNoMoleculesStop) {
  // Deck coordinates: overflow, and values far past any molecule.
  for (const char* x : {"1.E300", "-2.0E5", "100001.", "1.E999", "1.0D+308"}) {
    SCOPED_TRACE(x);
    iotest::captured().clear();
    EXPECT_EQ(stopOf([&] {
                read({"RHF", "t", "0 1", "O 0 0 0", std::string("H 0 ") + x + " 0", "ENDCART"});
              }).status,
              1);
    EXPECT_TRUE(out().find("Coordinate number   2 on line   2 is no number or out of range") !=
                    std::string::npos ||
                out().find("to a floating point number") != std::string::npos)
        << out();
  }
  // The previous archive's geometry (14 columns a coordinate).
  for (const char* x : {"           NaN", "     -Infinity", "        1E+308", "     1.0000E+6"}) {
    SCOPED_TRACE(x);
    std::string archive = waterArchive();
    archive.replace(archive.find("  1     0.0000000     1.4308249") + 3, 14, x);
    write("fort.11", archive);
    iotest::captured().clear();
    EXPECT_EQ(stopOf([&] {
                read({"HF", "t", "0 1", "O 0 0 0", "H 1 0 0", "H 0 1 0", "ENDCART"});
              }).status,
              1);
    EXPECT_TRUE(
        out().find("Atom 2 of the previous archive has a coordinate that is no number or out of range") !=
            std::string::npos ||
        out().find("Unable to read the geometry of the previous archive") != std::string::npos)
        << out();
  }
}

TEST_F(IoTest, AtomLabelsFromTheInputFile) {
  openDeck("RHF\nt\n0 1\nO 0 0 0\nENDCART\nATOMLABELS\n  \"Carbonyl_oxygen\"\n\"ca\"\nno label here\n\"\"\n"
           "\"    pad\"\nEND\n\"after\"\n");
  std::vector<std::string> labels(7, "junk");
  rdlabels(6, labels);
  EXPECT_EQ(labels[0], "Car~ygen");
  EXPECT_EQ(labels[1], "ca      ");
  EXPECT_EQ(labels[2], "        ");
  EXPECT_EQ(labels[3], "        ");
  EXPECT_EQ(labels[4], "  pad   ");  // leading blanks skipped only up to column 4
  EXPECT_EQ(labels[5], "        ");
  EXPECT_EQ(labels[6], "junk");
  openDeck("RHF\nt\n0 1\nO 0 0 0\nENDCART\nENDJOB\n");
  rdlabels(2, labels);
  EXPECT_EQ(labels[0], "        ");
  clrlabels(7, labels);
  EXPECT_EQ(labels[6], "        ");
}

TEST_F(IoTest, FrozenAtomsNameInputLinesAndFreezeTheirRealAtoms) {
  // Input atoms O, X, H, H: line 4 is real atom 3.
  const std::int32_t map[4] = {1, -1, 2, 3};
  openDeck("RHF\nt\n0 1\nO 0 0 0\nX 1 1 1\nH 1 0 0\nH 0 1 0\nENDCART\nFROZEN\n    1    4    2    9   -1\nENDFROZEN\n"
           "    3\n");
  std::int32_t flags[3] = {1, 1, 1};
  rdfrozen(3, qv::farray::F1<std::int32_t>(flags, 3), qv::farray::F1<const std::int32_t>(map, 4), 4);
  EXPECT_EQ((std::vector<std::int32_t>(flags, flags + 3)), (std::vector<std::int32_t>{0, 1, 0}));
  openDeck("FROZEN\n     1    3\nENDFROZEN\n");
  const std::int32_t plain[3] = {1, 2, 3};
  std::int32_t f2[3] = {1, 1, 1};
  rdfrozen(3, qv::farray::F1<std::int32_t>(f2, 3), qv::farray::F1<const std::int32_t>(plain, 3), 3);
  EXPECT_EQ((std::vector<std::int32_t>(f2, f2 + 3)), (std::vector<std::int32_t>{0, 1, 0}));
  openDeck("no section\n");
  rdfrozen(3, qv::farray::F1<std::int32_t>(f2, 3), qv::farray::F1<const std::int32_t>(plain, 3), 3);
  openDeck("FROZEN\n  one\nENDFROZEN\n");
  EXPECT_EQ(stopOf([&] { rdfrozen(3, qv::farray::F1<std::int32_t>(f2, 3), qv::farray::F1<const std::int32_t>(plain, 3), 3); }).status, 1);
  EXPECT_EQ(out(), "\n  Error reading selected atom information\n\n");
}

TEST_F(IoTest, CrLfDeckReadsLikeAnLfDeck) {
  auto readFromUnit5 = [&](const std::string& text) {
    openDeck(text);
    std::vector<std::string> lines;
    std::string rec;
    while (qv::fortio::readRecord(5, rec) == qv::fortio::IoStat::Ok) lines.push_back(rec);
    return read(lines);
  };
  const Molecule lf = readFromUnit5("OPT RHF\nwater\n0 1\nO 0 0 0\nH 0.96 0 0\nENDCART\n");
  const Molecule crlf = readFromUnit5("OPT RHF\r\nwater\r\n0 1\r\nO 0 0 0\r\nH 0.96 0 0\r\nENDCART\r\n");
  EXPECT_EQ(crlf.jobType, 3);
  EXPECT_EQ(crlf.natoms, lf.natoms);
  EXPECT_EQ(crlf.title, lf.title);
  EXPECT_EQ(crlf.xyz, lf.xyz);
  EXPECT_TRUE(crlf.o == lf.o);
}

// Which guesses look for the previous archive: every one but the core and Huckel guesses, also when
// the deck names none.
TEST_F(IoTest, TheGuessDecidesWhetherTheArchiveIsRead) {
  const struct {
    const char* keys;
    std::int32_t fromArchive;
  } cases[] = {{"HF", 1},
               {"GUESS=READ", 1},
               {"GUESS=AM1", 1},
               {"GUESS=PM3", 1},
               {"GUESS=ALL", 1},
               {"GUESS=CORE", 0},
               {"GUESS=HUCKEL", 0},
               {"GUESS=CORE GUESS=READ", 1},
               {"GUESS=READ GUESS=HUCKEL", 0},
               {"GUESS=HUCKEL READGEOM", 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.keys);
    const Molecule m = read({c.keys, "t", "0 1", "O 0 0 0", "H 0 0 1", "ENDCART"});
    EXPECT_EQ(m.fromArchive, c.fromArchive);
    EXPECT_EQ(m.request.guessFromArchive,
              c.fromArchive == 1 && std::string_view(c.keys).find("READGEOM") == std::string_view::npos);
    EXPECT_EQ(m.natoms, 2);
  }
}

struct Mult {
  std::string keys;
  std::int32_t charge, mult;
  std::vector<std::int32_t> Z;
  std::int32_t wantMult, wantKind;
  const char* stop;
};

TEST_F(IoTest, MultiplicityCheck) {
  const Mult cases[] = {
      {"HF", 0, 1, {8, 1, 1}, 1, 0, nullptr},
      {"HF", 0, 3, {8}, 3, 1, nullptr},
      {"HF", 0, 2, {9}, 2, 1, nullptr},
      {"HF", 0, 1, {9}, 0, 0, "\n  Specified multiplicity is impossible in this molecule\n\n"},
      {"RHF", 0, 1, {9}, 0, 0, "\n  Number of electrons incompatible with RHF procedure\n\n"},
      {"HF", 0, 0, {8}, 0, 0, "\n  Specified multiplicity is impossible in this molecule\n\n"},
      {"MSTATE=DEFAULT", 0, 1, {9}, 2, 1, nullptr},
      {"MSTATE=DEFAULT", -1, 3, {9}, 1, 0, nullptr},
      {"MSTATE=FIRST", 0, 1, {8}, 0, 0, "\n  Specified multiplicity is impossible in this molecule\n\n"},
      {"MSTATE=ODD", 0, 1, {8}, 0, 0, "\n  Specified multiplicity is impossible in this molecule\n\n"},
      {"UHF", 1, 2, {8, 1, 1, 1}, 0, 0, "\n  Specified multiplicity is impossible in this molecule\n\n"},
      {"UHF", 0, 1, {8, 0, 1, 1}, 1, 1, nullptr},  // a dummy atom brings no electrons
      // More electrons taken than the nuclei bring, and more unpaired electrons than electrons.
      {"HF", 20, 1, {8, 1, 1}, 0, 0, "\n  The charge leaves -10 electrons: the count cannot be negative\n\n"},
      {"HF", 10, 1, {8, 1, 1}, 1, 0, nullptr},
      {"HF", 0, 11, {8, 1, 1}, 11, 1, nullptr},
      {"HF", 0, 13, {8, 1, 1}, 0, 0, "\n  Specified multiplicity is impossible in this molecule\n\n"},
      {"HF", 0, 2147483647, {8, 1, 1}, 0, 0, "\n  Specified multiplicity is impossible in this molecule\n\n"},
  };
  for (const Mult& c : cases) {
    SCOPED_TRACE(c.keys + " " + std::to_string(c.mult));
    const std::vector<std::string> deck = iotest::deckOf({c.keys, "t"});
    std::vector<OptionWord> words;
    std::int32_t line = 1, count = 0, jobType = 0;
    rdopts(deck, 2, line, kOptionWordCapacity, count, words);
    DeckSettings o;
    std::string basis;
    rdkeys(count, words, jobType, basis, o);
    iotest::captured().clear();
    std::int32_t mult = c.mult;
    if (c.stop != nullptr) {
      EXPECT_EQ(stopOf([&] {
                  chkmult(qv::io::deckRequest(o), c.charge, mult, static_cast<std::int32_t>(c.Z.size()),
                          c.Z.data(), basis);
                }).status,
                1);
      EXPECT_EQ(out(), c.stop);
      continue;
    }
    EXPECT_EQ(chkmult(qv::io::deckRequest(o), c.charge, mult, static_cast<std::int32_t>(c.Z.size()),
                      c.Z.data(), basis),
              c.wantKind);
    EXPECT_EQ(mult, c.wantMult);
  }
}

// Damping and the MP2 threshold's default are the SCF settings' (driver), not written here.
TEST_F(IoTest, MultiplicityCheckLeavesTheDampingAndThresholdWords) {
  auto check = [](const char* keys) {
    const std::vector<std::string> deck = iotest::deckOf({keys, "t"});
    std::vector<OptionWord> words;
    std::int32_t line = 1, count = 0, jobType = 0, mult = 1;
    rdopts(deck, 2, line, kOptionWordCapacity, count, words);
    DeckSettings o;
    std::string basis;
    rdkeys(count, words, jobType, basis, o);
    const std::int32_t Z[1] = {10};
    chkmult(qv::io::deckRequest(o), 0, mult, 1, Z, basis);
    return o;
  };
  for (const char* keys : {"HF", "DAMP=0.2", "GUESS=CORE", "NODAMP", "CONVERGE=0"}) {
    SCOPED_TRACE(keys);
    const DeckSettings o = check(keys);
    EXPECT_EQ(o.noDamping, std::string_view(keys) == "NODAMP");
    EXPECT_EQ(o.damping, std::string_view(keys) == "DAMP=0.2"     ? 0.2
                         : std::string_view(keys) == "CONVERGE=0" ? 0.75
                                                                  : 0.0);
  }
  const DeckSettings mp2 = check("MP2");
  EXPECT_EQ(mp2.convergeForm, 0);
  EXPECT_EQ(mp2.converge, 0.0);
  const DeckSettings given = check("MP2 ENERGY=1.0E-6");
  EXPECT_EQ(given.convergeForm, 2);
  EXPECT_DOUBLE_EQ(given.converge, 1.0e-6);
}

}  // namespace
