// The application's side of job control: its transaction server and monitor link, the handler of
// its own event class, and the calculation, submission, monitor and output windows opened from
// the menus. Main thread only.
#pragma once

#include <cstdint>
#include <string>

#include "qv/calc/jobrec.h"
#include "qv/calc/xaction.h"

class QDialog;
class QObject;
class QWidget;

namespace qv::qtgui {
class QvEvent;
}

namespace qv::shell {

struct ListEntry;

// Kinds and parameters of the application's own events.
inline constexpr std::uint32_t kEvJobStatus = 0x4A537570;   // 'JSup' 'JbPt'
inline constexpr std::uint32_t kEvSubmit = 0x53537562;      // 'SSub' 'Mlst'
inline constexpr std::uint32_t kEvSubmitList = 0x5375624C;  // 'SubL' 'Mlst'
inline constexpr std::uint32_t kEvPropertyPane = 0x53507270;  // 'SPrp'
inline constexpr std::uint32_t kEvVibration = 0x6D566962;     // 'mVib'
inline constexpr std::uint32_t kEvBringToFront = 0x4E46726E;  // 'NFrn' 'Ndum'
inline constexpr std::uint32_t kEvDatabaseLoaded = 0x44424C21;  // 'DBL!' 'DBIn'
// The name database's search and retrieval: values only ('DsSR' search number, 'DRec' clusters
// visited or entries retrieved, 'DHsi' first new hit, 'DHbk' new hits, 'DsSt' status).
inline constexpr std::uint32_t kEvDatabaseHits = 0x44426874, kEvDatabaseProgress = 0x44427370,
                               kEvDatabaseSearchDone = 0x44425321, kEvDatabaseRetrieved = 0x44427270,
                               kEvDatabaseRetrieveDone = 0x44425221;
inline constexpr std::uint32_t kParSearchNumber = 0x44735352, kParVisited = 0x44526563, kParFirstHit = 0x44487369,
                               kParHitCount = 0x4448626B, kParSearchStatus = 0x44735374;
inline constexpr std::uint32_t kParJobRecord = 0x4A625074;  // 'JbPt'
inline constexpr std::uint32_t kParList = 0x4D6C7374;       // 'Mlst'
inline constexpr std::uint32_t kParDummy = 0x4E64756D;      // 'Ndum'
inline constexpr std::uint32_t kParDatabase = 0x4442496E;   // 'DBIn'
// Type tags of the records events carry.
inline constexpr std::uint32_t kTagJobRecord = kParJobRecord;
inline constexpr std::uint32_t kTagList = kParList;
inline constexpr std::uint32_t kTagText = 0x54657874;  // 'Text': a std::string

// The object the application's own events are posted to (made once).
QObject* QuorvelEventTarget();
// Handles one event of the application's class: 0, a parameter's or a handler's status, or
// -9874 for a kind it does not handle.
int HandleCustomQuorvelEvent(const qtgui::QvEvent& event);
// Posts 'NFrn' with 'Ndum' = 1.
int SendBringToFrontEvent();
// A handle the events carry for a list of the main view, for a job record, for a text.
std::uint64_t ListHandle(ListEntry* entry);
std::uint64_t JobRecordHandle(calc::JobRec* rec);

// The application's TCP server on 127.0.0.1 (made once; 0 when it listens) and its port.
int RawMakeTCPServerSocketForCarbonApp();
void ReleaseCarbonAppTCPSocket();
int ServerPort();
// Finds or starts the user's job monitor and registers this application with it; 0 or the status.
int EstablishFEMonitorConnection();
// One transaction the monitor relayed.
void HandleXaction(const calc::Xaction& x);

// The back-end architecture of submissions (from the processor probe at start-up; empty when
// the build has no folder of that name, so the runners choose) and the monitor's processor text.
std::string& BackEndArchitecture();
void SubmitOptionsSetDefault();
// The folder of the job programs (QUOR_EXEC).
std::string SharedSupportFolder();

// Commands.
int ShowCalcDialog(bool reduced);
int SubmitList(ListEntry* entry);
int ExecBGJob(ListEntry* entry);
int ShowSubmitOptions();
int ShowMonitor();
int OpenOutputWindow();
calc::JobRecList& JobRecords();

// The windows now shown (null when none).
QDialog* CalcDialogWindow();
QDialog* JobStatusWindowShown();
QWidget* MonitorWindowShown();
QWidget* OutputWindowShown();
// At quit: closes the job windows and frees every job record.
void ReleaseJobControl();
// A list document is going away: its job record and output window go with it.
void ForgetListForJobs(ListEntry* entry);

}  // namespace qv::shell
