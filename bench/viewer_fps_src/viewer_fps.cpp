// Frames per second of the viewer on 10,000 atoms (copies of the aurka kinase) at 1024 x 768:
// 300 trackball steps, each drawn and finished (glFinish), through the viewer (--viewer) or
// through a bare loop of the same display lists and transforms without the viewer's procedures
// (--bare). Driven by bench/viewer_fps.
//   qv_viewer_fps_bench --viewer|--bare --style wire|ballspoke PDB
#include <QApplication>
#include <QElapsedTimer>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "qv/formats/convert.h"
#include "qv/viewer/widget.h"

using qv::formats::MolList;
using qv::molecule::CenterRecord;
using qv::molecule::LinkRecord;
using qv::molecule::MoleculeRecord;
using qv::molecule::StructureRecord;
using qv::viewer::kStyleBallSpoke;
using qv::viewer::kStyleWire;
using qv::viewer::MainRotate;
using qv::viewer::moleculeTransform;
using qv::viewer::Point;
using qv::viewer::resetProjection;
using qv::viewer::SetBoundsForScene;
using qv::viewer::setNearAndFar;
using qv::viewer::startMotion;
using qv::viewer::ViewedMolecule;
using qv::viewer::ViewerWidget;

namespace {

// A headless reading: a PDB file without bonds gets them from the geometry.
class BenchAlerts final : public qv::molecule::Alerts {
 public:
  // Alert texts are dropped, so a warning raised while the PDB file is read cannot hold up an
  // unattended run.
  void alert(const char*, int, int) override {}
  int question(const char*, const char*, const char*, const char* other) override {
    // The answer is a button number: 3 picks the third label when it reads "Add Bonds", and other
    // questions get 1. The test for null comes first because strcmp must not be given a null
    // label.
    return other && std::strcmp(other, "Add Bonds") == 0 ? 3 : 1;
  }
};

// Frames drawn, counted inside both paint hooks; main sets it back to zero after the first
// repaint, so the reported rate covers the timed loop alone.
int gPaints = 0;

// Appends copies of the source structure, shifted by 70 along x per copy, until 10000 atoms exist;
// the last copy is cut off where the count is reached. The source needs at least one atom, since
// the outer loop ends on the atom count. The record comes from calloc, so the caller releases its
// contents first and then the record with std::free.
MoleculeRecord* tenThousandAtoms(const MoleculeRecord* kinase) {
  auto* m = static_cast<MoleculeRecord*>(std::calloc(1, sizeof(MoleculeRecord)));
  initMolecule(m, 1);
  const StructureRecord* s = kinase->mainStructure;
  std::vector<CenterRecord*> map(size_t(s->centerCount));
  for (int copy = 0; m->mainStructure->centerCount < 10000; ++copy) {
    const int before = m->mainStructure->centerCount;
    for (int i = 0; i < s->centerCount && m->mainStructure->centerCount < 10000; ++i) {
      const CenterRecord* a = s->centers[i];
      map[size_t(i)] = insertAtom(m, a->shortLabel ? a->shortLabel : "X", a->atomicNumber, 0, 0, a->x + 70.0 * copy, a->y, a->z);
    }
    // Atoms are copied in source order, so the first `made` entries of map belong to this copy and
    // later ones still point into the copy before. With 4000 source atoms the third copy makes
    // 2000, and a bond to source atom 2500 must be left out.
    const int made = m->mainStructure->centerCount - before;
    for (int i = 0; i < s->linkCount; ++i) {
      const LinkRecord* l = s->links[i];
      const int ia = int(std::find(s->centers, s->centers + s->centerCount, l->center1) - s->centers);
      const int ib = int(std::find(s->centers, s->centers + s->centerCount, l->center2) - s->centers);
      if (ia < made && ib < made) insertLink(m, map[size_t(ia)], map[size_t(ib)], l->type);
    }
  }
  // bareFrame reads the radius of the atoms and the frame and length of the links straight from
  // the records, so both calls must come before the first frame.
  loadVDWRadius(m->mainStructure);
  orientLinks(m->mainStructure);
  return m;
}

// The same shapes and matrices the viewer uses, called straight from arrays.
void bareFrame(qv::viewer::ViewerGLX* v, ViewedMolecule* mv, int style) {
  qv::gl::GlApi* gl = v->gl;
  gl->Enable(GL_DEPTH_TEST);
  gl->ClearColor(v->backgroundRGB[0], v->backgroundRGB[1], v->backgroundRGB[2], 0);
  gl->Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  resetProjection(v);
  float m[16];
  moleculeTransform(v, mv, m);
  gl->LoadMatrixf(m);
  const StructureRecord* s = mv->molecule->mainStructure;
  // The matrix is column-major, so elements 0, 4 and 8 are its first row; their length is the zoom
  // factor as long as the matrix scales the three axes alike.
  const float scale = std::sqrt(m[0] * m[0] + m[4] * m[4] + m[8] * m[8]);
  if (style == kStyleBallSpoke) {
    gl->Enable(GL_LIGHTING);
    for (int i = 0; i < s->centerCount; ++i) {
      const CenterRecord* a = s->centers[i];
      const float x = float(a->x), y = float(a->y), z = float(a->z);
      float e[3];
      // Takes the atom centre to eye space by hand, because the sphere below is drawn under an
      // identity matrix and gets no help from the molecule's transform.
      for (int r = 0; r < 3; ++r) e[r] = m[r] * x + m[4 + r] * y + m[8 + r] * z + m[12 + r];
      gl->CallList(v->elementMaterialBase + unsigned(a->atomicNumber));
      gl->PushMatrix();
      gl->LoadIdentity();
      gl->Translatef(e[0], e[1], e[2]);
      // A quarter of the van der Waals radius, but at least 0.15: 1.2 gives 0.3, while 0.5 would
      // give 0.125 and is raised to 0.15. The zoom is multiplied in here since LoadIdentity has
      // removed it from the matrix.
      const float r = std::max(0.25f * a->vdwRadius, 0.15f) * scale;
      gl->Scalef(r, r, r);
      gl->CallList(v->sphereLists[2]);
      gl->PopMatrix();
    }
    gl->CallList(v->spokeMaterial);
    for (int i = 0; i < s->linkCount; ++i) {
      const LinkRecord* l = s->links[i];
      gl->PushMatrix();
      // Unlike the spheres, links keep the molecule's matrix: move to the first atom, turn by the
      // link's frame, then stretch z to the link's length.
      gl->Translatef(float(l->center1->x), float(l->center1->y), float(l->center1->z));
      gl->MultMatrixf(l->frame);
      gl->Scalef(0.1f, 0.1f, l->length);
      gl->CallList(v->cylinderLists[1]);
      gl->PopMatrix();
    }
  } else {
    gl->Disable(GL_LIGHTING);
    gl->LineWidth(2);
    for (int i = 0; i < s->linkCount; ++i) {
      const LinkRecord* l = s->links[i];
      for (int half = 0; half < 2; ++half) {
        // The link is drawn in two halves, z from 0 to 0.5 in the colour of center1 and from 0.5
        // to 1 in that of center2. The colour word holds red in its lowest byte, then green, then
        // blue.
        const std::uint32_t c = qv::appcore::atomLUT[(half ? l->center2 : l->center1)->atomicNumber].color;
        gl->Color3ub(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
        gl->PushMatrix();
        gl->Translatef(float(l->center1->x), float(l->center1->y), float(l->center1->z));
        gl->MultMatrixf(l->frame);
        gl->Scalef(0.1f, 0.1f, l->length);
        gl->Begin(GL_LINE_STRIP);
        gl->Vertex3f(0, 0, half ? 0.5f : 0);
        gl->Vertex3f(0, 0, half ? 0.75f : 0.25f);
        gl->Vertex3f(0, 0, half ? 1 : 0.5f);
        gl->End();
        gl->PopMatrix();
      }
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5 || (std::strcmp(argv[1], "--viewer") && std::strcmp(argv[1], "--bare"))) {
    std::fprintf(stderr, "Usage: qv_viewer_fps_bench --viewer|--bare --style wire|ballspoke PDB\n");
    return 2;
  }
  const bool bare = std::strcmp(argv[1], "--bare") == 0;
  // A style word other than "wire" selects ball and spoke.
  const int style = std::strcmp(argv[3], "wire") == 0 ? kStyleWire : kStyleBallSpoke;
  const std::string styleName = argv[3], pdb = argv[4];  // Qt takes its own options out of argv
  BenchAlerts alerts;
  qv::gl::prepareGlApplication();
  QApplication app(argc, argv);
  MolList list;
  list.SetAlerts(&alerts);
  std::string message;
  if (ReadMoleculeFile(pdb, 0, list, message) != 0 || list.Count() < 1) {
    std::fprintf(stderr, "qv_viewer_fps_bench: %s\n", message.c_str());
    return 1;
  }
  MoleculeRecord* big = tenThousandAtoms(list[0]);
  big->mainStructure->display.model = style;
  ViewerWidget w;
  w.resize(1024, 768);
  w.show();
  QApplication::processEvents();
  qv::viewer::ViewerGLX* v = w.view();
  ViewedMolecule* mv = qv::viewer::addMoleculeView(v, big);
  setNearAndFar(nullptr, v);
  SetBoundsForScene(v);
  if (bare)
    w.hooks.paint = [&](qv::gl::GlApi& api) {
      // bareFrame takes its GL interface from the view, so it must be set before the call; this
      // hook replaces the viewer's own paint procedure.
      v->gl = &api;
      ++gPaints;
      bareFrame(v, mv, style);
    };
  else {
    // The viewer's procedure is kept and wrapped, so the counter is the sole addition. It is
    // captured by copy because this local ends with the block, while the hook runs later.
    auto viewerPaint = w.hooks.paint;
    w.hooks.paint = [&, viewerPaint](qv::gl::GlApi& api) {
      ++gPaints;
      viewerPaint(api);
    };
  }
  // One frame is drawn before the clock starts, which keeps the work of a first draw out of the
  // result.
  w.repaint();
  QApplication::processEvents();
  QElapsedTimer t;
  gPaints = 0;
  t.start();
  startMotion(v, Point{384, 512});
  v->host = nullptr;  // the loop draws itself
  for (int step = 1; step <= 300; ++step) {
    // The pointer zigzags: the first coordinate runs from 374 to 393, the second from 512 to 711.
    // Step 70 gives 384 and 512 + 210 % 200 = 522.
    const Point p{short(384 + (step % 20) - 10), short(512 + 3 * step % 200)};
    MainRotate(v, p);
    // Each step drawn into the view's own frame buffer and finished.
    qv::gl::GlApi* api = w.makeCurrentGl();
    if (!api) return 1;
    w.hooks.paint(*api);
    api->Finish();
  }
  // Nanoseconds to milliseconds; 300 frames in 2500 ms are printed as 120 frames per second.
  const double ms = double(t.nsecsElapsed()) / 1e6;
  std::printf("%s %s atoms %d bonds %d frames %d time %.1f ms fps %.2f\n", bare ? "bare" : "viewer", styleName.c_str(),
              big->mainStructure->centerCount, big->mainStructure->linkCount, gPaints, ms, 1000.0 * gPaints / ms);
  w.doneCurrent();
  // The host was detached for the loop and is put back before the view is taken apart.
  v->host = &w;
  // The view's entities refer to the molecule, so they go first, then the molecule's contents,
  // then the record itself.
  qv::viewer::freeMolEntityPools(&v->molecules);
  v->curView = nullptr;
  freeMoleculeData(big);
  std::free(big);
  return 0;
}
