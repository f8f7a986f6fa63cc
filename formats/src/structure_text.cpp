/*
 * Turns a structure into a text of keyworded sections and reads such a text back. SaveStructure
 * numbers atoms upwards from 1 and ligand points downwards from -1, and the sections name centres
 * by these numbers. ReadRawStructure inserts the atom lines up to ENDCART, then matches each
 * further line against kKeywords and passes the shared Reader to the section's function, which
 * reads on to its own end line. Group members are kept as raw numbers and resolved after the last
 * section. The order of sections matters, because some overwrite or count what earlier ones have
 * set.
 */
#include "qv/formats/structure_text.h"

#include <limits>
#include <strings.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "qv/formats/sybyl.h"
#include "qv/formats/text.h"

using qv::molecule::CenterRecord;
using qv::molecule::CFraction;
using qv::molecule::ChainRecord;
using qv::molecule::ConstraintRecord;
using qv::molecule::defaultMassNumber;
using qv::molecule::DisplaySettings;
using qv::molecule::elementSymbol;
using qv::molecule::FoldRecord;
using qv::molecule::GroupMember;
using qv::molecule::GroupRecord;
using qv::molecule::kCenterFrozen;
using qv::molecule::kCenterOpenValence;
using qv::molecule::kCenterSearch;
using qv::molecule::kCenterShowLabel;
using qv::molecule::kCenterVisible;
using qv::molecule::kConstraintAngle;
using qv::molecule::kConstraintDihedral;
using qv::molecule::kConstraintDistance;
using qv::molecule::kConstraintDynamic;
using qv::molecule::kConstraintNoe;
using qv::molecule::kLinkLabelSize;
using qv::molecule::kResidueNucleotide;
using qv::molecule::kResidueOther;
using qv::molecule::kResiduePeptide;
using qv::molecule::LinkRecord;
using qv::molecule::MoleculeRecord;
using qv::molecule::NucleotideRecord;
using qv::molecule::PepNameToCode;
using qv::molecule::PeptideRecord;
using qv::molecule::PlaneRecord;
using qv::molecule::PointRecord;
using qv::molecule::ResidueRecord;
using qv::molecule::StructureRecord;
using qv::molecule::TransitionRecord;
using qv::textbuf::AddToQVString;
using qv::textbuf::QVStringBuf;

namespace qv::formats {

// One set of hooks serves the whole program and is created at the first call. The reference lets a
// caller fill in functions; the code here tests each hook before it calls it.
StructureTextHooks& structureTextHooks() {
  static StructureTextHooks hooks;
  return hooks;
}

namespace {

constexpr int kGroupMemberBase = 16777216;  // what the writer adds to a group member's position
// Older texts added this to a group's position. It is small enough to be a real atom number too,
// so rewriteGroupMembers looks for such an atom first.
constexpr int kOldGroupMemberBase = 65536;
// The position in this table is the labelKind. SaveStructure writes the word at that position and
// labelType stores the position of the word it finds, so reordering the entries would change the
// meaning of existing texts.
const char* const kLabelTypeKeys[9] = {"LABELATOM",      "LABELELEMENT", "LABELISOTOPE",   "LABELCHIRALITY",  "LABELELECTRO",
                                       "LABELMULLIKEN",  "LABELNBO",     "LABELSRESATOM",  "LABELSSMILESHASH"};

// A ligand point is a centre whose hybrid is 7. It gets a negative number, no line among the
// atoms, and its own POINT row in the LIGAND section.
bool isLigandPoint(const CenterRecord* c) { return c->hybrid == 7; }

// ---- writing -----------------------------------------------------------------------------------

struct Writer {
  QVStringBuf** out;
  MoleculeRecord* m;
  StructureRecord* s;
  std::vector<int> index;  // per centre position: its number in the text
  int status = 0;

