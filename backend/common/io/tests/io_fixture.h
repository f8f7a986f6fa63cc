// Test fixture of the deck and archive layer: a job directory of its own, the messages captured,
// and fatal stops turned into exceptions that carry the status and the reason (the shared test
// support's).
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "qv/common/backend_run.h"
#include "qv/io/deck_words.h"
#include "qv/fortio/fortio.h"
#include "qv/common/job_stop.h"
#include "qv/common/messages.h"
#include "qv/io/prop_archive.h"
#include "qv/testing/job_capture.h"
#include "qv/testing/temp_dir.h"

using namespace qv;

namespace iotest {

using qvtest::Stopped;

// The messages of the test so far.
inline std::string& captured() { return qvtest::capturedMessages(); }

// Deck lines as read on unit 5: cut or blank-padded to 80 columns and upper-cased.
inline std::vector<std::string> deckOf(const std::vector<std::string>& lines) {
  std::vector<std::string> d;
  for (const std::string& l : lines) {
    std::string s = l.substr(0, std::min<std::size_t>(l.size(), 80));
    s.resize(80, ' ');
    d.push_back(s);
  }
  qv::io::ucdeck(static_cast<std::int32_t>(d.size()), d);
  return d;
}

class IoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    qv::common::makeActive(run_);
    std::snprintf(run_.paths.jobDirectory, sizeof run_.paths.jobDirectory, "%s/", dir_.c_str());
    run_.paths.fileNameMode = 0;
    qv::fortio::resetAll();
    messages_.emplace(nullptr);
    stops_.emplace();
    qv::io::globalProperties.entries.reset();
    qv::io::globalProperties.adds = 0;
    qv::io::globalProperties.byAtomRows = -1;
    qv::io::globalProperties.firstLine.clear();
  }
  void TearDown() override {
    qv::fortio::resetAll();
    stops_.reset();
    messages_.reset();
    qv::io::globalProperties.entries.reset();
  }
  std::filesystem::path file(const char* name) const { return dir_ / name; }
  void write(const char* name, const std::string& text) const {
    std::ofstream out(file(name), std::ios::binary);
    out << text;
  }
  // The text as the input deck on unit 5.
  void openDeck(const std::string& text) const {
    write("input.cur", text);
    qv::fortio::OpenSpec spec;
    spec.status = qv::fortio::Status::Old;
    ASSERT_EQ(qv::fortio::open(5, file("input.cur").string(), spec), 0);
  }
  std::string out() const { return captured(); }
  qvtest::TempDir tmp_{"qv_io"};
  std::filesystem::path dir_ = tmp_.path();
  std::optional<qvtest::MessageCapture> messages_;
  std::optional<qvtest::StopsThrow> stops_;
  qv::common::BackendRun run_;
};

// Runs f and returns the stop it ended with; fails the test when it did not stop.
template <class F>
Stopped stopOf(F f) {
  try {
    f();
  } catch (const Stopped& s) {
    return s;
  }
  ADD_FAILURE() << "no stop";
  return Stopped(-1000, "");
}

}  // namespace iotest
