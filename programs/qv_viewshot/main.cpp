// qv_viewshot FILE [options]: draws a molecule file through the viewer's capture path into a PNG.
//   --style wire|ballwire|tube|ballspoke|spacefill   (default ballspoke)
//   --size WxH (default 512x384)   --ortho   --scale F (image magnification, tiled)
//   --turn AXIS:DEG (x, y or z; repeatable)   --out FILE.png   --pick X,Y (prints kind and label)
// A developer's tool: it needs an X display (or QT_QPA_PLATFORM=offscreen).
#include <QApplication>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "qv/formats/convert.h"
#include "qv/documents/surfaces_doc.h"
#include "qv/viewer/surface_view.h"
#include "qv/viewer/widget.h"

using qv::formats::MolList;
using qv::molecule::CenterRecord;
using qv::molecule::LinkRecord;
using qv::molecule::MoleculeRecord;
using qv::molecule::elementSymbol;

using namespace qv::viewer;

namespace {
int usage() {
  std::fprintf(stderr,
               "Usage: qv_viewshot FILE [--style S] [--size WxH] [--ortho] [--scale F] [--turn AXIS:DEG]... "
               "[--out FILE.png] [--pick X,Y] [--surface N|all]\n");
  return 2;
}

// The position in the list is the code, so "tube" gives 2, and an unknown name gives -1. The
// result is stored directly as the display model, so the order must match the viewer's style
// constants.
int styleCode(const std::string& s) {
  const char* names[] = {"wire", "ballwire", "tube", "ballspoke", "spacefill"};
  for (int i = 0; i < 5; ++i)
    if (s == names[i]) return i;
  return -1;
}
}  // namespace

