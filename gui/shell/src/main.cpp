// QuorvelFE: the graphical application.
#include <signal.h>

#include <QApplication>
#include <QTimer>
#include <cstdio>
#include <exception>

#include "qv/fe/app.h"
#include "qv/qtgui/alerts.h"

using namespace qv;

int main(int argc, char** argv) {
  // A write past the file-size limit fails with EFBIG instead of ending the process.
  ::signal(SIGXFSZ, SIG_IGN);
  QApplication qapp(argc, argv);
  QApplication::setApplicationName("QuorvelFE");
  QApplication::setOrganizationDomain("orvanta.com");
  QApplication::setQuitOnLastWindowClosed(false);
  if (int st = InitializeApplication()) {
    std::fprintf(stderr, "QuorvelFE: start-up failed (%d)\n", st);
    return 1;
  }
  std::vector<std::string> paths;
  for (int i = 1; i < argc; ++i) paths.push_back(argv[i]);
  // The first loop turn opens the windows; the documents of the command line follow it.
  QTimer::singleShot(0, [paths] {
    DoAEOpenApplication();
    if (!paths.empty()) DoAEOpenDocuments(paths);
  });
  // The session's end quits like the Quit command.
  QObject::connect(&qapp, &QGuiApplication::commitDataRequest, [](QSessionManager&) { DoAEQuitApplication(); });
  int status = 0;
  try {
    status = QApplication::exec();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "TRY/CATCH global handler caught %s\n", e.what());
    status = 1;
  }
  return status;
}
