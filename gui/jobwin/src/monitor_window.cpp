/*
 * Shows the running jobs of a monitor file as a foldable table and lets the user stop or start
 * them. reload() reads the file under a lock into rows_, and tick() then brings the times up to
 * date and has fill() rebuild the table. fill() also renews shown_, which maps a table row to an
 * index in rows_.entries(); clicks and the context menu go through it, so a row number holds only
 * until the next fill(). The timer runs tick() alone, so new file content arrives only through
 * reload(). A stop request stays in stops_ until its grace period is over.
 */
#include "qv/jobwin/monitor_window.h"

#include <fcntl.h>
#include <sys/time.h>
#include <unistd.h>

#include <QContextMenuEvent>
#include <QHeaderView>
#include <QMenu>
#include <QVBoxLayout>
#include <cerrno>

#include "qv/jobs/monitor_record.h"
#include "qv/hostinfo/host_description.h"
#include "qv/posix/record_lock.h"

using qv::hostinfo::HostFacts;
using qv::hostinfo::gatherHostFacts;
using qv::jobs::get_mon_db;
using qv::jobs::inhale_mon_db;
using qv::jobs::kMonitorRunnerField;

namespace qv::jobwin {

// Reads the eight characters at kMonitorRunnerField as a hexadecimal pid: "000004d2" gives 1234. A
// key that is too short, or digits that do not convert to the end, give 0.
pid_t RunnerPidOfKey(const std::string& key) {
  if (key.size() < kMonitorRunnerField + 8) return 0;
  const std::string hex = key.substr(kMonitorRunnerField, 8);
  char* end = nullptr;
  const unsigned long v = std::strtoul(hex.c_str(), &end, 16);
  return end && *end == '\0' ? static_cast<pid_t>(v) : 0;
}

MonitorWindow::MonitorWindow(std::string databasePath, std::string monitorArch, QWidget* parent)
    : QWidget(parent), path_(std::move(databasePath)), monitorArch_(std::move(monitorArch)) {
  setWindowTitle("Monitor");
  setMinimumSize(600, 136);
  resize(700, 240);
  header_ = new QLabel(this);
  table_ = new QTableWidget(0, 4, this);
  table_->setHorizontalHeaderLabels({"Description", "Status", "Analysis", "Wall/CPU"});
  table_->verticalHeader()->setVisible(false);
  table_->verticalHeader()->setDefaultSectionSize(16);
  table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table_->setSelectionBehavior(QAbstractItemView::SelectRows);
  table_->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
  table_->setColumnWidth(1, 100);
  table_->setColumnWidth(2, 140);
  table_->setColumnWidth(3, 160);
  table_->setContextMenuPolicy(Qt::CustomContextMenu);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(header_);
  layout->addWidget(table_);
  // Only the description column folds a row, because the triangle marker is drawn there.
  connect(table_, &QTableWidget::cellClicked, this, [this](int row, int column) {
    if (column == 0) toggleRow(row);
  });
  connect(table_, &QTableWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    // rowAt() gives -1 below the last row. The "No jobs running" line is a table row without an
    // entry in shown_, so the upper bound must come from shown_ and not from the table.
    const int row = table_->rowAt(at.y());
    if (row < 0 || row >= static_cast<int>(shown_.size())) return;
    const calc::MonitorMenu m = calc::MonitorContextMenu(rows_, shown_[static_cast<size_t>(row)]);
    if (m.listIndex < 0 || m.items.empty()) return;
    QMenu menu;
    for (const std::string& item : m.items) menu.addAction(QString::fromStdString(item));
    QAction* chosen = menu.exec(table_->viewport()->mapToGlobal(at));
    if (chosen) chooseMenuItem(m, chosen->text().toStdString());
  });
  connect(&timer_, &QTimer::timeout, this, [this] { tick(); });
  // When reload() returns early it does not reach tick(), so the header and the "No jobs running"
  // line then first appear with the timer, three seconds later.
  reload();
  timer_.start(3000);
}

// A path that cannot be found or opened counts as nothing to show and gives 0; a failed lock gives
// its errno and a failed read its status. In all these cases rows_ keeps what it held before.
int MonitorWindow::reload() {
  std::string path = path_;
  if (path.empty() && get_mon_db(path) != 0) return 0;
  // A write lock needs a descriptor open for writing, hence O_RDWR although nothing is written
  // here. O_NOFOLLOW makes the open fail when the last part of the path is a symbolic link.
  const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return 0;
  // The monitor rewrites the file whole under this lock: a read under it sees one state.
  if (posix::lock_reg(fd, F_SETLKW, F_WRLCK, 0, SEEK_SET, 0) < 0) {
    // close() may change errno, so the lock's error is saved first.
    const int e = errno;
    ::close(fd);
    return e;
  }
  std::string block;
  // The read has to end before the close, because closing the descriptor also gives up the record
  // lock.
  const int st = inhale_mon_db(fd, block);
  ::close(fd);
  if (st != 0) return st;
  rows_.replaceAll(block);
  tick();
  return 0;
}

