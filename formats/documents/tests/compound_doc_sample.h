// The molecule list the compound-document tests and the reference script share: every record
// kind the document carries (atoms with charges, models and flags, a ligand point, bonds with a
// stereo mark, the four constraint kinds, a point, a plane, arrows with bond, atom and gap ends,
// a peptide and a nucleotide residue, set-ups, archives, rules, sheet cells, chart cards and
// graphics).
#pragma once

#include <cmath>
#include <cstring>
#include <string>

#include "qv/documents/card.h"
#include "qv/documents/compound_doc.h"
#include "qv/formats/molset.h"

namespace cdsample {

inline qv::_Center* atom(qv::_Molecule* m, const char* l, int z, int hybrid, double x, double y, double zc) {
  qv::_Center* a = qv::insertAtom(m, l, z, hybrid, 0, x, y, zc);
  a->formalCharge = qv::CFraction(qv::kUnsetCharge, 1);
  return a;
}

inline std::string chartCards() {
  qv::card* c = qv::NewCard();
  c->byteOrder = qv::kCardLittle;
  std::string out;
  qv::CardStart(c, 0xBD000120u);
  qv::CardPutText(c, "Energy");
  qv::CardPutText(c, "Energy");
  qv::CardPutText(c, "");
  qv::CardPutDouble(c, -80.5);
  qv::CardPutDouble(c, -75.25);
  for (short s : {0, 2, 1, 0, 1}) qv::CardPutShort(c, s);
  qv::CardWriteTo(c, out);
  qv::CardStart(c, 0xBD000130u);
  qv::CardPutText(c, "Energy plot");
  qv::CardPutText(c, "");
  qv::CardPutText(c, "");
  qv::CardPutDouble(c, 0);
  qv::CardPutDouble(c, 3);
  for (int i = 0; i < 16; ++i) qv::CardPutDouble(c, i % 5 == 0 ? 1.0 : 0.0);
  qv::CardPutShort(c, 1);
  qv::CardPutPCReference(c, 0x31, 0);
  qv::CardWriteTo(c, out);
  qv::DisposeCard(&c);
  return out;
}

inline void fill(qv::ListDoc& list) {
  using namespace qv;
  list.sheet.coupled = false;
  list.sheet.globals = 0x5;
  list.sheet.columnTitles = {{"Energy", "=Energy(water)"}, {"Dipole", "=Dipole()"}};
  list.sheet.calcLabels = {{"water", ""}, {"ethene", "=Row()"}};
  list.sheet.chartCards = chartCards();

  // water: constraints, a point, a plane, an arrow from a bond to an atom, results
  MolDoc* d = list.molecules.empty() ? list.Add() : list.molecules[0].get();
  _Molecule* m = d->molecule();
  _Center* o = atom(m, "O1", 8, 4, 0.0, 0.0, 0.117790);
  _Center* h1 = atom(m, "H2", 1, 1, 0.0, 0.755453, -0.471161);
  _Center* h2 = atom(m, "H3", 1, 1, 0.0, -0.755453, -0.471161);
  insertNamedLink(m, o, h1, kLinkSingle, "b1");
  insertNamedLink(m, o, h2, kLinkSingle, "b2");
  SetMoleculeName(m, "water");
  m->mainStructure->display.model = 1;
  m->mainStructure->display.showHydrogens = 1;
  insertNamedConstraint(m, 0, kConstraintDistance, o, h1, nullptr, nullptr, 0.96, 0.0, 0, 1.5, "d1");
  insertNamedConstraint(m, 0, kConstraintAngle | kConstraintDynamic, h1, o, h2, nullptr, 104.5, 110.0, 5, 0.0, "a1");
  const int pointAtoms[] = {0, 1, 2};
  insertPointWithAnchorIndexVector(m, pointAtoms, 3, "P1");
  insertPlaneWithAnchorIndexVector(m, pointAtoms, 3, "Pl1");
  _Transition* t = NewTransition(m);
  t->source1 = o, t->source2 = h1, t->sourceKind = 8;
  t->dest1 = h2, t->destKind = 1, t->complete = 1;
  fillLabels(m->mainStructure);
  d->setup.keywords = "SOPT HF 3-21G";
  d->cachedSections[jobs::kSecArchive] = "water archive line 1\nline 2\nline 3\nENDARCHIVE\n";
  d->cachedSections[jobs::kSecOutput] = "the output\nENDOUTPUT\n";
  d->ruleCells = {{"Energy", "=Energy(water)"}};
  d->graphics.data = {{"surface=homo resolution=medium", 3, false, "", 0, std::nan(""), std::string(60, 'h') + "HOMO-DATA"},
                      {"volume=density resolution=medium", 3, true, "", 0, 0.0, std::string(60, 'v') + "VOLUME-DATA"},
                      {"surface=density property=potential resolution=medium", 0, false, "", 0, 0.002, ""}};
  GraphicEntity iso;
  iso.kind = 1, iso.text = "surface=homo resolution=medium", iso.label = "HOMO", iso.hosts = {0}, iso.isovalue = 0.05;
  GraphicEntity dep;
  dep.kind = 2, dep.text = "surface=density property=potential resolution=medium", dep.label = "Density", dep.hosts = {2, 1};
  dep.swapped = true;
  dep.range = true, dep.rangeMin = -0.1, dep.rangeMax = 0.1, dep.displayMode = 0x40000003, dep.propertyDisplay = 1;
  GraphicEntity slice;
  slice.kind = 3, slice.text = "slice=density resolution=medium", slice.label = "Slice", slice.hosts = {1};
  slice.sliceSettings[0] = 3, slice.sliceSettings[3] = 7, slice.sliceReal = 0.5;
  d->graphics.entities = {iso, dep, slice};

  // ethene: a charged carbon with its own model, a frozen atom, a double bond with a stereo mark,
  // a ligand point, a dihedral and a marked distance, an arrow to a gap between two atoms
  d = list.Add();
  m = d->molecule();
  _Center* c1 = atom(m, "C1", 6, 3, -0.667, 0.0, 0.0);
  _Center* c2 = atom(m, "C2", 6, 3, 0.667, 0.0, 0.0);
  _Center* hs[4];
  const double hx[4][2] = {{-1.23, 0.92}, {-1.23, -0.92}, {1.23, 0.92}, {1.23, -0.92}};
  for (int i = 0; i < 4; ++i) hs[i] = atom(m, ("H" + std::to_string(i + 3)).c_str(), 1, 1, hx[i][0], hx[i][1], 0.0);
  _Center* lp = atom(m, "L1", 0, 7, 0.0, 0.0, 0.0);
  c1->formalCharge = CFraction(1, 1);
  c2->model = 4;
  hs[0]->flags |= kCenterFrozen;
  hs[1]->massNumber = 2;
  _Link* cc = insertNamedLink(m, c1, c2, kLinkDouble, "cc");
  cc->stereo = 1;
  for (int i = 0; i < 4; ++i) insertLink(m, i < 2 ? c1 : c2, hs[i], kLinkSingle);
  insertLink(m, lp, c1, kLinkZero);
  insertLink(m, lp, c2, kLinkZero);
  SetMoleculeName(m, "ethene");
  insertNamedConstraint(m, 0, kConstraintDihedral, hs[0], c1, c2, hs[2], 0.0, 0.0, 0, 0.0, "t1");
  insertNamedConstraint(m, 0, kConstraintDistance | kConstraintNoe, hs[0], hs[3], nullptr, nullptr, 3.1, 0.0, 1, 0.0, "n1");
  t = NewTransition(m);
  t->source1 = hs[0], t->sourceKind = 1;
  t->dest1 = hs[1], t->dest2 = hs[2], t->destKind = 1, t->complete = 1;
  fillLabels(m->mainStructure);
  d->setup.keywords = "ENERGY AM1";
  d->setup.charge = 1;
  d->setup.multiplicity = 2;
  d->cachedSections[jobs::kSecPropArc] = "DIPOLE\n 0.0 0.0 1.5\nENDPROPARC\n";

  // a glycine residue and a nucleotide residue record (atoms only, as the records need them)
  d = list.Add();
  m = d->molecule();
  _Center* n = atom(m, "N", 7, 4, 0.0, 0.0, 0.0);
  _Center* ca = atom(m, "CA", 6, 4, 1.45, 0.0, 0.0);
  _Center* c = atom(m, "C", 6, 3, 2.0, 1.4, 0.0);
  _Center* oo = atom(m, "O", 8, 1, 1.3, 2.4, 0.0);
  _Center* p = atom(m, "P", 15, 4, 5.0, 0.0, 0.0);
  insertLink(m, n, ca, kLinkSingle);
  insertLink(m, ca, c, kLinkSingle);
  insertLink(m, c, oo, kLinkDouble);
  SetMoleculeName(m, "GLY 1");
  _resRec* r = insertResidue(m, "GLY");
  r->chain = FindChainByID(m, 1);
  r->seqNo = 1;
  r->secondaryStructure = 2;
  r->ribbonDisplay = 0x20001;
  _Center* members[] = {n, ca, c, oo};
  addResidueCenters(r, members, 4);
  _pepRec* pep = insertPeptide(m, 6, r);
  pep->atomN = n, pep->atomCA = ca, pep->atomC = c, pep->atomO = oo;
  _resRec* r2 = insertResidue(m, "A");
  r2->chain = FindChainByID(m, 2);
  r2->seqNo = 7;
  _Center* pm[] = {p};
  addResidueCenters(r2, pm, 1);
  _nucRec* nuc = insertNucleotide(m, "A", r2);
  nuc->atomP = p;
  fillLabels(m->mainStructure);
  d->compDataInvalid = true;  // its archive is stale: not written
  d->cachedSections[jobs::kSecArchive] = "stale\nENDARCHIVE\n";
}

}  // namespace cdsample
