// qv_buildscript: runs a build script (the file named, or standard input) on a new molecule
// through the builder's own operations and prints what the status bar would show.
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>

#include "qv/builder/build_script.h"
#include "qv/molecule/molecule.h"

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
    std::cout << "usage: qv_buildscript [script]\n"
                 "  Runs a build script (the file named, or standard input) on a new molecule and prints\n"
                 "  what the status bar would show.\n";
    return 0;
  }
  if (argc > 2 || (argc == 2 && std::strcmp(argv[1], "-h") == 0)) {
    std::cerr << "usage: qv_buildscript [script]\n";
    return 2;
  }
  // The parameter files of the installation this program belongs to.
  if (!std::getenv("QUOR_EXEC")) {
    char path[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (n > 0) {
      path[n] = '\0';
      if (char* slash = std::strrchr(path, '/')) *slash = '\0';
      setenv("QUOR_EXEC", (std::string(path) + "/../SharedSupport").c_str(), 1);
    }
  }
  qv::molecule::MoleculeRecord templates{}, molecule{};
  if (qv::molecule::initMolecule(&templates, 1) != 0 || qv::molecule::initMolecule(&molecule, 1) != 0) return 1;
  qv::molecule::LoadPeptides(&templates);
  int result;
  if (argc == 2) {
    std::ifstream in(argv[1]);
    if (!in) {
      std::cerr << "qv_buildscript: cannot read " << argv[1] << "\n";
      return 2;
    }
    result = qv::builder::runBuildScript(in, std::cout, &molecule);
  } else {
    result = qv::builder::runBuildScript(std::cin, std::cout, &molecule);
  }
  qv::molecule::freeMoleculeData(&molecule);
  qv::molecule::freePeptideTemplates();
  qv::molecule::freeMoleculeData(&templates);
  return result == 0 ? 0 : 1;
}
