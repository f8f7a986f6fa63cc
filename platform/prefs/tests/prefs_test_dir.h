// A fresh preference directory per test, selected through QUORVEL_PREFS_DIR.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <ostream>
#include <sstream>
#include <string>

#include "qv/prefs/prefs.h"

namespace qv::prefs {

// Readable values in failure messages.
inline void PrintTo(const Value& value, std::ostream* os) {
  // std::visit compiles only if each alternative of the variant has an overload here, so a new
  // Value type needs one too. Arrays and dictionaries recurse through PrintTo, which prints nested
  // values in full.
  struct Printer {
    std::ostream* os;
    void operator()(std::int32_t i) { *os << "int32 " << i; }
    void operator()(std::int64_t i) { *os << "int64 " << i; }
    void operator()(double d) { *os << "real " << d; }
    void operator()(bool b) { *os << (b ? "true" : "false"); }
    void operator()(const std::string& s) { *os << "string " << ::testing::PrintToString(s); }
    void operator()(const Data& d) { *os << "data of " << d.size() << " bytes"; }
    void operator()(const Array& a) {
      *os << "[";
      for (const Value& v : a) PrintTo(v, os), *os << ", ";
      *os << "]";
    }
    void operator()(const Dict& d) {
      *os << "{";
      for (const auto& [k, v] : d) *os << ::testing::PrintToString(k) << ": ", PrintTo(v, os), *os << ", ";
      *os << "}";
    }
  };
  std::visit(Printer{os}, value.v);
}

namespace testing {

class PrefsDirTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp overwrites the six X characters in place, so the template has to be a writable
    // string that then holds the real path.
    std::string tmpl = (std::filesystem::temp_directory_path() / "qv-prefs-XXXXXX").string();
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    root_ = tmpl;
    // Only named, not created: tests can then tell from its existence whether anything was
    // written.
    dir_ = root_ / "prefs";
    ::setenv("QUORVEL_PREFS_DIR", dir_.c_str(), 1);
    // Comes after the variable is set, so values cached under another directory can't leak into
    // this test.
    resetCache();
  }
  void TearDown() override {
    ::unsetenv("QUORVEL_PREFS_DIR");
    resetCache();
    std::filesystem::remove_all(root_);
  }

  // A file that can't be opened reads as an empty string.
  static std::string slurp(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }
  static void spit(const std::filesystem::path& p, const std::string& text) {
    std::filesystem::create_directories(p.parent_path());
    // The temporary stream closes at the end of the statement, so the text is on disk when spit
    // returns.
    std::ofstream(p, std::ios::binary) << text;
  }

  std::filesystem::path root_;
  std::filesystem::path dir_;
};

}  // namespace testing
}  // namespace qv::prefs
