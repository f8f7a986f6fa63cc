// Drawing the view, image capture and export, printing, the about box and the periodic table.
#include <QApplication>
#include <QComboBox>
#include <QDesktopServices>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QImageWriter>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>
#include <QWidgetAction>
#include <algorithm>
#include <cmath>
#include <unistd.h>

#include "qv/shell/app.h"
#include "qv/shell/scene.h"
#include "qv/viewer/GLXTile.h"
#include "qv/shell/windows.h"
#include "qv/qtgui/alerts.h"
#include "qv/qtgui/controls.h"
#include "qv/appcore/alert_texts.h"
#include "qv/appcore/app_prefs.h"
#include "qv/appcore/capture.h"
#include "qv/spreadsheet/prop_palette.h"
#include "qv/appcore/colors.h"
#include "qv/appcore/periodic.h"
#include "qv/appcore/pict.h"
#include "qv/posix/posix.h"

using qv::appcore::ElementEntry;
using qv::appcore::IRect;
using qv::appcore::PageRange;
using qv::appcore::PictFileData;
using qv::appcore::captureCrop;
using qv::appcore::elementLUT;
using qv::appcore::imageFileDPI;
using qv::appcore::kEditionName;
using qv::appcore::kElementCount;
using qv::appcore::kPeriodicMenuHeight;
using qv::appcore::kPeriodicMenuWidth;
using qv::appcore::kShortName;
using qv::appcore::maxSquareResolution;
using qv::appcore::pagesToPrint;
using qv::appcore::periodicMenuHit;
using qv::appcore::pictFileDPI;
using qv::appcore::placeImageOnPage;
using qv::appcore::printMagnification;
using qv::molecule::OSType;
using qv::molecule::fourCC;
using qv::molecule::kErrCancelled;
using qv::molecule::kErrIo;
using qv::molecule::kErrParam;
using qv::molecule::kErrWritePermission;
using qv::molecule::statusFromErrno;
using qv::qtgui::NewCenteredAlert;
using qv::qtgui::kStopAlert;
using qv::viewer::FindBitmapEdges;
using qv::viewer::SetGLXBackgroundColor;
using qv::viewer::setGLXSize;

#ifndef QV_APP_VERSION
// Used when the build defines no version; the about box then shows "v0".
#define QV_APP_VERSION "0"
#endif

