// One frame of a view: clear, projection, every molecule placed by its viewing state and drawn
// piece by piece through its procedures, the selection rectangle; and the red/cyan stereo pair.
#include <algorithm>
#include <cmath>

#include "qv/molecule/lists.h"
#include "qv/viewer/GLXTile.h"
#include "qv/viewer/glx.h"

using qv::molecule::CenterRecord;
using qv::molecule::GroupRecord;
using qv::molecule::MoleculeList;
using qv::molecule::MoleculeRecord;
using qv::molecule::StructureRecord;
using qv::molecule::servicesOf;

namespace qv::viewer {

namespace {
// The constraint loop in OGLDrawMolecule passes row 0 to the constraint procedures as RGB bytes.
const unsigned char sConstColors[2][3] = {{237, 95, 237}, {237, 237, 95}};

// glClear obeys the colour mask. The stereo pair relies on this, because its second pass must
// leave the first eye's green and blue in place while depth starts afresh.
void clearView(ViewerGLX* v) {
  v->gl->Enable(GL_DEPTH_TEST);
  v->gl->ClearColor(v->backgroundRGB[0], v->backgroundRGB[1], v->backgroundRGB[2], 0);
  v->gl->ClearDepth(1);
  v->gl->Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

// The current view is skipped because drawCurrent has already drawn it. Passing 0 for isCurrent
// keeps the dipole, the evaluation pointer and the selection highlight off these molecules.
void drawOthers(ViewerGLX* v) {
  if (v->currentListOnly || !v->molecules || !v->molecules->showSeveral) return;
  for (auto& mv : v->molecules->views)
    if (mv.get() != v->curView && mv->shown) OGLDrawMolecule(v, mv.get(), 0);
}

// The current view's molecule, or the current molecule of its frame list. A frame is drawn through
// the view's placement with procedures made for it; the view's own molecule gets its procedures
// back on next use.
void drawCurrent(ViewerGLX* v, bool tiled) {
  // The caller has checked that curView is not null; its molecule may still be null, in which case
  // OGLDrawMolecule returns at once.
  ViewedMolecule* mv = v->curView;
  MoleculeRecord* m = mv->molecule;
  MoleculeList* frames = m && !tiled ? m->frameList : nullptr;
  MoleculeRecord* frame = frames && frames->currentIndex >= 0 && frames->currentIndex < frames->moleculeCount
                         ? frames->molecules[frames->currentIndex]
                         : nullptr;
  if (!frame || frame == m) {
    OGLDrawMolecule(v, mv, 1);
    return;
  }
  // The procedure arrays are indexed by object number and fit one molecule, so the flag is raised
  // both after the swap and after the swap back. Without the second one, the next draw would pair
  // the view's own molecule with the frame's procedures.
  mv->molecule = frame;
  mv->needsProcedures = 1;
  OGLDrawMolecule(v, mv, 1);
  mv->molecule = m;
  mv->needsProcedures = 1;
}

// Draws the current molecule first, then the others, then the selection rectangle. In stereo it
// hands over to OGLStereoMainScene, which sets stereo to 0 before drawing, so a drawProc that
// leads back here takes the plain path.
void scene(ViewerGLX* v, bool tiled) {
  if (v->stereo && !tiled) {
    OGLStereoMainScene(v);
    return;
  }
  clearView(v);
  if (!v->curView || !v->molecules) return;
  // A tiled draw keeps the projection that is already loaded; resetting it would replace the
  // tile's share of the picture with the whole view.
  if (!tiled) resetProjection(v);
  const int detail = v->detail;
  if (v->molecules->showSeveral && v->molecules->coupled) v->movingGlobally = 1;
  drawCurrent(v, tiled);
  // Unless all molecules move together, the others are drawn at detail 2 while the current one has
  // had the view's own setting. The saved value is put back afterwards.
  if (!v->movingGlobally) v->detail = 2;
  drawOthers(v);
  v->detail = detail;
  // Comes last because it replaces both matrices without restoring them and draws over whatever is
  // there.
  if (v->antsShown && !tiled) OGLDrawAnts(v);
}
}  // namespace

namespace {
// Steps 1 to 8 of a molecule's placement (all but its own placement matrix).
void viewTransform(const ViewerGLX* v, const ViewedMolecule* mv, float out[16], bool withEye) {
  // Matrices are column-major, with the translation in elements 12 to 14. Each step multiplies on
  // the right, so the step written last is the first to act on a point. multMatrix is given m as
  // both input and output and has to allow that.
  float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  auto translate = [&](float x, float y, float z) {
    const float t[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, y, z, 1};
    gl::multMatrix(m, t, m);
  };
  auto scale = [&](float s) {
    const float t[16] = {s, 0, 0, 0, 0, s, 0, 0, 0, 0, s, 0, 0, 0, 0, 1};
    gl::multMatrix(m, t, m);
  };
  if (withEye) translate(0, 0, -v->eyeDistance);
  // The turn follows the move back by eyeDistance, so the scene turns about its own origin and not
  // about the camera. For eye 1 the angle is -3 degrees, s is about -0.052, and a point at (0, 0,
  // 1) shifts to x = -0.052. Eye 2 gets no turn.
  if (withEye && (v->eye == 1 || v->eye == 3)) {
    const float a = float((v->eye == 1 ? -3.0 : 3.0) * M_PI / 180), c = std::cos(a), s = std::sin(a);
    const float r[16] = {c, 0, -s, 0, 0, 1, 0, 0, s, 0, c, 0, 0, 0, 0, 1};
    gl::multMatrix(m, r, m);
  }
  // Read from the bottom up: the sphere centre goes to the origin, then the molecule is rotated,
  // scaled, moved by its own offset and the global one, and scaled globally. Rotation therefore
  // turns it about its centre, and the global scale stretches both offsets: with scale 2, global x
  // 1 and own x 0.5, the centre lands at 2 * (1 + 0.5) = 3.
  scale(v->globalScale);
  translate(v->globalTransX, v->globalTransY, v->globalTransZ);
  translate(mv->state.trans[0], mv->state.trans[1], mv->state.trans[2]);
  scale(mv->state.scale);
  gl::multMatrix(m, mv->state.rotation, m);
  const StructureRecord* s = mv->molecule ? mv->molecule->mainStructure : nullptr;
  if (s) translate(-float(s->sphereCenter[0]), -float(s->sphereCenter[1]), -float(s->sphereCenter[2]));
  for (int i = 0; i < 16; ++i) out[i] = m[i];
}
}  // namespace

// The placement is multiplied in last, so it acts on the molecule's coordinates before the
// centring and rotation do.
void moleculeTransform(const ViewerGLX* v, const ViewedMolecule* mv, float out[16], bool withEye) {
  viewTransform(v, mv, out, withEye);
  gl::multMatrix(out, mv->placement, out);
}

// Uses the slice's own matrix in place of the molecule's placement. Despite its name,
// state.rotation holds all 16 elements, translation included, as showSurfaces copies them.
void sliceTransform(const ViewerGLX* v, const ViewerSlice* slice, const ViewedMolecule* mv, float out[16]) {
  viewTransform(v, mv, out, true);
  gl::multMatrix(out, slice->state.rotation, out);
}

void GLXTransformSlice(ViewerGLX* v, const ViewerSlice* slice, const ViewedMolecule* mv) {
  float m[16];
  sliceTransform(v, slice, mv, m);
  v->glProcs.LoadMatrix(v, m);
}

// Takes a point through the modelview and projection matrices loaded in GL at the time of the
// call. There is no division by w, so the result is in clip coordinates and equals device
// coordinates where w is 1, as under an orthographic projection.
void GLXTransform(ViewerGLX* v, const float in[3], float out[3]) {
  float pr[16], mv[16], m[16];
  v->gl->GetFloatv(GL_PROJECTION_MATRIX, pr);
  v->gl->GetFloatv(GL_MODELVIEW_MATRIX, mv);
  gl::multMatrix(pr, mv, m);
  for (int r = 0; r < 3; ++r) out[r] = m[r] * in[0] + m[4 + r] * in[1] + m[8 + r] * in[2] + m[12 + r];
}

// Loads the matrix instead of multiplying it in, so nothing carries over from the molecule drawn
// before.
void GLXApplyTransforms(ViewerGLX* v, const ViewedMolecule* mv) {
  float m[16];
  moleculeTransform(v, mv, m);
  v->glProcs.LoadMatrix(v, m);
}

void OGLDrawModel(ViewerGLX* v) { scene(v, false); }

void OGLDrawModelKitModel(ViewerGLX* v) {
  // The kit's preview: its one molecule, nothing else of the scene.
  v->gl->Enable(GL_DEPTH_TEST);
  clearView(v);
  if (!v->curView) return;
  resetProjection(v);
  OGLDrawMolecule(v, v->curView, 1);
}
// In a tiled draw stereo, the frame list and the selection rectangle are left out, and the caller
// must have set the projection.
void OGLDrawModelTiled(ViewerGLX* v) { scene(v, true); }

void OGLStereoMainScene(ViewerGLX* v) {
  // Two passes in one frame: green and blue for the left eye, then red for the right.
  v->gl->ColorMask(false, true, true, true);
  // Eyes 1 and 3 select the opposite turns in viewTransform. Both passes go through drawProc, so
  // swapBuffers is held at 0 until the two images are complete.
  v->stereo = 0, v->swapBuffers = 0, v->eye = 1;
  v->drawProc(v);
  v->gl->ColorMask(true, false, false, true);
  v->eye = 3;
  // The second pass clears only red and depth.
  v->drawProc(v);
  v->gl->ColorMask(true, true, true, true);
  // These are fixed values, not saved ones: after a stereo frame the view is in stereo, unturned
  // and set to swap, whatever it held before.
  v->stereo = 1, v->eye = 2, v->swapBuffers = 1;
}

void switchStereoMode(ViewerGLX* v) {
  v->stereo = !v->stereo;
  if (v->molecules)
    for (auto& mv : v->molecules->views)
      if (mv->molecule && mv->molecule->mainStructure) {
        // Turns the rectangle inside out so that it encloses nothing: in a view 640 wide and 480
        // high it becomes 479, 639, 0, 0.
        short* r = mv->molecule->mainStructure->screenRect;
        r[0] = short(v->height - 1), r[1] = short(v->width - 1), r[2] = 0, r[3] = 0;
      }
  InvalGLXView(v);
}

void OGLDrawAnts(ViewerGLX* v) {
  GLXLights(v, 0);
  v->glProcs.C3ub(v, 128, 128, 128);
  v->gl->Viewport(0, 0, v->bounds.right, v->bounds.bottom);
  v->gl->MatrixMode(GL_PROJECTION);
  v->gl->LoadIdentity();
  // Maps the view's own pixel coordinates, with y growing downwards, straight to the screen, so
  // antsRect needs no conversion. With near 1 and far -1 the z of 0.5 passes through unchanged and
  // lies inside the clipping range.
  v->gl->Ortho(v->bounds.left, v->bounds.right, v->bounds.bottom, v->bounds.top, 1, -1);
  v->gl->MatrixMode(GL_MODELVIEW);
  v->gl->LoadIdentity();
  v->gl->Disable(GL_DEPTH_TEST);
  const Rect& r = v->antsRect;
  v->glProcs.Begin(v, GL_LINE_STRIP);
  v->glProcs.V3f(v, r.left, r.top, 0.5f);
  v->glProcs.V3f(v, r.left, r.bottom, 0.5f);
  v->glProcs.V3f(v, r.right, r.bottom, 0.5f);
  v->glProcs.V3f(v, r.right, r.top, 0.5f);
  v->glProcs.V3f(v, r.left, r.top, 0.5f);
  v->glProcs.End(v);
  v->gl->Enable(GL_DEPTH_TEST);
}

// Draws one molecule under its own transform, from groups and centres through links to overlays,
// slices and surfaces. isCurrent adds the parts that belong to the current molecule. A molecule
// without a main structure draws nothing.
void OGLDrawMolecule(ViewerGLX* v, ViewedMolecule* mv, int isCurrent) {
  MoleculeRecord* m = mv->molecule;
  if (!m || !m->mainStructure) return;
  const int detail = v->detail;
  // Has to come before the loops below, which read the procedure arrays by object index.
  if (mv->needsProcedures && v->renderProcsProc) v->renderProcsProc(v, mv);
  GLXApplyTransforms(v, mv);
  SetGLXCurFont(v, moleculeLabelFont(v, m));
  GLXLights(v, 0);
  StructureRecord* s = m->mainStructure;
  if (v->prefs.expertMode) {
    v->glProcs.C3ub(v, 255, 0, 0);
    drawBoundingSphere(v, float(s->sphereCenter[0]), float(s->sphereCenter[1]), float(s->sphereCenter[2]), mv->state.radius);
  }
  if (mv->volumes[0].enabled) drawBoundVolume(v, mv->volumes[0]);
  if (s->centerCount == 0 && !(v->displayFlags & kDisplayNoEmpty)) {
    drawBoundVolume(v, mv->volumes[0]);
    star(v, 0, 0, 0);
    // The push and pop keep the caption's small offset from the star out of everything drawn
    // later.
    v->glProcs.PushMatrix(v);
    v->glProcs.Translate(v, 0.1f, 0.1f, 0);
    v->glProcs.RasterPos3f(v, 0, 0, 0);
    std::string caption = m->name ? m->name : "";
    caption += "(Empty)";
    drawGLString(v, caption.c_str());
    v->glProcs.PopMatrix(v);
  }
  if (mv->volumes[1].enabled) drawBoundVolume(v, mv->volumes[1]);
  for (int i = 0; i < m->groupCount; ++i) {
    GroupRecord* g = m->groups[i];
    if (!g) continue;
    // A group beyond the end of groupProcs has no viewer entry and falls back to its own draw
    // function. An entry marked as not shown hides the group even if it has such a function.
    const GroupProcs* gp = size_t(i) < mv->groupProcs.size() ? &mv->groupProcs[size_t(i)] : nullptr;
    if (gp && !gp->shown) continue;
    if (gp && gp->draw) gp->draw(v, g);
    else if (g->draw) g->draw(g);
  }
  // The counts must match exactly, since procedure i belongs to centre i. With 12 centres and 11
  // procedures, neither centres nor links are drawn; hydrogen bonds have their own bound and still
  // are.
  if (s->centerCount > 0 && size_t(s->centerCount) == mv->centerProcs.size()) {
    // Each object in its fragment's display mode (see-through fragments stippled).
    auto fragmentMode = [&](const CenterRecord* a) {
      // Centres with no fragment, or in the main structure itself, count as mode 0. stippleState
      // remembers the last mode, so GL is touched only when the mode changes.
      const StructureRecord* f = a ? a->fragment : nullptr;
      const int mode = f && f != s ? f->moveState : 0;
      if (mode == v->stippleState) return;
      v->stippleState = mode;
      if (mode == kFragmentSeeThrough) {
        v->gl->PolygonStipple(tpat(v->stipplePattern));
        v->gl->Enable(GL_POLYGON_STIPPLE);
      } else {
        v->gl->Disable(GL_POLYGON_STIPPLE);
      }
    };
    for (int i = 0; i < s->centerCount; ++i)
      if (CenterProc p = mv->centerProcs[size_t(i)].draw) {
        fragmentMode(s->centers[i]);
        p(v, s->centers[i]);
      }
    if (v->displayFlags & (kDisplayAlign | kDisplayFolds))
      for (int i = 0; i < s->centerCount; ++i) {
        CenterRecord* a = s->centers[i];
        // Alignment marks take precedence: with both flags set, no centre folds are drawn.
        if (v->displayFlags & kDisplayAlign) {
          if (a->alignMark) OGLDrawAlign(v, a);
        } else if (a->foldCount > 1) {
          OGLDrawCenterFolds(v, a);
        }
      }
    // Gives the links a known texture state whatever the centres left behind. GLXTextureTextEnd,
    // for one, leaves the environment on GL_REPLACE.
    v->gl->Disable(GL_TEXTURE_2D);
    v->gl->TexEnvi(GL_TEXTURE_ENV_MODE, GL_MODULATE);
    v->gl->CallList(v->bondTextureList);
    for (int i = 0; i < s->linkCount && size_t(i) < mv->linkProcs.size(); ++i) {
      const LinkProcs& p = mv->linkProcs[size_t(i)];
      // Both halves of a link take the mode of center1's fragment, even where center2 lies in
      // another.
      if (p.draw[0] || p.draw[1]) fragmentMode(s->links[i]->center1);
      if (p.draw[0]) p.draw[0](v, s->links[i], 0);
      if (p.draw[1]) p.draw[1](v, s->links[i], 1);
      if ((v->displayFlags & kDisplayFolds) && s->links[i]->foldCount > 1)
        OGLDrawLinkFold(v, s->links[i]);
    }
  }
  for (int i = 0; i < m->hbondCount && size_t(i) < mv->hbondProcs.size(); ++i)
    if (LinkProc p = mv->hbondProcs[size_t(i)].draw[0]) p(v, m->hbonds[i], 0);
  // GL and stippleState must be reset together; otherwise the next fragmentMode call would trust a
  // stale value and skip a needed change.
  if (v->stippleState != 0) {
    v->stippleState = 0;
    v->gl->Disable(GL_POLYGON_STIPPLE);
  }
  if (v->displayFlags & kDisplayConstraints)
    for (int i = 0; i < m->constraintCount && size_t(i) < mv->constraintProcs.size(); ++i)
      if (ConstraintProc p = mv->constraintProcs[size_t(i)].draw) p(v, m->constraints[i], sConstColors[0]);
  OGLDrawTransitions(v, mv);
  if (v->displayFlags & kDisplayFrozen) OGLDrawFrozens(v, m);
  if (v->displayFlags & kDisplayPoints) GLXDrawPoints(v, m);
  if (v->displayFlags & kDisplayPlanes) GLXDrawPlanes(v, m);
  if (ribbonsShown(mv)) {
    if (m->nucleotideCount > 0) OGLDrawNucleotideRibbons(v, mv);
    if (m->peptideCount > 0) OGLDrawPeptideRibbons(v, mv);
  }
  const ViewerEvalPoint& ep = v->evalPoint;
  const bool pointer = isCurrent && ep.have && ep.paletteVisible;
  if (v->displayFlags & kDisplaySlices) {
    v->glProcs.PushMatrix(v);
    for (auto& sl : mv->slices)
      if (sl->shown) {
        const int selected =
            isCurrent && mv->paneKind == kPickSlice && mv->paneObject == handleObject(sl->handle);
        if (sl->legend.on) GLXDrawLegend(v, sl->legend, sl->displayMode, sl->contours, sl->high, sl->low, selected);
        // Replaces the molecule's matrix with the slice's, so the legend is drawn before it and
        // the pointer after it. The molecule's matrix is loaded again once the loop is done, as
        // the surfaces need it.
        GLXTransformSlice(v, sl.get(), mv);
        OGLDrawSlice(v, sl.get(), selected);
        if (pointer && mv->paneKind == kPickSlice) {
          GLXLights(v, 0);
          OGLDrawPointer(v, ep);
        }
      }
    v->glProcs.PopMatrix(v);
    GLXApplyTransforms(v, mv);
  }
  if (v->displayFlags & kDisplaySurfaces) {
    OGLdrsurface(v, mv);
    // One legend for the property maps of the current molecule (they share the colour table).
    if (isCurrent)
      for (auto& sf : mv->surfaces)
        if (sf->shown && sf->coloured && sf->legend.on) {
          GLXDrawLegend(v, sf->legend, 1, kSurfaceLegendLabels, sf->high, sf->low, 0);
          break;
        }
    if (pointer && (mv->paneKind & 0x7000)) {
      GLXLights(v, 0);
      OGLDrawPointer(v, ep);
    }
  }
  if (isCurrent && mv->dipole.on && (v->displayFlags & kDisplayDipole)) {
    GLXLights(v, 0);
    OGLDrawDipole(v, mv);
  }
  // The list's plots go with its current molecule.
  if ((v->displayFlags & kDisplayPlots) && mv == v->curView && v->molecules && v->molecules->drawPlots)
    v->molecules->drawPlots(v, v->molecules);
  // Undoes any change a procedure made to the detail, so it cannot spread to the next molecule.
  v->detail = detail;
}

// Hides the old frame's view, steps the list and makes the new frame's view current. If the new
// frame has no view, curView stays as it was. The spreadsheet is redrawn both before and after the
// step, so it is refreshed under the old index and the new one. A null list gives 0.
int GetNextAnimFrame(MoleculeList* l, ViewerGLX* v) {
  if (!l) return 0;
  auto viewOf = [&](int i) -> ViewedMolecule* {
    if (!v || !v->molecules || i < 0 || i >= l->moleculeCount || !l->molecules) return nullptr;
    for (auto& mv : v->molecules->views)
      if (mv->molecule == l->molecules[i]) return mv.get();
    return nullptr;
  };
  if (ViewedMolecule* old = viewOf(l->currentIndex)) old->shown = 0;
  servicesOf(l).sheet->redrawSpreadsheet(l);
  const int index = GetNextVibFrame(l);
  if (ViewedMolecule* now = viewOf(index)) {
    now->shown = 1;
    v->curView = now;
    InvalGLXView(v);
  }
  servicesOf(l).sheet->redrawSpreadsheet(l);
  return index;
}

int GetNextVibFrame(MoleculeList* l) {
  if (!l) return 0;
  // A list of fewer than two frames has nowhere to step.
  if (l->moleculeCount < 2) {
    l->currentIndex = 0;
    return 0;
  }
  // Steps back and forth between the ends: with three frames the index runs 0, 1, 2, 1, 0, 1. Any
  // step other than -1 counts as forward. The clamp also repairs an index out of range: 7 of 3
  // frames becomes 6, then 2.
  if (l->currentIndex >= l->moleculeCount - 1) l->animationStep = -1;
  else if (l->currentIndex <= 0 || l->animationStep != -1) l->animationStep = 1;
  l->currentIndex = std::clamp(l->currentIndex + l->animationStep, 0, l->moleculeCount - 1);
  return l->currentIndex;
}

}  // namespace qv::viewer
