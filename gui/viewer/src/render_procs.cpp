// The draw and pick procedures of every atom, bond, constraint and hydrogen-bond link of a
// molecule, chosen once from the styles, the view's display flags and the objects' own flags.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "qv/documents/properties.h"
#include "qv/appcore/colors.h"
#include "qv/viewer/glx.h"

using qv::molecule::CenterRecord;
using qv::molecule::ConstraintRecord;
using qv::molecule::LinkRecord;
using qv::molecule::MoleculeRecord;
using qv::molecule::StructureRecord;
using qv::molecule::gAtomIsotopes;
using qv::molecule::kCenterOpenValence;
using qv::molecule::kCenterSearch;
using qv::molecule::kCenterShowLabel;
using qv::molecule::kCenterVisible;
using qv::molecule::kConstraintAngle;
using qv::molecule::kConstraintDihedral;
using qv::molecule::kConstraintNoe;

namespace qv::viewer {

// The order of the two ends does not matter. Apart from the tube and ball-spoke pair, the larger
// style value wins, so the result depends on the numeric order of the style constants.
int LinkGetModelType(const int s[2]) {
  if (s[0] == s[1]) return s[0];
  if ((s[0] == kStyleTube && s[1] == kStyleBallSpoke) || (s[0] == kStyleBallSpoke && s[1] == kStyleTube)) return kStyleTube;
  return std::max(s[0], s[1]);
}

// Kind 0 is the plain radius and other kinds are wider; tubes alone tell kind 1 from the rest.
// Unlisted styles give 0.
float OGLGetCenterDrawnRadius(const ViewerGLX* v, const CenterRecord* a, int style, int kind) {
  switch (style) {
    case kStyleWire: return kind == 0 ? 0.0f : 0.225f;
    case kStyleBallWire: return kind == 0 ? 0.125f : 0.225f;
    case kStyleTube: return kind == 0 ? v->tubeRadius : kind == 1 ? v->tubeRadius + 0.1f : v->tubeRadius + 0.3f;
    case kStyleBallSpoke: {
      // The floor keeps small atoms visible: with a ratio of 0.2, a van der Waals radius of 1.5
      // gives 0.3, but 0.5 would give 0.1 and is raised to 0.15.
      const float r = std::max(v->ballSpokeRatio * a->vdwRadius, 0.15f);
      return kind == 0 ? r : r + 0.1f;
    }
    case kStyleSpaceFill: return kind == 0 ? a->vdwRadius : a->vdwRadius + 0.1f;
    default: return 0;
  }
}

// Returns true when out holds the label, which may be empty. False means the kind has no text for
// this atom, and out is left as it was.
bool labelTextFor(const CenterRecord* a, int kind, std::string& out) {
  char buf[64];
  switch (kind) {
    case 0: out = a->label ? a->label : ""; return true;
    case 1: out = a->atomicNumber >= 0 && a->atomicNumber < 104 ? appcore::atomLUT[a->atomicNumber].code : "?"; return true;
    case 2:
      // The range test comes first because the number indexes the isotope table. Number 0 is
      // refused here, though kind 1 accepts it.
      if (a->atomicNumber <= 0 || a->atomicNumber >= 104 || gAtomIsotopes[a->atomicNumber][0] == 0) return false;
      std::snprintf(buf, sizeof buf, "%d", a->massNumber);
      out = buf;
      return true;
    case 3: out = a->chirality == 1 ? "R" : a->chirality == 2 ? "S" : ""; return true;
    case 4:
    case 5:
    case 6: {
      // The atom's charge record of the kind (ESP, Mulliken, natural), as the results put it there.
      const auto* c = static_cast<const documents::properties*>(a->charges[kind - 4]);
      // Kinds 4 to 6 select charges 0 to 2. A missing, empty or non-finite value reads as pending
      // rather than as a number.
      if (!c || !c->values || c->rows < 1 || c->columns < 1 || !std::isfinite(c->values[0])) {
        out = "Pending";
        return true;
      }
      std::snprintf(buf, sizeof buf, "%.2f", c->values[0]);
      out = buf;
      return true;
    }
    case 7: out = a->shortLabel ? a->shortLabel : ""; return true;
    case 8: out = "Pending"; return true;  // no shift until the properties carry one
    case 10:
      if (!a->neighborHash) return false;
      // The hash is padded to 16 hex digits between two zero fields: 0x1a2b gives
      // 00-0000000000001a2b-00.
      std::snprintf(buf, sizeof buf, "%02x-%016llx-%02x", 0, static_cast<unsigned long long>(a->neighborHash), 0);
      out = buf;
      return true;
    default: return false;
  }
}

// Picks one draw and one pick procedure for an atom. For wire, ball-wire and tube styles the
// search flag takes precedence over build. A search cone is picked with the procedure that draws
// it, so the target has the drawn shape; space filling has no cone case.
CenterProcs centerProcsFor(const ViewerGLX* v, const CenterRecord* a, int style) {
  const bool B = v->displayFlags & kDisplayBuild, S = v->displayFlags & kDisplaySearch;
  const bool cone = a->flags & kCenterSearch, valence = a->flags & kCenterOpenValence;
  CenterProcs p;
  switch (style) {
    case kStyleWire:
      // In search display a wire atom that is no cone gets no draw procedure but keeps its pick
      // procedure.
      p.draw = S ? (cone ? OGLDrawSearchConeCenter : nullptr) : B ? OGLDrawBuildWireCenter : OGLDrawViewWireCenter;
      p.pick = cone ? OGLDrawSearchConeCenter : OGLPickBallWireCenter;
      break;
    case kStyleBallWire:
      p.draw = S ? (cone ? OGLDrawSearchConeCenter : valence ? OGLDrawSearchBallWireCenter : OGLDrawViewBallWireCenter)
               : B ? OGLDrawBuildBallWireCenter
                   : OGLDrawViewBallWireCenter;
      p.pick = cone ? OGLDrawSearchConeCenter : OGLPickBallWireCenter;
      break;
    case kStyleTube:
      p.draw = S ? (cone ? OGLDrawSearchConeCenter : valence ? OGLDrawSearchTubeCenter : OGLDrawViewTubeCenter)
               : B ? OGLDrawBuildTubeCenter
                   : OGLDrawViewTubeCenter;
      p.pick = cone ? OGLDrawSearchConeCenter : OGLPickTubeCenter;
      break;
    case kStyleBallSpoke:
      if (S && cone) p.draw = OGLDrawSearchConeCenter;
      else if (S && valence) p.draw = OGLDrawSearchBallSpokeCenter;
      else if (B && valence) p.draw = OGLDrawBuildTubeCenter;
      else p.draw = OGLDrawBallSpokeCenter;
      // Build display draws an open valence as a tube end, so the pick uses the tube procedure as
      // well.
      p.pick = cone ? OGLDrawSearchConeCenter : (B && valence) ? OGLPickTubeCenter : OGLPickBallSpokeCenter;
      break;
    case kStyleSpaceFill:
      p.draw = B ? OGLDrawBuildSpaceFillCenter : OGLDrawViewSpaceFillCenter;
      p.pick = OGLPickSpaceFillCenter;
      break;
    default: break;
  }
  return p;
}

// Unlike centerProcsFor, this tests build before search. Links between different elements get
// split procedures in the wire and tube styles; the ball-spoke case does not compare elements.
LinkProcs linkProcsFor(const ViewerGLX* v, const LinkRecord* l, const int styles[2]) {
  const bool B = v->displayFlags & kDisplayBuild, S = v->displayFlags & kDisplaySearch;
  const CenterRecord* A = l->center1;
  const CenterRecord* Bt = l->center2;
  LinkProcs p;
  auto splitWire = [&]() {
    // Both draw slots are filled with the same procedure, whereas the other cases set draw[0]
    // alone.
    p.draw[0] = p.draw[1] = B ? OGLDrawBuildSplitWireLink : OGLDrawViewSplitWireLink;
  };
  // Tested before the styles, so such a link is a split wire whatever the styles of its ends.
  if (l->type == 0 && (A->hybrid == 7 || Bt->hybrid == 7)) {
    p.pick = OGLPickWireLink;
    splitWire();
    return p;
  }
  const bool sameElement = A->atomicNumber == Bt->atomicNumber;
  const bool valence = (A->flags & kCenterOpenValence) || (Bt->flags & kCenterOpenValence);
  const bool cone = (A->flags & kCenterSearch) || (Bt->flags & kCenterSearch);
  switch (LinkGetModelType(styles)) {
    case kStyleTube:
      p.pick = OGLPickSpokeLink;
      if (sameElement)
        p.draw[0] = B ? OGLDrawBuildTubeLink : OGLDrawViewTubeLink;
      else if (B)
        p.draw[0] = OGLDrawBuildSplitTubeLink;
      else if (S)
        p.draw[0] = OGLDrawSearchSplitTubeLink;
      else if (v->displayFlags & kDisplayBondOrders)
        p.draw[0] = OGLDrawTSSplitTubeLink;
      else
        p.draw[0] = OGLDrawViewSplitTubeLink;
      break;
    case kStyleBallSpoke:
      p.pick = OGLPickSpokeLink;
      if (B)
        p.draw[0] = valence ? OGLDrawBuildSplitTubeLink : OGLDrawBuildSpokeLink;
      else if (S)
        p.draw[0] = cone ? nullptr : valence ? OGLDrawSearchSpokeLink : OGLDrawBuildSpokeLink;
      else
        p.draw[0] = (v->displayFlags & kDisplayBondOrders) ? OGLDrawBuildSpokeLink : OGLDrawViewSpokeLink;
      break;
    case kStyleSpaceFill:
    // Space-filling and hidden links get neither a draw nor a pick procedure.
    case kStyleHidden: break;
    default:
      p.pick = OGLPickWireLink;
      if (sameElement)
        p.draw[0] = B ? OGLDrawBuildWireLink : OGLDrawViewWireLink;
      else
        splitWire();
      break;
  }
  return p;
}

// Rebuilds the procedure tables, whose entries share the index of the atom, link, constraint or
// hydrogen bond they serve. Atoms come before links because the link loop reads the visible flags
// set here. Without a molecule or main structure it returns early and needsProcedures stays as it
// was.
void OpenGLStandardRenderProcs(ViewerGLX* v, ViewedMolecule* mv) {
  MoleculeRecord* m = mv ? mv->molecule : nullptr;
  if (!m || !m->mainStructure) return;
  StructureRecord* s = m->mainStructure;
  const int showH = s->display.showHydrogens;
  // Fresh blank entries clear earlier choices, so an object skipped below does not keep an old
  // procedure.
  mv->centerProcs.assign(size_t(s->centerCount), CenterProcs{});
  mv->linkProcs.assign(size_t(s->linkCount), LinkProcs{});
  for (int i = 0; i < s->centerCount; ++i) {
    CenterRecord* a = s->centers[i];
    // Visibility is worked out anew on each run: set first, then cleared for hydrogens while they
    // are switched off. Hydrogens with hybrid 7 stay visible.
    a->flags |= kCenterVisible;
    if (a->atomicNumber == 1 && a->hybrid != 7 && !showH) a->flags &= ~kCenterVisible;
    if (!(a->flags & kCenterVisible)) continue;
    if (a->flags & kCenterShowLabel) {
      std::string text;
      if (labelTextFor(a, m->labelKind, text)) {
        // displayText belongs to the atom and comes from strdup, so it must be released with free.
        std::free(a->displayText);
        a->displayText = strdup(text.c_str());
      }
    } else if (a->displayText) {
      std::free(a->displayText);
      a->displayText = nullptr;
    }
    mv->centerProcs[size_t(i)] = centerProcsFor(v, a, GetCenterModel(a));
  }
  for (int i = 0; i < s->linkCount; ++i) {
    LinkRecord* l = s->links[i];
    const CenterRecord* a = l->center1;
    const CenterRecord* b = l->center2;
    // A link needs both ends visible; hiding the hydrogens thus hides their links too.
    if (!(a->flags & kCenterVisible) || !(b->flags & kCenterVisible)) continue;
    const int styles[2] = {GetCenterModel(a), GetCenterModel(b)};
    mv->linkProcs[size_t(i)] = linkProcsFor(v, l, styles);
  }
  mv->constraintProcs.assign(size_t(m->constraintCount), ConstraintProcs{});
  for (int i = 0; i < m->constraintCount; ++i) {
    ConstraintRecord* c = m->constraints[i];
    bool any = false;
    // One atom with a style other than hidden is enough to show the constraint. Null entries are
    // skipped, and a constraint without such an atom keeps its blank entry.
    for (CenterRecord* a : c->constraintAtoms)
      if (a && GetCenterModel(a) != kStyleHidden) any = true;
    if (!any) continue;
    ConstraintProcs& p = mv->constraintProcs[size_t(i)];
    // The low byte holds the kind, while the NOE test looks at the whole value. Angle and dihedral
    // are tested first, so they win over an NOE flag.
    const int kind = c->constraintKind & 0xFF;
    p.pick = OGLPickConstraint;
    if (kind == kConstraintAngle) p.draw = OGLDrawAngleConstraint;
    else if (kind == kConstraintDihedral) p.draw = OGLDrawDihedralConstraint;
    else if (c->constraintKind & kConstraintNoe) p.draw = OGLDrawNOE1Constraint;
    else p.draw = OGLDrawDistanceConstraint;
  }
  mv->hbondProcs.assign(size_t(m->hbondCount), LinkProcs{});
  // With hydrogen bonds switched off the blank entries remain, which also drops any procedures
  // from an earlier run.
  if (s->display.showHydrogenBonds)
    for (int i = 0; i < m->hbondCount; ++i) {
      LinkProcs& p = mv->hbondProcs[size_t(i)];
      // The same procedure draws and picks. While hydrogens are hidden, the donor-receptor variant
      // takes the place of the ordinary one.
      p.draw[0] = p.pick = showH ? OGLDrawHLink : OGLDrawDonorReceptorHLink;
    }
  // Cleared last, once the tables match the current styles and flags.
  mv->needsProcedures = 0;
}

}  // namespace qv::viewer
