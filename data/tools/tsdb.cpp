// tsdb: maintains the reaction-template database.
//   tsdb insert DB NAME XYZ "i-j:type ..." "A B C D ..."   add a template (creates DB when missing)
//   tsdb list DB                                             the names of the templates in order
//   tsdb remove DB INDEX                                     remove template INDEX (from 0)
// Atoms of the xyz file are labelled by element and 1-based position (C1, H2, ...); bonds are
// pairs of 1-based positions with their type as the reactant leaves them (breaking single 0,
// breaking double 5, forming 0); arrows are groups of four labels: the pair whose bond order
// falls, then the pair whose order rises (a label "-" for none). The code comes from the arrows.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "qv/chem/elements.h"
#include "qv/molecule/molecule.h"
#include "qv/reactions/reaction.h"
#include "qv/reactions/tsdb.h"

using qv::molecule::CenterElementToAtomicNumber;
using qv::reactions::createDBIfMissing;
using qv::reactions::genTransition;
using qv::reactions::getTransitionCode;
using qv::reactions::insertDB;
using qv::reactions::listDB;
using qv::reactions::removeDB;
using qv::toolkit::C_createMolecule;
using qv::toolkit::C_mol;

namespace {

int usage() {
  std::fputs("usage: tsdb insert DB NAME XYZ BONDS ARROWS | tsdb list DB | tsdb remove DB INDEX\n", stderr);
  return 2;
}

C_mol* readXyz(const char* path) {
  std::ifstream in(path);
  int n = 0;
  std::string line;
  if (!std::getline(in, line) || std::sscanf(line.c_str(), "%d", &n) != 1 || n <= 0 || n > 60000) return nullptr;
  std::getline(in, line);
  C_mol* m = C_createMolecule(0, 0, 0, 0);
  for (int i = 0; i < n; ++i) {
    std::string symbol;
    double x, y, z;
    if (!std::getline(in, line)) break;
    std::istringstream s(line);
    if (!(s >> symbol >> x >> y >> z)) break;
    const int e = CenterElementToAtomicNumber(symbol.c_str());
    if (e <= 0) break;
    const std::string label = symbol + std::to_string(i + 1);
    C_setAtom(m, i, e, 0, label.c_str(), x, y, z);
  }
  if (m->atomCount != n) {
    freeMol(m);
    return nullptr;
  }
  return m;
}

bool readBonds(C_mol* m, const char* text) {
  std::istringstream s(text);
  std::string item;
  while (s >> item) {
    int a, b, type;
    if (std::sscanf(item.c_str(), "%d-%d:%d", &a, &b, &type) != 3 || a < 1 || b < 1 || a > m->atomCount ||
        b > m->atomCount || a == b || type < 0 || type > 5)
      return false;
    addBond(m, a - 1, b - 1, type);
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return usage();
  const std::string command = argv[1];
  const char* db = argv[2];
  if (command == "list" && argc == 3) {
    char** names = nullptr;
    const int n = listDB(db, &names);
    for (int i = 0; i < n; ++i) {
      std::printf("%d\t%s\n", i, names[i]);
      std::free(names[i]);
    }
    std::free(names);
    return 0;
  }
  if (command == "remove" && argc == 4) {
    if (!removeDB(db, std::atoi(argv[3]))) {
      std::fprintf(stderr, "tsdb: no template %s in %s\n", argv[3], db);
      return 1;
    }
    return 0;
  }
  if (command != "insert" || argc != 7) return usage();
  C_mol* m = readXyz(argv[4]);
  if (!m) {
    std::fprintf(stderr, "tsdb: cannot read the xyz file %s\n", argv[4]);
    return 1;
  }
  if (!readBonds(m, argv[5])) {
    std::fprintf(stderr, "tsdb: bad bond list \"%s\"\n", argv[5]);
    freeMol(m);
    return 1;
  }
  if (!genTransition(m, argv[6]) || m->transitionCount == 0) {
    std::fprintf(stderr, "tsdb: the arrows must be groups of four atom labels\n");
    freeMol(m);
    return 1;
  }
  int* code = getTransitionCode(m);
  // A missing database is created empty first: the insertion opens it for update.
  const int ok = code && createDBIfMissing(db) && insertDB(db, strdup(argv[3]), code, m);
  std::free(code);
  freeMol(m);
  if (!ok) {
    std::fprintf(stderr, "tsdb: cannot add the template to %s\n", db);
    return 1;
  }
  return 0;
}
