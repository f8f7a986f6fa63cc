// A fresh job directory per test, made the start-up's job directory, so the files a test's job
// writes (and the exits of its stop cases) land there and not in the source tree.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "qv/common/backend_globals.h"
#include "qv/testing/temp_dir.h"

using namespace qv;

class JobDirTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::snprintf(qv::common::jobDirectory, sizeof qv::common::jobDirectory, "%s/", dir_.c_str());
    qv::common::fileNameMode = 2;
  }
  qvtest::TempDir tmp_{"qv-driver-test"};
  std::filesystem::path dir_ = tmp_.path();
};
