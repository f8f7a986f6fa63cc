// Copy, cut, paste and clear in the builder.
#include "qv/builder/clipboard.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <set>
#include <unordered_map>
#include <vector>

#include "qv/builder/units.h"
#include "qv/formats/structure_text.h"
#include "qv/posix/posix.h"
#include "qv/textbuf/stringbuf.h"

using qv::molecule::CenterRecord;
using qv::molecule::ConstraintRecord;
using qv::molecule::editsOf;
using qv::molecule::elementSymbol;
using qv::molecule::kResidueNucleotide;
using qv::molecule::kResiduePeptide;
using qv::molecule::LinkRecord;
using qv::molecule::MoleculeRecord;
using qv::molecule::NucleotideRecord;
using qv::molecule::PeptideRecord;
using qv::molecule::picksOf;
using qv::molecule::ResidueRecord;
using qv::molecule::StructureRecord;
using qv::textbuf::DisposeQVString;
using qv::textbuf::GetQVStringBuffer;
using qv::textbuf::GetQVStringLen;
using qv::textbuf::QVStringBuf;

namespace qv::builder {

namespace {

// pickMark serves as the selection flag here: any value but null means selected.
bool marked(const CenterRecord* a) { return a->pickMark != nullptr; }

// The element symbol followed only by digits: a label the model makes by itself.
bool automaticLabel(const CenterRecord* a) {
  // With the symbol C, the label C12 qualifies, while CA and a bare C do not: at least one digit
  // must follow, and nothing but digits. An atom without a label or a known symbol gives false.
  if (!a->label) return false;
  const char* sym = elementSymbol(a->atomicNumber);
  const size_t n = sym ? std::strlen(sym) : 0;
  if (n == 0 || std::strncmp(a->label, sym, n) != 0 || a->label[n] == '\0') return false;
  for (const char* p = a->label + n; *p; ++p)
    if (!std::isdigit(static_cast<unsigned char>(*p))) return false;
  return true;
}

// Failures end the dump silently, so a copy never depends on it. The file is created with mode
// 0600, readable and writable by its owner only.
void writeDump(const std::string& text) {
  const std::string path = scrapDumpPath();
  if (path.empty()) return;
  const int fd = qv::posix::openNoFollow(path, O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (fd < 0) return;
  const char* p = text.data();
  size_t left = text.size();
  // write may take fewer bytes than asked, so the loop goes on from where it stopped and gives up
  // on an error or zero bytes.
  while (left > 0) {
    const ssize_t w = ::write(fd, p, left);
    if (w <= 0) break;
    p += w, left -= static_cast<size_t>(w);
  }
  ::close(fd);
}

}  // namespace

// Returns an empty string when there is no runtime directory, which writeDump takes as a reason to
// write nothing.
std::string scrapDumpPath() {
  std::string dir;
  if (qv::posix::runtimeDirectory(dir) != 0) return std::string();
  return dir + "/geom.out";
}

// Clones the selected atoms into clip, rebuilds their bonds, constraints and residues through a
// map from original to clone, and saves the result as text in scrap. The list of originals goes to
// the caller through copied, for CutSelectedFragment to use and free. Returns -108 when the list
// cannot be allocated, 0 with a bell when nothing could be cloned, and otherwise the status of the
// save.
int CopySelectedFragment(MoleculeRecord* m, MoleculeRecord* clip, std::string& scrap, CenterRecord*** copied,
                         unsigned modifiers, ResidueRecord* const* pickedResidues, int residueCount) {
  *copied = nullptr;
  StructureRecord* s = m->mainStructure;
  // The extra zeroed slot guarantees a null end even when every atom is selected;
  // CutSelectedFragment walks the list up to it.
  auto** list = static_cast<CenterRecord**>(std::calloc(static_cast<size_t>(s->centerCount) + 1, sizeof(CenterRecord*)));
  if (!list) return -108;
  // Picked residues are turned into marks on their atoms, so that one loop handles both ways of
  // selecting. The marks stay on the model afterwards.
  for (int r = 0; r < residueCount; ++r)
    for (int i = 0; pickedResidues[r] && i < pickedResidues[r]->atomCount; ++i)
      pickedResidues[r]->atoms[i]->pickMark = pickedResidues[r]->atoms[i];
  std::unordered_map<const CenterRecord*, CenterRecord*> clone;
  int listed = 0;
  for (int i = 0; i < s->centerCount; ++i) {
    CenterRecord* a = s->centers[i];
    if (!marked(a)) continue;
    list[listed++] = a;
    // A hydrogen whose only neighbour is unselected is listed but not cloned. Selecting just one
    // such hydrogen therefore leaves the map empty and ends in the bell.
    const bool terminalH = a->atomicNumber == 1 && a->hybrid == 1 && a->linkCount == 1 && !marked(otherEnd(a->links[0], a));
    if (terminalH) continue;
    if (CenterRecord* c = cloneAtom(clip, a)) {
      clone[a] = c;
      if (a->label) SetCenterLabel(clip, c, a->label);
    }
  }
  if (clone.empty()) {
    std::free(list);
    QVringbell();
    return 0;
  }
  std::set<const LinkRecord*> visited;
  for (int i = 0; i < s->centerCount; ++i) {
    CenterRecord* a = s->centers[i];
    auto it = clone.find(a);
    if (it == clone.end()) continue;
    for (int k = 0; k < a->linkCount; ++k) {
      const LinkRecord* l = a->links[k];
      // A bond between two selected atoms is met from both ends; the set makes sure that it is
      // copied once.
      if (!visited.insert(l).second) continue;
      CenterRecord* o = otherEnd(l, a);
      auto jt = clone.find(o);
      if (jt != clone.end()) {
        insertLink(clip, it->second, jt->second, l->type);
      } else {
        // A cut bond becomes a free valence of the copy.
        CenterRecord* v = insertAtom(clip, nullptr, 1, 1, 1, o->x, o->y, o->z);
        if (!v) continue;
        v->massNumber = 1;
        if (LinkRecord* nl = insertLink(clip, it->second, v, l->type)) adjustUnfilledValence(nl, v, 0);
      }
    }
  }
  for (int i = 0; i < m->constraintCount; ++i) {
    const ConstraintRecord* k = m->constraints[i];
    CenterRecord* at[4] = {nullptr, nullptr, nullptr, nullptr};
    bool all = true;
    for (int j = 0; j < 4; ++j)
      if (k->constraintAtoms[j]) {
        auto it = clone.find(k->constraintAtoms[j]);
        if (it == clone.end()) all = false;
        else at[j] = it->second;
      }
    // A constraint is copied only if each atom it uses was cloned: an angle with two of its three
    // atoms selected is dropped.
    if (all && k->constraintAtoms[0])
      insertConstraint(clip, k->dynamicGroup, k->constraintKind, at[0], at[1], at[2], at[3], k->value, k->endValue,
                       k->steps, k->forceConstant);
  }
  for (int r = 0; r < m->residueCount; ++r) {
    const ResidueRecord* res = m->residues[r];
    int cloned = 0, members = 0;
    for (int i = 0; i < res->atomCount; ++i) {
      if (res->atoms[i]->residue != res) continue;  // listed open valences
      ++members;
      cloned += clone.count(res->atoms[i]) ? 1 : 0;
    }
    if (cloned == 0) continue;
    // With 5 of 8 member atoms cloned, the copy gets no residue record, and the 5 clones lose
    // their labels. Only a complete residue is rebuilt below.
    if (cloned < members) {
      // A residue cut apart keeps no residue labels in the copy.
      for (int i = 0; i < res->atomCount; ++i)
        if (auto it = clone.find(res->atoms[i]); it != clone.end()) ClearAtomLabel(clip, it->second);
      continue;
    }
    ResidueRecord* nr = insertResidue(clip, res->name);
    if (!nr) continue;
    nr->seqNo = res->seqNo;
    nr->secondaryStructure = res->secondaryStructure;
    nr->kind = res->kind;
    if (res->chain) nr->chain = FindChainByLabel(clip, res->chain->label);
    // This loop also takes in the listed open valences left out of the member count, provided they
    // were cloned.
    for (int i = 0; i < res->atomCount; ++i)
      if (auto it = clone.find(res->atoms[i]); it != clone.end()) addSingleResidueCenter(nr, it->second);
    // Translates a backbone pointer of the original into the copy. An unset or uncloned atom
    // becomes null, so the copy never points back into the source model.
    auto mapped = [&](CenterRecord* a) -> CenterRecord* {
      auto it = a ? clone.find(a) : clone.end();
      return it == clone.end() ? nullptr : it->second;
    };
    if (res->kind == kResiduePeptide && res->record) {
      const auto* p = static_cast<const PeptideRecord*>(res->record);
      if (PeptideRecord* np = insertPeptide(clip, p->code, nr))
        np->atomN = mapped(p->atomN), np->atomCA = mapped(p->atomCA), np->atomC = mapped(p->atomC),
        np->atomO = mapped(p->atomO);
    } else if (res->kind == kResidueNucleotide && res->record) {
      const auto* n = static_cast<const NucleotideRecord*>(res->record);
      if (NucleotideRecord* nn = insertNucleotide(clip, res->name, nr)) {
        nn->atomP = mapped(n->atomP), nn->atomO1P = mapped(n->atomO1P), nn->atomO2P = mapped(n->atomO2P);
        nn->atomO3 = mapped(n->atomO3), nn->atomO5 = mapped(n->atomO5);
        nn->code = n->code;
      }
    } else if (nr->chain) {
      nr->chain->head = nr;
    }
  }
  // Fragments and labels have to be settled before saving, because the text is made from clip as
  // it stands.
  verifyFragments(clip);
  fillLabels(clip->mainStructure);
  QVStringBuf* buf = nullptr;
  const int st = qv::formats::SaveStructure(&buf, clip->mainStructure, 1);
  if (st == 0) {
    // scrap is replaced only after a successful save; on failure the earlier clipboard text
    // survives.
    scrap.assign(buf ? std::string(GetQVStringBuffer(buf), static_cast<size_t>(GetQVStringLen(buf))) : "");
    if (modifiers & 0x800) writeDump(scrap);
  }
  DisposeQVString(&buf);
  *copied = list;
  return st;
}

// Removes the atoms that CopySelectedFragment listed, then frees the list and nulls the caller's
// pointer, since its entries refer to removed atoms. With no list or an empty one it returns 0 and
// leaves the model alone.
int CutSelectedFragment(MoleculeRecord* m, CenterRecord*** copied) {
  CenterRecord** list = *copied;
  if (!list || !list[0]) {
    return 0;
  }
  editsOf(m).saveUndoGeometry(m);
  // Comes before any removal, as the rotation lists may hold atoms that are about to go.
  noBondRotate(&m->rotatableAtoms, &m->rotatableLinks, &m->rotationBond);
  std::set<CenterRecord*> in;
  for (CenterRecord** p = list; *p; ++p) in.insert(*p);
  // Interior atoms have only selected neighbours; border atoms have at least one that stays. In a
  // chain A-B-C-D with B, C and D selected, B is border and C and D are interior. An atom without
  // bonds counts as interior.
  std::vector<CenterRecord*> interior, border;
  for (CenterRecord* a : in) {
    bool all = true;
    for (int i = 0; i < a->linkCount && all; ++i) all = in.count(otherEnd(a->links[i], a)) > 0;
    (all ? interior : border).push_back(a);
  }
  // Interior atoms are stripped of their bonds and hydrogen bonds before removeAtom. Both loops
  // take entry 0 each time and rely on the removal shortening the list.
  for (CenterRecord* a : interior) {
    while (a->linkCount > 0) removeLink(m, a->links[0]);
    while (a->hLinkCount > 0) removeHLink(m, a->hLinks[0]);
    removeAtom(m, a);
  }
  verifyFragments(m);
  // Border atoms go through deleteAtom, the call that handlePickDelete uses too, after the
  // fragments have been brought up to date for the missing interior.
  for (CenterRecord* a : border) deleteAtom(m, a);
  verifyFragments(m);
  editsOf(m).geometryChange(m, "Undo Cut");
  editsOf(m).recentre(m, 1);
  std::free(list);
  *copied = nullptr;
  return 0;
}

// Appends the atoms read from text to the model, settles their labels, moves them to centre if one
// is given, and makes their fragments the moving ones. The new atoms are those from index before
// onwards, which each loop here depends on.
int AddPastedFragment(const std::string& text, MoleculeRecord* m, const double centre[3]) {
  if (text.empty()) return -1;
  if (!m) return static_cast<int>(text.size());
  editsOf(m).saveUndoGeometry(m);
  StructureRecord* s = m->mainStructure;
  const int before = s->centerCount;
  // A read that fails after adding some atoms still goes on, so that those atoms get labels and
  // fragments like the others.
  if (qv::formats::ReadStructureNoUniqueLabels(text.c_str(), s) != 0 && s->centerCount == before) return 0;
  for (int i = before; i < s->centerCount; ++i) {
    CenterRecord* a = s->centers[i];
    // Atoms in a residue keep their labels without reserving them, as the same atom names recur
    // from residue to residue.
    if (a->residue || !a->label) continue;
    if (reserveLabel(&m->labels, a->label)) continue;
    // Only a label of the automatic form is given up on a clash; any other label stays even though
    // another atom has it.
    if (automaticLabel(a)) {
      std::free(a->label);  // taken by another atom: a fresh one is given below
      a->label = nullptr;
    }
  }
  verifyFragments(m);
  const int added = s->centerCount - before;
  if (added > 0 && centre) {
    double c[3] = {0, 0, 0};
    for (int i = before; i < s->centerCount; ++i) c[0] += s->centers[i]->x, c[1] += s->centers[i]->y, c[2] += s->centers[i]->z;
    const float n = static_cast<float>(added);
    // The shift runs from the mean position of the new atoms to centre. New atoms at x 1 and 3
    // average 2, so a centre at x 10 moves both by 8, to 9 and 11.
    const double d[3] = {centre[0] - c[0] / n, centre[1] - c[1] / n, centre[2] - c[2] / n};
    for (int i = before; i < s->centerCount; ++i) s->centers[i]->x += d[0], s->centers[i]->y += d[1], s->centers[i]->z += d[2];
  }
  // The pasted pieces become the moving fragments when there is more than one piece.
  if (m->fragmentCount > 1 && m->movingFragments) {
    std::vector<StructureRecord*> moving;
    for (int i = before; i < s->centerCount; ++i) {
      StructureRecord* f = s->centers[i]->fragment;
      if (f && std::find(moving.begin(), moving.end(), f) == moving.end()) moving.push_back(f);
    }
    // The capacity has to cover the null end as well: two moving fragments need three slots.
    if (static_cast<int>(moving.size()) + 1 > m->movingFragmentsCapacity) {
      auto* grown = static_cast<StructureRecord**>(std::realloc(m->movingFragments, sizeof(StructureRecord*) * (moving.size() + 1)));
      if (grown) m->movingFragments = grown, m->movingFragmentsCapacity = static_cast<int>(moving.size()) + 1;
    }
    // Checked again because the realloc may have failed; in that case the old list stays in place
    // unchanged.
    if (static_cast<int>(moving.size()) + 1 <= m->movingFragmentsCapacity) {
      for (size_t k = 0; k < moving.size(); ++k) m->movingFragments[k] = moving[k];
      m->movingFragments[moving.size()] = nullptr;
    }
  }
  orientLinks(s);
  fillLabels(s);
  editsOf(m).recentre(m, before > 0);
  editsOf(m).geometryChange(m, "Undo Add Fragment");
  editsOf(m).redraw(m);
  return 0;
}

// Empties the model and returns 1, or returns 0 when there is nothing to clear: no atoms, points,
// constraints or planes.
int DoBuilderClear(MoleculeRecord* m) {
  if (!m) return 0;
  if (m->mainStructure->centerCount == 0 && m->pointCount == 0 && m->constraintCount == 0 && m->planeCount == 0)
    return 0;
  // The snapshot has to come first, while there is still a model to save. Rotation and picks are
  // then dropped before the data they may refer to is freed.
  editsOf(m).saveUndoGeometry(m);
  noBondRotate(&m->rotatableAtoms, &m->rotatableLinks, &m->rotationBond);
  picksOf(m).clearPickStack(m);
  freeMoleculeData(m);
  // Freeing leaves the record unusable for building, so it is set up afresh before recentring and
  // reporting the change.
  if (initMolecule(m, 0) != 0) return 0;
  m->anchorCenter = nullptr;
  m->changeFlags |= 0x1;
  editsOf(m).recentre(m, 0);
  editsOf(m).geometryChange(m, "Undo Clear");
  return 1;
}

}  // namespace qv::builder
