/*
 * Turns a job record into a message, a detail line and a sound, then sizes the window by hand
 * around the measured texts. showRecord picks the texts and may delete the record; setTexts lays
 * them out again on each call, so one window serves successive records.
 */
#include "qv/jobwin/job_status_window.h"

#include <QFontMetrics>
#include <QKeyEvent>

namespace qv::jobwin {
namespace {

constexpr int kLeft = 20, kTop = 16, kTextWidth = 300, kWideWidth = 500;

// Wraps at width first and again at 500 pixels when the result is taller than tallest; the second
// result is taken whatever its height.
QSize measure(const QFont& font, const QString& text, int width, int tallest) {
  const QFontMetrics fm(font);
  QRect r = fm.boundingRect(QRect(0, 0, width, 100000), Qt::TextWordWrap, text);
  // A text that wraps to too many lines gets the wide text width.
  if (r.height() > tallest) r = fm.boundingRect(QRect(0, 0, kWideWidth, 100000), Qt::TextWordWrap, text);
  return r.size();
}

}  // namespace

JobStatusWindow::JobStatusWindow(calc::JobRecList& jobs, ListCleanup cleanup, std::function<void(int)> playSound,
                                 QWidget* parent)
    : QDialog(parent), jobs_(jobs), cleanup_(std::move(cleanup)), sound_(std::move(playSound)) {
  setWindowModality(Qt::ApplicationModal);
  setWindowTitle("Job Status");
  message_ = new QLabel(this);
  message_->setWordWrap(true);
  message_->setObjectName("message");
  detail_ = new QLabel(this);
  detail_->setWordWrap(true);
  detail_->setObjectName("detail");
  QFont small = font();
  small.setPointSizeF(small.pointSizeF() * 0.85);
  detail_->setFont(small);
  ok_ = new QPushButton("OK", this);
  ok_->setDefault(true);
  connect(ok_, &QPushButton::clicked, this, &QDialog::accept);
}

// A record with a positive pid goes through the clean-up, or gets a plain completion message and
// sound 4 without one, and is then deleted. For other records JobStatusMessage decides both text
// and deletion.
void JobStatusWindow::showRecord(calc::JobRec* rec) {
  if (rec == nullptr) return;
  calc::ListEndMessage m;
  bool remove = false;
  if (rec->pid > 0) {
    m = cleanup_ ? cleanup_(*rec) : calc::ListEndMessage{calc::ListCompletedMessage(rec->name), "", 4};
    remove = true;
  } else {
    const calc::JobStatusText t = calc::JobStatusMessage(*rec);
    m = t.text;
    remove = t.deleteRecord;
  }
  if (sound_) sound_(m.sound);
  // Deletion waits until the texts have been composed from the record; rec must not be used after
  // this.
  if (remove) jobs_.deleteJobRec(rec);
  setTexts(m);
}

void JobStatusWindow::setTexts(const calc::ListEndMessage& m) {
  const QString msg = QString::fromStdString(m.message), det = QString::fromStdString(m.detail);
  const QSize ms = measure(message_->font(), msg, kTextWidth, 32);
  // The detail wraps at the message's measured width; an empty one still reserves 300 pixels of
  // width but no height.
  const QSize ds = det.isEmpty() ? QSize(kTextWidth, 0) : measure(detail_->font(), det, ms.width(), 26);
  const int w = std::max(ms.width(), ds.width());
  message_->setGeometry(kLeft, kTop, w, ms.height());
  detail_->setGeometry(kLeft, kTop + ms.height() + 8, w, ds.height());
  // QRect::bottom() is top + height - 1, so 1 is added. A 200 by 16 message without detail gives w
  // = 300, detailBottom = 40, the button at (248, 50) and a window of 344 by 90.
  const int detailBottom = detail_->geometry().bottom() + 1;
  ok_->setGeometry(kLeft + w - 72, detailBottom + 10, 72, 20 + 4);
  message_->setText(msg);
  detail_->setText(det);
  detail_->setVisible(!det.isEmpty());
  setFixedSize(kLeft + w + 24, detailBottom + 50);
}

void JobStatusWindow::keyPressEvent(QKeyEvent* e) {
  if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter ||
      (e->key() == Qt::Key_Period && (e->modifiers() & Qt::ControlModifier))) {
    // Goes through the button, so the keys close the window by the same path as a click.
    ok_->animateClick();
    return;
  }
  QDialog::keyPressEvent(e);
}

}  // namespace qv::jobwin
