// The ATOMLABELS and FROZEN sections, read again from the input file itself (not upper-cased).
#include <algorithm>

#include "qv/fortio/fortio.h"
#include "qv/common/job_stop.h"
#include "qv/common/messages.h"
#include "qv/io/molecule_input.h"

using qv::common::jobPrintf;
using qv::common::jobStop;

namespace qv::io {

namespace fio = qv::fortio;

namespace {

constexpr int kDeckUnit = 5;

bool columnsAre(const std::string& rec, std::string_view text) {
  return rec.compare(0, text.size(), text) == 0;
}

// Positions unit 5 after the line whose first columns read header; false at the end of the file.
bool findSection(std::string_view header) {
  fio::rewind(kDeckUnit);  // standard input cannot rewind; then reading goes on from where it is
  std::string rec;
  while (fio::readRecord(kDeckUnit, rec) == fio::IoStat::Ok)
    if (columnsAre(rec, header)) return true;
  return false;
}

// The text between the first pair of double quotes, 8 characters: a longer one keeps its first
// three and last four characters around a "~".
std::string labelOf(const std::string& rec) {
  const std::string blank(8, ' ');
  const std::size_t q1 = rec.find('"');
  if (q1 == std::string::npos) return blank;
  std::size_t s = q1 + 1;  // 0-based; column s + 1
  while (s < rec.size() && rec[s] == ' ' && s + 1 < 4) ++s;
  const std::size_t q2 = rec.find('"', s);
  if (q2 == std::string::npos || q2 == s) return blank;
  const std::size_t len = q2 - s;
  if (len <= 8) {
    std::string l = rec.substr(s, len);
    l.resize(8, ' ');
    return l;
  }
  return rec.substr(s, 3) + "~" + rec.substr(q2 - 4, 4);
}

}  // namespace

void clrlabels(std::int32_t n, std::span<std::string> labels) {
  const std::size_t count = std::min<std::size_t>(n > 0 ? static_cast<std::size_t>(n) : 0, labels.size());
  for (std::size_t i = 0; i < count; ++i) labels[i] = std::string(8, ' ');
}

void rdlabels(std::int32_t natoms, std::span<std::string> labels) {
  const std::int32_t n = std::min<std::int32_t>(natoms, static_cast<std::int32_t>(labels.size()));
  clrlabels(n, labels);
  if (!findSection("ATOMLABELS")) return;
  std::string rec;
  for (std::int32_t i = 0; i < n; ++i) {
    if (fio::readRecord(kDeckUnit, rec) != fio::IoStat::Ok) return;
    if (rec.size() > 99) rec.resize(99);
    if (columnsAre(rec, "END")) return;
    labels[static_cast<std::size_t>(i)] = labelOf(rec);
  }
}

void rdfrozen(std::int32_t natoms, qv::farray::F1<std::int32_t> freeFlags, qv::farray::F1<const std::int32_t> atomMap,
              std::int32_t inputAtoms) {
  if (!findSection("FROZEN")) return;
  const std::int64_t lines = std::min<std::int64_t>(inputAtoms, atomMap.size());
  const std::int64_t real = std::min<std::int64_t>(natoms, freeFlags.size());
  std::string rec;
  while (fio::readRecord(kDeckUnit, rec) == fio::IoStat::Ok) {
    if (rec.size() > 132) rec.resize(132);
    if (columnsAre(rec, "ENDFROZEN")) return;
    int k[12] = {};
    if (fio::readFields(rec, "(12I5)", {std::span<int>(k)}) != fio::IoStat::Ok) {
      jobPrintf("\n  Error reading selected atom information\n\n");
      jobStop(1);
    }
    for (int v : k) {
      if (v < 1 || v > lines) continue;
      const std::int32_t a = atomMap(v);
      if (a >= 1 && a <= real) freeFlags(a) = 0;
    }
  }
}

}  // namespace qv::io
