/*
 * Checks the text buffer mainly through a table of small scenarios, each run on a fresh null
 * variable and compared with an expected status, content, length and capacity. Two helpers read
 * the record directly: one turns the text into a string, the other verifies that the bytes after
 * it are zero. Separate tests cover null arguments, appending a buffer to itself while it grows,
 * and loading a file. Those need a setup or checks that do not fit the table.
 */
#include "qv/textbuf/stringbuf.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>

using namespace qv;
using namespace qv::textbuf;

namespace {

// Builds the string from the stored length, not up to the first NUL, so embedded NULs and a wrong
// length both show up in a comparison.
std::string text(const QVStringBuf* s) {
  return s ? std::string(s->text, static_cast<size_t>(s->length)) : std::string("<null>");
}

// Starts at the terminator itself and runs to the end of the capacity, so leftovers from a longer
// earlier text or from growth are caught.
bool zeroPastText(const QVStringBuf* s) {
  for (int32_t i = s->length; i < s->capacity; ++i)
    if (s->text[i] != 0) return false;
  return true;
}

// One scenario. The status field is compared with whatever run returns, which for the trim cases
// is the new length and not a status code.
struct Case {
  const char* name;
  std::function<int(QVStringBuf**)> run;  // starts from a null variable
  int status;
  const char* bytes;  // nullptr: the variable must stay null
  int32_t length;
  int32_t capacity;
};

}  // namespace

