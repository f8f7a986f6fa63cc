// Peptide residues from the amino-acid templates: joined at a free valence with a trans amide
// bond and the kit's backbone angles, chained, and their ends closed.
#include "qv/builder/peptides.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <vector>

#include "qv/builder/build_mode.h"
#include "qv/builder/units.h"
#include "sequence_words.h"
#include "vec3.h"

using qv::molecule::alertsOf;
using qv::molecule::CenterGroup;
using qv::molecule::CenterRecord;
using qv::molecule::CFraction;
using qv::molecule::ChainRecord;
using qv::molecule::editsOf;
using qv::molecule::findBondLength;
using qv::molecule::gAtomIsotopes;
using qv::molecule::kCenterOpenValence;
using qv::molecule::kPeptideTemplateSlots;
using qv::molecule::kResiduePeptide;
using qv::molecule::LinkRecord;
using qv::molecule::MoleculeRecord;
using qv::molecule::PeptideRecord;
using qv::molecule::peptideTemplates;
using qv::molecule::ResidueRecord;

namespace qv::builder {

namespace {

// The index is the amino-acid number that templateOf uses as its slot, so this order and that of
// the templates must agree: "ALA" is 2 here and must be slot 2 there. Entry 0 is blank because 0
// means no amino acid. The codes must stay upper case, as aminoAcidNumber raises only its input
// before comparing.
constexpr const char* kCodes[21] = {"",    "GLY", "ALA", "VAL", "LEU", "ILE", "SER", "THR", "CYS", "MET", "PHE",
                                    "TYR", "TRP", "ASP", "ASN", "GLU", "GLN", "ARG", "HIS", "LYS", "PRO"};

const PeptideRecord* templateOf(int aminoAcid) {
  if (aminoAcid < 1 || aminoAcid >= kPeptideTemplateSlots) return nullptr;
  const CenterGroup* g = peptideTemplates()[aminoAcid];
  // The cast holds only because type 5 is asked for, and an empty slot gives null just like a
  // number out of range.
  return g ? static_cast<const PeptideRecord*>(GetFirstObjectByType(&g->objects, 5)) : nullptr;
}

// Takes an atom out of the residue lists that name it (open valences are listed without a
// residue pointer, so removeAtom alone would leave the lists pointing at a freed record).
void dropFromResidue(ResidueRecord* r, CenterRecord* atom) {
  if (!r) return;
  for (int i = 0; i < r->atomCount; ++i)
    if (r->atoms[i] == atom) {
      // Closing the gap keeps the order of the remaining atoms: removing index 2 of 7 moves 4
      // pointers down. Indices past the removed atom shift by one, so fixed slots must be read
      // before any removal.
      std::memmove(r->atoms + i, r->atoms + i + 1, sizeof(CenterRecord*) * static_cast<size_t>(r->atomCount - i - 1));
      --r->atomCount;
      return;
    }
}

void dropEverywhere(MoleculeRecord* m, CenterRecord* atom) {
  // The clicked valence can be listed in a different residue from the new one, so every residue is
  // searched.
  for (int i = 0; i < m->residueCount; ++i) dropFromResidue(m->residues[i], atom);
}

CenterRecord* firstNeighbourExcept(CenterRecord* a, const CenterRecord* x, const CenterRecord* y) {
  for (int i = 0; i < a->linkCount; ++i) {
    CenterRecord* o = otherEnd(a->links[i], a);
    if (o && o != x && o != y) return o;
  }
  return nullptr;
}

}  // namespace

// Only the first three characters are compared, in either case, so "alanine" also gives 2; callers
// that care about the rest must check it themselves. A shorter string is not read past its
// terminator, since the terminator matches no letter and ends the loop.
int aminoAcidNumber(const char* code) {
  if (!code) return 0;
  for (int n = 1; n <= 20; ++n) {
    bool same = true;
    for (int k = 0; k < 3 && same; ++k) same = std::toupper(static_cast<unsigned char>(code[k])) == kCodes[n][k];
    if (same) return n;
  }
  return 0;
}

// Copies a template residue into the molecule, shapes it, moves it to the site and bonds it there.
// The result is the open valence at the residue's far end, which addPeptideSequence passes back as
// the next fv. Building on a nitrogen grows the chain towards its N end, on other atoms towards
// its C end.
CenterRecord* AddPeptide(const PeptideSettings& s, KitChoice* kit, MoleculeRecord* m, CenterRecord* fv,
                         const double* point, int aa, int isomer, CenterRecord*** rotAtoms,
                         LinkRecord*** rotLinks, LinkRecord** rotationBond, int noRecentre) {
  noBondRotate(rotAtoms, rotLinks, rotationBond);
  if (aa == 0) {
    QVringbell();
    return nullptr;
  }
  const PeptideRecord* t = templateOf(aa);
  if (!t) return nullptr;
  const int hadAtoms = m->mainStructure->centerCount;
  PeptideRecord* p = PeptideCopy(m, t);
  if (!p) return nullptr;
  ResidueRecord* r = p->residue;
  // Slots 4, 5 and 6 are read next: the valence on N, the valence on C and the hydrogen on N.
  if (r->atomCount < 7) return nullptr;
  CenterRecord* nValence = r->atoms[4];
  CenterRecord* cValence = r->atoms[5];
  CenterRecord* hOnN = r->atoms[6];
  CenterRecord* attaching = nValence;
  CenterRecord* partner = p->atomN;
  CenterRecord* returned = cValence;

  CenterRecord* base = nullptr;
  LinkRecord* picked = nullptr;
  bool amide = false;
  CenterRecord* amideH = nullptr;  // on the base nitrogen when building backwards
  CenterRecord* amideO = nullptr;  // on the base carbon when building forwards
  double L = 0;
  // An fv without links leaves base null: the residue is then moved onto fv, but no bond is made
  // and fv is kept.
  if (fv && fv->linkCount > 0) {
    picked = fv->links[0];
    base = otherEnd(picked, fv);
    picked->rotation = 1;
    *rotationBond = picked;
    // A nitrogen site needs the new residue's carbon, so the two ends swap roles and the valence
    // on the nitrogen is handed back.
    if (base->atomicNumber == 7) attaching = cValence, partner = p->atomC, returned = nValence;
    if (base->atomicNumber == 7 && base->hybrid == 3) {
      int n = 0;
      CenterRecord* h = nullptr;
      for (int i = 0; i < base->linkCount; ++i) {
        CenterRecord* o = otherEnd(base->links[i], base);
        if (o != fv && base->links[i]->type == 1 && o->hybrid == 1 && o->atomicNumber == 1) ++n, h = o;
      }
      // Exactly one real hydrogen makes this an amide nitrogen and gives the reference for omega.
      // With two, neither branch applies and the bond is treated as an ordinary one.
      if (n == 1) amide = true, amideH = h;
      else if (n == 0 && base->residue && base->residue->kind == kResiduePeptide &&
               IsValidPeptide(static_cast<const PeptideRecord*>(base->residue->record))) {
        const auto* bp = static_cast<const PeptideRecord*>(base->residue->record);
        // A peptide nitrogen without hydrogen, as in proline, uses its third neighbour, neither fv
        // nor the alpha carbon, in the hydrogen's place.
        amideH = firstNeighbourExcept(base, fv, bp->atomCA);
        amide = amideH != nullptr;
      }
    } else if (base->atomicNumber == 6 && base->hybrid == 3) {
      for (int i = 0; i < base->linkCount; ++i) {
        CenterRecord* o = otherEnd(base->links[i], base);
        if (base->links[i]->type == 2 && o->atomicNumber == 8) amideO = o;
      }
      amide = amideO != nullptr;
    }
    // An amide takes a fixed C-N length; other pairs are looked up from the elements, hybrids and
    // bond type.
    if (amide) L = 1.32;
    else findBondLength(base->atomicNumber, base->hybrid, partner->atomicNumber, partner->hybrid, picked->type, &L);
  }

  // The chain: the site's, else the kit's (a fresh one when that is taken).
  ChainRecord* chain = nullptr;
  if (fv && fv->residue) chain = fv->residue->chain;
  else if (base && base->residue) chain = base->residue->chain;
  if (!chain) {
    const int chainID = s.chainID;
    if (m->chainCount == 0 || !FindChainByIDNoCreate(m, chainID)) {
      chain = FindChainByID(m, chainID);
    } else {
      chain = GetNextUnusedChain(m);
      if (chain) {
        // The number used here differs from the kit's own setting, so the kit is told.
        if (kit) kit->strandTaken(chain->number);
      } else {
        QVringbell();  // every chain number is taken: the residue stays without a chain
      }
    }
  }
  if (chain) {
    r->chain = chain;
    r->seqNo = NextChainSeqNo(chain);
    chain->head = nullptr;
  }

  for (int i = 0; i < r->atomCount; ++i) {
    CenterRecord* a = r->atoms[i];
    if (a->hybrid != 1 || a->atomicNumber != 1 || a->linkCount == 0) continue;
    const bool open = (a->flags & kCenterOpenValence) != 0;
    // Open valences are set to the length of the coming bond. The attaching one is later moved
    // onto base, which leaves partner at distance L from base.
    adjustUnfilledValence(a->links[0], a, open && base ? L : 0);
  }
  // Negating z mirrors the residue and so swaps its handedness. This has to come before the
  // backbone angles are set, because a mirror also reverses the sign of dihedrals: -57 would
  // become 57.
  if (isomer == 0)
    for (int i = 0; i < r->atomCount; ++i) r->atoms[i]->z = -r->atoms[i]->z;
  // The match is exact, so angles that differ even slightly leave the copied value alone.
  if (s.psi == -57 && s.phi == -48) r->secondaryStructure = 1;
  else if (s.psi == 135 && s.phi == -140) r->secondaryStructure = 2;
  PeptideSetPsiPhi(p, s.psi, s.phi);

  double shift[3] = {0, 0, 0};
  if (fv) {
    const CenterRecord* to = base ? base : fv;
    // The attaching valence lands on base itself, not on fv: with base at x = 2.0 and attaching at
    // x = 0.5 the shift is 1.5. With only a point, the alpha carbon goes there; with neither, the
    // template's coordinates stand.
    shift[0] = to->x - attaching->x, shift[1] = to->y - attaching->y, shift[2] = to->z - attaching->z;
  } else if (point) {
    shift[0] = point[0] - p->atomCA->x, shift[1] = point[1] - p->atomCA->y, shift[2] = point[2] - p->atomCA->z;
  }
  for (int i = 0; i < r->atomCount; ++i) r->atoms[i]->x += shift[0], r->atoms[i]->y += shift[1], r->atoms[i]->z += shift[2];

  if (base) {
    orientFragment(fv, base, attaching, partner, r->atomCount, m->mainStructure);
    LinkRecord* old = GetLink(partner, attaching);
    if (old) removeLink(m, old);
    // The picked bond is kept and its fv end handed to partner, so its type survives and
    // *rotationBond still points at a live record. It is taken off fv before fv is removed.
    RemoveLinkFromCenter(fv, picked);
    if (picked->center1 == fv) picked->center1 = partner;
    else picked->center2 = partner;
    addLinkToCenter(picked, partner);
    // Both valences must leave the residue lists before removeAtom runs.
    dropEverywhere(m, attaching);
    dropEverywhere(m, fv);
    removeAtom(m, attaching);
    removeAtom(m, fv);
  }
  orientLinks(m->mainStructure);
  verifyFragments(m);
  if (*rotationBond) {
    LinkRecord* bond = *rotationBond;
    if (amide) {
      createRotatableList(bond, m->mainStructure, rotAtoms, rotLinks);
      // One side of the amide comes from the site and the other from the new residue. Building on
      // a carbonyl carbon, amideO and base give O and C, while hOnN and partner give H and N; on a
      // nitrogen it is the reverse.
      CenterRecord* hN = amideH ? amideH : hOnN;
      CenterRecord* nN = amideH ? base : partner;
      CenterRecord* cC = amideO ? base : partner;
      CenterRecord* oC = amideO ? amideO : p->atomO;
      if (*rotAtoms) staggerAmideCenters(*rotAtoms, *rotLinks, hN, nN, cC, oC, s.omega);
    } else {
      staggerCenters(m->mainStructure, bond, rotAtoms, rotLinks);
    }
    orientLink(bond);
    noBondRotate(rotAtoms, rotLinks, rotationBond);
  }
  // addPeptideSequence suppresses this for all but its last residue, and recentres once more when
  // it is done.
  if (!noRecentre) editsOf(m).recentre(m, hadAtoms > 0);
  return returned;
}

// The whole text is parsed before the first residue is added, so a bad name leaves the molecule as
// it was.
CenterRecord* addPeptideSequence(const PeptideSettings& settings, KitChoice* kit, MoleculeRecord* m,
                                 CenterRecord* fv, const double* point, const std::string& text,
                                 CenterRecord*** rotAtoms, LinkRecord*** rotLinks,
                                 LinkRecord** rotationBond) {
  noBondRotate(rotAtoms, rotLinks, rotationBond);
  struct Token {
    int aa, isomer;
  };
  std::vector<Token> tokens;
  std::string word;
  auto flush = [&]() -> bool {
    if (word.empty()) return true;
    int aa = word.size() >= 3 ? aminoAcidNumber(word.c_str()) : 0;
    int isomer = 1;
    // The suffix decides the isomer: "ala.d" gives number 2 with isomer 0, "ala" and "ala.L" give
    // isomer 1. Anything else after the code, as in "alax", is refused here because
    // aminoAcidNumber does not look that far; words under three letters fail through the "?".
    const std::string rest = word.size() >= 3 ? word.substr(3) : std::string("?");
    if (rest == ".d" || rest == ".D") isomer = 0;
    else if (!(rest.empty() || rest == ".l" || rest == ".L")) aa = 0;
    if (aa == 0) {
      const std::string alert = "\"" + word + "\" isn't a valid peptide name.\nPlease change this to a valid peptide name.";
      alertsOf(m).alert(alert.c_str(), 2, 0);
      return false;
    }
    tokens.push_back({aa, isomer});
    word.clear();
    return true;
  };
  if (!takeSequenceWords(text, word, flush)) return nullptr;
  if (tokens.empty()) {
    QVringbell();
    return nullptr;
  }
  const int hadAtoms = m->mainStructure->centerCount;
  const CenterRecord* base = fv && fv->linkCount > 0 ? otherEnd(fv->links[0], fv) : nullptr;
  // Names are read from the N end to the C end, but building on a nitrogen runs the other way. For
  // "ALA GLY", GLY must be bonded to the site first and ALA then added to GLY's nitrogen.
  if (base && base->atomicNumber == 7) std::reverse(tokens.begin(), tokens.end());
  CenterRecord* at = fv;
  CenterRecord* last = nullptr;
  for (size_t i = 0; i < tokens.size(); ++i) {
    CenterRecord* next =
        AddPeptide(settings, kit, m, at, i == 0 ? point : nullptr, tokens[i].aa, tokens[i].isomer, rotAtoms,
                   rotLinks, rotationBond, i + 1 < tokens.size());
    // A failure part way keeps the residues already built and returns the last good valence, or
    // null if the first one failed.
    if (!next) break;
    m->changeFlags |= 0x1;
    last = at = next;
  }
  loadVDWRadius(m->mainStructure);
  editsOf(m).recentre(m, hadAtoms > 0);
  return last;
}

// ---- termination -------------------------------------------------------------------------------

namespace {

// Radians: the tetrahedral angle of 109.47 degrees and its half, 54.74.
constexpr double kHalfTet = 0.9553146927253563, kTet = 1.9106328761092164;

using namespace vec3;  // the builder's 3-vector
// Unit vector, or false when shorter than the tolerance.
bool unitOf(V a, V& out) {
  const double n = len(a);
  // On false, out is left untouched, so callers supply their own fallback.
  if (n < 1e-4) return false;
  out = (1.0 / n) * a;
  return true;
}
V pos(const CenterRecord* c) { return {c->x, c->y, c->z}; }
void put(CenterRecord* c, V p) { c->x = p.x, c->y = p.y, c->z = p.z; }

// A unit vector perpendicular to p, for unit p. Crossing with the axis of p's smallest component
// keeps the two well away from parallel: p = (0,0,1) picks (1,0,0) and gives (0,1,0).
V fallbackCross(V p) {
  const double ax = std::fabs(p.x), ay = std::fabs(p.y), az = std::fabs(p.z);
  V e{0, 0, 1};
  if (ax <= ay && ax <= az) e = {1, 0, 0};
  else if (ay <= ax && ay <= az) e = {0, 1, 0};
  V out;
  unitOf(cross(p, e), out);
  return out;
}

// Turns an open valence into a real atom of element z in place, keeping its record and bond.
// Callers set the hybrid and bond type first, so they are in force when the bond is adjusted at
// the end.
void becomeAtom(MoleculeRecord* m, CenterRecord* x, int z, LinkRecord* bond) {
  x->atomicNumber = z;
  x->flags &= ~kCenterOpenValence;
  x->massNumber = gAtomIsotopes[z][0];
  ClearAtomLabel(m, x);
  adjustUnfilledValence(bond, x, 0);
}

void commonEnding(MoleculeRecord* m) {
  verifyFragments(m);
  editsOf(m).recentre(m, 1);
}

// q (the bisector away from the neighbours) and r (the axis the hydrogens turn about).
bool nitrogenFrame(const CenterRecord* n, CenterRecord* const nb[2], V& q, V& r) {
  V p, s;
  // p and s point from each neighbour to n, so their sum points away from both. With neighbours at
  // (-1,1,0) and (-1,-1,0) and n at the origin, q is (1,0,0) and r is (0,-1,0), in the neighbours'
  // plane; turning q about r lifts it out of that plane. An atom lying on its neighbour has no
  // direction, and callers return before changing anything.
  if (!unitOf(pos(n) - pos(nb[0]), p) || !unitOf(pos(n) - pos(nb[1]), s)) {
    QVringbell();
    return false;
  }
  if (!unitOf(p + s, q)) q = fallbackCross(p);
  V nn;
  if (!unitOf(cross(p, s), nn)) nn = fallbackCross(p);
  r = cross(q, nn);
  return true;
}

void addHydrogen(MoleculeRecord* m, CenterRecord* to, V at, ResidueRecord* residue) {
  CenterRecord* h = insertAtom(m, nullptr, 1, 1, 0, at.x, at.y, at.z);
  if (!h) return;
  if (residue) addResidueCenters(residue, &h, 1);
  // The position passed in matters for its direction; the bond is adjusted once it exists.
  if (LinkRecord* l = insertLink(m, to, h, 1)) adjustUnfilledValence(l, h, 0);
}

}  // namespace

void terminateNH2(MoleculeRecord* m, CenterRecord* n, CenterRecord* x, LinkRecord* bond, CenterRecord* nb[2]) {
  V q, r;
  if (!nitrogenFrame(n, nb, q, r)) return;
  n->hybrid = 4;
  // The valence becomes a hydrogen on one side of the neighbours' plane, and the other side stays
  // empty.
  put(x, pos(n) + turn(q, r, -kHalfTet));
  becomeAtom(m, x, 1, bond);
  commonEnding(m);
}

void terminateNH3plus(MoleculeRecord* m, CenterRecord* n, CenterRecord* x, LinkRecord* bond, CenterRecord* nb[2]) {
  V q, r;
  if (!nitrogenFrame(n, nb, q, r)) return;
  n->hybrid = 4;
  put(x, pos(n) + turn(q, r, -kHalfTet));
  becomeAtom(m, x, 1, bond);
  // The second hydrogen mirrors the first across the neighbours' plane: half angles of 54.74
  // degrees each way put them 109.47 apart.
  addHydrogen(m, n, pos(n) + turn(q, r, kHalfTet), n->residue);
  n->formalCharge = CFraction{1, 1};  // the ammonium's charge goes with it
  commonEnding(m);
}

void terminateCO2H(MoleculeRecord* m, CenterRecord* c, CenterRecord* x, LinkRecord* bond, CenterRecord* nb[2]) {
  CenterRecord* o = nb[0]->atomicNumber == 8 ? nb[0] : nb[1]->atomicNumber == 8 ? nb[1] : nullptr;
  // An oxygen with a second bond is not a free carbonyl, so the end is left unchanged.
  if (!o || o->linkCount != 1) return;
  V p, s;
  if (!unitOf(pos(c) - pos(o), p) || !unitOf(pos(c) - pos(x), s)) {
    QVringbell();
    return;
  }
  V axis;
  if (!unitOf(cross(p, s), axis)) axis = fallbackCross(p);
  // s points from the new oxygen back to the carbon, so turning it by the tetrahedral angle about
  // the plane's normal gives a C-O-H angle of 109.47 degrees with the hydrogen in the carboxyl
  // plane.
  const V v = turn(s, axis, kTet);
  x->hybrid = 4;
  bond->type = 1;
  becomeAtom(m, x, 8, bond);
  // The oxygen's position is read only now, after becomeAtom has adjusted its bond; v is a
  // direction and still holds.
  addHydrogen(m, x, pos(x) + v, c->residue);
  orientLink(bond);
  commonEnding(m);
}

// Both C-O bonds end with the same type, so the old carbonyl bond is adjusted as well as the new
// one. nbBonds must run parallel to nb, and the checks come before the first change.
void terminateCO2minus(MoleculeRecord* m, CenterRecord* x, LinkRecord* bond, LinkRecord* nbBonds[2], CenterRecord* nb[2]) {
  LinkRecord* carbonyl = nullptr;
  CenterRecord* o = nullptr;
  if (nb[0]->atomicNumber == 8) {
    if (nb[0]->linkCount != 1) return;
    carbonyl = nbBonds[0], o = nb[0];
  } else {
    if (nb[1]->atomicNumber != 8 || nb[1]->linkCount != 1) return;
    carbonyl = nbBonds[1], o = nb[1];
  }
  carbonyl->type = 5;
  adjustUnfilledValence(carbonyl, o, 0);
  x->hybrid = 3;
  bond->type = 5;
  becomeAtom(m, x, 8, bond);
  x->formalCharge = CFraction{-1, 1};  // the carboxylate's charge, on the new oxygen
  orientLink(bond);
  orientLink(nbBonds[0]);
  orientLink(nbBonds[1]);
  commonEnding(m);
}

// Closes the open ends of every valid peptide: choice 1 gives the charged form, 2 the neutral one,
// and other values leave that end open.
void TerminateFragment(MoleculeRecord* m, int cChoice, int nChoice) {
  if (!m) return;
  editsOf(m).saveUndoGeometry(m);
  // The loop runs over a copy of the list, so it does not depend on the molecule's array while
  // atoms are being added.
  const std::vector<PeptideRecord*> peptides(m->peptides, m->peptides + m->peptideCount);
  for (PeptideRecord* p : peptides) {
    if (!IsValidPeptide(p)) continue;
    for (int end = 0; end < 2; ++end) {
      CenterRecord* atom = end == 0 ? p->atomN : p->atomC;
      CenterRecord* fv = nullptr;
      LinkRecord* fvBond = nullptr;
      CenterRecord* nb[2] = {nullptr, nullptr};
      LinkRecord* nbBonds[2] = {nullptr, nullptr};
      int real = 0;
      // The links are gathered completely before an ending is applied, because addHydrogen can add
      // a link to this same atom.
      for (int i = 0; i < atom->linkCount; ++i) {
        CenterRecord* o = otherEnd(atom->links[i], atom);
        if (!o) continue;
        if (o->flags & kCenterOpenValence) fv = o, fvBond = atom->links[i];
        else if (real < 2) nb[real] = o, nbBonds[real] = atom->links[i], ++real;
      }
      // Ends bonded to another residue or already closed have no open valence and are passed over,
      // so running this twice does not close an end again.
      if (!fv || real < 2) continue;
      if (end == 0) {
        if (nChoice == 1) terminateNH3plus(m, atom, fv, fvBond, nb);
        else if (nChoice == 2) terminateNH2(m, atom, fv, fvBond, nb);
      } else {
        if (cChoice == 1) terminateCO2minus(m, fv, fvBond, nbBonds, nb);
        else if (cChoice == 2) terminateCO2H(m, atom, fv, fvBond, nb);
      }
    }
  }
  editsOf(m).geometryChange(m, "Undo Terminate Peptide");
  // Labels and radii are refreshed after the endings, since these change elements and add atoms.
  fillLabels(m->mainStructure);
  loadVDWRadius(m->mainStructure);
  editsOf(m).redraw(m);
}

}  // namespace qv::builder
