// The stand-in molecule list of the shell: molecules (name, file, the INPUT section's atoms) read
// from molecule files and list packages through the job library, and the safe save of a list
// package: a complete new package is written beside the old one and exchanged with it in one
// rename, so a failed or interrupted save leaves the old package as it was.
#pragma once

#include <string>
#include <vector>

namespace qv::inline shell {

struct StandInAtom {
  int Z = 0;
  double x = 0, y = 0, z = 0;
};

struct StandInMolecule {
  std::string name;
  std::string sourcePath;  // the molecule file it was read from, "" for a new molecule
  std::string keywords;
  std::string title;
  std::string chargeLine = "0 1";
  std::vector<StandInAtom> atoms;
  bool changed = false;
};

struct MoleculeList {
  std::vector<StandInMolecule> molecules;
  int current = 0;
  bool animating = false;
  bool multiple = false;
  int direction = 0;          // 0 forwards, 1 backwards
  std::string packagePath;    // the package it was read from or saved to
  bool changed = false;       // molecules added or removed
  bool anyChanged() const;
  bool hasAtoms() const;
};

// Reads one molecule file; the name is the file's display name. 0 or a molecule-file status.
int readMoleculeFile(const std::string& path, StandInMolecule& out);

enum class PackageKind { notList, list, damaged };
// A folder is a list when its name ends in ".qlst" (any case) with molecule files or a list file
// inside, or when it holds a list or sheet file whose first line begins "MULTIPLE="; a ".qlst"
// folder with molecule files but no list file is damaged. listFile: the list file's path.
PackageKind examinePackage(const std::string& dir, std::string& listFile);
// Reads every molecule file of the package, in the sheet's order when it has one.
int readListPackage(const std::string& dir, MoleculeList& out);

// The bytes of a molecule file holding the molecule's INPUT section and, when the molecule's
// previous file is given, every other section of it.
std::string composeMoleculeFile(const StandInMolecule& m, const std::string* previous = nullptr);

// Writes the list as a package at target. Refused with -49 while another process holds a lock
// on any file of the old package (a queued or running job), before anything is written. A
// failure of any write leaves the old package untouched and returns the status (-34 disk full or
// file too large, -61 write refused, ...).
int writeListPackage(const MoleculeList& list, const std::string& target);

}  // namespace qv::inline shell
