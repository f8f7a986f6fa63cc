// The declared deck words against the parser: every spelling declared once and read, an alias
// acting exactly as its name, and each word having the effect it declares.
#include <set>

#include "io_fixture.h"
#include "qv/common/backend_run.h"
#include "qv/common/job_dir.h"
#include "qv/io/deck_settings.h"
#include "qv/io/keyword_registry.h"

using qv::io::DeckSettings;
using qv::io::Keyword;
using qv::io::KeywordEffect;
using qv::io::KeywordType;
using qv::io::OptionWord;

using iotest::IoTest;

namespace {

struct Parsed {
  std::int32_t jobType = 0;
  std::string basis;
  DeckSettings o;
};

Parsed parse(const std::string& line) {
  const std::vector<std::string> deck = iotest::deckOf({line, "title"});
  std::vector<OptionWord> words;
  std::int32_t at = 1, count = 0;
  qv::io::rdopts(deck, static_cast<std::int32_t>(deck.size()), at, qv::io::kOptionWordCapacity, count, words);
  Parsed p;
  qv::io::rdkeys(count, words, p.jobType, p.basis, p.o);
  return p;
}

// A value each word takes without stopping the job, and that differs from the default.
std::string deckLine(std::string_view spelling, const Keyword& k) {
  static const std::pair<std::string_view, std::string_view> kChoices[] = {
      {"GUESS", "CORE"},  {"EXCHANGE", "B"}, {"SCF", "UNRESTRICT"},   {"FASTHF", ""},
      {"OPT", ""},        {"HESS", "FD"},    {"STEP", "LINE"},        {"CONSTRAIN", "LAGRANGE"},
      {"CORE", "THAWED"}, {"UNITS", "AU"},   {"PRINTLEV", "VERBOSE"}, {"MSTATE", "DEFAULT"},
      {"FREQ", "FD"}};
  // C begins a continued line when it comes first.
  if (spelling == "C") return "SOPT C";
  std::string value;
  if (k.type == KeywordType::integer) value = "7";
  if (k.type == KeywordType::real) value = "0.25";
  for (const auto& [name, v] : kChoices)
    if (name == k.name) value = v;
  return std::string(spelling) + (value.empty() ? "" : "=" + value);
}

std::vector<std::string_view> spellings(const Keyword& k) {
  std::vector<std::string_view> s{k.name};
  for (std::string_view a : k.aliases)
    if (!a.empty()) s.push_back(a);
  return s;
}

TEST(KeywordRegistry, EverySpellingIsDeclaredOnceAndRead) {
  std::set<std::string_view> seen;
  for (const Keyword& k : qv::io::keywordRegistry()) {
    EXPECT_FALSE(k.doc.empty()) << k.name;
    for (std::string_view s : spellings(k)) {
      EXPECT_TRUE(seen.insert(s).second) << s << " declared twice";
      EXPECT_EQ(qv::io::findKeyword(s), &k) << s;
      // The reader compares a keyword's first 12 characters.
      EXPECT_LE(s.size(), 12u) << s;
      EXPECT_EQ(qv::io::unrecognizedOptionWord({OptionWord{std::string(s), ""}}), "") << s;
    }
  }
  EXPECT_EQ(seen.size(), 105u);
  EXPECT_EQ(qv::io::findKeyword("XXX_XXX_XXX_"), nullptr);
  EXPECT_EQ(qv::io::findKeyword("STO-3G"), nullptr);
  EXPECT_EQ(qv::io::findKeyword(""), nullptr);
}

TEST_F(IoTest, AnAliasActsExactlyAsItsName) {
  int aliases = 0;
  for (const Keyword& k : qv::io::keywordRegistry()) {
    const Parsed byName = parse(deckLine(k.name, k));
    for (std::string_view a : spellings(k)) {
      if (a == k.name) continue;
      ++aliases;
      SCOPED_TRACE(std::string(a));
      const Parsed byAlias = parse(deckLine(a, k));
      EXPECT_EQ(byAlias.jobType, byName.jobType);
      EXPECT_TRUE(byAlias.o == byName.o);
    }
  }
  EXPECT_GT(aliases, 0);
}

// Each word has the effect it declares, and no other kind: settings written (unless the word names
// the default), the run type, the basis name, the memory or the kept files changed, or nothing at
// all.
TEST_F(IoTest, EachWordHasTheEffectItDeclares) {
  const Parsed base = parse("");
  for (const Keyword& k : qv::io::keywordRegistry()) {
    SCOPED_TRACE(std::string(k.name));
    qv::common::activeRun().exit.keepFiles = 0;
    const Parsed p = parse(deckLine(k.name, k));
    DeckSettings withoutMemory = p.o;
    withoutMemory.memoryBytes = base.o.memoryBytes;
    withoutMemory.memoryGiven = base.o.memoryGiven;
    const bool sameWords = withoutMemory == base.o;
    const bool keptFiles = qv::common::activeRun().exit.keepFiles != 0;
    qv::common::activeRun().exit.keepFiles = 0;
    EXPECT_EQ(k.apply != nullptr, k.effect != KeywordEffect::none || k.name == "PARALLEL");
    EXPECT_EQ(keptFiles, k.effect == KeywordEffect::keepFiles);
    EXPECT_EQ(p.basis != base.basis, k.effect == KeywordEffect::basisName);
    EXPECT_EQ(p.o.memoryBytes != base.o.memoryBytes, k.effect == KeywordEffect::memoryBytes);
    switch (k.effect) {
      case KeywordEffect::option: {
        EXPECT_EQ(!sameWords, k.defaultValue != k.name);
        break;
      }
      case KeywordEffect::runType: EXPECT_EQ(p.jobType != base.jobType, k.defaultValue != k.name); break;
      case KeywordEffect::basisName:
      case KeywordEffect::memoryBytes:
      case KeywordEffect::keepFiles:
      case KeywordEffect::none:
        EXPECT_TRUE(sameWords);
        EXPECT_EQ(p.jobType, base.jobType);
        break;
    }
  }
}

// A word whose 0 is a setting of its own starts at its declared default, and a deck's own 0 is kept.
TEST_F(IoTest, WordsWhoseZeroIsASettingStartAtTheirDeclaredDefaults) {
  const DeckSettings base = parse("").o;
  EXPECT_EQ(base.scfKind, 2);
  EXPECT_EQ(base.scfAlgorithm, -1);
  EXPECT_EQ(base.printLevel, 1);
  EXPECT_EQ(base.archiveMode, 1);
  EXPECT_TRUE(base == qv::io::declaredDefaults());
  EXPECT_EQ(parse("PRINTLEV=0").o.printLevel, 0);
  EXPECT_EQ(parse("UHF HF").o.scfKind, 2);
  EXPECT_EQ(parse("RHF MP2").o.scfKind, 2);
  EXPECT_EQ(parse("NOARC").o.archiveMode, 0);
  EXPECT_EQ(parse("INCORE").o.scfAlgorithm, 0);
}

}  // namespace

namespace {

// The README's keyword reference is the registry's (scripts/keywords --write makes it so).
TEST(KeywordRegistry, TheReadmeReferenceIsTheRegistrys) {
  std::ifstream in(QV_README);
  ASSERT_TRUE(in) << QV_README;
  std::stringstream whole;
  whole << in.rdbuf();
  const std::string text = whole.str();
  const std::string begin = "<!-- keyword reference: scripts/keywords --write -->\n";
  const std::size_t from = text.find(begin);
  const std::size_t to = text.find("<!-- end of keyword reference -->");
  ASSERT_NE(from, std::string::npos);
  ASSERT_NE(to, std::string::npos);
  EXPECT_EQ(text.substr(from + begin.size(), to - from - begin.size()), qv::io::keywordReference());
}

}  // namespace
