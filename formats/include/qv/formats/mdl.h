// MDL connection tables: molfiles (V2000 and V3000) and SD files. Reading gives one molecule per
// call with its SD data items; writing gives a whole list, V3000 past 999 atoms or bonds.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "qv/formats/molset.h"
#include "qv/formats/stream.h"

namespace qv::formats {

class CMDLsd {
 public:
  CMDLsd();
  int dimension = 3;  // 2 when the header marks two-dimensional coordinates

  // One molfile and its data items; fills name. false at the end of the stream or on a
  // connection table that does not read.
  bool ReadSDfile(CStream& stream, molecule::MoleculeRecord* molecule, std::string& name,
                  std::vector<SDItem>* items);
  bool ReadMolfile(CStream& stream, molecule::MoleculeRecord* molecule, std::string& name);
  bool ReadHeader(CStream& stream, molecule::MoleculeRecord* molecule, std::string& name);
  int ReadCTABV2(CStream& stream, molecule::MoleculeRecord* molecule, const std::string& countsLine);
  bool ReadCTABV3(CStream& stream, molecule::MoleculeRecord* molecule);
  void ReadCHG(molecule::MoleculeRecord* molecule, const std::string& line);
  void ReadISO(molecule::MoleculeRecord* molecule, const std::string& line);
  int ReadMolfileData(CStream& stream, std::vector<SDItem>* items);
  static std::string MakeRule(const std::string& value);

  // Writers: what the format cannot carry (element-0 centres and their bonds, fractional
  // charges, bond kinds other than single, double, triple and aromatic) is counted in dropped.
  void WriteSDList(CStream& stream, const MolList& list);
  void WriteSDfile(CStream& stream, const molecule::MoleculeRecord* molecule);
  void WriteMolfile(CStream& stream, const molecule::MoleculeRecord* molecule, const char* name);
  int dropped = 0;
  // The last read met an atom whose coordinate is not a finite number (the stream notes its line).
  bool BadCoordinate() const { return badCoordinate_; }
  // The last read met a line longer than kMaxLine.
  bool LineTooLong() const { return readFailed_; }
  // The header's time stamp (the local time at construction); tests fix it.
  std::tm stamp{};

 private:
  int LineEnd(CStream& stream);
  void LineInit(const char* type, int maxEntries);
  void LineAddField(CStream& stream, int atom, int value);
  int Lexical(const std::string& line);
  void Parse(molecule::MoleculeRecord* molecule);
  void WriteHeader(CStream& stream, const molecule::MoleculeRecord* molecule, const char* name);
  void WriteCTABV2(CStream& stream, const molecule::MoleculeRecord* molecule);
  void WriteCTABV3(CStream& stream, const molecule::MoleculeRecord* molecule);

  std::vector<std::string> tokens_;
  std::string token_;
  int tokenState_ = 0;
  int lineCount_ = 0, lineMax_ = 8;
  std::string linePrefix_, lineEntries_;
  int inAtoms_ = 0, inBonds_ = 0;
  bool readFailed_ = false;
  bool badCoordinate_ = false;
  // Numbering of the written atoms (0 for centres left out), the written bonds and their orders
  // (aromatic bonds in a Kekule form).
  std::vector<int> number_;
  std::vector<const molecule::LinkRecord*> written_;
  std::vector<int> writtenOrder_;
};

// The kind codes shared by the readers: read and written bond types of both MDL forms.
int MdlBondToModel(int mdlType);
int ModelBondToMdl(int modelType);

// Reads every record of an SD file into the list: 0, kErrNothingRead when no record read,
// kErrRead on a line past kMaxLine, kErrStrayReturn when a lone CR broke a line of the first record
// that did not read, kErrBadRecord for any other. With drawingsIn3D a record drawn in two dimensions is resized
// and built in 3D as ReadMDL builds one.
int ReadSDFileAll(CStream& stream, MolList& list, bool drawingsIn3D = false);

// The import of one structure of an SD ('sdf '), SKC ('skc ') or TGF ('tgf ') file into a new
// molecule of the list: a two-dimensional drawing is resized to standard bonds and given 3D
// coordinates that keep its drawn stereo centres and double bonds. 1 when read, else 0.
int ReadMDL(MolList& list, CStream& stream, std::uint32_t kind);

}  // namespace qv::formats