TEST(QVStringBuf, EdgeCases) {
  // These lengths sit around the growth limit: 4094 bytes plus the terminator leave one byte free
  // in 4096, 4095 fill it and trigger a step, and 10000 need two steps at once.
  const std::string a4094(4094, 'a'), a4095(4095, 'a'), a10000(10000, 'a');
  const Case cases[] = {
      {"new buffer", [](QVStringBuf** h) { return NewQVString(h); }, 0, "", 0, 4096},
      {"append 4094 keeps 4096",
       [&](QVStringBuf** h) { return AddCharsToQVString(h, a4094.data(), 4094); }, 0,
       a4094.c_str(), 4094, 4096},
      {"append 4095 grows to 8192",
       [&](QVStringBuf** h) { return AddCharsToQVString(h, a4095.data(), 4095); }, 0,
       a4095.c_str(), 4095, 8192},
      {"append 10000 grows to 12288",
       [&](QVStringBuf** h) { return AddToQVString(h, a10000.c_str()); }, 0, a10000.c_str(),
       10000, 12288},
      {"insert ab before cd",
       [](QVStringBuf** h) {
         // Setup calls inside the scenarios drop their status; if one failed, the content check
         // would show it.
         AddToQVString(h, "cd");
         return AddCharsToBeginningOfQVString(h, "ab", 2);
       },
       0, "abcd", 4, 4096},
      {"count copied with embedded NUL",
       [](QVStringBuf** h) { return AddCharsToQVString(h, "x\0y", 3); }, 0, "x\0y", 3, 4096},
      {"add empty string creates nothing", [](QVStringBuf** h) { return AddToQVString(h, ""); },
       0, nullptr, 0, 0},
      {"add chars from empty source ignores count",
       [](QVStringBuf** h) { return AddCharsToQVString(h, "", 5); }, 0, nullptr, 0, 0},
      {"add line of empty string adds LF",
       [](QVStringBuf** h) { return AddLineToQVString(h, ""); }, 0, "\n", 1, 4096},
      {"add line", [](QVStringBuf** h) { return AddLineToQVString(h, "OPT"); }, 0, "OPT\n", 4,
       4096},
      {"set empty on null stays null", [](QVStringBuf** h) { return SetQVString(h, ""); }, 0,
       nullptr, 0, 0},
      {"set replaces",
       [](QVStringBuf** h) {
         // The first text is longer than its replacement, so any of its ten bytes left behind
         // would fail the zero check.
         SetQVString(h, "first text");
         return SetQVString(h, "xy");
       },
       0, "xy", 2, 4096},
      {"set empty clears",
       [](QVStringBuf** h) {
         SetQVString(h, "abc");
         // Unlike the null-variable case above, a buffer exists here, so it must survive with its
         // capacity and no text.
         return SetQVString(h, nullptr);
       },
       0, "", 0, 4096},
      {"trim two blanks",
       [](QVStringBuf** h) {
         AddToQVString(h, "ab  ");
         return TrimQVString(*h);
       },
       2, "ab", 2, 4096},
      {"trim keeps first byte",
       [](QVStringBuf** h) {
         // The loop never reaches index 0, so one blank remains and the returned length is 1.
         AddToQVString(h, "   ");
         return TrimQVString(*h);
       },
       1, " ", 1, 4096},
      {"trim leaves tabs",
       [](QVStringBuf** h) {
         // The blank at index 2 goes, then the tab at index 1 stops the loop.
         AddToQVString(h, "a\t ");
         return TrimQVString(*h);
       },
       2, "a\t", 2, 4096},
      {"truncate before token",
       [](QVStringBuf** h) {
         AddToQVString(h, "abcENDxyz");
         // Besides the new length of 3, the zero check confirms that the six bytes "ENDxyz" were
         // wiped.
         TruncateQVStringBeforeToken(*h, "END");
         return 0;
       },
       0, "abc", 3, 4096},
      {"truncate with absent token",
       [](QVStringBuf** h) {
         AddToQVString(h, "abcENDxyz");
         TruncateQVStringBeforeToken(*h, "QQQ");
         return 0;
       },
       0, "abcENDxyz", 9, 4096},
      {"convert line terminators",
       [](QVStringBuf** h) {
         // Holds all three kinds of line end; only the CR LF pair shrinks, taking the text from 7
         // bytes to 6.
         AddToQVString(h, "a\r\nb\rc\n");
         return QVStringConvertLineTerminators(h);
       },
       0, "a\nb\nc\n", 6, 4096},
      {"remove line terminators",
       [](QVStringBuf** h) {
         // Both bytes of the pair vanish and nothing takes their place, so the neighbouring
         // letters join.
         AddToQVString(h, "a\r\nb");
         return QVStringRemoveLineTerminators(h);
       },
       0, "ab", 2, 4096},
      {"terminators kind 1",
       [](QVStringBuf** h) { return QVStringConvertTerminatorsToNewString("a\r\nb\n", h, 1); }, 0,
       "a\r\nb\r\n", 6, 4096},
      {"terminators kind 2",
       [](QVStringBuf** h) { return QVStringConvertTerminatorsToNewString("a\r\nb\n", h, 2); }, 0,
       "a\rb\r", 4, 4096},
      {"terminators kind 0",
       [](QVStringBuf** h) { return QVStringConvertTerminatorsToNewString("a\r\nb\n", h, 0); }, 0,
       "a\nb\n", 4, 4096},
      {"terminators keep empty lines",
       [](QVStringBuf** h) { return QVStringConvertTerminatorsToNewString("a\n\nb\r\r", h, 1); },
       0, "a\r\n\r\nb\r\n\r\n", 10, 4096},
      {"continuation width 6",
       [](QVStringBuf** h) { return BuftoContinuatedQVString("X Y Z", 6, h); }, 0,
       "C X Y \n  Z \n", 12, 4096},
      {"continuation at line feed",
       [](QVStringBuf** h) { return BuftoContinuatedQVString("X\nY", 79, h); }, 0,
       "C X \n  Y \n", 10, 4096},
      {"continuation of trailing line feed has no mark",
       [](QVStringBuf** h) { return BuftoContinuatedQVString("OPT HF\n", 79, h); }, 0,
       "  OPT HF \n", 10, 4096},
      {"continuation width 3", [](QVStringBuf** h) { return BuftoContinuatedQVString("X", 3, h); },
       -50, nullptr, 0, 0},
      {"continuation of empty text",
       [](QVStringBuf** h) { return BuftoContinuatedQVString("", 79, h); }, 0, "\n", 1, 4096},
      {"continuation of a word wider than the line",
       [](QVStringBuf** h) { return BuftoContinuatedQVString("AB LONGWORD C", 6, h); }, 0,
       "C AB \nC LONGWORD \n  C \n", 23, 4096},
      {"null handle", [](QVStringBuf**) { return AddToQVString(nullptr, "x"); }, -50, nullptr, 0,
       0},
  };
  for (const Case& c : cases) {
    QVStringBuf* s = nullptr;
    EXPECT_EQ(c.run(&s), c.status) << c.name;
    // Null bytes mean that the call must not have created a buffer, so the content checks are
    // skipped.
    if (!c.bytes) {
      EXPECT_EQ(s, nullptr) << c.name;
    } else {
      // A fatal check, because the lines below dereference s.
      ASSERT_NE(s, nullptr) << c.name;
      // The explicit length lets expected texts such as "x\0y" be compared past their embedded
      // NUL.
      EXPECT_EQ(text(s), std::string(c.bytes, static_cast<size_t>(c.length))) << c.name;
      EXPECT_EQ(s->capacity, c.capacity) << c.name;
      EXPECT_EQ(s->text[s->length], '\0') << c.name;
      EXPECT_TRUE(zeroPastText(s)) << c.name;
    }
    // Also runs for scenarios that left s null, where disposing must do nothing.
    DisposeQVString(&s);
    EXPECT_EQ(s, nullptr);
  }
}

