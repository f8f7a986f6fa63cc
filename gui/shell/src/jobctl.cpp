// Job control in the application: the transaction server, the monitor link, the handler of the
// application's own events, and the windows of the Setup, Display and Window menus.
#include "qv/shell/jobctl.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include <QApplication>
#include <QPointer>
#include <QScreen>
#include <QWidget>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "qv/appcore/app_prefs.h"
#include "qv/appcore/debug_log.h"
#include "qv/appcore/file_access.h"
#include "qv/calc/archprobe.h"
#include "qv/calc/cmdlist.h"
#include "qv/calc/job_reload.h"
#include "qv/calc/jobproc.h"
#include "qv/calc/submission.h"
#include "qv/chem/elements.h"
#include "qv/composer/cmdlist_params.h"
#include "qv/jobwin/calc_dialog.h"
#include "qv/jobwin/job_status_window.h"
#include "qv/jobwin/monitor_window.h"
#include "qv/jobwin/output_window.h"
#include "qv/jobwin/reduced_calc_dialog.h"
#include "qv/jobwin/submit_options.h"
#include "qv/jobwin/xaction_server.h"
#include "qv/keywords/keyword_words.h"
#include "qv/molfile/molfile.h"
#include "qv/posix/posix.h"
#include "qv/qtgui/alerts.h"
#include "qv/qtgui/controls.h"
#include "qv/qtgui/events.h"
#include "qv/shell/app.h"
#include "qv/shell/kit_wiring.h"
#include "qv/shell/namedb_wiring.h"
#include "qv/shell/windows.h"
#include "qv/spreadsheet/prop_palette.h"

using qv::appcore::SetMainPrefString;
using qv::appcore::WriteMainPreferences;
using qv::appcore::log_msg;
using qv::appcore::pathParent;
using qv::calc::ComposeQUORVELKeywordsLine;
using qv::calc::DefaultNewSetup;
using qv::calc::FindOptionKeyword;
using qv::calc::NewSetup;
using qv::calc::SetSetupText;
using qv::calc::XlateQUORVELKeywordsLine;
using qv::calc::kJobLogP;
using qv::calc::kPrintFreq;
using qv::calc::kPrintMO;
using qv::calc::kPrintPop;
using qv::calc::kPrintThermo;
using qv::calc::kPropinElCharge;
using qv::calc::kPropinSolvent;
using qv::composer::CmdListParams;
using qv::composer::GetCmdListParams;
using qv::formats::PropinSetup;
using qv::formats::kPropElCharge;
using qv::formats::kPropLogP;
using qv::formats::kPropPopulation;
using qv::formats::kPropPrintFreq;
using qv::formats::kPropPrintMO;
using qv::formats::kPropSolvent;
using qv::formats::kPropThermo;
using qv::molfile::MakeSectionBufPOSIX;
using qv::molfile::ParseHeaderRecordPOSIX;
using qv::molfile::kSecArchive;
using qv::molfile::kSecOutput;
using qv::molfile::kSecPropArc;
using qv::molfile::kSecVOutput;
using qv::molfile::sKeywordArray;
using qv::keywords::IsProp;
using qv::molecule::DocInfo;
using qv::molecule::MoleculeRecord;
using qv::molecule::fourCC;
using qv::molecule::kErrBadFileRef;
using qv::molecule::kErrFileBusy;
using qv::molecule::kErrNotHandled;
using qv::molecule::kErrParam;
using qv::molecule::kReadOnlyInUse;
using qv::qtgui::NewCenteredAlert;
using qv::qtgui::kStopAlert;
using qv::textbuf::DisposeQVString;
using qv::textbuf::GetQVStringBuffer;
using qv::textbuf::QVStringBuf;

