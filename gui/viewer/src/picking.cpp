// The pick stack, marks, and selection passes: every object drawn under names that are handles
// into a per-pass table, the nearest hit read back and checked against that table.
#include <algorithm>
#include <cstring>

#include "qv/viewer/glx.h"

using qv::molecule::CenterRecord;
using qv::molecule::ConstraintRecord;
using qv::molecule::GroupRecord;
using qv::molecule::LinkRecord;
using qv::molecule::MoleculeRecord;
using qv::molecule::PlaneRecord;
using qv::molecule::PointRecord;
using qv::molecule::ResidueRecord;
using qv::molecule::StructureRecord;
using qv::molecule::TransitionRecord;

namespace qv::viewer {

namespace {
// Finds what lies under the pointer or inside a dragged box, and keeps the stack of picked items.
// A pass draws molecules in GL selection mode; pickName hands out numbers that pickRecord turns
// back into records until resetNames ends their life. A usable hit carries four names: molecule,
// kind, object and detail. After pickEntity has found something, ProcessPickedEntity passes it to
// doStackAction, which keeps the stack, the marks on the records and the view's currentPick in
// step. The stack owns its nodes and holds the newest first.
constexpr int kMaxBufferGrowth = 6;
constexpr PickResult kMiss{};

// Both containers describe the same handles and must be emptied together; a leftover in pickNames
// would return a number that has no entry in pickTable.
void resetNames(ViewerGLX* v) {
  v->pickTable.clear();
  v->pickNames.clear();
}
}  // namespace

// Names are table positions counted from 1, so 0 can mean no name: with three entries, the next
// record gets 4 and sits at index 3. A record met again keeps its first name and also its first
// kind, so asking for it later under another kind does not make it readable as that kind.
unsigned pickName(ViewerGLX* v, int kind, void* record) {
  if (!v->picking || !record) return 0;
  auto it = v->pickNames.find(record);
  if (it != v->pickNames.end()) return it->second;
  v->pickTable.emplace_back(kind, record);
  const unsigned name = unsigned(v->pickTable.size());
  v->pickNames.emplace(record, name);
  return name;
}

// object is only compared with the handles, not dereferenced, so a pointer kept from an earlier
// pick can be passed in; if its slice has gone the answer is null.
ViewerSlice* pickedSlice(const ViewedMolecule* mv, const void* object) {
  if (!mv || !object) return nullptr;
  for (const auto& sl : mv->slices)
    if (handleObject(sl->handle) == object) return sl.get();
  return nullptr;
}

ViewerSurface* pickedSurface(const ViewedMolecule* mv, const void* object) {
  if (!mv || !object) return nullptr;
  for (const auto& s : mv->surfaces)
    if (handleObject(s->handle) == object) return s.get();
  return nullptr;
}

// Checks both range and kind before giving out the pointer, because callers cast it straight to
// the type that the kind implies.
void* pickRecord(ViewerGLX* v, unsigned name, int kind) {
  if (name == 0 || name > v->pickTable.size()) return nullptr;
  const auto& e = v->pickTable[name - 1];
  return e.first == kind ? e.second : nullptr;
}

// ---- the stack ----------------------------------------------------------------------------------------
int pushPickStack(ViewerGLX* v, const element* e) {
  auto* n = new (std::nothrow) element;
  if (!n) return 1;
  n->kind = e->kind, n->object = e->object, n->detail = e->detail;
  n->next = v->pickStackHead;
  v->pickStackHead = n;
  return 0;
}

// Returns 1 on an empty stack and leaves out untouched. The copy's next still points into the
// remaining stack, so only its other fields belong to the caller.
int popPickStack(ViewerGLX* v, element* out) {
  element* top = v->pickStackHead;
  if (!top) return 1;
  *out = *top;
  v->pickStackHead = top->next;
  delete top;
  return 0;
}

void removeStackElement(ViewerGLX* v, const element* e) {
  // p points at the link that leads to the node, so removing the head needs no special case.
  for (element** p = &v->pickStackHead; *p; p = &(*p)->next)
    if (sameElement(**p, *e)) {
      element* gone = *p;
      *p = gone->next;
      delete gone;
      return;
    }
}

// Position counted from 1 at the top, so the result also serves as a yes or no: 0 means not found.
int findOnStack(ViewerGLX* v, const element* e) {
  int pos = 1;
  for (element* p = v->pickStackHead; p; p = p->next, ++pos)
    if (sameElement(*p, *e)) return pos;
  return 0;
}

// Returns how many entries have exactly this kind, not a position as findOnStack does.
int findTypeOnStack(ViewerGLX* v, int kind) {
  int n = 0;
  for (element* p = v->pickStackHead; p; p = p->next) n += p->kind == kind;
  return n;
}

int sizePickStack(ViewerGLX* v) {
  int n = 0;
  for (element* p = v->pickStackHead; p; p = p->next) ++n;
  return n;
}

// Exchanges the two top entries by relinking: a, b, rest becomes b, a, rest. Fewer than two
// entries are left as they are.
void swapPickStack(ViewerGLX* v) {
  element* a = v->pickStackHead;
  if (!a || !a->next) return;
  element* b = a->next;
  a->next = b->next;
  b->next = a;
  v->pickStackHead = b;
}

// Sets or clears the mark on the record itself and returns the view whose molecule holds it. An
// owner is looked up just for atoms and bonds; constraints are marked but give null, as do the
// kinds that carry no mark.
ViewedMolecule* markEntity(ViewerGLX* v, const element* e, int on) {
  if (!e->object) return nullptr;
  ViewedMolecule* owner = nullptr;
  if (e->kind == kPickAtom) {
    auto* a = static_cast<CenterRecord*>(e->object);
    // A marked atom points to itself and an unmarked one holds null.
    a->pickMark = on ? a : nullptr;
    if (v->molecules)
      for (auto& mv : v->molecules->views)
        if (mv->molecule == a->molecule) owner = mv.get();
  } else if (e->kind == kPickBond || e->kind == kPickHBond) {
    auto* l = static_cast<LinkRecord*>(e->object);
    l->picked = on;
    if (v->molecules)
      for (auto& mv : v->molecules->views)
        if (mv->molecule == l->center1->molecule) owner = mv.get();
  } else if (e->kind & (kPickDistance | kPickAngle | kPickDihedral)) {
    static_cast<ConstraintRecord*>(e->object)->picked = on;
  }
  return owner;
}

// Clears marks on the main structure's atoms and links and on the hydrogen bonds, but leaves the
// stack alone. Callers that drop a selection therefore also call clearPickStack.
void clearAllMarked(ViewedMolecule* mv) {
  if (!mv || !mv->molecule || !mv->molecule->mainStructure) return;
  StructureRecord* s = mv->molecule->mainStructure;
  for (int i = 0; i < s->centerCount; ++i) s->centers[i]->pickMark = nullptr;
  for (int i = 0; i < s->linkCount; ++i) s->links[i]->picked = 0;
  for (int i = 0; i < mv->molecule->hbondCount; ++i) mv->molecule->hbonds[i]->picked = 0;
}

void clearMVPick(ViewedMolecule* mv) {
  if (!mv) return;
  mv->currentPick = element{};
  // Only a surface or slice pane follows the pick; a pane of another kind stays open.
  if (mv->paneKind & kSurfacePaneKinds) mv->paneKind = 0, mv->paneObject = nullptr;
  InvalGLXView(mv->owner);
}

void clearPickStack(ViewerGLX* v) {
  // Each entry is popped before it is unmarked, so the loop ends even for entries that have no
  // owner.
  element e;
  while (popPickStack(v, &e) == 0)
    if (ViewedMolecule* mv = markEntity(v, &e, 0)) clearMVPick(mv);
}

// Works as a toggle: an element already on the stack is taken off and unmarked, another is pushed
// and marked. After a removal currentPick falls back to the new top, or is cleared once the stack
// is empty.
void doStackAction(ViewerGLX* v, ViewedMolecule* mv, const element* e) {
  if (findOnStack(v, e)) {
    removeStackElement(v, e);
    markEntity(v, e, 0);
    if (!v->pickStackHead)
      clearMVPick(mv);
    else if (mv)
      mv->currentPick = *v->pickStackHead;
    return;
  }
  // Marked only if the push succeeded, so no record shows a mark without a stack entry to clear it
  // later.
  if (pushPickStack(v, e) == 0) markEntity(v, e, 1);
}

// Extends the selection along the shortest path from the topmost picked atom to the clicked one,
// if both are in the same molecule. In all other cases just the clicked element is handled.
void PickGetBackbone(ViewerGLX* v, ViewedMolecule* mv, const element* clicked) {
  const element* top = nullptr;
  for (element* p = v->pickStackHead; p; p = p->next)
    if (p->kind == kPickAtom) {
      top = p;
      break;
    }
  if (top && clicked->kind == kPickAtom && top->object != clicked->object) {
    // The records are read out of top now, because the toggling below may free the node it points
    // to.
    auto* from = static_cast<CenterRecord*>(top->object);
    auto* to = static_cast<CenterRecord*>(clicked->object);
    MoleculeRecord* m = to->molecule;
    if (m && m->mainStructure && from->molecule == m) {
      std::vector<CenterRecord*> path(size_t(m->mainStructure->centerCount) + 2);
      int n = 0;
      if (FollowAndCollectShortestPath(m, from, to, path.data(), &n))
        for (int i = 0; i < n; ++i) {
          // doStackAction toggles, so a path atom that was already picked comes off the stack.
          const element e{kPickAtom, path[size_t(i)], 0, nullptr};
          doStackAction(v, mv, &e);
        }
    }
  }
  doStackAction(v, mv, clicked);
}

void ResetGLXPickState(ViewerGLX* v) {
  if (v) {
    // This reaches the current molecule only; marks in other molecules are cleared through their
    // stack entries in clearPickStack.
    if (v->curView) clearAllMarked(v->curView);
    clearPickStack(v);
    KillAnts(v);
  }
  InvalGLXView(v);
}

// Walks from the newest entry to the oldest and puts each label in front, so the text reads in
// picking order. C1 picked before O2 gives "O2" first, then "C1 - O2".
void getStackLabels(ViewerGLX* v, std::string& text) {
  text.clear();
  for (element* p = v->pickStackHead; p; p = p->next) {
    std::string t;
    switch (p->kind) {
      case 0: break;
      case kPickAtom: {
        auto* a = static_cast<CenterRecord*>(p->object);
        if (a && a->label) t = a->label;
        break;
      }
      case kPickPoint: t = static_cast<PointRecord*>(p->object)->label; break;
      case kPickCorner: t = "Corner"; break;
      case kPickBond: {
        auto* l = static_cast<LinkRecord*>(p->object);
        if (l->center1->label) t = l->center1->label;
        if (l->center2->label) t += std::string(" - ") + l->center2->label;
        break;
      }
      case kPickDistance:
      case kPickAngle:
      case kPickDihedral: {
        auto* c = static_cast<ConstraintRecord*>(p->object);
        if (c->constraintLabel) t = c->constraintLabel;
        break;
      }
      case kPickPlane: t = static_cast<PlaneRecord*>(p->object)->label; break;
      case kPickSurface:
      case kPickSurfaceFirst:
      case kPickSurfaceSecond: t = "Surface"; break;
      case kPickSlice: t = "Slice"; break;
      case kPickLegend: t = "Legend"; break;
      case 0x20000: t = "Axes"; break;
      case kPickTransition: {
        auto* tr = static_cast<TransitionRecord*>(p->object);
        t = tr && tr->label ? tr->label : "Transition";
        break;
      }
      case kPickGroup: {
        auto* g = static_cast<GroupRecord*>(p->object);
        t = g && g->label ? g->label : "Group";
        break;
      }
      case kPickResidue: {
        auto* r = static_cast<ResidueRecord*>(p->object);
        t = r && r->name ? r->name : "Residue";
        break;
      }
      default: t = "???"; break;
    }
    // Skipped before the separator is added, so an entry without a kind leaves no stray dash.
    if (p->kind == 0) continue;
    if (!text.empty()) text.insert(0, " - ");
    text.insert(0, t);
  }
}

// ---- selection passes ------------------------------------------------------------------------------------
int pickOneMolecule(ViewerGLX* v, ViewedMolecule* mv) {
  MoleculeRecord* m = mv->molecule;
  if (!m || !m->mainStructure) return 0;
  // The procedures are brought up to date before the loops below, which stop at the shorter of
  // record count and procedure list and would otherwise pass over records.
  if (mv->needsProcedures && v->renderProcsProc) v->renderProcsProc(v, mv);
  const GLProcs& p = v->glProcs;
  resetPickProjection(v);
  GLXLights(v, 0);
  p.PushMatrix(v);
  // LoadName replaces the top name, so the caller must have pushed one already. Kind 0 marks the
  // table entry as a molecule view, which is how decodeHit asks for it.
  p.LoadName(v, pickName(v, 0, mv));
  GLXApplyTransforms(v, mv);
  StructureRecord* s = m->mainStructure;
  if (mv->volumes[0].enabled) {
    p.PushName(v, kPickCorner);
    drawBoundVolume(v, mv->volumes[0]);
    p.PopName(v);
  }
  for (int i = 0; i < m->groupCount && size_t(i) < mv->groupProcs.size(); ++i) {
    const GroupProcs& g = mv->groupProcs[size_t(i)];
    if (!g.shown || !g.pick || !m->groups[i]) continue;
    p.PushName(v, kPickGroup);
    g.pick(v, m->groups[i]);
    p.PopName(v);
  }
  // The kind is pushed once around the whole loop; the pick procedures have to supply the object
  // and detail names beneath it.
  p.PushName(v, kPickAtom);
  for (int i = 0; i < s->centerCount && size_t(i) < mv->centerProcs.size(); ++i)
    if (CenterProc pr = mv->centerProcs[size_t(i)].pick) pr(v, s->centers[i]);
  p.PopName(v);
  p.PushName(v, kPickBond);
  for (int i = 0; i < s->linkCount && size_t(i) < mv->linkProcs.size(); ++i)
    if (LinkProc pr = mv->linkProcs[size_t(i)].pick) pr(v, s->links[i], 0);
  p.PopName(v);
  p.PushName(v, kPickHBond);
  for (int i = 0; i < m->hbondCount && size_t(i) < mv->hbondProcs.size(); ++i)
    if (LinkProc pr = mv->hbondProcs[size_t(i)].pick) pr(v, m->hbonds[i], 0);
  p.PopName(v);
  if (v->displayFlags & kDisplayConstraints) {
    static const unsigned char colour[3] = {237, 95, 237};
    // Unlike atoms and bonds, constraints get no kind name here, so their pick procedure has to
    // supply it for a hit to be decoded.
    for (int i = 0; i < m->constraintCount && size_t(i) < mv->constraintProcs.size(); ++i)
      if (ConstraintProc pr = mv->constraintProcs[size_t(i)].pick) pr(v, m->constraints[i], colour);
  }
  if (v->displayFlags & kDisplayPoints) {
    p.PushName(v, kPickPoint);
    GLXDrawPoints(v, m);
    p.PopName(v);
  }
  OGLDrawTransitions(v, mv);
  GLXLights(v, 0);
  if (v->displayFlags & kDisplayPlanes) GLXDrawPlanes(v, m);
  if (ribbonsShown(mv)) {
    if (m->nucleotideCount > 0) OGLDrawNucleotideRibbons(v, mv);
    if (m->peptideCount > 0) OGLDrawPeptideRibbons(v, mv);
    GLXApplyTransforms(v, mv);
  }
  if (v->displayFlags & kDisplaySlices)
    for (auto& sl : mv->slices) {
      if (!sl->shown) continue;
      p.PushMatrix(v);
      p.PushName(v, kPickSlice);
      p.PushName(v, pickName(v, kPickSlice, sl.get()));
      GLXTransformSlice(v, sl.get(), mv);
      OGLPickSlice(v, sl.get());
      p.PopName(v);
      p.PopName(v);
      if (sl->legend.on) {
        p.PushName(v, kPickLegend);
        p.PushName(v, pickName(v, kPickSlice, sl.get()));  // one handle per record: the slice's
        // The zero fills the detail place. Without it a legend's record would have three names and
        // collectHits would drop it.
        p.PushName(v, 0);
        GLXDrawLegend(v, sl->legend, sl->displayMode, sl->contours, sl->high, sl->low, 0);
        p.PopName(v);
        p.PopName(v);
        p.PopName(v);
      }
      p.PopMatrix(v);
      GLXApplyTransforms(v, mv);
    }
  if (v->displayFlags & kDisplaySurfaces) OGLPickSurface(v, mv);
  // The plots belong to the list and not to one molecule, so they are drawn with the current view
  // alone and not once per molecule in a pass across all.
  if ((v->displayFlags & kDisplayPlots) && mv == v->curView && v->molecules && v->molecules->drawPlots)
    v->molecules->drawPlots(v, v->molecules);
  p.PopMatrix(v);
  return 0;
}

namespace {
// Reads a hit's names back through the table: the molecule, the kind, the record, the detail.
bool decodeHit(ViewerGLX* v, const PickHit& h, PickResult& out) {
  // Fails unless the first name leads to a molecule view, so the caller can move on to the next
  // hit. out is written only on success.
  auto* mv = static_cast<ViewedMolecule*>(pickRecord(v, h.molecule, 0));
  if (!mv) return false;
  const int kind = int(h.kind);
  // A box's corners, edges and sides are named by their number, everything else by its record's
  // handle.
  if (kind == kPickCorner) {
    // The number is carried in the object field itself, so the result's object must not be
    // dereferenced for this kind.
    if (h.object < 1 || h.object > unsigned(kBoxSides)) return false;
    out = PickResult{5, mv, kind, reinterpret_cast<void*>(std::intptr_t(h.object)), 0};
    return true;
  }
  // A legend is named by its slice's handle.
  void* object = pickRecord(v, h.object, kind == kPickLegend ? kPickSlice : kind);
  if (!object) return false;
  // The table holds the slice or surface itself, but the result carries its handle's object, which
  // is what pickedSlice and pickedSurface compare with.
  if (kind == kPickSlice || kind == kPickLegend)
    object = handleObject(static_cast<ViewerSlice*>(object)->handle);
  else if (kind & (kPickSurface | kPickSurfaceFirst | kPickSurfaceSecond))
    object = handleObject(static_cast<ViewerSurface*>(object)->handle);
  std::intptr_t detail = 0;
  // Raw details: a group's own, a curve point's index, a surface's triangle.
  const bool rawDetail = kind == kPickGroup || kind == kPickCurvePoint || (kind & (kPickSurface | kPickSurfaceFirst | kPickSurfaceSecond));
  if (rawDetail) {
    detail = std::intptr_t(h.detail);
  } else if (kind == kPickResidue) {
    // A chain end names its open valence.
    if (h.detail) {
      detail = reinterpret_cast<std::intptr_t>(pickRecord(v, h.detail, kPickAtom));
      if (!detail) return false;
    }
  } else if (kind == kPickBond || kind == kPickHBond) {
    // For a bond the detail names one of its atoms and is passed on as that atom's pointer; a bond
    // hit without a valid atom is refused.
    detail = reinterpret_cast<std::intptr_t>(pickRecord(v, h.detail, kPickAtom));
    if (!detail) return false;
  } else if (kind == kPickSlice) {
    detail = h.detail == kSliceOutlineName ? -1 : std::intptr_t(h.detail);
  }
  out = PickResult{5, mv, kind, object, detail};
  return true;
}

// Copies the selection buffer's records of four names into hits; records of another length
// (none of ours) are skipped.
int collectHits(const std::vector<unsigned>& buf, int count, std::vector<PickHit>& hits) {
  hits.clear();
  size_t i = 0;
  for (int k = 0; k < count && i < buf.size(); ++k) {
    // A GL hit record is the name count, two depth values and then the names, so it takes 3 + n
    // words: 7 for a record of four names.
    const unsigned n = buf[i];
    // A record that would run past the end of the buffer stops the walk instead of being read in
    // part.
    if (i + 3 + n > buf.size()) break;
    if (n == 4) {
      PickHit h;
      // Relies on PickHit having the same seven-word layout as the record: count, depths,
      // molecule, kind, object, detail.
      std::memcpy(&h, &buf[i], sizeof h);
      hits.push_back(h);
    }
    i += 3 + n;
  }
  return int(hits.size());
}
}  // namespace

// Picks at p in one molecule, or in all shown ones with acrossMolecules. The result points to the
// viewer's lastPick, which the next pick overwrites, or to a constant miss if there is no view or
// GL; it is not null and the caller does not own it.
const PickResult* pickMolecule(ViewedMolecule* mv, Point p, int acrossMolecules) {
  if (!mv || !mv->owner || !mv->owner->gl) return &kMiss;
  ViewerGLX* v = mv->owner;
  v->lastPick = PickResult{};
  std::vector<unsigned>& selectBuf = v->selectBuffer;
  const int n = CountViewAtoms(v);
  // Sized with room to spare and kept between picks: 1000 atoms give 6000 + 8192 = 14192 words. It
  // is assigned anew only when empty or smaller than the atom count, so a buffer that has grown
  // stays grown.
  if (selectBuf.empty() || int(selectBuf.size()) < n) selectBuf.assign(size_t(6 * n + 8192), 0);
  std::vector<PickHit> hits;
  for (int attempt = 0; attempt < kMaxBufferGrowth; ++attempt) {
    v->gl->PushMatrix();
    std::fill(selectBuf.begin(), selectBuf.end(), 0u);
    // GL needs the buffer to be set before selection mode is entered.
    v->gl->SelectBuffer(int(selectBuf.size()), selectBuf.data());
    v->gl->RenderMode(GL_SELECT);
    picksize(v, 10, 10);
    startPick(v, p);
    resetNames(v);
    v->glProcs.InitNames(v);
    // Gives LoadName in pickOneMolecule a name to replace, as GL refuses LoadName on an empty name
    // stack.
    v->glProcs.PushName(v, 0);
    if (acrossMolecules) {
      for (auto& other : v->molecules->views)
        if (other->shown) pickOneMolecule(v, other.get());
    } else {
      pickOneMolecule(v, mv);
    }
    // Leaving selection mode returns the number of hits, or a negative value if the buffer
    // overflowed, in which case the loop tries again with four times the room.
    v->hitCount = v->gl->RenderMode(GL_RENDER);
    v->gl->PopMatrix();
    if (v->hitCount >= 0) break;
    // A dense surface overflows a buffer sized by atoms: grow it and pick again.
    v->picking = 0;
    selectBuf.assign(4 * selectBuf.size(), 0);
  }
  // From here hitCount counts only the four-name records, which can be fewer than GL reported.
  if (v->hitCount > 0) v->hitCount = collectHits(selectBuf, v->hitCount, hits);
  const int count = OGLEndpick(v, hits.empty() ? nullptr : hits.data());
  resetProjection(v);
  v->gl->LoadIdentity();
  // The first hit that decodes wins; hits whose names lead nowhere are passed over.
  for (int i = 0; i < count; ++i)
    if (decodeHit(v, hits[size_t(i)], v->lastPick)) break;
  // Has to come after decoding, which still reads the handles from the table.
  resetNames(v);
  return &v->lastPick;
}

// Adds the atoms of one molecule inside the dragged box to the stack and marks them. Only atoms
// are drawn, so bonds and surfaces cannot be chosen this way.
void pickAntMolecule(ViewerGLX* v, ViewedMolecule* mv) {
  MoleculeRecord* m = mv->molecule;
  if (!m || !m->mainStructure || !v->gl) return;
  const int n = m->mainStructure->centerCount;
  std::vector<unsigned>& antBuf = v->antsBuffer;
  // An atom's record of four names takes 7 words, so 8 per atom leaves a margin: 100 atoms get 800
  // words and fill 700.
  if (int(antBuf.size()) < 8 * n) antBuf.assign(size_t(8 * n), 0);
  if (antBuf.empty()) return;
  v->gl->PushMatrix();
  v->gl->SelectBuffer(int(antBuf.size()), antBuf.data());
  v->gl->RenderMode(GL_SELECT);
  picksize(v, 0, 0);
  pickBox(v, v->antsRect);
  resetNames(v);
  v->glProcs.InitNames(v);
  v->glProcs.PushName(v, 0);
  resetPickAntsProjection(v);
  if (mv->needsProcedures && v->renderProcsProc) v->renderProcsProc(v, mv);
  GLXApplyTransforms(v, mv);
  v->glProcs.PushName(v, kPickAtom);
  StructureRecord* s = m->mainStructure;
  for (int i = 0; i < s->centerCount && size_t(i) < mv->centerProcs.size(); ++i)
    if (CenterProc pr = mv->centerProcs[size_t(i)].pick) pr(v, s->centers[i]);
  v->glProcs.PopName(v);
  v->gl->PopMatrix();
  int count = v->gl->RenderMode(GL_RENDER);
  // Ends the pass for pickName, which gives out no handles while picking is 0. The table stays
  // filled, as the loop below still needs it.
  v->picking = 0;
  if (count < 0) count = 0;  // overflow: nothing selected rather than garbage
  size_t i = 0;
  for (int k = 0; k < count && i < antBuf.size(); ++k) {
    const unsigned names = antBuf[i];
    if (i + 3 + names > antBuf.size()) break;
    if (names >= 3) {
      // molecule, kind 1, atom, detail
      const unsigned atomName = antBuf[i + 3 + 2];
      if (auto* a = static_cast<CenterRecord*>(pickRecord(v, atomName, kPickAtom))) {
        element e{kPickAtom, a, 0, nullptr};
        if (pushPickStack(v, &e) == 0) markEntity(v, &e, 1);
      }
    }
    i += 3 + names;
  }
  resetNames(v);
  resetProjection(v);
}

void pickFromAntBox(ViewerGLX* v) {
  if (!v->molecules || v->molecules->views.empty()) {
    KillAnts(v);
    return;
  }
  v->detail = 2;
  // Cleared before the box is checked, so a box without width or height simply empties the
  // selection.
  clearPickStack(v);
  const Rect& r = v->antsRect;
  if (r.right == r.left || r.bottom == r.top) return;
  for (auto& mv : v->molecules->views)
    if (mv->shown && mv->owner == v) pickAntMolecule(v, mv.get());
}

int PickMolFocus(ViewerGLX* v, Point p) {
  // Picking runs at detail 2, and the former level is put back at the end, so a focus change does
  // not alter how the scene is drawn.
  const int detail = v->detail;
  v->detail = 2;
  const PickResult* r = pickMolecule(v->curView, p, 1);
  int changed = 0;
  if (r->status == 5 && r->molecule && r->molecule != v->curView && r->molecule->molecule) {
    // Only a molecule view still held by this view.
    for (auto& mv : v->molecules->views)
      if (mv.get() == r->molecule) {
        v->curView = mv.get();
        InvalGLXView(v);
        changed = 1;
        break;
      }
  }
  v->detail = detail;
  return changed;
}

// Returns the kind of what was hit and fills out, or returns 0 with out empty. A hit in another
// molecule makes that one current, so ProcessPickedEntity, run afterwards, works on the right
// view.
int pickEntity(ViewerGLX* v, Point p, int modifiers, element* out, int modeIndex) {
  *out = element{};
  if (!v->curView) return 0;
  v->detail = 2;
  if (modeIndex == kViewModeIndex) {
    // In this mode a plain click starts a new selection, so the old one goes before the pick. With
    // either modifier it is kept, to be extended.
    if (!(modifiers & (0x100 | 0x200))) {
      clearAllMarked(v->curView);
      clearPickStack(v);
    }
  } else if (!v->pickStackHead && modeIndex != kTransitionModeIndex) {
    clearAllMarked(v->curView);
  }
  const PickResult* r = pickMolecule(v->curView, p, 1);
  if (r->status != 5) {
    // A miss drops the selection unless 0x100 is held; 0x200 alone does not protect it.
    if (!(modifiers & 0x100)) {
      clearPickStack(v);
      clearAllMarked(v->curView);
    }
    return 0;
  }
  out->kind = r->kind, out->object = r->object, out->detail = r->detail;
  if (r->molecule != v->curView) {
    v->curView = r->molecule;
    InvalGLXView(v);
  }
  return out->kind;
}

void ProcessPickedEntity(ViewerGLX* v, Point, int modifiers, element* picked, int) {
  if (!v->curView) return;
  // Set before the stack action, which may take this element off and put currentPick back to the
  // new top; in the other order the removed element would stay current.
  v->curView->currentPick = *picked;
  // A picked surface or slice is the one the surface pane shows, the mouse moves (a slice) and
  // the evaluation pointer marks.
  ViewedMolecule* mv = v->curView;
  if (picked->kind & kSurfacePaneKinds)
    mv->paneKind = picked->kind, mv->paneObject = picked->object;
  else if (mv->paneKind & kSurfacePaneKinds)
    mv->paneKind = 0, mv->paneObject = nullptr;
  // This modifier extends an atom pick along the path from the last picked atom; other picks
  // simply toggle.
  if ((modifiers & 0x200) && picked->kind == kPickAtom)
    PickGetBackbone(v, v->curView, picked);
  else
    doStackAction(v, v->curView, picked);
  InvalGLXView(v);
}

}  // namespace qv::viewer
