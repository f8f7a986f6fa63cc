// The window tests' main: the run moves onto a private X server first, and one application
// object lives for the whole run. Built with QV_GUI_TEST_GL for tests that draw with OpenGL.
#include <gtest/gtest.h>

#include <QApplication>

#include "qv/testing/gui_fonts.h"
#include "qv/testing/gui_server.h"

#if QV_GUI_TEST_GL
#include "qv/gl/context.h"

// The GL driver's libraries stay loaded to the end, so the leak check can tell their caches
// (suppressed by library name) from ours.
extern "C" int dlclose(void*) { return 0; }
#endif

int main(int argc, char** argv) {
  if (!qvtest::ensureGuiServer(argc, argv, QV_GUI_RUN)) return 1;
  const bool listing = qvtest::listingTests(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  if (listing) return RUN_ALL_TESTS();
#if QV_GUI_TEST_GL
  qv::gl::prepareGlApplication();
#endif
  QApplication app(argc, argv);
  if (!qvtest::useTestFont()) return 1;
  QApplication::setQuitOnLastWindowClosed(false);
  return RUN_ALL_TESTS();
}
