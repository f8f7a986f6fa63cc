// A fresh job directory per test, made the start-up's job directory, so the files a test's job
// writes (and the exits of its stop cases) land there and not in the source tree.
#pragma once

#include <gtest/gtest.h>

#include <stdlib.h>

#include <cstdio>
#include <filesystem>

#include "qv/common/backend_globals.h"

class JobDirTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char name[] = "/tmp/qv-driver-test.XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    dir_ = name;
    std::snprintf(OV_BE_Current_Dir, sizeof OV_BE_Current_Dir, "%s/", name);
    OV_BE_fileNameMode = 2;
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::filesystem::path dir_;
};
