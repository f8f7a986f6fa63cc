// Fuzzes the archive readers: point group, geometry (through the molecule reader), basis, the
// energy, orbital and Hessian sections, and the optimiser's start Hessian with the gradient that may
// follow it, on a previous archive made of the input.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_job_dir.h"
#include "qv/io/archive_file.h"
#include "qv/fortio/fortio.h"
#include "qv/io/molecule_input.h"
#include "qv/optimiser/optimiser.h"

using qv::io::ArchiveCounts;
using qv::io::DeckHeader;
using qv::io::DeckSettings;
using qv::io::MoleculeArrays;
using qv::io::findArchiveSection;
using qv::io::kPrevArcUnit;
using qv::io::openPreviousArchive;
using qv::io::peekpg;
using qv::io::rdarcbas;
using qv::io::readArchiveValues;

using namespace qv;

namespace {

// Reads count values of a section when it is there (counts capped: the readers of the later
// stages check them against their own arrays).
void section(const char* keyword, std::int64_t count) {
  if (!openPreviousArchive()) return;
  std::vector<double> v(static_cast<std::size_t>(std::clamp<std::int64_t>(count, 0, 4096)));
  if (findArchiveSection(kPrevArcUnit, keyword)) readArchiveValues(kPrevArcUnit, v);
  qv::fortio::close(kPrevArcUnit);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string& dir = fuzzJobDir();
  fuzzWriteFile(dir + "fort.11", data, size);
  qv::fortio::resetAll();

  std::string group;
  peekpg(group);
  ArchiveCounts counts;
  if (openPreviousArchive()) {
    std::string rec;
    for (int i = 0; i < 3 && qv::fortio::readRecord(kPrevArcUnit, rec) == qv::fortio::IoStat::Ok; ++i)
      if (i == 2) parseArchiveCounts(rec, counts);
    qv::fortio::close(kPrevArcUnit);
  }
  try {
    qv::chem::BasisSetBuffer basis(64, 256);
    std::string name;
    rdarcbas(name, basis.get());
  } catch (const FuzzStopped&) {
  }
  try {
    const std::vector<std::string> deck = {"HF", "T", "0 1", "O 0 0 0", "H 0 0 1", "H 0 1 0", "ENDCART"};
    std::vector<std::int32_t> Z(8), map(8);
    std::vector<double> xyz(24);
    MoleculeArrays m{qv::farray::F1<std::int32_t>(Z.data(), 8), qv::farray::F1<double>(xyz.data(), 24),
                     qv::farray::F1<std::int32_t>(map.data(), 8)};
    std::int32_t line = 1;
    DeckSettings o;
    DeckHeader head;
    rdmolin(deck, 7, line, o, m, head);
  } catch (const FuzzStopped&) {
  }
  section("ENERGY", 2);
  section("WAVEFUNC", static_cast<std::int64_t>(counts.nbf) * (1 + std::max(counts.nmo, 0)));
  section("HESSIAN ", 3LL * counts.natoms * 3LL * counts.natoms);
  // The optimiser's start: the archive's own atom count (so that its Hessian can be taken), turned
  // into another orientation as a job's would be; HESS=READ (2) and the default (5).
  const std::int32_t natoms = std::clamp(counts.natoms, 1, 40);
  std::vector<std::int32_t> atomicNumbers(static_cast<std::size_t>(natoms), 6);
  std::vector<double> H(9u * natoms * natoms);
  const double turn[9] = {0, 1, 0, -1, 0, 0, 0, 0, 1};
  for (const std::int32_t code : {2, 5}) {
    qv::optimiser::HessianStart start;
    start.natoms = natoms;
    start.n = 3 * natoms;
    start.atomicNumbers = atomicNumbers.data();
    start.orientation = turn;
    start.hessCode = code;
    bool symmetric = true, model = false, archived = false;
    std::vector<double> gradient;
    try {
      qv::optimiser::gethes(start, H.data(), symmetric, &model, &archived, &gradient);
    } catch (const FuzzStopped&) {
    }
    if (!gradient.empty() && gradient.size() != static_cast<std::size_t>(start.n)) std::abort();
  }
  qv::fortio::resetAll();
  return 0;
}