  void put(const std::string& t) {
    // The first failure stays in status and turns later calls into no-ops, so the section code can
    // write on without testing each call; SaveStructure returns the status at the end.
    if (status == 0) status = AddToQVString(out, t.c_str());
  }
  void line(const std::string& t) { put(t + "\n"); }
  // Finds a centre's text number through its scratchIndex. The comparison with s->centers[p]
  // catches a stale index or a centre of another structure, and these give 0, as a null pointer
  // does. SaveStructure must have set the scratchIndex values and index beforehand.
  int idx(const CenterRecord* c) const {
    if (!c) return 0;
    const auto p = static_cast<size_t>(c->scratchIndex);
    return p < index.size() && s->centers[p] == c ? index[p] : 0;
  }
  std::string fmt(const char* f, long long a) const {
    char b[64];
    std::snprintf(b, sizeof b, f, a);
    return b;
  }
  std::string fixed(double v, int w, int p) const {
    std::string t;
    AppendFixed(t, v, w, p);
    return t;
  }
  // Integers twelve to a line.
  void twelve(const std::vector<int>& v, const char* f) {
    for (size_t i = 0; i < v.size(); ++i) {
      put(fmt(f, v[i]));
      // Fourteen values give a line of 12, ended at i = 11, and a line of 2. Exactly 12 give one
      // line end, not two, and an empty vector writes nothing.
      if (i % 12 == 11 || i + 1 == v.size()) put("\n");
    }
  }
};

std::string quoted(const char* s) { return std::string("\"") + (s ? s : "") + "\""; }

// Writes one residue as four parts that residues() reads back in the same order: the quoted names,
// six numbers, a kind line, and the atom numbers twelve to a line. A residue without atoms is left
// out. The written mark keeps the second pass in SaveStructure from repeating a residue already
// reached through its chain.
void writeResidue(Writer& w, ResidueRecord* r) {
  if (r->atomCount == 0) return;
  r->written = 1;
  w.line(quoted(r->name) + " " + quoted(r->chain ? r->chain->label : ""));
  char b[160];
  // The order is sequence number, chain number, secondary structure, a fixed 0, ribbon display and
  // atom count. The reader ignores the fourth number but needs all six, and uses the last to know
  // how many atom numbers follow.
  std::snprintf(b, sizeof b, "%d %d %d %d %d %d", r->seqNo, r->chain ? r->chain->number : 0, r->secondaryStructure, 0,
                static_cast<int>(r->ribbonDisplay), r->atomCount);
  w.line(b);
  const std::string name = r->name ? r->name : "";
  if (r->kind == kResiduePeptide && r->record) {
    auto* p = static_cast<PeptideRecord*>(r->record);
    // A PEP line needs all four backbone atoms; if one is missing, the residue falls through to
    // the HET line below. The order N, CA, O, C is the one residues() assigns by.
    if (p->atomN && p->atomCA && p->atomO && p->atomC) {
      std::snprintf(b, sizeof b, "PEP %s %d %d %d %d", name.c_str(), w.idx(p->atomN), w.idx(p->atomCA), w.idx(p->atomO),
                    w.idx(p->atomC));
      w.line(b);
      goto atoms;
    }
  }
  if (r->kind == kResidueNucleotide && r->record) {
    auto* q = static_cast<NucleotideRecord*>(r->record);
    // Only O3 and O5 are required here. An absent phosphorus or phosphate oxygen is written as 0,
    // which the reader turns back into a null pointer.
    if (q->atomO3 && q->atomO5) {
      std::snprintf(b, sizeof b, "NUC %s %d %d %d %d %d", name.c_str(), w.idx(q->atomO3), w.idx(q->atomO5), w.idx(q->atomP),
                    w.idx(q->atomO1P), w.idx(q->atomO2P));
      w.line(b);
      goto atoms;
    }
  }
  w.line(name == "HOH" ? "HOH HOH 0 0 0 0 0" : "HET " + name + " 0 0 0 0 0");
atoms : {
  std::vector<int> ids;
  for (int i = 0; i < r->atomCount; ++i) ids.push_back(w.idx(r->atoms[i]));
  w.twelve(ids, " %d");
}
}

}  // namespace

// Writes s and the data of its molecule to *out, creating the buffer if *out is null. With full
// set, the label type and the orientation matrix are written as well. The call is not free of side
// effects: it changes scratchIndex, the residues' written marks and the list of transitions.
// Returns 0 or the first error met.
int SaveStructure(QVStringBuf** out, StructureRecord* s, int full) {
  if (!*out && NewQVString(out) != 0) return -108;
  Writer w{out, s->molecule, s, {}};
  MoleculeRecord* m = s->molecule;
  const int n = s->centerCount;
  w.index.assign(static_cast<size_t>(n), 0);
  int atoms = 0, points = 0;
  for (int i = 0; i < n; ++i) {
    s->centers[i]->scratchIndex = i;
    // Atoms and ligand points are counted separately: the centres atom, point, atom get 1, -1 and
    // 2. An atom's number is therefore its place among the atom lines, not its position in
    // centers.
    w.index[static_cast<size_t>(i)] = isLigandPoint(s->centers[i]) ? -++points : ++atoms;
  }
  // 1. atoms
  for (int i = 0; i < n; ++i) {
    const CenterRecord* c = s->centers[i];
    if (isLigandPoint(c)) continue;
    w.line(w.fmt("%2d", c->atomicNumber) + " " + w.fixed(c->x, 13, 9) + " " + w.fixed(c->y, 13, 9) + " " + w.fixed(c->z, 13, 9));
  }
  w.line("ENDCART");
  // This section is written even when it has no rows, because its absence tells ReadRawStructure
  // to give hydrogens and centres of atomic number 0 an open valence by itself.
  w.line("EMPTYVAL");
  for (int i = 0; i < n; ++i)
    if (s->centers[i]->flags & kCenterOpenValence) w.put(w.fmt(" %4d \n", w.index[static_cast<size_t>(i)]));
  w.line("ENDEMPTYVAL");
  w.line("PLANE");
  for (int i = 0; i < m->planeCount; ++i) {
    const PlaneRecord* p = m->planes[i];
    std::string t = quoted(p->label) + "   ";
    for (int k = 0; k < p->anchorCount; ++k) t += w.fmt("%d   ", w.idx(p->anchors[k]));
    w.line(t);
  }
  w.line("ENDPLANE");
  w.line("POINT");
  for (int i = 0; i < m->pointCount; ++i) {
    const PointRecord* p = m->points[i];
    std::string t = quoted(p->label) + "   ";
    for (int k = 0; k < p->anchorCount; ++k) t += w.fmt("%d   ", w.idx(p->anchors[k]));
    w.line(t);
  }
  w.line("ENDPOINT");
  w.line("ISOTOPE");
  for (int i = 0; i < n; ++i) {
    const CenterRecord* c = s->centers[i];
    // Only masses that differ from the element's default get a row. The section follows EMPTYVAL
    // because reading EMPTYVAL sets a mass of 1, which a row here must be able to replace.
    if (c->atomicNumber > 0 && c->massNumber != defaultMassNumber(c->atomicNumber))
      w.put(" WT=" + std::to_string(w.index[static_cast<size_t>(i)]) + "~" + std::to_string(c->massNumber) + "\n");
  }
  w.line("ENDISOTOPE");
  w.line("FROZEN");
  {
    std::vector<int> frozen;
    for (int i = 0; i < n; ++i)
      if (s->centers[i]->flags & kCenterFrozen) frozen.push_back(w.index[static_cast<size_t>(i)]);
    w.twelve(frozen, " %4d");
  }
  w.line("ENDFROZEN");
  // 7. reaction arrows: one still being drawn is dropped first
  if (m->transitions && !m->transitions->complete) freeTransition(m->transitions, m);
  w.line("TRANSITION");
  for (const TransitionRecord* t = m->transitions; t; t = t->next) {
    char b[128];
    // Seven numbers and then the optional label: two source centres and their kind, two
    // destination centres and their kind, and the complete flag. An unset centre is written as 0.
    std::snprintf(b, sizeof b, " %4d %4d %4d %4d %4d %4d %4d", w.idx(t->source1), w.idx(t->source2), t->sourceKind,
                  w.idx(t->dest1), w.idx(t->dest2), t->destKind, t->complete);
    w.line(std::string(b) + (t->label ? quoted(t->label) : ""));
  }
  w.line("ENDTRANSITION");
  w.line("ATOMALIGN");
  {
    int k = 0;
    for (int i = 0; i < n; ++i) {
      const CenterRecord* c = s->centers[i];
      if (!c->alignMark) continue;
      w.put(std::to_string(w.index[static_cast<size_t>(i)]) + " " + std::to_string(c->alignMark) + " ");
      // Twelve pairs go on a line, and a pair is not split across lines, which atomAlign relies on
      // because it pairs numbers within one line.
      if (++k % 12 == 0) w.put("\n");
    }
    if (k % 12) w.put("\n");
  }
  w.line("ENDATOMALIGN");
  w.line("ATOMLABELS");
  for (int i = 0; i < n; ++i) {
    const CenterRecord* c = s->centers[i];
    if (isLigandPoint(c)) continue;
    // Each atom gets a line, falling back from the short label to the label and then to the
    // element symbol. None can be skipped, since atomLabels assigns the labels by counting lines.
    const char* l = c->shortLabel && *c->shortLabel ? c->shortLabel : c->label && *c->label ? c->label : elementSymbol(c->atomicNumber);
    w.line(quoted(l));
  }
  w.line("ENDATOMLABELS");
  // The range test protects the lookup in kLabelTypeKeys, which has the nine entries 0 to 8.
  if (full && m->labelKind >= 0 && m->labelKind <= 8) {
    w.line("LABELTYPE");
    w.line(kLabelTypeKeys[m->labelKind]);
    w.line("ENDLABELTYPE");
  }
  w.line("SEARCHCENTER");
  for (int i = 0; i < n; ++i)
    if (s->centers[i]->flags & kCenterSearch) w.put(w.fmt(" %4d \n", w.index[static_cast<size_t>(i)]));
  w.line("ENDSEARCHCENTER");
  w.line("BEGINFORMALCHARGE");
  for (int i = 0; i < n; ++i) {
    const CenterRecord* c = s->centers[i];
    if (!CenterHasFormalCharge(c)) continue;
    char q[24];
    c->formalCharge.PutToString(q);
    w.put(" " + std::to_string(w.index[static_cast<size_t>(i)]) + " " + q + "\n");
  }
  w.line("ENDFORMALCHARGE");
  // 13. residues, chain by chain, then the rest
  w.line("BEGINRES");
  // The marks left by an earlier save are cleared first. The chains are then followed from their
  // heads, which also stops at a residue already written, and the last loop picks up the residues
  // no chain led to.
  for (int i = 0; i < m->residueCount; ++i) m->residues[i]->written = 0;
  for (int c = 0; c < m->chainCount; ++c)
    for (ResidueRecord* r = m->chains[c]->head; r && !r->written; r = GetNextResidue(r)) writeResidue(w, r);
  for (int i = 0; i < m->residueCount; ++i)
    if (!m->residues[i]->written) writeResidue(w, m->residues[i]);
  w.line("ENDRES");
  w.line("HESSIAN");
  {
    // Types are written negated, so hybrid 3 becomes -3. The sign tells hessian() to take the
    // number as the hybridisation itself rather than pass it through sybyl2Xat.
    std::vector<int> types;
    for (int i = 0; i < n; ++i)
      if (!isLigandPoint(s->centers[i])) types.push_back(-s->centers[i]->hybrid);
    w.twelve(types, " %4d");
  }
  for (int i = 0; i < s->linkCount; ++i) {
    const LinkRecord* l = s->links[i];
    const int a = w.idx(l->center1), b = w.idx(l->center2);
    // Links with a ligand point at either end have a number below zero and are left to the LIGAND
    // section, as are links to a centre that idx cannot find.
    if (a > 0 && b > 0) {
      char t[48];
      std::snprintf(t, sizeof t, " %4d %4d %4d\n", a, b, l->type);
      w.put(t);
    }
  }
  w.line("ENDHESS");
  if (s->linkCount > 0) {
    w.line("SEARCHLINK");
    for (int i = 0; i < s->linkCount; ++i) {
      const LinkRecord* l = s->links[i];
      const int a = w.idx(l->center1), b = w.idx(l->center2);
      // Bit 0 of the link's flags marks it for the search. The row names the link by its two
      // atoms, so the reader must already have the bonds from HESSIAN.
      if (a > 0 && b > 0 && (l->flags & 1u)) {
        char t[48];
        std::snprintf(t, sizeof t, " %4d %4d %4d\n", a, b, 1);
        w.put(t);
      }
    }
    w.line("ENDSEARCHLINK");
  }
  if (m->folds) {
    const auto& hooks = structureTextHooks();
    w.line("CONFORMER " + (hooks.conformerWord ? hooks.conformerWord(m) : std::string()));
    for (const FoldRecord* f = m->folds; f; f = f->next) {
      char t[48];
      // A fold with two centres takes three numbers and one with a single centre takes two;
      // conformer() tells them apart by that count alone.
      if (f->center2) std::snprintf(t, sizeof t, " %4d %4d %4d\n", w.idx(f->center1), w.idx(f->center2), f->foldCount);
      else std::snprintf(t, sizeof t, " %4d %4d\n", w.idx(f->center1), f->foldCount);
      w.put(t);
    }
    w.line("ENDCONFORMER");
  }
  w.line("LIGAND");
  for (int i = 0; i < n; ++i) {
    const CenterRecord* c = s->centers[i];
    if (!isLigandPoint(c)) continue;
    // The anchors of a ligand point are the other ends of its links of type 0. A point "L1"
    // anchored to atoms 2 and 5 becomes POINT "L1" 2 5, and reading it creates the type 0 links
    // again.
    std::string t = "POINT " + quoted(c->label) + "   ";
    for (int k = 0; k < c->linkCount; ++k)
      if (c->links[k]->type == 0) t += std::to_string(w.idx(otherEnd(c->links[k], c))) + "   ";
    w.line(t);
  }
  for (int i = 0; i < s->linkCount; ++i) {
    const LinkRecord* l = s->links[i];
    // Type 0 links are already covered by the POINT rows and links between two atoms by HESSIAN,
    // so what remains are the real bonds that involve a ligand point.
    if (l->type == 0 || (w.idx(l->center1) > 0 && w.idx(l->center2) > 0)) continue;
    char t[96];
    std::snprintf(t, sizeof t, "BOND \"%s\" %4d %4d %4d\n", l->label, w.idx(l->center1), w.idx(l->center2), l->type);
    w.put(t);
  }
  w.line("ENDLIGAND");
  // One pass finds out which of the two constraint sections is needed, so neither is written
  // empty.
  bool plain = false, dynamic = false;
  for (int i = 0; i < m->constraintCount; ++i)
    (m->constraints[i]->constraintKind & kConstraintDynamic ? dynamic : plain) = true;
  if (plain) {
    w.line("BEGINCONSTRAINTS");
    for (int i = 0; i < m->constraintCount; ++i) {
      const ConstraintRecord* c = m->constraints[i];
      if (c->constraintKind & kConstraintDynamic) continue;
      const int a = w.idx(c->constraintAtoms[0]), b = w.idx(c->constraintAtoms[1]), d = w.idx(c->constraintAtoms[2]),
                e = w.idx(c->constraintAtoms[3]);
      // Built as a string: a value of any width is written whole, with its line end.
      const std::string v = w.fixed(c->value, 10, 6);
      std::string t;
      // The kind is compared whole, so a distance with the NOE bit gets its own word. Whatever is
      // neither a distance nor an angle is written as a torsion with four atoms.
      switch (c->constraintKind) {
        case kConstraintDistance: t = " DIST" + w.fmt(" %4lld", a) + w.fmt(" %4lld", b); break;
        case kConstraintDistance | kConstraintNoe: t = " NOE1" + w.fmt(" %4lld", a) + w.fmt(" %4lld", b); break;
        case kConstraintAngle: t = " ANGL" + w.fmt(" %4lld", a) + w.fmt(" %4lld", b) + w.fmt(" %4lld", d); break;
        default:
          t = " TORS" + w.fmt(" %4lld", a) + w.fmt(" %4lld", b) + w.fmt(" %4lld", d) + w.fmt(" %4lld", e);
          break;
      }
      w.put(t + " " + v + "\n");
    }
    w.line("ENDCONSTRAINTS");
  }
  if (dynamic) {
    w.line("DYNCON");
    int last = -1;
    // Finds the highest group in use, counting only groups 0 to 199. With none in that range, last
    // stays -1 and the loop below does not run.
    for (int i = 0; i < m->constraintCount; ++i)
      if ((m->constraints[i]->constraintKind & kConstraintDynamic) && m->constraints[i]->dynamicGroup >= 0 &&
          m->constraints[i]->dynamicGroup < 200)
        last = std::max(last, m->constraints[i]->dynamicGroup);
    for (int g = 0; g <= last; ++g) {
      bool any = false;
      for (int i = 0; i < m->constraintCount; ++i)
        any = any || ((m->constraints[i]->constraintKind & kConstraintDynamic) && m->constraints[i]->dynamicGroup == g);
      if (!any) continue;
      // Group 0 is written without a frame and the others between GROUP and ENDGROUP. Empty groups
      // are passed over and the reader merely counts GROUP lines, so groups 0, 3 and 5 come back
      // as 0, 1 and 2.
      if (g) w.line("GROUP");
      for (int i = 0; i < m->constraintCount; ++i) {
        const ConstraintRecord* c = m->constraints[i];
        if (!(c->constraintKind & kConstraintDynamic) || c->dynamicGroup != g) continue;
        std::string t;
        for (int k = 0; k < 4; ++k) t += w.fmt(" %4lld", w.idx(c->constraintAtoms[k]));
        t += " " + w.fixed(c->value, 10, 6) + " " + w.fixed(c->forceConstant, 8, 2) + " " + w.fixed(c->endValue, 10, 6);
        w.put(t + w.fmt(" %4lld", c->steps) + "\n");
      }
      if (g) w.line("ENDGROUP");
    }
    w.line("ENDDYNCON");
  }
  w.line("STRUCTMODEL");
  {
    const DisplaySettings& d = s->display;
    char t[96];
    std::snprintf(t, sizeof t, "%d %d %d %d\n", d.model, d.showLabels, d.modelOptions, d.showHydrogenBonds);
    w.put(t);
    for (int i = 0; i < n; ++i) {
      const CenterRecord* c = s->centers[i];
      const int visible = (c->flags & kCenterVisible) ? 1 : 0, shown = (c->flags & kCenterShowLabel) ? 1 : 0;
      // A row is written only for a centre that departs from the line above. One with model -1,
      // visible, and with its label shown as the structure's setting says needs none. If the
      // structure's model is 5, an invisible centre needs none either, and a differing label
      // switch does not count without a displayText.
      if (c->model == -1 && (visible || d.model == 5) && (shown == d.showLabels || !c->displayText)) continue;
      std::snprintf(t, sizeof t, "%d %d %d %d\n", w.index[static_cast<size_t>(i)], GetCenterModel(c), visible, shown);
      w.put(t);
    }
  }
  w.line("ENDSTRUCTMODEL");
  // Only the dipole switch: the structure line above holds the rest a model section could.
  if (m->dipoleShown) {
    w.line("MODEL");
    w.line("DIPOLES");
    w.line("ENDMODEL");
  }
  if (full) {
    w.line("ALIGN");
    for (int r = 0; r < 4; ++r) {
      std::string t = " ";
      for (int c = 0; c < 4; ++c) t += " " + w.fixed(m->orientation[4 * r + c], 0, 6);
      w.line(t);
    }
    w.line("ENDALIGN");
  }
  if (m->groupCount > 0) {
    w.line("BEGINGROUPS");
    for (int gi = 0; gi < m->groupCount; ++gi) {
      const GroupRecord* g = m->groups[gi];
      w.put(" " + std::to_string(g->groupType) + " 0 0\n");
      w.put(" " + std::to_string(g->memberCount) + "\n");
      std::vector<int> ids;
      for (int k = 0; k < g->memberCount; ++k) {
        // A member is either a centre, written as its text number, or another group, written as
        // 16777216 plus its position: group 2 becomes 16777218, which cannot be mistaken for an
        // atom of a smaller structure.
        const GroupMember& mb = g->members[k];
        if (mb.kind == 0 && mb.index >= 0 && mb.index < n) ids.push_back(w.index[static_cast<size_t>(mb.index)]);
        else if (mb.kind == 1) ids.push_back(kGroupMemberBase + mb.index);
      }
      w.twelve(ids, " %4d");
      w.line(quoted(g->label));
    }
    w.line("ENDGROUPS");
  }
  w.line("BEGINPROPIN");
  {
    std::string propin;
    const auto& hooks = structureTextHooks();
    const int r = hooks.composePropin ? hooks.composePropin(m, propin) : 0;
    if (r == 0) {
      // This call goes to the buffer without passing through put, so it must test the status
      // itself to keep an earlier error from being overwritten.
      if (!propin.empty() && w.status == 0) w.status = BuftoContinuatedQVString(propin.c_str(), 79, out);
      w.line("ENDPROPIN");
    }
  }
  w.line("ENDINPUT");
  // The work indices from 0 are replaced by positions from 1. After this Writer::idx would no
  // longer find the centres, so it has to stay behind the last section.
  for (int i = 0; i < n; ++i) s->centers[i]->scratchIndex = i + 1;
  return w.status;
}

// ---- reading -------------------------------------------------------------------------------------

namespace {

// The state that the section functions share while one text is read: the cursor, the current line,
// and the bases that turn numbers of the text into positions in the structure. The bases let a
// text be added to a structure that already has centres and groups.
struct Reader {
  MoleculeRecord* m = nullptr;
  StructureRecord* s = nullptr;
  const char* cursor = nullptr;
  const char* end = nullptr;
  std::string line;
  int atomsRead = 0, groupsRead = 0, atomBase = 0, groupBase = 0, ligandBase = 0;
  bool emptyValSeen = false, bondsRead = false, wasEmpty = false;
  std::vector<std::vector<int>> groupNumbers;  // raw member numbers of the groups read

