// File-system operations around the sub-job directories: making and removing a directory and
// copying the plain files of one directory into another.
#pragma once

#include <string>
#include <vector>

namespace qv::conformers {

// Creates the directory with mode 0755; 1 when it was created or already is a directory, else 0.
int makeDirectory(const std::string& path);
// Removes the directory's job files and scratch directories (the back end's cleaner, links never
// followed), then the directory itself; 1 when it is gone, 0 when something the cleaner keeps
// (another subdirectory) holds it in place.
int removeDirectory(const std::string& path);
// Copies every regular file of source whose name is not excluded into target under the same
// name (through a temporary, links neither followed nor made). The number of files that could
// not be copied: 0 when all were.
int copyDirectoryFiles(const std::string& source, const std::string& target,
                       const std::vector<std::string>& excluded);
// Copies one regular file the same way; false when it cannot.
bool copyPlainFile(const std::string& from, const std::string& to);

}  // namespace qv::conformers