TEST(QVStringBuf, NullRecordsAndHandles) {
  EXPECT_EQ(GetQVStringLen(nullptr), 0);
  EXPECT_EQ(GetQVStringBuffer(nullptr), nullptr);
  EXPECT_EQ(TrimQVString(nullptr), 0);
  // The void calls have no result to compare; they pass by returning without touching the null
  // pointer.
  ClearQVString(nullptr);
  TruncateQVStringBeforeToken(nullptr, "x");
  DisposeQVString(nullptr);
  // From here on the handle is valid but holds no buffer, a different case from a null handle.
  QVStringBuf* s = nullptr;
  DisposeQVString(&s);
  EXPECT_EQ(NewQVString(nullptr), -50);
  EXPECT_EQ(QVStringConvertLineTerminators(nullptr), -50);
  EXPECT_EQ(QVStringConvertLineTerminators(&s), -50);
  // The handle passes its check first, so the null stream is what produces -38.
  EXPECT_EQ(QVStringGetFileBuffer(&s, nullptr), -38);
}

TEST(QVStringBuf, AppendingItsOwnTextAcrossGrowth) {
  QVStringBuf* s = nullptr;
  const std::string a(3000, 'q');
  ASSERT_EQ(AddToQVString(&s, a.c_str()), 0);
  // The source is the buffer's own text, and 3000 + 3000 + 1 exceeds 4096, so storage may move
  // during the call. Without the private copy the source pointer could dangle.
  ASSERT_EQ(AddCharsToQVString(&s, s->text, s->length), 0);
  EXPECT_EQ(text(s), a + a);
  EXPECT_EQ(s->capacity, 8192);
  DisposeQVString(&s);
}

TEST(QVStringBuf, FileBufferCountsTheNulAndKeepsThePosition) {
  FILE* f = std::tmpfile();
  ASSERT_NE(f, nullptr);
  std::fputs("0123456789", f);
  // Moves off the start, so the test can tell a full read from one that begins at the current
  // position.
  std::fseek(f, 3, SEEK_SET);
  QVStringBuf* s = nullptr;
  // Gives the variable a 4096-byte buffer beforehand; the capacity of 11 below shows that it was
  // replaced, not reused.
  AddToQVString(&s, "old");
  ASSERT_EQ(QVStringGetFileBuffer(&s, f), 0);
  // Ten bytes of file plus the NUL: a file buffer is sized exactly, not in 4096-byte steps.
  EXPECT_EQ(s->capacity, 11);
  EXPECT_EQ(s->length, 11);
  EXPECT_EQ(std::string(s->text, 11), std::string("0123456789\0", 11));
  EXPECT_EQ(std::ftell(f), 3);
  // The rewrite stops at the first NUL, so the counted terminator drops out of the length, 11
  // becoming 10, though the text has no line ends to convert.
  ASSERT_EQ(QVStringConvertLineTerminators(&s), 0);
  EXPECT_EQ(s->length, 10);
  DisposeQVString(&s);
  std::fclose(f);
}
