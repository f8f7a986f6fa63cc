// Fuzzes the mechanics back end's deck reader: keyword lines, title, charge and multiplicity, the
// atom lines and every block after them (bonds, labels, constraints, ligands, groups, cells), read
// from the input as a file like qv_mechanics reads its deck, up to the first molecule's end.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>

#include "fuzz_job_dir.h"
#include "qv/mechapp/mechanics_app.h"
#include "qv/mm/mm_molecule.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string& dir = fuzzJobDir();
  const std::string input = dir + "input.cur";
  fuzzWriteFile(input, data, size);
  std::FILE* f = std::fopen(input.c_str(), "r");
  if (f == nullptr) return 0;
  try {
    qv::mechapp::MechDeck deck = qv::mechapp::readMechDeck(f, " DO_PROPARC PRINTLEV=0 ");
    qv::mm::MmMoleculePtr mol(deck.mol);
    // What the back end does next with a deck it accepted: every atom has a finite place.
    if (deck.status == 0 && mol) {
      for (std::int32_t i = 0; i < 3 * mol->atomCount; ++i)
        if (!std::isfinite(mol->coords[static_cast<std::size_t>(i)])) __builtin_trap();
    }
  } catch (const FuzzStopped&) {
  }
  std::fclose(f);
  return 0;
}
