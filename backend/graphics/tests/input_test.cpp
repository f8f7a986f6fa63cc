/*
 * Feeds readGraphicsInput an info file of requests and an input deck, then checks the request
 * lines, settings, status and messages that come out. info and deck build the two texts, and Input
 * writes them to its own scratch folder and does the reading in its constructor, so a test just
 * declares an Input and looks at it. Deck keywords either edit request lines or change settings of
 * the whole run. The last test leaves info out, so the requests come from stored result files.
 */
#include <gtest/gtest.h>

#include "graphics_test_support.h"
#include "qv/graphfiles/graphfiles.h"
#include "qv/graphics/input.h"

using namespace qv::graphics;
using gtest_graphics::Capture;
using gtest_graphics::ScratchDir;

namespace {

// Each request takes two lines, the request itself and its result file name, numbered from 1.
std::string info(int requests, const char* line = "surface=density pending") {
  std::string s;
  for (int i = 1; i <= requests; ++i) s += std::string(line) + "\ngr_request." + std::to_string(i) + "\n";
  return s;
}

// The head is the keyword line or lines, the graphics text fills the request block. The geometry
// is a fixed H2, enough to place the block after ENDCART.
std::string deck(const std::string& graphics, const std::string& head = "HF 6-31G*\n") {
  return head + "title\n0 1\nH 0 0 0\nH 0 0 0.74\nENDCART\nBEGINGRAPHIN\n" + graphics + "\nEND\n";
}

struct Input {
  ScratchDir dir;
  GraphicsRun run;
  int status = -1;
  std::string messages;
  Input(const std::string& infoText, const std::string& deckText) {
    run.jobDirectory = dir.path.string();
    // An empty text writes no info file at all, rather than an empty one.
    if (!infoText.empty()) dir.write("info", infoText);
    dir.write("input", deckText);
    Capture c;
    status = readGraphicsInput(run, dir.file("info"), dir.file("input"));
    // Copied out because the captured text is shared: the next Input in the same test clears it.
    messages = c.text();
  }
  const std::string& line(int i) const { return run.lines[size_t(i)].requestLine; }
};

}  // namespace

TEST(GraphicsInput, RequestCountsFromInfo) {
  Input full(info(65), deck(""));
  EXPECT_EQ(full.status, 0);
  EXPECT_EQ(full.run.lines.size(), 65u);
  // The 66th request is refused as soon as its request line appears, even though no result name
  // follows it.
  Input over(info(65) + "surface=density pending\n", deck(""));
  EXPECT_EQ(over.status, 17);
  EXPECT_EQ(over.messages, "WARNING: Error too many graphic requests.  MAX=65\n");
  Input odd("surface=density pending\ngr_request.1\nlonely\n", deck(""));
  EXPECT_EQ(odd.run.lines.size(), 1u);
  EXPECT_EQ(odd.run.unpairedLine, "lonely");  // kept for the rewrite of info
  EXPECT_EQ(full.run.unpairedLine, "");
  // Lines ending in CR LF lose the CR too, or it would end up in the result file name.
  Input crlf("a pending\r\ngr_request.1\r\n", deck(""));
  EXPECT_EQ(crlf.line(0), "a pending");
  EXPECT_EQ(crlf.run.lines[0].resultName, "gr_request.1");
  std::string longLine(600, 'x');
  Input whole(longLine + "\ngr_request.1\n", deck(""));
  EXPECT_EQ(whole.line(0), longLine);  // read whole, never split
}

