// Every keyword line the application writes by default (a new molecule's, the factory set-up's,
// and each choice of the calculation dialogs' menus) passes the composer's check: no default job
// is refused by the engine it goes to.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "qv/calc/calc_dialog_model.h"
#include "qv/calc/setup.h"
#include "qv/composer/cmd_list.h"

using namespace qv;
using qv::composer::CheckKeywordLine;
using qv::textbuf::DisposeQVString;
using qv::textbuf::GetQVStringBuffer;
using qv::textbuf::QVStringBuf;

using namespace qv::calc;

namespace {

// The composer hands its buffer back through b, and the text is copied out before DisposeQVString
// releases it.
std::string keywordLine(const NewSetup& s) {
  QVStringBuf* b = nullptr;
  ComposeQUORVELKeywordsLine(&s, &b);
  std::string out = GetQVStringBuffer(b);
  DisposeQVString(&b);
  return out;
}

// Caffeine, C8H10N4O2.
std::array<int, 104> caffeine() {
  // Here the index is the atomic number itself, so slot 0 stays empty; the counts in
  // cmdlist_test.cpp start at hydrogen instead.
  std::array<int, 104> c{};
  c[6] = 8;
  c[1] = 10;
  c[7] = 4;
  c[8] = 2;
  return c;
}

TEST(DefaultKeywordLines, NewMoleculeAndFactorySetUpPassTheCheck) {
  const std::array<int, 104> atoms = caffeine();
  // An empty string is the answer for an accepted line; otherwise the text says what is wrong.
  EXPECT_EQ(CheckKeywordLine(kNewMoleculeKeywords, atoms.data()), "");
  EXPECT_EQ(CheckKeywordLine(keywordLine(DefaultNewSetup()), atoms.data()), "")
      << keywordLine(DefaultNewSetup());
}

TEST(DefaultKeywordLines, EveryChoiceOfTheCalculationDialogPassesTheCheck) {
  const std::array<int, 104> atoms = caffeine();
  int lines = 0;
  // One model serves the whole walk, so a line is checked with whatever the earlier choices left
  // in the set-up.
  CalcDialogModel m;
  m.open(DefaultNewSetup(), false, false, false, false);
  // The menus are copied before looping, since a choice may refill them and invalidate iterators
  // into the live vector.
  const std::vector<std::string> tasks = m.task.items;
  for (const std::string& task : tasks) {
    m.chooseTask(task);
    const std::vector<std::string> families = m.family.items;
    for (const std::string& family : families) {
      m.chooseFamily(family);
      const std::vector<std::string> methods = m.method.items;
      for (const std::string& method : methods) {
        m.chooseMethod(method);
        // A hidden basis menu becomes one empty entry, so the inner loop still runs once and the
        // method's line is checked without a basis being chosen.
        const std::vector<std::string> bases = m.basis.shown ? m.basis.items : std::vector<std::string>{""};
        for (const std::string& basis : bases) {
          if (!basis.empty()) m.chooseBasis(basis);
          const std::string line = keywordLine(m.setup);
          EXPECT_EQ(CheckKeywordLine(line, atoms.data()), "")
              << task << " / " << family << " / " << method << " / " << basis << ": " << line;
          ++lines;
        }
      }
    }
  }
  // Empty menus would pass the loops without checking anything.
  EXPECT_GT(lines, 0);

  ReducedCalcModel r;
  r.open(DefaultNewSetup(), false, false, false, false);
  const std::vector<std::string> reducedTasks = r.task.items;
  for (const std::string& task : reducedTasks) {
    r.chooseTask(task);
    const std::vector<std::string> items = r.method.items;
    for (const std::string& item : items) {
      r.chooseMethodItem(item);
      const std::string line = keywordLine(r.setup);
      EXPECT_EQ(CheckKeywordLine(line, atoms.data()), "") << task << " / " << item << ": " << line;
    }
  }
}

}  // namespace
