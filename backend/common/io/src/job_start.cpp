// The first step of every job (qv_startbackend, and the conformer search's own property pass):
// clears the outputs of an earlier run, starts a fresh property archive naming the build and the
// machine, keeps the keywords, preference keywords and the starting geometry in it, and writes an
// initial archive when there is none (or when the job asks to restart from its stored starting
// geometry).
#include "qv/io/job_start.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "qv/common/logical_files.h"
#include "qv/common/startup.h"
#include "qv/io/deck_words.h"
#include "qv/io/prop_archive.h"
#include "qv/io/prop_dict.h"
#include "qv/posix/posix.h"
#include "qv/symmetry/symmetry.h"
#include "qv/text/text_helpers.h"

using qv::common::getCpuDir;
using qv::common::hostName;
using qv::common::logicalFilePath;
using qv::io::addProperty;
using qv::io::deleteDprop;
using qv::io::findProp;
using qv::io::finishPropertyArchive;
using qv::io::globalProperties;
using qv::io::loadPropertyArchive;
using qv::io::propDGetValue;

using qv::text::gFGETS;
using qv::text::nextKeyToken;

namespace {

constexpr double kBohrPerAngstrom = 1.8897259885789233;
constexpr int kMaxWords = 100;

std::string logicalPath(const char* name) {
  char path[2048] = "";
  logicalFilePath(name, path, nullptr, -1, -1);
  return path;
}

bool readLine(std::FILE* f, std::string& line) {
  char buffer[4096];
  line.clear();
  for (;;) {
    if (gFGETS(buffer, sizeof buffer, f) == nullptr) return !line.empty();
    line += buffer;
    if (!line.empty() && line.back() == '\n') {
      line.pop_back();
      return true;
    }
  }
}

std::vector<std::string> words(const std::string& line) {
  std::vector<std::string> out;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    size_t j = i;
    while (j < line.size() && line[j] != ' ' && line[j] != '\t') ++j;
    if (j > i) out.push_back(line.substr(i, j - i));
    i = j;
  }
  return out;
}

// A keyword line continues on the next one when it begins with "C" and a blank, or is "C" alone.
bool continues(const std::string& line) {
  return !line.empty() && line[0] == 'C' && (line.size() == 1 || line[1] == ' ');
}

void addTexts(const char* name, const std::vector<std::string>& texts) {
  std::vector<const char*> pointers;
  for (const std::string& t : texts) pointers.push_back(t.c_str());
  deleteDprop(name, nullptr);
  addProperty(name, static_cast<std::int32_t>(pointers.size()), 1, 8, nullptr, pointers.data());
}

struct Atom {
  int number;
  double xyz[3];
};

std::string initialArchive(std::vector<Atom> atoms) {
  std::string text = " Empty Archive (No calculation done yet)\n \n";
  char line[160];
  std::snprintf(line, sizeof line, "%4d%4d%4d%4d%4d%4d%4d%4d %-8s %-15s %8s %4s %3s\n",
                static_cast<int>(atoms.size()), 0, 0, 0, 0, 1, 0, -4, "NONE", "X", "NOOPT", " ",
                " ");
  text += line;
  if (atoms.empty()) return text;
  std::vector<double> coords;
  std::vector<int> weights;
  for (const Atom& a : atoms) {
    coords.insert(coords.end(), a.xyz, a.xyz + 3);
    weights.push_back(a.number);
  }
  double centroid[3];
  qv::symmetry::center(static_cast<int>(atoms.size()), weights.data(), coords.data(), centroid);
  text += "GEOMETRY\n";
  for (size_t i = 0; i < atoms.size(); ++i) {
    std::snprintf(line, sizeof line, "%3d%14.7f%14.7f%14.7f\n", atoms[i].number,
                  coords[3 * i] * kBohrPerAngstrom, coords[3 * i + 1] * kBohrPerAngstrom,
                  coords[3 * i + 2] * kBohrPerAngstrom);
    text += line;
  }
  return text;
}

}  // namespace

