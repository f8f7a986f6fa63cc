// The in-memory molecule of the application: a MoleculeRecord owns pooled records for its atoms
// (CenterRecord), bonds and hydrogen-bond links (LinkRecord), rings (CycleRecord) and the other kinds, and
// the pointer arrays of the records in use. Only the main thread touches these records.
#pragma once

#include <cstdint>

#include "qv/molecule/fraction.h"
#include "qv/molecule/labels.h"
#include "qv/molecule/record_pool.h"
#include "qv/molecule/services.h"

namespace qv::molecule {

struct MoleculeRecord;
struct MoleculeList;
struct DocInfo;
struct StructureRecord;
struct LinkRecord;
struct CycleRecord;
struct ChainRecord;
struct CenterGroup;
struct ConstraintRecord;
struct GroupRecord;
struct EnergyRecord;
struct PointRecord;
struct PlaneRecord;
struct FoldRecord;
struct ResidueRecord;
struct PeptideRecord;
struct NucleotideRecord;
struct TransitionRecord;
struct TautomerState;

// Growth steps of the pointer arrays and records per pool block.
inline constexpr int kAtomStep = 50, kBondStep = 100, kHBondStep = 100, kCycleStep = 25,
                     kChainStep = 25, kCenterLinkStep = 8;

// 32767/1 means that no formal charge is set.
inline constexpr int kUnsetCharge = 32767;

// Atom flag bits.
inline constexpr unsigned kCenterVisible = 0x1, kCenterOpenValence = 0x2, kCenterShowLabel = 0x4,
                          kCenterFrozen = 0x8, kCenterSearch = 0x10;

struct CenterRecord {
  void* next;
  double x, y, z;
  int atomicNumber;
  char* shortLabel;
  char* label;
  char* displayText;
  LinkRecord** links;
  int linkCount, linkCapacity;
  LinkRecord** hLinks;
  int hLinkCount, hLinkCapacity;
  unsigned flags;
  int massNumber;
  float vdwRadius;
  int hybrid;  // 1 terminal, 2 linear, 3 trigonal, 4 tetrahedral, 5, 6, 7 ligand point; 0 none
  int model;   // -1: the main structure's
  int hydrogenGrowth;
  int visitMark;
  void* pickMark;
  std::intptr_t scratchIndex;
  int chirality, chiralityCode;
  int foldCount, alignMark;
  MoleculeRecord* molecule;
  StructureRecord* fragment;
  ResidueRecord* residue;
  void* atomProperties;  // property list, owned by the document layer
  void* charges[3];
  CFraction formalCharge;
  int aromaticMark;
  int profileMark;
  std::uint64_t neighborHash;
};

// Bond type codes.
inline constexpr int kLinkZero = 0, kLinkSingle = 1, kLinkDouble = 2, kLinkTriple = 3,
                     kLinkQuadruple = 4, kLinkAromatic = 5;

struct LinkPtrArray {
  int count, capacity;
  LinkRecord** items;
};
struct CyclePtrArray {
  int count, capacity;
  CycleRecord** items;
};

// Bond, point and plane labels: 7 characters and a terminator.
inline constexpr int kLinkLabelSize = 8;

struct LinkRecord {
  void* next;
  CenterRecord* center1;
  CenterRecord* center2;
  int type;
  int visitMark;
  int picked;
  unsigned flags;
  float length;
  float frame[16];  // rotation, row after row; row 2 (elements 8..10) is the bond axis
  char label[kLinkLabelSize];
  int writerWork[3];
  int profileDepth;
  int foldCount;
  int terminal;
  unsigned stereo;
  CyclePtrArray* cycles;
  int rotation;  // 1 while the bond is its molecule's rotation bond
};

struct CycleRecord {
  void* next;
  MoleculeRecord* molecule;
  LinkPtrArray* links;
  int system;
};

// Five display settings, copied together into every new fragment.
struct DisplaySettings {
  // modelOptions is the structure's ribbon word: the colouring 0x10000, 0x20000, 0x40000 or
  // 0x80000 in the high half, ribbons shown (bit 0) in the low half.
  int model, showLabels, showHydrogens, modelOptions, showHydrogenBonds;
};

struct StructureRecord {
  CenterRecord** centers;
  LinkRecord** links;
  int centerCount, linkCount;
  int moveState;
  int needsRebuild;
  DisplaySettings display;
  StructureRecord* prevFragment;
  StructureRecord* nextFragment;
  MoleculeRecord* molecule;
  double sphereCenter[3];
  double sphereRadius;
  // The window area the structure was last drawn in (top, left, bottom, right, pixels); reset
  // inside out when the projection changes so the next frame starts it afresh.
  short screenRect[4];
};

struct ChainRecord {
  char label[10];
  ResidueRecord* head;
  int number;
  int nextSeqNo;
};

// Members that later parts of the application own (surfaces, views, set-up, undo, properties)
// are opaque here; whoever fills one installs the hook that releases it.
struct MoleculeReleaseHooks {
  void (*releaseAtomProperties)(CenterRecord*) = nullptr;
  void (*releaseMoleculeData)(MoleculeRecord*) = nullptr;
};
MoleculeReleaseHooks& moleculeReleaseHooks();

// How the model reads a number that the document layer keeps in a property list (a molecule's or
// an atom's): row 1, column 1 of the named record, false when there is none. The document layer
// installs it with its release hooks; until then no list holds anything.
struct PropertyListReader {
  bool (*number)(void* list, const char* name, double* out) = nullptr;
};
PropertyListReader& propertyListReader();

struct MoleculeRecord {
  void* next;
  StructureRecord* mainStructure;
  StructureRecord** movingFragments;
  int movingFragmentsCapacity;
  StructureRecord* fragments;
  int fragmentCount;
  RecordPool atomPool, bondPool, hbondPool;
  int hbondCount;
  LinkRecord** hbonds;
  RecordPool constraintPool;
  int constraintCount;
  ConstraintRecord** constraints;
  RecordPool pointPool;
  int pointCount;
  PointRecord** points;
  RecordPool planePool;
  int planeCount;
  PlaneRecord** planes;
  RecordPool residuePool;
  int residueCount;
  ResidueRecord** residues;
  RecordPool peptidePool;
  int peptideCount;
  PeptideRecord** peptides;
  RecordPool nucleotidePool;
  int nucleotideCount;
  NucleotideRecord** nucleotides;
  RecordPool groupPool;
  int groupCount;
  GroupRecord** groups;
  RecordPool cyclePool;
  int cycleCount;
  CycleRecord** cycles;
  int atomCapacity, bondCapacity, hbondCapacity, constraintCapacity, pointCapacity, planeCapacity,
      groupCapacity, peptideCapacity, nucleotideCapacity, residueCapacity, cycleCapacity;
  FoldRecord* folds;
  TransitionRecord* transitions;
  ChainRecord** chains;
  int chainCount, chainCapacity;
  int labelKind;
  LabelPool labels;
  void* properties;  // property list, owned by the document layer
  EnergyRecord* energies;
  float orientation[16];
  char* name;
  char kind[4];
  unsigned changeFlags;  // 0x1 geometry, 0x2 constraints, 0x4 frozen atoms, 0x8 bonds
  void* document;
  void* view;
  // Frames shown in the molecule's place, e.g. the geometries of an animation: the list's
  // current molecule is drawn instead of this one (null: none; not owned).
  MoleculeList* frameList;
  // The application's side, kept by the list and name operations (qv/molecule/lists.h).
  char* nameString;
  char* windowTitle;
  char* smiles;
  char* databaseName;
  char* statusName;
  void* nameCluster;
  char* undoStructure;     // committed and pending undo structure texts
  char* pendingStructure;
  char* tautomerBase;      // the structure text the tautomer candidates start from
  std::int64_t tautomerCursor[2];
  unsigned char multipleShown;
  int computedInvalid;     // computed data no longer match the geometry
  int hasUnitCell;
  float unitCell[6];       // the unit-cell box: x, y, z lower then upper bounds
  int dipoleShown;         // the dipole display switch, kept with the structure text
  // The vibration display: the normal mode shown and its animation.
  int vibrationMode, vibrationShown, vibrationModeCount, vibrationSecond;
  int vibrationFrames;
  float vibrationAmplitude;
  // The normal modes' displacements, three floats per centre of the main structure and mode
  // (owned), and the frame list's document while an animation is built (qv/molecule/vibration.h).
  float* modeVectors;
  int modeVectorCentres;  // the centre count the vectors were made for
  DocInfo* frameDocument;
  TautomerState* tautomer;  // the tautomer mode's state, made on entry to it
  char pointGroup[4];        // the point-group name shown in the status bar
  int graphicsChild;         // the direct graphics run's process id; negated once it is reaped
  // The builder's bond rotation: the bond, its moving side (null-terminated heap arrays, owned
  // here) and the anchor of the last build click.
  LinkRecord* rotationBond;
  CenterRecord** rotatableAtoms;
  LinkRecord** rotatableLinks;
  CenterRecord* anchorCenter;
  // The atom labels' font: its name, font number and size in points.
  char labelFontName[64];
  int labelFontNumber;
  int labelSize;
  // Where the molecule's alerts, undo steps, redraws and picks go: its owner's (null: nowhere;
  // not owned).
  const ModelServices* services;
};

// The label font every new molecule starts with (the application keeps it at its preference).
struct LabelFontDefault {
  char name[64] = "Helvetica";
  int number = 0;
  int size = 12;
};
LabelFontDefault& defaultLabelFont();

// ---- life cycle --------------------------------------------------------------------------
// Makes the record a usable empty molecule (zeroing it first when asked). 0 or -108.
int initMolecule(MoleculeRecord* molecule, int zero);
// A new fragment structure sized to the main structure's counts, linked into the fragment list
// when asked; null when memory runs out.
StructureRecord* newFragment(MoleculeRecord* molecule, const DisplaySettings& settings, int link);
// Releases everything the molecule owns; the record keeps its name, document and view, so
// initMolecule(m, 0) makes it usable again.
void freeMoleculeData(MoleculeRecord* molecule);
// The default display settings of a new molecule: ball and spoke, hydrogens shown.
DisplaySettings defaultDisplaySettings();

// ---- atoms -------------------------------------------------------------------------------
CenterRecord* insertAtom(MoleculeRecord* molecule, const char* shortLabel, int atomicNumber, int type,
                    int openValence, double x, double y, double z);
CenterRecord* cloneAtom(MoleculeRecord* molecule, const CenterRecord* atom);
// Puts a new open valence in the atom's place at that end of the bond. 0 or -108.
int convertToOpenValence(MoleculeRecord* molecule, LinkRecord* bond, CenterRecord* atom);
double* GetCenterXYZ(CenterRecord* atom, double* out);
double GetCenterDistance(const CenterRecord* a, const CenterRecord* b);
unsigned GetCenterBondProfile(const CenterRecord* atom);
int GetCenterBondTypeCount(const CenterRecord* atom, unsigned mask);
int CountNeighborHydrogens(const CenterRecord* atom);
int GetCenterNumCycles(const CenterRecord* atom);
CycleRecord* CenterIsInCycle(const CenterRecord* atom);
int GetCenterModel(const CenterRecord* atom);
int CenterIsEmptyValence(const CenterRecord* atom);
int GetCenterNeighborListVector(const CenterRecord* atom, CenterRecord** out);
int IsCenterNeighbor(const CenterRecord* a, const CenterRecord* b);
LinkRecord* GetCenterNeighborLink(const CenterRecord* a, const CenterRecord* b);
double CenterValence(const CenterRecord* atom);
int GetCenterFormalChargeNumerator(const CenterRecord* atom);
int GetCenterFormalChargeDenominator(const CenterRecord* atom);
CFraction GetCenterFormalCharge(const CenterRecord* atom);
double GetCenterFormalChargeDouble(const CenterRecord* atom);
int CenterHasFormalCharge(const CenterRecord* atom);
int CenterIsExplicitHydrogen(const CenterRecord* atom);
int GetCenterPerpendicular(const CenterRecord* atom, double out[3]);
int CenterDeduceType(const CenterRecord* atom);
int CenterIsSp2(const CenterRecord* atom);
int isBuilderMetal(int atomicNumber);
int CenterElementToAtomicNumber(const char* symbol);
void calcCentroid(CenterRecord* const* atoms, int n, double out[3]);
// Element tables of the model.
const char* elementSymbol(int atomicNumber);
int defaultMassNumber(int atomicNumber);
// Per element up to nine isotope mass numbers, the default first (0 for unused places).
extern const short gAtomIsotopes[104][9];

// ---- removal -----------------------------------------------------------------------------
// Removes an atom that has no bonds and no hydrogen-bond links left (with everything that
// refers to it); an atom that still has either stays. Returns null.
CenterRecord* removeAtom(MoleculeRecord* molecule, CenterRecord* atom);
// The builder's delete: the atom, its hydrogens and open valences go, its other bonds become
// open valences on their partners. 0, 1 for an open valence without a bond, or -108.
int deleteAtom(MoleculeRecord* molecule, CenterRecord* atom);
int deleteLigandPoint(MoleculeRecord* molecule, CenterRecord* point);

// ---- labels of atoms ----------------------------------------------------------------------
void SetCenterLabel(MoleculeRecord* molecule, CenterRecord* atom, const char* label);
void SetCenterShortLabel(CenterRecord* atom, const char* text);
void SetCenterUniqueLabel(MoleculeRecord* molecule, CenterRecord* atom);
void ClearAtomLabel(MoleculeRecord* molecule, CenterRecord* atom);
void fillLabels(StructureRecord* structure);
void SetLinkLabel(LinkRecord* bond, const char* text);

// ---- bonds ---------------------------------------------------------------------------------
LinkRecord* insertNamedLink(MoleculeRecord* molecule, CenterRecord* a, CenterRecord* b, int type,
                            const char* name);
LinkRecord* insertLink(MoleculeRecord* molecule, CenterRecord* a, CenterRecord* b, int type);
LinkRecord* insertHLink(MoleculeRecord* molecule, CenterRecord* a, CenterRecord* b);
int addLinkToCenter(LinkRecord* link, CenterRecord* atom);
int addHLinkToCenter(LinkRecord* link, CenterRecord* atom);
LinkRecord* GetLink(const CenterRecord* a, const CenterRecord* b);
int isBonded(const CenterRecord* a, const CenterRecord* b);
int IsLigandBond(const LinkRecord* link);
CenterRecord* RemoveLinkFromCenter(CenterRecord* atom, LinkRecord* link);
CenterRecord* RemoveHLinkFromCenter(CenterRecord* atom, LinkRecord* link);
void removeLink(MoleculeRecord* molecule, LinkRecord* link);
void removeHLink(MoleculeRecord* molecule, LinkRecord* link);
void removeAllHLinks(MoleculeRecord* molecule);
void orientLink(LinkRecord* link);
void orientLinks(StructureRecord* structure);
void SetLinkOrient(LinkRecord* link, const float matrix[16]);
void SetLinkOrientd(LinkRecord* link, const double matrix[16]);
int GetLinkInLine(const LinkRecord* link, double out[3]);
LinkPtrArray* NewLinkArray(int capacity);
void LinkPtrArrayAdd(LinkPtrArray** array, LinkRecord* link);
void LinkPtrArrayRemoveAt(LinkPtrArray* array, int index);
void DisposeLinkArray(LinkPtrArray** array);
double MolecularWeight(const MoleculeRecord* molecule);
// The "ATOMIC_CPK_AREA" of the main structure's atoms of one element, with their hydrogens' when
// asked: 1 when at least one atom was summed; 0 when none has the element or one lacks the area.
int MoleculeGetPolarCPKArea(const MoleculeRecord* molecule, int atomicNumber, double* area,
                            int includeHydrogens);
CenterRecord* otherEnd(const LinkRecord* link, const CenterRecord* atom);

// ---- fragments and paths ------------------------------------------------------------------
// Rebuilds the fragment list from the main structure: one fragment per connected piece, in the
// order of their lowest-indexed atoms.
void verifyFragments(MoleculeRecord* molecule);
void WalkFragment(CenterRecord* atom, StructureRecord* fragment);
void freeFragmentData(StructureRecord* fragment);
// 1 when B can be reached from A; out (room for the atom count) gets the atoms between them,
// nearest B first, and n their number.
int FollowAndCollectShortestPath(MoleculeRecord* molecule, CenterRecord* a, CenterRecord* b,
                                 CenterRecord** out, int* n);
// The atoms on B's side of the A-B bond, appended to out behind A and B (room for the atom
// count + 2); n the new length. 1 when A is reached too: the bond lies in a ring.
int followLinkPathWithCenterVector(MoleculeRecord* molecule, CenterRecord** out, int* n);
// Walk statistics of the last verifyFragments.
struct FragmentWalkStats {
  int numLevels, maxDepth, numIterations;
};
const FragmentWalkStats& fragmentWalkStats();

// ---- open valences and hydrogens ------------------------------------------------------------
// Puts the bond at the length (its standard length when 0) by moving one end: the given one, else
// a dummy, an open valence or a terminal end.
void adjustUnfilledValence(LinkRecord* link, CenterRecord* move, double length);
// Open valences and terminal dummies become hydrogens before a structure is written.
void addHydrogens(StructureRecord* structure, int mark);
int findPerp(const double v[3], double out[3]);
void growsp(MoleculeRecord* molecule, int count, CenterRecord* atom);
void growsp2(MoleculeRecord* molecule, int count, CenterRecord* atom);
void growsp3(MoleculeRecord* molecule, int count, CenterRecord* atom);
// The builder's valency rule: bonds still to add, excess valence and shape class (1 linear,
// 2 trigonal, 3 tetrahedral). 1 when the missing bonds fit the shape.
int CenterDeduceNewValency(CenterRecord* atom, int* outAdd, int* outExcess, int* outHybrid, int typeHint);
int GrowHydrogensForType(MoleculeRecord* molecule, CenterRecord* atom, int keepCode);
// Grows the hydrogens readers asked for in each atom's hydrogenGrowth code.
void growHydrogens(MoleculeRecord* molecule);
void MoveCenterToSP2(CenterRecord* atom, CenterRecord* openValence);
// The builder's make-bond and break-bond: 0 done, 1 refused, 2 order too high.
int makeLink(MoleculeRecord* molecule, CenterRecord* a, CenterRecord* b);
int makeOpenValenceLink(MoleculeRecord* molecule, CenterRecord* ov1, CenterRecord* ov2);
int linkOneOpenValence(MoleculeRecord* molecule, CenterRecord* ov, CenterRecord* atom);
int raiseExistingBondOrder(MoleculeRecord* molecule, CenterRecord* a, CenterRecord* b, LinkRecord* ovBondA,
                           LinkRecord* ovBondB, CenterRecord* ovA, CenterRecord* ovB);
void adjustCenterType(CenterRecord* atom, const CenterRecord* other, const CenterRecord* ov);
CenterRecord* findNearestCenter(const CenterRecord* target, const CenterRecord* base,
                                CenterRecord* const* candidates, int count);
int breakBond(MoleculeRecord* molecule, LinkRecord* bond);

// ---- van der Waals radii, energies, groups --------------------------------------------------
void initVDW();
double GetVDW(int atomicNumber);
double SetVDW(int atomicNumber, double radius);
double GetVDWDefault(int atomicNumber);
// Writes the radii in use into com.orvanta.VdwRadii (keyed by element name), as the back ends read them.
void WriteVDWPrefs();
void loadVDWRadius(StructureRecord* structure);

struct EnergyRecord {
  double energy;  // hartrees
  char units[16];
  char family[20];
  char method[10];
  char basis[33];
  char* display;
  EnergyRecord* next;
};
EnergyRecord* NewEnergy(MoleculeRecord* molecule);
void freeEnergy(MoleculeRecord* molecule);
const char* SetupEnergyUnits(const char* family, const char* method, const char* basis, EnergyRecord* record);
double GetMolEnergy(const MoleculeRecord* molecule, int selector);

// A group member: an atom (kind 0, its number) or a group (kind 1, its position).
struct GroupMember {
  int kind;
  int index;
};
struct GroupRecord {
  void* next;
  MoleculeRecord* molecule;
  int groupIndex;
  int memberCount;
  GroupMember* members;
  void* properties;
  int marker;
  int groupType;
  void (*draw)(GroupRecord*);
  char* label;
};
GroupRecord* AddGroup(MoleculeRecord* molecule);
int AddGroupArray(GroupRecord* group, int n);

// ---- constraints -----------------------------------------------------------------------------
inline constexpr int kConstraintDistance = 1, kConstraintAngle = 2, kConstraintDihedral = 4,
                     kConstraintDynamic = 0x100, kConstraintNoe = 0x200;
struct ConstraintRecord {
  void* next;
  int constraintKind;
  int dynamicGroup;
  int inserted;
  CenterRecord* constraintAtoms[4];
  double value;
  double endValue;
  double forceConstant;
  int steps;
  char* constraintLabel;
  int picked;
};
ConstraintRecord* insertNamedConstraint(MoleculeRecord* molecule, int dynamicGroup, int kind, CenterRecord* a,
                                        CenterRecord* b, CenterRecord* c, CenterRecord* d, double value,
                                        double endValue, int steps, double forceConstant, const char* label);
ConstraintRecord* insertConstraint(MoleculeRecord* molecule, int dynamicGroup, int kind, CenterRecord* a,
                                   CenterRecord* b, CenterRecord* c, CenterRecord* d, double value,
                                   double endValue, int steps, double forceConstant);
int removeConstraint(MoleculeRecord* molecule, ConstraintRecord* constraint);
ConstraintRecord* AcquireDistanceConstraint(MoleculeRecord* molecule, CenterRecord* a, CenterRecord* b);
ConstraintRecord* AcquireAngleConstraint(MoleculeRecord* molecule, CenterRecord* a, CenterRecord* b,
                                         CenterRecord* c);
ConstraintRecord* AcquireDihedralConstraint(MoleculeRecord* molecule, CenterRecord* a, CenterRecord* b,
                                            CenterRecord* c, CenterRecord* d);
ConstraintRecord* AddConstraint(MoleculeRecord* molecule);
void SetPickedConstraint(MoleculeRecord* molecule, ConstraintRecord* constraint);
void DeleteConstraint(MoleculeRecord* molecule);
void ConstraintResetValue(ConstraintRecord* constraint);
int HelpfulDependentMessage(MoleculeRecord* molecule, const char* name);
// The pick state of the measure modes.
ConstraintRecord*& theConstraint();
ConstraintRecord& tmpConstraint();

// ---- points, planes, folds ---------------------------------------------------------------------
struct PointRecord {
  void* next;
  double x, y, z;
  CenterRecord** anchors;
  int anchorCount;
  int picked;
  char label[kLinkLabelSize];
};
struct PlaneRecord {
  void* next;
  double x, y, z;
  CenterRecord** anchors;
  int anchorCount;
  int picked;
  double equation[4];  // a x + b y + c z + d = 0 with (a, b, c) of length 1
  float orientation[16];
  char label[kLinkLabelSize];
};
PointRecord* insertPoint(MoleculeRecord* molecule, CenterRecord* const* atoms, int count);
PointRecord* insertPointWithAnchorIndexVector(MoleculeRecord* molecule, const int* indices, int count,
                                              const char* label);
// Null also for fewer than two anchor atoms: a plane needs two.
PlaneRecord* insertPlane(MoleculeRecord* molecule, CenterRecord* const* atoms, int count);
PlaneRecord* insertPlaneWithAnchorIndexVector(MoleculeRecord* molecule, const int* indices, int count,
                                              const char* label);
int removePoint(MoleculeRecord* molecule, PointRecord* point);
int removePlane(MoleculeRecord* molecule, PlaneRecord* plane);
void calcPlane(CenterRecord* const* atoms, int count, double* x, double* y, double* z, double equation[4]);
void adj(const double m[3][3], double out[3][3]);
void orientPlane(PlaneRecord* plane, const double equation[4]);
// The define commands of the point, ligand and plane pick modes, on the atoms given.
PointRecord* defineStackPoint(MoleculeRecord* molecule, CenterRecord* const* atoms, int count);
CenterRecord* defineStackLigand(MoleculeRecord* molecule, CenterRecord* const* atoms, int count);
PlaneRecord* defineStackPlane(MoleculeRecord* molecule, CenterRecord* const* atoms, int count);
// Every ligand point of the structure moves to the centroid of the atoms it is bonded to (bond
// type 0), and its bonds' drawing frames follow.
void UpdateLigandCoords(StructureRecord* structure);

struct FoldRecord {
  MoleculeRecord* molecule;
  CenterRecord* center1;
  CenterRecord* center2;
  int foldCount;
  FoldRecord* next;
};
FoldRecord* newFold(MoleculeRecord* molecule, CenterRecord* a, CenterRecord* b, int count);
FoldRecord* findFold(MoleculeRecord* molecule, const CenterRecord* a, const CenterRecord* b);
void freeFold(FoldRecord* fold, MoleculeRecord* molecule);
void freeFoldList(MoleculeRecord* molecule);
int NumberOfFolds(const MoleculeRecord* molecule);

// ---- chains, atom groups --------------------------------------------------------------------
ChainRecord* insertChain(MoleculeRecord* molecule, int number, const char* label);
int removeChain(MoleculeRecord* molecule, ChainRecord* chain);
ChainRecord* FindChainByID(MoleculeRecord* molecule, int number);
ChainRecord* FindChainByLabel(MoleculeRecord* molecule, const char* label);
ChainRecord* FindChainByIDNoCreate(MoleculeRecord* molecule, int number);
ChainRecord* FindChainByLabelNoCreate(MoleculeRecord* molecule, const char* label);
int NextChainSeqNo(ChainRecord* chain);
ResidueRecord* FindChainHead(ResidueRecord* residue);
ChainRecord* GetNextUnusedChain(MoleculeRecord* molecule);
void VerifyChainHeads(MoleculeRecord* molecule);

struct TypedObject {
  int type;  // 4 nucleotide record, 5 peptide record
  void* object;
};
struct TypedObjectList {
  int capacity, count;
  TypedObject* items;
};
struct CenterGroup {
  MoleculeRecord* molecule;
  int count, capacity;
  CenterRecord** atoms;
  TypedObjectList objects;
};
CenterGroup* NewCenterGroup(int capacity);
void DisposeCenterGroup(CenterGroup** group);
void CenterGroupAdd(CenterGroup** group, CenterRecord* atom);
void CenterGroupCenterDelete(CenterGroup* group, const CenterRecord* atom);
void CenterGroupCenterDeleteAtIndex(CenterGroup* group, int index);
void CenterGroupCenterInsertAtIndex(CenterGroup* group, CenterRecord* atom, int index);
// Copies of the group's atoms and of the bonds among them, in molecule.
CenterGroup* AppendCenterGroup(const CenterGroup* group, MoleculeRecord* molecule);
int ObjectCollectionAdd(TypedObject pair, TypedObjectList* list);
void* GetFirstObjectByType(const TypedObjectList* list, int type);
void* GetNextObjectByType(const TypedObjectList* list, int type, int* cursor);
CenterGroup* GetCenterNeighborList(const CenterRecord* atom);

// ---- residues, peptides, nucleotides -----------------------------------------------------------
inline constexpr unsigned kResidueUntyped = 0, kResidueNucleotide = 4, kResiduePeptide = 5, kResidueOther = 6;
struct ResidueRecord {
  void* next;
  char* name;
  int seqNo;
  ChainRecord* chain;
  int secondaryStructure;
  MoleculeRecord* molecule;
  CenterRecord** atoms;
  int atomCapacity;
  int atomCount;
  int written;
  int picked;
  unsigned ribbonDisplay;
  unsigned kind;
  void* record;  // PeptideRecord* (kind 5) or NucleotideRecord* (kind 4)
};
struct PeptideRecord {
  void* next;
  ResidueRecord* residue;
  CenterRecord* atomN;
  CenterRecord* atomCA;
  CenterRecord* atomO;
  CenterRecord* atomC;
  int code;
};
struct NucleotideRecord {
  void* next;
  ResidueRecord* residue;
  CenterRecord* atomP;
  CenterRecord* atomO1P;
  CenterRecord* atomO2P;
  CenterRecord* atomO3;
  CenterRecord* atomO5;
  int code;
  int ringStart;
};
ResidueRecord* insertResidue(MoleculeRecord* molecule, const char* name);
int removeResidue(MoleculeRecord* molecule, ResidueRecord* residue);
int deleteResidue(ResidueRecord* residue);
int addResidueCenters(ResidueRecord* residue, CenterRecord* const* atoms, int n);
int addSingleResidueCenter(ResidueRecord* residue, CenterRecord* atom);
void removeCenterFromResidue(ResidueRecord* residue, CenterRecord* atom);
void ValidateCenterResidue(CenterRecord* atom);
ResidueRecord* ReturnLinkedRes(const CenterRecord* atom, const ResidueRecord* residue);
ResidueRecord* GetNextResidue(const ResidueRecord* residue);
ResidueRecord* GetPrevResidue(const ResidueRecord* residue);
void RenumberResidues(ChainRecord* chain);
unsigned GetResDisplayModel(const ResidueRecord* residue);

PeptideRecord* insertPeptide(MoleculeRecord* molecule, int code, ResidueRecord* residue);
int removePeptide(MoleculeRecord* molecule, PeptideRecord* record);
int PepNameToCode(const char* name);
// The three-letter name of an amino-acid code 1..20, else "".
const char* PepCodeToName(int code);
int IsValidPeptide(const PeptideRecord* record);
const char* GetPepLabel(const PeptideRecord* record);
PeptideRecord* GetNitrogenNeighbor(const PeptideRecord* record);
PeptideRecord* GetCarbonNeighbor(const PeptideRecord* record);
CenterRecord* GetNitrogenValence(const PeptideRecord* record);
CenterRecord* GetCarbonValence(const PeptideRecord* record);
PeptideRecord* PeptideCopy(MoleculeRecord* molecule, const PeptideRecord* templ);
void PeptideSetPsiPhi(PeptideRecord* record, double psi, double phi);

// The model kit's amino-acid templates: slots 1..23 (0 stays empty), each a group of the template
// molecule's atoms with its peptide record as object of kind 5.
inline constexpr int kPeptideTemplateSlots = 24;
int MakePepRecord(CenterGroup* group, const char* name, int n, int iN, int iCA, int iC, int iO);
void LoadPeptides(MoleculeRecord* templateMolecule);
CenterGroup* const* peptideTemplates();
void freePeptideTemplates();
// Perceives amino-acid residues by matching the templates; chains made and numbered from their heads.
void FindPeptides(MoleculeRecord* molecule);
void SetCenterUniqueResLabel(MoleculeRecord* molecule, CenterRecord* atom, ResidueRecord* residue,
                             ChainRecord* chain);

NucleotideRecord* insertNucleotide(MoleculeRecord* molecule, const char* name, ResidueRecord* residue);
int removeNucleotide(MoleculeRecord* molecule, NucleotideRecord* record);
int NucLetterToCode(const char* text);
int IsValidNucleotide(const NucleotideRecord* record);
const char* GetNucLabel(const NucleotideRecord* record);
NucleotideRecord* GetOxygenNeighbor(const NucleotideRecord* record);
NucleotideRecord* GetPhosphorusNeighbor(const NucleotideRecord* record);
// The base's six-membered ring (carbons and nitrogens) in walk order; the search starts where
// the last one succeeded. 1 when found.
int NucleotideRingFind(NucleotideRecord* record, CenterRecord* ring[6]);
int NucleotideGetRingCenter(NucleotideRecord* record, double center[3]);
int NucleotideGetRingCenterNormal(NucleotideRecord* record, double center[3], double normal[3]);
int NucleotideGetRingNormal(NucleotideRecord* record, double normal[3]);
int NucleotideRingVerify(CenterRecord* const ring[6]);
int MakeNucRecord(CenterGroup* group, const char* name, int n, int iO3, int iO5);
NucleotideRecord* NucleotideCopy(MoleculeRecord* molecule, const NucleotideRecord* templ);
// The model kit's nucleotide templates: slots 1..24 (0 stays empty): DNA A G T C U of the first
// helix form, its phosphate linker, the same of the second form, then RNA in the same order. Each
// nucleotide's group holds its record as object of kind 4; a form's nucleotides and linker share
// one frame (the linker's P on H5T, its xO2 on O5*) with the helix axis on z.
inline constexpr int kNucleotideTemplateSlots = 25;
void LoadNucleotides(MoleculeRecord* templateMolecule);
CenterGroup* const* nucleotideTemplates();
void freeNucleotideTemplates();

// ---- fragment matching ---------------------------------------------------------------------------
// Maps the template atoms onto the structure from structure atom first on (and, with wrap, from
// atom 0 up to first after that): 1 and out the structure atom of the walk's first template atom.
// A match leaves each template atom and its structure partner pointing at each other through
// scratchIndex; open valences of the template stand for any single-bonded neighbour.
int MatchFragment(StructureRecord* structure, CenterRecord* const* templ, int count, int first, int* out,
                  int wrap);
void MakeWalkList(CenterRecord* atom, CenterGroup** list);
int WalkMatch(int position, CenterGroup* list, CenterRecord* atom);
int VerifyMatch(int position, CenterGroup* list);
// The 40 screening-profile fragments of the name database, built into molecule; bit k of a
// molecule's profile is fragment k.
struct ProfileFragment {
  MoleculeRecord* molecule;
  int atomCount;
  int atomCountAgain;
  CenterRecord** atoms;
  int spare[3];
};
void LoadDBProfileFragments(MoleculeRecord* molecule);
const ProfileFragment* profileFragments();
void freeProfileFragments();

// ---- reaction arrows ---------------------------------------------------------------------------
struct TransitionRecord {
  MoleculeRecord* owner;
  int marked;
  int complete;
  CenterRecord* source1;
  CenterRecord* source2;
  int sourceKind;  // 1 atom, 8 bond
  CenterRecord* dest1;
  CenterRecord* dest2;
  int destKind;    // 0 none yet, 1 atom or gap (gap when dest2 is set), 8 bond
  char* label;
  TransitionRecord* next;
};
// What the user picked for an arrow end: an atom (kind 1) or a bond (kind 8).
struct PickedElement {
  int kind;
  CenterRecord* atom;
  LinkRecord* bond;
};
TransitionRecord* NewTransition(MoleculeRecord* molecule);
void freeTransition(TransitionRecord* transition, MoleculeRecord* molecule);
void freeTransitionList(MoleculeRecord* molecule);
int NumberOfTransitions(const MoleculeRecord* molecule);
// Starts an arrow at the picked atom or bond: 1, or 0 when no record can be made.
int AddTransitionSource(MoleculeRecord* molecule, const PickedElement& picked);
// Completes or cancels the newest arrow; shift (modifier bit 0x200) waits for a second atom.
// 1, or 0 when the molecule has no arrow.
int AddTransitionDest(MoleculeRecord* molecule, const PickedElement& picked, unsigned modifiers);

// ---- hydrogen bonds ----------------------------------------------------------------------------
// Rebuilds the hydrogen-bond links from the geometry (hydrogen to acceptor, 1.6 to 2.1 A, angle
// acceptor-hydrogen-donor at least 120 degrees).
void AddHydrogenBonds(MoleculeRecord* molecule);

// ---- perception ----------------------------------------------------------------------------
void linkSet2(StructureRecord* structure, int* count);
int bondTypeGuess(int zA, const double* a, int zB, const double* b, int mode);
void recheckBonds(StructureRecord* structure);
void findBondLength(int zA, int hybridA, int zB, int hybridB, int type, double* length);
int periodicRow(int atomicNumber);
int prefVal(int atomicNumber);
double covalentRadius(int atomicNumber);
double electronegativity(int atomicNumber);

// ---- rings ---------------------------------------------------------------------------------
int AllocateCyclePools(MoleculeRecord* molecule);
CycleRecord* insertCycle(MoleculeRecord* molecule);
void addCycleToLink(CycleRecord* ring, LinkRecord* bond);
void addLinkToCycle(LinkRecord* bond, CycleRecord* ring);
void DisposeCycle(MoleculeRecord* molecule, CycleRecord* ring);
void DisposeAllCycles(MoleculeRecord* molecule);
int GrowCycles(MoleculeRecord* molecule);
// Fills out (room for the ring's bond count) with the ring's atoms in ring order; 1 when the
// order was completed.
int GetCycleCentersVector(const CycleRecord* ring, CenterRecord** out);
int CycleIntersection(const CycleRecord* a, const CycleRecord* b);
int CycleIsSimple(const CycleRecord* ring);
void CyclePtrArrayAdd(CyclePtrArray** array, CycleRecord* ring);
void DisposeCycleArray(CyclePtrArray** array);
std::uint64_t LinkCycleProfile(LinkRecord* bond);
void ForceAromatic(MoleculeRecord* molecule);

}  // namespace qv::molecule
