// Developer tool, not installed: reads an XYZ file (and optionally its bonds) into the molecule
// model and prints what the model makes of it, one record per line, atoms numbered from 1:
//   atoms N / weight W / bond I J TYPE / ring SIZE: I J ... / aromatic I J / hbond H ACCEPTOR /
//   fragment K: I J ... / label I TEXT / rs I R|S / fold bond I J N / fold ring I N /
//   method SYSTEMATIC|MONTECARLO CONFORMERS
// usage: model_dump FILE.xyz [BONDS]   BONDS: lines "I J TYPE" (1-based; type 5 aromatic)
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "qv/chem/elements.h"
#include "qv/model/molecule.h"
#include "qv/toolkit/cmol.h"
#include "qv/toolkit/folds.h"
#include "qv/toolkit/stereo.h"

using namespace qv;

namespace {

// Returns 1 so that main can report and leave in one statement. The text goes to stderr, and main
// calls this only ahead of its first printf, so a failed run leaves no partial records from main
// on stdout.
int fail(const std::string& why) {
  std::cerr << "model_dump: " << why << "\n";
  return 1;
}

// Owns the molecule data: the destructor releases it on every return from main, including the
// early failures. Copying is deleted because two copies would free the same data. The pointers in
// atoms are borrowed, kept in file order.
struct Dump {
  _Molecule m{};
  std::vector<_Center*> atoms;
  Dump() { initMolecule(&m, 1); }
  ~Dump() { freeMoleculeData(&m); }
  Dump(const Dump&) = delete;
  Dump& operator=(const Dump&) = delete;
  // Finds the atom by pointer identity, so the number is its place in the input file, whatever
  // order the model keeps. A pointer not in the list gives 0, which no real atom has, as atoms[0]
  // answers 1.
  int number(const _Center* a) const {
    for (size_t i = 0; i < atoms.size(); ++i)
      if (atoms[i] == a) return static_cast<int>(i) + 1;
    return 0;
  }
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) return fail("usage: model_dump FILE.xyz [BONDS]");
  std::ifstream xyz(argv[1]);
  if (!xyz) return fail(std::string("cannot read ") + argv[1]);
  std::string line;
  long count = -1;
  // The tests run left to right, so count is compared only once it has been parsed. Text after the
  // number is ignored: "3 water" gives 3.
  if (!std::getline(xyz, line) || !(std::istringstream(line) >> count) || count < 0 || count > 1000000)
    return fail("the first line is not an atom count");
  std::getline(xyz, line);  // comment
  Dump d;
  for (long i = 0; i < count; ++i) {
    std::string symbol;
    double x, y, z;
    if (!std::getline(xyz, line) || !(std::istringstream(line) >> symbol >> x >> y >> z))
      return fail("atom line " + std::to_string(i + 1) + " is missing or unreadable");
    const int element = atomName2Num(symbol.c_str());
    if (!element) return fail("unknown element " + symbol);
    _Center* a = insertAtom(&d.m, nullptr, element, 0, 0, x, y, z);
    if (!a) return fail("out of memory");
    // Keeps entry i equal to atom i + 1 of the file; the bond lines and number() both depend on
    // it.
    d.atoms.push_back(a);
  }
  _Structure* s = d.m.mainStructure;
  if (argc == 3) {
    std::ifstream bonds(argv[2]);
    if (!bonds) return fail(std::string("cannot read ") + argv[2]);
    while (std::getline(bonds, line)) {
      std::istringstream in(line);
      long i, j;
      // Stays 1 for a line such as "1 2", where extraction meets the end of the line before it
      // stores anything.
      int type = 1;
      // Blank lines and lines that do not begin with two integers are skipped, not refused.
      if (!(in >> i >> j)) continue;
      in >> type;
      // Must come before the indexing below, which subtracts 1 from i and j without a check of its
      // own.
      if (i < 1 || j < 1 || i > count || j > count || i == j || type < 0 || type > 5)
        return fail("bad bond line: " + line);
      if (!insertLink(&d.m, d.atoms[static_cast<size_t>(i - 1)], d.atoms[static_cast<size_t>(j - 1)], type))
        return fail("bond refused: " + line);
    }
  } else {
    int inserted = 0;
    linkSet2(s, &inserted);
  }
  // Shapes as a reader leaves them, so the ring and aromaticity rules see trigonal atoms.
  for (_Center* a : d.atoms)
    if (a->hybrid == 0) a->hybrid = CenterDeduceType(a);
  fillLabels(s);
  verifyFragments(&d.m);
  GrowCycles(&d.m);
  ForceAromatic(&d.m);
  AddHydrogenBonds(&d.m);
  checkChirality(&d.m);

