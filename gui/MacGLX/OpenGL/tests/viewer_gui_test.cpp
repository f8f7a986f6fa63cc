// The viewer on a real context (Mesa, on a private X server).
#include <gtest/gtest.h>

#include <QApplication>

#include "qv/testing/gui_server.h"
#include "qv/viewer/widget.h"
#include "viewer_fixture.h"

using namespace qv;

namespace {
TEST(ViewerGui, Placeholder) { SUCCEED(); }
}  // namespace

extern "C" int dlclose(void*) { return 0; }

int main(int argc, char** argv) {
  if (!qvtest::ensureGuiServer(argc, argv, QV_GUI_RUN)) return 1;
  const bool listing = qvtest::listingTests(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  if (listing) return RUN_ALL_TESTS();
  gl::prepareGlApplication();
  QApplication app(argc, argv);
  return RUN_ALL_TESTS();
}
