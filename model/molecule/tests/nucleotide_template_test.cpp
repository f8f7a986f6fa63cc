// The model kit's nucleotide templates: what each entry holds, the linker's coincidences, bonds
// that perception finds again, and strands built at the helix presets.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "model_fixture.h"
#include "qv/molecule/molecule.h"

using qv::molecule::CenterGroup;
using qv::molecule::CenterRecord;
using qv::molecule::freeNucleotideTemplates;
using qv::molecule::kCenterOpenValence;
using qv::molecule::kNucleotideTemplateSlots;
using qv::molecule::LinkRecord;
using qv::molecule::MoleculeRecord;
using qv::molecule::NucleotideRecord;
using qv::molecule::nucleotideTemplates;
using qv::molecule::NucLetterToCode;
using qv::molecule::StructureRecord;

using namespace qv;

namespace {

struct Library {
  MoleculeRecord lib{};
  Library() {
    EXPECT_EQ(initMolecule(&lib, 1), 0);
    LoadNucleotides(&lib);
  }
  ~Library() {
    freeNucleotideTemplates();
    freeMoleculeData(&lib);
  }
  Library(const Library&) = delete;
  Library& operator=(const Library&) = delete;
  const CenterGroup* group(int slot) const { return nucleotideTemplates()[slot]; }
  const NucleotideRecord* record(int slot) const {
    return static_cast<const NucleotideRecord*>(GetFirstObjectByType(&group(slot)->objects, 4));
  }
};

double distance(const CenterRecord* a, const CenterRecord* b) {
  return std::hypot(a->x - b->x, a->y - b->y, a->z - b->z);
}

const CenterRecord* named(const CenterGroup* g, const char* name) {
  for (int i = 0; i < g->count; ++i)
    if (std::string(g->atoms[i]->shortLabel) == name) return g->atoms[i];
  return nullptr;
}

bool isLinker(int slot) { return slot % 6 == 0; }
int formOf(int slot) { return (slot - 1) % 12 < 6 ? 1 : 2; }

}  // namespace

TEST(NucleotideTemplates, EveryEntryHoldsItsAtomsRecordAndLinkerEnds) {
  Library t;
  EXPECT_EQ(nucleotideTemplates()[0], nullptr);
  // Atoms per entry: DNA A G T C U, linker; RNA has one more per nucleotide (the 2' hydroxyl).
  const int dna[6] = {31, 32, 31, 29, 28, 5};
  const char* letters = "AGTCU";
  for (int slot = 1; slot < kNucleotideTemplateSlots; ++slot) {
    SCOPED_TRACE(slot);
    const CenterGroup* g = t.group(slot);
    ASSERT_NE(g, nullptr);
    const int k = (slot - 1) % 6;
    const bool rna = slot > 12;
    EXPECT_EQ(g->count, dna[k] + (rna && k < 5 ? 1 : 0));
    if (isLinker(slot)) {
      EXPECT_EQ(g->objects.count, 0);
      EXPECT_STREQ(g->atoms[0]->shortLabel, "P");
      EXPECT_EQ(g->atoms[4]->hybrid, slot == 24 ? 3 : 1);
      // Entries 18 and 24 repeat 6 and 12.
      if (slot > 12) {
        for (int i = 0; i < 5; ++i) EXPECT_EQ(g->atoms[i]->x, t.group(slot - 12)->atoms[i]->x);
      }
      continue;
    }
    const NucleotideRecord* r = t.record(slot);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->code, k + 1);
    EXPECT_EQ(std::string(r->residue->name), std::string(1, letters[k]));
    EXPECT_EQ(r->residue->atomCount, g->count);
    EXPECT_STREQ(r->atomO5->shortLabel, "O5*");
    EXPECT_STREQ(r->atomO3->shortLabel, "O3*");
    EXPECT_EQ(r->atomO3, g->atoms[rna ? 16 : 15]);
    EXPECT_EQ(IsValidNucleotide(r), 0);  // P, O1P and O2P come with the linker
    EXPECT_EQ(named(g, "O2*") != nullptr, rna);
    // The form's linker needs no transformation: its P on H5T, its xO2 on O5*.
    const CenterGroup* linker = t.group(formOf(slot) == 1 ? 6 : 12);
    EXPECT_LT(distance(linker->atoms[0], named(g, "H5T")), 1e-3);
    EXPECT_LT(distance(linker->atoms[4], r->atomO5), 1e-3);
    for (const char* open : {"H5T", "xx"}) EXPECT_NE(named(g, open)->flags & kCenterOpenValence, 0u) << open;
  }
}

