// The logical file-name table and its resolver.
#include "qv/common/logical_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "qv/common/backend_run.h"
#include "qv/common/messages.h"

namespace qv::common {

// Turns logical file names into paths for the active run. logicalFilePath normalises the name,
// looks it up here, and sends entries of kind 0 to jobFilePath and the others to parameterPath,
// then brings standard-stream spellings to "-" and stores the result in the caller's buffer. The
// run's fileNameMode picks which of an entry's names a job file gets. FileName makes its own
// lookup and joins a directory given by its caller. Every scan of the table stops at the entry
// with the empty logical name, so that entry must stay last.
const LogicalFileEntry fileNames[59] = {
    {"INPUT", "input.cur", ".qvinput", "input", 0},
    {"OUT", "-", ".txt", "output", 0},
    {"VOUT", "voutput", ".verbose", "voutput", 0},
    {"LOG", "log", ".log", "log", 0},
    {"VOUT2", "log2", ".log2", "log2", 0},
    {"ARCHIVE", "archive", ".qvarchive", "archive", 0},
    {"TMPARC", "tarchive1", ".tarc1", "tarchive1", 0},
    {"TMPARC2", "tarchive2", ".tarc2", "tarchive2", 0},
    {"INFO", "info", "._*.qvgraphic", "info", 0},
    {"PREVARC", "fort.11", ".qvprevarc", "parchive", 0},
    {"PROPARC", "proparc", ".qvproparc", "proparc", 0},
    {"TMPPARC", "save.props", ".qvoldprop", "oldprop", 0},
    {"KVINPUT", "input.q", ".in", "input.q", 0},
    {"FCHK", "KV.FChk", ".fchk", "KV.FChk", 0},
    {"FCHK2", "tmp.FChk", ".fchk_tmp", "tmp.FChk", 0},
    {"TMPGIN", "input.g", "_g.qvinput", "input.g", 0},
    {"KVGRAD", "grads.xyz", "_g.xyz", "grads.xyz", 0},
    {"JBGRAD", "GRADqv", "_g.jb", "GRADqv", 0},
    {"RETURN", "ret_code", ".return", "ret_code", 0},
    {"MEMLOG", "memlog", ".mlog", "memlog", 0},
    {"CELL", "cell", ".cell", "cell", 0},
    {"SHEET", "sheet", ".sheet", "sheet", 0},
    {"SPIN", "spin", ".spin", "spin", 0},
    {"MOLTAG", "_quorvel", ".qvinput1", "_quorvel", 0},
    {"INUSE", "_inuse", ".inuse", "_inuse", 0},
    {"MM4IN", "mm4in", ".mmx", "mm4in", 0},
    {"MM4OUT", "mm4out", ".mmout", "mm4out", 0},
    {"MM4ARCH", "mm4arc", ".mmarc", "mm4arc", 0},
    {"MM4MACRO", "mm4script", ".mmcmd", "mm4script", 0},
    {"MM4ERR", "mm4err", ".err", "mm4err", 0},
    {"MM4LOCPARM", "CONST.MM4", ".CONST.MM4", "CONST.MM4", 0},
    {"MM4LOCIN", "CPD.MM4", ".CPD.MM4", "CPD.MM4", 0},
    {"MM4_4", "TAPE4.MM4", ".TAPE4.MM4", "TAPE4.MM4", 0},
    {"MM4_9", "TAPE9.MM4", ".TAPE9.MM4", "TAPE9.MM4", 0},
    {"MM4_S", "SUMMARY.TXT", ".SUMMARY.TXT", "SUMMARY.TXT", 0},
    {"MM4_6", "TAPE6.MM4", ".TAPE6.MM4", "TAPE6.MM4", 0},
    {"MM4_FORCE", "FORCE.MAT", ".FORCE.MAT", "FORCE.MAT", 0},
    {"MM4_ERR", "ERRMSG.MM4", ".ERRMSG.MM4", "ERRMSG.MM4", 0},
    {"BASE", "./", "", "./", 0},
    {"PREFS", "preferences", "preferences", "preferences", 0},
    {"BONDLEN", "bondlengths", "bondlengths", "bondlengths", 3},
    {"MMFF94", "params.MMFF94", "MMFF94.qvp", "params.MMFF94", 2},
    {"SYBYL", "params.SYB", "SYBYL.qvp", "params.SYB", 1},
    {"CHARMM", "params.CHARMM", "CHARMM.qvp", "params.CHARMM", 2},
    {"AMBER", "params.AMBER99", "AMBER99.qvp", "params.AMBER99", 3},
    {"MM4", "params.MM4", "MM4.qvp", "params.MM4", 4},
    {"LOGP0", "logP.qvp", "logP.qvp", "logP.qvp", 5},
    {"LOGPU", "userLogP.qvp", "userLogP.qvp", "userLogP.qvp", 6},
    {"MASS", "params.MASS", "MASS.qvp", "params.MASS", 110},
    {"PARAM", "", "", "", 111},
    {"MNDO", "params.MNDO", "MNDO.qvp", "params.MNDO", 50},
    {"PM3", "params.PM3", "PM3.qvp", "params.PM3", 51},
    {"AM1", "params.AM1", "AM1.qvp", "params.AM1", 52},
    {"RM1", "params.RM1", "RM1.qvp", "params.RM1", 52},
    {"MNDOD", "params.MNDOD", "MNDOD.qvp", "params.MNDOD", 53},
    {"PM3D", "params.PM3D", "PM3D.qvp", "params.PM3D", 54},
    {"DFT99", "BASIS.99au", "DFT99.qvp", "DFT99.qvp", 70},
    {"TSDB", "ts.DB", "ts.DB", "ts.DB", 0},
    {"", "", "", "", 0},
};

namespace {

// The match is exact, so the key must already be in upper case, as logicalFilePath makes it. An
// empty key finds nothing, since the scan ends before the closing entry is compared.
const LogicalFileEntry* findEntry(const std::string& key) {
  for (const LogicalFileEntry* e = fileNames; e->logicalName[0] != '\0'; ++e)
    if (key == e->logicalName) return e;
  return nullptr;
}

bool isSep(char c) { return c == '/' || c == '\\'; }

// Environment roots count only when set to something.
const char* envRoot(const char* name) {
  const char* v = std::getenv(name);
  return v != nullptr && v[0] != '\0' ? v : nullptr;
}

// A missing QUOR_EXEC only prints a notice, because parameterFolder has further roots to try. When
// the file is not in that folder, the bare local name is returned, which is relative to the
// current directory.
std::string parameterPath(const LogicalFileEntry& e) {
  if (envRoot("QUOR_EXEC") == nullptr) jobPrintf(" ...QUOR_EXEC is not set\n");
  std::string path = parameterFolder() + "/" + e.altName;
  struct stat st{};
  if (::stat(path.c_str(), &st) == 0) return path;
  jobPrintf(" Unable to find '%s' '%s'\n", e.localName, path.c_str());
  return e.localName;
}

// Names are joined as plain text with no separator added, so jobDirectory must bring its own final
// slash. With "/jobs/a/", the prefix "mol" and mode 1, LOG becomes "/jobs/a/mol.log".
std::string jobFilePath(const JobPaths& paths, const LogicalFileEntry& e) {
  std::string path = paths.jobDirectory;
  if (paths.moleculePrefix[0] != '\0') path += paths.moleculePrefix;
  const std::string key = e.logicalName;
  if (key == "INPUT" && paths.inputName[0] != '\0') {
    const char* in = paths.inputName;
    bool absolute = isSep(in[0]) || (std::isalpha(static_cast<unsigned char>(in[0])) && in[1] == ':');
    // An absolute name replaces both directory and prefix; a relative one is appended to both.
    return absolute ? std::string(in) : path + in;
  }
  if (key == "OUT" && paths.outputName[0] != '\0') {
    const char* out = paths.outputName;
    // This test must come before the join, or the standard stream would turn into a file in the
    // job directory.
    if (std::strcmp(out, "-") == 0) return "-";
    bool absolute = isSep(out[0]) ||
                    (std::isalpha(static_cast<unsigned char>(out[0])) && out[1] == ':' && out[2] == '\\');
    return absolute ? std::string(out) : path + out;
  }
  switch (paths.fileNameMode) {
    case 2:
      return path + e.altName;
    case 1: {
      // Without a directory or prefix the suffix would stand alone; this gives "default.log"
      // instead of ".log".
      if (path.empty()) path = "default";
      const char s0 = e.suffix[0];
      // A suffix that starts with neither "." nor "_" is a whole file name, so the molecule prefix
      // is dropped and the directory kept: "/jobs/a/mol" with "preferences" gives
      // "/jobs/a/preferences".
      if (s0 != '\0' && s0 != '.' && s0 != '_') {
        std::size_t cut = path.find_last_of("/\\");
        if (cut != std::string::npos && cut >= 2) path.resize(cut + 1);
      }
      return path + e.suffix;
    }
    default:
      return path + e.localName;
  }
}

// "./-" and "-" followed by white space mean the standard stream.
void standardStreamForm(std::string& path) {
  // OUT's local name "-" joined to the directory "./" arrives here as "./-".
  if (path.rfind("./-", 0) == 0) {
    path = "-";
    return;
  }
  if (path.size() > 1 && path[0] == '-') {
    for (std::size_t i = 1; i < path.size(); ++i)
      if (!std::isspace(static_cast<unsigned char>(path[i]))) return;
    path = "-";
  }
}

}  // namespace

std::string parameterFolder() {
  // QUOR_EXEC goes before QUOR_ROOT, and the run's install root serves when both are unset or
  // empty.
  const char* root = envRoot("QUOR_EXEC");
  if (root == nullptr) root = envRoot("QUOR_ROOT");
  if (root == nullptr) root = activeRun().program.installRoot;
  return std::string(root) + "/params";
}

// A positive width marks a blank-padded field, any other value a C string. The path argument is
// read as well as written: for an unknown name its old text is the result, so callers must fill or
// clear it first.
void logicalFilePath(const char* name, char* path, std::int32_t* outLength, std::int32_t nameWidth,
                     std::int32_t pathWidth) {
  // Without a positive width the buffer is taken to hold 2048 bytes, and the caller must provide
  // that many.
  const std::size_t capacity = pathWidth > 0 ? static_cast<std::size_t>(pathWidth) : 2048;
  std::string key;
  const std::size_t keyLimit = nameWidth > 0 && nameWidth < 1023 ? static_cast<std::size_t>(nameWidth) : 1023;
  for (std::size_t i = 0; name != nullptr && i < keyLimit && name[i] != '\0' && name[i] != ' '; ++i)
    key.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(name[i]))));
  // "${INPUT}" becomes INPUT; without the closing brace, all that follows "${" is the key.
  if (key.size() > 2 && key.compare(0, 2, "${") == 0) {
    std::size_t close = key.find('}', 2);
    key = key.substr(2, close == std::string::npos ? std::string::npos : close - 2);
  }

  std::string result;
  const LogicalFileEntry* e = findEntry(key);
  if (e == nullptr) {
    jobPrintf("WARNING: Illegal file descriptor '%s'\n", key.c_str());
    // The caller's text stays; a blank-padded field ends at its width.
    result.assign(path, strnlen(path, capacity));
    if (nameWidth > 0 && pathWidth > 0)
      while (!result.empty() && result.back() == ' ') result.pop_back();
  } else {
    result = e->kind != 0 ? parameterPath(*e) : jobFilePath(activeRun().paths, *e);
  }
  standardStreamForm(result);

  // One byte is kept for the NUL. The length reported below is that of the stored text after this
  // cut, so a caller sees truncation only by giving a buffer larger than its own limit.
  if (result.size() > capacity - 1) result.resize(capacity - 1);
  std::memcpy(path, result.data(), result.size());
  path[result.size()] = '\0';
  if (outLength != nullptr) *outLength = static_cast<std::int32_t>(result.size());
  // The blanks start on the NUL just written and run to the full width, so a padded field does not
  // end like a C string.
  if (nameWidth > 0 && pathWidth > 0)
    std::memset(path + result.size(), ' ', capacity - result.size());
}