void MonitorWindow::tick() {
  const long perSecond = ::sysconf(_SC_CLK_TCK);
  // Clock ticks become microseconds: 250 ticks at 100 per second are 2,500,000. False tells
  // accumulateCpu() that the process could not be read.
  rows_.accumulateCpu([perSecond](int pid, double& us) {
    pid_t parent = 0;
    unsigned long long ticks = 0;
    if (!calc::ProcessStat(pid, parent, ticks)) return false;
    us = static_cast<double>(ticks) * 1e6 / static_cast<double>(perSecond > 0 ? perSecond : 100);
    return true;
  });
  timeval now{};
  ::gettimeofday(&now, nullptr);
  rows_.updateTimes(static_cast<double>(now.tv_sec) * 1e6 + static_cast<double>(now.tv_usec));
  // The array is zeroed and one byte longer than the length passed on, so the name ends in a zero
  // even when it is cut off.
  char host[101] = {};
  ::gethostname(host, 100);
  // The machine does not change while the window is open, so its description is gathered once and
  // kept.
  if (description_.empty()) {
    const HostFacts facts = gatherHostFacts();
    // The processor's own name where the system gives it; the probe's text is only a fallback.
    const std::string cpu = qv::hostinfo::readCpuInfo().modelName;
    description_ = calc::MonitorMachineSpecs(facts.modelName, facts.clockHz, facts.processorCount,
                                             cpu.empty() ? monitorArch_ : cpu);
  }
  header_->setText(QString::fromStdString(calc::MonitorHeaderText(rows_.runningTasks(), host, description_)));
  fill();
}

void MonitorWindow::fill() {
  shown_ = rows_.visibleRows();
  table_->setRowCount(static_cast<int>(shown_.size()));
  for (size_t r = 0; r < shown_.size(); ++r) {
    const size_t i = shown_[r];
    const calc::MonEntry& e = rows_.entries()[i];
    QString first = QString(e.level * 2, ' ');
    // A row without children gets two blanks where the others have the triangle and its space.
    first += rows_.hasChildren(i) ? (e.expanded ? QString::fromUtf8("\u25BE ") : QString::fromUtf8("\u25B8 ")) : "  ";
    first += QString::fromStdString(e.description);
    const QString cells[4] = {first, QString::fromStdString(e.status), QString::fromStdString(e.analysis),
                              QString::fromStdString(e.timeText)};
    for (int c = 0; c < 4; ++c) {
      auto* item = new QTableWidgetItem(cells[c]);
      // The shift brings 16-bit colour parts into QColor's range of 0 to 255: 65535 becomes 255.
      if (c == 1) item->setForeground(QColor(e.color.r >> 8, e.color.g >> 8, e.color.b >> 8));
      if (c == 3) item->setTextAlignment(Qt::AlignCenter);
      if (e.level <= 1) {
        QFont f = item->font();
        f.setBold(true);
        item->setFont(f);
      }
      // The table owns the item from here on and deletes the one that was in the cell before.
      table_->setItem(static_cast<int>(r), c, item);
    }
  }
  if (shown_.empty()) {
    table_->setRowCount(1);
    table_->setItem(0, 0, new QTableWidgetItem("No jobs running"));
  }
}

void MonitorWindow::toggleRow(int row) {
  if (row < 0 || row >= static_cast<int>(shown_.size())) return;
  if (rows_.toggle(shown_[static_cast<size_t>(row)])) fill();
}

// Items are matched by their first words, so whatever follows them in the menu text does not
// matter. The result is true only when the request was really started.
bool MonitorWindow::chooseMenuItem(const calc::MonitorMenu& m, const std::string& item) {
  if (m.listIndex < 0) return false;
  const calc::MonEntry& list = rows_.entries()[static_cast<size_t>(m.listIndex)];
  if (item.rfind("Stop Molecule", 0) == 0 && m.stopProcess >= 0) return stopEntry(static_cast<size_t>(m.stopProcess));
  if (item.rfind("Stop List", 0) == 0 && m.stopList) return stopEntry(static_cast<size_t>(m.listIndex));
  if (item.rfind("Start List", 0) == 0 && m.startList) return calc::StartListNow(RunnerPidOfKey(list.key)) == 0;
  return false;
}

bool MonitorWindow::stopRow(int row) {
  if (row < 0 || row >= static_cast<int>(shown_.size())) return false;
  return stopEntry(shown_[static_cast<size_t>(row)]);
}

// An entry at level 0 is stopped through the runner whose pid is in its key; a deeper entry is
// stopped by its own pid, with the runner passed along.
bool MonitorWindow::stopEntry(size_t index) {
  if (index >= rows_.entries().size()) return false;
  const calc::MonEntry& e = rows_.entries()[index];
  const pid_t runner = RunnerPidOfKey(e.key);
  const pid_t target = e.level == 0 ? runner : e.pid;
  auto stop = std::make_unique<calc::StopRequest>();
  if (stop->start(target, runner) != 0) return false;
  calc::StopRequest* raw = stop.get();
  stops_.push_back(std::move(stop));
  // The list owns the request and raw only points at it, so finish() has to run before the erase
  // destroys it. With this as the context the timer does not fire once the window is gone, and raw
  // is then never used.
  QTimer::singleShot(calc::StopGraceMs(), this, [this, raw] {
    raw->finish();
    for (auto it = stops_.begin(); it != stops_.end(); ++it)
      if (it->get() == raw) {
        stops_.erase(it);
        break;
      }
  });
  return true;
}

}  // namespace qv::jobwin