  std::printf("atoms %ld\n", count);
  std::printf("weight %.4f\n", MolecularWeight(&d.m));
  // Runs after ForceAromatic, so the types are those the model ends up with; a bond of type
  // kLinkAromatic is listed again further down.
  for (int i = 0; i < s->linkCount; ++i) {
    const _Link* l = s->links[i];
    std::printf("bond %d %d %d\n", d.number(l->center1), d.number(l->center2), l->type);
  }
  for (int i = 0; i < d.m.cycleCount; ++i) {
    const _Cycle* r = d.m.cycles[i];
    // A closed ring has as many atoms as links, so the link count sizes the buffer that is filled
    // through a raw pointer.
    std::vector<_Center*> ring(static_cast<size_t>(r->links->count));
    GetCycleCentersVector(r, ring.data());
    std::printf("ring %d:", r->links->count);
    for (const _Center* a : ring) std::printf(" %d", d.number(a));
    std::printf("\n");
  }
  for (int i = 0; i < s->linkCount; ++i)
    if (s->links[i]->type == kLinkAromatic)
      std::printf("aromatic %d %d\n", d.number(s->links[i]->center1), d.number(s->links[i]->center2));
  for (int i = 0; i < d.m.hbondCount; ++i) {
    const _Link* h = d.m.hbonds[i];
    // The hydrogen may be at either end: with oxygen as center1 and hydrogen as center2, the test
    // fails, center2 is taken and center1 becomes the acceptor.
    const _Center* hydrogen = h->center1->atomicNumber == 1 ? h->center1 : h->center2;
    const _Center* acceptor = hydrogen == h->center1 ? h->center2 : h->center1;
    std::printf("hbond %d %d\n", d.number(hydrogen), d.number(acceptor));
  }
  int k = 0;
  for (const _Structure* f = d.m.fragments; f && k < d.m.fragmentCount; f = f->nextFragment) {
    std::printf("fragment %d:", ++k);
    for (int i = 0; i < f->centerCount; ++i) std::printf(" %d", d.number(f->centers[i]));
    std::printf("\n");
  }
  for (const _Center* a : d.atoms)
    std::printf("label %d %s\n", d.number(a), a->shortLabel ? a->shortLabel : "");
  for (const _Center* a : d.atoms)
    if (a->chirality == kRSR || a->chirality == kRSS) std::printf("rs %d %s\n", d.number(a), a->chirality == kRSR ? "R" : "S");

  if (C_mol* c = createCMol(s)) {
    // The extra element keeps data() pointing at real storage when there are no bonds. ringFolds
    // is indexed by atom, not by ring.
    std::vector<int> bondFolds(static_cast<size_t>(c->bondCount) + 1), ringFolds(static_cast<size_t>(c->atomCount) + 1);
    int method = kMethodSystematic;
    if (C_selectBR(c, bondFolds.data(), ringFolds.data(), &method)) {
      for (int j = 0; j < c->bondCount && j < s->linkCount; ++j)
        if (bondFolds[static_cast<size_t>(j)] >= 2)
          std::printf("fold bond %d %d %d\n", d.number(s->links[j]->center1), d.number(s->links[j]->center2),
                      bondFolds[static_cast<size_t>(j)]);
      for (int i = 0; i < c->atomCount && i < s->centerCount; ++i)
        if (ringFolds[static_cast<size_t>(i)] >= 2) std::printf("fold ring %d %d\n", d.number(s->centers[i]), ringFolds[static_cast<size_t>(i)]);
      long cycles = 0;
      // Takes the folds and method left by C_selectBR, so it has to follow that call.
      if (C_getCyclesBR(c, bondFolds.data(), ringFolds.data(), &method, &cycles))
        std::printf("method %s %ld\n", method == kMethodSystematic ? "SYSTEMATIC" : "MONTECARLO", cycles);
    }
    C_freeMolecule(c);
  }
  return 0;
}