namespace qv::shell {

namespace {

// The fixed size stands in only when there is no main window.
QSize viewSize() {
  if (app().mainWindow) return app().mainWindow->view()->size();
  return QSize(640, 480);
}

}  // namespace

// Renders the view at m times its size, finds the drawn content, and crops to it. With screenSize
// the crop is then reduced to view pixels. The result is a null image when there is no main window
// or the rendering failed, so callers have to check for it. The view's own background is back in
// place when the function returns.
QImage captureView(int m, bool screenSize) {
  m = std::max(m, 1);
  MainWindow* w = app().mainWindow;
  if (!w) return {};
  if (ViewScene* scene = w->scene()) scene->sync();
  viewer::ViewerGLX* v = w->view()->view();
  const QSize s = viewSize();
  // A view that was never laid out has no size to render at, so it is given one first.
  if (v->width < 1 || v->height < 1) setGLXSize(v, s.width(), s.height());
  // White where nothing is drawn, unless Option keeps the view's own background.
  const bool keep = QGuiApplication::queryKeyboardModifiers() & Qt::AltModifier;
  // The background is held in two forms, a colour record and three floats. Both are saved here
  // because both are put back by hand below.
  const appcore::QVRGBColor savedColour = v->background;
  float savedRGB[3];
  std::copy(v->backgroundRGB, v->backgroundRGB + 3, savedRGB);
  if (!keep) {
    appcore::QVRGBColor white{};
    white.color = white.defaultColor = 0xFFFFFF;
    SetGLXBackgroundColor(v, &white);
  }
  const QImage whole = qv::viewer::captureView(v, m, m > 1);
  // Restored before the null test, so a failed rendering does not leave the view white.
  v->background = savedColour;
  std::copy(savedRGB, savedRGB + 3, v->backgroundRGB);
  if (whole.isNull()) return {};
  // The content's box in view pixels (the background is the image's corner colour).
  const QImage rgb = whole.convertToFormat(QImage::Format_RGB32);
  // This rectangle is ordered top, left, bottom, right, hence the height before the width; IRect
  // below starts with left.
  viewer::Rect area{0, 0, short(rgb.height()), short(rgb.width())}, box;
  // The row stride is passed in pixels, not bytes: a QImage row may be longer than its visible
  // width.
  FindBitmapEdges(reinterpret_cast<const std::uint32_t*>(rgb.constBits()), int(rgb.bytesPerLine() / 4), area, &box);
  IRect content;
  // Left and top round down, right and bottom round up, so that no partly covered view pixel is
  // lost. At m = 4 a box from 5 to 10 becomes 1 to 3, which covers image pixels 4 to 12. An empty
  // box leaves content at its default value.
  if (box.right > box.left && box.bottom > box.top)
    content = {box.left / m, box.top / m, (box.right + m - 1) / m, (box.bottom + m - 1) / m};
  const int vw = rgb.width() / m, vh = rgb.height() / m;
  const IRect crop = captureCrop(vw, vh, nullptr, content);
  // The crop is in view pixels and is scaled back to image pixels here: at m = 4 a left edge of 1
  // and a width of 2 copy 8 pixels starting at pixel 4.
  QImage img = rgb.copy(crop.left * m, crop.top * m, crop.width() * m, crop.height() * m);
  // Reducing a picture rendered at m times the size smooths its edges, which rendering directly at
  // screen size would not do.
  if (screenSize && m > 1) img = img.scaled(crop.width(), crop.height(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  const int dpi = imageFileDPI(screenSize ? 1 : m);
  // QImage stores its resolution per metre, and an inch is 0.0254 m: 72 dpi is stored as 2835.
  img.setDotsPerMeterX(static_cast<int>(std::lround(dpi / 0.0254)));
  img.setDotsPerMeterY(static_cast<int>(std::lround(dpi / 0.0254)));
  return img;
}

// Returns 0 or an error status. PICT data is built in memory and handed to replaceFile, while the
// other kinds go through Qt's image writer and a temporary file. A kind that is neither PICT nor
// JPEG is written as PNG.
int exportImage(OSType kind, const QString& path, bool screenSize) {
  const int m = std::max(app().workspace.settings().mainPreferences.clipresolution, 1);
  if (path.isEmpty()) return kErrParam;
  const QImage img = captureView(m, screenSize);
  if (kind == fourCC("PICT")) {
    // A PICT declares 72 / m dots per inch whatever the size choice.
    const QImage rgb = img.convertToFormat(QImage::Format_RGB32);
    std::string data;
    // A failed capture arrives here as a null image and has to stop before its pixels are read.
    if (rgb.isNull()) {
      FriendlyError(kErrWritePermission, path.section('/', -1).toStdString(), "saved");
      return kErrWritePermission;
    }
    // A nonzero result means that the picture did not fit the format. Nothing has been written
    // yet, so a file already at the path is untouched.
    if (PictFileData(reinterpret_cast<const std::uint32_t*>(rgb.constBits()), rgb.width(), rgb.height(),
                                     int(rgb.bytesPerLine() / 4), pictFileDPI(m), data)) {
      NewCenteredAlert(kStopAlert, "\"" + path.section('/', -1).toStdString() + "\" could not be saved.",
                       "The picture is too large for a PICT file. Choose \"Screen size\" or a PNG or JPEG file.", "", "",
                       "", 0);
      return kErrParam;
    }
    // The result is an errno value, or 0 for success, and is translated into the application's
    // status codes.
    if (const int e = qv::posix::replaceFile(path.toStdString(), data)) {
      FriendlyError(statusFromErrno(e), path.section('/', -1).toStdString(), "saved");
      return statusFromErrno(e);
    }
    return 0;
  }
  // Written beside and renamed over, like every file the application replaces.
  const QString temp = path + ".partial";
  // The format is named explicitly because Qt would otherwise take it from the suffix, and
  // ".partial" is not an image type.
  QImageWriter w(temp, kind == fourCC("JPEG") ? "jpeg" : "png");
  if (kind == fourCC("JPEG")) w.setQuality(95);
  // A null image from a failed capture is refused by the writer as well, so it ends in this
  // branch.
  if (!w.write(img)) {
    ::unlink(temp.toLocal8Bit().constData());
    FriendlyError(kErrWritePermission, path.section('/', -1).toStdString(), "saved");
    return kErrWritePermission;
  }
  // The temporary file is in the target's own folder, so the rename stays on one file system and
  // replaces an older picture in one step; a reader never finds half a file.
  if (::rename(temp.toLocal8Bit().constData(), path.toLocal8Bit().constData()) != 0) {
    ::unlink(temp.toLocal8Bit().constData());
    return statusFromErrno(errno);
  }
  return 0;
}

namespace {
// The page chosen in Page Setup, for every print of this run.
QPageLayout& chosenPage() {
  // Made at the first call rather than at program start, because a QPrinter needs the application
  // object. Callers get a reference, so Page Setup changes this same layout.
  static QPageLayout page = QPrinter(QPrinter::ScreenResolution).pageLayout();
  return page;
}
}  // namespace

int ShowPageSetup() {
  // Our own dialog: the desktop's needs a system printer, and a machine may have none (printing
  // to a PDF file still takes the page chosen here).
  QDialog dlg(app().mainWindow);
  dlg.setWindowTitle("Page Setup");
  auto* layout = new QVBoxLayout(&dlg);
  auto* size = new QComboBox(&dlg);
  const QPageSize::PageSizeId sizes[] = {QPageSize::A4, QPageSize::Letter, QPageSize::A3, QPageSize::Legal};
  for (QPageSize::PageSizeId id : sizes) size->addItem(QPageSize::name(id), static_cast<int>(id));
  // findData gives -1 for a paper size that is not among the four, and max turns that into row 0,
  // A4.
  size->setCurrentIndex(std::max(0, size->findData(static_cast<int>(chosenPage().pageSize().id()))));
  auto* orientation = new QComboBox(&dlg);
  orientation->addItems({"Portrait", "Landscape"});
  orientation->setCurrentIndex(chosenPage().orientation() == QPageLayout::Landscape ? 1 : 0);
  layout->addWidget(new QLabel("Paper size:", &dlg));
  layout->addWidget(size);
  layout->addWidget(new QLabel("Orientation:", &dlg));
  layout->addWidget(orientation);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dlg);
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dlg, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dlg, &QDialog::reject);
  layout->addWidget(buttons);
  // The shared layout is written only below this line, so cancelling leaves the earlier choice as
  // it was.
  if (dlg.exec() != QDialog::Accepted) return kErrCancelled;
  // The size comes from the item's data, not from its row, so the table of sizes can be extended
  // without changing this line.
  chosenPage().setPageSize(QPageSize(static_cast<QPageSize::PageSizeId>(size->currentData().toInt())));
  chosenPage().setOrientation(orientation->currentIndex() == 1 ? QPageLayout::Landscape : QPageLayout::Portrait);
  return 0;
}

// With a path the page goes straight to a PDF file and no dialog appears; with an empty path the
// user picks a printer. Having no molecule counts as success, and cancelling gives kErrCancelled.
int printMainView(const QString& pdfPath) {
  if (!currentMolecule()) return 0;
  QPrinter printer(QPrinter::ScreenResolution);
  printer.setPageLayout(chosenPage());
  if (!pdfPath.isEmpty()) {
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(pdfPath);
  } else {
    printer.setFromTo(1, 1);
    QPrintDialog dlg(&printer);
    if (dlg.exec() != QDialog::Accepted) return kErrCancelled;
  }
  // Qt reports 0 for a page range that was not set, which is read as page 1.
  const PageRange range = pagesToPrint(printer.fromPage() ? printer.fromPage() : 1, printer.toPage() ? printer.toPage() : 1);
  const int dpi = maxSquareResolution({{printer.resolution(), printer.resolution()}});
  // A PDF device reports 72 dpi: the image is still drawn at the image magnification.
  const int m = dpi <= 72 ? std::max(app().workspace.settings().mainPreferences.clipresolution, 1) : printMagnification(dpi);
  QPainter p;
  // begin fails when the device cannot be opened, for example when the PDF file cannot be created.
  if (!p.begin(&printer)) {
    NewCenteredAlert(kStopAlert, "The page could not be printed.", "", "", "", "", 0);
    return kErrIo;
  }
  for (int page = range.first; page <= range.last; ++page) {
    const QImage img = captureView(m, false);
    const QRect paper = printer.pageLayout().paintRectPixels(printer.resolution());
    // The placement is worked out on a page enlarged m times, in the image's own pixels, and
    // divided by m when drawn. At m = 4 a left edge of 600 lands at device position 150, and the
    // fractions survive because the rectangle is floating point.
    const IRect at = placeImageOnPage(paper.width() * m, paper.height() * m, img.width(), img.height());
    p.drawImage(QRectF(at.left / double(m), at.top / double(m), at.width() / double(m), at.height() / double(m)), img);
  }
  p.end();
  return 0;
}

// ---- about box -----------------------------------------------------------------------------

int ShowAboutBox(bool modal) {
  auto* dlg = new QDialog;
  dlg->setObjectName("ABOT");
  // The dialog deletes itself when closed and no pointer to it is kept, so nothing may touch it
  // after exec returns.
  dlg->setAttribute(Qt::WA_DeleteOnClose);
  dlg->setWindowTitle(QString("About %1").arg(kShortName));
  auto* v = new QVBoxLayout(dlg);
  auto* art = new QLabel;
  qtgui::SetControlRefID(art, 128);
  art->setFixedSize(380, 120);
  art->setAlignment(Qt::AlignCenter);
  art->setText("<span style='font-size:28pt'>Quorvel</span>");
  v->addWidget(art);
  auto* version = new QLabel(QString("%1 v%2").arg(kEditionName, QV_APP_VERSION));
  qtgui::SetControlRefID(version, 129);
  QFont f = version->font();
  f.setBold(true);
  f.setPointSize(14);
  version->setFont(f);
  version->setAlignment(Qt::AlignRight);
  v->addWidget(version);
  // Holding Option while the box opens adds a line with the program's folder.
  if (QGuiApplication::queryKeyboardModifiers() & Qt::AltModifier) {
    auto* path = new QLabel(QString("Quorvel's path: %1").arg(QCoreApplication::applicationDirPath()));
    qtgui::SetControlRefID(path, 130);
    path->setAlignment(Qt::AlignCenter);
    v->addWidget(path);
  }
  auto* ok = new QPushButton("OK");
  ok->setDefault(true);
  QObject::connect(ok, &QPushButton::clicked, dlg, &QDialog::accept);
  v->addWidget(ok, 0, Qt::AlignRight);
  if (modal) return dlg->exec() == QDialog::Accepted ? 0 : 0;
  dlg->show();
  return 0;
}

namespace {
// fromLocalFile escapes characters such as # and %, which would otherwise be read as parts of a
// URL.
bool desktopOpen(const std::string& path) {
  return QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(path)));
}
// Never null: it starts with the desktop's opener, and SetDocumentOpener puts that back when it is
// given null.
DocumentOpener gDocumentOpener = desktopOpen;
}  // namespace

