// The main view tests run on a private X server; the application object lives for the whole run.
#include <gtest/gtest.h>

#include <QApplication>

#include "qv/gl/context.h"
#include "qv/testing/gui_server.h"

// The GL driver's libraries stay loaded to the end, so the leak check can tell their caches
// (suppressed by library name) from ours.
extern "C" int dlclose(void*) { return 0; }

int main(int argc, char** argv) {
  if (!qvtest::ensureGuiServer(argc, argv, QV_GUI_RUN)) return 1;
  const bool listing = qvtest::listingTests(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  if (listing) return RUN_ALL_TESTS();
  qv::gl::prepareGlApplication();
  QApplication app(argc, argv);
  QApplication::setQuitOnLastWindowClosed(false);
  return RUN_ALL_TESTS();
}