int qv::io::startJobFiles(std::string& message) {
  // The deck first: a job without one (a directory, a FIFO or a link at its place is none) ends
  // before anything of an earlier run is taken away.
  const std::string inputPath = logicalPath("INPUT");
  std::FILE* in = nullptr;
  const int fd = inputPath.empty() ? -1 : qv::common::openJobFileForReading(inputPath);
  if (fd >= 0) in = ::fdopen(fd, "r");
  if (in == nullptr) {
    if (fd >= 0) ::close(fd);
    message = "Unable to open input file '" + inputPath + "'\n";
    return 5;
  }

  for (const char* name : {"OUT", "VOUT"}) {
    const std::string p = logicalPath(name);
    if (!p.empty()) ::unlink(p.c_str());
  }

  // The stored starting geometry of an earlier run, then every earlier property is dropped.
  std::int32_t loaded = 0;
  loadPropertyArchive(&loaded);
  std::vector<double> stored;
  int storedCount = 0;
  if (loaded < 1) {
    const std::string p = logicalPath("PROPARC");
    if (!p.empty()) ::unlink(p.c_str());
    deletePropDict(&globalProperties.entries);
    loadPropertyArchive(&loaded);
  } else {
    std::int32_t isText = 0;
    const void* v = propDGetValue("ORIGINAL_ATOM_COUNT", &isText, 1, 1, 1, nullptr);
    const int count = v != nullptr && !isText ? static_cast<int>(*static_cast<const double*>(v)) : 0;
    if (count > 1) {
      stored.reserve(static_cast<size_t>(count) * 3);
      for (int row = 1; row <= count && stored.size() == static_cast<size_t>(row - 1) * 3; ++row)
        for (int col = 1; col <= 3; ++col) {
          const void* c = propDGetValue("ORIGINAL_COORDS", &isText, row, col, 1, nullptr);
          if (c == nullptr || isText) break;
          stored.push_back(*static_cast<const double*>(c));
        }
      if (stored.size() == static_cast<size_t>(count) * 3) storedCount = count;
      else stored.clear();
    }
  }
  deletePropDict(&globalProperties.entries);

  // Keywords.
  std::string line;
  bool noInitialKeywords = false, restart = false;
  std::vector<std::string> kept;
  bool more = readLine(in, line);
  while (more) {
    if (line.find("NO_PROPARC") != std::string::npos || line.find("SKIPPROP") != std::string::npos)
      noInitialKeywords = true;
    std::vector<std::string> w = words(line);
    // The continuation mark is not a keyword.
    if (continues(line) && !w.empty() && w.front() == "C") w.erase(w.begin());
    for (const std::string& word : w) {
      if (word.rfind("RERUN=ORIG", 0) == 0) restart = true;
      if (word.rfind("RERUN", 0) == 0) continue;
      if (kept.size() < kMaxWords) kept.push_back(word);
    }
    if (!continues(line)) break;
    more = readLine(in, line);
  }
  if (!noInitialKeywords && findProp("INITIAL_KEYWORDS", nullptr) == nullptr && !kept.empty())
    addTexts("INITIAL_KEYWORDS", kept);

  // Geometry: title, charge and multiplicity, atoms up to a line beginning "END".
  std::vector<Atom> atoms;
  std::string title, chargeLine;
  if (readLine(in, title) && readLine(in, chargeLine)) {
    int charge = 0, multiplicity = 0;
    if (std::sscanf(chargeLine.c_str(), "%d %d", &charge, &multiplicity) == 2) {
      // Atoms by atomic number or element symbol; the coordinates follow the first word.
      while (readLine(in, line) && line.rfind("END", 0) != 0) {
        Atom a{};
        a.number = qv::io::deckLineAtomicNumber(line);
        std::string rest = line;
        for (char& c : rest)
          if (c == ',' || c == '\t') c = ' ';
        const size_t first = rest.find_first_not_of(' ');
        rest.erase(0, first == std::string::npos ? rest.size() : rest.find(' ', first));
        if (a.number > 0 && std::sscanf(rest.c_str(), "%lf %lf %lf", &a.xyz[0], &a.xyz[1], &a.xyz[2]) == 3)
          atoms.push_back(a);
      }
    }
  }

  // Preference blocks: the last block with tokens wins.
  while (readLine(in, line)) {
    if (line.rfind("BEGINPREFE", 0) != 0) continue;
    std::vector<std::string> tokens;
    while (readLine(in, line) && line.rfind("END", 0) != 0) {
      char token[129], value[129];
      const char* p = line.c_str();
      while ((p = nextKeyToken(p, token, value, sizeof token)) != nullptr)
        if (token[0] != '#' && tokens.size() < kMaxWords) tokens.push_back(token);
    }
    if (!tokens.empty()) addTexts("PREFERENCE_KEYWORDS", tokens);
  }
  std::fclose(in);

  const bool restartApplies = restart && !atoms.empty() &&
                              static_cast<int>(atoms.size()) == storedCount;
  if (restartApplies)
    for (size_t i = 0; i < atoms.size(); ++i)
      for (int k = 0; k < 3; ++k) atoms[i].xyz[k] = stored[3 * i + static_cast<size_t>(k)];

  addProperty("CALCULATION_VERSION", 1, 1, 6, nullptr, " 126_KN");
  addProperty("CALCULATION_TARGET", 1, 1, 6, nullptr, "x86/Darwin");
  if (const char* cpu = getCpuDir(nullptr)) addProperty("CALCULATION_CPUTARGET", 1, 1, 6, nullptr, cpu);
  char host[60] = "";
  std::int32_t hostLength = 0;
  hostName(host, &hostLength, 59);
  addProperty("MACHINEHOSTNAME", 1, 1, 6, nullptr, host);
  if (!atoms.empty()) {
    const double count = static_cast<double>(atoms.size());
    addProperty("ORIGINAL_ATOM_COUNT", 1, 1, 1, &count, nullptr);
    std::vector<double> xyz;
    for (const Atom& a : atoms) xyz.insert(xyz.end(), a.xyz, a.xyz + 3);
    addProperty("ORIGINAL_COORDS", static_cast<std::int32_t>(atoms.size()), 3, 2, xyz.data(), nullptr);
  }
  std::int32_t written = 0;
  finishPropertyArchive(&written);
  if (written < 1) {
    char text[96];
    std::snprintf(text, sizeof text, " Problem initializing property archive (ret=%d)\n", written);
    message = text;
    return 6;
  }

  const std::string archive = logicalPath("ARCHIVE");
  if (!archive.empty() && (restartApplies || ::access(archive.c_str(), F_OK) != 0)) {
    // A crash must never leave half an archive: written beside it and renamed over it.
    qv::posix::replaceFile(archive, initialArchive(atoms));
  }
  return 0;
}
