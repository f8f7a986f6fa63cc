// Frames to a JPEG spool, and the spool to a movie.
#include "qv/movie/capture.h"

#include <QBuffer>
#include <QImageWriter>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qv::movie {

namespace {

constexpr int kJpegQuality = 90;  // the high quality level of the movie compressor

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
  CaptureHooks hooks = rec->hooks;
  AbortQTCapture(rec);
  if (hooks.alert) hooks.alert("The recording was stopped.", explanation);
}

}  // namespace

CaptureRec::~CaptureRec() {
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
  if (r->spoolFd < 0) return errno;
  rec = std::move(r);
  if (rec->hooks.indicator) rec->hooks.indicator(true);
  return 0;
}

int CaptureFrame(std::unique_ptr<CaptureRec>& rec, const QImage& frame) {
  if (!rec || rec->paused || frame.isNull()) return 0;
  if (rec->count == 0) {
    rec->width = frame.width();
    rec->height = frame.height();
  } else if (frame.width() != rec->width || frame.height() != rec->height) {
    // One movie has one frame size: a resized view ends the recording.
    stopWithAlert(rec, "The view changed its size; the frames taken so far were discarded.");
    return -50;
  }
  QByteArray jpeg;
  {
    QBuffer buf(&jpeg);
    buf.open(QIODevice::WriteOnly);
    QImageWriter w(&buf, "jpeg");
    w.setQuality(kJpegQuality);
    if (!w.write(frame.convertToFormat(QImage::Format_RGB32))) {
      stopWithAlert(rec, "A frame could not be compressed.");
      return -61;
    }
  }
  const int err = writeAll(rec->spoolFd, jpeg.constData(), static_cast<size_t>(jpeg.size()));
  if (err) {
    char buf[160];
    std::snprintf(buf, sizeof buf, "A frame could not be written to the temporary folder (error %d).", err);
    stopWithAlert(rec, buf);
    return err;
  }
  rec->samples.push_back(SampleRef{rec->spoolSize, static_cast<uint32_t>(jpeg.size()), kFrameDuration});
  rec->spoolSize += static_cast<uint64_t>(jpeg.size());
  ++rec->count;
  return 0;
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
  if (rec->samples.empty()) {
    AbortQTCapture(rec);
    return 0;
  }
  if (name.empty() || name.find('/') != std::string::npos || name == "." || name == "..") {
    CheckError(rec.get(), -37, "CreateMovieFile");  // a bad file name
    AbortQTCapture(rec);
    return -37;
  }
  const int status = writeJpegMovie(folder + "/" + name, rec->spoolPath, rec->samples, rec->width, rec->height);
  CheckError(rec.get(), status, "AddMovieResource");
  AbortQTCapture(rec);
  return status;
}

}  // namespace qv::movie
