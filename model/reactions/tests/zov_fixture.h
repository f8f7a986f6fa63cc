// What the database tests share: a scratch file opened for update, its bytes, and the toolkit's
// messages captured.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "qv/toolkit/cmol.h"

// How many scratch files are open: standard output is captured while any is.
inline int& openScratchFiles() {
  static int n = 0;
  return n;
}

// The toolkit's messages on standard output since the last scratch file was made (or the text
// cleared).
inline std::string& capturedMessages() {
  static std::string text;
  if (openScratchFiles() > 0) {
    text += testing::internal::GetCapturedStdout();
    testing::internal::CaptureStdout();
  }
  return text;
}

struct ScratchDB {
  std::string path;
  std::FILE* file = nullptr;
  ScratchDB() {
    char name[] = "/tmp/qvtsdbXXXXXX";
    const int fd = mkstemp(name);
    EXPECT_GE(fd, 0);
    close(fd);
    path = name;
    file = std::fopen(name, "r+b");
    if (openScratchFiles()++ == 0) testing::internal::CaptureStdout();
    capturedMessages().clear();
  }
  ~ScratchDB() {
    if (file) std::fclose(file);
    unlink(path.c_str());
    if (--openScratchFiles() == 0) testing::internal::GetCapturedStdout();
  }
  ScratchDB(const ScratchDB&) = delete;
  ScratchDB& operator=(const ScratchDB&) = delete;
  std::vector<unsigned char> bytes() {
    std::fflush(file);
    std::vector<unsigned char> out;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    for (int c; (c = std::fgetc(f)) != EOF;) out.push_back(static_cast<unsigned char>(c));
    std::fclose(f);
    return out;
  }
  void setBytes(const std::vector<unsigned char>& b) {
    std::fclose(file);
    std::FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(b.data(), 1, b.size(), f);
    std::fclose(f);
    file = std::fopen(path.c_str(), "r+b");
  }
};
