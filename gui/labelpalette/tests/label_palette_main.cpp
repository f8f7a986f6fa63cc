// The label palette tests run on a private X server; the application object lives for the run.
#include <gtest/gtest.h>

#include <QApplication>

#include "qv/testing/gui_server.h"

int main(int argc, char** argv) {
  if (!qvtest::ensureGuiServer(argc, argv, QV_GUI_RUN)) return 1;
  const bool listing = qvtest::listingTests(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  if (listing) return RUN_ALL_TESTS();
  QApplication app(argc, argv);
  QApplication::setQuitOnLastWindowClosed(false);
  return RUN_ALL_TESTS();
}