TEST(GraphicsInput, DeckKeywordsMacrosAndRenames) {
  // Macro 1 renames POTENTIAL to POTTRUNC and adds SIZE=3.2. A rename leaves a #RENAME=OLD~NEW
  // note at the end of the line.
  Input macro(info(2, "surface=potential pending"), deck("GRAPH:MACRO:1"));
  EXPECT_EQ(macro.line(0), "surface=POTTRUNC pending SIZE=3.2 #RENAME=POTENTIAL~POTTRUNC");
  // The old name is matched without regard to case, and the new one goes in as the deck spells it.
  Input rename(info(1, "surface=density property=homo-91 pending"), deck("RENAME=HOMO-91~IONIZATION1"));
  EXPECT_EQ(rename.line(0), "surface=density property=IONIZATION1 pending #RENAME=HOMO-91~IONIZATION1");
  Input selected(info(1, "surface=potential pending"), deck("GRAPH:*:RENAME=POTENTIAL~POTTRUNC"));
  EXPECT_EQ(selected.line(0), "surface=POTTRUNC pending #RENAME=POTENTIAL~POTTRUNC");
  // A star addresses each request and a number just one, counted from 1. Words are appended in
  // deck order, so the second request gets VALUE and then RES.
  Input append(info(2), deck("GRAPH:*:VALUE=0.01 GRAPH:2:RES=HIGH"));
  EXPECT_EQ(append.line(0), "surface=density pending VALUE=0.01");
  EXPECT_EQ(append.line(1), "surface=density pending VALUE=0.01 RES=HIGH");  // a digit picks request N
  // A new name holding "=OLD" is not scanned again (it once grew the line forever).
  Input nested(info(1, "surface=homo-1 value=0.01 pending"), deck("RENAME=HOMO-1~LONGERNAME=HOMO-1"));
  EXPECT_EQ(nested.line(0), "surface=LONGERNAME=HOMO-1 value=0.01 pending #RENAME=HOMO-1~LONGERNAME=HOMO-1");
  // Each replacement leaves its own note, so two hits on one line give two.
  Input twice(info(1, "surface=potential property=potential pending"), deck("RENAME=POTENTIAL~POT"));
  EXPECT_EQ(twice.line(0), "surface=POT property=POT pending #RENAME=POTENTIAL~POT #RENAME=POTENTIAL~POT");
  Input ionization(info(1, "surface=density property=homo-92 pending"), deck("GRAPH:MACRO:2"));
  EXPECT_EQ(ionization.line(0), "surface=density property=IONIZATION2 pending #RENAME=HOMO-92~IONIZATION2");
  // Leading words such as GRAPHX: or GRAPH:GRAPHY: are stripped before the selector is read. A
  // word starting with # is skipped alone, and the keyword after it still counts.
  Input prefixed(info(1), deck("GRAPHX:*:CUTOFF=2 #ignored GRAPH:GRAPHY:*:EXACT"));
  EXPECT_EQ(prefixed.line(0), "surface=density pending CUTOFF=2 EXACT");
  // Unknown words are reported and name the offending text.
  Input unknown(info(1), deck("BOGUS GRAPH:MACRO:7"));
  EXPECT_NE(unknown.messages.find(" Unknown graphics keyword 'BOGUS'\n"), std::string::npos);
  EXPECT_NE(unknown.messages.find(" Unknown graphics MACRO '7'"), std::string::npos);

  // Each row gives the deck's keywords and the settings expected after them. Rows that show 1.0,
  // 0, 0, 1, 0, 0 prove the keywords left the defaults alone. 20 is the largest radius taken and
  // 21 is refused; 1.4X is refused whole, not read as 1.4; 1E300 is too big for a float. ORIG_MC
  // after NEW_MC turns it off again.
  const struct {
    const char* keywords;
    float solvent, prune, isa;
    int print, mc, dump;
  } settings[] = {
      {"SOLVENT_RADIUS=-1", 1.0f, 0, 0, 1, 0, 0},
      {"SOLVENT_RADIUS=1.6 PRUNEBYVDW=2 ISA_SCALE=1.1", 1.6f, 2.0f, 1.1f, 1, 0, 0},
      {"PRINTLEV=0", 1.0f, 0, 0, 1, 0, 0},
      {"PRINTLEV=3 NEW_MC DUMPVOLUME", 1.0f, 0, 0, 3, 1, 1},
      {"NEW_MC ORIG_MC", 1.0f, 0, 0, 1, 0, 0},
      // Values that are no numbers, or a probe beyond any molecule, leave the setting as it was.
      {"SOLVENT_RADIUS=1E30", 1.0f, 0, 0, 1, 0, 0},
      {"SOLVENT_RADIUS=INF", 1.0f, 0, 0, 1, 0, 0},
      {"SOLVENT_RADIUS=NAN", 1.0f, 0, 0, 1, 0, 0},
      {"SOLVENT_RADIUS=-NAN", 1.0f, 0, 0, 1, 0, 0},
      {"SOLVENT_RADIUS=21", 1.0f, 0, 0, 1, 0, 0},
      {"SOLVENT_RADIUS=1.4X", 1.0f, 0, 0, 1, 0, 0},
      {"SOLVENT_RADIUS=20", 20.0f, 0, 0, 1, 0, 0},
      {"PRUNEBYVDW=INF ISA_SCALE=NAN", 1.0f, 0, 0, 1, 0, 0},
      {"PRUNEBYVDW=1E300 ISA_SCALE=-1E30", 1.0f, 0, 0, 1, 0, 0},
  };
  for (const auto& s : settings) {
    Input in(info(1), deck(s.keywords));
    EXPECT_FLOAT_EQ(in.run.settings.solventRadius, s.solvent) << s.keywords;
    EXPECT_FLOAT_EQ(in.run.settings.pruneByVdw, s.prune) << s.keywords;
    EXPECT_FLOAT_EQ(in.run.settings.isaFactor, s.isa) << s.keywords;
    EXPECT_EQ(in.run.settings.printLevel, s.print) << s.keywords;
    EXPECT_EQ(in.run.settings.newMarchingCubes, s.mc) << s.keywords;
    EXPECT_EQ(in.run.settings.dumpVolume, s.dump) << s.keywords;
  }
}

