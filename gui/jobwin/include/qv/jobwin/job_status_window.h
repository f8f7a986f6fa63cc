// The job status window: a small modal window saying that a list job has started and, later,
// how it ended, with a sound. A second status while it is open replaces its message.
#pragma once

#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <functional>

#include "qv/calc/jobrec.h"

namespace qv::jobwin {

// The application's event kinds of job control ("Qvtn" class events).
inline constexpr std::uint32_t kEventJobStatus = 0x4A537570;   // 'JSup', parameter 'JbPt'
inline constexpr std::uint32_t kEventSubmit = 0x53537562;      // 'SSub', the dialogs' Submit
inline constexpr std::uint32_t kEventSubmitList = 0x5375624C;  // 'SubL', parameter 'Mlst'
inline constexpr std::uint32_t kParamJobRecord = 0x4A625074;   // 'JbPt'
inline constexpr std::uint32_t kParamList = 0x4D6C7374;        // 'Mlst'

class JobStatusWindow : public QDialog {
  Q_OBJECT
 public:
  // cleanup composes an open list's end (the list clean-up); the sound player gets 3, 4 or 5.
  using ListCleanup = std::function<calc::ListEndMessage(calc::JobRec&)>;
  JobStatusWindow(calc::JobRecList& jobs, ListCleanup cleanup, std::function<void(int)> playSound,
                  QWidget* parent = nullptr);
  // Shows the record's news; records that are done with are deleted from the list.
  void showRecord(calc::JobRec* rec);
  QString message() const { return message_->text(); }
  QString detail() const { return detail_->text(); }

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void setTexts(const calc::ListEndMessage& m);
  calc::JobRecList& jobs_;
  ListCleanup cleanup_;
  std::function<void(int)> sound_;
  QLabel* message_;
  QLabel* detail_;
  QPushButton* ok_;
};

}  // namespace qv::jobwin