int main(int argc, char** argv) {
  // Looked for ahead of all other parsing, so --help wins wherever it stands and needs no display.
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], "--help") == 0) {
      std::fputs("Usage: qv_viewshot FILE [--style S] [--size WxH] [--ortho] [--scale F] [--turn AXIS:DEG]... "
                 "[--out FILE.png] [--pick X,Y] [--surface N|all]\n"
                 "  Draws a molecule file through the viewer's capture path into a PNG. --surface shows the\n"
                 "  document's surface N (from 1, as --surfaces of qv_molconv lists them) or all of them.\n",
                 stdout);
      return 0;
    }
  if (argc < 2) return usage();
  std::string file, out = "viewshot.png", pick, surface;
  int style = kStyleBallSpoke, width = 512, height = 384, scale = 1, ortho = 0;
  std::vector<std::pair<char, float>> turns;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    // Takes the following argument and moves i past it. At the end of the line it gives an empty
    // string, which the style, size, scale, turn and surface checks turn into the usage text.
    auto next = [&]() -> std::string { return i + 1 < argc ? argv[++i] : ""; };
    if (a == "--style") {
      style = styleCode(next());
      if (style < 0) return usage();
    } else if (a == "--size") {
      if (std::sscanf(next().c_str(), "%dx%d", &width, &height) != 2 || width < 1 || height < 1 || width > 8192 || height > 8192)
        return usage();
    } else if (a == "--ortho") {
      ortho = 1;
    } else if (a == "--scale") {
      scale = std::atoi(next().c_str());
      if (scale < 1 || scale > 16) return usage();
    } else if (a == "--turn") {
      const std::string t = next();
      // For "y:90" the axis is the first character and the angle starts at the third; three
      // characters are the least that can hold both.
      if (t.size() < 3 || t[1] != ':' || !std::strchr("xyz", t[0])) return usage();
      turns.emplace_back(t[0], float(std::atof(t.c_str() + 2)));
    } else if (a == "--out") {
      out = next();
    } else if (a == "--pick") {
      pick = next();
    } else if (a == "--surface") {
      surface = next();
      // Numbers below 1 are refused here, which leaves 0 free to mean "all" further down.
      if (surface != "all" && std::atoi(surface.c_str()) < 1) return usage();
    } else if (!a.empty() && a[0] == '-') {
      return usage();
    } else {
      // With several bare words the last one is the file.
      file = a;
    }
  }
  if (file.empty()) return usage();
  qv::gl::prepareGlApplication();
  // Built after the arguments are parsed, so a usage error needs no display. Qt's own switches,
  // such as -platform, have by then been refused as unknown.
  QApplication app(argc, argv);
  MolList list;
  std::string message;
  // With surfaces the file is a molecule document; its entities are switched on as asked.
  qv::documents::MolDoc doc;
  // Points into doc or list, whichever was loaded. Both are declared in main's own scope, so the
  // molecule outlasts the view drawn from it.
  MoleculeRecord* m = nullptr;
  if (!surface.empty()) {
    if (qv::documents::OpenMolDoc(doc, file) != 0 || !doc.molecule()) {
      std::fprintf(stderr, "qv_viewshot: \"%s\" could not be read as a molecule document\n", file.c_str());
      return 1;
    }
    m = doc.molecule();
    // Zero stands for all surfaces, and it passes the range test below even for a document that
    // has none.
    const size_t n = surface == "all" ? 0 : size_t(std::atoi(surface.c_str()));
    if (n > doc.surfaces.entities.size()) {
      std::fprintf(stderr, "qv_viewshot: the document has %zu surfaces\n", doc.surfaces.entities.size());
      return 1;
    }
    // The call toggles, so the present state is tested first. With N = 2 of three surfaces, the
    // second is switched on if its state is 0, and the first and third are toggled if theirs is 1.
    // A surface that cannot be shown is reported and the run goes on.
    for (size_t i = 0; i < doc.surfaces.entities.size(); ++i) {
      qv::surfaces::Entity& e = *doc.surfaces.entities[i];
      if ((n == 0 || i + 1 == n) && e.displayState == 0 && qv::documents::ToggleSurfaceEntity(doc, e) != 0)
        std::fprintf(stderr, "qv_viewshot: surface %zu could not be shown\n", i + 1);
      if (n != 0 && i + 1 != n && e.displayState == 1) qv::documents::ToggleSurfaceEntity(doc, e);
    }
  } else {
    // A file that reads without error but holds no molecule fails as well, which makes list[0]
    // below valid.
    if (ReadMoleculeFile(file, 0, list, message) != 0 || list.Count() < 1) {
      std::fprintf(stderr, "qv_viewshot: %s\n", message.c_str());
      return 1;
    }
    m = list[0];
  }
  loadVDWRadius(m->mainStructure);
  orientLinks(m->mainStructure);
  m->mainStructure->display.model = style;
  ViewerWidget w;
  w.resize(width, height);
  w.show();
  // show() leaves window events pending; they are handled here, before the view is set up and
  // drawn into.
  QApplication::processEvents();
  ViewerGLX* v = w.view();
  v->orthographic = ortho;
  v->eyeDistance = ortho ? 0 : v->focalDistance;
  setGLXSize(v, width, height);
  ViewedMolecule* mv = addMoleculeView(v, m);
  if (!surface.empty()) {
    v->displayFlags |= kDisplaySurfaces;
    showSurfaces(mv, doc.surfaces);
  }
  // Turns are applied in command-line order, which matters because rotations about different axes
  // do not commute.
  for (const auto& [axis, deg] : turns) {
    const float a = float(deg * M_PI / 180), c = std::cos(a), s = std::sin(a);
    float r[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    // i and j are the two axes that the turn mixes: 1 and 2 for x, 0 and 2 for y, 0 and 1 for z.
    // For z:90 the cosine is about 0 and the sine 1, so r[1] becomes 1 and r[4] becomes -1.
    const int i = axis == 'x' ? 1 : 0, j = axis == 'z' ? 1 : 2;
    r[i * 4 + i] = c, r[j * 4 + j] = c, r[i * 4 + j] = s, r[j * 4 + i] = -s;
    // The product is written over one of its own factors, so multMatrix has to allow its output to
    // alias an input.
    qv::gl::multMatrix(r, mv->state.rotation, mv->state.rotation);
  }
  // Fitted: the molecule fills nine tenths of the shorter side.
  if (mv->state.radius > 0) v->globalScale = 0.9f * initScale / (2 * mv->state.radius);
  setNearAndFar(nullptr, v);
  w.repaint();
  // Picking comes after the repaint, so it meets the molecule turned and scaled as drawn.
  // Malformed coordinates are found only here and end the run before an image is written.
  if (!pick.empty()) {
    int x = 0, y = 0;
    if (std::sscanf(pick.c_str(), "%d,%d", &x, &y) != 2) return usage();
    const PickResult r = w.pickAt(x, y);
    std::string label;
    // An atom's own label comes first; otherwise its element symbol and its position counted from
    // 1, so an unlabelled oxygen at index 2 is "O3".
    auto name = [&](const CenterRecord* a) {
      if (a->label && *a->label) return std::string(a->label);
      int index = 0;
      while (index < m->mainStructure->centerCount && m->mainStructure->centers[index] != a) ++index;
      return std::string(elementSymbol(a->atomicNumber)) + std::to_string(index + 1);
    };
    // The kind says what the untyped object points to, so it must be tested before the cast.
    if (r.kind == kPickAtom) label = name(static_cast<CenterRecord*>(r.object));
    if (r.kind == kPickBond) {
      const LinkRecord* l = static_cast<LinkRecord*>(r.object);
      label = name(l->center1) + "-" + name(l->center2);
    }
    // The kind is printed just for status 5, otherwise -1; the label depends on the kind alone.
    std::printf("%d %s\n", r.status == 5 ? r.kind : -1, label.c_str());
  }
  const QImage img = captureView(v, scale, scale > 1);
  // save() is given no format, so Qt takes it from the file name's suffix; a name without a known
  // one ends here with status 1.
  if (img.isNull() || !img.save(QString::fromStdString(out))) {
    std::fprintf(stderr, "qv_viewshot: no image written\n");
    return 1;
  }
  return 0;
}
