// Developer tool, not installed: reads an XYZ file (and optionally its bonds) into the molecule
// model and prints what the model makes of it, one record per line, atoms numbered from 1:
//   atoms N / weight W / bond I J TYPE / ring SIZE: I J ... / aromatic I J / hbond H ACCEPTOR /
//   fragment K: I J ... / label I TEXT / rs I R|S / fold bond I J N / fold ring I N /
//   method SYSTEMATIC|MONTECARLO CONFORMERS /
//   with --query: mappings N / map K: T1 T2 ... (the target atom of each query atom) / score K S
//   with --tautomers: tautomers N / tautomer K: H on I J ... (hetero atoms then bearing hydrogens)
//   with --arrow: code C1 C2 ... 0 (the transition code); with --db too: reaction NAME|No Match
// usage: model_dump FILE.xyz [BONDS] [--query QUERY.xyz [--query-bonds BONDS]]
//                   [--tautomers] [--arrow A,B,C,D ...] [--db TEMPLATES]
//   an arrow moves the electrons of the pair A-B (atom, or bond with B) onto C-D (0 for none)
//   BONDS: lines "I J TYPE" (1-based; type 5 aromatic)
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "qv/chem/elements.h"
#include "qv/formats/model_text.h"
#include "qv/molecule/lists.h"
#include "qv/molecule/molecule.h"
#include "qv/molecule/tautomers.h"
#include "qv/toolkit/cmol.h"
#include "qv/toolkit/align.h"
#include "qv/toolkit/folds.h"
#include "qv/toolkit/mapping.h"
#include "qv/toolkit/stereo.h"
#include "qv/reactions/reaction.h"

using qv::formats::StructureTextDocuments;
using qv::molecule::ListServices;
using qv::molecule::CenterRecord;
using qv::molecule::CycleRecord;
using qv::molecule::DocInfo;
using qv::molecule::kLinkAromatic;
using qv::molecule::kMaxTautomerListMolecules;
using qv::molecule::LinkRecord;
using qv::molecule::MoleculeList;
using qv::molecule::MoleculeRecord;
using qv::molecule::openGLX;
using qv::molecule::StructureRecord;
using qv::molecule::ViewerGLX;
using qv::reactions::C_startReaction;
using qv::reactions::getTransitionCode;
using qv::toolkit::C_mol;
using qv::toolkit::checkChirality;
using qv::toolkit::createCMol;
using qv::toolkit::kMapSame;
using qv::toolkit::kMaxListResults;
using qv::toolkit::kMethodSystematic;
using qv::toolkit::kRSR;
using qv::toolkit::kRSS;

using namespace qv;
using qv::chem::atomName2Num;

