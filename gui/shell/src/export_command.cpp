// The Export menu: every kind goes through the export dialog, which takes the view's pictures and
// its movie recording from the main window.
#include <QFileInfo>

#include "qv/documents/list_doc.h"
#include "qv/export/export_dialog.h"
#include "qv/shell/app.h"
#include "qv/shell/jobctl.h"
#include "qv/shell/sheet_windows.h"
#include "qv/shell/windows.h"
#include "qv/movie/view_recorder.h"
#include "qv/plot/plots.h"
#include "qv/appcore/app_prefs.h"
#include "qv/appcore/file_access.h"

using qv::appcore::pathParent;
using qv::molecule::OSType;
using qv::molecule::fourCC;
using qv::molecule::kErrNotHandled;
using qv::plot::PlotWriteSheetBlocks;

namespace qv::shell {

namespace {

// Takes the bytes from the most significant down, so 0x4D6F6F56 gives "MooV". The result is always
// four characters, padding spaces included, and the comparison with "MooV" in ExportCommand relies
// on that.
std::string kindText(OSType id) {
  std::string k(4, ' ');
  for (int i = 0; i < 4; ++i) k[static_cast<size_t>(i)] = static_cast<char>((id >> (24 - 8 * i)) & 0xFF);
  return k;
}

// Null when there is no main window. It is looked up at each use and not kept, so the callbacks
// below notice a window that has gone.
movie::ViewRecorder* recorder() { return app().mainWindow ? app().mainWindow->recorder() : nullptr; }

void recordingEnded() {
  if (!app().mainWindow) return;
  app().mainWindow->statusBarWidget()->setCaptureIndicator(false);
  app().mainWindow->updateTitle();
}

// The callbacks capture nothing and read the application's state when the dialog calls them, so
// they act on the list and window current at that moment, not on those present when the menu was
// chosen.
exporting::ExportCapture viewCapture() {
  exporting::ExportCapture c;
  c.image = [](const std::string& kind, const std::string& path, bool screenSize) {
    return exportImage(fourCC(kind.c_str()), QString::fromStdString(path), screenSize);
  };
  c.highResolution = std::max(app().workspace.settings().mainPreferences.clipresolution, 1);
  c.recording = [] { return recorder() && recorder()->recording(); };
  c.startMovie = [] { return ToggleMovieRecording(); };
  // The indicator and the title are reset before the status is returned, so a failed save also
  // leaves the window out of its recording state.
  c.endMovie = [](const std::string& name, const std::string& folder) -> int {
    movie::ViewRecorder* r = recorder();
    if (!r) return kErrNotHandled;
    const int st = r->save(name, folder);
    recordingEnded();
    return st;
  };
  c.abortMovie = [] {
    if (movie::ViewRecorder* r = recorder()) r->abandon();
    recordingEnded();
  };
  c.saveList = []() -> int { return app().current ? SaveWithAutoPrompt(app().current->doc, fourCC("save")) : molecule::kErrCancelled; };
  c.spreadsheetText = [](const std::string& name, const std::string& folder) -> int {
    return app().current ? ExportSpreadsheetData(app().current->list.record(), name, folder) : kErrNotHandled;
  };
  // Without a support folder the tool's path keeps its default value.
  if (const std::string support = SharedSupportFolder(); !support.empty()) c.diskImageTool = support + "/qv_diskimage";
  return c;
}

}  // namespace

int ExportCommand(OSType id) {
  ListEntry* e = app().current;
  const std::string kind = kindText(id);
  std::string folder;
  // A list not yet saved as a package leaves the folder empty.
  if (e && !e->list.packagePath().empty()) folder = pathParent(e->list.packagePath());
  // A list written by an export carries the plots as they are now.
  if (e && e->list.record()) PlotWriteSheetBlocks(e->list.record(), e->list.docs().sheet.plots);
  exporting::ExportCapture capture = viewCapture();
  if (kind == "MooV" && recorder() && !recorder()->recording() && recorder()->hasFrames()) {
    // A recording paused for its name is still the one to write.
    capture.recording = [] { return true; };
  }
  // With no list open the dialog still runs, given null documents and index 0.
  return exporting::ExportFile(kind, e ? &e->list.docs() : nullptr, e ? e->list.current() : 0, capture,
                               app().mainWindow, folder);
}

}  // namespace qv::shell