  // 1 with a line, 0 at the end of the text or at "ENDINPUT", -1 for a line past the limit.
  int next() {
    if (cursor >= end) return 0;
    const char* e = cursor;
    while (e < end && *e != '\n' && *e != '\r') ++e;
    const size_t len = static_cast<size_t>(e - cursor);
    const bool tooLong = len > static_cast<size_t>(kMaxLine);
    if (!tooLong) line.assign(cursor, len);
    if (e < end && *e == '\r') ++e;
    if (e < end && *e == '\n') ++e;
    cursor = e;
    if (tooLong) return -1;
    // The word is looked for anywhere in the line, not just at its start. A line over the limit
    // has returned before this, with the cursor already past it and line still holding the
    // previous text.
    return line.find("ENDINPUT") != std::string::npos ? 0 : 1;
  }
  // The next line of a section: false with the status set when the text ends inside it.
  bool sectionLine(int& status) {
    const int r = next();
    if (r == 1) return true;
    status = r < 0 ? kTextLineTooLong : kTextEnded;
    return false;
  }
  // Compares only the start of the line and ignores case, so a longer word with the same beginning
  // matches too. A len above 0 shortens the keyword further: LABELTYPE with 7 is matched by
  // LABELTY.
  bool is(const char* keyword, size_t len = 0) const {
    return StartsWithNoCase(line, std::string_view(keyword, len ? len : std::strlen(keyword)));
  }
  // Turns a number of the text into a centre: with atomBase 4, number 1 is centers[5]. Zero,
  // negative numbers and those above atomsRead give null, so callers can use this as their range
  // check.
  CenterRecord* atom(int k) const { return k >= 1 && k <= atomsRead ? s->centers[atomBase + k] : nullptr; }
  // A centre of the text: atoms by positive numbers, ligand points of the section by negative ones.
  CenterRecord* centre(int k) const {
    // Negative numbers count on behind the atoms once LIGAND has been read. With atomBase 4 and
    // three atoms, ligandBase is 3 and -1 gives 4 + 3 + 1 = 8, just after the atoms at 5 to 7.
    if (k > 0) return atom(k);
    if (k == 0) return nullptr;
    // In 64 bits: a number near INT_MIN must not wrap into the range.
    const long long p = static_cast<long long>(atomBase) + ligandBase - k;
    return p < s->centerCount ? s->centers[static_cast<size_t>(p)] : nullptr;
  }
  // Stops at the first field that is not an integer, so text behind the numbers does no harm: "3 1
  // x 4" gives 3 and 1.
  std::vector<int> ints() const {
    std::vector<int> v;
    for (auto f : SpanExcluding(line)) {
      int x;
      if (!ReadInt(f, &x)) break;
      v.push_back(x);
    }
    return v;
  }
};

// The text between a pair of double quotes, a backslash taking the next character literally, at
// most 132 characters, blanks trimmed; false without an opening quote.
bool get_label(std::string_view text, std::string& out, size_t* after = nullptr) {
  out.clear();
  const size_t q = text.find('"');
  if (q == std::string_view::npos) return false;
  size_t i = q + 1;
  for (; i < text.size() && text[i] != '"'; ++i) {
    if (text[i] == '\\' && i + 1 < text.size()) ++i;
    if (out.size() < 132) out += text[i];
  }
  // Gives the offset behind the closing quote, from which callers read the numbers, so digits
  // inside the label are not taken for atoms. Without a closing quote it is the text's length and
  // nothing is left to read.
  if (after) *after = i < text.size() ? i + 1 : i;
  out = std::string(Trim(out));
  return true;
}

using Section = int (*)(Reader&);

// Takes any number of centres per line, so it reads both the single numbers of EMPTYVAL and the
// twelve to a line of FROZEN. Numbers that name no centre are passed over.
int flagSection(Reader& r, const char* endKey, unsigned flag) {
  int st = 0;
  while (r.sectionLine(st)) {
    if (r.is(endKey)) return 0;
    for (int k : r.ints())
      if (CenterRecord* c = r.centre(k)) {
        c->flags |= flag;
        // A centre with an open valence also gets mass number 1. An ISOTOPE section read
        // afterwards can change that; one read before would lose its masses for these centres.
        if (flag == kCenterOpenValence) c->massNumber = 1;
      }
  }
  return st;
}

int pointOrPlane(Reader& r, bool plane) {
  int st = 0;
  const char* endKey = plane ? "ENDPLANE" : "ENDPOINT";
  while (r.sectionLine(st)) {
    if (r.is(endKey)) return 0;
    std::string name;
    size_t after = 0;
    if (!get_label(r.line, name, &after)) continue;
    std::vector<int> ids;
    for (auto f : SpanExcluding(std::string_view(r.line).substr(after))) {
      double v;
      // An atom number beyond int (or not a number) ends the list like a 0.
      if (!ReadDouble(f, &v) || !(std::fabs(v) < 2147483647.0) || static_cast<int>(v) == 0) break;
      // The insert functions take positions in the structure, not numbers of the text, hence the
      // added base. A number without an atom is skipped and the list goes on.
      if (r.atom(static_cast<int>(v))) ids.push_back(r.atomBase + static_cast<int>(v));
    }
    if (ids.empty()) continue;
    if (plane) insertPlaneWithAnchorIndexVector(r.m, ids.data(), static_cast<int>(ids.size()), name.c_str());
    else insertPointWithAnchorIndexVector(r.m, ids.data(), static_cast<int>(ids.size()), name.c_str());
  }
  return st;
}

int atomLabels(Reader& r) {
  int st = 0, i = 0;
  while (r.sectionLine(st)) {
    if (r.is("ENDATOMLABELS")) return 0;
    // Every line counts as one atom, even one without a usable label; otherwise the labels after
    // it would move to the wrong atoms.
    ++i;
    std::string label;
    if (get_label(r.line, label) && !label.empty() && r.atom(i)) SetCenterShortLabel(r.atom(i), label.substr(0, 80).c_str());
  }
  return st;
}

// A row holds centre number, model, visible flag and label flag. Shorter rows and unknown centres
// change nothing. Both flags are set or cleared outright, so a row replaces what the section's
// first line has set.
void modelRow(Reader& r, const std::vector<int>& v) {
  if (v.size() < 4) return;
  CenterRecord* c = r.centre(v[0]);
  if (!c) return;
  c->model = v[1];
  c->flags = v[2] ? c->flags | kCenterVisible : c->flags & ~kCenterVisible;
  c->flags = v[3] ? c->flags | kCenterShowLabel : c->flags & ~kCenterShowLabel;
}

int structModel(Reader& r) {
  int st = 0;
  if (!r.sectionLine(st)) return st;
  if (r.is("ENDSTRUCTMODEL")) return 0;
  const auto head = r.ints();
  if (head.size() >= 2) {
    // The label switch of the first line goes to all centres read so far, ligand points included
    // if LIGAND came earlier. The rows that follow then hold the exceptions, so this loop must run
    // before them.
    for (int k = 1; k <= r.atomsRead; ++k) {
      CenterRecord* c = r.atom(k);
      c->flags = head[1] ? c->flags | kCenterShowLabel : c->flags & ~kCenterShowLabel;
    }
    // The structure's own display settings are taken over only if it had no centres before this
    // text; adding a text to an existing structure keeps its settings.
    if (r.wasEmpty) {
      DisplaySettings& d = r.m->mainStructure->display;
      d.model = head[0], d.showLabels = head[1];
      if (head.size() > 2) d.modelOptions = head[2];
      if (head.size() > 3) d.showHydrogenBonds = head[3];
    }
  }
  while (r.sectionLine(st)) {
    if (r.is("ENDSTRUCTMODEL")) return 0;
    modelRow(r, r.ints());
  }
  return st;
}

int rowsUntil(Reader& r, const char* endKey) {
  int st = 0;
  while (r.sectionLine(st)) {
    if (r.is(endKey)) return 0;
    modelRow(r, r.ints());
  }
  return st;
}

int atomModels(Reader& r) {
  int st = 0, i = 0;
  while (r.sectionLine(st)) {
    if (r.is("ENDATOMMODELS")) return 0;
    const auto v = r.ints();
    // Models in this section count from 1, so 1 is stored as 0, and 0 becomes -1, the value
    // SaveStructure treats as no model of the centre's own. A line without numbers does not
    // advance i.
    if (!v.empty() && r.atom(++i)) r.atom(i)->model = v[0] - 1;
  }
  return st;
}

int modelWords(Reader& r) {
  int st = 0;
  DisplaySettings& d = r.m->mainStructure->display;
  // The position in this list is the model number that gets stored, so WIRE is 0 and HIDE is 5.
  const char* models[] = {"WIRE", "BALLWIRE", "TUBE", "BALLSPOKE", "SPACEFILL", "HIDE"};
  while (r.sectionLine(st)) {
    if (r.is("ENDMODEL")) return 0;
    const std::string w = Upper(Trim(r.line));
    for (int k = 0; k < 6; ++k)
      if (w == models[k]) d.model = k;
    if (w == "HYDROGENBONDS") d.showHydrogenBonds = 1;
    else if (w == "DIPOLES")
      r.m->dipoleShown = 1;
    else if (w == "NOHYDROGENS") d.showHydrogens = 0;
    else if (w == "RIBBONS") d.modelOptions |= 1;
    else if (w.rfind("RIBBONCOLORING=", 0) == 0) {
      const std::string c = w.substr(15);
      const unsigned bits = c == "MONOCHROME" ? 0x10000u : c == "SECONDARY" ? 0x20000u : c == "STRAND" ? 0x40000u : c == "RESIDUE" ? 0x80000u : 0u;
      // The four colouring bits exclude each other, so all are cleared before one is set: 0x20001
      // with STRAND becomes 0x40001, keeping the ribbon bit. An unknown word leaves all four
      // clear.
      d.modelOptions = static_cast<int>((static_cast<unsigned>(d.modelOptions) & ~0xF0000u) | bits);
    }
  }
  return st;
}

// Passes over a section whose content is not kept. Its lines must still be consumed, or the main
// loop would test them as keywords.
int skipTo(Reader& r, const char* endKey, size_t len = 0) {
  int st = 0;
  while (r.sectionLine(st))
    if (r.is(endKey, len)) return 0;
  return st;
}

int labelType(Reader& r) {
  int st = 0;
  while (r.sectionLine(st)) {
    if (r.is("ENDLABELTYPE", 10)) return 0;
    const std::string key(Trim(r.line));
    for (int k = 0; k < 9; ++k)
      if (key == kLabelTypeKeys[k]) r.m->labelKind = k;
  }
  return st;
}

int formalCharges(Reader& r) {
  int st = 0;
  while (r.sectionLine(st)) {
    if (r.is("ENDFORMALCHARGE")) return 0;
    const auto f = SpanExcluding(r.line);
    int k;
    if (f.size() < 2 || !ReadInt(f[0], &k) || !r.centre(k)) continue;
    CFraction q{0, 1};
    // A charge that does not scan ("+1/0", no digits) stays unset rather than becoming 0.
    if (q.GetFromString(std::string(f[1]).c_str())) r.centre(k)->formalCharge = q;
  }
  return st;
}

int isotopes(Reader& r) {
  int st = 0;
  while (r.sectionLine(st)) {
    if (r.is("ENDISOTOPE")) return 0;
    const size_t eq = r.line.find('='), tl = r.line.find('~');
    // A row looks like " WT=5~13", centre 5 with mass number 13. The '~' has to come after the '='
    // for the two numbers to be read from the right places.
    if (eq == std::string::npos || tl == std::string::npos || tl < eq) continue;
    int k, mass;
    if (ReadInt(std::string_view(r.line).substr(eq + 1), &k) && ReadInt(std::string_view(r.line).substr(tl + 1), &mass) && r.centre(k))
      r.centre(k)->massNumber = mass;
  }
  return st;
}

int atomAlign(Reader& r) {
  int st = 0;
  while (r.sectionLine(st)) {
    if (r.is("ENDATOMALIGN")) return 0;
    const auto v = r.ints();
    // A number left without a partner at the end of a line is ignored.
    for (size_t i = 0; i + 1 < v.size(); i += 2)
      if (CenterRecord* c = r.atom(v[i])) c->alignMark = v[i + 1];
  }
  return st;
}

int hessian(Reader& r) {
  int st = 0, typed = 0;
  while (r.sectionLine(st)) {
    if (r.is("ENDHESS")) {
      r.bondsRead = true;
      return 0;
    }
    const auto v = r.ints();
    // There is no mark between types and bonds; the first lines are types until each atom has one.
    // With 14 atoms, lines of 12 and 2 numbers are types and the third is a bond. The section must
    // come before LIGAND, whose points raise atomsRead and would make bond rows pass for types.
    if (typed < r.atomsRead) {
      for (int t : v) {
        if (typed >= r.atomsRead) break;
        CenterRecord* c = r.atom(++typed);
        // A negative type is the hybridisation itself; one the model has no meaning for is none.
        c->hybrid = t < 0 ? (t >= -7 ? -t : 0) : sybyl2Xat(t);
      }
      continue;
    }
    if (v.size() < 3) continue;
    CenterRecord* a = r.atom(v[0]);
    CenterRecord* b = r.atom(v[1]);
    // Bonds to unknown atoms, from an atom to itself, or repeated in either this text or the
    // structure are dropped.
    if (a && b && a != b && !GetLink(a, b)) insertLink(r.m, a, b, v[2]);
  }
  return st;
}

int searchLinks(Reader& r) {
  int st = 0;
  while (r.sectionLine(st)) {
    if (r.is("ENDSEARCHLINK")) return 0;
    const auto v = r.ints();
    if (v.size() < 3) continue;
    // GetLink finds only bonds that exist already, so a row read before its bond has no effect.
    if (LinkRecord* l = r.atom(v[0]) && r.atom(v[1]) ? GetLink(r.atom(v[0]), r.atom(v[1])) : nullptr)
      l->flags |= 1u;
  }
  return st;
}

int alignMatrix(Reader& r) {
  int st = 0;
  std::vector<double> v;
  while (r.sectionLine(st)) {
    if (r.is("ENDALIGN")) {
      // The values may be spread over lines in any way, but only exactly 16 are accepted. Any
      // other number gives the identity matrix, with ones at positions 0, 5, 10 and 15.
      for (int k = 0; k < 16; ++k) r.m->orientation[k] = v.size() == 16 ? static_cast<float>(v[static_cast<size_t>(k)]) : (k % 5 == 0 ? 1.f : 0.f);
      return 0;
    }
    for (auto f : SpanExcluding(r.line)) {
      double x;
      if (ReadDouble(f, &x)) v.push_back(x);
    }
  }
  return st;
}

int propin(Reader& r) {
  int st = 0;
  std::string lines;
  int count = 0;
  while (r.sectionLine(st)) {
    if (r.is("ENDPROPIN")) {
      const auto& hooks = structureTextHooks();
      // The hook gets the section's lines with uniform line ends and the closing ENDPROPIN added
      // back. It is not called for an empty section.
      if (count && hooks.readPropin) hooks.readPropin(r.m, lines + "ENDPROPIN\n");
      return 0;
    }
    lines += r.line + "\n";
    ++count;
  }
  return st;
}

void appendTransition(MoleculeRecord* m, TransitionRecord* t) {
  // NewTransition puts the record first; the text lists them in order, so move it last.
  m->transitions = t->next;
  t->next = nullptr;
  TransitionRecord** p = &m->transitions;
  while (*p) p = &(*p)->next;
  *p = t;
}

int transitions(Reader& r) {
  int st = 0;
  while (r.sectionLine(st)) {
    if (r.is("ENDTRANSITION")) return 0;
    const auto v = r.ints();
    // Only the first source atom is required. The other three ends become null if their number is
    // 0 or names no atom, and the arrow is kept.
    if (v.size() < 7 || !r.atom(v[0])) continue;
    TransitionRecord* t = NewTransition(r.m);
    if (!t) continue;
    t->source1 = r.atom(v[0]);
    t->source2 = v[1] > 0 ? r.atom(v[1]) : nullptr;
    t->sourceKind = v[2];
    t->dest1 = r.atom(v[3]);
    t->dest2 = v[4] > 0 ? r.atom(v[4]) : nullptr;
    t->destKind = v[5];
    t->complete = v[6];
    std::string label;
    if (get_label(r.line, label)) t->label = strdup(label.c_str());  // read whole, blanks and all
    appendTransition(r.m, t);
  }
  return st;
}

int conformer(Reader& r) {
  const auto& hooks = structureTextHooks();
  // The word stands on the section's opening line, behind the 9 letters of CONFORMER, so it must
  // be read before the first sectionLine call replaces the line.
  if (hooks.setConformerWord) hooks.setConformerWord(r.m, std::string(Trim(std::string_view(r.line).substr(9))));
  int st = 0;
  FoldRecord* last = nullptr;
  // Starts from the end of the folds the molecule already has, so those read here are added behind
  // them. On an empty list the first new fold is already in place and only becomes last.
  for (FoldRecord* f = r.m->folds; f; f = f->next) last = f;
  while (r.sectionLine(st)) {
    if (r.is("ENDCONFORMER")) return 0;
    const auto v = r.ints();
    FoldRecord* f = nullptr;
    if (v.size() >= 3 && r.atom(v[0]) && r.atom(v[1])) f = newFold(r.m, r.atom(v[0]), r.atom(v[1]), v[2]);
    else if (v.size() == 2 && r.atom(v[0])) f = newFold(r.m, r.atom(v[0]), nullptr, v[1]);
    if (!f) continue;
    // newFold puts it first; keep the text's order.
    if (last) {
      r.m->folds = f->next;
      f->next = nullptr;
      last->next = f;
    }
    last = f;
  }
  return st;
}

int ligands(Reader& r) {
  int st = 0;
  // Fixes the number of real atoms before any point raises atomsRead. Everything that turns
  // negative numbers into positions depends on this value.
  r.ligandBase = r.atomsRead;
  int points = 0;
  while (r.sectionLine(st)) {
    if (r.is("ENDLIGAND")) {
      orientLinks(r.m->mainStructure);
      return 0;
    }
    const std::string_view l = TrimLeft(r.line);
    std::string label;
    size_t after = 0;
    if (StartsWithNoCase(l, "POINT")) {
      if (!get_label(l, label, &after)) continue;
      std::vector<CenterRecord*> near;
      for (auto f : SpanExcluding(l.substr(after))) {
        int k;
        if (near.size() >= 12 || !ReadInt(f, &k)) break;
        if (r.atom(k)) near.push_back(r.atom(k));
      }
      double c[3] = {0, 0, 0};
      calcCentroid(near.data(), static_cast<int>(near.size()), c);
      // The point is placed at the centroid of its anchors, since the text holds no coordinates
      // for it.
      CenterRecord* p = insertAtom(r.m, nullptr, 0, 7, 0, c[0], c[1], c[2]);
      if (!p) return -108;
      ++points, ++r.atomsRead;  // ligand points count as centres read, behind the atoms
      SetCenterLabel(r.m, p, label.c_str());
      // Type 0 links tie the point to its anchors, the same links SaveStructure lists in the POINT
      // row.
      for (CenterRecord* a : near) insertLink(r.m, a, p, 0);
    } else if (StartsWithNoCase(l, "BOND")) {
      if (!get_label(l, label, &after)) continue;
      const auto f = SpanExcluding(l.substr(after));
      int a, b, t;
      if (f.size() != 3 || !ReadInt(f[0], &a) || !ReadInt(f[1], &b) || !ReadInt(f[2], &t)) continue;
      auto end = [&](int k) -> CenterRecord* {
        // Positive numbers are checked against ligandBase, not atomsRead, which by now includes
        // the points. A negative number must name a point already read, so POINT rows have to
        // precede the BOND rows that use them.
        if (k > 0) return k <= r.ligandBase ? r.atom(k) : nullptr;
        return k < 0 && -k <= points ? r.s->centers[r.atomBase + r.ligandBase - k] : nullptr;
      };
      CenterRecord* x = end(a);
      CenterRecord* y = end(b);
      if (!x || !y || x == y || GetLink(x, y)) continue;
      // The label is cut one short of kLinkLabelSize, which leaves room for the terminating zero.
      if (LinkRecord* link = insertLink(r.m, x, y, t))
        SetLinkLabel(link, label.substr(0, kLinkLabelSize - 1).c_str());
    }
  }
  return st;
}

int newConstraints(Reader& r) {
  int st = 0;
  while (r.sectionLine(st)) {
    if (r.is("ENDCONSTRAINTS")) return 0;
    const auto f = SpanExcluding(r.line);
    if (f.size() < 4) continue;
    const std::string kind = Upper(f[0]);
    std::vector<int> at;
    // The atoms lie between the kind word and the value, which is the last field. "DIST 1 2 1.5"
    // has four fields, so fields 1 and 2 are atoms and field 3 is the value.
    for (size_t i = 1; i + 1 < f.size() && at.size() < 4; ++i) at.push_back(IntOr(f[i], 0));
    double value;
    if (!ReadDouble(f.back(), &value) || at.empty() || at[0] == 0) continue;
    at.resize(4, 0);
    CenterRecord* c[4];
    bool bad = false;
    for (int k = 0; k < 4; ++k) {
      c[k] = at[static_cast<size_t>(k)] ? r.atom(at[static_cast<size_t>(k)]) : nullptr;
      // A 0 means that no atom is given, but a number that names no atom spoils the row. Without
      // this check a torsion with a bad fourth atom would become an angle.
      bad = bad || (at[static_cast<size_t>(k)] && !c[k]);
    }
    if (bad || !c[1]) continue;
    // The number of atoms decides the type, not the word on the line; the word serves only to tell
    // an NOE distance from a plain one.
    const int type = !c[2] && !c[3] ? (kind == "NOE1" ? kConstraintDistance | kConstraintNoe : kConstraintDistance)
                                    : !c[3] ? kConstraintAngle : kConstraintDihedral;
    // The row carries no force constant, so a default goes in: 10 for a plain distance and 100 for
    // the rest, NOE distances included.
    insertConstraint(r.m, 0, type, c[0], c[1], c[2], c[3], value, 0, 0, type == kConstraintDistance ? 10 : 100);
  }
  return st;
}

// The older layout has four atom columns, with 0 for those not used, then the value and an
// optional force constant. The row "1 2 3 0 109.5" is an angle, and gets the default force of 100.
int oldConstraints(Reader& r) {
  int st = 0;
  while (r.sectionLine(st)) {
    if (r.is("ENDCON")) return 0;
    const auto f = SpanExcluding(r.line);
    if (f.size() < 5) continue;
    int at[4];
    double value, force = 0;
    bool ok = ReadDouble(f[4], &value);
    for (int k = 0; k < 4; ++k) ok = ok && ReadInt(f[static_cast<size_t>(k)], &at[k]);
    if (!ok) continue;
    const bool hasForce = f.size() > 5 && ReadDouble(f[5], &force);
    CenterRecord* c[4];
    for (int k = 0; k < 4; ++k) c[k] = r.atom(at[k]);
    if (!c[0] || !c[1]) continue;
    const int type = !c[3] ? (c[2] ? kConstraintAngle : kConstraintDistance) : kConstraintDihedral;
    insertConstraint(r.m, 0, type, c[0], c[1], c[2], c[3], value, 0, 0, hasForce ? force : type == kConstraintDistance ? 10 : 100);
  }
  return st;
}

int dynamicConstraints(Reader& r) {
  int st = 0, group = 0;
  while (r.sectionLine(st)) {
    if (r.is("ENDDYNCON")) return 0;
    if (r.is("ENDGROUP")) continue;
    // A GROUP line opens the next group and rows before the first one belong to group 0. ENDGROUP
    // changes nothing, so a row after it would still join the group just closed.
    if (r.is("GROUP")) {
      ++group;
      continue;
    }
    const auto f = SpanExcluding(r.line);
    if (f.size() < 8) continue;
    int at[4], steps;
    double value, force, endValue;
    bool ok = ReadDouble(f[4], &value) && ReadDouble(f[5], &force) && ReadDouble(f[6], &endValue) && ReadInt(f[7], &steps);
    for (int k = 0; k < 4; ++k) ok = ok && ReadInt(f[static_cast<size_t>(k)], &at[k]);
    if (!ok) continue;
    CenterRecord* c[4];
    for (int k = 0; k < 4; ++k) c[k] = r.atom(at[k]);
    if (!c[0] || !c[1]) continue;
    const int type = kConstraintDynamic | (!c[3] ? (c[2] ? kConstraintAngle : kConstraintDistance) : kConstraintDihedral);
    insertConstraint(r.m, group, type, c[0], c[1], c[2], c[3], value, endValue, steps, force);
  }
  return st;
}

int groups(Reader& r) {
  int st = 0;
  while (r.sectionLine(st)) {
    if (r.is("ENDGROUPS")) return 0;
    const auto head = r.ints();
    // A group begins with a line of exactly three numbers; others are skipped until one is found.
    // Then come the member count, the members over as many lines as needed, and the quoted label.
    if (head.size() != 3) continue;
    if (!r.sectionLine(st)) return st;
    if (r.is("ENDGROUPS")) return 0;
    const auto countLine = r.ints();
    const int count = countLine.empty() ? 0 : std::clamp(countLine[0], 0, 1 << 24);
    std::vector<int> members;
    while (static_cast<int>(members.size()) < count) {
      if (!r.sectionLine(st)) return st;
      const auto v = r.ints();
      // A line that would exceed the count is not used as members, and neither is one without
      // numbers. Either ends the list, and the same line is then tried as the label.
      if (static_cast<int>(members.size() + v.size()) > count) break;  // not a member line
      members.insert(members.end(), v.begin(), v.end());
      if (v.empty()) break;
    }
    // Only a complete list reads another line for the label; after an early end the current line
    // is already the candidate.
    if (static_cast<int>(members.size()) == count && !r.sectionLine(st)) return st;
    GroupRecord* g = AddGroup(r.m);
    if (!g) return -108;
    g->groupType = head[0];
    g->marker = (head[2] & 1) ? 0 : 1;
    std::string name;
    if (get_label(r.line, name) && !name.empty()) g->label = strdup(name.c_str());
    // The numbers are stored as they stand, because groups may name groups that come later. Entry
    // i belongs to the i-th group read, so this and groupsRead must advance together.
    r.groupNumbers.push_back(members);
    ++r.groupsRead;
  }
  return st;
}

int residues(Reader& r) {
  int st = 0;
  while (r.sectionLine(st)) {
    // The end line is compared whole, unlike in the other sections, which accept any line
    // beginning with their end word.
    if (Trim(r.line) == "ENDRES") return 0;
    // (1) the names
    std::string name, chainLabel;
    size_t after = 0;
    if (!get_label(r.line, name, &after)) continue;
    const bool hasChain = get_label(std::string_view(r.line).substr(after), chainLabel);
    const size_t digit = name.find_first_of("0123456789");
    // The name is cut at its first digit, so "ALA12" is stored as "ALA"; the sequence number comes
    // from the next line.
    if (digit != std::string::npos) name.resize(digit);
    // (2) the numbers
    if (!r.sectionLine(st)) return st;
    const auto nums = r.ints();
    if (nums.size() < 6) continue;
    // A quoted chain label takes precedence, even an empty one; the chain number is used only when
    // the line has no second label.
    ChainRecord* chain = hasChain ? FindChainByLabel(r.m, chainLabel.c_str()) : FindChainByID(r.m, nums[1]);
    ResidueRecord* res = insertResidue(r.m, name.c_str());
    if (!res) return -108;
    res->seqNo = nums[0];
    res->secondaryStructure = nums[2];
    res->ribbonDisplay = static_cast<unsigned>(nums[4]);
    if (chain) {
      chain->number = nums[1];
      // Keeps nextSeqNo above the numbers read: with 5 stored and residue 7 read it becomes 8. The
      // largest int is left out because adding 1 to it would overflow.
      if (chain->nextSeqNo <= nums[0] && nums[0] < std::numeric_limits<int>::max()) chain->nextSeqNo = nums[0] + 1;
      res->chain = chain;
      if (!chain->head) chain->head = res;
    }
    const int count = std::max(nums[5], 0);
    // (3) the kind line
    if (!r.sectionLine(st)) return st;
    const auto kf = SpanExcluding(r.line);
    if (!kf.empty() && (kf[0] == "PEP" || kf[0] == "NUC") && kf.size() >= 2) {
      std::vector<int> ids;
      for (size_t i = 2; i < kf.size() && ids.size() < 5; ++i) ids.push_back(IntOr(kf[i], 0));
      // Short kind lines are filled up with 0, which atom() turns into null, so each pointer
      // assigned below has a defined value.
      ids.resize(5, 0);
      const std::string rn(kf[1]);
      if (kf[0] == "PEP") {
        if (PeptideRecord* p = insertPeptide(r.m, PepNameToCode(rn.c_str()), res))
          p->atomN = r.atom(ids[0]), p->atomCA = r.atom(ids[1]), p->atomO = r.atom(ids[2]), p->atomC = r.atom(ids[3]);
      } else if (NucleotideRecord* q = insertNucleotide(r.m, rn.c_str(), res)) {
        q->atomO3 = r.atom(ids[0]), q->atomO5 = r.atom(ids[1]), q->atomP = r.atom(ids[2]), q->atomO1P = r.atom(ids[3]),
        q->atomO2P = r.atom(ids[4]);
      }
    } else {
      res->kind = kResidueOther;
    }
    // (4) the atoms
    int seen = 0;
    while (seen < count) {
      if (!r.sectionLine(st)) return st;
      const auto v = r.ints();
      if (v.empty()) break;
      for (int k : v) {
        // Numbers are counted even if they name no atom, because the count of the second line
        // includes them. Counting only the atoms found would draw the next residue's lines into
        // this one.
        ++seen;
        if (CenterRecord* a = r.atom(k)) {
          addSingleResidueCenter(res, a);
          a->residue = res;
        }
      }
    }
  }
  return st;
}

// One entry of the section table: the opening word, how many of its letters must match, with 0 for
// all of them, and the function that reads the section through its end line.
struct Keyword {
  const char* word;
  size_t len;
  Section read;
};

int emptyVal(Reader& r) {
  // Noted on opening the section, so even an empty one turns off the defaults at the end of
  // ReadRawStructure.
  r.emptyValSeen = true;
  return flagSection(r, "ENDEMPTYVAL", kCenterOpenValence);
}
int points(Reader& r) { return pointOrPlane(r, false); }
int planes(Reader& r) { return pointOrPlane(r, true); }
int molFont(Reader& r) { return skipTo(r, "ENDMOLFONT"); }  // fonts belong to the viewer
int searchCentres(Reader& r) { return flagSection(r, "ENDSEARCHCENTER", kCenterSearch); }
int frozen(Reader& r) { return flagSection(r, "ENDFROZEN", kCenterFrozen); }
int atomModelRows(Reader& r) { return rowsUntil(r, "ENDATOMMODEL"); }
int rotation(Reader& r) { return skipTo(r, "ENDROTATION"); }  // the view's matrix: viewer state
// Three rows of three reals: the box spans -a/2 to a/2, -b/2 to b/2, -c/2 to c/2, with a the first
// value of the first row, b the second of the second, c the third of the third.
int unitCell(Reader& r) {
  int st = 0, row = 0;
  double size[3] = {0, 0, 0};
  while (r.sectionLine(st)) {
    if (r.is("ENDUNITCELL")) {
      // The box is set only after three usable rows. Diagonal values 10, 20 and 30 give the
      // corners -5, -10, -15 and 5, 10, 15.
      if (row == 3 && r.m) {
        for (int k = 0; k < 3; ++k) r.m->unitCell[k] = float(-size[k] / 2), r.m->unitCell[3 + k] = float(size[k] / 2);
        r.m->hasUnitCell = 1;
      }
      return 0;
    }
    std::vector<double> v;
    for (auto f : SpanExcluding(r.line)) {
      double x;
      if (ReadDouble(f, &x)) v.push_back(x);
    }
    if (row < 3 && v.size() >= 3) size[row] = v[size_t(row)], ++row;
  }
  return st;
}

// The first match wins and matching looks only at the start of the line, so ATOMMODELS must stand
// before ATOMMODEL, which would otherwise catch both and read single numbers as rows of four.
const Keyword kKeywords[] = {
    {"EMPTYVAL", 0, emptyVal},          {"POINT", 0, points},         {"PLANE", 0, planes},
    {"ATOMLABELS", 0, atomLabels},      {"STRUCTMODEL", 0, structModel}, {"MOLFONT", 0, molFont},
    {"SEARCHCENTER", 0, searchCentres}, {"BEGINFORMALCHARGE", 0, formalCharges}, {"LABELTYPE", 7, labelType},
    {"ISOTOPE", 0, isotopes},           {"FROZEN", 0, frozen},        {"TRANSITION", 0, transitions},
    {"ATOMALIGN", 0, atomAlign},        {"HESSIAN", 0, hessian},      {"SEARCHLINK", 0, searchLinks},
    {"BEGINRES", 0, residues},          {"LIGAND", 0, ligands},       {"BEGINCONSTRAINTS", 0, newConstraints},
    {"CONSTRAINT", 0, oldConstraints},  {"DYNCON", 0, dynamicConstraints}, {"ATOMMODELS", 0, atomModels},
    {"MODEL", 0, modelWords},           {"ROTATION", 0, rotation},    {"ATOMMODEL", 0, atomModelRows},
    {"CONFORMER", 0, conformer},        {"ALIGN", 0, alignMatrix},    {"BEGINGROUPS", 0, groups},
    {"UNITCELL", 0, unitCell},          {"BEGINPROPIN", 0, propin},
};

// Turns the raw member numbers into positions in the structure. It runs after all sections, when
// atomsRead has its final value and all groups exist.
void rewriteGroupMembers(Reader& r) {
  for (int gi = 0; gi < r.groupsRead; ++gi) {
    GroupRecord* g = r.m->groups[r.groupBase + gi];
    std::vector<GroupMember> out;
    for (int v : r.groupNumbers[static_cast<size_t>(gi)]) {
      // With groupBase 4, the number 16777218 becomes group 4 + 2 = 6, counting the groups the
      // molecule had before.
      if (v >= kGroupMemberBase) {
        out.push_back({1, r.groupBase + (v - kGroupMemberBase)});
      } else if (v >= kOldGroupMemberBase && !r.atom(v)) {
        // This branch is reached only if no atom has the number. The low 16 bits give the
        // position, so 65539 means the fourth group of the text.
        out.push_back({1, r.groupBase + (v & 0xFFFF)});  // older texts: 65536 + the group's position
      } else if (r.atom(v)) {
        out.push_back({0, r.atomBase + v});
      }
    }
    if (AddGroupArray(g, static_cast<int>(out.size())) == 0)
      for (size_t k = 0; k < out.size(); ++k) g->members[k] = out[k];
  }
}

}  // namespace

// Adds the centres and sections of text to s. Returns 0, 415 for a null text, -108 if an insertion
// fails, or a status for the text's own errors. Nothing is rolled back: centres inserted before an
// error stay in s. badLine is set only for a non-finite coordinate.
int ReadRawStructure(const char* text, StructureRecord* s, int* bondsRead, int* badLine) {
  if (bondsRead) *bondsRead = 0;
  if (!text) return 415;
  Reader r;
  r.m = s->molecule;
  r.s = s;
  r.cursor = text;
  r.end = text + std::strlen(text);
  // These three values describe the structure before the first insertion, so they must be taken
  // here. Five centres give atomBase 4, which puts atom 1 of the text at centers[5].
  r.atomBase = s->centerCount - 1;
  r.groupBase = r.m->groupCount;
  r.wasEmpty = s->centerCount == 0;
  int st = r.next();
  if (st < 0) return kTextLineTooLong;
  if (st == 0) return kTextEnded;
  int lineNumber = 1;
  for (;;) {
    if (r.is("ENDCART")) break;
    const auto f = SpanExcluding(r.line);
    int z;
    double x, y, zz;
    // Tested before the numbers are parsed, so a coordinate such as nan gets its own status and
    // line number instead of counting as a malformed line.
    if (f.size() >= 4 && (IsNonFiniteNumber(f[1]) || IsNonFiniteNumber(f[2]) || IsNonFiniteNumber(f[3]))) {
      if (badLine) *badLine = lineNumber;
      return kTextBadCoordinate;
    }
    if (f.size() < 4 || !ReadInt(f[0], &z) || !ReadDouble(f[1], &x) || !ReadDouble(f[2], &y) || !ReadDouble(f[3], &zz))
      return kTextBadAtomLine;
    if (z < 0 || z > 103) return kTextBadAtomLine;  // no element the tables know
    if (!insertAtom(r.m, nullptr, z, 0, 0, x, y, zz)) return -108;
    ++r.atomsRead;
    ++lineNumber;
    st = r.next();
    if (st < 0) return kTextLineTooLong;
    if (st == 0) return kTextEnded;
  }
  for (;;) {
    // Between sections the end of the text or ENDINPUT is the normal finish; inside a section
    // sectionLine reports the same event as an error. A line that matches no keyword is skipped.
    st = r.next();
    if (st < 0) return kTextLineTooLong;
    if (st == 0) break;
    for (const Keyword& k : kKeywords) {
      if (!r.is(k.word, k.len)) continue;
      // A longer word that merely begins with BEGINRES would match as well. The break leaves such
      // a line alone, and reading continues with the next one.
      if (std::strcmp(k.word, "BEGINRES") == 0 && Trim(r.line) != "BEGINRES") break;
      const int e = k.read(r);
      if (e) return e;
      break;
    }
  }
  rewriteGroupMembers(r);
  // Without an EMPTYVAL section, centres of atomic number 0 or 1 get an open valence, and
  // hydrogens mass number 1 as well, even if an ISOTOPE row said otherwise.
  if (!r.emptyValSeen)
    for (int k = 1; k <= r.atomsRead; ++k) {
      CenterRecord* c = r.atom(k);
      if (c->atomicNumber == 0 || c->atomicNumber == 1) c->flags |= kCenterOpenValence;
      if (c->atomicNumber == 1) c->massNumber = 1;
    }
  if (bondsRead) *bondsRead = r.bondsRead ? 1 : 0;
  return 0;
}

// The labels and radii are filled in even when reading failed, so the centres read before the
// error have them too.
int ReadStructure(const char* text, StructureRecord* s, int* bondsRead, int* badLine) {
  const int r = ReadRawStructure(text, s, bondsRead, badLine);
  fillLabels(s);
  loadVDWRadius(s);
  return r;
}

// Leaves out fillLabels, and reports neither whether bonds were read nor the line of a bad
// coordinate.
int ReadStructureNoUniqueLabels(const char* text, StructureRecord* s) {
  int bonds = 0;
  const int r = ReadRawStructure(text, s, &bonds);
  loadVDWRadius(s);
  return r;
}

}  // namespace qv::formats