// The bonds of every template, open valences aside, are what perception finds in its coordinates.
TEST(NucleotideTemplates, PerceptionFindsTheTemplatesBonds) {
  Library t;
  for (int slot = 1; slot < kNucleotideTemplateSlots; ++slot) {
    if (isLinker(slot)) continue;
    SCOPED_TRACE(slot);
    const CenterGroup* g = t.group(slot);
    EmptyMolecule bare;
    std::vector<int> index(static_cast<size_t>(g->count), -1);
    std::set<std::pair<int, int>> expected, found;
    int n = 0;
    for (int i = 0; i < g->count; ++i) {
      const CenterRecord* a = g->atoms[i];
      if (a->flags & kCenterOpenValence) continue;
      insertAtom(&bare.m, a->shortLabel, a->atomicNumber, 0, 0, a->x, a->y, a->z);
      index[static_cast<size_t>(i)] = n++;
    }
    for (int i = 0; i < g->count; ++i)
      for (int k = 0; k < g->atoms[i]->linkCount; ++k) {
        const LinkRecord* l = g->atoms[i]->links[k];
        int a = -1, b = -1;
        for (int j = 0; j < g->count; ++j) {
          if (g->atoms[j] == l->center1) a = index[static_cast<size_t>(j)];
          if (g->atoms[j] == l->center2) b = index[static_cast<size_t>(j)];
        }
        if (a >= 0 && b >= 0) expected.insert({std::min(a, b), std::max(a, b)});
      }
    int inserted = 0;
    linkSet2(bare.m.mainStructure, &inserted);
    const StructureRecord* s = bare.m.mainStructure;
    auto at = [&](const CenterRecord* c) {
      for (int i = 0; i < s->centerCount; ++i)
        if (s->centers[i] == c) return i;
      return -1;
    };
    for (int i = 0; i < s->linkCount; ++i) {
      const int a = at(s->links[i]->center1), b = at(s->links[i]->center2);
      found.insert({std::min(a, b), std::max(a, b)});
    }
    EXPECT_EQ(found, expected);
  }
}

namespace {

// Residue i of a strand: the template turned by -i x twist about z, then shifted by -i x rise.
void place(const CenterGroup* g, int i, double rise, double twist, bool complement = false) {
  const double a = -i * twist * M_PI / 180.0, c = std::cos(a), s = std::sin(a);
  for (int k = 0; k < g->count; ++k) {
    CenterRecord* atom = g->atoms[k];
    double x = atom->x, y = atom->y, z = atom->z;
    if (complement) y = -y, z = -z;  // a half turn about x
    atom->x = c * x - s * y, atom->y = s * x + c * y, atom->z = z - i * rise;
  }
}

}  // namespace

// Six residues at each form's preset: every O3* lies one P-O bond from the next residue's P, which
// sits on the open valence xx of the residue before it.
TEST(NucleotideTemplates, StrandsAtTheHelixPresetsCloseTheirPhosphates) {
  Library t;
  struct Form {
    int first, linker;
    double rise, twist;
  };
  for (const Form f : {Form{1, 6, 2.548, 32.7}, Form{7, 12, 3.375, 36.0}, Form{13, 18, 2.548, 32.7},
                       Form{19, 24, 3.375, 36.0}}) {
    SCOPED_TRACE(f.first);
    EmptyMolecule strand;
    std::vector<CenterGroup*> residues, linkers;
    const char* sequence = "AGTCAG";
    for (int i = 0; i < 6; ++i) {
      const int slot = f.first + NucLetterToCode(std::string(1, sequence[i]).c_str()) - 1;
      CenterGroup* r = AppendCenterGroup(t.group(slot), &strand.m);
      CenterGroup* l = AppendCenterGroup(t.group(f.linker), &strand.m);
      ASSERT_TRUE(r && l);
      place(r, i, f.rise, f.twist);
      place(l, i, f.rise, f.twist);
      residues.push_back(r);
      linkers.push_back(l);
    }
    for (int i = 1; i < 6; ++i) {
      const CenterRecord* o3 = named(residues[static_cast<size_t>(i - 1)], "O3*");
      const CenterRecord* p = linkers[static_cast<size_t>(i)]->atoms[0];
      EXPECT_NEAR(distance(o3, p), 1.6, 0.1) << i;
      EXPECT_LT(distance(named(residues[static_cast<size_t>(i - 1)], "xx"), p), 1e-3) << i;
      EXPECT_LT(distance(linkers[static_cast<size_t>(i)]->atoms[3], o3), 1e-2) << i;
    }
    for (CenterGroup*& g : residues) DisposeCenterGroup(&g);
    for (CenterGroup*& g : linkers) DisposeCenterGroup(&g);
  }
}

// In the second form the complement, turned half a turn about x, pairs with its strand:
// Watson-Crick hydrogen-bond distances between the bases.
TEST(NucleotideTemplates, SecondFormComplementsPairWithTheirBases) {
  Library t;
  struct Pair {
    int strand, complement;
    const char* a;
    const char* b;
  };
  for (const Pair p : {Pair{7, 9, "N1", "N3"}, Pair{7, 9, "N6", "O4"}, Pair{8, 10, "N1", "N3"},
                       Pair{8, 10, "O6", "N4"}, Pair{8, 10, "N2", "O2"}, Pair{19, 23, "N1", "N3"}}) {
    EmptyMolecule duplex;
    CenterGroup* s = AppendCenterGroup(t.group(p.strand), &duplex.m);
    CenterGroup* c = AppendCenterGroup(t.group(p.complement), &duplex.m);
    ASSERT_TRUE(s && c);
    place(c, 0, 0, 0, true);
    const double d = distance(named(s, p.a), named(c, p.b));
    EXPECT_GT(d, 2.4) << p.strand << " " << p.a;
    EXPECT_LT(d, 3.2) << p.strand << " " << p.a;
    DisposeCenterGroup(&s);
    DisposeCenterGroup(&c);
  }
}