// A negative radius, distance or scale is no setting: it is refused with a word, and the setting
// keeps its value (before, the radius was dropped unsaid and the other two were taken).
TEST(GraphicsInput, NegativeRadiiDistancesAndScalesAreRefusedAndSaidSo) {
  // The last row shows that a refusal touches one setting only: the radius and the scale on either
  // side of the bad distance are still taken.
  const struct {
    const char* keywords;
    float solvent, prune, isa;
  } cases[] = {
      {"SOLVENT_RADIUS=-1", 1.0f, 0, 0},
      {"PRUNEBYVDW=-2", 1.0f, 0, 0},
      {"ISA_SCALE=-0.5", 1.0f, 0, 0},
      {"SOLVENT_RADIUS=1.6 PRUNEBYVDW=-2 ISA_SCALE=1.1", 1.6f, 0, 1.1f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.keywords);
    Input in(info(1), deck(c.keywords));
    EXPECT_FLOAT_EQ(in.run.settings.solventRadius, c.solvent);
    EXPECT_FLOAT_EQ(in.run.settings.pruneByVdw, c.prune);
    EXPECT_FLOAT_EQ(in.run.settings.isaFactor, c.isa);
    EXPECT_NE(in.messages.find("' ignored: a negative value has no meaning here\n"), std::string::npos) << in.messages;
  }
  // Zero is allowed. Only the radius is checked, since its default is 1 and the other two are 0
  // already, so they could not show a change.
  Input zero(info(1), deck("SOLVENT_RADIUS=0 PRUNEBYVDW=0 ISA_SCALE=0"));
  EXPECT_FLOAT_EQ(zero.run.settings.solventRadius, 0.0f);
  EXPECT_EQ(zero.messages.find("ignored"), std::string::npos) << zero.messages;
}

