// The working directory of a molecule job: the molecule file's path + "_Fld", holding the section
// files the back ends read and write ("input", "archive", "proparc", "cell", "output", "voutput",
// "info" with "gr_request.<n>", "ret_code"). Unpacking fills it from an open molecule file and
// leaves reference lines ("@<dir>/output") in OUTPUT and VOUT; packing puts the files back into
// their sections and removes the directory. Every routine repairs the file's header first.
//
// Statuses: 0; 101 a file cannot be opened; 105 no free directory name; 108 an ISOD line without
// "~"; 404 the INPUT body ended among comment lines; 421 a directory to delete cannot be opened;
// -108 out of memory; errno values of failed creations; the molecule-file statuses.
#pragma once

#include <cstdio>
#include <string>

#include "qv/molfile/molfile.h"

namespace qv::molfile {

int CreateWorkingDir(const char* moleculePath, std::string& directory);
// The mark of a working directory in use ("<dir>/.qv_running"): made when the runner creates the
// directory, removed before it ends. A directory kept on purpose (debug files) has none.
inline constexpr const char* kWorkingDirMark = ".qv_running";
// Removes the working directories of the molecule ("<path>_Fld", "<path>_Fld<n>") that still hold
// the mark: their runner died. Only for the holder of the molecule file's lock, which no live
// runner of that molecule can be. Links are never followed. Returns how many were removed.
int RemoveStaleWorkingDirs(const char* moleculePath);
// Made beside the mark once the molecule file is unpacked into the directory: from then on its
// files are whole copies, and the back ends replace them whole.
inline constexpr const char* kUnpackedMark = ".qv_unpacked";
// The newest directory a killed runner left after unpacking, packed back into the molecule file as
// a stopped run's is: its archive (the last checkpoint), property archive and output are kept, its
// output and return code say the run was cut off, so the next run goes on from there. Returns 0
// when there was none; 1 when one was packed; a packing status otherwise. Call before
// RemoveStaleWorkingDirs, holding the molecule file's lock.
int SalvageStaleWorkingDir(FILE* moleculeFile, const char* moleculePath);
int UnbundleMacMol(FILE* moleculeFile, const char* directory);
int MakeInputFile(FILE* moleculeFile, const char* inputPath, const char* keywordLine);
int UnbundleMacGraphics(FILE* moleculeFile, const char* directory);
int SpoolInfoAndGrRequestFiles(FILE* moleculeFile, const char* directory, MolSectionRec* table);
// Packs the directory's files into their sections. The new molecule file is made whole beside
// the old one and renamed over it (the stream then reads the new file); when that fails (a full
// disk) the old file is kept exactly as it was, the directory too, and why (when given) says what
// went wrong in words that can follow "The molecule file was not updated: ".
int BundleMacMol(FILE* moleculeFile, const char* directory, bool keepDirectory, bool includeInput,
                 std::string* why = nullptr);
// Writes the ISOD body at the molecule file's current position from the info file's pairs of
// lines (request text, data file name). Data file names must stay inside directory; a name that
// leaves it is packed as a request without data and its file is left alone.
int BundleMacGraphics(FILE* moleculeFile, FILE* infoFile, const char* directory);
// Removes a directory tree without following links (see qv::posix::removeTree).
int deletePOSIXDirectory(const char* directory);

}  // namespace qv::molfile
