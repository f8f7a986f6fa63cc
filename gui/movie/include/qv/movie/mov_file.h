// A small QuickTime movie writer and reader: one video track of 'jpeg' samples, all in one
// chunk of the 'mdat' atom, 600 time units a second. The writer copies the samples from a spool
// file; the reader lists what a movie holds. Qt-free.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qv::movie {

inline constexpr uint32_t kMovieTimeScale = 600;
inline constexpr uint32_t kFrameDuration = 60;  // a tenth of a second

struct SampleRef {
  uint64_t offset = 0;  // in the spool (writing) or the movie (reading)
  uint32_t size = 0;
  uint32_t duration = kFrameDuration;
};

// Writes the movie to path (through a temporary beside it, renamed over it at the end). The
// samples are read from the spool file. 0, or an errno value; a failed write leaves no file.
int writeJpegMovie(const std::string& path, const std::string& spoolPath, const std::vector<SampleRef>& samples,
                   int width, int height);

struct MovieInfo {
  uint32_t timeScale = 0;
  uint64_t duration = 0;  // in time-scale units
  uint32_t codec = 0;     // the sample description's type
  int width = 0, height = 0;
  std::vector<SampleRef> samples;
};

// 0 and what the movie holds, or -1 when the file is not a movie of one video track we can read.
int readMovie(const std::string& path, MovieInfo* info);

}  // namespace qv::movie
