// Loading the molecule of a graphics run: the archive (geometry in bohr, basis, orbitals, post-HF
// corrections), the input deck (print level; atoms in Ångström of an abbreviated archive) and the
// atomic charges of the property archive.
#pragma once

#include <memory>
#include <string>

#include "qv/graphics/run.h"

namespace qv::graphics {

struct ArchivePaths {
  std::string archive;
  std::string deck;
  bool readCharges = true;  // from the job's property archive
};

// 0, or the loader's status: 1 unreadable or damaged archive or deck, 2 memory, 3 a count out of
// range, 4 an atomic number above 86, 7 a density matrix, 101 no energy line.
int readGraphicsArchive(GraphicsRun& run, const ArchivePaths& paths, std::unique_ptr<GraphMolecule>& out);

int32_t readFixedInt(const std::string& line, size_t column);
void fixExponentLetters(std::string& line);

}  // namespace qv::graphics
