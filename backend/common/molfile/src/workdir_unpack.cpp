// Making the working directory and unpacking a molecule file into it.
#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "qv/molfile/base64.h"
#include "qv/molfile/molfile_io.h"
#include "qv/molfile/workdir.h"
#include "qv/posix/posix.h"
#include "qv/text/text_helpers.h"

using qv::text::gFGETS;

namespace qv::molfile {

namespace {

// Makes a numbered working directory for a molecule file, unpacks the sections into its files and
// deals with directories left by a run that was cut off. The directory must exist before anything
// is unpacked. Unpacking repairs the header first, copies sections out, then replaces the output
// sections in the molecule file with lines that name the live files. Leftovers are recognised by a
// mark file; salvage packs the newest one back through BundleMacMol and has to run before the
// removal, which deletes marked directories.
constexpr int kMaxDirNumber = 1000;

// The files written into a working directory: created or emptied, never through a link a back end
// may have left in a file's place.
FILE* createWorkFile(const std::string& path) {
  const int fd = qv::posix::openNoFollow(path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) return nullptr;
  FILE* f = ::fdopen(fd, "w");
  // The stream takes over fd only when fdopen succeeds; otherwise it must be closed here.
  if (!f) ::close(fd);
  return f;
}

// First byte behind the begin marker and its newline: an ARCHIVE at offset 256 has its body at 256
// + 12 + 1 = 269.
int64_t bodyStart(const MolSectionRec& row) {
  return row.offset + static_cast<int64_t>(std::strlen(row.begin)) + 1;
}

// Unpacks OUTPUT or VOUT into its live file unless the section is a reference line.
int unpackOutput(FILE* mol, const MolSectionRec& row, int index, const std::string& path) {
  // The file is made even when there is nothing to copy, so output and voutput exist after a
  // successful unpacking.
  FILE* out = createWorkFile(path.c_str());
  if (!out) {
    std::printf("Couldn't open %s - Aborting\n", path.c_str());
    return errno;
  }
  int st = 0;
  if (row.offset >= 1 && MolSectionBodyLength(row) >= 1) {
    st = StartOfSectionPOSIX(mol, index, row.offset);
    char line[kMolLineSize];
    // A first line starting with '@' is the reference that appendReference writes. It names a file
    // and is no output text, so the new file stays empty.
    if (st == 0 && gFGETS(line, sizeof line, mol) && line[0] != '@') {
      st = CopyChunkPOSIXToUnixTerms(mol, out, bodyStart(row), MolSectionBodyLength(row));
      if (st != 0)
        std::printf("UnbundleMacMol:CopyChunkPOSIXToUnixTerms returned %d unbundling output - "
                    "Aborting\n", st);
    }
  }
  // Closing flushes the last bytes, so a full disk may show only here; an earlier failure keeps
  // its own status.
  if (std::fclose(out) != 0 && st == 0) st = -61;
  return st;
}

// Writes a complete section, markers included, so that the header parser accepts it. For directory
// "/d/m_Fld" and file "output" the row gets length 12 + 17 + 10 = 39. Only the table in memory
// changes; the caller still has to write the header.
int appendReference(FILE* mol, MolSectionRec& row, const char* directory, const char* file) {
  if (::fseeko(mol, 0, SEEK_END) != 0) return -38;
  row.offset = ::ftello(mol);
  if (std::fprintf(mol, "%s\n@%s/%s\n%s\n", row.begin, directory, file, row.end) < 0) return -61;
  row.length = ::ftello(mol) - row.offset;
  return 0;
}

}  // namespace

// For "m" the names tried are "m_Fld", then "m_Fld1" up to "m_Fld1000". Only a name already taken
// leads to the next one; any other error is returned at once, with directory left empty.
int CreateWorkingDir(const char* moleculePath, std::string& directory) {
  directory.clear();
  if (!moleculePath) return -50;
  const std::string base = std::string(moleculePath) + "_Fld";
  // mkdir itself is the existence test, so two runners can never take the same name.
  if (::mkdir(base.c_str(), 0755) == 0) {
    directory = base;
    return 0;
  }
  if (errno != EEXIST) return errno;
  for (int i = 1; i <= kMaxDirNumber; ++i) {
    const std::string name = base + std::to_string(i);
    if (::mkdir(name.c_str(), 0755) == 0) {
      directory = name;
      return 0;
    }
    if (errno != EEXIST) return errno;
  }
  std::printf("Found more than %d %s%s directories- Aborting\n", kMaxDirNumber + 2, moleculePath,
              "_Fld");
  return 105;
}

namespace {

// The molecule's working directories that still hold the running mark, newest first.
std::vector<std::string> staleWorkingDirs(const char* moleculePath) {
  std::vector<std::pair<std::int64_t, std::string>> found;
  const std::string path = moleculePath;
  const size_t slash = path.rfind('/');
  // "m" is looked for in ".", "/m" in "/" and "a/m" in "a".
  const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  const std::string base = (slash == std::string::npos ? path : path.substr(slash + 1)) + "_Fld";
  DIR* d = ::opendir(folder.c_str());
  if (!d) return {};
  while (const dirent* e = ::readdir(d)) {
    const std::string name = e->d_name;
    if (name.compare(0, base.size(), base) != 0) continue;
    const std::string number = name.substr(base.size());
    // Only names that CreateWorkingDir could have made pass: "m_Fld" and "m_Fld12" do, "m_Fld.old"
    // does not.
    if (number.find_first_not_of("0123456789") != std::string::npos) continue;
    const std::string dir = folder + "/" + name;
    struct stat st, mark;
    // lstat does not follow links, so a link standing in for the directory or for the mark is
    // passed over.
    if (::lstat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode) &&
        ::lstat((dir + "/" + kWorkingDirMark).c_str(), &mark) == 0 && S_ISREG(mark.st_mode))
      found.emplace_back(static_cast<std::int64_t>(st.st_mtime) * 1000000000 + st.st_mtim.tv_nsec, dir);
  }
  ::closedir(d);
  // The time compared is that of the directory itself, which changes when entries are added or
  // removed, not when a file in it grows.
  std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  std::vector<std::string> dirs;
  for (auto& f : found) dirs.push_back(std::move(f.second));
  return dirs;
}

bool regularFile(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

// Returns 1 when results were packed, 0 when there was nothing to salvage or a preparing step
// failed, and otherwise the status of BundleMacMol. Only the newest directory is considered.
int SalvageStaleWorkingDir(FILE* mol, const char* moleculePath) {
  if (!mol || !moleculePath) return 0;
  const std::vector<std::string> stale = staleWorkingDirs(moleculePath);
  if (stale.empty()) return 0;
  const std::string& dir = stale.front();
  // A runner killed while unpacking may have left a file cut short: such a folder is only cleared.
  if (!regularFile(dir + "/" + kUnpackedMark) || !regularFile(dir + "/archive")) return 0;
  const char* why = "The run was cut off before it ended (its runner was killed): its last results are kept\n";
  // Appending keeps the output written before the cut-off. If the file cannot be opened the
  // salvage goes on without the note, but a failed write ends it.
  if (const int fd = qv::posix::openNoFollow(dir + "/output", O_WRONLY | O_CREAT | O_APPEND, 0644); fd >= 0) {
    const std::string line = std::string("\n") + why;
    const bool written = ::write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
    ::close(fd);
    if (!written) return 0;
  }
  char text[256];
  std::snprintf(text, sizeof text, "%d 0\n%s", 9, why);
  // This has to be in place before packing, because ret_code is one of the files BundleMacMol puts
  // into the molecule file.
  if (qv::posix::replaceFile(dir + "/ret_code", text) != 0) return 0;
  ::unlink((dir + "/" + kWorkingDirMark).c_str());
  ::unlink((dir + "/" + kUnpackedMark).c_str());
  // With the running mark gone, a directory whose packing fails is no longer taken for stale, so
  // RemoveStaleWorkingDirs leaves its results alone. The flags remove the directory after a
  // successful pack and leave the INPUT section as it is.
  const int st = BundleMacMol(mol, dir.c_str(), false, false);
  return st == 0 ? 1 : st;
}

// Counts only the directories really removed; one that cannot be removed does not stop the others.
int RemoveStaleWorkingDirs(const char* moleculePath) {
  if (!moleculePath) return 0;
  int removed = 0;
  for (const std::string& dir : staleWorkingDirs(moleculePath))
    if (qv::posix::removeTree(dir) == 0) ++removed;
  return removed;
}

int UnbundleMacMol(FILE* mol, const char* directory) {
  sKeywordArray table;
  if (int st = AutoRepairMolFilePOSIX(mol, table)) {
    std::printf("UnbundleMacMol:err %d when auto-repairing %s - Aborting\n", st, directory);
    return st;
  }
  const std::string dir = directory;
  // Both outputs must be copied out before the rewrite below drops their sections from the
  // molecule file.
  if (int st = unpackOutput(mol, table[kSecOutput], kSecOutput, dir + "/output")) return st;
  if (int st = unpackOutput(mol, table[kSecVOutput], kSecVOutput, dir + "/voutput")) return st;

  static const struct {
    int index;
    const char* file;
  } kUnpack[] = {{kSecArchive, "/archive"}, {kSecPropArc, "/proparc"}, {kSecCells, "/cell"}};
  for (const auto& u : kUnpack) {
    const MolSectionRec& row = table[u.index];
    // Unlike the outputs, an absent section here leaves no file behind.
    if (row.length == 0) continue;
    const std::string path = dir + u.file;
    FILE* out = createWorkFile(path.c_str());
    if (!out) {
      std::printf("Couldn't open %s - Aborting\n", path.c_str());
      return errno;
    }
    int st = 0;
    if (MolSectionBodyLength(row) >= 1) {
      // CELLS goes out with its marker lines, the other two as bare bodies.
      st = u.index == kSecCells
               ? CopyChunkPOSIXToUnixTerms(mol, out, row.offset, row.length)
               : CopyChunkPOSIXToUnixTerms(mol, out, bodyStart(row), MolSectionBodyLength(row));
    }
    if (std::fclose(out) != 0 && st == 0) st = -61;
    if (st != 0) {
      std::printf("UnbundleMacMol:CopyChunkPOSIXToUnixTerms returned %d unbundling %s- Aborting\n",
                  st, u.file);
      return st;
    }
  }

  // Length 0 makes RewriteFilePOSIX leave these sections out, which frees their space.
  for (int i : {kSecOutput, kSecVOutput}) table[i].offset = table[i].length = 0;
  if (int st = RewriteFilePOSIX(mol, table)) {
    std::printf("UnbundleMacMol:RewriteFilePOSIX returned %d- Aborting\n", st);
    return st;
  }
  // The references go in after the rewrite, since their offsets are taken from the end of the
  // compacted file.
  if (int st = appendReference(mol, table[kSecOutput], directory, "output")) return st;
  if (int st = appendReference(mol, table[kSecVOutput], directory, "voutput")) return st;
  // Until this write the header in the file lists no outputs, so stopping earlier leaves it
  // consistent, with the appended lines simply unlisted.
  if (int st = WriteHeaderRecordPOSIX(mol, table)) return st;
  return std::fflush(mol) == 0 ? 0 : -61;
}

namespace {

// Whether the molecule file gives its deck a property-input block: a PROPIN section, or a
// "BEGINPROPIN" line (any case) in the INPUT body.
bool hasPropertyBlock(FILE* mol, const sKeywordArray& table) {
  if (table[kSecPropIn].length != 0) return true;
  const MolSectionRec& input = table[kSecInput];
  if (input.length == 0 || StartOfSectionPOSIX(mol, kSecInput, input.offset) != 0) return false;
  char line[kMolLineSize];
  // Stopping at the end marker keeps the search out of later sections. The keyword counts only at
  // the start of a line.
  while (gFGETS(line, sizeof line, mol) && !std::strstr(line, input.end))
    if (strncasecmp(line, "BEGINPROPIN", 11) == 0) return true;
  return false;
}

}  // namespace

// Builds the deck from the given keyword line, the INPUT body without its leading comments and
// stored keyword line, and the PROPIN section. A null keywordLine gives an empty first line.
int MakeInputFile(FILE* mol, const char* inputPath, const char* keywordLine) {
  sKeywordArray table;
  if (int st = AutoRepairMolFilePOSIX(mol, table)) return st;
  FILE* in = createWorkFile(inputPath);
  if (!in) {
    std::printf("Couldn't open %s - Aborting\n", inputPath);
    return 101;
  }
  int st = 0;
  if (std::fprintf(in, "%s\n", keywordLine ? keywordLine : "") < 0) st = -61;
  const MolSectionRec& input = table[kSecInput];
  if (st == 0 && input.length != 0) {
    st = StartOfSectionPOSIX(mol, kSecInput, input.offset);
    char line[kMolLineSize];
    // Skip the comment lines ("C" and white space) and the stored keyword line.
    while (st == 0) {
      if (!gFGETS(line, sizeof line, mol)) {
        st = molio::endOfFileStatus(mol);
        break;
      }
      // Reaching the end marker here means that INPUT holds no keyword line, which is a failure.
      if (std::strstr(line, input.end)) {
        st = kMolEndOrEmpty;
        break;
      }
      // "C water" is skipped as a comment, while "CCSD" ends the loop because its second character
      // is no white space. The line that ends the loop is the stored keyword line and is already
      // consumed.
      if (!(line[0] == 'C' && std::isspace(static_cast<unsigned char>(line[1])))) break;
    }
    if (st == 0) {
      const int64_t from = ::ftello(mol);
      // Start of the end marker line, so the marker is not copied. With offset 256 and length 120
      // it is 367; if the keyword line ended at 300, 67 bytes are copied.
      const int64_t endLine =
          input.offset + input.length - static_cast<int64_t>(std::strlen(input.end)) - 1;
      // Nothing behind the keyword line is valid, but the copy would refuse a length of 0.
      if (endLine > from) st = CopyChunkPOSIXToUnixTerms(mol, in, from, endLine - from);
    }
  }
  // Copied from the section's offset over its full length, so BEGINPROPIN and ENDPROPIN reach the
  // deck too.
  const MolSectionRec& propin = table[kSecPropIn];
  if (st == 0 && propin.length != 0)
    st = CopyChunkPOSIXToUnixTerms(mol, in, propin.offset, propin.length);
  // A molecule file without property input asks for none: its deck says so with an empty block,
  // which the property step reads as the default properties instead of failing without one.
  if (st == 0 && !hasPropertyBlock(mol, table) && std::fputs("BEGINPROPIN\nENDPROPIN\n", in) < 0) st = -61;
  if (std::fclose(in) != 0 && st == 0) st = -61;
  return st;
}

// Without graphics requests it returns 0 and makes no info file.
int UnbundleMacGraphics(FILE* mol, const char* directory) {
  sKeywordArray table;
  if (int st = AutoRepairMolFilePOSIX(mol, table)) return st;
  const MolSectionRec& isod = table[kSecIsoData];
  if (isod.length == 0 || MolSectionBodyLength(isod) <= 0) return 0;
  return SpoolInfoAndGrRequestFiles(mol, directory, table);
}

// Turns each request line into a pair of lines in info plus a numbered data file. If the third
// line is "density~812", info gets "density" and "gr_request.3", and 812 bytes of encoded text are
// decoded into that file. packGraphics reads the same pairs when packing.
int SpoolInfoAndGrRequestFiles(FILE* mol, const char* directory, MolSectionRec* table) {
  if (!mol || !directory || !table) return -50;
  const std::string infoPath = std::string(directory) + "/info";
  FILE* info = createWorkFile(infoPath.c_str());
  if (!info) return 101;
  int st = StartOfSectionPOSIX(mol, kSecIsoData, table[kSecIsoData].offset);
  char line[kMolLineSize];
  for (int n = 1; st == 0; ++n) {
    if (!gFGETS(line, sizeof line, mol) || std::strstr(line, "ENDISODATA")) break;
    // The last tilde separates the byte count, so the request text may contain tildes itself.
    char* tilde = std::strrchr(line, '~');
    if (!tilde) {
      st = 108;
      break;
    }
    *tilde = '\0';
    std::fprintf(info, "%s\ngr_request.%d\n", line, n);
    const long long bytes = std::strtoll(tilde + 1, nullptr, 10);
    if (bytes < 0) {
      st = 108;
      break;
    }
    // A request without data is already listed in info and uses up its number, but gets no data
    // file.
    if (bytes == 0) continue;
    const std::string dataPath = std::string(directory) + "/gr_request." + std::to_string(n);
    FILE* data = createWorkFile(dataPath.c_str());
    if (!data) {
      st = 101;
      break;
    }
    // Reads from the current position of mol, and the loop looks for the next request line where
    // this call leaves the stream.
    st = SpoolB64DataPOSIX(mol, bytes, data, false);
    if (std::fclose(data) != 0 && st == 0) st = -61;
  }
  if (std::fclose(info) != 0 && st == 0) st = -61;
  return st;
}

}  // namespace qv::molfile