namespace {

int fail(const std::string& why) {
  std::cerr << "model_dump: " << why << "\n";
  return 1;
}

struct Dump {
  MoleculeRecord own{};
  MoleculeRecord& m;
  std::vector<CenterRecord*> atoms;
  explicit Dump(MoleculeRecord* in = nullptr) : m(in ? *in : own) {
    if (!in) initMolecule(&own, 1);
  }
  ~Dump() {
    if (&m == &own) freeMoleculeData(&own);
  }
  Dump(const Dump&) = delete;
  Dump& operator=(const Dump&) = delete;
  int number(const CenterRecord* a) const {
    for (size_t i = 0; i < atoms.size(); ++i)
      if (atoms[i] == a) return static_cast<int>(i) + 1;
    return 0;
  }
};

// A list document around the molecule, as the tautomer mode needs one; freed with it.
struct ListHome {
  StructureTextDocuments documents;
  ListServices services;
  ViewerGLX* glx = nullptr;
  DocInfo* doc = nullptr;
  MoleculeRecord* molecule = nullptr;
  ListHome() {
    services.documents = &documents;
    glx = openGLX(&services);
    if (glx && NewListDocument(&doc, glx->pools) == 0 && doc)
      molecule = NewPlainListMolecule(static_cast<MoleculeList*>(doc->content), glx, nullptr);
  }
  ~ListHome() {
    if (doc) documents.disposeDocument(doc);
    if (glx) closeGLX(glx);
  }
  ListHome(const ListHome&) = delete;
  ListHome& operator=(const ListHome&) = delete;
};

// The candidates of the tautomer mode in its order, each as the hetero atoms that then carry
// hydrogens (atom numbers of the structure, which keeps its order).
void printTautomers(MoleculeRecord* m) {
  if (!IsTautomer(m)) {
    std::printf("tautomers 0\n");
    return;
  }
  std::vector<std::string> rows;
  for (int step = 0; step < kMaxTautomerListMolecules; ++step) {
    TautomerNext(m);
    if (m->tautomerCursor[0] == 0 && m->tautomerCursor[1] == 0) break;
    std::string row;
    const StructureRecord* s = m->mainStructure;
    for (int i = 0; i < s->centerCount; ++i) {
      const CenterRecord* a = s->centers[i];
      if (a->atomicNumber != 1 && a->atomicNumber != 6 && CountNeighborHydrogens(a) > 0)
        row += " " + std::to_string(i + 1);
    }
    rows.push_back(row);
  }
  std::printf("tautomers %zu\n", rows.size());
  for (size_t k = 0; k < rows.size(); ++k) std::printf("tautomer %zu: H on%s\n", k + 1, rows[k].c_str());
}

// Reads the XYZ file (and bonds, when given, else perceives them) into d; an error text or "".
std::string load(const std::string& path, const std::string& bondsPath, Dump& d) {
  std::ifstream xyz(path);
  if (!xyz) return "cannot read " + path;
  std::string line;
  long count = -1;
  if (!std::getline(xyz, line) || !(std::istringstream(line) >> count) || count < 0 || count > 1000000)
    return "the first line is not an atom count";
  std::getline(xyz, line);  // comment
  for (long i = 0; i < count; ++i) {
    std::string symbol;
    double x, y, z;
    if (!std::getline(xyz, line) || !(std::istringstream(line) >> symbol >> x >> y >> z))
      return "atom line " + std::to_string(i + 1) + " is missing or unreadable";
    const int element = atomName2Num(symbol.c_str());
    if (!element) return "unknown element " + symbol;
    CenterRecord* a = insertAtom(&d.m, nullptr, element, 0, 0, x, y, z);
    if (!a) return "out of memory";
    d.atoms.push_back(a);
  }
  StructureRecord* s = d.m.mainStructure;
  if (!bondsPath.empty()) {
    std::ifstream bonds(bondsPath);
    if (!bonds) return "cannot read " + bondsPath;
    while (std::getline(bonds, line)) {
      std::istringstream in(line);
      long i, j;
      int type = 1;
      if (!(in >> i >> j)) continue;
      in >> type;
      if (i < 1 || j < 1 || i > count || j > count || i == j || type < 0 || type > 5) return "bad bond line: " + line;
      if (!insertLink(&d.m, d.atoms[static_cast<size_t>(i - 1)], d.atoms[static_cast<size_t>(j - 1)], type))
        return "bond refused: " + line;
    }
  } else {
    int inserted = 0;
    linkSet2(s, &inserted);
  }
  // Shapes as a reader leaves them, so the ring and aromaticity rules see trigonal atoms.
  for (CenterRecord* a : d.atoms)
    if (a->hybrid == 0) a->hybrid = CenterDeduceType(a);
  fillLabels(s);
  verifyFragments(&d.m);
  GrowCycles(&d.m);
  ForceAromatic(&d.m);
  return "";
}

// The query's mappings onto the target (elements and bonds kept), each with the score of the
// query fitted onto the mapped target atoms.
void printMappings(Dump& target, Dump& query) {
  C_mol* t = createCMol(target.m.mainStructure);
  C_mol* q = createCMol(query.m.mainStructure);
  if (t && q) {
    const size_t n = static_cast<size_t>(q->atomCount);
    std::vector<int> codes(n, kMapSame);
    std::vector<std::vector<int>> found(kMaxListResults, std::vector<int>(n, -1));
    int* results[kMaxListResults];
    for (int k = 0; k < kMaxListResults; ++k) results[k] = found[static_cast<size_t>(k)].data();
    int count = 0;
    const int depth = mapSub(q, t, codes.data(), results, nullptr, &count, kMaxListResults, nullptr, 0, 0);
    if (depth != static_cast<int>(n)) count = 0;
    std::printf("mappings %d\n", count);
    for (int k = 0; k < count; ++k) {
      std::printf("map %d:", k + 1);
      for (size_t i = 0; i < n; ++i) std::printf(" %d", found[static_cast<size_t>(k)][i] + 1);
      std::printf("\n");
      // Fitted on copies, so every map starts from the file's coordinates.
      C_mol* tc = createCMol(target.m.mainStructure);
      C_mol* qc = createCMol(query.m.mainStructure);
      if (tc && qc) std::printf("score %d %.6f\n", k + 1, alignMapMols(qc, tc, found[static_cast<size_t>(k)].data(), nullptr, nullptr));
      if (tc) C_freeMolecule(tc);
      if (qc) C_freeMolecule(qc);
    }
  }
  if (t) C_freeMolecule(t);
  if (q) C_freeMolecule(q);
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> positional;
  std::string queryPath, queryBonds, dbPath;
  std::vector<std::vector<int>> arrows;
  bool tautomers = false;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if ((a == "--query" || a == "--query-bonds") && i + 1 < argc) (a == "--query" ? queryPath : queryBonds) = argv[++i];
    else if (a == "--db" && i + 1 < argc) dbPath = argv[++i];
    else if (a == "--tautomers") tautomers = true;
    else if (a == "--arrow" && i + 1 < argc) {
      std::vector<int> ends;
      std::stringstream in(argv[++i]);
      for (std::string part; std::getline(in, part, ',');) {
        char* end = nullptr;
        const long v = std::strtol(part.c_str(), &end, 10);
        if (part.empty() || *end || v < 0 || v > 1000000) return fail("bad arrow " + std::string(argv[i]));
        ends.push_back(static_cast<int>(v));
      }
      if (ends.size() != 4) return fail("an arrow takes four atoms: " + std::string(argv[i]));
      arrows.push_back(ends);
    }
    else if (a.rfind("--", 0) == 0) return fail("unknown option " + a);
    else positional.push_back(a);
  }
  if (positional.empty() || positional.size() > 2 || (!queryBonds.empty() && queryPath.empty()))
    return fail("usage: model_dump FILE.xyz [BONDS] [--query QUERY.xyz [--query-bonds BONDS]]");
  std::unique_ptr<ListHome> home;
  if (tautomers) {
    home = std::make_unique<ListHome>();
    if (!home->molecule) return fail("no list document for the tautomer mode");
  }
  Dump d(home ? home->molecule : nullptr);
  if (std::string why = load(positional[0], positional.size() > 1 ? positional[1] : "", d); !why.empty()) return fail(why);
  Dump query;
  if (!queryPath.empty())
    if (std::string why = load(queryPath, queryBonds, query); !why.empty()) return fail(why);
  StructureRecord* s = d.m.mainStructure;
  const long count = static_cast<long>(d.atoms.size());
  for (const std::vector<int>& e : arrows)
    for (int v : e)
      if (v > count) return fail("an arrow names atom " + std::to_string(v) + " of " + std::to_string(count));
  AddHydrogenBonds(&d.m);
  checkChirality(&d.m);

