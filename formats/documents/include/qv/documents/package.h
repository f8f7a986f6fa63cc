// Package directories: a molecule kept as a folder holding each section of its molecule file as
// a file of its own ("input", "archive", ...) with the tag file "_quorvel", and a list kept as a
// folder of such molecule folders with its "sheet" and the tag file "_quorveldir".
#pragma once

#include <string>
#include <vector>

namespace qv::documents {

struct MolDoc;

// The section files by section index ("" for the surface data, whose files carry their own names).
const char* PackageSectionName(int index);
// The path of section file index beside the file fileRef names (a package's "input"). 0, -37.
int MakeQUORVELSectionFilename(const std::string& fileRef, int index, std::string& path);
// The whole section file. 0, -50, -43 missing, 400 empty, 413 short read.
int MakeQUORVELSectionBuffer(const std::string& fileRef, int index, std::string& buffer);
// Creates or truncates the section file with prefix and text; nothing for an empty text. 0, 414.
int WriteQUORVELSectionFile(const std::string& fileRef, int index, const std::string& text,
                            const std::string& prefix = "");
// Whether the folder holds a tag file (names compared without case). 0 or an errno value.
int DirIsQUORVELMolOrList(const std::string& dir, int* isPackage, int* isList = nullptr);
// The tag file's six lines.
std::string TagFileText(bool isList);
void CreateUnixTagFile(const std::string& dir, bool isList);

// Writes the document's molecule as the package folder name inside parent. The folder is made
// whole under a temporary name and renamed into place; an existing item of that name gives -48.
int SaveQUORVELMol(MolDoc& doc, const std::string& name, const std::string& parent);
// The list as a list package: its sheet text and one molecule package per molecule, in order.
int SaveQUORVELList(const std::vector<MolDoc*>& molecules, const std::string& sheet, const std::string& name,
                    const std::string& parent);
// Reads the package whose "input" the document's path names: input, archive, property input,
// the surface requests, the property archive and the cells. 0 or the first error.
int LoadQuorvelPackage(MolDoc& doc);
// A surface data file named in "info", confined to the package folder: 0 with its path and size
// when it is readable and not empty; -43 otherwise, -50 for a name that leaves the folder.
inline constexpr int kErrOutsideFolder = -50;
int FindQUORVELSurfaceData(const MolDoc& doc, const std::string& fileName, std::string& path, long long& size);

}  // namespace qv::documents
