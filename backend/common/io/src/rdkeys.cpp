// Option words to the deck's settings: the declared defaults, the registry lookup and each row's
// effect, then the adjustments that depend on the whole set; and what the words ask of the
// molecule reader.
#include <algorithm>
#include <cstring>
#include <string_view>

#include "qv/fortio/fortio.h"
#include "qv/common/job_dir.h"
#include "qv/io/deck_settings.h"
#include "qv/io/keyword_registry.h"
#include "qv/common/job_stop.h"
#include "qv/common/messages.h"
#include "option_parser.h"

using qv::common::jobPrintf;
using qv::common::jobStop;

namespace qv::io {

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

using namespace keyopts;

void setDefaults(std::int32_t& jobType, std::string& basisName, DeckSettings& o) {
  o = declaredDefaults();
  jobType = 1;
  basisName = "STO-3G";
  basisName.resize(15, ' ');
}

// Spare slots of the first option table, spelled so; decks that carry one are read as before.
constexpr std::string_view kSpareSlot = "XXX_XXX_XXX_";

// The declared word a keyword's first 12 characters spell, or null; known is false for a word
// outside the registry that is not a spare slot either.
const Keyword* lookUp(const std::string& key20, bool& known) {
  const std::string k12 = qv::text::trimTrailingBlanks(key20.substr(0, 12));
  const Keyword* k = findKeyword(k12);
  known = k != nullptr || k12 == kSpareSlot;
  return k;
}

// A word outside the table: a basis name, a stray character, or an error.
void basisOrUnknown(Parser& p) {
  const std::string k = qv::text::trimTrailingBlanks(p.key);
  if (startsWith(k, "STO-") || startsWith(k, "3-") || startsWith(k, "6-")) {
    p.basisName = k.substr(0, 15);
    p.basisName.resize(15, ' ');
    if (startsWith(k, "STO-3G*")) p.o.sto3gStar = true;
    if (k.find('+') != std::string::npos) p.o.noSymmetry = true;
    return;
  }
  if (k.size() == 1) {
    jobPrintf(" Ignoring character (%c) in input\n", k[0]);
    return;
  }
  failWith("\n  Unrecognizable keyword: %-20.20s\n\n", p.key);
}

// Adjustments that depend on the whole set of words.
void settle(std::int32_t jobType, DeckSettings& o) {
  if ((jobType == 2 || jobType == 3) && o.mp2Level > 0) {
    o.mp2Level += 2;
    if (o.scfAlgorithm == 1) o.numericalGradient = true;
    if (o.scfKind == 1) o.numericalGradient = true;
    else if (!o.numericalGradient) o.allElectrons = true;
  }
  if (o.preoptimize != 0 && (o.hessian == 1 || o.hessian == 2 || o.hessian == 3)) {
    jobPrintf("\n  Hessian read in, disabling preoptimization\n\n");
    o.preoptimize = 0;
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
    bool known = false;
    lookUp(key, known);
    if (known) continue;
    const std::string k = qv::text::trimTrailingBlanks(key);
    if (k.empty() || k.size() == 1 || startsWith(k, "STO-") || startsWith(k, "3-") || startsWith(k, "6-"))
      continue;
    return k;
  }
  return "";
}

DeckRequest deckRequest(const DeckSettings& o) {
  DeckRequest r;
  r.readGeometry = o.readGeometry;
  r.guessFromArchive = o.guess != 1 && o.guess != 2;
  r.hessianFromArchive = o.hessian == 7;
  r.hessianGiven = o.hessian != 0;
  r.transitionState = o.transitionState;
  r.mp2 = o.mp2Level != 0;
  r.scfKind = o.scfKind;
  r.mstate = o.mstate;
  return r;
}

void rdkeys(std::int32_t count, const std::vector<OptionWord>& words, std::int32_t& jobType,
            std::string& basisName, DeckSettings& options) {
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
    bool known = false;
    const Keyword* k = lookUp(p.key, known);
    if (!known) basisOrUnknown(p);
    else if (k != nullptr && k->apply != nullptr) k->apply(p);
  }
  settle(jobType, options);
}

}  // namespace qv::io
