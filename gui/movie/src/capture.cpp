// Frames to a JPEG spool, and the spool to a movie.
#include "qv/movie/capture.h"

#include <QBuffer>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <system_error>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qv::movie {

namespace {

constexpr int kJpegQuality = 90;  // the high quality level of the movie compressor
constexpr int kWorkers = 3;        // compressing a frame takes about twice as long as drawing it
// Covers frames being filled, waiting, under compression and compressed out of turn. With three
// workers busy, two more frames can be in hand before the view has to wait.
constexpr int kMostInFlight = 5;   // frames held between taking and spooling

// Returns 0 once all n bytes are written, otherwise the errno. A short write continues from where
// it ended and an interrupted one is retried, so a failure can leave part of the data in the file.
int writeAll(int fd, const char* p, size_t n) {
  while (n > 0) {
    const ssize_t w = ::write(fd, p, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    p += w, n -= static_cast<size_t>(w);
  }
  return 0;
}

void stopWithAlert(std::unique_ptr<CaptureRec>& rec, const std::string& explanation) {
  // The abort destroys the recording, so the hooks are copied first. The explanation must not
  // refer into rec either. By the time the alert runs, rec is empty.
  CaptureHooks hooks = rec->hooks;
  AbortQTCapture(rec);
  if (hooks.alert) hooks.alert("The recording was stopped.", explanation);
}

// Spools the compressed frames whose turn has come (under the lock).
void spoolInOrder(CaptureRec& r) {
  // The lookup is repeated after each erase. With nextWrite at 4 and frames 5 and 6 compressed,
  // nothing happens; once 4 arrives, all three are spooled and nextWrite becomes 7.
  for (auto it = r.compressed.find(r.nextWrite); it != r.compressed.end(); it = r.compressed.find(r.nextWrite)) {
    const QByteArray& jpeg = it->second;
    // After a failure the frames are still removed and counted down below, without being written.
    // Otherwise the waits on inFlight would never end.
    if (r.failure == 0) {
      if (const int err = writeAll(r.spoolFd, jpeg.constData(), static_cast<size_t>(jpeg.size()))) {
        char buf[160];
        std::snprintf(buf, sizeof buf, "A frame could not be written to the temporary folder (error %d).", err);
        r.failure = err;
        r.failureText = buf;
      } else {
        // The offset is the spool size before this frame: JPEGs of 1000 and 1200 bytes lie at 0
        // and 1000, and the next one starts at 2200.
        r.samples.push_back(SampleRef{r.spoolSize, static_cast<uint32_t>(jpeg.size()), kFrameDuration});
        r.spoolSize += static_cast<uint64_t>(jpeg.size());
      }
    }
    r.compressed.erase(it);
    ++r.nextWrite;
    --r.inFlight;
  }
}

void work(CaptureRec* r) {
  qsizetype lastSize = 0;  // the frames of one recording are much alike in size
  for (;;) {
    CaptureRec::Pending job;
    {
      std::unique_lock<std::mutex> hold(r->lock);
      r->changed.wait(hold, [r] { return r->stopping || !r->waiting.empty(); });
      // Stopping wins over waiting frames, which are dropped. To keep them, FlushQTCapture has to
      // run before the recording is destroyed.
      if (r->stopping) return;
      job = std::move(r->waiting.front());
      r->waiting.pop_front();
    }
    FramePixels f;
    f.bits = job.pixels.data();
    // Read without the lock: the size is set before the first frame is queued and stays the same
    // from then on.
    f.width = r->width;
    f.height = r->height;
    f.stride = job.stride;
    f.bottomUp = job.bottomUp;
    f.order = job.order;
    QByteArray jpeg(lastSize, Qt::Uninitialized);
    const bool ok = compressFrame(f, kJpegQuality, jpeg);
    if (ok) lastSize = jpeg.size();
    std::lock_guard<std::mutex> hold(r->lock);
    r->spare.push_back(std::move(job.pixels));
    if (!ok && r->failure == 0) {
      r->failure = -61;
      r->failureText = "A frame could not be compressed.";
    }
    // A failed frame still takes its turn, as an empty entry, or the frames after it would wait
    // forever. It is not written, because failure is already set.
    r->compressed.emplace(job.sequence, ok ? std::move(jpeg) : QByteArray());
    spoolInOrder(*r);
    // Workers and the capturing thread wait on the same condition for different things, so all are
    // woken.
    r->changed.notify_all();
  }
}

// The status of a failed frame, the recording stopped with its alert; 0 when none failed.
int stopOnFailure(std::unique_ptr<CaptureRec>& rec) {
  std::string text;
  int failure = 0;
  {
    // The lock is released before the recording is stopped, since the destructor takes it again
    // and joins workers that need it.
    std::lock_guard<std::mutex> hold(rec->lock);
    failure = rec->failure;
    text = rec->failureText;
  }
  if (failure) stopWithAlert(rec, text);
  return failure;
}

}  // namespace

CaptureRec::~CaptureRec() {
  {
    // Set under the lock so that a worker between testing its condition and going to sleep can't
    // miss the wake-up.
    std::lock_guard<std::mutex> hold(lock);
    stopping = true;
  }
  changed.notify_all();
  // The workers use the spool descriptor and this object's members, so they must end before
  // anything is closed. The file goes before its folder because rmdir removes only an empty one.
  for (std::thread& t : workers) t.join();
  if (spoolFd >= 0) ::close(spoolFd);
  if (!spoolPath.empty()) ::unlink(spoolPath.c_str());
  if (!spoolDir.empty()) ::rmdir(spoolDir.c_str());
}

bool CheckError(const CaptureRec* rec, int status, const char* step) {
  if (status == 0) return false;
  if (rec && rec->hooks.alert) {
    char buf[160];
    std::snprintf(buf, sizeof buf, " %s returned an error value of %d.", step, status);
    rec->hooks.alert("Your Quicktime file was not created.", buf);
  }
  return true;
}

int StartQTCapture(std::unique_ptr<CaptureRec>& rec, CaptureHooks hooks, const std::string& tempRoot) {
  // The earlier recording is gone even when starting the new one fails below.
  AbortQTCapture(rec);
  std::unique_ptr<CaptureRec> r;
  try {
    r = std::make_unique<CaptureRec>();
  } catch (const std::bad_alloc&) {
    return -108;
  }
  r->hooks = std::move(hooks);
  std::string templ = tempRoot + "/movie-XXXXXX";
  if (!::mkdtemp(templ.data())) return errno;  // mkdtemp makes it 0700
  r->spoolDir = templ;
  r->spoolPath = templ + "/frames.jpeg-spool";
  r->spoolFd = ::open(r->spoolPath.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  // The errno is taken as the result before r is destroyed and its cleanup makes further system
  // calls.
  if (r->spoolFd < 0) return errno;
  try {
    // Workers keep the plain pointer; moving the unique_ptr into rec later leaves the object where
    // it is.
    for (int i = 0; i < kWorkers; ++i) r->workers.emplace_back(work, r.get());
  } catch (const std::system_error&) {
    if (r->workers.empty()) return -108;  // one worker is enough
  }
  rec = std::move(r);
  if (rec->hooks.indicator) rec->hooks.indicator(true);
  return 0;
}

int CaptureFrame(std::unique_ptr<CaptureRec>& rec, const QImage& frame) {
  if (!rec || rec->paused || frame.isNull()) return 0;
  // The layouts the compressor reads as they are; any other is converted once.
  PixelOrder order = Q_BYTE_ORDER == Q_LITTLE_ENDIAN ? PixelOrder::BGRX : PixelOrder::XRGB;
  QImage converted;
  const QImage* src = &frame;
  switch (frame.format()) {
    // These formats hold a pixel as one 32-bit word, so its byte order follows the machine, as
    // chosen above.
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32:
      break;
    case QImage::Format_RGBX8888:
    case QImage::Format_RGBA8888:
      order = PixelOrder::RGBX;
      break;
    default:
      converted = frame.convertToFormat(QImage::Format_RGB32);
      if (converted.isNull()) return 0;
      src = &converted;
  }
  const size_t rowBytes = static_cast<size_t>(src->width()) * 4;
  return CaptureFramePixels(rec, src->width(), src->height(), order, false, [&](unsigned char* dst, long stride) {
    for (int y = 0; y < src->height(); ++y) std::memcpy(dst + y * stride, src->constScanLine(y), rowBytes);
    return true;
  });
}

int CaptureFramePixels(std::unique_ptr<CaptureRec>& rec, int width, int height, PixelOrder order, bool bottomUp,
                       const std::function<bool(unsigned char* dst, long stride)>& fill) {
  if (!rec || rec->paused || width <= 0 || height <= 0) return 0;
  // count stays 0 until a fill succeeds, so after a dropped first frame the next one may still set
  // another size.
  if (rec->count == 0) {
    rec->width = width;
    rec->height = height;
  } else if (width != rec->width || height != rec->height) {
    // One movie has one frame size: a resized view ends the recording.
    stopWithAlert(rec, "The view changed its size; the frames taken so far were discarded.");
    return -50;
  }
  if (int failure = stopOnFailure(rec)) return failure;
  std::vector<unsigned char> pixels;
  bool room = false;
  {
    std::unique_lock<std::mutex> hold(rec->lock);
    // A few frames wait at most: memory stays bounded when the workers fall behind.
    rec->changed.wait(hold, [&] { return rec->inFlight < kMostInFlight || rec->failure != 0; });
    if (rec->failure == 0) {
      ++rec->inFlight;  // this frame's room, kept while it is filled
      room = true;
      if (!rec->spare.empty()) {
        pixels = std::move(rec->spare.back());
        rec->spare.pop_back();
      }
    }
  }
  // An earlier frame failed while this one waited for room: the recording stops now.
  if (!room) return stopOnFailure(rec);
  const long stride = static_cast<long>(width) * 4;
  bool filled = false;
  try {
    // A reused buffer already has the capacity, as all frames share one size. Running out of
    // memory counts as a failed fill.
    pixels.resize(static_cast<size_t>(stride) * static_cast<size_t>(height));
    filled = fill(pixels.data(), stride);  // outside the lock: the workers go on meanwhile
  } catch (const std::bad_alloc&) {
  }
  {
    std::lock_guard<std::mutex> hold(rec->lock);
    if (!filled) {
      // Gives the reserved room back. No sequence number was used, so the spooling order has no
      // gap to wait for.
      --rec->inFlight;
      if (pixels.capacity()) rec->spare.push_back(std::move(pixels));
    } else {
      rec->waiting.push_back(CaptureRec::Pending{rec->nextSequence++, std::move(pixels), stride, bottomUp, order});
    }
  }
  rec->changed.notify_all();
  if (filled) ++rec->count;
  return 0;
}

int FlushQTCapture(std::unique_ptr<CaptureRec>& rec) {
  if (!rec) return 0;
  {
    std::unique_lock<std::mutex> hold(rec->lock);
    // Failed frames are counted down too, so this ends in either case. Afterwards the workers are
    // idle and samples can be read without the lock.
    rec->changed.wait(hold, [&] { return rec->inFlight == 0; });
  }
  return stopOnFailure(rec);
}

bool AbortQTCapture(std::unique_ptr<CaptureRec>& rec) {
  if (!rec) return false;
  CaptureHooks hooks = rec->hooks;
  rec.reset();
  if (hooks.indicator) hooks.indicator(false);
  return true;
}

int EndQTCaptureToMovie(const std::string& name, const std::string& folder, std::unique_ptr<CaptureRec>& rec) {
  if (!rec) return -50;
  if (int failure = FlushQTCapture(rec)) return failure;
  // With no frames there is no movie and no alert, and the result is still 0.
  if (rec->samples.empty()) {
    AbortQTCapture(rec);
    return 0;
  }
  if (name.empty() || name.find('/') != std::string::npos || name == "." || name == "..") {
    CheckError(rec.get(), -37, "CreateMovieFile");  // a bad file name
    AbortQTCapture(rec);
    return -37;
  }
  // Must come before the abort, which deletes the spool file being read here.
  const int status = writeJpegMovie(folder + "/" + name, rec->spoolPath, rec->samples, rec->width, rec->height);
  CheckError(rec.get(), status, "AddMovieResource");
  AbortQTCapture(rec);
  return status;
}

}  // namespace qv::movie
