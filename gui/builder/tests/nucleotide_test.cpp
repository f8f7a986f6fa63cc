// Nucleic-acid strands from the kit: sequences, strand forms, the helix steps, the joined
// backbone and the antiparallel complement, and the refused clicks.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "../../../model/molecule/tests/fake_services.h"
#include "qv/builder/build_mode.h"
#include "qv/builder/nucleotides.h"
#include "qv/builder/units.h"
#include "qv/molecule/lists.h"

using qv::molecule::CenterRecord;
using qv::molecule::freeNucleotideTemplates;
using qv::molecule::kCenterOpenValence;
using qv::molecule::kResidueNucleotide;
using qv::molecule::MoleculeRecord;
using qv::molecule::NucleotideRecord;
using qv::molecule::ResidueRecord;

using namespace qv::builder;

namespace {

// Keeps the text of each alert where the application would show it, so a test can compare the
// whole list and also prove that nothing was raised.
class Host : public qvtest::FakeServices {
 public:
  std::vector<std::string> alerts;
  void alert(const char* text, int, int) override { alerts.emplace_back(text); }
};
// Counts bells apart from the alerts: beep() belongs to StatusSink, which World reaches through
// ListServices and its view, while alert() goes through the molecule's own services.
class Beeps : public qv::molecule::StatusSink {
 public:
  int beeps = 0;
  void beep() override { ++beeps; }
};

// Two molecules: lib is what the nucleotide templates are loaded from, m receives the strands
// under test. The view must be open before a build, or a refused click would have no counter to
// ring.
struct World {
  MoleculeRecord lib{}, m{};
  Host host;
  Beeps app;
  qv::molecule::ListServices services;
  qv::molecule::ViewerGLX* glx = nullptr;  // the main view: its owner hears the bell
  World() {
    services.status = &app;
    glx = qv::molecule::openGLX(&services);
    EXPECT_EQ(initMolecule(&lib, 1), 0);
    lib.services = host.services();
    LoadNucleotides(&lib);
    EXPECT_EQ(initMolecule(&m, 1), 0);
    m.services = host.services();
  }
  // Frees in the reverse of the order of use: the built molecule, the templates, then the library
  // they were loaded from. freeNucleotideTemplates() takes no argument, so the templates belong to
  // no single World and have to be dropped here before another one loads them.
  ~World() {
    freeMoleculeData(&m);
    freeNucleotideTemplates();
    freeMoleculeData(&lib);
    qv::molecule::closeGLX(glx);
  }
  // The destructor frees both molecules, and services points at this object's own app, so a copy
  // would free the records twice and ring the wrong counter.
  World(const World&) = delete;
  World& operator=(const World&) = delete;
  CenterRecord* build(const std::string& text, int strandForm, const double* point = nullptr, int helixForm = 1) {
    // Always the sequence-box route, so the base argument stays 0. The last two numbers are the
    // rise in angstroms and the twist in degrees that the duplex test measures again on the
    // result.
    return addNucleotide(&m, nullptr, point, true, text, 0, helixForm, strandForm, 2.548, 32.7);
  }
  // The chain's nucleotides in sequence-number order.
  std::vector<NucleotideRecord*> chain(int number) {
    std::vector<NucleotideRecord*> out;
    // The outer loop walks the sequence numbers 1 to 99, so the order does not depend on how
    // m.residues is stored. An unknown chain number gives an empty vector, which is how a missing
    // complement shows.
    for (int seq = 1; seq < 100; ++seq)
      for (int i = 0; i < m.residueCount; ++i) {
        ResidueRecord* r = m.residues[i];
        // The kind is tested before the cast below, because record is a NucleotideRecord only for
        // residues of that kind.
        if (r->chain && r->chain->number == number && r->seqNo == seq && r->kind == kResidueNucleotide)
          out.push_back(static_cast<NucleotideRecord*>(r->record));
      }
    return out;
  }
  int openValences() {
    int n = 0;
    for (int i = 0; i < m.mainStructure->centerCount; ++i) n += (m.mainStructure->centers[i]->flags & kCenterOpenValence) != 0;
    return n;
  }
};

// Matches the whole label and returns null when the residue lacks the atom; asking for O2* this
// way tells RNA sugars from DNA ones.
const CenterRecord* named(const NucleotideRecord* n, const char* name) {
  for (int i = 0; i < n->residue->atomCount; ++i)
    if (std::string(n->residue->atoms[i]->shortLabel) == name) return n->residue->atoms[i];
  return nullptr;
}

double distance(const CenterRecord* a, const CenterRecord* b) { return std::hypot(a->x - b->x, a->y - b->y, a->z - b->z); }

// O3* of one residue bonded to the P of the other, at a P-O bond length.
void expectJoined(const NucleotideRecord* from3, const NucleotideRecord* to5) {
  // A failed ASSERT leaves only this helper, not the calling test; it is fatal here because the
  // lines below dereference both atoms.
  ASSERT_TRUE(from3->atomO3 && to5->atomP);
  EXPECT_TRUE(isBonded(from3->atomO3, to5->atomP));
  EXPECT_NEAR(distance(from3->atomO3, to5->atomP), 1.6, 0.1);
  EXPECT_TRUE(isBonded(to5->atomP, to5->atomO5));
}

TEST(Nucleotides, ADuplexOfFourStepsDownTheAxisAndRunsAntiparallel) {
  World w;
  CenterRecord* first = w.build("ATGC", 0);
  ASSERT_NE(first, nullptr);
  EXPECT_NE(first->flags & kCenterOpenValence, 0u);
  const std::vector<NucleotideRecord*> strand = w.chain(1), comp = w.chain(2);
  ASSERT_EQ(strand.size(), 4u);
  ASSERT_EQ(comp.size(), 4u);
  // The returned valence must hang on the first residue's O5*. Either end of the link may be that
  // oxygen, so both are compared.
  EXPECT_EQ(first->links[0]->center1 == strand[0]->atomO5 || first->links[0]->center2 == strand[0]->atomO5, true);
  std::string s, c;
  // comp[i] is the partner of strand[i], not the i-th residue from its own 5' end: A, T, G, C pair
  // with T, A, C, G.
  for (size_t i = 0; i < 4; ++i) s += strand[i]->residue->name, c += comp[i]->residue->name;
  EXPECT_EQ(s, "ATGC");
  EXPECT_EQ(c, "TACG");
  for (size_t i = 1; i < 4; ++i) {
    SCOPED_TRACE(i);
    // Each residue 2.548 A further down z and turned -32.7 degrees about it (O5* sits alike in
    // every template of a form).
    const CenterRecord* a = strand[i - 1]->atomO5;
    const CenterRecord* b = strand[i]->atomO5;
    EXPECT_NEAR(b->z - a->z, -2.548, 1e-9);
    double turn = std::atan2(b->y, b->x) - std::atan2(a->y, a->x);
    // Folds the difference into -180 to 180 degrees. A step from -170 to 157.3 gives 327.3 raw and
    // -32.7 after folding.
    turn = std::remainder(turn, 2 * M_PI) * 180 / M_PI;
    EXPECT_NEAR(turn, -32.7, 1e-9);
    EXPECT_NEAR(std::hypot(a->x, a->y), std::hypot(b->x, b->y), 1e-9);
    expectJoined(strand[i - 1], strand[i]);
    // The complement runs the other way: residue i's O3* meets residue i-1's phosphate.
    expectJoined(comp[i], comp[i - 1]);
    // With i from 1 to 3 this covers the residues whose phosphate was joined: strand 1 to 3 and
    // complement 0 to 2. The two 5' ends, strand[0] and comp[3], are not asked.
    EXPECT_EQ(IsValidNucleotide(strand[i]), 1);
    EXPECT_EQ(IsValidNucleotide(comp[i - 1]), 1);
  }
  // Only the ends keep open valences: each strand's 5' and 3' ends.
  EXPECT_EQ(w.openValences(), 4);
  // Paired strands share no bond, so a duplex counts as two fragments.
  EXPECT_EQ(w.m.fragmentCount, 2);
  EXPECT_EQ(w.app.beeps, 0);
}

// Reads each form from its residue names and sugars: A is answered by T in a DNA complement and by
// U in an RNA one, and O2* must be present exactly where the table says RNA.
TEST(Nucleotides, StrandFormsChooseTheSetsAndTheComplement) {
  struct Case {
    int form;
    const char* strand;
    const char* complement;  // "" for a single strand
    bool strandRna, complementRna;
  } cases[] = {
      {0, "AG", "TC", false, false}, {1, "AG", "", false, false}, {2, "AG", "UC", false, true},
      {3, "AG", "UC", true, true},   {4, "AG", "", true, false},  {5, "AG", "TC", true, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.form);
    World w;
    ASSERT_NE(w.build("a-g", k.form), nullptr);
    const std::vector<NucleotideRecord*> strand = w.chain(1), comp = w.chain(2);
    std::string s, c;
    for (const NucleotideRecord* n : strand) s += n->residue->name;
    for (const NucleotideRecord* n : comp) c += n->residue->name;
    EXPECT_EQ(s, k.strand);
    EXPECT_EQ(c, k.complement);
    EXPECT_EQ(w.m.chainCount, *k.complement ? 2 : 1);
    EXPECT_EQ(named(strand[0], "O2*") != nullptr, k.strandRna);
    // The single-strand forms leave comp empty, so comp[0] may be read only when a complement is
    // expected.
    if (*k.complement) {
      EXPECT_EQ(named(comp[0], "O2*") != nullptr, k.complementRna);
    }
  }
}

TEST(Nucleotides, TheHelixAxisPassesThroughThePointAndANewStrandTakesNewChains) {
  World w;
  ASSERT_NE(w.build("G", 1), nullptr);
  // The same base built without a point serves as the zero: the second G's C1* must differ from
  // this one by exactly the point, 10, -4 and 7.
  const CenterRecord* origin = named(w.chain(1)[0], "C1*");
  const double point[3] = {10, -4, 7};
  ASSERT_NE(w.build("G", 1, point), nullptr);
  ASSERT_EQ(w.chain(2).size(), 1u);
  const CenterRecord* moved = named(w.chain(2)[0], "C1*");
  EXPECT_NEAR(moved->x - origin->x, 10, 1e-9);
  EXPECT_NEAR(moved->y - origin->y, -4, 1e-9);
  EXPECT_NEAR(moved->z - origin->z, 7, 1e-9);
  // The kit's base without the sequence box.
  ASSERT_NE(addNucleotide(&w.m, nullptr, nullptr, false, "", 5, 2, 4, 3.375, 36), nullptr);
  // With the box off the text is not used: base 5 in strand form 4 gives a single U, on chain 3
  // since two strands exist already.
  ASSERT_EQ(w.chain(3).size(), 1u);
  EXPECT_STREQ(w.chain(3)[0]->residue->name, "U");
}

TEST(Nucleotides, RefusedClicksAddNothing) {
  struct Case {
    const char* label;
    bool openValence, sequenceBox;
    const char* text;
    int base;
    int beeps;
    const char* alert;
  } cases[] = {
      {"a free valence", true, false, "", 1, 1, nullptr},
      {"no base chosen", false, false, "", 0, 1, nullptr},
      {"empty sequence", false, true, " - ", 1, 1, nullptr},
      {"unknown token", false, true, "A X G", 1, 0,
       "\"X\" isn't a valid nucleotide name.\nPlease change this to a valid nucleotide name."},
      {"a word, not a letter", false, true, "ade", 1, 0,
       "\"ade\" isn't a valid nucleotide name.\nPlease change this to a valid nucleotide name."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    World w;
    CenterRecord* fv = nullptr;
    if (c.openValence) {
      CenterRecord* o = insertAtom(&w.m, nullptr, 8, 4, 0, 0, 0, 0);
      fv = insertAtom(&w.m, nullptr, 1, 1, 1, 1, 0, 0);
      insertLink(&w.m, o, fv, 1);
    }
    // Taken after the setup atoms went in, so the free-valence row compares against 2 atoms and
    // the others against 0.
    const int before = w.m.mainStructure->centerCount;
    EXPECT_EQ(addNucleotide(&w.m, fv, nullptr, c.sequenceBox, c.text, c.base, 1, 0, 2.548, 32.7), nullptr);
    EXPECT_EQ(w.m.mainStructure->centerCount, before);
    EXPECT_EQ(w.m.residueCount, 0);
    // In these rows a refusal either beeps or alerts, not both: a bad click or empty sequence
    // rings once, a bad name raises one alert. In "A X G" the valid A before the X must not be
    // left behind.
    EXPECT_EQ(w.app.beeps, c.beeps);
    EXPECT_EQ(w.host.alerts, c.alert ? std::vector<std::string>{c.alert} : std::vector<std::string>{});
  }
}

TEST(Nucleotides, TheBuildModeClickBuildsFromTheKitsChoice) {
  World w;
  BuildContext builder;
  builder.mode.kitLevel = 4;
  builder.mode.nucleotideBase = 2;
  const double point[3] = {0, 0, 0};
  ASSERT_EQ(BuilderAdd(builder, &w.m, BuildPick{}, point, 0x800), 1);
  EXPECT_EQ(w.chain(1).size(), 1u);
  EXPECT_EQ(w.chain(2).size(), 1u);
  // The complement reveals the choice: C pairs with G, so base 2 is G. No strand form is set here,
  // so the builder's default has to be a double strand.
  EXPECT_STREQ(w.chain(2)[0]->residue->name, "C");
}

}  // namespace
