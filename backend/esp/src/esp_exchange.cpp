// The exchange with the external potential program: the points and a job input go out as files
// in the working directory, qv_getpot runs (started directly, never through a shell), and the
// potential comes back one record per point.
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "esp_print.h"
#include "qv/common/messages.h"
#include "qv/esp/chelp.h"

using qv::common::jobPrintf;

// POSIX leaves this declaration to the program; runGetpot hands it to the child so that qv_getpot
// inherits the job's environment.
extern char** environ;

namespace qv::esp {

namespace {

// Opens a job file without following a link at its name.
std::FILE* openJobFile(const char* name, bool write) {
  // O_TRUNC drops the contents left by an earlier run, and O_CLOEXEC keeps the descriptor from
  // being inherited by qv_getpot.
  const int flags = write ? (O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC) : (O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  const int fd = ::open(name, flags, 0644);
  if (fd < 0) return nullptr;
  std::FILE* f = ::fdopen(fd, write ? "w" : "r");
  // When fdopen fails the descriptor still belongs to this function. On success the stream owns
  // it, and fclose releases both.
  if (f == nullptr) ::close(fd);
  return f;
}

// An explicit list, so the result depends neither on the locale nor on the sign of char.
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// Overwrites the word at pos with blanks up to the next whitespace.
void blankWord(std::string& line, std::size_t pos) {
  // Blanks replace characters one for one, so the rest of the line keeps its columns.
  for (std::size_t k = pos; k < line.size() && !isBlank(line[k]); ++k) line[k] = ' ';
}

// The keywords the potential program must not see in the leading keyword lines.
void blankKeywords(std::string& line) {
  // Each pass blanks one match and searches again from the start. The loop ends because a blanked
  // word can't match again.
  for (;;) {
    const std::size_t opt = line.find("OPT");
    // The keyword must be followed by whitespace or the end of the line, so OPTION is left alone.
    if (opt != std::string::npos && (opt + 3 >= line.size() || isBlank(line[opt + 3]))) {
      blankWord(line, opt);
      continue;
    }
    const std::size_t freq = line.find("FREQ");
    if (freq != std::string::npos && (freq + 4 >= line.size() || isBlank(line[freq + 4]))) {
      blankWord(line, freq);
      continue;
    }
    // The value goes with the keyword: SCF_GUESS=CORE becomes 14 blanks. The job file already
    // carries SCF_GUESS=READ in its own header line.
    const std::size_t guess = line.find("SCF_GUESS=");
    if (guess != std::string::npos) {
      blankWord(line, guess);
      continue;
    }
    return;
  }
}

// 0 when qv_getpot ran and exited 0.
int runGetpot() {
  const char* dir = std::getenv("QUOR_SUBMIT");
  // The directory must be an absolute path, so the program that runs doesn't depend on the working
  // directory.
  if (dir == nullptr || dir[0] != '/') return 1;
  struct stat st{};
  if (::stat(dir, &st) != 0 || !S_ISDIR(st.st_mode)) return 1;
  std::string path = dir;
  path += "/qv_getpot";
  char* argv[] = {path.data(), nullptr};
  pid_t pid = 0;
  if (::posix_spawn(&pid, path.c_str(), nullptr, nullptr, argv, environ) != 0) return 1;
  int wstatus = 0;
  // A signal can interrupt the wait before the child ends, so EINTR means wait again.
  while (::waitpid(pid, &wstatus, 0) < 0)
    if (errno != EINTR) return 1;
  // A child killed by a signal has no exit code and counts as a failure.
  return WIFEXITED(wstatus) && WEXITSTATUS(wstatus) == 0 ? 0 : 1;
}

}  // namespace

// Status is 0 on success, or the number of the step that failed, from 1 to 6. A failure returns at
// once and leaves the files written so far in the working directory.
void espexchange(std::int64_t npts, const double* x, const double* y, const double* z, double* pot,
                 std::int32_t& status) {
  status = 0;
  std::FILE* grid = openJobFile("ESPGrid", true);
  if (grid == nullptr) {
    jobPrintf("Error Unable to create interface for electrostatic calc. (1)\n");
    status = 1;
    return;
  }
  for (std::int64_t k = 0; k < npts; ++k) std::fprintf(grid, "%15.8f %15.8f %15.8f\n", x[k], y[k], z[k]);
  // Closing flushes the points, which must be in the file before qv_getpot starts.
  std::fclose(grid);
  std::FILE* job = openJobFile("input.pot", true);
  if (job == nullptr) {
    jobPrintf("Error: Unable to create interface for electrostatic calc. (2)\n");
    status = 2;
    return;
  }
  std::fprintf(job, "C  IGDESP=%lld TERSE_OUTPUT=FALSE\n", static_cast<long long>(npts));
  std::fprintf(job, "C SCF_GUESS=READ MAXSCF=300\n");
  std::FILE* deck = openJobFile("input.cur", false);
  if (deck == nullptr) {
    std::fclose(job);
    jobPrintf("Error: Unable to create interface for electrostatic calc. (3)\n");
    status = 3;
    return;
  }
  char* buffer = nullptr;
  std::size_t capacity = 0;
  // True through the leading comment lines and the first line after them. That line is still
  // cleaned, because the flag drops only after blankKeywords has run.
  bool leading = true;
  ssize_t got = 0;
  // getline allocates and grows the buffer, which is reused for each line and freed once after the
  // loop.
  while ((got = ::getline(&buffer, &capacity, deck)) >= 0) {
    std::string line(buffer, static_cast<std::size_t>(got));
    const bool newline = !line.empty() && line.back() == '\n';
    if (newline) line.pop_back();
    if (leading) {
      const bool commentLine = line.size() >= 2 && line[0] == 'C' && isBlank(line[1]);
      blankKeywords(line);
      if (!commentLine) leading = false;
    }
    std::fputs(line.c_str(), job);
    std::fputc('\n', job);
  }
  std::free(buffer);
  std::fclose(deck);
  std::fclose(job);
  if (runGetpot() != 0) {
    jobPrintf("Error: Unable to create interface for electrostatic calc. (4)\n");
    jobPrintf("..See graphic.output file\n");
    status = 4;
    return;
  }
  std::FILE* plot = openJobFile("plot.esp", false);
  if (plot == nullptr) {
    jobPrintf("Error: Unable to create interface for electrostatic calc. (5)\n");
    status = 5;
    return;
  }
  // Potentials are matched to points by order alone. The three coordinates of a record are read to
  // step over them.
  std::int64_t read = 0;
  double a, b, c, v;
  while (read < npts && std::fscanf(plot, "%lf %lf %lf %lf", &a, &b, &c, &v) == 4) pot[read++] = v;
  std::fclose(plot);
  // On a short or unreadable file, the entries of pot from this count on keep their old values.
  if (read < npts) {
    jobPrintf("Error: Unable to find all electrostatic points (%lld/%lld)\n", static_cast<long long>(read),
              static_cast<long long>(npts));
    status = 6;
  }
}

void chelpcmp(std::int64_t npts, const double* x, const double* y, const double* z, const double* vExt,
              const double* vInt, std::int32_t natoms, const double* coords) {
  // As wide as the row prefix below, 21 characters, so the ten-character columns line up.
  std::string head = " DEBUG:              ";
  for (const char* t : {"X", "Y", "Z", "Kelvo", "Quorvel", "diff", "%diff.", "R", "1k*r*%d"}) head += fortio::fmtA(t, 10);
  writeLine(head);
  for (std::int64_t k = 0; k < npts; ++k) {
    // Difference relative to the mean of both values: 0.10 and 0.11 give 0.01 / 0.105, printed as
    // about 9.52 percent.
    const float f = static_cast<float>((vInt[k] - vExt[k]) / ((vExt[k] + vInt[k]) * 0.5));
    float d = 10000000.0f;
    std::int32_t nearest = 0;
    for (std::int32_t a = 0; a < natoms; ++a) {
      const float r = static_cast<float>(std::sqrt(std::pow(x[k] - coords[3 * a], 2) + std::pow(y[k] - coords[3 * a + 1], 2) +
                                                   std::pow(z[k] - coords[3 * a + 2], 2)));
      // The strict comparison keeps the lower-numbered atom when two are equally near.
      if (r < d) {
        d = r;
        nearest = a + 1;
      }
    }
    std::string line = " DEBUG: CHELP points ";
    for (double v : {x[k], y[k], z[k], vExt[k], vInt[k], vExt[k] - vInt[k], 100.0 * f, static_cast<double>(d),
                     10.0 * nearest})
      line += fortio::fmtF(v, 10, 5);
    writeLine(line);
  }
  writeLine(freeForm({"DEBUG: bad points", static_cast<std::int64_t>(npts), static_cast<std::int64_t>(npts),
                      npts > 0 ? 100 : 0}));
  // The guards keep an empty point set from reading element 0.
  writeLine(freeForm({"DEBUG: val val2", npts > 0 ? vExt[0] : 0.0, npts > 0 ? vInt[0] : 0.0}));
}

}  // namespace qv::esp
