// A scratch directory per test and a clean unit table before and after it.
#pragma once

#include "qv/fortio/fortio.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

// Gives each test its own temporary directory, with helpers that write and read whole files there
// as raw bytes.
class FortioFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    qv::fortio::resetAll();
    std::string tmpl = (std::filesystem::temp_directory_path() / "qv_fortio_XXXXXX").string();
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    // Taken after mkdtemp, which puts the real name in place of the Xs.
    dir_ = tmpl;
  }
  void TearDown() override {
    // Closing the units first lets pending writes and cuts finish while their files still have a
    // directory.
    qv::fortio::resetAll();
    std::filesystem::remove_all(dir_);
  }
  std::string path(const std::string& name) const { return (dir_ / name).string(); }
  void put(const std::string& name, const std::string& bytes) const {
    std::ofstream(path(name), std::ios::binary) << bytes;
  }
  std::string get(const std::string& name) const {
    std::ifstream in(path(name), std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }
  std::filesystem::path dir_;
};