// The run's surface settings are taken from the job's keyword line as from the request block
// (before, the keyword line's were dropped unsaid); the block, read last, wins.
TEST(GraphicsInput, SurfaceSettingsOnTheKeywordLineAreTaken) {
  // Each row pairs a keyword line with a request block. The names may be in lower case or carry a
  // GRAPH: prefix, and in the fourth row the block's 0.8 replaces the 1.4 of the keyword line.
  const struct {
    const char* head;
    const char* block;
    float solvent, prune;
    int dump;
  } cases[] = {
      {"HF 6-31G* SOLVENT_RADIUS=1.4\n", "", 1.4f, 0, 0},
      {"HF 6-31G* GRAPH:SOLVENT_RADIUS=1.2 PRUNEBYVDW=2\n", "", 1.2f, 2.0f, 0},
      {"C HF 6-31G*\nsolvent_radius=1.6 DUMPVOLUME\n", "", 1.6f, 0, 1},  // a continued line
      {"HF 6-31G* SOLVENT_RADIUS=1.4\n", "SOLVENT_RADIUS=0.8", 0.8f, 0, 0},
      {"HF 6-31G* SOLVENT_RADIUS=-1\n", "", 1.0f, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.head);
    Input in(info(1), deck(c.block, c.head));
    EXPECT_FLOAT_EQ(in.run.settings.solventRadius, c.solvent);
    EXPECT_FLOAT_EQ(in.run.settings.pruneByVdw, c.prune);
    EXPECT_EQ(in.run.settings.dumpVolume, c.dump);
    EXPECT_EQ(in.line(0), "surface=density pending");  // nothing of the line lands on a request
  }
  // The table shows that the negative radius is not taken; this shows that the refusal is also
  // reported.
  Input negative(info(1), deck("", "HF 6-31G* SOLVENT_RADIUS=-1\n"));
  EXPECT_NE(negative.messages.find("' ignored: a negative value has no meaning here\n"), std::string::npos)
      << negative.messages;
}

TEST(GraphicsInput, RerunsAndPropertySections) {
  Input rerun(info(1, "surface=density completed"), deck("RERUN"));
  // The status word is replaced at the same width: completed has nine letters, so pending gets two
  // blanks.
  EXPECT_EQ(rerun.line(0), "surface=density pending  ");
  Input second(info(1, "surface=density completed"), deck("", "C comment\nHF GRAPHRERUN\n"));
  EXPECT_EQ(second.line(0), "surface=density pending  ");
  // The second line is read for keywords when the first starts with a lone C, as in the case
  // above. After a plain HF line it is not, so the request stays completed.
  Input notSeen(info(1, "surface=density completed"), deck("", "HF\nGRAPHRERUN\n"));
  EXPECT_EQ(notSeen.line(0), "surface=density completed");
  // Written out by hand because deck always adds a graphics block, and this keyword belongs to the
  // property block.
  Input noPost(info(1), "HF\nt\n0 1\nH 0 0 0\nENDCART\nBEGINPROPIN\nNOPOSTHF\nEND\n");
  EXPECT_EQ(noPost.run.settings.noPostHF, 1);
}

TEST(GraphicsInput, StoredResultFilesWhenInfoIsMissing) {
  ScratchDir dir;
  qv::graphfiles::SurfaceFile f;
  f.pcForm = true;
  f.title = "surface=density completed";
  dir.write("Graphic2", qv::graphfiles::join(qv::graphfiles::encodeSurface(f)));
  // Has a result name but cannot be decoded. It still takes a place in the list, with a blank
  // request line, so the other file keeps its own.
  dir.write("Graphic1", "short");
  // Not a result name, so it must not become a request: two lines are expected from three files.
  dir.write("other", "x");
  GraphicsRun run;
  run.jobDirectory = dir.path.string();
  // The deck path is empty here, and reading still succeeds with the stored files alone.
  ASSERT_EQ(readGraphicsInput(run, dir.file("info"), ""), 0);
  ASSERT_EQ(run.lines.size(), 2u);
  // The requests come in name order, not in the order the files were written: Graphic1 is first
  // although Graphic2 was made before it.
  EXPECT_EQ(run.lines[0].requestLine, " ");
  // The title stored in the PC form serves as the request line.
  EXPECT_EQ(run.lines[1].requestLine, "surface=density completed");
  EXPECT_EQ(run.lines[1].resultName, "Graphic2");
  // There was no info file to begin with, so none is to be rewritten.
  EXPECT_EQ(run.settings.rewriteInfo, 0);
  ScratchDir empty;
  GraphicsRun none;
  none.jobDirectory = empty.path.string();
  // With neither info nor stored results there is nothing to do, and that is an error.
  EXPECT_EQ(readGraphicsInput(none, empty.file("info"), ""), 17);
}
