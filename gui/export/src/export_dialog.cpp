/*
 * Takes an export from a kind code to a written file. ExportFile turns away what cannot be
 * exported, starts a movie or saves the list where the kind needs it, and then runs the dialog.
 * Inside the dialog setKind keeps title, proposed name, format row and option pop-up in step, both
 * at construction and when the user picks another format. The kind may therefore differ from the
 * one asked for, so writeExport reads it back from the accepted dialog before choosing between the
 * capture's writers and documents::DoExport. Writer statuses go back to the caller unchanged.
 */
#include "qv/export/export_dialog.h"

#include <sys/stat.h>

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardItemModel>
#include <cstring>

#include "qv/qtgui/alerts.h"

using qv::formats::kErrBadParam;
using qv::formats::kErrCancelled;
using qv::qtgui::NewCenteredAlert;
using qv::qtgui::kCautionAlert;
using qv::qtgui::kStopAlert;

namespace qv::exporting {
namespace {

// The kinds in the order the format pop-up lists them.
const char* const kOrder[] = {"JPEG", "PICT", "PNGf", "MooV", "Macr", "Sybl", "Syb2", "pdb ", "xyz ", "xyzj", "sdf ", "skc ",
                              "tgf ", "Smil", "QINP", "QLST", "Qani", "Qstp", "PCss", "Stab", "devi", "tgz "};

bool isPicture(const std::string& k) { return k == "JPEG" || k == "PICT" || k == "PNGf"; }
// Decides both whether the charge pop-up shows and whether its choice is remembered after the
// export.
bool takesCharges(const std::string& k) { return k == "Macr" || k == "Syb2"; }

QString formatName(const documents::ExportKind& k) {
  const QString t = QString::fromLatin1(k.title);
  // The longer prefix is tested first; the shorter one would match too and leave "as " in front of
  // the name.
  if (t.startsWith("Export as ")) return t.mid(10);
  if (t.startsWith("Export ")) return t.mid(7);
  return t;
}

bool exists(const std::string& path) {
  struct stat st {};
  // lstat does not follow links, so a link whose target is gone still counts as existing.
  return ::lstat(path.c_str(), &st) == 0;
}

std::string proposedName(const documents::ExportKind& k, const documents::ListDoc* list, int current) {
  if (list) return documents::ExportProposedName(k, *list, current);
  // A movie saved after the window's last molecule went: there is no list to name it after.
  std::string n = k.nameFormat;
  const size_t at = n.find("%@");
  // A format of "%@.mov", for example, would give "Untitled.mov".
  if (at != std::string::npos) n.replace(at, 2, "Untitled");
  return n;
}

// Why an archive or a disk image was not made, from the status of its export.
std::string packageFailure(const std::string& k, int r) {
  // Named statuses are tested before the sign. Of the rest, negative ones are reported as failures
  // before the tool ran, positive ones as its own exit status: 2 for 'tgz ' reads "'tar' ended
  // with status 2."
  if (r == documents::kErrNoPath) return "The list must be saved first.";
  if (k == "devi") {
    if (r == documents::kDiskImageUnavailable) return "Making disk images is not available in this installation.";
    if (r < 0) return "The list's files could not be copied (error " + std::to_string(r) + ").";
    return "The disk-image maker ended with status " + std::to_string(r) + ".";
  }
  if (r < 0) return "'tar' could not be started.";
  return "'tar' ended with status " + std::to_string(r) + ".";
}

int writeExport(const ExportDialog& d, documents::ListDoc* list, int current, const ExportCapture& capture) {
  const std::string k = d.kind(), name = d.fileName(), folder = d.folder();
  const std::string path = folder + "/" + name;
  // No test of the writer is needed here: a picture can be chosen only when ExportKindOffered
  // found one.
  if (isPicture(k)) return capture.image(k, path, d.sizeChoice() == 1);
  if (k == "MooV") return capture.endMovie(name, folder);
  if (k == "Stab") return capture.spreadsheetText ? capture.spreadsheetText(name, folder) : kErrBadParam;
  if (!list) return kErrBadParam;
  const bool package = k == "tgz " || k == "devi";
  // ExportFile saves only for the kind it was called with. If the user switched to a package in
  // the dialog, a list that has no path yet is saved here.
  if (package && list->path.empty() && capture.saveList) {
    if (const int r = capture.saveList()) return r;
  }
  documents::ExportOptions o;
  // The pop-up counts from "None" at 0, the writer's option from -1: ESP (1) is passed as 0,
  // Natural (3) as 2.
  o.charges = d.chargeChoice() - 1;
  o.diskImageTool = capture.diskImageTool;
  const int r = documents::DoExport(k.c_str(), *list, current, folder, name, o);
  // The preference holds the pop-up index itself, without the shift above, because the constructor
  // feeds it straight to setCurrentIndex. It is stored whether or not the export succeeded.
  if (takesCharges(k)) documents::StoreExportChargeType(d.chargeChoice());
  // The archive and the disk image come from other programs, whose failures no writer reports.
  if (package && r != 0) {
    NewCenteredAlert(kStopAlert, "\"" + name + "\" could not be made.", packageFailure(k, r), "", "", "", 0);
  }
  return r;
}

}  // namespace

bool ExportKindOffered(const std::string& code, const ExportCapture& capture) {
  const documents::ExportKind* k = documents::FindExportKind(code.c_str());
  // A code missing from the table of kinds is refused before the capture is looked at.
  if (!k) return false;
  if (isPicture(code)) return bool(capture.image);
  // A movie can be written only while a recording runs; starting one is left to ExportFile.
  if (code == "MooV") return capture.endMovie && capture.recording && capture.recording();
  if (code == "Stab") return bool(capture.spreadsheetText);
  if (code == "devi") return !capture.diskImageTool.empty();
  return true;
}

// The list pointer is kept, not copied, since setKind needs it for each new proposed name. The
// list has to outlive the dialog.
ExportDialog::ExportDialog(const std::string& kind, const documents::ListDoc* list, int current,
                           const ExportCapture& capture, const std::string& folder, QWidget* parent)
    : QDialog(parent), list_(list), current_(current) {
  setModal(true);
  auto* grid = new QGridLayout(this);
  grid->addWidget(new QLabel("Save As:"), 0, 0, Qt::AlignRight);
  name_ = new QLineEdit;
  name_->setObjectName("name");
  name_->setMinimumWidth(300);
  grid->addWidget(name_, 0, 1, 1, 2);
  grid->addWidget(new QLabel("Where:"), 1, 0, Qt::AlignRight);
  where_ = new QLineEdit(QString::fromStdString(folder));
  where_->setObjectName("where");
  grid->addWidget(where_, 1, 1);
  auto* choose = new QPushButton("Choose…");
  choose->setObjectName("choose");
  grid->addWidget(choose, 1, 2);
  connect(choose, &QPushButton::clicked, this, [this] {
    const QString dir = QFileDialog::getExistingDirectory(this, "Where", where_->text(), QFileDialog::DontUseNativeDialog);
    if (!dir.isEmpty()) where_->setText(dir);
  });
  grid->addWidget(new QLabel("Format:"), 2, 0, Qt::AlignRight);
  format_ = new QComboBox;
  format_->setObjectName("format");
  auto* model = new QStandardItemModel(format_);
  for (const char* code : kOrder) {
    const documents::ExportKind* k = documents::FindExportKind(code);
    if (!k) continue;
    auto* item = new QStandardItem(formatName(*k));
    // setData without a role stores under Qt::UserRole + 1, so setKind and kindChosen must name
    // that role when they look up a code. The length 4 keeps the trailing space of codes such as
    // 'pdb '.
    item->setData(QString::fromLatin1(code, 4));
    // Without a list only the movie of the view is there to export.
    item->setEnabled(ExportKindOffered(code, capture) && (list || std::strcmp(code, "MooV") == 0));
    model->appendRow(item);
  }
  format_->setModel(model);
  grid->addWidget(format_, 2, 1, 1, 2);

  // The option pop-up: one row, showing the size or the charge choice for the kinds that take one.
  optionLabel_ = new QLabel;
  grid->addWidget(optionLabel_, 3, 0, Qt::AlignRight);
  auto* options = new QHBoxLayout;
  size_ = new QComboBox;
  size_->setObjectName("size");
  size_->addItem(QString("High resolution (%1x)").arg(capture.highResolution));
  size_->addItem("Screen size");
  charges_ = new QComboBox;
  charges_->setObjectName("charges");
  for (const char* c : {"None", "ESP", "Mulliken", "Natural"}) charges_->addItem(c);
  charges_->setCurrentIndex(documents::ReadExportChargeType());
  options->addWidget(size_);
  options->addWidget(charges_);
  options->addStretch();
  grid->addLayout(options, 3, 1, 1, 2);

  auto* box = new QDialogButtonBox;
  box->addButton(QDialogButtonBox::Cancel);
  QPushButton* save = box->addButton(QDialogButtonBox::Save);
  save->setObjectName("save");
  save->setDefault(true);
  // Save goes through the override of accept, which asks before an existing file is replaced.
  connect(box, &QDialogButtonBox::accepted, this, &ExportDialog::accept);
  connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
  grid->addWidget(box, 4, 0, 1, 3);
  const auto nameUsable = [this, save] {
    const QString n = name_->text();
    // The name is joined to the folder with a slash, so it must be a single path component: "a/b"
    // would point into another folder, and "." and ".." are folders themselves.
    save->setEnabled(!n.isEmpty() && !n.contains('/') && n != "." && n != ".." && !where_->text().isEmpty());
  };
  connect(name_, &QLineEdit::textChanged, this, nameUsable);
  connect(where_, &QLineEdit::textChanged, this, nameUsable);
  // activated fires only for a choice by the user, so the setCurrentIndex in setKind does not call
  // back into kindChosen.
  connect(format_, &QComboBox::activated, this, &ExportDialog::kindChosen);
  // Comes after all the widgets exist, because setKind writes to the name, format, size, charges
  // and label fields.
  setKind(kind);
  // Called once by hand so that Save has the right state even if no text change was signalled, as
  // when setKind did not know the kind and left the name empty.
  nameUsable();
}

std::string ExportDialog::fileName() const { return name_->text().toStdString(); }
std::string ExportDialog::folder() const { return where_->text().toStdString(); }
int ExportDialog::sizeChoice() const { return size_->currentIndex(); }
int ExportDialog::chargeChoice() const { return charges_->currentIndex(); }

void ExportDialog::setKind(const std::string& kind) {
  const documents::ExportKind* k = documents::FindExportKind(kind.c_str());
  // An unknown code leaves the dialog as it was.
  if (!k) return;
  kind_ = std::string(k->code, 4);
  setWindowTitle(QString::fromLatin1(k->title));
  // Replaces whatever the user had typed, so a change of format also discards an edited name.
  name_->setText(QString::fromStdString(proposedName(*k, list_, current_)));
  const int row = format_->findData(QString::fromLatin1(k->code, 4), Qt::UserRole + 1);
  if (row >= 0) format_->setCurrentIndex(row);
  // The size choice is not remembered: a picture starts at high resolution whatever the
  // remembered charge choice is.
  size_->setVisible(isPicture(kind_));
  charges_->setVisible(takesCharges(kind_));
  optionLabel_->setText(isPicture(kind_) ? "Graphic Size:" : takesCharges(kind_) ? "Charges:" : "");
}

// Stops only the user; setKind still works from code.
void ExportDialog::lockKind() { format_->setEnabled(false); }

void ExportDialog::kindChosen(int index) {
  setKind(format_->itemData(index, Qt::UserRole + 1).toString().toStdString());
}

void ExportDialog::accept() {
  const std::string path = folder() + "/" + fileName();
  if (exists(path)) {
    const int answer = NewCenteredAlert(kCautionAlert, "\"" + fileName() + "\" already exists. Do you want to replace it?",
                                        "A file or folder with the same name already exists in the folder you chose.",
                                        "Replace", "Cancel");
    // 1 is the first button, "Replace". Any other answer returns without closing, so the user can
    // pick another name. Nothing is deleted here.
    if (answer != 1) return;
  }
  QDialog::accept();
}

int ExportFile(const std::string& given, documents::ListDoc* list, int current, const ExportCapture& capture,
               QWidget* parent, const std::string& folderIn) {
  std::string kind = given;
  if (kind == "MooV") {
    if (!capture.recording || !capture.endMovie) return 0;
    // The first call ends here with the start's status and shows no dialog; a later call finds the
    // recording running and goes on to ask for a name.
    if (!capture.recording()) return capture.startMovie ? capture.startMovie() : 0;
  } else {
    if (!list || !ExportKindOffered(kind, capture)) return 0;
    // The switch happens before the dialog is built, so title, name and format row open on the
    // whole-list kind.
    if (kind == "xyz " && (QApplication::queryKeyboardModifiers() & Qt::AltModifier)) kind = "xyzj";
    if ((kind == "tgz " || kind == "devi") && capture.saveList) {
      // A failed or cancelled save ends the export before any dialog appears, and its status is
      // returned.
      if (const int r = capture.saveList()) return r;
    }
  }
  std::string folder = folderIn;
  if (folder.empty()) folder = QDir::homePath().toStdString();
  ExportDialog d(kind, list, current, capture, folder, parent);
  // The movie dialog is about the recording: it writes nothing else.
  if (kind == "MooV") d.lockKind();
  const bool accepted = d.exec() == QDialog::Accepted;
  if (!accepted) {
    // The dialog's kind is tested, not the one passed in, because that is what the user was
    // cancelling.
    if (d.kind() == "MooV" && capture.abortMovie) capture.abortMovie();
    return kErrCancelled;
  }
  // The dialog is closed but still alive here, so its fields can be read.
  return writeExport(d, list, current, capture);
}

}  // namespace qv::exporting
