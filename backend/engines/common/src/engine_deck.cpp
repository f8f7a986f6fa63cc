/*
 * Turns a deck file into an EngineDeck in one forward pass: option words, title, charge and
 * multiplicity, then atoms, with one line counter carried from each stage to the next. The
 * archive's geometry may then replace the coordinates, and the frozen atoms and the property input
 * are looked up last, since they need the finished atom list or the whole deck. An unreadable file
 * or a missing title is handed back to the caller as a problem text, while bad content further
 * down ends the job through jobStop.
 */
#include "qv/engines/common/engine_deck.h"
#include "qv/common/logical_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <sstream>

#include "qv/chem/elements.h"
#include "qv/common/electron_counts.h"
#include "qv/common/messages.h"
#include "qv/common/job_stop.h"
#include "qv/fortio/fortio.h"
#include "qv/io/geometry.h"
#include "qv/io/molecule_input.h"
#include "qv/posix/posix.h"
#include "qv/engines/common/outside_program.h"

using qv::chem::getAtomLabel;
using qv::common::ElectronCounts;
using qv::common::electronCounts;
using qv::common::jobPrintf;
using qv::common::jobStop;
using qv::farray::F1;
using qv::io::MoleculeArrays;
using qv::io::kAngstromPerBohr;
using qv::io::kOptionWordCapacity;
using qv::io::nxtword;
using qv::io::rdfrozen;
using qv::io::ucdeck;
using qv::io::wordint;

