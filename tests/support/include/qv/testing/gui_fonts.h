// The one font the window tests draw text with (header-only: only tests that link Qt include it).
// The stored pictures were drawn in DejaVu Sans from fonts-dejavu-core; a machine with more fonts
// would otherwise answer the families the code asks for ("Helvetica", the platform's "Sans Serif")
// with another face and move the text of every picture. bin/gui-run gives fontconfig a file that
// sees only that package; this loads the face itself, makes it the application's font and checks
// that the families the drawing code names resolve to it.
#pragma once

#include <QApplication>
#include <QFont>
#include <QFontDatabase>
#include <QFontInfo>
#include <QString>
#include <QStringList>
#include <cstdio>

namespace qvtest {

inline constexpr const char* kTestFontFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
inline constexpr const char* kTestFontFamily = "DejaVu Sans";
// The size of the bare X server's application font, at which the stored pictures were drawn.
inline constexpr int kTestFontPoints = 9;

// The face a family resolves to here, as Qt matches it.
inline QString resolvedFamily(const QString& family) {
  QFont f(family);
  f.setPixelSize(12);
  return QFontInfo(f).family();
}

// After the application object exists. False (with a message on stderr) when the font file is
// missing or a family the code names would be drawn in another face.
inline bool useTestFont() {
  const int id = QFontDatabase::addApplicationFont(QString::fromLatin1(kTestFontFile));
  const QStringList families = QFontDatabase::applicationFontFamilies(id);
  if (id < 0 || !families.contains(QString::fromLatin1(kTestFontFamily))) {
    std::fprintf(stderr, "window tests: cannot load %s (fonts-dejavu-core; scripts/bootstrap installs it)\n", kTestFontFile);
    return false;
  }
  QFont app(QString::fromLatin1(kTestFontFamily), kTestFontPoints);
  QApplication::setFont(app);
  for (const char* asked : {"Helvetica", "Sans Serif", kTestFontFamily}) {
    const QString got = resolvedFamily(QString::fromLatin1(asked));
    if (got != QString::fromLatin1(kTestFontFamily)) {
      std::fprintf(stderr,
                   "window tests: \"%s\" is drawn in %s, not %s; run them under tests/support/bin/gui-run, whose "
                   "font configuration sees fonts-dejavu-core alone\n",
                   asked, got.toLocal8Bit().constData(), kTestFontFamily);
      return false;
    }
  }
  return true;
}

}  // namespace qvtest
