// A chemist's day walked through the application's windows as a user clicks them: files written
// by RDKit and Open Babel, a molecule built with the kit and optimised at HF/3-21G with its
// frequencies and a surface, a sheet of six drugs with a rule column sorted and copied, a scatter
// plot given its least-squares line, the IR spectrum, a name retrieved, a phenyl searched for, the
// lists saved, the application quit and the lists opened again. Each step leaves a picture in
// QV_WALK_SHOTS (the test's folder without it).
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <thread>

#include "qv/builder/kit/model_kit.h"
#include "qv/builder/kit/smiles_dialog.h"
#include "qv/documents/list_doc.h"
#include "qv/documents/moldoc.h"
#include "qv/grid/lw_view.h"
#include "qv/documents/properties.h"
#include "qv/jobs/monitor_discovery.h"
#include "qv/jobwin/calc_dialog.h"
#include "qv/jobwin/job_status_window.h"
#include "qv/namedb/browser.h"
#include "qv/namedb/database.h"
#include "qv/namedb/retrieve_dialog.h"
#include "qv/plot/band_plots.h"
#include "qv/plot/plot_add_dialog.h"
#include "qv/plot/plot_panes.h"
#include "qv/plot/plot_shapes.h"
#include "qv/plot/plot_yaxis_table.h"
#include "qv/plot/plots.h"
#include "qv/shell/kit_wiring.h"
#include "qv/shell/namedb_wiring.h"
#include "qv/shell/sheet_windows.h"
#include "qv/spreadsheet/prop_palette.h"
#include "qv/surfacegui/surface_add_dialog.h"
#include "qv/surfacegui/surface_palette.h"
#include "qv/viewer/glx.h"
#include "shell_fixture.h"

using qv::molecule::MoleculeRecord;
using qv::molecule::fourCC;

using namespace guitest;
namespace fs = std::filesystem;

namespace {

const std::string kFormats = std::string(QV_FORMAT_FIXTURES);

// The stored numbers of the day (tests/reference/day/day_reference.txt): "kind name values...".
std::map<std::string, std::vector<double>> dayReference() {
  std::ifstream in(std::string(QV_DAY_REFERENCE) + "/day_reference.txt");
  std::map<std::string, std::vector<double>> out;
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream words(line);
    std::string kind, name;
    words >> kind >> name;
    for (double v; words >> v;) out[kind + " " + name].push_back(v);
  }
  return out;
}

// Pixels unlike the picture's corner: how much of it is drawn on.
double drawnFraction(const QImage& img) {
  if (img.isNull()) return 0;
  const QRgb corner = img.pixel(0, 0);
  long differ = 0;
  for (int y = 0; y < img.height(); y += 2)
    for (int x = 0; x < img.width(); x += 2) differ += img.pixel(x, y) != corner;
  return double(differ) / (double(img.width() / 2 + 1) * (img.height() / 2 + 1));
}

