// What the model asks of whoever shows and edits its molecules: alerts and questions, the status
// bar's numeric entry, the undo step and redraw of an edit, the window's picks. Each is a narrow
// interface; a molecule holds the set its owner gives it (MoleculeRecord::services), a reader
// takes the alerts in its options. A missing one is silent: nothing shown or recorded, and every
// question takes its default button.
#pragma once

namespace qv::molecule {

struct MoleculeRecord;
struct CenterRecord;
struct ConstraintRecord;

class Alerts {
 public:
  virtual ~Alerts() = default;
  // kind 0 note, 1 caution, 2 stop; sound the alert sound number.
  virtual void alert(const char* text, int kind, int sound) = 0;
  // A routine remark on what was just done, shown without stopping the user (the status line).
  virtual void notice(const char* text) { (void)text; }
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
};

// The status bar's entry of a constrained value.
class StatusEntry {
 public:
  virtual ~StatusEntry() = default;
  // True with the entry's text when the user can edit it.
  virtual bool numericEntry(char* text, int size) = 0;
  virtual void setConstrainedState(int state) { (void)state; }
};

// What an edit tells the molecule's document and views.
class EditLog {
 public:
  virtual ~EditLog() = default;
  // The geometry before an edit, for its undo step.
  virtual void saveUndoGeometry(MoleculeRecord* molecule) = 0;
  // Records the edit for undo and invalidates what depends on the geometry.
  virtual void geometryChange(MoleculeRecord* molecule, const char* undoText) {
    (void)molecule, (void)undoText;
  }
  virtual void redraw(MoleculeRecord* molecule) { (void)molecule; }
  // After the builder added to the molecule: its view recentred (hadAtoms: it had atoms before).
  virtual void recentre(MoleculeRecord* molecule, int hadAtoms) { (void)molecule, (void)hadAtoms; }
};

// The window's pick stack, which edits clear or extend.
class PickLog {
 public:
  virtual ~PickLog() = default;
  virtual void clearPickStack(MoleculeRecord* molecule) = 0;
  virtual void pushPickedAtom(MoleculeRecord* molecule, CenterRecord* atom) { (void)molecule, (void)atom; }
  virtual void pickConstraint(MoleculeRecord* molecule, ConstraintRecord* constraint) {
    (void)molecule, (void)constraint;
  }
};

// The services of one owner (the application, a tool, a test); any may be null.
struct ModelServices {
  Alerts* alerts = nullptr;
  StatusEntry* status = nullptr;
  EditLog* edits = nullptr;
  PickLog* picks = nullptr;
};

// Null-safe handles: a call through a missing service does nothing, a question takes its default.
class AlertsRef {
 public:
  explicit AlertsRef(Alerts* alerts) : alerts_(alerts) {}
  void alert(const char* text, int kind, int sound) const {
    if (alerts_) alerts_->alert(text, kind, sound);
  }
  void notice(const char* text) const {
    if (alerts_) alerts_->notice(text);
  }
  int question(const char* text, const char* informative, const char* defaultButton,
               const char* otherButton) const {
    return alerts_ ? alerts_->question(text, informative, defaultButton, otherButton) : 1;
  }
  int threeButtonQuestion(const char* text, const char* informative, const char* defaultButton,
                          const char* otherButton, const char* thirdButton) const {
    return alerts_ ? alerts_->threeButtonQuestion(text, informative, defaultButton, otherButton, thirdButton)
                   : 1;
  }

 private:
  Alerts* alerts_;
};

class StatusEntryRef {
 public:
  explicit StatusEntryRef(StatusEntry* status) : status_(status) {}
  bool numericEntry(char* text, int size) const {
    if (status_) return status_->numericEntry(text, size);
    if (size > 0) text[0] = '\0';
    return false;
  }
  void setConstrainedState(int state) const {
    if (status_) status_->setConstrainedState(state);
  }

 private:
  StatusEntry* status_;
};

class EditLogRef {
 public:
  explicit EditLogRef(EditLog* edits) : edits_(edits) {}
  void saveUndoGeometry(MoleculeRecord* m) const {
    if (edits_) edits_->saveUndoGeometry(m);
  }
  void geometryChange(MoleculeRecord* m, const char* undoText) const {
    if (edits_) edits_->geometryChange(m, undoText);
  }
  void redraw(MoleculeRecord* m) const {
    if (edits_) edits_->redraw(m);
  }
  void recentre(MoleculeRecord* m, int hadAtoms) const {
    if (edits_) edits_->recentre(m, hadAtoms);
  }

 private:
  EditLog* edits_;
};

class PickLogRef {
 public:
  explicit PickLogRef(PickLog* picks) : picks_(picks) {}
  void clearPickStack(MoleculeRecord* m) const {
    if (picks_) picks_->clearPickStack(m);
  }
  void pushPickedAtom(MoleculeRecord* m, CenterRecord* atom) const {
    if (picks_) picks_->pushPickedAtom(m, atom);
  }
  void pickConstraint(MoleculeRecord* m, ConstraintRecord* k) const {
    if (picks_) picks_->pickConstraint(m, k);
  }

 private:
  PickLog* picks_;
};

// A molecule's services (those of its owner; silent for a molecule that has none).
AlertsRef alertsOf(const MoleculeRecord* molecule);
StatusEntryRef statusOf(const MoleculeRecord* molecule);
EditLogRef editsOf(const MoleculeRecord* molecule);
PickLogRef picksOf(const MoleculeRecord* molecule);

}  // namespace qv::molecule
