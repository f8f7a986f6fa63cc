// Option words to job options: the words left unset, the table lookup, each keyword's effect and
// the checks of its value, then the adjustments that depend on the whole set; and what the words
// ask of the molecule reader.
#include <algorithm>
#include <cstring>
#include <string_view>

#include "qv/fortio/fortio.h"
#include "qv/common/job_dir.h"
#include "qv/io/job_options.h"
#include "qv/io/keyword_registry.h"
#include "qv/common/job_stop.h"
#include "qv/common/messages.h"
#include "option_parser.h"

using qv::common::jobPrintf;
using qv::common::jobStop;

namespace qv::io {

// Process-wide (job_options.h).
std::int32_t unitsAU = 0;

namespace keyopts {

void fail(const char* message) {
  jobPrintf("%s", message);
  jobStop(1);
}

void failWith(const char* format, const std::string& value) {
  jobPrintf(format, value.c_str());
  jobStop(1);
}

void freeLine(const std::string& text) { jobPrintf(" %s\n", text.c_str()); }

}  // namespace keyopts

namespace {

using namespace qv::io::opt;
using namespace keyopts;

void setDefaults(std::int32_t& jobType, std::string& basisName, JobOptions& o) {
  o = JobOptions{};
  for (const WordDefault& d : wordDefaults()) o.I(d.word) = kUnsetWord;
  jobType = 1;
  basisName = "STO-3G";
  basisName.resize(15, ' ');
  unitsAU = 0;
}

int tableIndex(const std::string& key20) {
  const std::string k12 = qv::text::trimTrailingBlanks(key20.substr(0, 12));
  for (int i = 0; i < kOptionKeywordCount; ++i)
    if (k12 == optionKeywords[i]) return i;
  return -1;
}

// A declared word's aliases act through its name; an undeclared word is its own name.
std::string_view declaredName(std::string_view spelling) {
  const Keyword* k = findKeyword(spelling);
  return k != nullptr ? k->name : spelling;
}

// A word outside the table: a basis name, a stray character, or an error.
void basisOrUnknown(Parser& p) {
  const std::string k = qv::text::trimTrailingBlanks(p.key);
  if (startsWith(k, "STO-") || startsWith(k, "3-") || startsWith(k, "6-")) {
    p.basisName = k.substr(0, 15);
    p.basisName.resize(15, ' ');
    if (startsWith(k, "STO-3G*")) p.o.I(sto3gStar) = 1;
    if (k.find('+') != std::string::npos) p.o.I(NOSYMTRY) = 1;
    return;
  }
  if (k.size() == 1) {
    jobPrintf(" Ignoring character (%c) in input\n", k[0]);
    return;
  }
  failWith("\n  Unrecognizable keyword: %-20.20s\n\n", p.key);
}

// Adjustments that depend on the whole set of words.
void settle(std::int32_t jobType, JobOptions& o) {
  if ((jobType == 2 || jobType == 3) && o.I(mp2Level) > 0) {
    o.I(mp2Level) += 2;
    if (o.I(scfAlgorithm) == 1) o.I(numGradient) = 1;
    if (o.I(scfKind) == 1) o.I(numGradient) = 1;
    else if (o.I(numGradient) == 0) o.I(CORE) = 1;
  }
  if (o.I(preoptimize) != 0 && (o.I(HESS) == 1 || o.I(HESS) == 2 || o.I(HESS) == 3)) {
    jobPrintf("\n  Hessian read in, disabling preoptimization\n\n");
    o.I(preoptimize) = 0;
  }
}

}  // namespace

std::string unrecognizedOptionWord(const std::vector<OptionWord>& words) {
  for (const OptionWord& w : words) {
    std::string key = w.key;
    key.resize(kOptionWordWidth, ' ');
    if (startsWith(key, "#") || startsWith(key, "RPATH_") || startsWith(key, "UVSTAT") ||
        startsWith(key, "UVBASI") || startsWith(key, "IRC"))
      continue;
    if (tableIndex(key) >= 0) continue;
    const std::string k = qv::text::trimTrailingBlanks(key);
    if (k.empty() || k.size() == 1 || startsWith(k, "STO-") || startsWith(k, "3-") || startsWith(k, "6-"))
      continue;
    return k;
  }
  return "";
}

DeckRequest deckRequest(const JobOptions& o) {
  DeckRequest r;
  r.readGeometry = o.I(READGEOM) == 1;
  r.guessFromArchive = o.I(GUESS) != 1 && o.I(GUESS) != 2;
  r.hessianFromArchive = o.I(HESS) == 7;
  r.hessianGiven = o.I(HESS) != 0;
  r.transitionState = o.I(TSOPT) == 1;
  r.mp2 = o.I(mp2Level) != 0;
  r.scfKind = optionWord(o, scfKind);
  r.mstate = o.I(MSTATE);
  return r;
}

void rdkeys(std::int32_t count, const std::vector<OptionWord>& words, std::int32_t& jobType,
            std::string& basisName, JobOptions& options) {
  setDefaults(jobType, basisName, options);
  Parser p{jobType, basisName, options, {}, {}};
  const std::int32_t n = std::min<std::int32_t>(count, static_cast<std::int32_t>(words.size()));
  for (std::int32_t i = 0; i < n; ++i) {
    p.key = words[static_cast<std::size_t>(i)].key;
    p.value = words[static_cast<std::size_t>(i)].value;
    p.key.resize(kOptionWordWidth, ' ');
    p.value.resize(kOptionWordWidth, ' ');
    if (startsWith(p.key, "#") || startsWith(p.key, "RPATH_") || startsWith(p.key, "UVSTAT") ||
        startsWith(p.key, "UVBASI") || startsWith(p.key, "IRC"))
      continue;
    const int t = tableIndex(p.key);
    if (t < 0) {
      basisOrUnknown(p);
    } else if (const OptionHandler* h = findOptionHandler(declaredName(optionKeywords[t]))) {
      h->set(p);
    }
  }
  settle(jobType, options);
}

}  // namespace qv::io
