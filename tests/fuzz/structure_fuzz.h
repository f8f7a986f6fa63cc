// One structure-file reader on the fuzz input: it must fail with a message naming the file or
// give molecules that every writer can write and the dump can walk.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "qv/formats/convert.h"
#include "qv/formats/filetype.h"

inline int fuzzStructureReader(const char (&kind)[5], const std::uint8_t* data, std::size_t size) {
  qv::formats::CStream st(std::string(reinterpret_cast<const char*>(data), size));
  qv::formats::MolList list;
  std::string message;
  const int status = qv::formats::ReadMolecules(st, "fuzz-input", qv::formats::FourCC(kind), list, message);
  if (status != 0) {
    if (message.find("fuzz-input") == std::string::npos) __builtin_trap();
    return 0;
  }
  for (int i = 0; i < list.Count(); ++i) (void)qv::formats::DumpMolecule(list[i]);
  for (const char* out : {"sdf ", "xyz ", "pdb ", "Syb2", "Sybl"}) {
    char k[5] = {out[0], out[1], out[2], out[3], 0};
    qv::formats::CStream w;
    qv::formats::WriteMolecules(w, qv::formats::FourCC(k), list);
  }
  return 0;
}
