// The model kit's 23 amino-acid templates and the perception of amino-acid residues by
// matching them.
#include <cstdio>
#include <cstdlib>
#include <iterator>

#include "qv/molecule/codes.h"
#include "qv/molecule/molecule.h"
#include "template_records.h"

namespace qv::molecule {

namespace {

using templates::TemplateAtom;
using templates::TemplateBond;

// Builds the amino-acid templates as small groups of atoms and uses them to find residues in a
// molecule. LoadPeptides fills the slots of gTemplates, and each group carries its peptide record
// as an object of type 5. FindPeptides has to run after that, since it skips a slot without such a
// record. It turns each match into a peptide residue, then makes a second pass that joins the
// residues into chains and numbers them.
struct AminoTemplate {
  const char* name;
  std::initializer_list<TemplateAtom> atoms;
  std::initializer_list<TemplateBond> bonds;
};

constexpr AminoTemplate kAminoTemplates[] = {
#include "amino_templates.inc"
};

// Slot t + 1 holds table entry t, so slot 0 stays null.
CenterGroup* gTemplates[kPeptideTemplateSlots];

PeptideRecord* templateRecord(const CenterGroup* g) {
  return g ? static_cast<PeptideRecord*>(GetFirstObjectByType(&g->objects, 5)) : nullptr;
}

}  // namespace

CenterGroup* const* peptideTemplates() { return gTemplates; }

// Needs g->molecule set and the atoms already in g. The four indices count within the residue's
// own list, so they are read only after addResidueCenters has filled it.
int MakePepRecord(CenterGroup* g, const char* name, int n, int iN, int iCA, int iC, int iO) {
  ResidueRecord* r = insertResidue(g->molecule, name);
  if (!r) return kErrMemory;
  PeptideRecord* p = insertPeptide(g->molecule, PepNameToCode(name), r);
  if (!p) return kErrMemory;
  if (int st = addResidueCenters(r, g->atoms, n)) return st;
  p->atomN = r->atoms[iN], p->atomCA = r->atoms[iCA], p->atomC = r->atoms[iC], p->atomO = r->atoms[iO];
  return ObjectCollectionAdd({5, p}, &g->objects);
}

void LoadPeptides(MoleculeRecord* m) {
  freePeptideTemplates();
  const auto& all = kAminoTemplates;
  for (size_t t = 0; t < std::size(all) && t + 1 < kPeptideTemplateSlots; ++t) {
    CenterGroup* g = NewCenterGroup(static_cast<int>(all[t].atoms.size()));
    if (!g) return;
    g->molecule = m;
    // Stored before the atoms are added, so that a group left half built by the return below is
    // still disposed of by freePeptideTemplates.
    gTemplates[t + 1] = g;
    if (!templates::addTemplateAtoms(g, all[t].atoms, all[t].bonds)) return;
    MakePepRecord(g, all[t].name, g->count, 0, 1, 2, 3);
  }
}

void freePeptideTemplates() {
  for (CenterGroup*& g : gTemplates) DisposeCenterGroup(&g);
}

void FindPeptides(MoleculeRecord* m) {
  StructureRecord* s = m->mainStructure;
  int made = 0;
  for (int t = 1; t < kPeptideTemplateSlots; ++t) {
    CenterGroup* g = gTemplates[t];
    const PeptideRecord* tp = templateRecord(g);
    if (!tp) continue;
    const ResidueRecord* rt = tp->residue;
    int first = 0, at = 0;
    while (first < s->centerCount && MatchFragment(s, rt->atoms, rt->atomCount, first, &at, 0)) {
      // Moves on before any continue below; a skipped match would otherwise be found again without
      // end.
      first = at + 1;
      auto mapped = [](const CenterRecord* a) { return reinterpret_cast<CenterRecord*>(a->scratchIndex); };
      ResidueRecord* r = nullptr;
      for (int i = 0; i < rt->atomCount && !r; ++i)
        if (CenterRecord* x = mapped(rt->atoms[i]); x && x->residue) r = x->residue;
      // A residue that is already a peptide keeps its atoms, so where two templates fit the same
      // residue the earlier slot wins.
      if (r && r->kind == kResiduePeptide) continue;
      const bool created = r == nullptr;
      if (created && !(r = insertResidue(m, rt->name))) continue;
      PeptideRecord* p = insertPeptide(m, tp->code, r);
      // Earlier members of a reused residue that are not part of this match leave it.
      for (int i = 0; i < r->atomCount; ++i)
        if (r->atoms[i]->residue == r) r->atoms[i]->residue = nullptr;
      r->atomCount = 0;
      auto* atoms = p ? static_cast<CenterRecord**>(std::realloc(
                            r->atoms, sizeof(CenterRecord*) * static_cast<size_t>(rt->atomCount)))
                      : nullptr;
      // A failed realloc leaves the old block in r->atoms, which is why that pointer is replaced
      // only after this test. Only a residue inserted for this match is removed again.
      if (!atoms) {
        if (p) removePeptide(m, p), r->record = nullptr, r->kind = kResidueOther;
        if (created) removeResidue(m, r);
        continue;
      }
      r->atoms = atoms;
      r->atomCapacity = rt->atomCount;
      for (int i = 0; i < rt->atomCount; ++i) {
        CenterRecord* ta = rt->atoms[i];
        CenterRecord* x = mapped(ta);
        if (!x && (ta->flags & kCenterOpenValence) && ta->linkCount > 0) {
          // An open valence of the template takes the first free open valence at its neighbour's partner.
          const CenterRecord* tn = otherEnd(ta->links[0], ta);
          CenterRecord* pn = tn ? mapped(tn) : nullptr;
          for (int k = 0; pn && k < pn->linkCount && !x; ++k) {
            CenterRecord* o = otherEnd(pn->links[k], pn);
            if (o && o->scratchIndex == 0 && CenterIsEmptyValence(o)) x = o;
          }
          // Linking both ways marks x as taken: a second open valence on the same template atom
          // sees its nonzero scratchIndex and tries the next link.
          if (x)
            ta->scratchIndex = reinterpret_cast<std::intptr_t>(x),
            x->scratchIndex = reinterpret_cast<std::intptr_t>(ta);
        }
        if (!x) continue;
        SetCenterLabel(m, x, nullptr);
        SetCenterShortLabel(x, ta->shortLabel);
        x->flags = (x->flags & ~kCenterOpenValence) | (ta->flags & kCenterOpenValence);
        addSingleResidueCenter(r, x);
        if (ta == tp->atomN) p->atomN = x;
        if (ta == tp->atomCA) p->atomCA = x;
        if (ta == tp->atomO) p->atomO = x;
        if (ta == tp->atomC) p->atomC = x;
      }
      ++made;
    }
  }
  if (made == 0) return;
  for (int i = 0; i < m->residueCount; ++i) {
    ResidueRecord* r = m->residues[i];
    if (r->kind != kResiduePeptide || r->chain) continue;
    ChainRecord* chain = nullptr;
    // Bounds the walk back, since a loop of residues that does not include r would never end on
    // prev != r.
    int steps = m->residueCount;
    for (ResidueRecord* prev = GetPrevResidue(r); prev && prev != r && !chain && steps-- > 0; prev = GetPrevResidue(prev))
      chain = prev->chain;
    if (!chain) chain = FindChainByID(m, m->chainCount + 1);
    if (!chain) continue;
    r->chain = chain;
    // Numbering restarts at the head, so residues already in the chain are renumbered too. Three
    // in a row get 1, 2, 3 and nextSeqNo 4; a ring stops on coming back to its head.
    ResidueRecord* head = FindChainHead(r);
    chain->head = head;
    int n = 0;
    ResidueRecord* at = head;
    do {
      at->chain = chain;
      at->seqNo = ++n;
      at = GetNextResidue(at);
    } while (at && at != head && n < m->residueCount);
    chain->nextSeqNo = n + 1;
  }
  fillLabels(s);
}

}  // namespace qv::molecule