class DayWalk : public ViewShell {
 protected:
  std::string shots;
  void SetUp() override {
    ViewShell::SetUp();
    const char* e = std::getenv("QV_WALK_SHOTS");
    shots = e && *e ? std::string(e) : dir / "shots";
    fs::create_directories(shots);
    if (const char* x = std::getenv("QUOR_EXEC")) savedExec_ = x;
    ::setenv("QUOR_EXEC", (std::string(QV_SUPPORT_DIR) + "/").c_str(), 1);
    app().mainWindow->resize(960, 720);
    processEvents(30);
  }
  void TearDown() override {
    ViewShell::TearDown();
    pid_t monitor = 0;
    qv::jobs::findMonitorPID(monitor);
    if (monitor > 0) {
      ::kill(monitor, SIGTERM);
      for (int i = 0; i < 500 && ::kill(monitor, 0) == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (savedExec_.empty()) ::unsetenv("QUOR_EXEC");
    else ::setenv("QUOR_EXEC", savedExec_.c_str(), 1);
  }
  // The window's picture as the user sees it (the GL view's own pixels drawn into a grab that
  // leaves it blank), saved as <name>.png.
  QImage shoot(QWidget* w, const std::string& name) {
    processEvents(40);
    QImage picture = w->grab().toImage();
    if (w == app().mainWindow) {
      viewer()->repaint();
      const QImage view = viewer()->grabFramebuffer();
      QPainter p(&picture);
      p.drawImage(viewer()->mapTo(app().mainWindow, QPoint(0, 0)), view);
    }
    EXPECT_TRUE(picture.save(QString::fromStdString(shots + "/" + name + ".png"))) << name;
    return picture;
  }
  QImage viewPicture() {
    viewer()->repaint();
    return viewer()->grabFramebuffer();
  }
  // The file dialog that shows next is answered with this name in the test's folder.
  struct SaveAnswer {
    QTimer timer;
    int asked = 0;
    SaveAnswer(const fs::path& folder, const std::string& name) {
      timer.setInterval(20);
      QObject::connect(&timer, &QTimer::timeout, [this, folder, name] {
        auto* d = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!d || !d->isVisible()) return;
        ++asked;
        d->setDirectory(QString::fromStdString(folder.string()));
        if (auto* field = d->findChild<QLineEdit*>("fileNameEdit")) field->setText(QString::fromStdString(name));
        QMetaObject::invokeMethod(d, "accept", Qt::QueuedConnection);
      });
      timer.start();
    }
  };
  static void choose(QComboBox* box, const char* item) {
    const int i = box->findText(item);
    ASSERT_GE(i, 0) << item;
    box->setCurrentIndex(i);
    Q_EMIT box->activated(i);
  }
  SheetWindow* sheet() { return app().current ? spreadsheetOf(app().current->list.record()) : nullptr; }
  void clickCell(int row, int col) {
    QWidget* vp = sheet()->view()->viewport();
    const QPoint at(110 * col + 60, 20 * row + 10);
    QTest::mouseClick(vp, Qt::LeftButton, Qt::NoModifier, at);
    processEvents(10);
  }

 private:
  std::string savedExec_;
};

}  // namespace