  std::printf("atoms %ld\n", count);
  std::printf("weight %.4f\n", MolecularWeight(&d.m));
  for (int i = 0; i < s->linkCount; ++i) {
    const LinkRecord* l = s->links[i];
    std::printf("bond %d %d %d\n", d.number(l->center1), d.number(l->center2), l->type);
  }
  for (int i = 0; i < d.m.cycleCount; ++i) {
    const CycleRecord* r = d.m.cycles[i];
    std::vector<CenterRecord*> ring(static_cast<size_t>(r->links->count));
    GetCycleCentersVector(r, ring.data());
    std::printf("ring %d:", r->links->count);
    for (const CenterRecord* a : ring) std::printf(" %d", d.number(a));
    std::printf("\n");
  }
  for (int i = 0; i < s->linkCount; ++i)
    if (s->links[i]->type == kLinkAromatic)
      std::printf("aromatic %d %d\n", d.number(s->links[i]->center1), d.number(s->links[i]->center2));
  for (int i = 0; i < d.m.hbondCount; ++i) {
    const LinkRecord* h = d.m.hbonds[i];
    const CenterRecord* hydrogen = h->center1->atomicNumber == 1 ? h->center1 : h->center2;
    const CenterRecord* acceptor = hydrogen == h->center1 ? h->center2 : h->center1;
    std::printf("hbond %d %d\n", d.number(hydrogen), d.number(acceptor));
  }
  int k = 0;
  for (const StructureRecord* f = d.m.fragments; f && k < d.m.fragmentCount; f = f->nextFragment) {
    std::printf("fragment %d:", ++k);
    for (int i = 0; i < f->centerCount; ++i) std::printf(" %d", d.number(f->centers[i]));
    std::printf("\n");
  }
  for (const CenterRecord* a : d.atoms)
    std::printf("label %d %s\n", d.number(a), a->shortLabel ? a->shortLabel : "");
  for (const CenterRecord* a : d.atoms)
    if (a->chirality == kRSR || a->chirality == kRSS) std::printf("rs %d %s\n", d.number(a), a->chirality == kRSR ? "R" : "S");

  if (C_mol* c = createCMol(s)) {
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
      if (C_getCyclesBR(c, bondFolds.data(), ringFolds.data(), &method, &cycles))
        std::printf("method %s %ld\n", method == kMethodSystematic ? "SYSTEMATIC" : "MONTECARLO", cycles);
    }
    C_freeMolecule(c);
  }
  if (!queryPath.empty()) printMappings(d, query);
  if (!arrows.empty()) {
    C_mol* c = createCMol(s);
    if (!c) return fail("out of memory");
    for (size_t k = 0; k < arrows.size(); ++k) {
      const std::vector<int>& e = arrows[k];
      C_setTransition(c, static_cast<int>(k), e[0] - 1, e[1] - 1, e[2] - 1, e[3] - 1);
    }
    if (int* code = getTransitionCode(c)) {
      std::printf("code");
      for (int i = 0; i == 0 || code[i - 1] != 0; ++i) std::printf(" %d", code[i]);
      std::printf("\n");
      std::free(code);
    }
    if (!dbPath.empty()) {
      C_setName(c, "");
      qv::reactions::PendingReaction pending;
      C_startReaction(c, dbPath.c_str(), pending);
      const char* name = nullptr;
      C_getName(c, &name);
      std::printf("reaction %s\n", name && *name ? name : "No Match");
    }
    C_freeMolecule(c);
  }
  // Last: the tautomer steps rebuild the structure, so no atom or bond pointer outlives them.
  if (tautomers) printTautomers(&d.m);
  return 0;
}