// Returns the opener that was in force, so a caller can replace it for a while and then restore
// it.
DocumentOpener SetDocumentOpener(DocumentOpener opener) {
  const DocumentOpener before = gDocumentOpener;
  gDocumentOpener = opener ? opener : desktopOpen;
  return before;
}

// The folder is a sibling of the one holding the executable: /opt/x/bin leads to /opt/x/Resources.
int ShowPDFDocument(const std::string& name) {
  return ShowPDFDocumentIn((QCoreApplication::applicationDirPath() + "/../Resources").toStdString(), name);
}

// Both failures show their own alert before returning, -43 for a missing file and -1 when the
// opener refused, so a caller need not report them again.
int ShowPDFDocumentIn(const std::string& resources, const std::string& name) {
  const QString path = QString::fromStdString(resources) + "/" + QString::fromStdString(name);
  // A folder of that name is refused too, not only a missing entry.
  if (!QFileInfo(path).isFile()) {
    NewCenteredAlert(kStopAlert, "The document \u201c" + name + "\u201d is not in this installation.", "", "", "", "", 0);
    return -43;
  }
  // The viewer is the desktop's choice; the path is the installation's own, never a document's.
  const std::string file = QFileInfo(path).canonicalFilePath().toStdString();
  if (!gDocumentOpener(file)) {
    NewCenteredAlert(qtgui::kNoteAlert, "No application could open \u201c" + name + "\u201d.",
                     "The document is at " + file + ".", "", "", "", 0);
    return -1;
  }
  return 0;
}

