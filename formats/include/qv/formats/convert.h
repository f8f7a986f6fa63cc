// Reading and writing a file of any kind the library knows, by its four-character kind.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "qv/formats/mdl.h"
#include "qv/formats/molset.h"
#include "qv/formats/smiles.h"
#include "qv/formats/stream.h"

namespace qv::formats {

// Reads the text as the kind (0: detected from name and text). 0, or a status with a message
// that names the file; a text with no molecule in it fails with kErrNothingRead. With
// drawingsIn3D, SD records drawn in two dimensions are built in 3D with their hydrogens, as the
// import of one SD structure builds them (molecules that jobs are to run on); else they stay drawn.
int ReadMolecules(CStream& stream, const std::string& path, std::uint32_t kind, MolList& list, std::string& message,
                  bool drawingsIn3D = false);
int ReadMoleculeFile(const std::string& path, std::uint32_t kind, MolList& list, std::string& message,
                     bool drawingsIn3D = false);
// Writes the list (the first molecule for single-molecule kinds) as the kind (0: by the path's
// extension) through a temporary renamed over path. dropped counts what the format could not carry,
// leftOut the molecules a single-molecule kind did not take.
int WriteMoleculeFile(const std::string& path, std::uint32_t kind, const MolList& list, std::string& message,
                      int* dropped = nullptr, int* leftOut = nullptr);
int WriteMolecules(CStream& stream, std::uint32_t kind, const MolList& list, int* dropped = nullptr,
                   int* leftOut = nullptr);

// The kind a file is written as: kind itself, else by the path's extension (".mol" as SD).
std::uint32_t OutputKind(const std::string& path, std::uint32_t kind);

// Writes the molecules of a kind one after another, for a reader's sink: a file of many records
// is converted without holding them all. The single-molecule kinds (XYZ, PDB, Sybyl mol,
// MacroModel) take the first one only; a mol2 file takes each as a block of its own.
class MoleculeWriter {
 public:
  explicit MoleculeWriter(std::uint32_t kind);
  // Kinds written record by record (SD, XYZ, PDB, mol2, Sybyl mol, MacroModel, SMILES); the
  // sketch kinds are written as whole lists by WriteMolecules.
  bool Streams() const;
  // 0, or a status (-50 for a kind that does not stream).
  int Write(CStream& stream, molecule::MoleculeRecord* molecule);
  int Written() const { return written_; }
  // What the kind could not carry, summed over the molecules written.
  int Dropped() const { return dropped_; }
  // Molecules after the first that a single-molecule kind left out.
  int LeftOut() const { return leftOut_; }

 private:
  std::uint32_t kind_;
  int written_ = 0, dropped_ = 0, leftOut_ = 0;
  std::unique_ptr<CMDLsd> sd_;
  std::unique_ptr<CSmilesWriter> smiles_;
};

}  // namespace qv::formats
