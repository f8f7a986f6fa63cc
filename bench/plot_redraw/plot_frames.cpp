// Frame time of the main view of a 100-atom molecule (the first 100 atoms of the viewer's stored
// protein fragment, ball and spoke) at 1024 x 768 with its IR spectrum shown (294 bands broadened
// over 4000 points) or without it: 300 trackball steps, each drawn and finished (glFinish).
// Driven by bench/plot_redraw/run.
//   qv_plot_frames_bench --plot|--no-plot SDF
#include <QApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "qv/documents/properties.h"
#include "qv/formats/convert.h"
#include "qv/plot/band_plots.h"
#include "qv/plot/plot_draw.h"
#include "qv/viewer/widget.h"

using qv::molecule::CenterRecord;
using qv::molecule::LinkRecord;
using qv::molecule::MoleculeRecord;
using qv::molecule::StructureRecord;

namespace {

// Cuts a molecule down to a fixed number of atoms, gives it synthetic bands and times a fixed
// trackball path drawn through the viewer's own paint hook. The properties are declared before the
// plot is made from the list. After one untimed repaint the view is detached from its widget, and
// main's loop rotates, draws and waits for GL by itself. List and view refer to the same record,
// so it is released last.
MoleculeRecord* firstAtoms(const MoleculeRecord* source, int count) {
  auto* m = static_cast<MoleculeRecord*>(std::calloc(1, sizeof(MoleculeRecord)));
  initMolecule(m, 1);
  const StructureRecord* s = source->mainStructure;
  const int n = std::min(count, s->centerCount);
  // Maps source positions to new atoms; entries from n on stay null and must not be used for
  // links.
  std::vector<CenterRecord*> map(size_t(s->centerCount), nullptr);
  for (int i = 0; i < n; ++i) {
    const CenterRecord* a = s->centers[i];
    map[size_t(i)] = insertAtom(m, a->shortLabel ? a->shortLabel : "X", a->atomicNumber, 0, 0, a->x, a->y, a->z);
  }
  for (int i = 0; i < s->linkCount; ++i) {
    const LinkRecord* l = s->links[i];
    const long ia = std::find(s->centers, s->centers + s->centerCount, l->center1) - s->centers;
    const long ib = std::find(s->centers, s->centers + s->centerCount, l->center2) - s->centers;
    // A link survives only if both ends were kept. With 100 atoms, one joining positions 99 and
    // 100 is dropped. An end that find does not locate yields centerCount, which is at least n, so
    // that link goes as well.
    if (ia < n && ib < n) insertLink(m, map[size_t(ia)], map[size_t(ib)], l->type);
  }
  loadVDWRadius(m->mainStructure);
  orientLinks(m->mainStructure);
  return m;
}

// Hands the values over in a malloc block of their own, which this function does not free, so the
// caller's vector may go away.
void declare(MoleculeRecord* m, const char* name, const std::vector<double>& values) {
  auto* v = static_cast<double*>(std::malloc(values.size() * sizeof(double)));
  std::memcpy(v, values.data(), values.size() * sizeof(double));
  qv::documents::propDeclareValue(qv::documents::molProps(m), name, int(values.size()), 1, v);
}

}  // namespace

