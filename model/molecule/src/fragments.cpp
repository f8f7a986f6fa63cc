// Connected fragments and bond paths. The walks keep explicit stacks in the order a recursive
// walk would take, so a chain of any length is walked without deepening the call stack.
#include <climits>
#include <cstdlib>
#include <utility>
#include <vector>

#include "qv/molecule/molecule.h"

namespace qv::molecule {

namespace {

// Per thread: the name database's worker perceives fragments while the main thread does too.
thread_local FragmentWalkStats gStats;

void clearMarks(StructureRecord* s) {
  for (int i = 0; i < s->centerCount; ++i) s->centers[i]->visitMark = 0;
  for (int i = 0; i < s->linkCount; ++i) s->links[i]->visitMark = 0;
}

// Marks all atoms and bonds reachable from start. Bonds already marked are not crossed, so a
// caller can mark a bond beforehand to use it as a barrier.
void flood(CenterRecord* start) {
  std::vector<CenterRecord*> stack = {start};
  start->visitMark = 1;
  while (!stack.empty()) {
    CenterRecord* a = stack.back();
    stack.pop_back();
    for (int i = 0; i < a->linkCount; ++i) {
      LinkRecord* l = a->links[i];
      if (l->visitMark) continue;
      l->visitMark = 1;
      for (CenterRecord* e : {l->center1, l->center2})
        if (e && !e->visitMark) {
          // Marking on push, not on pop, puts an atom on the stack only once.
          e->visitMark = 1;
          stack.push_back(e);
        }
    }
  }
}

}  // namespace

const FragmentWalkStats& fragmentWalkStats() { return gStats; }

// Releases the two pointer arrays but neither the atoms and bonds they point to nor the record
// itself, which verifyFragments frees afterwards.
void freeFragmentData(StructureRecord* f) {
  std::free(f->centers);
  std::free(f->links);
  f->centers = nullptr;
  f->links = nullptr;
  f->centerCount = f->linkCount = 0;
  f->molecule = nullptr;
}

// Appends the connected component of start to fragment, depth first. Marks must be clear for that
// component, and the fragment's arrays need room for it, as nothing here checks their size.
void WalkFragment(CenterRecord* start, StructureRecord* fragment) {
  struct Frame {
    CenterRecord* atom;
    int next;
  };
  auto enter = [&](CenterRecord* a) {
    a->visitMark = 1;
    a->fragment = fragment;
    fragment->centers[fragment->centerCount++] = a;
    ++gStats.numLevels;
    ++gStats.numIterations;
    if (gStats.numLevels > gStats.maxDepth) gStats.maxDepth = gStats.numLevels;
  };
  std::vector<Frame> stack;
  enter(start);
  stack.push_back({start, 0});
  while (!stack.empty()) {
    Frame& f = stack.back();
    if (f.next >= f.atom->linkCount) {
      stack.pop_back();
      --gStats.numLevels;
      continue;
    }
    // The index advances before descending, so the walk resumes at the following bond. The
    // reference f must not be used after push_back, which may move the frames.
    LinkRecord* l = f.atom->links[f.next++];
    if (l->visitMark) continue;
    l->visitMark = 1;
    // Recorded before the far atom is tested, so a ring-closing bond is kept although both its
    // atoms were visited.
    fragment->links[fragment->linkCount++] = l;
    CenterRecord* o = otherEnd(l, f.atom);
    if (o && !o->visitMark) {
      enter(o);
      stack.push_back({o, 0});
    }
  }
}

// Rebuilds the fragment list from the main structure's bonds. Old fragments are freed first, then
// each atom still unmarked starts a new one.
void verifyFragments(MoleculeRecord* m) {
  StructureRecord* main = m->mainStructure;
  gStats = FragmentWalkStats{};
  clearMarks(main);
  for (StructureRecord* f = m->fragments; f;) {
    StructureRecord* n = f->nextFragment;
    freeFragmentData(f);
    std::free(f);
    --m->fragmentCount;
    f = n;
  }
  m->fragments = nullptr;
  m->fragmentCount = 0;
  StructureRecord* current = newFragment(m, main->display, 1);
  if (!current) return;
  for (int i = 0; i < main->centerCount; ++i) {
    CenterRecord* a = main->centers[i];
    if (a->visitMark) continue;
    if (!current && !(current = newFragment(m, main->display, 1))) return;
    gStats.numLevels = 0;
    WalkFragment(a, current);
    current = current->nextFragment;
  }
  // The list may still point to fragments freed above, so it is reset to the main structure alone.
  if (m->movingFragments) {
    m->movingFragments[0] = main;
    m->movingFragments[1] = nullptr;
  }
}

int FollowAndCollectShortestPath(MoleculeRecord* m, CenterRecord* a, CenterRecord* b, CenterRecord** out,
                                 int* n) {
  *n = 0;
  StructureRecord* main = m->mainStructure;
  for (int i = 0; i < main->centerCount; ++i) main->centers[i]->scratchIndex = INT_MAX;
  // Breadth first gives every atom its shortest bond distance from A.
  std::vector<CenterRecord*> queue = {a};
  a->scratchIndex = 0;
  for (size_t q = 0; q < queue.size(); ++q) {
    CenterRecord* x = queue[q];
    for (int i = 0; i < x->linkCount; ++i) {
      CenterRecord* o = otherEnd(x->links[i], x);
      // The first distance found is the shortest, so an atom is queued once.
      if (o && o->scratchIndex > x->scratchIndex + 1) {
        o->scratchIndex = x->scratchIndex + 1;
        queue.push_back(o);
      }
    }
  }
  if (b->scratchIndex == INT_MAX) return 0;
  CenterRecord* current = b;
  // Steps back from b to atoms one bond nearer to a, storing only those in between. For a-x-y-b
  // the distance is 3 and out receives y, x. When a equals b the loop is skipped and *n stays 0.
  for (std::intptr_t d = b->scratchIndex; d > 0; --d) {
    for (int i = 0; i < current->linkCount; ++i) {
      CenterRecord* o = otherEnd(current->links[i], current);
      if (o == a) return 1;
      if (o && o->scratchIndex == d - 1) {
        out[(*n)++] = o;
        current = o;
        break;
      }
    }
  }
  return 1;
}

// Takes a and b in out[0] and out[1] and appends the atoms on b's side of their bond. In a chain
// 1-2-3-4 with a = 2 and b = 3, out becomes 2, 3, 4.
int followLinkPathWithCenterVector(MoleculeRecord* m, CenterRecord** out, int* n) {
  StructureRecord* main = m->mainStructure;
  CenterRecord* a = out[0];
  CenterRecord* b = out[1];
  clearMarks(main);
  for (int i = 0; i < main->linkCount; ++i) {
    LinkRecord* l = main->links[i];
    if ((l->center1 == a && l->center2 == b) || (l->center1 == b && l->center2 == a)) l->visitMark = 1;
  }
  if (!b->visitMark) flood(b);
  *n = 2;
  for (int i = 0; i < main->centerCount; ++i)
    if (main->centers[i]->visitMark && main->centers[i] != b) out[(*n)++] = main->centers[i];
  // Reaching a with their bond blocked means the bond lies in a ring; a is then also among the
  // appended atoms.
  return a->visitMark ? 1 : 0;
}

}  // namespace qv::molecule
