// Reading the input deck into memory: 80-column lines, upper-cased, up to the ENDJOB or ENDCART
// line; a QM/MM deck is told by its first two lines.
#include <string>

#include "qv/io/deck_words.h"
#include "qv/fortio/fortio.h"
#include "qv/driver/hf_driver.h"
#include "qv/exits/hf_exit.h"
#include "qv/common/messages.h"

using qv::common::clearLastMessageBlock;
using qv::common::jobPrintf;
using qv::exits::hfstopSaid;
using qv::io::kDeckColumns;
using qv::io::nxtword;
using qv::io::ucdeck;

namespace qv::driver {

namespace fio = qv::fortio;

std::int32_t readInputDeck(std::span<std::string> deck, bool& qmmm) {
  qmmm = false;
  const std::int32_t capacity = static_cast<std::int32_t>(deck.size());
  std::int32_t count = 0;
  for (std::int32_t p = 1; p <= capacity; ++p) {
    ++count;
    std::string& line = deck[p - 1];
    if (fio::readRecord(5, line) != fio::IoStat::Ok) {
      line.assign(kDeckColumns, ' ');
      break;
    }
    // Columns past 80 are not read: said once for each line that has text there.
    if (line.size() > static_cast<std::size_t>(kDeckColumns) &&
        line.find_first_not_of(" \t\r", static_cast<std::size_t>(kDeckColumns)) != std::string::npos)
      jobPrintf(" Warning: input line %d: the text past column %d is ignored: \"%s\"\n", p, kDeckColumns,
                line.substr(static_cast<std::size_t>(kDeckColumns), 60).c_str());
    line.resize(kDeckColumns, ' ');
    ucdeck(1, deck.subspan(p - 1, 1));
    std::int32_t col = 1, length = 0, eol = 0;
    std::string word;
    nxtword(line, col, length, word, eol);
    if (length == 0) continue;
    if (p <= 2 && (line.find("QMATOMS=") != std::string::npos || line.find("QMMM=") != std::string::npos)) {
      qmmm = true;
      break;
    }
    if (word.starts_with("ENDJOB") || word.starts_with("ENDCART")) break;
    if (p == capacity) {
      // A deck this long is most often a molecule past the atom limit: name the limit. The banner
      // printed just above is no part of the reason the return-code file gives.
      clearLastMessageBlock();
      jobPrintf("  Too many atoms for job, or invalid input file.\n");
      jobPrintf("  The maximum number of atoms is %3d.\n", kAtomLimit);
      hfstopSaid(1);
    }
  }
  return count;
}

}  // namespace qv::driver