int main(int argc, char** argv) {
  // strcmp gives nonzero on a mismatch, so this refuses an option that matches neither word.
  if (argc != 3 || (std::strcmp(argv[1], "--plot") && std::strcmp(argv[1], "--no-plot"))) {
    std::fprintf(stderr, "Usage: qv_plot_frames_bench --plot|--no-plot SDF\n");
    return 2;
  }
  const bool withPlot = std::strcmp(argv[1], "--plot") == 0;
  const std::string sdf = argv[2];
  qv::gl::prepareGlApplication();
  QApplication app(argc, argv);
  qv::documents::InstallPropertyReleaseHooks();
  qv::formats::MolList file;
  std::string message;
  if (qv::formats::ReadMoleculeFile(sdf, 0, file, message) != 0 || file.Count() < 1) {
    std::fprintf(stderr, "qv_plot_frames_bench: %s\n", message.c_str());
    return 1;
  }
  MoleculeRecord* m = firstAtoms(file[0], 100);
  m->mainStructure->display.model = qv::viewer::kStyleBallSpoke;
  // 3N - 6 modes spread over the usual range, with made-up but fixed intensities.
  const int modes = 3 * m->mainStructure->centerCount - 6;
  std::vector<double> freq, intens;
  // 100 atoms give 294 modes. The bands start at 400 and climb by about 10.9 each to about 3589,
  // each shifted by at most 7; the intensities stay between 5 and 100, so no band vanishes.
  for (int i = 0; i < modes; ++i) {
    freq.push_back(400 + 3200.0 * i / modes + 7 * std::sin(i * 1.7));
    intens.push_back(5 + 95 * std::fabs(std::sin(i * 0.37)));
  }
  declare(m, "FREQ_VAL", freq);
  declare(m, "IR_INTENS", intens);
  qv::molecule::MoleculeList list{};
  // The list borrows this local array and the record in it, so both must stay alive until the
  // plots are disposed of.
  MoleculeRecord* records[1] = {m};
  list.molecules = records;
  list.moleculeCount = 1;
  list.currentIndex = 0;

  qv::viewer::ViewerWidget w;
  w.resize(1024, 768);
  w.show();
  QApplication::processEvents();
  qv::viewer::ViewerGLX* v = w.view();
  v->eyeDistance = v->focalDistance;
  qv::viewer::ViewedMolecule* mv = qv::viewer::addMoleculeView(v, m);
  v->curView = mv;
  if (withPlot) {
    if (!qv::plot::AddIRPlot(&list)) return 1;
    v->molecules->plots = &list;
    v->molecules->drawPlots = qv::plot::PlotDrawForView;
    v->displayFlags |= qv::viewer::kDisplayPlots;
  }
  qv::viewer::setNearAndFar(nullptr, v);
  qv::viewer::SetBoundsForScene(v);
  int paints = 0;
  // The original hook is kept because the wrapper replaces it and still has to call it; the
  // wrapper adds the count that the average is divided by.
  auto viewerPaint = w.hooks.paint;
  w.hooks.paint = [&, viewerPaint](qv::gl::GlApi& api) {
    ++paints;
    viewerPaint(api);
  };
  // Draws one frame before the clock starts, so first-frame work is not timed; the count is then
  // reset to leave it out.
  w.repaint();
  QApplication::processEvents();
  QElapsedTimer t;
  paints = 0;
  t.start();
  qv::viewer::startMotion(v, qv::viewer::Point{384, 512});
  v->host = nullptr;  // the loop draws itself
  for (int step = 1; step <= 300; ++step) {
    // x sweeps 374 to 393 and y 512 to 711, both inside the window. Step 70 gives x = 384 + 10 -
    // 10 = 384 and y = 512 + 210 % 200 = 522.
    const qv::viewer::Point p{short(384 + (step % 20) - 10), short(512 + 3 * step % 200)};
    qv::viewer::MainRotate(v, p);
    qv::gl::GlApi* api = w.makeCurrentGl();
    if (!api) return 1;
    w.hooks.paint(*api);
    // Waits until GL has carried out the commands, so the time covers the rendering and not just
    // its submission.
    api->Finish();
  }
  const double ms = double(t.nsecsElapsed()) / 1e6;
  std::printf("%s atoms %d bands %d frames %d time %.1f ms frame %.3f ms\n", withPlot ? "plot" : "no-plot",
              m->mainStructure->centerCount, modes, paints, ms, ms / paints);
  w.doneCurrent();
  // Restores the host removed before the loop, ahead of the teardown.
  v->host = &w;
  qv::plot::PlotDisposeListPlots(&list);
  qv::viewer::freeMolEntityPools(&v->molecules);
  // The widget is destroyed only when main returns, after the record is gone, so its view must not
  // keep a pointer to the viewed molecule.
  v->curView = nullptr;
  freeMoleculeData(m);
  // Matches the calloc in firstAtoms; the contents have to be released first, while the record can
  // still be read.
  std::free(m);
  return 0;
}
