// A fresh job directory per test, made the start-up's job directory, so the files a test's job
// writes (and the exits of its stop cases) land there and not in the source tree.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "qv/common/backend_run.h"
#include "qv/testing/temp_dir.h"

using namespace qv;

class JobDirTest : public ::testing::Test {
 protected:
  void SetUp() override {
    qv::common::makeActive(run_);
    std::snprintf(run_.paths.jobDirectory, sizeof run_.paths.jobDirectory, "%s/", dir_.c_str());
    run_.paths.fileNameMode = 2;
  }
  qvtest::TempDir tmp_{"qv-driver-test"};
  std::filesystem::path dir_ = tmp_.path();
  qv::common::BackendRun run_;
};