TEST_F(DayWalk, FromOtherProgramsFilesToResultsAndBackAgain) {
  const auto reference = dayReference();
  ASSERT_EQ(reference.count("energy formaldehyde"), 1u);
  ASSERT_TRUE(spin([] { return GetStandardNamesDB() && GetStandardNamesDB()->loaded(); }, 10000));

  // 1. Files of other programs, each from the command line: one list per file, a list of many
  // molecules for a file of many.
  struct FileCase {
    std::string file, answer;  // the answer to the reader's question, if it asks one
    int molecules, atomsOfFirst, bondsOfFirst;
  };
  const FileCase files[] = {
      {"rdkit/set_v2000.sdf", "", 41, 12, 12},
      {"obabel/set.sdf", "", 41, 12, 12},
      {"obabel/m11.mol2", "", 1, 28, 27},
      {"obabel/m08.pdb", "", 1, 22, 22},
      {"rdkit/set.xyz", "", 41, 12, 12},
      {"obabel/set.xyz", "", 41, 12, 12},
      // A ligand's HETATM records without CONECT: the bonds come when the user asks for them.
      {"rdkit-data/1d4i_BEG.pdb", "Add Bonds", 1, 47, 52},
  };
  for (const FileCase& c : files) {
    SCOPED_TRACE(c.file);
    const size_t before = app().lists.size();
    alerts().clear();
    if (!c.answer.empty()) alerts().answers = {c.answer};
    ASSERT_EQ(DoAEOpenDocuments({ownCopy(kFormats + "/" + c.file)}), 0);
    processEvents(20);
    ASSERT_EQ(app().lists.size(), before + 1);
    EXPECT_EQ(app().current->list.count(), c.molecules);
    const MoleculeRecord* first = app().current->list.molecule(0);
    EXPECT_EQ(atomCount(first), c.atomsOfFirst);
    EXPECT_EQ(first->mainStructure->linkCount, c.bondsOfFirst);
    // Asked to add bonds, then hydrogens (not added), then told what was added.
    EXPECT_EQ(alerts().shown.size(), c.answer.empty() ? 0u : 3u);
  }
  alerts().clear();
  // The ligand from the PDB file, as the last thing opened shows it.
  app().mainWindow->refresh();
  EXPECT_GT(drawnFraction(viewPicture()), 0.02);
  shoot(app().mainWindow, "walk_01_pdb_ligand");

  // 2. Formaldehyde built in the kit: a SMILES fragment placed by a click in a new molecule.
  ASSERT_EQ(QuorvelCommandHandler(fourCC("new ")), 0);
  processEvents(30);
  builder::kit::ModelKit* kit = modelKit();
  ASSERT_NE(kit, nullptr);
  kit->ModelKitMakeFromSmilesString();
  ASSERT_NE(kit->smilesDialog(), nullptr);
  kit->smilesDialog()->optimiseBox()->setChecked(false);
  kit->smilesDialog()->smilesBox()->setText("C=O");
  kit->smilesDialog()->commandOK();
  processEvents(30);
  switchMainMode(fourCC("Addf"));
  click(QPoint(viewer()->width() / 2, viewer()->height() / 2));
  ASSERT_NE(model(), nullptr);
  ASSERT_EQ(atomCount(currentMolecule()), 4);
  kit->atomButton(0)->click();
  switchMainMode(fourCC("View"));
  ListEntry* built = app().current;
  shoot(app().mainWindow, "walk_02_kit_formaldehyde");

  // 3. HF/3-21G optimisation with frequencies and thermodynamics from the dialog, an electrostatic
  // potential on the density added in the surfaces palette; Submit asks where to save the list.
  ASSERT_EQ(QuorvelCommandHandler(fourCC("Calc")), 0);
  auto* calc = qobject_cast<jobwin::CalcDialog*>(CalcDialogWindow());
  ASSERT_NE(calc, nullptr);
  choose(calc->taskPopup(), "Equilibrium Geometry");
  choose(calc->familyPopup(), "Hartree-Fock");
  choose(calc->basisPopup(), "3-21G");
  for (QCheckBox* b : calc->findChildren<QCheckBox*>())
    if (b->text() == "Frequencies" || b->text() == "Thermodynamics") b->setChecked(true);
  calc->okButton()->click();
  processEvents(20);
  const std::string& keys = built->list.document(0)->setup.keywords;
  EXPECT_NE(keys.find("OPT"), std::string::npos) << keys;
  EXPECT_NE(keys.find("3-21G"), std::string::npos) << keys;
  EXPECT_NE(keys.find("FREQ"), std::string::npos) << keys;
  ASSERT_EQ(QuorvelCommandHandler(fourCC("Surf")), 0);
  processEvents(20);
  auto* surfaces = app().mainWindow->findChildren<surfacegui::SurfacePalette*>().value(0);
  ASSERT_NE(surfaces, nullptr);
  QTimer addSurface;
  addSurface.setInterval(20);
  bool added = false;
  QObject::connect(&addSurface, &QTimer::timeout, [&] {
    auto* d = qobject_cast<surfacegui::SurfaceAddDialog*>(QApplication::activeModalWidget());
    if (!d || added) return;
    added = true;
    d->kind->setCurrentIndex(d->kind->findText("density"));
    d->property->setCurrentIndex(d->property->findText("potential"));
    d->accept(false);
  });
  addSurface.start();
  surfaces->findChild<QPushButton*>("sAdd")->click();
  addSurface.stop();
  ASSERT_TRUE(added);
  ASSERT_EQ(built->list.document(0)->surfaces.surfaces.size(), 1u);
  {
    SaveAnswer save(dir.path(), "formaldehyde.qlst");
    ASSERT_EQ(QuorvelCommandHandler(fourCC("Subm")), 0);
    ASSERT_TRUE(spin([] { return JobStatusWindowShown() != nullptr; }, 20000)) << save.asked;
    EXPECT_EQ(save.asked, 1);
  }
  auto* status = qobject_cast<jobwin::JobStatusWindow*>(JobStatusWindowShown());
  ASSERT_TRUE(spin([&] { return !status->message().endsWith("has started."); }, 240000));
  EXPECT_EQ(status->message().toStdString(), "Analysis for job \"formaldehyde\" has completed.");
  status->accept();
  MoleculeRecord* formaldehyde = built->list.molecule(0);

  ASSERT_NE(formaldehyde->energies, nullptr);
  // psi4 1.3.2 HF/3-21G at its own optimised geometry (tests/reference/day).
  EXPECT_NEAR(formaldehyde->energies->energy, reference.at("energy formaldehyde")[0], 2e-5);
  ASSERT_TRUE(spin([&] {
    const auto& s = built->list.document(0)->surfaces.surfaces;
    return !s.empty() && s[0]->status == 3;
  }, 120000)) << "the potential surface never completed";
  ASSERT_EQ(QuorvelCommandHandler(fourCC("Surf")), 0);
  surfaces = app().mainWindow->findChildren<surfacegui::SurfacePalette*>().value(0);
  ASSERT_NE(surfaces, nullptr);
  ASSERT_GE(surfaces->table()->topLevelItemCount(), 1);
  surfaces->table()->topLevelItem(0)->setCheckState(surfacegui::SurfacePalette::kShown, Qt::Checked);
  app().mainWindow->refresh();
  shoot(app().mainWindow, "walk_03_formaldehyde_potential");
  surfaces->table()->topLevelItem(0)->setCheckState(surfacegui::SurfacePalette::kShown, Qt::Unchecked);
  surfaces->close();

  // 4. The IR spectrum from the spectra window: its bands at psi4's wavenumbers.
  ASSERT_EQ(ShowSpectra(), 0);
  SpectraWindow* spectra = spectraWindow();
  ASSERT_NE(spectra, nullptr);
  spectra->follow(true);
  ASSERT_TRUE(spectra->irPlotButton()->isEnabled());
  shoot(spectra, "walk_04_spectra_window");
  spectra->irPlotButton()->click();
  processEvents(30);
  ASSERT_TRUE(plot::HasIRPlot(built->list.record()));
  {
    int rows = 0, cols = 0, kind = 0;
    documents::propGetAttrs(*documents::molProps(formaldehyde), "FREQ_VAL", &rows, &cols, &kind);
    ASSERT_EQ(rows * cols, 6);
    const double* freq = documents::propGetValueArray(*documents::molProps(formaldehyde), "FREQ_VAL");
    std::vector<double> ours(freq, freq + 6);
    std::sort(ours.begin(), ours.end());
    for (int i = 0; i < 6; ++i) EXPECT_NEAR(ours[size_t(i)], reference.at("wavenumbers formaldehyde")[size_t(i)], 2.0) << i;
  }
  spectra->close();
  app().mainWindow->refresh();
  shoot(app().mainWindow, "walk_05_ir_spectrum");

  // 5. Six drugs written by RDKit in a sheet with a rule column (the molecular weight) and a ready
  // column, sorted by weight and the whole sheet copied as a table.
  ASSERT_EQ(DoAEOpenDocuments({std::string(QV_DAY_REFERENCE) + "/six_drugs.sdf"}), 0);
  ListEntry* drugs = app().current;
  ASSERT_EQ(drugs->list.count(), 6);
  drugs->list.docs().sheet.columnTitles = {{"Weight", "=@weight"}, {"CPK Area", "=@cpkarea"}};
  ASSERT_EQ(ShowSpreadsheet(), 0);
  processEvents(30);
  ASSERT_NE(sheet(), nullptr);
  ASSERT_TRUE(sheet()->sortByColumn(1, 1));
  processEvents(20);
  std::vector<double> weights;
  for (int r = 1; r <= 6; ++r) {
    const std::string name = sheet()->cellText(r, 0);
    const double w = std::strtod(sheet()->cellText(r, 1).c_str(), nullptr);
    // RDKit's Descriptors.MolWt (tests/reference/day).
    ASSERT_EQ(reference.count("weight " + name), 1u) << name;
    EXPECT_NEAR(w, reference.at("weight " + name)[0], 0.02) << name;
    if (!weights.empty()) {
      EXPECT_GE(w, weights.back()) << name;
    }
    weights.push_back(w);
  }
  clickCell(0, 0);
  ASSERT_TRUE(sheet()->copySelection());
  const QString copied = QGuiApplication::clipboard()->mimeData()->text();
  const QStringList lines = copied.split('\n', Qt::SkipEmptyParts);
  ASSERT_EQ(lines.size(), 7) << copied.toStdString();
  EXPECT_EQ(lines[0], "Name\tWeight\tCPK Area");
  EXPECT_TRUE(lines[1].startsWith("fosfomycin\t")) << lines[1].toStdString();
  EXPECT_EQ(lines[6].split('\t').size(), 3);
  sheet()->resize(520, 220);
  shoot(sheet(), "walk_06_sheet_sorted");

  // 6. A scatter plot of area against weight and its least-squares line: the Plot command's dialog
  // (x column, y column checked, OK), then a click on the curve and "Linear_LS" in its Fit popup.
  ASSERT_EQ(QuorvelCommandHandler(fourCC("Plot")), 0);
  processEvents(20);
  plot::PlotAddDialog* add = plot::PlotAddDialogOpen();
  ASSERT_NE(add, nullptr);
  choose(add->xAxisPopup(), "Weight");
  plot::PlotYAxisDBTable* ys = add->table();
  ASSERT_GE(ys->rowOf("CPK Area"), 0);
  ys->model()->setData(ys->model()->index(ys->rowOf("CPK Area"), plot::kPlotYCheck), Qt::Checked, Qt::CheckStateRole);
  QTest::mouseClick(add->okButton(), Qt::LeftButton);
  processEvents(30);
  molecule::MoleculeList* record = drugs->list.record();
  ASSERT_EQ(record->plotCount, 1);
  plot::NPlot* scatter = record->plots[0];
  ASSERT_EQ(scatter->curveCount, 1);
  plot::PlotCurve* curve = scatter->curves[0];
  app().mainWindow->refresh();
  QPoint onCurve;
  ASSERT_TRUE(pointWhere([](const viewer::PickResult& r) { return r.kind == viewer::kPickCurve; }, &onCurve, 3))
      << "no pixel of the view picks the curve";
  click(onCurve);
  ASSERT_EQ(ShowProperties(), 0);
  processEvents(20);
  QWidget* pane = spreadsheet::propPaletteRecord().window;
  ASSERT_NE(pane, nullptr);
  EXPECT_EQ(pane->windowTitle(), "Curve Properties");
  auto* fit = qtgui::controlById<QComboBox>(pane, plot::kCurvePaneFit);
  ASSERT_NE(fit, nullptr);
  choose(fit, "Linear_LS");
  EXPECT_EQ(curve->fitKind, plot::kFitLinear);
  {
    const int n = curve->axis->data.count;
    ASSERT_EQ(n, 6);
    const plot::PlotStrips line =
        plot::PlotCurveShape(curve, n, scatter->xAxis->data.values, curve->axis->data.values, nullptr, scatter->xAxis);
    ASSERT_EQ(line.size(), 1u);
    EXPECT_EQ(line[0].size(), 2u) << "a straight line: its two ends";
  }
  app().mainWindow->refresh();
  shoot(app().mainWindow, "walk_07_scatter_with_line");

  // 7. Retrieve "caffeine" by its common name: the dialog follows the typing.
  bool retrieved = false;
  QTimer retrieve;
  retrieve.setInterval(50);
  QObject::connect(&retrieve, &QTimer::timeout, [&] {
    auto* d = dynamic_cast<namedb::RetrieveDialog*>(QApplication::activeModalWidget());
    if (!d || retrieved) return;
    if (d->searchField()->text().isEmpty()) {
      QTest::keyClicks(d->searchField(), "caffeine");
      return;
    }
    if (d->table()->count() != 1) return;  // waiting for the table to follow
    d->table()->setCurrentRow(0);
    shoot(d, "walk_08_retrieve_caffeine");
    retrieved = true;
    d->retrieveButton()->click();
  });
  retrieve.start();
  const size_t listsBefore = app().lists.size();
  ASSERT_EQ(QuorvelCommandHandler(fourCC("Rtrv")), 0);
  retrieve.stop();
  ASSERT_TRUE(retrieved);
  ASSERT_EQ(app().lists.size(), listsBefore + 1);
  EXPECT_EQ(atomCount(app().current->list.molecule(0)), 24);

  // 8. Substituted benzenes: the kit's phenyl ring, Search Database from its menu, every free
  // valence clicked into a wildcard, the browser's Search. The entries found are RDKit's with the
  // same rule (tests/reference/namedb: each ring carbon takes a hydrogen or one single bond).
  ASSERT_EQ(QuorvelCommandHandler(fourCC("new ")), 0);
  processEvents(30);
  choose(kit->ringMenu(), "phenyl");
  processEvents(20);
  click(QPoint(viewer()->width() / 2, viewer()->height() / 2));
  ASSERT_EQ(atomCount(currentMolecule()), 12);
  kit->atomButton(0)->click();
  ASSERT_TRUE(chooseFromMenu("SrDB"));
  EXPECT_EQ(app().mode, fourCC("SrDB"));
  namedb::DatabaseBrowser* browser = DBBrowser();
  ASSERT_NE(browser, nullptr);
  EXPECT_TRUE(browser->isVisible());
  processEvents(20);
  auto wildcards = [&] {
    int n = 0;
    for (int i = 0; i < model()->mainStructure->centerCount; ++i)
      n += (model()->mainStructure->centers[i]->flags & molecule::kCenterSearch) != 0;
    return n;
  };
  for (int k = 0; k < 6; ++k) {
    QPoint hydrogen;
    ASSERT_TRUE(pointWhere(
        [](const viewer::PickResult& r) {
          const auto* a = static_cast<molecule::CenterRecord*>(r.object);
          return r.kind == viewer::kPickAtom && (a->flags & molecule::kCenterOpenValence) && !(a->flags & molecule::kCenterSearch);
        },
        &hydrogen, 3))
        << k;
    click(hydrogen);
    ASSERT_EQ(wildcards(), k + 1);
  }
  browser->searchButton()->click();
  ASSERT_TRUE(spin([&] { return !browser->status()->text().isEmpty(); }, 20000));
  EXPECT_EQ(browser->status()->text(), "Search completed.");
  std::multiset<std::string> found;
  for (int r = 0; r < browser->table()->topLevelItemCount(); ++r) {
    const QTreeWidgetItem* row = browser->table()->topLevelItem(r);
    found.insert(row->text(0).toStdString());
    for (int c = 0; c < row->childCount(); ++c) found.insert(row->child(c)->text(0).toStdString());
  }
  for (const char* name : {"Toluene", "Phenol", "Benzoic acid", "Nitrobenzene"}) EXPECT_EQ(found.count(name), 1u) << name;
  long rdkitCount = -1;
  {
    std::ifstream in(std::string(QV_EXAMPLES_DIR) + "/../tests/reference/namedb/phenyl_wildcards_rdkit.tsv");
    for (std::string line; std::getline(in, line);)
      if (line.rfind("hits\t", 0) == 0) rdkitCount = std::stol(line.substr(5));
  }
  EXPECT_EQ(static_cast<long>(found.size()), rdkitCount);
  shoot(browser, "walk_09_phenyl_search");
  browser->close();
  EXPECT_EQ(app().mode, fourCC("View"));

  // 9. The drugs saved as a list, the formaldehyde list saved again, quit (asking about neither),
  // and both opened again with their sheet, plot and results.
  SwitchToList(drugs);
  processEvents(20);
  {
    SaveAnswer save(dir.path(), "six_drugs.qlst");
    ASSERT_EQ(QuorvelCommandHandler(fourCC("svas")), 0);
    EXPECT_EQ(save.asked, 1);
  }
  ASSERT_TRUE(fs::is_directory(dir / "six_drugs.qlst"));
  // The formaldehyde list gained its spectrum since the job saved it: saved where it is.
  SwitchToList(built);
  ASSERT_EQ(QuorvelCommandHandler(fourCC("save")), 0);
  EXPECT_FALSE(built->list.anyChanged());
  alerts().clear();
  alerts().answers = {"Don't Save", "Don't Save", "Don't Save", "Don't Save", "Don't Save", "Don't Save",
                      "Don't Save", "Don't Save", "Don't Save", "Don't Save", "Don't Save", "Don't Save"};
  ASSERT_EQ(DoAEQuitApplication(), 0);
  EXPECT_TRUE(app().lists.empty());
  for (const auto& a : alerts().shown) {
    // Neither saved list is asked about again.
    EXPECT_EQ(a.message.find("six_drugs"), std::string::npos) << a.message;
    EXPECT_EQ(a.message.find("formaldehyde"), std::string::npos) << a.message;
  }
  alerts().clear();
  // The application started again, as a new process starts it.
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  ReleaseJobControl();
  app() = AppState{};
  processEvents(20);
  ASSERT_EQ(InitializeApplication(), 0);
  useBuiltNameDatabase();
  ASSERT_EQ(DoAEOpenApplication(), 0);
  app().mainWindow->resize(960, 720);
  processEvents(30);
  ASSERT_EQ(DoAEOpenDocuments({dir / "six_drugs.qlst", dir / "formaldehyde.qlst"}), 0);
  processEvents(30);
  ASSERT_EQ(app().lists.size(), 2u);
  ListEntry* again = app().lists[0].get();
  EXPECT_EQ(again->list.count(), 6);
  EXPECT_EQ(again->list.record()->plotCount, 1);
  ListEntry* job = app().lists[1].get();
  ASSERT_NE(job->list.molecule(0)->energies, nullptr);
  EXPECT_NEAR(job->list.molecule(0)->energies->energy, reference.at("energy formaldehyde")[0], 2e-5);
  SwitchToList(again);
  ASSERT_EQ(ShowSpreadsheet(), 0);
  processEvents(30);
  EXPECT_EQ(sheet()->cellText(1, 0), "fosfomycin");
  app().mainWindow->refresh();
  EXPECT_GT(drawnFraction(shoot(app().mainWindow, "walk_10_reopened")), 0.05);
}
