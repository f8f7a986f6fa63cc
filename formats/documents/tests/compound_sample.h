// The compound files the tests and the reference script share: stream contents by a fixed
// pattern, and our sample file (every size class, nesting, a mini-stream migration, a deletion);
// the stored gzipped references read back.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "qv/documents/cssfile.h"

namespace cssample {

inline std::vector<unsigned char> pattern(size_t size, int k) {
  std::vector<unsigned char> v(size);
  for (size_t i = 0; i < size; ++i) v[i] = static_cast<unsigned char>(i * 31 + static_cast<size_t>(k) * 7 + (i >> 8));
  return v;
}

struct Stream {
  const char* path;
  size_t size;
  int k;
};
// Our sample's streams, as they read after the sample is written.
inline const std::vector<Stream>& ourStreams() {
  static const std::vector<Stream> s = {{"/zero", 0, 1},           {"/s100", 100, 2},   {"/s4095", 4095, 3},
                                        {"/s4096", 4096, 4},       {"/Sub/big", 600000, 5}, {"/Sub/Inner/grown", 4096, 6},
                                        {"/Sub/Inner/b1", 10, 7},  {"/Sub/Inner/C1", 10, 8}};
  return s;
}

// Writes our sample to a new file: 1, or the failing call's result.
inline int writeOurSample(const std::string& path) {
  qv::documents::CSSFile f;
  if (int r = f.Open(path, "w"); r != 1) return r;
  for (const Stream& s : ourStreams()) {
    const int e = f.OpenStream(s.path, qv::documents::kSSWrite | qv::documents::kSSCreate);
    if (e < 0) return e;
    std::vector<unsigned char> data = pattern(s.size, s.k);
    uint32_t w = 0;
    if (std::string(s.path) == "/Sub/Inner/grown") {
      // 4095 bytes in the mini stream, then one more moves it out.
      if (f.Write(e, 0, data.data(), 4095, &w) != 1 || f.Write(e, 4095, data.data() + 4095, 1, &w) != 1) return -100;
    } else if (s.size && f.Write(e, 0, data.data(), static_cast<uint32_t>(s.size), &w) != 1) {
      return -100;
    }
  }
  // A stream written and deleted again leaves free sectors and a zeroed entry.
  const int gone = f.OpenStream("/Sub/gone", qv::documents::kSSWrite | qv::documents::kSSCreate);
  std::vector<unsigned char> g = pattern(9000, 9);
  uint32_t w = 0;
  if (gone < 0 || f.Write(gone, 0, g.data(), 9000, &w) != 1 || f.DeleteStream("/Sub/gone") != 1) return -101;
  return f.CreateStorage("/Empty");
}

// The text of a gzipped file; what could be read of it.
inline std::string gunzip(const std::filesystem::path& p) {
  gzFile g = gzopen(p.c_str(), "rb");
  std::string out;
  char b[65536];
  int n;
  while (g && (n = gzread(g, b, sizeof b)) > 0) out.append(b, static_cast<size_t>(n));
  if (g) gzclose(g);
  return out;
}

}  // namespace cssample
