// The property input: composition from set-up bits, typed keywords and isotopes, its wrapped
// block in the structure text, and reading it back.
#include "formats_fixture.h"
#include "qv/formats/propin.h"
#include "qv/formats/structure_text.h"
#include "qv/molecule/keywords.h"

using qv::formats::InstallPropinHooks;
using qv::formats::MakeProparcInitKeywordsBuffer;
using qv::formats::MolList;
using qv::formats::PropinSetup;
using qv::formats::ReadStructure;
using qv::formats::SaveStructure;
using qv::formats::SetMoleculeName;
using qv::formats::kPropElCharge;
using qv::formats::kPropLogP;
using qv::formats::kPropPopulation;
using qv::formats::kPropPrintFreq;
using qv::formats::kPropPrintMO;
using qv::formats::kPropSolvent;
using qv::formats::kPropThermo;
using qv::formats::structureTextHooks;
using qv::molecule::MoleculeRecord;

using namespace qv;
using qv::textbuf::DisposeQVString;
using qv::textbuf::GetQVStringBuffer;
using qv::textbuf::QVStringBuf;
using qv::keywords::IsProp;
using qv::keywords::IsWordGraph;
using qv::keywords::ListProp;

namespace {

// Each case goes both ways: set-up bits, typed words and atom masses are composed into text, then
// that text is parsed into an empty setup that must end with the same three option words.
TEST(Propin, ComposedTexts) {
  struct Case {
    unsigned o0, o1, o2;
    const char* optionText;
    int isotopeAtom;  // 0 none
    const char* text;
  };
  // A typed THERMO matching a set bit is written once, in the typed part, giving PRINTFREQ THERMO.
  // THERMO=2 differs from the bare word, so both appear. OPT and B3LYP are not property words and
  // are dropped, while PROP:X and NBO=2 stay. Isotopes follow on a line of their own that begins
  // with a space; with no keywords before them there is no line break either.
  const Case cases[] = {
      {0, 0, 0, "", 0, ""},
      {0, 0, kPropPopulation, "", 0, "POP MULPOP"},
      {0, 0, kPropThermo | kPropPrintFreq, "THERMO", 0, "PRINTFREQ THERMO"},
      {0, 0, kPropThermo | kPropPrintFreq, "THERMO=2", 0, "THERMO PRINTFREQ THERMO=2"},
      {kPropElCharge, 0, kPropThermo, "OPT B3LYP", 3, "ELCHARGE THERMO\n WT=3~2"},
      {0, 0, 0, "", 1, " WT=1~13"},
      {kPropSolvent, kPropLogP, 0, "PROP:X NBO=2", 0, "SOLVENT=SM54 LOGP PROP:X NBO=2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    MolList list;
    MoleculeRecord* m = list.Add();
    insertAtom(m, nullptr, 6, 4, 0, 0, 0, 0);
    insertAtom(m, nullptr, 8, 4, 0, 1.4, 0, 0);
    insertAtom(m, nullptr, 1, 1, 0, 2.4, 0, 0);
    // The text counts atoms from 1 and the centers array from 0, so WT=1~13 is mass 13 on
    // centers[0].
    if (c.isotopeAtom == 1) m->mainStructure->centers[0]->massNumber = 13;
    if (c.isotopeAtom == 3) m->mainStructure->centers[2]->massNumber = 2;
    PropinSetup s;
    s.options[0] = c.o0, s.options[1] = c.o1, s.options[2] = c.o2;
    s.optionText = c.optionText;
    std::string text;
    EXPECT_EQ(composePropin(m, s, text), 0);
    EXPECT_EQ(text, c.text);
    // Read back: the same bits and isotopes.
    PropinSetup back;
    ASSERT_EQ(readFEPropin(m, back, text.c_str()), 0);
    for (int k = 0; k < 3; ++k) EXPECT_EQ(back.options[k], s.options[k]);
    // A hydrogen with no WT entry is expected to hold mass 1, not 0.
    EXPECT_EQ(m->mainStructure->centers[2]->massNumber, c.isotopeAtom == 3 ? 2 : 1);
  }
  PropinSetup s;
  // Null text returns 415. A null molecule is accepted here because the text names no isotope.
  EXPECT_EQ(readFEPropin(nullptr, s, nullptr), 415);
  // Reading stops at ENDPROPIN, so the THERMO after it sets no bit. DEFUNITS=KCAL is kept as typed
  // text, NOMOVE is not.
  ASSERT_EQ(readFEPropin(nullptr, s, "ELCHARGE NOMOVE DEFUNITS=KCAL ENDPROPIN THERMO"), 0);
  EXPECT_EQ(s.options[0], kPropElCharge);
  EXPECT_EQ(s.options[2], 0u);
  EXPECT_EQ(s.optionText, "DEFUNITS=KCAL");
}

TEST(Propin, WrappedBlockInTheStructureTextReadsBack) {
  PropinSetup setup;
  setup.options[0] = kPropElCharge;
  setup.options[2] = kPropThermo | kPropPopulation | kPropPrintMO | kPropPrintFreq;
  setup.optionText = "TEMPERATURE=300 PRESSURE=2 CHELPPOINTS=4000 FREQSCALE=0.9 DEFUNITS=KJ NBO";
  PropinSetup readBack;
  // The molecule's name picks the setup, so the name must be set before saving. The record read
  // into later is not called source and fills readBack, which keeps the comparison from seeing
  // setup's own values.
  InstallPropinHooks(
      [&](MoleculeRecord* m) { return m->name && std::string(m->name) == "source" ? &setup : &readBack; });
  MolList list;
  MoleculeRecord* m = list.Add();
  SetMoleculeName(m, "source");
  insertAtom(m, nullptr, 6, 4, 0, 0, 0, 0);
  QVStringBuf* b = nullptr;
  ASSERT_EQ(SaveStructure(&b, m->mainStructure, 0), 0);
  const std::string text = GetQVStringBuffer(b);
  DisposeQVString(&b);
  const size_t at = text.find("BEGINPROPIN\n");
  ASSERT_NE(at, std::string::npos);
  // The 12 skips BEGINPROPIN and its newline.
  const std::string block = text.substr(at + 12, text.find("ENDPROPIN") - at - 12);
  EXPECT_EQ(block.rfind("C ", 0), 0u);  // longer than 79 characters: wrapped, continued
  for (size_t p = 0; p < block.size();) {
    const size_t e = block.find('\n', p);
    // The length leaves out the newline but counts a leading C and space.
    EXPECT_LE(e - p, 81u);
    p = e + 1;
  }
  MolList other;
  MoleculeRecord* n = other.Add();
  ASSERT_EQ(ReadStructure(text.c_str(), n->mainStructure, nullptr), 0);
  for (int k = 0; k < 3; ++k) EXPECT_EQ(readBack.options[k], setup.options[k]);
  EXPECT_EQ(readBack.optionText, setup.optionText);
  // The hook holds references to this test's locals, so it is removed before they go out of scope.
  structureTextHooks() = {};
}

TEST(Propin, KeywordTestsAndArchiveRecords) {
  struct Case {
    const char* word;
    int prop, graph;
  };
  // Case and a trailing value do not matter, and PRINTVIBWHATEVER passes on its beginning alone.
  // An empty word is neither kind.
  const Case cases[] = {{"THERMO", 1, 0},     {"thermo=2", 1, 0}, {"PROP:ANY", 1, 0},  {"PRINTVIBWHATEVER", 1, 0},
                        {"OPT", 0, 0},        {"GRAPH:X", 0, 1},  {"GRAPH1:X", 0, 1},   {"dumpvolume", 0, 1},
                        {"MAXPROPW=3", 1, 0}, {"", 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.word);
    EXPECT_EQ(IsProp(c.word), c.prop);
    EXPECT_EQ(IsWordGraph(c.word), c.graph);
  }
  EXPECT_STREQ(ListProp(0), "PRINTMO");
  // Index 84 gives an empty string and 85 null, so only null marks the end of the list.
  EXPECT_STREQ(ListProp(84), "");
  EXPECT_EQ(ListProp(85), nullptr);
  std::string out;
  MakeProparcInitKeywordsBuffer(out, "OPT B3LYP");
  // The 2 is the number of quoted words that follow.
  EXPECT_EQ(out, "PROP STRING INITIAL_KEYWORDS 2 BEGIN\n     \"OPT\"\n     \"B3LYP\"\nEND\nPROP STRING MAC_PRO_MARKER = \"YES\"\n");
  std::string none;
  // Blank input yields nothing at all, not even the marker record.
  MakeProparcInitKeywordsBuffer(none, "  ");
  EXPECT_EQ(none, "");
}

}  // namespace