namespace qv::shell {

namespace {

// Receives the posted events on the thread of the event loop. The cast is valid only because the
// type was tested first; other events go to QObject. The handler's status has no one to go to here
// and is dropped.
class EventTarget : public QObject {
 public:
  bool event(QEvent* e) override {
    if (e->type() != qtgui::QvEvent::eventType()) return QObject::event(e);
    HandleCustomQuorvelEvent(*static_cast<qtgui::QvEvent*>(e));
    return true;
  }
};

}  // namespace

// The job state of the whole application, made by jc() on first use. The windows are held by
// guarded pointers because they delete themselves when closed, so each pointer has to be tested
// before use.
struct JobControlState {
  std::unique_ptr<jobwin::XactionServer> server;
  calc::JobRecList jobs;
  calc::LiveOutputs live;
  std::string architecture;
  // In force until SubmitOptionsSetDefault has run the probe.
  std::string monitorArch = "G4";
  std::string probedFolder;  // the job programs' folder the probe ran in
  QPointer<QDialog> calcDialog;
  QPointer<jobwin::JobStatusWindow> status;
  QPointer<jobwin::MonitorWindow> monitor;
  // One output window per list, the most recently shown last.
  std::vector<std::pair<ListEntry*, QPointer<jobwin::OutputWindow>>> outputs;
  // The list pointer serves only as a key and is never followed. An entry whose window was closed
  // stays in the vector with a null pointer, so it is passed over here.
  QPointer<jobwin::OutputWindow> outputOf(const ListEntry* e) {
    for (auto& [list, w] : outputs)
      if (list == e && w) return w;
    return nullptr;
  }
  // Closing the window also deletes it; its emptied entry is removed the next time
  // OpenOutputWindow adds one.
  void closeOutputOf(const ListEntry* e) {
    for (auto& [list, w] : outputs)
      if (list == e && w) w->close();
  }
};

// Defined here, where the structure is complete, so that the owning pointer can be declared
// without its members being known.
void JobControlStateDelete::operator()(JobControlState* control) const { delete control; }

namespace {

// Creates the state when it is first asked for, so no caller has to think about start-up order.
JobControlState& jc() {
  auto& c = app().run.jobs;
  if (!c) c.reset(new JobControlState);
  return *c;
}

// Compares addresses only and never follows e, so it can be asked about a list that may have been
// closed and freed. Callbacks and events that kept a list pointer call it before they use that
// pointer.
bool listIsOpen(const ListEntry* e) {
  for (const auto& l : app().lists)
    if (l.get() == e) return true;
  return false;
}

// The same address test for job records, for events that arrive after their record was deleted.
bool recordIsLive(const calc::JobRec* rec) {
  for (const calc::JobRec* r = jc().jobs.head(); r; r = r->next)
    if (r == rec) return true;
  return false;
}

// The list file of an entry's package ("" before the list was saved).
std::string listFileOf(const ListEntry* e) {
  // A document that is not a list, such as a lone molecule file, counts as having no list file
  // either.
  if (!e || !e->doc || e->doc->kind != fourCC("Qlst") || !e->doc->fileRef) return "";
  return *e->doc->fileRef;
}

ListEntry* entryForListFile(const std::string& listPath) {
  // Paths are compared with SameFile and not as text, because job messages may spell the path
  // differently. Unsaved lists have no file and are skipped.
  for (const auto& l : app().lists) {
    const std::string f = listFileOf(l.get());
    if (!f.empty() && calc::SameFile(f, listPath)) return l.get();
  }
  return nullptr;
}

void refreshMain() {
  if (app().mainWindow) app().mainWindow->refresh();
}

void alert(const std::string& message, const std::string& explanation = "") {
  NewCenteredAlert(kStopAlert, message, explanation, "OK", "", "", 0);
}

// The keyword line and charge of a molecule as a set-up.
NewSetup setupOf(const documents::MolDoc& d) {
  // Built in layers: the defaults, then the keyword line, then the charge and multiplicity from
  // their own fields, then the property requests. A later layer overrides an earlier one, so the
  // order matters.
  NewSetup s = DefaultNewSetup();
  // The parser takes a writable, zero-terminated buffer, so it gets a copy and the stored keywords
  // stay unchanged.
  std::vector<char> line(d.setup.keywords.begin(), d.setup.keywords.end());
  line.push_back('\0');
  double units = 1.0;
  XlateQUORVELKeywordsLine(&s, line.data(), &units);
  s.charge = d.setup.charge;
  s.multiplicity = d.setup.multiplicity;
  // The printing, charge and LogP requests live in the property input, not the job line.
  const PropinSetup& p = d.setup.propin;
  // Clears the flag as well as setting it, so a bit left by the defaults or the keyword line
  // cannot outlive a request that is off: flags 5 with bit 4 off become 1.
  auto bit = [](std::uint32_t& flags, bool on, std::uint32_t b) { flags = on ? (flags | b) : (flags & ~b); };
  bit(s.printFlags, p.options[2] & kPropPrintMO, kPrintMO);
  bit(s.printFlags, p.options[2] & kPropThermo, kPrintThermo);
  bit(s.printFlags, p.options[2] & kPropPrintFreq, kPrintFreq);
  bit(s.printFlags, p.options[2] & kPropPopulation, kPrintPop);
  bit(s.propinFlags, p.options[0] & kPropElCharge, kPropinElCharge);
  bit(s.propinFlags, p.options[0] & kPropSolvent, kPropinSolvent);
  bit(s.jobFlags, p.options[1] & kPropLogP, kJobLogP);
  // Property words typed in the option box come back into it.
  std::string options = s.optionLine;
  // Only property words that the option line lacks are appended. With "A" in the line and "B A" in
  // the property text, B being a property word, the box shows "A B".
  for (const QString& q : QString::fromStdString(p.optionText).split(' ', Qt::SkipEmptyParts))
    if (const std::string w = q.toStdString(); IsProp(w.c_str()) && !FindOptionKeyword(s.optionLine, w.c_str(), 0))
      options += (options.empty() ? "" : " ") + w;
  SetSetupText(s.optionLine, options);
  return s;
}

// The way back from setupOf: the set-up is composed into a keyword line again, and the property
// requests are split off into the property input.
void storeSetup(documents::MolDoc& d, const NewSetup& s) {
  QVStringBuf* b = nullptr;
  ComposeQUORVELKeywordsLine(&s, &b);
  // The text is copied out before the buffer is disposed of. A composer that left no buffer gives
  // an empty keyword line.
  d.setup.keywords = b ? GetQVStringBuffer(b) : "";
  DisposeQVString(&b);
  d.setup.charge = s.charge;
  d.setup.multiplicity = s.multiplicity;
  // The boxes of the dialog (orbitals, thermodynamics, modes, charges) ask the properties step.
  d.setup.propin = calc::PropinSetupOf(s);
}

// The molecules of a list as the dialogs take them.
struct DialogMolecules {
  // Not owned, and the list may close while the dialog shows, so storeCommitted tests it with
  // listIsOpen before using it.
  ListEntry* entry = nullptr;
  std::vector<int> order;  // molecule indices, the current one first
  std::vector<std::unique_ptr<MoleculeRecord>> molecules;
  // All these vectors run parallel to order: position k means the same molecule in each. before
  // keeps the set-ups as they were when the dialog opened, to tell which ones were edited.
  std::vector<NewSetup> setups, before;
  std::vector<calc::CmdListHistory> histories;
  // The records own data that their destruction alone does not release, so it is freed first,
  // while the pointers are still valid.
  ~DialogMolecules() {
    for (auto& m : molecules) freeMoleculeData(m.get());
  }
};

// Needs a list with at least one molecule, which ShowCalcDialog checks. The result is shared
// because the input given to the dialog points into it, so it has to live as long as the dialog
// does.
std::shared_ptr<DialogMolecules> gatherMolecules(ListEntry* e, jobwin::CalcDialogInput& in) {
  auto d = std::make_shared<DialogMolecules>();
  d->entry = e;
  const int n = e->list.count();
  // With four molecules and number 2 current the order is 2, 0, 1, 3. The dialog therefore finds
  // the current molecule at the front.
  d->order.push_back(e->list.current());
  for (int i = 0; i < n; ++i)
    if (i != e->list.current()) d->order.push_back(i);
  for (int i : d->order) {
    const documents::MolDoc& sm = *e->list.document(i);
    // The dialog keeps copies: the list may close, or its molecules be read again, while it shows.
    auto m = std::make_unique<MoleculeRecord>();
    initMolecule(m.get(), 1);
    std::string text;
    // The copy is made through the saved text form, so it shares no memory with the list's
    // molecule. If the text cannot be made, the copy stays an empty molecule.
    if (saveStructureText(sm.molecule(), text)) restoreStructureText(m.get(), text);
    d->molecules.push_back(std::move(m));
    NewSetup s = setupOf(sm);
    // What earlier jobs left in the file decides what the command-list check reuses, as the
    // runners' composer will decide it. Only a molecule file holds such a record: an SD or PDB
    // file has none to read, and its read failure would refuse every commit.
    calc::CmdListHistory h;
    const bool moleculeFile = sm.molecule() && std::memcmp(sm.molecule()->kind, documents::kKindQmol, 4) == 0;
    if (FILE* f = sm.path.empty() || !moleculeFile ? nullptr : std::fopen(sm.path.c_str(), "rb")) {
      CmdListParams p;
      h.readStatus = GetCmdListParams(f, p);
      std::fclose(f);
      // The archive fields are taken over only after a good read. A failed one leaves its status
      // in the history for the command-list check to see.
      if (h.readStatus == 0) {
        s.archiveState = p.archiveStatus;
        SetSetupText(s.archiveHessianWord, p.hessianEntry);
        SetSetupText(s.archiveOrbitalWord, p.wavefunctionEntry);
        h.oldKeywords = p.oldKeywords;
        h.oldPropertyKeywords = p.oldPropertyKeywords;
      }
    }
    d->setups.push_back(s);
    d->histories.push_back(h);
  }
  // Copied after the archive state was filled in, so those values do not look like edits made in
  // the dialog.
  d->before = d->setups;
  in.current = d->setups.front();
  // The input receives addresses of elements in setups. That works only because the vector is
  // complete by now; adding to it later could move its elements and leave these pointers dangling.
  for (size_t k = 0; k < d->order.size(); ++k)
    in.all.push_back({d->molecules[k].get(), moleculeName(e->list.molecule(d->order[k])),
                      &d->setups[k], d->histories[k], 0});
  // Any read-only flag counts, including the one set while a job holds the list, and so does a
  // missing document.
  in.readOnly = !(e->doc && e->doc->readOnlyFlags == 0);
  const char* params = std::getenv("QUORVEL_PARAMS_DIR");
  in.paramsDir = params ? params : SharedSupportFolder() + "/params";
  return d;
}

// Committed set-ups go back into the list's molecules.
void storeCommitted(const DialogMolecules& d) {
  // The files of a list a job holds are reloaded when it ends: edits now would be lost then.
  if (!listIsOpen(d.entry) || (d.entry->doc->readOnlyFlags & kReadOnlyInUse)) return;
  ListMolecules& mols = d.entry->list;
  for (size_t k = 0; k < d.order.size(); ++k) {
    // The list may have become shorter while the dialog was open.
    if (d.order[k] >= mols.count()) continue;
    // A set-up that is byte for byte the same is left alone, so its keyword line is not rewritten
    // and its molecule is not marked as changed.
    if (std::memcmp(&d.setups[k], &d.before[k], sizeof(NewSetup)) == 0) continue;
    storeSetup(*mols.document(d.order[k]), d.setups[k]);
    mols.markChanged(d.order[k]);
  }
  refreshMain();
}

void showSetupRefusal(const calc::SetupCheck& c) { alert(c.message, c.informative); }

// The event carries a handle instead of the pointer, since the list may be closed before the event
// is delivered. The receiver, listOfEvent, resolves the handle and releases it.
void postListEvent(std::uint32_t kind, ListEntry* e) {
  auto* ev = new qtgui::QvEvent(kind);
  ev->setParam(kParList, static_cast<std::int64_t>(ListHandle(e)));
  qtgui::postQvEvent(QuorvelEventTarget(), ev);
}

// Works like postListEvent, for a job record; the receiver checks with recordIsLive that the
// record still exists.
void postJobStatus(calc::JobRec* rec) {
  auto* ev = new qtgui::QvEvent(kEvJobStatus);
  ev->setParam(kParJobRecord, static_cast<std::int64_t>(JobRecordHandle(rec)));
  qtgui::postQvEvent(QuorvelEventTarget(), ev);
}

// Two kinds of failure are told apart. A malformed event sets status to kErrParam; a list closed
// in the meantime gives null with status 0, which callers treat as nothing left to do.
ListEntry* listOfEvent(const qtgui::QvEvent& e, int& status) {
  const auto h = e.param(kParList);
  if (!h) {
    status = kErrParam;
    return nullptr;
  }
  auto* entry = static_cast<ListEntry*>(qtgui::resolveHandle(static_cast<std::uint64_t>(*h), kTagList));
  qtgui::releaseHandle(static_cast<std::uint64_t>(*h));  // one handle per event
  status = 0;
  return listIsOpen(entry) ? entry : nullptr;
}

// The return codes of a list's molecules, as their documents were read back.
std::vector<calc::FinishedMolecule> finishedMolecules(const ListMolecules& list) {
  std::vector<calc::FinishedMolecule> out;
  for (int i = 0; i < list.count(); ++i) {
    // The result comes from the document, while the name is taken from the molecule itself.
    calc::FinishedMolecule f = calc::FinishedMoleculeOf(*list.document(i));
    f.name = moleculeName(list.molecule(i));
    out.push_back(f);
  }
  return out;
}

// Reads molecule i of the list again from its file, as its job left it: energies, results and
// the return code become the molecule's. The file is not held open afterwards: this
// application's own save must be able to take its lock.
int reloadMolecule(ListEntry* e, int i) {
  documents::MolDoc* d = e->list.document(i);
  // Passed in as the state before the reload and changed by it; the outcome decides the read-only
  // mark below.
  int state = d->readOnly ? calc::kDocStateReadOnly : calc::kDocStateSubmitted;
  const int st = e->list.reread(i, [&state](std::unique_ptr<documents::MolDoc>& slot) {
    // Lives only inside the callback, so what it holds is let go as soon as the molecule has been
    // read.
    calc::ReopenedFile held;
    return calc::ReloadFinishedMolecule(slot, &state, held, [](const std::string& line) { log_msg(line); });
  });
  // The document is looked up again because rereading may have replaced the object that d points
  // to.
  if (st == 0) e->list.document(i)->readOnly = state == calc::kDocStateReadOnly;
  return st;
}

// Gives a list back after its job: writable again, and its molecules as the job left them.
int reloadList(ListEntry* e) {
  // Only the in-use bit is cleared; a list that is read-only for another reason stays so.
  e->doc->readOnlyFlags &= ~kReadOnlyInUse;
  if (e->list.packagePath().empty()) e->list.setPackagePath(pathParent(listFileOf(e)));
  int first = 0;
  // One unreadable molecule does not stop the others. The first failure is what gets reported:
  // statuses 0, 5, 7 return 5.
  for (int i = 0; i < e->list.count(); ++i)
    if (const int st = reloadMolecule(e, i); st && !first) first = st;
  return first;
}

// The job status window calls this for a job that has ended. It reloads the list if it is still
// open and composes the message to show; a closed list needs no reload and gets only a plain
// completion line.
calc::ListEndMessage ListCleanup(calc::JobRec& rec) {
  calc::ListEndMessage out;
  ListEntry* e = entryForListFile(rec.listPath);
  if (!e) {
    out.message = "List \"" + rec.name + "\" has completed";
    return out;
  }
  if (const int st = reloadList(e)) {
    log_msg("ListCleanup: reopening " + rec.listPath + " failed (" + std::to_string(st) + ")\n");
    out.message = calc::ListReopenFailedMessage(rec.name, st);
  } else {
    out = calc::ComposeListEndMessage(rec.name, rec.status, finishedMolecules(e->list));
  }
  // Done whether or not the reload succeeded: the job is over, so its live output files are no
  // longer the ones to show.
  jc().live.forgetList(listFileOf(e));
  PropPaletteRefillLater();
  refreshMain();
  return out;
}

// Reloads every shown molecule read from this file.
int JobCleanup(const std::string& moleculePath) {
  for (const auto& l : app().lists)
    for (int i = 0; i < l->list.count(); ++i) {
      const std::string path = l->list.document(i)->path;
      if (path.empty() || !calc::SameFile(path, moleculePath)) continue;
      reloadMolecule(l.get(), i);
    }
  PropPaletteRefillLater();
  refreshMain();
  return 0;
}

// Callback for ListEndRecord: gives the open list's document as an opaque pointer and fills in its
// name, or returns null when the list is not open here.
void* openListFor(const std::string& listPath, std::string& name, void*) {
  ListEntry* e = entryForListFile(listPath);
  if (!e) return nullptr;
  name = calc::ListNameOfListFile(listFileOf(e));
  return e->doc;
}

// Callback for the live outputs. Kind 'L' is compared with the list files, and any other kind with
// the files of the molecules in every list.
bool documentIsOpen(const std::string& document, char kind, void*) {
  for (const auto& l : app().lists) {
    if (kind == 'L') {
      const std::string f = listFileOf(l.get());
      if (!f.empty() && calc::SameFile(f, document)) return true;
      continue;
    }
    for (int i = 0; i < l->list.count(); ++i)
      if (const std::string& p = l->list.document(i)->path; !p.empty() && calc::SameFile(p, document)) return true;
  }
  return false;
}

// A section of a molecule file copied to a private file of the runtime directory, for the
// output window to follow; "" when there is none.
std::string sectionFile(const std::string& molecule, int section, const char* stem) {
  FILE* file = std::fopen(molecule.c_str(), "rb");
  if (!file) return "";
  sKeywordArray table;
  std::string text;
  // A header that cannot be parsed counts as failure, so the section is looked for only with a
  // valid table. The file is closed before the status is examined, which covers every way out.
  const int st = ParseHeaderRecordPOSIX(file, table) == 0 ? MakeSectionBufPOSIX(file, table, section, text) : 1;
  std::fclose(file);
  std::string dir;
  if (st != 0 || posix::runtimeDirectory(dir) != 0) return "";
  // Drops the section's opening line: "BEGIN x", a line break and "text" leave "text". When there
  // is no line break the whole text goes.
  if (text.rfind("BEGIN", 0) == 0) text.erase(0, text.find('\n') == std::string::npos ? text.size() : text.find('\n') + 1);
  // The process number keeps two running copies of the application apart. Within one process the
  // name depends only on the stem, so a newer section of the same kind replaces the older file.
  const std::string path = dir + "/" + stem + std::to_string(::getpid()) + ".txt";
  return posix::replaceFile(path, text) == 0 ? path : "";
}

}  // namespace

// Made on first use and kept in the application's run state, so all events are posted to the same
// object.
QObject* QuorvelEventTarget() {
  QObject*& target = app().run.eventTarget;
  if (!target) target = new EventTarget;
  return target;
}

// The tag has to be the same when the handle is resolved, so a list handle cannot be taken for a
// job record. Each call registers a handle, and the receiver has to release it.
std::uint64_t ListHandle(ListEntry* entry) { return qtgui::registerHandle(entry, kTagList); }
std::uint64_t JobRecordHandle(calc::JobRec* rec) { return qtgui::registerHandle(rec, kTagJobRecord); }

int SendBringToFrontEvent() {
  auto* ev = new qtgui::QvEvent(kEvBringToFront);
  // The value is not used, but the handler rejects the event as malformed when the parameter is
  // absent.
  ev->setParam(kParDummy, 1);
  qtgui::postQvEvent(QuorvelEventTarget(), ev);
  return 0;
}

// Submitting takes two events: kEvSubmit leads to SubmitList, which saves the list and then posts
// kEvSubmitList, and that one starts the job through ExecBGJob. Returns 0, an error status, or
// kErrNotHandled for a kind that has no case here.
int HandleCustomQuorvelEvent(const qtgui::QvEvent& e) {
  int st = 0;
  switch (e.kind()) {
    case kEvJobStatus: {
      const auto h = e.param(kParJobRecord);
      if (!h) return kErrParam;
      auto* rec = static_cast<calc::JobRec*>(qtgui::resolveHandle(static_cast<std::uint64_t>(*h), kTagJobRecord));
      qtgui::releaseHandle(static_cast<std::uint64_t>(*h));
      // The record may have been deleted between posting and delivery. That is no error; there is
      // simply nothing to show.
      if (!rec || !recordIsLive(rec)) return 0;
      JobControlState& c = jc();
      // A window that was closed but not yet deleted still has a valid pointer, so visibility is
      // tested too and a new window is made.
      if (!c.status || !c.status->isVisible()) {
        c.status = new jobwin::JobStatusWindow(c.jobs, ListCleanup, [](int) { QApplication::beep(); },
                                                app().mainWindow);
        QObject::connect(c.status, &QDialog::finished, c.status, &QObject::deleteLater);
        c.status->show();
      }
      c.status->showRecord(rec);
      return 0;
    }
    case kEvSubmit: {
      ListEntry* entry = listOfEvent(e, st);
      return st ? st : SubmitList(entry);
    }
    case kEvSubmitList: {
      ListEntry* entry = listOfEvent(e, st);
      if (st) return st;
      if (!entry) return 0;
      st = ExecBGJob(entry);
      // ExecBGJob only returns its status, so the alert for a failed start is raised here.
      if (st) {
        alert(calc::SubmitErrorMessage(st));
        return st;
      }
      if (app().palette) app().palette->enableTools();
      return 0;
    }
    case kEvBringToFront: {
      if (!e.param(kParDummy)) return kErrParam;
      if (app().mainWindow) {
        app().mainWindow->raise();
        app().mainWindow->activateWindow();
      }
      return 0;
    }
    case kEvDatabaseLoaded: {
      const auto h = e.param(kParDatabase);
      if (!h) return kErrParam;
      auto* path = static_cast<std::string*>(qtgui::resolveHandle(static_cast<std::uint64_t>(*h), kTagText));
      if (!path) return kErrParam;
      qtgui::releaseHandle(static_cast<std::uint64_t>(*h));
      // The path goes into the settings in memory and into the stored preference, so both agree
      // before the preferences are written.
      app().workspace.settings().mainPreferences.stdNamesDatabasePath = *path;
      SetMainPrefString(*path, "StdNamesDatabasePath");
      // Clears the lowest bit and keeps the other alert flags: 5 becomes 4.
      app().workspace.settings().mainPreferences.alertNagFlags &= ~1;
      WriteMainPreferences(app().workspace.settings());
      DatabaseFinishedLoading();
      return 0;
    }
    case kEvPropertyPane:
      // The event is handed on unchanged to code with its own constant for this kind. The build
      // fails if the two numbers ever differ.
      static_assert(kEvPropertyPane == spreadsheet::kEvSwapPropPane);
      return spreadsheet::HandleSwapPropPaneQvEvent(e);
    case kEvDatabaseHits:
    case kEvDatabaseProgress:
    case kEvDatabaseSearchDone:
    case kEvDatabaseRetrieved:
    case kEvDatabaseRetrieveDone:
      return HandleDatabaseEvent(e);
    default:
      // Vibrations belong to a window this application does not have yet: passed on like any
      // other kind.
      return kErrNotHandled;
  }
}

// Can be called repeatedly: a running server is kept.
int RawMakeTCPServerSocketForCarbonApp() {
  JobControlState& c = jc();
  if (c.server) return 0;
  c.server = std::make_unique<jobwin::XactionServer>();
  if (!c.server->listen()) {
    // A server that could not listen is removed, so ServerPort reports 0 and the next call tries
    // again.
    c.server.reset();
    return kErrParam;
  }
  c.server->setLog(log_msg);
  // The server is also the context object of the connection, so the handler is disconnected when
  // the server goes.
  QObject::connect(c.server.get(), &jobwin::XactionServer::transactionReceived, c.server.get(),
                   [](const calc::Xaction& x) { HandleXaction(x); });
  return 0;
}

void ReleaseCarbonAppTCPSocket() { jc().server.reset(); }

// 0 means that no server is running; RawMakeTCPServerSocketForCarbonApp has to succeed before the
// port is of use.
int ServerPort() { return jc().server ? jc().server->port() : 0; }

// Read from the environment at each call. Trailing slashes are removed so that callers can append
// "/name": "/opt/x//" becomes "/opt/x", while a lone "/" is kept. Empty when the variable is not
// set.
std::string SharedSupportFolder() {
  const char* q = std::getenv("QUOR_EXEC");
  std::string s = q ? q : "";
  while (s.size() > 1 && s.back() == '/') s.pop_back();
  return s;
}

int EstablishFEMonitorConnection() {
  // The server has to listen first, because its port is passed to the monitor in the next call.
  if (RawMakeTCPServerSocketForCarbonApp()) return kErrParam;
  int port = 0;
  const int st = calc::EstablishFEMonitorConnection(SharedSupportFolder(), ServerPort(), &port);
  log_msg("EstablishMonitorConnection: status " + std::to_string(st) + ", monitor port " + std::to_string(port) + "\n");
  return st;
}

// Acts on one message from the job side. List ends are turned into a posted event, so the status
// window opens from the event loop and not from inside the server's signal.
void HandleXaction(const calc::Xaction& x) {
  JobControlState& c = jc();
  // A getBlock message is let through whoever submitted the job, because the monitor window is
  // reloaded for other applications' jobs too.
  if (x.verb != calc::XactionVerb::getBlock && !calc::ForThisApplication(x)) {
    log_msg("PX: news of another application's job (pid " + std::to_string(x.submitter) + ") left alone\n");
    return;
  }
  switch (x.verb) {
    case calc::XactionVerb::unloadMolecule:
      JobCleanup(x.path);
      break;
    case calc::XactionVerb::unloadList:
      // No record means that there is nothing to announce, and no event is posted.
      if (calc::JobRec* rec = calc::ListEndRecord(c.jobs, x.path, x.status, x.pid, openListFor, nullptr, log_msg))
        postJobStatus(rec);
      break;
    case calc::XactionVerb::openList:
      // A list already open is not opened twice. The message names the list file, while opening
      // takes the package folder around it.
      if (calc::OpensListHere(x) && !entryForListFile(x.path)) DoAEOpenDocuments({pathParent(x.path)});
      break;
    case calc::XactionVerb::outputPath:
      if (c.live.apply(x, documentIsOpen, nullptr, log_msg))
        for (auto& [list, w] : c.outputs)
          if (w) w->scan();
      break;
    case calc::XactionVerb::getBlock:
      if (c.monitor) c.monitor->reload();
      break;
    case calc::XactionVerb::ignored:
      break;
  }
}

std::string& BackEndArchitecture() { return jc().architecture; }

// Finds the back ends and the monitor's architecture for the present support folder. Callers can
// invoke it before every use, since the probe is run again only when the folder has changed.
void SubmitOptionsSetDefault() {
  JobControlState& c = jc();
  const std::string support = SharedSupportFolder();
  if (c.probedFolder == support) return;
  // Recorded before the probe runs, so a failing probe is not repeated at each call.
  c.probedFolder = support;
  calc::ArchChoice a;
  const int st = calc::RunArchProbe(support, a);
  log_msg("getNativeArch: probe status " + std::to_string(st) + ", back ends " + a.backEnd + ", monitor " + a.monitor + "\n");
  c.monitorArch = a.monitor;
  // Without a folder of that name the runners choose for themselves (an -r naming nothing
  // would find no back ends).
  struct stat sb;
  c.architecture = ::stat((support + "/" + a.backEnd).c_str(), &sb) == 0 && S_ISDIR(sb.st_mode) ? a.backEnd : "";
}

calc::JobRecList& JobRecords() { return jc().jobs; }

// Opens the full or the reduced dialog on copies of the current list's molecules and returns at
// once. Edits reach the list only through the finished handler, and only when the dialog was
// accepted.
int ShowCalcDialog(bool reduced) {
  ListEntry* e = app().current;
  if (!e || e->list.empty()) return kErrNotHandled;
  jobwin::CalcDialogInput in;
  auto mols = gatherMolecules(e, in);
  const bool option = QGuiApplication::queryKeyboardModifiers() & Qt::AltModifier;
  // Submitting is posted and not called directly, so it runs from the event loop after the
  // dialog's own handler has returned.
  auto submit = [e] { postListEvent(kEvSubmit, e); };
  QDialog* d = reduced ? static_cast<QDialog*>(new jobwin::ReducedCalcDialog(in, option, showSetupRefusal, submit,
                                                                              app().mainWindow))
                       : new jobwin::CalcDialog(in, showSetupRefusal, submit, app().mainWindow);
  // The handler holds the gathered molecules, so the pointers given to the dialog stay valid until
  // the dialog and this connection are deleted.
  QObject::connect(d, &QDialog::finished, d, [d, mols](int result) {
    if (result == QDialog::Accepted) storeCommitted(*mols);
    d->deleteLater();
  });
  jc().calcDialog = d;
  d->show();
  return 0;
}

// Checks and saves the list, reaches the monitor, and then posts the event that starts the job.
// The checks come first, so a list that cannot be submitted is neither saved nor switched to
// another mode. A list that is no longer open is quietly ignored.
int SubmitList(ListEntry* e) {
  if (!e || !listIsOpen(e)) return 0;
  SubmitOptionsSetDefault();
  if (calc::ArchitectureUnknown(BackEndArchitecture())) {
    const auto texts = calc::UnknownArchitectureAlert();
    alert(texts.first, texts.second);
    return -1;
  }
  // A list whose files a job holds can be neither saved nor submitted again until the job ends.
  if (e->doc->readOnlyFlags & kReadOnlyInUse) {
    FriendlyError(kErrFileBusy, calc::ListNameOfListFile(listFileOf(e)), "submitted");
    return kErrFileBusy;
  }
  // A list without a package of its own, or read from a lone molecule file, is saved as
  // native molecule files in a package.
  if (listFileOf(e).empty())
    for (int i = 0; i < e->list.count(); ++i) e->list.markChanged(i);
  // The job reads the files on disk, so unsaved edits have to be written before it starts.
  if (const int st = SaveWithAutoPrompt(e->doc, fourCC("save"))) return st;
  // Saving may show a prompt, during which the list can be closed or left without a file, so both
  // are tested again.
  if (!listIsOpen(e) || listFileOf(e).empty()) return molecule::kErrCancelled;
  switchMainMode(fourCC("View"));
  if (const int st = EstablishFEMonitorConnection()) {
    alert("Quorvel KN was unable to make a connection to the Quorvel Job Monitor.");
    return st;
  }
  postListEvent(kEvSubmitList, e);
  return 0;
}

// Starts the job for a saved list. The return value is 0 once the runner has started; on failure
// the caller shows the alert. SubmitList has already made sure of the server and the saved file.
int ExecBGJob(ListEntry* e) {
  if (!e || !listIsOpen(e)) return kErrParam;
  const std::string listPath = listFileOf(e);
  if (listPath.empty()) return kErrBadFileRef;
  int port = 0;
  // Asked again here to obtain the monitor's port, which is passed on to the job.
  if (const int st = calc::EstablishFEMonitorConnection(SharedSupportFolder(), ServerPort(), &port)) return st;
  DocInfo* doc = e->doc;
  const calc::SubmitOutcome out =
      calc::ExecBGJob(jc().jobs, SharedSupportFolder(), listPath, calc::ListNameOfListFile(listPath), doc,
                      BackEndArchitecture(), port, [doc](bool submitted) {
                        // While the job holds the list its document may not be written.
                        if (submitted) doc->readOnlyFlags |= kReadOnlyInUse;
                        else doc->readOnlyFlags &= ~kReadOnlyInUse;
                      });
  refreshMain();
  log_msg(calc::SubmitWaitLogLine(out));
  log_msg("SubmitJob: runner start status " + std::to_string(out.error) + "\n");
  if (out.error) return out.error;
  // Closes the list's earlier output window; the next OpenOutputWindow makes a new one.
  jc().closeOutputOf(e);
  postJobStatus(out.record);
  return 0;
}

int ShowSubmitOptions() {
  ListEntry* e = app().current;
  SubmitOptionsSetDefault();
  // The list may be closed before the user confirms, so the callback tests the pointer that it
  // captured.
  auto* d = new jobwin::SubmitOptionsDialog(BackEndArchitecture(), SharedSupportFolder(), [e] {
    if (listIsOpen(e)) SubmitList(e);
  }, app().mainWindow);
  QObject::connect(d, &QDialog::finished, d, &QObject::deleteLater);
  // The dialog blocks the other windows, but show returns at once; it deletes itself when
  // finished.
  d->setWindowModality(Qt::ApplicationModal);
  d->show();
  return 0;
}

int ShowMonitor() {
  JobControlState& c = jc();
  // The probe comes first because the window receives the monitor's architecture only when it is
  // created.
  SubmitOptionsSetDefault();
  if (!c.monitor) {
    c.monitor = new jobwin::MonitorWindow({}, c.monitorArch);
    c.monitor->setAttribute(Qt::WA_DeleteOnClose);
  }
  c.monitor->reload();
  c.monitor->show();
  c.monitor->raise();
  return 0;
}

// Each list has at most one output window: an existing one is brought forward and rescanned,
// otherwise a new one is made and remembered under its list.
int OpenOutputWindow() {
  JobControlState& c = jc();
  ListEntry* e = app().current;
  if (!e) return kErrNotHandled;
  QPointer<jobwin::OutputWindow> w = c.outputOf(e);
  if (!w) {
    const bool extended = app().workspace.settings().mainPreferences.expertMode != 0;
    // The window calls this to learn which file to show for a choice. It returns a path and fills
    // in the title, or returns "" when there is nothing to show. The current molecule is looked up
    // at each call, so the window follows the selection.
    auto source = [e](jobwin::OutputChoice choice, std::string& name) -> std::string {
      if (!listIsOpen(e)) return "";
      const std::string listFile = listFileOf(e);
      const documents::MolDoc* m = e->list.document(e->list.current());
      const std::string sourcePath = m ? m->path : "";
      switch (choice) {
        case jobwin::OutputChoice::list: {
          name = calc::ListNameOfListFile(listFile);
          // While a job runs its live file is preferred; otherwise the list file itself is shown.
          const std::string live = jc().live.outputFor(listFile, 'L');
          return live.empty() ? listFile : live;
        }
        case jobwin::OutputChoice::output:
        case jobwin::OutputChoice::verbose: {
          if (!m) return "";
          name = moleculeName(m->molecule());
          const char kind = choice == jobwin::OutputChoice::output ? 'M' : 'V';
          // A finished molecule's working folder is gone; its output is in its file again.
          const std::string live = sourcePath.empty() ? "" : jc().live.outputFor(sourcePath, kind);
          struct stat sb;
          // lstat does not follow links, so only a regular file at that very path counts. Anything
          // else falls back to the section stored in the molecule file.
          if (!live.empty() && ::lstat(live.c_str(), &sb) == 0 && S_ISREG(sb.st_mode)) return live;
          return sourcePath.empty() ? ""
                                       : sectionFile(sourcePath, kind == 'M' ? kSecOutput : kSecVOutput,
                                                     kind == 'M' ? "QuorvelOutput_" : "QuorvelVerbose_");
        }
        case jobwin::OutputChoice::archive:
        case jobwin::OutputChoice::propertyArchive:
          if (!m || sourcePath.empty()) return "";
          name = moleculeName(m->molecule());
          return sectionFile(sourcePath,
                             choice == jobwin::OutputChoice::archive ? kSecArchive : kSecPropArc,
                             choice == jobwin::OutputChoice::archive ? "QuorvelArchive_" : "QuorvelProperties_");
      }
      return "";
    };
    w = new jobwin::OutputWindow(source, extended);
    w->setAttribute(Qt::WA_DeleteOnClose);
    // A second output window cascades over the one in front.
    QPointer<jobwin::OutputWindow> front;
    // The loop does not stop at the first match, so the last visible window in the vector is the
    // one to cascade from.
    for (auto& [list, other] : c.outputs)
      if (other && other->isVisible()) front = other;
    if (front)
      if (QScreen* screen = front->screen())
        w->setGeometry(qtgui::cascadedWindowRect(w->geometry(), front->geometry(), screen->availableGeometry()));
    // Entries of closed windows are dropped before the new one is added, so the vector does not
    // grow with every window opened.
    std::erase_if(c.outputs, [](const auto& o) { return !o.second; });
    c.outputs.emplace_back(e, w);
  }
  w->show();
  w->raise();
  w->scan();
  return 0;
}

// Null again once the finished dialog has been deleted.
QDialog* CalcDialogWindow() { return jc().calcDialog; }
// A window that was closed but still awaits deletion is not reported.
QDialog* JobStatusWindowShown() { return jc().status && jc().status->isVisible() ? jc().status.data() : nullptr; }
QWidget* MonitorWindowShown() { return jc().monitor; }
QWidget* OutputWindowShown() { return app().current ? jc().outputOf(app().current).data() : nullptr; }

// Drops what the job state keeps about a list. Status events already posted for the deleted record
// do no harm, since the handler finds it missing from the record list.
void ForgetListForJobs(ListEntry* entry) {
  JobControlState& c = jc();
  c.closeOutputOf(entry);
  if (calc::JobRec* rec = c.jobs.findJobRecForListDocPtr(entry ? entry->doc : nullptr)) c.jobs.deleteJobRec(rec);
}

void ReleaseJobControl() {
  JobControlState& c = jc();
  // The windows are deleted through the event loop, not at once, so this may be called from code
  // that one of them is still running.
  for (QWidget* w : {static_cast<QWidget*>(c.calcDialog.data()), static_cast<QWidget*>(c.status.data()),
                     static_cast<QWidget*>(c.monitor.data())})
    if (w) w->deleteLater();
  for (auto& [list, w] : c.outputs)
    if (w) w->deleteLater();
  c.outputs.clear();
  c.jobs.deleteJobRec(nullptr);
}

}  // namespace qv::shell