std::FILE* openCascadingFile(const char* name) {
  char key[1025] = "";
  // The array is one byte longer than the copy and starts zeroed, so a name of 1024 or more
  // characters still ends in a NUL.
  std::strncpy(key, name != nullptr ? name : "", 1024);
  char path[2048] = "";
  logicalFilePath(key, path, nullptr, -1, 2048);
  // This turns away the empty path, which an unknown name leaves, and "-", which is a stream and
  // no file to open.
  if (std::strlen(path) < 2) return nullptr;
  return std::fopen(path, "rb");
}

// Ownership depends on directory. When it is null, the result points into the static table, or is
// null for an unknown name, and must not be freed or changed. Otherwise it is a malloc'd string
// that the caller frees, or null when memory runs out.
char* FileName(const char* directory, const char* logicalName) {
  const LogicalFileEntry* e = nullptr;
  for (const LogicalFileEntry* p = fileNames; p->logicalName[0] != '\0'; ++p)
    if (logicalName != nullptr && std::strcmp(p->logicalName, logicalName) == 0) {
      e = p;
      break;
    }
  const char* file = nullptr;
  if (e != nullptr) {
    const std::int32_t mode = activeRun().paths.fileNameMode;
    if (mode == 1) file = e->suffix;
    else if (mode == 2) file = e->altName;
    else file = std::strcmp(e->logicalName, "OUT") == 0 && std::strcmp(e->localName, "-") == 0 ? "output" : e->localName;
  }
  if (directory == nullptr) return const_cast<char*>(file);
  std::string dir = directory;
  constexpr std::string_view kInputCur = "/input.cur";
  // The caller may pass the path of the input file instead of its directory: "/jobs/a/input.cur"
  // with LOG in mode 0 gives "/jobs/a/log".
  if (dir.size() >= kInputCur.size() && dir.compare(dir.size() - kInputCur.size(), kInputCur.size(), kInputCur) == 0)
    dir.resize(dir.size() - kInputCur.size());
  // A name that is not in the table is used as the file name itself.
  std::string full = dir + "/" + (file != nullptr ? file : (logicalName != nullptr ? logicalName : ""));
  char* out = static_cast<char*>(std::malloc(full.size() + 1));
  if (out != nullptr) std::memcpy(out, full.c_str(), full.size() + 1);
  return out;
}

int molsInDirectoriesByDefault() { return activeRun().paths.fileNameMode != 1 ? 1 : 0; }

// Returns a blocking descriptor on a regular file, which the caller must close, or -1 with errno
// set.
int openJobFileForReading(const std::string& path) {
  int fd;
  // O_NOFOLLOW makes the open fail when the last path component is a symbolic link, and O_NONBLOCK
  // keeps it from waiting for a writer when the path is a FIFO.
  do fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  while (fd < 0 && errno == EINTR);
  if (fd < 0) return -1;
  struct stat st;
  // fstat asks about the file that was opened, whatever the path names by now. Clearing the flags
  // then takes O_NONBLOCK off again, which was wanted for the open only.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || ::fcntl(fd, F_SETFL, 0) != 0) {
    ::close(fd);
    // Set after the close, which may change errno itself.
    errno = EINVAL;
    return -1;
  }
  return fd;
}

}  // namespace qv::common