// ---- periodic table ------------------------------------------------------------------------

namespace {

// Draws the table cell by cell. When level is given it decides which elements look available,
// indexed by atomic number; when null, the element table's own flags do. Unavailable cells are
// drawn at half opacity.
void drawCells(QPainter& p, int focus, const std::int32_t* level) {
  const ElementEntry* e = elementLUT();
  QFont small = p.font();
  small.setPointSize(7);
  p.setFont(small);
  // Entry 0 is not drawn, so a focus of 0 highlights nothing.
  for (int z = 1; z < kElementCount; ++z) {
    const int x = e[z].cell.left - 2, y = e[z].cell.top - 2;
    const bool available = level ? level[z] != 0 : e[z].available != 0;
    const qreal alpha = available ? 1.0 : 0.5;
    p.setOpacity(alpha);
    p.fillRect(QRectF(x, y, 20, 20), QColor::fromRgbF(e[z].fill[0], e[z].fill[1], e[z].fill[2]));
    // The frame is drawn at full opacity even around a faded cell, so the grid stays even.
    p.setOpacity(1.0);
    // A pen is centred on its line, so the 2-wide frame is inset by 1 and the 1-wide one by 0.5.
    // Both strokes stay inside the 20 by 20 cell and do not run into its neighbours.
    if (z == focus) p.setPen(QPen(Qt::white, 2)), p.drawRect(QRectF(x + 1, y + 1, 18, 18));
    else p.setPen(QPen(Qt::black, 1)), p.drawRect(QRectF(x + 0.5, y + 0.5, 19, 19));
    p.setOpacity(alpha);
    p.setPen(Qt::black);
    p.drawText(QRectF(x, y, 20, 20), Qt::AlignCenter, QString::fromLatin1(e[z].symbol));
    p.setOpacity(1.0);
  }
}

// One widget serves both the floating palette and the pop-up menu. Only the menu form records a
// choice and closes its parent; the palette form ignores the mouse release.
class PerTableView : public QWidget {
 public:
  explicit PerTableView(bool menu) : menu_(menu) {
    setFixedSize(kPeriodicMenuWidth, kPeriodicMenuHeight);
    // Without tracking, Qt sends move events only while a button is held. The menu needs them all
    // the time to highlight the cell under the pointer.
    setMouseTracking(menu);
  }
  // Stays 0 until a cell is chosen; PopUpPeriodicMenu reads it after the menu has closed.
  int chosen = 0;
  const std::int32_t* level = nullptr;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), palette().window());
    drawCells(p, focus_, level);
  }
  void mouseMoveEvent(QMouseEvent* e) override {
    const int z = periodicMenuHit(e->position().x(), e->position().y());
    // Repaints only when the pointer enters another cell, not at every move.
    if (z != focus_) focus_ = z, update();
  }
  void mouseReleaseEvent(QMouseEvent* e) override {
    if (!menu_) return;
    chosen = periodicMenuHit(e->position().x(), e->position().y());
    // Qt makes the menu the parent of a widget action's widget. Closing it ends the exec call in
    // PopUpPeriodicMenu.
    if (auto* m = qobject_cast<QMenu*>(parentWidget())) m->close();
  }

 private:
  bool menu_;
  int focus_ = 0;
};

}  // namespace

