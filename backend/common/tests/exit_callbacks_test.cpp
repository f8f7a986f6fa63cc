// Exit callbacks and the global exit callback of library code, in-process (the exit routine
// returns when the run's exit policy says so).
#include <gtest/gtest.h>

#include <string>

#include "qv/common/backend_exit.h"
#include "qv/common/backend_run.h"

using qv::common::exitBackend;
using qv::common::exitBackendFinal;
using qv::common::exitBackendMessage;
using qv::common::exitBackendText;
using qv::common::FORT_EXIT;
using qv::common::QV_GLB_EXIT;

using namespace qv;

namespace {

int gStatus = -1;
std::string gMessage;
void onExit(int status, const char* message) {
  gStatus = status;
  gMessage = message;
}
int gGlobalStatus = -1;
void onGlobalExit(int status) { gGlobalStatus = status; }

TEST(ExitCallbacks, HostKeepsControl) {
  qv::common::BackendRun run;
  qv::common::makeActive(run);
  run.exit.callback = &onExit;
  run.exit.finishOnExit = 0;
  EXPECT_EQ(exitBackendFinal(0, nullptr, 0, 0, 1, nullptr), 0);
  EXPECT_EQ(gStatus, 0);
  EXPECT_EQ(gMessage, "Successful completion");
  // A fixed-width message of 4 characters; a later call may bring another one.
  EXPECT_EQ(exitBackend(6, "abcdefgh", 4, 0, 1, nullptr), 0);
  EXPECT_EQ(gStatus, 6);
  EXPECT_EQ(gMessage, "abcd");
  // No message with a non-zero status keeps the previous reason.
  EXPECT_EQ(exitBackendText(2, nullptr), 0);
  EXPECT_EQ(gMessage, "abcd");
  EXPECT_EQ(exitBackendMessage(3, std::string(300, 'r').c_str(), -1), 0);
  EXPECT_EQ(gMessage, std::string(255, 'r'));
}

TEST(ExitCallbacks, GlobalExitCallback) {
  qv::common::BackendRun run;
  qv::common::ActiveRun active(run);
  QV_GLB_EXIT(12);  // none named: returns without effect
  EXPECT_EQ(gGlobalStatus, -1);
  run.exit.fatal = &onGlobalExit;
  QV_GLB_EXIT(12);
  EXPECT_EQ(gGlobalStatus, 12);
  const std::int32_t s = 6;
  FORT_EXIT(&s);
  EXPECT_EQ(gGlobalStatus, 6);
  {
    // A sub-job's copy has the callback; its own change stays its own.
    qv::common::BackendRun sub = run;
    qv::common::ActiveRun inSub(sub);
    sub.exit.fatal = nullptr;
    QV_GLB_EXIT(9);
    EXPECT_EQ(gGlobalStatus, 6);
  }
  QV_GLB_EXIT(7);
  EXPECT_EQ(gGlobalStatus, 7);
}

}  // namespace
