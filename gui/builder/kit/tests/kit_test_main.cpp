// The kit tests run on a private X server; the application object lives for the whole run.
#include <gtest/gtest.h>

#include <QApplication>

#include "qv/testing/gui_server.h"

// The kit holds a 3D view: libraries stay loaded to the end, so the leak report can still name
// the graphics driver's caches (gui-lsan.supp) instead of showing them as an unknown module.
extern "C" int dlclose(void*) { return 0; }

int main(int argc, char** argv) {
  if (!qvtest::ensureGuiServer(argc, argv, QV_GUI_RUN)) return 1;
  const bool listing = qvtest::listingTests(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  if (listing) return RUN_ALL_TESTS();
  QApplication app(argc, argv);
  QApplication::setQuitOnLastWindowClosed(false);
  return RUN_ALL_TESTS();
}
