// Export of a molecule list to other programs, without the dialog: the kinds with their proposed
// names and dialog titles, and the writing of one kind into a chosen folder. Pictures, movies
// and spreadsheet text are written by the application itself.
#pragma once

#include <string>
#include <vector>

#include "qv/documents/list_doc.h"

namespace qv::documents {

struct ExportKind {
  char code[5];
  const char* nameFormat;  // "%@" stands for the base name
  bool listBase;           // the list's name, else the current molecule's
  const char* title;
  bool application;        // written by the application (pictures, movies, spreadsheet text)
};
// The kind of a code, or null for a code that is not exported.
const ExportKind* FindExportKind(const char* code);

// The current molecule's name, or its name-database name when its own is a default name
// ("M" and a positive number).
std::string ExportBaseName(const molecule::MoleculeRecord* molecule);
// The name the save dialog proposes for the kind.
std::string ExportProposedName(const ExportKind& kind, const ListDoc& list, int current);

// Export choices: the charges the mol2 writer carries (-1 none, 0 electrostatic, 1 Mulliken,
// 2 natural), kept apart from the picture size the application uses.
struct ExportOptions {
  int charges = -1;
  std::string diskImageTool;  // the disk-image maker ('devi'), given by the application
};
// The dialog's "Charges:" pop-up item (0-based; item k chooses charges k - 1 above), kept between
// exports as the application preference "ExportChargeType". Reading an absent or unusable value
// gives 0 and stores 0; storing writes the preference file at once.
int ReadExportChargeType();
void StoreExportChargeType(int choice);

// Writes the kind as folder/name: 0, the writer's status, kErrNoPath for an archive of a list
// never saved, -1 for a kind the application writes itself or that is not exported. The list and
// its documents are the same afterwards as before, but for the names SMILES text gives.
int DoExport(const char* code, ListDoc& list, int current, const std::string& folder, const std::string& name,
             const ExportOptions& options = {});

// The list as SMILES text, one "smiles<TAB>name" line per molecule that has one. A molecule
// still under a default name is renamed first (its name-database name, else "<list>.<n>"), so
// the line names it as the list will.
int ExportSmilesText(ListDoc& list, const std::string& path);
// The saved list package as a gzip-compressed tar archive at destination: tar runs without a
// shell and without changing the working directory. 0 or tar's exit status (16 bits), -1 when
// it cannot be started.
int ExportTarArchive(const std::string& package, const std::string& destination);

// Runs the program at path with the argument vector (its first entry the program's short name)
// and waits for it: no shell, the application's environment. The raw wait status (0 when it
// exited with 0), 127 << 8 when it cannot be started, 1 for an empty path, -1 when the wait fails.
int RunProgram(const std::string& path, const std::vector<std::string>& arguments);

// What the disk-image maker gives back when this installation cannot make disk images (it exits
// with EX_UNAVAILABLE, 69).
inline constexpr int kDiskImageUnavailable = 69 << 8;
// The saved list package as a disk image at destination: the package is copied (links as links,
// never followed) into a folder named after the list inside a new temporary folder of the user's
// runtime folder, the maker at tool runs on that folder ("create -srcfolder <folder>/ <image>"),
// and the temporary folder is removed whatever happened. 0 when the image was written, the
// maker's wait status (16 bits), a file status when the copy fails, kErrNoPath without a package.
int ExportDiskImage(const std::string& package, const std::string& listName, const std::string& destination,
                    const std::string& tool);

}  // namespace qv::documents
