// Window tests run on a private X server: a test program started without one (by ctest, or by
// hand) starts itself again under tests/support/bin/gui-run. Listing the tests needs no server.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace qvtest {

// Returns true when the program may go on here: it lists tests, or a private server is up.
// Otherwise replaces the process with gui-run and the same arguments (false only when that fails).
inline bool ensureGuiServer(int argc, char** argv, const char* guiRun) {
  // The software renderer draws on this thread alone. Its rasteriser threads are joined when the
  // display closes at exit, and under load that join has hung (a thread left waiting at its
  // barrier); ctest runs many window tests at once, so more threads only oversubscribe. The
  // pictures are the same with one thread.
  ::setenv("LP_NUM_THREADS", "0", 0);
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], "--gtest_list_tests") == 0) return true;
  if (std::getenv("QV_GUI_SERVER")) return true;
  std::vector<char*> args;
  args.push_back(const_cast<char*>(guiRun));
  for (int i = 0; i < argc; ++i) args.push_back(argv[i]);
  args.push_back(nullptr);
  ::execv(guiRun, args.data());
  std::perror("gui-run");
  return false;
}

inline bool listingTests(int argc, char** argv) {
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], "--gtest_list_tests") == 0) return true;
  return false;
}

}  // namespace qvtest
