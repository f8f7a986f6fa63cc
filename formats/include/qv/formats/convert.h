// Reading and writing a file of any kind the library knows, by its four-character kind.
#pragma once

#include <cstdint>
#include <string>

#include "qv/formats/molset.h"
#include "qv/formats/stream.h"

namespace qv::formats {

// Reads the text as the kind (0: detected from name and text). 0, or a status with a message
// that names the file; a text with no molecule in it fails with kErrNothingRead.
int ReadMolecules(CStream& stream, const std::string& path, std::uint32_t kind, MolList& list, std::string& message);
int ReadMoleculeFile(const std::string& path, std::uint32_t kind, MolList& list, std::string& message);
// Writes the list (the first molecule for single-molecule kinds) as the kind (0: by the path's
// extension) through a temporary renamed over path. dropped counts what the format could not carry.
int WriteMoleculeFile(const std::string& path, std::uint32_t kind, const MolList& list, std::string& message,
                      int* dropped = nullptr);
int WriteMolecules(CStream& stream, std::uint32_t kind, const MolList& list, int* dropped = nullptr);

}  // namespace qv::formats
