// The reaction command.
#include "qv/reactions/app_reaction.h"

#include <unistd.h>

#include <climits>
#include <string>
#include <vector>

#include "qv/molecule/lists.h"
#include "qv/molecule/molecule.h"
#include "qv/reactions/reaction.h"

using qv::molecule::alertsOf;
using qv::molecule::CenterRecord;
using qv::molecule::editsOf;
using qv::molecule::MoleculeRecord;
using qv::molecule::StructureRecord;
using qv::molecule::kCenterFrozen;
using qv::molecule::kConstraintAngle;
using qv::molecule::kConstraintDihedral;
using qv::molecule::kConstraintDistance;
using qv::molecule::MoleculeRecord;
using qv::molecule::StructureRecord;
using qv::toolkit::C_bond;
using qv::toolkit::C_constraint;
using qv::toolkit::C_mol;
using qv::toolkit::createCMol;

namespace qv::reactions {

namespace {

// The plain mean of the positions, not weighted by mass. Without atoms it stays at 0, as the loop
// condition also keeps the division from running.
void centreOf(const StructureRecord* s, double c[3]) {
  c[0] = c[1] = c[2] = 0;
  for (int i = 0; i < s->centerCount; ++i)
    c[0] += s->centers[i]->x, c[1] += s->centers[i]->y, c[2] += s->centers[i]->z;
  for (int k = 0; s->centerCount && k < 3; ++k) c[k] /= s->centerCount;
}

// The toolkit's coordinates, shifted so the molecule's centre stays where it was.
void coordinatesBack(StructureRecord* s, const C_mol* t) {
  double before[3], after[3];
  // Must be taken before the positions are overwritten. If the mean x was 2 and the new one is 5,
  // each atom is then moved by -3.
  centreOf(s, before);
  // Atoms correspond by index, so both counts bound the copy.
  for (int i = 0; i < s->centerCount && i < t->atomCount; ++i)
    s->centers[i]->x = t->atoms[i].x, s->centers[i]->y = t->atoms[i].y, s->centers[i]->z = t->atoms[i].z;
  centreOf(s, after);
  for (int i = 0; i < s->centerCount; ++i)
    s->centers[i]->x += before[0] - after[0], s->centers[i]->y += before[1] - after[1],
        s->centers[i]->z += before[2] - after[2];
}

// One minimisation under the toolkit's reaction constraints, which are removed again afterwards
// (the molecule's own constraints stay active throughout).
void constrainedMinimisation(MoleculeRecord* m, C_mol* t, ReactionSink& sink) {
  StructureRecord* s = m->mainStructure;
  // The molecule's own constraints come first in the list. Removing from the end until this count
  // is reached takes away just the ones added here.
  const int own = m->constraintCount;
  for (int i = 0; i < t->constraintCount; ++i) {
    const C_constraint& c = t->constraints[i];
    // An index that is negative or past the atoms becomes null, which is how an unused c or d is
    // passed on. A constraint without a or b is skipped.
    auto atom = [&](int k) { return k >= 0 && k < s->centerCount ? s->centers[k] : nullptr; };
    if (!atom(c.a) || !atom(c.b)) continue;
    // The highest index in use decides: d set means a dihedral, else c set an angle, else a
    // distance. With a = 3, b = 7 and c = d = -1 it is a distance.
    const int kind = c.d >= 0 ? kConstraintDihedral : c.c >= 0 ? kConstraintAngle : kConstraintDistance;
    insertConstraint(m, 0, kind, atom(c.a), atom(c.b), atom(c.c), atom(c.d), c.value, 0, 0, 0);
  }
  editsOf(m).redraw(m);
  sink.setMinimizeState(0);
  sink.minimise(m);
  sink.setMinimizeState(1);
  editsOf(m).redraw(m);
  while (m->constraintCount > own) removeConstraint(m, m->constraints[m->constraintCount - 1]);
  // The minimised positions and freeze flags go back into the toolkit's molecule, so that
  // C_finishReaction works from this geometry and not from the one before.
  for (int i = 0; i < s->centerCount && i < t->atomCount; ++i) {
    const CenterRecord* a = s->centers[i];
    C_setAtom(t, i, t->atoms[i].atomicNumber, (a->flags & kCenterFrozen) ? 1 : 0, a->label, a->x, a->y, a->z);
  }
}

}  // namespace

std::string tsDatabasePath() {
  char exe[PATH_MAX];
  // readlink writes no terminating 0, so the string is built from the returned length.
  // /opt/qv/bin/app gives /opt/qv/bin/../Resources/ts.db; an unreadable link gives an empty path,
  // which the search reports as a missing database.
  const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (n <= 0) return {};
  std::string dir(exe, static_cast<std::size_t>(n));
  dir = dir.substr(0, dir.find_last_of('/'));
  return dir + "/../Resources/ts.db";
}

int reactionSearch(MoleculeRecord* m, ReactionSink& sink, const char* databasePath) {
  const std::string path = databasePath ? databasePath : tsDatabasePath();
  if (path.empty() || access(path.c_str(), R_OK) != 0) {
    alertsOf(m).alert("The reactions database (ts.db) could not be found.", 1, 0);
    return 0;
  }
  StructureRecord* s = m->mainStructure;
  // Saved before the first change, since coordinates and bonds are both rewritten below.
  editsOf(m).saveUndoGeometry(m);
  for (int i = 0; i < s->centerCount; ++i) s->centers[i]->visitMark = 0;
  for (int i = 0; i < s->linkCount; ++i) s->links[i]->visitMark = 0;
  C_mol* t = createCMol(s);
  if (!t) return 0;
  PendingReaction pending;
  const int minimise = C_startReaction(t, path.c_str(), pending);
  coordinatesBack(s, t);
  // Fixed before the loop, because insertLink adds links while it runs. Toolkit bonds below this
  // count match the link of the same index; later ones are new and are inserted.
  const int links = s->linkCount;
  for (int i = 0; i < t->bondCount; ++i) {
    const C_bond* b = t->bonds[i];
    if (i < links) {
      if (!emptySlot(b)) s->links[i]->type = b->type;
    } else if (!emptySlot(b) && b->a >= 0 && b->b >= 0 && b->a < s->centerCount && b->b < s->centerCount) {
      insertLink(m, s->centers[b->a], s->centers[b->b], b->type);
    }
  }
  orientLinks(s);
  freeTransitionList(m);
  editsOf(m).redraw(m);
  // The order matters: the first minimisation feeds the finish step, which then places the
  // template's coordinates.
  if (minimise == 1) constrainedMinimisation(m, t, sink);
  if (C_finishReaction(t, pending) == 1) {
    coordinatesBack(s, t);
    // Only the atoms the toolkit placed from the template are held: freezing every atom would
    // leave the minimiser nothing to do.
    for (int i = 0; i < s->centerCount; ++i) {
      CenterRecord* a = s->centers[i];
      // The user's own freeze flags are parked in visitMark while the flags hold the toolkit's
      // choice. They are put back after the minimisation, and the marks return to 0.
      a->visitMark = (a->flags & kCenterFrozen) ? 1 : 0;
      if (i < t->atomCount && t->atoms[i].frozen) a->flags |= kCenterFrozen;
      else a->flags &= ~kCenterFrozen;
    }
    orientLinks(s);
    constrainedMinimisation(m, t, sink);
    for (int i = 0; i < s->centerCount; ++i) {
      CenterRecord* a = s->centers[i];
      if (a->visitMark) a->flags |= kCenterFrozen;
      else a->flags &= ~kCenterFrozen;
      a->visitMark = 0;
    }
  }
  editsOf(m).redraw(m);
  verifyFragments(m);
  m->computedInvalid = 1;
  sink.setCalculationTask(m, "Transition State Geometry");
  editsOf(m).geometryChange(m, "Undo Reaction");
  // The name belongs to the toolkit's molecule, so it is used before that is freed. A search
  // without a match also ends here and returns 1.
  sink.statusBarText(t->name ? t->name : "No Match");
  C_freeMolecule(t);
  return 1;
}

}  // namespace qv::reactions
