// Message texts and the small text services: explanations of failed file operations, the close
// question, key filters, the numeric test, quoted labels and shortened specifications.
#include <gtest/gtest.h>

#include <string>

#include "qv/appcore/alert_texts.h"
#include "qv/appcore/utilities.h"

using namespace qv;
using namespace qv::appcore;

namespace {

// Each row asks for the texts of one code with the same name "w" and verb "saved". The message is
// therefore the same for every code that is shown, and only the explanation varies: 416 has a
// sentence of its own, while 420 gets one that quotes the number.
TEST(Alerts, FriendlyExplanations) {
  struct Case {
    int code;
    bool show;
    // May be empty while show is true: 426 gives the message and no explanation.
    const char* explanation;
  } cases[] = {
      {-128, false, ""},
      {426, true, ""},
      {-61, true, "You don't have write privileges to this file."},
      {-54, true, "You don't have read privileges for \"w\"."},
      {-34, true, "The selected disk is full."},
      {-33, true, "The selected disk is full."},
      {-38, true, "\"w\" couldn't be opened."},
      {416, true, "Ran out of memory"},
      {420, true, "A system error [420] occurred."},
      {423, true, "A system error [423] occurred."},
      {-20022, true, "A system error [-20022] occurred."},
  };
  for (const Case& c : cases) {
    const FriendlyTexts t = friendlyErrorTexts(c.code, "w", "saved");
    EXPECT_EQ(t.show, c.show) << c.code;
    // The texts of a result that is not shown are left open, so the "" of the -128 row is not
    // compared.
    if (!c.show) continue;
    EXPECT_EQ(t.message, "\"w\" couldn't be saved.") << c.code;
    EXPECT_EQ(t.explanation, c.explanation) << c.code;
  }
  // Null marks a code without a sentence of its own; the "[420]" sentence in the table comes out
  // of friendlyErrorTexts.
  EXPECT_EQ(fileIOErrorText(420), nullptr);
}

TEST(Alerts, CloseQuestion) {
  EXPECT_EQ(closeQuitQuestion(true, "three", "quitting", false, false, false).message,
            "Save changes to list \"three\" before quitting?");
  EXPECT_EQ(closeQuitQuestion(false, "Untitled", "closing", true, true, true).message,
            "Save molecule list \"Untitled\" before closing?");
  // The first flag is set, yet with false as first argument nothing is said of regeneration. The
  // same flags after true give the first row of the table below.
  EXPECT_EQ(closeQuitQuestion(false, "u", "closing", true, false, false).explanation, "");
  struct Case {
    bool w, p, s;
    const char* tail;
  } cases[] = {{true, false, false, "wavefunction data.)"},         {false, true, false, "property data.)"},
               {false, false, true, "surface data.)"},              {true, true, false, "wavefunction and property data.)"},
               {true, false, true, "wavefunction and surface data.)"}, {false, true, true, "property and surface data.)"},
               {true, true, true, "wavefunction, property, surface data.)"}};
  // Two kinds of data are joined by "and", three by commas alone.
  for (const Case& c : cases)
    EXPECT_EQ(closeQuitQuestion(true, "x", "closing", c.w, c.p, c.s).explanation,
              std::string("(Saving will require the regeneration of the ") + c.tail);
}

// A filter answers with an action and a character, which may differ from the one typed: pepSeq
// passes 'Q' on as 'q', and calcOption turns 'q' into 'Q'. The rows that beep or block give the
// character back unchanged.
TEST(KeyFilters, ByCharacter) {
  struct Case {
    KeyFilter f;
    char in;
    KeyAction action;
    char out;
  } cases[] = {
      {KeyFilter::floatChars, 'e', KeyAction::pass, 'e'},  {KeyFilter::floatChars, 'E', KeyAction::pass, 'E'},
      {KeyFilter::floatChars, 'x', KeyAction::beep, 'x'},  {KeyFilter::floatChars, 3, KeyAction::block, 3},
      {KeyFilter::floatChars, 9, KeyAction::pass, 9},      {KeyFilter::floatChars, 13, KeyAction::block, 13},
      {KeyFilter::pepFloatChars, ' ', KeyAction::block, ' '}, {KeyFilter::floatChars, ' ', KeyAction::beep, ' '},
      {KeyFilter::posInts, '-', KeyAction::beep, '-'},     {KeyFilter::posInts, '7', KeyAction::pass, '7'},
      {KeyFilter::navKeys, 28, KeyAction::pass, 28},       {KeyFilter::navKeys, 'a', KeyAction::beep, 'a'},
      {KeyFilter::normalASCII, 127, KeyAction::pass, 127},
      {KeyFilter::pepSeq, 'Q', KeyAction::pass, 'q'},      {KeyFilter::pepSeq, ' ', KeyAction::block, ' '},
      {KeyFilter::calcOption, 'q', KeyAction::pass, 'Q'},  {KeyFilter::calcOption, '~', KeyAction::beep, '~'},
      {KeyFilter::multCharge, 'h', KeyAction::pass, 'H'},  {KeyFilter::multCharge, '.', KeyAction::beep, '.'},
      {KeyFilter::statusValue, 'e', KeyAction::pass, 'e'}, {KeyFilter::statusValue, 'x', KeyAction::beep, 'x'},
      {KeyFilter::statusValue, 13, KeyAction::block, 13},
  };
  for (const Case& c : cases) {
    const KeyResult r = applyKeyFilter(c.f, c.in);
    // Printed as numbers because several of the characters are control codes.
    EXPECT_EQ(r.action, c.action) << static_cast<int>(c.f) << " " << int(c.in);
    EXPECT_EQ(r.ch, c.out) << static_cast<int>(c.f) << " " << int(c.in);
  }
}

TEST(Utilities, NumericTest) {
  EXPECT_TRUE(isNumericVal("1.5D-3", 6));
  EXPECT_TRUE(isNumericVal("-2e+10", 6));
  EXPECT_FALSE(isNumericVal("1,5", 3));
  EXPECT_TRUE(isNumericVal("12x", 2));  // only the first n count
  // The explicit length keeps the zero byte and the x in the string. The x lies within n and still
  // does no harm, so the zero byte ends the text.
  EXPECT_TRUE(isNumericVal(std::string("1\0x", 3), 3));
}

TEST(Utilities, QuotedLabels) {
  std::string out;
  std::string_view cur = "   \"abcdefghij\" rest";
  EXPECT_EQ(get_label(cur, out, 64), 10);
  EXPECT_EQ(out, "abcdefghij");
  EXPECT_EQ(cur, " rest");
  cur = "   \"abcdefghij\"";
  // With a limit of 6 the ten characters become five, the first two and the last two around a
  // tilde, and the call returns the limit, not the size of out.
  EXPECT_EQ(get_label(cur, out, 6), 6);
  EXPECT_EQ(out, "ab~ij");
  cur = "  x\"a\"";
  // Blanks are skipped before the quote is looked for, so the cursor moves to the x even though no
  // label is found.
  EXPECT_EQ(get_label(cur, out, 64), 0);
  EXPECT_EQ(cur, "x\"a\"");
  // An escaped quote does not close the label, and blanks before the closing quote are dropped,
  // which leaves three characters.
  cur = "\"a\\\"b  \"";
  EXPECT_EQ(get_label(cur, out, 64), 3);
  EXPECT_EQ(out, "a\"b");
  // An empty label returns 0 just as a missing one does.
  cur = "\"\"";
  EXPECT_EQ(get_label(cur, out, 64), 0);
}

TEST(Utilities, ShortenedSpecifications) {
  EXPECT_EQ(shortenMolSpecName("short:spec", 20), "short:spec");
  // 19 characters against a limit of 14: the long part before the colon is cut, and the short part
  // after it stays whole.
  const std::string s = shortenMolSpecName("abcdefghijklmnop:qr", 14);
  EXPECT_NE(s.find("\u2026"), std::string::npos);
  EXPECT_EQ(s.substr(s.size() - 3), ":qr");
  // Parts of 11 characters or fewer are never cut, even when the whole stays too long.
  EXPECT_EQ(shortenMolSpecName("abcdefghijk:abcdefghijk", 5), "abcdefghijk:abcdefghijk");
}

}  // namespace
