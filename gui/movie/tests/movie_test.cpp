// Recording frames into a movie: the spool, the written file as our reader finds it, and the
// ways a recording ends early.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <cmath>
#include <cstring>
#include <functional>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "qv/movie/capture.h"
#include "qv/testing/temp_dir.h"

namespace qv::movie {
namespace {

// A "molecule" of three balls turning about the view's centre.
QImage turningFrame(int i, int w = 160, int h = 120) {
  QImage img(w, h, QImage::Format_RGB32);
  img.fill(Qt::black);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  const double a = i * 0.1;
  for (int k = 0; k < 3; ++k) {
    // The balls stand a third of a full turn apart, 2.0944 being 2π/3.
    const double t = a + k * 2.0944;
    // At i = 0 the red ball is centred at (w / 2 + 40, h / 2), which is (120, 60) in the default
    // size; the first test looks for it there.
    p.setBrush(k == 0 ? Qt::red : Qt::white);
    p.drawEllipse(QPointF(w / 2 + 40 * std::cos(t), h / 2 + 40 * std::sin(t)), 10, 10);
  }
  return img;
}

// Notes what the recording reports. The hooks hold a pointer to this object, so it has to outlive
// any recording that uses them.
struct Log {
  std::vector<std::string> alerts;
  std::vector<bool> indicator;
  CaptureHooks hooks() {
    CaptureHooks h;
    h.alert = [this](const std::string& m, const std::string& e) { alerts.push_back(m + "|" + e); };
    h.indicator = [this](bool on) { indicator.push_back(on); };
    return h;
  }
};

// Follows a recording from start to saved file, then reads the file back and decodes each sample.
TEST(Movie, FiftyFramesBecomeFiftyJpegSamplesOfATenthOfASecond) {
  qvtest::TempDir tmp;
  Log log;
  std::unique_ptr<CaptureRec> rec;
  ASSERT_EQ(StartQTCapture(rec, log.hooks(), tmp.path().string()), 0);
  struct stat st{};
  ASSERT_EQ(::stat(rec->spoolDir.c_str(), &st), 0);
  // The spool folder is open to its owner alone.
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  // Copied because rec is null once the movie is saved, and the path is still needed to see that
  // the folder is gone.
  const std::string spoolDir = rec->spoolDir;
  for (int i = 0; i < 50; ++i) ASSERT_EQ(CaptureFrame(rec, turningFrame(i)), 0);
  EXPECT_EQ(rec->count, 50);
  rec->paused = 1;
  // A paused recording answers 0, as for a frame taken, so the count is what shows that it was
  // left out.
  EXPECT_EQ(CaptureFrame(rec, turningFrame(99)), 0);  // paused: not taken
  EXPECT_EQ(rec->count, 50);
  ASSERT_EQ(EndQTCaptureToMovie("turn.mov", tmp.path().string(), rec), 0);
  EXPECT_EQ(rec, nullptr);
  EXPECT_EQ(::access(spoolDir.c_str(), F_OK), -1);  // the spool went with the recording
  EXPECT_EQ(::access((tmp / "turn.mov.partial").c_str(), F_OK), -1);
  EXPECT_EQ(log.indicator, (std::vector<bool>{true, false}));
  EXPECT_TRUE(log.alerts.empty());

  MovieInfo info;
  ASSERT_EQ(readMovie(tmp / "turn.mov", &info), 0);
  EXPECT_EQ(info.timeScale, 600u);
  EXPECT_EQ(info.duration, 50u * 60u);  // 5 seconds
  EXPECT_EQ(info.codec, 0x6A706567u);    // 'jpeg'
  EXPECT_EQ(info.width, 160);
  EXPECT_EQ(info.height, 120);
  ASSERT_EQ(info.samples.size(), 50u);
  // The offsets from readMovie count from the start of the movie, so the samples are cut from its
  // bytes and not from the spool.
  const std::string file = qvtest::readFile(tmp.path() / "turn.mov");
  for (size_t i = 0; i < info.samples.size(); ++i) {
    const SampleRef& s = info.samples[i];
    EXPECT_EQ(s.duration, 60u);
    QImage img;
    // Each sample has to decode by itself as a complete JPEG; a wrong offset or size would fail
    // here.
    ASSERT_TRUE(img.loadFromData(reinterpret_cast<const uchar*>(file.data() + s.offset), int(s.size), "JPEG")) << i;
    EXPECT_EQ(img.size(), QSize(160, 120));
  }
  // The first frame still shows its red ball where it was drawn.
  QImage first;
  first.loadFromData(reinterpret_cast<const uchar*>(file.data() + info.samples[0].offset), int(info.samples[0].size));
  // The limit is far above the black background and still leaves room for what JPEG compression
  // loses.
  EXPECT_GT(qRed(first.pixel(120, 60)), 150);
}

TEST(Movie, AResizedViewDiscardsTheRecordingWithOneAlert) {
  qvtest::TempDir tmp;
  Log log;
  std::unique_ptr<CaptureRec> rec;
  ASSERT_EQ(StartQTCapture(rec, log.hooks(), tmp.path().string()), 0);
  const std::string spoolDir = rec->spoolDir;
  ASSERT_EQ(CaptureFrame(rec, turningFrame(0)), 0);
  // The first frame fixed the size at 160 by 120. One 200 wide fails the call, and rec is reset
  // within it.
  EXPECT_NE(CaptureFrame(rec, turningFrame(1, 200, 120)), 0);
  EXPECT_EQ(rec, nullptr);
  // With no recording left, further frames are ignored: they return 0 and raise no second alert.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(CaptureFrame(rec, turningFrame(i, 200, 120)), 0);
  EXPECT_EQ(log.alerts.size(), 1u);
  EXPECT_EQ(log.indicator, (std::vector<bool>{true, false}));
  EXPECT_EQ(::access(spoolDir.c_str(), F_OK), -1);
}

// Covers both places where a failed spool write can come to light, the next frame and the save,
// and expects the same clean-up from each.
TEST(Movie, AFailedSpoolWriteStopsTheRecording) {
  qvtest::TempDir tmp;
  Log log;
  std::unique_ptr<CaptureRec> rec;
  ASSERT_EQ(StartQTCapture(rec, log.hooks(), tmp.path().string()), 0);
  ASSERT_EQ(CaptureFrame(rec, turningFrame(0)), 0);
  // Waits until the first frame is in the spool, so that its write is done before the descriptor
  // is swapped below.
  ASSERT_EQ(FlushQTCapture(rec), 0);
  EXPECT_EQ(rec->samples.size(), 1u);
  const int full = ::open("/dev/full", O_WRONLY);
  ASSERT_GE(full, 0);
  // The recording keeps its descriptor number, but that number now leads to /dev/full, where Linux
  // fails writes with ENOSPC.
  ASSERT_GE(::dup2(full, rec->spoolFd), 0);  // the disk is full from now on
  ::close(full);
  // The frame is spooled behind the view's back; the failure stops the recording at the next
  // frame, or when the frames are saved, whichever comes first.
  struct Case {
    bool nextFrame;
  } cases[] = {{true}, {false}};
  for (const Case& c : cases) {
    // The first pass uses the recording made above. It ends with rec null, so the second pass
    // starts its own and fills its disk in the same way.
    if (!rec) {
      ASSERT_EQ(StartQTCapture(rec, log.hooks(), tmp.path().string()), 0);
      const int f = ::open("/dev/full", O_WRONLY);
      ASSERT_GE(::dup2(f, rec->spoolFd), 0);
      ::close(f);
    }
    // The log runs on through both passes, so each one counts from where it began.
    const size_t alerts = log.alerts.size();
    const std::string spoolDir = rec->spoolDir;
    // The frame is accepted even though its write will fail, because that result is not known yet.
    EXPECT_EQ(CaptureFrame(rec, turningFrame(1)), 0);
    int status = 0;
    if (c.nextFrame) {
      // How many frames get in before the failure is noticed depends on timing, so the loop goes
      // on until a call reports it. The bound of 50 keeps it from running forever.
      for (int i = 2; i < 50 && status == 0; ++i) status = CaptureFrame(rec, turningFrame(i));
    } else {
      status = EndQTCaptureToMovie("full.mov", tmp.path().string(), rec);
      EXPECT_EQ(::access((tmp / "full.mov").c_str(), F_OK), -1);
    }
    EXPECT_EQ(status, ENOSPC) << c.nextFrame;
    EXPECT_EQ(rec, nullptr);
    EXPECT_EQ(::access(spoolDir.c_str(), F_OK), -1);
    ASSERT_EQ(log.alerts.size(), alerts + 1) << c.nextFrame;
    EXPECT_NE(log.alerts.back().find("temporary folder"), std::string::npos);
  }
}

// Frames compressed side by side reach the spool in the order they were taken.
TEST(Movie, FramesReachTheSpoolInTheOrderTaken) {
  qvtest::TempDir tmp;
  Log log;
  std::unique_ptr<CaptureRec> rec;
  ASSERT_EQ(StartQTCapture(rec, log.hooks(), tmp.path().string()), 0);
  constexpr int kFrames = 40;
  for (int i = 0; i < kFrames; ++i) {
    QImage img(64, 48, QImage::Format_RGB32);
    // Red climbs from 0 to 39 * 6 = 234 as blue falls from 255 to 21, so both stay within a byte.
    img.fill(QColor(i * 6, 0, 255 - i * 6));  // each frame its own colour
    ASSERT_EQ(CaptureFrame(rec, img), 0);
  }
  // Samples are listed once their frames are written, so the list is read only after the flush.
  ASSERT_EQ(FlushQTCapture(rec), 0);
  ASSERT_EQ(rec->samples.size(), size_t(kFrames));
  const std::string spool = qvtest::readFile(rec->spoolPath);
  uint64_t at = 0;
  for (int i = 0; i < kFrames; ++i) {
    const SampleRef& s = rec->samples[size_t(i)];
    // Each sample has to start exactly where the one before it ended, which rules out gaps and
    // overlaps as well as a changed order.
    EXPECT_EQ(s.offset, at) << i;
    at += s.size;
    QImage img;
    ASSERT_TRUE(img.loadFromData(reinterpret_cast<const uchar*>(spool.data() + s.offset), int(s.size), "JPEG")) << i;
    EXPECT_NEAR(qRed(img.pixel(32, 24)), i * 6, 8) << i;
  }
  // The sizes add up to the recorded spool size, so nothing follows the last frame.
  EXPECT_EQ(at, rec->spoolSize);
  AbortQTCapture(rec);
}

TEST(Movie, AFailedMovieWriteDropsRecordingAndSpoolAndLeavesNoFile) {
  qvtest::TempDir tmp;
  Log log;
  std::unique_ptr<CaptureRec> rec;
  ASSERT_EQ(StartQTCapture(rec, log.hooks(), tmp.path().string()), 0);
  for (int i = 0; i < 3; ++i) CaptureFrame(rec, turningFrame(i));
  const std::string spoolDir = rec->spoolDir;
  // The temporary movie file cannot be created in a folder that does not exist, and that errno
  // comes back unchanged.
  EXPECT_EQ(EndQTCaptureToMovie("m.mov", tmp / "no-such-folder", rec), ENOENT);
  EXPECT_EQ(rec, nullptr);
  EXPECT_EQ(::access(spoolDir.c_str(), F_OK), -1);
  ASSERT_EQ(log.alerts.size(), 1u);
  // The 2 in the message is ENOENT, the same value the call returned.
  EXPECT_EQ(log.alerts[0], "Your Quicktime file was not created.| AddMovieResource returned an error value of 2.");

  // A name that would leave the folder is refused.
  ASSERT_EQ(StartQTCapture(rec, log.hooks(), tmp.path().string()), 0);
  CaptureFrame(rec, turningFrame(0));
  // The refusal is a negative code, which sets it apart from the positive errno values of failed
  // file calls.
  EXPECT_EQ(EndQTCaptureToMovie("../escape.mov", tmp.path().string(), rec), -37);
  // The parent of the temporary folder is where the name would have led.
  EXPECT_EQ(::access((tmp.path().parent_path() / "escape.mov").c_str(), F_OK), -1);
}

// Every layout a frame comes in (images of the common formats, a framebuffer read last row first
// in OpenGL's byte order) is recorded as the picture it holds: right way up, colours in place.
TEST(Movie, FramesOfEveryPixelLayoutKeepTheirPictureUpright) {
  // Quadrants red, green / blue, white.
  QImage picture(160, 120, QImage::Format_RGB32);
  const QColor quadrant[4] = {Qt::red, Qt::green, Qt::blue, Qt::white};
  for (int q = 0; q < 4; ++q) {
    QPainter p(&picture);
    // q % 2 picks the column and q / 2 the row: q = 2 fills from (0, 60), the lower left, with
    // blue.
    p.fillRect((q % 2) * 80, (q / 2) * 60, 80, 60, quadrant[q]);
  }
  struct Case {
    const char* name;
    std::function<int(std::unique_ptr<CaptureRec>&)> take;
  };
  // This format keeps its bytes in the order R, G, B, A on every platform, the order in which
  // OpenGL returns GL_RGBA bytes. It also serves as the source for the framebuffer case.
  const QImage rgba = picture.convertToFormat(QImage::Format_RGBA8888);
  const Case cases[] = {
      {"RGB32", [&](auto& r) { return CaptureFrame(r, picture); }},
      {"ARGB32", [&](auto& r) { return CaptureFrame(r, picture.convertToFormat(QImage::Format_ARGB32)); }},
      {"RGBX8888", [&](auto& r) { return CaptureFrame(r, picture.convertToFormat(QImage::Format_RGBX8888)); }},
      {"RGBA8888", [&](auto& r) { return CaptureFrame(r, rgba); }},
      {"RGB888", [&](auto& r) { return CaptureFrame(r, picture.convertToFormat(QImage::Format_RGB888)); }},
      {"ARGB32 premultiplied",
       [&](auto& r) { return CaptureFrame(r, picture.convertToFormat(QImage::Format_ARGB32_Premultiplied)); }},
      {"a framebuffer, last row first",
       [&](auto& r) {
         return CaptureFramePixels(r, 160, 120, PixelOrder::RGBX, true, [&](unsigned char* dst, long stride) {
           // Fills the buffer as glReadPixels would: row 0 gets picture row 119, the bottom one.
           // The true passed above tells the recorder so. Rows are stepped by the given stride in
           // bytes, which need not be assumed to equal 160 * 4.
           for (int y = 0; y < 120; ++y) std::memcpy(dst + y * stride, rgba.constScanLine(119 - y), 160 * 4);
           return true;
         });
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    qvtest::TempDir tmp;
    std::unique_ptr<CaptureRec> rec;
    // No hooks are set, so this also shows that a recording runs without them.
    ASSERT_EQ(StartQTCapture(rec, {}, tmp.path().string()), 0);
    ASSERT_EQ(c.take(rec), 0);
    ASSERT_EQ(EndQTCaptureToMovie("m.mov", tmp.path().string(), rec), 0);
    MovieInfo info;
    ASSERT_EQ(readMovie(tmp / "m.mov", &info), 0);
    ASSERT_EQ(info.samples.size(), 1u);
    const std::string file = qvtest::readFile(tmp.path() / "m.mov");
    QImage got;
    ASSERT_TRUE(got.loadFromData(reinterpret_cast<const uchar*>(file.data() + info.samples[0].offset),
                                 int(info.samples[0].size), "JPEG"));
    ASSERT_EQ(got.size(), QSize(160, 120));
    for (int q = 0; q < 4; ++q) {
      // Looks at the middle of each quadrant, (120, 90) for q = 3. That is at least 30 pixels from
      // any edge, where compression would blur the colours.
      const QColor seen = got.pixelColor((q % 2) * 80 + 40, (q / 2) * 60 + 30);
      // The three channel differences are added up. A little JPEG loss stays under 24, while red
      // and blue exchanged would give about 510.
      EXPECT_LT(std::abs(seen.red() - quadrant[q].red()) + std::abs(seen.green() - quadrant[q].green()) +
                    std::abs(seen.blue() - quadrant[q].blue()),
                24)
          << "quadrant " << q;
    }
  }
}

// A frame that could not be read is dropped; the recording goes on with the next.
TEST(Movie, AFrameThatCouldNotBeReadIsDroppedAlone) {
  qvtest::TempDir tmp;
  Log log;
  std::unique_ptr<CaptureRec> rec;
  ASSERT_EQ(StartQTCapture(rec, log.hooks(), tmp.path().string()), 0);
  ASSERT_EQ(CaptureFrame(rec, turningFrame(0)), 0);
  // The callback says that it could not fill the buffer. The call still returns 0, since the
  // recording itself has not failed.
  EXPECT_EQ(CaptureFramePixels(rec, 160, 120, PixelOrder::RGBX, true, [](unsigned char*, long) { return false; }), 0);
  ASSERT_EQ(CaptureFrame(rec, turningFrame(1)), 0);
  EXPECT_EQ(rec->count, 2);
  ASSERT_EQ(FlushQTCapture(rec), 0);
  // The dropped frame leaves no empty sample between its neighbours.
  EXPECT_EQ(rec->samples.size(), 2u);
  EXPECT_TRUE(log.alerts.empty());
}

TEST(Movie, TheReaderRefusesWhatIsNotOurKindOfMovie) {
  qvtest::TempDir tmp;
  qvtest::writeFile(tmp.path() / "text.mov", "just some text, no atoms here");
  MovieInfo info;
  // The letters "just" are read as an atom size of 0x6A757374, far past the end of the file, so
  // the search for moov stops at once.
  EXPECT_EQ(readMovie(tmp / "text.mov", &info), -1);
  EXPECT_EQ(readMovie(tmp / "missing.mov", &info), -1);
  // A movie cut short loses its moov atom.
  Log log;
  std::unique_ptr<CaptureRec> rec;
  ASSERT_EQ(StartQTCapture(rec, log.hooks(), tmp.path().string()), 0);
  CaptureFrame(rec, turningFrame(0));
  ASSERT_EQ(EndQTCaptureToMovie("cut.mov", tmp.path().string(), rec), 0);
  const std::string whole = qvtest::readFile(tmp.path() / "cut.mov");
  // moov is written last, so the cut falls inside it. Its header is still there, but its size now
  // reaches past the end of the file and find refuses it.
  qvtest::writeFile(tmp.path() / "cut.mov", whole.substr(0, whole.size() - 40));
  EXPECT_EQ(readMovie(tmp / "cut.mov", &info), -1);
}

}  // namespace
}  // namespace qv::movie
