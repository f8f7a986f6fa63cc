// Time from a click on a surface's box in the palette to the first finished frame that shows it
// (its file read, colours assigned, the view drawn), beside a bare loop that only uploads and
// draws the same strips. Prints both times and their ratio. Usage: qv_surface_show_bench PACKAGE
#include <QApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "qv/documents/surfaces_doc.h"
#include "qv/gl/context.h"
#include "qv/gl/gl_api.h"
#include "qv/surfacegui/surface_palette.h"
#include "qv/viewer/surface_view.h"
#include "qv/viewer/widget.h"

namespace {
// Takes a copy, so the caller's times keep their order. Seven values give the fourth smallest,
// which a single slow round cannot shift far; an empty vector is not allowed.
double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}
}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "Usage: qv_surface_show_bench PACKAGE\n");
    return 2;
  }
  qv::gl::prepareGlApplication();
  QApplication app(argc, argv);
  qv::documents::MolDoc doc;
  // The rounds below take entities[0] without a check and rely on this exit.
  if (qv::documents::OpenMolDoc(doc, argv[1]) != 0 || doc.surfaces.entities.empty()) {
    std::fprintf(stderr, "qv_surface_show_bench: %s has no surfaces\n", argv[1]);
    return 1;
  }
  qv::molecule::loadVDWRadius(doc.molecule()->mainStructure);
  qv::viewer::ViewerWidget w;
  w.resize(800, 600);
  w.show();
  QApplication::processEvents();
  qv::viewer::ViewerGLX* v = w.view();
  v->eyeDistance = v->focalDistance;
  v->displayFlags |= qv::viewer::kDisplaySurfaces;
  qv::viewer::ViewedMolecule* mv = qv::viewer::addMoleculeView(v, doc.molecule());
  qv::surfacegui::SurfacePalette palette;
  qv::surfacegui::SurfaceTarget t;
  t.molecules = {&doc};
  palette.setTarget(t);
  // Finish waits until the drawing is complete; without it the clock would stop when the commands
  // were merely queued. The captures are references, so the document, widget and view must outlive
  // the connection.
  QObject::connect(&palette, &qv::surfacegui::SurfacePalette::surfacesChanged, [&](const auto&) {
    qv::viewer::showSurfaces(mv, doc.surfaces);
    w.repaint();
    w.makeCurrent();
    if (v->gl) v->gl->Finish();
  });
  std::vector<double> show, bare;
  for (int round = 0; round < 7; ++round) {
    QTreeWidgetItem* row = palette.table()->topLevelItem(0);
    QElapsedTimer timer;
    timer.start();
    // The timing counts on the handler above running inside this call, so that the next line reads
    // the clock after the finished frame.
    row->setCheckState(qv::surfacegui::SurfacePalette::kShown, Qt::Checked);
    show.push_back(timer.nsecsElapsed() * 1e-9);
    // The bare loop: the same strips and colours drawn straight from the record.
    const qv::surfaces::Surface& s = *doc.surfaces.entities[0]->firstSurface();
    w.makeCurrent();
    qv::gl::GlApi* g = v->gl;
    if (!g) {
      std::fprintf(stderr, "qv_surface_show_bench: no GL context\n");
      return 1;
    }
    timer.restart();
    g->Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    // The strips lie end to end in one vertex array, and base is where the current one starts:
    // with lengths 5 and 4, the second covers vertices 5 to 8.
    size_t base = 0;
    for (int32_t len : s.mesh[0].stripLengths) {
      g->Begin(GL_TRIANGLE_STRIP);
      for (int32_t k = 0; k < len; ++k) {
        const qv::surfaces::Point& p = s.mesh[0].vertices[base + size_t(k)];
        // Colour and normal must be set before Vertex3f, which takes the current ones. The clamp
        // keeps the index within 0 to 256, so -1 draws with entry 0.
        v->glProcs.C4fv(v, v->propertyLUT.normal[std::clamp(s.colourIndex[base + size_t(k)], 0, 256)].rgba);
        g->Normal3f(p.nx, p.ny, p.nz);
        g->Vertex3f(p.x, p.y, p.z);
      }
      g->End();
      base += size_t(len);
    }
    // Ends the bare timing at the same point as the handler does, with the drawing complete, so
    // that the ratio compares like with like.
    g->Finish();
    bare.push_back(timer.nsecsElapsed() * 1e-9);
    // Clears the box outside both timings. Qt reports no change for a box that is already checked,
    // so without this the next round would show nothing.
    row->setCheckState(qv::surfacegui::SurfacePalette::kShown, Qt::Unchecked);
    QApplication::processEvents();
  }
  const double a = median(show), b = median(bare);
  std::printf("surface shown from a palette click: %.4f s (median of %zu)\n", a, show.size());
  std::printf("bare upload and draw of the same strips: %.4f s\n", b);
  std::printf("ratio: %.2f (goal: under 0.2 s and at most 1.5)\n", a / b);
  // Both goals must hold for exit code 0: 0.15 s against 0.12 s is a ratio of 1.25 and passes,
  // while 0.15 s against 0.09 s is 1.67 and returns 2.
  return a < 0.2 && a / b <= 1.5 ? 0 : 2;
}
