// Stepping through the frames of a list, back and forth.
#include <gtest/gtest.h>

#include <vector>

#include "qv/model/lists.h"
#include "qv/viewer/glx.h"

namespace {

TEST(Frames, StepsBounceBetweenTheEnds) {
  struct Case {
    int count, start, step;
    std::vector<int> visits;
  };
  const std::vector<Case> cases = {
      {3, 0, 1, {1, 2, 1, 0, 1, 2}},
      {2, 1, 1, {0, 1, 0, 1}},
      {4, 2, -1, {1, 0, 1, 2, 3, 2}},
      {1, 0, 1, {0, 0, 0}},  // nowhere to go: stays on its only frame
      {0, 0, 1, {0}},
  };
  for (const Case& c : cases) {
    qv::model::_MoleculeList l{};
    l.moleculeCount = c.count, l.currentIndex = c.start, l.animationStep = c.step;
    std::vector<int> got;
    for (size_t k = 0; k < c.visits.size(); ++k) got.push_back(qv::viewer::GetNextVibFrame(&l));
    EXPECT_EQ(got, c.visits) << c.count;
  }
  EXPECT_EQ(qv::viewer::GetNextVibFrame(nullptr), 0);
}

}  // namespace
