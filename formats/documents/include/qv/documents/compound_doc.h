// Compound documents of the other edition (kind 'PCss'): a molecule list as a storage tree of
// card streams. /Document holds the list's flags, /Molecules one storage per molecule (Molecule,
// Geometry, Calculations, Input, Archive, PropertyArchive, Rules, Output, Output2, Commands and
// a Graphics storage), /Sheet the spreadsheet's titles and labels, /Charts/Plots the plots.
// Cards are written little-endian, texts in Windows Latin-1.
#pragma once

#include <string>

#include "qv/documents/cssfile.h"
#include "qv/documents/list_doc.h"

namespace qv::documents {

inline constexpr int kCssOk = 10001, kCssFailed = 10002;
inline constexpr int kCssNotOpened = 425, kCssNotCompound = 424;
inline constexpr int kCssNoMolecules = -2001, kCssEmptyGeometry = -2002, kCssNoMolecule = -2003,
                     kCssNoStream = -2004, kCssNoGraphics = -2005, kCssNoFile = -2000,
                     kCssBadSection = -2007, kCssNoReference = -2008, kCssPeptide = -2009,
                     kCssNucleotide = -2010, kCssDamagedCard = -2011;

// Reads the compound file at path into list (its first molecule is reused, the others are
// added). 0, 425 or 424 when the file cannot be opened as a compound file, -2001 without
// /Molecules. A damaged molecule keeps what could be read; its error is in its deckStatus.
int ReadStructuredStorageFile(ListDoc& list, const std::string& path);
// A whole stream: 0, -2004 no such stream, -108.
int ProcessStructuredStorageSection(CSSFile& file, const std::string& path, std::string& data);
// Section 0 Input, 1 Archive, 2 PropertyArchive, 6 Output, 11 Output2 of the molecule storage.
int PCStructuredStorageGetSectionData(const std::string& file, const std::string& moleculePath, int section,
                                      std::string& text);
// The same as a molecule-file section: LF line ends and the section's end line.
int PCStructuredStorageMakeSectionString(const std::string& file, const std::string& moleculePath, int section,
                                         std::string& text);
// A whole stream of the compound file at path: 0, or an error (the file or stream not there).
int ReadCompoundStream(const std::string& path, const std::string& stream, std::string& bytes);
// The molecule's Graphics storage: 0, or -2005 when it has none. Its surfaces, volumes, slices
// and entities become the document's surfaces, their data read from the streams when shown.
int PCStructuredStorageProcessGraphics(MolDoc& doc, CSSFile& file);

// Writes list as a new compound file at path, through a temporary beside it that is renamed over
// it. 0, 10002 when the file, /Document or /Molecules cannot be made, or -49 when another
// process holds the target.
int PCQuorvelExport(const std::string& path, ListDoc& list);
int PCQuorvelExportGraphics(MolDoc& doc, CSSFile& file, const std::string& moleculePath);

}  // namespace qv::documents
