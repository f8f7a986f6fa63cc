// List packages on disk: what a folder is (a list, a damaged list, or neither), the locks a save
// holds on the old package's files, and the exchange of a newly written package with the old one
// in one rename, so a failed or interrupted save leaves the old package as it was.
#pragma once

#include <string>
#include <vector>

namespace qv::appcore {

enum class PackageKind { notList, list, damaged };
// A folder is a list when its name ends in ".qlst" (any case) with molecule files or a list file
// inside, or when it holds a list or sheet file whose first line begins "MULTIPLE="; a ".qlst"
// folder with molecule files but no list file is damaged. listFile: the list file's path.
PackageKind examinePackage(const std::string& dir, std::string& listFile);
// The package's name without ".qlst".
std::string packageStem(const std::string& dir);

// The locks of the old package's files, held for the length of a save.
struct PackageLocks {
  std::vector<int> fds;
  PackageLocks() = default;
  PackageLocks(const PackageLocks&) = delete;
  PackageLocks& operator=(const PackageLocks&) = delete;
  ~PackageLocks();
};
// Takes every file's lock: -49 when another process holds one (a queued or running job).
int lockPackage(const std::string& dir, PackageLocks& locks);

// A new file (never over an existing one), written and synced. 0 or a status (-34 disk full or
// file too large, -61 write refused, ...).
int writeNewPackageFile(const std::string& path, const std::string& bytes);

// Puts the complete package temp in target's place: exchanged with an existing package in one
// rename (the old one then removed), or renamed in when there is none. 0 or a status; on failure
// the old package is where it was and temp is left to the caller.
int exchangePackage(const std::string& temp, const std::string& target);

}  // namespace qv::appcore
