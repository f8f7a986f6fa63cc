// The Qt layer: events posted from several threads, record handles checked on delivery, alerts
// with their button results, and popups filled from choice strings.
#include <gtest/gtest.h>

#include "qv/testing/gui_fonts.h"
#include "qv/testing/gui_server.h"

#include <QApplication>
#include <QComboBox>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <map>
#include <thread>
#include <vector>

#include "qv/qtgui/alerts.h"
#include "qv/qtgui/controls.h"
#include "qv/qtgui/events.h"

using namespace qv;
using namespace qv::qtgui;

namespace {

constexpr std::uint32_t kKind = 0x51767470;  // 'Qvtp'
constexpr std::uint32_t kThread = 1, kSeq = 2, kRecord = 3;

// Records what arrives so the tests can check it after delivery. Foreign event types go to
// QObject; an event of another kind is counted and reported as not handled.
class Receiver : public QObject {
 public:
  std::vector<std::pair<int, int>> seen;
  std::vector<void*> records;
  int passedOn = 0;
  bool event(QEvent* e) override {
    if (e->type() != QvEvent::eventType()) return QObject::event(e);
    auto* q = static_cast<QvEvent*>(e);
    if (q->kind() != kKind) {
      ++passedOn;
      return false;
    }
    // Both parameters are dereferenced unchecked, so each kKind event posted here must carry
    // kThread and kSeq; kRecord is optional.
    seen.emplace_back(static_cast<int>(*q->param(kThread)), static_cast<int>(*q->param(kSeq)));
    // Resolved on delivery, not when posted, which is what lets a release in between show up as
    // null. 7 is the type tag these tests register under.
    if (auto h = q->param(kRecord)) records.push_back(resolveHandle(static_cast<std::uint64_t>(*h), 7));
    return true;
  }
};

// The threads may interleave freely; only the order within each thread is promised.
TEST(OwnEvents, FourThreadsKeepTheirOrder) {
  Receiver r;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&r, t] {
      for (int i = 0; i < 250; ++i) {
        auto* e = new QvEvent(kKind);
        e->setParam(kThread, t);
        e->setParam(kSeq, i);
        postQvEvent(&r, e);
      }
    });
  // After the joins all 4 x 250 events are queued, so the single sendPostedEvents call below
  // delivers the full 1000 without an event loop.
  for (auto& t : threads) t.join();
  QCoreApplication::sendPostedEvents(&r);
  ASSERT_EQ(r.seen.size(), 1000u);
  std::map<int, int> next;
  // A missing map entry starts at 0, so each thread's first event must carry 0 and each later one
  // the number after the last seen.
  for (const auto& [t, i] : r.seen) {
    EXPECT_EQ(i, next[t]) << "thread " << t;
    next[t] = i + 1;
  }
}

TEST(OwnEvents, HandlesOfRecordsGoneSincePostingResolveToNothing) {
  Receiver r;
  int live = 1, gone = 2;
  const std::uint64_t a = registerHandle(&live, 7), b = registerHandle(&gone, 7);
  EXPECT_NE(a, b);
  for (std::uint64_t h : {a, b}) {
    auto* e = new QvEvent(kKind);
    e->setParam(kThread, 0);
    e->setParam(kSeq, 0);
    e->setParam(kRecord, static_cast<std::int64_t>(h));
    postQvEvent(&r, e);
  }
  releaseHandle(b);  // the record went before the event arrived
  QCoreApplication::sendPostedEvents(&r);
  ASSERT_EQ(r.records.size(), 2u);
  EXPECT_EQ(r.records[0], &live);
  EXPECT_EQ(r.records[1], nullptr);
  EXPECT_EQ(resolveHandle(a, 8), nullptr);  // another type
  const std::uint64_t c = registerHandle(&gone, 7);
  // b is already released here, so a registry that filled freed slots would fail this check.
  EXPECT_GT(c, b);  // never reused
  releaseHandle(a);
  releaseHandle(c);
}

TEST(OwnEvents, OtherKindsArePassedOnUntouched) {
  Receiver r;
  auto* e = new QvEvent(0x5a5a5a5a);
  postQvEvent(&r, e);
  QCoreApplication::sendPostedEvents(&r);
  EXPECT_EQ(r.passedOn, 1);
  EXPECT_TRUE(r.seen.empty());
}

// The first row has no texts, so "OK" stands for the default button; the last presses a text no
// button has and gets 0.
TEST(Alerts, ButtonResults) {
  struct Case {
    const char* def;
    const char* cancel;
    const char* other;
    const char* press;
    int result;
  } cases[] = {{"", "", "", "OK", 1},
               {"Save", "Cancel", "Don't Save", "Save", 1},
               {"Save", "Cancel", "Don't Save", "Cancel", -128},
               {"Save", "Cancel", "Don't Save", "Don't Save", 3},
               {"Open", "Cancel", "", "Nope", 0}};
  for (const Case& c : cases) {
    AlertRequest r;
    r.defaultText = c.def, r.cancelText = c.cancel, r.otherText = c.other;
    EXPECT_EQ(answerFor(r, c.press), c.result) << c.press;
  }
}