namespace qv::engines::common {

namespace fio = qv::fortio;

// The index counts from 0, unlike the atom numbers in inputMap, and is not range-checked. A null
// label gives "X", and trailing blanks are cut so that the symbol can be compared or printed as it
// is.
std::string EngineDeck::symbol(int atom) const {
  const char* s = getAtomLabel(z[static_cast<std::size_t>(atom)], nullptr);
  std::string t = s != nullptr ? s : "X";
  while (!t.empty() && t.back() == ' ') t.pop_back();
  return t;
}

// Words of all lines go into one list, so a keyword and its value may even stand on different
// lines. The text is upper-cased here, and the first SOLVENT that has an equals sign wins.
std::string solventOf(const std::vector<std::string>& lines) {
  std::vector<std::string> words;
  for (const std::string& l : lines) {
    std::string u = l;
    for (char& c : u) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    std::size_t i = 0;
    while (i < u.size()) {
      while (i < u.size() && (u[i] == ' ' || u[i] == '\t')) ++i;
      std::size_t j = i;
      while (j < u.size() && u[j] != ' ' && u[j] != '\t') ++j;
      if (j > i) words.push_back(u.substr(i, j - i));
      i = j;
    }
  }
  // For "PROP: SOLVENT = WATER" the words are PROP:, SOLVENT, = and WATER. The first is empty once
  // its prefix is cut and is skipped; SOLVENT leaves an empty rest, so "=" is taken from the next
  // word and WATER from the one after.
  for (std::size_t k = 0; k < words.size(); ++k) {
    std::string w = words[k];
    for (const char* prefix : {"PROP:", "P:"})
      if (w.rfind(prefix, 0) == 0) w = w.substr(std::char_traits<char>::length(prefix));
    if (w.rfind("SOLVENT", 0) != 0) continue;
    std::string rest = w.substr(7);
    if (rest.empty() && k + 1 < words.size() && words[k + 1][0] == '=') rest = words[++k];
    // Rejects longer words that merely begin with the keyword: SOLVENTS=X leaves "S=X", which does
    // not start with an equals sign.
    if (rest.empty() || rest[0] != '=') continue;
    rest = rest.substr(1);
    if (rest.empty() && k + 1 < words.size()) rest = words[++k];
    // A keyword without a value gives "?", so the caller can tell it from no keyword at all, which
    // gives an empty string.
    return rest.empty() ? "?" : rest;
  }
  return {};
}

// Expects a fresh EngineDeck: fromArchive is set on success with an archive but not cleared
// otherwise.
bool readEngineDeck(const std::string& path, EngineDeck& d, std::string& problem) {
  const int fd = qv::common::openJobFileForReading(path);
  if (fd < 0) {
    problem = "Unable to open input file '" + path + "'";
    jobPrintf("\n  %s\n", problem.c_str());
    return false;
  }
  // Read through the descriptor that was checked: the deck is opened once.
  std::vector<std::string> original, deck;
  std::istringstream f(readAndClose(fd));
  for (std::string line; std::getline(f, line);) {
    // Decks with CRLF line ends would otherwise keep a carriage return in the last word of each
    // line.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    original.push_back(line);
  }
  deck = original;
  const std::int32_t lineCount = static_cast<std::int32_t>(deck.size());
  ucdeck(lineCount, deck);
  // The counter starts at 1, hence the "line - 1" in each index. After rdopts it should stand on
  // the title, so a value past lineCount means that nothing follows the options.
  std::int32_t line = 1, count = 0;
  rdopts(deck, lineCount, line, kOptionWordCapacity, count, d.words);
  d.wordCount = count;
  if (line > lineCount) {
    problem = "The deck has no title line";
    jobPrintf("\n  %s\n", problem.c_str());
    return false;
  }
  // Taken from the copy that ucdeck did not touch, so the title stays as it was typed.
  d.title = original[static_cast<std::size_t>(line - 1)];
  ++line;
  {
    const std::string text = line <= lineCount ? deck[static_cast<std::size_t>(line - 1)] : std::string();
    std::int32_t c = 1, n = 0, eol = 0;
    std::string w;
    nxtword(text, c, n, w, eol);
    if (n > 0) d.charge = wordint(w);
    // A line holding only the charge leaves n at 0 and ends in the stop below, so the multiplicity
    // has no silent default.
    if (n > 0 && eol != 1) nxtword(text, c, n, w, eol);
    else n = 0;
    if (n == 0) {
      jobPrintf("\n  Charge and spin multiplicity are not on the line following the title\n\n");
      jobStop(1);
    }
    d.multiplicity = wordint(w);
  }
  ++line;
  // Sized from the deck's length, one entry per line and one spare, because the number of atoms is
  // not known before rdcarts has run.
  const std::size_t room = static_cast<std::size_t>(lineCount) + 1;
  std::vector<std::int32_t> zs(room), map(room);
  std::vector<double> coords(3 * room);
  MoleculeArrays m{F1<std::int32_t>(zs.data(), static_cast<std::int64_t>(room)),
                   F1<double>(coords.data(), static_cast<std::int64_t>(3 * room)),
                   F1<std::int32_t>(map.data(), static_cast<std::int64_t>(room))};
  std::int32_t natoms = 0, inputAtoms = 0;
  rdcarts(deck, lineCount, line, natoms, m, 1, &inputAtoms);
  if (natoms == 0) {
    jobPrintf("\n  Unable to find Z-matrix or Cartesian input\n\n");
    jobStop(1);
  }
  d.natoms = natoms;
  d.inputAtoms = inputAtoms;
  // Indexed by input atom line, dummies included, so it can be longer than z, which holds natoms
  // entries.
  d.inputMap.assign(map.begin(), map.begin() + std::max<std::int32_t>(inputAtoms, 0));
  d.z.assign(zs.begin(), zs.begin() + natoms);
  d.angstrom.assign(coords.begin(), coords.begin() + 3 * natoms);

  // The previous archive's geometry (bohr) is the step's, as for the ab initio back end.
  std::vector<std::int32_t> az(room);
  std::vector<double> ac(3 * room);
  MoleculeArrays a{F1<std::int32_t>(az.data(), static_cast<std::int64_t>(room)),
                   F1<double>(ac.data(), static_cast<std::int64_t>(3 * room)),
                   F1<std::int32_t>(map.data(), static_cast<std::int64_t>(room))};
  const std::int32_t archived = rdprevgeom(a);
  // A negative count means there is no archive to use. Otherwise the count and each atomic number
  // must match the deck in order, because the coordinates are copied by position.
  if (archived >= 0) {
    bool same = archived == natoms;
    for (std::int32_t i = 0; same && i < natoms; ++i) same = az[static_cast<std::size_t>(i)] == d.z[static_cast<std::size_t>(i)];
    if (!same) {
      jobPrintf("\n  input and prev. archive are inconsistent %d %d\n\n", archived, natoms);
      jobStop(1);
    }
    // The archive is in bohr and the deck in angstrom: an archived 2.0 becomes about 1.058.
    for (std::int32_t i = 0; i < 3 * natoms; ++i) d.angstrom[static_cast<std::size_t>(i)] = ac[static_cast<std::size_t>(i)] * kAngstromPerBohr;
    d.fromArchive = true;
  }

  // Plain integers, since rdfrozen works through a pointer and a vector of bool has no element
  // storage to point to. The flags start at 1, which means free.
  std::vector<std::int32_t> freeFlags(static_cast<std::size_t>(natoms), 1);
  fio::OpenSpec spec;
  spec.status = fio::Status::Old;
  spec.readOnly = true;
  spec.noFollow = true;
  if (fio::open(5, path, spec) == 0) {
    rdfrozen(natoms, F1<std::int32_t>(freeFlags.data(), natoms), F1<const std::int32_t>(map.data(), static_cast<std::int64_t>(room)),
             inputAtoms);
    fio::close(5);
  }
  d.free.assign(static_cast<std::size_t>(natoms), true);
  for (std::int32_t i = 0; i < natoms; ++i) d.free[static_cast<std::size_t>(i)] = freeFlags[static_cast<std::size_t>(i)] != 0;

  std::vector<std::string> propertyLines;
  bool inside = false;
  // The markers count only at the start of a line and are not collected themselves. Without an end
  // marker the block runs to the end of the deck.
  for (const std::string& l : deck) {
    if (l.rfind("BEGINPROPIN", 0) == 0) inside = true;
    else if (l.rfind("ENDPROPIN", 0) == 0) inside = false;
    else if (inside) propertyLines.push_back(l);
  }
  d.propertySolvent = solventOf(propertyLines);
  return true;
}

// Uses only the atomic numbers, charge and multiplicity, so the deck must have been read first.
std::string multiplicityProblem(const EngineDeck& d) {
  const ElectronCounts c = electronCounts(d.natoms, d.z.data(), d.charge, d.multiplicity, 2);
  return electronCountProblem(c, d.multiplicity);
}

}  // namespace qv::engines::common
