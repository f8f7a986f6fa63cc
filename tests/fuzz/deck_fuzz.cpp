// Fuzzes the input-deck readers: keyword lines, options, molecule, multiplicity check, and the
// ATOMLABELS and FROZEN sections read from the same text as the input file.
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_job_dir.h"
#include "qv/fortio/fortio.h"
#include "qv/io/molecule_input.h"

using qv::io::DeckHeader;
using qv::io::DeckSettings;
using qv::io::MoleculeArrays;
using qv::io::rdfrozen;
using qv::io::rdlabels;
using qv::io::ucdeck;

using namespace qv;

// Turns the bytes into a padded deck through Fortran unit 5, then passes it to the molecule
// reader, whose header supplies the charge, atom counts and basis name for the later calls. The
// label and frozen-atom readers come last because they need the atom count. They get no deck
// argument. A fatal stop anywhere in that chain arrives as FuzzStopped and ends the input early.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string& dir = fuzzJobDir();
  const std::string input = dir + "input.cur";
  fuzzWriteFile(input, data, size);
  qv::fortio::resetAll();
  qv::fortio::OpenSpec spec;
  spec.status = qv::fortio::Status::Old;
  if (qv::fortio::open(5, input, spec) != 0) return 0;

  // The deck as the main program keeps it: 80-column lines, at most 225.
  std::vector<std::string> deck;
  std::string rec;
  while (deck.size() < 225 && qv::fortio::readRecord(5, rec) == qv::fortio::IoStat::Ok) {
    // Short records are filled with blanks and long ones cut, so every deck line has exactly 80
    // characters.
    rec.resize(80, ' ');
    deck.push_back(rec);
  }
  ucdeck(static_cast<std::int32_t>(deck.size()), deck);
  // One place per deck line plus one: 225 lines give 226 atoms and 678 coordinates, and an empty
  // deck still gives arrays of length 1.
  const std::int32_t natmax = static_cast<std::int32_t>(deck.size()) + 1;
  std::vector<std::int32_t> Z(static_cast<std::size_t>(natmax)), map(static_cast<std::size_t>(natmax)),
      flags(static_cast<std::size_t>(natmax), 1);
  std::vector<double> xyz(3 * static_cast<std::size_t>(natmax));
  // The F1 views are built on the vectors' own storage, so the vectors must not be resized while m
  // is in use.
  MoleculeArrays m{qv::farray::F1<std::int32_t>(Z.data(), natmax), qv::farray::F1<double>(xyz.data(), 3 * natmax),
                   qv::farray::F1<std::int32_t>(map.data(), natmax)};
  try {
    std::int32_t line = 1;
    DeckSettings o;
    DeckHeader head;
    rdmolin(deck, static_cast<std::int32_t>(deck.size()), line, o, m, head);
    const std::int32_t charge = head.charge, natoms = head.natoms;
    std::int32_t mult = head.multiplicity;
    const std::string basis = head.basisName;
    const std::int32_t inputs = head.inputAtoms;
    chkmult(head.request, charge, mult, natoms, Z.data(), basis);
    std::vector<std::string> labels(static_cast<std::size_t>(natoms));
    rdlabels(natoms, labels);
    rdfrozen(natoms, qv::farray::F1<std::int32_t>(flags.data(), natmax), qv::farray::F1<const std::int32_t>(map.data(), natmax),
             inputs);
  } catch (const FuzzStopped&) {
  }
  // Reached after a caught stop as well, so unit state does not carry over into the next input.
  qv::fortio::resetAll();
  return 0;
}
