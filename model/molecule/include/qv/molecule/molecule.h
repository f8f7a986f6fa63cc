// The in-memory molecule of the application: a _Molecule owns pooled records for its atoms
// (_Center), bonds and hydrogen-bond links (_Link), rings (_Cycle) and the other kinds, and the
// pointer arrays of the records in use. Only the main thread touches these records.
#pragma once

#include <cstdint>

#include "qv/molecule/fraction.h"
#include "qv/molecule/labels.h"
#include "qv/molecule/record_pool.h"

namespace qv::inline model {

struct _Molecule;
struct _MoleculeList;
struct _DocInfo;
struct _Structure;
struct _Link;
struct _Cycle;
struct _Chain;
struct CenterGroup;
struct _Constraint;
struct _Group;
struct _Energy;
struct _Point;
struct _Plane;
struct _Fold;
struct _resRec;
struct _pepRec;
struct _nucRec;
struct _Transition;
struct TautomerState;

// Growth steps of the pointer arrays and records per pool block.
inline constexpr int kAtomStep = 50, kBondStep = 100, kHBondStep = 100, kCycleStep = 25,
                     kChainStep = 25, kCenterLinkStep = 8;

// 32767/1 means that no formal charge is set.
inline constexpr int kUnsetCharge = 32767;

// Atom flag bits.
inline constexpr unsigned kCenterVisible = 0x1, kCenterOpenValence = 0x2, kCenterShowLabel = 0x4,
                          kCenterFrozen = 0x8, kCenterSearch = 0x10;

struct _Center {
  void* next;
  double x, y, z;
  int atomicNumber;
  char* shortLabel;
  char* label;
  char* displayText;
  _Link** links;
  int linkCount, linkCapacity;
  _Link** hLinks;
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
  _Molecule* molecule;
  _Structure* fragment;
  _resRec* residue;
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
  _Link** items;
};
struct CyclePtrArray {
  int count, capacity;
  _Cycle** items;
};

// Bond, point and plane labels: 7 characters and a terminator.
inline constexpr int kLinkLabelSize = 8;

struct _Link {
  void* next;
  _Center* center1;
  _Center* center2;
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

struct _Cycle {
  void* next;
  _Molecule* molecule;
  LinkPtrArray* links;
  int system;
};

// Five display settings, copied together into every new fragment.
struct DisplaySettings {
  // modelOptions is the structure's ribbon word: the colouring 0x10000, 0x20000, 0x40000 or
  // 0x80000 in the high half, ribbons shown (bit 0) in the low half.
  int model, showLabels, showHydrogens, modelOptions, showHydrogenBonds;
};

struct _Structure {
  _Center** centers;
  _Link** links;
  int centerCount, linkCount;
  int moveState;
  int needsRebuild;
  DisplaySettings display;
  _Structure* prevFragment;
  _Structure* nextFragment;
  _Molecule* molecule;
  double sphereCenter[3];
  double sphereRadius;
  // The window area the structure was last drawn in (top, left, bottom, right, pixels); reset
  // inside out when the projection changes so the next frame starts it afresh.
  short screenRect[4];
};

struct _Chain {
  char label[10];
  _resRec* head;
  int number;
  int nextSeqNo;
};

// Services the model asks of the application: alerts, sound, redraw. Tests install a recording
// host; the shell installs the real one.
class ModelHost {
 public:
  virtual ~ModelHost() = default;
  // kind 0 note, 1 caution, 2 stop; sound the alert sound number.
  virtual void alert(const char* text, int kind, int sound) = 0;
  // A question with a default and one other button: 1 for the default, 3 for the other.
  virtual int question(const char* text, const char* informative, const char* defaultButton,
                       const char* otherButton) {
    (void)text, (void)informative, (void)defaultButton, (void)otherButton;
    return 1;
  }
  // The same with a third button: 1 for the default, 3 for the other, 2 for the third.
  virtual int threeButtonQuestion(const char* text, const char* informative, const char* defaultButton,
                                  const char* otherButton, const char* thirdButton) {
    (void)text, (void)informative, (void)defaultButton, (void)otherButton, (void)thirdButton;
    return 1;
  }
  // The status bar's numeric entry: true with its text when the user can edit it.
  virtual bool numericEntry(char* text, int size) {
    (void)size;
    text[0] = '\0';
    return false;
  }
  virtual void clearPickStack(_Molecule*) {}
  virtual void pushPickedAtom(_Molecule*, _Center*) {}
  virtual void pickConstraint(_Molecule*, _Constraint*) {}
  virtual void setConstrainedState(int) {}
  virtual void saveUndoGeometry(_Molecule*) {}
  // Records an edit for undo and invalidates what depends on the geometry.
  virtual void geometryChange(_Molecule*, const char* undoText) { (void)undoText; }
  virtual void redraw(_Molecule*) {}
};
// The host the model reports to (a silent one until the application installs its own).
ModelHost& modelHost();
void setModelHost(ModelHost* host);

// Members that later parts of the application own (surfaces, views, set-up, undo, properties)
// are opaque here; whoever fills one installs the hook that releases it.
struct MoleculeReleaseHooks {
  void (*releaseAtomProperties)(_Center*) = nullptr;
  void (*releaseMoleculeData)(_Molecule*) = nullptr;
};
MoleculeReleaseHooks& moleculeReleaseHooks();

// How the model reads a number that the document layer keeps in a property list (a molecule's or
// an atom's): row 1, column 1 of the named record, false when there is none. The document layer
// installs it with its release hooks; until then no list holds anything.
struct PropertyListReader {
  bool (*number)(void* list, const char* name, double* out) = nullptr;
};
PropertyListReader& propertyListReader();

struct _Molecule {
  void* next;
  _Structure* mainStructure;
  _Structure** movingFragments;
  int movingFragmentsCapacity;
  _Structure* fragments;
  int fragmentCount;
  RecordPool atomPool, bondPool, hbondPool;
  int hbondCount;
  _Link** hbonds;
  RecordPool constraintPool;
  int constraintCount;
  _Constraint** constraints;
  RecordPool pointPool;
  int pointCount;
  _Point** points;
  RecordPool planePool;
  int planeCount;
  _Plane** planes;
  RecordPool residuePool;
  int residueCount;
  _resRec** residues;
  RecordPool peptidePool;
  int peptideCount;
  _pepRec** peptides;
  RecordPool nucleotidePool;
  int nucleotideCount;
  _nucRec** nucleotides;
  RecordPool groupPool;
  int groupCount;
  _Group** groups;
  RecordPool cyclePool;
  int cycleCount;
  _Cycle** cycles;
  int atomCapacity, bondCapacity, hbondCapacity, constraintCapacity, pointCapacity, planeCapacity,
      groupCapacity, peptideCapacity, nucleotideCapacity, residueCapacity, cycleCapacity;
  _Fold* folds;
  _Transition* transitions;
  _Chain** chains;
  int chainCount, chainCapacity;
  int labelKind;
  LabelPool labels;
  void* properties;  // property list, owned by the document layer
  _Energy* energies;
  float orientation[16];
  char* name;
  char kind[4];
  unsigned changeFlags;  // 0x1 geometry, 0x2 constraints, 0x4 frozen atoms, 0x8 bonds
  void* document;
  void* view;
  // Frames shown in the molecule's place, e.g. the geometries of an animation: the list's
  // current molecule is drawn instead of this one (null: none; not owned).
  _MoleculeList* frameList;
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
  // The vibration display: the normal mode shown and its animation.
  int vibrationMode, vibrationShown, vibrationModeCount, vibrationSecond;
  int vibrationFrames;
  float vibrationAmplitude;
  // The normal modes' displacements, three floats per centre of the main structure and mode
  // (owned), and the frame list's document while an animation is built (qv/molecule/vibration.h).
  float* modeVectors;
  int modeVectorCentres;  // the centre count the vectors were made for
  _DocInfo* frameDocument;
  TautomerState* tautomer;  // the tautomer mode's state, made on entry to it
  char pointGroup[4];        // the point-group name shown in the status bar
  // The builder's bond rotation: the bond, its moving side (null-terminated heap arrays, owned
  // here) and the anchor of the last build click.
  _Link* rotationBond;
  _Center** rotatableAtoms;
  _Link** rotatableLinks;
  _Center* anchorCenter;
  // The atom labels' font: its name, font number and size in points.
  char labelFontName[64];
  int labelFontNumber;
  int labelSize;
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
int initMolecule(_Molecule* molecule, int zero);
// A new fragment structure sized to the main structure's counts, linked into the fragment list
// when asked; null when memory runs out.
_Structure* newFragment(_Molecule* molecule, const DisplaySettings& settings, int link);
// Releases everything the molecule owns; the record keeps its name, document and view, so
// initMolecule(m, 0) makes it usable again.
void freeMoleculeData(_Molecule* molecule);
// The default display settings of a new molecule: ball and spoke, hydrogens shown.
DisplaySettings defaultDisplaySettings();

// ---- atoms -------------------------------------------------------------------------------
_Center* insertAtom(_Molecule* molecule, const char* shortLabel, int atomicNumber, int type,
                    int openValence, double x, double y, double z);
_Center* cloneAtom(_Molecule* molecule, const _Center* atom);
// Puts a new open valence in the atom's place at that end of the bond. 0 or -108.
int convertToOpenValence(_Molecule* molecule, _Link* bond, _Center* atom);
double* GetCenterXYZ(_Center* atom, double* out);
double GetCenterDistance(const _Center* a, const _Center* b);
unsigned GetCenterBondProfile(const _Center* atom);
int GetCenterBondTypeCount(const _Center* atom, unsigned mask);
int CountNeighborHydrogens(const _Center* atom);
int GetCenterNumCycles(const _Center* atom);
_Cycle* CenterIsInCycle(const _Center* atom);
int GetCenterModel(const _Center* atom);
int CenterIsEmptyValence(const _Center* atom);
int GetCenterNeighborListVector(const _Center* atom, _Center** out);
int IsCenterNeighbor(const _Center* a, const _Center* b);
_Link* GetCenterNeighborLink(const _Center* a, const _Center* b);
double CenterValence(const _Center* atom);
int GetCenterFormalChargeNumerator(const _Center* atom);
int GetCenterFormalChargeDenominator(const _Center* atom);
CFraction GetCenterFormalCharge(const _Center* atom);
double GetCenterFormalChargeDouble(const _Center* atom);
int CenterHasFormalCharge(const _Center* atom);
int CenterIsExplicitHydrogen(const _Center* atom);
int GetCenterPerpendicular(const _Center* atom, double out[3]);
int CenterDeduceType(const _Center* atom);
int CenterIsSp2(const _Center* atom);
int isBuilderMetal(int atomicNumber);
int CenterElementToAtomicNumber(const char* symbol);
void calcCentroid(_Center* const* atoms, int n, double out[3]);
// Element tables of the model.
const char* elementSymbol(int atomicNumber);
int defaultMassNumber(int atomicNumber);
// Per element up to nine isotope mass numbers, the default first (0 for unused places).
extern const short gAtomIsotopes[104][9];

// ---- removal -----------------------------------------------------------------------------
// Removes an atom that has no bonds and no hydrogen-bond links left (with everything that
// refers to it); an atom that still has either stays. Returns null.
_Center* removeAtom(_Molecule* molecule, _Center* atom);
// The builder's delete: the atom, its hydrogens and open valences go, its other bonds become
// open valences on their partners. 0, 1 for an open valence without a bond, or -108.
int deleteAtom(_Molecule* molecule, _Center* atom);
int deleteLigandPoint(_Molecule* molecule, _Center* point);

// ---- labels of atoms ----------------------------------------------------------------------
void SetCenterLabel(_Molecule* molecule, _Center* atom, const char* label);
void SetCenterShortLabel(_Center* atom, const char* text);
void SetCenterUniqueLabel(_Molecule* molecule, _Center* atom);
void ClearAtomLabel(_Molecule* molecule, _Center* atom);
void fillLabels(_Structure* structure);
void SetLinkLabel(_Link* bond, const char* text);

// ---- bonds ---------------------------------------------------------------------------------
_Link* insertNamedLink(_Molecule* molecule, _Center* a, _Center* b, int type, const char* name);
_Link* insertLink(_Molecule* molecule, _Center* a, _Center* b, int type);
_Link* insertHLink(_Molecule* molecule, _Center* a, _Center* b);
int addLinkToCenter(_Link* link, _Center* atom);
int addHLinkToCenter(_Link* link, _Center* atom);
_Link* GetLink(const _Center* a, const _Center* b);
int isBonded(const _Center* a, const _Center* b);
int IsLigandBond(const _Link* link);
_Center* RemoveLinkFromCenter(_Center* atom, _Link* link);
_Center* RemoveHLinkFromCenter(_Center* atom, _Link* link);
void removeLink(_Molecule* molecule, _Link* link);
void removeHLink(_Molecule* molecule, _Link* link);
void removeAllHLinks(_Molecule* molecule);
void orientLink(_Link* link);
void orientLinks(_Structure* structure);
void SetLinkOrient(_Link* link, const float matrix[16]);
void SetLinkOrientd(_Link* link, const double matrix[16]);
int GetLinkInLine(const _Link* link, double out[3]);
LinkPtrArray* NewLinkArray(int capacity);
void LinkPtrArrayAdd(LinkPtrArray** array, _Link* link);
void LinkPtrArrayRemoveAt(LinkPtrArray* array, int index);
void DisposeLinkArray(LinkPtrArray** array);
double MolecularWeight(const _Molecule* molecule);
// The "ATOMIC_CPK_AREA" of the main structure's atoms of one element, with their hydrogens' when
// asked: 1 when at least one atom was summed; 0 when none has the element or one lacks the area.
int MoleculeGetPolarCPKArea(const _Molecule* molecule, int atomicNumber, double* area, int includeHydrogens);
_Center* otherEnd(const _Link* link, const _Center* atom);

// ---- fragments and paths ------------------------------------------------------------------
// Rebuilds the fragment list from the main structure: one fragment per connected piece, in the
// order of their lowest-indexed atoms.
void verifyFragments(_Molecule* molecule);
void WalkFragment(_Center* atom, _Structure* fragment);
void freeFragmentData(_Structure* fragment);
// 1 when B can be reached from A; out (room for the atom count) gets the atoms between them,
// nearest B first, and n their number.
int FollowAndCollectShortestPath(_Molecule* molecule, _Center* a, _Center* b, _Center** out, int* n);
// The atoms on B's side of the A-B bond, appended to out behind A and B (room for the atom
// count + 2); n the new length. 1 when A is reached too: the bond lies in a ring.
int followLinkPathWithCenterVector(_Molecule* molecule, _Center** out, int* n);
// Walk statistics of the last verifyFragments.
struct FragmentWalkStats {
  int numLevels, maxDepth, numIterations;
};
const FragmentWalkStats& fragmentWalkStats();

// ---- open valences and hydrogens ------------------------------------------------------------
// Puts the bond at the length (its standard length when 0) by moving one end: the given one, else
// a dummy, an open valence or a terminal end.
void adjustUnfilledValence(_Link* link, _Center* move, double length);
// Open valences and terminal dummies become hydrogens before a structure is written.
void addHydrogens(_Structure* structure, int mark);
int findPerp(const double v[3], double out[3]);
void growsp(_Molecule* molecule, int count, _Center* atom);
void growsp2(_Molecule* molecule, int count, _Center* atom);
void growsp3(_Molecule* molecule, int count, _Center* atom);
// The builder's valency rule: bonds still to add, excess valence and shape class (1 linear,
// 2 trigonal, 3 tetrahedral). 1 when the missing bonds fit the shape.
int CenterDeduceNewValency(_Center* atom, int* outAdd, int* outExcess, int* outHybrid, int typeHint);
int GrowHydrogensForType(_Molecule* molecule, _Center* atom, int keepCode);
// Grows the hydrogens readers asked for in each atom's hydrogenGrowth code.
void growHydrogens(_Molecule* molecule);
void MoveCenterToSP2(_Center* atom, _Center* openValence);
// The builder's make-bond and break-bond: 0 done, 1 refused, 2 order too high.
int makeLink(_Molecule* molecule, _Center* a, _Center* b);
int makeOpenValenceLink(_Molecule* molecule, _Center* ov1, _Center* ov2);
int linkOneOpenValence(_Molecule* molecule, _Center* ov, _Center* atom);
int raiseExistingBondOrder(_Molecule* molecule, _Center* a, _Center* b, _Link* ovBondA, _Link* ovBondB,
                           _Center* ovA, _Center* ovB);
void adjustCenterType(_Center* atom, const _Center* other, const _Center* ov);
_Center* findNearestCenter(const _Center* target, const _Center* base, _Center* const* candidates, int count);
int breakBond(_Molecule* molecule, _Link* bond);

// ---- van der Waals radii, energies, groups --------------------------------------------------
void initVDW();
double GetVDW(int atomicNumber);
double SetVDW(int atomicNumber, double radius);
double GetVDWDefault(int atomicNumber);
// Writes the radii in use into com.orvanta.VdwRadii (keyed by element name), as the back ends read them.
void WriteVDWPrefs();
void loadVDWRadius(_Structure* structure);

struct _Energy {
  double energy;  // hartrees
  char units[16];
  char family[20];
  char method[10];
  char basis[33];
  char* display;
  _Energy* next;
};
_Energy* NewEnergy(_Molecule* molecule);
void freeEnergy(_Molecule* molecule);
const char* SetupEnergyUnits(const char* family, const char* method, const char* basis, _Energy* record);
double GetMolEnergy(const _Molecule* molecule, int selector);

// A group member: an atom (kind 0, its number) or a group (kind 1, its position).
struct GroupMember {
  int kind;
  int index;
};
struct _Group {
  void* next;
  _Molecule* molecule;
  int groupIndex;
  int memberCount;
  GroupMember* members;
  void* properties;
  int marker;
  int groupType;
  void (*draw)(_Group*);
  char* label;
};
_Group* AddGroup(_Molecule* molecule);
int AddGroupArray(_Group* group, int n);

// ---- constraints -----------------------------------------------------------------------------
inline constexpr int kConstraintDistance = 1, kConstraintAngle = 2, kConstraintDihedral = 4,
                     kConstraintDynamic = 0x100, kConstraintNoe = 0x200;
struct _Constraint {
  void* next;
  int constraintKind;
  int dynamicGroup;
  int inserted;
  _Center* constraintAtoms[4];
  double value;
  double endValue;
  double forceConstant;
  int steps;
  char* constraintLabel;
  int picked;
};
_Constraint* insertNamedConstraint(_Molecule* molecule, int dynamicGroup, int kind, _Center* a,
                                   _Center* b, _Center* c, _Center* d, double value, double endValue,
                                   int steps, double forceConstant, const char* label);
_Constraint* insertConstraint(_Molecule* molecule, int dynamicGroup, int kind, _Center* a, _Center* b,
                              _Center* c, _Center* d, double value, double endValue, int steps,
                              double forceConstant);
int removeConstraint(_Molecule* molecule, _Constraint* constraint);
_Constraint* AcquireDistanceConstraint(_Molecule* molecule, _Center* a, _Center* b);
_Constraint* AcquireAngleConstraint(_Molecule* molecule, _Center* a, _Center* b, _Center* c);
_Constraint* AcquireDihedralConstraint(_Molecule* molecule, _Center* a, _Center* b, _Center* c, _Center* d);
_Constraint* AddConstraint(_Molecule* molecule);
void SetPickedConstraint(_Molecule* molecule, _Constraint* constraint);
void DeleteConstraint(_Molecule* molecule);
void ConstraintResetValue(_Constraint* constraint);
int HelpfulDependentMessage(_Molecule* molecule, const char* name);
// The pick state of the measure modes.
_Constraint*& theConstraint();
_Constraint& tmpConstraint();

// ---- points, planes, folds ---------------------------------------------------------------------
struct _Point {
  void* next;
  double x, y, z;
  _Center** anchors;
  int anchorCount;
  int picked;
  char label[kLinkLabelSize];
};
struct _Plane {
  void* next;
  double x, y, z;
  _Center** anchors;
  int anchorCount;
  int picked;
  double equation[4];  // a x + b y + c z + d = 0 with (a, b, c) of length 1
  float orientation[16];
  char label[kLinkLabelSize];
};
_Point* insertPoint(_Molecule* molecule, _Center* const* atoms, int count);
_Point* insertPointWithAnchorIndexVector(_Molecule* molecule, const int* indices, int count, const char* label);
// Null also for fewer than two anchor atoms: a plane needs two.
_Plane* insertPlane(_Molecule* molecule, _Center* const* atoms, int count);
_Plane* insertPlaneWithAnchorIndexVector(_Molecule* molecule, const int* indices, int count, const char* label);
int removePoint(_Molecule* molecule, _Point* point);
int removePlane(_Molecule* molecule, _Plane* plane);
void calcPlane(_Center* const* atoms, int count, double* x, double* y, double* z, double equation[4]);
void adj(const double m[3][3], double out[3][3]);
void orientPlane(_Plane* plane, const double equation[4]);
// The define commands of the point, ligand and plane pick modes, on the atoms given.
_Point* defineStackPoint(_Molecule* molecule, _Center* const* atoms, int count);
_Center* defineStackLigand(_Molecule* molecule, _Center* const* atoms, int count);
_Plane* defineStackPlane(_Molecule* molecule, _Center* const* atoms, int count);
// Every ligand point of the structure moves to the centroid of the atoms it is bonded to (bond
// type 0), and its bonds' drawing frames follow.
void UpdateLigandCoords(_Structure* structure);

struct _Fold {
  _Molecule* molecule;
  _Center* center1;
  _Center* center2;
  int foldCount;
  _Fold* next;
};
_Fold* newFold(_Molecule* molecule, _Center* a, _Center* b, int count);
_Fold* findFold(_Molecule* molecule, const _Center* a, const _Center* b);
void freeFold(_Fold* fold, _Molecule* molecule);
void freeFoldList(_Molecule* molecule);
int NumberOfFolds(const _Molecule* molecule);

// ---- chains, atom groups --------------------------------------------------------------------
_Chain* insertChain(_Molecule* molecule, int number, const char* label);
int removeChain(_Molecule* molecule, _Chain* chain);
_Chain* FindChainByID(_Molecule* molecule, int number);
_Chain* FindChainByLabel(_Molecule* molecule, const char* label);
_Chain* FindChainByIDNoCreate(_Molecule* molecule, int number);
_Chain* FindChainByLabelNoCreate(_Molecule* molecule, const char* label);
int NextChainSeqNo(_Chain* chain);
_resRec* FindChainHead(_resRec* residue);
_Chain* GetNextUnusedChain(_Molecule* molecule);
void VerifyChainHeads(_Molecule* molecule);

struct TypedObject {
  int type;  // 4 nucleotide record, 5 peptide record
  void* object;
};
struct TypedObjectList {
  int capacity, count;
  TypedObject* items;
};
struct CenterGroup {
  _Molecule* molecule;
  int count, capacity;
  _Center** atoms;
  TypedObjectList objects;
};
CenterGroup* NewCenterGroup(int capacity);
void DisposeCenterGroup(CenterGroup** group);
void CenterGroupAdd(CenterGroup** group, _Center* atom);
void CenterGroupCenterDelete(CenterGroup* group, const _Center* atom);
void CenterGroupCenterDeleteAtIndex(CenterGroup* group, int index);
void CenterGroupCenterInsertAtIndex(CenterGroup* group, _Center* atom, int index);
// Copies of the group's atoms and of the bonds among them, in molecule.
CenterGroup* AppendCenterGroup(const CenterGroup* group, _Molecule* molecule);
int ObjectCollectionAdd(TypedObject pair, TypedObjectList* list);
void* GetFirstObjectByType(const TypedObjectList* list, int type);
void* GetNextObjectByType(const TypedObjectList* list, int type, int* cursor);
CenterGroup* GetCenterNeighborList(const _Center* atom);

// ---- residues, peptides, nucleotides -----------------------------------------------------------
inline constexpr unsigned kResidueUntyped = 0, kResidueNucleotide = 4, kResiduePeptide = 5, kResidueOther = 6;
struct _resRec {
  void* next;
  char* name;
  int seqNo;
  _Chain* chain;
  int secondaryStructure;
  _Molecule* molecule;
  _Center** atoms;
  int atomCapacity;
  int atomCount;
  int written;
  int picked;
  unsigned ribbonDisplay;
  unsigned kind;
  void* record;  // _pepRec* (kind 5) or _nucRec* (kind 4)
};
struct _pepRec {
  void* next;
  _resRec* residue;
  _Center* atomN;
  _Center* atomCA;
  _Center* atomO;
  _Center* atomC;
  int code;
};
struct _nucRec {
  void* next;
  _resRec* residue;
  _Center* atomP;
  _Center* atomO1P;
  _Center* atomO2P;
  _Center* atomO3;
  _Center* atomO5;
  int code;
  int ringStart;
};
_resRec* insertResidue(_Molecule* molecule, const char* name);
int removeResidue(_Molecule* molecule, _resRec* residue);
int deleteResidue(_resRec* residue);
int addResidueCenters(_resRec* residue, _Center* const* atoms, int n);
int addSingleResidueCenter(_resRec* residue, _Center* atom);
void removeCenterFromResidue(_resRec* residue, _Center* atom);
void ValidateCenterResidue(_Center* atom);
_resRec* ReturnLinkedRes(const _Center* atom, const _resRec* residue);
_resRec* GetNextResidue(const _resRec* residue);
_resRec* GetPrevResidue(const _resRec* residue);
void RenumberResidues(_Chain* chain);
unsigned GetResDisplayModel(const _resRec* residue);

_pepRec* insertPeptide(_Molecule* molecule, int code, _resRec* residue);
int removePeptide(_Molecule* molecule, _pepRec* record);
int PepNameToCode(const char* name);
int IsValidPeptide(const _pepRec* record);
const char* GetPepLabel(const _pepRec* record);
_pepRec* GetNitrogenNeighbor(const _pepRec* record);
_pepRec* GetCarbonNeighbor(const _pepRec* record);
_Center* GetNitrogenValence(const _pepRec* record);
_Center* GetCarbonValence(const _pepRec* record);
_pepRec* PeptideCopy(_Molecule* molecule, const _pepRec* templ);
void PeptideSetPsiPhi(_pepRec* record, double psi, double phi);

// The model kit's amino-acid templates: slots 1..23 (0 stays empty), each a group of the template
// molecule's atoms with its peptide record as object of kind 5.
inline constexpr int kPeptideTemplateSlots = 24;
int MakePepRecord(CenterGroup* group, const char* name, int n, int iN, int iCA, int iC, int iO);
void LoadPeptides(_Molecule* templateMolecule);
CenterGroup* const* peptideTemplates();
void freePeptideTemplates();
// Perceives amino-acid residues by matching the templates; chains made and numbered from their heads.
void FindPeptides(_Molecule* molecule);
void SetCenterUniqueResLabel(_Molecule* molecule, _Center* atom, _resRec* residue, _Chain* chain);

_nucRec* insertNucleotide(_Molecule* molecule, const char* name, _resRec* residue);
int removeNucleotide(_Molecule* molecule, _nucRec* record);
int NucLetterToCode(const char* text);
int IsValidNucleotide(const _nucRec* record);
const char* GetNucLabel(const _nucRec* record);
_nucRec* GetOxygenNeighbor(const _nucRec* record);
_nucRec* GetPhosphorusNeighbor(const _nucRec* record);
// The base's six-membered ring (carbons and nitrogens) in walk order; the search starts where
// the last one succeeded. 1 when found.
int NucleotideRingFind(_nucRec* record, _Center* ring[6]);
int NucleotideGetRingCenter(_nucRec* record, double center[3]);
int NucleotideGetRingCenterNormal(_nucRec* record, double center[3], double normal[3]);
int NucleotideGetRingNormal(_nucRec* record, double normal[3]);
int NucleotideRingVerify(_Center* const ring[6]);
int MakeNucRecord(CenterGroup* group, const char* name, int n, int iO3, int iO5);
_nucRec* NucleotideCopy(_Molecule* molecule, const _nucRec* templ);
// The model kit's nucleotide templates: slots 1..24 (0 stays empty): DNA A G T C U of the first
// helix form, its phosphate linker, the same of the second form, then RNA in the same order. Each
// nucleotide's group holds its record as object of kind 4; a form's nucleotides and linker share
// one frame (the linker's P on H5T, its xO2 on O5*) with the helix axis on z.
inline constexpr int kNucleotideTemplateSlots = 25;
void LoadNucleotides(_Molecule* templateMolecule);
CenterGroup* const* nucleotideTemplates();
void freeNucleotideTemplates();

// ---- fragment matching ---------------------------------------------------------------------------
// Maps the template atoms onto the structure from structure atom first on (and, with wrap, from
// atom 0 up to first after that): 1 and out the structure atom of the walk's first template atom.
// A match leaves each template atom and its structure partner pointing at each other through
// scratchIndex; open valences of the template stand for any single-bonded neighbour.
int MatchFragment(_Structure* structure, _Center* const* templ, int count, int first, int* out, int wrap);
void MakeWalkList(_Center* atom, CenterGroup** list);
int WalkMatch(int position, CenterGroup* list, _Center* atom);
int VerifyMatch(int position, CenterGroup* list);
// The 40 screening-profile fragments of the name database, built into molecule; bit k of a
// molecule's profile is fragment k.
struct ProfileFragment {
  _Molecule* molecule;
  int atomCount;
  int atomCountAgain;
  _Center** atoms;
  int spare[3];
};
void LoadDBProfileFragments(_Molecule* molecule);
const ProfileFragment* profileFragments();
void freeProfileFragments();

// ---- reaction arrows ---------------------------------------------------------------------------
struct _Transition {
  _Molecule* owner;
  int marked;
  int complete;
  _Center* source1;
  _Center* source2;
  int sourceKind;  // 1 atom, 8 bond
  _Center* dest1;
  _Center* dest2;
  int destKind;    // 0 none yet, 1 atom or gap (gap when dest2 is set), 8 bond
  char* label;
  _Transition* next;
};
// What the user picked for an arrow end: an atom (kind 1) or a bond (kind 8).
struct PickedElement {
  int kind;
  _Center* atom;
  _Link* bond;
};
_Transition* NewTransition(_Molecule* molecule);
void freeTransition(_Transition* transition, _Molecule* molecule);
void freeTransitionList(_Molecule* molecule);
int NumberOfTransitions(const _Molecule* molecule);
// Starts an arrow at the picked atom or bond: 1, or 0 when no record can be made.
int AddTransitionSource(_Molecule* molecule, const PickedElement& picked);
// Completes or cancels the newest arrow; shift (modifier bit 0x200) waits for a second atom.
// 1, or 0 when the molecule has no arrow.
int AddTransitionDest(_Molecule* molecule, const PickedElement& picked, unsigned modifiers);

// ---- hydrogen bonds ----------------------------------------------------------------------------
// Rebuilds the hydrogen-bond links from the geometry (hydrogen to acceptor, 1.6 to 2.1 A, angle
// acceptor-hydrogen-donor at least 120 degrees).
void AddHydrogenBonds(_Molecule* molecule);

// ---- perception ----------------------------------------------------------------------------
void linkSet2(_Structure* structure, int* count);
int bondTypeGuess(int zA, const double* a, int zB, const double* b, int mode);
void recheckBonds(_Structure* structure);
void findBondLength(int zA, int hybridA, int zB, int hybridB, int type, double* length);
int periodicRow(int atomicNumber);
int prefVal(int atomicNumber);
double covalentRadius(int atomicNumber);
double electronegativity(int atomicNumber);

// ---- rings ---------------------------------------------------------------------------------
int AllocateCyclePools(_Molecule* molecule);
_Cycle* insertCycle(_Molecule* molecule);
void addCycleToLink(_Cycle* ring, _Link* bond);
void addLinkToCycle(_Link* bond, _Cycle* ring);
void DisposeCycle(_Molecule* molecule, _Cycle* ring);
void DisposeAllCycles(_Molecule* molecule);
int GrowCycles(_Molecule* molecule);
// Fills out (room for the ring's bond count) with the ring's atoms in ring order; 1 when the
// order was completed.
int GetCycleCentersVector(const _Cycle* ring, _Center** out);
int CycleIntersection(const _Cycle* a, const _Cycle* b);
int CycleIsSimple(const _Cycle* ring);
void CyclePtrArrayAdd(CyclePtrArray** array, _Cycle* ring);
void DisposeCycleArray(CyclePtrArray** array);
std::uint64_t LinkCycleProfile(_Link* bond);
void ForceAromatic(_Molecule* molecule);

}  // namespace qv::inline model
