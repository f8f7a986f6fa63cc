// Recording the frames of a view into a movie. Each frame is compressed to JPEG as it is taken
// and appended to a spool file in a private (0700) temporary folder, so a recording holds a few
// frames in memory whatever its length; the movie is written from the spool at the end. The
// compression runs on worker threads so that the view keeps its frame rate; the frames reach the
// spool in the order they were taken.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "qv/movie/jpeg_frame.h"
#include "qv/movie/mov_file.h"

namespace qv::movie {

// What a recording tells its window: alerts (message, explanation) and indicator changes.
struct CaptureHooks {
  std::function<void(const std::string&, const std::string&)> alert;
  std::function<void(bool recording)> indicator;
};

struct CaptureRec {
  ~CaptureRec();
  int paused = 0;
  int count = 0;  // frames taken
  int width = 0, height = 0;
  // Filled by the workers: read them after FlushQTCapture.
  std::vector<SampleRef> samples;  // where each frame's JPEG lies in the spool
  std::string spoolDir, spoolPath;
  int spoolFd = -1;
  uint64_t spoolSize = 0;
  CaptureHooks hooks;

  // The workers and the frames between taking and spooling (guarded by `lock`).
  struct Pending {
    uint64_t sequence = 0;
    std::vector<unsigned char> pixels;  // the frame's rows, `stride` bytes each
    long stride = 0;
    bool bottomUp = false;
    PixelOrder order = PixelOrder::BGRX;
  };
  std::mutex lock;
  std::condition_variable changed;
  std::deque<Pending> waiting;
  std::vector<std::vector<unsigned char>> spare;  // frame buffers back from the workers, reused
  std::map<uint64_t, QByteArray> compressed;  // out of turn, until the frames before them are spooled
  uint64_t nextSequence = 0, nextWrite = 0;
  int inFlight = 0;       // taken, not yet spooled
  int failure = 0;        // the first failed step's status; later frames are dropped
  std::string failureText;
  bool stopping = false;
  std::vector<std::thread> workers;
};

// A new recording (any earlier one abandoned). 0, -108 or an errno value of the spool.
int StartQTCapture(std::unique_ptr<CaptureRec>& rec, CaptureHooks hooks, const std::string& tempRoot);
// Takes one frame (the view as drawn, top row first). A frame of another size abandons the
// recording (the view was resized). When an earlier frame could not be spooled the recording
// stops with an alert. 0, or the failure's status.
int CaptureFrame(std::unique_ptr<CaptureRec>& rec, const QImage& frame);
// Takes one frame whose pixels `fill` writes straight into the recording's own buffer: rows of
// `stride` bytes, four bytes a pixel in `order`, the last row first when bottomUp (a framebuffer
// read back as it lies). A fill that returns false drops this frame only. 0, or as CaptureFrame.
int CaptureFramePixels(std::unique_ptr<CaptureRec>& rec, int width, int height, PixelOrder order, bool bottomUp,
                       const std::function<bool(unsigned char* dst, long stride)>& fill);
// Waits until every frame taken is in the spool. A frame that could not be compressed or spooled
// stops the recording with an alert. 0, or the failure's status.
int FlushQTCapture(std::unique_ptr<CaptureRec>& rec);
// Drops the recording and its spool; whether there was one.
bool AbortQTCapture(std::unique_ptr<CaptureRec>& rec);
// Writes the recorded frames as a movie at folder/name, then drops the recording (also when
// writing fails: its alert names the step). 0 or the status.
int EndQTCaptureToMovie(const std::string& name, const std::string& folder, std::unique_ptr<CaptureRec>& rec);

// The alert of a failed step: true when status is not 0.
bool CheckError(const CaptureRec* rec, int status, const char* step);

}  // namespace qv::movie