// Closing also deletes the periodic table, which empties its pointer, so the next
// ShowPeriodicTable builds a new one.
void CloseAuxPalettes() {
  if (app().aux.periodicTable) app().aux.periodicTable->close();
  spreadsheet::DisposePropPalette();
}

int ShowPeriodicTable() {
  // A reference, so that the new window is stored in the application's state. The guarded pointer
  // turns null by itself when the user closes the palette.
  QPointer<QWidget>& palette = app().aux.periodicTable;
  if (!palette) {
    palette = new QWidget(nullptr, Qt::Tool);
    palette->setObjectName("pTab");
    palette->setWindowTitle("Periodic Table");
    palette->setAttribute(Qt::WA_DeleteOnClose);
    auto* l = new QVBoxLayout(palette);
    l->addWidget(new PerTableView(false));
  }
  palette->show();
  palette->raise();
  return 0;
}

// Takes global screen coordinates, blocks until the menu closes, and returns the chosen element,
// or 0 when it was dismissed.
int PopUpPeriodicMenu(int gx, int gy) {
  QMenu menu;
  // The action takes ownership of the view and the menu owns the action, so the view lives as long
  // as the local menu, and its choice has to be read before this function returns.
  auto* view = new PerTableView(true);
  auto* act = new QWidgetAction(&menu);
  act->setDefaultWidget(view);
  menu.addAction(act);
  menu.exec(QPoint(gx, gy));
  return view->chosen;
}

}  // namespace qv::shell
