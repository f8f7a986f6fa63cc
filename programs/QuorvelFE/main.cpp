// QuorvelFE: the graphical application.
#include <signal.h>

#include <QApplication>
#include <QGuiApplication>
#include <QOpenGLContext>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "qv/shell/app.h"
#include "qv/shell/jobctl.h"
#include "qv/gl/context.h"
#include "qv/qtgui/alerts.h"

using qv::molecule::fourCC;
using qv::qtgui::AlertRequest;
using qv::qtgui::answerFor;
using qv::qtgui::setAlertScript;
using qv::shell::DoAEOpenApplication;
using qv::shell::DoAEOpenDocuments;
using qv::shell::DoAEQuitApplication;
using qv::shell::InitializeApplication;
using qv::shell::QuorvelCommandHandler;
using qv::shell::ReleaseCarbonAppTCPSocket;

namespace {
std::vector<std::string> splitList(const char* text) {
  std::vector<std::string> out;
  if (!text) return out;
  std::string cur;
  for (const char* p = text;; ++p) {
    if (*p == ',' || *p == '\0') {
      if (!cur.empty()) out.push_back(cur);
      cur.clear();
      if (!*p) break;
    } else {
      cur += *p;
    }
  }
  return out;
}
}  // namespace

int main(int argc, char** argv) {
  // Before any display or preference is touched.
  for (int i = 1; i < argc; ++i)
    if (std::string(argv[i]) == "--help") {
      std::fputs("Usage: QuorvelFE [document ...]\n"
                 "  The Quorvel application: opens the molecule files, lists and other documents named.\n"
                 "  The job programs are found in ../SharedSupport (or $QUOR_EXEC).\n",
                 stdout);
      return 0;
    }
  // A write past the file-size limit fails with EFBIG instead of ending the process.
  ::signal(SIGXFSZ, SIG_IGN);
  // The 3D views share one compatibility-profile context set up before the application object.
  qv::gl::prepareGlApplication();
  QApplication qapp(argc, argv);
  QApplication::setApplicationName("QuorvelFE");
  QApplication::setOrganizationDomain("orvanta.com");
  QApplication::setQuitOnLastWindowClosed(false);
  {
    // Every window holds a 3D view: without an OpenGL context Qt would fail inside the first one.
    QOpenGLContext probe;
    if (!probe.create()) {
      std::fprintf(stderr, "QuorvelFE: cannot start: no OpenGL context can be made on the \"%s\" platform\n",
                   QGuiApplication::platformName().toLocal8Bit().constData());
      return 1;
    }
  }
  if (int st = InitializeApplication()) {
    std::fprintf(stderr, "QuorvelFE: start-up failed (%d)\n", st);
    return 1;
  }
  std::vector<std::string> paths;
  for (int i = 1; i < argc; ++i) paths.push_back(argv[i]);
  // Scripted runs: QUORVEL_FE_ALERTS answers the alerts in order with button texts, and
  // QUORVEL_FE_SCRIPT gives commands (four characters, or "quit") run after the documents open.
  std::vector<std::string> answers = splitList(std::getenv("QUORVEL_FE_ALERTS"));
  if (!answers.empty()) {
    auto queue = std::make_shared<std::vector<std::string>>(answers);
    setAlertScript([queue](const AlertRequest& r) {
      std::fprintf(stderr, "QuorvelFE alert: %s\n", r.message.c_str());
      if (queue->empty()) return 0;
      const std::string a = queue->front();
      queue->erase(queue->begin());
      return answerFor(r, a);
    });
  }
  const std::vector<std::string> script = splitList(std::getenv("QUORVEL_FE_SCRIPT"));
  // The first loop turn opens the windows; the documents of the command line follow it.
  QTimer::singleShot(0, [paths, script] {
    DoAEOpenApplication();
    if (!paths.empty()) DoAEOpenDocuments(paths);
    for (const std::string& c : script) {
      if (c == "quit") DoAEQuitApplication();
      else if (c.size() == 4) QuorvelCommandHandler(fourCC(c));
    }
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
  ReleaseCarbonAppTCPSocket();
  return status;
}
