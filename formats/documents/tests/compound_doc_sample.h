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

// The charge is explicitly marked as unset, so an atom that should carry one has to be given it
// after this call, as the first ethene carbon is.
inline qv::molecule::CenterRecord* atom(qv::molecule::MoleculeRecord* m, const char* l, int z, int hybrid,
                                        double x, double y, double zc) {
  qv::molecule::CenterRecord* a = qv::molecule::insertAtom(m, l, z, hybrid, 0, x, y, zc);
  a->formalCharge = qv::molecule::CFraction(qv::molecule::kUnsetCharge, 1);
  return a;
}

// Composes two little-endian cards with the same buffer and lets CardWriteTo append them to one
// string. The fields carry no names, so their order and widths are the format: moving one shifts
// everything a reader takes after it.
inline std::string chartCards() {
  qv::documents::card* c = qv::documents::NewCard();
  c->byteOrder = qv::documents::kCardLittle;
  std::string out;
  qv::documents::CardStart(c, 0xBD000120u);
  qv::documents::CardPutText(c, "Energy");
  qv::documents::CardPutText(c, "Energy");
  qv::documents::CardPutText(c, "");
  qv::documents::CardPutDouble(c, -80.5);
  qv::documents::CardPutDouble(c, -75.25);
  for (short s : {0, 2, 1, 0, 1}) qv::documents::CardPutShort(c, s);
  qv::documents::CardWriteTo(c, out);
  qv::documents::CardStart(c, 0xBD000130u);
  qv::documents::CardPutText(c, "Energy plot");
  qv::documents::CardPutText(c, "");
  qv::documents::CardPutText(c, "");
  qv::documents::CardPutDouble(c, 0);
  qv::documents::CardPutDouble(c, 3);
  // The indices 0, 5, 10 and 15 get 1.0, which is the diagonal of a four by four matrix, so this
  // writes an identity.
  for (int i = 0; i < 16; ++i) qv::documents::CardPutDouble(c, i % 5 == 0 ? 1.0 : 0.0);
  qv::documents::CardPutShort(c, 1);
  qv::documents::CardPutPCReference(c, 0x31, 0);
  qv::documents::CardWriteTo(c, out);
  qv::documents::DisposeCard(&c);
  return out;
}

