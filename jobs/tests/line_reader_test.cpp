/*
 * Checks that gFGETS turns different line ends into single line feeds and splits long lines, and
 * that tokcmp matches words against patterns with alternatives and wildcards.
 */
#include "qv/text/text_helpers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace qv;
using qv::text::gFGETS;
using qv::text::tokcmp;

namespace {

std::vector<std::string> lines(const std::string& bytes, int capacity) {
  FILE* f = fmemopen(const_cast<char*>(bytes.data()), bytes.size(), "r");
  std::vector<std::string> out;
  std::vector<char> buf(static_cast<size_t>(capacity));
  while (gFGETS(buf.data(), capacity, f)) out.push_back(buf.data());
  // The call that ends the loop must also leave the buffer empty.
  EXPECT_EQ(buf[0], '\0');
  std::fclose(f);
  return out;
}

}  // namespace

TEST(LineReader, EveryLineEndBecomesOneLineFeed) {
  using V = std::vector<std::string>;
  // A carriage return with its line feed counts as one end, and the last line gets a line feed
  // though d had none.
  EXPECT_EQ(lines("a\r\nb\rc\fd", 1024), (V{"a\n", "b\n", "c\n", "d\n"}));
  EXPECT_EQ(lines("\n\r\n\r", 1024), (V{"\n", "\n", "\n"}));
  EXPECT_EQ(lines("", 1024), V{});
  // capacity 6: pieces of 4 characters; a line of exactly 4 still ends with its line feed.
  EXPECT_EQ(lines("abcdefghij\nwxyz\r\nq", 6), (V{"abcd", "efgh", "ij\n", "wxyz\n", "q\n"}));
}

// The star needs at least one character, so FREQ* matches FREQUENCY but not FREQ. An upper-case
// pattern matches lower-case words, but the pattern abc doesn't match ABC.
TEST(LineReader, TokcmpPatterns) {
  struct {
    const char* pattern;
    const char* word;
    int match;
  } cases[] = {
      {"OPT|FREQ*", "opt", 1},      {"OPT|FREQ*", "FREQUENCY", 1}, {"OPT|FREQ*", "FREQ", 0},
      {"B?S", "BAS", 1},            {"B?S", "BS", 0},              {"AMBER*", "amber94", 1},
      {"MECH", "MECHX", 0},         {"MECH", "mech", 1},           {"abc", "ABC", 0},
      {"PROP:*|PROP?:*", "PROP1:X", 1}, {"PENDING|COMPLETED", "completed", 1},
      {"", "", 1},                  {"A|", "", 1},
  };
  for (const auto& c : cases) EXPECT_EQ(tokcmp(c.pattern, c.word), c.match) << c.pattern << " " << c.word;
}
