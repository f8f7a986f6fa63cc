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
    std::snprintf(OV_BE_Current_Dir, sizeof OV_BE_Current_Dir, "%s/", dir_.c_str());
    OV_BE_fileNameMode = 2;
  }
  qvtest::TempDir tmp_{"qv-driver-test"};
  std::filesystem::path dir_ = tmp_.path();
};
