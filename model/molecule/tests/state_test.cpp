// The molecule state and vibration state sections: written text and what reading restores.
#include <cstring>
#include <string>
#include <vector>

#include "app_fixture.h"

using qv::molecule::GLXView;
using qv::molecule::MoleculeList;
using qv::molecule::MoleculeRecord;

using namespace qv;
using qv::textbuf::ClearQVString;
using qv::textbuf::DisposeQVString;
using qv::textbuf::QVStringBuf;

namespace {

// A null buffer reads as empty text, so a save that left no buffer behind shows up as a text
// mismatch and not as a crash in the test.
std::string textOf(QVStringBuf* b) { return b ? GetQVStringBuffer(b) : ""; }

TEST(StateSections, MoleculeStateOfANewMoleculeIsGolden) {
  AppWorld w;
  MoleculeRecord* m = w.newList("L", 1)->molecules[0];
  QVStringBuf* out = nullptr;
  ASSERT_EQ(SaveMolState(m, &out), 0);
  // Ball and spoke, hydrogens shown; the start rotation turns -90 degrees about z and x.
  EXPECT_EQ(
      textOf(out),
      "BEGINMOLSTATE\n"
      "MODEL=3~HYDROGEN=1~LABELS=0\n"
      " -0.00000004 -0.00000004  1.00000000  0.00000000 -1.00000000  0.00000000 -0.00000004  0.00000000\n"
      "  0.00000000 -1.00000000 -0.00000004  0.00000000  0.00000000  0.00000000  0.00000000  1.00000000\n"
      "ENDMOLSTATE\n");
  // The save fills a pointer that began as null, and the test then owns the buffer and has to
  // dispose of it.
  DisposeQVString(&out);
}

TEST(StateSections, RotationComesBackAndShortLinesChangeOnlyWhatTheyHold) {
  AppWorld w;
  MoleculeList* list = w.newList("L", 2);
  GLXView* a = moleculeView(list->molecules[0])->glxView;
  // Sixteen different values from -1 to 0.875 in steps of 0.125. Each is exact in binary and
  // within eight decimals, so the text loses nothing and a swapped pair of elements would show.
  for (int i = 0; i < 16; ++i) a->rotation[i] = 0.125f * static_cast<float>(i) - 1;
  QVStringBuf* out = nullptr;
  ASSERT_EQ(SaveMolState(list->molecules[0], &out), 0);
  const std::string text = textOf(out);
  DisposeQVString(&out);
  GLXView* b = moleculeView(list->molecules[1])->glxView;
  // The reader is handed the text after the opening line, so the pointer skips BEGINMOLSTATE and
  // its newline.
  ASSERT_EQ(RestoreState(list->molecules[1], text.c_str() + std::strlen("BEGINMOLSTATE\n")), 0);
  for (int i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(b->rotation[i], a->rotation[i]) << i;

  // A matrix line may hold fewer than eight numbers, or none, and the rest keep their values: four
  // nines change elements 0 to 3. Meeting ENDMOLSTATE where a matrix line is due gives 404, but a
  // line already read stays applied, hence 8 changed in the third case. In the last case the x
  // stops the line, so the 9 behind it is not taken.
  const struct {
    const char* text;
    int result;
    int changed;  // elements 0 .. changed-1 become 9
  } cases[] = {
      {"MODEL=0~HYDROGEN=0~LABELS=0\n9 9 9 9\n\nENDMOLSTATE\n", 0, 4},
      {"ENDMOLSTATE\n", 404, 0},
      {"MODEL=0\n9 9 9 9 9 9 9 9\nENDMOLSTATE\n", 404, 8},
      {"MODEL=0\n  x 9\n\nENDMOLSTATE\n", 0, 0},
  };
  for (const auto& c : cases) {
    // Reset before each case, so that a nine left by the case before cannot pass for a change.
    for (int i = 0; i < 16; ++i) b->rotation[i] = 1;
    EXPECT_EQ(RestoreState(list->molecules[1], c.text), c.result) << c.text;
    for (int i = 0; i < 16; ++i) EXPECT_EQ(b->rotation[i], i < c.changed ? 9.0f : 1.0f) << c.text << i;
  }
  EXPECT_EQ(RestoreState(list->molecules[1], nullptr), 415);
}

// Rotation values of any size (a view state read from a damaged file) are written whole, each
// apart from the next, and read back: never past the line, never one run into the next.
TEST(StateSections, HugeRotationValuesAreWrittenWholeAndReadBack) {
  AppWorld w;
  MoleculeList* list = w.newList("L", 2);
  GLXView* a = moleculeView(list->molecules[0])->glxView;
  // In the fixed notation of the golden text 3.0e38 needs 39 digits before the point, far more
  // than the usual column holds. Small values stand between the huge ones to show that neighbours
  // stay apart.
  const float values[] = {3.0e38f, -3.0e38f, 1.0e30f, 123456.0f, -1.0e20f, 0.5f, 1.0e12f, -7.0e15f};
  for (int i = 0; i < 16; ++i) a->rotation[i] = values[i % 8];
  QVStringBuf* out = nullptr;
  ASSERT_EQ(SaveMolState(list->molecules[0], &out), 0);
  const std::string text = textOf(out);
  DisposeQVString(&out);
  GLXView* b = moleculeView(list->molecules[1])->glxView;
  ASSERT_EQ(RestoreState(list->molecules[1], text.c_str() + std::strlen("BEGINMOLSTATE\n")), 0) << text;
  for (int i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(b->rotation[i], a->rotation[i]) << i << "\n" << text;
}

// Answers the frequency query from its own lists and records each mode it is asked to show, so a
// restore can be judged by the calls it makes.
struct Modes : RecordingServices {
  std::vector<double> values{100, 1100, -412.6};
  std::vector<std::string> labels{"A", "A", "A1"};
  bool have = true;
  std::vector<int> shown;
  bool frequencies(const MoleculeRecord*, std::vector<double>& v, std::vector<std::string>& l) override {
    v = values, l = labels;
    return have;
  }
  void showVibration(MoleculeRecord*, int mode) override { shown.push_back(mode); }
};

TEST(StateSections, VibrationState) {
  AppWorld w;
  Modes modes;
  w.answerWith(modes);
  MoleculeRecord* m = w.newList("L", 1)->molecules[0];
  QVStringBuf* out = nullptr;
  ASSERT_EQ(SaveVibState(m, &out), 0);
  EXPECT_EQ(textOf(out), "BEGINVIBSTATE\nENDVIBSTATE\n") << "no mode shown";
  // The same buffer serves the second save, and the comparison below is with the whole text, so
  // the first section has to go.
  ClearQVString(out);
  m->vibrationShown = 1;
  // Modes count from 0, so 2 is the last entry: -412.6 with label A1. The legend gives it as the
  // rounded size 413 and marks the sign with "(imaginary)".
  m->vibrationMode = 2;
  m->vibrationModeCount = 3;
  ASSERT_EQ(SaveVibState(m, &out), 0);
  EXPECT_EQ(textOf(out), "BEGINVIBSTATE\n"
                         "VIBLEGEND=413 A1 (imaginary)                      ~VIBAMP=  0.5000~VIBFRAMES=11\n"
                         "ENDVIBSTATE\n");
  const std::string saved = textOf(out).substr(std::strlen("BEGINVIBSTATE\n"));
  DisposeQVString(&out);
  ASSERT_EQ(RestoreVibration(m, saved.c_str()), 0);
  ASSERT_EQ(modes.shown.size(), 1u);
  // The saved text holds no mode number; index 2 is found again through the legend.
  EXPECT_EQ(modes.shown[0], 2);
  // A saved 1100 A holds 100 A: the earlier mode wins.
  ASSERT_EQ(RestoreVibration(m, "VIBLEGEND=1100 A~VIBAMP=1~VIBFRAMES=3\nENDVIBSTATE\n"), 0);
  EXPECT_EQ(modes.shown.back(), 0);
  const size_t before = modes.shown.size();
  // In turn: no amplitude or frame count, no legend, a legend that fits no mode, and an empty
  // line. Each returns 0 without showing a mode, which the unchanged call count proves.
  for (const char* text : {"VIBLEGEND=1100 A\nENDVIBSTATE\n", "VIBAMP=1~VIBFRAMES=3\nENDVIBSTATE\n",
                           "VIBLEGEND=5 B~X\nENDVIBSTATE\n", "\nENDVIBSTATE\n"})
    EXPECT_EQ(RestoreVibration(m, text), 0) << text;
  EXPECT_EQ(modes.shown.size(), before) << "nothing selected";
  EXPECT_EQ(RestoreVibration(m, nullptr), 415);
}

}  // namespace
