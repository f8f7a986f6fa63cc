// Screenshots against stored pictures, for the window tests (header-only: only tests that link
// Qt include it). Same size and a mean channel difference within the tolerance; a failing shot is
// left as /tmp/<name>.actual.png to look at.
#pragma once

#include <gtest/gtest.h>

#include <QImage>
#include <QString>
#include <cstdlib>
#include <string>

namespace qvtest {

enum class MissingScreen { store, fail };

struct ScreenStore {
  std::string dir;                               // where <name>.png lies
  const char* updateVariable = "QV_UPDATE_SCREENS";  // set: the shot is stored instead of compared
  MissingScreen missing = MissingScreen::store;  // a first run stores the picture, or fails
  const char* howToMake = nullptr;               // named in the failure when missing fails
};

inline ::testing::AssertionResult matchesStoredScreen(const QImage& shotIn, const ScreenStore& store, const std::string& name,
                                                      double tolerance) {
  const QImage shot = shotIn.convertToFormat(QImage::Format_RGB32);
  const QString path = QString::fromStdString(store.dir + "/" + name + ".png");
  QImage ref(path);
  if (std::getenv(store.updateVariable) || (ref.isNull() && store.missing == MissingScreen::store)) {
    shot.save(path);
    return ::testing::AssertionSuccess() << "stored " << path.toStdString();
  }
  if (ref.isNull())
    return ::testing::AssertionFailure() << "no stored picture " << path.toStdString()
                                         << (store.howToMake ? std::string(" (") + store.howToMake + " makes them)" : "");
  ref = ref.convertToFormat(QImage::Format_RGB32);
  const QString actual = QString::fromStdString("/tmp/" + name + ".actual.png");
  if (ref.size() != shot.size()) {
    shot.save(actual);
    return ::testing::AssertionFailure() << name << ": size " << shot.width() << "x" << shot.height() << " against "
                                         << ref.width() << "x" << ref.height();
  }
  double sum = 0;
  for (int y = 0; y < ref.height(); ++y) {
    const auto* a = reinterpret_cast<const QRgb*>(ref.constScanLine(y));
    const auto* b = reinterpret_cast<const QRgb*>(shot.constScanLine(y));
    for (int x = 0; x < ref.width(); ++x)
      sum += std::abs(qRed(a[x]) - qRed(b[x])) + std::abs(qGreen(a[x]) - qGreen(b[x])) + std::abs(qBlue(a[x]) - qBlue(b[x]));
  }
  const double mean = sum / (3.0 * ref.width() * ref.height());
  if (mean > tolerance) {
    shot.save(actual);
    return ::testing::AssertionFailure() << name << ": mean difference " << mean << " above " << tolerance;
  }
  return ::testing::AssertionSuccess();
}

}  // namespace qvtest