// Builds three molecules in a fixed order: water, ethene and the residues. Records refer to each
// other by pointer or by index, so atoms must exist before the bonds, constraints and arrows that
// name them. The fill is meant for an empty list or one whose first molecule is still blank.
inline void fill(qv::documents::ListDoc& list) {
  using namespace qv;
  list.sheet.coupled = false;
  list.sheet.globals = 0x5;
  list.sheet.columnTitles = {{"Energy", "=Energy(water)"}, {"Dipole", "=Dipole()"}};
  list.sheet.calcLabels = {{"water", ""}, {"ethene", "=Row()"}};
  list.sheet.chartCards = chartCards();

  // water: constraints, a point, a plane, an arrow from a bond to an atom, results
  qv::documents::MolDoc* d = list.molecules.empty() ? list.Add() : list.molecules[0].get();
  qv::molecule::MoleculeRecord* m = d->molecule();
  qv::molecule::CenterRecord* o = atom(m, "O1", 8, 4, 0.0, 0.0, 0.117790);
  qv::molecule::CenterRecord* h1 = atom(m, "H2", 1, 1, 0.0, 0.755453, -0.471161);
  qv::molecule::CenterRecord* h2 = atom(m, "H3", 1, 1, 0.0, -0.755453, -0.471161);
  insertNamedLink(m, o, h1, qv::molecule::kLinkSingle, "b1");
  insertNamedLink(m, o, h2, qv::molecule::kLinkSingle, "b2");
  qv::formats::SetMoleculeName(m, "water");
  m->mainStructure->display.model = 1;
  m->mainStructure->display.showHydrogens = 1;
  // The target of 0.96 is deliberately stored apart from the geometry, whose coordinates put these
  // atoms about 0.958 apart. Atom places that a constraint kind does not use are null.
  insertNamedConstraint(m, 0, qv::molecule::kConstraintDistance, o, h1, nullptr, nullptr, 0.96, 0.0, 0, 1.5,
                        "d1");
  insertNamedConstraint(m, 0, qv::molecule::kConstraintAngle | qv::molecule::kConstraintDynamic, h1, o, h2,
                        nullptr, 104.5, 110.0, 5, 0.0, "a1");
  // These are positions in the order of insertion, so 0 is the oxygen and 1 and 2 the hydrogens.
  // Adding an atom before them would move both the point and the plane.
  const int pointAtoms[] = {0, 1, 2};
  insertPointWithAnchorIndexVector(m, pointAtoms, 3, "P1");
  insertPlaneWithAnchorIndexVector(m, pointAtoms, 3, "Pl1");
  qv::molecule::TransitionRecord* t = NewTransition(m);
  // Two source atoms name the bond between them as the start of the arrow, and the single
  // destination atom is its end.
  t->source1 = o, t->source2 = h1, t->sourceKind = 8;
  t->dest1 = h2, t->destKind = 1, t->complete = 1;
  fillLabels(m->mainStructure);
  d->setup.keywords = "SOPT HF 3-21G";
  // Each cached section ends with its own closing line, which belongs to the text.
  d->cachedSections[molfile::kSecArchive] = "water archive line 1\nline 2\nline 3\nENDARCHIVE\n";
  d->cachedSections[molfile::kSecOutput] = "the output\nENDOUTPUT\n";
  d->ruleCells = {{"Energy", "=Energy(water)"}};
  // The entities below refer to these entries by position, so their order matters. The first has a
  // NaN iso value, which never compares equal to itself and needs std::isnan in a check. The third
  // has a request but no data, so an entry without bytes is covered as well.
  d->graphics.data = {{"surface=homo resolution=medium", 3, false, "", 0, std::nan(""), std::string(60, 'h') + "HOMO-DATA"},
                      {"volume=density resolution=medium", 3, true, "", 0, 0.0, std::string(60, 'v') + "VOLUME-DATA"},
                      {"surface=density property=potential resolution=medium", 0, false, "", 0, 0.002, ""}};
  qv::documents::GraphicEntity iso;
  iso.kind = 1, iso.text = "surface=homo resolution=medium", iso.label = "HOMO", iso.hosts = {0}, iso.isovalue = 0.05;
  qv::documents::GraphicEntity dep;
  // The hosts are the surface at 2 and then the volume at 1, which the slice uses too, so one data
  // entry is shared by two entities.
  dep.kind = 2, dep.text = "surface=density property=potential resolution=medium", dep.label = "Density", dep.hosts = {2, 1};
  dep.swapped = true;
  dep.range = true, dep.rangeMin = -0.1, dep.rangeMax = 0.1, dep.displayMode = 0x40000003, dep.propertyDisplay = 1;
  qv::documents::GraphicEntity slice;
  slice.kind = 3, slice.text = "slice=density resolution=medium", slice.label = "Slice", slice.hosts = {1};
  // Only two settings and the real value are given; the other settings keep their defaults.
  slice.sliceSettings[0] = 3, slice.sliceSettings[3] = 7, slice.sliceReal = 0.5;
  d->graphics.entities = {iso, dep, slice};

  // ethene: a charged carbon with its own model, a frozen atom, a double bond with a stereo mark,
  // a ligand point, a dihedral and a marked distance, an arrow to a gap between two atoms
  d = list.Add();
  m = d->molecule();
  qv::molecule::CenterRecord* c1 = atom(m, "C1", 6, 3, -0.667, 0.0, 0.0);
  qv::molecule::CenterRecord* c2 = atom(m, "C2", 6, 3, 0.667, 0.0, 0.0);
  qv::molecule::CenterRecord* hs[4];
  // The first two hydrogens lie on the side of the first carbon and the last two on the side of
  // the second. The loop that adds the bonds relies on this with i < 2.
  const double hx[4][2] = {{-1.23, 0.92}, {-1.23, -0.92}, {1.23, 0.92}, {1.23, -0.92}};
  for (int i = 0; i < 4; ++i) hs[i] = atom(m, ("H" + std::to_string(i + 3)).c_str(), 1, 1, hx[i][0], hx[i][1], 0.0);
  // The ligand point has atomic number 0 and sits halfway between the carbons at -0.667 and 0.667.
  // Zero-order links below tie it to both.
  qv::molecule::CenterRecord* lp = atom(m, "L1", 0, 7, 0.0, 0.0, 0.0);
  c1->formalCharge = qv::molecule::CFraction(1, 1);
  c2->model = 4;
  hs[0]->flags |= qv::molecule::kCenterFrozen;
  hs[1]->massNumber = 2;
  qv::molecule::LinkRecord* cc = insertNamedLink(m, c1, c2, qv::molecule::kLinkDouble, "cc");
  cc->stereo = 1;
  for (int i = 0; i < 4; ++i) insertLink(m, i < 2 ? c1 : c2, hs[i], qv::molecule::kLinkSingle);
  insertLink(m, lp, c1, qv::molecule::kLinkZero);
  insertLink(m, lp, c2, qv::molecule::kLinkZero);
  qv::formats::SetMoleculeName(m, "ethene");
  // The atoms run along the bonds, H-C-C-H, and both hydrogens lie at y = 0.92 on the same side,
  // so the angle of 0 agrees with the geometry.
  insertNamedConstraint(m, 0, qv::molecule::kConstraintDihedral, hs[0], c1, c2, hs[2], 0.0, 0.0, 0, 0.0,
                        "t1");
  // These hydrogens lie across the double bond, about 3.07 apart by their coordinates, against a
  // stored value of 3.1.
  insertNamedConstraint(m, 0, qv::molecule::kConstraintDistance | qv::molecule::kConstraintNoe, hs[0], hs[3],
                        nullptr, nullptr, 3.1, 0.0, 1, 0.0, "n1");
  t = NewTransition(m);
  t->source1 = hs[0], t->sourceKind = 1;
  // Two destination atoms with no bond between them make the end a gap. The destination kind is
  // the same 1 as for the water's single atom, so the second atom is what tells the two apart.
  t->dest1 = hs[1], t->dest2 = hs[2], t->destKind = 1, t->complete = 1;
  fillLabels(m->mainStructure);
  d->setup.keywords = "ENERGY AM1";
  d->setup.charge = 1;
  // Charge 1 leaves 15 of ethene's 16 electrons, an odd number, which goes with a multiplicity of
  // 2.
  d->setup.multiplicity = 2;
  d->cachedSections[molfile::kSecPropArc] = "DIPOLE\n 0.0 0.0 1.5\nENDPROPARC\n";

  // a glycine residue and a nucleotide residue record (atoms only, as the records need them)
  d = list.Add();
  m = d->molecule();
  qv::molecule::CenterRecord* n = atom(m, "N", 7, 4, 0.0, 0.0, 0.0);
  qv::molecule::CenterRecord* ca = atom(m, "CA", 6, 4, 1.45, 0.0, 0.0);
  qv::molecule::CenterRecord* c = atom(m, "C", 6, 3, 2.0, 1.4, 0.0);
  qv::molecule::CenterRecord* oo = atom(m, "O", 8, 1, 1.3, 2.4, 0.0);
  qv::molecule::CenterRecord* p = atom(m, "P", 15, 4, 5.0, 0.0, 0.0);
  insertLink(m, n, ca, qv::molecule::kLinkSingle);
  insertLink(m, ca, c, qv::molecule::kLinkSingle);
  insertLink(m, c, oo, qv::molecule::kLinkDouble);
  qv::formats::SetMoleculeName(m, "GLY 1");
  // The phosphorus is left out of this residue and has no bonds; it belongs to the second residue
  // alone, which sits in another chain.
  qv::molecule::ResidueRecord* r = insertResidue(m, "GLY");
  r->chain = FindChainByID(m, 1);
  r->seqNo = 1;
  r->secondaryStructure = 2;
  r->ribbonDisplay = 0x20001;
  qv::molecule::CenterRecord* members[] = {n, ca, c, oo};
  // The count must equal the length of the array, since the pointer carries no size.
  addResidueCenters(r, members, 4);
  qv::molecule::PeptideRecord* pep = insertPeptide(m, 6, r);
  // The backbone atoms are set one by one: the peptide record keeps its own pointers besides the
  // residue's member list.
  pep->atomN = n, pep->atomCA = ca, pep->atomC = c, pep->atomO = oo;
  qv::molecule::ResidueRecord* r2 = insertResidue(m, "A");
  r2->chain = FindChainByID(m, 2);
  r2->seqNo = 7;
  qv::molecule::CenterRecord* pm[] = {p};
  addResidueCenters(r2, pm, 1);
  qv::molecule::NucleotideRecord* nuc = insertNucleotide(m, "A", r2);
  nuc->atomP = p;
  fillLabels(m->mainStructure);
  d->compDataInvalid = true;  // its archive is stale: not written
  // The text is there to be noticed: if a writer ignored the flag, "stale" would turn up in its
  // output.
  d->cachedSections[molfile::kSecArchive] = "stale\nENDARCHIVE\n";
}

}  // namespace cdsample
