/*
 * Collects the graphics requests of a run and applies the settings and changes that the input deck
 * asks for. readGraphicsInput first fills run.lines, from the info file or else from the result
 * files found in the job directory. It then walks through the deck and passes keywords to
 * applyGraphicsLine, which changes run.settings or edits the request lines. The requests must be
 * loaded before the deck is read, because selectors and renames work on the lines already there. A
 * rerun is only noted on the way and carried out at the end.
 */
#include "qv/graphics/input.h"

#include <dirent.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "qv/graphics/files.h"
#include "qv/text/text_helpers.h"
#include "text_util.h"

namespace qv::graphics {

// Takes the title from bytes 30 to 149, at most 120 characters, of a file with "PC" at bytes 8 and
// 9. Unreadable, shorter or other files give a single blank. The title ends at a null byte, a
// newline or a byte from 128 up; other control characters become blanks.
std::string readGraphicTitle(const std::string& path) {
  std::string bytes;
  if (!readWholeFile(path, bytes, uint64_t(1) << 31) || bytes.size() < 150 || bytes[8] != 'P' ||
      bytes[9] != 'C')
    return " ";
  std::string title;
  for (size_t i = 30; i < 150; ++i) {
    const unsigned char c = static_cast<unsigned char>(bytes[i]);
    if (c == 0 || c == '\n' || c >= 128) break;
    title.push_back(c < 32 ? ' ' : char(c));
  }
  return title;
}

namespace {

bool beginsIgnoreCase(const std::string& s, const char* p) { return startsWithIgnoreCase(s, p); }

// Which requests a selector picks: "*" (or none) every request; a digit d request d.
bool picks(const std::string& selector, size_t index, const RequestLine& line) {
  if (selector.empty() || selector == "*") return true;
  if (line.resultName == selector) return true;
  return selector.size() == 1 && selector[0] >= '1' && selector[0] <= '9' &&
         size_t(selector[0] - '0') == index + 1;
}

constexpr double kMaxSolventRadius = 20.0;     // Ångström
constexpr double kMaxSettingDistance = 1.0e4;  // Ångström

// The whole value of a setting as a number of magnitude at most `limit`; otherwise the setting
// keeps its value and the keyword is reported.
bool settingNumber(const std::string& key, const std::string& value, double& out, double limit) {
  const char* s = value.c_str();
  char* end = nullptr;
  errno = 0;
  out = std::strtod(s, &end);
  // The four tests catch different input: no number at all, text after it as in "1.5x", a number
  // out of double's range, and "nan" or "inf", which strtod accepts. `out` is overwritten even on
  // failure, so callers use it only after true.
  if (end != s && *end == '\0' && errno != ERANGE && std::isfinite(out) && std::fabs(out) <= limit) return true;
  jobPrintf(" Graphics keyword '%s' ignored: not a number of magnitude at most %g\n", key.c_str(), limit);
  return false;
}

// Radii, distances and scales below zero are no lengths: the setting keeps its value, and the
// output says so.
bool notNegative(const std::string& key, double value) {
  if (value >= 0) return true;
  jobPrintf(" Graphics keyword '%s' ignored: a negative value has no meaning here\n", key.c_str());
  return false;
}

void rename(GraphicsRun& run, const std::string& selector, const std::string& key, const std::string& value) {
  // OLD~NEW after "RENAME=".
  const size_t tilde = value.find('~');
  if (tilde == std::string::npos || tilde == 0) return;
  const std::string oldText = value.substr(0, std::min<size_t>(tilde, 31));
  if (oldText.find_first_of(" \t") != std::string::npos) return;
  std::string newText = value.substr(tilde + 1);
  // The new text ends at its first blank. Without one, find gives npos and min picks the full
  // length.
  newText = newText.substr(0, std::min(newText.find_first_of(" \t"), newText.size()));
  newText = newText.substr(0, 32);
  for (size_t i = 0; i < run.lines.size(); ++i) {
    RequestLine& rl = run.lines[i];
    if (!picks(selector, i, rl)) continue;
    std::string& s = rl.requestLine;
    size_t e = 0;
    while (true) {
      // A rename appends " #" and its keyword, which holds an '=' of its own. Looking for the
      // first '#' again on each pass keeps the search out of that note. With HOMO-91~IONIZATION1,
      // "P=HOMO-91" becomes "P=IONIZATION1 #RENAME=HOMO-91~IONIZATION1".
      const size_t hash = s.find('#');
      e = s.find('=', e);
      if (e == std::string::npos || (hash != std::string::npos && e > hash)) break;
      if (startsWithIgnoreCase(std::string_view(s).substr(e + 1), oldText)) {
        s = s.substr(0, e + 1) + newText + s.substr(e + 1 + oldText.size()) + " #" + key;
        // Never inside the new text: a new text holding "=OLD" would be renamed again forever.
        e = std::max(e + 2 + oldText.size(), e + 1 + newText.size());
      } else {
        e = e + 2;
      }
      if (e >= s.size()) break;
    }
  }
}

}  // namespace

void applyGraphicsLine(GraphicsRun& run, const std::string& lineIn, bool& rerun) {
  std::string line = lineIn;
  if (!line.empty() && line.back() == '\n') line.pop_back();
  const size_t macro = line.find("GRAPH:MACRO:");
  if (macro != std::string::npos) {
    const size_t after = macro + 12;
    const char which = after < line.size() ? line[after] : '\0';
    if (which == '1') {
      line += " *:SIZE=3.2 RENAME=POTENTIAL~POTTRUNC ";
    } else if (which == '2') {
      line +=
          " RENAME=HOMO-91~IONIZATION1 RENAME=HOMO-92~IONIZATION2 RENAME=HOMO-93~IONIZATION3 "
          "RENAME=HOMO-94~IONIZATION4 ";
    } else {
      jobPrintf(" Unknown graphics MACRO '%c' (%s)\n", which, line.c_str() + std::min(after, line.size()));
    }
    // The macro word is blanked out so that the loop below does not read it as a keyword; the text
    // added for it stands at the end of the line and is read like typed input.
    for (size_t i = macro; i < line.size() && line[i] != ' ' && line[i] != '\t'; ++i) line[i] = ' ';
  }
  // A single token can fill the whole line, so both buffers have the line's length plus room for
  // the terminator.
  std::vector<char> key(line.size() + 2), value(line.size() + 2);
  const char* pos = line.c_str();
  while ((pos = qv::text::nextKeyToken(pos, key.data(), value.data(), int(key.size()))) != nullptr) {
    std::string k = key.data();
    const std::string v = value.data();
    if (k.empty()) continue;
    if (k[0] == '#') continue;
    if (beginsIgnoreCase(k, "GRAPH:")) k.erase(0, 6);
    if (beginsIgnoreCase(k, "GRAPH") && k.size() > 6 && k[5] != ':' && k[6] == ':') k.erase(0, 7);
    std::string selector;
    // A digit or "*" before a colon becomes the selector: "2:SIZE=3" gives selector "2" and
    // keyword "SIZE=3". Another character there is removed without selecting anything.
    if (k.size() >= 2 && k[1] == ':') {
      if ((k[0] >= '0' && k[0] <= '9') || k[0] == '*') selector = k.substr(0, 1);
      k.erase(0, 2);
    }
    auto is = [&](const char* pattern) { return qv::text::tokcmp(pattern, k.c_str()) != 0; };
    // The run's own settings are tested before the selector is looked at, so "2:DUMPVOLUME"
    // switches the dump on for the whole run.
    if (is("DUMPVOLUME")) {
      run.settings.dumpVolume = 1;
    } else if (is("C")) {
    } else if (is("SOLVENT_RADIUS=*")) {
      double r = 0;
      // A probe larger than any molecule has no meaning, and an unbounded one no surface at all.
      if (settingNumber(k, v, r, kMaxSolventRadius) && notNegative(k, r)) run.settings.solventRadius = float(r);
    } else if (is("PRUNEBYVDW=*")) {
      double d = 0;
      if (settingNumber(k, v, d, kMaxSettingDistance) && notNegative(k, d)) run.settings.pruneByVdw = float(d);
    } else if (is("ISA_SCALE=*")) {
      double d = 0;
      if (settingNumber(k, v, d, kMaxSettingDistance) && notNegative(k, d)) run.settings.isaFactor = float(d);
    } else if (is("PRINTLEV=*")) {
      // "PRINTLEV=" has nine characters, and the number starts after them. atoi gives 0 for text
      // that is no number, and 0 or less leaves the level as it is.
      const int n = std::atoi(k.c_str() + 9);
      if (n > 0) run.settings.printLevel = n;
    } else if (is("NEW_MC")) {
      run.settings.newMarchingCubes = 1;
    } else if (is("ORIG_MC")) {
      run.settings.newMarchingCubes = 0;
    } else if (is("RERUN") || is("GRAPHRERUN")) {
      rerun = true;
    } else if (is("RENAME=*")) {
      rename(run, selector, k, v);
    } else if (!selector.empty()) {
      // A keyword unknown here but given with a selector belongs to the requests: "*:SIZE=3.2"
      // adds " SIZE=3.2" to each line.
      for (size_t i = 0; i < run.lines.size(); ++i)
        if (picks(selector, i, run.lines[i])) run.lines[i].requestLine += " " + k;
    } else if (run.settings.printLevel > 0) {
      jobPrintf(" Unknown graphics keyword '%s'\n", k.c_str());
    }
  }
}

int readGraphicsInput(GraphicsRun& run, const std::string& infoPath, const std::string& deckPath) {
  run.lines.clear();
  run.unpairedLine.clear();
  std::string text;
  if (readWholeFile(infoPath, text, uint64_t(1) << 24)) {
    const std::vector<std::string> lines = splitLinesKeep(text);
    // Each request takes two lines, the request text and the name of its result, hence twice
    // kMaxRequests.
    if (lines.size() > size_t(2 * kMaxRequests)) {
      char buf[128];
      std::snprintf(buf, sizeof buf, "WARNING: Error too many graphic requests.  MAX=%d\n", kMaxRequests);
      genericStdout(buf);
      return 17;
    }
    for (size_t i = 0; i + 1 < lines.size(); i += 2)
      run.lines.push_back(RequestLine{lines[i], lines[i + 1], 0});
    // With an odd number of lines the last one has no partner and is kept apart; five lines give
    // two requests and one unpaired line.
    run.unpairedLine = lines.size() % 2 ? lines.back() : std::string();
  } else {
    // Without a readable info file the requests are rebuilt from the files whose names begin with
    // "Graphic", their titles serving as request lines.
    const std::string dir = run.jobDirectory.empty() ? "." : run.jobDirectory;
    DIR* d = opendir(dir.c_str());
    if (!d) return 17;
    std::vector<std::string> names;
    while (dirent* e = readdir(d)) {
      if (std::strncmp(e->d_name, "Graphic", 7) != 0) continue;
      names.push_back(e->d_name);
      if (names.size() > size_t(kMaxRequests)) {
        closedir(d);
        run.lines.clear();
        return 17;
      }
    }
    closedir(d);
    // Directory order is the file system's; sorted names make the run repeatable.
    std::sort(names.begin(), names.end());
    for (const auto& n : names) run.lines.push_back(RequestLine{readGraphicTitle(dir + "/" + n), n, 1});
    run.settings.rewriteInfo = 0;
    if (run.lines.empty()) return 17;
  }
  if (deckPath.empty()) return 0;
  std::string deck;
  // The deck only adds settings and changes, so a deck that cannot be read is no error and the
  // requests stand as loaded.
  if (!readWholeFile(deckPath, deck, uint64_t(1) << 26)) return 0;
  const std::vector<std::string> lines = splitLinesKeep(deck);
  bool rerun = false;
  size_t i = 0;
  for (; i < lines.size(); ++i) {
    for (const auto& w : splitBlanks(lines[i])) {
      if (equalsIgnoreCase(w, "GRAPHRERUN") || equalsIgnoreCase(w, "GRAPH:RERUN")) rerun = true;
      // The job's keyword line may carry the run's surface settings too; the request block,
      // read after it, has the last word.
      const std::string bare = startsWithIgnoreCase(w, "GRAPH:") ? w.substr(6) : w;
      if (qv::text::tokcmp("SOLVENT_RADIUS=*|PRUNEBYVDW=*|ISA_SCALE=*|DUMPVOLUME|NEW_MC", bare.c_str()) != 0)
        applyGraphicsLine(run, w, rerun);
    }
    // The keyword block runs on while lines begin with "C ". The first line that does not is still
    // read as part of it and ends it; i is moved on by hand because break skips the loop's own
    // step.
    if (lines[i].compare(0, 2, "C ") != 0) {
      ++i;
      break;
    }
  }
  while (i < lines.size() && !startsWithIgnoreCase(lines[i], "ENDCART")) ++i;
  if (i < lines.size()) {
    ++i;
    for (; i < lines.size(); ++i) {
      // Only the first ten characters are compared, so "BEGINGRAPH" is enough to open a block. The
      // inner loop stops at a line starting with "END", or at the end of the deck if there is
      // none.
      const bool graph = startsWithIgnoreCase(lines[i], std::string("BEGINGRAPHIN").substr(0, 10));
      const bool prop = startsWithIgnoreCase(lines[i], std::string("BEGINPROPIN").substr(0, 10));
      if (!graph && !prop) continue;
      for (++i; i < lines.size() && !startsWithIgnoreCase(lines[i], "END"); ++i) {
        if (graph) {
          applyGraphicsLine(run, lines[i], rerun);
        } else {
          for (const auto& w : splitBlanks(lines[i])) {
            if (equalsIgnoreCase(w, "NOPOSTHF")) run.settings.noPostHF = 1;
            if (equalsIgnoreCase(w, "GRAPH:RERUN")) rerun = true;
          }
        }
      }
    }
  }
  if (rerun)
    for (auto& l : run.lines) {
      const size_t at = l.requestLine.find("completed");
      // Both words take nine characters, the two blanks included, so the rest of the request line
      // keeps its columns.
      if (at != std::string::npos) l.requestLine.replace(at, 9, "pending  ");
    }
  return 0;
}

}  // namespace qv::graphics
