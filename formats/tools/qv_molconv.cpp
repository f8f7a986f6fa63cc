// qv_molconv IN [OUT]: reads a structure file through our readers and writes it through our
// writers; --dump prints the canonical dump of every molecule read, --smiles our SMILES. Headless: questions get the
// answers a user converting files wants (add missing bonds, write untyped atoms as dummies).
#include <cstdio>
#include <cstring>
#include <string>

#include "qv/formats/convert.h"
#include "qv/formats/filetype.h"
#include "qv/formats/smiles.h"

using namespace qv;

namespace {
// Turns the command line into one input, an optional output and two kinds, then installs a host
// that answers prompts by itself and reports them on stderr. The input is read whole into one
// list, which the dump, SMILES and writing steps then share in that order. Stdout carries just the
// dump and the SMILES lines, so it can be piped. The exit status is 2 for a bad command line and 1
// when reading or writing fails.
class ConverterHost final : public ModelHost {
 public:
  void alert(const char* text, int, int) override { std::fprintf(stderr, "qv_molconv: %s\n", text); }
  // The result is a button number: 3 picks other, and only when it reads exactly "Add Bonds";
  // anything else, a null other included, gets 1, the default.
  int question(const char* text, const char*, const char* defaultButton, const char* other) override {
    const bool add = other && std::strcmp(other, "Add Bonds") == 0;
    std::fprintf(stderr, "qv_molconv: %s [%s]\n", text, add ? other : defaultButton);
    return add ? 3 : 1;
  }
};

int usage() {
  std::fprintf(stderr,
               "Usage: qv_molconv [--dump] [--smiles] [--in KIND] [--out KIND] IN [OUT]\n"
               "  KIND is a four-character kind (sdf, xyz, pdb, Syb2, Sybl, Smil); by default from the names.\n");
  return 2;
}

// Pads short names with spaces and cuts long ones after four characters, so "sdf" becomes "sdf ".
std::uint32_t kindArg(const char* s) {
  char k[5] = "    ";
  for (int i = 0; i < 4 && s[i]; ++i) k[i] = s[i];
  return FourCC(k);
}
}  // namespace

int main(int argc, char** argv) {
  bool dump = false, smiles = false;
  std::uint32_t inKind = 0, outKind = 0;
  std::string in, out;
  for (int i = 1; i < argc; ++i) {
    // An --in or --out that comes last has no value and falls through to usage(); a lone "-"
    // counts as a file name.
    if (std::strcmp(argv[i], "--dump") == 0) dump = true;
    else if (std::strcmp(argv[i], "--smiles") == 0) smiles = true;
    else if (std::strcmp(argv[i], "--in") == 0 && i + 1 < argc) inKind = kindArg(argv[++i]);
    else if (std::strcmp(argv[i], "--out") == 0 && i + 1 < argc) outKind = kindArg(argv[++i]);
    else if (argv[i][0] == '-' && argv[i][1]) return usage();
    else if (in.empty()) in = argv[i];
    else if (out.empty()) out = argv[i];
    else return usage();
  }
  if (in.empty() || (!dump && !smiles && out.empty())) return usage();
  ConverterHost host;
  setModelHost(&host);
  MolList list;
  std::string message;
  if (ReadMoleculeFile(in, inKind, list, message) != 0) {
    std::fprintf(stderr, "qv_molconv: %s\n", message.c_str());
    return 1;
  }
  if (dump)
    for (int i = 0; i < list.Count(); ++i) std::fputs(DumpMolecule(list[i]).c_str(), stdout);
  if (smiles) {
    CSmilesWriter w;
    for (int i = 0; i < list.Count(); ++i) std::printf("%s\n", w.PutToSmiles(list[i]).c_str());
  }
  if (!out.empty()) {
    int dropped = 0;
    if (WriteMoleculeFile(out, outKind, list, message, &dropped) != 0) {
      std::fprintf(stderr, "qv_molconv: %s\n", message.c_str());
      return 1;
    }
    if (dropped) std::fprintf(stderr, "qv_molconv: %d items the output format cannot carry were left out\n", dropped);
  }
  setModelHost(nullptr);
  return 0;
}
