// Reading the deck into memory: where the reading ends, the line count, the QM/MM switch and the
// too-long deck.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "job_dir_fixture.h"
#include "qv/fortio/fortio.h"
#include "qv/driver/hf_driver.h"
#include "qv/testing/job_capture.h"

using qv::driver::kDeckCapacity;
using qv::driver::readInputDeck;

using namespace qv;

namespace {

namespace fs = std::filesystem;

// Writes small decks to the job directory, opens them on unit 5 and checks what readInputDeck
// stores, counts and reports. The helper read does all three steps for each test, and deck_ holds
// the stored lines afterwards. Unit 5 belongs to the whole program rather than to the fixture, so
// it is closed before the base class tears down.
class DeckRead : public JobDirTest {
 protected:
  void TearDown() override {
    qv::fortio::close(5);
    JobDirTest::TearDown();
  }
  // Writes the lines as the deck and reads it.
  std::int32_t read(const std::vector<std::string>& lines, bool& qmmm) {
    const fs::path file = dir_ / "input";
    {
      // The inner scope closes the stream, so the deck is fully on disk before unit 5 opens it.
      std::ofstream out(file);
      for (const std::string& l : lines) out << l << "\n";
    }
    qv::fortio::OpenSpec spec;
    spec.status = qv::fortio::Status::Old;
    spec.readOnly = true;
    EXPECT_EQ(qv::fortio::open(5, file.string(), spec), 0);
    return readInputDeck(deck_, qmmm);
  }
  std::vector<std::string> deck_ = std::vector<std::string>(kDeckCapacity);
};

std::vector<std::string> waterDeck() {
  return {"rhf\tsto-3g", "water", "0 1", "o 0 0 0", "h 0.96 0 0", "h 0 0.96 0", "endcart", "endjob"};
}

TEST_F(DeckRead, StopsAtEndcartKeepsItAndUpperCases) {
  bool qmmm = true;
  // ENDCART is the seventh line and is counted; the ENDJOB after it is not reached. Starting qmmm
  // as true shows that the reader clears it.
  EXPECT_EQ(read(waterDeck(), qmmm), 7);
  EXPECT_FALSE(qmmm);
  // The tab becomes one blank, and 10 characters plus 70 blanks fill the 80 columns.
  EXPECT_EQ(deck_[0], "RHF STO-3G" + std::string(70, ' '));
  EXPECT_EQ(deck_[6].substr(0, 8), "ENDCART ");
}

TEST_F(DeckRead, EndOfFileCountsOneMoreLineThanRead) {
  bool qmmm = false;
  EXPECT_EQ(read({"RHF", "title", "0 1", "H 0 0 0"}, qmmm), 5);
  EXPECT_EQ(deck_[4], std::string(80, ' '));
}

TEST_F(DeckRead, LinesAreCutAtColumn80) {
  bool qmmm = false;
  read({std::string(79, 'A') + "BCD", "ENDJOB"}, qmmm);
  EXPECT_EQ(deck_[0], std::string(79, 'A') + "B");
}

TEST_F(DeckRead, TextPastColumn80IsNamedWithItsLine) {
  const qvtest::MessageCapture messages;
  bool qmmm = false;
  const std::string atom = "C 0.0 0.0 0.0";
  // Padding the atom to 80 characters puts "CL 1.0" at column 81. The fifth line has only blanks
  // and a tab out there and must give no warning, which the exact match of the messages below
  // proves.
  read({"RHF STO-3G", "t", "0 1", atom + std::string(80 - atom.size(), ' ') + "CL 1.0",
        atom + std::string(90, ' ') + "\t", "ENDCART"},
       qmmm);
  EXPECT_EQ(messages.text(), " Warning: input line 4: the text past column 80 is ignored: \"CL 1.0\"\n");
}

TEST_F(DeckRead, QmmmWordSwitchesOnlyOnTheFirstTwoLines) {
  struct Case {
    std::vector<std::string> lines;
    bool qmmm;
  } cases[] = {
      {{"qmmm=1 rhf", "t", "0 1", "ENDJOB"}, true},
      {{"RHF", "OPT QMATOMS=1-3", "0 1", "ENDJOB"}, true},
      {{"RHF", "t", "QMMM=1", "ENDJOB"}, false},
  };
  for (const Case& c : cases) {
    // Starting from the opposite value makes the case fail if the reader leaves the switch alone.
    bool qmmm = !c.qmmm;
    read(c.lines, qmmm);
    EXPECT_EQ(qmmm, c.qmmm) << c.lines[0] << " / " << c.lines[1];
  }
}

std::vector<std::string> longDeck(std::size_t lines, const std::string& last) {
  std::vector<std::string> d(lines - 1, "H 0 0 0");
  d.push_back(last);
  return d;
}

TEST_F(DeckRead, EndjobOnTheLastStoredLineIsAccepted) {
  bool qmmm = false;
  EXPECT_EQ(read(longDeck(kDeckCapacity, "ENDJOB"), qmmm), kDeckCapacity);
}

TEST_F(DeckRead, BlankLastStoredLineEndsTheReading) {
  bool qmmm = false;
  // The blank line takes the last slot and ENDJOB lies one past it, so the reading must end at the
  // blank instead of stopping the job as too long.
  auto d = longDeck(kDeckCapacity, "");
  d.push_back("ENDJOB");
  EXPECT_EQ(read(d, qmmm), kDeckCapacity);
}

TEST_F(DeckRead, DeckLongerThanTheStoreStopsWithStatus1) {
  EXPECT_EXIT(
      {
        bool qmmm = false;
        read(longDeck(kDeckCapacity + 1, "ENDJOB"), qmmm);
      },
      ::testing::ExitedWithCode(1), "");
  std::ifstream ret(dir_ / "ret_code");
  std::string first;
  std::getline(ret, first);
  EXPECT_EQ(first.substr(0, 11), "    1 0 163");
}

}  // namespace
