// Screenshots against stored pictures, for the window tests (header-only: only tests that link
// Qt include it). Same size and a mean channel difference within the tolerance; a failing shot is
// left as /tmp/<name>.actual.png to look at.
#pragma once

#include <gtest/gtest.h>

#include <QImage>
#include <QString>
#include <cstdlib>
#include <optional>
#include <string>

namespace qvtest {

enum class MissingScreen { store, fail };

struct ScreenStore {
  std::string dir;                               // where <name>.png lies
  const char* updateVariable = "QV_UPDATE_SCREENS";  // set: the shot is stored instead of compared
  MissingScreen missing = MissingScreen::store;  // a first run stores the picture, or fails
  const char* howToMake = nullptr;               // named in the failure when missing fails
};

// The stored picture and the shot, both RGB32, or the result that ends the comparison early
// (stored, missing, or of another size).
struct ScreenPair {
  QImage shot, ref;
  QString actual;  // where a failing shot is left
  std::optional<::testing::AssertionResult> done;
};

inline ScreenPair loadStoredScreen(const QImage& shotIn, const ScreenStore& store, const std::string& name) {
  ScreenPair p;
  p.shot = shotIn.convertToFormat(QImage::Format_RGB32);
  const QString path = QString::fromStdString(store.dir + "/" + name + ".png");
  p.ref = QImage(path);
  if (std::getenv(store.updateVariable) || (p.ref.isNull() && store.missing == MissingScreen::store)) {
    p.shot.save(path);
    p.done = ::testing::AssertionSuccess() << "stored " << path.toStdString();
    return p;
  }
  if (p.ref.isNull()) {
    p.done = ::testing::AssertionFailure() << "no stored picture " << path.toStdString()
                                           << (store.howToMake ? std::string(" (") + store.howToMake + " makes them)" : "");
    return p;
  }
  p.ref = p.ref.convertToFormat(QImage::Format_RGB32);
  p.actual = QString::fromStdString("/tmp/" + name + ".actual.png");
  if (p.ref.size() != p.shot.size()) {
    p.shot.save(p.actual);
    p.done = ::testing::AssertionFailure() << name << ": size " << p.shot.width() << "x" << p.shot.height()
                                           << " against " << p.ref.width() << "x" << p.ref.height();
  }
  return p;
}

// Same size and a mean channel difference within the tolerance.
inline ::testing::AssertionResult matchesStoredScreen(const QImage& shotIn, const ScreenStore& store, const std::string& name,
                                                      double tolerance) {
  ScreenPair p = loadStoredScreen(shotIn, store, name);
  if (p.done) return *p.done;
  double sum = 0;
  for (int y = 0; y < p.ref.height(); ++y) {
    const auto* a = reinterpret_cast<const QRgb*>(p.ref.constScanLine(y));
    const auto* b = reinterpret_cast<const QRgb*>(p.shot.constScanLine(y));
    for (int x = 0; x < p.ref.width(); ++x)
      sum += std::abs(qRed(a[x]) - qRed(b[x])) + std::abs(qGreen(a[x]) - qGreen(b[x])) + std::abs(qBlue(a[x]) - qBlue(b[x]));
  }
  const double mean = sum / (3.0 * p.ref.width() * p.ref.height());
  if (mean > tolerance) {
    p.shot.save(p.actual);
    return ::testing::AssertionFailure() << name << ": mean difference " << mean << " above " << tolerance;
  }
  return ::testing::AssertionSuccess();
}

// Same size and at least 99.5 % of the pixels within 8 in every channel (the drawn views' rule).
inline ::testing::AssertionResult matchesStoredPicture(const QImage& shotIn, const ScreenStore& store,
                                                       const std::string& name) {
  ScreenPair p = loadStoredScreen(shotIn, store, name);
  if (p.done) return *p.done;
  long bad = 0;
  for (int y = 0; y < p.ref.height(); ++y) {
    const auto* a = reinterpret_cast<const QRgb*>(p.ref.constScanLine(y));
    const auto* b = reinterpret_cast<const QRgb*>(p.shot.constScanLine(y));
    for (int x = 0; x < p.ref.width(); ++x)
      if (std::abs(qRed(a[x]) - qRed(b[x])) > 8 || std::abs(qGreen(a[x]) - qGreen(b[x])) > 8 ||
          std::abs(qBlue(a[x]) - qBlue(b[x])) > 8)
        ++bad;
  }
  const double share = double(bad) / (double(p.ref.width()) * p.ref.height());
  if (share > 0.005) {
    p.shot.save(p.actual);
    return ::testing::AssertionFailure() << name << ": " << share * 100 << " % of the pixels differ";
  }
  return ::testing::AssertionSuccess();
}

}  // namespace qvtest
