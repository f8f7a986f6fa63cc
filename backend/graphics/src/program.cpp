/*
 * Runs the graphics job from start-up to exit status. graphicsMain loads the molecule, fixes
 * orbital signs, reads the request lines, has runRequests create and run them, rewrites the info
 * file and exits. requests[i] always belongs to run.lines[i], and an empty slot means that the
 * line made no request. The failed and unreadable marks set on the way decide what infoRequestLine
 * writes back, so the info file must be written after the last request has run.
 */
#include "qv/graphics/program.h"

#include <fcntl.h>
#include <unistd.h>
#if defined(__SSE__)
#include <xmmintrin.h>
#endif

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "language.h"
#include "qv/common/backend_exit.h"
#include "qv/common/backend_run.h"
#include "qv/common/clocks.h"
#include "qv/common/logical_files.h"
#include "qv/common/named_memory.h"
#include "qv/common/signals.h"
#include "qv/common/startup.h"
#include "qv/graphics/archive.h"
#include "qv/graphics/execute.h"
#include "qv/graphics/input.h"
#include "text_util.h"

namespace qv::graphics {

namespace {

void grPrintOut(const char* text) {
  std::fputs(text, stdout);
  const size_t n = std::strlen(text);
  // Flushes only at the end of a line, so a line printed in several pieces goes out together.
  if (n > 0 && text[n - 1] == '\n') std::fflush(stdout);
}

[[noreturn]] void grexit(int status, const char* message) {
  std::fflush(stdout);
  qv::common::exitBackend(status, message, 0, kProgramCode, 1, kProgramTitle);
  // Reached only if exitBackend returns; it keeps the noreturn promise and skips atexit handlers
  // and static destructors.
  std::_Exit(status);
}

[[noreturn]] void grstop(int status) { grexit(status, nullptr); }

void grExitCB(int status) { grstop(status); }

std::string logicalPath(const char* name) {
  char path[2048] = {0};
  int32_t length = 0;
  qv::common::logicalFilePath(name, path, &length, -1, -1);
  // The reported length, not a terminator, sets the end of the path; a negative length gives an
  // empty one.
  return std::string(path, size_t(std::max(length, 0)));
}

// The 12-character column text of one operand.
std::string columnText(const RequestTerm& t, bool typeColumn) {
  // The kinds are tested in a fixed order and the first match names the column, so a code with
  // both density and orbital bits reads as a density.
  const int c = t.propertyCode;
  const bool grad = (c & kPropGradient) != 0;
  const GraphMolecule* m = t.molecule;
  const bool unrestricted = m && m->unrestricted;
  const std::string blank(12, ' ');
  if (c & kPropDensity) {
    if (t.component == 4) return grad ? "  DensityG  " : "   Density  ";
    if (t.component == 8) return grad ? " Spin Dens.G" : "Spin Density";
    return blank;
  }
  if (c & kPropVdw) {
    // A van der Waals term has a name only in the type column; as a property it stays blank.
    if (!typeColumn) return blank;
    return t.modelOrIndex == 0 ? "    VDW     " : t.modelOrIndex == 1 ? "    SASA    " : "    ????    ";
  }
  if (c & kPropPotential) {
    // Only the last two digits choose the name: variant 103 reads as 3 and prints Elpot.
    const int v = t.variant % 100;
    if (grad) return v == 3 ? "   ElpotG   " : v == 7 ? "   ElchgG   " : blank;
    switch (v) {
      case 3: return "    Elpot   ";
      case 5: return "   Polpot   ";
      case 6: return "Elpot+Polpot";
      case 7: return "    Elchg   ";
      default: return blank;
    }
  }
  if (c & kPropLocalIonization) return grad ? "   LocalIG  " : "   LocalI   ";
  if (c & kPropLipophilic) {
    if (!typeColumn) return grad ? "    LipoG   " : "    Lipo    ";
    if (c & 1024) return "    Lipo1   ";
    if (c & 2048) return "    Lipo2   ";
    if (c & 4096) return "    Lipo3   ";
    if (c & 8192) return "    Lipo4   ";
    return blank;
  }
  if (c & kPropOrbital) {
    // A term without a molecule counts as restricted here.
    if (!unrestricted) return grad ? "     MOG    " : "     MO     ";
    if (t.variant == 1) return grad ? "  Alpha MOG " : "  Alpha MO  ";
    if (t.variant == 2) return grad ? (typeColumn ? "  Beta MOG  " : "   Beta MOG ") : "   Beta MO  ";
    return blank;
  }
  return blank;
}

// Tells whether component may be printed as an orbital number. Other kinds use that field
// differently: for a density, 4 and 8 select total or spin.
bool isOrbitalOnly(const RequestTerm& t) {
  const int c = t.propertyCode;
  return (c & kPropOrbital) &&
         !(c & (kPropDensity | kPropVdw | kPropPotential | kPropLocalIonization | kPropLipophilic));
}

void setDenormalsToZero() {
#if defined(__SSE__)
  // The control register belongs to the thread, so the setting covers the thread that makes this
  // call.
  _mm_setcsr(_mm_getcsr() | 0x8040);  // flush to zero, denormals are zero
#endif
}

}  // namespace

void printRequestLine(GraphicsRun& run, int index, const std::vector<std::unique_ptr<GraphRequest>>& requests,
                      double seconds, bool& headerShown) {
  (void)run;
  const GraphRequest* r = requests[size_t(index)].get();
  // Requests that failed, made nothing or have no grid get no row; for them the call only flushes.
  // The caller keeps headerShown between calls so that the heading appears once, above the first
  // real row.
  if (r && !r->failed && r->has(REQ_GRID)) {
    if (!headerShown) {
      jobPrintf("\n%s\n\n", "Surface    Type        Property    S.mo P.mo Resolution  Value   Size   Time");
      headerShown = true;
    }
    std::string text[2];
    int mo[2] = {0, 0};
    for (int col = 0; col < 2; ++col) {
      const int kind = col == 0 ? kGridTerm : kPropertyTerm;
      const RequestTerm* only = nullptr;
      int count = 0;
      for (const auto& t : r->terms)
        if (t.termKind == kind) {
          only = &t;
          ++count;
        }
      if (count == 0)
        text[col] = std::string(12, ' ');
      else if (count >= 2 || !only->objectLabel.empty())
        text[col] = "  Grid op.  ";
      else {
        text[col] = columnText(*only, col == 0);
        if (isOrbitalOnly(*only)) mo[col] = only->component;
      }
    }
    const double step = r->xStep, value = r->value, size = r->size;
    // The four formats differ only in which orbital numbers they show. Each fills 14 characters
    // between the property and the resolution, so the later columns stay aligned. Zero means that
    // there is no number to show.
    if (mo[0] && mo[1])
      jobPrintf("  %3d  %12s  %12s  %4d %4d   %6.3f   %6.3f %6.3f", index + 1, text[0].c_str(),
                text[1].c_str(), mo[0], mo[1], step, value, size);
    else if (mo[1])
      jobPrintf("  %3d  %12s  %12s       %4d   %6.3f   %6.3f %6.3f", index + 1, text[0].c_str(),
                text[1].c_str(), mo[1], step, value, size);
    else if (mo[0])
      jobPrintf("  %3d  %12s  %12s  %4d        %6.3f   %6.3f %6.3f", index + 1, text[0].c_str(),
                text[1].c_str(), mo[0], step, value, size);
    else
      jobPrintf("  %3d  %12s  %12s              %6.3f   %6.3f %6.3f", index + 1, text[0].c_str(),
                text[1].c_str(), step, value, size);
    // Short times switch to exponent form, so 0.003 s prints as 3.0e-03 and not as 0.00. Below
    // 1e-5, negative differences included, 0.00 is printed.
    if (seconds >= 0.02)
      jobPrintf(" %7.2f\n", seconds);
    else if (seconds >= 1e-5)
      jobPrintf("   %8.1e\n", seconds);
    else
      jobPrintf(" %7.2f\n", 0.0);
  }
  std::fflush(stdout);
}

std::string infoRequestLine(const RequestLine& line, const GraphRequest* r) {
  std::string copy = toLower(line.requestLine);
  size_t e = copy.size();
  while (e > 1 && copy[e - 1] == ' ') --e;
  copy.resize(e);
  const size_t at = copy.find("pending");
  // A line without the word, such as one completed before, goes back exactly as read, with its
  // upper case kept.
  if (at == std::string::npos) return line.requestLine;
  if ((r && r->failed) || (!r && line.unreadable)) return copy.substr(0, at) + "failed ";
  // No request and no error: the line was, for example, a definition, so its status stays pending.
  if (!r) return copy.substr(0, at) + "pending ";
  return copy.substr(0, at) + "completed" + copy.substr(at + 7);
}

// Writes everything to a temporary file and renames it over the info file only when complete, so a
// failure leaves the old info in place. Failures return 11.
int writeInfoFile(const GraphicsRun& run, const std::vector<std::unique_ptr<GraphRequest>>& requests,
                  const std::string& directory, const std::string& infoPath) {
  const std::string temp = (directory.empty() ? std::string(".") : directory) + "/temp.graph";
  // A fresh file: whatever stood at the name (a link included) is replaced, never written through.
  unlink(temp.c_str());
  // O_EXCL makes the open fail if something has taken the name again since the unlink.
  const int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  std::FILE* f = fd >= 0 ? fdopen(fd, "w") : nullptr;
  if (!f) {
    // When fdopen fails, the descriptor is still ours to close; once it succeeds, fclose closes
    // both.
    if (fd >= 0) close(fd);
    genericStdout("\nUnable to open temporary .info file\n");
    return 11;
  }
  bool ok = true;
  for (size_t i = 0; i < run.lines.size(); ++i) {
    const GraphRequest* r = i < requests.size() ? requests[i].get() : nullptr;
    ok = ok && std::fprintf(f, "%s\n", infoRequestLine(run.lines[i], r).c_str()) >= 0;
    ok = ok && std::fprintf(f, "%s\n", run.lines[i].resultName.c_str()) >= 0;
  }
  if (!run.unpairedLine.empty()) ok = ok && std::fprintf(f, "%s\n", run.unpairedLine.c_str()) >= 0;
  // fclose writes out the last buffered text, so a full disk may show only here. It stands first
  // in the condition so that the file is closed even after an earlier error.
  ok = (std::fclose(f) == 0) && ok;
  if (!ok || std::rename(temp.c_str(), infoPath.c_str()) != 0) {
    unlink(temp.c_str());
    jobPrintf("\nUnable to replace %s\n", infoPath.c_str());
    return 11;
  }
  return 0;
}

// Works in three passes: create all requests, fail clashing result names, then run what is left.
// No request runs before the names have been compared. Returns the number of failures, and one
// failed request does not stop the others.
int runRequests(GraphicsRun& run, std::vector<std::unique_ptr<GraphRequest>>& requests) {
  const int count = int(run.lines.size());
  requests.clear();
  // The slots must exist first, because createRequest stores its result at requests[i].
  requests.resize(size_t(count));
  int failures = 0;
  for (int i = 0; i < count; ++i) {
    const std::string& text = run.lines[size_t(i)].requestLine;
    if (text.size() <= 80)
      jobPrintf("   %s\n", text.c_str());
    else
      jobPrintf("   %.80s\n", text.c_str());
    if (createRequest(run, i, requests) != 0) {
      jobPrintf("Unable to create Request # %d\n\n", i + 1);
      if (requests[size_t(i)]) requests[size_t(i)]->failed = 1;
      // A failed creation may leave no request object, so the line itself carries the mark that
      // makes infoRequestLine write "failed".
      run.lines[size_t(i)].unreadable = true;
      ++failures;
    }
  }
  // A second request naming the result file of an earlier one would replace that result unseen:
  // it fails, and the earlier result stands.
  for (int i = 0; i < count; ++i) {
    GraphRequest* r = requests[size_t(i)].get();
    if (!r || r->failed) continue;
    for (int j = 0; j < i; ++j) {
      const GraphRequest* earlier = requests[size_t(j)].get();
      const RequestLine& line = run.lines[size_t(j)];
      // An earlier request holds its name unless it failed. A line that made no request holds it
      // only if its text says completed. So if request 1 failed, request 2 may use the same result
      // name.
      const bool holds = earlier ? !earlier->failed && earlier->resultName == r->resultName
                                 : trimRight(line.resultName) == r->resultName &&
                                       toLower(line.requestLine).find("completed") != std::string::npos;
      if (!holds) continue;
      jobPrintf("\nResult name '%s' is the result of request # %d already\n", r->resultName.c_str(), j + 1);
      jobPrintf("Unable to create Request # %d\n\n", i + 1);
      r->failed = 1;
      ++failures;
      break;
    }
  }
  if (trim(run.unpairedLine) != "") {
    // A request without its result name cannot be run; info keeps the line for the application.
    jobPrintf("   %.80s\n", run.unpairedLine.c_str());
    jobPrintf("Request # %d has no result name in info\n\n", count + 1);
    ++failures;
  }
  std::fflush(stdout);
  double stamp = qv::common::cpuTime();
  if (stamp > 0.01 && run.settings.printLevel > 1) jobPrintf("   graphics setup time %2.2f \n", stamp);
  bool headerShown = false;
  for (int i = 0; i < count; ++i) {
    GraphRequest* r = requests[size_t(i)].get();
    // A request with neither points nor a grid has nothing to run and is not counted as a failure.
    if (r && !r->failed && (r->has(REQ_POINT_LIST) || r->has(REQ_GRID))) {
      if (runRequest(run, *r) != 0) {
        jobPrintf("Unable to process Request # %d\n", i + 1);
        r->failed = 1;
        ++failures;
        continue;
      }
      if (r->has(REQ_GRID) && run.settings.printLevel > 1) {
        const std::string& name = r->resultName;
        if (name.size() > 80)
          jobPrintf("%.80s\n%s\n", name.c_str(), name.c_str() + 80);
        else if (name.size() >= 3)
          jobPrintf("%s\n", name.c_str());
        genericStdout("\n");
        std::fflush(stdout);
      }
    }
    // Called for empty slots too, with a null request. An error here ends the program at once,
    // before the info file is rewritten.
    if (int s = releaseRequestObjects(run, r)) grstop(s);
    const double now = qv::common::cpuTime();
    printRequestLine(run, i, requests, now - stamp, headerShown);
    // The end of one request is the start of the next, so the time printed for a row includes
    // releasing its objects.
    stamp = now;
  }
  return failures;
}

// Does not return: each path ends in grexit or grstop.
void graphicsMain(qv::common::BackendRun& backendRun, int argc, char** argv, const Engines& engines) {
  setDenormalsToZero();
  qv::common::startBackendDefault(backendRun, argc, argv);
  backendRun.exit.fatal = &grExitCB;
  backendRun.output.sink = &grPrintOut;
  setvbuf(stdout, nullptr, _IOLBF, 0);
  qv::common::sigInitStub();
  const std::string out = logicalPath("OUT");
  // An empty name or "-" keeps the current standard output, and so does a file that cannot be
  // opened.
  if (out != "-" && !out.empty()) {
    // Appended to; a link at the output name is not followed.
    const int fd = open(out.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd >= 0) {
      // Text already buffered must go to the old destination before dup2 changes where the
      // descriptor points.
      std::fflush(stdout);
      dup2(fd, STDOUT_FILENO);
      close(fd);
    }
  }
  genericStdout("QUORVEL GRAPHICS PROGRAM:  MAC/P4             build 126   ");
  genericStdout("\n\nGraphics requests:\n");

  GraphicsRun run;
  run.engines = engines;
  run.jobDirectory = backendRun.paths.jobDirectory;
  const int64_t words = backendRun.jobMemoryWords();
  // The arrays of one grid (values, coordinates and gradient vectors) take 28 bytes a point.
  if (words > 0) run.maxGridPoints = std::max<uint64_t>(uint64_t(words) * 8 / 28, 1000);

  ArchivePaths paths;
  paths.archive = logicalPath("ARCHIVE");
  paths.deck = logicalPath("INPUT");
  std::unique_ptr<GraphMolecule> molecule;
  if (int s = readGraphicsArchive(run, paths, molecule)) {
    char msg[96];
    std::snprintf(msg, sizeof msg, "Unable to load structural information [%d]", s);
    grexit(s, msg);
  }
  run.molecules.push_back(std::move(molecule));
  for (auto& m : run.molecules) {
    // Signs are settled once, before any request is created, so all requests see the same
    // orbitals. Beta orbitals are handled only for an unrestricted molecule.
    if (m->shells.empty() || m->kind != kWaveFunction) continue;
    fixMOSigns(*m, m->alphaOrbitals);
    if (m->unrestricted) fixMOSigns(*m, m->betaOrbitals);
  }
  const std::string infoPath = logicalPath("INFO");
  if (readGraphicsInput(run, infoPath, paths.deck) != 0) grexit(17, "Error reading commands");

  std::vector<std::unique_ptr<GraphRequest>> requests;
  const int failures = runRequests(run, requests);
  const double before = qv::common::cpuTime();
  // Done before the exit for failed requests, so the info file records which ones failed.
  if (run.settings.rewriteInfo) {
    if (writeInfoFile(run, requests, run.jobDirectory, infoPath) != 0) grstop(11);
  }
  if (run.settings.printLevel > 1)
    jobPrintf("   graphics cleanup time %2.2f \n", qv::common::cpuTime() - before);
  // One failed request is enough for exit status 5, even when the others were completed.
  if (failures > 0) grexit(5, "Unable to complete all graphics, see output.\n");
  grstop(0);
}

}  // namespace qv::graphics