TEST(Alerts, ARealBoxReturnsThePressedButton) {
  setAlertScript(nullptr);
  for (const auto& [press, result] : std::vector<std::pair<QString, int>>{{"Save", 1}, {"Cancel", -128}, {"Don't Save", 3}}) {
    // Has to be scheduled before the alert, because the call blocks in exec(); the timer fires
    // inside that nested event loop, and the click closes the box. press is copied by an
    // init-capture, as C++17 doesn't allow a structured binding to be captured directly.
    QTimer::singleShot(50, [press = press] {
      for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(w))
          for (QAbstractButton* b : box->buttons())
            if (b->text() == press) b->click();
    });
    EXPECT_EQ(NewCenteredAlert(kNoteAlert, "Save changes?", "", "Save", "Cancel", "Don't Save"), result) << press.toStdString();
  }
  // The script answers the alert, yet the player must still receive sound 6 exactly once.
  int sounds = 0;
  setAlertSoundPlayer([&](int n) { sounds += n; });
  setAlertScript([](const AlertRequest&) { return 1; });
  EXPECT_EQ(NewCenteredAlert(kNoteAlert, "m", "", "", "", "", 6), 1);
  EXPECT_EQ(sounds, 6);
  setAlertScript(nullptr);
  // The player refers to the local variable sounds, so it has to be removed before this test
  // returns.
  setAlertSoundPlayer(nullptr);
}

TEST(Controls, PopupsFromChoiceStrings) {
  QWidget w;
  auto* c = new QComboBox(&w);
  SetControlRefID(c, 4632);
  EXPECT_EQ(GetControlByRefID(&w, 4632), c);
  EXPECT_EQ(GetControlByRefID(&w, 4633), nullptr);
  MakeCtlMenuFromString(c, "256 MB~384 MB~512 MB~");
  c->setCurrentIndex(2);
  MakeCtlMenuFromString(c, "256 MB~512 MB~");
  EXPECT_EQ(c->count(), 2);
  // The selection follows the text, not the position: 512 MB moves from index 2 to 1.
  EXPECT_EQ(c->currentIndex(), 1);  // 512 MB found again
  MakeCtlMenuFromString(c, "1~2~tail");
  EXPECT_EQ(c->count(), 2);
  // 512 MB is not among the new choices, so the first item is selected.
  EXPECT_EQ(c->currentIndex(), 0);
  MakeCtlMenuFromVector(c, {"one", "SEPARATOR", "two"});
  EXPECT_EQ(c->count(), 3);
  EXPECT_TRUE(c->itemText(1).isEmpty());
  MakeCtlMenuFromString(c, "");
  EXPECT_EQ(c->count(), 0);
  MakeCtlMenuFromString(c, "a~b~c~");
  SetPopupControlItemSelected(c, 2);
  EXPECT_EQ(GetPopupControlItemSelected(c), 2);
  SetPopupControlItemSelected(c, 3);
  // GetPopupControlItemSelected reports the first mark, so a mark left on item 2 would be returned
  // here instead of 3.
  EXPECT_EQ(GetPopupControlItemSelected(c), 3);
  ClearPopupMenuMarks(c);
  EXPECT_EQ(GetPopupControlItemSelected(c), -1);
}

// The area spans x 0 to 1279 and y 20 to 1019. The third case sticks out at the bottom right, so
// it moves to x = 1280 - 400 = 880 and y = 1020 - 300 = 720; the last is cut to 1280 x 1000 before
// it is moved.
TEST(Controls, WindowsAreKeptOnTheScreen) {
  const QRect avail(0, 20, 1280, 1000);
  struct Case {
    QRect in, out;
  } cases[] = {{QRect(100, 100, 400, 300), QRect(100, 100, 400, 300)},
               {QRect(-50, 0, 400, 300), QRect(0, 20, 400, 300)},
               {QRect(1100, 900, 400, 300), QRect(880, 720, 400, 300)},
               {QRect(10, 10, 2000, 2000), QRect(0, 20, 1280, 1000)}};
  for (const Case& c : cases) EXPECT_EQ(correctedWindowRect(c.in, avail), c.out);
}

// The position comes from the front window and the size from the new one. In the second case
// 700,600 plus the offset gives 720,620; the right and bottom edges pass the area, so the window
// ends at 1280 - 640 = 640 and 1020 - 480 = 540.
TEST(Controls, ASecondWindowOfAKindCascadesOverTheFirstThenStaysOnTheScreen) {
  const QRect avail(0, 20, 1280, 1000);
  struct Case {
    QRect frame, front, out;
  } cases[] = {{QRect(0, 0, 640, 480), QRect(100, 100, 640, 480), QRect(120, 120, 640, 480)},
               // Past the bottom right: moved back in, keeping its size.
               {QRect(0, 0, 640, 480), QRect(700, 600, 640, 480), QRect(640, 540, 640, 480)},
               // Larger than the screen: cut down first.
               {QRect(0, 0, 1400, 1100), QRect(0, 20, 640, 480), QRect(0, 20, 1280, 1000)}};
  for (const Case& c : cases) EXPECT_EQ(cascadedWindowRect(c.frame, c.front, avail), c.out);
}

}  // namespace

int main(int argc, char** argv) {
  if (!qvtest::ensureGuiServer(argc, argv, QV_GUI_RUN)) return 1;
  // Read before InitGoogleTest, which removes the flags it recognises from argv.
  const bool listing = qvtest::listingTests(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  // Listing runs no test body, so it needs neither a QApplication nor the font.
  if (listing) return RUN_ALL_TESTS();
  // Widgets need a QApplication, so it is built before the tests run and lives until main returns.
  QApplication app(argc, argv);
  if (!qvtest::useTestFont()) return 1;
  return RUN_ALL_TESTS();
}
