// Back-end start-up: reads the executable path, the job path form and the options, and
// pre-writes the return-code file.
#include "qv/common/startup.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "qv/common/backend_run.h"
#include "qv/common/clocks.h"
#include "qv/common/logical_files.h"
#include "qv/common/return_file.h"
#include "qv/posix/posix.h"

#include "job_guard.h"

namespace qv::common {

namespace {


// Copies at most N - 1 characters, or limit if that is smaller, and always terminates dst. Longer
// text is cut without a sign; where a cut matters, setPath is used. Because the copy is a memcpy,
// src must not overlap dst.
template <std::size_t N>
void setText(char (&dst)[N], const char* src, std::size_t limit = N - 1) {
  std::size_t n = strnlen(src, limit < N - 1 ? limit : N - 1);
  std::memcpy(dst, src, n);
  dst[n] = '\0';
}

// With N = 8, a text of 7 characters fits and one of 8 sets cut. The flag is only ever raised, so
// one variable can gather the outcome of many calls and be tested once at the end.
template <std::size_t N>
void setPath(char (&dst)[N], const char* src, bool& cut) {
  if (strnlen(src, N) >= N) cut = true;
  setText(dst, src);
}

// The name is empty when no argv[0] was given, and the messages still need something in front of
// the colon.
const char* ownName() {
  const char* name = activeRun().program.executableName;
  return name[0] != '\0' ? name : "back end";
}

// Writes nothing to the return-code file. A caller that wants the reason recorded there must write
// it before calling, since control does not come back.
[[noreturn]] void refuseJob(const std::string& why) {
  std::fprintf(stderr, "%s: %s; the job is not run\n", ownName(),
               why.c_str());
  std::fflush(stdout);
  std::exit(13);
}

// A deck holding a NUL byte is no text deck: the job fails as bad input, before any step of it runs.
void refuseDeckWithNul(int programCode) {
  const long line = deckNulLine();
  if (line == 0) return;
  const std::string why = "The input deck holds a NUL byte (line " + std::to_string(line) + ")";
  // By now the provisional file is normally in place, and its text blames a system signal. It is
  // replaced here so that the job reports the bad deck instead.
  writeReturnFile(1, programCode, why.c_str());
  std::fprintf(stderr, "%s: %s; the job is not run\n", ownName(), why.c_str());
  std::fflush(stdout);
  std::exit(1);
}

// Before anything is written in the job directory: the paths fit, the directory is ours alone,
// no job file is a link, a FIFO or a device, the temporaries of a killed run are gone, and the
// return-code file no longer claims an earlier run's end.
void guardJobDirectory(BackendRun& run, int programCode, bool pathCut) {
  // Tested first, because the file list, the lock and the return-code file would otherwise all be
  // worked out from the shortened path.
  if (pathCut) refuseJob("a job path is longer than the " + std::to_string(kMaxJobPath) + " characters this program can hold");
  const std::vector<JobFile> files = jobFiles();
  if (std::string why = jobPathTooLong(files); !why.empty()) refuseJob(why);
  std::string why;
  const JobLock lock = lockJobDirectory(run, why);
  // Leaves two outcomes to handle: the lock is held, or there is no directory to lock
  // (noDirectory, treated further down).
  if (lock == JobLock::busy || lock == JobLock::failed) refuseJob(why);
  if (const UnsafeJobFile bad = unsafeJobFile(files); bad.link) {
    why = "job file " + bad.path + " is a symbolic link, which is not followed";
    // If the refused file is the return-code file itself, nothing is written, as the message would
    // have to go through the very path being refused. For other files the reason is recorded there
    // before the job ends.
    if (bad.logicalName != "RETURN")
      writeReturnFile(13, programCode, ("Job file " + bad.path + " is a symbolic link").c_str());
    refuseJob(why);
  } else if (!bad.path.empty()) {
    why = "job file " + bad.path + " is not a regular file, which is not opened";
    if (bad.logicalName != "RETURN")
      writeReturnFile(13, programCode, ("Job file " + bad.path + " is not a regular file").c_str());
    refuseJob(why);
  }
  if (lock == JobLock::noDirectory) {
    // Nothing there to protect or to clean; what cannot be written is reported when it happens.
    writeProvisionalReturnFile(programCode);
    refuseDeckWithNul(programCode);
    return;
  }
  // Must come after the lock test: while another run holds the directory, its temporaries are
  // still in use and must not be removed.
  removeStaleTemporaries();
  if (!writeProvisionalReturnFile(programCode)) {
    // The provisional text could not be put in place, so a file left by an earlier run might still
    // be read as this run's result. It is removed, or overwritten with this failure, before the
    // refusal.
    withdrawReturnFile(13, programCode, "Unable to write the return-code file");
    refuseJob("the return-code file cannot be written");
  }
  refuseDeckWithNul(programCode);
}

// "--help": the usage, before anything is read or written in the current directory (no
// return-code file, no property archive).
void exitOnHelpOption(int argc, char** argv) {
  // Scans the whole command line without regard to option values or "--", so "-i --help" also
  // prints the usage and ends.
  for (int i = 1; i < argc && argv[i] != nullptr; ++i) {
    if (std::strcmp(argv[i], "--help") != 0) continue;
    const char* name = argv[0] != nullptr ? argv[0] : "back end";
    if (const char* slash = std::strrchr(name, '/')) name = slash + 1;
    std::printf("Usage: %s <input file> [-d job directory] [-i input] [-o output] [-O]\n"
                "  Runs one step of a job: reads the input deck <input file> and the archives of the job\n"
                "  directory (the input file's directory, or -d) and writes its output, archive, property\n"
                "  archive (proparc) and return-code file (ret_code) there. Stepwell starts it for each step.\n"
                "  -O creates the output file first; -i and -o name the input and output files.\n",
                name);
    // _Exit runs no exit handlers and need not flush stdio, so the usage text has to be pushed out
    // first.
    std::fflush(stdout);
    std::_Exit(0);
  }
}

bool isSep(char c) { return c == '/' || c == '\\'; }

// Example: "/opt/qv/em64/prog" gives the name "prog", the directory "/opt/qv/em64", the processor
// subdirectory "em64" and the install root "/opt/qv". One pair of enclosing double quotes is
// stripped, and only the first 511 characters of argv0 are read.
void takeExecutablePath(ProgramIdentity& id, const char* argv0) {
  std::string path(argv0, strnlen(argv0, 511));
  if (path.size() >= 2 && path.front() == '"' && path.back() == '"') path = path.substr(1, path.size() - 2);
  setText(id.executableDir, path.c_str());

  std::size_t sep = path.find_last_of(" /\\");
  setText(id.executableName, sep == std::string::npos ? path.c_str() : path.c_str() + sep + 1);
  // A blank also counts as the start of the name, but only a slash or backslash at index 2 or
  // later shortens the directory. Otherwise executableDir keeps the full text set above.
  if (sep != std::string::npos && sep >= 2 && isSep(path[sep])) {
    std::size_t end = sep;
    while (end > 1 && isSep(path[end - 1])) --end;
    path.resize(end);
    setText(id.executableDir, path.c_str());
  }

  // A short last component (1 to 4 characters) is the processor subdirectory.
  std::string root = id.executableDir;
  id.cpuSubdirectory[0] = '\0';
  const std::size_t n = root.size();
  // Walks back over at most the last five characters, enough for a separator and four letters. In
  // "/opt/qv/em64" (12 long) the separator at 7 is found, as 7 + 5 >= 12. In "/opt/qv/tools" (13
  // long) it lies out of reach, so the root stays the whole directory. Index 0 is never looked at,
  // so "/bin" is not split.
  for (std::size_t i = n; i-- > 1 && i + 5 >= n;) {
    if (root[i] == ' ') break;
    if (!isSep(root[i])) continue;
    if (i + 1 < n) {
      setText(id.cpuSubdirectory, root.c_str() + i + 1);
      std::size_t end = i;
      while (end > 2 && isSep(root[end - 1])) --end;
      root.resize(end);
    }
    break;
  }
  setText(id.installRoot, root.c_str());
}

// "*PATH*<directory><prefix>": the job directory and the molecule prefix.
void takeStarPath(JobPaths& p, const char* text, bool& cut) {
  std::string source = text;
  const char* shell = std::getenv("SHELL");
  if (shell != nullptr && std::strlen(shell) > 7) {
    // A drive-letter form "c;c:..." of a shell that lives on a lettered drive.
    const std::size_t sl = std::strlen(shell);
    const char c = shell[0];
    // Example: with SHELL "c:/bin/sh" (9 characters) the first 3, "c:/", must reappear at index 2
    // of the source. "c;c:/job/x" then becomes "c:" plus the text from index 4, that is
    // "c:/job/x".
    if (source.size() >= 3 && source[0] == c && source[1] == ';' && source[2] == c &&
        source.compare(2, sl - 6, shell, sl - 6) == 0 && source.size() > sl - 5)
      source = std::string(1, c) + ":" + source.substr(sl - 5);
  }
  std::string copied;
  // A '?' ends the path and each '*' stands for a blank, so "a*b?c" is read as "a b".
  for (std::size_t i = 0; i < source.size() && source[i] != '?'; ++i) {
    if (copied.size() == 2046) {
      cut = true;
      break;
    }
    copied.push_back(source[i] == '*' ? ' ' : source[i]);
  }
  // A trailing separator means the text is all directory: no prefix, file name mode 0 and the
  // output name "output". Without one, "/job/mol" splits into the directory "/job/" and the prefix
  // "mol", and the mode and output name stay as they were.
  if (!copied.empty() && isSep(copied.back())) {
    setText(p.jobDirectory, copied.c_str());
    p.moleculePrefix[0] = '\0';
    p.fileNameMode = 0;
    setText(p.outputName, "output");
    return;
  }
  std::size_t sep = copied.find_last_of("/\\");
  if (sep == std::string::npos) {
    setText(p.moleculePrefix, copied.c_str());
    p.jobDirectory[0] = '\0';
  } else {
    setText(p.moleculePrefix, copied.c_str() + sep + 1);
    setText(p.jobDirectory, copied.substr(0, sep + 1).c_str());
  }
}

bool isRegularFile(const char* path) {
  struct stat st{};
  return ::stat(path, &st) == 0 && S_ISREG(st.st_mode);
}

// Any other first argument: the path of the input deck.
void takeInputPath(JobPaths& p, const char* arg, bool& cut) {
  // Reads one character more than the 2046 allowed, so that an overlong argument can be told from
  // one that just fits.
  std::string text(arg, strnlen(arg, 2047));
  if (text.size() > 2046) {
    cut = true;
    text.resize(2046);
  }
  if (text.size() > 4 && text.back() == '/') text.pop_back();
  setText(p.jobDirectory, text.c_str());

  std::size_t slash = text.rfind('/');
  if (slash == 0) slash = std::string::npos;
  // For "deck", "/deck" and "../deck" the job directory is left empty and the argument as typed
  // becomes the input name, but only if it is a regular file; otherwise the earlier input name
  // stands. "/job/mol.inp" takes the other branch, which splits it into "/job/" and "mol.inp"
  // without looking at the disk.
  if (slash == std::string::npos || (slash == 2 && text.compare(0, 3, "../") == 0)) {
    p.jobDirectory[0] = '\0';
    if (isRegularFile(arg)) setPath(p.inputName, arg, cut);
  } else {
    setText(p.jobDirectory, text.substr(0, slash + 1).c_str());
    setText(p.inputName, text.c_str() + slash + 1);
    if (p.fileNameMode == 1 && p.moleculePrefix[0] == '\0') {
      const std::string in = p.inputName;
      std::size_t dot = in.rfind('.');
      if (dot != std::string::npos) {
        setText(p.moleculePrefix, (dot == 0 ? in : in.substr(0, dot)).c_str());
        // Only an extension of two or more characters yields a prefix: "mol.in" gives "mol" (6 - 3
        // = 3), while "mol.c" (5 - 3 = 2) leaves it empty. A name whose only dot comes first, such
        // as ".inp", is used whole.
        if (in.size() - dot < 3) p.moleculePrefix[0] = '\0';
      }
    }
  }

  // Molecule name: the component before the working-directory suffix.
  const std::string dir = p.jobDirectory;
  // Example, supposing the suffix were ".d": in "/w/mol.1.d/" the mark is at 8 and the component
  // starts at 3, giving "mol.1", and dropping ".1" leaves "mol". Names of fewer than two
  // characters leave moleculeName unchanged.
  std::size_t mark = dir.rfind(p.workingDirSuffix);
  if (mark != std::string::npos) {
    std::size_t start = dir.rfind('/', mark == 0 ? 0 : mark - 1);
    start = (start == std::string::npos || mark == 0) ? 0 : start + 1;
    std::string name = dir.substr(start, mark - start);
    if (name.size() >= 2) {
      if (name.size() > 2 && name.compare(name.size() - 2, 2, ".1") == 0) name.resize(name.size() - 2);
      setText(p.moleculeName, name.c_str());
    }
  }
}

}  // namespace

// The order matters: the run is made active before any path is resolved, the arguments fill in its
// paths, the guard then checks and locks the directory they name, and only after that is the
// output file created. A programCode above 0 becomes the run's return code, 0 keeps the present
// one, and -1 starts without the guard and without a return-code file.
void startBackend(BackendRun& run, int argc, char** argv, int* outCount, char*** outArgv, int programCode,
                  const char* programName) {
  exitOnHelpOption(argc, argv);
  // The wall clock runs from the program's first reading, whichever run took it.
  if (!run.clocks.wallStarted && activeRun().clocks.wallStarted) run.clocks = activeRun().clocks;
  elapsedTime(run);
  // The job guard and the path resolver below read the run being started.
  makeActive(run);
  run.resources = RunResources{};
  run.resources.started = true;
  JobPaths& p = run.paths;
  ProgramIdentity& id = run.program;
  // A job path cut to fit a buffer would put the job's files somewhere else: noted, then refused.
  bool pathCut = false;
  id.argc = argc;
  id.argv = argv;
  int count = 0;
  std::vector<char*>& unused = id.unusedArguments;
  unused.clear();
  if (outArgv != nullptr) {
    // Besides argv[0] at most argc - 1 arguments are passed on, so the two extra slots keep the
    // list ended by a null pointer.
    unused.assign(static_cast<std::size_t>(argc > 0 ? argc : 0) + 2, nullptr);
    unused[0] = argc > 0 ? argv[0] : nullptr;
    count = 1;
  }
  auto pass = [&](char* a) {
    if (outArgv != nullptr) unused[static_cast<std::size_t>(count++)] = a;
  };

  if (argc > 0 && argv[0] != nullptr) takeExecutablePath(id, argv[0]);
  if (argc >= 1)
    if (const char* key = std::getenv("QUORVEL_MACX_JOB_HEADER")) setText(id.monitorHeader, key);

  bool starPath = false;
  bool createOut = false;
  // Options normally start after the job path in argv[1]. If argv[1] itself begins with '-', there
  // is no job path and the scan starts there. A lone "." is consumed and leaves the run's paths as
  // they are.
  int first = 2;
  if (argc >= 2 && argv[1] != nullptr) {
    const char* a = argv[1];
    if (std::strcmp(a, ".") == 0) {
    } else if (std::strncmp(a, "*PATH*", 6) == 0 || std::strncmp(a, "'*PATH*", 7) == 0) {
      starPath = true;
      takeStarPath(p, a + (a[0] == '\'' ? 7 : 6), pathCut);
    } else if (a[0] == '-') {
      first = 1;
    } else {
      takeInputPath(p, a, pathCut);
    }
  }

  for (int i = first; i < argc && argv[i] != nullptr; ++i) {
    const char* a = argv[i];
    if (std::strcmp(a, "--") == 0) {
      // The "--" itself is handed on too, along with everything behind it, unread.
      for (; i < argc && argv[i] != nullptr; ++i) pass(argv[i]);
      break;
    }
    // Options are exactly a dash and one letter. Words such as "-" or "-out" go to the caller's
    // list untouched.
    if (a[0] != '-' || std::strlen(a) != 2) {
      pass(argv[i]);
      continue;
    }
    const bool hasValue = i + 1 < argc && argv[i + 1] != nullptr;
    switch (a[1]) {
      case 'A': id.abortOnExec = -1; break;
      case 'O': createOut = true; break;
      // As with the other options taking a value, the next word is consumed even if it starts with
      // '-'. At the end of the line, with no value left, the option is dropped and not passed on.
      case 'd': if (hasValue) setPath(p.jobDirectory, argv[++i], pathCut); break;
      case 'h': if (hasValue) setText(id.monitorHeader, argv[++i]); break;
      case 'i': if (hasValue) setPath(p.inputName, argv[++i], pathCut); break;
      case 'o': if (hasValue) setPath(p.outputName, argv[++i], pathCut); break;
      case 'p': if (hasValue) setPath(p.moleculePrefix, argv[++i], pathCut); break;
      case 'u':
        if (!starPath) {
          p.fileNameMode = 0;
        } else if (p.jobDirectory[0] != '\0' && p.moleculePrefix[0] != '\0') {
          // Turns the prefix into a directory level: "/job/" with "mol" becomes "/job/mol/", and
          // the prefix is emptied. It works on the values set so far, so -d and -p act differently
          // before and after -u.
          std::string dir = std::string(p.jobDirectory) + p.moleculePrefix + "/";
          setPath(p.jobDirectory, dir.c_str(), pathCut);
          p.moleculePrefix[0] = '\0';
          p.fileNameMode = 0;
          setText(p.outputName, "output");
        }
        break;
      default: pass(argv[i]); break;
    }
  }

  if (programCode > 0) id.returnCode = programCode;
  if (programName != nullptr && programName[0] != '\0') setText(id.processName, programName);

  if (programCode == -1) {
    run.exit.callback = nullptr;
    run.exit.finishOnExit = 0;
  } else {
    // A file past the size limit is a failed write the run reports, not an end without a word.
    ::signal(SIGXFSZ, SIG_IGN);
    // Passes id.returnCode, not programCode, because a programCode of 0 means that the code
    // already in the run applies.
    guardJobDirectory(run, id.returnCode, pathCut);
  }

  if (outCount != nullptr) *outCount = count;
  // The list belongs to the run's unusedArguments, so the pointer holds only until that vector is
  // changed or the run goes away.
  if (outArgv != nullptr) *outArgv = unused.data();

  if (createOut) {
    char path[2048] = "";
    logicalFilePath("OUT", path, nullptr, -1, -1);
    // "-" is standard output, not a file to create.
    if (path[0] != '\0' && std::strcmp(path, "-") != 0) {
      // A failure to open is not reported here, and start-up carries on. An existing output file
      // is emptied.
      const int fd = qv::posix::openNoFollow(path, O_WRONLY | O_CREAT | O_TRUNC, 0666);
      if (fd >= 0) ::close(fd);
    }
  }
}

// A code of 0 and a null name pass both tests in startBackend, so the return code and process name
// already in the run stay.
void startBackendKeepingCode(BackendRun& run, int argc, char** argv, int* outCount, char*** outArgv) {
  startBackend(run, argc, argv, outCount, outArgv, 0, nullptr);
}

void startBackendDefault(BackendRun& run, int argc, char** argv) {
  startBackendKeepingCode(run, argc, argv, nullptr, nullptr);
}

// Without a buffer the result points into the active run, or is nullptr if there is no
// subdirectory. With one, the text is copied, possibly empty, and the buffer must have room for
// the whole of cpuSubdirectory.
char* getCpuDir(char* buffer) {
  ProgramIdentity& id = activeRun().program;
  if (buffer == nullptr) return id.cpuSubdirectory[0] != '\0' ? id.cpuSubdirectory : nullptr;
  std::strcpy(buffer, id.cpuSubdirectory);
  return buffer;
}

void dumpBackendRun(std::FILE* stream) {
  const JobPaths& p = activeRun().paths;
  const ProgramIdentity& id = activeRun().program;
  std::FILE* s = stream != nullptr ? stream : stderr;
  std::fprintf(s, " argc == '%d'\n", id.argc);
  if (id.argv != nullptr)
    for (int i = 0; i < id.argc; ++i) std::fprintf(s, " argv[%d] '%s' \n", i, id.argv[i] ? id.argv[i] : "");
  std::fprintf(s, " ---\n");
  std::fprintf(s, " Current_Dir    : %s\n", p.jobDirectory);
  std::fprintf(s, " _Mol_Name      : %s\n", p.moleculeName);
  std::fprintf(s, " molPrefix      : %s\n", p.moleculePrefix);
  std::fprintf(s, " input file     : %s\n", p.inputName);
  std::fprintf(s, " monitor header : **%s**\n", id.monitorHeader);
  std::fprintf(s, " output file    : %s\n", p.outputName);
  std::fprintf(s, " exec. name     : %s\n", id.executableName);
  std::fprintf(s, " bin directory  : %s\n", id.executableDir);
  std::fprintf(s, " cpu subdir     : %s\n", id.cpuSubdirectory);
  std::fprintf(s, " exe root       : %s\n", id.installRoot);
  std::fprintf(s, "\n");
  std::fprintf(s, " file name mode : %d\n", p.fileNameMode);
  std::fprintf(s, " proccesName    : '%s' (0x%x)\n", id.processName, static_cast<unsigned>(id.returnCode));
  std::fprintf(s, "\n");
}

void hostName(char* buffer, std::int32_t* outLength, std::int32_t capacity) {
  char name[256] = "";
  if (gethostname(name, sizeof name - 1) != 0 || name[0] == '\0') std::strcpy(name, "Unknown Host");
  const std::int32_t len = static_cast<std::int32_t>(std::strlen(name));
  // "node7" with capacity 16 copies 6 bytes, the final NUL included, and reports length 5. A
  // capacity below length + 1 copies only that many bytes, without a NUL.
  const std::int32_t n = len + 1 < capacity ? len + 1 : capacity;
  if (n > 0) std::memcpy(buffer, name, static_cast<std::size_t>(n));
  if (outLength != nullptr) *outLength = n - 1;
}

}  // namespace qv::common
